// The Moon's quarters from 2000 to 2051 for the integer-only library: a
// mean-phase series with one periodic term, corrected per quarter from a
// table (written at build time from the floating-point engine's phases).
// Moments are library seconds since 2000-01-01 00:00:00.
#pragma once

#include <cstdint>

constexpr int32_t kFxQuarterCount = 2524;
extern const int16_t kFxQuarterCorrections[kFxQuarterCount];

// Quarter k is of kind k mod 4 (0 new moon, 1 first quarter, 2 full moon,
// 3 last quarter).
int32_t FxQuarterMeanTime(int32_t k);
// 0 for k outside the table.
uint32_t FxQuarterTime(int32_t k);
uint32_t FxQuarterIndex(uint32_t t);
// The first quarter strictly after t, the last strictly before t; false
// when the table has none there.
bool FxNextQuarter(uint32_t t, uint32_t* moment, int32_t* kind);
bool FxPreviousQuarter(uint32_t t, uint32_t* moment, int32_t* kind);
// Lunations since quarter 0 as 16.16 (the integer part counts new moons,
// the fraction is the phase within the lunation); false outside the table.
bool FxMoonAge(uint32_t t, int32_t* age);
