// Host-file writes that must survive a crash pass through here: the
// platform's own files and those of the storage layers (volumes, journals,
// catalogues). Two test seams see every one of them: the failing-write seam
// (ce::fail_file_writes_from in ce/files.h) and the power-loss model below.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace ce {

// As pwrite at `offset`, or write at the file position for a negative
// offset; writes every byte or answers -1 with errno (ENOSPC when the
// failing-write seam fails it).
ssize_t io_write(int fd, const void* data, size_t size, int64_t offset);
int io_truncate(int fd, int64_t size);
int io_sync(int fd);
int io_rename(const char* from, const char* to);
int io_unlink(const char* path);
// Syncs the folder that holds `path`, making renames and removals in it
// durable.
int io_sync_folder_of(const char* path);

// For writers that move the bytes themselves (SQLite's file layer): they
// tell the seams of each write or truncate before it, pass a cut point
// before each sync and tell of the sync after it. io_note_write answers
// false when the failing-write seam fails the write.
bool io_note_write(const char* path, int64_t offset, size_t size);
void io_note_truncate(const char* path, int64_t size);
void io_cut_point();
void io_note_synced(const char* path);

// Power-loss model, for tests. Once armed, each write, truncate, rename and
// removal through here keeps what it replaced until it is durable: a file's
// writes once the file is synced, a rename or removal once its folder is.
// Cutting power undoes what is not durable, newest first, as a power cut
// would leave the disk. Files created meanwhile are taken as durable.
// With cutAt > 0 the cutAt-th call through here cuts power before it does
// anything and ends the process with kPowerCutExit.
constexpr int kPowerCutExit = 86;
void power_loss_arm(uint32_t cutAt);
void power_loss_cut();
void power_loss_disarm();

}  // namespace ce
