// Tabulated currents: hourly entries placed around the reference port's
// high waters, spring and neap rates weighed by the moon's phase.
#include "tides/stream.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ce/bytes.h"
#include "tides/lunar.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
bool Absent(float f) { return IsAbsent(&f) != 0; }
int32_t Base(const StreamTable* t) { return t->stationValue; }
// A stream table covers the hours -6 to 6 around high water, and a value beyond them takes the
// nearest end.
int32_t Clamp6(int64_t u) { return static_cast<int32_t>(std::clamp<int64_t>(u, -6, 6)); }
// Rounds down, not towards zero: half an hour before high water is -1800 seconds and belongs to
// hour -1.
int64_t FloorHours(double seconds) { return static_cast<int64_t>(std::floor(seconds / 3600)); }

// Directions between two entries along the shorter arc, so that 350 and 10
// meet at 0 rather than at 180.
float Between(float a, float b, double h) {
  // Going from 10 to 350 gives 340, which becomes -20; at h = 0.75 the sum is -5 and comes out as
  // 355. A difference of exactly 180 is left as it is.
  double d = b - a;
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  double v = a + h * d;
  if (v < 0) v += 360;
  if (v >= 360) v -= 360;
  return static_cast<float>(v);
}

// The reference's high waters (engine seconds) of the day before, the day
// and the day after the centre date.
struct HighWaterDays {
  // Index 0 is the day before, 1 the day itself and 2 the day after, with up to three times each.
  // Last needs at least one high water on its day.
  int32_t n[3] = {};
  int32_t h[3][3] = {};
  int32_t Last(int k) const { return h[k][n[k] - 1]; }
};

uint32_t LoadHighWaters(SeasonalStation* ref, int32_t base, uint32_t centre, HighWaterDays* out) {
  for (int k = 0; k < 3; ++k) {
    uint32_t date = centre;
    int32_t time = 0;
    // ShiftDate counts backwards, so 1 - k moves by +1, 0 and -1 days back and fills the three
    // days in time order.
    uint32_t s = ShiftDate(base, &date, &time, 1 - k);
    if (s != kTideOk) return s;
    if ((s = DayHighWaterTimes(ref, date, &out->n[k], out->h[k])) != kTideOk) return s;
  }
  return kTideOk;
}

// The governing high water of events and series (six-hour window).
int32_t Governing(const HighWaterDays& d, int64_t g) {
  const int32_t* h = d.h[1];
  int32_t n = d.n[1];
  if (g <= int64_t{h[0]} - 21600) return d.Last(0);
  if (g <= int64_t{h[0]} + 21600) return h[0];
  if (n >= 2 && g <= int64_t{h[1]} + 21600) return h[1];
  if (n == 3 && g <= int64_t{h[2]} + 21600) return h[2];
  return d.h[2][0];
}

uint32_t LocalTime(int32_t base, int64_t t, uint32_t* date, int32_t* time) {
  // Engine seconds are 32-bit, so a moment worked out in 64 bits is checked before it is narrowed.
  if (t < INT32_MIN || t > INT32_MAX) return kTideDateTime;
  return EngineSecondsToPacked(base, date, time, static_cast<int32_t>(t)) != 0 ? kTideDateTime
                                                                               : kTideOk;
}

struct Prepared {
  uint32_t status = kTideOk;  // remembered: an unusable table or collapsing turning hours
  int32_t kind = 0;
  float fraction = 0;
  // Hours of the table from -6 to 6: the first minimum, the maximum after it, the second minimum
  // and the second maximum, as FindStreamTurningHours sets them.
  int32_t m1 = 0, x1 = 0, m2 = 0, x2 = 0;
};

