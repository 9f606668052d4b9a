// Events of two-axis currents (the speed stepped in three-minute steps,
// since a rotating current need not pass through zero) and the predictions
// of their subordinate stations.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tides/requests.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
bool Absent(float f) { return IsAbsent(&f) != 0; }

bool InRange(int64_t t) { return t >= INT32_MIN && t <= INT32_MAX; }

// Times are carried in 64 bits so that steps near the ends of the int32 range are refused here
// instead of wrapping. The kind is preset to 6 before the evaluation.
uint32_t At(HarmonicWorkspace* w, uint32_t axes, int64_t t, CurrentEvent* out) {
  if (!InRange(t)) return kTideDateTime;
  out->kind = 6;
  return TwoAxisCurrentAt(w, axes, static_cast<int32_t>(t), out);
}

uint32_t Midnight(const HarmonicWorkspace* w, uint32_t date, int32_t* m) {
  return PackedToEngineSeconds(w->harmonicZone, date, 0, m) != 0 ? kTideDateTime : kTideOk;
}

// Packed dates run day, month, year, so 130716 gives 13.
int32_t DayOf(uint32_t date) { return static_cast<int32_t>(date / 10000); }

// The event's local date under the harmonic zone.
uint32_t EventDate(const HarmonicWorkspace* w, int32_t m, const CurrentEvent& e, uint32_t* date) {
  int32_t time;
  // An event's moment counts from the midnight m of the requested date and may be negative or
  // beyond 24 hours, so the real date has to be worked out again from engine seconds.
  int64_t t = int64_t{m} + PackedTimeToSeconds(e.moment);
  if (!InRange(t)) return kTideDateTime;
  return EngineSecondsToPacked(w->harmonicZone, date, &time, static_cast<int32_t>(t)) != 0
             ? kTideDateTime
             : kTideOk;
}

// Decides which of two merged events stays: the slower of two slack candidates (7), the faster of
// two maxima or kind 6 samples. An equal speed keeps the slot as it is.
bool BetterExtreme(const CurrentEvent& candidate, const CurrentEvent& slot) {
  if (candidate.kind == 7) return candidate.speed < slot.speed;
  if (candidate.kind == 0 || candidate.kind == 1 || candidate.kind == 6)
    return candidate.speed > slot.speed;
  return false;
}

}  // namespace

// Maps direction d piecewise linearly so that w lands on f and z on g. The arc running upward from
// w to z is stretched onto the one from f to g, and the rest of the circle onto what remains. With
// w = 40, z = 220, f = 60, g = 180, a d of 130 is halfway and gives 120.
float MapCurrentDirection(float w, float z, float f, float g, float d) {
  if (d == w) return f;
  if (d == z) return g;
  // The upward arc from f to g, through north when g is not above f: 320 to 80 gives 120. Equal
  // directions give the full 360.
  float span = f < g ? g - f : (360 - f) + g;
  float out;
  if (w < z) {
    if (w < d && d < z) {
      out = f + (d - w) / (z - w) * span;
      if (out > 360) out -= 360;
    } else {
      // Outside the arc, k is the distance from d back up to w, through north if need be. With the
      // numbers above, d = 310 gives k = 90 and 60 - 240 * 90 / 180 = -60, which wraps to 300.
      float k = d < w ? w - d : (360 - d) + w;
      out = f - (360 - span) * k / (360 - (z - w));
      if (out < 0) out += 360;
    }
  } else if (z <= d && d <= w) {
    out = f - (w - d) / (w - z) * (360 - span);
  } else {
    // Here the arc from w to z passes north. For w = 300, z = 100, f = 320, g = 80 and d = 20, k
    // is 80 and the result 320 + 80 * 120 / 160 = 380, which wraps to 20.
    float k = d > w ? d - w : (360 - w) + d;
    out = f + k * span / ((z + 360) - w);
    if (out > 360) out -= 360;
  }
  return out;
}

