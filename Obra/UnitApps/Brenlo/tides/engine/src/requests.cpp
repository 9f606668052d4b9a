// Per-kind prediction requests and the one-axis current predictions.
#include "tides/requests.h"

#include <cmath>

#include "tides/lunar.h"
#include "tides/seasonal.h"
#include "tides/tidetime.h"
#include "tides/tidevalues.h"

namespace {
bool Absent(float f) { return IsAbsent(&f) != 0; }

float FloodDirection(const HarmonicWorkspace* w, int32_t harmonic) {
  return harmonic ? w->valueA : w->direction1;
}
float EbbDirection(const HarmonicWorkspace* w, int32_t harmonic) {
  return harmonic ? w->valueB : w->direction2;
}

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
  out->direction = v >= 0 ? FloodDirection(w, harmonic) : EbbDirection(w, harmonic);
  return kTideOk;
}

uint32_t CurrentSeries(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                       int32_t hours, int16_t step, CurrentEvent* out) {
  if (!harmonic && LacksCurrentOffsets(w)) return kTideBadTabulatedEntry;
  int32_t t;
  if (PackedToEngineSeconds(w->harmonicZone, date, time, &t) != 0) return kTideDateTime;
  if (step <= 0) return kTideOk;
  int32_t d = step * 180, e = SecondsToPackedTime(d), count = (hours * 20) / step;
  int32_t running = time;
  for (int32_t i = 0; i < count; ++i) {
    double v;
    uint32_t s = CurrentValue(w, harmonic, t, &v);
    if (s != kTideOk) return s;
    out[i].kind = v >= 0 ? 4 : 5;
    out[i].direction = v >= 0 ? FloodDirection(w, harmonic) : EbbDirection(w, harmonic);
    out[i].speed = static_cast<float>(v);
    out[i].moment = running;
    running = AddPackedTimes(running, e);
    t += d;
  }
  return kTideOk;
}

uint32_t CurrentDayEvents(HarmonicWorkspace* w, int32_t harmonic, uint32_t date,
                          CurrentEvent out[11]) {
  uint32_t day = date / 10000;
  int32_t m;
  if (PackedToEngineSeconds(w->localZone, date, 0, &m) != 0) return kTideDateTime;
  int32_t s = m - 900;
  if (!harmonic) {
    int32_t d = Absent(w->t3) ? 0 : static_cast<int32_t>(w->t3);
    for (float offset : {w->t4, w->t1, w->t2}) {
      if (Absent(offset)) continue;
      int32_t o = static_cast<int32_t>(offset);
      if (!(std::abs(d) > std::abs(o))) d = o;
    }
    s -= std::abs(d);
  }
  w->crossingSwitch = 1;
  for (int32_t i = 0; i < 11;) {
    int32_t kind;
    uint32_t status = NextTurningPointOrCrossing(w, &s, &kind);
    if (status != kTideOk) {
      w->crossingSwitch = 0;
      status = NextTurningPointOrCrossing(w, &s, &kind);
      w->crossingSwitch = 1;
      if (status != kTideOk) return status;
    }
    double v;
    if ((status = HarmonicHeightAt(w, s, &v)) != kTideOk) return status;
    int32_t r = ((s % 60) + 60) % 60;
    int32_t f = r <= 30 ? r : r - 60;
    CurrentEvent& slot = out[i];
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
      if (s - f >= m) ++i;  // events before midnight are overwritten
    } else {
      slot.kind = uint8_t(kind);
      ++i;
    }
  }
  return harmonic ? kTideOk : ApplyCurrentEventOffsets(w, date, out);
}

