// High and low waters of seasonal stations, found on the model's slope, and
// the predictions of their subordinates (the reference's events moved by
// time differences and corrected in height; heights between two events by
// stretching time and height between them).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tides/seasonal.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
bool Absent(float f) { return IsAbsent(&f) != 0; }
float AbsentAsZero(float v) { return Absent(v) ? 0.0f : v; }

// Evaluations need a day context; one on this frame serves when the caller
// gave none.
class ContextScope {
 public:
  // Ownership is decided before the pointer is set. Nested scopes find a context already there and
  // share it, so one set of day terms serves a whole chain of calls.
  explicit ContextScope(SeasonalStation* s) : m_station(s), m_own(s->context == nullptr) {
    if (m_own) s->context = &m_context;
  }
  // Only the scope that attached the context detaches it; a nested scope clearing it would leave
  // its caller without one.
  ~ContextScope() {
    if (m_own) m_station->context = nullptr;
  }
  // A copy would also claim ownership and detach the context while the first scope was still in
  // use.
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  SeasonalStation* m_station;
  bool m_own;
  SeasonalDayContext m_context;
};

// Kind 0 is a high water, 1 a low water, and 6 marks an empty or unusable entry.
struct TurningPoint {
  int32_t kind = 6;
  int32_t moment = 0;  // engine seconds
  float value = 0;
};

// Takes 64 bits so that callers can add hours to a moment without overflow; the range is checked
// here, before narrowing.
uint32_t Find(SeasonalStation* s, int64_t t, TurningPoint* p) {
  if (t < INT32_MIN || t > INT32_MAX) return kTideDateTime;
  return FindSeasonalTurningPoint(static_cast<int32_t>(t), s, &p->value, &p->kind, &p->moment);
}

// A moment as a PackedTime duration from midnight m.
PredictionSample AsSample(const TurningPoint& p, int32_t m) {
  PredictionSample out;
  out.kind = uint8_t(p.kind);
  // The duration is negative for an event before midnight m and passes 24 hours for one on a later
  // day, so m must be kept to turn it back.
  out.moment = SecondsToPackedTime(p.moment - m);
  out.value = p.value;
  return out;
}

// The inverse of AsSample for the same m.
int32_t EngineMoment(const PredictionSample& p, int32_t m) {
  return m + PackedTimeToSeconds(p.moment);
}

uint32_t Midnight(const SeasonalStation* s, uint32_t date, int32_t* m) {
  return PackedToEngineSeconds(s->timeOffset, date, 0, m) != 0 ? kTideDateTime : kTideOk;
}

// The corrected copy of a reference event; a missing correction is missing data.
uint32_t Corrected(SeasonalStation* s, uint32_t date, const PredictionSample& e,
                   PredictionSample* c) {
  *c = e;
  // Must come first: it may fill in height corrections that the next call reads, and it marks the
  // sample 6 when they are missing, which the next call reports as an error.
  CompleteHeightCorrections(s, c);
  uint32_t st = CorrectSubordinateEvent(s, date, c);
  if (st != kTideOk) return st;
  // A correction can succeed and still leave the event marked 6. A bracket needs both its ends, so
  // here that becomes an error.
  return c->kind == 6 ? kTideBadTabulatedEntry : kTideOk;
}

