// Events of two-axis currents and their subordinates, against an
// independent scan of the two harmonic sums.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tides/requests.h"
#include "tides/tidetime.h"
#include "tidetest/stationwriter.h"

using tidetest::Bytes;

namespace {

struct Db {
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  tidetest::OpenedStationFile opened{Build()};
  TideStationDb& db = opened.db;
  Db() { EXPECT_EQ(opened.opened, kTideOk); }
  Bytes Build() {
    const float offsets[6] = {30, 30, 30, 30, 0.8f, 1.2f};
    // Major axis along W = 300; the minor a third of it a quarter period
    // later. The subordinate: every offset 30 minutes, ratios 0.8 and 1.2,
    // flood 310 and ebb 130.
    return tidetest::BuildNavBlu({{"Rotating", 38.9, -75.1, 25, 0, 0, 0, 0x0C,
                                   tidetest::HarmonicCurrentData(h, 300, 120, 0.05f, 1.0f / 3)},
                                  {"Rotating inner", 38.8, -75.1, 25, 1, 0, 0, 0,
                                   tidetest::SubordinateCurrentData(offsets, 310, 130)}},
                                 tidetest::RepeatedTable(h, 2016, 3));
  }
  // Major and minor axis speeds at hours since 2016-01-01 00:00 UTC.
  void Axes(double hours, double* u, double* v) const {
    *u = 0.05;
    *v = 0;
    for (size_t k = 0; k < h.speeds.size(); ++k) {
      double angle = (h.speeds[k] * hours + h.arguments[k] - h.phases[k]) * M_PI / 180;
      *u += h.amplitudes[k] * h.factors[k] * std::cos(angle);
      *v += h.amplitudes[k] / 3 * h.factors[k] * std::cos(angle - M_PI / 2);
    }
  }
  double Speed(double hours) const {
    double u, v;
    Axes(hours, &u, &v);
    return std::hypot(u, v);
  }
};

const double kJuly13 = (31 + 29 + 31 + 30 + 31 + 30 + 12) * 24.0;  // hours into 2016

struct Found {
  double minute;
  int kind;  // 0/1 maxima, 7 slack
  double speed;
};

// The day's maxima and slacks of the speed, minute by minute: minima below
// 0.8 of the smaller mean flood or ebb speed over twelve hours are slacks;
// maxima of one kind with no slack between them keep the faster.
std::vector<Found> Scan(const Db& d) {
  double sums[2] = {}, counts[2] = {};
  for (int i = 0; i < 120; ++i) {
    double u, v;
    d.Axes(kJuly13 + i * 0.1, &u, &v);
    sums[u >= 0 ? 0 : 1] += std::hypot(u, v);
    counts[u >= 0 ? 0 : 1] += 1;
  }
  double threshold = 0.8 * std::min(sums[0] / counts[0], sums[1] / counts[1]);
  std::vector<Found> raw;
  for (int m = -180; m < 1440 + 180; ++m) {
    double a = d.Speed(kJuly13 + (m - 1) / 60.0), b = d.Speed(kJuly13 + m / 60.0),
           c = d.Speed(kJuly13 + (m + 1) / 60.0);
    double u, v;
    d.Axes(kJuly13 + m / 60.0, &u, &v);
    if (b > a && b >= c) raw.push_back({double(m), u >= 0 ? 0 : 1, b});
    if (b < a && b <= c && b < threshold) raw.push_back({double(m), 7, b});
  }
  std::vector<Found> merged;
  for (const Found& f : raw) {
    if (!merged.empty() && merged.back().kind == f.kind) {
      bool better = f.kind == 7 ? f.speed < merged.back().speed : f.speed > merged.back().speed;
      if (better) merged.back() = f;
      continue;
    }
    merged.push_back(f);
  }
  return merged;
}
}  // namespace

TEST(TwoAxisCurrents, DayEventsMatchAnIndependentScanOfTheSpeed) {
  Db d;
  CurrentEvent eleven[11];
  ASSERT_EQ(PredictCurrentDay(&d.db, 1, 130716, eleven), kTideOk);
  std::vector<Found> scan = Scan(d);
  std::vector<CurrentEvent> events;
  for (const CurrentEvent& e : eleven) {
    if (e.kind != 8) events.push_back(e);
  }
  ASSERT_GE(events.size(), 6u);
  const int next[4] = {3, 2, 0, 1};  // slack before flood, flood, slack before ebb, ebb
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const CurrentEvent& e = events[i];
    ASSERT_LE(e.kind, 3);
    if (i > 0) {
      EXPECT_EQ(e.kind, next[events[i - 1].kind]);  // never two of a kind in a row
    }
    double minute = PackedTimeToSeconds(e.moment) / 60.0;
    EXPECT_GE(minute, 0);
    EXPECT_LT(minute, 1440);
    // The scan's event of that kind nearest in time, within the search's
    // three-minute step.
    int want = e.kind <= 1 ? e.kind : 7;
    double nearest = 1e9, speed = 0;
    for (const Found& f : scan) {
      if (f.kind == want && std::fabs(f.minute - minute) < std::fabs(nearest - minute)) {
        nearest = f.minute;
        speed = f.speed;
      }
    }
    EXPECT_LE(std::fabs(nearest - minute), 4);
    EXPECT_NEAR(e.speed, speed, 0.01);
    if (e.kind <= 1) {
      // Directions of maxima lie on their side of the axis.
      double off = std::fabs(std::remainder(e.direction - (e.kind == 0 ? 300.0 : 120.0), 360.0));
      EXPECT_LT(off, 45);
    }
  }
  // Every scanned event of the day's inner hours is listed.
  for (const Found& f : scan) {
    if (f.minute < 60 || f.minute > 1380) continue;
    bool listed = false;
    for (const CurrentEvent& e : events) {
      int kind = e.kind <= 1 ? e.kind : 7;
      listed = listed ||
               (kind == f.kind && std::fabs(PackedTimeToSeconds(e.moment) / 60.0 - f.minute) <= 4);
    }
    EXPECT_TRUE(listed) << f.minute << " kind " << f.kind;
  }
}

