// Integer-only predictions of harmonic stations: heights and one-axis
// currents at a moment and in series, turning points of the height, the
// next slack or maximum of a current, and the vector of a two-axis
// current. Moments are library seconds; values come out as integer
// thousandths of the station's unit; directions in minutes of angle
// (21600 a turn). Terms are prepared again whenever a moment lies more
// than 1800 s from their preparation.
#pragma once

#include <cstdint>

#include "tidefx/fxconstituents.h"
#include "tidefx/fxkernel.h"

struct FxHarmonicStation {
  FxAxis axis;             // amplitudes 16.16 thousandths, phases turns
  int32_t timeOffset = 0;  // seconds, taken off before the astronomical arguments
  int32_t squareLaw = 0;
  int32_t stationOffset = 0;                   // seconds between Unix time and library moments
  float floodDirection = 0, ebbDirection = 0;  // degrees, of a one-axis current
};

struct FxEvent {
  int32_t kind = 6;
  uint32_t moment = 0;
};

// Prepared terms and their derivative terms (amplitudes times the speed
// ratio to the fastest constituent), with the moment of preparation.
struct FxWork {
  const FxTimeTables* tables = nullptr;
  FxTerm terms[FxAxis::kMax];
  FxTerm derivative[FxAxis::kMax];
  int32_t ratios[FxAxis::kMax] = {};
  uint32_t preparedAt = 0;
};

// false when the moment lies outside the time tables.
bool FxPrepareTerms(const FxHarmonicStation& s, FxWork* w, uint32_t t);
int32_t FxCurrentValue(const FxHarmonicStation& s, const FxTerm* terms, uint32_t t);
// Rounded height or current; false outside the tables.
bool FxHeightAt(const FxHarmonicStation& s, FxWork* w, uint32_t t, int32_t* out);
bool FxCurrentAt(const FxHarmonicStation& s, FxWork* w, uint32_t t, int32_t* out);
bool FxHeightSeries(const FxHarmonicStation& s, FxWork* w, uint32_t t0, uint32_t step,
                    int32_t count, int32_t* out);
bool FxCurrentSeries(const FxHarmonicStation& s, FxWork* w, uint32_t t0, uint32_t step,
                     int32_t count, int32_t* out);
// Kinds 0 high, 1 low, 6 none within 144000 s.
bool FxNextHighLow(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t);
bool FxPreviousHighLow(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t);
// Kinds 0/1 maximum (1 when the current was falling), 3/2 slack (3 when
// it was positive before), 8 none within 108000 s.
bool FxNextCurrentEvent(FxEvent* out, const FxHarmonicStation& s, FxWork* w, uint32_t t);
// rounded(b / (b - c) x d).
int32_t FxLinearOffset(int32_t b, int32_t c, uint32_t d);

// The zero of a curve between lo and hi (values of opposite signs), to
// within a minute: ensure(t) prepares terms near t, evaluate(t) gives the
// curve. false when a preparation fails.
template <typename Ensure, typename Evaluate>
bool FxBracketRoot(int64_t lo, int64_t hi, int32_t vlo, int32_t vhi, Ensure ensure,
                   Evaluate evaluate, int64_t* root) {
  while (hi - lo > 60) {
    uint32_t d = static_cast<uint32_t>(hi - lo);
    int64_t trial = lo + (d / 2 + 2 * uint32_t(FxLinearOffset(vlo, vhi, d))) / 3;
    if (trial <= lo || trial >= hi) trial = (lo + hi) / 2;
    if (!ensure(trial)) return false;
    int32_t v = evaluate(trial);
    if (v == 0) {
      *root = trial;
      return true;
    }
    if (FxSameSign(v, vlo)) {
      lo = trial;
      vlo = v;
    } else {
      hi = trial;
      vhi = v;
    }
  }
  *root = lo + FxLinearOffset(vlo, vhi, static_cast<uint32_t>(hi - lo));
  return true;
}
// Speed (rounded magnitude) and direction (bearing plus the angle, in
// minutes of angle; 0 for no speed) of a current from its two axes.
void FxVectorFromAxes(int32_t* direction, int32_t* speed, int32_t major, int32_t minor,
                      int32_t bearing);

// A two-axis current: major and minor axes (the minor taken at the major's
// time offset), the major axis's bearing and the bearings bounding the
// flood and ebb sectors (minutes of angle).
struct FxTwoAxisStation {
  FxHarmonicStation major, minor;
  int32_t bearing = 0;
  int32_t sectorFirst = 0, sectorSecond = 0;
};
struct FxTwoAxisWork {
  FxWork major, minor;
};
bool FxTwoAxisVector(int32_t* direction, int32_t* speed, const FxTwoAxisStation& s,
                     FxTwoAxisWork* w, uint32_t t);
bool FxTwoAxisSeries(const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t0, uint32_t step,
                     int32_t count, int32_t* directions, int32_t* speeds);
// The next or previous extreme of the speed: kind 0 maximum, 2 minimum, 8
// none (within 108000 s ahead; 144000 s back).
bool FxNextTwoAxisEvent(FxEvent* out, const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t);
bool FxPreviousTwoAxisEvent(FxEvent* out, const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t);
// 1 when the direction lies in the half of the circle around the flood
// and ebb sector bearings' middle that the station's first sector takes.
int32_t FxInSectorHalf(const FxTwoAxisStation& s, int32_t direction);
int32_t FxOutsideSpan(int32_t a, int32_t b, int32_t c);
int32_t FxWithin(int32_t a, int32_t lo, int32_t hi);
// A classified extreme after or before t with its vector: a maximum gets
// FxInSectorHalf of its direction (1 or 0); a minimum 3 when the next
// extreme's direction is in that half, else 2; 8 none.
bool FxNextTwoAxisExtreme(FxEvent* out, int32_t* direction, int32_t* speed,
                          const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t);
bool FxPreviousTwoAxisExtreme(FxEvent* out, int32_t* direction, int32_t* speed,
                              const FxTwoAxisStation& s, FxTwoAxisWork* w, uint32_t t);
