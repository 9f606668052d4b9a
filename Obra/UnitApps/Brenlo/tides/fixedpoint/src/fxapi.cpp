// Entry operations: conversions at the library's edge only.
#include "tidefx/fxapi.h"

#include <cstdlib>

#include "tidefx/fxquarters.h"

namespace {
// Carries Unix moments and caller records across the edge of the integer library: a moment loses
// the station's offset and this epoch on the way in and gets both back on the way out, while
// integer thousandths become floats. Series run in chunks and events one by one or in batches,
// through the shared helpers or a loop of their own. The caller's work object is passed down to
// the predictors. When an operation returns false, records written before the failure stay in the
// output array.
constexpr int64_t kEpoch = 946684800;  // 2000-01-01 00:00:00 in Unix time
// Bounds the integer buffers the series functions keep on the stack, so a series of unlimited
// length needs no allocation.
constexpr int32_t kChunk = 256;

// With offset 3600, Unix 946688400 becomes library moment 0. On failure the output is left
// untouched.
bool ToLibrary(int64_t unix, int32_t offset, uint32_t* t) {
  int64_t v = unix - offset - kEpoch;
  // Tests the 64-bit difference before narrowing, since a moment before 2000 would otherwise wrap
  // to a large unsigned one. Passing here says nothing about the time tables, which end much
  // earlier than 32-bit seconds do; the predictors report that themselves.
  if (v < 0 || v > UINT32_MAX) return false;
  *t = static_cast<uint32_t>(v);
  return true;
}
// Widens before adding: a uint32_t plus a negative int32_t would be computed unsigned. Callers
// must pass the offset they gave ToLibrary.
int64_t ToUnix(uint32_t t, int32_t offset) { return int64_t{t} + offset + kEpoch; }
}  // namespace

// The speed keeps its sign: -1500 gives speed -1.5, kind 5 and the ebb direction. The time is not
// set here, so callers fill it in.
void FxCurrentOutput(float flood, float ebb, int32_t value, FxCurrentRecord* out) {
  out->speed = static_cast<float>(value) * 0.001f;
  // Zero counts as flood. Event operations overwrite this kind with the search's own afterwards.
  out->kind = value >= 0 ? 4 : 5;
  // Near slack the direction is reported as 0: -99 gives 0, -100 gives the ebb direction. The kind
  // still follows the sign.
  out->direction = std::abs(value) < 100 ? 0.0f : value >= 0 ? flood : ebb;
}

void FxCurrentOutput(const FxHarmonicStation& s, int32_t value, FxCurrentRecord* out) {
  FxCurrentOutput(s.floodDirection, s.ebbDirection, value, out);
}

namespace {
// A two-axis vector as an output record: no direction below 100
// thousandths.
void VectorOutput(int32_t kind, int64_t time, int32_t direction, int32_t speed,
                  FxCurrentRecord* out) {
  out->kind = kind;
  out->time = time;
  // The direction stays in the minutes of angle it arrives in. The speed is a magnitude here, so
  // no absolute value is needed.
  out->direction = speed < 100 ? 0.0f : static_cast<float>(direction);
  out->speed = static_cast<float>(speed) * 0.001f;
}

// Subordinate events in batches of at most 50, each batch continuing
// `after` seconds past the last event of the one before.
template <typename Event, typename Batch, typename Record>
bool Batches(uint32_t t, int32_t count, uint32_t after, Batch batchAt, Record record) {
  Event batch[50];
  for (int32_t done = 0; done < count;) {
    int32_t n = count - done < 50 ? count - done : 50;
    if (!batchAt(t, n, batch)) return false;
    for (int32_t i = 0; i < n; ++i) record(batch[i], done + i);
    done += n;
    // The sum is formed in 64 bits, as a 32-bit one would wrap and restart the search near the
    // year 2000.
    if (uint64_t{batch[n - 1].moment} + after > UINT32_MAX) return false;
    t = batch[n - 1].moment + after;
  }
  return true;
}

// Values of a series computed chunk by chunk into the caller's records.
template <typename Chunk, typename Record>
bool Chunks(uint32_t t, uint32_t step, int32_t count, Chunk chunkAt, Record record) {
  for (int32_t done = 0; done < count;) {
    int32_t n = count - done < kChunk ? count - done : kChunk;
    // Computed from the series start rather than carried along: with step 600 the second chunk
    // begins 153600 s after t. The 64-bit product lets the next line detect a start beyond the
    // library's range.
    uint64_t start = uint64_t{t} + uint64_t{step} * uint32_t(done);
    if (start > UINT32_MAX || !chunkAt(uint32_t(start), n)) return false;
    for (int32_t i = 0; i < n; ++i)
      record(i, done + i, uint32_t(start + uint64_t{step} * uint32_t(i)));
    done += n;
  }
  return true;
}
}  // namespace

