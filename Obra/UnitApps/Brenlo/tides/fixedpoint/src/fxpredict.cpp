// Integer-only predictions and their searches over one bracket-refining
// root finder.
#include "tidefx/fxpredict.h"

#include <cstdlib>

#include "tidefx/fxkernel.h"

namespace {
// Selects what BracketRoot seeks a zero of: the derivative for turning points, the current itself
// for slack water.
enum class Curve { kDerivative, kCurrent };

// Searches count time in 64 bits, so a step before 0 or beyond 32 bits is refused here rather than
// wrapping.
bool Prepare(const FxHarmonicStation& s, FxWork* w, int64_t t) {
  if (t < 0 || t > UINT32_MAX) return false;
  return FxPrepareTerms(s, w, static_cast<uint32_t>(t));
}

// Prepares again when t lies more than 1800 s from the last preparation.
bool Ensure(const FxHarmonicStation& s, FxWork* w, int64_t t) {
  // The absolute difference lets forward and backward searches share this test. preparedAt must
  // already be set, so callers run Prepare first.
  if (std::llabs(t - int64_t{w->preparedAt}) <= 1800) return true;
  return Prepare(s, w, t);
}

// The sign is the reverse of the slope: positive while the curve falls. The scale is relative to
// the fastest constituent, so only the sign and zero carry meaning between stations.
int32_t Derivative(const FxHarmonicStation& s, const FxWork* w, int64_t t) {
  return FxSineSum(s.axis, w->derivative, static_cast<uint32_t>(t));
}

int32_t Evaluate(Curve curve, const FxHarmonicStation& s, const FxWork* w, int64_t t) {
  return curve == Curve::kDerivative ? Derivative(s, w, t)
                                     : FxCurrentValue(s, w->terms, static_cast<uint32_t>(t));
}

// Zero is opposite to nothing; the searches take an exact zero as the event before they ask this.
bool Opposite(int32_t a, int32_t b) { return a != 0 && b != 0 && !FxSameSign(a, b); }

bool BracketRoot(Curve curve, const FxHarmonicStation& s, FxWork* w, int64_t lo, int64_t hi,
                 int32_t vlo, int32_t vhi, int64_t* root) {
  // The first callable renews the terms for t and may fail; the second evaluates the curve with
  // them.
  return FxBracketRoot(
      lo, hi, vlo, vhi, [&](int64_t t) { return Ensure(s, w, t); },
      [&](int64_t t) { return Evaluate(curve, s, w, t); }, root);
}

// Has to run before Prepare, because FxPrepareTerms multiplies the ratios into the derivative
// terms.
void Ratios(const FxHarmonicStation& s, FxWork* w) {
  int32_t fastest = FxFastestConstituent(s.axis);
  FxRatiosTo(s.axis, fastest, w->ratios);
}

bool Series(const FxHarmonicStation& s, FxWork* w, uint32_t t0, uint32_t step, int32_t count,
            int32_t* out, bool current) {
  // Prepares at t0 whatever an earlier call left in w, perhaps from another station. No values
  // wanted means nothing to prepare, and the call succeeds.
  if (count > 0 && !Prepare(s, w, t0)) return false;
  for (int32_t i = 0; i < count; ++i) {
    // The 64-bit product keeps a long series from wrapping; the entries before the failing one
    // remain written.
    int64_t t = int64_t{t0} + int64_t{step} * i;
    if (t > UINT32_MAX || !Ensure(s, w, t)) return false;
    int32_t v = current ? FxCurrentValue(s, w->terms, uint32_t(t))
                        : FxAxisValue(s.axis, w->terms, uint32_t(t));
    out[i] = FxRound(v);
  }
  return true;
}
}  // namespace

