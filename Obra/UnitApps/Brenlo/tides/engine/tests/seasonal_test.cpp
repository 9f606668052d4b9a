// Stations described by seasonal parameters, hand-built in the station
// file's layouts (no public data of this kind exists).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tides/astronomy.h"
#include "tides/lunar.h"
#include "tides/seasonal.h"
#include "tides/tidetime.h"
#include "tidetest/stationwriter.h"

using tidetest::Bytes;

namespace {

// Type 128 data: P0, four (A, B) pairs, C1..C4 and, when given, twelve D.
Bytes Type128(float p0, const float a[4], const float b[4], const std::vector<float>& d) {
  Bytes data(16, 0);
  for (int i = 0; i < 4; ++i) tidetest::PutFloat(data, tidetest::AbsentFloat());  // datums
  tidetest::PutFloat(data, p0);
  for (int k = 0; k < 4; ++k) {
    tidetest::PutFloat(data, a[k]);
    tidetest::PutFloat(data, b[k]);
  }
  for (int k = 0; k < 4; ++k) tidetest::PutFloat(data, 0);
  for (float v : d) tidetest::PutFloat(data, v);
  return data;
}

struct Station {
  BufferStationFile file{Bytes()};
  TideStationDb db;
  SeasonalStation s;
  SeasonalDayContext context;

  Station(uint16_t flags, const Bytes& data) : file(Build(flags, data)) {
    db.Reset();
    EXPECT_EQ(db.Open(&file), kTideOk);
    db.SetStationFilter(kKindTide, kAllStations);
    uint16_t id = 0;
    EXPECT_EQ(db.GetDataSetId(13, &id), kTideOk);
    uint32_t offset = 0;
    EXPECT_EQ(db.GetStationConstantsOffset(1, id, &offset), kTideOk);
    ConstantsEntry e;
    EXPECT_EQ(db.GetConstantsEntry(id, offset, &e), kTideOk);
    s.db = &db;
    uint16_t length = e.dataLength, f = e.flags;
    EXPECT_EQ(LoadSeasonalStation(&s, id, offset, 0, &length, &f), kTideOk);
    s.context = &context;
  }
  static Bytes Build(uint16_t flags, const Bytes& data) {
    tidetest::ConstituentTableSpec table;  // empty table: block 0 only
    table.firstYear = 2000;
    return tidetest::BuildNavBlu({{"Seasonal", 50, 1, 17, 0, 0, 0, flags, data}}, table);
  }
  double ValueAt(uint32_t date, int32_t time) {
    int32_t t;
    EXPECT_EQ(PackedToEngineSeconds(0, date, time, &t), 0);
    double v = 0;
    EXPECT_TRUE(TideSucceeded(SeasonalValueAt(t, &s, &v)));
    return v;
  }
};

// The model's value for one lunar semidiurnal group of amplitude b1 and
// phase a1 over a level, evaluated here in double precision from the group
// terms of the day and the next (whole-degree phase angles as the model).
double Independent(uint32_t date, int32_t time, double level, double a1, double b1) {
  GroupTerms today, tomorrow;
  ComputeGroupTerms(date, &today);
  int32_t t;
  PackedToEngineSeconds(0, date, time, &t);
  uint32_t next;
  int32_t nextTime;
  EngineSecondsToPacked(0, &next, &nextTime, t + 86400);
  ComputeGroupTerms(next, &tomorrow);
  double hours = time / 10000 + (time / 100 % 100) / 60.0 + (time % 100) / 3600.0;
  double d = today.Argument(0) - tomorrow.Argument(0);
  while (d <= 600) d += 360;
  auto round = [](double x) {
    double r = std::fmod(std::trunc(x + 0.5), 360.0);
    return r < 0 ? r + 360 : r;
  };
  double theta = round(round(today.Argument(0) + a1) - d / 24 * hours) * M_PI / 180;
  double f = today.Factor(0) + (tomorrow.Factor(0) - today.Factor(0)) / 24 * hours;
  return level + b1 * f * std::cos(theta);
}
}  // namespace

