// Prediction requests by station number and name over a written station
// file: tides, one-axis currents and their subordinates, seasonal tides.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tides/requests.h"
#include "tides/tidetime.h"
#include "tidetest/stationwriter.h"

using tidetest::Bytes;

namespace {

Bytes Type128() {
  Bytes d(16, 0);
  for (int i = 0; i < 4; ++i) tidetest::PutFloat(d, tidetest::AbsentFloat());
  tidetest::PutFloat(d, 0.5f);
  for (float v : {10.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
    tidetest::PutFloat(d, v);
  return d;
}

struct Db {
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  tidetest::OpenedStationFile opened{Build()};
  TideStationDb& db = opened.db;
  Db() { EXPECT_EQ(opened.opened, kTideOk); }
  Bytes Build() {
    const float offsets[6] = {
        tidetest::AbsentFloat(), -45, tidetest::AbsentFloat(), 90, 0.8f, 1.2f};
    const float withSlacks[6] = {30, -45, -15, 90, 0.8f, 1.2f};
    Bytes sub;
    tidetest::PutShort(sub, 0);
    tidetest::PutShort(sub, 0);
    for (float v : {30.0f, 0.9f, 0.1f, -20.0f, 1.1f, -0.05f}) tidetest::PutFloat(sub, v);
    std::vector<tidetest::StationSpec> s = {
        {"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1,
         tidetest::HarmonicTideData(h)},
        {"Lewes", 38.78, -75.12, 17, 1, 0, 0, 1, sub},
        {"Brandywine current", 38.95, -75.2, 25, 0, 0, 0, 0,
         tidetest::HarmonicCurrentData(h, 300, 120, 0.05f)},
        // Slack offsets absent, maximum flood -45 and ebb +90 minutes.
        {"Cape current", 38.9, -74.9, 25, 3, 0, 0, 0,
         tidetest::SubordinateCurrentData(offsets, 310, 130)},
        {"Seasonal", 39, -75, 17, 0, 0, 0, 0x80, Type128()},
        {"Tabulated current", 39.1, -75, 25, 0, 0, 0, 0x80, Type128()},
        // Slack before flood +30, before ebb -15 minutes.
        {"Slack current", 38.85, -74.95, 25, 3, 0, 0, 0,
         tidetest::SubordinateCurrentData(withSlacks, 310, 130)},
    };
    return tidetest::BuildNavBlu(s, tidetest::RepeatedTable(h, 2016, 3));
  }
};

// Knots of the current station at hours since 2016-01-01 00:00 UTC.
double IndependentKnots(const tidetest::HarmonicStation& h, double hours) {
  double sum = 0.05;
  for (size_t k = 0; k < h.speeds.size(); ++k)
    sum += h.amplitudes[k] * h.factors[k] *
           std::cos((h.speeds[k] * hours + h.arguments[k] - h.phases[k]) * M_PI / 180);
  return sum;
}

int32_t Minutes(int32_t packed) { return packed / 10000 * 60 + (packed / 100) % 100; }
}  // namespace

TEST(TideRequests, ByNameByNumberAndRefusals) {
  Db d;
  PredictionSample a, b;
  ASSERT_EQ(PredictTideAt(&d.db, 1, 130716, 120000, &a), kTideOk);
  ASSERT_EQ(PredictTideAtByName(&d.db, "brandywine shoal", 130716, 120000, &b), kTideOk);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.moment, 120000);
  std::vector<PredictionSample> series(200);
  EXPECT_EQ(PredictTideSeries(&d.db, 1, 130716, 0, 48, 0, series.data()), 0x10024u);
  EXPECT_EQ(PredictTideAt(&d.db, 1, 310100, 0, &a), 0x1001001Eu);  // before 1 February 2000
  PredictionSample five[5];
  ASSERT_EQ(PredictTideDay(&d.db, 2, 130716, five), kTideOk);  // a subordinate
  int events = 0;
  for (const PredictionSample& p : five) events += p.kind <= 1;
  EXPECT_GE(events, 3);
  // A seasonal tide station answers from its model.
  ASSERT_EQ(PredictTideAt(&d.db, 5, 130716, 60000, &a), kTideOk);
  EXPECT_NEAR(a.value, 0.5, 1.1);
  // A request dated 1 January uses the previous year's constants and
  // blends into the new year: nothing fails at midnight.
  EXPECT_EQ(PredictTideAt(&d.db, 1, 10117, 1500, &a), kTideOk);
}

TEST(TideRequests, SubordinateOffsetsNeverPushAMomentOutOfRange) {
  // Time differences of tens of years move the reference's moment to the
  // end of the engine's seconds: the requests answer a status.
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  for (float minutes : {-3e7f, 3e7f}) {
    SCOPED_TRACE(minutes);
    Bytes sub;
    tidetest::PutShort(sub, 0);
    tidetest::PutShort(sub, 0);
    for (float v : {minutes, 0.9f, 0.1f, minutes, 1.1f, -0.05f}) tidetest::PutFloat(sub, v);
    tidetest::OpenedStationFile opened{
        tidetest::BuildNavBlu({{"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1,
                                tidetest::HarmonicTideData(h)},
                               {"Far", 38.78, -75.12, 17, 1, 0, 0, 1, sub}},
                              tidetest::RepeatedTable(h, 2016, 3))};
    ASSERT_EQ(opened.opened, kTideOk);
    opened.db.SetDisplayTimeOffset(-4370000);
    PredictionSample a, five[5];
    std::vector<PredictionSample> series(64);
    EXPECT_NE(PredictTideAt(&opened.db, 2, 130716, 120000, &a), kTideOk);
    EXPECT_NE(PredictTideSeries(&opened.db, 2, 130716, 0, 3, 5, series.data()), kTideOk);
    PredictTideDay(&opened.db, 2, 130716, five);  // its events leave the day
  }
}

TEST(CurrentRequests, OneAxisEventsMatchAnIndependentScan) {
  Db d;
  CurrentEvent eleven[11];
  ASSERT_EQ(PredictCurrentDay(&d.db, 3, 130716, eleven), kTideOk);
  // Independent extremes and zero crossings of 13 July (UTC), minute by minute.
  const double start = (31 + 29 + 31 + 30 + 31 + 30 + 12) * 24.0;
  struct Found {
    int32_t minute;
    uint8_t kind;
  };
  std::vector<Found> expected;
  for (int m = 0; m < 1440; ++m) {
    double a = IndependentKnots(d.h, start + (m - 1) / 60.0),
           b = IndependentKnots(d.h, start + m / 60.0),
           c = IndependentKnots(d.h, start + (m + 1) / 60.0);
    if ((b - a) * (c - b) < 0) expected.push_back({m, uint8_t(c < b ? 0 : 1)});
    if (b < 0 && c >= 0) expected.push_back({m + 1, 2});
    if (b >= 0 && c < 0) expected.push_back({m + 1, 3});
  }
  std::vector<CurrentEvent> engine;
  for (const CurrentEvent& e : eleven) {
    if (e.kind != 8) engine.push_back(e);
  }
  ASSERT_EQ(engine.size(), expected.size());
  for (size_t i = 0; i < engine.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(engine[i].kind, expected[i].kind);
    EXPECT_LE(std::abs(Minutes(engine[i].moment) - expected[i].minute), 1);
    EXPECT_GE(engine[i].speed, 0);  // finished: non-negative
    if (i > 0) {
      EXPECT_GE(engine[i].moment, engine[i - 1].moment);  // in time order
    }
    EXPECT_EQ(engine[i].direction, engine[i].kind == 0   ? 300.0f
                                   : engine[i].kind == 1 ? 120.0f
                                                         : 0.0f);
  }
  // The eleven slots were preset to 8; unused ones stay so.
  EXPECT_EQ(eleven[10].kind, 8);
}

TEST(CurrentRequests, SeriesSubordinatesAndRefusals) {
  Db d;
  d.db.SetDirectionOffset(10);
  std::vector<CurrentEvent> series(140);
  ASSERT_EQ(PredictCurrentSeries(&d.db, 3, 130716, 0, 48, 7, series.data()), kTideOk);
  EXPECT_EQ(series[136].kind == 4 || series[136].kind == 5, true);  // 48 x 20 / 7 = 137
  EXPECT_EQ(series[137].kind, 8);
  for (int i = 0; i < 137; ++i) {
    EXPECT_GE(series[size_t(i)].speed, 0);
    EXPECT_EQ(series[size_t(i)].direction, series[size_t(i)].kind == 4 ? 310.0f : 130.0f);
  }
  CurrentEvent one;
  EXPECT_EQ(PredictCurrentAt(&d.db, 6, 130716, 0, &one), kTideBadStationType);  // type 128
  EXPECT_EQ(PredictCurrentSeries(&d.db, 3, 130716, 0, 48, 0, series.data()), 0x10024u);

  // The subordinate's maxima are the reference's moved by its offsets and
  // scaled by its ratios; its slacks (offsets absent) are dropped.
  d.db.SetDirectionOffset(0);
  CurrentEvent ref[11], sub[11];
  ASSERT_EQ(PredictCurrentDay(&d.db, 3, 130716, ref), kTideOk);
  ASSERT_EQ(PredictCurrentDay(&d.db, 4, 130716, sub), kTideOk);
  int matched = 0;
  for (const CurrentEvent& r : ref) {
    if (r.kind > 1) continue;
    int32_t shifted = Minutes(r.moment) + (r.kind == 0 ? -45 : 90);
    for (const CurrentEvent& s : sub) {
      if (s.kind != r.kind || std::abs(Minutes(s.moment) - shifted) > 1) continue;
      EXPECT_NEAR(s.speed, r.speed * (r.kind == 0 ? 0.8f : 1.2f), 1e-4);
      EXPECT_EQ(s.direction, r.kind == 0 ? 310.0f : 130.0f);
      ++matched;
    }
  }
  EXPECT_GE(matched, 3);
  for (const CurrentEvent& s : sub) EXPECT_TRUE(s.kind == 0 || s.kind == 1 || s.kind == 8);
  CurrentEvent byName[11];
  ASSERT_EQ(PredictCurrentDayByName(&d.db, "Cape", 130716, byName), kTideOk);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(byName[i].moment, sub[i].moment);
}

TEST(CurrentRequests, SubordinateDaysTakeTheReferencesEventsOfTheDaysAround) {
  // Each subordinate day is the reference's events of that day and of the
  // days around it, moved by their offsets, that land on the day: the
  // search starts 105 minutes early for offsets of -45 and +90 minutes, so
  // an ebb maximum after 22:30 the evening before is not lost.
  Db d;
  struct Offsets {
    uint16_t station;
    int32_t minutes[4];  // by kind: maximum flood, maximum ebb, slacks
  };
  const Offsets subs[] = {{4, {-45, 90, 0, 0}}, {7, {-45, 90, 30, -15}}};
  int carried = 0;
  for (const Offsets& o : subs) {
    SCOPED_TRACE(o.station);
    for (uint32_t day = 2; day <= 20; ++day) {
      SCOPED_TRACE(day);
      CurrentEvent before[11], on[11], after[11], sub[11];
      ASSERT_EQ(PredictCurrentDay(&d.db, 3, (day - 1) * 10000 + 716, before), kTideOk);
      ASSERT_EQ(PredictCurrentDay(&d.db, 3, day * 10000 + 716, on), kTideOk);
      ASSERT_EQ(PredictCurrentDay(&d.db, 3, (day + 1) * 10000 + 716, after), kTideOk);
      ASSERT_EQ(PredictCurrentDay(&d.db, o.station, day * 10000 + 716, sub), kTideOk);
      std::vector<std::pair<int32_t, uint8_t>> expected;
      auto take = [&](const CurrentEvent* list, int32_t dayShift) {
        for (int i = 0; i < 11; ++i) {
          if (list[i].kind == 8) continue;
          if (list[i].kind > 1 && o.station == 4) continue;  // slack offsets absent
          int32_t m = Minutes(list[i].moment) + dayShift + o.minutes[list[i].kind];
          if (m >= 0 && m < 1440) expected.push_back({m, list[i].kind});
          if (dayShift < 0 && m >= 0) ++carried;
        }
      };
      take(before, -1440);
      take(on, 0);
      take(after, 1440);
      std::vector<const CurrentEvent*> got;
      for (const CurrentEvent& s : sub)
        if (s.kind != 8) got.push_back(&s);
      ASSERT_EQ(got.size(), expected.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->kind, expected[i].second);
        EXPECT_LE(std::abs(Minutes(got[i]->moment) - expected[i].first), 1);
        // Slacks come out of the offsets without a direction.
        EXPECT_EQ(got[i]->direction, got[i]->kind == 0   ? 310.0f
                                     : got[i]->kind == 1 ? 130.0f
                                                         : -1.0f);
      }
    }
  }
  EXPECT_GT(carried, 0);  // some evening events did move into the next day
}

