// bench-links: appeditors appmedia brenlomain platform_display
// Opening the waypoint item screen (106) from the program's layouts over
// a waypoint in the edited-item slot: the host with its notebook, the Info
// page with its rows and the waypoint's values loaded and formatted, the
// Add Media and Options pages, the first paint with the application's image pack, then
// the screen taken down again; against the kit filling the whole frame
// with one colour. Medians of alternating rounds. Held to 15x.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "appcontrols/controlfactory.h"
#include "appstage.h"
#include "benchstats.h"
#include "brenlo/applayouts.h"
#include "brenlo/appsingletons.h"
#include "ce/files.h"
#include "editors/waypointeditor.h"
#include "items/itemholder.h"
#include "items/itemvalues.h"
#include "kitfill.h"
#include "media/mediascreens.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"
#include "ui/notebook.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

constexpr int kRounds = 9;
constexpr int kOpens = 10;

// A waypoint as an edit from a list leaves it in the slot.
void FillSlot() {
  EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
  slot.Reset();
  CItemEditData& d = slot.holder.GetData();
  d.name = u"Lake Shore Camp";
  d.note = u"Tent pitches by the water, fire place and a bench";
  d.longitude = DegreesToE5(8.54321);
  d.latitude = DegreesToE5(47.12345);
  d.elevation = 432.7;
  d.symbol = 8;
  SYSTEMTIME t{2025, 7, 4, 3, 14, 30, 0, 0};
  SystemTimeToFileTime(&t, &d.created);
  slot.editMode = 6;
}

void BM_WaypointItemScreenOpenAgainstPlainFill(benchmark::State& state) {
  const auto root =
      std::filesystem::temp_directory_path() / ("itemscreenbench_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  ce::set_device_root(root.string());
  PlaceAppPack();
  AppLayoutStage stage([] {
    JoinWaypointItemScreen();
    JoinMediaScreens();
  });
  ovnCNamedObjectMap map;
  double ratio = 0;
  bool built = true;
  for (auto _ : state) {
    const KitTimes t = TimeAgainstPlainFill(*stage.kit, {0, 0, 239, 296}, kOpens, kRounds, [&] {
      for (int i = 0; i < kOpens; ++i) {
        FillSlot();
        CBaseControl* host = stage.Open(106, &map);
        auto* screen = dynamic_cast<CInfoPageHost*>(host->Find(CInfoPageHost::kWaypointClassId));
        built = built && screen && screen->Notebook() && screen->Notebook()->TabCount() == 3 &&
                dynamic_cast<CMediaControl*>(screen->Notebook()->GetPage(1)) != nullptr &&
                host->Find(CWaypointEditor::kName, true) != nullptr;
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
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_WaypointItemScreenOpenAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
