// Per-kind prediction requests and the one-axis current predictions.
#include "tides/requests.h"

#include <cmath>

#include "tides/lunar.h"
#include "tides/seasonal.h"
#include "tides/stream.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
// Answers tide and current requests for a station given by number or name: a single moment, a
// series or a whole day. The by-name calls look up the number and join the numbered ones, which go
// through Tide or Current. Those read the station's constants entry, choose a model from its flag
// bits, load a workspace local to the call and hand over to the matching predictor. The current
// predictors in the first half work on that workspace, whose loaded year and cache change as they
// run. The station database is shared state too: a request sets its kind filter and, for harmonic
// stations, its year in use.
bool Absent(float f) { return IsAbsent(&f) != 0; }

// A station with its own constants keeps its flood and ebb directions in valueA and valueB; one
// worked out from a reference station keeps them in direction1 and direction2.
float FloodDirection(const HarmonicWorkspace* w, int32_t harmonic) {
  return harmonic ? w->valueA : w->direction1;
}
float EbbDirection(const HarmonicWorkspace* w, int32_t harmonic) {
  return harmonic ? w->valueB : w->direction2;
}

// A value at a free moment needs both time offsets and both ratios, so one gap rules the station
// out. Day events do not ask this; they drop just the events whose own offset or ratio is absent.
bool LacksCurrentOffsets(const HarmonicWorkspace* w) {
  return Absent(w->t3) || Absent(w->t4) || Absent(w->ratio1) || Absent(w->ratio2);
}

uint32_t CurrentValue(HarmonicWorkspace* w, int32_t harmonic, int32_t t, double* v) {
  return harmonic ? HarmonicHeightAt(w, t, v) : SubordinateValueAt(w, t, v);
}
}  // namespace

// ---- one-axis currents ----

uint32_t CurrentAtTime(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                       CurrentEvent* out) {
  if (!harmonic && LacksCurrentOffsets(w)) return kTideBadTabulatedEntry;
  int32_t t;
  if (PackedToEngineSeconds(w->harmonicZone, date, time, &t) != 0) return kTideDateTime;
  double v;
  uint32_t s = CurrentValue(w, harmonic, t, &v);
  if (s != kTideOk) return s;
  out->speed = static_cast<float>(v);
  out->moment = time;
  // Speed is signed here, positive for flood and negative for ebb. Exactly zero counts as flood.
  out->direction = v >= 0 ? FloodDirection(w, harmonic) : EbbDirection(w, harmonic);
  return kTideOk;
}

// The walk supplies two clocks: the engine time at which the value is computed, and the running
// packed time that is stored as the moment. The caller's array must hold the whole series.
uint32_t CurrentSeries(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                       int32_t hours, int16_t step, CurrentEvent* out) {
  if (!harmonic && LacksCurrentOffsets(w)) return kTideBadTabulatedEntry;
  int32_t t;
  if (PackedToEngineSeconds(w->harmonicZone, date, time, &t) != 0) return kTideDateTime;
  return WalkSeries(t, time, hours, step, [&](int32_t i, int32_t at, int32_t running) {
    double v;
    uint32_t s = CurrentValue(w, harmonic, at, &v);
    if (s != kTideOk) return s;
    // Kinds 4 and 5 mark running flood and ebb samples, apart from the event kinds 0 to 3 and the
    // empty mark 8.
    out[i].kind = v >= 0 ? 4 : 5;
    out[i].direction = v >= 0 ? FloodDirection(w, harmonic) : EbbDirection(w, harmonic);
    out[i].speed = static_cast<float>(v);
    out[i].moment = running;
    return kTideOk;
  });
}

