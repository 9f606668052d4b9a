// The seasonal four-group model and its loaders.
#include "tides/seasonal.h"

#include <cmath>
#include <cstring>

#include "ce/bytes.h"
#include "tides/lunar.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
// Station floats are decoded through this helper and not read by a cast, so offsets into the
// buffer need no float alignment.
float MemFloat(const uint8_t* p) { return DecodeStationFloat(p); }
bool Absent(float f) { return IsAbsent(&f) != 0; }
// An absent marker is returned unscaled; multiplying it would give a number that later Absent
// tests might not recognise.
float Scaled(float v, double factor) { return Absent(v) ? v : static_cast<float>(v * factor); }
// Minutes become seconds, with the absent marker again passed through untouched.
float Minutes(float v) { return Absent(v) ? v : v * 60; }
float AbsentAsZero(float v) { return Absent(v) ? 0.0f : v; }

// Gives a whole degree from 0 up to but not including 360. The truncation is towards zero, so
// 725.6 becomes 726 and then 6, while -10.2 becomes -9 and then 351.
float RoundDegrees4(double x) {
  double n = std::trunc(x + 0.5);
  float r = static_cast<float>(std::fmod(n, 360.0));
  return r < 0 ? r + 360 : r;
}

// Removes whole turns but keeps the sign, so the result lies between minus and plus one turn. That
// is enough for its use inside a cosine.
double WrapRadians(double x) { return x - 6.283185307178 * std::trunc(x * 0.15915494309193554); }
}  // namespace

// Reads the station's data into the scratch buffer; longer data than the
// buffer holds is refused.
uint32_t ReadStationData(TideStationDb* db, uint16_t id, uint32_t entry, uint16_t length,
                         uint32_t* read) {
  if (length > TideStationDb::kScratchBytes) return kTideTooManyConstituents;
  uint32_t position = 0;
  // Clearing first means bytes that the read does not fill decode from zeros and not from the
  // previous station. It also destroys what an earlier call left, so callers must copy out what
  // they need before reading again.
  std::memset(db->Scratch(), 0, TideStationDb::kScratchBytes);
  return db->ReadConstantsData(id, entry, &position, db->Scratch(), TideStationDb::kScratchBytes,
                               read);
}

// Walks fourteen packed groups from byte 32, each a count byte followed by that many 4-byte
// floats. There is no table of offsets, so a group can be found only by stepping over the ones
// before it.
uint32_t LoadSeasonalLists(SeasonalStation* s, const uint8_t* data, uint32_t length) {
  uint32_t at = 32;
  for (int group = 0; group < 14; ++group) {
    // Past the end of the data a group counts as empty.
    uint32_t count = at < length ? data[at] : 0;
    // The last group may be left out altogether; every month then gets a mean of zero.
    if (group == 13 && at + 1 > length) {
      for (float& v : s->d) v = 0;
      break;
    }
    ++at;
    // A bit is set when the group holds more than one value. BuildSeasonalDayContext then picks by
    // month, or by moon age for group 0; with the bit clear it uses the first value for the whole
    // year.
    if (count != 0 && count != 1) s->listFlags |= uint16_t(1u << group);
    // The position advances for values beyond the array's room too, otherwise the next count byte
    // would be read from the middle of a float.
    for (uint32_t i = 0; i < count; ++i, at += 4) {
      // A group longer than its room keeps its first values.
      float v = at + 4 <= length ? MemFloat(data + at) : 0.0f;
      if (group == 0) {
        if (i < 10) s->p0[i] = v;
      } else if (group <= 8) {
        // Groups 1 to 8 alternate between a and b, two for each column: group 5 fills a in column
        // 2 and group 6 fills b in column 2.
        if (i < 12) (group % 2 ? s->a : s->b)[i][(group - 1) / 2] = v;
      } else if (group <= 12) {
        // Absent values become zero here, so a missing coefficient merely drops its term. The
        // other groups keep the marker, and the day context refuses it.
        if (i < 12) s->c[group - 9][i] = AbsentAsZero(v);
      } else if (i < 12) {
        s->d[i] = v;
      }
    }
  }
  return kTideOk;
}

