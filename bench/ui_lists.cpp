// bench-links: uilayer_controls userdata objectstore_testsupport
// Scrolling a descriptor list of 1,000 waypoints (stored through the user
// data layer, listed back, one item descriptor each) by one row per step:
// the rows refilled from the next descriptors and the list redrawn through
// the presentation manager's pending drawing, against the screen filling
// the list's rectangle with one colour; median of rounds, alternating, in
// the same run. Held to 4x.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../uilayer/controls/tests/storedwaypoints.h"
#include "kitfill.h"
#include "peg/pegkit.h"
#include "ui/virtuallist.h"

namespace {

constexpr int kWaypoints = 1000;
constexpr int kRounds = 9;
constexpr int kSteps = 100;

void BM_DescriptorListScrollAgainstPlainFill(benchmark::State& state) {
  const std::vector<std::u16string> names = ctest::StoreWaypoints(kWaypoints);
  PegKit kit(240, 297);
  auto* list = new CDescriptorList({0, 0, 239, 249}, 35, 0x40002040);
  list->SetRowHeight(25);
  for (size_t i = 0; i < names.size(); ++i) {
    auto* d = new ItemDescriptor;
    d->controlId = static_cast<uint16_t>(100 + i);
    for (size_t k = 0; k < names[i].size() && k < sizeof d->text - 1; ++k)
      d->text[k] = static_cast<char>(names[i][k]);
    d->style = kPegStyleEnabled | kPegTextLeft | kPegFrameThin;
    d->normalColour = kPegWhite;
    list->AddItem(d);
  }
  list->Refresh();
  kit.Presentation().Add(list);
  kit.Presentation().DrawPending();

  double ratio = 0;
  int first = 0;
  for (auto _ : state) {
    const KitTimes t = TimeAgainstPlainFill(kit, list->Rect(), kSteps, kRounds, [&] {
      for (int i = 0; i < kSteps; ++i) {
        first = (first + 1) % (kWaypoints - list->VisibleCount());
        PegMessage m(kPegMsgVScroll, list, static_cast<SHORT>(first));
        list->Message(m);
        kit.Presentation().DrawPending();
      }
    });
    ratio = t.work / t.fill;
    state.counters["scroll_us"] = t.work / kSteps * 1e6;
    state.counters["fill_us"] = t.fill / kSteps * 1e6;
  }
  state.counters["items"] = static_cast<double>(names.size());
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 4;
}
BENCHMARK(BM_DescriptorListScrollAgainstPlainFill)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