namespace {
// Two-axis data: W and Z, the major mean and amplitudes, the minor mean and
// amplitudes (phases 0 and 90 degrees, Brandywine's first constituents).
Bytes TwoAxisData(float w, float z, float majorMean, float majorAmp, float minorMean,
                  float minorAmp) {
  Bytes d(20, 0);
  tidetest::PutFloat(d, w);
  d.resize(36, 0);
  tidetest::PutFloat(d, z);
  tidetest::PutFloat(d, majorMean);
  for (int i = 0; i < 3; ++i) {
    tidetest::PutFloat(d, majorAmp);
    tidetest::PutFloat(d, 0);
  }
  tidetest::PutFloat(d, minorMean);
  for (int i = 0; i < 3; ++i) {
    tidetest::PutFloat(d, minorAmp);
    tidetest::PutFloat(d, 90);
  }
  d.resize(48 + 16 * 3, 0);
  return d;
}
}  // namespace

TEST(CurrentRequests, TwoAxisCurrentsGiveSpeedDirectionAndKind) {
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  std::vector<tidetest::StationSpec> s = {
      {"Along W", 38.9, -75.1, 25, 0, 0, 0, 0x0C, TwoAxisData(30, 210, 5, 0.5f, 0, 1e-6f)},
      {"North east", 38.8, -75.0, 25, 0, 0, 0, 0x08, TwoAxisData(0, 180, 1, 0.2f, 1, 0.2f)},
  };
  BufferStationFile file(tidetest::BuildNavBlu(s, tidetest::RepeatedTable(h, 2016, 3)));
  TideStationDb db;
  db.Reset();
  ASSERT_EQ(db.Open(&file), kTideOk);
  CurrentEvent e;
  ASSERT_EQ(PredictCurrentAt(&db, 1, 130716, 120000, &e), kTideOk);
  EXPECT_NEAR(e.direction, 30, 1e-3);  // along the major axis
  EXPECT_EQ(e.kind, 4);
  EXPECT_NEAR(e.speed, 5, 1.6);
  std::vector<CurrentEvent> series(200);
  ASSERT_EQ(PredictCurrentSeries(&db, 2, 130716, 0, 24, 5, series.data()), kTideOk);
  for (int i = 0; i < 96; ++i) {
    // Both axes around 1 knot: north-east, the flood side of W = 0.
    EXPECT_GT(series[size_t(i)].direction, 0);
    EXPECT_LT(series[size_t(i)].direction, 90);
    EXPECT_EQ(series[size_t(i)].kind, 4);
  }
  EXPECT_EQ(series[96].kind, 8);
  // A current that never turns has maxima and slacks, all of the flood.
  CurrentEvent eleven[11];
  ASSERT_EQ(PredictCurrentDay(&db, 1, 130716, eleven), kTideOk);
  int maxima = 0;
  for (const CurrentEvent& ev : eleven) {
    EXPECT_NE(ev.kind, 1);
    maxima += ev.kind == 0;
  }
  EXPECT_GE(maxima, 1);
}