namespace {
// Height records from values computed chunk by chunk; the first entry's
// trend is the second's, or for one entry the next turning point's.
template <typename Chunk, typename NextFalls>
bool HeightRecords(int32_t offset, uint32_t t, uint32_t step, int32_t count, FxHeightRecord* out,
                   Chunk chunkAt, NextFalls nextFalls) {
  // Without this exit an empty request would fall through to the single-entry case below and write
  // out[0].
  if (count <= 0) return true;
  // The previous value lives outside the chunk loop so that the first entry of a later chunk is
  // compared with the last entry of the one before.
  int32_t chunk[kChunk], previous = 0;
  for (int32_t done = 0; done < count;) {
    int32_t n = count - done < kChunk ? count - done : kChunk;
    uint64_t start = uint64_t{t} + uint64_t{step} * uint32_t(done);
    if (start > UINT32_MAX || !chunkAt(uint32_t(start), n, chunk)) return false;
    for (int32_t i = 0; i < n; ++i) {
      FxHeightRecord& r = out[done + i];
      // An unchanged value counts as falling: heights 1200, 1250, 1250 give kinds 4 and 5 for the
      // second and third entries, and the first then copies the 4. The first entry has no
      // predecessor and waits until the loop is done.
      if (done + i > 0) r.kind = previous >= chunk[i] ? 5 : 4;
      r.time = ToUnix(uint32_t(start + uint64_t{step} * uint32_t(i)), offset);
      r.height = static_cast<float>(chunk[i]) * 0.001f;
      previous = chunk[i];
    }
    done += n;
  }
  if (count >= 2) {
    out[0].kind = out[1].kind;
    return true;
  }
  bool falls;
  // Runs after the chunks, so the callback may read the height already stored in out[0].
  if (!nextFalls(&falls)) return false;
  out[0].kind = falls ? 5 : 4;
  return true;
}
}  // namespace

bool FxApiHeightSeries(const FxHarmonicStation& s, FxWork* w, int64_t t0, uint32_t step,
                       int32_t count, FxHeightRecord* out) {
  // An empty request succeeds whatever t0 is, because this comes before the conversion.
  if (count <= 0) return true;
  uint32_t t;
  if (!ToLibrary(t0, s.stationOffset, &t)) return false;
  return HeightRecords(
      s.stationOffset, t, step, count, out,
      [&](uint32_t start, int32_t n, int32_t* values) {
        return FxHeightSeries(s, w, start, step, n, values);
      },
      [&](bool* falls) {
        FxEvent next;
        // The search starts at the single entry's own moment. A low water ahead means falling;
        // other kinds, including 6 for no turning point, give rising.
        if (!FxNextHighLow(&next, s, w, t)) return false;
        *falls = next.kind == 1;
        return true;
      });
}

bool FxApiSubordinateHeightSeries(const FxSubordinateHeightStation& s, FxWork* w, int64_t t0,
                                  uint32_t step, int32_t count, FxHeightRecord* out) {
  if (count <= 0) return true;
  if (!s.reference) return false;
  // The subordinate has no offset of its own, so the reference's serves both directions of the
  // conversion.
  int32_t offset = s.reference->stationOffset;
  uint32_t t;
  if (!ToLibrary(t0, offset, &t)) return false;
  return HeightRecords(
      offset, t, step, count, out,
      [&](uint32_t start, int32_t n, int32_t* values) {
        return FxSubordinateHeightSeries(s, w, start, step, n, values);
      },
      [&](bool* falls) {
        FxValueEvent next;
        // One corrected event is enough to tell the trend, and it comes from the subordinate's own
        // high and low waters, not the reference's.
        if (!FxSubordinateHighLows(s, w, t, &next, 1)) return false;
        *falls = next.kind == 1;
        return true;
      });
}