// Builds the terms and the derivative terms for one moment. The derivative uses w->ratios as it
// finds them, so it means something only after Ratios or TwoAxisRatios; the height and current
// series do not read it.
bool FxPrepareTerms(const FxHarmonicStation& s, FxWork* w, uint32_t t) {
  // More constituents than the prepared terms hold are refused.
  if (!w->tables || s.axis.count < 0 || s.axis.count > FxAxis::kMax) return false;
  int32_t values[85] = {};
  // The offset applies to the astronomical lookup alone, while the sums are later taken at t.
  int64_t at = int64_t{t} - s.timeOffset;
  if (at < 0 || at > UINT32_MAX) return false;
  if (!FxAstroArguments(*w->tables, values, static_cast<uint32_t>(at))) return false;
  FxPrepareConstituentTerms(s.axis, values, w->terms);
  for (int32_t i = 0; i < s.axis.count && i < FxAxis::kMax; ++i) {
    // Differentiating a cosine multiplies it by its speed; relative speed is enough here, and the
    // same phase serves the sine sum.
    w->derivative[i].amplitude = FxMul(w->terms[i].amplitude, w->ratios[i]);
    w->derivative[i].phase = w->terms[i].phase;
  }
  // Set only after the new terms are in place, so a failure leaves the old terms with their own
  // moment.
  w->preparedAt = t;
  return true;
}

// Without the square law this is the sum plus the mean level. With it, the current is 100 times
// the signed root plus 10 times the level: a sum of -4.0 and a level of 3 give (-20 + 3) x 10 =
// -170. The root rises with the sum, so both turn at the same moments and the derivative of the
// plain sum serves for either.
int32_t FxCurrentValue(const FxHarmonicStation& s, const FxTerm* terms, uint32_t t) {
  int32_t sum = FxCosineSum(s.axis, terms, t);
  if (!s.squareLaw) return sum + FxFromInt(s.axis.meanLevel);
  int32_t root = FxSqrt(sum < 0 ? -sum : sum);
  if (sum < 0) root = -root;
  return (root * 10 + FxFromInt(s.axis.meanLevel)) * 10;
}

// A series of one value with step 0.
bool FxHeightAt(const FxHarmonicStation& s, FxWork* w, uint32_t t, int32_t* out) {
  return FxHeightSeries(s, w, t, 0, 1, out);
}

bool FxCurrentAt(const FxHarmonicStation& s, FxWork* w, uint32_t t, int32_t* out) {
  return FxCurrentSeries(s, w, t, 0, 1, out);
}

bool FxHeightSeries(const FxHarmonicStation& s, FxWork* w, uint32_t t0, uint32_t step,
                    int32_t count, int32_t* out) {
  return Series(s, w, t0, step, count, out, false);
}

bool FxCurrentSeries(const FxHarmonicStation& s, FxWork* w, uint32_t t0, uint32_t step,
                     int32_t count, int32_t* out) {
  return Series(s, w, t0, step, count, out, true);
}

// Finds the first turn after t in three stages: 600 s steps to a derivative that is not zero,
// 10800 s steps to a change of sign, then the root finder. kind is 0 for a high, 1 for a low and 6
// for none.
bool FxNextHighLow(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t) {
  Ratios(s, w);
  if (!Prepare(s, w, t)) return false;
  const int64_t end = int64_t{t} + 144000;
  int64_t u = t;
  int32_t b = 0;
  // If t is itself a turn the derivative there is zero, and this scan moves off it, so that event
  // is not reported again.
  for (; u + 600 < end; u += 600) {
    // Time only moves forward here, so a one-sided difference is enough; the terms are renewed
    // after more than 1800 s.
    if (u - w->preparedAt >= 1801 && !Prepare(s, w, u)) return false;
    if ((b = Derivative(s, w, u)) != 0) break;
  }
  int64_t c;
  int32_t d;
  for (;;) {
    c = u + 10800;
    // A curve that does not turn within the search has no event.
    if (c >= end || b == 0) {
      // The moment given with kind 6 is where the search stopped, not an event.
      out->kind = 6;
      out->moment = static_cast<uint32_t>(c);
      return true;
    }
    if (c - w->preparedAt >= 1801 && !Prepare(s, w, c)) return false;
    d = Derivative(s, w, c);
    if (d == 0) {
      // b is the derivative before the turn. Positive means the curve was falling, so the turn is
      // a low.
      out->kind = b >= 1 ? 1 : 0;
      out->moment = static_cast<uint32_t>(c);
      return true;
    }
    if (Opposite(d, b)) break;
    // b always belongs to u; both must move together for the bracket passed to the root finder to
    // be right.
    b = d;
    u = c;
  }
  int64_t root;
  if (!BracketRoot(Curve::kDerivative, s, w, u, c, b, d, &root)) return false;
  out->kind = b >= 1 ? 1 : 0;
  out->moment = static_cast<uint32_t>(root);
  return true;
}

