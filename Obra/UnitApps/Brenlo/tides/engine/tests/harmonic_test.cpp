// Tide predictions of a harmonic station (Brandywine Shoal, from its public
// constants) and of a subordinate station, against NOAA's published high
// and low waters, an independent harmonic sum and the New Year blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tides/harmonic.h"
#include "tides/tidetime.h"
#include "tidetest/stationwriter.h"

using tidetest::Bytes;

namespace {
constexpr double kFoot = 0.3048;

// Three table years from 2016; 2017 and 2018 repeat 2016's arguments, so
// that a sum without the New Year blend would jump.

// Subordinate offsets: zone, high water time (min), ratio, offset (ft), low
// water likewise.
Bytes SubordinateData(float dh, float rh, float ah, float dl, float rl, float al) {
  Bytes d;
  tidetest::PutShort(d, 0);
  tidetest::PutShort(d, 0);
  for (float v : {dh, rh, ah, dl, rl, al}) tidetest::PutFloat(d, v);
  return d;
}

struct Fixture {
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  BufferStationFile file{Bytes()};
  TideStationDb db;
  uint16_t id = 0;

  explicit Fixture(const Bytes& subordinate) : file(Build(subordinate)) {
    db.Reset();
    EXPECT_EQ(db.Open(&file), kTideOk);
    db.SetStationFilter(kKindTide, kAllStations);
    EXPECT_EQ(db.GetDataSetId(13, &id), kTideOk);
  }
  Bytes Build(const Bytes& subordinate) {
    std::vector<tidetest::StationSpec> s = {
        {"Brandywine Shoal Light", 38.9867, -75.1133, 17, 0, 0, 0, 1,
         tidetest::HarmonicTideData(h)},
        {"Subordinate", 38.9, -75.1, 17, 1, 0, 0, 1, subordinate}};
    return tidetest::BuildNavBlu(s, tidetest::RepeatedTable(h, 2016, 3));
  }
  // Loads station 1 or 2 for the year into a fresh workspace.
  uint32_t Load(HarmonicWorkspace* w, int32_t station, int32_t year) {
    ResetHarmonicWorkspace(w, 0, &db);
    db.Constituents().yearInUse = year;
    uint32_t offset = 0;
    uint32_t s = db.GetStationConstantsOffset(station, id, &offset);
    if (s != kTideOk) return s;
    ConstantsEntry e;
    if ((s = db.GetConstantsEntry(id, offset, &e)) != kTideOk) return s;
    uint16_t length = e.dataLength, flags = e.flags;
    return LoadHarmonicTide(w, id, offset, e.referenceOffset, &length, &flags);
  }
};

struct Event {
  int32_t minutes;  // since 2016-07-13 00:00 local (UTC-4)
  double feet;
  bool high;
};

std::vector<Event> Noaa() {
  std::ifstream in(std::string(TIDE_TESTDATA) + "/noaa-8555889-brandywine-2016-07-13.txt");
  std::vector<Event> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("2016/07/", 0) != 0) continue;
    std::istringstream s(line);
    std::string date, day, time, hl;
    double feet;
    s >> date >> day >> time >> feet >> hl;
    int d = std::stoi(date.substr(8, 2)), h = std::stoi(time.substr(0, 2)),
        m = std::stoi(time.substr(3, 2));
    out.push_back({(d - 13) * 1440 + h * 60 + m, feet, hl == "H"});
  }
  return out;
}

// The day's events of UTC days 12-14 July 2016 as local minutes since
// 13 July 00:00 EDT.
std::vector<Event> EngineEvents(HarmonicWorkspace* w, int32_t harmonic) {
  std::vector<Event> out;
  for (uint32_t date : {120716u, 130716u, 140716u, 150716u}) {
    PredictionSample five[5];
    EXPECT_EQ(TideDayEvents(w, harmonic, date, five), kTideOk) << date;
    int dayIndex = int(date / 10000) - 13;
    for (const PredictionSample& p : five) {
      if (p.kind > 1) continue;
      int32_t minutes = dayIndex * 1440 + p.moment / 10000 * 60 + (p.moment / 100) % 100 - 240;
      out.push_back({minutes, p.value / kFoot, p.kind == 0});
    }
  }
  return out;
}
}  // namespace

// Heights in feet of an independent double-precision evaluation of the
// same constants, at hours since 1 January 2016 00:00 UTC.
double IndependentFeet(const tidetest::HarmonicStation& h, double hours) {
  double sum = h.datum;
  for (size_t k = 0; k < h.speeds.size(); ++k)
    sum += h.amplitudes[k] * h.factors[k] *
           std::cos((h.speeds[k] * hours + h.arguments[k] - h.phases[k]) * M_PI / 180);
  return sum;
}

