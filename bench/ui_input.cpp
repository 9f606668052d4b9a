// bench-links: uilayer_engine platform_display
// A 100-move drag handed to the screen manager as window events, posted to
// the kit's queue (moves merged) and dispatched by the presentation manager,
// against the same kit messages pushed through a std::deque and dispatched
// alike, measured in the same run (median of rounds). Held to 5x.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "benchstats.h"
#include "ui/screenmanager.h"

namespace {

constexpr int kRounds = 9;
constexpr int kMoves = 100;

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

// Packs y into the high 16 bits and x into the low 16: (10, 10) gives 0x000A000A. The mask keeps
// the sign bits of a negative x out of y.
uint32_t Lp(int x, int y) { return static_cast<uint32_t>((y << 16) | (x & 0xFFFF)); }

// Each round times the same drag twice, through HandleInput and the kit's queue, then through a
// plain deque. Both sides end in the same Dispatch, so the ratio shows what the input path adds.
void BM_DragThroughHandleInputAgainstDeque(benchmark::State& state) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"BenchMain";
  RegisterClassW(&wc);
  HWND w =
      CreateWindowExW(0, u"BenchMain", u"", 0, 0, 23, 240, 297, nullptr, nullptr, nullptr, nullptr);
  CScreenManager sm;
  if (!w || !sm.Init(w, 240, 297)) {
    state.SkipWithError("no main window");
    return;
  }
  sm.AddScreen(new CUiWindow(PegRect{0, 0, 239, 296}, 1), false);
  PegKit* kit = sm.Kit();
  PegMessage m;
  // Throws away whatever setup queued, so that the first timed round doesn't dispatch it.
  while (kit->Queue().TryTake(&m)) {
  }

  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> viaKit, viaDeque;
    for (int r = 0; r < kRounds; ++r) {
      viaKit.push_back(Seconds([&] {
        sm.HandleInput(kUiLeftDown, 1, Lp(10, 10));
        for (int i = 0; i < kMoves; ++i) {
          // The queue is emptied after each move, so the next one doesn't find it still waiting.
          // The press waits for the first move's drain, as it does on the deque side. With 100
          // moves neither remainder wraps: the points run from (10, 10) to (109, 109), one short
          // of the release.
          sm.HandleInput(kUiPointerMove, 1, Lp(10 + i % 200, 10 + i % 250));
          while (kit->Queue().TryTake(&m)) kit->Presentation().Dispatch(m);
        }
        sm.HandleInput(kUiLeftUp, 0, Lp(110, 110));
        while (kit->Queue().TryTake(&m)) kit->Presentation().Dispatch(m);
      }));
      viaDeque.push_back(Seconds([&] {
        // Made anew in each round, so its allocations are part of the measured time.
        std::deque<PegMessage> q;
        PegMessage down(kPegMsgPointerDown);
        down.point = {10, 10};
        q.push_back(down);
        for (int i = 0; i < kMoves; ++i) {
          PegMessage move(kPegMsgPointerMove, nullptr, static_cast<SHORT>(0x8000));
          move.point = {static_cast<SHORT>(10 + i % 200), static_cast<SHORT>(10 + i % 250)};
          q.push_back(move);
          while (!q.empty()) {
            // Dispatched before the pop, since the reference from front() ends with the element.
            kit->Presentation().Dispatch(q.front());
            q.pop_front();
          }
        }
        PegMessage up(kPegMsgPointerUp);
        up.point = {110, 110};
        q.push_back(up);
        while (!q.empty()) {
          kit->Presentation().Dispatch(q.front());
          q.pop_front();
        }
      }));
    }
    ratio = Median(viaKit) / Median(viaDeque);
    state.counters["kit_us"] = Median(viaKit) * 1e6;
    state.counters["deque_us"] = Median(viaDeque) * 1e6;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 5;
  // Going over the limit marks the run as an error; exactly 5 still passes.
  if (ratio > 5) state.SkipWithError("the kit path is more than 5x the deque");
  DestroyWindow(w);
}
BENCHMARK(BM_DragThroughHandleInputAgainstDeque)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