// The subordinate's value at t between the reference events e1 and e2 and
// their corrected copies c1 and c2 (all relative to midnight m).
uint32_t Stretched(SeasonalStation* s, int32_t m, int32_t t, const PredictionSample& e1,
                   const PredictionSample& e2, const PredictionSample& c1,
                   const PredictionSample& c2, float* out) {
  // The first event takes the high role unless the second alone is a high water, so two events of
  // the same kind still fill both roles.
  bool firstHigh = e1.kind == 0 || e2.kind != 0;
  const PredictionSample& eh = firstHigh ? e1 : e2;
  const PredictionSample& el = firstHigh ? e2 : e1;
  const PredictionSample& ch = firstHigh ? c1 : c2;
  const PredictionSample& cl = firstHigh ? c2 : c1;
  int32_t eH = EngineMoment(eh, m), eL = EngineMoment(el, m);
  int32_t cH = EngineMoment(ch, m), cL = EngineMoment(cl, m);
  // Coinciding corrected events leave no interval to stretch, and the ratio below would divide by
  // zero.
  if (cH == cL) return kTideTooManyForTable;
  // The ratio of the reference's interval to the subordinate's. With reference events at 0 and
  // 21600 and corrected ones at 1200 and 25200, it is 0.9; a request at 13200 lies 12000 after the
  // corrected high and maps to 10800, halfway in both.
  float v = static_cast<float>(std::abs(int64_t{eH} - eL)) /
            static_cast<float>(std::abs(int64_t{cH} - cL));
  // (t - (cH - eH)) v + (1 - v) eH, taken about eH so that single precision
  // does not round the moment to minutes.
  int64_t b = eH + int64_t{WholeUnits(v * static_cast<float>(int64_t{t} - cH))};
  if (b < INT32_MIN || b > INT32_MAX) return kTideDateTime;
  uint32_t date;
  int32_t time;
  if (EngineSecondsToPacked(s->timeOffset, &date, &time, static_cast<int32_t>(b)) != 0)
    return kTideDateTime;
  PredictionSample reference;
  // Harmonic 1 asks for the reference's own height at the mapped moment; 0 would come back to this
  // function.
  uint32_t st = SeasonalSample(s, 1, date, time, &reference);
  if (st != kTideOk) return st;
  if (e2.value == e1.value) return kTideTooManyForTable;
  // The share of the height range measured from e2: 1 at the first event, 0 at the second. With
  // events at 4.0 and 1.0 and a reference height of 2.5 it is 0.5, so corrected heights of 3.6 and
  // 1.2 give 2.4.
  float w = std::fabs((reference.value - e2.value) / (e2.value - e1.value));
  *out = (c1.value - c2.value) * w + c2.value;
  return kTideOk;
}

// The request's midnight and moment, the reference's turning points around
// it and their corrected copies.
struct Bracket {
  int32_t m = 0, t = 0;
  // The events stay in time order, e1 before e2, and c1 and c2 are their corrected copies.
  // Stretched relies on that pairing.
  PredictionSample e1, e2, c1, c2;
};

// The steps depend on each other: midnight is the origin of all four samples, and the corrected
// copies are made from the events found.
uint32_t PrepareBracket(SeasonalStation* s, uint32_t date, int32_t time, Bracket* b) {
  uint32_t st = Midnight(s, date, &b->m);
  if (st != kTideOk) return st;
  if (PackedToEngineSeconds(s->timeOffset, date, time, &b->t) != 0) return kTideDateTime;
  if ((st = BracketingTurningPoints(s, date, time, &b->e1, &b->e2)) != kTideOk) return st;
  if ((st = Corrected(s, date, b->e1, &b->c1)) != kTideOk) return st;
  return Corrected(s, date, b->e2, &b->c2);
}

void SetSampleValue(PredictionSample* p, float value) {
  p->kind = value >= 0 ? 2 : 3;
  p->value = value;
}
}  // namespace

// Order 0 gives the height and order 1 its slope per second; any other order succeeds without
// writing to out.
uint32_t SeasonalValueOrSlope(int32_t t, SeasonalStation* s, int32_t order, double* out) {
  if (order == 0) return SeasonalValueAt(t, s, out);
  if (order != 1) return kTideOk;
  if (t > INT32_MAX - 420) return kTideDateTime;
  double later, now;
  // The slope is a forward difference over 420 seconds, hence the factor of 1/420 below. Within
  // seven minutes of midnight the two evaluations fall on different dates, and the day context is
  // rebuilt between them.
  uint32_t st = SeasonalValueAt(t + 420, s, &later);
  if (!TideSucceeded(st)) return st;
  if (!TideSucceeded(st = SeasonalValueAt(t, s, &now))) return st;
  *out = (later - now) * 0.002380952380952381;
  return st;
}

