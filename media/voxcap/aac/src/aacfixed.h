// Block-floating arithmetic of the AAC encoder: a signed 32-bit mantissa m
// with an exponent e stands for m * 2^-e. The target processor has neither
// floating point nor a count-leading-zeros instruction, so every routine is
// a short run of 32x32->64-bit multiplies, shifts and table reads.
#pragma once

#include <cstdint>

namespace voxaac {

struct FxValue {
  int32_t mantissa;
  int32_t exponent;
};

// Upper word of the 64-bit product, and the Q31 / Q30 products built on it.
inline int32_t MulHigh(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}
inline int32_t MulQ31(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(MulHigh(a, b)) << 1);
}
inline int32_t MulQ30(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(MulHigh(a, b)) << 2);
}

// Leading zero bits by bisection; 32 for 0.
int32_t CLZ(uint32_t v);

// 1/X in Q29 for a normalised x (X = x / 2^31 in [0.5, 1)). With the shift
// k = CLZ(v) - 1 that normalised v, 1/v = FxRecip(x) * 2^(k - 60).
int32_t FxRecip(int32_t x);

// 2^a for a signed Q24 value a: the Q30-scale mantissa, exponent out.
int32_t FxExp2(int32_t a, int32_t* exponent);

// ln(x * 2^-e) for x with at least six significant bits; the result's
// format Q(e') is written back through *exponent.
int32_t FxLn(int32_t x, int32_t* exponent);

// (x * 2^-e)^y for x > 0 and y in Q31 (-1 < y < 1); about 1 % accurate
// (the six-bit logarithm dominates). Exponent in and out; 0 stays 0.
int32_t FxPow(int32_t x, int32_t y, int32_t* exponent);

// The normalised form of a positive value: mantissa in [2^30, 2^31).
FxValue FxNormalise(int64_t mantissa, int32_t exponent);

// a > b, aligning on the larger exponent by shifting that mantissa right.
bool FxGreater(FxValue a, FxValue b);

}  // namespace voxaac