TEST(TwoAxisCurrents, SubordinateTakesTheReferencesExtremesShifted) {
  Db d;
  CurrentEvent ref[11], sub[11];
  ASSERT_EQ(PredictCurrentDay(&d.db, 1, 130716, ref), kTideOk);
  ASSERT_EQ(PredictCurrentDay(&d.db, 2, 130716, sub), kTideOk);
  // Day events: the reference's, thirty minutes later, scaled by the
  // ratios (the reference searched from another start: its three-minute
  // steps fall elsewhere).
  int matched = 0;
  for (const CurrentEvent& r : ref) {
    if (r.kind > 3) continue;
    int32_t shifted = PackedTimeToSeconds(r.moment) + 1800;
    if (shifted >= 86400) continue;
    for (const CurrentEvent& s : sub) {
      if (s.kind != r.kind || std::abs(PackedTimeToSeconds(s.moment) - shifted) > 180) continue;
      if (r.kind <= 1) {
        EXPECT_NEAR(s.speed, r.speed * (r.kind == 0 ? 0.8f : 1.2f), 0.01);
        EXPECT_EQ(s.direction, r.kind == 0 ? 310.0f : 130.0f);
      } else {
        EXPECT_EQ(s.direction, -1);
      }
      ++matched;
    }
  }
  EXPECT_GE(matched, 6);

  // At a moment: half an hour after the reference's maximum flood the
  // subordinate runs at 0.8 of it, its direction mapped between F and G.
  for (const CurrentEvent& r : ref) {
    if (r.kind != 0 || PackedTimeToSeconds(r.moment) > 80000) continue;
    SCOPED_TRACE(r.moment);
    CurrentEvent atRef, atSub;
    ASSERT_EQ(PredictCurrentAt(&d.db, 1, 130716, r.moment, &atRef), kTideOk);
    int32_t later = SecondsToPackedTime(PackedTimeToSeconds(r.moment) + 1800);
    ASSERT_EQ(PredictCurrentAt(&d.db, 2, 130716, later, &atSub), kTideOk);
    EXPECT_NEAR(atSub.speed, 0.8 * atRef.speed, 0.002 * atRef.speed);
    EXPECT_NEAR(atSub.direction, MapCurrentDirection(300, 120, 310, 130, atRef.direction), 0.05);
    EXPECT_EQ(atSub.moment, later);
  }
  // A series: (hours x 20) / step entries, never more, of flood or ebb.
  std::vector<CurrentEvent> series(140);
  for (CurrentEvent& e : series) e.kind = 9;
  ASSERT_EQ(PredictCurrentSeries(&d.db, 2, 130716, 0, 48, 7, series.data()), kTideOk);
  for (int i = 0; i < 137; ++i) {
    EXPECT_TRUE(series[size_t(i)].kind == 4 || series[size_t(i)].kind == 5) << i;
    EXPECT_GE(series[size_t(i)].speed, 0);
  }
  EXPECT_EQ(series[137].kind, 9);
  // Across both days (the reference's extremes renewed on the way) the
  // series follows single requests; these choose their extremes afresh
  // around each moment, so tide-to-tide inequality leaves small differences.
  for (int i = 0; i < 137; i += 10) {
    SCOPED_TRACE(i);
    int32_t seconds = i * 1260;
    CurrentEvent one;
    ASSERT_EQ(PredictCurrentAt(&d.db, 2, seconds < 86400 ? 130716 : 140716,
                               SecondsToPackedTime(seconds % 86400), &one),
              kTideOk);
    EXPECT_NEAR(series[size_t(i)].speed, one.speed, 0.1 + 0.15 * one.speed);
    EXPECT_NEAR(series[size_t(i)].direction, one.direction, 1);
  }
}

TEST(TwoAxisCurrents, DirectionsMapBetweenTheStationsFloodAndEbb) {
  struct Case {
    float w, z, f, g, d, expected;
  } cases[] = {
      {0, 180, 20, 200, 0, 20},     // the reference's flood gives F
      {0, 180, 20, 200, 180, 200},  // its ebb gives G
      {0, 180, 20, 200, 90, 110},   // halfway: F + half the span
      {0, 180, 20, 200, 270, 290},  // the other side of the circle
      {300, 120, 310, 130, 210, 220}, {300, 120, 310, 130, 30, 40},
      {90, 270, 350, 170, 180, 80},  // a span across north
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    EXPECT_NEAR(MapCurrentDirection(c.w, c.z, c.f, c.g, c.d), c.expected, 1e-3);
  }
}
