// Arithmetic, logic, unary operators and the LIKE match of typed values.
// Promotion: double wins, then uint32, else int32 (so two 16-bit operands
// give an int32). A bool counts as 0 or 1 on the right and fails on the left.
#include <cstring>
#include <string>
#include <type_traits>

#include "numtext.h"
#include "ovnstring.h"
#include "ovnvariant.h"
#include "ovnvariantalloc.h"

using V = ovnCStdVariant;

namespace {

enum class Kind { Double, UInt32, Int32 };

struct Operand {
  Kind kind;  // the operand's own class: Double, UInt32, or Int32 for the rest
  double d;
  int64_t i;  // sign- or zero-extended value
};

template <class T>
Operand Make(T v) {
  if constexpr (std::is_floating_point_v<T>)
    return {Kind::Double, static_cast<double>(v), 0};
  else if constexpr (std::is_same_v<T, uint32_t>)
    return {Kind::UInt32, 0, static_cast<int64_t>(v)};
  else if constexpr (std::is_same_v<T, bool>)
    return {Kind::Int32, 0, v ? 1 : 0};
  else
    return {Kind::Int32, 0, static_cast<int64_t>(v)};
}

double ToDouble(const Operand& o) {
  return o.kind == Kind::Double ? o.d : static_cast<double>(o.i);
}

bool IsArithOp(char op) { return op == '*' || op == '+' || op == '-' || op == '/'; }

// Combines l op r by the promotion table into v; false for an integer
// division by zero (left unchanged).
bool Combine(V& v, char op, const Operand& l, const Operand& r) {
  if (l.kind == Kind::Double || r.kind == Kind::Double) {
    const double a = ToDouble(l), b = ToDouble(r);
    double out = 0;
    switch (op) {
      case '+': out = a + b; break;
      case '-': out = a - b; break;
      case '*': out = a * b; break;
      default: out = a / b; break;  // IEEE: infinity or NaN on zero
    }
    v.VariantSetDouble(out);
    return true;
  }
  const uint32_t a = static_cast<uint32_t>(l.i), b = static_cast<uint32_t>(r.i);
  if (l.kind == Kind::UInt32 || r.kind == Kind::UInt32) {
    uint32_t out = 0;
    switch (op) {
      case '+': out = a + b; break;
      case '-': out = a - b; break;
      case '*': out = a * b; break;
      default:
        if (b == 0) return false;
        out = a / b;
        break;
    }
    v.VariantSetUInt32(out);
    return true;
  }
  int32_t out = 0;
  switch (op) {
    case '+': out = static_cast<int32_t>(a + b); break;
    case '-': out = static_cast<int32_t>(a - b); break;
    case '*': out = static_cast<int32_t>(a * b); break;
    default: {
      const int64_t x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
      if (y == 0) return false;
      out = static_cast<int32_t>(static_cast<uint32_t>(x / y));  // INT32_MIN / -1 wraps
      break;
    }
  }
  v.VariantSetInt32(out);
  return true;
}

// Text join: left text + right text (null counts as empty) into one new buffer.
bool Join(V& v, const char16_t* right) {
  const int32_t ll = ovnWStrLen(v.GetText());
  const int32_t rl = ovnWStrLen(right);
  auto* buf = static_cast<char16_t*>(ovnCVariantAlloc::alloc_unit(ll + rl + 1, 2));
  if (!buf) return false;
  if (ll) std::memcpy(buf, v.GetText(), static_cast<size_t>(ll) * 2);
  if (rl) std::memcpy(buf + ll, right, static_cast<size_t>(rl) * 2);
  buf[ll + rl] = 0;
  const uint32_t keepId = v.propid & 0xFFFF0000u;
  v.VariantClear();
  v.VariantSetType(stdvt_text);
  v.val.lpwstr = buf;
  v.propid = keepId | CEVT_LPWSTR;
  return true;
}

bool LeftOperand(const V& v, Operand* out) {
  switch (v.VariantGetType()) {
    case stdvt_double: *out = Make(v.VariantGetAs<double>()); return true;
    case stdvt_uint32: *out = Make(v.VariantGetAs<uint32_t>()); return true;
    case stdvt_int32: *out = Make(v.VariantGetAs<int32_t>()); return true;
    case stdvt_uint16: *out = Make(v.VariantGetAs<uint16_t>()); return true;
    case stdvt_int16: *out = Make(v.VariantGetAs<int16_t>()); return true;
    default: return false;
  }
}

// Truth of a numeric or bool value; false when it has neither code.
bool Truth(const V& v, bool* out) {
  switch (v.VariantGetType()) {
    case stdvt_double: *out = v.VariantGetAs<double>() != 0.0; return true;
    case stdvt_uint32: *out = v.VariantGetAs<uint32_t>() != 0; return true;
    case stdvt_int32: *out = v.VariantGetAs<int32_t>() != 0; return true;
    case stdvt_uint16: *out = v.VariantGetAs<uint16_t>() != 0; return true;
    case stdvt_int16: *out = v.VariantGetAs<int16_t>() != 0; return true;
    case stdvt_bool: *out = v.GetBool(); return true;
    default: return false;
  }
}

}  // namespace

template <class T>
bool V::VariantApplyArithWith(char op, T right) {
  if (!IsArithOp(op)) return false;
  if (VariantGetType() == stdvt_text) {
    if (op != '+') return false;
    char16_t* text = nullptr;
    V scratch;
    if (!scratch.VariantToText<T>(right, &text)) return false;
    const bool ok = Join(*this, text);
    ovnCVariantAlloc::deallocate(text);
    return ok;
  }
  Operand l;
  if (!LeftOperand(*this, &l)) return false;
  return Combine(*this, op, l, Make(right));
}

