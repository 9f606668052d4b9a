// Placing marks, letters and pointers on circles around a centre, with
// bearings in whole degrees clockwise from up, in integer 16.16 arithmetic
// over one pair of sine and cosine tables. Drawing goes through the kit's
// screen inside the caller's BeginDraw/EndDraw. UI thread.
#pragma once

#include <cstdint>

#include "peg/pegrecords.h"
#include "peg/pegtypes.h"

// 65536 x sin and x cos of a whole-degree index 0..361 (16.16 fixed point).
int32_t BearingSine(int index);
int32_t BearingCosine(int index);
// (bearing mod 360 + 360) mod 360: -30 gives 330.
int BearingIndex(int bearing);
// The point `radius` from `centre` at `bearing`.
PegPoint PolarPoint(PegPoint centre, uint16_t radius, int16_t bearing);

// The bitmap centred on the polar point; nothing for a null bitmap.
void DrawBitmapAtBearing(PegPoint centre, uint16_t radius, int16_t bearing,
                         const PegBitmap* bitmap);
// The text centred on the polar point in kit font 41 (nothing drawn when
// the kit has no such font), placed against the reference bitmap's size.
void DrawTextAtBearing(PegPoint centre, uint16_t radius, int16_t bearing, const WCHAR* text,
                       PegColour colour, const PegBitmap* reference);