// Collects events until 11 slots are filled, so the search normally runs on past the day asked
// for. For a subordinate station the slots first hold the reference station's events, and
// ApplyCurrentEventOffsets then moves them and empties those that miss the date.
uint32_t CurrentDayEvents(HarmonicWorkspace* w, int32_t harmonic, uint32_t date,
                          CurrentEvent out[11]) {
  uint32_t day = date / 10000;
  int32_t m;
  if (PackedToEngineSeconds(w->localZone, date, 0, &m) != 0) return kTideDateTime;
  // Begin a quarter of an hour early, so that an event close to midnight is not stepped over.
  int32_t s = m - 900;
  if (!harmonic) {
    // Pick the offset of greatest size, whatever its sign, and start earlier by that much, since a
    // reference event from the day before may be shifted into this one. Offsets of 1800, -5400 and
    // 600 seconds start the search at m - 900 - 5400.
    int32_t d = Absent(w->t3) ? 0 : OffsetSeconds(w->t3);
    for (float offset : {w->t4, w->t1, w->t2}) {
      if (Absent(offset)) continue;
      int32_t o = OffsetSeconds(offset);
      if (!(std::abs(d) > std::abs(o))) d = o;
    }
    s -= std::abs(d);
  }
  w->crossingSwitch = 1;
  for (int32_t i = 0; i < 11;) {
    int32_t kind;
    // The search takes s as its starting point and leaves the event found there, so each pass goes
    // on from the last event.
    uint32_t status = NextTurningPointOrCrossing(w, &s, &kind);
    if (status != kTideOk) {
      // When the search fails with the switch on, try once more with it off, and turn it on again
      // before the status is tested so that later passes start alike.
      w->crossingSwitch = 0;
      status = NextTurningPointOrCrossing(w, &s, &kind);
      w->crossingSwitch = 1;
      if (status != kTideOk) return status;
    }
    double v;
    if ((status = HarmonicHeightAt(w, s, &v)) != kTideOk) return status;
    // Bring the remainder into 0 to 59 even for negative seconds, then make f the distance to the
    // nearest minute. Second 30 rounds down with f = 30; second 45 gives f = -15 and rounds up.
    int32_t r = ((s % 60) + 60) % 60;
    int32_t f = r <= 30 ? r : r - 60;
    CurrentEvent& slot = out[i];
    // Counted from local midnight, so it is negative for an event before it. The offset step
    // relies on that sign.
    slot.moment = SecondsToPackedTime(s - m - f);
    slot.speed = static_cast<float>(v);
    slot.direction = kind == 0   ? FloodDirection(w, harmonic)
                     : kind == 1 ? EbbDirection(w, harmonic)
                                 : 0.0f;
    uint32_t eventDate;
    int32_t eventTime;
    if (EngineSecondsToPacked(w->harmonicZone, &eventDate, &eventTime, s - f) != 0)
      return kTideDateTime;
    if (harmonic) {
      slot.kind = eventDate / 10000 == day ? uint8_t(kind) : 8;
      // The index stands still for events before midnight, while later ones from another date keep
      // their slot with kind 8.
      if (s - f >= m) ++i;  // events before midnight are overwritten
    } else {
      // Every reference event is kept here, even from before midnight, because its offset may
      // still carry it into the day.
      slot.kind = uint8_t(kind);
      ++i;
    }
  }
  return harmonic ? kTideOk : ApplyCurrentEventOffsets(w, date, out);
}

// Shifts, scales and redirects reference events in place. Slots are not closed up afterwards, so
// kind 8 can stand between real events and readers must test each slot. A failure part way leaves
// the earlier slots already converted.
uint32_t ApplyCurrentEventOffsets(HarmonicWorkspace* w, uint32_t date, CurrentEvent slots[11]) {
  for (int i = 0; i < 11; ++i) {
    CurrentEvent& e = slots[i];
    if (e.kind == 8) continue;
    int32_t t;
    // A negative moment is not a time of day, so it is added as seconds to the date's midnight.
    if (e.moment < 0) {
      if (PackedToEngineSeconds(w->harmonicZone, date, 0, &t) != 0) return kTideDateTime;
      t += PackedTimeToSeconds(e.moment);
    } else if (PackedToEngineSeconds(w->harmonicZone, date, e.moment, &t) != 0) {
      return kTideDateTime;
    }
    float offset, ratio = 1;
    bool missing = false;
    switch (e.kind) {
      case 0:
      // The flood maximum uses t3 with ratio1, the ebb maximum t4 with ratio2. A flood of 2.0 with
      // a ratio of 0.8 becomes 1.6.
      case 1: {
        offset = e.kind == 0 ? w->t3 : w->t4;
        ratio = e.kind == 0 ? w->ratio1 : w->ratio2;
        missing = Absent(offset) || Absent(ratio);
        if (!missing) {
          t += OffsetSeconds(offset);
          e.speed *= ratio;
          e.direction = e.kind == 0 ? w->direction1 : w->direction2;
        }
        break;
      }
      case 2:
      // Slacks are moved in time but not scaled, and -1 stands for no direction.
      case 3:
        offset = e.kind == 2 ? w->t1 : w->t2;
        missing = Absent(offset);
        if (!missing) {
          t += OffsetSeconds(offset);
          e.direction = -1;
        }
        break;
      default: return kTideTooManyForTable;
    }
    uint32_t eventDate;
    int32_t eventTime;
    if (EngineSecondsToPacked(w->harmonicZone, &eventDate, &eventTime, t) != 0)
      return kTideDateTime;
    e.moment = eventTime;
    // Test the date after the shift: an event may have left the day or entered it.
    if (missing || eventDate != date) e.kind = 8;
  }
  return kTideOk;
}

