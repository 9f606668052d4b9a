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
