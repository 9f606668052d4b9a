// Text and path helpers the media application shares (beside
// media/sys.h's conversions and number formatting).
#pragma once

#include <cstdint>

#include "media/sys.h"

// UTF-8 of 1 to 3 bytes a character into UTF-16: the characters written
// (terminated); 0 when the capacity (with the terminator) runs out first;
// -1 at a lead byte of any other form.
int32_t SysUtf8ToWide(const char* bytes, WCHAR* out, int32_t capacity);
// A-Z / a-z in place: 2 for null, else 0.
int32_t SysStrLowerAscii(char* text);
int32_t SysWcsLowerAscii(WCHAR* text);
int32_t SysStrUpperAscii(char* text);
int32_t SysWcsUpperAscii(WCHAR* text);
// The last '.' of the file name, null when a separator comes first or
// there is none.
const WCHAR* SysPathExtension(const WCHAR* path);
// Folder (with its separator), name and extension (with its dot); each out
// optional and of 256 characters. 2 for an empty path, 4 without memory;
// paths of 256 characters or more are cut.
int32_t SysSplitPath(SysPool pool, const WCHAR* path, WCHAR* folder, WCHAR* name, WCHAR* extension);
