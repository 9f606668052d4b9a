// High and low waters of seasonal stations and the predictions of their
// subordinates, over hand-built station records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tides/requests.h"
#include "tides/seasonal.h"
#include "tides/tidetime.h"
#include "tidetest/stationwriter.h"

using tidetest::Bytes;

namespace {

const float kAbsent = tidetest::AbsentFloat();

struct Db {
  tidetest::OpenedStationFile opened;
  TideStationDb& db = opened.db;
  explicit Db(const std::vector<tidetest::StationSpec>& stations)
      : opened(tidetest::BuildSeasonalNavBlu(stations)) {
    EXPECT_EQ(opened.opened, kTideOk);
  }
};

int32_t Seconds(int32_t packed) { return PackedTimeToSeconds(packed); }

// The reference's high and low waters of the day, kinds 0 and 1 only.
std::vector<PredictionSample> Events(TideStationDb* db, int32_t station, uint32_t date) {
  PredictionSample five[5];
  EXPECT_EQ(PredictTideDay(db, station, date, five), kTideOk);
  std::vector<PredictionSample> out;
  for (const PredictionSample& p : five) {
    if (p.kind <= 1) out.push_back(p);
  }
  return out;
}
}  // namespace

TEST(SeasonalEvents, TimeDifferencesFollowTheTimeOfDay) {
  // T1 = 00:00 and T2 = 06:00 with D1 = 600 s and D2 = 1200 s: every high
  // water halfway between the standard times moves by 900 s.
  SeasonalStation s;
  const float t[8] = {0, 21600, kAbsent, kAbsent, 600, 1200, kAbsent, kAbsent};
  for (int i = 0; i < 8; ++i) s.t[i] = t[i];
  struct Case {
    int32_t time, expected;
    uint32_t status;
  } cases[] = {
      {30000, 31500, kTideOk},   {90000, 91500, kTideOk},   {150000, 151500, kTideOk},
      {210000, 211500, kTideOk}, {-30000, -24500, kTideOk},  // 21:00 the day before
      {270000, 271500, kTideOk},                             // 03:00 the day after
      {0, 1000, kTideOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    PredictionSample p;
    p.kind = 0;
    p.moment = c.time;
    EXPECT_EQ(InterpolateTimeDifference(&s, &p, true), c.status);
    EXPECT_EQ(p.moment, c.expected);
    EXPECT_EQ(p.kind, 0);
  }
  PredictionSample low;
  low.kind = 1;
  low.moment = 30000;
  EXPECT_EQ(InterpolateTimeDifference(&s, &low, false), kTideOk);
  EXPECT_EQ(low.kind, 6);  // no low-water differences
  EXPECT_EQ(low.moment, 30000);
}

TEST(SeasonalEvents, DayEventsCollapseSameKindTurningPoints) {
  // A strong quarter-diurnal term gives two low waters less than two hours
  // apart with a small rise between them.
  Db d({{"Double low", 50, 1, 17, 0, 0, 0, 0x80, tidetest::SemidiurnalSeasonalData(0.27f, 10)}});
  std::vector<PredictionSample> events = Events(&d.db, 1, 150316);
  ASSERT_GE(events.size(), 3u);

  // Minute-by-minute values of the model over the day and its margins.
  d.db.SetKindFilter(kKindTide);
  SeasonalStation st;
  SeasonalDayContext context;
  st.db = &d.db;
  uint16_t id, length, flags;
  uint32_t offset;
  ConstantsEntry e;
  ASSERT_EQ(d.db.GetDataSetId(13, &id), kTideOk);
  ASSERT_EQ(d.db.GetStationConstantsOffset(1, id, &offset), kTideOk);
  ASSERT_EQ(d.db.GetConstantsEntry(id, offset, &e), kTideOk);
  length = e.dataLength;
  flags = e.flags;
  ASSERT_EQ(LoadSeasonalStation(&st, id, offset, 0, &length, &flags), kTideOk);
  ASSERT_EQ(BuildSeasonalDayContext(&st, 150316, 0, &context), kTideOk);
  int32_t m;
  ASSERT_EQ(PackedToEngineSeconds(0, 150316, 0, &m), 0);
  std::vector<double> v;
  for (int32_t minute = -360; minute <= 1440 + 360; ++minute) {
    double x;
    ASSERT_TRUE(TideSucceeded(SeasonalValueAt(m + 60 * minute, &st, &x)));
    v.push_back(x);
  }
  auto at = [&](int32_t minute) { return v[size_t(minute + 360)]; };
  int lows = 0;
  for (int32_t minute = 1; minute < 1440; ++minute) {
    lows += at(minute) < at(minute - 1) && at(minute) <= at(minute + 1);
  }
  int listedLows = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const PredictionSample& p = events[i];
    listedLows += p.kind == 1;
    if (i > 0) {
      EXPECT_NE(p.kind, events[i - 1].kind);  // never two of one kind in a row
    }
    // The slot holds the most extreme value within three hours.
    int32_t minute = Seconds(p.moment) / 60;
    double extreme = at(minute);
    for (int32_t k = minute - 180; k <= minute + 180; ++k)
      extreme = p.kind == 0 ? std::max(extreme, at(k)) : std::min(extreme, at(k));
    EXPECT_NEAR(p.value, extreme, 1e-4);
    EXPECT_GE(p.moment, 0);
    EXPECT_LE(p.moment, 235959);
  }
  EXPECT_GT(lows, listedLows);  // the double lows were there, and collapsed
}

