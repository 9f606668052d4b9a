// bench-links: camera_app
// One camera picture: DrawFrame in the photo preview (frame update, the
// canvas blended over the 5-6-5 frame, the two bands around the live
// preview sent to the screen) against a plain 5-6-5 copy of the same bands
// to the screen from a frame of the same size, measured in the same run
// (medians of alternating rounds; held to 4x).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchstats.h"
#include "camapp/bridge.h"
#include "camapp/cameraapp.h"
#include "ce/winuser.h"

namespace {

constexpr int kRounds = 15, kFrames = 20;

void BM_CameraDrawFrameAgainstPlainCopy(benchmark::State& state) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"CamComposeBench";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"CamComposeBench", u"", WS_POPUP | WS_VISIBLE, 0, 23, 240, 297,
                           nullptr, nullptr, nullptr, nullptr);
  camapp::CameraState s{};
  s.CameraZoom = 1;
  s.PhotosLeft = 120;
  camapp::BridgeStart(w, &s, nullptr);
  camapp::DrawFrame(nullptr);  // the first picture draws the whole canvas

  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } info{};
  info.h = BITMAPINFOHEADER{40, 240, -297, 1, 16, BI_BITFIELDS, 240 * 297 * 2, 0, 0, 0, 0};
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  std::vector<uint16_t> frame(240 * 297);
  auto plain = [&] {
    HDC dc = GetDC(w);
    std::memset(frame.data(), 0, frame.size() * 2);
    for (auto [t, b] : {std::pair{0, 40}, std::pair{220, 297}})
      SetDIBitsToDevice(dc, 0, t, 240, DWORD(b - t), 0, t, 0, 297, frame.data(),
                        reinterpret_cast<const BITMAPINFO*>(&info), 0);
    ReleaseDC(w, dc);
  };
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> draws, copies;
    for (int r = 0; r < kRounds; ++r) {
      draws.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) camapp::DrawFrame(nullptr);
        benchmark::ClobberMemory();
      }));
      copies.push_back(Seconds([&] {
        for (int i = 0; i < kFrames; ++i) plain();
        benchmark::ClobberMemory();
      }));
    }
    const double dt = Median(draws) / kFrames, ct = Median(copies) / kFrames;
    ratio = dt / ct;
    state.counters["drawframe_us"] = dt * 1e6;
    state.counters["copy_us"] = ct * 1e6;
  }
  state.counters["drawframe_vs_copy"] = ratio;
  state.counters["limit"] = 4.0;
  camapp::BridgeStart(nullptr, nullptr, nullptr);
  DestroyWindow(w);
}
BENCHMARK(BM_CameraDrawFrameAgainstPlainCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
