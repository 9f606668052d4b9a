// Multimedia files and external images of the loaded maps. The map
// configuration names a map's media files in "MULTIMEDIA_DATA" ("0", "1",
// ... relative to the map) and its external images in "EXTERNAL_IMAGE"; a
// place names one media item as "file:item" (ParseMediaRef).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/layers/mediaref.h"
#include "kx/layers/multimedia.h"

class ConfigFile;

// Open media files per loaded map index.
class kxMediaFileTable {
 public:
  ~kxMediaFileTable();
  std::vector<std::vector<kxCMediaFile*>> rows;
};

// Opens the map's media files in key order; the row's file count before
// the call, or -1 when a file does not open as a media file (the files
// before it stay).
int32_t LoadMapMediaFiles(kxMediaFileTable* table, uint16_t mapIndex, ConfigFile* config);
void FreeMediaFiles(kxMediaFileTable* table);
// The same in two steps: the paths the configuration names (in key order,
// up to one that does not resolve), then the files opened onto the map's
// row (the row's count before, or -1 when one does not open; the files
// before it stay).
std::vector<std::string> MapMediaPaths(ConfigFile* config);
int32_t AddMapMediaFiles(kxMediaFileTable* table, uint16_t mapIndex,
                         const std::vector<std::string>& paths);
// The item's reader (the caller owns it); null for an unknown file or item.
kxCMultimediaReader* GetMediaItemById(kxMediaFileTable* table, uint16_t mapIndex, int32_t id);
kxCMultimediaReader* GetMediaItem(kxMediaFileTable* table, uint16_t mapIndex, const char* ref);

// Links an external image to the map's configuration in the virtual file
// system; the default finds both in the mounted images.
using kxImageLinker = bool (*)(const char* image, const char* configPath);
// Every token of "EXTERNAL_IMAGE", relative to the configuration's folder;
// tokens that would leave that folder are skipped. Always true.
bool RegisterExternalImages(ConfigFile* config, const char* configPath,
                            kxImageLinker linker = nullptr);