// ---- two-axis currents ----

uint32_t NormalizedAxisValueAt(HarmonicWorkspace* w, int32_t t, int32_t axis, double* out) {
  const StationConstituents& c = w->db->Constituents();
  if (!w->cacheValid) {
    w->cacheYear = w->cacheStart = w->cacheNext = -1;
    w->cacheValid = true;
  }
  int32_t y;
  uint32_t s = YearOfSeconds(t - w->timeBase, &y);
  if (s != kTideOk) return s;
  // The following year must lie inside the table, which covers furtherYears years from firstYear.
  // Otherwise cacheNext stays -1 and the end of the year is not blended.
  bool nextAvailable = c.firstYear <= y + 1 && y + 1 < c.firstYear + c.furtherYears;
  if (y != w->cacheYear) {
    int32_t next = -1;
    if (nextAvailable &&
        (s = YearStartSeconds(y + 1, c.furtherYears, c.firstYear, w->timeBase, &next)) != kTideOk)
      return s;
    // The start is copied straight after the year is loaded, because a later blend may load
    // another year. cacheYear is set only once loading has worked, so a failed load is tried
    // again.
    if ((s = SetConstantsYear(w, y)) != kTideOk) return s;
    w->cacheYear = y;
    w->cacheStart = w->yearStart;
    w->cacheNext = next;
  }
  if (t < w->cacheStart || (w->cacheNext != -1 && t >= w->cacheNext)) return kTideTooManyForTable;
  // Samples the same moment with the constants of year and of year + 1. If the later year is
  // already loaded it is sampled first, which saves a reload. Either year may be left loaded
  // afterwards.
  auto blend = [&](int32_t year, double x) -> uint32_t {
    double a0, a1;
    uint32_t st;
    if (w->constantsYear == year + 1) {
      a1 = AxisHarmonicValue(w, t, axis);
      if ((st = SetConstantsYear(w, year)) != kTideOk) return st;
      a0 = AxisHarmonicValue(w, t, axis);
    } else {
      if (w->constantsYear != year && (st = SetConstantsYear(w, year)) != kTideOk) return st;
      a0 = AxisHarmonicValue(w, t, axis);
      if ((st = SetConstantsYear(w, year + 1)) != kTideOk) return st;
      a1 = AxisHarmonicValue(w, t, axis);
    }
    *out = a0 + YearBlendWeight(x, 0) * (a1 - a0);
    return kTideOk;
  };
  // Just after the boundary x runs from 0 to 1: 900 seconds in gives 0.25. The first year of the
  // table has no earlier one to blend with. The 64-bit difference cannot overflow.
  if (int64_t{t} - w->cacheStart <= 3600 && y != c.firstYear)
    return blend(y - 1, double(int64_t{t} - w->cacheStart) / 3600);
  // Before the boundary x runs from -1 up to 0: 900 seconds short of it gives -0.25.
  if (w->cacheNext != -1 && int64_t{w->cacheNext} - t <= 3600)
    return blend(y, double(int64_t{t} - w->cacheNext) / 3600);
  // cacheYear may match while a blend has left a neighbour's constants loaded, so constantsYear is
  // checked by itself.
  if (w->constantsYear != y && (s = SetConstantsYear(w, y)) != kTideOk) return s;
  *out = AxisHarmonicValue(w, t, axis);
  return kTideOk;
}