TEST(HarmonicTide, BrandywineHighAndLowWaters) {
  Fixture f(SubordinateData(30, 0.9f, 0.1f, -20, 1.1f, -0.05f));
  HarmonicWorkspace w;
  ASSERT_EQ(f.Load(&w, 1, 2016), kTideOk);
  std::vector<Event> engine = EngineEvents(&w, 1);
  // The extremes of the independent evaluation, minute by minute, over
  // 13-14 July local time.
  const double start = (31 + 29 + 31 + 30 + 31 + 30 + 12) * 24.0 + 4;  // 13 Jul 00:00 EDT
  std::vector<Event> independent;
  for (int m = 1; m < 2 * 1440 - 1; ++m) {
    double a = IndependentFeet(f.h, start + (m - 1) / 60.0),
           b = IndependentFeet(f.h, start + m / 60.0),
           c = IndependentFeet(f.h, start + (m + 1) / 60.0);
    if ((b - a) * (c - b) < 0) independent.push_back({m, b, c < b});
  }
  ASSERT_EQ(independent.size(), 8u);
  std::vector<Event> noaa = Noaa();
  ASSERT_EQ(noaa.size(), 8u);
  for (size_t i = 0; i < independent.size(); ++i) {
    const Event& n = independent[i];
    SCOPED_TRACE(testing::Message() << "event at minute " << n.minutes);
    const Event* best = nullptr;
    for (const Event& e : engine) {
      if (!best || std::abs(e.minutes - n.minutes) < std::abs(best->minutes - n.minutes)) best = &e;
    }
    ASSERT_NE(best, nullptr);
    // The engine's events are those of the harmonic method on these
    // constants: within a minute (rounding) and 0.005 ft.
    EXPECT_LE(std::abs(best->minutes - n.minutes), 1);
    EXPECT_NEAR(best->feet, n.feet, 0.005);
    EXPECT_EQ(best->high, n.high);
    // NOAA's own 2016 predictions came from a later analysis than the
    // public constants: they agree within 11 minutes and 0.15 ft.
    EXPECT_EQ(noaa[i].high, n.high);
    EXPECT_LE(std::abs(noaa[i].minutes - best->minutes), 12);
    EXPECT_NEAR(noaa[i].feet, best->feet, 0.15);
  }
}

TEST(HarmonicTide, SubordinateEventsAreTheReferencesShiftedAndScaled) {
  const float dh = 30, rh = 0.9f, ah = 0.1f, dl = -20, rl = 1.1f, al = -0.05f;
  Fixture f(SubordinateData(dh, rh, ah, dl, rl, al));
  HarmonicWorkspace ref, sub;
  ASSERT_EQ(f.Load(&ref, 1, 2016), kTideOk);
  PredictionSample refEvents[5], subEvents[5];
  ASSERT_EQ(TideDayEvents(&ref, 1, 130716, refEvents), kTideOk);
  ASSERT_EQ(f.Load(&sub, 2, 2016), kTideOk);
  ASSERT_EQ(TideDayEvents(&sub, 0, 130716, subEvents), kTideOk);
  auto minutes = [](int32_t packed) { return packed / 10000 * 60 + (packed / 100) % 100; };
  // Reference events of the day, shifted, land on the subordinate's.
  int matched = 0;
  for (const PredictionSample& r : refEvents) {
    if (r.kind > 1) continue;
    int32_t shifted = minutes(r.moment) + int32_t(r.kind == 0 ? dh : dl);
    if (shifted < 0 || shifted >= 1440) continue;
    for (const PredictionSample& s : subEvents) {
      if (s.kind != r.kind || std::abs(minutes(s.moment) - shifted) > 1) continue;
      double expected = r.kind == 0 ? rh * r.value + ah * kFoot : rl * r.value + al * kFoot;
      EXPECT_NEAR(s.value, expected, 1e-4);
      ++matched;
    }
  }
  EXPECT_GE(matched, 3);

  // Without a high-water time offset (stored absent) the highs come out as
  // kind 6 and single values are refused.
  float absent;
  const uint32_t allOnes = 0xFFFFFFFFu;
  std::memcpy(&absent, &allOnes, 4);
  Fixture g(SubordinateData(absent, rh, ah, dl, rl, al));
  HarmonicWorkspace noHigh;
  ASSERT_EQ(g.Load(&noHigh, 2, 2016), kTideOk);
  ASSERT_EQ(TideDayEvents(&noHigh, 0, 130716, subEvents), kTideOk);
  for (const PredictionSample& s : subEvents) EXPECT_NE(s.kind, 0);
  PredictionSample one;
  EXPECT_EQ(TideHeightAtTime(&noHigh, 0, 130716, 120000, &one), kTideBadTabulatedEntry);
}

