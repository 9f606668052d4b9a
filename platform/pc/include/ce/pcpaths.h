// The PC's own disk: "C:\" paths of a PC program resolve under the host
// folder named by PC_ROOT (default "./pc"), by the same lookup rules as
// device paths. A PC program turns the drive on; device processes that load
// this library (through the link) keep refusing drive letters.
#pragma once

#include <ce/types.h>

#include <string>

#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111u
#endif

namespace ce {

// The folder "C:\" stands for: PC_ROOT from the environment at first use,
// else "./pc"; created when missing.
std::string pc_root();
// Tests point it at their own temporary folder (the drive is turned on).
void set_pc_root(const std::string& hostFolder);
// Gives the process its "C:" drive.
void enable_pc_drive();
// Gives the process the PC's registry: every root, HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER among them, lives in "C:\Windows\Registry.hiv" (seed
// "C:\Windows\Registry.seed") under PC_ROOT, apart from the device's hive.
// Turns the drive on. Called by a PC program at start.
void enable_pc_registry();

}  // namespace ce

// "C:\Windows" into the buffer (size in characters with the NUL); the
// length, or the size needed (with the NUL) when it does not fit.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);

// "<folder>\<first 3 of prefix><unique in hex>.tmp" into `name` (MAX_PATH
// characters). Unique 0: a free number is chosen and the file is made,
// empty; the number is returned. Otherwise the name is only formed and
// `unique` (its low 16 bits) returned. 0 on failure: ERROR_DIRECTORY for a
// missing folder, ERROR_BUFFER_OVERFLOW for a folder path too long, the
// file error when it cannot be made, ERROR_FILE_EXISTS when all are taken.
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name);
