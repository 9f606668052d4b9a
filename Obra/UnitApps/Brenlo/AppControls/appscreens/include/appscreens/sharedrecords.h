// Records the screens exchange through the presentation's shared-object
// map: the alarm clock's time (id 1001) and the chosen map colour (id
// 1008). The first caller of a getter makes the record in the map (or,
// without a map, in a process-wide one). UI thread.
#pragma once

#include <cstdint>

#include "ovncontainers.h"
#include "ovnldprecords.h"

constexpr int32_t kAlarmClockRecordId = 1001;
constexpr int32_t kColourChoiceId = 1008;

class CAlarmClockRecord : public ovnCNamedObjectKey {
 public:
  CAlarmClockRecord() : ovnCNamedObjectKey(kAlarmClockRecordId, nullptr) {}
  ovnGPSTime_t time;   // hour and minute used
  int32_t status = 2;  // 2 while the screen is open, 0 after "Set"
  int32_t reserved = 0;
};

class CColourChoice : public ovnCNamedObjectKey {
 public:
  CColourChoice() : ovnCNamedObjectKey(kColourChoiceId, nullptr) {}
  int32_t position = 0;  // the chosen swatch, 0-11
};

CAlarmClockRecord* GetAlarmClockRecord(ovnCNamedObjectMap* map);
CColourChoice* GetColourChoice(ovnCNamedObjectMap* map);