// The table check, the spring-neap weight and the turning hours.
uint32_t Prepare(const StreamTable* table, uint32_t date, int32_t time, Prepared* p) {
  uint32_t s = CheckStreamTable(table);
  // A bad entry stops the work. A table whose spring rates are all equal goes on with that status
  // remembered, because its rates and directions can still be interpolated.
  if (s == kTideBadTabulatedEntry) return s;
  p->status = s;
  if ((s = SpringNeapFraction(table, date, time, &p->kind, &p->fraction)) != kTideOk) return s;
  s = FindStreamTurningHours(table, p->kind, p->fraction, &p->m1, &p->x1, &p->m2, &p->x2);
  // Collapsed turning hours are let through as well, since the four hours are filled in all the
  // same. The earlier status, if there is one, takes precedence.
  if (s != kTideOk && s != 0x1001001Fu) return s;
  if (p->status == kTideOk) p->status = s;
  return kTideOk;
}
}  // namespace

uint32_t LoadStreamTable(SeasonalStation* reference, StreamTable* table, uint16_t id,
                         uint32_t entryOffset, uint16_t blobWord, uint32_t referenceOffset,
                         uint16_t* dataLength, uint16_t* flags) {
  TideStationDb* db = table->db;
  uint32_t s = LoadConstituentHeader(db);
  if (s != kTideOk) return s;
  uint32_t read = 0;
  if ((s = ReadStationData(db, id, entryOffset, *dataLength, &read)) != kTideOk) return s;
  const uint8_t* data = db->Scratch();
  // The layout is a signed word at offset 2 and 13 entries of 13 bytes from offset 8, so the last
  // byte used is at 176.
  table->stationValue = static_cast<int16_t>(ce::get_le16(data + 2));
  for (int i = 0; i < 13; ++i) {
    const uint8_t* e = data + 8 + 13 * i;
    StreamHourEntry& entry = table->entry[i];
    entry.hour = static_cast<int8_t>(e[0]);
    int16_t direction = static_cast<int16_t>(ce::get_le16(e + 1));
    entry.spring = DecodeStationFloat(e + 3);
    entry.value2 = static_cast<int16_t>(ce::get_le16(e + 7));
    entry.neap = DecodeStationFloat(e + 9);
    // A negative direction or a missing rate refuses the table at once, with the entries before it
    // already stored.
    if (direction < 0 || Absent(entry.spring) || Absent(entry.neap)) return kTideBadTabulatedEntry;
    entry.direction = direction;
  }
  // Without a reference offset the table stands alone: the reference station, dataLength and flags
  // are left as they came.
  if (referenceOffset == 0) return kTideOk;
  if ((s = db->GetDataSetId(blobWord, &id)) != kTideOk) return s;
  ConstantsEntry ref;
  if ((s = db->GetConstantsEntry(id, referenceOffset, &ref)) != kTideOk) return s;
  uint32_t type = ref.flags & 0xF0;
  if (type != 128 && type != 144) return kTideBadReferenceType;
  *flags = ref.flags;
  *dataLength = ref.dataLength;
  reference->db = db;
  return LoadSeasonalStation(reference, id, referenceOffset, 0, dataLength, flags);
}

// Returns kTideListFull when all spring rates are equal, since no turning hours can then be told
// apart; the neap rates are not looked at. A bad direction outranks it, even in the last entry.
uint32_t CheckStreamTable(const StreamTable* table) {
  bool allEqual = true;
  for (const StreamHourEntry& e : table->entry) {
    if (e.direction < 0) return kTideBadTabulatedEntry;
    allEqual = allEqual && e.spring == table->entry[0].spring;
  }
  return allEqual ? kTideListFull : kTideOk;
}

// Gives the phase that comes next in `kind` and, in `fraction`, the share of the interval still to
// go. Two days after one phase and five before the next it is 5/7; it falls towards 0 as the next
// phase nears.
uint32_t SpringNeapFraction(const StreamTable* table, uint32_t date, int32_t time, int32_t* kind,
                            float* fraction) {
  uint32_t request[2];
  if (SetDateTimePair(request, date, time) != 0) return kTideDateTime;
  uint32_t previous[2] = {request[0], request[1]}, next[2] = {request[0], request[1]};
  int32_t previousKind;
  uint32_t s = PreviousLunarPhase(Base(table), previous, &previousKind);
  if (s != kTideOk) return s;
  if ((s = NextLunarPhase(Base(table), next, kind)) != kTideOk) return s;
  int32_t a, b;
  if ((s = DaysBetween(Base(table), date, time, previous[0], int32_t(previous[1]), &a)) != kTideOk)
    return s;
  if ((s = DaysBetween(Base(table), next[0], int32_t(next[1]), date, time, &b)) != kTideOk)
    return s;
  *fraction = a + b == 0 ? 1.0f : static_cast<float>(b) / static_cast<float>(b + a);
  return kTideOk;
}

