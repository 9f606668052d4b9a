// bench-links: uilayer_mapwidget_town
// The map widget over the demo town as the engine loads it: a 20-pixel pen
// drag (past the canvas margin, so the view renders anew) and the widget's
// repaint through the presentation manager, against the map view's own
// render after the same drag on a view of the same size; alternating
// rounds, medians. Held to 1.2x.
#include <benchmark/benchmark.h>

#include "../uilayer/mapwidget/tests/townengine.h"
#include "benchstats.h"
#include "peg/pegkit.h"

namespace {

constexpr int kRounds = 9;
constexpr int kDrags = 20;
constexpr PegRect kRect{20, 20, 219, 279};

void Pen(CMapWidget* w, WORD type, int x, int y) {
  PegMessage m(type, w);
  m.point = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
  w->Message(m);
}

void BM_MapWidgetDragRepaintAgainstViewRender(benchmark::State& state) {
  mwtest::TownEngine engine;
  std::string error;
  if (!engine.Start("bench_mapwidget", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    mwtest::TownDatabase& database = *engine.Database();
    PegKit kit(240, 297);
    auto* widget = new CMapWidget(70, kRect, &database, 0, 0);
    kit.Presentation().Add(widget);
    widget->SetZoomLevel(5);
    kit.Presentation().DrawPending();
    Pen(widget, kPegMsgPointerUp, 0, 0);  // the pen is ready

    const trekdemo::Town& t = trekdemo::DemoTown();
    const double eyes[2] = {0.0, 45.0};
    kxCMapView reference(0, {0, 0, kRect.Width(), kRect.Height()},
                         {0, 0, widget->CanvasWidth(), widget->CanvasHeight()}, database.Source(),
                         &database, {(t.north + t.south) / 2, (t.west + t.east) / 2, 0}, 5, false,
                         0, eyes, 70.0);
    kxCMapViewImpl* v = reference.impl();
    int16_t offset[2];
    v->Draw(offset, 1);

    double ratio = 0;
    for (auto _ : state) {
      std::vector<double> mine, theirs;
      for (int r = 0; r < kRounds; ++r) {
        mine.push_back(Seconds([&] {
          for (int i = 0; i < kDrags; ++i) {
            const int dx = i % 2 == 0 ? 20 : -20;
            Pen(widget, kPegMsgPointerDown, 120, 150);
            Pen(widget, kPegMsgPointerMove, 120 + dx, 150);
            Pen(widget, kPegMsgPointerUp, 120 + dx, 150);
            kit.Presentation().DrawPending();
          }
        }));
        theirs.push_back(Seconds([&] {
          for (int i = 0; i < kDrags; ++i) {
            const int dx = i % 2 == 0 ? 20 : -20;
            v->OnPen(0, 100, 130);
            v->OnPen(2, 100 + dx, 130);
            v->OnPen(1, 100 + dx, 130);
            benchmark::DoNotOptimize(v->Draw(offset, 1));
          }
        }));
      }
      const double a = Median(mine), b = Median(theirs);
      ratio = a / b;
      state.counters["widget_us"] = a / kDrags * 1e6;
      state.counters["view_us"] = b / kDrags * 1e6;
    }
    state.counters["ratio"] = ratio;
    state.counters["limit"] = 1.2;
    if (ratio > 1.2) state.SkipWithError("the widget's repaint is over 1.2x the view's render");
  }
}
BENCHMARK(BM_MapWidgetDragRepaintAgainstViewRender)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