namespace {
// The reference's signed speed: negative unless a flood sample.
uint32_t SignedReference(HarmonicWorkspace* w, uint32_t axes, int64_t t, CurrentEvent* e,
                         double* u) {
  uint32_t s = At(w, axes, t, e);
  if (s != kTideOk) return s;
  *u = e->kind == 4 ? e->speed : -double(e->speed);
  return kTideOk;
}

bool LacksTwoAxisOffsets(const HarmonicWorkspace* w) {
  return Absent(w->t1) || Absent(w->t2) || Absent(w->t3) || Absent(w->t4) || Absent(w->ratio1) ||
         Absent(w->ratio2);
}

// Four reference events from the local time of moment and the extremes
// among them for t.
uint32_t PrepareReference(HarmonicWorkspace* w, uint32_t axes, int64_t from, int32_t t,
                          CurrentEvent events[4]) {
  if (!InRange(from)) return kTideDateTime;
  uint32_t date;
  int32_t time;
  if (EngineSecondsToPacked(w->harmonicZone, &date, &time, static_cast<int32_t>(from)) != 0)
    return kTideDateTime;
  // The search may end early and leave slots unfilled, and the series reuses this array. Clearing
  // it keeps events of an earlier search from being taken for new ones.
  for (int i = 0; i < 4; ++i) events[i] = CurrentEvent();
  uint32_t s = FindCurrentEvents(w, axes, date, time, 4, 0, events);
  if (s != kTideOk) return s;
  return SelectReferenceExtremes(w, date, t, events);
}
}  // namespace

// Looks up to a day ahead of t in 180 s steps, in two stages: first to the threshold if the speed
// is heading for it, then on to the turning point on that side. With threshold 0.5 and speeds
// falling 0.9, 0.7, 0.4, 0.3 and then 0.35, the first stage stops at 0.4 and the second at 0.3,
// 540 s after t, with kind 7.
uint32_t FindNextCurrentEvent(HarmonicWorkspace* w, uint32_t axes, double threshold, uint32_t date,
                              int32_t t, CurrentEvent* out, int32_t* reached) {
  CurrentEvent a, b, c;
  uint32_t s;
  if ((s = At(w, axes, int64_t{t} - 60, &a)) != kTideOk) return s;
  if ((s = At(w, axes, t, &b)) != kTideOk) return s;
  if ((s = At(w, axes, int64_t{t} + 180, &c)) != kTideOk) return s;
  CurrentEvent event = b;
  const int64_t limit = int64_t{t} + 86400;
  int64_t at = t;
  double thr = threshold;
  // Both neighbours must confirm the trend. If t is at a turn, or the speed is already moving away
  // from the threshold, the first stage is skipped.
  bool rising = a.speed < b.speed && b.speed < c.speed && b.speed < thr;
  bool falling = a.speed > b.speed && b.speed > c.speed && b.speed > thr;
  if (rising || falling) {
    // Through the threshold first: to where the speed crosses it or turns.
    if (t > 2147397247) {
      *out = event;
      return kTideOk;
    }
    double p = b.speed;
    for (;;) {
      at += 180;
      if ((s = At(w, axes, at, &event)) != kTideOk) return s;
      if (at >= limit) {
        *out = event;
        return kTideOk;
      }
      if (falling) {
        if (event.speed < thr) break;
        if (event.speed > p) {
          // The speed turned up without reaching the threshold. Lowering the bar to the starting
          // speed lets a sample below that speed still count as slack.
          thr = b.speed;
          break;
        }
      } else {
        if (event.speed > thr) break;
        if (event.speed < p) {
          // The mirror case: the speed turned down before reaching the threshold. With the
          // threshold set to this sample, the test below takes it as a maximum, however weak.
          thr = event.speed;
          break;
        }
      }
      p = event.speed;
    }
  }
  if (at >= limit) {
    *out = event;
    return kTideOk;
  }
  // Follow the speed down to its minimum (a slack candidate) or up to its
  // maximum.
  bool slack = event.speed < thr;
  if (slack) event.kind = 7;
  bool atLimit = false;
  for (;;) {
    int64_t next = at + 180;
    CurrentEvent n;
    if ((s = At(w, axes, next, &n)) != kTideOk) return s;
    // The comparison with the last speed is strict, so two equal samples end the walk. The
    // threshold test keeps the walk on its own side.
    bool follows =
        slack ? n.speed < event.speed && n.speed <= thr : n.speed > event.speed && n.speed >= thr;
    if (!follows) break;
    if (next >= limit) {
      atLimit = true;
      break;
    }
    at = next;
    event.moment = n.moment;
    event.direction = n.direction;
    event.speed = n.speed;
  }
  CurrentEvent before;
  // One more sample behind tells a turn at the limit from a speed that was still changing there. A
  // maximum cut off while still changing keeps its sample kind and does not become 0 or 1.
  if ((s = At(w, axes, at - 180, &before)) != kTideOk) return s;
  if (atLimit && before.speed != event.speed) {
    // Still falling at the day's end: no slack found.
    if (event.kind == 7) event.kind = 8;
  } else if (event.kind != 6 && event.kind != 7) {
    // A flood sample (4) becomes maximum flood (0), and the remaining kinds become maximum ebb
    // (1).
    event.kind = event.kind == 4 ? 0 : 1;
  }
  int32_t m;
  if ((s = Midnight(w, date, &m)) != kTideOk) return s;
  // Counted from the midnight of date, not from the event's own day. The bound of 35999999 s is
  // 9999:59:59, the largest time with four digits of hours.
  event.moment =
      SecondsToPackedTime(static_cast<int32_t>(std::clamp<int64_t>(at - m, -35999999, 35999999)));
  *out = event;
  *reached = static_cast<int32_t>(at);
  return kTideOk;
}