TEST(CurrentRequests, SlackThresholdOfACurrentThatNeverTurns) {
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  std::vector<tidetest::StationSpec> s = {
      {"Along W", 38.9, -75.1, 25, 0, 0, 0, 0x0C, TwoAxisData(30, 210, 5, 0.5f, 0, 1e-6f)}};
  BufferStationFile file(tidetest::BuildNavBlu(s, tidetest::RepeatedTable(h, 2016, 3)));
  TideStationDb db;
  db.Reset();
  ASSERT_EQ(db.Open(&file), kTideOk);
  db.SetStationFilter(kKindCurrent, kAllStations);
  uint16_t id;
  ASSERT_EQ(db.GetDataSetId(14, &id), kTideOk);
  uint32_t offset;
  ASSERT_EQ(db.GetStationConstantsOffset(1, id, &offset), kTideOk);
  ConstantsEntry ce;
  ASSERT_EQ(db.GetConstantsEntry(id, offset, &ce), kTideOk);
  HarmonicWorkspace w;
  ResetHarmonicWorkspace(&w, 1, &db);
  db.Constituents().yearInUse = 2016;
  uint16_t length = ce.dataLength, flags = ce.flags;
  ASSERT_EQ(LoadHarmonicCurrent(&w, id, offset, 0, 0, &length, &flags), kTideOk);
  int32_t t;
  ASSERT_EQ(PackedToEngineSeconds(0, 130716, 0, &t), 0);
  double threshold = -1;
  // Every sample is a flood: 0.8 of the flood mean, not a division by zero.
  ASSERT_EQ(SlackThreshold(&w, 12, t, &threshold), kTideOk);
  EXPECT_GT(threshold, 0.8 * 3.4);
  EXPECT_LT(threshold, 0.8 * 6.6);
}

