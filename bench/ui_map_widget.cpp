// bench-links: uilayer_mapwidget trekdemo_data ovndefaulttable ovnholdanemanager savedsettings
// ovnnavinfo kxcldp_com ovnmapdb platform_serial The map widget over the demo town as the engine
// loads it: a 20-pixel pen drag (past the canvas margin, so the view renders anew) and the widget's
// repaint through the presentation manager, against the map view's own
// render after the same drag on a view of the same size; alternating
// rounds, medians. Held to 1.2x.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "benchstats.h"
#include "ce/serial.h"
#include "kx/catalog/catalog.h"
#include "kx/maps/dbengine.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/mapset_view_engine.h"
#include "ovndefaulttable.h"
#include "ovnholdanemanager.h"
#include "ovnsavedsettings.h"
#include "peg/pegkit.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/town.h"
#include "ui/mapwidget.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 9;
constexpr int kDrags = 20;
constexpr PegRect kRect{20, 20, 219, 279};

class TownDatabase final : public IMapWidgetDatabase, public kxIMapImages {
 public:
  explicit TownDatabase(kxCMapSet* set) : m_set(set), m_source(set) {}
  kxIMapViewSource* Source() override { return &m_source; }
  kxIMapImages* Images() override { return this; }
  bool SecondImageBounds(double* x1, double* y1, double* x2, double* y2) override {
    const trekdemo::Town& t = trekdemo::DemoTown();
    *x1 = t.west, *x2 = t.east, *y1 = -t.north, *y2 = -t.south;
    return true;
  }
  int32_t LayerCount() override {
    kxCMapCatalog* c = m_set->IsLoaded() ? m_set->Catalog() : nullptr;
    return c != nullptr ? c->LayerCount() : 0;
  }

 private:
  kxCMapSet* m_set;
  kxCMapSetViewSource m_source;
};

void Pen(CMapWidget* w, WORD type, int x, int y) {
  PegMessage m(type, w);
  m.point = {static_cast<SHORT>(x), static_cast<SHORT>(y)};
  w->Message(m);
}

void BM_MapWidgetDragRepaintAgainstViewRender(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("bench_mapwidget_" + std::to_string(::getpid()));
  std::string error;
  if (!trekdemo::WriteDemoDevice((dir / "device").string(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  termios raw{};
  cfmakeraw(&raw);
  char name[128] = {};
  int master = -1, slave = -1;
  if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  ce::serial_map_port(trekdemo::kReceiverPort, name);
  ovnComponentEntry_t table[OVN_DEFAULT_TABLE_SIZE] = {};
  ovnFillDefaultComponentTable(table, new ovnCSavedSettings());
  g_pComponentTable = table;
  ovnCHoldaneManager manager;
  WCHAR ini[128] = {};
  for (size_t i = 0; trekdemo::kIniPath[i] != 0; ++i)
    ini[i] = static_cast<WCHAR>(trekdemo::kIniPath[i]);
  const bool started = ovnCManager::Initialize(&manager, ini) == 0;
  kxCDbEngine* db = kxCDbEngine::Instance();
  if (started && db != nullptr && db->MapSet() != nullptr && db->MapSet()->IsLoaded()) {
    TownDatabase database(db->MapSet());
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
  } else {
    state.SkipWithError("the engine did not load the demo town");
  }
  if (started) ovnCManager::Terminate(&manager);
  g_pComponentTable = nullptr;
  ce::serial_map_port(trekdemo::kReceiverPort, "");
  ::close(master);
  ::close(slave);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_MapWidgetDragRepaintAgainstViewRender)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