uint32_t StreamHourlyRate(const StreamTable* table, int32_t hour, int32_t kind, float fraction,
                          StreamHour* out) {
  const StreamHourEntry& e = table->entry[Clamp6(hour) + 6];
  // For now `kind` carries the hour itself, unclamped. ClassifyStreamHour reads it there and
  // replaces it with the event code, so the two calls belong in this order.
  out->kind = hour;
  out->direction = e.direction;
  bool springComing = kind == kNewMoon || kind == kFullMoon;
  // The fraction weighs the phase just left. With spring 2.0, neap 1.0 and a fraction of 0.25, the
  // rate is 1.75 before a new or full moon and 1.25 before a quarter.
  out->rate = springComing ? (1 - fraction) * e.spring + fraction * e.neap
                           : (1 - fraction) * e.neap + fraction * e.spring;
  return kTideOk;
}

uint32_t FindStreamTurningHours(const StreamTable* table, int32_t kind, float fraction, int32_t* m1,
                                int32_t* x1, int32_t* m2, int32_t* x2) {
  float s[13];
  for (int32_t i = 0; i < 13; ++i) {
    StreamHour h;
    uint32_t st = StreamHourlyRate(table, i - 6, kind, fraction, &h);
    if (st != kTideOk) return st;
    s[i] = h.rate;
  }
  // The minimum at the table's end, then an earlier one in the first hours.
  int32_t k = s[10] <= s[11] ? 3 : s[11] <= s[12] ? 2 : 1;
  float e = s[13 - k];
  *m1 = 7 - k;
  int32_t j = 0;
  for (int32_t i = 0; i <= 5; ++i) {
    if (e >= s[i]) {
      // A candidate more than four hours after the last one accepted is not followed. Equal rates
      // move the minimum to the later hour.
      if (i - j > 4) break;
      *m1 = i - 6;
      j = i;
      e = s[i];
    }
  }
  // The following maximum, extended while the rates do not fall.
  int32_t f = j;
  float g = s[f];
  *x1 = f - 6;
  // Limits are table indexes, not hours. A minimum at index 2 lets the search run to index 8, hour
  // 2; with the minimum at the table's end, m1 = 5 stops it at index 4.
  int32_t last = *m1 > 0 ? *m1 - 1 : std::min(f, 3) + 6;
  int32_t i = f + 1;
  for (; i <= last; ++i) {
    if (g < s[i]) {
      *x1 = i - 6;
      f = i;
      g = s[i];
    }
  }
  // The highest rate lay on the limit itself, so the stream may still be rising; the search goes
  // on to the table's end while the rates do not fall.
  if (f == last && i < 13) {
    for (; i <= 12 && g <= s[i]; ++i) {
      *x1 = i - 6;
      f = i;
      g = s[i];
    }
  }
  // Six hours ahead at most, drawn in when the first minimum lies at the table's end. From index 7
  // on with m1 = 4 the limit is 10, the index of that minimum; from index 3 it is 7.
  auto upper = [&](int32_t from) {
    int32_t u = (from < 7 ? from + 6 : 12) + (*m1 >= 1 ? *m1 - 6 : 0);
    return std::min(u, 12);
  };
  float l = s[f];
  *m2 = f - 6;
  for (int32_t end = upper(f), n = f + 1; n <= end; ++n) {
    if (l > s[n]) {
      *m2 = n - 6;
      l = s[n];
      f = n;
    }
  }
  float t = s[f];
  *x2 = f - 6;
  for (int32_t end = upper(f), n = f + 1; n <= end; ++n) {
    if (t < s[n]) {
      *x2 = n - 6;
      t = s[n];
    }
  }
  if (*m1 < 0) {
    // The cycle wraps to the table's start.
    for (int32_t n = 0; n <= *m1 + 5; ++n) {
      if (t < s[n]) {
        *x2 = n - 6;
        t = s[n];
      }
    }
    // A second maximum in the negative hours may have a lower rate ahead of it, so the second
    // minimum is looked for again up to the hour before it.
    if (*x2 < 0) {
      float b = s[*m2 + 6];
      for (int32_t n = 0; n <= *x2 + 5; ++n) {
        if (b > s[n]) {
          *m2 = n - 6;
          b = s[n];
        }
      }
    }
  }
  // Neighbouring turning points that share an hour give no usable cycle. The four values are still
  // set, and Prepare keeps this status instead of failing.
  if (*m1 == *x1 || *x1 == *m2 || *m2 == *x2 || *x2 == *m1) return 0x1001001Fu;
  return kTideOk;
}

