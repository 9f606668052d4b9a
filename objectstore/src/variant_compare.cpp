// Comparison of typed values: the three-way codes of the query language
// (not a total order over mixed codes), and a separate strict weak order for
// sorting.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "numtext.h"
#include "ovnstring.h"
#include "ovnvariant.h"

using V = ovnCStdVariant;

namespace {

// A left or right operand of the numeric rule.
enum class NumKind { Double, UInt32, Int32, UInt16, Int16, Bool };

struct Num {
  NumKind kind;
  double d;   // for Double
  int64_t i;  // for the integer kinds and Bool (0 or 1)
};

template <class T>
Num MakeNum(T v) {
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>)
    return {NumKind::Double, static_cast<double>(v), 0};
  else if constexpr (std::is_same_v<T, uint32_t>)
    return {NumKind::UInt32, 0, static_cast<int64_t>(v)};
  else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, uint8_t>)
    return {NumKind::UInt16, 0, static_cast<int64_t>(v)};
  else if constexpr (std::is_same_v<T, int16_t> || std::is_same_v<T, int8_t>)
    return {NumKind::Int16, 0, static_cast<int64_t>(v)};
  else if constexpr (std::is_same_v<T, bool>)
    return {NumKind::Bool, 0, v ? 1 : 0};
  else
    return {NumKind::Int32, 0, static_cast<int64_t>(v)};
}

bool IsNumberCode(int32_t code) {
  return code == stdvt_double || code == stdvt_uint32 || code == stdvt_int32 ||
         code == stdvt_uint16 || code == stdvt_int16;
}

// The left operand as a Num, for a numeric or bool code.
Num LeftNum(const V& v, int32_t code) {
  switch (code) {
    case stdvt_double: return MakeNum(v.VariantGetAs<double>());
    case stdvt_uint32: return MakeNum(v.VariantGetAs<uint32_t>());
    case stdvt_int32: return MakeNum(v.VariantGetAs<int32_t>());
    case stdvt_uint16: return MakeNum(v.VariantGetAs<uint16_t>());
    case stdvt_int16: return MakeNum(v.VariantGetAs<int16_t>());
    default: return MakeNum(v.GetBool());
  }
}

double AsDouble(const Num& n) { return n.kind == NumKind::Double ? n.d : static_cast<double>(n.i); }

// Bits of a value sign- or zero-extended to 32 bits.
uint32_t Bits32(const Num& n) { return static_cast<uint32_t>(n.i); }

// r converted to the left's kind as a 64-bit integer (for integer lefts).
int64_t IntegerOf(const Num& r) { return r.kind == NumKind::Double ? ovnnum::TruncI64(r.d) : r.i; }

int32_t NumericRule(const Num& l, const Num& r) {
  // 1. Equality under the usual arithmetic conversions.
  bool equal;
  if (l.kind == NumKind::Double || r.kind == NumKind::Double) {
    equal = AsDouble(l) == AsDouble(r);
  } else if (l.kind == NumKind::UInt32 || r.kind == NumKind::UInt32) {
    equal = Bits32(l) == Bits32(r);
  } else {
    equal = static_cast<int32_t>(l.i) == static_cast<int32_t>(r.i);
  }
  if (equal) return ovnCmpEqual;
  // 2. Order: r converted to the left's type; greater when it is below l.
  bool less;
  switch (l.kind) {
    case NumKind::Double: less = AsDouble(r) < l.d; break;
    case NumKind::UInt32:
      less = static_cast<uint32_t>(IntegerOf(r)) < static_cast<uint32_t>(l.i);
      break;
    case NumKind::UInt16:
      less = static_cast<uint16_t>(IntegerOf(r)) < static_cast<uint16_t>(l.i);
      break;
    case NumKind::Int16:
      less = static_cast<int16_t>(IntegerOf(r)) < static_cast<int16_t>(l.i);
      break;
    case NumKind::Int32:
    case NumKind::Bool:
    default:
      less = static_cast<int32_t>(static_cast<uint32_t>(IntegerOf(r))) < static_cast<int32_t>(l.i);
      break;
  }
  return less ? ovnCmpGreater : ovnCmpLess;
}

