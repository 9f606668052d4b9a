// Distance text of the sound guidance: a distance in metres as a number and
// a unit (metric or imperial), rounded the way the guidance speaks it. The
// guidance speaks texts of at most 12 characters. Any thread.
#pragma once

#include <cstdint>

// Places the two outputs need (characters with the NUL).
constexpr uint32_t kGuidanceTextChars = 24;
constexpr uint32_t kGuidanceUnitChars = 4;

// text: the number, then (unless style is 1) a space and the unit;
// unit: "m", "km", "mi" or "ft". style 2 rounds short distances to ten
// metres or gives feet; shortMetric gives metric distances below 1 km in
// metres. text and unit must hold kGuidanceTextChars and kGuidanceUnitChars.
void FormatGuidanceDistance(char* text, char* unit, uint32_t metres, int metric, int style,
                            int shortMetric);
