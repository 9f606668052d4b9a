// bench-links: apptrails objectstore_testsupport
// Opening a trail's Info page over a 10,000-point trail: the trail found
// by name, its first segment's points read into the positions and the
// vertical profile, the texts formatted and the page's first paint, against
// the bare object store finding the trail and walking the same points with
// its own bound-record walk. Medians of alternating rounds in the same run,
// held to 1.5x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "benchstats.h"
#include "support/userstore.h"
#include "items/itemstore.h"
#include "peg/pegkit.h"
#include "trails/trailrecords.h"
#include "trails/trailscreens.h"
#include "userdata/udstrail.h"

namespace {

constexpr int kPoints = 10000;
constexpr int kRounds = 7;

class Store : public benchsupport::UserStore {
 public:
  Store() : UserStore("bench_trail_info") {
    std::vector<TrailPoint> track;
    for (int i = 0; i < kPoints; ++i)
      track.push_back({45.0 + i * 1e-5, 7.0 + i * 2e-5, 300.0 + i % 50,
                       1700000000u + static_cast<uint32_t>(i)});
    if (!SaveActiveTrackAsTrail(m_ctx, u"Bench", track)) std::fprintf(stderr, "save failed\n");
    Install();
  }
  // The trail found and its points walked by the store alone.
  int BareRead() {
    UdsContextPtr* c = GetUDSContext();
    int n = 0;
    {
      TrackSegmentRecordSet segments = FindTrackByName(*c, u"Bench").GetSegments();
      if (segments.Next()) {
        const TrackSegmentRecord segment = segments.GetCurrent();
        double sum = 0;
        ovnCUDSObjectPtr<ovnCUDSRowset> rows;
        segment.GetRecord()->EnumBoundRecords(101901, nullptr, rows.Receive(), 1);
        for (int32_t st = rows ? rows->MoveFirst() : -1; st == 0; st = rows->MoveNext()) {
          ovnCUDSRecordPtr p;
          if (rows->GetRecord(p.Receive()) != 0) break;
          sum += p->GetField(2)->VariantGetAs<double>() + p->GetField(3)->VariantGetAs<double>() +
                 p->GetField(4)->VariantGetAs<double>();
          ++n;
        }
        benchmark::DoNotOptimize(sum);
      }
    }
    ReleaseUDSContext(c);
    return n;
  }
};

void BM_TrailInfoOpen(benchmark::State& state) {
  Store store;
  RegisterTrailTexts();
  GetSelectedTrail()->name = u"Bench";
  PegKit kit(240, 297);
  auto* window = new PegWindow({0, 0, 239, 296}, kPegFrameNone);
  kit.Presentation().Add(window);
  kit.Presentation().DrawPending();
  double ratio = 0;
  for (auto _ : state) {
    std::vector<double> open, bare;
    for (int r = 0; r < kRounds; ++r) {
      open.push_back(Seconds([&] {
        auto* info = new CTrailInfoScreen(3138, {0, 36, 239, 292}, nullptr, nullptr);
        window->Add(info);
        if (!info->Initialize() || info->Positions().size() != kPoints)
          std::fprintf(stderr, "info page not filled\n");
        kit.Presentation().DrawPending();
        window->Remove(info);
        delete info;
      }));
      bare.push_back(Seconds([&] {
        if (store.BareRead() != kPoints) std::fprintf(stderr, "bare read short\n");
      }));
      kit.Screen().ClearJournal();
    }
    ratio = Median(open) / Median(bare);
    state.counters["open_ms"] = Median(open) * 1e3;
    state.counters["bare_read_ms"] = Median(bare) * 1e3;
  }
  state.counters["ratio"] = ratio;
  state.counters["limit"] = 1.5;
  state.SetLabel(ratio <= 1.5 ? "within 1.5x" : "OVER 1.5x");
}
BENCHMARK(BM_TrailInfoOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
