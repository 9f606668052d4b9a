// Per-kind prediction requests: a station by number (or name) and a date
// become a tide height, a run of heights, the day's high and low waters, or
// the same for tidal currents. Each request loads the station's constants
// into records of its own and discards them at its end. Current results
// get the database's bearing offset and non-negative speeds (series and
// day). Used from one thread.
#pragma once

#include <cstdint>

#include "tides/harmonic.h"
#include "tides/stationdb.h"

struct CurrentEvent {
  uint8_t kind = 8;    // 0 max flood, 1 max ebb, 2/3 slack before flood/ebb, 4/5 samples, 8 none
  int32_t moment = 0;  // PackedTime
  float direction = -1;
  float speed = 0;
};

// One-axis harmonic currents.
uint32_t CurrentAtTime(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                       CurrentEvent* out);
uint32_t CurrentSeries(HarmonicWorkspace* w, int32_t harmonic, uint32_t date, int32_t time,
                       int32_t hours, int16_t step, CurrentEvent* out);
uint32_t CurrentDayEvents(HarmonicWorkspace* w, int32_t harmonic, uint32_t date,
                          CurrentEvent out[11]);
uint32_t ApplyCurrentEventOffsets(HarmonicWorkspace* w, uint32_t date, CurrentEvent slots[11]);

// Two-axis harmonic currents (axis bits 8: north and east axes; 12: the
// major axis along the flood direction W).
uint32_t NormalizedAxisValueAt(HarmonicWorkspace* w, int32_t t, int32_t axis, double* out);
uint32_t TwoAxisCurrentAt(HarmonicWorkspace* w, uint32_t axes, int32_t t, CurrentEvent* out);
uint32_t TwoAxisCurrentSeries(HarmonicWorkspace* w, uint32_t axes, uint32_t date, int32_t time,
                              int32_t hours, int16_t step, CurrentEvent* out);
// 0.8 x the smaller of the mean flood and mean ebb speeds over 12 hours
// (the mean of the kind present when all samples are of one kind).
uint32_t SlackThreshold(HarmonicWorkspace* w, uint32_t axes, int32_t t, double* out);
// The next maximum (kind 0 flood, 1 ebb) or slack candidate (7) of the
// speed from t, at most a day ahead; its moment a PackedTime from 00:00 of
// the date, *reached the engine seconds where the search stopped.
uint32_t FindNextCurrentEvent(HarmonicWorkspace* w, uint32_t axes, double threshold, uint32_t date,
                              int32_t t, CurrentEvent* out, int32_t* reached);
// n events from the moment less lead seconds, same-kind events merged and
// slacks labelled (2 before flood, 3 before ebb). Eleven events without a
// lead are a day's: events of other days become kind 8.
uint32_t FindCurrentEvents(HarmonicWorkspace* w, uint32_t axes, uint32_t date, int32_t time,
                           int16_t n, int16_t lead, CurrentEvent* out);
// The reference's maximum flood and ebb speeds among four events, the
// next event after t and the slack time offset in force.
uint32_t SelectReferenceExtremes(HarmonicWorkspace* w, uint32_t date, int32_t t,
                                 const CurrentEvent events[4]);
// The subordinate's direction between its flood f and ebb g for the
// reference's direction d between the reference's flood w and ebb z.
float MapCurrentDirection(float w, float z, float f, float g, float d);
// A subordinate of a two-axis current: the reference's current at a moment
// shifted by offsets interpolated between slack and maxima, scaled by the
// ratios and turned between the two stations' flood and ebb directions.
uint32_t SubordinateTwoAxisCurrentAt(HarmonicWorkspace* w, uint32_t axes, int32_t t,
                                     CurrentEvent* out);
uint32_t SubordinateTwoAxisAtTime(HarmonicWorkspace* w, uint32_t axes, uint32_t date, int32_t time,
                                  CurrentEvent* out);
// At most (hours x 20) / step samples.
uint32_t SubordinateTwoAxisSeries(HarmonicWorkspace* w, uint32_t axes, uint32_t date, int32_t time,
                                  int32_t hours, int16_t step, CurrentEvent* out);
// Series and day events of a harmonic current by its axis bits.
uint32_t CurrentSeriesByAxes(HarmonicWorkspace* w, bool reference, uint32_t axes, uint32_t date,
                             int32_t time, int32_t hours, int16_t step, CurrentEvent* out);
uint32_t CurrentEventsByAxes(HarmonicWorkspace* w, bool reference, uint32_t axes, uint32_t date,
                             CurrentEvent out[11]);

uint32_t PredictTideAt(TideStationDb* db, int32_t station, uint32_t date, int32_t time,
                       PredictionSample* out);
uint32_t PredictTideSeries(TideStationDb* db, int32_t station, uint32_t date, int32_t time,
                           int32_t hours, uint16_t step, PredictionSample* out);
uint32_t PredictTideDay(TideStationDb* db, int32_t station, uint32_t date, PredictionSample out[5]);
uint32_t PredictCurrentAt(TideStationDb* db, int32_t station, uint32_t date, int32_t time,
                          CurrentEvent* out);
uint32_t PredictCurrentSeries(TideStationDb* db, int32_t station, uint32_t date, int32_t time,
                              int32_t hours, uint16_t step, CurrentEvent* out);
uint32_t PredictCurrentDay(TideStationDb* db, int32_t station, uint32_t date, CurrentEvent out[11]);

uint32_t PredictTideAtByName(TideStationDb* db, const char* name, uint32_t date, int32_t time,
                             PredictionSample* out);
uint32_t PredictTideSeriesByName(TideStationDb* db, const char* name, uint32_t date, int32_t time,
                                 int32_t hours, uint16_t step, PredictionSample* out);
uint32_t PredictTideDayByName(TideStationDb* db, const char* name, uint32_t date,
                              PredictionSample out[5]);
uint32_t PredictCurrentAtByName(TideStationDb* db, const char* name, uint32_t date, int32_t time,
                                CurrentEvent* out);
uint32_t PredictCurrentSeriesByName(TideStationDb* db, const char* name, uint32_t date,
                                    int32_t time, int32_t hours, uint16_t step, CurrentEvent* out);
uint32_t PredictCurrentDayByName(TideStationDb* db, const char* name, uint32_t date,
                                 CurrentEvent out[11]);

// The kind of the last lunar phase before the moment.
uint32_t LunarPhaseKindAt(int32_t timeBase, uint32_t date, int32_t time, int32_t* kind);