// A subordinate station takes two reads: its own corrections first, then the reference station's
// constants. On return dataLength and flags describe the reference, so the caller's original
// values are gone.
uint32_t LoadSeasonalStation(SeasonalStation* s, uint16_t id, uint32_t entryOffset,
                             uint32_t referenceOffset, uint16_t* dataLength, uint16_t* flags) {
  TideStationDb* db = s->db;
  uint32_t status = LoadConstituentHeader(db);
  if (status != kTideOk) return status;
  // The loaders only add bits, so bits from a station loaded earlier must be cleared here.
  s->listFlags = 0;
  uint8_t* data = db->Scratch();
  uint32_t read = 0;
  bool subordinate = referenceOffset != 0;
  if (subordinate) {
    // Saved before flags is replaced by the reference's; CorrectSubordinateEvent later needs the
    // subordinate's own bits.
    s->ownFlags = *flags;
    if ((status = ReadStationData(db, id, entryOffset, *dataLength, &read)) != kTideOk)
      return status;
    // The first four are times of day and the last four the time differences that belong to them,
    // all held in seconds.
    for (int i = 0; i < 8; ++i) s->t[i] = Minutes(MemFloat(data + 16 + 4 * i));
    for (int i = 0; i < 4; ++i) s->height[i] = MemFloat(data + 48 + 4 * i);
    // The twelve monthly values are present only in data longer than 64 bytes; otherwise they are
    // zero and change nothing.
    for (int i = 0; i < 12; ++i) s->further[i] = *dataLength > 64 ? MemFloat(data + 64 + 4 * i) : 0;
    ConstantsEntry ref;
    if ((status = db->GetConstantsEntry(id, referenceOffset, &ref)) != kTideOk) return status;
    uint32_t type = ref.flags & 0xF0;
    // A reference must be of one of the two kinds loaded below: 128 has the fixed layout, 144 the
    // packed lists.
    if (type != 128 && type != 144) return kTideBadReferenceType;
    s->referenceFlags = ref.flags;
    *flags = ref.flags;
    *dataLength = ref.dataLength;
    entryOffset = referenceOffset;
  }
  // This read overwrites the scratch buffer, which is why the subordinate's fields were copied out
  // above.
  if ((status = ReadStationData(db, id, entryOffset, *dataLength, &read)) != kTideOk) return status;
  s->timeOffset = static_cast<int16_t>(ce::get_le16(data + 2)) * 60;
  // The factor turns feet into metres. For a subordinate, flags already holds the reference's
  // bits, so the reference's unit decides the scaling of both stations' heights.
  double unit = (*flags & 3) == 1 ? 0.3048 : 1.0;
  if (subordinate) {
    for (float& h : s->height) h = Scaled(h, unit);
  }
  for (int i = 0; i < 4; ++i) s->datum[i] = Scaled(MemFloat(data + 16 + 4 * i), unit);
  if ((*flags & 0xF0) != 128) return LoadSeasonalLists(s, data, *dataLength);
  s->p0[0] = MemFloat(data + 32);
  // The fixed layout interleaves a and b in pairs: column 0 is at bytes 36 and 40, column 3 at 60
  // and 64, and the four c values follow from 68. Only row 0 is filled, matching the clear list
  // bits.
  for (int k = 0; k < 4; ++k) {
    s->a[0][k] = MemFloat(data + 36 + 8 * k);
    s->b[0][k] = MemFloat(data + 40 + 8 * k);
    s->c[k][0] = AbsentAsZero(MemFloat(data + 68 + 4 * k));
  }
  if (*dataLength < 89) {
    for (float& v : s->d) v = 0;
  } else {
    for (int i = 0; i < 12; ++i) s->d[i] = MemFloat(data + 84 + 4 * i);
    // Same bit as group 13 of the packed lists, so the mean is chosen by month.
    s->listFlags |= 0x2000;
  }
  return kTideOk;
}

uint32_t CheckRequestDate(const uint32_t* request, uint32_t* date, int32_t* time, int32_t* month,
                          int32_t* day) {
  // A request, when given, replaces the caller's date and time; without one, date must already be
  // set.
  if (request) {
    *date = request[0];
    *time = static_cast<int32_t>(request[1]);
  }
  int32_t seconds;
  // The conversion serves as the validity test for the date, so it must come before the digits are
  // taken apart.
  if (PackedToEngineSeconds(0, *date, 0, &seconds) != 0) return kTideDateTime;
  if (seconds < 949363200) return 0x1001001E;
  // Written only when both pointers are given. The day leads the packed date: 150624 gives day 15
  // and month 6.
  if (month && day) {
    *month = static_cast<int32_t>((*date / 100) % 100);
    *day = static_cast<int32_t>(*date / 10000);
  }
  return kTideOk;
}

