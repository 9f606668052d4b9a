// bench-links: media_imageview platform_testimages platform_core
// A 2048 x 1536 photo from open to its sharp fitted picture on a 240 x 320
// window through the display cache (its render steps pumped on the
// virtual clock), against libjpeg-turbo's 1/4 decode of the same file into
// RGB565 plus the native blitter's fit into the window. Held to 1.5x. One
// pan step at one pixel per pixel against a plain 240 x 320 frame-buffer
// copy: held to 3x. Between steps the cache's timer runs for 50 ms of
// virtual time, as between the viewer's held-pan ticks, so the margin kept
// around the view is refilled there, untimed (the steps' mean is shown
// too). Medians of alternating rounds in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchstats.h"
#include "turbo565.h"
#include "ce/clock.h"
#include "ce/winuser.h"
#include "media/dispcache.h"
#include "media/imageoverlay.h"
#include "media/imgcodec.h"
#include "testimages/writers.h"

namespace {

constexpr int kRounds = 7;
constexpr int kW = 2048, kH = 1536, kWinW = 240, kWinH = 320;
constexpr uint32_t kRgb565 = 0x15000454;
using Bytes = std::vector<uint8_t>;

// 240 x 320 RGB565 pixels starting on a page: the frame-buffer copy
// compared against then runs between two page-aligned buffers, whatever
// the heap handed out before (a copy whose destination lies a few bytes
// past its source modulo 4096 runs several times slower on some
// processors).
struct PagePixels {
  std::vector<uint16_t> store = std::vector<uint16_t>(kWinW * kWinH + 2048);
  uint16_t* px = reinterpret_cast<uint16_t*>((reinterpret_cast<uintptr_t>(store.data()) + 4095) &
                                             ~uintptr_t{4095});
  uint16_t* data() { return px; }
  static constexpr size_t size() { return kWinW * kWinH; }
};

struct Window {
  PagePixels px;
  ImageFrame frame{
      kRgb565, kWinW, kWinH, {kWinW * 2, 0, 0}, {reinterpret_cast<uint8_t*>(px.data())}};
  static int32_t Acquire(ImageFrame** out, int32_t, int32_t, void* u) {
    *out = &static_cast<Window*>(u)->frame;
    return 0;
  }
  static void Present(ImageFrame*, const int32_t*, void*) {}
  static void Release(ImageFrame*, void*) {}
};

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

SysFile* Stream(const Bytes& b) {
  SysFile* f = SysMemFileOpen(nullptr, 16384);
  SysFileWrite(f, b.data(), static_cast<int32_t>(b.size()));
  SysFileSeek(f, 0, 0);
  return f;
}

// Open to the fitted picture; the zoom it ended at.
int32_t Ours(SysCompMgr* manager, const Bytes& file, Window& win, ImageFrame* comp) {
  CIV3DispCacheMan cache;
  cache.Init(manager, nullptr);
  const ViewDisplay d{
      kWinW, kWinH, kRgb565, nullptr, &Window::Present, &Window::Acquire, &Window::Release, &win};
  cache.SetDisplay(&d, comp);
  cache.SetGeometry(kW, kH, 0, 0, 1);
  if (cache.Open(comp, Stream(file), nullptr, 0, kZoomFit) != 0) return 0;
  cache.Rezoom();
  for (int i = 0; i < 10000 && cache.Rendering(); ++i) {
    ce::virtual_clock_advance(3);
    Pump();
  }
  return cache.Zoom();
}

void Turbo(SysCompMgr* manager, const Bytes& file, ImageFrame* out) {
  int w = 0, h = 0;
  std::vector<uint8_t> quarter = Turbo565(file, 4, &w, &h);
  ImageFrame src{kRgb565, w, h, {w * 2, 0, 0}, {quarter.data()}};
  const int32_t fh = kWinW * h / w;
  const int32_t dst[4] = {0, (kWinH - fh) / 2, kWinW, (kWinH - fh) / 2 + fh};
  ImageBlitRect(manager, &src, out, nullptr, dst, 0, 0);
}

void BM_PhotoOpenToSharpFitAgainstTurboQuarter(benchmark::State& state) {
  ce::VirtualClockScope clock(1000);
  Bytes rgb(static_cast<size_t>(kW) * kH * 3);
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<uint8_t>((i / 3 % kW) / 8 + (i / 3 / kW) / 6 + i % 3 * 60);
  const Bytes file = imgw::Jpeg(kW, kH, 3, rgb, 85);
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  Window win;
  std::vector<uint16_t> compPx(kWinW * kWinH), refPx(kWinW * kWinH);
  ImageFrame comp{
      kRgb565, kWinW, kWinH, {kWinW * 2, 0, 0}, {reinterpret_cast<uint8_t*>(compPx.data())}};
  ImageFrame ref{
      kRgb565, kWinW, kWinH, {kWinW * 2, 0, 0}, {reinterpret_cast<uint8_t*>(refPx.data())}};
  int32_t zoom = 0;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int r = 0; r < kRounds; ++r) {
      a.push_back(Seconds([&] { zoom = Ours(manager, file, win, &comp); }));
      b.push_back(Seconds([&] { Turbo(manager, file, &ref); }));
    }
    ratio = Median(a) / Median(b);
    state.counters["view_ms"] = Median(a) * 1e3;
    state.counters["turbo_ms"] = Median(b) * 1e3;
  }
  if (zoom != 117) state.SkipWithError("the photo was not fitted");
  state.counters["view_vs_turbo"] = ratio;
  state.counters["limit"] = 1.5;
  SysCompMgrDestroy(manager);
}
BENCHMARK(BM_PhotoOpenToSharpFitAgainstTurboQuarter)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PanStepAgainstFrameCopy(benchmark::State& state) {
  ce::VirtualClockScope clock(1000);
  Bytes rgb(static_cast<size_t>(kW) * kH * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 / 3);
  const Bytes file = imgw::Jpeg(kW, kH, 3, rgb, 85);
  SysCompMgr* manager = nullptr;
  SysCompMgrCreate(nullptr, &manager);
  ImgRegisterDecoders(manager);
  Window win;
  std::vector<uint16_t> compPx(kWinW * kWinH);
  PagePixels copy;
  ImageFrame comp{
      kRgb565, kWinW, kWinH, {kWinW * 2, 0, 0}, {reinterpret_cast<uint8_t*>(compPx.data())}};
  CIV3DispCacheMan cache;
  cache.Init(manager, nullptr);
  const ViewDisplay d{
      kWinW, kWinH, kRgb565, nullptr, &Window::Present, &Window::Acquire, &Window::Release, &win};
  cache.SetDisplay(&d, &comp);
  cache.SetGeometry(kW, kH, 0, 0, 1);
  cache.Open(&comp, Stream(file), nullptr, 0, kZoomFit);
  cache.Rezoom();
  for (int i = 0; i < 10000 && cache.Rendering(); ++i) {
    ce::virtual_clock_advance(3);
    Pump();
  }
  cache.SetZoom(kZoomModeActual, 0, nullptr);
  for (int i = 0; i < 10000 && cache.Rendering(); ++i) {
    ce::virtual_clock_advance(3);
    Pump();
  }
  double ratio = 0;
  int32_t step = -16, moved = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int r = 0; r < kRounds * 5; ++r) {
      if (cache.Pan(step, 0, 1) != 0) step = -step, cache.Pan(step, 0, 1);
      for (int t = 0; t < 17 && cache.Rendering(); ++t) {
        ce::virtual_clock_advance(3);
        Pump();
      }
      a.push_back(Seconds([&] { moved += cache.Pan(step, 0, 1) == 0; }));
      b.push_back(Seconds([&] { std::memcpy(win.px.data(), copy.data(), copy.size() * 2); }));
    }
    ratio = Median(a) / Median(b);
    state.counters["pan_us"] = Median(a) * 1e6;
    double sum = 0;
    for (double t : a) sum += t;
    state.counters["pan_mean_us"] = sum / static_cast<double>(a.size()) * 1e6;
    state.counters["copy_us"] = Median(b) * 1e6;
  }
  if (moved == 0) state.SkipWithError("the picture did not pan");
  state.counters["pan_vs_copy"] = ratio;
  state.counters["limit"] = 3.0;
  cache.Close();
  SysCompMgrDestroy(manager);
}
BENCHMARK(BM_PanStepAgainstFrameCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
