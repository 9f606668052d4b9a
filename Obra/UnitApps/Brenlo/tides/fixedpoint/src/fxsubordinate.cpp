// Subordinate stations over a ring of twelve reference events.
#include "tidefx/fxsubordinate.h"

#include "tidefx/fxkernel.h"

namespace {
// A moment is computed in 64 bits and cast to uint32_t only after this check, so one before 0 or
// past UINT32_MAX makes the caller fail instead of wrapping.
bool InRange(int64_t m) { return m >= 0 && m <= UINT32_MAX; }

// Unlike InRange, this saturates: a corrected moment of -40 becomes 0, where a bare cast would
// wrap it to the far end of the range.
uint32_t Clamp(int64_t m) {
  return static_cast<uint32_t>(m < 0 ? 0 : m > UINT32_MAX ? UINT32_MAX : m);
}

// A 16.16 fraction a / b held to 0..1.
int32_t Fraction(int64_t a, int64_t b) {
  // Covers a zero or negative span before the division, and a moment or value at or below the
  // start of the span.
  if (b <= 0 || a <= 0) return 0;
  if (a >= b) return 65536;
  return FxFraction(static_cast<uint32_t>(a), static_cast<uint32_t>(b));
}

// The reference moment of t between two (reference, corrected) pairs.
int64_t Between(int64_t r0, int64_t c0, int64_t r1, int64_t c1, int64_t t) {
  // Also avoids a division by zero when both pairs have the same corrected moment.
  if (c1 == c0) return r0 + (t - c0);  // no span: the earlier pair's own shift
  // Linear in t and not held to the pair, so a t outside c0..c1 extrapolates. With pairs (1000,
  // 1600) and (5000, 5200), t = 3400 gives 1000 + 4000 * 1800 / 3600 = 3000.
  return r0 + (r1 - r0) * (t - c0) / (c1 - c0);
}

// Value corrections blended by the fraction f between the range's
// minimum (0) and maximum (1).
int32_t Blend(int32_t f, int32_t lowOffset, int32_t lowRatio, int32_t highOffset, int32_t highRatio,
              int32_t v) {
  // The same f drives offset and ratio, so f = 0 applies the low pair unmixed, 65536 the high
  // pair, and values between them get both parts mixed in equal proportion.
  return FxApplyCorrection(v, FxInterpolate(f, lowOffset, highOffset),
                           FxInterpolate(f, lowRatio, highRatio));
}

int32_t CorrectCurrentValue(const FxSubordinateCurrentOffsets& s, const FxEventRing& ring,
                            int32_t v) {
  return Blend(FxRangeFraction(v, ring), s.lowOffset, s.lowRatio, s.highOffset, s.highRatio, v);
}

// A speed carries no sign, so the kind of the ring's current entry chooses the half of the blend.
// With f = 16384, kinds 0 and 3 give 40960, towards the high pair; kinds 1 and 2 give 24576,
// towards the low pair. Other kinds stay at the middle, 32768.
int32_t CorrectSpeed(const FxSubordinateCurrentOffsets& s, const FxEventRing& ring, int32_t v) {
  int32_t f = FxSpeedFraction(v, ring), c = 32768;
  int32_t kind = ring.entry[ring.current].kind;
  if (kind == 1 || kind == 2) c = 32768 - f / 2;
  if (kind == 0 || kind == 3) c = 32768 + f / 2;
  return Blend(c, s.lowOffset, s.lowRatio, s.highOffset, s.highRatio, v);
}

// The sum is taken in 64 bits so that two large offsets cannot overflow; the halving truncates
// towards zero, so 7 and -10 give -1.
int32_t SlackMean(const FxSubordinateCurrentOffsets& s) {
  return static_cast<int32_t>((int64_t{s.slack2Time} + s.slack3Time) / 2);
}
int32_t MaximumMean(const FxSubordinateCurrentOffsets& s) {
  return static_cast<int32_t>((int64_t{s.floodTime} + s.ebbTime) / 2);
}

// The events of a one-axis reference with its value at each.
class OneAxisSource : public FxEventSource {
 protected:
  typedef bool (*Search)(FxEvent*, const FxHarmonicStation&, FxWork*, uint32_t);
  // Dereferences the station pointer at once, so callers must reject a null reference before they
  // build a source. The station and the work area are borrowed and must outlive the source.
  OneAxisSource(const FxHarmonicStation* reference, FxWork* w, bool current)
      : reference_(*reference), w_(w), current_(current) {}
  // Turns one search result into a ring entry. The corrected moment starts equal to the reference
  // moment, and FxFillEventRing relies on that when it places its index before Correct has run.
  bool Take(int64_t m, FxRingEntry* e, Search search) {
    FxEvent ev;
    if (!InRange(m) || !search(&ev, reference_, w_, uint32_t(m))) return false;
    e->kind = ev.kind;
    e->reference = e->corrected = ev.moment;
    // The value is the reference's own, uncorrected one; the ring's minimum and maximum are built
    // from these, and corrections are applied only to output values.
    return current_ ? FxCurrentAt(reference_, w_, ev.moment, &e->value)
                    : FxHeightAt(reference_, w_, ev.moment, &e->value);
  }
  const FxHarmonicStation& reference_;
  FxWork* w_;
  bool current_;
};

class HeightSource : public OneAxisSource {
 public:
  HeightSource(const FxSubordinateHeightStation& s, FxWork* w)
      : OneAxisSource(s.reference, w, false), s_(s) {}
  uint32_t Step() const override { return 10800; }
  bool Next(int64_t m, FxRingEntry* e) override { return Take(m, e, FxNextHighLow); }
  bool Previous(int64_t m, FxRingEntry* e) override { return Take(m, e, FxPreviousHighLow); }
  bool Ends(const FxRingEntry& e) const override { return e.kind == 6; }
  // The time offset follows the height's place in the range: an entry at the ring's minimum gets
  // lowTime, one at its maximum highTime, and a middling high or low something between. The ring's
  // range must therefore be set before this runs.
  void Correct(const FxEventRing& ring, FxRingEntry* e) const override {
    int32_t f = FxRangeFraction(e->value, ring);
    e->corrected = Clamp(int64_t{e->reference} + FxInterpolate(f, s_.lowTime, s_.highTime));
  }

