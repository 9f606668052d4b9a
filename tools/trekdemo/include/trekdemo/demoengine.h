// The engine manager the demo tool starts the engine with: the device's
// [SARVIK_IMAGES] images in file order, as the engine's own start takes
// them, but without the application's empty map, which the application
// loads only while no other map is there.
#pragma once

#include <cstring>
#include <vector>

#include "ovnholdanemanager.h"

namespace trekdemo {

class DemoEngineManager : public ovnCHoldaneManager {
 public:
  int32_t InitSarvik() override {
    ovnMapImageList_t images;
    GetMapImageFiles(images);
    const char* empty = GetIniValue("SARVIK_IMAGES", "EmptyMapName");
    std::vector<const char*> paths;
    for (uint32_t i = 0; i < images.GetCount(); ++i)
      if (std::strcmp(images.GetEntry(i), empty) != 0) paths.push_back(images.GetEntry(i));
    return StartMapDatabase(paths.data(), static_cast<uint32_t>(paths.size()), false);
  }
};

}  // namespace trekdemo
