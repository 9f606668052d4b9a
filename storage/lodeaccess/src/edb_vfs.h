// The emulation's SQLite file system "SQLITE3_EDB_VFS", over the default
// one: rollback journals sit in a file slot with one 32 KB write-back chunk
// in front of the real journal file, and the files of a newly created volume
// live in memory until the volume is detached, so a new volume reaches the
// disk in one pass. Every other file is the default file system's.
// Process-wide tables without locks: called only under the storage access
// API lock (SQLite calls in through the same lock).
#pragma once

#include <string>

namespace lodeaccess {

// Registers the file system on first use (not as the process default, so
// other SQLite users keep theirs); null when SQLite has no default one.
const char* EdbVfsName();
// The absolute path SQLite uses for a file name (registry key).
std::string EdbVfsFullPath(const std::string& path);
// Keeps the file in memory from its next open, under a mount tag of its own;
// its rollback journal then never goes to disk below 32 KB.
void EdbVfsRegisterMemory(const std::string& fullPath);
bool EdbVfsIsMemory(const std::string& fullPath);
// Writes the in-memory file to disk (temporary file, sync, rename) and
// switches its open SQLite files to the real file; SQLite's result code.
// A failure keeps everything in memory for a later try.
int EdbVfsDetach(const std::string& fullPath);
// Drops the newest registration of the file without writing it (a mount
// that failed, or a volume closed before its mount completed).
void EdbVfsForget(const std::string& fullPath);

}  // namespace lodeaccess
