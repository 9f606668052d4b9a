// bench-links: profilescreens brenlomain brenloscreens_testsupport uilayer_mapwidget_town
// platform_display The activity profile screens, each against a reference measured in the same run
// (medians of rounds taking turns, after an untimed round of each; the places
// page's ratio is the median of each round's own ratio to the reference beside it):
// - opening the profile options screen (33) from the program's layouts:
//   the notebook with its five pages built, the General tab shown and the
//   first paint with the application's image pack, then the screen taken
//   down again; against the kit filling the whole frame with one colour.
//   Held to 15x.
// - filling the places shown page (70) over the demo town and a copy of
//   its map, built before it is shown as the screen manager builds a
//   screen: its children, the first-level place requests of every loaded
//   map and the rows; against the first-level requests alone. Held to
//   1.5x.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "../Obra/UnitApps/Brenlo/Settings/tests/profilestage.h"
#include "../uilayer/mapwidget/tests/townengine.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/applayouts.h"
#include "brenlo/appsingletons.h"
#include "appstage.h"
#include "benchstats.h"
#include "ce/files.h"
#include "kitfill.h"
#include "navcommon/selection.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "settings/profilescreens.h"
#include "trekdemo/devicedata.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

// Rounds of the options screen (some 1 ms each): enough that a hiccup of a
// loaded machine stays out of the median.
constexpr int kRounds = 31;
constexpr int kOpens = 10;
// A round of the places page is some 0.1 ms: many of them, so that the
// median holds under a loaded machine's hiccups.
constexpr int kPlaceRounds = 101;

void BM_ProfileOptionsOpenAgainstPlainFill(benchmark::State& state) {
  const auto root =
      std::filesystem::temp_directory_path() / ("profilebench_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  ce::set_device_root(root.string());
  PlaceAppPack();
  SetProductVariant(3);
  AppLayoutStage stage(&JoinProfileScreens);
  ovnCNamedObjectMap map;
  GetProfileEditContext(map)->Choose(1);
  // A screen under it, as in the program (see the places bench).
  CBaseControl* under = stage.Open(23, nullptr);
  double ratio = 0;
  bool built = true;
  for (auto _ : state) {
    const KitTimes t = TimeAgainstPlainFill(*stage.kit, {0, 0, 239, 296}, kOpens, kRounds, [&] {
      for (int i = 0; i < kOpens; ++i) {
        CBaseControl* host = stage.Open(33, &map);
        built = built && host->First() != nullptr && host->First()->First() != nullptr;
        stage.kit->Presentation().DrawPending();
        stage.Close(host);
      }
    });
    ratio = t.work / t.fill;
    state.counters["open_us"] = t.work / kOpens * 1e6;
    state.counters["fill_us"] = t.fill / kOpens * 1e6;
  }
  state.counters["built"] = built ? 1 : 0;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 15;
  stage.Close(under);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_ProfileOptionsOpenAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

struct PairTimes {
  double work, reference;  // median seconds of a round of each
  double ratio;            // median of the rounds' own ratios
};

// `rounds` rounds of each, the two taking turns to go first so that
// neither always runs in what the other left behind. The ratio is taken
// round by round, each against the reference timed beside it: a shared
// machine moves between speeds, and the medians of the two sides apart
// can each fall on a different speed.
template <class W, class R>
PairTimes TimeAlternating(int rounds, W&& work, R&& reference) {
  std::vector<double> w, r, ratios;
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      w.push_back(Seconds(work));
      r.push_back(Seconds(reference));
    } else {
      r.push_back(Seconds(reference));
      w.push_back(Seconds(work));
    }
    ratios.push_back(w.back() / r.back());
  }
  return {Median(w), Median(r), Median(ratios)};
}

void BM_PlacesShownFillAgainstFirstLevelRequests(benchmark::State& state) {
  mwtest::TownEngine engine;
  std::string error;
  if (!engine.Start("profilebench_places", &error, &profiletest::AddSecondMap)) {
    state.SkipWithError(error.c_str());
    return;
  }
  PlaceAppPack();
  AppLayoutStage stage(&JoinProfileScreens);
  // The program always has a screen under the page (the settings below
  // it); an empty presentation would post the kit's exit on each close.
  CBaseControl* under = stage.Open(23, nullptr);
  size_t rows = 0;
  double ratio = 0;
  const auto fill = [&] {
    for (int i = 0; i < kOpens; ++i) {
      CBaseControl* host = stage.OpenBuilt(70, nullptr);
      if (auto* p = dynamic_cast<CPlacesShownPage*>(host->First())) rows = p->Rows().size();
      stage.Close(host);
    }
  };
  const auto requests = [&] {
    for (int i = 0; i < kOpens; ++i) benchmark::DoNotOptimize(LoadedMapCategories());
  };
  for (auto _ : state) {
    // A round of each first, untimed: the first open makes the profile's
    // filter, which later opens reuse.
    fill();
    requests();
    const PairTimes t = TimeAlternating(kPlaceRounds, fill, requests);
    ratio = t.ratio;
    state.counters["page_us"] = t.work / kOpens * 1e6;
    state.counters["requests_us"] = t.reference / kOpens * 1e6;
  }
  state.counters["rows"] = static_cast<double>(rows);
  size_t categories = 0;
  for (const MapCategories& m : LoadedMapCategories()) categories += m.categories.size();
  state.counters["categories"] = static_cast<double>(categories);
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
  stage.Close(under);
  ForgetProfilePlacesFilters();
}
BENCHMARK(BM_PlacesShownFillAgainstFirstLevelRequests)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
