// Integer square roots and the view's pseudo-random generator.
#include "kx/raster/raster_math.h"

namespace {
uint32_t g_randomState = 0;
}

uint32_t kxIntSqrt64(uint32_t low, uint32_t high) {
  const uint64_t v = (static_cast<uint64_t>(high) << 32) | low;
  // Bit by bit from bit 31 down. The candidate squares are compared as whole
  // unsigned 64-bit values: a signed comparison of the high words accepts
  // candidates whose square passes 2^63 once v nears 2^62 (lines of 32768 px).
  uint32_t r = 0;
  for (int bit = 31; bit >= 0; --bit) {
    const uint64_t c = r | (1u << bit);
    if (c * c <= v) r = static_cast<uint32_t>(c);
  }
  // q = (2r + 1)^2 / 4 = r^2 + r; raised only when both word tests pass, so a
  // low word of 0 always floors.
  const uint64_t q = static_cast<uint64_t>(r) * r + r;
  const uint32_t qHigh = static_cast<uint32_t>(q >> 32);
  const uint32_t qLow = static_cast<uint32_t>(q);
  if (high >= qHigh && qLow < low) return r + 1;
  return r;
}

uint32_t kxIntSqrtRound(uint32_t value) {
  uint32_t r = 0;
  for (uint32_t bit = 0x8000; bit != 0; bit >>= 1) {
    const uint32_t c = r | bit;
    if (c * c <= value) r = c;
  }
  return value > r * r + r ? r + 1 : r;
}

uint64_t RoundedSqrt64(uint64_t value) {
  uint64_t r = 0;
  for (uint64_t bit = uint64_t{1} << 31; bit != 0; bit >>= 1) {
    const uint64_t c = r | bit;
    if (c * c <= value) r = c;
  }
  return value > r * r + r ? r + 1 : r;
}

uint32_t kxISqrt(uint32_t value) { return kxIntSqrtRound(value); }

void kxSeedRandom(uint32_t value) { g_randomState = value; }

uint16_t kxRandom() {
  const uint32_t t = g_randomState * 0x7FFFFFEDu;
  g_randomState = t + (t >> 23) + 793u;
  return static_cast<uint16_t>(g_randomState);
}
