// bench-links: udsmodel objectstore_testsupport
// Synchronisation between two local stores against the store writing the
// same records directly: 1,000 waypoints with their positions, and one
// track of 20,000 points (written in one transaction, as the copy does), copied from a filled store
// into an empty one (one import each) and written straight into another empty one. Each repetition
// works on two fresh target stores, made before either side runs; the copy and the direct writes
// then run back to back, taking turns to go first. The counters are the medians of the
// repetitions' ratios (five for waypoints; eleven for the short track copy, as this machine's speed
// swings by a tenth or more from one moment to the next), and the labels say whether they hold (the
// copy within 3x of the direct writes for waypoints, 1.5x for track points).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "udsmodel/udssync.h"
#include "benchstats.h"
#include "uds_fill.h"

namespace {

constexpr int kWayPoints = 1000;
constexpr int kTrackPoints = 20000;

void WriteWayPoints(ovnCUdsStore& store) { FillWayPoints(store, kWayPoints); }

// In one transaction, as the copy writes a track.
void WriteTrack(ovnCUdsStore& store) {
  ovnCUDSLocalTrans trans(store.GetContext(), false);
  UdsCheck(trans.Start());
  auto track = store.CreateOrThrow<ovnCUdsTrack>();
  track.Name().Set(u"Long Walk");
  track.WriteOrThrow();
  auto segment = store.CreateOrThrow<ovnCUdsTrackSegment>();
  segment.Track().SetOrThrow(track);
  segment.WriteOrThrow();
  for (int i = 0; i < kTrackPoints; ++i) {
    auto point = store.CreateOrThrow<ovnCUdsTrackPoint>();
    point.Long(1).Set(i);
    point.Real(2).Set(46.0 + i * 1e-5);
    point.Real(3).Set(7.0 + i * 1e-5);
    point.Real(4).Set(500.0);
    point.Ref<ovnCUdsTrackSegment>(101901).SetOrThrow(segment);
    point.WriteOrThrow();
  }
  UdsCheck(trans.End(true));
  store.FlushOrThrow();
}

// Waypoints plus track points: what a store holds of the bench's records.
int Records(ovnCUdsStore& store) {
  int n = 0;
  for (auto wps = store.GetWayPoints(); wps.MoveNextOrThrow();) ++n;
  for (auto points = store.All<ovnCUdsTrackPoint>(); points.MoveNextOrThrow();) ++n;
  return n;
}

void Import(ovnCUdsStore& target, ovnCUdsStore& source, uint32_t flags) {
  ovnCUdsSynchCtxt ctx;
  if (!ctx.Attach(&target, &source)) throw ovnCUDSException(UDS_E_INTERNAL);
  const bool ok = ctx.Run(2, flags);
  ctx.Finish(ok);
  if (!ok) throw ovnCUDSException(UDS_E_INTERNAL);
  target.FlushOrThrow();
}

void Compare(benchmark::State& state, const char* what, void (*fill)(ovnCUdsStore&), uint32_t flags,
             double limit, int repetitions) {
  std::vector<double> ratio, syncMs, directMs;
  try {
    const ScratchRoot root("bench_uds_sync_" + std::string(what));
    ovnCUdsStore source;
    root.OpenStore(source, "SRC");
    fill(source);
    for (auto _ : state) {
      for (int r = 0; r < repetitions; ++r) {
        // Both stores are made first and the two sides then run back to
        // back, the one that goes first alternating: neither always
        // inherits the other's warm caches and heap, or the disk's
        // writeback of a new store, and both meet the machine at about the
        // same speed.
        ovnCUdsStore copy, direct;
        root.OpenStore(copy, "COPY" + std::to_string(r));
        root.OpenStore(direct, "DIRECT" + std::to_string(r));
        double s = 0, d = 0;
        const auto sync = [&] { s = Seconds([&] { Import(copy, source, flags); }); };
        const auto write = [&] { d = Seconds([&] { fill(direct); }); };
        if (r % 2 == 0) {
          sync();
          write();
        } else {
          write();
          sync();
        }
        const int copied = Records(copy), written = Records(direct);
        if (copied != written) {
          state.SkipWithError(
              ("copied " + std::to_string(copied) + " of " + std::to_string(written) + " records")
                  .c_str());
          ratio.clear();
          break;
        }
        ratio.push_back(s / d);
        syncMs.push_back(s * 1e3);
        directMs.push_back(d * 1e3);
        copy.Close();
        direct.Close();
      }
    }
    source.Close();
  } catch (const ovnCUDSException& e) {
    state.SkipWithError(e.what());
  }
  if (ratio.empty()) return;
  const double r = Median(ratio);
  state.counters["sync_vs_direct"] = r;
  state.counters["sync_ms"] = Median(syncMs);
  state.counters["direct_ms"] = Median(directMs);
  char label[96];
  std::snprintf(label, sizeof(label), "copy %s %.1fx of the direct writes",
                r <= limit ? "within" : "OVER", limit);
  state.SetLabel(label);
}

void BM_UdsSyncWaypoints1k(benchmark::State& state) {
  Compare(state, "waypoints", WriteWayPoints, ovnCUdsSynchCtxt::kSynchWayPoints, 3.0, 5);
}
BENCHMARK(BM_UdsSyncWaypoints1k)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UdsSyncTrackPoints20k(benchmark::State& state) {
  Compare(state, "track", WriteTrack, ovnCUdsSynchCtxt::kSynchTracks, 1.5, 11);
}
BENCHMARK(BM_UdsSyncTrackPoints20k)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
