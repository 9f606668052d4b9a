// bench-links: keyboard
// Typing 30 characters on the text page: each a key's click signal
// through the kit's queue (append, report to the host, repaint of the key
// and the display through the presentation manager's pending drawing),
// against the screen filling the keyboard's rectangle with one colour
// once per character; median of rounds, alternating, in the same run.
// Held to 4x.
#include <benchmark/benchmark.h>

#include "keyboard/keyboardbase.h"
#include "kitfill.h"
#include "peg/pegkit.h"
#include "ui/keys.h"

namespace {

constexpr int kRounds = 9;
constexpr int kCharacters = 30;

// The host the keyboard reports to; it keeps nothing.
class Host : public PegWindow {
 public:
  Host() : PegWindow({0, 0, 239, 296}, kPegFrameNone) {}
  int Message(const PegMessage& m) override {
    if (m.type == kMsgKeyboard) ++reports;
    return PegWindow::Message(m);
  }
  long long reports = 0;
};

void BM_TextPageTypingAgainstPlainFill(benchmark::State& state) {
  PegKit kit(240, 297);
  auto* host = new Host;
  kit.Presentation().Add(host);
  CKeyboardBase* k = CreateKeyboard(0 | (96u << 16), 239 | (296u << 16), 70, kKeyboardText, 1);
  host->Add(k);
  kit.Presentation().Execute();
  kit.Presentation().DrawPending();

  double ratio = 0;
  for (auto _ : state) {
    const KitTimes t = TimeAgainstPlainFill(kit, k->Rect(), kCharacters, kRounds, [&] {
      for (int i = 0; i < kCharacters; ++i) {
        CKeyButton* key = k->Key(i % 26);
        key->Invalidate();
        kit.Queue().Post(PegMessage(PegSignalType(key->Id(), kPegSigClicked), k));
        kit.Presentation().Execute();
        kit.Presentation().DrawPending();
      }
      // The next round starts from an empty name again.
      for (int i = 0; i < kCharacters; ++i) k->Backspace();
    });
    ratio = t.work / t.fill;
    state.counters["char_us"] = t.work / kCharacters * 1e6;
    state.counters["fill_us"] = t.fill / kCharacters * 1e6;
  }
  state.counters["reports"] = static_cast<double>(host->reports);
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 4;
}
BENCHMARK(BM_TextPageTypingAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