uint32_t DaysBetween(int32_t base, uint32_t date1, int32_t time1, uint32_t date2, int32_t time2,
                     int32_t* days) {
  // The result is the first moment minus the second in days, rounded up: 30 hours gives 2, and -30
  // hours gives -1.
  int32_t a, b;
  if (PackedToEngineSeconds(base, date1, time1, &a) != 0) return kTideDateTime;
  if (PackedToEngineSeconds(base, date2, time2, &b) != 0) return kTideDateTime;
  *days = static_cast<int32_t>(std::ceil((double(a) - double(b)) / 86400));
  return kTideOk;
}

// Picks a level by the distance in days from the nearest new or full moon. Entry 0 of the table is
// a lag in days, entries 2 to 9 serve distances 0 to 7, and entry 1 serves all greater distances.
uint32_t SpringNeapLevel(int32_t base, uint32_t date, int32_t time, const float table[10],
                         float* out) {
  uint32_t input[2];
  if (SetDateTimePair(input, date, time) != 0) return kTideDateTime;
  // Searches from a copy of the request's moment, so both directions start at the same point.
  // Quarters alternate with new and full moons, so one further step is enough to leave a quarter.
  auto syzygy = [&](bool next, uint32_t found[2]) -> uint32_t {
    found[0] = input[0];
    found[1] = input[1];
    int32_t kind;
    uint32_t s = next ? NextLunarPhase(base, found, &kind) : PreviousLunarPhase(base, found, &kind);
    if (s != kTideOk) return s;
    if (kind == kFirstQuarter || kind == kLastQuarter)
      s = next ? NextLunarPhase(base, found, &kind) : PreviousLunarPhase(base, found, &kind);
    return s;
  };
  uint32_t previous[2], next[2];
  uint32_t s = syzygy(false, previous);
  if (s != kTideOk) return s;
  if ((s = syzygy(true, next)) != kTideOk) return s;
  int32_t lag = OffsetSeconds(table[0]);  // days, held the same way
  int32_t before, after;
  if ((s = DaysBetween(base, date, time, previous[0], int32_t(previous[1]), &before)) != kTideOk)
    return s;
  if ((s = DaysBetween(base, next[0], int32_t(next[1]), date, time, &after)) != kTideOk) return s;
  // The lag moves both moons later, so the time since the last shrinks and the time to the next
  // grows. With 5 days before, 10 after and a lag of 2, these become 3 and 12; the nearer is 3,
  // which selects entry 5.
  before -= lag;
  after += lag;
  int32_t m = std::abs(before) < after ? std::abs(before) : after;
  int32_t index = m <= 7 ? m + 2 : 1;
  if (index < 0 || index > 9) return kTideBadTabulatedEntry;
  if (Absent(table[index])) return kTideBadTabulatedEntry;
  *out = table[index];
  return kTideOk;
}

