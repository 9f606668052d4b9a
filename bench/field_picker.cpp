// bench-links: navfieldscreens profilescreens brenlomain brenloscreens_testsupport platform_display
// The data-field picker (screen 80) from the program's layouts: one
// refresh of its 20 live fields (the data field panel's update of each
// field from the last fix, every field drawn) against the kit drawing the
// same 20 labels and values at the fields' places directly; medians of
// alternating rounds. Held to 1.5x.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "benchstats.h"
#include "brenlo/applayouts.h"
#include "ce/files.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "settings/navfields.h"
#include "ui/guiengine.h"
#include "navscreens/datafieldpanel.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

// Builds the picker's controls through the real engine, loader and layouts, gives them one fixed
// position fix, and times redrawing them against drawing the same strings straight to the kit's
// screen. The direct side takes its strings, places and fonts from the built controls after a
// first untimed drawing, so both sides work from the same content. The engine keeps pointers to
// locals of the benchmark function, which therefore have to outlive its shutdown at the end.
constexpr int kRounds = 9;
// A single refresh is short, so each round times 50 together; 9 rounds make 450 refreshes a side.
constexpr int kRefreshes = 50;

// The window class needs a procedure, but the benchmark draws through the kit and handles no
// message itself.
LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

void BM_PickerRefreshAgainstDirectTexts(benchmark::State& state) {
  // The process id keeps two runs at the same time from sharing, and at the end deleting, one
  // folder.
  const auto root =
      std::filesystem::temp_directory_path() / ("pickerbench_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  ce::set_device_root(root.string());
  LayoutTables tables;
  FillAppLayouts(&tables);
  const LayoutNode* picker = nullptr;
  for (const LayoutScreenEntry& s : tables.screens)
    if (s.id == 80) picker = s.descriptor->controls;
  // The reader and the empty resource record below are handed to the engine by address, so they
  // stay in this scope until after Shutdown.
  LayoutReader reader(&tables, tables.screens.front().descriptor);
  PegResourceRecord app;
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"PickerBench";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"PickerBench", u"", 0, 0, 23, 240, 297, nullptr, nullptr,
                                nullptr, nullptr);
  CGuiEngine* e = CGuiEngine::Instance();
  e->Init(window, 1, 0, 240, 297, 3, 300000);
  e->AddResources(&app);
  e->SetLayoutReader(&reader);
  e->AddFactory(&WidgetFactory::Instance());
  e->AddFactory(ControlFactory::Instance());
  e->SetUp(false);
  PegKit* kit = e->GetScreenManager()->Kit();
  // Builders and screens are registered before the loader runs, since it is the loader that turns
  // the layout's nodes into controls.
  RegisterWidgetBuilders();
  JoinNavFieldScreens();

  ovnCNamedObjectMap map;
  PutFieldPickClient(&map, "NavInfo", nullptr);
  GetFieldPickResult().navInfo.type = 1;
  // The host covers the whole 240 x 297 window: its rectangle is inclusive, so the far corner is
  // 239, 296.
  auto* host = new CBaseControl(80, {0, 0, 239, 296}, 0, &map, nullptr);
  kit->Presentation().Add(host);
  LayoutLoader loader(host);
  loader.Load(picker, &map);
  // The cast doubles as the check that the layout gave a picker page as the host's first child;
  // everything after it relies on that page.
  auto* page = dynamic_cast<CFieldPickerPage*>(host->First());
  if (page == nullptr) {
    state.SkipWithError("the picker did not build");
    return;
  }
  // Position, speed and course are all set, so fields that show them have a value to format.
  ovnPVTData_t fix;
  fix.m_Position.m_dLatitude = 48.8584;
  fix.m_Position.m_dLongitude = 2.2945;
  fix.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
  fix.m_fSpeed = 3.5f;
  fix.m_fCourse = 123.0f;
  ovnDetailedPVTData_t detailed;
  detailed.m_PVT = fix;
  page->Fields()->DetailedFix().Store(detailed);
  // Draws once outside the timing, before the texts are gathered from the fields below.
  kit->Presentation().DrawPending();
  // The same texts, formatted once, at the fields' places.
  struct Text {
    PegPoint at;
    std::u16string caption, value;
    const PegFont* font;
  };
  std::vector<Text> texts;
  // Each field's label (its caption, or the second text the data field
  // panel gives it) and its value.
  auto label = [](const CIconText* f) {
    // The caption wins; without one the second text is looked up by its id, and an id with no
    // string gives an empty label rather than a null pointer.
    if (!f->Caption().empty()) return f->Caption();
    const WCHAR* second = PegLookupString(static_cast<WORD>(f->SecondTextId()));
    return std::u16string(second != nullptr ? second : u"");
  };
  // Table entries with no icon text on the page are passed over, so the "fields" counter tells how
  // many were really compared.
  for (const FieldPickEntry& entry : FieldPickerTable)
    if (auto* f = dynamic_cast<CIconText*>(page->Find(entry.id, true)))
      texts.push_back({{f->Rect().left, f->Rect().top},
                       label(f),
                       f->DataGet() ? std::u16string(f->DataGet()) : u"",
                       f->Font()});
  PegScreen& screen = kit->Screen();
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> refresh, direct;
    for (int r = 0; r < kRounds; ++r) {
      refresh.push_back(Seconds([&] {
        for (int i = 0; i < kRefreshes; ++i) {
          // DrawPending draws what has been invalidated, so without this line the later passes of
          // the loop would have nothing to do.
          page->Invalidate();
          kit->Presentation().DrawPending();
        }
      }));
      // Cleared after each side and outside both timings, so neither side starts with entries left
      // by the other.
      screen.ClearJournal();
      direct.push_back(Seconds([&] {
        for (int i = 0; i < kRefreshes; ++i) {
          screen.BeginDraw(host);
          for (const Text& t : texts) {
            screen.DrawText(t.at, t.caption.c_str(), PegRgb(255, 255, 255), t.font);
            // The value goes 14 pixels below its label: a field at y = 40 has its value at y = 54.
            screen.DrawText({t.at.x, static_cast<SHORT>(t.at.y + 14)}, t.value.c_str(),
                            PegRgb(255, 255, 255), t.font);
          }
          screen.EndDraw();
        }
      }));
      screen.ClearJournal();
    }
    // The ratio is taken between the two medians, the fifth of nine sorted times, so a single
    // disturbed round hardly moves it.
    ratio = Median(refresh) / Median(direct);
    // Seconds for a round become microseconds for one refresh: 0.010 s / 50 * 1e6 = 200.
    state.counters["refresh_us"] = Median(refresh) / kRefreshes * 1e6;
    state.counters["direct_us"] = Median(direct) / kRefreshes * 1e6;
  }
  state.counters["fields"] = static_cast<double>(texts.size());
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
  // The host leaves the presentation before it is deleted, and the engine goes before the window
  // it was set up on.
  kit->Presentation().Remove(host, false);
  delete host;
  e->Shutdown();
  CGuiEngine::Destroy();
  DestroyWindow(window);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
// One iteration is enough because the function does its own rounds and medians.
BENCHMARK(BM_PickerRefreshAgainstDirectTexts)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