TEST(HarmonicTide, SubordinateCurveFollowsItsReferenceToTheSecond) {
  // Equal high and low water offsets of 30 minutes, unit ratios and no
  // additions: the subordinate is its reference half an hour late, at any
  // second (engine seconds of these years need more than a single's 24
  // bits, so a moment taken through one would move by up to a minute).
  Fixture f(SubordinateData(30, 1, 0, 30, 1, 0));
  HarmonicWorkspace ref, sub;
  ASSERT_EQ(f.Load(&ref, 1, 2016), kTideOk);
  ASSERT_EQ(f.Load(&sub, 2, 2016), kTideOk);
  int32_t start;
  ASSERT_EQ(PackedToEngineSeconds(0, 130716, 0, &start), 0);
  for (int32_t t = start; t < start + 86400; t += 37) {
    double expected, got;
    ASSERT_EQ(HarmonicHeightAt(&ref, t - 1800, &expected), kTideOk);
    ASSERT_EQ(SubordinateValueAt(&sub, t, &got), kTideOk);
    ASSERT_NEAR(got, expected, 1e-4) << t - start;
  }
}

TEST(HarmonicTide, SeriesEqualsAnIndependentHarmonicSum) {
  Fixture f(SubordinateData(0, 1, 0, 0, 1, 0));
  HarmonicWorkspace w;
  ASSERT_EQ(f.Load(&w, 1, 2016), kTideOk);
  std::vector<PredictionSample> series(200);
  ASSERT_EQ(TideHeightSeries(&w, 1, 130716, 0, 48, 5, series.data()), kTideOk);
  EXPECT_EQ(series[191].moment, 474500);  // 47:45:00, no wrap at 24:00
  EXPECT_EQ(series[192].kind, 6);         // nothing beyond 192 samples
  // Seconds from 1 January 2016 00:00 UTC to 13 July 00:00 UTC.
  const double start = (31 + 29 + 31 + 30 + 31 + 30 + 12) * 86400.0;
  const tidetest::HarmonicStation& h = f.h;
  for (int i = 0; i < 192; ++i) {
    double tau = start + i * 900.0, sum = h.datum * kFoot;
    for (size_t k = 0; k < h.speeds.size(); ++k) {
      double omega = h.speeds[k] * M_PI / 180 / 3600;
      sum += h.amplitudes[k] * kFoot * h.factors[k] *
             std::cos(omega * tau + h.arguments[k] * M_PI / 180 - h.phases[k] * M_PI / 180);
    }
    ASSERT_NEAR(series[size_t(i)].value, sum, 2e-3) << i;
    EXPECT_EQ(series[size_t(i)].kind, sum >= 0 ? 2 : 3);
  }
}

TEST(HarmonicTide, NewYearIsBlendedSmoothly) {
  Fixture f(SubordinateData(0, 1, 0, 0, 1, 0));
  HarmonicWorkspace w;
  ASSERT_EQ(f.Load(&w, 1, 2016), kTideOk);
  int32_t newYear;
  ASSERT_EQ(PackedToEngineSeconds(0, 10117, 0, &newYear), 0);
  // The two years' own sums differ here (2017 repeats 2016's arguments).
  double before, after;
  SetConstantsYear(&w, 2016);
  before = HarmonicDerivative(&w, newYear, 0);
  SetConstantsYear(&w, 2017);
  after = HarmonicDerivative(&w, newYear, 0);
  ASSERT_GT(std::fabs(before - after), 0.05);
  // At the edges the blend equals each year's sum; at midnight the mean.
  double v;
  ASSERT_EQ(NormalizedDerivativeAt(&w, newYear - 3600, 0, &v), kTideOk);
  SetConstantsYear(&w, 2016);
  EXPECT_NEAR(v, HarmonicDerivative(&w, newYear - 3600, 0), 1e-12);
  ASSERT_EQ(NormalizedDerivativeAt(&w, newYear, 0, &v), kTideOk);
  EXPECT_NEAR(v, (before + after) / 2, 1e-12);
  // No step anywhere: neighbours 15 s apart differ by less than the slope
  // bound allows.
  double d1;
  ASSERT_EQ(DerivativeBound(&w, 1, &d1), kTideOk);
  double last;
  ASSERT_EQ(NormalizedDerivativeAt(&w, newYear - 4000, 0, &last), kTideOk);
  for (int32_t t = newYear - 3985; t < newYear + 4000; t += 15) {
    ASSERT_EQ(NormalizedDerivativeAt(&w, t, 0, &v), kTideOk);
    ASSERT_LT(std::fabs(v - last), 15 * d1 + 0.05 * 15 / 3600 * 2) << t - newYear;
    last = v;
  }
  EXPECT_EQ(YearBlendWeight(1, 0), 1.0);
  EXPECT_EQ(YearBlendWeight(-1, 0), 0.0);
  EXPECT_EQ(YearBlendWeight(0, 0), 0.5);
  EXPECT_NEAR(YearBlendWeight(0.3, 1), 15.0 / 16 * std::pow(1 - 0.09, 2), 1e-15);
}