TEST(SeasonalEvents, SubordinateEventsAreTheReferencesCorrected) {
  const float differences[8] = {kAbsent, kAbsent, kAbsent, kAbsent, 30, kAbsent, -20, kAbsent};
  const float full[4] = {0.2f, 0.1f, -0.1f, -0.2f};
  const float twoOnly[4] = {0.2f, kAbsent, kAbsent, -0.2f};
  const float noLow[4] = {0.2f, 0.1f, kAbsent, kAbsent};
  Db d({{"Reference", 50, 1, 17, 0, 0, 0, 0x80, tidetest::SemidiurnalSeasonalData(0, 0)},
        {"Full", 50.1, 1, 17, 1, 0, 0, 0x80, tidetest::SeasonalSubordinateData(differences, full)},
        {"Two only", 50.2, 1, 17, 1, 0, 0, 0x80,
         tidetest::SeasonalSubordinateData(differences, twoOnly)},
        {"No low", 50.3, 1, 17, 1, 0, 0, 0x80,
         tidetest::SeasonalSubordinateData(differences, noLow)}});
  const uint32_t date = 150316;
  std::vector<PredictionSample> reference = Events(&d.db, 1, date);
  ASSERT_GE(reference.size(), 3u);

  struct Case {
    int32_t station;
    float (*line)(float h, bool high);
    bool lows;
  } cases[] = {
      // h + Cb + (Ca - Cb) / (Pa - Pb) (h - Pb)
      {2,
       [](float h, bool high) {
         return high ? h + 0.1f + 0.25f * (h - 0.6f) : h - 0.2f + 0.25f * (h + 1.0f);
       },
       true},
      // Only C1 and C4: one line through (P1, C1) and (P4, C4) for both kinds.
      {3, [](float h, bool) { return 1.2f * h; }, true},
      {4, [](float h, bool) { return h + 0.1f + 0.25f * (h - 0.6f); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    PredictionSample five[5];
    ASSERT_EQ(PredictTideDay(&d.db, c.station, date, five), kTideOk);
    int matched = 0;
    for (const PredictionSample& r : reference) {
      int32_t shifted = Seconds(r.moment) + (r.kind == 0 ? 1800 : -1200);
      if (shifted < 0 || shifted >= 86400) continue;
      if (r.kind == 1 && !c.lows) continue;
      for (const PredictionSample& p : five) {
        if (p.kind != r.kind || Seconds(p.moment) != shifted) continue;
        EXPECT_NEAR(p.value, c.line(r.value, r.kind == 0), 1e-5);
        ++matched;
      }
    }
    int listed = 0;
    for (const PredictionSample& p : five) listed += p.kind <= 1;
    EXPECT_EQ(matched, listed);
    EXPECT_GE(matched, c.lows ? 3 : 1);
    if (!c.lows) {
      for (const PredictionSample& p : five) EXPECT_NE(p.kind, 1);
    }
  }

  // Between events the height is stretched: at a corrected high or low
  // water it is that event's corrected height.
  PredictionSample five[5];
  ASSERT_EQ(PredictTideDay(&d.db, 2, date, five), kTideOk);
  int checked = 0;
  for (const PredictionSample& p : five) {
    if (p.kind > 1) continue;
    PredictionSample at;
    ASSERT_EQ(PredictTideAt(&d.db, 2, date, p.moment, &at), kTideOk);
    EXPECT_NEAR(at.value, p.value, 2e-3);
    EXPECT_EQ(at.kind, at.value >= 0 ? 2 : 3);
    ++checked;
  }
  EXPECT_GE(checked, 3);
  // A series walks the same values as single requests.
  std::vector<PredictionSample> series(140);
  for (PredictionSample& p : series) p.kind = 9;
  ASSERT_EQ(PredictTideSeries(&d.db, 2, date, 0, 48, 7, series.data()), kTideOk);
  EXPECT_NE(series[136].kind, 9);
  EXPECT_EQ(series[137].kind, 9);  // 48 x 20 / 7 = 137, never more
  for (int i = 0; i < 137; i += 17) {
    SCOPED_TRACE(i);
    PredictionSample one;
    int32_t seconds = i * 7 * 180;
    ASSERT_EQ(PredictTideAt(&d.db, 2, seconds < 86400 ? date : 160316,
                            SecondsToPackedTime(seconds % 86400), &one),
              kTideOk);
    EXPECT_NEAR(series[size_t(i)].value, one.value, 1e-4);
    EXPECT_EQ(series[size_t(i)].moment, SecondsToPackedTime(seconds % 86400));
  }
  // Without low-water corrections a height between events cannot be made.
  PredictionSample missing;
  EXPECT_EQ(PredictTideAt(&d.db, 4, date, 120000, &missing), kTideBadTabulatedEntry);
  EXPECT_EQ(PredictTideSeries(&d.db, 4, date, 0, 24, 5, series.data()), kTideBadTabulatedEntry);
}

TEST(SeasonalEvents, AFlatModelEndsItsSearch) {
  // No amplitude at all (B1 at data offset 40 zeroed): the slope never
  // turns, and the search stops with a status instead of running for ever.
  Bytes zero = tidetest::SemidiurnalSeasonalData(0, 0);
  zero[40] = zero[41] = zero[42] = zero[43] = 0;
  Db f({{"Flat", 50, 1, 17, 0, 0, 0, 0x80, zero}});
  PredictionSample five[5];
  EXPECT_EQ(PredictTideDay(&f.db, 1, 150316, five), kTideTooManyForTable);
  for (const PredictionSample& p : five) EXPECT_EQ(p.kind, 6);
}
