// bench-links: shell_ui
// A key press on the shell's text page: the key's click signal through the
// kit's queue, the insertion into the entry by the shell's rule and the
// redraw of the entry and the key, against redrawing the entry's text
// alone once per key; median of rounds, alternating, in the same run.
// Held to 3x.
#include <benchmark/benchmark.h>

#include "benchstats.h"
#include "keyboard/keylabels.h"
#include "peg/pegkit.h"
#include "peg/pegscreen.h"
#include "shell/shellkeyboard.h"
#include "ui/keys.h"

namespace {

constexpr int kRounds = 9;
constexpr int kKeys = 40;

void BM_ShellKeyPressAgainstEntryRedraw(benchmark::State& state) {
  PegKit kit(240, 320);
  InstallKeyboardStrings();
  auto* host = new PegWindow({0, 0, 239, 319}, kPegFrameNone);
  kit.Presentation().Add(host);
  auto* k = new CShellTextKeyboard({0, 49, 239, 272}, 554, false);
  host->Add(k);
  kit.Presentation().Execute();
  kit.Presentation().DrawPending();
  PegThing* display = k->Display();

  std::vector<double> press, redraw;
  double ratio = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      k->SetEntry(u"", u"");
      press.push_back(Seconds([&] {
        for (int i = 0; i < kKeys; ++i) {
          CKeyButton* key = k->Key(i % 26);
          key->Invalidate();
          kit.Queue().Post(PegMessage(PegSignalType(key->Id(), kPegSigClicked), k));
          kit.Presentation().Execute();
          kit.Presentation().DrawPending();
        }
        kit.Screen().ClearJournal();
      }));
      redraw.push_back(Seconds([&] {
        for (int i = 0; i < kKeys; ++i) {
          display->Invalidate();
          kit.Presentation().DrawPending();
        }
        kit.Screen().ClearJournal();
      }));
    }
    ratio = Median(press) / Median(redraw);
    state.counters["press_us"] = Median(press) / kKeys * 1e6;
    state.counters["redraw_us"] = Median(redraw) / kKeys * 1e6;
  }
  state.counters["entry"] = static_cast<double>(k->Entry().text.size());
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 3;
}
BENCHMARK(BM_ShellKeyPressAgainstEntryRedraw)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
