// Lunar phases by the mean-phase formula with periodic terms of J. Meeus,
// Astronomical Formulae for Calculators, 4th ed. (1988), chapter 32:
// lunations counted from the new moon of January 1900, results taken as
// Julian days of Universal Time (no dynamical-time correction; a minute or
// so).
#pragma once

#include <cstdint>

enum LunarPhaseKind : int32_t { kNewMoon = 0, kFirstQuarter = 1, kFullMoon = 2, kLastQuarter = 3 };

uint32_t UnixToJulianDay(int32_t seconds, double* julianDay);
uint32_t JulianDayToUnix(double julianDay, int32_t* seconds);
uint32_t LunarPhaseTime(int32_t lunation, int32_t kind, double* julianDay);
// The first phase strictly after (direction +1) or before (-1) the moment.
uint32_t FindLunarPhase(double* julianDay, int32_t* kind, int32_t direction);
uint32_t FindLunarPhaseUnix(int32_t* seconds, int32_t direction, int32_t* kind);
// As above on a local date and time pair under a time base.
uint32_t NextLunarPhase(int32_t timeBase, uint32_t pair[2], int32_t* kind);
uint32_t PreviousLunarPhase(int32_t timeBase, uint32_t pair[2], int32_t* kind);
