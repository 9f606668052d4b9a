// Stations described by seasonal parameters (types 32, 128, 144): four
// constituent groups whose amplitudes and phases may change month by
// month, a mean level with a spring-neap term and quarter- and
// sixth-diurnal terms from the semidiurnal resultant. The astronomical
// part of a day is built once into a day context (today and tomorrow) and
// interpolated linearly between them.
#pragma once

#include <cstdint>

#include "tides/astronomy.h"
#include "tides/harmonic.h"
#include "tides/stationdb.h"

struct SeasonalDayContext {
  uint32_t date = 0;
  float phase[4] = {}, amplitude[4] = {};
  GroupTerms today, tomorrow;
  float quarterPhase = 0, quarterCoefficient = 0, sixthPhase = 0, sixthCoefficient = 0;
  float springNeap = 0;
  float mean = 0;
};

struct SeasonalStation {
  TideStationDb* db = nullptr;
  uint16_t listFlags = 0;
  int32_t timeOffset = 0;  // seconds
  float a[12][4] = {}, b[12][4] = {};
  float c[4][12] = {};
  float p0[10] = {};
  float d[12] = {};
  float datum[4] = {};
  uint16_t referenceFlags = 0, ownFlags = 0;
  float t[8] = {};  // t1..t8, seconds
  float height[4] = {};
  float further[12] = {};
  SeasonalDayContext* context = nullptr;
};

// Reads a station's data into the database's scratch; longer data than the
// scratch holds is refused (0x1001E).
uint32_t ReadStationData(TideStationDb* db, uint16_t id, uint32_t entry, uint16_t length,
                         uint32_t* read);
uint32_t LoadSeasonalStation(SeasonalStation* s, uint16_t id, uint32_t entryOffset,
                             uint32_t referenceOffset, uint16_t* dataLength, uint16_t* flags);
uint32_t LoadSeasonalLists(SeasonalStation* s, const uint8_t* data, uint32_t length);

uint32_t CheckRequestDate(const uint32_t* request, uint32_t* date, int32_t* time, int32_t* month,
                          int32_t* day);
uint32_t BuildSeasonalDayContext(SeasonalStation* s, uint32_t date, int32_t time,
                                 SeasonalDayContext* context);
uint32_t SpringNeapLevel(int32_t base, uint32_t date, int32_t time, const float table[10],
                         float* out);
uint32_t DaysBetween(int32_t base, uint32_t date1, int32_t time1, uint32_t date2, int32_t time2,
                     int32_t* days);
uint32_t SeasonalValueAt(int32_t t, SeasonalStation* s, double* out);
uint32_t SeasonalSample(SeasonalStation* s, int32_t harmonic, uint32_t date, int32_t time,
                        PredictionSample* out);
uint32_t SeasonalSeries(SeasonalStation* s, int32_t harmonic, uint32_t date, int32_t time,
                        int32_t hours, uint16_t step, PredictionSample* out);

// ---- turning points, day events and subordinate stations ----

// Order 0: the value; order 1: the slope per second over seven minutes;
// other orders write nothing.
uint32_t SeasonalValueOrSlope(int32_t t, SeasonalStation* s, int32_t order, double* out);
// The first high (kind 0) or low (kind 1) water after t, to the minute,
// with its value. A model without any turning point ends with 0x1001D.
uint32_t FindSeasonalTurningPoint(int32_t t, SeasonalStation* s, float* value, int32_t* kind,
                                  int32_t* moment);
// The day's high and low waters in five slots (times from 00:00 of the
// date); harmonic non-zero for a station with its own model, else the
// reference's events corrected for the subordinate.
uint32_t SeasonalDayEvents(SeasonalStation* s, int32_t harmonic, uint32_t date,
                           PredictionSample out[5]);
// Engine seconds of the first three high waters of the day (own model).
uint32_t DayHighWaterTimes(SeasonalStation* s, uint32_t date, int32_t* count, int32_t moments[3]);
// The reference's turning points around the moment: event 2 is the first
// at or after it, event 1 the one before.
uint32_t BracketingTurningPoints(SeasonalStation* s, uint32_t date, int32_t time,
                                 PredictionSample* event1, PredictionSample* event2);
uint32_t ApplySubordinateCorrections(SeasonalStation* s, uint32_t date, PredictionSample out[5]);
uint32_t CompleteHeightCorrections(SeasonalStation* s, PredictionSample* sample);
uint32_t CorrectSubordinateEvent(SeasonalStation* s, uint32_t date, PredictionSample* sample);
uint32_t InterpolateTimeDifference(SeasonalStation* s, PredictionSample* sample, bool high);
uint32_t CorrectSubordinateHeight(SeasonalStation* s, uint32_t date, PredictionSample* sample);
uint32_t SubordinateSeasonalSample(SeasonalStation* s, uint32_t date, int32_t time,
                                   PredictionSample* out);
// At most (hours x 20) / step samples.
uint32_t SubordinateSeasonalSeries(SeasonalStation* s, uint32_t date, int32_t time, int32_t hours,
                                   uint16_t step, PredictionSample* out);
