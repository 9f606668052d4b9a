// Tabulated currents (station type 32): thirteen hourly entries, from six
// hours before to six hours after high water at a seasonal reference port,
// each a direction with a spring and a neap rate. Rates are weighed by the
// moon's phase; the entries are placed around the reference's high waters.
// The table's station value is the time base (seconds) of every local date
// and time here.
#pragma once

#include <cstdint>

#include "tides/requests.h"
#include "tides/seasonal.h"

struct StreamHourEntry {
  float hour = 0;
  float direction = 0;  // degrees
  float spring = 0;     // rate 1
  float value2 = 0;
  float neap = 0;  // rate 2
};

struct StreamTable {
  TideStationDb* db = nullptr;
  int16_t stationValue = 0;
  StreamHourEntry entry[13];  // hour offsets -6..+6
};

// An hourly record: its kind holds the hour offset until classified.
struct StreamHour {
  int32_t kind = 0;
  int32_t moment = 0;  // PackedTime
  float direction = 0;
  float rate = 0;
};

uint32_t LoadStreamTable(SeasonalStation* reference, StreamTable* table, uint16_t id,
                         uint32_t entryOffset, uint16_t blobWord, uint32_t referenceOffset,
                         uint16_t* dataLength, uint16_t* flags);
// 0x10010017 a negative direction; 0x10010021 all spring rates equal.
uint32_t CheckStreamTable(const StreamTable* table);
// The kind of the next lunar phase and b / (b + a), a the days since the
// previous phase and b the days to the next.
uint32_t SpringNeapFraction(const StreamTable* table, uint32_t date, int32_t time, int32_t* kind,
                            float* fraction);
uint32_t StreamHourlyRate(const StreamTable* table, int32_t hour, int32_t kind, float fraction,
                          StreamHour* out);
// The first minimum, the following maximum, minimum and maximum of the
// thirteen hourly rates (hour offsets); 0x1001001F when two coincide.
uint32_t FindStreamTurningHours(const StreamTable* table, int32_t kind, float fraction, int32_t* m1,
                                int32_t* x1, int32_t* m2, int32_t* x2);
uint32_t ClassifyStreamHour(StreamHour* record, StreamHour* previous, int32_t m1, int32_t x1,
                            int32_t m2, int32_t x2);
// Moves the moment back k days (forward for negative k).
uint32_t ShiftDate(int32_t timeBase, uint32_t* date, int32_t* time, int32_t k);

uint32_t StreamCurrentAt(SeasonalStation* reference, const StreamTable* table, uint32_t date,
                         int32_t time, CurrentEvent* out);
uint32_t StreamCurrentEvents(SeasonalStation* reference, const StreamTable* table, uint32_t date,
                             CurrentEvent out[11]);
// (hours x 3600) / (step x 180) samples.
uint32_t StreamCurrentSeries(SeasonalStation* reference, const StreamTable* table, uint32_t date,
                             int32_t time, int32_t hours, uint16_t step, CurrentEvent* out);
