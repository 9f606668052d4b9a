// What the user-data model's benchmarks fill their stores with.
#pragma once

#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <filesystem>
#include <string>

#include <uds/test/userlayout.h>

#include "udsmodel/udsstore.h"

// A scratch folder that stands for the device root while it lives.
class ScratchRoot {
 public:
  explicit ScratchRoot(const std::string& name)
      : saved_(ce::device_root()),
        dir_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    ce::set_device_root(dir_.string());
  }
  ~ScratchRoot() {
    ce::set_device_root(saved_);
    std::filesystem::remove_all(dir_);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;

  // A fresh store of the test layout in a folder of its own.
  void OpenStore(ovnCUdsStore& store, const std::string& folder) const {
    lw::WriteUserLayout(dir_ / folder, "uds.bin");
    const std::u16string path = u"\\" + ce::from_utf8(folder);
    store.OpenLocal(path.c_str(), u"user1.uds", u"uds.bin", 0, 0, u"", false, u"", u"");
  }

 private:
  std::string saved_;
  std::filesystem::path dir_;
};

// `count` waypoints with their positions, named "WP0", "WP1", ...
inline void FillWayPoints(ovnCUdsStore& store, int count) {
  for (int i = 0; i < count; ++i) {
    auto point = store.CreateOrThrow<ovnCUdsGeoPoint>();
    point.SetPositionOrThrow(45.0 + i * 1e-4, 7.0 + i * 2e-4);
    auto wp = store.CreateOrThrow<ovnCUdsWayPoint>();
    const std::u16string name = u"WP" + ce::from_utf8(std::to_string(i));
    wp.Name().Set(name.c_str());
    wp.Position().SetOrThrow(point);
    wp.WriteOrThrow();
  }
  store.FlushOrThrow();
}
