// The integer-only library's compact four-group predictor: a station
// described by four principal constituents and two shallow-water
// coefficients, from which twenty constituents are inferred in three
// groups; the first two groups' vector sum drives the quarter- and
// sixth-diurnal terms. Moments are library seconds.
#pragma once
#include <cstdint>

#include "tidefx/fxconstituents.h"

struct FxFourGroupPair {
  int32_t phase = 0;      // turns x 65536
  int32_t amplitude = 0;  // thousandths
};

struct FxFourGroupStation {
  int16_t meanLevel[2] = {};  // summed, thousandths
  // 0-3 base constituents (M2, S2, K1, O1), 4 quarter-diurnal, 5
  // sixth-diurnal coefficient.
  FxFourGroupPair pair[6];
  int32_t argumentOffset = 0;  // seconds; arguments taken at t - offset
  int32_t stationOffset = 0;   // seconds between Unix time and library moments
};

// Groups as axes: 1 semidiurnal lunar (7), 2 semidiurnal solar (3), 3 the
// diurnal constituents and the mean level (10).
struct FxFourGroupWork {
  const FxTimeTables* tables = nullptr;
  FxAxis group[3];
  FxTerm terms[3][10];
  int32_t argumentOffset = 0;
  uint32_t preparedAt = 0;
  bool prepared = false;
};

void FxPrepareFourGroup(const FxFourGroupStation& s, FxFourGroupWork* w);
// false outside the time tables.
bool FxPrepareFourGroupTerms(FxFourGroupWork* w, uint32_t t);
void FxGroupSums(const FxAxis& group, const FxTerm* terms, uint32_t t, int32_t* s, int32_t* c);
int32_t FxFourGroupValue(const FxFourGroupStation& s, const FxFourGroupWork& w, uint32_t t);
// Rounded height, preparing at t.
bool FxFourGroupHeightAt(const FxFourGroupStation& s, FxFourGroupWork* w, uint32_t t, int32_t* out);
bool FxFourGroupSeries(const FxFourGroupStation& s, FxFourGroupWork* w, uint32_t t0, uint32_t step,
                       int32_t count, int32_t* out);
// The next high (0) or low (1) water after t; kind 6 and t + 144000 when
// the curve does not turn by then.
bool FxFourGroupNextExtreme(int32_t* kind, uint32_t* moment, const FxFourGroupStation& s,
                            FxFourGroupWork* w, uint32_t t);