TEST(TideRequests, TheFuzzSeedFileAnswersEveryKind) {
  BufferStationFile file(tidetest::SampleStationFile());
  TideStationDb db;
  db.Reset();
  ASSERT_EQ(db.Open(&file), kTideOk);
  PredictionSample sample;
  EXPECT_EQ(PredictTideAt(&db, 1, 130716, 120000, &sample), kTideOk);  // harmonic
  EXPECT_EQ(PredictTideAt(&db, 2, 130716, 120000, &sample), kTideOk);  // subordinate
  EXPECT_EQ(PredictTideAt(&db, 4, 130716, 120000, &sample), kTideOk);  // seasonal
  EXPECT_EQ(PredictTideAt(&db, 5, 130716, 120000, &sample), kTideOk);  // its subordinate
  PredictionSample five[5];
  EXPECT_EQ(PredictTideDay(&db, 5, 130716, five), kTideOk);
  CurrentEvent event, eleven[11];
  EXPECT_EQ(PredictCurrentAt(&db, 3, 130716, 120000, &event), kTideOk);
  EXPECT_EQ(PredictCurrentAt(&db, 6, 130716, 120000, &event), kTideOk);  // tabulated
  EXPECT_EQ(PredictCurrentDay(&db, 6, 130716, eleven), kTideOk);
}
