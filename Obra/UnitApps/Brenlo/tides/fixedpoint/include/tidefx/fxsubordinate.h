// Subordinate stations of the integer-only library: each reference event
// (high or low water, a current's slack or maximum, a two-axis speed
// extreme) moves in time by a correction that depends on its strength
// within the range of the surrounding events; values between them come
// from the reference curve at the shifted moment, scaled and offset.
// Twelve events around the moment are kept in a ring.
#pragma once

#include <cstdint>

#include "tidefx/fxpredict.h"

struct FxRingEntry {
  uint32_t reference = 0, corrected = 0;
  int32_t kind = 6;
  int32_t value = 0;      // thousandths (a speed for two-axis currents)
  int32_t direction = 0;  // minutes of angle, two-axis currents only
};

struct FxEventRing {
  FxRingEntry entry[12];
  int32_t current = 6, previous = 5;
  int32_t minimum = 0, maximum = 0;
  // Currents: the slack between the previous and current entries, by
  // which moments between them are shifted.
  bool anchored = false;
  uint32_t anchorReference = 0, anchorCorrected = 0;
};

// Where the ring's events come from, and how one is corrected.
class FxEventSource {
 public:
  virtual ~FxEventSource() = default;
  virtual uint32_t Step() const = 0;
  virtual bool Next(int64_t m, FxRingEntry* e) = 0;
  virtual bool Previous(int64_t m, FxRingEntry* e) = 0;
  // The reference's search found nothing further.
  virtual bool Ends(const FxRingEntry& e) const = 0;
  virtual void Correct(const FxEventRing& ring, FxRingEntry* e) const = 0;
  virtual bool Update(FxEventRing* /*ring*/) { return true; }
};

// Time offsets (seconds), height offsets (thousandths) and ratios (16.16)
// for the range's maximum (high) and minimum (low).
struct FxSubordinateHeightStation {
  const FxHarmonicStation* reference = nullptr;
  int32_t highTime = 0, highOffset = 0, highRatio = 65536;
  int32_t lowTime = 0, lowOffset = 0, lowRatio = 65536;
};

// Time offsets (seconds) of the flood maximum (kind 0), the ebb maximum
// (kind 1) and the slacks of kinds 2 and 3; value offsets (thousandths)
// and ratios (16.16) at the range's maximum (high) and minimum (low);
// flood and ebb directions handed to the outputs as they are (degrees
// for one axis, minutes of angle for two).
struct FxSubordinateCurrentOffsets {
  int32_t floodTime = 0, ebbTime = 0, slack2Time = 0, slack3Time = 0;
  int32_t highOffset = 0, highRatio = 65536;
  int32_t lowOffset = 0, lowRatio = 65536;
  int16_t floodDirection = 0, ebbDirection = 0;
};
struct FxSubordinateCurrentStation : FxSubordinateCurrentOffsets {
  const FxHarmonicStation* reference = nullptr;
};
struct FxSubordinateTwoAxisStation : FxSubordinateCurrentOffsets {
  const FxTwoAxisStation* reference = nullptr;
};

// 16.16 fractions of a value within the ring's range.
int32_t FxRangeFraction(int32_t value, const FxEventRing& ring);
int32_t FxSpeedFraction(int32_t speed, const FxEventRing& ring);
// b + rounded(f x (c - b)).
int32_t FxInterpolate(int32_t f, int32_t b, int32_t c);
// rounded(ratio x value) + offset.
int32_t FxApplyCorrection(int32_t value, int32_t offset, int32_t ratio);
void FxEventRange(FxEventRing* ring, uint32_t t);
// 4 for kinds 0 and 3, 5 for kinds 1 and 2, 8 otherwise.
int32_t FxSampleKind(int32_t kind);

bool FxFillEventRing(FxEventRing* ring, FxEventSource* source, uint32_t t);
// Moves the ring forward until t is not past the current entry; it stops
// (keeping the range) at the end of the reference's events.
bool FxAdvanceEventRing(FxEventRing* ring, FxEventSource* source, uint32_t t);
// t minus the reference moment that corresponds to it.
int32_t FxSubordinateTimeShift(const FxEventRing& ring, uint32_t t);

struct FxValueEvent {
  int32_t kind = 6;
  uint32_t moment = 0;
  int32_t value = 0;
};
struct FxVectorEvent {
  int32_t kind = 8;
  uint32_t moment = 0;
  int32_t direction = 0, speed = 0;
};

int32_t FxCorrectHeight(const FxSubordinateHeightStation& s, const FxEventRing& ring, int32_t v);
bool FxSubordinateHeightSeries(const FxSubordinateHeightStation& s, FxWork* w, uint32_t t0,
                               uint32_t step, int32_t count, int32_t* out);
bool FxSubordinateHighLows(const FxSubordinateHeightStation& s, FxWork* w, uint32_t t,
                           FxValueEvent* out, int32_t n);

bool FxSubordinateCurrentSeries(const FxSubordinateCurrentStation& s, FxWork* w, uint32_t t0,
                                uint32_t step, int32_t count, int32_t* out);
// Maxima (kinds 0 and 1) with the slacks between maxima of opposite
// signs (3 before an ebb, 2 before a flood, value 0); kind 8 with value 0
// past the reference's last event.
bool FxSubordinateCurrentEvents(const FxSubordinateCurrentStation& s, FxWork* w, uint32_t t,
                                FxValueEvent* out, int32_t n);

bool FxSubordinateTwoAxisSeries(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t0,
                                uint32_t step, int32_t count, int32_t* directions, int32_t* speeds,
                                int32_t* kinds);
bool FxSubordinateTwoAxisEvents(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t,
                                FxVectorEvent* out, int32_t n);
// The subordinate's direction for a reference direction a: a's place
// between the previous and current extremes' directions carried over to
// the span between the flood and ebb directions; 10800 without two
// valid extremes around the moment.
int32_t FxSubordinateDirection(const FxEventRing& ring, int32_t flood, int32_t ebb, int32_t a);
int32_t FxTurnDirection(int32_t g, int32_t b, int32_t c);
