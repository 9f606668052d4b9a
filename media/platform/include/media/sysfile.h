// Stream files of the media suite: one handle type, SysFile, over three
// kinds - an OS file, a memory stream (over a caller buffer, or a growable
// chain of 16,384-byte chunks that never moves data) and a background
// writer (file mode 7: three 131,072-byte buffers drained by a thread of
// its own). Beside them the file-system helpers on device paths (UTF-16)
// and directory enumeration. Every allocation here is on the C heap.
// Status codes are media/sys.h's unless a call says otherwise.
//
// A stream is used from one thread at a time; the writer's thread is the
// stream's own business and ends before SysFileClose returns.
#pragma once

#include <cstdint>

#include "media/sys.h"

struct SysFile;
struct SysFind;

// Modes: 1 read (share read+write, existing); 2 write, create always;
// 3 write, open always, at the end; 4 read+write, existing; 5 read+write,
// create always; 6 read+write (share read+write), open always, at the end;
// 7 background writer, create always; any other: read (share read),
// existing. Null on any failure, with nothing left open.
SysFile* SysFileOpen(const WCHAR* path, int32_t mode);
// An 8-bit path in the OEM code page (at most 259 bytes), opened as
// SysFileOpen does. Null for a null, longer or unconvertible path.
SysFile* SysFileOpenNarrow(const char* path, int32_t mode);
// Mode 2.
SysFile* SysFileCreate(const WCHAR* path);
// With a buffer: a fixed stream over it (the buffer stays the caller's).
// Without: a growable stream whose first chunk has `length` bytes when that
// is 1..16383, else 16384; its size starts at the first chunk's size.
SysFile* SysMemFileOpen(void* buffer, int32_t length);

// OS file: 1 when the close succeeded, else 0. Memory stream: 1. Writer:
// flushes, stops its thread, nonzero when the file closed. Null gives 0.
int32_t SysFileClose(SysFile* stream);
// Bytes in the stream; -1 when a writer's flush fails or for null.
int64_t SysFileGetSize(SysFile* stream);
// Bytes moved (0 on failure). A writer after a short write answers 0.
int32_t SysFileRead(SysFile* stream, void* buffer, int32_t count);
int32_t SysFileWrite(SysFile* stream, const void* buffer, int32_t count);
// Origins: 0 begin, 1 end, 2 current (OS files and writers: other values
// mean begin; memory streams: other values answer 1 without moving).
// 0, or -1 on failure. Memory streams stand clamped to 0..size.
int32_t SysFileSeek(SysFile* stream, int32_t origin, int64_t offset);
int64_t SysFileTell(SysFile* stream);

// Memory streams: the size set to `length`, kept within 0..capacity; the
// position stays. Answers the new size, -1 for any other stream.
int32_t SysMemFileSetSize(SysFile* stream, int32_t length);
// Copies up to `count` bytes from the source's position to the
// destination's through a 4,096-byte buffer; answers the bytes written.
int32_t SysFileCopyData(SysFile* source, SysFile* destination, int32_t count);

// ---- file-system helpers ----------------------------------------------------

// Sizes and free space are 64-bit.
struct SysFileInfo {
  int32_t attributeClass;  // 16 plain file; else 1 read-only + 2 hidden + 4 system + 8 folder
  uint64_t size;
  uint32_t created;  // seconds since 1970-01-01 UTC, 0 for earlier times
  uint32_t lastAccess;
  uint32_t lastWrite;
};

int32_t SysFileExists(const WCHAR* path);          // 1: exists and is no folder
uint64_t SysGetFileSizeByName(const WCHAR* path);  // 0 when absent
BOOL SysFileDelete(const WCHAR* path);
BOOL SysFileMove(const WCHAR* source, const WCHAR* destination);
BOOL SysFileMoveTo(const WCHAR* destination, const WCHAR* source);
BOOL SysFileCopyTo(const WCHAR* destination, const WCHAR* source, BOOL failIfExists);
BOOL SysIsDirectory(const WCHAR* path);
BOOL SysCreateDirectory(const WCHAR* path);  // parents are not created
BOOL SysRemoveDirectory(const WCHAR* path);
// 0 and the bytes free to the caller; 1 and 0 when the query fails; 2 for a
// null or empty path.
int32_t SysGetFreeSpace(const WCHAR* volume, uint64_t* result);
// 1 with the record filled from the first match of the path, else 0.
int32_t SysGetFileInfo(SysFileInfo* info, const WCHAR* path);
// A file time (100 ns since 1601) in seconds since 1970; 0 before 1970.
uint32_t SysFileTimeToSeconds(uint32_t low, uint32_t high);
// UTC seconds to local seconds by the current zone; into `result`, or back
// into `time` when result is null. 1, or 0 for null input or a failure.
int32_t SysTimeToLocal(uint32_t* time, uint32_t* result);
// The class of SysFileInfo for a set of OS attributes.
int32_t SysAttributeClass(DWORD attributes);

// ---- directory enumeration --------------------------------------------------

// Kind filters of SysFindFirst.
constexpr int32_t kSysFindFiles = 0;
constexpr int32_t kSysFindFolders = 1;
constexpr int32_t kSysFindAll = 2;

// A path ending in '\' or '/' gets "*.*". Null only when out of memory.
SysFind* SysFindFirst(const WCHAR* path, int32_t kindFilter);
SysFind* SysFindFirstFixed(const WCHAR* path, int32_t kindFilter);
// The next entry of the filter's kind as folder path + name (at most
// `capacity` characters with the NUL, 260 when 0), and whether it is a
// folder. 1, or 0 at the end.
int32_t SysFindNextName(SysFind* find, WCHAR* destination, int32_t* isFolder, int32_t capacity = 0);
int32_t SysFindNext(SysFind* find, WCHAR* destination, SysFileInfo* info, int32_t capacity = 0);
void SysFindClose(SysFind* find);
