// Builders of typed values for the value tests.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ovnvariant.h"

using Var = ovnCStdVariant;

inline Var VNull() { return Var(); }
inline Var VText(const char16_t* t) {
  Var v;
  v.VariantSetString(t, true);
  return v;
}
inline Var VDouble(double d) {
  Var v;
  v.VariantSetDouble(d);
  return v;
}
inline Var VU32(uint32_t x) {
  Var v;
  v.VariantSetUInt32(x);
  return v;
}
inline Var VI32(int32_t x) {
  Var v;
  v.VariantSetInt32(x);
  return v;
}
inline Var VU16(uint16_t x) {
  Var v;
  v.VariantSetUInt16(x);
  return v;
}
inline Var VI16(int16_t x) {
  Var v;
  v.VariantSetInt16(x);
  return v;
}
inline Var VBool(bool b) {
  Var v;
  v.VariantSetBool(b ? 1 : 0);
  return v;
}
inline Var VTime(uint32_t lo, uint32_t hi) {
  Var v;
  v.VariantSetFileTime(lo, hi, true);
  return v;
}
inline Var VBlob(std::initializer_list<uint8_t> bytes) {
  Var v;
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  v.VariantSetBlob(static_cast<uint32_t>(b.size()), b.empty() ? nullptr : b.data(), true);
  return v;
}
inline Var VGuid(uint8_t first) {
  uint8_t g[16] = {};
  g[0] = first;
  g[15] = 0x5A;
  Var v;
  v.SetValue16(g);
  return v;
}
inline Var VUnsupported() {
  Var v;
  v.propid = CEVT_BLOB;  // a storage type without a code
  v.wFlags = 0;
  return v;
}

inline std::u16string TextOf(const Var& v) {
  return v.GetText() ? std::u16string(v.GetText()) : std::u16string(u"<null>");
}

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