// Turns the hour in `kind` into a code: 2 and 3 for the first and second minimum, 0 and 1 for the
// first and second maximum, 6 for none. If turning hours coincide, the earlier test wins.
// `previous` must already be classified.
uint32_t ClassifyStreamHour(StreamHour* record, StreamHour* previous, int32_t m1, int32_t x1,
                            int32_t m2, int32_t x2) {
  int32_t h = record->kind;
  if (std::abs(h) == 6) {
    // A table end: both ends are one phase of the stream a cycle apart.
    record->kind = std::abs(m1) == 6   ? 2
                   : std::abs(x1) == 6 ? 0
                   : std::abs(m2) == 6 ? 3
                   : std::abs(x2) == 6 ? 1
                                       : 6;
    if (previous && previous->kind == record->kind) {
      bool minimum = record->kind == 2 || record->kind == 3;
      // Hour 6 of one cycle and hour -6 of the next can both claim the same event, so the weaker
      // one is reset to 6. For minima of 0.4 and then 0.3 the earlier one goes; with equal rates
      // it is also the earlier one.
      bool dropPrevious = minimum ? previous->rate >= record->rate : previous->rate <= record->rate;
      (dropPrevious ? previous : record)->kind = 6;
    }
    return kTideOk;
  }
  record->kind = h == m1 ? 2 : h == x1 ? 0 : h == m2 ? 3 : h == x2 ? 1 : 6;
  return kTideOk;
}

// Moves the date back by k days, so a negative k moves it forward. The 64-bit product and the
// check in LocalTime turn a result out of range into kTideDateTime.
uint32_t ShiftDate(int32_t timeBase, uint32_t* date, int32_t* time, int32_t k) {
  int32_t t;
  if (PackedToEngineSeconds(timeBase, *date, *time, &t) != 0) return kTideDateTime;
  return LocalTime(timeBase, int64_t{t} - int64_t{k} * 86400, date, time);
}