// The mirror of FxNextHighLow, walking back from t. b is now the derivative on the later side of
// the turn, so the test for a low is reversed: a curve that rises afterwards has b below 1.
bool FxPreviousHighLow(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t) {
  Ratios(s, w);
  if (!Prepare(s, w, t)) return false;
  const int64_t end = int64_t{t} - 144000;
  int64_t u = t;
  int32_t b = 0;
  // The second condition keeps u from going below zero.
  for (; u - 600 > end && u >= 600; u -= 600) {
    if (w->preparedAt - u >= 1801 && !Prepare(s, w, u)) return false;
    if ((b = Derivative(s, w, u)) != 0) break;
  }
  int64_t c;
  int32_t d;
  for (;;) {
    c = u - 10800;
    if (c <= end || c < 0 || b == 0) {
      out->kind = 6;
      // Stepping back can pass time zero, which an unsigned moment cannot hold, so 0 is given
      // instead.
      out->moment = static_cast<uint32_t>(c < 0 ? 0 : c);
      return true;
    }
    if (w->preparedAt - c >= 1801 && !Prepare(s, w, c)) return false;
    d = Derivative(s, w, c);
    if (d == 0) {
      out->kind = b < 1 ? 1 : 0;
      out->moment = static_cast<uint32_t>(c);
      return true;
    }
    if (Opposite(d, b)) break;
    b = d;
    u = c;
  }
  int64_t root;
  // The root finder takes the earlier end first, and here that is c with its value d.
  if (!BracketRoot(Curve::kDerivative, s, w, c, u, d, b, &root)) return false;
  out->kind = b < 1 ? 1 : 0;
  out->moment = static_cast<uint32_t>(root);
  return true;
}

// Finds the next slack or strongest current, whichever comes first in hour steps. kind is 0 for a
// highest and 1 for a lowest value, 2 for slack before a positive current, 3 for slack before a
// negative one, and 8 for none within 108000 s (30 hours).
bool FxNextCurrentEvent(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t) {
  Ratios(s, w);
  if (!Prepare(s, w, t)) return false;
  const int64_t end = int64_t{t} + 108000, last = int64_t{t} + 144000;
  int64_t u = t;
  int32_t b = 0, c = 0;
  // Both the current and its derivative must differ from zero, or the sign tests below would have
  // nothing to compare with.
  for (; u < end; u += 600) {
    if (!Ensure(s, w, u)) return false;
    c = FxCurrentValue(s, w->terms, uint32_t(u));
    b = Derivative(s, w, u);
    if (c != 0 && b != 0) break;
  }
  auto found = [&](int64_t at, int32_t kind) {
    // A root at or past the limit is reported as none, though its moment is still given.
    out->kind = at >= end ? 8 : kind;
    out->moment = static_cast<uint32_t>(at);
    return true;
  };
  // If the scan ran out, the loop below does not start and f still holds a usable moment for kind
  // 8.
  int64_t f = u;
  bool slack = false, maximum = false;
  int32_t d = 0, e = 0;
  for (; u < last && c != 0 && b != 0; u = f) {
    f = u + 3600;
    if (!Ensure(s, w, f)) return false;
    e = FxCurrentValue(s, w->terms, uint32_t(f));
    if (e == 0) return found(f, c > 0 ? 3 : 2);
    // Slack is tested before the maximum, so when both signs change within one hour the slack is
    // reported.
    if (Opposite(e, c)) {
      slack = true;
      break;
    }
    d = Derivative(s, w, f);
    if (d == 0) return found(f, b > 0 ? 1 : 0);
    if (Opposite(d, b)) {
      maximum = true;
      break;
    }
    // b and c become the values at the new u, which the loop header sets to f.
    b = d;
    c = e;
  }
  if (f >= end || (!slack && !maximum)) {
    out->kind = 8;
    out->moment = static_cast<uint32_t>(f);
    return true;
  }
  int64_t root;
  if (slack) {
    if (!BracketRoot(Curve::kCurrent, s, w, u, f, c, e, &root)) return false;
    return found(root, c > 0 ? 3 : 2);
  }
  if (!BracketRoot(Curve::kDerivative, s, w, u, f, b, d, &root)) return false;
  return found(root, b > 0 ? 1 : 0);
}

