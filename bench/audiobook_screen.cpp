// bench-links: media_audiobooks
// One progress update of the audiobook player screen: the band under the
// bar restored from the base picture, the section bar with 128 marks and
// the two time labels drawn into the 16-bit buffer, against a plain RGB565
// fill of the same rectangle in the same run (medians of alternating
// rounds; held to 4x).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "audiobooks/booktext.h"
#include "audiobooks/sectionbar.h"
#include "benchstats.h"
#include "media/uicontrols.h"
#include "photoview/transbutton.h"

namespace {

// Sets up a 16-bit drawing buffer, gives its pixels and device context to a section bar and two
// labels, then times batches of updates and batches of fills in turn. An update first restores the
// band from a saved picture, then paints the controls over it. Both kinds of batch cover the same
// rows, so their medians per update can be divided into one ratio.
constexpr int32_t kW = 240, kH = 320, kTop = 232, kBottom = 258;
constexpr int kRounds = 15, kUpdates = 50;

void BM_AudiobookProgressUpdateAgainstFill(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  UiBitmapInfo info{};
  void* bits = nullptr;
  HBITMAP section = UiCreateDibSection(dc, kW, kH, 5, 0, &info, &bits);
  if (!section) {
    state.SkipWithError("no drawing buffer");
    return;
  }
  HGDIOBJ old = SelectObject(dc, section);
  auto* pixels = static_cast<uint16_t*>(bits);
  std::vector<uint16_t> base(size_t(kW) * kH);
  // A fixed scrambled pattern computed from the index, so each run restores the same picture.
  for (size_t i = 0; i < base.size(); ++i) base[i] = uint16_t(i * 2654435761u >> 16);
  uint32_t starts[128];
  for (int i = 0; i < 128; ++i) starts[i] = uint32_t(i) * 28000;
  SectionProgressBar bar(nullptr, 14, 232, 212, 6, pixels, dc, kW, kH, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr);
  bar.SetSectionCount(128);
  bar.SetSectionStarts(starts);
  bar.SetRange(0, 128 * 28000);
  TransLabel elapsed(nullptr, 14, 238, 80, 20, pixels, dc, kW, kH);
  TransLabel total(nullptr, 144, 238, 80, 20, pixels, dc, kW, kH);
  elapsed.CreateFont(12, 0x00FFFFFF, kUiFontFace, 1, 0, DT_LEFT | DT_VCENTER);
  total.CreateFont(12, 0x00FFFFFF, kUiFontFace, 1, 0, DT_RIGHT | DT_VCENTER);
  total.SetText(PlayTimeText(128 * 28000).c_str());
  int32_t position = 0;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> updates, fills;
    for (int r = 0; r < kRounds; ++r) {
      updates.push_back(Seconds([&] {
        for (int i = 0; i < kUpdates; ++i) {
          position += 1000;
          // Wipes what the last update painted, so it must come before the paints. Rows 232 to 257
          // hold the bar (232 + 6) and the labels (238 + 20): 26 rows of 240 two-byte pixels,
          // 12480 bytes.
          std::memcpy(pixels + kTop * kW, base.data() + kTop * kW, size_t(kBottom - kTop) * kW * 2);
          elapsed.SetText(PlayTimeText(position).c_str());
          elapsed.Paint();
          total.Paint();
          // The position wraps at the end of the range, though 15 x 50 updates of 1000 reach only
          // 750000 of 3584000.
          bar.SetPos(position % (128 * 28000));
          bar.Paint();
        }
        benchmark::ClobberMemory();
      }));
      fills.push_back(Seconds([&] {
        for (int i = 0; i < kUpdates; ++i) {
          const uint16_t colour = uint16_t(0x1234 + i);
          for (int32_t y = kTop; y < kBottom; ++y)
            for (int32_t x = 0; x < kW; ++x) pixels[y * kW + x] = colour;
        }
        benchmark::ClobberMemory();
      }));
    }
    const double ut = Median(updates) / kUpdates, ft = Median(fills) / kUpdates;
    ratio = ut / ft;
    state.counters["update_us"] = ut * 1e6;
    state.counters["fill_us"] = ft * 1e6;
  }
  state.counters["update_vs_fill"] = ratio;
  state.counters["limit"] = 4.0;
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(section);
  DeleteDC(dc);
}
BENCHMARK(BM_AudiobookProgressUpdateAgainstFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
