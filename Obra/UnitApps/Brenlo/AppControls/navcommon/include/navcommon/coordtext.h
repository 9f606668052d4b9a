// Positions as texts in the user's coordinate format and datum (the unit
// settings' coordinate format code = family x 128 + variant, and datum
// index): the library format index of a code, a position formatted into its
// two lines, those lines prepared for the two entry fields, each field's
// input mask, and the two entered texts parsed back into a position.
// Positions are WGS 84 degrees. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"
#include "navcommon/position.h"

// Places in each text buffer handed to these functions, NUL included.
constexpr uint32_t kCoordTextChars = 48;

// The coordinate library's format index (0-124); 0 for an unknown code.
int32_t GetCoordinateFormatIndex(int32_t code);
// The two lines (first: the latitude side) in the current format and
// datum, leading blanks removed. 0 on success, else the library's result
// as a byte; either buffer may be null.
uint8_t FormatPosition(double latitude, double longitude, WCHAR* first, WCHAR* second);
// The two lines as the entry fields take them; false with both reading
// "Invalid" when the position cannot be formatted.
bool FormatPositionForEntry(double latitude, double longitude, WCHAR* first, WCHAR* second);
// The entry field's mask: n a digit, a a capital letter, s a fixed
// separator, t a toggled hemisphere letter; empty for a code without one.
std::u16string GetCoordinateInputMask(bool firstField, int32_t code);
// The entered texts in the current format and datum as a position;
// (0, 0, -10000) when they cannot be converted. Either may be null.
PositionTriple ParsePositionEntry(const WCHAR* first, const WCHAR* second);

// The terrain height at a position, metres; false when the map has none
// there. The map screen answers it once it installed its source; until
// then there is none.
bool GetMapElevationAt(double longitude, double latitude, int16_t* height);
using MapElevationSource = bool (*)(double longitude, double latitude, int16_t* height);
void SetMapElevationSource(MapElevationSource source);