// Distance from the start of an interval of length d to the zero of a straight line running from b
// to c, rounded to the nearest whole. b = 3, c = -1 and d = 100 give 300 / 4 = 75. Equal ends have
// no crossing and give 0.
int32_t FxLinearOffset(int32_t b, int32_t c, uint32_t d) {
  int64_t span = int64_t{b} - c;
  if (span == 0) return 0;
  int64_t num = int64_t{b} * d;
  bool negative = (num < 0) != (span < 0);
  uint64_t n = uint64_t(num < 0 ? -num : num), m = uint64_t(span < 0 ? -span : span);
  int64_t q = int64_t((n + m / 2) / m);
  return static_cast<int32_t>(negative ? -q : q);
}

// Turns the two axis values into a speed and a direction in minutes of arc, 21600 to the turn. A
// quarter turn, 16384, adds 5400 minutes to the bearing.
void FxVectorFromAxes(int32_t* direction, int32_t* speed, int32_t major, int32_t minor,
                      int32_t bearing) {
  int32_t angle, magnitude;
  FxPolar(major, minor, &angle, &magnitude);
  *speed = FxRound(magnitude);
  // A speed that rounds to zero has no useful direction, so 0 is given.
  if (*speed == 0) {
    *direction = 0;
    return;
  }
  int32_t minutes = static_cast<int32_t>((int64_t{angle} * 21600 + 32768) >> 16);
  int32_t d = bearing + minutes;
  // One subtraction is enough as long as bearing is within 0 to 21599, since minutes is at most
  // 21600.
  if (d > 21599) d -= 21600;
  *direction = d;
}

// ---- two-axis currents ----

