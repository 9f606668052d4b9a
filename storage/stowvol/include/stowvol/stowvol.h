// Stowvol: the storage plug-in that keeps high-volume track data in segment
// files. The storage access provider loads it by name and calls its only
// export, which fills the provider's table of 35 plug-in functions (entry
// 30 is left as it was). Every entry is called under the provider's API
// lock; the plug-in takes no lock of its own.
#pragma once

#include <lodeaccess/uda_backend.h>

extern "C" BOOL PluggableStorageEntry(PluggableStorageTable* table);
