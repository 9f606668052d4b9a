// bench-links: ovnpointtopointguidance ovncoordinates
// 100,000 fixes along a 20-point line through point-to-point guidance
// (SetPVT, GetPublishState and the reads of the guidance record, the target
// index, the leg progress and the speed made good) against a bare loop that
// only works out the distance and bearing to the current target and to the
// last point with the same geodesy functions, over the same fixes in the same
// run. Each side runs five times; the counters give the medians and the
// ratio guidance/bare (target: at most 4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "coords/intgeom.h"
#include "ptpguidance/ovnpointtopointguidance.h"
#include "benchstats.h"

namespace {

constexpr int kFixes = 100000;
constexpr int kPoints = 20;

struct Track {
  std::vector<kxPosition_t> line;
  std::vector<ovnDetailedPVTData_t> fixes;
  ovnCLine cline;
  Track() {
    for (int i = 0; i < kPoints; ++i) {
      // A zig-zag of 500 m legs near 47 N, 8 E.
      line.emplace_back(800000 + 400 * i + (i % 2) * 300, 4700000 + 350 * i);
      ovnCLinePoint p(line.back().y / 1e5f, line.back().x / 1e5f, "wp");
      cline.AddPoint(&p);
    }
    const int perLeg = kFixes / (kPoints - 1);
    for (int f = 0; f < kFixes; ++f) {
      const int leg = std::min(f / perLeg, kPoints - 2);
      const double t = static_cast<double>(f - leg * perLeg) / perLeg;
      const kxPosition_t& a = line[leg];
      const kxPosition_t& b = line[leg + 1];
      ovnDetailedPVTData_t pvt;
      pvt.m_PVT.m_Position.m_dLongitude = (a.x + (b.x - a.x) * t + (f % 7) - 3) / 1e5;
      pvt.m_PVT.m_Position.m_dLatitude = (a.y + (b.y - a.y) * t + (f % 5) - 2) / 1e5;
      pvt.m_PVT.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
      pvt.m_PVT.m_fSpeed = 1.4f;
      fixes.push_back(pvt);
    }
  }
};

double GuidanceOnce(const Track& track, int64_t* checksum) {
  ovnCPointToPointGuidance g;
  const ovnThresholdParams_t thresholds{100, 0, 20, 0};
  g.SetThresholdParams(&thresholds);
  g.SetGuidanceModeOn(&track.cline);
  int64_t sum = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (const ovnDetailedPVTData_t& fix : track.fixes) {
    g.SetPVT(&fix);
    uint32_t state = 0;
    g.GetPublishState(&state);
    ovnOffRoadGuidanceData_t data;
    uint8_t index[4], progress[4], smg[4];
    g.GetNavData(&data, OVN_PTP_GUIDANCE_DATA);
    g.GetNavData(index, OVN_PTP_TARGET_INDEX);
    g.GetNavData(progress, OVN_PTP_LEG_PROGRESS);
    g.GetNavData(smg, OVN_PTP_SPEED_MADE_GOOD);
    sum += data.m_nDistToTarget + data.m_nBearingToDest + index[0] + state;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  *checksum = sum;
  return ms;
}

double BareOnce(const Track& track, int64_t* checksum) {
  int64_t sum = 0;
  size_t target = 1;
  const kxPosition_t last = track.line.back();
  const auto t0 = std::chrono::steady_clock::now();
  for (const ovnDetailedPVTData_t& fix : track.fixes) {
    const kxPosition_t p(static_cast<int32_t>(fix.m_PVT.m_Position.m_dLongitude * 100000.0),
                         static_cast<int32_t>(fix.m_PVT.m_Position.m_dLatitude * 100000.0));
    const int32_t d = ovnPositionDistance(p, track.line[target]);
    if (d < 20 && target + 1 < track.line.size()) ++target;
    sum += d + ovnPositionBearing(p, track.line[target], 1) + ovnPositionDistance(p, last) +
           ovnPositionBearing(p, last, 1);
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  *checksum = sum;
  return ms;
}

void BM_PointToPointAgainstBareGeodesy(benchmark::State& state) {
  const Track track;
  double ours = 0, bare = 0;
  int64_t sumOurs = 0, sumBare = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int r = 0; r < 5; ++r) {
      a.push_back(GuidanceOnce(track, &sumOurs));
      b.push_back(BareOnce(track, &sumBare));
    }
    ours = Median(a);
    bare = Median(b);
    benchmark::DoNotOptimize(sumOurs);
    benchmark::DoNotOptimize(sumBare);
  }
  state.counters["guidance_ms"] = ours;
  state.counters["bare_ms"] = bare;
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_PointToPointAgainstBareGeodesy)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