 private:
  const FxSubordinateHeightStation& s_;
};

class CurrentSource : public OneAxisSource {
 public:
  CurrentSource(const FxSubordinateCurrentStation& s, FxWork* w)
      : OneAxisSource(s.reference, w, true), s_(s) {}
  uint32_t Step() const override { return 3600; }
  bool Next(int64_t m, FxRingEntry* e) override { return Take(m, e, FxNextCurrentEvent); }
  // Backwards the maxima only: turning points of the current.
  bool Previous(int64_t m, FxRingEntry* e) override { return Take(m, e, FxPreviousHighLow); }
  // The backward search's none and the forward one's.
  bool Ends(const FxRingEntry& e) const override { return e.kind == 6 || e.kind == 8; }
  // Kind 0 is measured against the ring's maximum, every other kind against its minimum with the
  // sign turned, so strength is positive in the entry's own direction. A full-strength maximum
  // takes its whole time offset; weaker ones move towards the mean slack offset.
  void Correct(const FxEventRing& ring, FxRingEntry* e) const override {
    bool flood = e->kind == 0;
    int32_t time = flood ? s_.floodTime : s_.ebbTime;
    int64_t top = flood ? int64_t{ring.maximum} : -int64_t{ring.minimum};
    int64_t strength = flood ? int64_t{e->value} : -int64_t{e->value};
    int32_t offset = time;
    if (strength < top) {
      offset = SlackMean(s_);
      // With a slack mean of 200, a floodTime of 600 and a top of 100, a kind 0 entry of value 50
      // gets 400. A strength below zero skips this and keeps the slack mean.
      if (strength >= 0) offset = FxInterpolate(Fraction(strength, top), offset, time);
    }
    e->corrected = Clamp(int64_t{e->reference} + offset);
  }
  // The slack after the previous entry anchors the moments around it.
  bool Update(FxEventRing* ring) override {
    // The anchor belongs to this one previous/current pair, so it has to be found again whenever
    // either index changes.
    const FxRingEntry &p = ring->entry[ring->previous], &c = ring->entry[ring->current];
    FxEvent slack;
    // The search starts a little after the previous entry so that it does not find that same event
    // again.
    int64_t from = int64_t{p.reference} + 300;
    if (!InRange(from) || !FxNextCurrentEvent(&slack, reference_, w_, uint32_t(from))) return false;
    ring->anchored = true;
    // A slack found here shifts by its own kind's offset, which bends the time mapping between the
    // two entries. If the next event is not a slack, the midpoint of both pairs keeps the mapping
    // straight, give or take the halving.
    if (slack.kind == 2 || slack.kind == 3) {
      ring->anchorReference = slack.moment;
      ring->anchorCorrected =
          Clamp(int64_t{slack.moment} + (slack.kind == 2 ? s_.slack2Time : s_.slack3Time));
    } else {
      // Added in 64 bits, because the sum of two moments can exceed 32 bits before it is halved.
      ring->anchorReference = uint32_t((uint64_t{p.reference} + c.reference) >> 1);
      ring->anchorCorrected = uint32_t((uint64_t{p.corrected} + c.corrected) >> 1);
    }
    return true;
  }

