// bench-links: navscreens brenlomain uilayer_lists uilayer_screenwidgets platform_display
// The GPS status screens' once-a-second refresh: the satellites list
// refilled with 14 rows and drawn, and the sky view with 14 satellites and
// its two data fields redrawn on its panel's request, each from the
// program's layouts, over a steady sky whose signals move a little each
// second, against the kit drawing the same rows (background and text),
// dots and pre-formatted texts directly; median of rounds, alternating, in
// the same run. Held to 1.5x. The sky view's whole drawing (as when it is
// uncovered) is given beside it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "benchstats.h"
#include "brenlo/applayouts.h"
#include "navscreens/satelliterecords.h"
#include "navscreens/satellitescreens.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ce/bytes.h"
#include "ui/guiengine.h"
#include "ui/layoutreader.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

constexpr int kRounds = 9;
constexpr int kSteps = 20;

ovnSatelliteList_t FullSky() {
  ovnSatelliteList_t l;
  l.m_nInView = OVN_MAX_SATELLITES;
  l.m_nCount = 8;
  for (int i = 0; i < OVN_MAX_SATELLITES; ++i) {
    const uint8_t prn = static_cast<uint8_t>(i < 12 ? 2 + 2 * i : 40 + i);
    l.m_Sats[i] = {prn, static_cast<int16_t>(25 * i), static_cast<int8_t>(10 + 5 * i),
                   static_cast<uint16_t>(15 + 3 * i), static_cast<uint8_t>(i < 8)};
    l.m_InViewPRN[i] = prn;
    if (i < 8) l.m_UsedPRN[i] = prn;
  }
  return l;
}

// The child list of screen `id`'s control record.
const LayoutNode* ControlChildren(const LayoutTables& t, int16_t id) {
  for (const LayoutScreenEntry& s : t.screens)
    if (s.id == id && s.descriptor->controls) {
      const uint32_t handle = ce::get_le32(s.descriptor->controls->record->body + 16);
      return handle ? t.lists[handle - 1] : nullptr;
    }
  return nullptr;
}

