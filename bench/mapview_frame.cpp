// bench-links: mapengine_mapview
// Whole frames of the map renderer on a 480 x 272 RGB565 canvas, measured in
// the same run (median of 15 rounds of thread CPU time, alternating):
// - a full redraw of a synthetic town (background, 900 round and cased
//   streets in one line layer, deferred inner lines, overlays) against
//   replaying the canvas calls that the same frame made, recorded once;
//   held to 1.5x;
// - the scroll-and-patch of a 20-pixel drag (only the exposed strip's
//   streets drawn, the rest moved from the saved background) against the
//   full redraw of the moved view; held to 0.3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "kx/mapview/palette.h"
#include "kx/mapview/renderer.h"
#include "kx/raster/canvas.h"
#include "benchstats.h"

namespace {

constexpr int kRounds = 15;
constexpr int32_t kWidth = 480, kHeight = 272;
constexpr int kStreets = 900;

// Forwards every drawing call to a real canvas and keeps a replayable copy.
class RecordingCanvas final : public kxCCanvas {
 public:
  explicit RecordingCanvas(kxCCanvas* inner) : in_(inner) {}
  // Each entry takes the target canvas as its argument and holds the call's other arguments by
  // value, so the recording can be replayed on a canvas other than the one it was made through.
  std::vector<std::function<void(kxCCanvas*)>> ops;
  void Replay(kxCCanvas* c) const {
    for (const auto& op : ops) op(c);
  }

