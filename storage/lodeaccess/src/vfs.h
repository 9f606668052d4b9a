// The emulation's SQLite file system "SQLITE3_EDB_VFS": a wrapper over the
// default one that keeps the files of a newly created volume in memory
// until the volume is detached, so a new volume reaches the disk in one
// pass. Called only under the storage access API lock.
#pragma once

#include <string>

namespace lodeaccess {

// Registers the file system on first use; null when SQLite has none.
const char* EdbVfsName();
// The absolute path SQLite uses for a file name (registry key).
std::string EdbVfsFullPath(const std::string& path);
// Keeps the file (and its rollback journal) in memory from its next open.
void EdbVfsRegisterMemory(const std::string& fullPath);
bool EdbVfsIsMemory(const std::string& fullPath);
// Writes the in-memory file to disk and switches its open handles to the
// real file; SQLite's result code. The memory copy is then dropped.
int EdbVfsDetach(const std::string& fullPath);

}  // namespace lodeaccess

namespace lodeaccess {
// Drops an in-memory file without writing it (a mount that failed).
void EdbVfsForget(const std::string& fullPath);
}  // namespace lodeaccess
