// Subordinate height stations over a ring of twelve reference events.
#include "tidefx/fxsubordinate.h"

#include "tidefx/fxkernel.h"

namespace {
constexpr int32_t kStep = 10800;

bool Next(const FxSubordinateHeightStation& s, FxWork* w, int64_t m, FxRingEntry* e) {
  if (m < 0 || m > UINT32_MAX) return false;
  FxEvent ev;
  if (!FxNextHighLow(&ev, *s.reference, w, uint32_t(m))) return false;
  e->kind = ev.kind;
  e->reference = e->corrected = ev.moment;
  return FxHeightAt(*s.reference, w, ev.moment, &e->value);
}

bool Previous(const FxSubordinateHeightStation& s, FxWork* w, int64_t m, FxRingEntry* e) {
  if (m < 0 || m > UINT32_MAX) return false;
  FxEvent ev;
  if (!FxPreviousHighLow(&ev, *s.reference, w, uint32_t(m))) return false;
  e->kind = ev.kind;
  e->reference = e->corrected = ev.moment;
  return FxHeightAt(*s.reference, w, ev.moment, &e->value);
}

void Correct(const FxSubordinateHeightStation& s, const FxEventRing& ring, FxRingEntry* e) {
  int32_t f = FxRangeFraction(e->value, ring);
  int64_t c = int64_t{e->reference} + FxInterpolate(f, s.lowTime, s.highTime);
  e->corrected = static_cast<uint32_t>(c < 0 ? 0 : c > UINT32_MAX ? UINT32_MAX : c);
}

// A 16.16 fraction a / b held to 0..1.
int32_t Fraction(int64_t a, int64_t b) {
  if (b <= 0 || a <= 0) return 0;
  if (a >= b) return 65536;
  return FxFraction(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
}
}  // namespace

int32_t FxInterpolate(int32_t f, int32_t b, int32_t c) {
  int64_t p = int64_t{f} * (int64_t{c} - b);
  int64_t r = p >= 0 ? (p + 32768) >> 16 : -((-p + 32768) >> 16);
  return static_cast<int32_t>(b + r);
}

int32_t FxApplyCorrection(int32_t value, int32_t offset, int32_t ratio) {
  int64_t p = int64_t{ratio} * value;
  int64_t r = p >= 0 ? (p + 32768) >> 16 : -((-p + 32768) >> 16);
  return static_cast<int32_t>(r + offset);
}

int32_t FxRangeFraction(int32_t value, const FxEventRing& ring) {
  if (value <= ring.minimum) return 0;
  if (value >= ring.maximum) return 65536;
  if (value >= 0) return 32768 + Fraction(value, 2 * int64_t{ring.maximum});
  return 32768 - Fraction(-int64_t{value}, -2 * int64_t{ring.minimum});
}

int32_t FxSpeedFraction(int32_t speed, const FxEventRing& ring) {
  if (speed <= ring.minimum) return 0;
  if (speed >= ring.maximum) return 65536;
  return Fraction(int64_t{speed} - ring.minimum, int64_t{ring.maximum} - ring.minimum);
}

void FxEventRange(FxEventRing* ring, uint32_t t) {
  const FxRingEntry* e = ring->entry;
  int32_t oldest = (ring->current + 6) % 12;
  ring->minimum = ring->maximum = e[(oldest + 1) % 12].value;
  for (int32_t k = 1; k <= 10; ++k) {
    int32_t v = e[(oldest + k) % 12].value;
    if (v < ring->minimum) ring->minimum = v;
    if (v > ring->maximum) ring->maximum = v;
  }
  const FxRingEntry &c = e[ring->current], &p = e[ring->previous];
  int32_t weight =
      c.corrected == p.corrected
          ? 32768
          : Fraction(int64_t{c.corrected} - t, int64_t{c.corrected} - int64_t{p.corrected});
  // The entries at both ends count as far as the moment is near them.
  int32_t x = e[oldest].value, n = e[(oldest + 11) % 12].value;
  if (x > ring->maximum) ring->maximum = FxInterpolate(weight, x, ring->maximum);
  if (x < ring->minimum) ring->minimum = FxInterpolate(weight, x, ring->minimum);
  if (n > ring->maximum) ring->maximum = FxInterpolate(weight, ring->maximum, n);
  if (n < ring->minimum) ring->minimum = FxInterpolate(weight, ring->minimum, n);
}

bool FxFillEventRing(FxEventRing* ring, const FxSubordinateHeightStation& s, FxWork* w,
                     uint32_t t) {
  FxRingEntry* e = ring->entry;
  ring->current = 6;
  ring->previous = 5;
  int64_t m = t;
  for (int32_t i = 5; i >= 0; --i) {
    if (!Previous(s, w, m, &e[i])) return false;
    m = int64_t{e[i].reference} - kStep;
  }
  m = int64_t{e[5].reference} + kStep;
  for (int32_t i = 6; i < 12; ++i) {
    if (!Next(s, w, m, &e[i])) return false;
    m = int64_t{e[i].reference} + kStep;
  }
  // The index stays within the twelve entries.
  while (t > e[ring->current].corrected && ring->current < 11) {
    ++ring->current;
    ring->previous = (ring->current + 11) % 12;
  }
  FxEventRange(ring, t);
  for (FxRingEntry& entry : ring->entry) Correct(s, *ring, &entry);
  while (t < e[(ring->current + 11) % 12].corrected && ring->current > 1) {
    --ring->current;
    ring->previous = (ring->current + 11) % 12;
  }
  return FxAdvanceEventRing(ring, s, w, t);
}

bool FxAdvanceEventRing(FxEventRing* ring, const FxSubordinateHeightStation& s, FxWork* w,
                        uint32_t t) {
  FxRingEntry* e = ring->entry;
  while (t > e[ring->current].corrected) {
    int32_t oldest = (ring->current + 6) % 12, newest = (oldest + 11) % 12;
    if (e[newest].kind == 6) return true;  // the reference's search ended: keep the range
    if (!Next(s, w, int64_t{e[newest].reference} + kStep, &e[oldest])) return false;
    ring->previous = ring->current;
    ring->current = (ring->current + 1) % 12;
    Correct(s, *ring, &e[oldest]);
  }
  FxEventRange(ring, t);
  return true;
}

int32_t FxSubordinateTimeShift(const FxEventRing& ring, uint32_t t) {
  const FxRingEntry &p = ring.entry[ring.previous], &c = ring.entry[ring.current];
  int64_t span = int64_t{c.corrected} - p.corrected;
  // Equal corrected moments: the previous entry's own shift.
  if (span == 0) return static_cast<int32_t>(int64_t{p.corrected} - p.reference);
  int64_t r =
      p.reference + (int64_t{c.reference} - p.reference) * (int64_t{t} - p.corrected) / span;
  return static_cast<int32_t>(int64_t{t} - r);
}

int32_t FxCorrectHeight(const FxSubordinateHeightStation& s, const FxEventRing& ring, int32_t v) {
  int32_t f = FxRangeFraction(v, ring);
  int32_t offset = FxInterpolate(f, s.lowOffset, s.highOffset);
  int32_t ratio = FxInterpolate(f, s.lowRatio, s.highRatio);
  return FxApplyCorrection(v, offset, ratio);
}

bool FxSubordinateHeightSeries(const FxSubordinateHeightStation& s, FxWork* w, uint32_t t0,
                               uint32_t step, int32_t count, int32_t* out) {
  if (count <= 0) return true;
  FxEventRing ring;
  if (!FxFillEventRing(&ring, s, w, t0)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int64_t t = int64_t{t0} + int64_t{step} * i;
    if (t > UINT32_MAX || !FxAdvanceEventRing(&ring, s, w, uint32_t(t))) return false;
    int64_t r = t - FxSubordinateTimeShift(ring, uint32_t(t));
    int32_t v;
    if (r < 0 || r > UINT32_MAX || !FxHeightAt(*s.reference, w, uint32_t(r), &v)) return false;
    out[i] = FxCorrectHeight(s, ring, v);
  }
  return true;
}

bool FxSubordinateHighLows(const FxSubordinateHeightStation& s, FxWork* w, uint32_t t,
                           FxValueEvent* out, int32_t n) {
  if (n <= 0) return true;
  FxEventRing ring;
  if (!FxFillEventRing(&ring, s, w, t)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const FxRingEntry& c = ring.entry[ring.current];
    FxEventRange(&ring, c.corrected);
    out[i].kind = c.kind;
    out[i].moment = c.corrected;
    out[i].value = FxCorrectHeight(s, ring, c.value);
    if (uint64_t{c.corrected} + kStep > UINT32_MAX) return false;
    if (!FxAdvanceEventRing(&ring, s, w, c.corrected + kStep)) return false;
  }
  return true;
}
