// Subordinate height stations of the integer-only library: each reference
// high or low water moves in time by a correction that depends on its
// strength within the range of the surrounding events; heights between
// them come from the reference curve at the shifted moment, scaled and
// offset. Twelve events around the moment are kept in a ring.
#pragma once

#include <cstdint>

#include "tidefx/fxpredict.h"

struct FxRingEntry {
  uint32_t reference = 0, corrected = 0;
  int32_t kind = 6;
  int32_t value = 0;  // thousandths
};

struct FxEventRing {
  FxRingEntry entry[12];
  int32_t current = 6, previous = 5;
  int32_t minimum = 0, maximum = 0;
};

// Time offsets (seconds), height offsets (thousandths) and ratios (16.16)
// for the range's maximum (high) and minimum (low).
struct FxSubordinateHeightStation {
  const FxHarmonicStation* reference = nullptr;
  int32_t highTime = 0, highOffset = 0, highRatio = 65536;
  int32_t lowTime = 0, lowOffset = 0, lowRatio = 65536;
};

// 16.16 fractions of a value within the ring's range.
int32_t FxRangeFraction(int32_t value, const FxEventRing& ring);
int32_t FxSpeedFraction(int32_t speed, const FxEventRing& ring);
// b + rounded(f x (c - b)).
int32_t FxInterpolate(int32_t f, int32_t b, int32_t c);
// rounded(ratio x value) + offset.
int32_t FxApplyCorrection(int32_t value, int32_t offset, int32_t ratio);
void FxEventRange(FxEventRing* ring, uint32_t t);

bool FxFillEventRing(FxEventRing* ring, const FxSubordinateHeightStation& s, FxWork* w, uint32_t t);
bool FxAdvanceEventRing(FxEventRing* ring, const FxSubordinateHeightStation& s, FxWork* w,
                        uint32_t t);
int32_t FxSubordinateTimeShift(const FxEventRing& ring, uint32_t t);
int32_t FxCorrectHeight(const FxSubordinateHeightStation& s, const FxEventRing& ring, int32_t v);
bool FxSubordinateHeightSeries(const FxSubordinateHeightStation& s, FxWork* w, uint32_t t0,
                               uint32_t step, int32_t count, int32_t* out);
struct FxValueEvent {
  int32_t kind = 6;
  uint32_t moment = 0;
  int32_t value = 0;
};
bool FxSubordinateHighLows(const FxSubordinateHeightStation& s, FxWork* w, uint32_t t,
                           FxValueEvent* out, int32_t n);