uint32_t StreamCurrentAt(SeasonalStation* reference, const StreamTable* table, uint32_t date,
                         int32_t time, CurrentEvent* out) {
  uint32_t final = CheckStreamTable(table);
  if (final == kTideBadTabulatedEntry) return final;
  int32_t kind;
  float fraction;
  uint32_t s = SpringNeapFraction(table, date, time, &kind, &fraction);
  if (s != kTideOk) return s;
  int32_t t;
  if (PackedToEngineSeconds(Base(table), date, time, &t) != 0) return kTideDateTime;
  HighWaterDays d;
  if ((s = LoadHighWaters(reference, Base(table), date, &d)) != kTideOk) return s;
  const int32_t* h = d.h[1];
  int32_t n = d.n[1];
  // One high water within five hours governs alone; otherwise the pair
  // around the moment (after the day's last one, the next day's first).
  int64_t g1 = -1, g2 = -1;
  for (int32_t k = 0; k < n && g1 < 0; ++k) {
    if (std::abs(int64_t{t} - h[k]) <= 18000) g1 = h[k];
  }
  if (g1 < 0) {
    if (t < h[0]) {
      g1 = d.Last(0);
      g2 = h[0];
    } else if (t > h[n - 1]) {
      g1 = h[n - 1];
      g2 = d.h[2][0];
    } else {
      for (int32_t k = 0; k + 1 < n; ++k) {
        if (h[k] < t && t < h[k + 1]) {
          g1 = h[k];
          g2 = h[k + 1];
        }
      }
    }
  }
  double x, fromFirst = float(double(int64_t{t} - g1) / 3600);
  int32_t i, j;
  // One high water alone: 1.5 hours after it the hours 1 and 2 are taken, each with weight 0.5.
  if (g2 < 0) {
    x = fromFirst;
    i = Clamp6(int64_t(std::floor(x)));
    j = Clamp6(int64_t(std::floor(x + 1)));
  } else {
    double fromSecond = float(double(int64_t{t} - g2) / 3600);
    // Between two high waters the count runs from the first up to hour 7 and then towards the
    // second. At 6.5 hours after one and 6.5 before the other, hour 6 is mixed with hour -6 in
    // equal parts; at 7.2 after and 5.8 before, hours -6 and -5 are used with w = 0.2.
    x = std::floor(fromFirst) < 7 ? fromFirst : fromSecond;
    i = Clamp6(int64_t(std::floor(x)));
    j = Clamp6(int64_t(std::floor(fromFirst + 1) <= 6 ? std::floor(fromFirst + 1)
                                                      : std::floor(fromSecond + 1)));
  }
  double w = x - std::floor(x);
  StreamHour ri, rj;
  StreamHourlyRate(table, i, kind, fraction, &ri);
  StreamHourlyRate(table, j, kind, fraction, &rj);
  out->kind = 6;
  out->moment = time;
  out->direction = Between(ri.direction, rj.direction, w);
  out->speed = static_cast<float>((1 - w) * ri.rate + w * rj.rate);
  // Can be kTideListFull with a filled result, so a status other than kTideOk does not mean that
  // the values are missing.
  return final;
}