 private:
  const FxSubordinateCurrentStation& s_;
};

class TwoAxisSource : public FxEventSource {
 public:
  TwoAxisSource(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w) : s_(s), w_(w) {}
  uint32_t Step() const override { return 3600; }
  bool Next(int64_t m, FxRingEntry* e) override { return Take(m, e, FxNextTwoAxisExtreme); }
  bool Previous(int64_t m, FxRingEntry* e) override { return Take(m, e, FxPreviousTwoAxisExtreme); }
  bool Ends(const FxRingEntry& e) const override { return e.kind == 8; }
  // The speed fraction moves the offset from a, used at the ring's lowest speed, to b, used at its
  // highest. For kinds 0 and 1 that is from the mean slack offset to the maximum's own; for kinds
  // 2 and 3 from the slack's own to the mean of the maxima.
  void Correct(const FxEventRing& ring, FxRingEntry* e) const override {
    // Kinds outside the switch keep a equal to b, so their shift does not depend on the speed.
    int32_t a = MaximumMean(s_), b = a;
    switch (e->kind) {
      case 0: a = SlackMean(s_), b = s_.floodTime; break;
      case 1: a = SlackMean(s_), b = s_.ebbTime; break;
      case 2: a = s_.slack2Time; break;
      case 3: a = s_.slack3Time; break;
      default: break;
    }
    int32_t f = FxSpeedFraction(e->value, ring);
    e->corrected = Clamp(int64_t{e->reference} + FxInterpolate(f, a, b));
  }