// Fills out, which needs room for n events, by repeated searches starting lead seconds before the
// given time. Repeats of one kind are merged on the way, and slack candidates get their final kind
// at the end. Exactly eleven events without a lead select day mode, which turns events of other
// dates into kind 8.
uint32_t FindCurrentEvents(HarmonicWorkspace* w, uint32_t axes, uint32_t date, int32_t time,
                           int16_t n, int16_t lead, CurrentEvent* out) {
  if (n <= 0) return kTideOk;
  const bool dayMode = n == 11 && lead == 0;
  int32_t start, m;
  if (PackedToEngineSeconds(w->harmonicZone, date, time, &start) != 0) return kTideDateTime;
  if (Midnight(w, date, &m) != kTideOk) return kTideDateTime;
  int64_t t0 = int64_t{start} - lead;
  if (!InRange(t0)) return kTideDateTime;
  double thr;
  // Taken once at the start, so that all the searches of one list divide slack from maximum at the
  // same speed.
  uint32_t s = SlackThreshold(w, axes, static_cast<int32_t>(t0), &thr);
  if (s != kTideOk) return s;
  auto otherDay = [&](const CurrentEvent& e, bool* other) {
    uint32_t d;
    uint32_t st = EventDate(w, m, e, &d);
    *other = st == kTideOk && DayOf(d) != DayOf(date);
    return st;
  };
  int32_t reached;
  if ((s = FindNextCurrentEvent(w, axes, thr, date, static_cast<int32_t>(t0), &out[0], &reached)) !=
      kTideOk)
    return s;
  bool other = false;
  if (dayMode) {
    if ((s = otherDay(out[0], &other)) != kTideOk) return s;
    if (other) out[0].kind = 8;
  }
  int32_t filled = 1;
  int64_t lastAccepted = reached;
  bool extraDone = false;
  // Each search moves on by at least 450 s; the guard only bounds a broken
  // station's search.
  for (int guard = 0; guard < 1000 && (filled < n || (dayMode && !extraDone)); ++guard) {
    // With the slots full, day mode still looks one event further, since a stronger repeat may
    // have to replace the last one kept.
    const bool extra = filled >= n;
    CurrentEvent e;
    int64_t from = int64_t{reached} + 450;
    if (!InRange(from)) return kTideDateTime;
    if ((s = FindNextCurrentEvent(w, axes, thr, date, static_cast<int32_t>(from), &e, &reached)) !=
        kTideOk)
      return s;
    // The search ran out while the speed was still falling. The list ends here, and the slots from
    // filled onward keep what the caller put in them.
    if (e.kind == 8) return kTideOk;
    if (dayMode && (s = otherDay(e, &other)) != kTideOk) return s;
    bool sameLast = e.kind == out[filled - 1].kind;
    // Catches a weak dip between two maxima of one kind. Flood, slack, flood within six hours of
    // the last accepted event drops the slack and leaves one flood, the faster. Slack is excluded
    // because two slacks with a maximum between them are normal.
    bool sameBefore = filled >= 2 && e.kind != 7 && e.kind == out[filled - 2].kind;
    if ((sameLast || sameBefore) && reached - lastAccepted < 21600) {
      if (!sameLast) --filled;  // the slot between two of one kind goes
      CurrentEvent& slot = out[filled - 1];
      if (BetterExtreme(e, slot)) {
        slot = e;
        if (dayMode && other) slot.kind = 8;
        lastAccepted = reached;
      }
      if (extra) extraDone = true;
      continue;
    }
    if (extra) {
      extraDone = true;
      continue;
    }
    out[filled] = e;
    // The event keeps its slot under kind 8 instead of being removed, so it still counts toward
    // the eleven.
    if (dayMode && other) out[filled].kind = 8;
    ++filled;
    lastAccepted = reached;
  }
  if (dayMode && (out[filled - 1].kind == 0 || out[filled - 1].kind == 1)) {
    // A last maximum whose interval from the event before it differs by an
    // hour or more from its predecessor's, at a like speed, is a repeat.
    int32_t last = filled - 1, k = last - 1;
    while (k >= 0 && out[k].kind != out[last].kind) --k;
    // k must be at least 1 because the event before it is read too, and the last speed is a
    // divisor. Intervals of 6 h and then 2 h with speeds 1.0 and 0.9 differ by 4 h and 11 percent,
    // so the last maximum becomes kind 8.
    if (k >= 1 && last >= 3 && out[last].speed != 0) {
      int32_t lastInterval =
          PackedTimeToSeconds(out[last].moment) - PackedTimeToSeconds(out[last - 1].moment);
      int32_t kInterval =
          PackedTimeToSeconds(out[k].moment) - PackedTimeToSeconds(out[k - 1].moment);
      if (std::abs(lastInterval - kInterval) >= 3601 &&
          std::fabs((out[k].speed - out[last].speed) / out[last].speed) < 0.3f)
        out[last].kind = 8;
    }
  }
  // Slack candidates next to a maximum: before flood (2) or before ebb (3).
  for (int32_t i = 1; i < filled; ++i) {
    if (out[i].kind != 0 && out[i].kind != 1) continue;
    bool flood = out[i].kind == 0;
    if (out[i - 1].kind == 7) out[i - 1].kind = flood ? 2 : 3;
    if (i + 1 < filled && out[i + 1].kind == 7) out[i + 1].kind = flood ? 3 : 2;
  }
  return s;
}

