// Replacing many files with one folder sync: a writer that replaces a batch
// of files (one position geotagged into several photos) renames each as it
// is done and makes the renames durable together at the end.
#pragma once

#include "ce/types.h"

namespace ce {

// As DeleteAndRenameFile (one step, the same checks and errors), without
// the sync of the target's folder: until sync_folder_of that folder, a
// power cut may undo the rename, leaving the old target and the source.
BOOL replace_file_unsynced(LPCWSTR target, LPCWSTR source);

// Makes the renames and removals in the folder that holds `devicePath`
// durable. FALSE when the folder cannot be synced.
BOOL sync_folder_of(LPCWSTR devicePath);

}  // namespace ce
