// Turning engine values into texts in the user's units and formats, and
// measuring them. No state of its own: every call reads the unit settings
// or the active activity profile afresh, so a change shows on the next
// redraw. Speeds are metres per second, distances and heights metres.
// Texts are UTF-16 from the application's string table. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ce/time.h"
#include "ovnldprecords.h"

class CTextWidget;
class PegThing;

// The mile and nautical-mile factors (about 1/1609.0045 and 1/1852.27) are the
// ones the device has always shown with; kept as they are.
constexpr double kMileFactor = 0.0006215022866597163;
constexpr double kNauticalMileFactor = 0.0005398780945933315;

// Distance unit codes.
enum : int {
  kUnitMetres = 1,
  kUnitKilometres = 2,
  kUnitFeet = 3,
  kUnitMiles = 4,
  kUnitNauticalMiles = 5,
  kUnitYards = 6,
};

// Factors of the current units type (each output may be null). A units
// type out of range is set to metric in memory (not saved).
void GetUnitFactors(double* speed, double* distance, double* height);
// Factor and literal label of the unit a distance is shown in: the short
// unit below 1000 m, the long one from 1000 m. `label` holds 32 places.
void GetDistanceUnitLabel(int32_t metres, double* factor, WCHAR* label);
// The unit code a distance is shown in, and its factor.
int SelectDistanceUnit(int32_t metres, double* factor);

// "hh:mm am" or "hh:mm" in the active profile's time format; with `range`
// the span from start to end. `out` holds 64 places. False (out untouched)
// for a time format other than 0, 1 or 2.
bool FormatTimeOfDay(const ovnGPSTime_t& start, WCHAR* out, bool range, const ovnGPSTime_t* end);
// The date of a FILETIME (no time-zone change) in the active profile's
// date format; empty for a date format above 10.
std::u16string FormatDate(FILETIME when, bool longForm);

// The odometer's text: "9999.9" below 10000, else "10,000.00".
std::u16string OdometerText(float value);
// Odometer text ("9999.9", "10,000.00"), right-aligned 19 px from the
// field's right edge; a text past 8 characters switches to font 43.
void SetOdometerText(CTextWidget* widget, float value);
// Signed elevation ("+12") with the unit image at the right end; "0" for a
// converted value outside (-1000, 300000).
void SetElevationText(CTextWidget* widget, double metres);

// Removes every leading `c` in place.
void TrimLeadingChar(WCHAR* text, WCHAR c);

// Runs a message box layout with `text` in child `textChild`; the id of the
// control that ended it: 304 yes, 305 no or ESC, 306 a box that closed by
// itself.
uint16_t ShowMessageBox(uint16_t layout, uint16_t textChild, const WCHAR* text);

// Centres child B vertically on child A (both found below `parent`);
// false when either is missing.
bool CenterControlVertically(uint16_t a, uint16_t b, PegThing* parent);
// Gives the child the active profile's icon faces.
void ShowProfileIcon(uint16_t child, PegThing* parent);
// The active profile's icon faces: normal and focused.
void ProfileIconFaces(uint16_t* normal, uint16_t* focused);

// Height and text width in the application font of that index; 0 for an
// index with no font.
int GetFontHeightById(uint16_t font);
int GetTextWidthByFontId(const WCHAR* text, uint16_t font);
