// Constituents of the integer-only tide library and their terms: speeds
// as a period mantissa and a shift (2^shift / period turns a second),
// equilibrium arguments and node factors from astronomical values
// interpolated in time tables. Library moments are seconds since
// 2000-01-01 00:00:00 (unsigned).
#pragma once

#include <cstdint>

struct FxConstituent {
  uint32_t period;      // mantissa P
  int32_t shift;        // n
  int32_t factorIndex;  // into the astronomical values 0-42
  int32_t equilibrium;  // V, turns x 65536
  int32_t angleIndex;   // into the astronomical values 43-84
};

// M2, S2, K1, O1, Sa, Ssa, Mm, Mf, MSf, M4, Q1, P1, N2, NU2, K2, L2, 2N2,
// MU2, T2, M1, OO1, M3, J1, MS4, MN4, M6, S4, MK3, 2Q1, 2MK3, S1, M8, LAM2,
// RHO1, S6, R2, 2SM2, MO3, SIGMA1, PSI1, PI1, THETA1, PHI1.
constexpr int32_t kFxConstituentCount = 43;
extern const FxConstituent kFxConstituents[kFxConstituentCount];

// One axis of a station: constituents by table index with amplitude (16.16
// of the station's units) and phase (turns), and the mean level.
struct FxAxis {
  static constexpr int32_t kMax = 150;
  int32_t count = 0;
  int32_t index[kMax] = {};
  int32_t amplitude[kMax] = {};
  int32_t phase[kMax] = {};
  int32_t meanLevel = 0;  // whole units
};

struct FxTerm {
  int32_t amplitude = 0;  // amplitude x node factor
  int32_t phase = 0;      // turns
};

// Degrees per hour of a table entry (for checks; floating point).
double FxConstituentSpeed(int32_t k);

int32_t FxTurnArgument(uint32_t t, uint32_t period, int32_t shift);
int32_t FxConstituentAngle(int32_t k, int32_t phase, uint32_t t);
uint32_t FxShiftRound(uint32_t a, int32_t s);
int32_t FxFasterConstituent(int32_t a, int32_t b);
// -1 for an axis without constituents.
int32_t FxFastestConstituent(const FxAxis& axis);
// speed of each axis constituent / speed of k, 16.16.
void FxRatiosTo(const FxAxis& axis, int32_t k, int32_t* out);

// Time tables of the astronomical values: thirteen coarse ones (values 1,
// 3, 4, 5, 6, 7, 8, 11, 12, 37, 38, 40, 42; 770 entries, one per 2^21 s)
// and four fine ones (values 9, 10, 39, 41; 3074 entries, one per 2^19 s).
struct FxTimeTables {
  const int32_t* coarse[13] = {};
  const int32_t* fine[4] = {};
};
constexpr int32_t kFxCoarseValues[13] = {1, 3, 4, 5, 6, 7, 8, 11, 12, 37, 38, 40, 42};
constexpr int32_t kFxFineValues[4] = {9, 10, 39, 41};
constexpr int32_t kFxCoarseEntries = 770, kFxFineEntries = 3074;
// The tables from 2000 to 2051 (generated at build time).
extern const FxTimeTables kFxAstroTables;

// The 85 astronomical values at engine moment t; false (nothing written)
// for a moment past the tables.
bool FxAstroArguments(const FxTimeTables& tables, int32_t values[85], uint32_t t);
// An axis constituent missing from the table gets no term (amplitude 0).
void FxPrepareConstituentTerms(const FxAxis& axis, const int32_t values[85], FxTerm* terms);
int32_t FxCosineSum(const FxAxis& axis, const FxTerm* terms, uint32_t t);
int32_t FxSineSum(const FxAxis& axis, const FxTerm* terms, uint32_t t);
int32_t FxAxisValue(const FxAxis& axis, const FxTerm* terms, uint32_t t);