// Gathers what stays fixed over one date, so that SeasonalValueAt has only the hour left to work
// in. The station keeps a pointer to c, not a copy, so c must outlive its use there.
uint32_t BuildSeasonalDayContext(SeasonalStation* s, uint32_t date, int32_t time,
                                 SeasonalDayContext* c) {
  s->context = c;
  c->date = date;
  int32_t month = static_cast<int32_t>((date / 100) % 100);
  int32_t slot = month >= 1 && month <= 12 ? month - 1 : 0;
  // The bit number is the group number in LoadSeasonalLists; a group with a single value always
  // answers with row 0.
  auto pick = [&](int bit, int32_t row) { return (s->listFlags & (1u << bit)) ? row : 0; };
  if (s->listFlags & 0x0001) {
    uint32_t st = SpringNeapLevel(s->timeOffset, date, time, s->p0, &c->springNeap);
    if (st != kTideOk) return st;
  } else {
    if (Absent(s->p0[0])) return kTideBadTabulatedEntry;
    c->springNeap = s->p0[0];
  }
  for (int g = 0; g < 4; ++g) {
    float amplitude = s->b[pick(2 + 2 * g, slot)][g];
    if (Absent(amplitude)) return kTideBadTabulatedEntry;
    c->amplitude[g] = amplitude;
    c->phase[g] = 0;
    // A phase is required only when its amplitude counts, so a station may leave out the phase of
    // a zero amplitude.
    if (amplitude != 0.0f) {
      float phase = s->a[pick(1 + 2 * g, slot)][g];
      if (Absent(phase)) return kTideBadTabulatedEntry;
      c->phase[g] = phase;
    }
  }
  // Applies the same rule to the c values: the coefficient is checked first, and its phase is
  // looked up only when the coefficient is not zero.
  auto term = [&](int coefficientIndex, int phaseIndex, float* coefficient, float* phase) {
    *coefficient = s->c[coefficientIndex][pick(9 + coefficientIndex, slot)];
    *phase = 0;
    if (Absent(*coefficient)) return false;
    if (*coefficient != 0.0f) {
      *phase = s->c[phaseIndex][pick(9 + phaseIndex, slot)];
      if (Absent(*phase)) return false;
    }
    return true;
  };
  if (!term(1, 0, &c->quarterCoefficient, &c->quarterPhase) ||
      !term(3, 2, &c->sixthCoefficient, &c->sixthPhase))
    return kTideBadTabulatedEntry;
  float mean = s->d[pick(13, slot)];
  if (Absent(mean)) return kTideBadTabulatedEntry;
  c->mean = mean;
  uint32_t st = ComputeGroupTerms(date, &c->today);
  if (st != kTideOk) return st;
  int32_t t;
  // The next date is found by way of engine seconds, so month and year ends need no special
  // handling. SeasonalValueAt interpolates between the two days' terms.
  if (PackedToEngineSeconds(s->timeOffset, date, time, &t) != 0) return kTideDateTime;
  uint32_t nextDate;
  int32_t nextTime;
  if (EngineSecondsToPacked(s->timeOffset, &nextDate, &nextTime, t + 86400) != 0)
    return kTideDateTime;
  return ComputeGroupTerms(nextDate, &c->tomorrow);
}

// Needs a context attached to the station, and rebuilds it in place when t falls on another date.
// Calls that stay within one date are therefore much cheaper than calls that jump between dates.
uint32_t SeasonalValueAt(int32_t t, SeasonalStation* s, double* out) {
  SeasonalDayContext* c = s->context;
  if (c == nullptr) return kTideNotOpen;
  uint32_t result = kTideOk;
  // When the display offset equals the station's, this reduces to timeOffset, the base that
  // SeasonalSample used to pack t.
  int32_t base = 2 * s->timeOffset - (s->db ? s->db->DisplayTimeOffset() : 0);
  uint32_t date;
  int32_t time;
  if (EngineSecondsToPacked(base, &date, &time, t) != 0) return kTideDateTime;
  if (date != c->date) {
    result = BuildSeasonalDayContext(s, date, time, c);
    if (result != kTideOk) return result;
  }
  // Splits the packed time into decimal hours: 133000 gives 13.5.
  double hours = time / 10000 + ((time / 100) % 100) * 0.016666666666666666 +
                 (time % 100) * 0.0002777777777777778;
  double level = static_cast<float>(c->mean + c->springNeap);
  float theta[4], e[4];
  const float perHour = static_cast<float>(1 / 24.0);
  for (int g = 0; g < 4; ++g) {
    float n0 = static_cast<float>(c->today.Argument(g)),
          n1 = static_cast<float>(c->tomorrow.Argument(g));
    float f0 = static_cast<float>(c->today.Factor(g)),
          f1 = static_cast<float>(c->tomorrow.Factor(g));
    // The angle's fall over one day is known only up to whole turns, so turns are added until it
    // passes 600 degrees for the two twice-daily groups or 300 for the two daily ones. From 100
    // and 124.4 the difference is -24.4, which becomes 695.6, about 29 degrees an hour.
    float d = n0 - n1;
    float limit = g < 2 ? 600.0f : 300.0f;
    while (d <= limit) d += 360;
    float advance = (d * perHour) * static_cast<float>(hours);
    // Both the starting angle and the result are rounded to whole degrees, so the curve moves in
    // small steps; FindSeasonalTurningPoint has to allow for that.
    float angle = RoundDegrees4(RoundDegrees4(double(n0) + c->phase[g]) - double(advance));
    theta[g] = angle * static_cast<float>(1 / 57.2957795130823);
    // The factor runs in a straight line from today's value at midnight to tomorrow's 24 hours
    // later.
    float f = f0 + ((f1 - f0) * perHour) * static_cast<float>(hours);
    e[g] = c->amplitude[g] * f;
  }
  // The two twice-daily groups are added as vectors. Their sum has length r and phase phi, and x
  // alone is what they contribute to the height.
  double x = double(e[1]) * std::cos(theta[1]) + double(e[0]) * std::cos(theta[0]);
  double y = double(e[1]) * std::sin(theta[1]) + double(e[0]) * std::sin(theta[0]);
  double sq = x * x + y * y, r = std::sqrt(sq);
  double phi = Atan2Positive(x, y);
  // Adds half a turn when the angle lies in the opposite half-plane to y, since the tripled phase
  // below would otherwise change sign.
  if (SignOf(std::sin(phi)) != SignOf(y)) phi += 3.141592653589;
  double value = ((e[2] * std::cos(theta[2]) + level) + e[3] * std::cos(theta[3])) + x;
  // Shallow-water terms follow from the twice-daily sum: the quarter term uses twice its phase and
  // its amplitude squared, the sixth term three times its phase and its amplitude cubed.
  value += c->quarterCoefficient *
           std::cos(c->quarterPhase * 0.01745329251994 + WrapRadians(2 * phi)) * sq;
  value += c->sixthCoefficient * std::cos(c->sixthPhase * 0.01745329251994 + WrapRadians(3 * phi)) *
           r * sq;
  *out = value;
  return result;
}