uint32_t StreamCurrentEvents(SeasonalStation* reference, const StreamTable* table, uint32_t date,
                             CurrentEvent out[11]) {
  uint32_t s = CheckStreamTable(table);
  if (s != kTideOk) return s;
  Prepared p;
  // The moon's weight and the turning hours are taken at midnight and hold for the whole day.
  if ((s = Prepare(table, date, 0, &p)) != kTideOk) return s;
  int32_t m;
  if (PackedToEngineSeconds(Base(table), date, 0, &m) != 0) return kTideDateTime;
  HighWaterDays d;
  if ((s = LoadHighWaters(reference, Base(table), date, &d)) != kTideOk) return s;
  for (int k = 0; k < 3; ++k) {
    // Governing and Last read the first and last time of a day without a check of their own, so
    // the counts are verified here.
    if (d.n[k] < 1 || d.n[k] > 3) return kTideBadTabulatedEntry;
  }
  // The previous day's last high water unless within an hour of the day's
  // first; the next day's first unless within an hour of the day's last.
  int32_t previous = d.Last(0);
  if (d.n[0] >= 2 && int64_t{d.h[1][0]} - previous <= 3600) previous = d.h[0][d.n[0] - 2];
  int32_t following = d.h[2][0];
  if (d.n[2] >= 2 && int64_t{following} - d.Last(1) <= 3599) following = d.h[2][1];
  // The outer days are cut down to the chosen time, so that Governing finds it both through
  // Last(0) and through h[2][0].
  d.n[0] = 1;
  d.h[0][0] = previous;
  d.n[2] = 1;
  d.h[2][0] = following;

  StreamHour records[27];
  int32_t count = 0;
  const int64_t dayEnd = int64_t{m} + 86400;
  int64_t g = m;
  for (int guard = 0; guard < 200 && count < 27; ++guard) {
    int32_t governing = Governing(d, g);
    int64_t u = FloorHours(double(g - governing));
    // Records lie at whole hours from the governing high water, not on the clock. With high water
    // at 3:20, midnight gives hour -4 at 23:20 the day before, which is passed over; the next try
    // gives hour -3 at 0:20, and the run goes on to hour 6 at 9:20.
    int64_t moment = governing + u * 3600;
    for (; moment >= m && moment < dayEnd && std::abs(u) <= 6 && count < 27; ++u, moment += 3600) {
      StreamHour& r = records[count];
      StreamHourlyRate(table, int32_t(u), p.kind, p.fraction, &r);
      uint32_t localDate;
      if ((s = LocalTime(Base(table), moment, &localDate, &r.moment)) != kTideOk) return s;
      ClassifyStreamHour(&r, count ? &records[count - 1] : nullptr, p.m1, p.x1, p.m2, p.x2);
      ++count;
    }
    if (count > 0 && moment >= dayEnd) break;
    // Advances by at least an hour, so the outer loop cannot stay on one moment. After a run it
    // continues where the run ended, and a new high water may govern from there.
    g = std::max(g + 3600, moment);
  }
  int32_t slot = 0;
  int32_t lastKept = -1;
  for (int32_t i = 0; i < count && slot < 11; ++i) {
    const StreamHour& r = records[i];
    if (r.kind == 6) continue;
    // With collapsed turning hours only the first maximum and first minimum, the even codes, are
    // kept.
    if (p.status != kTideOk && r.kind % 2 != 0) continue;
    if (r.kind == lastKept) continue;
    out[slot].kind = uint8_t(r.kind);
    out[slot].moment = r.moment;
    out[slot].direction = r.direction;
    out[slot].speed = r.rate;
    lastKept = r.kind;
    ++slot;
  }
  // Kind 8 marks an unused slot; its other fields are not written.
  for (; slot < 11; ++slot) out[slot].kind = 8;
  return kTideOk;
}

