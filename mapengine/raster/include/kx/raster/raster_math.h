// Integer helpers of the map view that the canvas operations share: 64-bit and
// 32-bit integer square roots and the view's one pseudo-random generator.
// Pure integer arithmetic; the generator is one process-wide word with no lock.
#pragma once

#include <cstdint>

// Square root of v = high * 2^32 + low, found bit by bit; the result is raised by
// one only when the low word of v exceeds that of (2r + 1)^2 / 4 (so with a low
// word of 0 it is the floor). kxIntSqrt64(0, n) is floor(sqrt(n) * 65536).
uint32_t kxIntSqrt64(uint32_t low, uint32_t high);

// Integer square root rounded to the nearest integer.
uint32_t kxISqrt(uint32_t value);

// Largest r with r * r <= value, plus one when value > r * r + r (the rounded
// root); the styled lines and rotated labels use it.
uint32_t kxIntSqrtRound(uint32_t value);

// Rounded roots as the map view's primitives name them: r is raised by one
// when the value exceeds (r + 0.5)^2.
inline uint32_t RoundedSqrt32(uint32_t value) { return kxIntSqrtRound(value); }
uint64_t RoundedSqrt64(uint64_t value);

// Screen coordinates beyond +-16000 are kept away from the canvas's routines.
inline bool IsFarCoordinate(int32_t x, int32_t y) {
  return x < -16000 || x > 16000 || y < -16000 || y > 16000;
}

// The view's generator: one 32-bit state word, 0 at start.
void kxSeedRandom(uint32_t value);
// Advances the state (s' = t + (t >> 23) + 793 with t = s * 0x7FFFFFED) and
// returns its low 16 bits.
uint16_t kxRandom();
// The same generator under the map view's names.
inline void SeedRandom(uint32_t seed) { kxSeedRandom(seed); }
inline uint16_t NextRandom() { return kxRandom(); }
