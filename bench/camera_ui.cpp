// bench-links: camera_ui camera_assets
// The camera UI engine's redraws against a plain fill of its 240 x 297
// canvas (GeFillRect in copy mode), measured in the same run, median of
// rounds:
// - a full redraw of a screen of 10 texts (packed DejaVu, one outlined),
//   6 images (blended by their alpha) and blended rectangles, limit 12;
// - the redraw of one dirty text area, limit 2.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchstats.h"
#include "camassets/fontpack.h"
#include "camassets/lzwpack.h"
#include "camui/uiforms.h"
#include "ce/bytes.h"

namespace {

using namespace camui;

constexpr int kRounds = 15;
constexpr int kReps = 20;

struct Screen {
  std::vector<uint8_t> font_bytes;
  GeFontResource font_res{};
  ResourceEntry font_table[1]{};
  std::vector<uint8_t> image_stream;
  GeResourceImage image{};
  ResourceEntry image_table[1]{};
  Core::Root* root = nullptr;
  Views::Text* status = nullptr;

  Screen() {
    auto s = camassets::AsciiFontSpec("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 13);
    std::string error;
    font_bytes = camassets::PackFont(s, &error);
    font_res = GeFontResource{font_bytes.data(), uint32_t(font_bytes.size())};
    font_table[0] = ResourceEntry{0, &font_res};
    std::vector<uint8_t> raw(32 * 32 * 4);
    for (uint32_t i = 0; i < 32 * 32; ++i)
      ce::put_le32(&raw[i * 4], (i / 32 + i % 32) % 3 ? 0xC0FFC000u : 0xFF204080u);
    image_stream = camassets::LzwEncode(raw.data(), raw.size());
    image = GeResourceImage{32, 32, image_stream.data(), uint32_t(image_stream.size()), 0};
    image_table[0] = ResourceEntry{0, &image};

    GenFontSetCacheLimit(10000);
    root = Create<Core::Root>();
    RootsetAdd(root);
    root->InitCanvas(240, 297);
    auto* font = Resource<Resources::Font>(font_table);
    auto* bitmap = Resource<Resources::Bitmap>(image_table);
    for (int i = 0; i < 4; ++i) {
      auto* r = Create<Views::Rectangle>();
      r->SetBounds({0, i * 75, 240, i * 75 + 60});
      r->SetColor(Color{uint8_t(40 * i), 80, 160, 128});
      root->Add(r, 0);
    }
    for (int i = 0; i < 6; ++i) {
      auto* img = Create<Views::Image>();
      img->SetBounds({8 + (i % 3) * 80, 150 + (i / 3) * 60, 72 + (i % 3) * 80, 200 + (i / 3) * 60});
      img->SetHorzAlign(Views::kAlignCentre);
      img->SetBitmap(bitmap);
      root->Add(img, 0);
    }
    for (int i = 0; i < 10; ++i) {
      auto* t = Create<Views::Text>();
      t->SetBounds({6, 4 + i * 14, 234, 18 + i * 14});
      t->SetFont(font);
      t->SetEllipsis(1);
      t->SetEffect(i == 0 ? 1 : 0);
      t->SetString(StringFromAnsi("Photo 12 of 40, 1600 x 1200, saved to the card"));
      root->Add(t, 0);
      status = t;
    }
    root->InvalidateChildArea({0, 0, 240, 297});
    root->UpdateScreen();  // warms the glyph cache
    ReclaimMemory();
  }
  ~Screen() {
    RootsetRemove(root);
    ReclaimMemory();
    GenFontFlushCache();
  }
};

template <class F>
double Ns(F&& f) {
  return Seconds(f) * 1e9;
}

double FillNs(GeBitmap* canvas) {
  return Ns([&] {
    for (int i = 0; i < kReps; ++i) {
      GeFillRect(canvas, nullptr, 0x00000000u, 0, 0, 240, 297, kGeCopy);
      benchmark::DoNotOptimize(canvas->pixels);
    }
  });
}

// Medians of rounds of kReps redraws and of kReps fills: their ratio, and
// each one's time in microseconds.
template <class Redraw>
void Measure(benchmark::State& state, Screen& screen, Redraw redraw, double limit) {
  GeBitmap* canvas = screen.root->canvas->surface;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> ours, reference;
    for (int r = 0; r < kRounds; ++r) {
      ours.push_back(Ns([&] {
        for (int i = 0; i < kReps; ++i) redraw();
      }));
      reference.push_back(FillNs(canvas));
      ReclaimMemory();
    }
    ratio = Median(ours) / Median(reference);
    state.counters["redraw_us"] = Median(ours) / kReps / 1000;
    state.counters["fill_us"] = Median(reference) / kReps / 1000;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = limit;
}

void BM_FullRedrawAgainstFill(benchmark::State& state) {
  Screen screen;
  Measure(
      state, screen,
      [&] {
        screen.root->InvalidateChildArea({0, 0, 240, 297});
        screen.root->UpdateScreen();
      },
      12);
}
BENCHMARK(BM_FullRedrawAgainstFill)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DirtyTextAgainstFill(benchmark::State& state) {
  Screen screen;
  Measure(
      state, screen,
      [&] {
        screen.status->Invalidate();
        screen.root->UpdateScreen();
      },
      2);
}
BENCHMARK(BM_DirtyTextAgainstFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