// Stores in the workspace what SubordinateTwoAxisCurrentAt reads for time t: the reference maxima,
// the next event's time and the slack offset.
uint32_t SelectReferenceExtremes(HarmonicWorkspace* w, uint32_t date, int32_t t,
                                 const CurrentEvent events[4]) {
  int32_t m;
  uint32_t s = Midnight(w, date, &m);
  if (s != kTideOk) return s;
  auto moment = [&](const CurrentEvent& e) { return int64_t{m} + PackedTimeToSeconds(e.moment); };
  int extremes = 0;
  // Stops at the second maximum, whose time remains in lastExtreme. Ebb is stored negative: a
  // speed of 1.2 gives maxEbb -1.2.
  for (int i = 0; i < 4 && extremes < 2; ++i) {
    if (events[i].kind != 0 && events[i].kind != 1) continue;
    if (events[i].kind == 0) {
      w->maxFlood = events[i].speed;
    } else {
      w->maxEbb = -events[i].speed;
    }
    w->lastExtreme =
        static_cast<int32_t>(std::clamp<int64_t>(moment(events[i]), INT32_MIN, INT32_MAX));
    ++extremes;
  }
  // Without two maxima the call fails, but values already stored above stay changed.
  if (extremes < 2) return kTideTooManyForTable;
  // If no event lies after t, the last one is used, so nextEvent can be at or before t. The series
  // checks for this and searches again.
  int next = 3;
  for (int i = 0; i < 4; ++i) {
    if (moment(events[i]) > t) {
      next = i;
      break;
    }
  }
  w->nextEvent =
      static_cast<int32_t>(std::clamp<int64_t>(moment(events[next]), INT32_MIN, INT32_MAX));
  // The event just before t tells which slack comes next. If t precedes all four events,
  // slackOffset keeps its earlier value.
  if (next > 0) {
    uint8_t k = events[next - 1].kind;
    if (k == 0 || k == 3) w->slackOffset = w->t2;
    if (k == 1 || k == 2) w->slackOffset = w->t1;
  }
  return kTideOk;
}

