// bench-links: keyboard
// One scroll step of the candidate page over 1,000 candidates: the scroll
// bar's right arrow clicked through the kit's queue, the bar reporting its
// new position, the page relabelling its twelve candidate keys and the
// pending drawing redrawing the row; against setting the same twelve
// labels and drawing the twelve keys directly. Median of rounds,
// alternating, in the same run. Held to 1.5x.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "benchstats.h"
#include "keyboard/shellpages.h"
#include "peg/pegkit.h"
#include "peg/pegscreen.h"
#include "ui/keys.h"

namespace {

constexpr int kCandidates = 1000;
constexpr int kRounds = 9;
constexpr int kSteps = 40;

void Settle(PegKit& kit) {
  PegMessage m;
  while (kit.Queue().TryTake(&m)) kit.Presentation().Dispatch(m);
  kit.Presentation().DrawPending();
}

void BM_CandidateScrollStepAgainstDirectLabels(benchmark::State& state) {
  PegKit kit(240, 297);
  auto* host = new PegWindow({0, 0, 239, 296}, kPegFrameNone);
  kit.Presentation().Add(host);
  auto* page = new CCandidateKeyboard({0, 96, 239, 296}, 70, kKeyboardAlphanumeric);
  host->Add(page);
  std::vector<std::u16string> texts;
  texts.reserve(kCandidates);
  for (int i = 0; i < kCandidates; ++i) {
    const std::string s = "w" + std::to_string(i);
    texts.emplace_back(s.begin(), s.end());
  }
  for (const std::u16string& t : texts)
    page->AddCandidate(reinterpret_cast<const WCHAR*>(t.c_str()));
  Settle(kit);
  CSkinHScrollBar* bar = page->ScrollBar();
  const PegMessage right(PegSignalType(kScrollArrowOn, kPegSigClicked), bar);

  double ratio = 0;
  int direct = 0;
  for (auto _ : state) {
    std::vector<double> work, plain;
    for (int r = 0; r < kRounds; ++r) {
      work.push_back(Seconds([&] {
        for (int s = 0; s < kSteps; ++s) {
          kit.Queue().Post(right);
          Settle(kit);
        }
      }));
      kit.Screen().ClearJournal();
      plain.push_back(Seconds([&] {
        for (int s = 0; s < kSteps; ++s, ++direct)
          for (int k = 0; k < CCandidateKeyboard::kVisible; ++k) {
            CKeyButton* key = page->Key(k);
            const std::u16string& t = texts[static_cast<size_t>((direct + k) % kCandidates)];
            key->SetTexts(reinterpret_cast<const WCHAR*>(t.c_str()), nullptr);
            key->Draw();
          }
      }));
      kit.Screen().ClearJournal();
      benchmark::DoNotOptimize(kit.Screen().Pixels());
    }
    ratio = Median(work) / Median(plain);
    state.counters["step_us"] = Median(work) / kSteps * 1e6;
    state.counters["direct_us"] = Median(plain) / kSteps * 1e6;
  }
  state.counters["shown_from"] = page->Candidates().ShownIndex();
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
}
BENCHMARK(BM_CandidateScrollStepAgainstDirectLabels)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