uint32_t StreamCurrentSeries(SeasonalStation* reference, const StreamTable* table, uint32_t date,
                             int32_t time, int32_t hours, uint16_t step, CurrentEvent* out) {
  if (step == 0 || hours <= 0) return kTideOk;
  // The step counts units of 180 seconds. A step of 10 is half an hour, so 24 hours give 48
  // values, and `out` must have room for them.
  const int32_t stepLength = step * 180;
  const int32_t count = static_cast<int32_t>(int64_t{hours} * 3600 / stepLength);
  // Marked as unused beforehand, so an early return leaves no entry that looks like a result.
  for (int32_t i = 0; i < count; ++i) out[i].kind = 8;
  Prepared p;
  uint32_t s = Prepare(table, date, time, &p);
  if (s != kTideOk) return s;
  int32_t t0;
  if (PackedToEngineSeconds(Base(table), date, time, &t0) != 0) return kTideDateTime;
  const int64_t end = int64_t{t0} + int64_t{hours} * 3600;
  uint32_t centre = date;
  HighWaterDays d;
  if ((s = LoadHighWaters(reference, Base(table), centre, &d)) != kTideOk) return s;

  // Hourly nodes at whole hours relative to the governing high water, from
  // at or before the start to the first one past the end.
  struct Node {
    int64_t moment;
    StreamHour hour;
  };
  std::vector<Node> nodes;
  int32_t governing = Governing(d, t0);
  int32_t u = Clamp6(std::min<int64_t>(FloorHours(double(int64_t{t0} - governing)), 6));
  int64_t moment = governing + int64_t{u} * 3600;
  // Adds a node with its rate and event code. Classifying may also change the node before it,
  // through a pointer that is used up before push_back can move the storage.
  auto add = [&](int32_t index, int64_t at) -> uint32_t {
    Node node{at, {}};
    StreamHourlyRate(table, index, p.kind, p.fraction, &node.hour);
    uint32_t localDate;
    uint32_t st = LocalTime(Base(table), at, &localDate, &node.hour.moment);
    if (st != kTideOk) return st;
    ClassifyStreamHour(&node.hour, nodes.empty() ? nullptr : &nodes.back().hour, p.m1, p.x1, p.m2,
                       p.x2);
    nodes.push_back(node);
    return kTideOk;
  };
  if ((s = add(u, moment)) != kTideOk) return s;
  for (int guard = 0; nodes.back().moment < end && guard < 4 * hours + 100; ++guard) {
    int64_t next = moment + 3600;
    int32_t index = u + 1;
    uint32_t nextDate;
    int32_t nextTime;
    if ((s = LocalTime(Base(table), next, &nextDate, &nextTime)) != kTideOk) return s;
    // A new local date brings a new set of high waters and a new spring-neap weight. The turning
    // hours stay those found for the start.
    bool newDay = nextDate != centre;
    if (newDay) {
      centre = nextDate;
      if ((s = LoadHighWaters(reference, Base(table), centre, &d)) != kTideOk) return s;
      if ((s = SpringNeapFraction(table, nextDate, nextTime, &p.kind, &p.fraction)) != kTideOk)
        return s;
    }
    if (index > 6 || newDay) {
      governing = Governing(d, next);
      index = Clamp6(FloorHours(double(next - governing)));
      next = governing + int64_t{index} * 3600;
      // After the change to another high water its hour may lie at or before the last node, so the
      // index moves on until the moment is later; the nodes must stay in rising order for the
      // interpolation.
      while (next <= moment && index < 6) {
        ++index;
        next += 3600;
      }
      if (next <= moment) next = moment + 3600;  // never step back
      // Past the slack before flood without meeting it: the node before
      // stands for it.
      if (p.m1 < index && index < p.x1) nodes.back().hour.kind = 2;
    }
    if ((s = add(index, next)) != kTideOk) return s;
    moment = next;
    u = index;
  }

  // Flood or ebb: each slack starts its class, the first node's event or
  // the first slack decides before it.
  int32_t firstSlack = 6;
  for (const Node& n : nodes) {
    if (n.hour.kind == 2 || n.hour.kind == 3) {
      firstSlack = n.hour.kind;
      break;
    }
  }
  int32_t k0 = nodes.front().hour.kind;
  // Class 4 is flood and 5 is ebb. If the first node is no event, the first slack decides: one
  // that starts flood means ebb runs before it. Without any slack the class is 4.
  int32_t c = k0 == 0 || k0 == 2 ? 4 : k0 == 6 ? (firstSlack == 2 ? 5 : 4) : 5;
  std::vector<int32_t> cls(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    int32_t k = nodes[i].hour.kind;
    if (k == 2) c = 4;
    if (k == 3) c = 5;
    cls[i] = c;
  }
  bool unusable = p.status != kTideOk;
  size_t a = 0;
  int32_t running = time;
  const int32_t stepTime = SecondsToPackedTime(stepLength);
  for (int32_t i = 0; i < count; ++i) {
    int64_t at = int64_t{t0} + int64_t{i} * stepLength;
    while (a + 1 < nodes.size() && nodes[a + 1].moment <= at) ++a;
    const Node& n0 = nodes[a];
    const Node& n1 = a + 1 < nodes.size() ? nodes[a + 1] : nodes[a];
    // Nodes are not always an hour apart where the governing high water changes, so the weight
    // uses the real gap. After the last node both ends are the same and the weight is 0.
    double w = n1.moment > n0.moment ? double(at - n0.moment) / double(n1.moment - n0.moment) : 0;
    // An unusable table still gives direction and speed, but flood and ebb cannot be told apart,
    // so the kind is 6.
    out[i].kind = uint8_t(unusable ? 6 : cls[a]);
    out[i].direction = Between(n0.hour.direction, n1.hour.direction, w);
    out[i].speed = static_cast<float>((1 - w) * n0.hour.rate + w * n1.hour.rate);
    out[i].moment = running;
    running = AddPackedTimes(running, stepTime);
  }
  // As in StreamCurrentAt, the remembered status is returned together with a filled series.
  return p.status;
}