// Samples the reference twice. The first sample, shifted by the mean of the flood and ebb offsets,
// tells how far the current is toward its maximum. That fraction sets the final time offset for
// the second sample. The extremes for t must have been selected beforehand.
uint32_t SubordinateTwoAxisCurrentAt(HarmonicWorkspace* w, uint32_t axes, int32_t t,
                                     CurrentEvent* out) {
  uint32_t date;
  int32_t local;
  if (EngineSecondsToPacked(w->harmonicZone, &date, &local, t) != 0) return kTideDateTime;
  int32_t flood = OffsetSeconds(w->t3), ebb = OffsetSeconds(w->t4);
  CurrentEvent e;
  double u1, u2;
  uint32_t s = SignedReference(w, axes, int64_t{t} - WholeUnits((flood + ebb) * 0.5), &e, &u1);
  if (s != kTideOk) return s;
  double extreme = u1 > 0 ? w->maxFlood : w->maxEbb;
  // A reference without a maximum of that kind gives no fraction of it.
  double x = extreme != 0 ? u1 / std::fabs(extreme) : 0, r = std::fabs(x);
  // Blends three offsets: x = 1 gives the flood offset, x = -1 the ebb offset and x = 0 the slack
  // offset. With flood 1800, ebb 600, slack 900 and x = 0.5 this is 0.5 * (300 + 1200) + 0.5 * 900
  // = 1200 s.
  double offset =
      r * (0.5 * (flood - ebb) * x + 0.5 * (flood + ebb)) + (1 - r) * OffsetSeconds(w->slackOffset);
  if ((s = SignedReference(w, axes, int64_t{t} - WholeUnits(offset), &e, &u2)) != kTideOk) return s;
  double ratio = x > 0 ? w->ratio1 : w->ratio2;
  out->kind = e.kind;
  out->moment = local;
  // If the two samples fall on opposite sides of slack, the current is turning and the speed is
  // given as zero.
  out->speed = SignOf(u2) == SignOf(x) ? static_cast<float>(std::fabs(x * u2 * ratio)) : 0.0f;
  out->direction = e.direction;
  if (e.kind == 6) return kTideOk;
  // A direction of -1 on either side leaves no arc to map, so the result is -1 as well.
  if (w->valueA == -1 || w->valueB == -1 || w->direction1 == -1 || w->direction2 == -1) {
    out->direction = -1;
    return kTideOk;
  }
  out->direction =
      MapCurrentDirection(w->valueA, w->valueB, w->direction1, w->direction2, e.direction);
  return kTideOk;
}

