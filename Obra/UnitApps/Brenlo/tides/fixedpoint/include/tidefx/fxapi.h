// Entry operations of the integer-only tide library: Unix time and floats
// in and out (values in the station's unit, thousandths x 0.001), the
// integer predictors and searches between.
#pragma once

#include <cstdint>

#include "tidefx/fxfourgroup.h"
#include "tidefx/fxpredict.h"
#include "tidefx/fxsubordinate.h"

struct FxHeightRecord {
  int32_t kind = 0;  // series 4 rising, 5 falling; events as the search's
  int64_t time = 0;  // Unix
  float height = 0;
};
struct FxCurrentRecord {
  int32_t kind = 0;  // series 4 flood, 5 ebb; events as the search's
  int64_t time = 0;
  float direction = 0;  // degrees (one axis) or minutes of angle (two axes)
  float speed = 0;
};

// Each returns false when a moment lies outside the library's tables.
bool FxApiHeightSeries(const FxHarmonicStation& s, FxWork* w, int64_t t0, uint32_t step,
                       int32_t count, FxHeightRecord* out);
bool FxApiHeightEvents(const FxHarmonicStation& s, FxWork* w, int64_t t, FxHeightRecord* out,
                       int32_t count);
// A subordinate height station, converted with its reference's offset.
bool FxApiSubordinateHeightSeries(const FxSubordinateHeightStation& s, FxWork* w, int64_t t0,
                                  uint32_t step, int32_t count, FxHeightRecord* out);
bool FxApiSubordinateHeightEvents(const FxSubordinateHeightStation& s, FxWork* w, int64_t t,
                                  FxHeightRecord* out, int32_t count);
bool FxApiCurrentSeries(const FxHarmonicStation& s, FxWork* w, int64_t t0, uint32_t step,
                        int32_t count, FxCurrentRecord* out);
bool FxApiCurrentEvents(const FxHarmonicStation& s, FxWork* w, int64_t t, FxCurrentRecord* out,
                        int32_t count);
// Subordinate currents, converted with their reference's offset; the
// outputs carry the subordinate's own flood and ebb directions.
bool FxApiSubordinateCurrentSeries(const FxSubordinateCurrentStation& s, FxWork* w, int64_t t0,
                                   uint32_t step, int32_t count, FxCurrentRecord* out);
bool FxApiSubordinateCurrentEvents(const FxSubordinateCurrentStation& s, FxWork* w, int64_t t,
                                   FxCurrentRecord* out, int32_t count);
bool FxApiSubordinateTwoAxisSeries(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w,
                                   int64_t t0, uint32_t step, int32_t count, FxCurrentRecord* out);
bool FxApiSubordinateTwoAxisEvents(const FxSubordinateTwoAxisStation& s, FxTwoAxisWork* w,
                                   int64_t t, FxCurrentRecord* out, int32_t count);
bool FxApiTwoAxisSeries(const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t t0, uint32_t step,
                        int32_t count, FxCurrentRecord* out);
bool FxApiTwoAxisEvents(const FxTwoAxisStation& s, FxTwoAxisWork* w, int64_t t,
                        FxCurrentRecord* out, int32_t count);
bool FxApiFourGroupSeries(const FxFourGroupStation& s, FxFourGroupWork* w, int64_t t0,
                          uint32_t step, int32_t count, FxHeightRecord* out);
bool FxApiFourGroupEvents(const FxFourGroupStation& s, FxFourGroupWork* w, int64_t t,
                          FxHeightRecord* out, int32_t count);
bool FxApiNextMoonQuarter(int64_t t, int64_t* time, int32_t* kind);
bool FxApiPreviousMoonQuarter(int64_t t, int64_t* time, int32_t* kind);
// Lunations since the new moon of 2000-01-06 (16.16 as a float); false
// outside the quarters' table.
bool FxApiMoonAge(int64_t t, float* age);

// A one-axis current value (thousandths) as an output record's kind,
// direction and speed.
void FxCurrentOutput(const FxHarmonicStation& s, int32_t value, FxCurrentRecord* out);
void FxCurrentOutput(float flood, float ebb, int32_t value, FxCurrentRecord* out);
