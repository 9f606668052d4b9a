// Signed 16.16 fixed-point arithmetic of the integer-only tide library:
// 65536 is 1.0; angles are turns, 65536 a full turn. Square root, sine,
// cosine, inverse tangent and the polar form come from interpolated
// tables, so nothing here needs a floating-point unit.
#pragma once

#include <cstdint>

int32_t FxFromInt(int32_t a);
// Rounds half away from zero to an integer.
int32_t FxRound(int32_t a);
// a / b rounded half away from zero, for b > 0.
int32_t FxRoundDiv(int32_t a, int32_t b);
int32_t FxSameSign(int32_t a, int32_t b);
int32_t FxMul(int32_t a, int32_t b);
int32_t FxSquare(int32_t a);
// round(a x 65536 / b) for 0 <= a <= b, b > 0.
int32_t FxFraction(uint32_t a, uint32_t b);
// a / b; 0 for b = 0.
int32_t FxDiv(int32_t a, int32_t b);
// 0 for a <= 0.
int32_t FxSqrt(int32_t a);
// sqrt(1 + x^2) for 0 <= x <= 1.0.
int32_t FxHypotFactor(int32_t x);
int32_t FxSin(int32_t angle);
int32_t FxCos(int32_t angle);
// atan(x) in turns for 0 <= x <= 1.0.
int32_t FxAtanTurns(int32_t x);
// The angle (turns) and magnitude of (x, y); answers the magnitude.
int32_t FxPolar(int32_t x, int32_t y, int32_t* angle, int32_t* magnitude);

// The kernel's tables (generated at build time).
extern const int32_t kFxSqrtTable[257];
extern const int32_t kFxHypotTable[130];
extern const int32_t kFxSineTable[513];
extern const uint16_t kFxAtanTable[129];