// Computes both axes, adds their means and turns the pair into speed and compass direction. If
// valueA or valueB is absent the call still succeeds, but kind keeps whatever the caller put
// there.
uint32_t TwoAxisCurrentAt(HarmonicWorkspace* w, uint32_t axes, int32_t t, CurrentEvent* out) {
  double nu, nv;
  uint32_t s = NormalizedAxisValueAt(w, t, 1, &nu);
  if (s != kTideOk) return s;
  if ((s = NormalizedAxisValueAt(w, t, 0, &nv)) != kTideOk) return s;
  float u = static_cast<float>(ScaleNormalized(w->squareLaw, w->bound, nu)) + w->mean;
  float v = static_cast<float>(ScaleNormalized(w->squareLaw, w->minorBound, nv)) + w->minorMean;
  double theta = w->valueA * 0.01745329251994, north = u, east = v;
  // For axes 12 the components lie along and across the bearing valueA and are turned to north and
  // east. With valueA = 90, u = 1 and v = 0 come out as north 0, east 1. Otherwise u and v already
  // serve as north and east.
  if (axes == 12) {
    north = u * std::cos(theta) - v * std::sin(theta);
    east = u * std::sin(theta) + v * std::cos(theta);
  }
  out->speed = static_cast<float>(std::sqrt(east * east + north * north));
  uint32_t date;
  if (EngineSecondsToPacked(w->harmonicZone, &date, &out->moment, t) != 0) return kTideDateTime;
  double angle;
  // Avoids dividing by a vanishing north part. Due east gives 90; due west gives -90, which
  // becomes 270 below, as does no current at all.
  if (std::fabs(north) < 1e-11) {
    angle = east > 0 ? 90.0 : -90.0;
  } else {
    angle = std::atan(east / north);
    // The arctangent covers only the northern half, so southern directions are turned by half a
    // circle. North -1 and east -1 give 45 degrees, then -135, and 225 in the end.
    if (north < 0) angle += east >= 0 ? 3.1415926536 : -3.1415926536;
    angle *= 57.2957795130823;
  }
  float direction = static_cast<float>(angle);
  if (direction < 0) direction += 360;
  out->direction = direction;
  if (Absent(w->valueA) || Absent(w->valueB)) return kTideOk;
  float a = std::fabs(w->valueA - direction), b = std::fabs(w->valueB - direction);
  // Take the shorter way round: bearings 350 and 10 differ by 340, which becomes 20. On a tie the
  // flood side wins.
  if (a > 180) a = 360 - a;
  if (b > 180) b = 360 - b;
  out->kind = a <= b ? 4 : 5;
  return kTideOk;
}

uint32_t TwoAxisCurrentSeries(HarmonicWorkspace* w, uint32_t axes, uint32_t date, int32_t time,
                              int32_t hours, int16_t step, CurrentEvent* out) {
  int32_t t;
  if (PackedToEngineSeconds(w->harmonicZone, date, time, &t) != 0) return kTideDateTime;
  return WalkSeries(t, time, hours, step, [&](int32_t i, int32_t at, int32_t running) {
    uint32_t s = TwoAxisCurrentAt(w, axes, at, &out[i]);
    // The walk's running time replaces the moment that TwoAxisCurrentAt has just stored.
    out[i].moment = running;
    return s;
  });
}

// Takes 120 samples six minutes apart, close to twelve hours from t, and returns four fifths of
// the weaker side's mean speed. Means of 2.0 and 1.5 give 1.2.
uint32_t SlackThreshold(HarmonicWorkspace* w, uint32_t axes, int32_t t, double* out) {
  double flood = 0, other = 0;
  int32_t floods = 0, others = 0;
  for (int32_t i = 0; i < 120; ++i) {
    CurrentEvent e;
    uint32_t s = TwoAxisCurrentAt(w, axes, t + 360 * i, &e);
    if (s != kTideOk) return s;
    if (e.kind == 4) {
      flood += e.speed;
      ++floods;
    } else {
      other += e.speed;
      ++others;
    }
  }
  // All samples of one kind: the mean of that kind, never a division by 0.
  double meanFlood = floods ? flood / floods : other / others;
  double meanOther = others ? other / others : meanFlood;
  *out = 0.8 * std::min(meanFlood, meanOther);
  return kTideOk;
}

// ---- requests ----