uint32_t SubordinateTwoAxisAtTime(HarmonicWorkspace* w, uint32_t axes, uint32_t date, int32_t time,
                                  CurrentEvent* out) {
  // Checked first because an absent offset is a NaN, which OffsetSeconds would quietly turn into
  // zero.
  if (LacksTwoAxisOffsets(w)) return kTideBadTabulatedEntry;
  int32_t t;
  if (PackedToEngineSeconds(w->localZone, date, time, &t) != 0) return kTideDateTime;
  CurrentEvent events[4];
  // The search begins eight hours before t so that it can pick up an event preceding t, which the
  // slack offset depends on.
  uint32_t s = PrepareReference(w, axes, int64_t{t} - 28800, t, events);
  if (s != kTideOk) return s;
  return SubordinateTwoAxisCurrentAt(w, axes, t, out);
}

uint32_t SubordinateTwoAxisSeries(HarmonicWorkspace* w, uint32_t axes, uint32_t date, int32_t time,
                                  int32_t hours, int16_t step, CurrentEvent* out) {
  if (LacksTwoAxisOffsets(w)) return kTideBadTabulatedEntry;
  if (step <= 0 || hours <= 0) return kTideOk;
  int32_t t0;
  if (PackedToEngineSeconds(w->localZone, date, time, &t0) != 0) return kTideDateTime;
  CurrentEvent events[4];
  uint32_t s = PrepareReference(w, axes, int64_t{t0} - 28800, t0, events);
  if (s != kTideOk) return s;
  // A step is a number of three-minute units, twenty to the hour: 48 hours at step 5 give 192
  // samples.
  const int32_t count = hours * 20 / step;  // the caller's room
  int64_t h = t0;
  for (int32_t i = 0; i < count; h += step * 180) {
    if (h > w->nextEvent) {
      // Past the next reference event: new extremes, from the last one's
      // neighbourhood, or from here when none lies ahead.
      int64_t from = h > w->lastExtreme ? int64_t{w->lastExtreme} - 10800 : h - 10800;
      if ((s = PrepareReference(w, axes, from, static_cast<int32_t>(h), events)) != kTideOk)
        return s;
      // The first search may still end at or before h. A second one starting three hours before h
      // then replaces its results.
      if (h > w->nextEvent &&
          (s = PrepareReference(w, axes, h - 10800, static_cast<int32_t>(h), events)) != kTideOk)
        return s;
    }
    if (!InRange(h)) return kTideDateTime;
    if ((s = SubordinateTwoAxisCurrentAt(w, axes, static_cast<int32_t>(h), &out[i])) != kTideOk)
      return s;
    ++i;
  }
  return kTideOk;
}

uint32_t CurrentSeriesByAxes(HarmonicWorkspace* w, bool reference, uint32_t axes, uint32_t date,
                             int32_t time, int32_t hours, int16_t step, CurrentEvent* out) {
  // A true reference means that the station is predicted from another one. The single-axis
  // functions take the opposite flag, hence the swap.
  if (axes == 0) return CurrentSeries(w, reference ? 0 : 1, date, time, hours, step, out);
  if (axes == 4) return kTideTooManyForTable;
  return reference ? SubordinateTwoAxisSeries(w, axes, date, time, hours, step, out)
                   : TwoAxisCurrentSeries(w, axes, date, time, hours, step, out);
}

uint32_t CurrentEventsByAxes(HarmonicWorkspace* w, bool reference, uint32_t axes, uint32_t date,
                             CurrentEvent out[11]) {
  if (axes == 0) return CurrentDayEvents(w, reference ? 0 : 1, date, out);
  if (axes == 4) return 0x10020u;
  // A subordinate station's events are shifted afterwards, so the search starts eight hours before
  // midnight to include those moved into the day. The lead also turns day mode off, so reference
  // events are not marked as belonging to another date before the shift.
  uint32_t s = FindCurrentEvents(w, axes, date, 0, 11, int16_t(reference ? 28800 : 0), out);
  if (s != kTideOk || !reference) return s;
  return ApplyCurrentEventOffsets(w, date, out);
}