// Finds the first turn after t0 in three stages: coarse steps until the slope changes sign,
// halving down to one second, then a minute-by-minute search of the heights around that point.
uint32_t FindSeasonalTurningPoint(int32_t t0, SeasonalStation* s, float* value, int32_t* kind,
                                  int32_t* moment) {
  ContextScope scope(s);
  uint32_t st = kTideOk;
  // The helper stores each status in st as well as returning it, so a failed call can be followed
  // by a plain return of st.
  auto slope = [&](int64_t t, double* out) {
    if (t < INT32_MIN || t > INT32_MAX - 420) return st = kTideDateTime;
    return st = SeasonalValueOrSlope(static_cast<int32_t>(t), s, 1, out);
  };
  auto valueAt = [&](int64_t t, double* out) {
    if (t < INT32_MIN || t > INT32_MAX) return st = kTideDateTime;
    return st = SeasonalValueOrSlope(static_cast<int32_t>(t), s, 0, out);
  };
  double s0, sa, sb;
  if (!TideSucceeded(slope(t0, &s0))) return st;
  // The pair b and a brackets the search, b earlier. The first step is an hour and the later ones
  // half an hour, so two turns closer together than a step can be passed over unnoticed.
  int64_t b = t0, a = int64_t{t0} + 3600;
  sb = s0;
  for (;;) {
    if (!TideSucceeded(slope(a, &sa))) return st;
    // The coarse search ends at a change of sign or once b is a day past t0; in the second case
    // the loop below carries on with wider steps.
    if (b >= int64_t{t0} + 86400 || SignOf(sa) != SignOf(sb)) break;
    b = a;
    sb = sa;
    a += 1800;
  }
  // A model whose slope never changes sign has no turning point: stop after
  // four days rather than search for ever.
  const int64_t limit = int64_t{t0} + 4 * 86400;
  while (a - b > 1) {
    // No turn between the two yet, so the whole window moves three hours forward and does not
    // shrink.
    if (SignOf(sa) == SignOf(sb)) {
      if (a > limit) return kTideTooManyForTable;
      b = a;
      sb = sa;
      a += 10800;
      if (!TideSucceeded(slope(a, &sa))) return st;
      continue;
    }
    int64_t f = (a + b + 1) / 2;
    double sf;
    if (!TideSucceeded(slope(f, &sf))) return st;
    // The midpoint replaces the end whose sign it shares, so the change of sign stays between b
    // and a.
    if (SignOf(sf) == SignOf(sb)) {
      b = f;
      sb = sf;
    } else {
      a = f;
      sa = sf;
    }
  }
  // The remainder is made non-negative for moments before the epoch as well. The result is the
  // nearest minute: 125 gives 120, 155 gives 180, and exactly half a minute goes down.
  int64_t r = ((b % 60) + 60) % 60;
  b = r <= 30 ? b - r : b - r + 60;
  // A curve falling at t0 turns at a low water, any other at a high water. This also decides which
  // way the heights are compared below.
  int32_t k = s0 < 0 ? 1 : 0;
  double best;
  if (!TideSucceeded(valueAt(b, &best))) return st;
  int64_t at = b;
  // The slope looks seven minutes ahead and the model rounds its angles, so its change of sign
  // need not fall on the extreme height. The minutes from 20 before to 19 after are compared
  // directly.
  for (int64_t m = b - 1200; m <= b + 1140; m += 60) {
    double v;
    if (!TideSucceeded(valueAt(m, &v))) return st;
    // The strict comparison keeps the starting minute when heights tie, and otherwise the earliest
    // of equal minutes.
    if (k == 1 ? v < best : v > best) {
      best = v;
      at = m;
    }
  }
  if (at < INT32_MIN || at > INT32_MAX) return kTideDateTime;
  *value = static_cast<float>(best);
  *kind = k;
  *moment = static_cast<int32_t>(at);
  return TideSucceeded(st) ? kTideOk : st;
}

