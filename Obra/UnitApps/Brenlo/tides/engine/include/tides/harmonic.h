// Harmonic tide stations: constants loading, the normalised harmonic sum
// with its derivatives and the smooth blend across New Year, the search
// for turning points and level crossings, and the tide predictions of
// harmonic and subordinate stations (height, series, the day's high and
// low waters). Moments are engine seconds; heights metres. The harmonic
// method follows P. Schureman, Manual of Harmonic Analysis and Prediction
// of Tides, US Coast and Geodetic Survey SP 98 (1958); node factors and
// equilibrium arguments come from the station file's constituent table.
#pragma once

#include <cstdint>

#include "tides/stationdb.h"
#include "tides/tidetime.h"

struct PredictionSample {
  uint8_t kind = 6;  // 0 high, 1 low, 2 value >= 0, 3 value < 0, 6 none
  int32_t moment = 0;
  float value = 0;
};

struct HarmonicWorkspace {
  TideStationDb* db = nullptr;
  int32_t mode = 0;  // 0 tides, 1 currents
  int32_t harmonicZone = 0;
  int32_t localZone = 0;
  int32_t timeBase = 0;
  float mean = 0, minorMean = 0;
  float t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  float ratio1 = 0, ratio2 = 0, add1 = 0, add2 = 0;
  float valueA = 0, valueB = 0, direction1 = 0, direction2 = 0;
  float datum[4] = {};
  int32_t squareLaw = 0;
  double bound = 0, minorBound = 0;
  double normalised[StationConstituents::kMax] = {};
  double minorNormalised[StationConstituents::kMax] = {};
  // constants year and year cache
  int32_t constantsYear = 0;
  int32_t yearStart = 0;
  bool cacheValid = false;
  int32_t cacheYear = -1, cacheStart = -1, cacheNext = -1;
  // search
  bool boundsReady = false;
  double derivativeBound[4] = {};
  bool turnCacheReady = false;
  int32_t turnCacheMoment = -1, turnCachePoint = 0;
  bool lastMaximum = false;
  double crossingLevel = 0;
  int32_t crossingSwitch = 0;
  // long-period level and the subordinate method's references
  bool longPeriodReady = false;
  double longPeriod = 0;
  bool subordinateReady = false;
  double slowLevel = 0;
  int32_t lowMoment = 0, highMoment = 0;
  double lowValue = 0, highValue = 0;
  // a two-axis subordinate current's reference extremes
  float maxFlood = 0, maxEbb = 0;  // the ebb stored negated
  int32_t nextEvent = 0, lastExtreme = 0;
  float slackOffset = 0;
};

HarmonicWorkspace* ResetHarmonicWorkspace(HarmonicWorkspace* w, int32_t mode, TideStationDb* db);

// ---- loading ----
uint32_t LoadConstituentHeader(TideStationDb* db);
uint32_t LoadConstituentYear(HarmonicWorkspace* w);
// A harmonic tide station, or a subordinate and then its reference; flags
// and dataLength describe the station loaded last.
uint32_t LoadHarmonicTide(HarmonicWorkspace* w, uint16_t id, uint32_t entryOffset,
                          uint32_t referenceOffset, uint16_t* dataLength, uint16_t* flags);

// A harmonic current (one or two axes), or a subordinate current's offsets
// and then its reference.
uint32_t LoadHarmonicCurrent(HarmonicWorkspace* w, uint16_t id, uint32_t entryOffset,
                             uint16_t blobWord, uint32_t referenceOffset, uint16_t* dataLength,
                             uint16_t* flags);
uint32_t LoadSubordinateCurrentOffsets(HarmonicWorkspace* w, uint16_t id, uint32_t entryOffset);

// ---- evaluation ----
uint32_t SetConstantsYear(HarmonicWorkspace* w, int32_t year);
uint32_t AmplitudeBound(HarmonicWorkspace* w, int32_t axis);
uint32_t NormalizeAmplitudes(HarmonicWorkspace* w, int32_t axis);
double HarmonicDerivative(HarmonicWorkspace* w, int32_t t, int32_t k);
double AxisHarmonicValue(HarmonicWorkspace* w, int32_t t, int32_t axis);
double YearBlendWeight(double x, int32_t order);
uint32_t BlendedHarmonicDerivative(HarmonicWorkspace* w, int32_t t, int32_t n, int32_t year,
                                   double x, double* out);
uint32_t NormalizedDerivativeAt(HarmonicWorkspace* w, int32_t t, int32_t k, double* out);
double ScaleNormalized(int32_t squareLaw, double bound, double v);
uint32_t HarmonicValueAt(HarmonicWorkspace* w, int32_t t, int32_t k, double* out);
uint32_t HarmonicHeightAt(HarmonicWorkspace* w, int32_t t, double* out);
uint32_t NormalizedHeightAt(HarmonicWorkspace* w, int32_t t, double* out);
uint32_t ValueAboveLevel(HarmonicWorkspace* w, int32_t t, int32_t k, double* out);
uint32_t LongPeriodLevel(HarmonicWorkspace* w, int32_t t, double* out);

// ---- search ----
uint32_t DerivativeBound(HarmonicWorkspace* w, int32_t k, double* out);
uint32_t FindNextTurningPoint(HarmonicWorkspace* w, int32_t t, bool* maximum, int32_t* moment);
uint32_t FindLevelCrossing(HarmonicWorkspace* w, int32_t a, int32_t b, bool* rising,
                           int32_t* moment);
uint32_t NextTurningPoint(HarmonicWorkspace* w, int32_t* moment, int32_t* kind);
uint32_t NextTurningPointOrCrossing(HarmonicWorkspace* w, int32_t* moment, int32_t* kind);

// ---- predictions ----

// Walks a series: (hours x 20) / step samples from engine seconds t, step x
// 180 s apart, calling sample(index, t, running PackedTime from `time`, not
// wrapped at 24:00) until one fails.
template <typename Sample>
uint32_t WalkSeries(int32_t t, int32_t time, int32_t hours, int16_t step, Sample sample) {
  if (step <= 0) return 0x80000000u;
  int32_t d = step * 180, e = SecondsToPackedTime(d), count = (hours * 20) / step;
  for (int32_t i = 0, running = time; i < count; ++i, t += d) {
    uint32_t s = sample(i, t, running);
    if (s != 0x80000000u) return s;
    running = AddPackedTimes(running, e);
  }
  return 0x80000000u;
}
uint32_t RequestYear(uint32_t date, int32_t* year);
uint32_t SubordinateValueAt(HarmonicWorkspace* w, int32_t t, double* out);
uint32_t TideHeightAtTime(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                          PredictionSample* sample);
uint32_t TideHeightSeries(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                          int32_t hours, int16_t step, PredictionSample* out);
uint32_t TideDayEvents(HarmonicWorkspace* w, int32_t harmonic, uint32_t date,
                       PredictionSample out[5]);