bool FxApiSubordinateHeightEvents(const FxSubordinateHeightStation& s, FxWork* w, int64_t t0,
                                  FxHeightRecord* out, int32_t count) {
  if (count <= 0) return true;
  if (!s.reference) return false;
  int32_t offset = s.reference->stationOffset;
  uint32_t t;
  if (!ToLibrary(t0, offset, &t)) return false;
  // A new batch starts three hours after the last high or low water of the batch before.
  return Batches<FxValueEvent>(
      t, count, 10800,
      [&](uint32_t at, int32_t n, FxValueEvent* batch) {
        return FxSubordinateHighLows(s, w, at, batch, n);
      },
      [&](const FxValueEvent& e, int32_t i) {
        out[i].kind = e.kind;
        out[i].time = ToUnix(e.moment, offset);
        out[i].height = static_cast<float>(e.value) * 0.001f;
      });
}

bool FxApiHeightEvents(const FxHarmonicStation& s, FxWork* w, int64_t t0, FxHeightRecord* out,
                       int32_t count) {
  uint32_t t;
  if (count > 0 && !ToLibrary(t0, s.stationOffset, &t)) return false;
  for (int32_t i = 0; i < count; ++i) {
    FxEvent e;
    int32_t height;
    // The search yields a kind and a moment, so the height is evaluated separately there. An event
    // of kind 6 is recorded like the others, with the curve's height at its moment.
    if (!FxNextHighLow(&e, s, w, t) || !FxHeightAt(s, w, e.moment, &height)) return false;
    out[i].kind = e.kind;
    out[i].time = ToUnix(e.moment, s.stationOffset);
    out[i].height = static_cast<float>(height) * 0.001f;
    if (uint64_t{e.moment} + 10800 > UINT32_MAX) return false;
    // Moves three hours past the event before searching for the next one.
    t = e.moment + 10800;
  }
  return true;
}

bool FxApiCurrentSeries(const FxHarmonicStation& s, FxWork* w, int64_t t0, uint32_t step,
                        int32_t count, FxCurrentRecord* out) {
  uint32_t t;
  if (count > 0 && !ToLibrary(t0, s.stationOffset, &t)) return false;
  int32_t chunk[kChunk];
  return Chunks(
      t, step, count,
      [&](uint32_t start, int32_t n) { return FxCurrentSeries(s, w, start, step, n, chunk); },
      [&](int32_t i, int32_t k, uint32_t at) {
        FxCurrentOutput(s, chunk[i], &out[k]);
        out[k].time = ToUnix(at, s.stationOffset);
      });
}

bool FxApiSubordinateCurrentSeries(const FxSubordinateCurrentStation& s, FxWork* w, int64_t t0,
                                   uint32_t step, int32_t count, FxCurrentRecord* out) {
  if (count <= 0) return true;
  uint32_t t;
  if (!s.reference || !ToLibrary(t0, s.reference->stationOffset, &t)) return false;
  int32_t chunk[kChunk];
  return Chunks(
      t, step, count,
      [&](uint32_t start, int32_t n) {
        return FxSubordinateCurrentSeries(s, w, start, step, n, chunk);
      },
      [&](int32_t i, int32_t k, uint32_t at) {
        // The subordinate's own whole-degree directions are converted to float for the shared
        // output function.
        FxCurrentOutput(s.floodDirection, s.ebbDirection, chunk[i], &out[k]);
        out[k].time = ToUnix(at, s.reference->stationOffset);
      });
}

