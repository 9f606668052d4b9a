// Files and folders on device paths. A device path ("\HDD\USER\x",
// "/Hubdeck/x", mixed separators) resolves under the device root folder on
// the host (setting DEVICE_ROOT, default "./device"): each component is
// matched without regard to case, new names keep their case, ".." stops at
// the root, and symbolic links are never followed (a path through one is
// refused with ERROR_ACCESS_DENIED; a link named last is the link itself:
// it can be deleted or renamed, and opening it fails). Names ending in ':' ("COM5:", "SHL0:")
// are stream devices: CreateFileW hands them to the device hook, if any.
// Last errors are the device's: 2 missing file, 3 missing folder, 5 denied,
// 32 sharing violation, 80 exists (CREATE_NEW), 183 exists, 145 not empty.
#pragma once

#include <cstdio>
#include <string>

#include "ce/kernel.h"
#include "ce/time.h"
#include "ce/types.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

// The position of a positioned transfer. Files here are never opened for
// asynchronous I/O: the transfer completes before the call returns, with
// Internal 0, InternalHigh the bytes moved and hEvent (when set) signalled.
typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES sa,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Reading at the end returns TRUE with 0 bytes read. With an OVERLAPPED the
// transfer starts at its Offset/OffsetHigh and the file pointer is left
// where it was, so threads sharing one handle need no lock around it (the
// device would move the pointer; nothing here relies on that).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite);
BOOL SetFileTime(HANDLE file, const FILETIME* creation, const FILETIME* lastAccess,
                 const FILETIME* lastWrite);

BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
BOOL DeleteFileW(LPCWSTR name);
// Fails with 183 when the target exists.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
// Replaces `target` by `source` in one step: the old target is gone and the
// source carries its name. The target need not exist.
BOOL DeleteAndRenameFile(LPCWSTR target, LPCWSTR source);
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES sa);
BOOL RemoveDirectoryW(LPCWSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
// The read-only and hidden bits are kept on the host; other bits are accepted.
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);
BOOL GetDiskFreeSpaceExW(LPCWSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree);

// The device's find record (no short name; an object id instead).
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// The last component may hold '*' and '?', matched without regard to case;
// "*.*" matches every name. "." and ".." are never returned.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindClose(HANDLE find);

// ---- C runtime streams on device paths ------------------------------------

// fopen modes ("r", "w+b", "a", "rt", ...). Failures set errno and the last error.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
// Narrow path in code page 1252.
FILE* ce_fopen(const char* path, const char* mode);
int32_t _wremove(const WCHAR* path);
int32_t _wrename(const WCHAR* from, const WCHAR* to);
int32_t ce_remove(const char* path);

namespace ce {

// The device root: DEVICE_ROOT from the environment at first use, else
// "./device"; tests point it at their own temporary folder. The folder is
// created when missing.
std::string device_root();
void set_device_root(const std::string& hostFolder);

// Resolves a device path to a host path under the root. Fails (false, with
// the last error set) for an empty or over-long path, a device name, or a
// path through a symbolic link. A missing tail keeps the given spelling.
// A PC process's drive paths ("C:\\Users\\...") resolve by the same rules
// under the folder of their drive; a letter with no drive is an invalid name.
bool resolve_device_path(const WCHAR* devicePath, std::string& hostPath);
bool resolve_device_path(const char* devicePath, std::string& hostPath);

// The folder a drive letter stands for, asked at each use (null: no such
// drive). Only the PC platform sets them.
void set_drive_root_source(char letter, std::string (*root)());

// True when the path stays inside the root without ".." being clamped, is
// not a device name ("COM1:") and has no drive letter: the check for paths
// read from files.
bool device_path_is_contained(const WCHAR* devicePath);
bool device_path_is_contained(const char* devicePath);

// Replaces a file's content as one step: the bytes go to a temporary file
// beside it, are flushed, and the temporary file is renamed over the target,
// so a crash keeps the old or the new content, never a mix.
BOOL write_file_atomic(LPCWSTR devicePath, const void* data, size_t size);

// Removes what killed writers of write_file_atomic left beside the file (its
// temporary files, "<name>.~tmp" and six characters). Called by the owner of
// a file when it first loads it, when no write of its own can be running.
// Answers how many were removed.
int32_t remove_stale_temporaries(LPCWSTR devicePath);

// Test seam for "nothing lost when a write fails": once armed, the n-th
// write from now (1 = the next) through WriteFile, write_file_atomic or a
// stream opened by _wfopen/ce_fopen while armed fails as on a full disk
// (ERROR_DISK_FULL, errno ENOSPC), and so does every write after it until
// the seam is disarmed with 0. Streams opened while disarmed are plain
// host streams.
void fail_file_writes_from(uint32_t n);

// Opens a host file (no device path) as a stream, as _wfopen opens its
// files: under the failing-write seam while it is armed. For readers and
// writers that are given host paths.
FILE* open_host_stream(const std::string& hostPath, const char* mode);

// Reads up to `length` bytes at `offset` without using or moving the
// handle's file pointer, so any number of threads may read one handle at
// once. Returns the bytes read (fewer at the end of the file), or -1 with
// the last error set (ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED,
// ERROR_READ_FAULT).
int64_t read_at(HANDLE file, uint64_t offset, void* buffer, DWORD length);

// Stream devices ("XXXn:") are opened through this hook when it is set;
// without it CreateFileW fails with ERROR_DEV_NOT_EXIST.
typedef HANDLE (*DeviceOpenHook)(LPCWSTR name, DWORD access, DWORD shareMode, DWORD disposition,
                                 DWORD flags);
void set_device_open_hook(DeviceOpenHook hook);

// ReadFile, WriteFile and CloseHandle on a handle that is no file are passed
// to these hooks when they are set, so a device opened through the open hook
// can move bytes and learn of its close. Read and write answer as ReadFile
// and WriteFile do; handled is set false when the handle is not the device's
// (the call then fails as for any bad handle). Close runs before the handle
// is released.
struct DeviceIoHooks {
  BOOL (*read)(HANDLE h, void* buffer, DWORD length, DWORD* done, bool& handled);
  BOOL (*write)(HANDLE h, const void* buffer, DWORD length, DWORD* done, bool& handled);
  void (*close)(HANDLE h);
};
void set_device_io_hooks(const DeviceIoHooks& hooks);

}  // namespace ce