namespace {
struct Head {
  uint16_t id = 0;
  uint32_t offset = 0;
  ConstantsEntry entry;
};

// The common head: the request date, the data set, the kind filter and the
// station's constants entry.
uint32_t RequestHead(TideStationDb* db, int32_t station, bool current, uint32_t* date,
                     int32_t* time, uint32_t missing, Head* h) {
  uint32_t s = CheckRequestDate(nullptr, date, time, nullptr, nullptr);
  if (s != kTideOk) return s;
  if ((s = db->GetDataSetId(current ? 14 : 13, &h->id)) != kTideOk) return s;
  if ((s = db->SetKindFilter(current ? kKindCurrent : kKindTide)) != kTideOk) return s;
  if ((s = db->GetStationConstantsOffset(station, h->id, &h->offset)) != kTideOk) return s;
  // Offset 0 means that the station has no constants entry in this set. The caller chooses the
  // status for that case.
  if (h->offset == 0) return missing;
  return db->GetConstantsEntry(h->id, h->offset, &h->entry);
}

// The year in use: the request's, or the one before on 1 January.
void SetYears(TideStationDb* db, uint32_t date) {
  int32_t year;
  RequestYear(date, &year);
  db->Constituents().yearInUse = date / 100 == 101 ? year - 1 : year;
}

// The upper four flag bits choose the model. Flags of 0x4C leave 64 and count as harmonic; for
// currents the 0x0C part then tells the axes.
bool Harmonic(const ConstantsEntry& e) { return (e.flags & 0xF0) == 0 || (e.flags & 0xF0) == 64; }
bool Seasonal(const ConstantsEntry& e) {
  uint32_t t = e.flags & 0xF0;
  return t == 32 || t == 128 || t == 144;
}

enum class TideWhat { kAt, kSeries, kDay };
enum class CurrentWhat { kAt, kSeries, kDay };

uint32_t Tide(TideStationDb* db, int32_t station, uint32_t date, int32_t time, int32_t hours,
              uint16_t step, TideWhat what, PredictionSample* out) {
  if (what == TideWhat::kSeries && step == 0) return 0x10024;
  // Mark the slots empty before anything can fail, so that an error return does not leave stale
  // events looking valid.
  if (what == TideWhat::kDay) {
    for (int i = 0; i < 5; ++i) out[i].kind = 6;
  }
  Head h;
  uint32_t s = RequestHead(db, station, false, &date, &time, kTideBadTabulatedEntry, &h);
  if (s != kTideOk) return s;
  // Without a reference offset the station predicts from its own constants; otherwise it is worked
  // out from the reference station.
  int32_t harmonicFlag = h.entry.referenceOffset == 0;
  uint16_t length = h.entry.dataLength, flags = h.entry.flags;
  if (Harmonic(h.entry)) {
    HarmonicWorkspace w;
    ResetHarmonicWorkspace(&w, 0, db);
    SetYears(db, date);
    if ((s = LoadHarmonicTide(&w, h.id, h.offset, h.entry.referenceOffset, &length, &flags)) !=
        kTideOk)
      return s;
    switch (what) {
      case TideWhat::kAt: return TideHeightAtTime(&w, harmonicFlag, date, time, out);
      case TideWhat::kSeries:
        return TideHeightSeries(&w, harmonicFlag, date, time, hours, int16_t(step), out);
      case TideWhat::kDay: return TideDayEvents(&w, harmonicFlag, date, out);
    }
  }
  if (Seasonal(h.entry)) {
    SeasonalStation st;
    st.db = db;
    if ((s = LoadSeasonalStation(&st, h.id, h.offset, h.entry.referenceOffset, &length, &flags)) !=
        kTideOk)
      return s;
    SeasonalDayContext context;
    switch (what) {
      case TideWhat::kAt:
        if ((s = BuildSeasonalDayContext(&st, date, time, &context)) != kTideOk) return s;
        return SeasonalSample(&st, harmonicFlag, date, time, out);
      case TideWhat::kSeries:
        return SeasonalSeries(&st, harmonicFlag, date, time, hours, step, out);
      case TideWhat::kDay:
        if ((s = BuildSeasonalDayContext(&st, date, 0, &context)) != kTideOk) return s;
        return SeasonalDayEvents(&st, harmonicFlag, date, out);
    }
  }
  return kTideBadStationType;
}

// An empty slot is left as it is. Series and day results lose the sign of their speed, so flood
// and ebb must then be told apart by kind; a single moment keeps the sign.
void Finish(TideStationDb* db, CurrentEvent* e, bool absolute) {
  if (e->kind == 8) return;
  e->direction = OffsetBearing(db->DirectionOffset(), e->direction);
  if (absolute) e->speed = std::fabs(e->speed);
}

void FinishAll(TideStationDb* db, CurrentEvent* e, int32_t count) {
  for (int32_t i = 0; i < count; ++i) Finish(db, &e[i], true);
}

uint32_t Current(TideStationDb* db, int32_t station, uint32_t date, int32_t time, int32_t hours,
                 uint16_t step, CurrentWhat what, CurrentEvent* out) {
  // A zero step is refused up front, since the sample count below divides by it.
  if (what == CurrentWhat::kSeries && step == 0) return 0x10024;
  if (what == CurrentWhat::kAt) out->kind = 8;
  if (what == CurrentWhat::kDay) {
    for (int i = 0; i < 11; ++i) out[i].kind = 8;
  }
  Head h;
  uint32_t s = RequestHead(db, station, true, &date, &time,
                           what == CurrentWhat::kDay ? kTideNoDataSet : kTideBadTabulatedEntry, &h);
  if (s != kTideOk) return s;
  int32_t harmonicFlag = h.entry.referenceOffset == 0;
  uint16_t length = h.entry.dataLength, flags = h.entry.flags;
  // For currents the value 32 means a stream table, though the tide path treats the same bits as
  // seasonal. The table and its reference station both need the database before loading.
  if ((h.entry.flags & 0xF0) == 32) {
    StreamTable table;
    SeasonalStation reference;
    table.db = reference.db = db;
    if ((s = LoadStreamTable(&reference, &table, h.id, h.offset, h.entry.blobWord,
                             h.entry.referenceOffset, &length, &flags)) != kTideOk)
      return s;
    switch (what) {
      case CurrentWhat::kAt:
        if ((s = StreamCurrentAt(&reference, &table, date, time, out)) == kTideOk)
          Finish(db, out, false);
        return s;
      case CurrentWhat::kSeries:
        s = StreamCurrentSeries(&reference, &table, date, time, hours, step, out);
        // The number of samples: 24 hours at step 10 give 48. It has to agree with what the series
        // call wrote, or slots would be missed or overrun.
        if (s == kTideOk) FinishAll(db, out, hours * 20 / step);
        return s;
      case CurrentWhat::kDay:
        if ((s = StreamCurrentEvents(&reference, &table, date, out)) == kTideOk)
          FinishAll(db, out, 11);
        return s;
    }
  }
  if (!Harmonic(h.entry)) return kTideBadStationType;
  HarmonicWorkspace w;
  ResetHarmonicWorkspace(&w, 1, db);
  SetYears(db, date);
  if ((s = LoadHarmonicCurrent(&w, h.id, h.offset, h.entry.blobWord, h.entry.referenceOffset,
                               &length, &flags)) != kTideOk)
    return s;
  // Read from flags and not from the entry, because the load receives flags by pointer and may
  // change it.
  uint32_t axes = flags & 0x0C;
  if (axes == 4 && what == CurrentWhat::kAt) return kTideBadStationType;
  bool reference = !harmonicFlag;
  switch (what) {
    case CurrentWhat::kAt:
      // One-axis stations share a single routine for both sorts. With two axes, a station that has
      // a reference needs its own routine, and one with its own constants is evaluated directly.
      if (axes == 0) {
        s = CurrentAtTime(&w, harmonicFlag, date, time, out);
      } else if (reference) {
        s = SubordinateTwoAxisAtTime(&w, axes, date, time, out);
      } else {
        int32_t t;
        if (PackedToEngineSeconds(w.localZone, date, time, &t) != 0) return kTideDateTime;
        s = TwoAxisCurrentAt(&w, axes, t, out);
      }
      if (s == kTideOk) Finish(db, out, false);
      return s;
    case CurrentWhat::kSeries:
      s = CurrentSeriesByAxes(&w, reference, axes, date, time, hours, int16_t(step), out);
      if (s == kTideOk) FinishAll(db, out, hours * 20 / step);
      return s;
    case CurrentWhat::kDay:
      if ((s = CurrentEventsByAxes(&w, reference, axes, date, out)) == kTideOk)
        FinishAll(db, out, 11);
      return s;
  }
  return kTideBadStationType;
}

// Up to four matches are fetched and the first is used, so an ambiguous name quietly resolves to
// one station. No match gives kTideWrongKind.
uint32_t ByName(TideStationDb* db, const char* name, bool current, int32_t* station) {
  uint32_t s = db->SetKindFilter(current ? kKindCurrent : kKindTide);
  if (s != kTideOk) return s;
  int32_t numbers[4], count = 0, start = 0;
  s = db->FindStationsByName(name, 1, &start, true, &count, numbers, 4);
  if (s != kTideOk) return s;
  if (count == 0) return kTideWrongKind;
  *station = numbers[0];
  return kTideOk;
}
}  // namespace