uint32_t SeasonalSample(SeasonalStation* s, int32_t harmonic, uint32_t date, int32_t time,
                        PredictionSample* out) {
  // A zero harmonic asks for the subordinate's own prediction. Otherwise the model is evaluated
  // directly, which needs a context already attached.
  if (!harmonic) return SubordinateSeasonalSample(s, date, time, out);
  int32_t t;
  if (PackedToEngineSeconds(s->timeOffset, date, time, &t) != 0) return kTideDateTime;
  double v;
  uint32_t st = SeasonalValueAt(t, s, &v);
  if (!TideSucceeded(st)) return st;
  // The kind carries the sign of the height: 2 for zero and above, 3 below.
  out->kind = v >= 0 ? 2 : 3;
  out->moment = time;
  out->value = static_cast<float>(v);
  return kTideOk;
}

uint32_t SeasonalSeries(SeasonalStation* s, int32_t harmonic, uint32_t date, int32_t time,
                        int32_t hours, uint16_t step, PredictionSample* out) {
  // One context serves the whole series, so the day's terms are computed again only when the
  // samples pass midnight.
  SeasonalDayContext context;
  uint32_t st = BuildSeasonalDayContext(s, date, time, &context);
  if (st != kTideOk) return st;
  int32_t t;
  if (PackedToEngineSeconds(s->timeOffset, date, time, &t) != 0) return kTideDateTime;
  if (!harmonic) {
    // The context is already attached, so the scope inside this call uses it and leaves clearing
    // it to this function.
    st = SubordinateSeasonalSeries(s, date, time, hours, step, out);
    s->context = nullptr;
    return st;
  }
  // A sample exactly at the end is not included. The sum is made in 64 bits so that a long span
  // cannot overflow.
  int64_t end = int64_t{t} + int64_t{hours} * 3600;
  uint32_t d = date;
  int32_t tm = time;
  // (hours x 20) / step samples: the caller's room, even when the step
  // does not divide the span.
  const int32_t count = step > 0 ? hours * 20 / step : 0;
  int32_t i = 0;
  while (t < end && i < count) {
    if ((st = SeasonalSample(s, harmonic, d, tm, &out[i++])) != kTideOk) {
      s->context = nullptr;
      return st;
    }
    t += step * 180;
    if (EngineSecondsToPacked(s->timeOffset, &d, &tm, t) != 0) {
      s->context = nullptr;
      return kTideDateTime;
    }
  }
  s->context = nullptr;  // the context lived on this frame
  return kTideOk;
}