  // Pattern, opacity and text calls go straight to the inner canvas and leave no entry in ops, so
  // a replay runs without them.
  int AdvancePatterns() override { return in_->AdvancePatterns(); }
  int RetreatPatterns() override { return in_->RetreatPatterns(); }
  void FillClip(uint32_t c) override {
    Do([=](kxCCanvas* k) { k->FillClip(c); });
  }
  void DrawDot(int32_t x, int32_t y, int32_t d, uint32_t c) override {
    Do([=](kxCCanvas* k) { k->DrawDot(x, y, d, c); });
  }
  void DrawThinLine(int32_t a, int32_t b, int32_t e, int32_t f, uint32_t c) override {
    Do([=](kxCCanvas* k) { k->DrawThinLine(a, b, e, f, c); });
  }
  void DrawThinLineBold(int32_t a, int32_t b, int32_t e, int32_t f, uint32_t c) override {
    Do([=](kxCCanvas* k) { k->DrawThinLineBold(a, b, e, f, c); });
  }
  void DrawLine(int32_t a, int32_t b, int32_t e, int32_t f, int32_t w, uint32_t c) override {
    Do([=](kxCCanvas* k) { k->DrawLine(a, b, e, f, w, c); });
  }
  void DrawLineFixed(int32_t a, int32_t b, int32_t e, int32_t f, int32_t w, uint32_t c) override {
    Do([=](kxCCanvas* k) { k->DrawLineFixed(a, b, e, f, w, c); });
  }
  void DrawPatternLine(int32_t a, int32_t b, int32_t e, int32_t f, uint32_t c,
                       uint32_t p) override {
    Do([=](kxCCanvas* k) { k->DrawPatternLine(a, b, e, f, c, p); });
  }
  void DrawTickLine(int32_t a, int32_t b, int32_t e, int32_t f, uint32_t c, int32_t s) override {
    Do([=](kxCCanvas* k) { k->DrawTickLine(a, b, e, f, c, s); });
  }
  void DrawDoubleLine(int32_t a, int32_t b, int32_t e, int32_t f, uint32_t c) override {
    Do([=](kxCCanvas* k) { k->DrawDoubleLine(a, b, e, f, c); });
  }
  void DrawZigzagLine(int32_t a, int32_t b, int32_t e, int32_t f, uint32_t c) override {
    Do([=](kxCCanvas* k) { k->DrawZigzagLine(a, b, e, f, c); });
  }
  void DrawDashedLine(int32_t a, int32_t b, int32_t e, int32_t f, int32_t w, uint32_t c, uint32_t p,
                      uint8_t m) override {
    Do([=](kxCCanvas* k) { k->DrawDashedLine(a, b, e, f, w, c, p, m); });
  }
  void DrawDottedLine(int32_t a, int32_t b, int32_t e, int32_t f, int32_t d, uint32_t c,
                      int32_t s) override {
    Do([=](kxCCanvas* k) { k->DrawDottedLine(a, b, e, f, d, c, s); });
  }
  void FillPolygon(const kxPoint_t* pts, int32_t n, uint32_t c) override {
    // The points are copied, since the caller's array may be gone or rewritten by the time of a
    // replay.
    std::vector<kxPoint_t> v(pts, pts + n);
    Do([v, c](kxCCanvas* k) { k->FillPolygon(v.data(), static_cast<int32_t>(v.size()), c); });
  }
  void FillPolygonPattern(const kxPoint_t* pts, int32_t n, const kxFillPattern_t* f, uint32_t c,
                          uint8_t m) override {
    std::vector<kxPoint_t> v(pts, pts + n);
    // Only the points are copied here; the fill pattern is kept as a pointer and has to stay valid
    // until the last replay. The bitmap calls below follow the same rule.
    Do([v, f, c, m](kxCCanvas* k) {
      k->FillPolygonPattern(v.data(), static_cast<int32_t>(v.size()), f, c, m);
    });
  }
  void FillPolygonGradient(const kxPoint_t* pts, int32_t n, uint32_t a, uint32_t b, uint8_t m,
                           int32_t from, int32_t to) override {
    std::vector<kxPoint_t> v(pts, pts + n);
    Do([=](kxCCanvas* k) {
      k->FillPolygonGradient(v.data(), static_cast<int32_t>(v.size()), a, b, m, from, to);
    });
  }
  void DrawThinLineGradient(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t a, uint32_t b,
                            uint8_t m, int32_t from, int32_t to) override {
    Do([=](kxCCanvas* k) { k->DrawThinLineGradient(x0, y0, x1, y1, a, b, m, from, to); });
  }
  void DrawBitmap(int32_t x, int32_t y, const kxBitmap_t* b) override {
    Do([=](kxCCanvas* k) { k->DrawBitmap(x, y, b); });
  }
  void DrawBitmapBlended(int32_t x, int32_t y, const kxBitmap_t* b, int32_t o) override {
    Do([=](kxCCanvas* k) { k->DrawBitmapBlended(x, y, b, o); });
  }
  void GetClip(int32_t* l, int32_t* r, int32_t* t, int32_t* b) override {
    in_->GetClip(l, r, t, b);
  }
  // Recorded because the replayed calls depend on the clip set before them. Do passes no result
  // back, so the return value is 1 whatever the inner canvas answers.
  int SetClip(int32_t l, int32_t r, int32_t t, int32_t b) override {
    Do([=](kxCCanvas* k) { k->SetClip(l, r, t, b); });
    return 1;
  }
  void SetOpacity(int32_t o) override { in_->SetOpacity(o); }
  uint16_t* GetPixels() override { return in_->GetPixels(); }
  int32_t GetHeight() override { return in_->GetHeight(); }
  int32_t GetWidth() override { return in_->GetWidth(); }
  int RestartPatterns() override { return in_->RestartPatterns(); }
  void DrawText(const char* t, const kxFont_t* f, int32_t x, int32_t y, uint32_t c,
                uint32_t o) override {
    in_->DrawText(t, f, x, y, c, o);
  }
  void DrawRotatedText(const char* t, const kxFont_t* f, int32_t x, int32_t y, int32_t a, int32_t b,
                       uint32_t c, uint32_t o) override {
    in_->DrawRotatedText(t, f, x, y, a, b, c, o);
  }
  uint16_t ColorFromColorRef(uint32_t r) override { return in_->ColorFromColorRef(r); }
  uint16_t ColorFromRGB(int32_t r, int32_t g, int32_t b) override {
    return in_->ColorFromRGB(r, g, b);
  }
  kxBitmap_t* ConvertBitmap(const kxBitmap_t* b, int32_t m) override {
    return in_->ConvertBitmap(b, m);
  }