 private:
  template <typename Search>
  bool Take(int64_t m, FxRingEntry* e, Search search) {
    FxEvent ev;
    // The search writes direction and value straight into the entry, so after a failure the entry
    // may be partly filled; callers give up on the whole ring then.
    if (!InRange(m) || !search(&ev, &e->direction, &e->value, *s_.reference, w_, uint32_t(m)))
      return false;
    e->kind = ev.kind;
    e->reference = e->corrected = ev.moment;
    return true;
  }
  const FxSubordinateTwoAxisStation& s_;
  FxTwoAxisWork* w_;
};

// Series shared by every variant: the ring advanced to each moment, the
// reference taken at the shifted moment and corrected.
template <typename ValueAt>
bool RingSeries(FxEventSource* source, uint32_t t0, uint32_t step, int32_t count, ValueAt valueAt) {
  // Nothing asked for counts as success, and the outputs stay untouched. After a failure further
  // on, samples already written remain in the caller's array.
  if (count <= 0) return true;
  FxEventRing ring;
  if (!FxFillEventRing(&ring, source, t0)) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Worked out afresh from t0 in 64 bits, so a series that runs past UINT32_MAX is caught by
    // InRange. The moments never decrease, which suits a ring that only advances.
    int64_t t = int64_t{t0} + int64_t{step} * i;
    if (!InRange(t) || !FxAdvanceEventRing(&ring, source, uint32_t(t))) return false;
    // The shift is subordinate minus reference time, so subtracting it gives the moment at which
    // the reference is evaluated.
    int64_t r = t - FxSubordinateTimeShift(ring, uint32_t(t));
    if (!InRange(r) || !valueAt(ring, uint32_t(r), i)) return false;
  }
  return true;
}

// Events shared by heights and two-axis currents: the current entry,
// corrected at its own moment, then the ring moved a step past it.
template <typename Emit>
bool RingEvents(FxEventSource* source, uint32_t t, int32_t n, Emit emit) {
  if (n <= 0) return true;
  FxEventRing ring;
  if (!FxFillEventRing(&ring, source, t)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const FxRingEntry& c = ring.entry[ring.current];
    // The range is taken again at the event's own moment, since the last one belongs to the moment
    // the ring was moved to.
    FxEventRange(&ring, c.corrected);
    emit(ring, c, i);
    // Going a step beyond the corrected moment makes the advance loop leave this entry. It is
    // computed and emit is called before the move, because c refers into the ring and its slot may
    // be refilled.
    int64_t next = int64_t{c.corrected} + source->Step();
    if (!InRange(next) || !FxAdvanceEventRing(&ring, source, uint32_t(next))) return false;
  }
  return true;
}
}  // namespace

// Gives b at f = 0 and c at f = 65536. Halves round away from zero by working on the magnitude, as
// a plain shift of a negative product would round differently: f = 32768 from 10 to 21 gives 16,
// and from 21 to 10 gives 15.
int32_t FxInterpolate(int32_t f, int32_t b, int32_t c) {
  int64_t p = int64_t{f} * (int64_t{c} - b);
  int64_t r = p >= 0 ? (p + 32768) >> 16 : -((-p + 32768) >> 16);
  return static_cast<int32_t>(b + r);
}

// The ratio is 16.16 with 65536 as one, and the offset is added after scaling. Value 200 with
// ratio 58982 and offset 5 gives 180 + 5 = 185.
int32_t FxApplyCorrection(int32_t value, int32_t offset, int32_t ratio) {
  int64_t p = int64_t{ratio} * value;
  int64_t r = p >= 0 ? (p + 32768) >> 16 : -((-p + 32768) >> 16);
  return static_cast<int32_t>(r + offset);
}

// The kind passed in is that of the coming event, so the sample between events is named by what it
// leads to: 0 or 3 ahead gives 4, 1 or 2 ahead gives 5, and anything else gives 8.
int32_t FxSampleKind(int32_t kind) {
  if (kind == 0 || kind == 3) return 4;
  if (kind == 1 || kind == 2) return 5;
  return 8;
}

// Zero sits at the middle, 32768, and each side is scaled by its own extreme. With a range of -100
// to 300, a value of 150 gives 32768 + 16384 = 49152 and -50 gives 32768 - 16384 = 16384.
int32_t FxRangeFraction(int32_t value, const FxEventRing& ring) {
  if (value <= ring.minimum) return 0;
  if (value >= ring.maximum) return 65536;
  // A value that gets here is below the maximum, so the maximum is positive and the divisor is not
  // zero. The doubling is done in 64 bits to avoid overflow.
  if (value >= 0) return 32768 + Fraction(value, 2 * int64_t{ring.maximum});
  return 32768 - Fraction(-int64_t{value}, -2 * int64_t{ring.minimum});
}

