// Storage functions and the layout string parser. The length function
// uses a table of sines in whole degrees and a fixed earth radius, so that
// lengths stay the same on every host that recomputes them.
#include "stow_functions.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "stow_common.h"

namespace stowvol {
namespace {

// The ordinal goes in the high 16 bits and the type in the low 16, which is where TypeFromPropID
// reads it back. Shift binds tighter than |, so no parentheses are needed.
constexpr CEPROPID Pid(int ordinal, WORD type) {
  return static_cast<CEPROPID>(ordinal) << 16 | type;
}

// Slot 0 of a result row holds the key under ordinal 1, so the value in slot k carries ordinal k +
// 1.
void SetKeyResult(CEPROPVAL* results, DWORD key) {
  results[0] = CEPROPVAL{};
  results[0].propid = Pid(1, CEVT_I4);
  results[0].val.ulVal = key;
}

void SetReal(CEPROPVAL& r, int ordinal, double value) {
  r = CEPROPVAL{};
  r.propid = Pid(ordinal, CEVT_R8);
  r.val.dblVal = value;
}

// sin of 0..90 whole degrees, each rounded to 10 decimal places.
const std::array<double, 91>& SinTable() {
  // Built on the first call and shared by later ones. Rounding removes the last-digit differences
  // between math libraries, so 30 degrees gives exactly 0.5.
  static const std::array<double, 91> table = [] {
    std::array<double, 91> t{};
    for (int d = 0; d < 90; ++d)
      t[d] = std::round(std::sin(d * 3.14159265358979323846 / 180.0) * 1e10) / 1e10;
    t[90] = 1.0;
    return t;
  }();
  return table;
}

// Whole degrees of an angle folded into 0..90 with the signs of its sine
// and cosine.
void Fold(double radians, int* m, int* sinSign, int* cosSign) {
  // Adding 0.5 before the later truncation rounds to the nearest degree. An angle of 2.0944
  // radians is about 120 degrees: the sum is near 120.5, n is 120, and the result is m = 60 with a
  // positive sine and a negative cosine.
  const float sum = static_cast<float>(std::fabs(radians) * 57.29577951308232 + 0.5);
  // Infinity and NaN count as 0 degrees. The cap keeps the cast within int64_t range.
  int64_t n = std::isfinite(sum) ? static_cast<int64_t>(std::min(sum, 1e15f)) : 0;
  n %= 360;
  if (n <= 90) {
    *m = static_cast<int>(n), *sinSign = 1, *cosSign = 1;
  } else if (n <= 180) {
    *m = static_cast<int>(180 - n), *sinSign = 1, *cosSign = -1;
  } else if (n <= 269) {
    *m = static_cast<int>(n - 180), *sinSign = -1, *cosSign = -1;
  } else if (n == 270) {
    *m = 90, *sinSign = -1, *cosSign = 1;
  } else {
    *m = static_cast<int>(360 - n), *sinSign = -1, *cosSign = 1;
  }
}

}  // namespace

double TableSin(double a) {
  int m, s, c;
  Fold(a, &m, &s, &c);
  const double v = s * SinTable()[m];
  // Fold drops the sign of the angle, so it is put back here. TableCos needs no such step because
  // cosine is even.
  return a < 0 ? -v : v;
}

double TableCos(double a) {
  int m, s, c;
  Fold(a, &m, &s, &c);
  // Uses cos(m) = sin(90 - m), so one table serves both functions.
  return c * SinTable()[90 - m];
}

// Takes degrees and returns a length in the unit of kEarthRadius. Changing a constant, or the step
// at which a value is rounded, changes lengths that other hosts recompute.
double SegmentDistance(double lat1, double lon1, double lat2, double lon2) {
  const double k = 3.1415926 / 180;
  const double p1 = lat1 * k, l1 = lon1 * k, p2 = lat2 * k, l2 = lon2 * k;
  const double dp = std::fabs(p1 - p2), dl = std::fabs(l2 - l1);
  // When both differences are under 10 degrees, the patch is treated as flat, with the longitude
  // difference shrunk by the cosine of the first point's latitude. Whole-degree cosines are too
  // coarse for the arc formula at this scale.
  if (dl < 0.174532925 && dp < 0.174532925) {
    const double x = dl * TableCos(p1);
    return kEarthRadius * std::sqrt(dp * dp + x * x);
  }
  // dl is not wrapped at 180 degrees and need not be: from 179 to -179 it is 358 degrees, which
  // Fold turns into the cosine of 2 degrees.
  const double c = TableCos(p2) * TableCos(p1) * TableCos(dl) + TableSin(p2) * TableSin(p1);
  return kEarthRadius * std::acos(std::clamp(c, -1.0, 1.0));  // table values may pass 1
}

double PropNumber(const CEPROPVAL& p) {
  switch (TypeFromPropID(p.propid)) {
    case CEVT_I2: return p.val.iVal;
    case CEVT_UI2: return p.val.uiVal;
    case CEVT_I4: return p.val.lVal;
    case CEVT_UI4: return p.val.ulVal;
    case CEVT_R8: return p.val.dblVal;
    default: return 0;
  }
}

// ---- bounding box -------------------------------------------------------------
void ovnCStgBBOX::Init(BYTE* control, DWORD key, CEPROPVAL* results) {
  SetKeyResult(results, key);
  for (int k = 1; k <= 4; ++k) SetReal(results[k], k + 1, 0.0);
  *control = 1;
}

bool ovnCStgBBOX::Update(DWORD, bool, const WORD* ordinals, int ordinalCount,
                         const CEPROPVAL* props, int propCount, BYTE* control, CEPROPVAL* results) {
  if (ordinalCount != 2) return false;
  const CEPROPVAL* in[2] = {};
  for (int i = 0; i < 2; ++i) {
    // Ordinals are 1-based positions in props, so 0 is refused along with values past the end.
    if (ordinals[i] < 1 || ordinals[i] > propCount) return false;
    in[i] = &props[ordinals[i] - 1];
  }
  // *control stays 1 until the first row has been taken. That row must replace the zeros from
  // Init, or the box would always include the origin.
  if (*control == 1) {
    for (int k = 1; k <= 4; ++k) {
      // Odd k takes the first input and even k the second, which fills the slots as min x, min y,
      // max x, max y.
      const CEPROPVAL& p = *in[(k - 1) % 2];
      CEPROPVAL& r = results[k];
      // Copying the whole record brings the flags along and supplies the value for the CEVT_R8
      // case below, which assigns nothing.
      r = p;
      r.propid = Pid(k + 1, TypeFromPropID(p.propid));
      if (p.wFlags & (CEDB_PROPNOTFOUND | CEDB_PROPDELETE)) continue;  // value bits kept
      r.propid = Pid(k + 1, CEVT_R8);
      switch (TypeFromPropID(p.propid)) {
        case CEVT_I2:
        case CEVT_UI2: r.val.dblVal = static_cast<int16_t>(p.val.uiVal); break;
        case CEVT_I4:
        case CEVT_UI4: r.val.dblVal = static_cast<int32_t>(p.val.ulVal); break;
        case CEVT_R8: break;
        default: r.val.dblVal = 0; break;
      }
    }
    *control = 0;
    return true;
  }
  const double x = PropNumber(*in[0]), y = PropNumber(*in[1]);
  const double want[5] = {0, std::min(results[1].val.dblVal, x), std::min(results[2].val.dblVal, y),
                          std::max(results[3].val.dblVal, x), std::max(results[4].val.dblVal, y)};
  // Only bounds that move are rewritten. With slots 1 to 4 holding 1, 2, 3, 4, the point (5, 1)
  // changes slot 2 to 1 and slot 3 to 5.
  for (int k = 1; k <= 4; ++k)
    if (want[k] != results[k].val.dblVal) SetReal(results[k], k + 1, want[k]);
  return true;
}

// ---- count --------------------------------------------------------------------
void ovnCStgCount::Init(BYTE* control, DWORD key, CEPROPVAL* results) {
  SetKeyResult(results, key);
  results[1] = CEPROPVAL{};
  results[1].propid = Pid(2, CEVT_I4);
  *control = 0;
}

bool ovnCStgCount::Update(DWORD, bool isNew, const WORD*, int, const CEPROPVAL*, int, BYTE*,
                          CEPROPVAL* results) {
  // Calls with isNew false leave the count as it is.
  if (isNew) ++results[1].val.ulVal;
  return true;
}

// ---- time mark ----------------------------------------------------------------
namespace {
void SetTime(CEPROPVAL& r, const FILETIME& ft) {
  r = CEPROPVAL{};
  r.propid = Pid(2, CEVT_FILETIME);
  r.val.filetime = ft;
}
}  // namespace

void ovnCStgTimeMark::Init(BYTE* control, DWORD key, CEPROPVAL* results) {
  SetKeyResult(results, key);
  SetTime(results[1], LocalNow());
  *control = 0;
}

bool ovnCStgTimeMark::Update(DWORD, bool, const WORD*, int, const CEPROPVAL*, int, BYTE*,
                             CEPROPVAL* results) {
  SetTime(results[1], LocalNow());
  return true;
}

bool ovnCStgTimeMark::Assign(const CEPROPVAL* value, CEPROPVAL* results, int count, int count2) {
  // A refused value leaves the stored time untouched.
  if (!value || count != 1 || count2 != 1 || TypeFromPropID(value->propid) != CEVT_FILETIME)
    return false;
  SetTime(results[1], value->val.filetime);
  return true;
}

// ---- length -------------------------------------------------------------------
void ovnCStgLength::Init(BYTE* control, DWORD key, CEPROPVAL* results) {
  SetKeyResult(results, key);
  for (int k = 1; k <= 3; ++k) SetReal(results[k], k + 1, 0.0);
  *control = 1;
}

bool ovnCStgLength::Update(DWORD, bool, const WORD* ordinals, int ordinalCount,
                           const CEPROPVAL* props, int propCount, BYTE* control,
                           CEPROPVAL* results) {
  // Unusable ordinals return true and leave the path as it was, whereas the bounding box returns
  // false for them.
  if (ordinalCount < 2) return true;  // nothing to measure
  for (int i = 0; i < 2; ++i)
    if (ordinals[i] < 1 || ordinals[i] > propCount) return true;
  const double x = PropNumber(props[ordinals[0] - 1]), y = PropNumber(props[ordinals[1] - 1]);
  if (*control == 1) {
    *control = 0;
  } else {
    // Slots 2 and 3 still hold the previous point here, so the distance must be taken before they
    // are overwritten. Each segment is narrowed to float before being added to the double total;
    // keeping it in double would change the totals.
    const float d =
        static_cast<float>(SegmentDistance(results[2].val.dblVal, results[3].val.dblVal, x, y));
    results[1].val.dblVal += d;
  }
  // The first point is the start of the path, so it is kept as well.
  results[2].val.dblVal = x;
  results[3].val.dblVal = y;
  return true;
}

// ---- layout string ------------------------------------------------------------
namespace {

bool IsBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }
bool IsNameChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Reads entries such as "Abc(1,2);Def()", calling back once per entry in order. Malformed text
// ends the parse silently, and entries already reported stand, so a caller cannot tell from here
// that the tail was dropped.
void ParseLayout(const std::u16string& s, IParseCallback* callback) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < s.size() && IsBlank(s[i])) ++i;
  };
  blanks();
  while (i < s.size()) {
    const size_t start = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    if (i == start) return;
    const std::u16string name = s.substr(start, i - start);
    blanks();
    if (i >= s.size() || s[i] != u'(') return;
    ++i;
    WORD ordinals[kMaxOrdinals] = {};
    int count = 0;
    blanks();
    if (i < s.size() && IsDigit(s[i])) {
      for (;;) {
        blanks();
        int digits = 0, value = 0;
        // Four digits at most keep the value under 10000, so it cannot overflow.
        while (i < s.size() && IsDigit(s[i]) && digits < 4)
          value = value * 10 + (s[i++] - u'0'), ++digits;
        // Zero digits catches a trailing comma as in "(1,)". The count test must come before the
        // store below, which would otherwise run past the array. An ordinal of 0 passes here and
        // is left to the range checks in the Update methods.
        if (digits == 0 || value > 4 || count == kMaxOrdinals) return;
        ordinals[count++] = static_cast<WORD>(value);
        blanks();
        if (i < s.size() && s[i] == u',') {
          ++i;
          continue;
        }
        break;
      }
    }
    blanks();
    if (i >= s.size() || s[i] != u')') return;
    ++i;
    // The ordinals array is local to this pass, so the pointer is valid only during the call. A
    // false return stops the parse.
    if (!callback->FunctionFound(name, ordinals, count)) return;
    blanks();
    if (i >= s.size()) return;
    if (s[i] != u';') return;
    // A final semicolon is accepted, since the loop ends when nothing but blanks follows it.
    ++i;
    blanks();
  }
}

}  // namespace stowvol
