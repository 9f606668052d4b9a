// Integer-only predictions and their searches over one bracket-refining
// root finder.
#include "tidefx/fxpredict.h"

#include <cstdlib>

#include "tidefx/fxkernel.h"

namespace {
enum class Curve { kDerivative, kCurrent };

bool Prepare(const FxHarmonicStation& s, FxWork* w, int64_t t) {
  if (t < 0 || t > UINT32_MAX) return false;
  return FxPrepareTerms(s, w, static_cast<uint32_t>(t));
}

// Prepares again when t lies more than 1800 s from the last preparation.
bool Ensure(const FxHarmonicStation& s, FxWork* w, int64_t t) {
  if (std::llabs(t - int64_t{w->preparedAt}) <= 1800) return true;
  return Prepare(s, w, t);
}

int32_t Derivative(const FxHarmonicStation& s, const FxWork* w, int64_t t) {
  return FxSineSum(s.axis, w->derivative, static_cast<uint32_t>(t));
}

int32_t Evaluate(Curve curve, const FxHarmonicStation& s, const FxWork* w, int64_t t) {
  return curve == Curve::kDerivative ? Derivative(s, w, t)
                                     : FxCurrentValue(s, w->terms, static_cast<uint32_t>(t));
}

bool Opposite(int32_t a, int32_t b) { return a != 0 && b != 0 && !FxSameSign(a, b); }

// The zero of the curve between lo and hi (values of opposite signs).
bool BracketRoot(Curve curve, const FxHarmonicStation& s, FxWork* w, int64_t lo, int64_t hi,
                 int32_t vlo, int32_t vhi, int64_t* root) {
  while (hi - lo > 60) {
    uint32_t d = static_cast<uint32_t>(hi - lo);
    int64_t trial = lo + (d / 2 + 2 * uint32_t(FxLinearOffset(vlo, vhi, d))) / 3;
    if (trial <= lo || trial >= hi) trial = (lo + hi) / 2;
    if (!Ensure(s, w, trial)) return false;
    int32_t v = Evaluate(curve, s, w, trial);
    if (v == 0) {
      *root = trial;
      return true;
    }
    if (FxSameSign(v, vlo)) {
      lo = trial;
      vlo = v;
    } else {
      hi = trial;
      vhi = v;
    }
  }
  *root = lo + FxLinearOffset(vlo, vhi, static_cast<uint32_t>(hi - lo));
  return true;
}

void Ratios(const FxHarmonicStation& s, FxWork* w) {
  int32_t fastest = FxFastestConstituent(s.axis);
  FxRatiosTo(s.axis, fastest, w->ratios);
}

bool Series(const FxHarmonicStation& s, FxWork* w, uint32_t t0, uint32_t step, int32_t count,
            int32_t* out, bool current) {
  if (count > 0 && !Prepare(s, w, t0)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int64_t t = int64_t{t0} + int64_t{step} * i;
    if (t > UINT32_MAX || !Ensure(s, w, t)) return false;
    int32_t v = current ? FxCurrentValue(s, w->terms, uint32_t(t))
                        : FxAxisValue(s.axis, w->terms, uint32_t(t));
    out[i] = FxRound(v);
  }
  return true;
}
}  // namespace

bool FxPrepareTerms(const FxHarmonicStation& s, FxWork* w, uint32_t t) {
  if (!w->tables) return false;
  int32_t values[85] = {};
  int64_t at = int64_t{t} - s.timeOffset;
  if (at < 0 || at > UINT32_MAX) return false;
  if (!FxAstroArguments(*w->tables, values, static_cast<uint32_t>(at))) return false;
  FxPrepareConstituentTerms(s.axis, values, w->terms);
  for (int32_t i = 0; i < s.axis.count && i < FxAxis::kMax; ++i) {
    w->derivative[i].amplitude = FxMul(w->terms[i].amplitude, w->ratios[i]);
    w->derivative[i].phase = w->terms[i].phase;
  }
  w->preparedAt = t;
  return true;
}

