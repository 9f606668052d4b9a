// Small values shared by the station readers and the prediction code.
#pragma once

#include <cstdint>

// 1 when the four bytes are all 0xFF (the station files' absent value).
int32_t IsAbsent(const void* value);
double SignOf(double v);
// A value truncated to whole units and held to 32 bits (NaN gives 0): file
// values a broken station file made huge must not overflow the conversion.
int32_t WholeUnits(double v);
// A time offset in whole seconds, held within two days either way (the
// searches never look further), so moments it shifts cannot overflow.
int32_t OffsetSeconds(double v);
// Angle of (x, y) in radians in [0, 2 pi).
double Atan2Positive(double x, double y);
// The bearing turned by the database's offset into [0, 360); unchanged
// for bearings of 0 or less and for a zero offset.
float OffsetBearing(float offset, float bearing);
// Seconds since 1970 of 1 January of the year plus the time offset, for
// first <= year < first + years; else 0x10016 (0x10021 when it cannot convert).
uint32_t YearStartSeconds(int32_t year, int32_t years, int32_t first, int32_t timeOffset,
                          int32_t* start);
uint32_t YearOfSeconds(int32_t seconds, int32_t* year);