// The numbered calls pass 0 for hours, step or time where these have no meaning; the step check
// applies to series alone.
uint32_t PredictTideAt(TideStationDb* db, int32_t station, uint32_t date, int32_t time,
                       PredictionSample* out) {
  return Tide(db, station, date, time, 0, 0, TideWhat::kAt, out);
}
uint32_t PredictTideSeries(TideStationDb* db, int32_t station, uint32_t date, int32_t time,
                           int32_t hours, uint16_t step, PredictionSample* out) {
  return Tide(db, station, date, time, hours, step, TideWhat::kSeries, out);
}
uint32_t PredictTideDay(TideStationDb* db, int32_t station, uint32_t date,
                        PredictionSample out[5]) {
  return Tide(db, station, date, 0, 0, 0, TideWhat::kDay, out);
}
uint32_t PredictCurrentAt(TideStationDb* db, int32_t station, uint32_t date, int32_t time,
                          CurrentEvent* out) {
  return Current(db, station, date, time, 0, 0, CurrentWhat::kAt, out);
}
uint32_t PredictCurrentSeries(TideStationDb* db, int32_t station, uint32_t date, int32_t time,
                              int32_t hours, uint16_t step, CurrentEvent* out) {
  return Current(db, station, date, time, hours, step, CurrentWhat::kSeries, out);
}
uint32_t PredictCurrentDay(TideStationDb* db, int32_t station, uint32_t date,
                           CurrentEvent out[11]) {
  return Current(db, station, date, 0, 0, 0, CurrentWhat::kDay, out);
}