TEST(SeasonalStation, ValueFollowsTheModelAndTheMonthlyMeanLevel) {
  const float a[4] = {10, 0, 0, 0}, b[4] = {1.0f, 0, 0, 0};
  std::vector<float> d = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  Station st(0x80, Type128(0.5f, a, b, d));
  EXPECT_EQ(st.s.listFlags & 0x2000, 0x2000);  // a D list in a type 128 record
  for (int32_t time : {0, 31500, 120000, 201500, 234500}) {
    SCOPED_TRACE(time);
    EXPECT_NEAR(st.ValueAt(150116, time), Independent(150116, time, 1.5, 10, 1.0), 0.02);
  }
  // The mean level's list switches on the 1st: February's is 1 higher.
  double january = st.ValueAt(310116, 235900), february = st.ValueAt(10216, 100);
  EXPECT_NEAR(february - january, 1.0, 0.1);
  EXPECT_EQ(st.context.date, 10216u);  // rebuilt for the new date

  // A type 128 record of 88 bytes has no D list.
  Station shortOne(0x80, Type128(0.5f, a, b, {}));
  EXPECT_EQ(shortOne.s.listFlags & 0x2000, 0);
  EXPECT_EQ(shortOne.s.d[0], 0);

  // An absent amplitude fails the day; an absent phase of a zero group does not.
  const float absentB[4] = {tidetest::AbsentFloat(), 0, 0, 0};
  Station broken(0x80, Type128(0.5f, a, absentB, d));
  int32_t t;
  PackedToEngineSeconds(0, 150116, 0, &t);
  double v;
  EXPECT_EQ(SeasonalValueAt(t, &broken.s, &v), kTideBadTabulatedEntry);
  const float absentA[4] = {10, tidetest::AbsentFloat(), 0, 0};
  Station fine(0x80, Type128(0.5f, absentA, b, d));
  EXPECT_TRUE(TideSucceeded(SeasonalValueAt(t, &fine.s, &v)));

  std::vector<PredictionSample> series(200);
  ASSERT_EQ(SeasonalSeries(&st.s, 1, 150116, 0, 48, 5, series.data()), kTideOk);
  EXPECT_EQ(series[191].moment, 234500);
  EXPECT_EQ(series[192].kind, 6);
}

TEST(SeasonalStation, SpringNeapEntryFollowsTheDaysToTheNearestSyzygy) {
  const float table[10] = {0, 100, 0, 1, 2, 3, 4, 5, 6, 7};
  double jd;
  LunarPhaseTime(1400, kNewMoon, &jd);
  int32_t newMoon;
  JulianDayToUnix(jd, &newMoon);
  struct Case {
    int32_t offset;
    float expected;
  } cases[] = {
      {3600, 1},                     // an hour after: 1 day up, entry 3
      {-3600, 1},                    // an hour before: 1 day to go
      {2 * 86400 + 60, 3},           // two days and a minute: 3 days counted upward
      {int32_t(7.38 * 86400), 100},  // at the first quarter: 8 days from both
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    uint32_t date;
    int32_t time;
    ASSERT_EQ(EngineSecondsToPacked(0, &date, &time, newMoon + c.offset), 0);
    float out = -1;
    ASSERT_EQ(SpringNeapLevel(0, date, time, table, &out), kTideOk);
    EXPECT_EQ(out, c.expected);
  }
  float withAbsent[10] = {0, tidetest::AbsentFloat(), 0, 1, 2, 3, 4, 5, 6, 7};
  uint32_t date;
  int32_t time;
  EngineSecondsToPacked(0, &date, &time, newMoon + int32_t(7.38 * 86400));
  float out;
  EXPECT_EQ(SpringNeapLevel(0, date, time, withAbsent, &out), kTideBadTabulatedEntry);

  uint32_t requestDate = 10200;
  int32_t requestTime = 0;
  EXPECT_EQ(CheckRequestDate(nullptr, &requestDate, &requestTime, nullptr, nullptr), kTideOk);
  requestDate = 310100;
  EXPECT_EQ(CheckRequestDate(nullptr, &requestDate, &requestTime, nullptr, nullptr), 0x1001001Eu);
}

TEST(SeasonalStation, MonthlyListsOfAType144Record) {
  // Groups: P0 (1), A1 list of 12, B1 list of 12, then single zero values,
  // C1..C4 single, D single.
  Bytes data(16, 0);
  for (int i = 0; i < 4; ++i) tidetest::PutFloat(data, 0);
  auto group = [&](const std::vector<float>& values) {
    data.push_back(uint8_t(values.size()));
    for (float v : values) tidetest::PutFloat(data, v);
  };
  group({0.5f});
  std::vector<float> phases(12, 10.0f), amplitudes(12, 1.0f);
  amplitudes[2] = 3.0f;  // March
  group(phases);
  group(amplitudes);
  for (int i = 0; i < 6; ++i) group({0});
  for (int i = 0; i < 4; ++i) group({0});
  group({1});
  Station st(0x90, data);
  EXPECT_EQ(st.s.listFlags, 0x0006);
  EXPECT_EQ(st.s.b[2][0], 3.0f);
  EXPECT_NEAR(st.ValueAt(150316, 120000), Independent(150316, 120000, 1.5, 10, 3.0), 0.05);
  EXPECT_NEAR(st.ValueAt(150416, 120000), Independent(150416, 120000, 1.5, 10, 1.0), 0.02);
}
