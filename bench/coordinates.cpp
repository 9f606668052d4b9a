// bench-links: ovncoordinates proj
// 1,000,000 WGS 84 positions in Sweden onto the seven-parameter RT90 datum,
// into UTM zone 33 and back onto WGS 84: the coordinate library against
// PROJ's C API (proj_trans_generic) running the same pipeline over the same
// points in the same run. Each side runs five times; the counters give the
// medians and the ratio ours/PROJ (target: at most 1.5). PROJ's UTM is the
// exact Poder/Engsager form and its Helmert the small-angle one, so the two
// do not do identical arithmetic; both are what a caller would use.
#include <benchmark/benchmark.h>
#include <proj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "coords/datum.h"
#include "coords/grid.h"

namespace {

constexpr size_t kPoints = 1000000;
constexpr double kDeg = M_PI / 180.0;

struct Points {
  std::vector<double> lon, lat, h;
  Points() : lon(kPoints), lat(kPoints), h(kPoints, 0.0) {
    for (size_t i = 0; i < kPoints; ++i) {
      lon[i] = (12.1 + 5.8 * double((i * 7919) % 1000) / 1000) * kDeg;
      lat[i] = (55.5 + 13.0 * double((i * 104729) % 1000) / 1000) * kDeg;
    }
  }
};

// Two passes, there and back, like the PROJ side.
double oursOnce(const Points& p, double* checksum) {
  ovnDatum_t rt90;
  ovnGetDatum(kDatumRt90, &rt90);
  std::vector<double> e(kPoints), n(kPoints);
  std::vector<int16_t> zone(kPoints);
  auto t0 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < kPoints; ++i) {
    ovnGeoPos_t g{p.lon[i], p.lat[i], 0};
    ovnDatumTransform(1, kDatumRt90, &g);
    ovnToUtm(&g, &rt90, &zone[i], &e[i], &n[i]);
  }
  double sum = 0;
  for (size_t i = 0; i < kPoints; ++i) {
    ovnGeoPos_t back{0, 0, 0};
    ovnFromUtm(e[i] - 0.5, n[i] - 0.5, zone[i], 'N', &rt90, &back.longitude, &back.latitude);
    ovnDatumTransform(-1, kDatumRt90, &back);
    sum += back.latitude + back.longitude;
  }
  *checksum = sum;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Two transformations, there and back, so that PROJ cannot fold the
// pipeline's inverse pairs away.
double projOnce(PJ* there, PJ* back, const Points& p, double* checksum) {
  std::vector<double> x = p.lon, y = p.lat, z = p.h;
  auto t0 = std::chrono::steady_clock::now();
  size_t done =
      proj_trans_generic(there, PJ_FWD, x.data(), sizeof(double), kPoints, y.data(), sizeof(double),
                         kPoints, z.data(), sizeof(double), kPoints, nullptr, 0, 0);
  std::fill(z.begin(), z.end(), 0.0);  // grid coordinates carry no height
  done +=
      proj_trans_generic(back, PJ_FWD, x.data(), sizeof(double), kPoints, y.data(), sizeof(double),
                         kPoints, z.data(), sizeof(double), kPoints, nullptr, 0, 0);
  double sum = 0;
  for (size_t i = 0; i < kPoints; ++i) sum += x[i] + y[i];
  *checksum = sum;
  if (done != 2 * kPoints || proj_errno(there) != 0 || proj_errno(back) != 0) *checksum = NAN;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_CoordinatesAgainstProj(benchmark::State& state) {
  const Points points;
  ovnDatum_t rt90;
  ovnGetDatum(kDatumRt90, &rt90);
  char helmert[256], rt90Ell[96];
  std::snprintf(helmert, sizeof helmert,
                "+proj=helmert +x=%.9g +y=%.9g +z=%.9g +rx=%.9g +ry=%.9g +rz=%.9g +s=%.9g "
                "+convention=coordinate_frame",
                rt90.dX, rt90.dY, rt90.dZ, rt90.rX, rt90.rY, rt90.rZ, rt90.scale);
  std::snprintf(rt90Ell, sizeof rt90Ell, "+a=%.4f +rf=%.9f", rt90.semiMajor, 1 / rt90.flattening);
  // WGS 84 -> RT90 (coordinate-frame Helmert, our forward sense) -> UTM 33,
  // and the same pipeline inverted.
  char pipeline[1024];
  std::snprintf(pipeline, sizeof pipeline,
                "+proj=pipeline +step +proj=cart +ellps=WGS84 +step %s +step +inv +proj=cart %s "
                "+step +proj=utm +zone=33 %s",
                helmert, rt90Ell, rt90Ell);
  char inverse[1024];
  std::snprintf(inverse, sizeof inverse,
                "+proj=pipeline +step +inv +proj=utm +zone=33 %s +step +proj=cart %s +step +inv %s "
                "+step +inv +proj=cart +ellps=WGS84",
                rt90Ell, rt90Ell, helmert);
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* pj = proj_create(ctx, pipeline);
  PJ* pjBack = proj_create(ctx, inverse);
  if (!pj || !pjBack) {
    state.SkipWithError("PROJ refused the pipeline");
    proj_context_destroy(ctx);
    return;
  }
  double ours = 0, theirs = 0, sumOurs = 0, sumProj = 0;
  for (auto _ : state) {
    std::vector<double> a, b;
    for (int r = 0; r < 5; ++r) {
      a.push_back(oursOnce(points, &sumOurs));
      b.push_back(projOnce(pj, pjBack, points, &sumProj));
    }
    ours = median(a);
    theirs = median(b);
    benchmark::DoNotOptimize(sumOurs);
    benchmark::DoNotOptimize(sumProj);
  }
  state.counters["ours_ms"] = ours;
  state.counters["proj_ms"] = theirs;
  state.counters["ratio"] = ours / theirs;
  // Both sides must land where they started (radians, about a millimetre).
  state.counters["checksum_diff"] = std::fabs(sumOurs - sumProj);
  proj_destroy(pj);
  proj_destroy(pjBack);
  proj_context_destroy(ctx);
}
BENCHMARK(BM_CoordinatesAgainstProj)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