// Plain linear placing from minimum to maximum with no special zero: in a range of 20 to 100, a
// speed of 40 gives 16384. When minimum equals maximum, one of the first two tests answers and
// nothing is divided.
int32_t FxSpeedFraction(int32_t speed, const FxEventRing& ring) {
  if (speed <= ring.minimum) return 0;
  if (speed >= ring.maximum) return 65536;
  return Fraction(int64_t{speed} - ring.minimum, int64_t{ring.maximum} - ring.minimum);
}

// Sets minimum and maximum from the twelve reference values for moment t. They depend on the
// ring's index as well as on t, so this has to run again after either changes and before any
// correction reads the range.
void FxEventRange(FxEventRing* ring, uint32_t t) {
  const FxRingEntry* e = ring->entry;
  int32_t oldest = (ring->current + 6) % 12;
  // The slot six on from current counts as the oldest and the one before it as the newest. These
  // two are left out of the plain scan, which covers the ten between them.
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

// Builds the ring around t in a fixed order: six entries backwards, six forwards, index, range,
// corrections, index again, then the source's update. Corrections need the range, and the index
// can settle only once the corrected moments are known.
bool FxFillEventRing(FxEventRing* ring, FxEventSource* source, uint32_t t) {
  FxRingEntry* e = ring->entry;
  const int64_t step = source->Step();
  ring->current = 6;
  ring->previous = 5;
  ring->anchored = false;
  int64_t m = t;
  for (int32_t i = 5; i >= 0; --i) {
    if (!source->Previous(m, &e[i])) return false;
    // Each search starts a step before the last event found, so that it does not return that event
    // again.
    m = int64_t{e[i].reference} - step;
  }
  // The forward half starts from the newest backward entry rather than from t, so it joins on to
  // that entry even when the two search directions report different kinds of event.
  m = int64_t{e[5].reference} + step;
  for (int32_t i = 6; i < 12; ++i) {
    if (!source->Next(m, &e[i])) return false;
    m = int64_t{e[i].reference} + step;
  }
  // The index stays within the twelve entries.
  while (t > e[ring->current].corrected && ring->current < 11) {
    ++ring->current;
    ring->previous = (ring->current + 11) % 12;
  }
  // At this point corrected still equals reference, so the range rests on uncorrected moments. All
  // twelve entries are then corrected against this one range.
  FxEventRange(ring, t);
  for (FxRingEntry& entry : ring->entry) source->Correct(*ring, &entry);
  // A positive correction can carry the previous entry past t, and the index then steps back. It
  // stops at 1 so that previous never wraps to the far end.
  while (t < e[(ring->current + 11) % 12].corrected && ring->current > 1) {
    --ring->current;
    ring->previous = (ring->current + 11) % 12;
  }
  if (!source->Update(ring)) return false;
  // Covers the opposite case, a current entry corrected to before t, and takes the range again
  // with the corrected moments.
  return FxAdvanceEventRing(ring, source, t);
}

// Moves forward only. Each turn refills the oldest slot with the event after the newest one, then
// steps the index, so five entries stay ahead of current. With t at or before the current entry it
// just renews the range.
bool FxAdvanceEventRing(FxEventRing* ring, FxEventSource* source, uint32_t t) {
  FxRingEntry* e = ring->entry;
  while (t > e[ring->current].corrected) {
    int32_t oldest = (ring->current + 6) % 12, newest = (oldest + 11) % 12;
    if (source->Ends(e[newest])) return true;  // the reference's search ended: keep the range
    if (!source->Next(int64_t{e[newest].reference} + source->Step(), &e[oldest])) return false;
    // The indexes move before Correct and Update, because Update works on the new previous/current
    // pair. Correct still uses the range from before the move, which is renewed only after the
    // loop.
    ring->previous = ring->current;
    ring->current = (ring->current + 1) % 12;
    source->Correct(*ring, &e[oldest]);
    if (!source->Update(ring)) return false;
  }
  FxEventRange(ring, t);
  return true;
}

// Maps t back to a reference moment between the previous and current entries and returns the
// difference. With an anchor the span is split in two at the anchor, so each part has its own
// rate; both parts meet at the anchor.
int32_t FxSubordinateTimeShift(const FxEventRing& ring, uint32_t t) {
  const FxRingEntry &p = ring.entry[ring.previous], &c = ring.entry[ring.current];
  int64_t r;
  if (!ring.anchored)
    r = Between(p.reference, p.corrected, c.reference, c.corrected, t);
  else if (t < ring.anchorCorrected)
    r = Between(p.reference, p.corrected, ring.anchorReference, ring.anchorCorrected, t);
  else
    r = Between(ring.anchorReference, ring.anchorCorrected, c.reference, c.corrected, t);
  return static_cast<int32_t>(int64_t{t} - r);
}

int32_t FxCorrectHeight(const FxSubordinateHeightStation& s, const FxEventRing& ring, int32_t v) {
  return Blend(FxRangeFraction(v, ring), s.lowOffset, s.lowRatio, s.highOffset, s.highRatio, v);
}

bool FxSubordinateHeightSeries(const FxSubordinateHeightStation& s, FxWork* w, uint32_t t0,
                               uint32_t step, int32_t count, int32_t* out) {
  // Checked before the source is built, since its constructor dereferences the pointer.
  if (!s.reference) return false;
  HeightSource source(s, w);
  return RingSeries(&source, t0, step, count, [&](const FxEventRing& ring, uint32_t r, int32_t i) {
    int32_t v;
    if (!FxHeightAt(*s.reference, w, r, &v)) return false;
    out[i] = FxCorrectHeight(s, ring, v);
    return true;
  });
}

bool FxSubordinateHighLows(const FxSubordinateHeightStation& s, FxWork* w, uint32_t t,
                           FxValueEvent* out, int32_t n) {
  if (!s.reference) return false;
  HeightSource source(s, w);
  return RingEvents(&source, t, n, [&](const FxEventRing& ring, const FxRingEntry& c, int32_t i) {
    out[i].kind = c.kind;
    out[i].moment = c.corrected;
    out[i].value = FxCorrectHeight(s, ring, c.value);
  });
}

bool FxSubordinateCurrentSeries(const FxSubordinateCurrentStation& s, FxWork* w, uint32_t t0,
                                uint32_t step, int32_t count, int32_t* out) {
  if (!s.reference) return false;
  CurrentSource source(s, w);
  return RingSeries(&source, t0, step, count, [&](const FxEventRing& ring, uint32_t r, int32_t i) {
    int32_t v;
    if (!FxCurrentAt(*s.reference, w, r, &v)) return false;
    out[i] = CorrectCurrentValue(s, ring, v);
    return true;
  });
}

namespace {
// The subordinate current at t, the ring moved there on a copy (back
// over entries it has passed when t lies before its previous entry).
bool SubordinateCurrentAt(const FxSubordinateCurrentStation& s, FxWork* w, CurrentSource* source,
                          FxEventRing ring, int64_t t, int32_t* out) {
  // The ring arrives by value, so trial moments can walk it backwards while the caller's ring
  // stays where it is.
  if (!InRange(t)) return false;
  int32_t oldest = (ring.current + 6) % 12;
  bool moved = false;
  // Stops just after the oldest slot, so that the walk does not wrap round to the newest entries.
  while (t < ring.entry[ring.previous].corrected && ring.previous != (oldest + 1) % 12) {
    ring.current = ring.previous;
    ring.previous = (ring.current + 11) % 12;
    moved = true;
  }
  // The anchor copied with the ring belongs to the pair it left, so it must be found again. The
  // range is kept as the caller set it, and all trial moments of one root search therefore share
  // the same corrections.
  if (moved && !source->Update(&ring)) return false;
  int64_t r = t - FxSubordinateTimeShift(ring, uint32_t(t));
  int32_t v;
  if (!InRange(r) || !FxCurrentAt(*s.reference, w, uint32_t(r), &v)) return false;
  *out = CorrectCurrentValue(s, ring, v);
  return true;
}

// Values beyond 32767 saturate: 40000 becomes INT32_MAX. The sign survives, where an overflowing
// cast could flip it.
int32_t Shifted(int32_t v) {  // 16.16, held within 32 bits
  int64_t x = int64_t{v} * 65536;
  return static_cast<int32_t>(x > INT32_MAX ? INT32_MAX : x < -INT32_MAX ? -INT32_MAX : x);
}
}  // namespace

bool FxSubordinateCurrentEvents(const FxSubordinateCurrentStation& s, FxWork* w, uint32_t t,
                                FxValueEvent* out, int32_t n) {
  // Tested before the reference, so a request for no events succeeds even without a reference
  // station.
  if (n <= 0) return true;
  if (!s.reference) return false;
  CurrentSource source(s, w);
  FxEventRing ring;
  if (!FxFillEventRing(&ring, &source, t)) return false;
  int32_t e;
  // The corrected current at t opens the first interval, so a slack between t and the first
  // maximum can be found as well.
  if (!SubordinateCurrentAt(s, w, &source, ring, t, &e)) return false;
  int64_t previous = t;
  for (int32_t i = 0; i < n;) {
    // A copy and not a reference, because c is still read after the ring has advanced.
    const FxRingEntry c = ring.entry[ring.current];
    FxEventRange(&ring, c.corrected);
    if (source.Ends(c)) {  // nothing further: the rest stay empty
      for (; i < n; ++i) out[i] = FxValueEvent{8, c.corrected, 0};
      return true;
    }
    if (c.kind == 2 || c.kind == 3) {
      // The reference's own slacks place the ring; the subordinate's come
      // from its curve between maxima of opposite signs.
      int32_t at = ring.current;
      // One past the slack is needed because the ring moves only when t is greater than the
      // corrected moment. It is also small enough not to jump over a maximum that follows closely.
      if (!FxAdvanceEventRing(&ring, &source, Clamp(int64_t{c.corrected} + 1))) return false;
      if (ring.current == at) {  // the ring stopped at the reference's end
        for (; i < n; ++i) out[i] = FxValueEvent{8, c.corrected, 0};
        return true;
      }
      continue;
    }
    int32_t h = CorrectCurrentValue(s, ring, c.value);
    // With corrections applied, two successive maxima can end up with the same sign, and then no
    // slack is reported between them.
    if (!FxSameSign(e, h)) {
      int64_t root;
      bool failed = false;
      // The root search takes plain values and has no way to report an error, so a failure returns
      // 0 and is remembered in failed, which is tested once the search is over.
      auto evaluate = [&](int64_t at) {
        int32_t v = 0;
        if (!SubordinateCurrentAt(s, w, &source, ring, at, &v)) failed = true;
        return v;
      };
      if (!FxBracketRoot(
              previous, c.corrected, Shifted(e), Shifted(h), [](int64_t) { return true; }, evaluate,
              &root) ||
          failed)
        return false;
      // The slack is named by the maximum it leads to: 2 before a kind 0 maximum, 3 before any
      // other.
      out[i++] = FxValueEvent{c.kind != 0 ? 3 : 2, Clamp(root), 0};
      // One pass can write two events, a slack and its maximum, so the room left is tested between
      // them.
      if (i == n) return true;
    }
    out[i++] = FxValueEvent{c.kind, c.corrected, h};
    int64_t next = int64_t{c.corrected} + 3600;
    if (!InRange(next) || !FxAdvanceEventRing(&ring, &source, uint32_t(next))) return false;
    // This maximum becomes the start of the next interval searched for a slack. The reference's
    // slacks skip this step, so the interval runs from maximum to maximum.
    e = h;
    previous = c.corrected;
  }
  return true;
}

// Turns from b at g = 0 to c at g = 65536 through decreasing angles, with 21600 as the full
// circle. From 600 to 21000 with g = 16384, d is 22200, a quarter of 1200 is taken off, and 21900
// wraps to 300. A result of exactly 21600 is left as it is.
int32_t FxTurnDirection(int32_t g, int32_t b, int32_t c) {
  int32_t d = b < c ? b + 21600 : b;
  int64_t p = int64_t{g} * (int64_t{d} - c);
  int64_t r = d - (p >= 0 ? (p + 32768) >> 16 : -((-p + 32768) >> 16));
  if (r > 21600) r -= 21600;
  return static_cast<int32_t>(r);
}

int32_t FxSubordinateDirection(const FxEventRing& ring, int32_t flood, int32_t ebb, int32_t a) {
  const FxRingEntry* c = &ring.entry[ring.current];
  if (c->kind == 8) return 10800;
  // When a slack is next, the entry after it supplies the direction and the kind for the turn.
  if (c->kind == 2 || c->kind == 3) {
    c = &ring.entry[(ring.current + 1) % 12];
    if (c->kind == 8) return 10800;
  }
  const FxRingEntry& p = ring.entry[ring.previous];
  if (p.kind == 8) return 10800;
  // The result decides which way round the circle the span is measured: lo is its start and e its
  // end, and g falls from 65536 at lo to 0 at e.
  int32_t o = FxOutsideSpan(a, c->direction, p.direction);
  int32_t e = o ? c->direction : p.direction, lo = o ? p.direction : c->direction;
  // The end and the direction are lifted by a full circle where they lie below lo, so the
  // differences do not go negative across the wrap. With lo = 21000, e = 600 and a = 100, g is 500
  // * 65536 / 1200 = 27306.
  int64_t u = lo < e ? e : e + 21600;
  int64_t at = a < lo ? a + 21600 : a;
  int32_t g = u == lo ? 0 : static_cast<int32_t>((u - at) * 65536 / (u - lo));
  // Since g is 0 at e, the first argument must be the corrected direction that belongs to e; kind
  // and span side together tell whether that is flood or ebb.
  if ((o && c->kind == 0) || (!o && c->kind != 0)) return FxTurnDirection(g, flood, ebb);
  return FxTurnDirection(g, ebb, flood);
}

bool FxSubordinateTwoAxisSeries(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t0,
                                uint32_t step, int32_t count, int32_t* directions, int32_t* speeds,
                                int32_t* kinds) {
  if (!s.reference) return false;
  TwoAxisSource source(s, w);
  return RingSeries(&source, t0, step, count, [&](const FxEventRing& ring, uint32_t r, int32_t i) {
    int32_t direction, speed;
    if (!FxTwoAxisVector(&direction, &speed, *s.reference, w, r)) return false;
    // The speed is corrected with the ring's state at the subordinate's own moment, while the
    // vector was taken at the shifted reference moment.
    speeds[i] = CorrectSpeed(s, ring, speed);
    directions[i] = FxSubordinateDirection(ring, s.floodDirection, s.ebbDirection, direction);
    kinds[i] = FxSampleKind(ring.entry[ring.current].kind);
    return true;
  });
}

bool FxSubordinateTwoAxisEvents(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t,
                                FxVectorEvent* out, int32_t n) {
  if (!s.reference) return false;
  TwoAxisSource source(s, w);
  return RingEvents(&source, t, n, [&](const FxEventRing& ring, const FxRingEntry& c, int32_t i) {
    out[i].kind = c.kind;
    out[i].moment = c.corrected;
    out[i].speed = CorrectSpeed(s, ring, c.value);
    out[i].direction = FxSubordinateDirection(ring, s.floodDirection, s.ebbDirection, c.direction);
  });
}
