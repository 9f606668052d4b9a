// Text, number and path routines of the sensor numerics over NUL-terminated
// 8-bit strings. Paths use the backslash. Routines that write into a
// caller's buffer take its size and cut longer text, always terminated.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies field number index (0 = the next) of text into out (size bytes)
// and answers where the next field starts, or null (see the .cpp).
const char* GetField(char* out, size_t size, const char* text, int32_t index, char separator,
                     bool quotes);
// Splits a path into folder, name and extension (each may be null; each
// given buffer holds size bytes); answers dir.
char* SplitPath(const char* path, char* dir, char* name, char* ext, size_t size);
// Joins folder, name and extension into dst (size bytes); answers dst.
char* MakePath(char* dst, size_t size, const char* dir, const char* name, const char* ext);

bool IsLineEnd(char c);
bool IsSlashComment(const char* p);
bool IsCommentStart(const char* p);

const char* ExtractNumberChars(char* dst, const char* s);
const char* ExtractNumber(char* dst, const char* s);
const char* ExtractIdentifier(char* dst, const char* s);
char* CopyToEnd(char* dst, const char* s);
char* CopyBounded(char* dst, const char* src, size_t size);
char* InsertAtStart(char* buf, const char* s);
char* ReplaceSpan(char* from, char* last, const char* s);
char* ReplaceFirst(char* str, const char* find, const char* repl);
const char* ValueAfterEquals(const char* line, char key);
char* SplitKeyValue(const char* str, char* key, char* value, char separator);
char* CollapseSpaces(char* s);
char* TrimTrailingSpaces(char* s);
char* ExpandTabs(char* s, int32_t width);
char* RemoveChars(char* s, const char* set);
int32_t BracketBalance(const char* s);
const char* FindMatchingBracket(const char* s, const char* end);
char* FormatMagnitude(char* buf, size_t size, double x, int32_t digits, int32_t style);
double ParseMagnitude(const char* text, int32_t style);
// Copies the ini file without the section whose header begins with header
// to the same path with ".frwl"; nothing happens when the path has no ".".
void RemoveIniSection(const char* path, const char* header);
char* MakeRelativePath(char* dst, const char* base, const char* path, int32_t flag);
char* ResolvePath(char* dst, const char* base, const char* rel);
bool FilesExist(const char* path, const char* extensions);