// If the name lookup fails, out is not touched at all. That holds for the by-name calls below too,
// so day slots are not even marked empty then.
uint32_t PredictTideAtByName(TideStationDb* db, const char* name, uint32_t date, int32_t time,
                             PredictionSample* out) {
  int32_t station;
  uint32_t s = ByName(db, name, false, &station);
  return s != kTideOk ? s : PredictTideAt(db, station, date, time, out);
}
uint32_t PredictTideSeriesByName(TideStationDb* db, const char* name, uint32_t date, int32_t time,
                                 int32_t hours, uint16_t step, PredictionSample* out) {
  int32_t station;
  uint32_t s = ByName(db, name, false, &station);
  return s != kTideOk ? s : PredictTideSeries(db, station, date, time, hours, step, out);
}
uint32_t PredictTideDayByName(TideStationDb* db, const char* name, uint32_t date,
                              PredictionSample out[5]) {
  int32_t station;
  uint32_t s = ByName(db, name, false, &station);
  return s != kTideOk ? s : PredictTideDay(db, station, date, out);
}
uint32_t PredictCurrentAtByName(TideStationDb* db, const char* name, uint32_t date, int32_t time,
                                CurrentEvent* out) {
  int32_t station;
  uint32_t s = ByName(db, name, true, &station);
  return s != kTideOk ? s : PredictCurrentAt(db, station, date, time, out);
}
uint32_t PredictCurrentSeriesByName(TideStationDb* db, const char* name, uint32_t date,
                                    int32_t time, int32_t hours, uint16_t step, CurrentEvent* out) {
  int32_t station;
  uint32_t s = ByName(db, name, true, &station);
  return s != kTideOk ? s : PredictCurrentSeries(db, station, date, time, hours, step, out);
}
uint32_t PredictCurrentDayByName(TideStationDb* db, const char* name, uint32_t date,
                                 CurrentEvent out[11]) {
  int32_t station;
  uint32_t s = ByName(db, name, true, &station);
  return s != kTideOk ? s : PredictCurrentDay(db, station, date, out);
}

// Searches backwards and keeps only the kind, giving the phase last passed: two days after full
// moon the answer is still kFullMoon. The moment found is discarded.
uint32_t LunarPhaseKindAt(int32_t timeBase, uint32_t date, int32_t time, int32_t* kind) {
  int32_t t;
  if (PackedToEngineSeconds(timeBase, date, time, &t) != 0) return kTideDateTime;
  return FindLunarPhaseUnix(&t, -1, kind);
}