int32_t TextRule(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  if (*a == *b) return ovnCmpEqual;
  return static_cast<uint16_t>(*a) < static_cast<uint16_t>(*b) ? ovnCmpLess : ovnCmpGreater;
}

// Reads text as the type of `kind` and compares it (on the left when
// textLeft) with n, within that one type.
template <class T>
int32_t TextAgainst(const char16_t* text, T number, bool textLeft) {
  V scratch;
  T parsed{};
  if (!scratch.VariantParse<T>(text, &parsed)) return ovnCmpNone;
  if (textLeft) return NumericRule(MakeNum(parsed), MakeNum(number));
  // A text on the right is compared from its own side and the answer turned
  // round: the numeric rule is not antisymmetric for a NaN double.
  const int32_t code = NumericRule(MakeNum(parsed), MakeNum(number));
  if (code == ovnCmpLess) return ovnCmpGreater;
  if (code == ovnCmpGreater) return ovnCmpLess;
  return code;
}

}  // namespace

template <class T>
int32_t V::VariantCompareWith(T right) const noexcept {
  const int32_t code = VariantGetType();
  if (code == stdvt_text) return TextAgainst<T>(GetText(), right, true);
  if (IsNumberCode(code) || code == stdvt_bool)
    return NumericRule(LeftNum(*this, code), MakeNum(right));
  return ovnCmpNone;
}

template int32_t V::VariantCompareWith<double>(double) const noexcept;
template int32_t V::VariantCompareWith<float>(float) const noexcept;
template int32_t V::VariantCompareWith<uint32_t>(uint32_t) const noexcept;
template int32_t V::VariantCompareWith<int32_t>(int32_t) const noexcept;
template int32_t V::VariantCompareWith<uint16_t>(uint16_t) const noexcept;
template int32_t V::VariantCompareWith<int16_t>(int16_t) const noexcept;
template int32_t V::VariantCompareWith<uint8_t>(uint8_t) const noexcept;
template int32_t V::VariantCompareWith<int8_t>(int8_t) const noexcept;

int32_t V::VariantCompareWithInt(int32_t right) const noexcept {
  if (VariantGetType() == stdvt_text) return ovnCmpNone;  // never read as a plain integer
  return VariantCompareWith<int32_t>(right);
}

int32_t V::VariantCompareWithBool(bool right) const noexcept {
  if (VariantGetType() != stdvt_bool) return ovnCmpNone;
  const bool left = GetBool();
  if (left == right) return ovnCmpEqual;
  return left ? ovnCmpGreater : ovnCmpLess;
}

int32_t V::VariantCompareWithTime(uint64_t right) const noexcept {
  if (VariantGetType() != stdvt_time) return ovnCmpNone;
  const uint64_t left = (static_cast<uint64_t>(GetTimeHigh()) << 32) | GetTimeLow();
  if (left == right) return ovnCmpEqual;
  return left < right ? ovnCmpLess : ovnCmpGreater;
}

int32_t V::VariantCompareWithGuid(const uint8_t right[16]) const noexcept {
  if (VariantGetType() != stdvt_guid || !right || !GetBlobBytes() || GetBlobCount() < 16)
    return ovnCmpNone;
  const int c = std::memcmp(GetBlobBytes(), right, 16);
  if (c == 0) return ovnCmpEqual;
  return c < 0 ? ovnCmpLess : ovnCmpGreater;
}

