// Test support of the window kit: a fresh device root with a res.dat
// written beside the program, decoders registered for the picture cache,
// the message pump, a script thread for modal loops and PNG snapshots.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/utf.h"
#include "ce/hostlink.h"
#include "ce/winmsg.h"
#include "ce/process.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "ce/winuser.h"
#include "cetest/deviceroot.h"
#include "media/imgcodec.h"
#include "media/uibitmap.h"
#include "testimages/writers.h"

namespace kittest {

inline std::vector<uint8_t> SolidBmp(int w, int h, imgw::Rgb8 c) {
  return imgw::Bmp(w, h, 24, false, {}, {}, std::vector<imgw::Rgb8>(size_t(w) * h, c));
}

// A picture whose every pixel is the same grey weight: a mask.
inline std::vector<uint8_t> MaskBmp(int w, int h, uint8_t weight) {
  return SolidBmp(w, h, {weight, weight, weight});
}

// res.dat: header word, the consecutive table, then the pictures. Ids
// missing between the first and the last get a 1 x 1 picture.
inline std::vector<uint8_t> PackBytes(const std::map<int32_t, std::vector<uint8_t>>& pictures) {
  std::vector<uint8_t> out;
  if (pictures.empty()) return out;
  const int32_t first = pictures.begin()->first, last = pictures.rbegin()->first;
  const uint32_t n = uint32_t(last - first + 1);
  imgw::Le32(out, 0x52455331);
  std::vector<uint8_t> data;
  const std::vector<uint8_t> filler = SolidBmp(1, 1, {0, 0, 0});
  uint32_t at = 4 + n * 12;
  for (int32_t id = first; id <= last; ++id) {
    auto it = pictures.find(id);
    const auto& bytes = it == pictures.end() ? filler : it->second;
    imgw::Le32(out, uint32_t(id));
    imgw::Le32(out, uint32_t(bytes.size()));
    imgw::Le32(out, at);
    data.insert(data.end(), bytes.begin(), bytes.end());
    at += uint32_t(bytes.size());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// Waits (host clock, bounded) until the condition holds, pumping nothing.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The card switch of the device; a program alone is told of it as the
// broker tells the programs it runs.
inline bool SwitchCard(const char* how) {
  if (ce::hostlink::control({"card", how})[0] != "ok") return false;
  if (!ce::hostlink::under_daemon() && (std::string(how) == "in" || std::string(how) == "out"))
    PostMessageW(HWND_BROADCAST, std::string(how) == "in" ? 0x502u : 0x503u, 0, 0);
  return true;
}

inline void Snapshot(const std::string& name) {
  const auto pixels = ce::screen_host().frame_buffer().copy();
  ce::write_png_565(ce::snapshot_dir() + "/uikit/" + name + ".png", pixels.data(),
                    ce::screen_width(), ce::screen_height());
}

inline uint16_t ScreenPixel(int32_t x, int32_t y) {
  return ce::screen_host().frame_buffer().pixel(x, y);
}

inline uint16_t To565(imgw::Rgb8 c) {
  return uint16_t(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

inline POINT CentreOf(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

inline void Tap(HWND w) {
  const POINT p = CentreOf(w);
  ce::input_pen(ce::Pen::kDown, p.x, p.y);
  ce::wait_ui_idle(5000);
  ce::input_pen(ce::Pen::kUp, p.x, p.y);
  ce::wait_ui_idle(5000);
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<cetest::TempDeviceRoot>("uikit");
    WCHAR path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::u16string p(path, n);
    // The program's device path uses '\'; its folder parts are its words.
    folder_ = root_->path();
    std::u16string dir = p.substr(0, p.rfind(u'\\'));
    size_t start = 0;
    while (start < dir.size()) {
      size_t end = dir.find(u'\\', start);
      if (end == std::u16string::npos) end = dir.size();
      if (end > start) folder_ /= ce::to_utf8(dir.substr(start, end - start));
      start = end + 1;
    }
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    ASSERT_EQ(UiInitResBitmaps(manager_), 1);
  }
  void TearDown() override {
    UiFreeResBitmaps();
    SysCompMgrDestroy(manager_);
    root_.reset();
  }
  void WritePack(const std::map<int32_t, std::vector<uint8_t>>& pictures) {
    WriteRaw(PackBytes(pictures));
  }
  void WriteRaw(const std::vector<uint8_t>& bytes) {
    std::ofstream f(folder_ / "res.dat", std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::filesystem::path folder_;
  std::unique_ptr<cetest::TempDeviceRoot> root_;
  SysCompMgr* manager_ = nullptr;
};

}  // namespace kittest