uint32_t ApplyCurrentEventOffsets(HarmonicWorkspace* w, uint32_t date, CurrentEvent slots[11]) {
  for (int i = 0; i < 11; ++i) {
    CurrentEvent& e = slots[i];
    if (e.kind == 8) continue;
    int32_t t;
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
      case 1: {
        offset = e.kind == 0 ? w->t3 : w->t4;
        ratio = e.kind == 0 ? w->ratio1 : w->ratio2;
        missing = Absent(offset) || Absent(ratio);
        if (!missing) {
          t += static_cast<int32_t>(offset);
          e.speed *= ratio;
          e.direction = e.kind == 0 ? w->direction1 : w->direction2;
        }
        break;
      }
      case 2:
      case 3:
        offset = e.kind == 2 ? w->t1 : w->t2;
        missing = Absent(offset);
        if (!missing) {
          t += static_cast<int32_t>(offset);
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
    if (missing || eventDate != date) e.kind = 8;
  }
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
  if (h->offset == 0) return missing;
  return db->GetConstantsEntry(h->id, h->offset, &h->entry);
}

// The year in use: the request's, or the one before on 1 January.
void SetYears(TideStationDb* db, uint32_t date) {
  int32_t year;
  RequestYear(date, &year);
  db->Constituents().yearInUse = date / 100 == 101 ? year - 1 : year;
}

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
  if (what == TideWhat::kDay) {
    for (int i = 0; i < 5; ++i) out[i].kind = 6;
  }
  Head h;
  uint32_t s = RequestHead(db, station, false, &date, &time, kTideBadTabulatedEntry, &h);
  if (s != kTideOk) return s;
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
      case TideWhat::kDay: return kTideBadStationType;  // the seasonal day events come later
    }
  }
  return kTideBadStationType;
}

void Finish(TideStationDb* db, CurrentEvent* e, bool absolute) {
  if (e->kind == 8) return;
  e->direction = OffsetBearing(db->DirectionOffset(), e->direction);
  if (absolute) e->speed = std::fabs(e->speed);
}

uint32_t Current(TideStationDb* db, int32_t station, uint32_t date, int32_t time, int32_t hours,
                 uint16_t step, CurrentWhat what, CurrentEvent* out) {
  if (what == CurrentWhat::kSeries && step == 0) return 0x10024;
  if (what == CurrentWhat::kAt) out->kind = 8;
  if (what == CurrentWhat::kDay) {
    for (int i = 0; i < 11; ++i) out[i].kind = 8;
  }
  Head h;
  uint32_t s = RequestHead(db, station, true, &date, &time,
                           what == CurrentWhat::kDay ? kTideNoDataSet : kTideBadTabulatedEntry, &h);
  if (s != kTideOk) return s;
  if (!Harmonic(h.entry)) return kTideBadStationType;  // tabulated currents come later
  int32_t harmonicFlag = h.entry.referenceOffset == 0;
  uint16_t length = h.entry.dataLength, flags = h.entry.flags;
  HarmonicWorkspace w;
  ResetHarmonicWorkspace(&w, 1, db);
  SetYears(db, date);
  if ((s = LoadHarmonicCurrent(&w, h.id, h.offset, h.entry.blobWord, h.entry.referenceOffset,
                               &length, &flags)) != kTideOk)
    return s;
  uint32_t axes = flags & 0x0C;
  if (axes != 0) {
    // Two-axis currents are predicted by a later evaluator.
    if (axes == 4) return what == CurrentWhat::kDay ? 0x10020u : kTideTooManyForTable;
    return kTideBadStationType;
  }
  switch (what) {
    case CurrentWhat::kAt:
      if ((s = CurrentAtTime(&w, harmonicFlag, date, time, out)) == kTideOk) Finish(db, out, false);
      return s;
    case CurrentWhat::kSeries:
      if ((s = CurrentSeries(&w, harmonicFlag, date, time, hours, int16_t(step), out)) == kTideOk) {
        for (int32_t i = 0; i < hours * 20 / step; ++i) Finish(db, &out[i], true);
      }
      return s;
    case CurrentWhat::kDay:
      if ((s = CurrentDayEvents(&w, harmonicFlag, date, out)) == kTideOk) {
        for (int i = 0; i < 11; ++i) Finish(db, &out[i], true);
      }
      return s;
  }
  return kTideBadStationType;
}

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

uint32_t LunarPhaseKindAt(int32_t timeBase, uint32_t date, int32_t time, int32_t* kind) {
  int32_t t;
  if (PackedToEngineSeconds(timeBase, date, time, &t) != 0) return kTideDateTime;
  return FindLunarPhaseUnix(&t, -1, kind);
}
