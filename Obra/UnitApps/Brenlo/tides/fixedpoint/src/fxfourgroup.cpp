// The four-group predictor in integers.
#include "tidefx/fxfourgroup.h"

#include "tidefx/fxkernel.h"

namespace {
// pair selects the station pair a constituent is derived from, and index its row in
// kFxConstituents. In the first list, row 12 takes 12548 / 65536 = 0.19 of pair 0's amplitude and
// adds 62805 / 65536 of a turn, or 345 degrees, to its phase.
struct Inferred {
  int32_t pair, index, phase, factor;
};
// Constituents inferred from the base pairs: table index, phase offset
// (turns x 65536) and amplitude factor (16.16).
constexpr Inferred kGroup1[7] = {{0, 0, 0, 65536},      {0, 16, 60075, 1661}, {0, 17, 60075, 2003},
                                 {0, 12, 62805, 12548}, {0, 13, 62805, 2383}, {0, 32, 2731, 484},
                                 {0, 15, 2731, 1853}};
// Rows 18 and 14 follow pair 1 with no phase offset, at about 0.059 and 0.272 of its amplitude.
constexpr Inferred kGroup2[3] = {{1, 1, 0, 65536}, {1, 18, 0, 3841}, {1, 14, 0, 17836}};
// This group draws on two pairs: the first five rows on pair 2, the other five on pair 3.
constexpr Inferred kGroup3[10] = {
    {2, 2, 0, 65536}, {2, 40, 0, 1271}, {2, 11, 0, 21688}, {2, 42, 0, 933},   {2, 22, 0, 3664},
    {3, 3, 0, 65536}, {3, 28, 0, 1661}, {3, 38, 0, 2003},  {3, 10, 0, 12548}, {3, 33, 0, 2384}};

// Writes one axis from one list; the axis arrays must hold n entries, at most 10 here. Phases may
// add up to more than a turn, which the sine ignores.
void Infer(const FxFourGroupStation& s, const Inferred* list, int32_t n, FxAxis* axis) {
  axis->count = n;
  for (int32_t i = 0; i < n; ++i) {
    // For a base amplitude of 1000 and a factor of 1661 the product is 25.34, which is rounded to
    // 25 and then stored as 25 x 65536.
    const FxFourGroupPair& base = s.pair[list[i].pair];
    axis->index[i] = list[i].index;
    axis->phase[i] = base.phase + list[i].phase;
    // The amplitude is whole thousandths; the terms want 16.16.
    axis->amplitude[i] = FxFromInt(FxRound(FxMul(list[i].factor, FxFromInt(base.amplitude))));
  }
}

// The subtraction is unsigned, so a t before preparedAt wraps to a huge difference and forces a
// new preparation. Terms are thus reused only from their own moment to 1800 s after it.
bool Ready(FxFourGroupWork* w, uint32_t t) {
  if (w->prepared && t - w->preparedAt <= 1800) return true;
  return FxPrepareFourGroupTerms(w, t);
}
}  // namespace

// Must run for a station before any prediction with this work area. It leaves w->tables alone, so
// the caller sets that.
void FxPrepareFourGroup(const FxFourGroupStation& s, FxFourGroupWork* w) {
  Infer(s, kGroup1, 7, &w->group[0]);
  Infer(s, kGroup2, 3, &w->group[1]);
  Infer(s, kGroup3, 10, &w->group[2]);
  // Groups 0 and 1 are combined as a vector whose length drives the overtides, so a level in them
  // would distort it. The whole mean level goes into group 2, which is simply added.
  w->group[0].meanLevel = w->group[1].meanLevel = 0;
  w->group[2].meanLevel = int32_t{s.meanLevel[0]} + s.meanLevel[1];
  w->argumentOffset = s.argumentOffset;
  // Terms left from another station must not pass the test in Ready.
  w->prepared = false;
}

// Prepares the three groups from one set of astronomical values. On failure the old terms,
// preparedAt and prepared all stay as they were.
bool FxPrepareFourGroupTerms(FxFourGroupWork* w, uint32_t t) {
  int32_t values[85];
  const FxTimeTables& tables = w->tables ? *w->tables : kFxAstroTables;
  // The offset moves only the moment at which the tables are read; the sums themselves run on t.
  if (!FxAstroArguments(tables, values, t - static_cast<uint32_t>(w->argumentOffset))) return false;
  for (int32_t g = 0; g < 3; ++g) FxPrepareConstituentTerms(w->group[g], values, w->terms[g]);
  w->preparedAt = t;
  w->prepared = true;
  return true;
}

void FxGroupSums(const FxAxis& group, const FxTerm* terms, uint32_t t, int32_t* s, int32_t* c) {
  *s = FxSineSum(group, terms, t);
  *c = FxFromInt(group.meanLevel) + FxCosineSum(group, terms, t);
}