namespace {
FxHarmonicStation MinorOf(const FxTwoAxisStation& s) {
  FxHarmonicStation minor = s.minor;
  minor.timeOffset = s.major.timeOffset;  // one set of astronomical arguments
  return minor;
}

// Both axes are prepared for the same moment, which is why EnsureBoth need look only at the major
// one.
bool PrepareBoth(const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t t) {
  if (t < 0 || t > UINT32_MAX) return false;
  return FxPrepareTerms(s.major, &w->major, uint32_t(t)) &&
         FxPrepareTerms(MinorOf(s), &w->minor, uint32_t(t));
}

bool EnsureBoth(const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t t) {
  if (std::llabs(t - int64_t{w->major.preparedAt}) <= 1800) return true;
  return PrepareBoth(s, w, t);
}

// Both axes share one fastest constituent. Rate adds products from the two, and that sum has
// meaning only if their derivatives are on one scale.
void TwoAxisRatios(const FxTwoAxisStation& s, FxTwoAxisWork* w) {
  int32_t a = FxFastestConstituent(s.major.axis), b = FxFastestConstituent(s.minor.axis);
  int32_t fastest = a < 0 ? b : b < 0 ? a : FxFasterConstituent(a, b);
  FxRatiosTo(s.major.axis, fastest, w->major.ratios);
  FxRatiosTo(s.minor.axis, fastest, w->minor.ratios);
}

// The speed squared is x x + y y, so half its slope is x dx + y dy. dx and dy have the reversed
// sign of FxSineSum, so a positive rate means the speed is falling.
int32_t Rate(const FxTwoAxisStation& s, const FxTwoAxisWork* w, int64_t t) {
  uint32_t at = static_cast<uint32_t>(t);
  int32_t x = FxAxisValue(s.major.axis, w->major.terms, at);
  int32_t y = FxAxisValue(s.minor.axis, w->minor.terms, at);
  int32_t dx = FxSineSum(s.major.axis, w->major.derivative, at);
  int32_t dy = FxSineSum(s.minor.axis, w->minor.derivative, at);
  // Dividing by 128 first leaves each factor within 25 bits, so the sum of the products fits
  // easily in 64.
  int64_t r = int64_t{FxRoundDiv(y, 128)} * FxRoundDiv(dy, 128) +
              int64_t{FxRoundDiv(x, 128)} * FxRoundDiv(dx, 128);
  // Only the sign and zero matter to the searches; keep them in 32 bits.
  return static_cast<int32_t>(r > INT32_MAX ? INT32_MAX : r < -INT32_MAX ? -INT32_MAX : r);
}

bool TwoAxisRoot(const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t lo, int64_t hi, int32_t vlo,
                 int32_t vhi, int64_t* root) {
  return FxBracketRoot(
      lo, hi, vlo, vhi, [&](int64_t t) { return EnsureBoth(s, w, t); },
      [&](int64_t t) { return Rate(s, w, t); }, root);
}
// Hour steps from u (rate a there) towards end, forwards or backwards,
// to the first zero or change of sign of the rate: a maximum of the speed
// where it stops growing (kind 0), a minimum where it stops falling (2).
bool StepTwoAxis(const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t u, int32_t a, int64_t end,
                 int direction, FxEvent* out) {
  // A zero rate at the start means the scan before found no direction, and the result is kind 8 at
  // once. Going back, u must be at least 3600 so that c does not fall below zero.
  while (a != 0 && (direction > 0 ? u + 3600 < end : u > end && u >= 3600)) {
    int64_t c = u + direction * 3600;
    if (!EnsureBoth(s, w, c)) return false;
    int32_t r = Rate(s, w, c);
    if (r == 0 || Opposite(r, a)) {
      int64_t root = c;
      // An exact zero at c is the event itself. Otherwise the bracket is passed in time order, so
      // the ends swap when walking back.
      if (r != 0 && !(direction > 0 ? TwoAxisRoot(s, w, u, c, a, r, &root)
                                    : TwoAxisRoot(s, w, c, u, r, a, &root)))
        return false;
      // Forwards a is the rate before the event, backwards the rate after it. Growing before, or
      // falling after, both mean a maximum.
      out->kind = (a <= 0) == (direction > 0) ? 0 : 2;
      out->moment = static_cast<uint32_t>(root);
      return true;
    }
    a = r;
    u = c;
  }
  out->kind = 8;
  out->moment = static_cast<uint32_t>(end < 0 ? 0 : end);
  return true;
}
}  // namespace

// Prepares at t on each call, so w no longer holds the terms of an earlier search moment
// afterwards. Searches cope because they check preparedAt before evaluating.
bool FxTwoAxisVector(int32_t* direction, int32_t* speed, const FxTwoAxisStation& s,
                     FxTwoAxisWork* w, uint32_t t) {
  if (!PrepareBoth(s, w, t)) return false;
  int32_t x = FxAxisValue(s.major.axis, w->major.terms, t);
  int32_t y = FxAxisValue(s.minor.axis, w->minor.terms, t);
  FxVectorFromAxes(direction, speed, x, y, s.bearing);
  return true;
}