template bool V::VariantApplyArithWith<double>(char, double);
template bool V::VariantApplyArithWith<float>(char, float);
template bool V::VariantApplyArithWith<uint32_t>(char, uint32_t);
template bool V::VariantApplyArithWith<int32_t>(char, int32_t);
template bool V::VariantApplyArithWith<uint16_t>(char, uint16_t);
template bool V::VariantApplyArithWith<int16_t>(char, int16_t);
template bool V::VariantApplyArithWith<uint8_t>(char, uint8_t);
template bool V::VariantApplyArithWith<int8_t>(char, int8_t);
template bool V::VariantApplyArithWith<bool>(char, bool);

bool V::VariantApplyArithWithText(char op, const char16_t* right) {
  if (!IsArithOp(op)) return false;
  V scratch;
  switch (VariantGetType()) {
    case stdvt_text:
      if (op != '+') return false;
      return Join(*this, right);
    case stdvt_double: {
      double r;
      if (!scratch.VariantParse<double>(right, &r)) return false;
      return Combine(*this, op, Make(VariantGetAs<double>()), Make(r));
    }
    case stdvt_uint32: {
      uint32_t r;
      if (!scratch.VariantParse<uint32_t>(right, &r)) return false;
      return Combine(*this, op, Make(VariantGetAs<uint32_t>()), Make(r));
    }
    case stdvt_int32: {
      int32_t r;
      if (!scratch.VariantParse<int32_t>(right, &r)) return false;
      return Combine(*this, op, Make(VariantGetAs<int32_t>()), Make(r));
    }
    case stdvt_uint16: {
      uint16_t r;
      if (!scratch.VariantParse<uint16_t>(right, &r)) return false;
      return Combine(*this, op, Make(VariantGetAs<uint16_t>()), Make(r));
    }
    case stdvt_int16: {
      int16_t r;
      if (!scratch.VariantParse<int16_t>(right, &r)) return false;
      return Combine(*this, op, Make(VariantGetAs<int16_t>()), Make(r));
    }
    default: return false;
  }
}

bool V::VariantApplyArith(char op, V right) {
  switch (right.VariantGetType()) {
    case stdvt_text: return VariantApplyArithWithText(op, right.GetText());
    case stdvt_double: return VariantApplyArithWith<double>(op, right.VariantGetAs<double>());
    case stdvt_uint32: return VariantApplyArithWith<uint32_t>(op, right.VariantGetAs<uint32_t>());
    case stdvt_int32: return VariantApplyArithWith<int32_t>(op, right.VariantGetAs<int32_t>());
    case stdvt_uint16: return VariantApplyArithWith<uint16_t>(op, right.VariantGetAs<uint16_t>());
    case stdvt_int16: return VariantApplyArithWith<int16_t>(op, right.VariantGetAs<int16_t>());
    case stdvt_bool: return VariantApplyArithWith<bool>(op, right.GetBool());
    default: return false;
  }
}

bool V::VariantApplyLogical(char op, bool* result, V right) const {
  if (result) *result = false;
  if (op != '&' && op != '|') return false;
  bool l, r;
  if (!Truth(*this, &l) || !Truth(right, &r)) return false;
  if (result) *result = op == '&' ? (l && r) : (l || r);
  return true;
}

bool V::VariantApplyUnary(char op) {
  if (op != '-' && op != '!') return false;
  const int32_t code = VariantGetType();
  if (op == '!') {
    bool truth;
    if (!Truth(*this, &truth)) return false;
    VariantSetBool(truth ? 0 : 1);
    return true;
  }
  switch (code) {
    case stdvt_double: VariantSetDouble(0.0 - VariantGetAs<double>()); return true;
    case stdvt_uint32: VariantSetUInt32(0u - VariantGetAs<uint32_t>()); return true;
    case stdvt_int32:
      VariantSetInt32(static_cast<int32_t>(0u - static_cast<uint32_t>(VariantGetAs<int32_t>())));
      return true;
    case stdvt_uint16:
      VariantSetInt32(-static_cast<int32_t>(VariantGetAs<uint16_t>()));
      return true;
    case stdvt_int16: VariantSetInt32(-static_cast<int32_t>(VariantGetAs<int16_t>())); return true;
    default: return false;
  }
}

bool V::VariantLike(const V& pattern) const {
  if (VariantGetType() != stdvt_text || pattern.VariantGetType() != stdvt_text) return false;
  return MatchPattern(GetText(), pattern.GetText());
}

bool MatchPattern(const char16_t* text, const char16_t* pattern) {
  if (!text || !pattern) return false;
  bool anchored = true;
  const char16_t* t = text;
  const char16_t* p = pattern;
  while (*p) {
    if (*p == u'%') {
      anchored = false;
      ++p;
      continue;
    }
    if (*p == u'?') {
      if (!*t) return false;
      ++t;
      anchored = true;
      ++p;
      continue;
    }
    const char16_t* run = p;
    while (*p && *p != u'%' && *p != u'?') ++p;
    const int32_t n = static_cast<int32_t>(p - run);
    const char16_t* at = nullptr;
    for (const char16_t* start = t;; ++start) {
      int32_t k = 0;
      while (k < n && start[k] && start[k] == run[k]) ++k;
      if (k == n) {
        at = start;
        break;
      }
      if (anchored || !*start) break;
    }
    if (!at) return false;
    t = at + n;
    anchored = true;
  }
  return !*t || !anchored;
}
