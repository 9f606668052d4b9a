// bench-links: platform_guikit
// A full redraw of a kit window against a plain fill of the same area,
// measured in the same run (median of several rounds, alternating): a
// 240 x 297 window with a tiled 16 x 16 background bitmap and 20 framed
// prompts of 4-bit DejaVu text, invalidated and drawn through the
// presentation manager's pending drawing, against the screen filling that
// rectangle with one colour. Held to 8x.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchstats.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"

namespace {

constexpr int kRounds = 9;
constexpr int kRedraws = 50;
constexpr int kWidth = 240, kHeight = 297;
constexpr WORD kTileId = 900;

void BM_KitWindowRedrawAgainstPlainFill(benchmark::State& state) {
  PegKit kit(kWidth, kHeight);
  std::vector<WORD> tilePixels(16 * 16);
  for (int i = 0; i < 256; ++i)
    tilePixels[i] = static_cast<WORD>(PegRgb(i, 255 - i, (i * 7) & 255));
  const PegBitmap tile{0, 16, 16, 16, 0, 0, reinterpret_cast<const BYTE*>(tilePixels.data())};
  const PegBitmapEntry bitmaps[] = {{&tile, kTileId, 0}, {nullptr, 0, 0}};
  PegResourceRecord rec;
  rec.bitmaps = bitmaps;
  PegInstallResources(rec);

  auto* window = new PegWindow({0, 0, kWidth - 1, kHeight - 1}, kPegFrameThin);
  window->SetBackgroundBitmap(kTileId, true);
  kit.Presentation().Add(window);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 20; ++i) texts.push_back(u"Waypoint " + std::u16string(1, u'A' + i) + u"1");
  for (int i = 0; i < 20; ++i) {
    const SHORT col = static_cast<SHORT>(i % 2), row = static_cast<SHORT>(i / 2);
    const SHORT l = static_cast<SHORT>(4 + col * 118), t = static_cast<SHORT>(4 + row * 29);
    window->AddToEnd(new PegPrompt({l, t, static_cast<SHORT>(l + 113), static_cast<SHORT>(t + 23)},
                                   texts[i].c_str(), static_cast<WORD>(i + 1),
                                   kPegFrameThin | kPegTextLeft));
  }
  kit.Presentation().DrawPending();

  PegBrush fill;
  fill.filled = true;
  fill.fill = PegRgb(30, 60, 90);
  fill.width = 0;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> redraw, plain;
    for (int r = 0; r < kRounds; ++r) {
      redraw.push_back(Seconds([&] {
        for (int i = 0; i < kRedraws; ++i) {
          window->Invalidate();
          kit.Presentation().DrawPending();
        }
        kit.Screen().ClearJournal();
      }));
      plain.push_back(Seconds([&] {
        for (int i = 0; i < kRedraws; ++i) {
          kit.Screen().BeginDraw(nullptr);
          kit.Screen().Rectangle(window->Rect(), fill);
          kit.Screen().EndDraw();
        }
      }));
      benchmark::DoNotOptimize(kit.Screen().Pixels());
    }
    ratio = Median(redraw) / Median(plain);
    state.counters["redraw_us"] = Median(redraw) / kRedraws * 1e6;
    state.counters["fill_us"] = Median(plain) / kRedraws * 1e6;
  }
  state.counters["prompts"] = 20;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 8;
  PegResetResources();
}
BENCHMARK(BM_KitWindowRedrawAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