// Walks from one turning point to the next and keeps at most five events, with moments relative to
// the date's midnight. Events outside the day are marked 6 in place, so valid entries need not
// start at slot 0.
uint32_t SeasonalDayEvents(SeasonalStation* s, int32_t harmonic, uint32_t date,
                           PredictionSample out[5]) {
  ContextScope scope(s);
  // Every slot starts empty, so callers can read all five however many events are found.
  for (int i = 0; i < 5; ++i) out[i].kind = 6;
  int32_t m;
  uint32_t st = Midnight(s, date, &m);
  if (st != kTideOk) return st;
  int32_t d = 0;
  if (!harmonic) {
    // The largest time difference (ties keep the earlier).
    bool any = false;
    float largest = 0;
    for (int k = 4; k < 8; ++k) {
      if (Absent(s->t[k])) continue;
      if (!any || std::fabs(s->t[k]) > std::fabs(largest)) largest = s->t[k];
      any = true;
    }
    d = OffsetSeconds(largest);
  }
  // Starts two hours early, and earlier still by the size of the difference, so that an event
  // moved into the day by its correction is not missed.
  int64_t from = int64_t{m} - 7200 - std::abs(d);
  // A reference event reaches the subordinate d seconds later, so the last one of interest lies d
  // before the next midnight. With d of 5400 that is 22:30.
  float end = static_cast<float>(int64_t{m} - d + 86400);
  TurningPoint current;
  if ((st = Find(s, from, &current)) != kTideOk) return st;
  for (int slot = 0; slot < 5 && static_cast<float>(current.moment) < end; ++slot) {
    TurningPoint event = current, last = current;
    out[slot] = AsSample(event, m);
    // Neighbouring turns of the same kind within about six hours, as in a double high water, are
    // merged into one event. The first turn that does not belong becomes the start of the next
    // slot.
    for (;;) {
      TurningPoint next;
      if ((st = Find(s, int64_t{last.moment} + 3600, &next)) != kTideOk) return st;
      if (next.kind != event.kind || int64_t{next.moment} - event.moment > 21599 ||
          int64_t{next.moment} - m > 172800) {
        current = next;
        break;
      }
      // The highest of the high waters, or the lowest of the low waters, stands for the run.
      if (event.kind == 0 ? next.value > event.value : next.value < event.value) {
        event = next;
        out[slot] = AsSample(event, m);
      }
      // The search moves on from the latest turn even when the event was not replaced; otherwise
      // the same turn would be found again.
      last = next;
    }
  }
  // The corrections do their own removal of events outside the day, and must do it after the times
  // have moved.
  if (!harmonic) return ApplySubordinateCorrections(s, date, out);
  // The early start can yield events before midnight, which have negative moments.
  for (int i = 0; i < 5; ++i) {
    if (out[i].moment < 0 || out[i].moment > 235959) out[i].kind = 6;
  }
  return kTideOk;
}

// Returns up to three high waters as engine seconds, not as packed durations. A day without one is
// reported as an error, with count left at zero.
uint32_t DayHighWaterTimes(SeasonalStation* s, uint32_t date, int32_t* count, int32_t moments[3]) {
  PredictionSample five[5];
  uint32_t st = SeasonalDayEvents(s, 1, date, five);
  if (st != kTideOk) return st;
  int32_t m;
  if ((st = Midnight(s, date, &m)) != kTideOk) return st;
  *count = 0;
  for (const PredictionSample& p : five) {
    if (p.kind == 0 && *count < 3) moments[(*count)++] = EngineMoment(p, m);
  }
  return *count == 0 ? kTideBadTabulatedEntry : kTideOk;
}

uint32_t BracketingTurningPoints(SeasonalStation* s, uint32_t date, int32_t time,
                                 PredictionSample* event1, PredictionSample* event2) {
  ContextScope scope(s);
  int32_t m, t;
  uint32_t st = Midnight(s, date, &m);
  if (st != kTideOk) return st;
  if (PackedToEngineSeconds(s->timeOffset, date, time, &t) != 0) return kTideDateTime;
  TurningPoint a, b;
  // Starts twelve hours back, to pick up turns that come before the request.
  if ((st = Find(s, int64_t{t} - 43200, &a)) != kTideOk) return st;
  if ((st = Find(s, int64_t{a.moment} + 3600, &b)) != kTideOk) return st;
  // Moves the pair forward until b is at or after t; a is then the turn found just before b. Each
  // search starts an hour past the last turn, so that turn is not found again.
  while (b.moment < t) {
    a = b;
    if ((st = Find(s, int64_t{b.moment} + 3600, &b)) != kTideOk) return st;
  }
  *event1 = AsSample(a, m);
  *event2 = AsSample(b, m);
  return kTideOk;
}

uint32_t ApplySubordinateCorrections(SeasonalStation* s, uint32_t date, PredictionSample out[5]) {
  for (int i = 0; i < 5; ++i) {
    CompleteHeightCorrections(s, &out[i]);
    // Empty slots must be skipped, because CorrectSubordinateEvent answers them with an error that
    // would end the loop.
    if (out[i].kind == 6) continue;
    uint32_t st = CorrectSubordinateEvent(s, date, &out[i]);
    if (st != kTideOk) return st;
    // Tested after the correction: a time difference can carry an event over either midnight.
    if (out[i].moment < 0 || out[i].moment > 235959) out[i].kind = 6;
  }
  return kTideOk;
}

