// Shared pieces of the image view tests: a component manager with the
// decoders, photos written in memory, a window buffer the display cache
// draws into (top-down or bottom-up, any pitch), the timer pump on the
// virtual clock, PSNR and PNG snapshots; the thumbnail engine and its
// generator registered for the browsing view's loaders.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/framebuffer.h"
#include "ce/winuser.h"
#include "testimages/writers.h"
#include "media/dispcache.h"
#include "media/imgcodec.h"
#include "media/imgsession.h"
#include "media/pixfmt.h"
#include "media/sysfile.h"
#include "media/thumbengine.h"
#include "media/thumbgen.h"

namespace viewtest {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kRgb565 = 0x15000454;

// A photo-like picture: smooth gradients with a few sharp edges.
inline Bytes Pixels(int w, int h) {
  Bytes p(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 3];
      q[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
      q[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
      q[2] = static_cast<uint8_t>(((x / std::max(1, w / 8)) + (y / std::max(1, h / 6))) % 2 ? 200
                                                                                            : 40);
    }
  return p;
}

inline Bytes Jpeg(int w, int h) {
  imgw::JpegImage s;
  s.w = w, s.h = h;
  return imgw::JpegFile(s, Pixels(w, h));
}

inline Bytes PngFile(int w, int h) {
  imgw::PngImage s;
  s.w = w, s.h = h, s.colourType = 2;
  const Bytes p = Pixels(w, h);
  for (int y = 0; y < h; ++y)
    s.rows.emplace_back(p.begin() + static_cast<ptrdiff_t>(y) * w * 3,
                        p.begin() + static_cast<ptrdiff_t>(y + 1) * w * 3);
  return imgw::Png(s);
}

// A stream over a copy of the bytes (the cache may take it over).
inline SysFile* Stream(const Bytes& b) {
  SysFile* f = SysMemFileOpen(nullptr, static_cast<int32_t>(std::max<size_t>(1, b.size())));
  if (!b.empty()) SysFileWrite(f, b.data(), static_cast<int32_t>(b.size()));
  SysMemFileSetSize(f, static_cast<int32_t>(b.size()));
  SysFileSeek(f, 0, 0);
  return f;
}

inline void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// The caller's window: a 565 buffer of its own size and pitch.
struct Window {
  int32_t width = 240, height = 320;
  int32_t bufW = 240, bufH = 320, pitch = 480;
  bool bottomUp = false;
  Bytes pixels;
  ImageFrame frame{};
  int32_t presents = 0, acquired = 0;
  std::vector<std::pair<uint32_t, int32_t>> events;

  void Make(int32_t w, int32_t h, int32_t bw = 0, int32_t bh = 0, int32_t pad = 0,
            bool up = false) {
    width = w, height = h;
    bufW = bw ? bw : w, bufH = bh ? bh : h;
    pitch = (bufW * 2 + 3) / 4 * 4 + pad;
    bottomUp = up;
    pixels.assign(static_cast<size_t>(pitch) * bufH, 0);
    frame = {kRgb565, bufW, up ? -bufH : bufH, {pitch, 0, 0}, {pixels.data(), nullptr, nullptr}};
  }
  ViewDisplay Display() {
    return {width, height, kRgb565, &Erase, &Present, &Acquire, &Release, this};
  }
  // Window pixel (x, y), the top row first whatever the buffer's order.
  uint16_t At(int32_t x, int32_t y) const {
    const int32_t row = bottomUp ? bufH - 1 - y : y;
    uint16_t v;
    std::memcpy(&v, &pixels[static_cast<size_t>(row) * pitch + x * 2], 2);
    return v;
  }
  std::vector<uint16_t> TopDown() const {
    std::vector<uint16_t> v(static_cast<size_t>(bufW) * bufH);
    for (int32_t y = 0; y < bufH; ++y)
      for (int32_t x = 0; x < bufW; ++x) v[static_cast<size_t>(y) * bufW + x] = At(x, y);
    return v;
  }
  static void Erase(ImageFrame*, const int32_t*, void*) {}
  static void Present(ImageFrame*, const int32_t*, void* user) {
    ++static_cast<Window*>(user)->presents;
  }
  static int32_t Acquire(ImageFrame** out, int32_t, int32_t, void* user) {
    auto* w = static_cast<Window*>(user);
    ++w->acquired;
    *out = &w->frame;
    return 0;
  }
  static void Release(ImageFrame*, void*) {}
  static int32_t Event(uint32_t event, int32_t parameter, void* user) {
    static_cast<Window*>(user)->events.push_back({event, parameter});
    return 0;
  }
};

// PSNR of two 565 pictures over their common part, in dB (99 when equal).
inline double Psnr565(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  double sum = 0;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int32_t ar = (a[i] >> 11) << 3, ag = ((a[i] >> 5) & 63) << 2, ab = (a[i] & 31) << 3;
    const int32_t br = (b[i] >> 11) << 3, bg = ((b[i] >> 5) & 63) << 2, bb = (b[i] & 31) << 3;
    sum += (ar - br) * (ar - br) + (ag - bg) * (ag - bg) + (ab - bb) * (ab - bb);
  }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * 3 * n / sum);
}

// The whole picture decoded by the session in RGB565 (empty on failure).
inline std::vector<uint16_t> Decode565(SysCompMgr* manager, const Bytes& file, int32_t w,
                                       int32_t h) {
  std::vector<uint16_t> out(static_cast<size_t>(w) * h);
  SysFile* s = Stream(file);
  ImgDecSession* session = nullptr;
  if (ImgDecOpen(manager, s, 0, &session) != kSysOk) {
    SysFileClose(s);
    return {};
  }
  const uint32_t id = PixFmtCodeToId(kRgb565);
  ImgDecSetProp(session, kImgPropOutFormat, &id, 4);
  for (int32_t y = 0; y < h;) {
    uint8_t* planes[3] = {reinterpret_cast<uint8_t*>(&out[static_cast<size_t>(y) * w])};
    const int32_t strides[3] = {w * 2};
    int32_t first = -1, count = h - y;
    if (ImgDecDecodeFrame(session, planes, strides, &first, &count) != kSysOk || count <= 0) {
      out.clear();
      break;
    }
    y += count;
  }
  ImgDecClose(session);
  SysFileClose(s);
  return out;
}

inline std::string SnapshotPath(const std::string& name) {
  std::string dir;
  if (const char* d = std::getenv("TREK_SNAPSHOT_DIR"); d && *d)
    dir = d;
  else if (const char* s = std::getenv("TREK_SOURCE_DIR"); s && *s)
    dir = std::string(s) + "/build/snapshots";
  else
    dir = "build/snapshots";
  dir += "/imageview";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), kSysOk);
    ASSERT_EQ(ImgRegisterDecoders(manager_), kSysOk);
    ASSERT_EQ(ImgRegisterEncoders(manager_), kSysOk);
    // The browsing view's loaders and their generator.
    ASSERT_EQ(TGRegister(manager_), kSysOk);
    ASSERT_EQ(ThumbEngineRegister(manager_), kSysOk);
  }
  void TearDown() override { SysCompMgrDestroy(manager_); }
  // Advances the clock in 3 ms steps until the cache's timer rests.
  int32_t Settle(CIV3DispCacheMan& cache, int32_t limit = 5000) {
    int32_t ticks = 0;
    while (cache.Rendering() && ticks < limit) {
      ce::virtual_clock_advance(3);
      Pump();
      ++ticks;
    }
    return ticks;
  }
  SysCompMgr* manager_ = nullptr;
  ce::VirtualClockScope clock_{1000};
};

}  // namespace viewtest
