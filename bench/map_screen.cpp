// bench-links: mapscreens uilayer_mapwidget_town trekdemo_data savedsettings platform_display
// The map screen's control over the demo town with what a well-used unit
// holds: 40 trails of 1,000 points saved and shown, 1,000 waypoints and a
// started route of 100 points. Its redraw against the bare map view's
// (the control's own view with its overlays taken out), held to 2x; a pan step of
// its right key with the cursor on the edge (3 pixels of scroll) against
// the bare view's scroll-and-patch of the same 3 pixels over the same
// strip of the town, held to 1.3x.
// Both sides are measured in the same run, alternating, medians of rounds.
// MAP_SCREEN_PARTS (a comma list of trails, waypoints, route; "none")
// fills only those, and MAP_SCREEN_STEPS ("redraw" or "pan") measures only
// that step, for profiling.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../uilayer/mapwidget/tests/townengine.h"
#include "benchstats.h"
#include "items/namecache.h"
#include "mapscreens/mapcontrol.h"
#include "ovnholdanemanager.h"
#include "peg/pegkit.h"
#include "standins/routemanager.h"
#include "userdata/udstrail.h"

namespace {

constexpr int kRounds = 9;
constexpr int kRedraws = 10;
constexpr int kPans = 20;
constexpr PegRect kRect{0, 0, 239, 296};

int32_t Units(double degrees) { return static_cast<int32_t>(std::lround(degrees * 1e5)); }

// 40 trails across the town, 1,000 waypoints on a grid, a route of 100.
bool FillUserData(std::string* error) {
  const trekdemo::Town& t = trekdemo::DemoTown();
  UdsContextPtr* context = ovnCHoldaneManager::GetUDSContext();
  if (context == nullptr) {
    *error = "no user store";
    return false;
  }
  bool ok = true;
  const char* parts = std::getenv("MAP_SCREEN_PARTS");  // profiling: a subset
  const std::string want = parts != nullptr ? parts : "trails,waypoints,route";
  for (int k = 0; k < 40 && ok && want.find("trails") != std::string::npos; ++k) {
    std::vector<TrailPoint> points;
    for (int i = 0; i < 1000; ++i) {
      const double f = i / 999.0;
      points.push_back({t.south + (t.north - t.south) * (k + 0.5) / 40 + 0.0004 * std::sin(f * 20),
                        t.west + (t.east - t.west) * f, 0, static_cast<uint32_t>(i)});
    }
    const std::u16string name = u"Trail " + std::u16string(1, char16_t(u'A' + k % 26)) +
                                std::u16string(1, char16_t(u'a' + k / 26));
    TrailDetailsEdit edit;
    edit.oldName = edit.name = name;
    edit.colour565 = 0xF800;
    edit.drawn = true;
    ok = SaveActiveTrackAsTrail(*context, name.c_str(), points) && SaveTrailDetails(*context, edit);
  }
  ovnCHoldaneManager::ReleaseUDSContext(context);
  if (!ok) {
    *error = "a trail was not saved";
    return false;
  }
  for (int i = 0; i < 1000 && want.find("waypoints") != std::string::npos; ++i) {
    CItem* w = CItem::MakeNew();
    w->key = u"WP" + std::u16string(1, char16_t(u'0' + i / 100)) +
             std::u16string(1, char16_t(u'0' + i / 10 % 10)) +
             std::u16string(1, char16_t(u'0' + i % 10));
    w->longitude = Units(t.west + (t.east - t.west) * (i % 40) / 40.0);
    w->latitude = Units(t.south + (t.north - t.south) * (i / 40) / 25.0);
    CWaypointNameCache::Instance().Add(w->key, w);
  }
  CRoute route;
  for (int i = 0; i < 100; ++i)
    route.AppendPosition(Units(t.west + (t.east - t.west) * i / 99.0),
                         Units(t.south + (t.north - t.south) * (i % 2 == 0 ? 0.3 : 0.7)));
  return want.find("route") == std::string::npos ||
         CRouteManager::Instance()->StartRoute(&route, false) == 0;
}

void Key(CMapControl* map, WORD type, SHORT key) { map->Message(PegMessage(type, map, key)); }

void BM_MapScreenAgainstTheBareMapView(benchmark::State& state) {
  mwtest::TownEngine engine;
  std::string error;
  if (!engine.Start("bench_map_screen", &error) || !FillUserData(&error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  {
    PegKit kit(240, 297);
    auto* screen = new CBaseControl(50, kRect, 0, nullptr, nullptr);
    kit.Presentation().Add(screen);
    auto* map = new CMapControl(8, kRect, nullptr, nullptr);
    screen->Add(map);
    map->Initialize();
    CMapWidget* w = map->Widget();
    const trekdemo::Town& t = trekdemo::DemoTown();
    w->FitBox(t.west, t.south, t.east, t.north);
    w->SetCursorPosition((t.south + t.north) / 2, t.west + (t.east - t.west) * 0.1);
    kit.Presentation().SetCurrentThing(w);
    kit.Presentation().DrawPending();

    // The bare map view: the control's own view (its styles and palette
    // set up) with the overlays taken out, and put back after.
    kxCMapViewImpl* v = w->View();
    int16_t offset[2];
    auto bare = [&](auto&& run) {
      map->DetachFromView();
      const double t = Seconds(run);
      map->Reattach();
      return t;
    };
    double redraw = 0, pan = 0;
    const char* only = std::getenv("MAP_SCREEN_STEPS");
    const bool redraws = only == nullptr || std::string(only) != "pan";
    const bool pans = only == nullptr || std::string(only) != "redraw";
    for (auto _ : state) {
      std::vector<double> mine, theirs, own, minePan, theirPan;
      for (int r = 0; r < kRounds; ++r) {
        // Each round over the town as it first showed, all of it in view.
        w->FitBox(t.west, t.south, t.east, t.north);
        kit.Presentation().DrawPending();
        if (!redraws) mine = theirs = own = {1};
        if (redraws)
          mine.push_back(Seconds([&] {
            for (int i = 0; i < kRedraws; ++i) {
              w->View()->Invalidate();
              map->Invalidate();
              kit.Presentation().DrawPending();
            }
          }));
        if (redraws)
          theirs.push_back(bare([&] {
            for (int i = 0; i < kRedraws; ++i) {
              v->Invalidate();
              benchmark::DoNotOptimize(v->Draw(offset, 1));
            }
          }));
        if (redraws)
          own.push_back(Seconds([&] {
            for (int i = 0; i < kRedraws; ++i) {
              v->Invalidate();
              benchmark::DoNotOptimize(v->Draw(offset, 1));
            }
          }));
        if (!pans) {
          minePan = theirPan = {1};
          continue;
        }
        // The cursor on the inner rectangle's right edge: each press
        // scrolls the map by the first step, 3 pixels.
        const PegRect in = w->InnerRect();
        double edgeLon = 0, edgeLat = 0;
        w->PointToPosition(in.right, (in.top + in.bottom) / 2, &edgeLon, &edgeLat);
        w->SetCursorPosition(edgeLat, edgeLon);
        Key(map, kPegMsgKeyDown, kPegKeyRight);
        Key(map, kPegMsgKeyUp, kPegKeyRight);
        kit.Presentation().DrawPending();
        const int cx = w->Rect().Width() / 2, cy = w->Rect().Height() / 2;
        double startLon = 0, startLat = 0;
        w->PointToPosition(cx, cy, &startLon, &startLat);
        minePan.push_back(Seconds([&] {
          for (int i = 0; i < kPans; ++i) {
            Key(map, kPegMsgKeyDown, kPegKeyRight);
            Key(map, kPegMsgKeyUp, kPegKeyRight);
            kit.Presentation().DrawPending();
          }
        }));
        // The bare view goes back to where the control's pans began, to
        // draw the same strip of the town: the streets and names east of
        // it cost another amount.
        PegPoint start{};
        w->PositionToPoint(startLon, startLat, &start);
        map->DetachFromView();
        v->PanByKey(7, false, cx - start.x);
        benchmark::DoNotOptimize(v->Draw(offset, 1));
        v->PanByKey(7, true, 0);
        map->Reattach();
        theirPan.push_back(bare([&] {
          for (int i = 0; i < kPans; ++i) {
            v->PanByKey(6, false, 3);
            benchmark::DoNotOptimize(v->Draw(offset, 1));
            v->PanByKey(6, true, 0);
          }
        }));
      }
      redraw = Median(mine) / Median(theirs);
      pan = Median(minePan) / Median(theirPan);
      state.counters["redraw_ms"] = Median(mine) / kRedraws * 1e3;
      state.counters["bare_redraw_ms"] = Median(theirs) / kRedraws * 1e3;
      state.counters["view_redraw_ms"] = Median(own) / kRedraws * 1e3;
      state.counters["pan_ms"] = Median(minePan) / kPans * 1e3;
      state.counters["bare_pan_ms"] = Median(theirPan) / kPans * 1e3;
    }
    state.counters["redraw_ratio"] = redraw;
    state.counters["pan_ratio"] = pan;
    state.counters["redraw_limit"] = 2.0;
    state.counters["pan_limit"] = 1.3;
    kit.Presentation().Remove(screen, false);
    delete screen;
    CWaypointNameCache::Instance().Clear();
    CRouteManager::Instance()->CancelRoute();
    std::fprintf(stderr, "the control's view alone %.3f ms; ",
                 state.counters["view_redraw_ms"].value);
    std::fprintf(stderr,
                 "redraw %.3f ms against %.3f ms (%.2fx), pan %.3f ms against %.3f ms (%.2fx)\n",
                 state.counters["redraw_ms"].value, state.counters["bare_redraw_ms"].value, redraw,
                 state.counters["pan_ms"].value, state.counters["bare_pan_ms"].value, pan);
    if (redraw > 2.0) state.SkipWithError("the map screen's redraw is over 2x the bare view's");
    if (pan > 1.3) state.SkipWithError("the map screen's pan step is over 1.3x the bare view's");
  }
}
BENCHMARK(BM_MapScreenAgainstTheBareMapView)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