 private:
  // Draws first and stores afterwards, because f is moved into ops and must not be called once it
  // has been moved from.
  template <class F>
  void Do(F f) {
    f(in_);
    ops.emplace_back(std::move(f));
  }
  kxCCanvas* in_;
};

// world keeps the whole town in world pixels; view is what the last query selected, in screen
// pixels. Objects returns view by reference, so its contents last only until the next QueryLayers.
class TownLayer final : public kxIRenderLayer {
 public:
  std::vector<kxRenderObject_t> world, view;
  int32_t Kind() override { return kLayerLine; }
  const std::vector<kxRenderObject_t>& Objects() override { return view; }
};

// Streets in whole world pixels; only streets touching the drawing extent
// are handed out, as a layer query would.
class TownEngine final : public kxIRenderEngine {
 public:
  // The world pixel shown in the top left corner of the screen. Raising originX by 20 shifts the
  // streets 20 pixels left without touching world.
  int32_t originX = 0, originY = 0;
  TownLayer layer;
  kxIntRect_t extent{};

  void SetDrawExtent(const kxIntRect_t& r) override { extent = r; }
  // Selects by the extent stored in SetDrawExtent and ignores its own arguments, so the extent has
  // to be set first. A narrow strip as extent hands out few streets, which keeps a patch cheap.
  int32_t QueryLayers(const kxIntRect_t&, int32_t, const kxIntRect_t*) override {
    layer.view.clear();
    for (const kxRenderObject_t& o : layer.world) {
      int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
      for (const kxPoint_t& p : o.points) {
        x0 = std::min(x0, p.x - originX), x1 = std::max(x1, p.x - originX);
        y0 = std::min(y0, p.y - originY), y1 = std::max(y1, p.y - originY);
      }
      // The 8 pixel margin keeps streets whose centre line is just outside but whose width may
      // reach in. With xmin at 460, a street whose rightmost point is at 452 is kept and one at
      // 451 is dropped.
      if (x1 < extent.xmin - 8 || x0 > extent.xmax + 8 || y1 < extent.ymin - 8 ||
          y0 > extent.ymax + 8)
        continue;
      // Works on a copy: shifting the points of world itself would apply the origin again at every
      // query.
      kxRenderObject_t v = o;
      for (kxPoint_t& p : v.points) p.x -= originX, p.y -= originY;
      layer.view.push_back(std::move(v));
    }
    return 0;
  }
  void BeginDrawing() override {}
  std::vector<kxDrawLayerEntry_t> DrawLayers() override {
    return {{1, -1}, {4, 0}, {8, -1}, {9, -1}, {10, -1}};
  }
  void EndLayers() override {}
  void EndDrawing() override {}
  kxIRenderLayer* Layer(int16_t ref) override { return ref == 0 ? &layer : nullptr; }
  int32_t MapType(int16_t) override { return 0; }
  bool CoveragePolygon(int16_t, std::vector<kxPoint_t>*) override { return false; }
  bool BoundaryPolygon(int16_t, std::vector<kxPoint_t>*) override { return false; }
  // One pixel is 1e-5 degrees, and latitude is negated because screen y grows downwards. With
  // originX = 20, x = 100 gives lon 0.0012. MapToScreen is the inverse, apart from its truncation
  // towards zero.
  void ScreenToMap(int32_t x, int32_t y, double* lon, double* lat) override {
    *lon = (x + originX) * 1e-5, *lat = -(y + originY) * 1e-5;
  }
  void MapToScreen(double lon, double lat, int32_t* x, int32_t* y) override {
    *x = static_cast<int32_t>(lon * 1e5) - originX;
    *y = static_cast<int32_t>(-lat * 1e5) - originY;
  }
  int32_t Rotation() override { return 0; }
};

void BuildTown(TownEngine& e, kxCStyleTable& styles) {
  kxLineStyle_t round{}, cased{};
  for (int32_t k = 0; k < kLevelEntries; ++k) {
    round.kind[k] = kLineRound, round.width[k] = 3;
    cased.kind[k] = kLineCased, cased.width[k] = 4, cased.secondWidth[k] = 1;
  }
  round.lastEntry = cased.lastEntry = kLevelEntries - 1;
  cased.colour0 = 0xFFE0, cased.colour1 = 0x4208, cased.colourMode = 2;
  // Style numbers 5 and 6 have to match the displayType values given to the streets below.
  styles.SetLineStyleDef(5, round);
  styles.SetLineStyleDef(6, cased);
  styles.SetRebuild(1);
  uint32_t s = 4711;
  auto next = [&](int32_t range) {
    s = s * 1103515245u + 12345u;
    // Drops the lowest eight bits, since the low bits of such a generator repeat after short
    // periods. The result is 0 to range - 1, and range must be above zero.
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < kStreets; ++i) {
    kxRenderObject_t o{};
    o.objectClass = 13;
    o.displayType = i % 4 == 0 ? 6 : 5;
    o.colour = 6;
    // Start points run from -40 to 519 across and from -40 to 311 down, past each canvas edge. So
    // the columns 480 to 499 that a 20-pixel drag brings in can hold streets as well.
    int32_t x = next(kWidth + 80) - 40, y = next(kHeight + 80) - 40;
    for (int k = 0; k < 4; ++k) {
      o.points.push_back({x, y});
      x += next(31) - 15, y += next(31) - 15;
    }
    e.layer.world.push_back(std::move(o));
  }
}

// Thread CPU time: the machine is shared, wall time swings with its load.
template <class F>
double TimeNs(F&& f) {
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  f();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  // The nanosecond difference can be negative and then corrects the seconds: from 1.9 s to 2.1 s
  // the sum is 1e9 - 8e8 = 2e8 ns.
  return (b.tv_sec - a.tv_sec) * 1e9 + static_cast<double>(b.tv_nsec - a.tv_nsec);
}

void BM_FullRedrawAgainstReplay(benchmark::State& state) {
  std::vector<uint16_t> pixels(kWidth * kHeight);
  std::unique_ptr<kxCCanvas> canvas(kxCCanvas565Q::Create(pixels.data(), kWidth, kHeight));
  kxMapPaletteReset(nullptr, canvas.get());
  TownEngine engine;
  kxCStyleTable styles(canvas.get(), 4);
  BuildTown(engine, styles);
  kxCMapRenderer renderer;
  renderer.Bind(canvas.get(), &engine, &styles);
  RecordingCanvas recorder(canvas.get());
  {
    // The recording gets its own style table and renderer, both set on the recorder, so that their
    // canvas calls pass through it. They end with this block, while ops stays for the replays.
    kxCStyleTable recStyles(&recorder, 4);
    BuildTown(engine, recStyles);
    kxCMapRenderer rec;
    rec.Bind(&recorder, &engine, &recStyles);
    rec.DrawPass(true, true, 1, 0, 0);
  }
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> full, replay;
    for (int r = 0; r < kRounds; ++r) {
      full.push_back(TimeNs([&] { renderer.DrawPass(true, true, 1, 0, 0); }));
      replay.push_back(TimeNs([&] { recorder.Replay(canvas.get()); }));
      benchmark::DoNotOptimize(pixels.data());
    }
    ratio = Median(full) / Median(replay);
  }
  state.counters["calls"] = static_cast<double>(recorder.ops.size());
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
}
// One iteration holds all rounds, so the time the library prints covers both sides together; the
// result is in the counters.
BENCHMARK(BM_FullRedrawAgainstReplay)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DragPatchAgainstFullRedraw(benchmark::State& state) {
  std::vector<uint16_t> pixels(kWidth * kHeight);
  std::unique_ptr<kxCCanvas> canvas(kxCCanvas565Q::Create(pixels.data(), kWidth, kHeight));
  kxMapPaletteReset(nullptr, canvas.get());
  TownEngine engine;
  kxCStyleTable styles(canvas.get(), 4);
  BuildTown(engine, styles);
  kxCMapRenderer renderer;
  renderer.Bind(canvas.get(), &engine, &styles);
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> patch, full;
    for (int r = 0; r < kRounds; ++r) {
      // Untimed full pass at the starting origin: the patch needs a finished frame to move.
      renderer.DrawPass(true, true, 1, 0, 0);
      engine.originX += 20;  // content moves 20 pixels left
      // The offset matches the origin change: what stood at x = 100 now belongs at 80, and columns
      // 460 to 479 are newly exposed.
      patch.push_back(TimeNs([&] { renderer.DrawPass(true, false, 1, -20, 0); }));
      full.push_back(TimeNs([&] { renderer.DrawPass(true, true, 1, 0, 0); }));
      // Back to the start, so every round measures the same move; otherwise the view would be 300
      // pixels further on after 15 rounds and partly past the town.
      engine.originX -= 20;
      benchmark::DoNotOptimize(pixels.data());
    }
    ratio = Median(patch) / Median(full);
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 0.3;
}
BENCHMARK(BM_DragPatchAgainstFullRedraw)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
