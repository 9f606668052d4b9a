// bench-links: brenlomain platform_display
// The menu key held to the main menu drawn over the map: the long-press
// action as the main window runs it (close down to the map, the open
// request, the screen window with its layout and the menu control, the
// focus, the paint; held Escape closes it again, untimed), against drawing the menu's
// three button bitmaps and their captions onto the screen directly, which
// is what the user sees of it. Median of rounds, alternating, in the same
// run. Held to 3x.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "benchstats.h"
#include "brenlo/applayouts.h"
#include "brenlo/appflowmap.h"
#include "brenlo/mainwindow.h"
#include "brenlo/screencontroller.h"
#include "ce/files.h"
#include "ce/module.h"
#include "navscreens/keyhold.h"
#include "navscreens/localinfo.h"
#include "navscreens/navmenus.h"
#include "navscreens/navscreentexts.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/guiengine.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"
#include "appcontrols/controlfactory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 9;
constexpr int kSteps = 20;

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

void Settle(PegKit& kit) {
  PegMessage m;
  while (kit.Queue().TryTake(&m)) kit.Presentation().Dispatch(m);
  kit.Presentation().DrawPending();
}

void BM_HeldMenuKeyToTheMainMenuAgainstItsBitmapsAndCaptions(benchmark::State& state) {
  // A device root with the application's image pack.
  const fs::path root =
      fs::temp_directory_path() / ("bench_menu_open_" + std::to_string(::getpid()));
  fs::create_directories(root / "hdd" / "app");
  fs::path pack = fs::path(ce::system_dir()) / "images.bin";
  if (!fs::exists(pack)) pack = fs::path(ce::system_dir()) / ".." / "bin" / "images.bin";
  std::error_code missing;
  fs::copy_file(pack, root / "hdd" / "app" / "images.bin", fs::copy_options::overwrite_existing,
                missing);
  if (missing) {
    state.SkipWithError("the application's image pack is not built");
    return;
  }
  ce::set_device_root(root.string());

  static LayoutTables tables;
  FillAppLayouts(&tables);
  AddLocalInfoScreen(&tables);
  const ScreenDescriptor* first = nullptr;
  for (const LayoutScreenEntry& s : tables.screens)
    if (s.id == 23) first = s.descriptor;
  LayoutReader reader(&tables, first);
  RegisterWidgetBuilders();
  RegisterNavScreenTexts();
  JoinNavMenus();

  WNDCLASSW wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = u"BenchMenu";
  RegisterClassW(&wc);
  HWND w =
      CreateWindowExW(0, u"BenchMenu", u"", 0, 0, 23, 240, 297, nullptr, nullptr, nullptr, nullptr);
  CKeyHoldHandler::Instance().Init(w, 2000, 1002);
  CAppScreenFlowMap map(1);
  PegResourceRecord resources;
  CGuiEngine* e = CGuiEngine::Instance();
  e->Init(w, 1, 0, 240, 297, 3, 300000);
  e->AddResources(&resources);
  e->LoadImagePack(u"images.bin", u"");
  e->SetBackgroundBitmap(435);
  e->SetScreenFlowMap(&map);
  e->SetLayoutReader(&reader);
  e->SetControllerMaker(MakeScreenController);
  e->AddFactory(&WidgetFactory::Instance());
  e->AddFactory(ControlFactory::Instance());
  e->SetUp(false);
  PegKit& kit = *e->GetScreenManager()->Kit();
  Settle(kit);

  // The menu's look: its buttons' bitmaps at their corners and captions.
  struct Button {
    WORD bitmap;
    PegPoint at, caption;
    WORD text;
  };
  const Button buttons[] = {{105, {27, 13}, {134, 55}, 656},
                            {75, {27, 103}, {134, 145}, 519},
                            {191, {27, 193}, {134, 235}, 967}};
  const PegFont* font = PegGetFont(32);
  const PegRect menu{27, 13, 213, 283};
  bool opened = false;
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> open, blit;
    for (int r = 0; r < kRounds; ++r) {
      // Only the opening is timed; held Escape closes it between steps.
      double opening = 0;
      for (int i = 0; i < kSteps; ++i) {
        opening += Seconds([&] {
          CKeyHoldHandler::Instance().HoldAction(0x12);  // message 1534 for the menu key
          Settle(kit);
        });
        opened = kit.Presentation().First() && kit.Presentation().First()->Id() == 1;
        CKeyHoldHandler::Instance().HoldAction(0x1B);
        Settle(kit);
      }
      kit.Screen().ClearJournal();
      open.push_back(opening);
      blit.push_back(Seconds([&] {
        for (int i = 0; i < kSteps; ++i) {
          kit.Screen().BeginDraw(nullptr, menu);
          for (const Button& b : buttons) {
            kit.Screen().Bitmap(b.at, PegGetBitmap(b.bitmap));
            kit.Screen().DrawText(b.caption, PegLookupString(b.text), PegRgb(255, 255, 255), font);
          }
          kit.Screen().EndDraw();
        }
        kit.Screen().ClearJournal();
      }));
      benchmark::DoNotOptimize(kit.Screen().Pixels());
    }
    ratio = Median(open) / Median(blit);
    state.counters["open_us"] = Median(open) / kSteps * 1e6;
    state.counters["blit_us"] = Median(blit) / kSteps * 1e6;
  }
  state.counters["opened"] = opened ? 1 : 0;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3;
  CKeyHoldHandler::Instance().StopTimer();
  e->Shutdown();
  CGuiEngine::Destroy();
  DestroyWindow(w);
  PegResetResources();
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_HeldMenuKeyToTheMainMenuAgainstItsBitmapsAndCaptions)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
