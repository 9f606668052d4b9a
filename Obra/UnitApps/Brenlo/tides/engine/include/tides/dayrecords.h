// Day records: a tide or current day in the form a graph needs (values
// every 15 minutes over two days, the day's extremes, highs, lows and
// slacks), filled through the prediction requests or, for tides, by the
// compact predictor: ten harmonic constants per station, species summed
// at 00:00 and 24:00 of a day and interpolated between, with tide
// coefficients from the built-in reference station "COEFFICIENT".
#pragma once

#include <cstdint>

#include "tides/stationdb.h"

// 94 bytes little-endian: name (51), coefficient flag, mean level Z0
// (cm), amplitudes (mm) and phases (degrees) of Sa, Q1, O1, K1, N2, M2,
// S2, MN4, M4, MS4.
struct CompactTideStation {
  char name[51] = {};
  uint8_t coefficientFlag = 0;
  int16_t meanLevel = 0;
  int16_t amplitude[10] = {};
  int16_t phase[10] = {};
};
enum CompactConstituent : int32_t { kSa, kQ1, kO1, kK1, kN2, kM2, kS2, kMN4, kM4, kMS4 };

// Reads the 94-byte form; false when fewer bytes are given.
bool ReadCompactTideStation(const uint8_t* bytes, uint32_t length, CompactTideStation* out);
const CompactTideStation& CoefficientStation();

struct TideDayEntry {
  float height = 0;  // metres
  int16_t hour = 0, minute = 0, reserved = 0;
  uint8_t valid = 0;
};
struct TideCoefficient {
  int16_t coefficient = 0;
  int8_t trend = 0;  // +1 rising, -1 falling, 0 as the previous high's
};
struct SpeciesSet {
  double amplitude[5] = {}, phase[5] = {};  // amplitude mm, phase radians
};

struct TideDayRecord {
  explicit TideDayRecord(bool arrays) : hasArrays(arrays) {}
  const bool hasArrays;
  TideDayEntry high[2], low[2];
  TideCoefficient coefficient[2];
  int16_t heights[192] = {};  // mm, every 15 minutes from 00:00 over two days
  int16_t maximum = -1000, minimum = 1000;
  char name[52] = {};
  const CompactTideStation* station = nullptr;
  int32_t stationNumber = -1;
  uint8_t turningPoints = 0;  // two highs or lows in the day, or more turns than kept
  uint8_t computed[2] = {};
  uint8_t coefficientStation = 0;
  SpeciesSet today, rates;
  float cachedHeight = 0;
  int32_t cachedHour = -1, cachedMinute = -1;
  int32_t cachedDay = -1, cachedMonth = 0, cachedYear = 0;
};

struct CurrentDayMaximum {
  float speed = 0;
  int16_t hour = 0, minute = 0, reserved = 0, direction = 0;
  uint8_t used = 0;
};
struct CurrentDaySlack {
  int16_t hour = 0, minute = 0;
  uint8_t used = 0;
};
struct CurrentDayRecord {
  int16_t speeds[192] = {};      // hundredths, negative on the ebb
  int16_t directions[192] = {};  // whole degrees
  int16_t maximum = -1000, minimum = 1000;
  CurrentDayMaximum flood[2], ebb[2];
  CurrentDaySlack beforeFlood[2], beforeEbb[2];
};
void ResetCurrentDayRecord(CurrentDayRecord* record);

void ResetTideDayRecord(TideDayRecord* record);
// The species sums at 00:00 (hour 0) or 24:00 (hour 24) of a day; days
// past the month's end or 0 count on from or back into the neighbours.
void SpeciesTerms(const CompactTideStation& station, int32_t year, int32_t month, int32_t day,
                  int32_t hour, SpeciesSet* out);
// Turns tomorrow's terms into the day's changes.
void SpeciesRates(const SpeciesSet& today, SpeciesSet* tomorrow);
// mm at t days from 00:00.
double CompactHeight(float t, const SpeciesSet& today, const SpeciesSet& rates);
int16_t RefineExtreme(const TideDayRecord& record, int32_t high, int32_t* minute);
void ComputeCompactDay(TideDayRecord* record, int32_t day, int32_t month, int32_t year);
// Metres at the moment; 100.0 without a station.
float CompactHeightAt(TideDayRecord* record, int32_t day, int32_t month, int32_t year, int32_t hour,
                      int32_t minute, int32_t second);

// Fills through the requests: 0 success, 1 failure. Events go to the first
// free of their two entries (reset the record first); a third is dropped.
int32_t FillTideSeries(TideDayRecord* record, TideStationDb* db, int32_t station, uint32_t date);
float TideHeightAt(TideStationDb* db, int32_t station, uint32_t date, int32_t time);
int32_t FillTideEvents(TideDayRecord* record, TideStationDb* db, int32_t station, uint32_t date);
int32_t FillCurrentEvents(CurrentDayRecord* record, TideStationDb* db, int32_t station,
                          uint32_t date);
int32_t FillCurrentSeries(CurrentDayRecord* record, TideStationDb* db, int32_t station,
                          uint32_t date);
