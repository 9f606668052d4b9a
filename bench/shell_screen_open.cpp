// bench-links: shell_screens pgfpack_art platform_hostlink
// Opening the shell's message box screen against a plain full-frame fill,
// measured in the same run (median of several rounds, alternating): the
// screen's frame and records from the shell's layout tables, its children
// built, its set-up from the message box arguments with its buttons' faces
// from the shell's image pack, and its first paint with them, then the
// screen taken down again; against the kit's screen filling the whole
// 240 x 320 frame with one colour. Held to 15x.
#include <benchmark/benchmark.h>

#include "benchstats.h"
#include "pgfart.h"
#include "peg/pegkit.h"
#include "shell/layoutprovider.h"
#include "shell/messagebox.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shellguiengine.h"
#include "shell/shellimagepack.h"
#include "shell/shellkeymapper.h"
#include "shell/shelluimessages.h"
#include "ui/guiengine.h"
#include "ui/widgetbuilders.h"

namespace {

constexpr int kRounds = 9;
constexpr int kOpens = 20;
const FlowHotKey kNoStart[] = {{13, 0}};

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

void BM_MessageBoxOpenAgainstPlainFill(benchmark::State& state) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = u"Shell";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"Shell", u"Hubdeck", 0, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
  RegisterWidgetBuilders();
  CMessageScreen::Register();
  static ShellKeyMapper keys(nullptr, kNoStart);
  CShellGuiEngine* e = CShellGuiEngine::Instance();
  e->Setup(window, 1, 1, 240, 320, 3, 300000);
  e->SetLayoutProvider(CShellLayoutProvider::Shell());
  e->SetKeyMapper(&keys);
  e->SetControlFactory(ShellControlFactory::Instance());
  e->Start(0);
  const auto packBytes = PgfArtPack().Bytes();
  ShellImagePack pack;
  pack.OpenMemory(packBytes.data(), packBytes.size());
  ShellImagePack::UseInstance(&pack);  // the buttons take their faces from it
  ShellMessageBoxArgs& args = CMessageScreen::Args();
  args = ShellMessageBoxArgs{};
  args.title = u"Warning";
  args.hasTitle = true;
  args.text = u"Battery Level - Low. We recommend charging the device.";
  args.hasText = true;
  args.kind = 1;

  CUiRootWindow* root = CGuiEngine::Instance()->GetRootWindow();
  ShellScreenNavigator* navigator = ShellScreenNavigator::Current();
  PegKit* kit = PegKit::Current();
  PegBrush fill;
  fill.filled = true;
  fill.fill = PegRgb(30, 60, 90);
  fill.width = 0;
  const PegRect whole{0, 0, 239, 319};
  double ratio = 0;
  bool opened = true;
  for (auto _ : state) {
    std::vector<double> open, plain;
    for (int r = 0; r < kRounds; ++r) {
      open.push_back(Seconds([&] {
        for (int i = 0; i < kOpens; ++i) {
          opened = navigator->OpenScreen(kScreenMessageBox, 0, nullptr) && opened;
          kit->Presentation().DrawPending();
          root->RemoveScreen(root->TopScreen());
        }
        kit->Screen().ClearJournal();
      }));
      plain.push_back(Seconds([&] {
        for (int i = 0; i < kOpens; ++i) {
          kit->Screen().BeginDraw(nullptr);
          kit->Screen().Rectangle(whole, fill);
          kit->Screen().EndDraw();
        }
      }));
      benchmark::DoNotOptimize(kit->Screen().Pixels());
    }
    ratio = Median(open) / Median(plain);
    state.counters["open_us"] = Median(open) / kOpens * 1e6;
    state.counters["fill_us"] = Median(plain) / kOpens * 1e6;
  }
  state.counters["opened"] = opened ? 1 : 0;
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 15;
  ShellImagePack::UseInstance(nullptr);
  e->Shutdown();
  DestroyWindow(window);
}
BENCHMARK(BM_MessageBoxOpenAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