// Groups 0 and 1 give a vector (x, y) with angle theta and length r. From it come a term at twice
// the angle, growing as r squared, and one at three times the angle, growing as r cubed, scaled by
// pairs 4 and 5. The height is x plus group 2 plus both terms, in thousandths as 16.16.
int32_t FxFourGroupValue(const FxFourGroupStation& s, const FxFourGroupWork& w, uint32_t t) {
  int32_t s1, c1, s2, c2;
  FxGroupSums(w.group[0], w.terms[0], t, &s1, &c1);
  FxGroupSums(w.group[1], w.terms[1], t, &s2, &c2);
  int32_t x = c1 + c2, y = -(s1 + s2), theta, r;
  FxPolar(x, y, &theta, &r);
  // r is in thousandths and becomes whole units here, so that its powers stay small: 2000 gives
  // 2.0, with a square of 4.0 and a cube of 8.0.
  r = FxRoundDiv(r, 1000);
  int32_t r2 = FxSquare(r);
  // The amplitude is a whole number, so a plain product with r2 is still 16.16 and only the cosine
  // needs FxMul.
  int32_t q = FxMul(r2 * s.pair[4].amplitude, FxCos(2 * theta + s.pair[4].phase));
  int32_t w5 = FxMul(FxMul(r, r2) * s.pair[5].amplitude, FxCos(3 * theta + s.pair[5].phase));
  return x + FxAxisValue(w.group[2], w.terms[2], t) + q + w5;
}

// Prepares afresh for t, so the height does not depend on earlier calls. A series may differ
// slightly, as it reuses terms for up to 1800 s. On failure out is not written.
bool FxFourGroupHeightAt(const FxFourGroupStation& s, FxFourGroupWork* w, uint32_t t,
                         int32_t* out) {
  if (!FxPrepareFourGroupTerms(w, t)) return false;
  *out = FxRound(FxFourGroupValue(s, *w, t));
  return true;
}

// A count of zero or less succeeds and writes nothing. A failure part way leaves the earlier
// entries of out filled.
bool FxFourGroupSeries(const FxFourGroupStation& s, FxFourGroupWork* w, uint32_t t0, uint32_t step,
                       int32_t count, int32_t* out) {
  if (count <= 0) return true;
  if (!FxPrepareFourGroupTerms(w, t0)) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t t = t0 + static_cast<uint32_t>(i) * step;
    if (!Ready(w, t)) return false;
    out[i] = FxRound(FxFourGroupValue(s, *w, t));
  }
  return true;
}

// Looks for a turn by comparing heights, with no derivative: 600 s steps to the first change,
// 10800 s steps until the direction reverses, then a narrowing bracket and a parabola. kind is 0
// for a high, 1 for a low and 6 when none is found within 144000 s (40 hours).
bool FxFourGroupNextExtreme(int32_t* kind, uint32_t* moment, const FxFourGroupStation& s,
                            FxFourGroupWork* w, uint32_t t) {
  auto at = [&](uint32_t u, int32_t* v) {
    if (!Ready(w, u)) return false;
    *v = FxFourGroupValue(s, *w, u);
    return true;
  };
  if (!FxPrepareFourGroupTerms(w, t)) return false;
  int32_t a = FxFourGroupValue(s, *w, t), c = a;
  const uint32_t end = t + 144000;
  uint32_t u = t + 600;
  bool changed = false;
  // A flat stretch gives no direction, so the scan goes on until some value differs from the one
  // at t.
  for (; u < end; u += 600) {
    if (!at(u, &c)) return false;
    if (c != a) {
      changed = true;
      break;
    }
  }
  if (!changed) {
    *kind = 6;
    *moment = end;
    return true;
  }
  const bool high = !(a >= c);  // rising towards a high water
  uint32_t previous = u - 600, e = u;
  int32_t d = c;
  // a, c and d are the values at previous, u and e. An equal value or a reversed direction ends
  // the walk, and the turn then lies between previous and e.
  while (u < end) {
    e = u + 10800;
    if (!at(e, &d)) return false;
    if (d == c || (d > c) != (c > a)) break;
    a = c;
    c = d;
    previous = u;
    u = e;
  }
  // A turn whose last step reached the end also counts as none.
  if (e >= end) {
    *kind = 6;
    *moment = e;
    return true;
  }
  // Bracket (lo, mid, hi) with values (a, c, d) around the extreme.
  uint32_t lo = previous, mid = u, hi = e;
  // Equal values count as better, so a flat top or bottom still narrows.
  auto better = [&](int32_t v, int32_t than) { return high ? v >= than : v <= than; };
  // Throughout, the value at mid is at least as good as those at lo and hi. Each pass tries the
  // middle of both halves and keeps the three points around the best one, down to 180 s.
  while (hi - lo > 180) {
    uint32_t m1 = lo + (mid - lo) / 2;
    int32_t v1;
    if (!at(m1, &v1)) return false;
    if (better(v1, a) && better(v1, c)) {
      hi = mid;
      d = c;
      mid = m1;
      c = v1;
      continue;
    }
    uint32_t m2 = mid + (hi - mid) / 2;
    int32_t v2;
    if (!at(m2, &v2)) return false;
    if (better(v2, c) && better(v2, d)) {
      lo = mid;
      a = c;
      mid = m2;
      c = v2;
      continue;
    }
    // Neither midpoint beat mid, so mid stays and both ends move in.
    lo = m1;
    a = v1;
    hi = m2;
    d = v2;
  }
  // The vertex of a parabola through points h apart lies h / 2 x (a - d) / (a + d - 2c) from mid.
  // With a = 10, c = 14, d = 12 and h = 80 that is 40 x (-2 / -6), so 13 s after mid. A zero
  // denominator means three points in line, and mid is kept.
  int32_t denominator = a + d - 2 * c;
  *kind = high ? 0 : 1;
  *moment =
      denominator == 0
          ? mid
          : mid + static_cast<uint32_t>(FxRound(FxMul(
                      FxDiv(a - d, denominator), FxFromInt(static_cast<int32_t>((mid - lo) / 2)))));
  return true;
}