bool FxTwoAxisSeries(const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t0, uint32_t step,
                     int32_t count, int32_t* directions, int32_t* speeds) {
  for (int32_t i = 0; i < count; ++i) {
    int64_t t = int64_t{t0} + int64_t{step} * i;
    if (t > UINT32_MAX) return false;
    if (!FxTwoAxisVector(&directions[i], &speeds[i], s, w, uint32_t(t))) return false;
  }
  return true;
}

// The scan in 600 s steps leaves a moment where the rate is zero, such as an event at t itself,
// before the hour steps begin.
bool FxNextTwoAxisEvent(FxEvent* out, const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t) {
  TwoAxisRatios(s, w);
  if (!PrepareBoth(s, w, t)) return false;
  const int64_t end = int64_t{t} + 108000;
  int64_t u = t;
  int32_t a = 0;
  for (; u < end; u += 600) {
    if (!EnsureBoth(s, w, u)) return false;
    if ((a = Rate(s, w, u)) != 0) break;
  }
  return StepTwoAxis(s, w, u, a, end, 1, out);
}

bool FxPreviousTwoAxisEvent(FxEvent* out, const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t) {
  TwoAxisRatios(s, w);
  if (!PrepareBoth(s, w, t)) return false;
  // The scan for a first rate reaches back 30 hours, the hour steps 40.
  const int64_t scanEnd = int64_t{t} - 108000, end = int64_t{t} - 144000;
  int64_t u = t;
  int32_t b = 0;
  // Closer than 30 hours to time zero only the rate at t is tried, as the scan would otherwise run
  // below zero.
  if (t >= 108000) {
    for (; u > scanEnd; u -= 600) {
      if (!EnsureBoth(s, w, u)) return false;
      if ((b = Rate(s, w, u)) != 0) break;
    }
  } else if (EnsureBoth(s, w, u)) {
    b = Rate(s, w, u);
  }
  return StepTwoAxis(s, w, u, b, end, -1, out);
}

int32_t FxWithin(int32_t a, int32_t lo, int32_t hi) { return lo <= a && a <= hi ? 1 : 0; }

// Tells whether a lies outside the arc that runs upwards from b to c, with both ends counted as
// outside. If b >= c the arc passes through zero: from 20000 to 5000, 21000 is inside and 10000
// outside.
int32_t FxOutsideSpan(int32_t a, int32_t b, int32_t c) {
  if (b >= c) return FxWithin(a, c, b);
  return b < a && a < c ? 0 : 1;
}

// Splits the circle by the line through the middle m of the two sector directions and its
// opposite, and returns 1 for the half that holds sectorSecond. With second 2000 and first 8000, m
// is 5000 and the half runs from 15800 through zero to 5000, so 0 is in it and 9000 is not.
int32_t FxInSectorHalf(const FxTwoAxisStation& s, int32_t direction) {
  int32_t p = s.sectorSecond, q = s.sectorFirst;
  int32_t m = (p + q) / 2, e = m + 10800, f = m - 10800;
  if (p < q) return FxOutsideSpan(direction, e < 21600 ? e : f, m) ? 0 : 1;
  return FxOutsideSpan(direction, m, e > 21599 ? f : e) ? 0 : 1;
}