bool FxApiSubordinateCurrentEvents(const FxSubordinateCurrentStation& s, FxWork* w, int64_t t0,
                                   FxCurrentRecord* out, int32_t count) {
  if (count <= 0) return true;
  uint32_t t;
  if (!s.reference || !ToLibrary(t0, s.reference->stationOffset, &t)) return false;
  return Batches<FxValueEvent>(
      t, count, 1800,
      [&](uint32_t at, int32_t n, FxValueEvent* batch) {
        return FxSubordinateCurrentEvents(s, w, at, batch, n);
      },
      [&](const FxValueEvent& e, int32_t i) {
        // Fills kind 4 or 5 from the value's sign first; the event's kind must be stored after it,
        // or a slack with value 0 would come out as flood.
        FxCurrentOutput(s.floodDirection, s.ebbDirection, e.value, &out[i]);
        out[i].kind = e.kind;
        out[i].time = ToUnix(e.moment, s.reference->stationOffset);
      });
}

bool FxApiSubordinateTwoAxisSeries(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w,
                                   int64_t t0, uint32_t step, int32_t count, FxCurrentRecord* out) {
  if (count <= 0) return true;
  uint32_t t;
  if (!s.reference || !ToLibrary(t0, s.reference->major.stationOffset, &t)) return false;
  int32_t directions[kChunk], speeds[kChunk], kinds[kChunk];
  return Chunks(
      t, step, count,
      [&](uint32_t start, int32_t n) {
        return FxSubordinateTwoAxisSeries(s, w, start, step, n, directions, speeds, kinds);
      },
      [&](int32_t i, int32_t k, uint32_t at) {
        // The kinds come with the series itself, so no separate search for extremes is needed as
        // in FxApiTwoAxisSeries.
        VectorOutput(kinds[i], ToUnix(at, s.reference->major.stationOffset), directions[i],
                     speeds[i], &out[k]);
      });
}

bool FxApiSubordinateTwoAxisEvents(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w,
                                   int64_t t0, FxCurrentRecord* out, int32_t count) {
  if (count <= 0) return true;
  uint32_t t;
  if (!s.reference || !ToLibrary(t0, s.reference->major.stationOffset, &t)) return false;
  return Batches<FxVectorEvent>(
      t, count, 3600,
      [&](uint32_t at, int32_t n, FxVectorEvent* batch) {
        return FxSubordinateTwoAxisEvents(s, w, at, batch, n);
      },
      [&](const FxVectorEvent& e, int32_t i) {
        VectorOutput(e.kind, ToUnix(e.moment, s.reference->major.stationOffset), e.direction,
                     e.speed, &out[i]);
      });
}

bool FxApiCurrentEvents(const FxHarmonicStation& s, FxWork* w, int64_t t0, FxCurrentRecord* out,
                        int32_t count) {
  uint32_t t;
  if (count > 0 && !ToLibrary(t0, s.stationOffset, &t)) return false;
  for (int32_t i = 0; i < count; ++i) {
    FxEvent e;
    int32_t value;
    if (!FxNextCurrentEvent(&e, s, w, t) || !FxCurrentAt(s, w, e.moment, &value)) return false;
    // Must precede the kind's assignment, which replaces the 4 or 5 set here. A slack whose value
    // is below 100 thousandths gets direction 0.
    FxCurrentOutput(s, value, &out[i]);
    out[i].kind = e.kind;
    out[i].time = ToUnix(e.moment, s.stationOffset);
    if (uint64_t{e.moment} + 3600 > UINT32_MAX) return false;
    t = e.moment + 3600;
  }
  return true;
}

bool FxApiTwoAxisSeries(const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t t0, uint32_t step,
                        int32_t count, FxCurrentRecord* out) {
  uint32_t t;
  if (count > 0 && !ToLibrary(t0, s.major.stationOffset, &t)) return false;
  FxEvent event;
  int32_t eventDirection, eventSpeed;
  // The extreme found for one sample is kept for those after it, and a new search is made when a
  // sample passes it. With step 600 and an extreme 6000 s after the start, samples 0 to 10 share
  // it and sample 11 searches again.
  bool haveEvent = false;
  for (int32_t i = 0; i < count; ++i) {
    uint64_t at = uint64_t{t} + uint64_t{step} * uint32_t(i);
    if (at > UINT32_MAX) return false;
    // The class of the samples comes from the extreme ahead of them.
    if (!haveEvent || at > event.moment) {
      if (!FxNextTwoAxisExtreme(&event, &eventDirection, &eventSpeed, s, w, uint32_t(at)))
        return false;
      haveEvent = true;
    }
    int32_t direction, speed;
    if (!FxTwoAxisVector(&direction, &speed, s, w, uint32_t(at))) return false;
    // FxSampleKind turns the extreme ahead into a class: a maximum of kind 0 and a minimum of kind
    // 3 both give 4, kinds 1 and 2 give 5, and no extreme gives 8. Both axes' moments go by the
    // major axis's offset.
    VectorOutput(FxSampleKind(event.kind), ToUnix(uint32_t(at), s.major.stationOffset), direction,
                 speed, &out[i]);
  }
  return true;
}

