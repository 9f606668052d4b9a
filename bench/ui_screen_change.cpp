// bench-links: brenloscreens brenloscreens_testsupport platform_display
// Opening a screen of 20 controls by its id as a hot key does (the flow
// map's lookup, the deferred open request, the screen window with its
// layout loaded, the first paint), then closing it, against the screen
// filling the whole frame with one colour; median of rounds, alternating,
// in the same run. Held to 15x.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "brenlo/appflowmap.h"
#include "brenlo/screencontroller.h"
#include "brenlo/testlayouts.h"
#include "kitfill.h"
#include "ui/guiengine.h"

namespace {

constexpr int kRounds = 9;
constexpr int kSteps = 20;
constexpr int kControls = 20;

LRESULT Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

void Settle(PegKit& kit) { SettleKit(kit); }

void BM_ScreenByIdAgainstPlainFill(benchmark::State& state) {
  brenlotest::Layouts layouts;
  layouts.Screen(23, brenlotest::Layouts::Full(), {{900, "Main page", 10, 10, 229, 30}});
  std::deque<std::string> names;
  std::vector<brenlotest::Layouts::Text> rows;
  for (int i = 0; i < kControls; ++i) {
    const int top = 4 + 14 * i;
    rows.push_back({static_cast<uint16_t>(600 + i),
                    names.emplace_back("Field " + std::to_string(i)).c_str(), 6, top, 233,
                    top + 12});
  }
  layouts.Screen(55, brenlotest::Layouts::Full(), rows);
  LayoutReader reader(&layouts.tables, layouts.Root());

  WNDCLASSW wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = u"BenchScreens";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"BenchScreens", u"", 0, 0, 0, 240, 297, nullptr, nullptr, nullptr,
                           nullptr);
  CAppScreenFlowMap map(1);
  CGuiEngine* e = CGuiEngine::Instance();
  e->Init(w, 1, 0, 240, 297, 3, 300000);
  e->SetScreenFlowMap(&map);
  e->SetLayoutReader(&reader);
  e->SetControllerMaker(MakeScreenController);
  e->SetUp(false);
  PegKit& kit = *e->GetScreenManager()->Kit();
  Settle(kit);
  CScreenController* controller = GetScreenController();
  const PegRect frame = kit.Presentation().Rect();

  double ratio = 0;
  size_t drawn = 0;
  for (auto _ : state) {
    const KitTimes t = TimeAgainstPlainFill(kit, frame, kSteps, kRounds, [&] {
      for (int i = 0; i < kSteps; ++i) {
        controller->HandleKey(20);  // hot key 20: screen 55
        Settle(kit);
        if (i == 0) drawn = kit.Screen().TextJournal().size();
        auto* top = dynamic_cast<CScreenWindow*>(e->GetRootWindow()->TopScreen());
        if (top && top->GetId() == 55) top->Close();
        Settle(kit);
      }
    });
    ratio = t.work / t.fill;
    state.counters["open_us"] = t.work / kSteps * 1e6;
    state.counters["fill_us"] = t.fill / kSteps * 1e6;
  }
  state.counters["controls"] = kControls;
  state.counters["texts_per_open"] = static_cast<double>(drawn);
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 15;
  e->Shutdown();
  CGuiEngine::Destroy();
  DestroyWindow(w);
}
BENCHMARK(BM_ScreenByIdAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