int32_t V::VariantCompareWithText(const char16_t* right) const noexcept {
  switch (VariantGetType()) {
    case stdvt_text: return TextRule(GetText(), right);
    case stdvt_double: return TextAgainst<double>(right, VariantGetAs<double>(), false);
    case stdvt_uint32: return TextAgainst<uint32_t>(right, VariantGetAs<uint32_t>(), false);
    case stdvt_int32: return TextAgainst<int32_t>(right, VariantGetAs<int32_t>(), false);
    case stdvt_uint16: return TextAgainst<uint16_t>(right, VariantGetAs<uint16_t>(), false);
    case stdvt_int16: return TextAgainst<int16_t>(right, VariantGetAs<int16_t>(), false);
    default: return ovnCmpNone;
  }
}

int32_t V::VariantCompare(V right) const {
  switch (right.VariantGetType()) {
    case stdvt_text: return VariantCompareWithText(right.GetText());
    case stdvt_double: return VariantCompareWith<double>(right.VariantGetAs<double>());
    case stdvt_uint32: return VariantCompareWith<uint32_t>(right.VariantGetAs<uint32_t>());
    case stdvt_int32: return VariantCompareWith<int32_t>(right.VariantGetAs<int32_t>());
    case stdvt_uint16: return VariantCompareWith<uint16_t>(right.VariantGetAs<uint16_t>());
    case stdvt_int16: return VariantCompareWith<int16_t>(right.VariantGetAs<int16_t>());
    case stdvt_bool: return VariantCompareWithBool(right.GetBool());
    case stdvt_time:
      return VariantCompareWithTime((static_cast<uint64_t>(right.GetTimeHigh()) << 32) |
                                    right.GetTimeLow());
    case stdvt_guid:
      if (!right.GetBlobBytes() || right.GetBlobCount() < 16) return ovnCmpNone;
      return VariantCompareWithGuid(right.GetBlobBytes());
    default: return ovnCmpNone;
  }
}

// --- sort order ---
namespace {

int32_t Family(int32_t code) {
  switch (code) {
    case stdvt_null:
    case stdvt_unsupported: return 0;
    case stdvt_text: return 2;
    case stdvt_time: return 3;
    case stdvt_blob: return 4;
    case stdvt_guid: return 5;
    default: return 1;  // numbers and bools
  }
}

template <class T>
int32_t Three(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int32_t Bytes(const uint8_t* a, uint32_t na, const uint8_t* b, uint32_t nb) {
  if (!a) na = 0;
  if (!b) nb = 0;
  const uint32_t n = na < nb ? na : nb;
  const int c = n ? std::memcmp(a, b, n) : 0;
  if (c) return c < 0 ? -1 : 1;
  return Three(na, nb);
}

}  // namespace

int32_t VariantSortCompare(const V& a, const V& b) noexcept {
  const int32_t ca = a.VariantGetType();
  const int32_t cb = b.VariantGetType();
  const int32_t fa = Family(ca);
  const int32_t fb = Family(cb);
  if (fa != fb) return Three(fa, fb);
  switch (fa) {
    case 1: {
      // Exact across kinds: every value here is a double or a 32-bit
      // integer, which a double holds exactly. NaN sorts before every other
      // number.
      const Num na = LeftNum(a, ca);
      const Num nb = LeftNum(b, cb);
      const bool nanA = na.kind == NumKind::Double && std::isnan(na.d);
      const bool nanB = nb.kind == NumKind::Double && std::isnan(nb.d);
      if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? -1 : 1);
      const double x = AsDouble(na);
      const double y = AsDouble(nb);
      return Three(x, y);
    }
    case 2: {
      const int32_t r = TextRule(a.GetText(), b.GetText());
      return r == ovnCmpEqual ? 0 : (r == ovnCmpLess ? -1 : 1);
    }
    case 3:
      return Three((static_cast<uint64_t>(a.GetTimeHigh()) << 32) | a.GetTimeLow(),
                   (static_cast<uint64_t>(b.GetTimeHigh()) << 32) | b.GetTimeLow());
    case 4:
    case 5: return Bytes(a.GetBlobBytes(), a.GetBlobCount(), b.GetBlobBytes(), b.GetBlobCount());
    default: return 0;
  }
}
