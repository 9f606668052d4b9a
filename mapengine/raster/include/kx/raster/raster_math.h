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

// The view's generator: one 32-bit state word, 0 at start.
void kxSeedRandom(uint32_t value);
// Advances the state (s' = t + (t >> 23) + 793 with t = s * 0x7FFFFFED) and
// returns its low 16 bits.
uint16_t kxRandom();
