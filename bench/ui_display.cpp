// bench-links: platform_user
// The window layer's two hot paths against what they stand on, measured in
// the same run, median of repetitions:
// - SetDIBitsToDevice of a full 240 x 297 5-6-5 window image against a
//   memcpy of the same bytes into a buffer of the screen's size (limit 1.5);
// - DrawTextW of 30 characters in DejaVu Sans with a warm glyph cache
//   against FillRect over the text's extent (limit 5); the device's default
//   font quality (hinted, one colour). Smoothed text is reported beside it
//   (counter smooth_ratio) with no limit.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "benchstats.h"
#include "ce/framebuffer.h"
#include "ce/winuser.h"

namespace {

constexpr int kRounds = 15;
constexpr int kReps = 50;

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

HWND MainWindow() {
  static HWND w = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = u"BenchMain";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"BenchMain", u"", WS_VISIBLE, 0, 23, 240, 297, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  return w;
}

template <class F>
double Ns(F&& f) {
  return Seconds(f) * 1e9;
}

void BM_SetDIBitsToDeviceAgainstMemcpy(benchmark::State& state) {
  HWND w = MainWindow();
  std::vector<uint16_t> image(size_t{240} * 297);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint16_t(i * 40503u);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 240, -297, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
  DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(bi.bmiColors, masks, sizeof masks);
  std::vector<uint16_t> screen(size_t{ce::kScreenWidth} * ce::kScreenHeight);
  HDC dc = GetDC(w);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, reference;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Ns([&] {
        for (int i = 0; i < kReps; ++i)
          SetDIBitsToDevice(dc, 0, 0, 240, 297, 0, 0, 0, 297, image.data(), &bi, DIB_RGB_COLORS);
      }));
      reference.push_back(Ns([&] {
        for (int i = 0; i < kReps; ++i) {
          std::memcpy(screen.data() + 23 * 240, image.data(), image.size() * 2);
          benchmark::DoNotOptimize(screen.data());
        }
      }));
    }
    ratio = Median(ours) / Median(reference);
  }
  ReleaseDC(w, dc);
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
}
BENCHMARK(BM_SetDIBitsToDeviceAgainstMemcpy)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DrawTextAgainstFillRect(benchmark::State& state) {
  HWND w = MainWindow();
  HDC dc = GetDC(w);
  LOGFONTW lf{};
  lf.lfHeight = -16;
  lf.lfWeight = FW_NORMAL;
  std::u16string face = u"DejaVu Sans";
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  SelectObject(dc, CreateFontIndirectW(&lf));
  SetBkMode(dc, TRANSPARENT);
  const char16_t* text = u"Harbour Light 57.70512 11.9668";  // 30 characters
  SIZE ext{};
  GetTextExtentPoint32W(dc, text, 30, &ext);
  RECT r{4, 100, 4 + ext.cx, 100 + ext.cy};
  DrawTextW(dc, text, 30, &r, DT_SINGLELINE | DT_NOCLIP);  // warms the glyph cache
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  lf.lfQuality = ANTIALIASED_QUALITY;
  HFONT smooth = CreateFontIndirectW(&lf);
  HFONT crisp = static_cast<HFONT>(SelectObject(dc, smooth));
  DrawTextW(dc, text, 30, &r, DT_SINGLELINE | DT_NOCLIP);
  SelectObject(dc, crisp);
  double ratio = 0, ours_ns = 0, reference_ns = 0, smooth_ns = 0;
  for (auto _ : state) {
    std::vector<double> ours, reference, smoothed;
    for (int round = 0; round < kRounds; ++round) {
      ours.push_back(Ns([&] {
        for (int i = 0; i < kReps; ++i) DrawTextW(dc, text, 30, &r, DT_SINGLELINE | DT_NOCLIP);
      }));
      reference.push_back(Ns([&] {
        for (int i = 0; i < kReps; ++i) FillRect(dc, &r, brush);
      }));
      SelectObject(dc, smooth);
      smoothed.push_back(Ns([&] {
        for (int i = 0; i < kReps; ++i) DrawTextW(dc, text, 30, &r, DT_SINGLELINE | DT_NOCLIP);
      }));
      SelectObject(dc, crisp);
    }
    smooth_ns = Median(smoothed) / kReps;
    ours_ns = Median(ours) / kReps;
    reference_ns = Median(reference) / kReps;
    ratio = ours_ns / reference_ns;
  }
  DeleteObject(brush);
  DeleteObject(smooth);
  ReleaseDC(w, dc);
  state.counters["width"] = ext.cx;
  state.counters["draw_ns"] = ours_ns;
  state.counters["fill_ns"] = reference_ns;
  state.counters["smooth_ratio"] = smooth_ns / reference_ns;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 5.0;
}
BENCHMARK(BM_DrawTextAgainstFillRect)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