TEST(HarmonicTide, LoadingRefusals) {
  Fixture f(SubordinateData(0, 1, 0, 0, 1, 0));
  HarmonicWorkspace w;
  EXPECT_EQ(f.Load(&w, 1, 2019), 0x10019u);  // year outside the table
  // A subordinate whose blob is larger than the scratch buffer.
  Fixture big(Bytes(1600, 0));
  EXPECT_EQ(big.Load(&w, 2, 2016), kTideTooManyConstituents);
}

TEST(HarmonicCurrent, TwoAxesKeepTheirOwnAmplitudesAndPhases) {
  // Three constituents (the first three of Brandywine's table) on both axes.
  tidetest::HarmonicStation h = tidetest::ReadBrandywine(TIDE_TESTDATA);
  h.speeds.resize(3);
  h.arguments.resize(3);
  h.factors.resize(3);
  Bytes d(20, 0);
  tidetest::PutFloat(d, 40);  // flood direction
  d.resize(36, 0);
  tidetest::PutFloat(d, 220);   // ebb direction
  tidetest::PutFloat(d, 0.1f);  // major mean
  const float major[3][2] = {{1.5f, 30}, {0.5f, 60}, {0.2f, 90}};
  const float minor[3][2] = {{0.3f, 120}, {0.2f, 150}, {0.1f, 180}};
  for (auto& c : major) {
    tidetest::PutFloat(d, c[0]);
    tidetest::PutFloat(d, c[1]);
  }
  tidetest::PutFloat(d, -0.05f);  // minor mean
  for (auto& c : minor) {
    tidetest::PutFloat(d, c[0]);
    tidetest::PutFloat(d, c[1]);
  }
  d.resize(48 + 16 * 3, 0);
  std::vector<tidetest::StationSpec> s = {{"Two axes", 38.9, -75.1, 25, 0, 0, 0, 0x06, d}};
  BufferStationFile file(tidetest::BuildNavBlu(s, tidetest::RepeatedTable(h, 2016, 3)));
  TideStationDb db;
  db.Reset();
  ASSERT_EQ(db.Open(&file), kTideOk);
  db.SetStationFilter(kKindCurrent, kAllStations);
  uint16_t id = 0;
  ASSERT_EQ(db.GetDataSetId(14, &id), kTideOk);
  uint32_t offset = 0;
  ASSERT_EQ(db.GetStationConstantsOffset(1, id, &offset), kTideOk);
  ConstantsEntry e;
  ASSERT_EQ(db.GetConstantsEntry(id, offset, &e), kTideOk);
  HarmonicWorkspace w;
  ResetHarmonicWorkspace(&w, 1, &db);
  db.Constituents().yearInUse = 2016;
  uint16_t length = e.dataLength, flags = e.flags;
  ASSERT_EQ(LoadHarmonicCurrent(&w, id, offset, 0, 0, &length, &flags), kTideOk);
  const StationConstituents& k = db.Constituents();
  ASSERT_EQ(k.count, 3);
  EXPECT_EQ(w.squareLaw, 1);  // unit code 2
  EXPECT_EQ(w.valueA, 40);
  EXPECT_EQ(w.valueB, 220);
  EXPECT_FLOAT_EQ(w.minorMean, -0.05f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(k.amplitude[i], major[i][0]);
    EXPECT_FLOAT_EQ(k.minorAmplitude[i], minor[i][0]);
    EXPECT_NEAR(k.phase[i], major[i][1] * M_PI / 180, 1e-6);
    EXPECT_NEAR(k.minorPhase[i], minor[i][1] * M_PI / 180, 1e-6);
  }
  // The minor axis's normalised amplitudes come from its own amplitudes.
  EXPECT_NEAR(w.minorNormalised[0] * w.minorBound, 0.3 * h.factors[0], 1e-6);
}