uint32_t CompleteHeightCorrections(SeasonalStation* s, PredictionSample* sample) {
  float* c = s->height;
  // Applies when a station gives just one height correction for high water and one for low. The
  // filled values stay in the station, so later calls find the condition false and change nothing.
  if (!Absent(c[0]) && Absent(c[1]) && !Absent(c[3]) && Absent(c[2])) {
    // One line through (P1, C1) and (P4, C4) serves both kinds.
    c[1] = c[3];
    s->datum[1] = s->datum[3];
    c[2] = c[0];
    s->datum[2] = s->datum[0];
  }
  // Every kind other than 0 is checked against the low water pair. A missing value marks the
  // sample 6 and is not returned as an error.
  bool high = sample->kind == 0;
  if (high ? Absent(c[0]) || Absent(c[1]) : Absent(c[2]) || Absent(c[3])) sample->kind = 6;
  return kTideOk;
}

uint32_t CorrectSubordinateEvent(SeasonalStation* s, uint32_t date, PredictionSample* sample) {
  if (sample->kind == 6) return kTideBadTabulatedEntry;
  bool high = sample->kind == 0;
  // With this bit the time difference varies with the time of day and needs both values of the
  // pair; without it a single difference serves for each kind.
  if (s->ownFlags & 8) {
    float a = s->t[high ? 4 : 6], b = s->t[high ? 5 : 7];
    if (Absent(a) || Absent(b)) {
      sample->kind = 6;
    } else {
      uint32_t st = InterpolateTimeDifference(s, sample, high);
      if (st != kTideOk) return st;
    }
  } else {
    float d = s->t[high ? 4 : 6];
    if (Absent(d)) {
      sample->kind = 6;
    } else {
      // The addition is made in seconds because packed digits carry at 60 and not at 100.
      sample->moment = SecondsToPackedTime(PackedTimeToSeconds(sample->moment) + OffsetSeconds(d));
    }
  }
  // The height comes after the time because its monthly term depends on the date of the moved
  // event.
  if (sample->kind == 6) return kTideOk;
  return CorrectSubordinateHeight(s, date, sample);
}

// Two times of day with their differences form a pattern that repeats every twelve hours, and the
// difference is interpolated linearly between neighbouring points.
uint32_t InterpolateTimeDifference(SeasonalStation* s, PredictionSample* sample, bool high) {
  int k = high ? 0 : 2;
  float ta = s->t[k], tb = s->t[k + 1], da = s->t[k + 4], db = s->t[k + 5];
  if (Absent(ta) || Absent(tb) || Absent(da) || Absent(db)) {
    sample->kind = 6;
    return kTideOk;
  }
  // Brings the moment into one day and remembers what was taken off: -3600 becomes 82800 with
  // -86400 to add back, and 90000 becomes 3600 with 86400.
  int32_t seconds = PackedTimeToSeconds(sample->moment), removed = 0;
  if (seconds < 0) {
    seconds += 86400;
    removed = -86400;
  } else if (seconds > 86400) {
    removed = seconds / 86400 * 86400;
    seconds -= removed;
  }
  float x = static_cast<float>(seconds);
  auto between = [x](float x0, float y0, float x1, float y1) {
    // Two points at the same time give the first difference and avoid a division by zero.
    return x1 == x0 ? y0 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
  };
  float difference;
  // With ta 0, tb 21600, da 600 and db 1200, a moment of 10800 gives 900. At 32400 the second
  // branch runs from 1200 back towards 600 and gives 900 again.
  if (ta <= x && x < tb) {
    difference = between(ta, da, tb, db);
  } else if (tb <= x && x < ta + 43200) {
    difference = between(tb, db, ta + 43200, da);
  } else if (ta + 43200 <= x && x < tb + 43200) {
    difference = between(ta + 43200, da, tb + 43200, db);
  } else if (tb + 43200 <= x && x <= 86400) {
    difference = between(tb + 43200, db, ta + 86400, da);
  } else if (0 <= x && x < ta) {
    // Before the first point of the day, the line starts from the second point of the previous
    // half-day.
    difference = between(tb - 43200, db, ta, da);
  } else {
    return 0x10018;
  }
  // The whole days go back on after the interpolation, so the result may again lie outside the
  // day.
  sample->moment = SecondsToPackedTime(OffsetSeconds(x + difference) + removed);
  return kTideOk;
}

