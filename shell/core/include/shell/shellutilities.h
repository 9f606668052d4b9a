// Small services of the shell: its notification sound and the emptying of
// a folder (the clear-memory operation empties the user data folder).
#pragma once

#include <cstdint>

// Sound 1 is the notification ("/Hubdeck/tada.wav" beside the shell's
// program): what plays is stopped, then the file starts and the call
// returns at once. Any other value plays nothing.
void PlayShellSound(int32_t sound);

// Deletes the files and sub-folders in `folder` (a device path). The
// sub-folders named `keepFolder` (exact case; null: none) keep their
// contents; with `keepUserFiles`, "uds.bin" and "setting.ini" directly in
// `folder` (any case) stay. A folder outside the device root is left as it
// is, and a symbolic link is never followed nor removed. What cannot be
// deleted is skipped.
void DeleteFolderContents(const char16_t* folder, const char16_t* keepFolder, bool keepUserFiles);
