// bench-links: appplacesearch brenlomain brenloscreens_testsupport uilayer_mapwidget_town
// platform_display Showing the 50 nearest places of the demo town's largest category (the town
// written with its large category, all its subcategories): the places
// list (screen 75) opened from the program's layouts over the shared place search client (the
// search, the rows filled and drawn), against the client's own query of the same places. Medians of
// alternating rounds in the same run. Held to 1.5x.
#include <benchmark/benchmark.h>

#include <map>

#include "../Obra/UnitApps/Brenlo/Settings/tests/profilestage.h"
#include "../Obra/UnitApps/Brenlo/AppControls/placesearch/tests/townplaces.h"
#include "../uilayer/mapwidget/tests/townengine.h"
#include "appstage.h"
#include "benchstats.h"
#include "lists/itemlist.h"
#include "navcommon/position.h"
#include "placesearch/placeresultlist.h"
#include "placesearch/placeslist.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/town.h"
#include "ui/placesearchclient.h"

namespace {

constexpr int kRounds = 9;
constexpr int kSteps = 10;

void JoinScreens() { JoinPlaceSearchScreens(); }

// The town written with its large category, so that the list fills.
trekdemo::DemoDeviceOptions Device() {
  trekdemo::DemoDeviceOptions device;
  device.largeCategory = true;
  return device;
}

// The category with the most places on that town's map.
std::string LargestCategory() {
  std::map<std::string, int> count;
  for (const trekdemo::Poi& p : trekdemo::DemoTown().pois) ++count[p.category];
  if (Device().largeCategory)
    for (const trekdemo::SubcategoryPoi& p : trekdemo::DemoOutdoorCategory().pois)
      ++count[p.poi.category];
  std::string best;
  for (const auto& [name, n] : count)
    if (best.empty() || n > count[best]) best = name;
  return best;
}

// The client over the town's map and the category, nearest first, as the
// result list leaves it.
bool ChooseCategory(CPlaceSearchClient* client, const std::string& category) {
  client->SetSubcategory(nullptr);
  const bool found = townplaces::ChooseCategory(client, category);
  client->SetSortFlag(1);
  client->ClearNameFilter();
  return found;
}

void BM_NearestPlacesShownAgainstTheirQuery(benchmark::State& state) {
  mwtest::TownEngine engine;
  std::string error;
  if (!engine.Start("placeresultsbench", &error, &profiletest::AddSecondMap, Device())) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The user stands in the town's centre, where the search looks.
  const ovnPositionData_t here = townplaces::StandInTheTownsCentre(true);
  CPlaceSearchClient::SetSearchCentre(here.m_dLongitude, here.m_dLatitude);
  PlaceAppPack();
  AppLayoutStage stage(&JoinScreens);
  const std::string category = LargestCategory();
  // One client for both, as the program keeps one.
  ovnCNamedObjectMap map;
  CPlaceSearchClient* client = GetPlaceSearchClient(PlaceScreensRegistry(&map));
  int rows = 0, places = 0;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> shown, query;
    for (int r = 0; r < kRounds; ++r) {
      // The list gives the client its old state back when it closes: each
      // step chooses the category again, untimed.
      double list = 0, own = 0;
      for (int i = 0; i < kSteps; ++i) {
        if (!ChooseCategory(client, category)) {
          state.SkipWithError("the town's category is not offered");
          return;
        }
        list += Seconds([&] {
          CBaseControl* host = stage.OpenBuilt(75, &map);
          if (auto* s = dynamic_cast<CItemListScreen*>(host->Find(CPlacesListProvider::kClassId)))
            rows = s->RowCount();
          // The list takes the focus from its queued notice, then the paint.
          PegMessage m;
          while (stage.kit->Queue().TryTake(&m)) stage.kit->Presentation().Dispatch(m);
          stage.kit->Presentation().DrawPending();
          stage.Close(host);
        });
        stage.kit->Screen().ClearJournal();
        ChooseCategory(client, category);
        own += Seconds([&] {
          benchmark::DoNotOptimize(client->RefreshPlacesFor(CPlacesListProvider::kLimit, true, 0));
        });
        places = client->Results(CPlaceSearchClient::kPlaces).GetCount();
      }
      shown.push_back(list);
      query.push_back(own);
    }
    ratio = Median(shown) / Median(query);
    state.counters["shown_ms"] = Median(shown) / kSteps * 1e3;
    state.counters["query_ms"] = Median(query) / kSteps * 1e3;
  }
  state.counters["rows"] = rows;
  state.counters["places"] = places;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
  state.SetLabel(category);
  CPlaceSearchClient::SetSearchCentre(0, 0);
  PositionCache().Store(ovnPositionData_t{});
}
BENCHMARK(BM_NearestPlacesShownAgainstTheirQuery)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