bool FxApiTwoAxisEvents(const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t t0,
                        FxCurrentRecord* out, int32_t count) {
  uint32_t t;
  if (count > 0 && !ToLibrary(t0, s.major.stationOffset, &t)) return false;
  for (int32_t i = 0; i < count; ++i) {
    FxEvent e;
    int32_t direction, speed;
    if (!FxNextTwoAxisExtreme(&e, &direction, &speed, s, w, t)) return false;
    VectorOutput(e.kind, ToUnix(e.moment, s.major.stationOffset), direction, speed, &out[i]);
    if (uint64_t{e.moment} + 3600 > UINT32_MAX) return false;
    t = e.moment + 3600;
  }
  return true;
}

bool FxApiNextMoonQuarter(int64_t t, int64_t* time, int32_t* kind) {
  uint32_t at, moment;
  // The Moon's quarters belong to no station, so the offset is 0. The search writes the kind
  // straight to the caller.
  if (!ToLibrary(t, 0, &at) || !FxNextQuarter(at, &moment, kind)) return false;
  *time = ToUnix(moment, 0);
  return true;
}

bool FxApiPreviousMoonQuarter(int64_t t, int64_t* time, int32_t* kind) {
  uint32_t at, moment;
  if (!ToLibrary(t, 0, &at) || !FxPreviousQuarter(at, &moment, kind)) return false;
  *time = ToUnix(moment, 0);
  return true;
}

bool FxApiMoonAge(int64_t t, float* age) {
  uint32_t at;
  int32_t a;
  // The age comes back as 16.16: 98304 becomes 1.5, one whole lunation and half of the next.
  if (!ToLibrary(t, 0, &at) || !FxMoonAge(at, &a)) return false;
  *age = static_cast<float>(a) / 65536.0f;
  return true;
}

bool FxApiFourGroupSeries(const FxFourGroupStation& s, FxFourGroupWork* w, int64_t t0,
                          uint32_t step, int32_t count, FxHeightRecord* out) {
  if (count <= 0) return true;
  uint32_t t;
  if (!ToLibrary(t0, s.stationOffset, &t)) return false;
  // The trend callback can read out[0].height because HeightRecords has filled it by then. Its
  // test matches the comparison used for later entries with a previous value of 0: a height of 0
  // or less is falling, a positive one rising.
  return HeightRecords(
      s.stationOffset, t, step, count, out,
      [&](uint32_t start, int32_t n, int32_t* values) {
        return FxFourGroupSeries(s, w, start, step, n, values);
      },
      [&](bool* falls) {
        // A single entry is judged against a value of 0 before it.
        *falls = out[0].height <= 0;
        return true;
      });
}

bool FxApiFourGroupEvents(const FxFourGroupStation& s, FxFourGroupWork* w, int64_t t0,
                          FxHeightRecord* out, int32_t count) {
  uint32_t t;
  if (count > 0 && !ToLibrary(t0, s.stationOffset, &t)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t kind, height;
    uint32_t moment;
    // When the curve does not turn, the search answers kind 6 at t + 144000. That is recorded with
    // its height, and the next search then starts 154800 s after the old t.
    if (!FxFourGroupNextExtreme(&kind, &moment, s, w, t) ||
        !FxFourGroupHeightAt(s, w, moment, &height))
      return false;
    out[i].kind = kind;
    out[i].time = ToUnix(moment, s.stationOffset);
    out[i].height = static_cast<float>(height) * 0.001f;
    if (uint64_t{moment} + 10800 > UINT32_MAX) return false;
    t = moment + 10800;
  }
  return true;
}
