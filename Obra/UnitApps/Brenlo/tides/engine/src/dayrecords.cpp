// Day records and the compact tide predictor.
#include "tides/dayrecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ce/bytes.h"
#include "tides/requests.h"

namespace {
// Fills day records with heights, turning points and coefficients, either from a compact station's
// few constants or from the station database's predictions. For a compact station, SpeciesTerms
// condenses the constituents into one amplitude and phase per species at two midnights,
// SpeciesRates turns the second set into daily changes, and CompactHeight interpolates between
// them. ComputeCompactDay samples that curve, and RefineExtreme pins down its highs and lows. The
// record's today and rates are shared working state, so the order in which they are overwritten
// matters. The Fill functions take free slots in a record, which should therefore be reset first.
constexpr double kRad = 0.017453292519943295;
constexpr float kPerMinute = 0.0006944444612599909f;  // 1/1440 in single precision
constexpr float kHourBefore = -0.0416666679084301f;   // -1/24 in single precision
// Marks an unused candidate slot; the store step in ComputeCompactDay stops at the first one.
constexpr int32_t kNoCandidate = 0x7FFF;

CompactTideStation MakeCoefficientStation() {
  CompactTideStation s;
  std::strcpy(s.name, "COEFFICIENT");
  s.coefficientFlag = 1;
  s.amplitude[kN2] = 130;
  s.amplitude[kM2] = 672;
  s.amplitude[kS2] = 235;
  s.phase[kN2] = 123;
  s.phase[kM2] = 142;
  s.phase[kS2] = 182;
  return s;
}

// NaN becomes 0 and other values are limited before the cast, because converting an out-of-range
// double to an integer is undefined in C++.
int16_t Clamp16(double v) {
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Up to four turning-point candidates; more set the record's flag.
struct Candidates {
  int32_t minute[4] = {kNoCandidate, kNoCandidate, kNoCandidate, kNoCandidate};
  int32_t count = 0;
  // The first four candidates are kept in time order. Later ones are dropped, and the drop is
  // recorded only if the caller passes a flag.
  void Add(int32_t m, uint8_t* flag) {
    if (count < 4) {
      minute[count++] = m;
    } else if (flag) {
      *flag = 1;
    }
  }
};

struct DayCoefficient {
  float coefficient = 0;
  int32_t hour = 0, minute = 0;
};

// The day's coefficients from the "COEFFICIENT" station's high waters (at
// most three).
int32_t DayCoefficients(TideDayRecord* record, int32_t day, int32_t month, int32_t year,
                        DayCoefficient out[3]) {
  // The record is borrowed: its station is swapped here and put back before the return, but today
  // and rates are left holding the coefficient station's terms. The caller must compute its own
  // terms afterwards.
  const CompactTideStation* own = record->station;
  record->station = &CoefficientStation();
  SpeciesSet tomorrow;
  SpeciesTerms(*record->station, year, month, day, 0, &record->today);
  SpeciesTerms(*record->station, year, month, day, 24, &tomorrow);
  SpeciesRates(record->today, &tomorrow);
  record->rates = tomorrow;
  Candidates highs;
  int32_t previous = Trunc(CompactHeight(0, record->today, record->rates));
  bool rising = Trunc(CompactHeight(kHourBefore, record->today, record->rates)) < previous;
  for (int32_t i = 1; i <= 25; ++i) {
    int32_t v = Trunc(CompactHeight(float(i * 0.041666666666666664), record->today, record->rates));
    bool nowRising = previous < v;
    // A fall noticed at hour i puts the peak between hours i - 2 and i, so the two-hour scan
    // starts at 60 * i - 120. For i = 7 it covers minutes 300 to 420.
    if (rising && !nowRising) highs.Add(60 * i - 120, nullptr);
    previous = v;
    rising = nowRising;
  }
  int32_t n = std::min(highs.count, 3);
  for (int32_t i = 0; i < n; ++i) {
    int32_t minute = highs.minute[i];
    // The refined height is cut to a tenth as an integer, so a high water of 953 gives coefficient
    // 95.
    out[i].coefficient = float(RefineExtreme(*record, 1, &minute) / 10);
    // A high before midnight has a negative minute. Division and remainder both round towards
    // zero, so -70 becomes hour -1, minute -10, and hour * 60 + minute still restores it.
    out[i].hour = minute / 60;
    out[i].minute = minute % 60;
  }
  record->station = own;
  return n;
}

void Update(int16_t v, int16_t* maximum, int16_t* minimum) {
  *maximum = std::max(*maximum, v);
  *minimum = std::min(*minimum, v);
}
}  // namespace

// Built once on first use and kept for the life of the program, so a record's station pointer may
// refer to it.
const CompactTideStation& CoefficientStation() {
  static const CompactTideStation station = MakeCoefficientStation();
  return station;
}

// The layout is a 51-byte name, a flag byte, the mean level at 52, ten amplitudes from 54 and ten
// phases from 74, which ends at byte 94. A shorter block leaves the output untouched.
bool ReadCompactTideStation(const uint8_t* bytes, uint32_t length, CompactTideStation* out) {
  if (length < 94) return false;
  std::memcpy(out->name, bytes, 51);
  out->name[50] = 0;
  out->coefficientFlag = bytes[51];
  out->meanLevel = static_cast<int16_t>(ce::get_le16(bytes + 52));
  for (int i = 0; i < 10; ++i) {
    out->amplitude[i] = static_cast<int16_t>(ce::get_le16(bytes + 54 + 2 * i));
    out->phase[i] = static_cast<int16_t>(ce::get_le16(bytes + 74 + 2 * i));
  }
  return true;
}

void ResetCurrentDayRecord(CurrentDayRecord* record) { *record = CurrentDayRecord(); }

void ResetTideDayRecord(TideDayRecord* r) {
  r->maximum = -1000;
  r->minimum = 1000;
  // No calendar day is -1, so the next CompactHeightAt call recomputes the day.
  r->cachedDay = -1;
  r->cachedHour = r->cachedMinute = -1;
  r->computed[0] = r->computed[1] = 0;
  r->coefficientStation = r->station ? r->station->coefficientFlag : 0;
  if (r->station) {
    std::memcpy(r->name, r->station->name, 51);
    r->name[51] = 0;
  } else if (r->stationNumber < 0) {
    r->name[0] = 0;
  }
  if (r->hasArrays) {
    // Clearing valid is enough to free a slot, since the fill code tests only that flag.
    for (int i = 0; i < 2; ++i) r->high[i].valid = r->low[i].valid = 0;
  }
}

// The day number is 0 on 1 January 1980 and 60 on 1 March 1980, with January and February counted
// as the end of the year before. The day is simply added, so callers may pass day - 1 or day + 1
// across a month's end. Hour 24 moves the longitudes on by one whole day.
void SpeciesTerms(const CompactTideStation& st, int32_t year, int32_t month, int32_t day,
                  int32_t hour, SpeciesSet* out) {
  static const int32_t offsets[12] = {722830, 722799, 723136, 723105, 723075, 723044,
                                      723014, 722983, 722952, 722922, 722891, 722861};
  int32_t m = std::clamp(month, 1, 12);
  int32_t a = m <= 2 ? 1 : 0;
  double dn = hour / 24 + std::trunc(1461.0 * (year - a) / 4) + day - offsets[m - 1];
  double s = 78.16 + 13.17639673 * dn, h = 279.82 + 0.98564734 * dn;
  double p = 349.5 + 0.11140408 * dn, n = 208.1 + 0.05295392 * dn, t = 15.0 * hour;
  // Each term borrows the amplitude and phase lag of the constituent named by "of", scaled by
  // factor. With an S2 amplitude of 235, the 0.27027 term contributes about 63.5. A negative
  // factor reverses the term.
  struct Term {
    int32_t species;
    double v;
    double factor;
    int32_t of;
  } terms[] = {
      {0, h, 1, kSa},
      {1, t + h + 90, 1, kK1},
      {1, t + h + n + 90, 0.13513513513513511, kK1},
      {1, t - 2 * s + h - 90, 1, kO1},
      {1, t - 2 * s + h - n - 90, 0.18867924528301888, kO1},
      {1, t - 3 * s + h + p - 90, 1, kQ1},
      {1, t - h + 90, -0.3333333333333333, kK1},
      {2, 2 * t - 2 * s + 2 * h, 1, kM2},
      {2, 2 * t - 2 * s + 2 * h - n, -0.037037037037037035, kM2},
      {2, 2 * t - s + 2 * h - p, -0.02857142857142857, kM2},
      {2, 2 * t - 3 * s + 2 * h + p, 1, kN2},
      {2, 2 * t - 4 * s + 2 * h + 2 * p, 0.13157894736842105, kN2},
      {2, 2 * t - 3 * s + 4 * h - p, 0.18867924528301888, kN2},
      {2, 2 * t - 4 * s + 4 * h, 0.15873015873015872, kN2},
      {2, 2 * t, 1, kS2},
      {2, 2 * t + 2 * h, 0.27027027027027023, kS2},
      {2, 2 * t + 2 * h + n, 0.08333333333333333, kS2},
      {2, 2 * t - h - 283, 0.058823529411764705, kS2},
      {4, 4 * t - 5 * s + 4 * h + p, 1, kMN4},
      {4, 4 * t - 4 * s + 4 * h, 1, kM4},
      {4, 4 * t - 2 * s + 2 * h, 1, kMS4},
  };
  // Terms of one species are added as vectors, which lets a single amplitude and phase stand for
  // them all at this midnight.
  double c[5] = {}, sn[5] = {};
  for (const Term& term : terms) {
    double amplitude = term.factor * st.amplitude[term.of];
    double angle = (term.v - st.phase[term.of]) * kRad;
    c[term.species] += amplitude * std::cos(angle);
    sn[term.species] += amplitude * std::sin(angle);
  }
  for (int i = 0; i < 5; ++i) {
    out->amplitude[i] = std::sqrt(sn[i] * sn[i] + c[i] * c[i]);
    out->phase[i] = sn[i] == 0 ? 0 : std::atan2(sn[i], c[i]);
  }
  out->amplitude[3] = out->phase[3] = 0;  // no third-diurnal species
}

// Overwrites tomorrow's absolute terms with the change over one day, so a caller that still needs
// them must copy them first. Phase changes take the short way round: from 3.0 to -3.0 is -6.0,
// which becomes about 0.283.
void SpeciesRates(const SpeciesSet& today, SpeciesSet* tomorrow) {
  for (int i = 0; i < 5; ++i) {
    tomorrow->amplitude[i] -= today.amplitude[i];
    double d = tomorrow->phase[i] - today.phase[i];
    if (d < -M_PI) d += 6.283185307179586;
    if (d > M_PI) d -= 6.283185307179586;
    tomorrow->phase[i] = d;
  }
}

// Here t is in days from the midnight of today's terms. Species i turns i times a day plus its
// phase rate, so t = 0 gives today's terms and t = 1 gives tomorrow's. The mean level is not
// included.
double CompactHeight(float t, const SpeciesSet& today, const SpeciesSet& rates) {
  double sum = 0;
  for (int i = 0; i < 5; ++i) {
    sum += (today.amplitude[i] + t * rates.amplitude[i]) *
           std::cos((2 * M_PI * i + rates.phase[i]) * t + today.phase[i]);
  }
  return sum;
}

// Tries every minute from *minute to 120 minutes later, in tenths of a unit. Among equal values a
// high keeps the last minute and a low the first. The minute found replaces the input, and the
// height is returned in whole units.
int16_t RefineExtreme(const TideDayRecord& record, int32_t high, int32_t* minute) {
  int32_t best = high ? -65535 : 65535, at = *minute;
  for (int32_t m = *minute; m <= *minute + 120; ++m) {
    float t = static_cast<float>(m) * kPerMinute;
    int32_t v = Trunc(10 * CompactHeight(t, record.today, record.rates));
    if (high ? v >= best : v < best) {
      best = v;
      at = m;
    }
  }
  *minute = at;
  return static_cast<int16_t>(best / 10);
}

void ComputeCompactDay(TideDayRecord* r, int32_t day, int32_t month, int32_t year) {
  if (!r->station) return;
  const CompactTideStation& st = *r->station;
  DayCoefficient coefficients[3];
  int32_t coefficientCount = 0, previous = 0;
  if (r->hasArrays && st.coefficientFlag) {
    // Both calls overwrite today and rates, so they come before this station's own terms. The day
    // before is needed only for its last coefficient, against which the first trend is measured.
    int32_t n = DayCoefficients(r, day - 1, month, year, coefficients);
    if (n > 0) previous = Trunc(coefficients[n - 1].coefficient);
    coefficientCount = DayCoefficients(r, day, month, year, coefficients);
  }
  Candidates highs, lows;
  r->cachedDay = day;
  r->cachedMonth = month;
  r->cachedYear = year;
  r->cachedHour = r->cachedMinute = -1;
  SpeciesSet tomorrow;
  SpeciesTerms(st, year, month, day, 0, &r->today);
  SpeciesTerms(st, year, month, day, 24, &tomorrow);
  const int32_t z = 10 * st.meanLevel;  // mm
  if (r->hasArrays) {
    // SpeciesRates destroys the absolute terms in tomorrow, and the second day starts from them.
    const SpeciesSet nextMidnight = tomorrow;
    SpeciesRates(r->today, &tomorrow);
    r->rates = tomorrow;
    r->heights[0] = Clamp16(Trunc(CompactHeight(0, r->today, r->rates)) + double(z));
    r->maximum = r->minimum = r->heights[0];
    r->turningPoints = 0;
    bool rising = z + Trunc(CompactHeight(kHourBefore, r->today, r->rates)) < r->heights[0];
    for (int32_t t = 15; t <= 1440; t += 15) {
      int16_t v =
          Clamp16(Trunc(CompactHeight(float(t) * kPerMinute, r->today, r->rates)) + double(z));
      r->heights[t / 15] = v;
      Update(v, &r->maximum, &r->minimum);
      if (t % 60 != 0) continue;
      bool nowRising = r->heights[t / 15 - 1] < v;
      // The direction is checked on full hours, using the quarter hour just before. A change seen
      // at t = 420 gives a scan from minute 300 to 420.
      if (nowRising != rising) (nowRising ? lows : highs).Add(t - 120, &r->turningPoints);
      rising = nowRising;
    }
    // The height at 25 hours shows whether the curve turns around the closing midnight. The scan
    // from 1335 runs to 1455, and a turn at 1440 or later is then rejected as the next day's.
    int32_t after = Trunc(CompactHeight(1.0416666f, r->today, r->rates)) + z;
    bool nowRising = r->heights[96] < after;
    if (nowRising != rising) (nowRising ? lows : highs).Add(1335, &r->turningPoints);
    auto store = [&](const Candidates& c, int32_t high, TideDayEntry entries[2]) {
      int32_t stored = 0;
      for (int32_t i = 0; i < 4 && c.minute[i] != kNoCandidate && stored < 2; ++i) {
        int32_t minute = c.minute[i];
        int16_t g = RefineExtreme(*r, high, &minute);
        // An extreme refined to a minute outside the day takes no slot, so a later candidate can
        // still use it.
        if (minute < 0 || minute >= 1440) continue;
        TideDayEntry& e = entries[stored++];
        // The mean level is in centimetres and the refined height in millimetres; the entry is in
        // metres.
        e.height = static_cast<float>(st.meanLevel * 0.01 + g * 0.001);
        e.hour = int16_t(minute / 60);
        e.minute = int16_t(minute % 60);
        e.reserved = 0;
        e.valid = 1;
      }
      if (stored == 2) r->turningPoints = 1;
    };
    store(highs, 1, r->high);
    store(lows, 0, r->low);
    // The second day continues the heights; the day's own terms are kept
    // for heights asked of this day afterwards.
    const SpeciesSet dayTerms = r->today, dayRates = r->rates;
    SpeciesSet second;
    SpeciesTerms(st, year, month, day + 1, 24, &second);
    r->today = nextMidnight;
    SpeciesRates(r->today, &second);
    r->rates = second;
    // Index 96 already holds the midnight between the two days, so this part fills 97 to 191.
    for (int32_t t = 15; t <= 1425; t += 15) {
      int16_t v =
          Clamp16(Trunc(CompactHeight(float(t) * kPerMinute, r->today, r->rates)) + double(z));
      r->heights[96 + t / 15] = v;
      Update(v, &r->maximum, &r->minimum);
    }
    r->today = dayTerms;
    r->rates = dayRates;
    if (r->coefficientStation) {
      for (int32_t i = 0; i < 2; ++i) {
        if (!r->high[i].valid) continue;
        int32_t when = r->high[i].hour * 60 + r->high[i].minute, nearest = 1440, f = -1;
        for (int32_t k = 0; k < coefficientCount; ++k) {
          int32_t at = coefficients[k].hour * 60 + coefficients[k].minute;
          // A negative time belongs to the previous day's high water and can't be matched here.
          if (at < 0) continue;
          if (std::abs(at - when) < nearest) {
            nearest = std::abs(at - when);
            f = Trunc(coefficients[k].coefficient);
          }
        }
        if (f < 0) continue;
        r->coefficient[i].coefficient = int16_t(f);
        // The trend compares with the coefficient before: 95 followed by 101 gives 1, a drop gives
        // -1, and no change gives 0.
        r->coefficient[i].trend = int8_t(previous < f ? 1 : previous > f ? -1 : 0);
        previous = f;
      }
    }
  } else {
    // Without arrays, the terms and rates are still prepared, which is all that CompactHeightAt
    // needs.
    SpeciesRates(r->today, &tomorrow);
    r->rates = tomorrow;
  }
  r->computed[0] = r->computed[1] = 1;
}

float CompactHeightAt(TideDayRecord* r, int32_t day, int32_t month, int32_t year, int32_t hour,
                      int32_t minute, int32_t second) {
  // With no station the result is 100.0, the same value TideHeightAt returns when a prediction
  // fails.
  if (!r->station) return 100.0f;
  if (day != r->cachedDay || month != r->cachedMonth || year != r->cachedYear)
    ComputeCompactDay(r, day, month, year);
  if (hour != r->cachedHour || minute != r->cachedMinute) {
    float t = static_cast<float>((hour * 3600 + minute * 60 + second) * (1.0 / 86400));
    r->cachedHeight = static_cast<float>(r->station->meanLevel * 0.01 +
                                         CompactHeight(t, r->today, r->rates) * 0.001);
    r->cachedHour = hour;
    r->cachedMinute = minute;
  }
  return r->cachedHeight;
}

int32_t FillTideSeries(TideDayRecord* r, TideStationDb* db, int32_t station, uint32_t date) {
  PredictionSample samples[193];
  if (PredictTideSeries(db, station, date, 0, 48, 5, samples) != kTideOk) return 1;
  for (int32_t i = 0; i < 192; ++i) {
    // Metres become whole millimetres, cut towards zero and limited to 16 bits: 1.25 gives 1250.
    r->heights[i] = Clamp16(std::trunc(double(samples[i].value) * 1000));
    Update(r->heights[i], &r->maximum, &r->minimum);
  }
  return 0;
}

float TideHeightAt(TideStationDb* db, int32_t station, uint32_t date, int32_t time) {
  PredictionSample sample;
  return PredictTideAt(db, station, date, time, &sample) == kTideOk ? sample.value : 100.0f;
}

int32_t FillTideEvents(TideDayRecord* r, TideStationDb* db, int32_t station, uint32_t date) {
  PredictionSample five[5];
  if (PredictTideDay(db, station, date, five) != kTideOk) return 1;
  for (const PredictionSample& p : five) {
    // Kinds 0 and 1 are high and low water; anything else, such as the 6 that TideDayEvents
    // writes, is no event of this day.
    if (p.kind > 1) continue;
    TideDayEntry* entries = p.kind == 0 ? r->high : r->low;
    for (int i = 0; i < 2; ++i) {
      if (entries[i].valid) continue;
      entries[i].height = p.value;
      // The moment is packed as hours, minutes and seconds: 134500 gives hour 13 and minute 45. If
      // both slots are taken, the event is dropped.
      entries[i].hour = int16_t(p.moment / 10000);
      entries[i].minute = int16_t(p.moment % 10000 / 100);
      entries[i].valid = 1;
      break;
    }
  }
  return 0;
}

int32_t FillCurrentEvents(CurrentDayRecord* r, TideStationDb* db, int32_t station, uint32_t date) {
  CurrentEvent eleven[11];
  // Kind 8 matches neither branch below, so entries the prediction doesn't fill are ignored.
  for (CurrentEvent& e : eleven) e.kind = 8;
  if (PredictCurrentDay(db, station, date, eleven) != kTideOk) return 1;
  for (const CurrentEvent& e : eleven) {
    int16_t hour = int16_t(e.moment / 10000), minute = int16_t(e.moment % 10000 / 100);
    if (e.kind <= 1) {
      CurrentDayMaximum* list = e.kind == 0 ? r->flood : r->ebb;
      for (int i = 0; i < 2; ++i) {
        if (list[i].used) continue;
        list[i] = {e.speed, hour, minute, 0, Clamp16(std::trunc(double(e.direction))), 1};
        break;
      }
    } else if (e.kind <= 3) {
      CurrentDaySlack* list = e.kind == 2 ? r->beforeFlood : r->beforeEbb;
      for (int i = 0; i < 2; ++i) {
        if (list[i].used) continue;
        list[i] = {hour, minute, 1};
        break;
      }
    }
  }
  return 0;
}

int32_t FillCurrentSeries(CurrentDayRecord* r, TideStationDb* db, int32_t station, uint32_t date) {
  CurrentEvent samples[193];
  if (PredictCurrentSeries(db, station, date, 0, 48, 5, samples) != kTideOk) return 1;
  for (int32_t i = 0; i < 192; ++i) {
    // Adding half a hundredth before the cut rounds to the nearest: 0.857 becomes 0.862 and is
    // stored as 86. The sign for kind 5 is applied afterwards, so that negative speeds round by
    // magnitude too.
    double speed = double(samples[i].speed) + 0.005;
    if (samples[i].kind == 5) speed = -speed;
    r->speeds[i] = Clamp16(std::trunc(speed * 100));
    r->directions[i] = Clamp16(std::trunc(double(samples[i].direction)));
    Update(r->speeds[i], &r->maximum, &r->minimum);
  }
  return 0;
}
