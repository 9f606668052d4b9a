// A device root with a media library component over photos the tests
// write with libjpeg, the thumbnail engine's classes on the manager, and
// the message pump for its timers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ce/utf.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "media/imgcodec.h"
#include "media/medialibrary.h"
#include "media/mediaquery.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"
#include "photoview/pvquerylist.h"
#include "testimages/writers.h"

namespace pvtest {

inline constexpr int32_t kAddMediaFile = 27;
typedef int32_t (*AddMediaFileFn)(void*, const WCHAR*, int32_t, int32_t*);

inline const MediaLibConfig kConfig = {100000,
                                       u"\\HDD\\USER\\Sonapix.db",
                                       u"\\sdmmc",
                                       u"*.jpg;*.jpeg;*.bmp;*.gif;*.png",
                                       u"*.mp3;*.wav;*.wma;*.ogg;*.aac",
                                       u"*.mp4;*.avi;*.wmv;*.3gp;*.asf;*.3g2",
                                       u"*.aa"};

// A photo of its own colours: stripes whose slope differs by `n`.
inline std::vector<uint8_t> Photo(int w, int h, int n) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t((x * 255 / w + n * 40) & 0xFF);
      p[1] = uint8_t((y * 255 / h) ^ (n * 29));
      p[2] = uint8_t(((x / 16 + y / 16 + n) % 2) ? 220 : 40);
    }
  return imgw::Jpeg(w, h, 3, rgb, 85);
}

inline void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Pumps the thread's messages (the engine's timers) until done, bounded.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A manager with the library's, the codecs' and the thumbnail engine's
// classes, and the library component started on `config`.
inline void OpenLibrary(SysCompMgr*& manager, void*& lib, std::unique_ptr<CMediaLibClient>& client,
                        const MediaLibConfig& config) {
  ASSERT_EQ(SysCompMgrCreate(nullptr, &manager), 0);
  ASSERT_EQ(SysCompMgrRegister(manager, kClassMediaLibrary, 0, 0, 0, MediaLibComponent::Create), 0);
  ASSERT_EQ(ImgRegisterDecoders(manager), 0);
  ASSERT_EQ(ImgRegisterEncoders(manager), 0);
  ASSERT_EQ(TGRegister(manager), 0);
  ASSERT_EQ(ThumbEngineRegister(manager), 0);
  MediaDbVersionCheck();
  ASSERT_EQ(SysCompMgrCreateInstance(manager, kClassMediaLibrary, &lib), 0);
  ASSERT_EQ(SysCompInit(lib, &config), 0);
  client = std::make_unique<CMediaLibClient>(lib);
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("photoview");
    std::filesystem::create_directories(root_->path() / "HDD" / "USER");
    std::filesystem::create_directories(root_->path() / "HDD" / "DCIM");
    ASSERT_NO_FATAL_FAILURE(OpenLibrary(manager_, lib_, client_, kConfig));
    int32_t folder = 0;
    ASSERT_EQ(SysCompEntry<AddMediaFileFn>(lib_, kAddMediaFile)(lib_, u"\\HDD\\DCIM", 0, &folder),
              0);
  }
  void TearDown() override {
    client_.reset();
    if (lib_) SysCompUninit(lib_);
    SysCompMgrDestroy(manager_);
    root_.reset();
  }
  // Writes the file under \HDD\DCIM and adds it to the catalogue: its id.
  // With `when`, the file is dated then (else now).
  int32_t AddPhoto(const std::string& name, const std::vector<uint8_t>& bytes,
                   std::optional<std::chrono::sys_seconds> when = std::nullopt) {
    const std::filesystem::path file = root_->path() / "HDD" / "DCIM" / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (when) std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(*when));
    const std::u16string path = DevicePath(name);
    int32_t id = -1;
    EXPECT_EQ(SysCompEntry<AddMediaFileFn>(lib_, kAddMediaFile)(lib_, path.c_str(), 1, &id), 0);
    return id;
  }
  static std::u16string DevicePath(const std::string& name) {
    return u"\\HDD\\DCIM\\" + ce::from_utf8(name);
  }
  std::unique_ptr<cetest::TempDeviceRoot> root_;
  SysCompMgr* manager_ = nullptr;
  void* lib_ = nullptr;
  std::unique_ptr<CMediaLibClient> client_;
};

}  // namespace pvtest