uint32_t CorrectSubordinateHeight(SeasonalStation* s, uint32_t date, PredictionSample* sample) {
  bool high = sample->kind == 0;
  int k = high ? 0 : 2;
  float pa = s->datum[k], pb = s->datum[k + 1], ca = s->height[k], cb = s->height[k + 1];
  if (Absent(pa) || Absent(pb) || Absent(ca) || Absent(cb)) {
    sample->kind = 6;
    return kTideOk;
  }
  // Equal datum heights define no line, and the slope below would divide by zero.
  if (pa == pb) return kTideTooManyForTable;
  int32_t m;
  uint32_t st = Midnight(s, date, &m);
  if (st != kTideOk) return st;
  uint32_t eventDate;
  int32_t eventTime;
  if (EngineSecondsToPacked(s->timeOffset, &eventDate, &eventTime, EngineMoment(*sample, m)) != 0)
    return kTideDateTime;
  // A month outside 1 to 12 falls back to the first entry.
  auto slot = [](uint32_t d) {
    uint32_t month = (d / 100) % 100;
    return month >= 1 && month <= 12 ? month - 1 : 0;
  };
  float h = sample->value;
  // Adds a correction that is cb at height pb and ca at height pa. With 5 and 3 as heights, 0.4
  // and 0.2 as corrections and h at 4, the result is 4.3.
  h = h + cb + (ca - cb) / (pa - pb) * (h - pb);
  // The reference's monthly mean comes out and the subordinate's own goes in. The first uses the
  // month of the requested date, the second that of the moved event, which can differ around a
  // month's end.
  h -= AbsentAsZero(s->d[slot(date)]);
  h += AbsentAsZero(s->further[slot(eventDate)]);
  sample->value = h;
  return kTideOk;
}

uint32_t SubordinateSeasonalSample(SeasonalStation* s, uint32_t date, int32_t time,
                                   PredictionSample* out) {
  // The scope must cover both calls below, since Stretched evaluates the model directly and needs
  // an attached context.
  ContextScope scope(s);
  Bracket b;
  uint32_t st = PrepareBracket(s, date, time, &b);
  if (st != kTideOk) return st;
  float value;
  if ((st = Stretched(s, b.m, b.t, b.e1, b.e2, b.c1, b.c2, &value)) != kTideOk) return st;
  SetSampleValue(out, value);
  out->moment = time;
  return kTideOk;
}

uint32_t SubordinateSeasonalSeries(SeasonalStation* s, uint32_t date, int32_t time, int32_t hours,
                                   uint16_t step, PredictionSample* out) {
  ContextScope scope(s);
  // Nothing is written in these cases, and a zero step never reaches the division that sets count.
  if (step == 0 || hours <= 0) return kTideOk;
  Bracket b;
  uint32_t st = PrepareBracket(s, date, time, &b);
  if (st != kTideOk) return st;
  const int32_t m = b.m, t = b.t;
  PredictionSample e1 = b.e1, e2 = b.e2, c1 = b.c1, c2 = b.c2;
  const int64_t end = int64_t{t} + int64_t{hours} * 3600;
  const int32_t count = hours * 20 / step;  // the caller's room
  int32_t i = 0;
  for (int64_t h = t;;) {
    int64_t c1s = EngineMoment(c1, m), c2s = EngineMoment(c2, m);
    // Stretched would refuse a pair whose corrected times coincide, so such a pair is passed over
    // and the series goes on.
    if (c1s != c2s) {
      // h is kept from pair to pair: samples run up to the later corrected event, and the next
      // pair continues from there.
      for (; h <= std::max(c1s, c2s); h += step * 180) {
        // The loop's normal way out, at the end of the span or when the caller's room is full.
        if (h >= end || i >= count) return kTideOk;
        float value;
        if ((st = Stretched(s, m, static_cast<int32_t>(h), e1, e2, c1, c2, &value)) != kTideOk)
          return st;
        uint32_t sampleDate;
        // Only the time of day goes into the sample; the date is dropped, so in a series of
        // several days the position in the array tells the day.
        if (EngineSecondsToPacked(s->timeOffset, &sampleDate, &out[i].moment,
                                  static_cast<int32_t>(h)) != 0)
          return kTideDateTime;
        SetSampleValue(&out[i++], value);
      }
    }
    // The next pair: the later event and the next turning point at least
    // two hours after it.
    e1 = e2;
    c1 = c2;
    TurningPoint next;
    // The search starts from the reference event and not from its corrected copy, because the
    // turning points belong to the reference's curve.
    if ((st = Find(s, int64_t{EngineMoment(e2, m)} + 7200, &next)) != kTideOk) return st;
    e2 = AsSample(next, m);
    if ((st = Corrected(s, date, e2, &c2)) != kTideOk) return st;
  }
}
