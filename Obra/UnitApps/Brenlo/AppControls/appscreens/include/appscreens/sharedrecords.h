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
  int32_t status = 2;  // 2 while editing, 0 set (with its offset), 1 switched off
  int32_t reserved = 0;
  // The alarm switch and offset pages' part: the link "On" follows (101
  // the alarm clock, 102 the offset page), the alarm (0 alarm clock, 1
  // sunrise, 2 sunset), its offset (byte 0 on, bytes 2-3 signed minutes,
  // negative before the event) and the offset page's title.
  int32_t onLink = 0;
  int32_t kind = 0;
  uint8_t offset[4] = {};
  const char16_t* title = nullptr;
};

class CColourChoice : public ovnCNamedObjectKey {
 public:
  CColourChoice() : ovnCNamedObjectKey(kColourChoiceId, nullptr) {}
  int32_t position = 0;  // the chosen swatch, 0-11
};

CAlarmClockRecord* GetAlarmClockRecord(ovnCNamedObjectMap* map);
CColourChoice* GetColourChoice(ovnCNamedObjectMap* map);