namespace {
// An event with the vector at its moment, kept together so that close events can be compared by
// speed.
struct Extreme {
  FxEvent event;
  int32_t direction = 0, speed = 0;
};

// Events after (direction +1) or before (-1) a moment, with their vectors.
bool Step(FxEvent* e, const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t from, int direction) {
  // Running out of the 32-bit time range ends the search as no event, not as a failure.
  if (from < 0 || from > UINT32_MAX) {
    e->kind = 8;
    return true;
  }
  return direction > 0 ? FxNextTwoAxisEvent(e, s, w, uint32_t(from))
                       : FxPreviousTwoAxisEvent(e, s, w, uint32_t(from));
}

// A weaker minimum or a stronger maximum wins; on equal speeds the one already kept stays.
bool Better(const Extreme& candidate, const Extreme& kept) {
  return candidate.event.kind == 2 ? candidate.speed < kept.speed : candidate.speed > kept.speed;
}

// Finds the first extreme beyond t after merging close events of one kind. Returned kinds are 0 or
// 1 for a maximum, 2 or 3 for a minimum and 8 for none; the odd ones mean the half circle of
// FxInSectorHalf.
bool FindExtreme(Extreme* out, const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t,
                 int direction) {
  // With the 600 s added below, the first search starts 10800 s on the near side of t, so a group
  // of close events lying across t is merged as a whole.
  int64_t b = int64_t{t} - direction * 11400;
  Extreme kept;
  do {
    // Starting 600 s past the last event keeps the search from finding that same event again.
    if (!Step(&kept.event, s, w, b + direction * 600, direction)) return false;
    if (kept.event.kind == 8) {
      *out = Extreme();
      out->event = kept.event;
      return true;
    }
    if (!FxTwoAxisVector(&kept.direction, &kept.speed, s, w, kept.event.moment)) return false;
    // Events of one kind within three hours of the kept one are the same
    // extreme: the stronger (or weaker) stays.
    for (int64_t from = kept.event.moment;;) {
      Extreme next;
      if (!Step(&next.event, s, w, from + direction * 600, direction)) return false;
      // The distance is measured from the kept event, not from the last one seen, so the window
      // moves only when a better event replaces it. An event of the other kind is passed over
      // without ending the group.
      if (next.event.kind == 8 ||
          std::llabs(int64_t{next.event.moment} - kept.event.moment) > 10800)
        break;
      if (!FxTwoAxisVector(&next.direction, &next.speed, s, w, next.event.moment)) return false;
      if (next.event.kind == kept.event.kind && Better(next, kept)) kept = next;
      from = next.event.moment;
    }
    // An extreme at or before t, seen in the search direction, is dropped and the search goes on
    // from it.
    b = kept.event.moment;
  } while (direction > 0 ? b <= int64_t{t} : b >= int64_t{t});
  *out = kept;
  // A maximum is classed by its own direction, a minimum by the next
  // event's.
  if (kept.event.kind == 0) {
    out->event.kind = FxInSectorHalf(s, kept.direction);
    return true;
  }
  FxEvent after;
  // The following event is sought forwards even in a backward search, at least an hour after the
  // minimum. The direction and speed returned are still those of the minimum itself.
  if (!FxNextTwoAxisEvent(&after, s, w, kept.event.moment + 3600)) return false;
  int32_t d = 0, v = 0;
  if (after.kind != 8 && !FxTwoAxisVector(&d, &v, s, w, after.moment)) return false;
  // With no event to follow, a minimum keeps kind 2.
  out->event.kind = after.kind != 8 && FxInSectorHalf(s, d) ? 3 : 2;
  return true;
}
}  // namespace

// The outputs are written only on success. Direction and speed are 0 when kind is 8.
bool FxNextTwoAxisExtreme(FxEvent* out, int32_t* direction, int32_t* speed,
                          const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t) {
  Extreme e;
  if (!FindExtreme(&e, s, w, t, 1)) return false;
  *out = e.event;
  *direction = e.direction;
  *speed = e.speed;
  return true;
}

// Same search as FxNextTwoAxisExtreme with time reversed; the kinds have the same meaning.
bool FxPreviousTwoAxisExtreme(FxEvent* out, int32_t* direction, int32_t* speed,
                              const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t) {
  Extreme e;
  if (!FindExtreme(&e, s, w, t, -1)) return false;
  *out = e.event;
  *direction = e.direction;
  *speed = e.speed;
  return true;
}