void BM_SatelliteScreensRefreshAgainstDirectDrawing(benchmark::State& state) {
  static LayoutTables tables;
  FillAppLayouts(&tables);
  LayoutReader reader(&tables, nullptr);
  PegKit kit(240, 297);
  CGuiEngine* e = CGuiEngine::Instance();
  e->SetLayoutReader(&reader);
  e->AddFactory(&WidgetFactory::Instance());
  RegisterWidgetBuilders();
  auto* list =
      new CSatellitesListControl(3155, {0, 0, 239, 296}, nullptr, ControlChildren(tables, 44));
  kit.Presentation().Add(list);
  const bool listMade = list->Initialize();
  auto* sky = new CSkyViewControl(3154, {0, 0, 239, 296}, nullptr, ControlChildren(tables, 43));
  const bool skyMade = sky->Initialize();
  const ovnSatelliteList_t sats = FullSky();
  ovnSatelliteStatusData_t status;
  status.m_Sats = sats;
  status.m_PVT.m_PVT.m_Position.m_nFixState = 1;
  status.m_PVT.m_fDop[OVN_DOP_VDOP] = 1.0f;
  SatelliteListCopy().Store(sats);
  SatelliteStatusCopy().Store(status);
  auto Flicker = [&](int step) {
    ovnSatelliteList_t l = sats;
    l.m_Sats[step % OVN_MAX_SATELLITES].m_nSignal += step % 2 ? 1 : 2;
    SatelliteListCopy().Store(l);
    ovnSatelliteStatusData_t st = status;
    st.m_Sats = l;
    SatelliteStatusCopy().Store(st);
  };

  // The same rows, dots and texts as the screens show, made up front.
  std::vector<std::u16string> rows;
  for (int i = 0; i < OVN_MAX_SATELLITES; ++i)
    rows.push_back(CSatellitesListControl::RowText(sats.m_Sats[i]));
  const PegFont* rowFont = PegGetFont(0) ? PegGetFont(0) : PegGetFont(1);
  const PegBitmap* dot = PegGetBitmap(306);
  PegBrush fill;
  fill.filled = true;
  fill.width = 0;

  std::vector<double> work, direct, whole, lists, skies;
  int partial = 0, steps = 0;
  double ratio = 0;
  for (auto _ : state) {
    work.clear();
    direct.clear();
    whole.clear();
    lists.clear();
    skies.clear();
    for (int r = 0; r < kRounds; ++r) {
      // Each screen refreshed while it is the one shown; the change of
      // screen between them is not timed.
      // Each second one satellite's signal moves by a decibel, as a
      // receiver reports a steady sky: one row of the list and its bar
      // change; the sky view draws its bars and boxes on the panel's
      // redraw (kit message 14), as in the program.
      const double listTime = Seconds([&] {
        for (int i = 0; i < kSteps; ++i) {
          Flicker(i);
          list->Refill();
          kit.Presentation().DrawPending();
        }
      });
      kit.Presentation().Remove(list, false);
      kit.Presentation().Add(sky);
      kit.Presentation().DrawPending();
      const double skyTime = Seconds([&] {
        for (int i = 0; i < kSteps; ++i) {
          Flicker(i);
          sky->Refresh();
          sky->Message(PegMessage(kPegMsgPaint, sky));
          kit.Presentation().DrawPending();
          partial += sky->LastDrawingPart() != 0;
        }
      });
      lists.push_back(listTime);
      skies.push_back(skyTime);
      const double round = listTime + skyTime;
      // The whole sky view, as the kit redraws it when it is uncovered.
      whole.push_back(Seconds([&] {
        for (int i = 0; i < kSteps; ++i) {
          sky->Invalidate();
          kit.Presentation().DrawPending();
        }
      }));
      kit.Presentation().Remove(sky, false);
      kit.Presentation().Add(list);
      kit.Presentation().DrawPending();
      kit.Screen().ClearJournal();
      work.push_back(round);
      direct.push_back(Seconds([&] {
        for (int i = 0; i < kSteps; ++i) {
          PegScreen& s = kit.Screen();
          s.BeginDraw(nullptr);
          for (int k = 0; k < OVN_MAX_SATELLITES; ++k) {
            const PegRect row{5, static_cast<SHORT>(57 + 20 * k), 235,
                              static_cast<SHORT>(76 + 20 * k)};
            fill.fill = PegRgb(200, 200, k % 2 ? 220 : 240);
            s.Rectangle(row, fill);
            s.DrawText({15, row.top}, rows[k].c_str(), 0, rowFont);
          }
          fill.fill = PegRgb(20, 30, 60);
          s.Rectangle({0, 0, 239, 296}, fill);
          for (int k = 0; k < OVN_MAX_SATELLITES; ++k) {
            if (dot)
              s.Bitmap({static_cast<SHORT>(30 + 12 * k), static_cast<SHORT>(40 + 8 * k)}, dot);
            s.Rectangle({static_cast<SHORT>(2 + 16 * k), 200, static_cast<SHORT>(15 + 16 * k), 250},
                        fill);
            s.DrawText({static_cast<SHORT>(4 + 16 * k), 237}, rows[k].c_str(), 0, rowFont, 2);
          }
          s.EndDraw();
        }
        kit.Screen().ClearJournal();
      }));
      benchmark::DoNotOptimize(kit.Screen().Pixels());
    }
    ratio = Median(work) / Median(direct);
    state.counters["refresh_us"] = Median(work) / kSteps * 1e6;
    state.counters["direct_us"] = Median(direct) / kSteps * 1e6;
    state.counters["list_us"] = Median(lists) / kSteps * 1e6;
    state.counters["sky_us"] = Median(skies) / kSteps * 1e6;
    state.counters["sky_whole_us"] = Median(whole) / kSteps * 1e6;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
  state.counters["screens_made"] = listMade && skyMade ? 1 : 0;
  steps = kRounds * kSteps;
  state.counters["sky_partial_share"] = static_cast<double>(partial) / steps;
  kit.Presentation().Remove(list, false);
  delete list;
  delete sky;
}

}  // namespace

BENCHMARK(BM_SatelliteScreensRefreshAgainstDirectDrawing)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