int32_t FxCurrentValue(const FxHarmonicStation& s, const FxTerm* terms, uint32_t t) {
  int32_t sum = FxCosineSum(s.axis, terms, t);
  if (!s.squareLaw) return sum + FxFromInt(s.axis.meanLevel);
  int32_t root = FxSqrt(sum < 0 ? -sum : sum);
  if (sum < 0) root = -root;
  return (root * 10 + FxFromInt(s.axis.meanLevel)) * 10;
}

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

bool FxNextHighLow(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t) {
  Ratios(s, w);
  if (!Prepare(s, w, t)) return false;
  const int64_t end = int64_t{t} + 144000;
  int64_t u = t;
  int32_t b = 0;
  for (; u + 600 < end; u += 600) {
    if (u - w->preparedAt >= 1801 && !Prepare(s, w, u)) return false;
    if ((b = Derivative(s, w, u)) != 0) break;
  }
  int64_t c;
  int32_t d;
  for (;;) {
    c = u + 10800;
    // A curve that does not turn within the search has no event.
    if (c >= end || b == 0) {
      out->kind = 6;
      out->moment = static_cast<uint32_t>(c);
      return true;
    }
    if (c - w->preparedAt >= 1801 && !Prepare(s, w, c)) return false;
    d = Derivative(s, w, c);
    if (d == 0) {
      out->kind = b >= 1 ? 1 : 0;
      out->moment = static_cast<uint32_t>(c);
      return true;
    }
    if (Opposite(d, b)) break;
    b = d;
    u = c;
  }
  int64_t root;
  if (!BracketRoot(Curve::kDerivative, s, w, u, c, b, d, &root)) return false;
  out->kind = b >= 1 ? 1 : 0;
  out->moment = static_cast<uint32_t>(root);
  return true;
}

bool FxPreviousHighLow(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t) {
  Ratios(s, w);
  if (!Prepare(s, w, t)) return false;
  const int64_t end = int64_t{t} - 144000;
  int64_t u = t;
  int32_t b = 0;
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
  if (!BracketRoot(Curve::kDerivative, s, w, c, u, d, b, &root)) return false;
  out->kind = b < 1 ? 1 : 0;
  out->moment = static_cast<uint32_t>(root);
  return true;
}

bool FxNextCurrentEvent(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t) {
  Ratios(s, w);
  if (!Prepare(s, w, t)) return false;
  const int64_t end = int64_t{t} + 108000, last = int64_t{t} + 144000;
  int64_t u = t;
  int32_t b = 0, c = 0;
  for (; u < end; u += 600) {
    if (!Ensure(s, w, u)) return false;
    c = FxCurrentValue(s, w->terms, uint32_t(u));
    b = Derivative(s, w, u);
    if (c != 0 && b != 0) break;
  }
  auto found = [&](int64_t at, int32_t kind) {
    out->kind = at >= end ? 8 : kind;
    out->moment = static_cast<uint32_t>(at);
    return true;
  };
  int64_t f = u;
  bool slack = false, maximum = false;
  int32_t d = 0, e = 0;
  for (; u < last && c != 0 && b != 0; u = f) {
    f = u + 3600;
    if (!Ensure(s, w, f)) return false;
    e = FxCurrentValue(s, w->terms, uint32_t(f));
    if (e == 0) return found(f, c > 0 ? 3 : 2);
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

int32_t FxLinearOffset(int32_t b, int32_t c, uint32_t d) {
  int64_t span = int64_t{b} - c;
  if (span == 0) return 0;
  int64_t num = int64_t{b} * d;
  bool negative = (num < 0) != (span < 0);
  uint64_t n = uint64_t(num < 0 ? -num : num), m = uint64_t(span < 0 ? -span : span);
  int64_t q = int64_t((n + m / 2) / m);
  return static_cast<int32_t>(negative ? -q : q);
}

void FxVectorFromAxes(int32_t* direction, int32_t* speed, int32_t major, int32_t minor,
                      int32_t bearing) {
  int32_t angle, magnitude;
  FxPolar(major, minor, &angle, &magnitude);
  *speed = FxRound(magnitude);
  if (*speed == 0) {
    *direction = 0;
    return;
  }
  int32_t minutes = static_cast<int32_t>((int64_t{angle} * 21600 + 32768) >> 16);
  int32_t d = bearing + minutes;
  if (d > 21599) d -= 21600;
  *direction = d;
}
