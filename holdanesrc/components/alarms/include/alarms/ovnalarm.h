// Alarm conditions: each kind holds its parameters, a name and a display
// text, and turns fixes and events into "raised" moments through one edge
// detector over a boolean test. The alarm list keeps the registered alarms
// in ID order and runs every test on each fix or event.
//
// Positions are kxPosition_t in 1e-5 degree, longitude first; a fix's
// degrees are rounded with ovnAlarmRound. Alarms and the list are used by
// one thread (the alarm thread); copies handed out are independent objects.
//
// Edge detector states (Transition):
//   unprimed --first value--> primed (never raises)
//   primed --value changes--> raises by mode: 1 became true, 2 became
//            false, 3 any change, other modes never
// BeginTest clears raised; a disabled alarm tests nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kx/segid.h"
#include "ovnldprecords.h"

#define OVN_ALARM_DISTANCE 1u
#define OVN_ALARM_AREA 2u
#define OVN_ALARM_SPEED 3u
#define OVN_ALARM_OFFCOURSE 4u
#define OVN_ALARM_FIX 7u
#define OVN_ALARM_ARRIVAL 8u
#define OVN_ALARM_POI 10u
#define OVN_ALARM_POI_LAST 20u
#define OVN_ALARM_RISESET 31u
#define OVN_ALARM_TIME 32u

// Event kinds.
#define OVN_ALARM_EVENT_POSITION 1u
#define OVN_ALARM_EVENT_OFFROAD 2u
#define OVN_ALARM_EVENT_PDOP 3u
#define OVN_ALARM_EVENT_VDOP 4u
#define OVN_ALARM_EVENT_FIX 5u
#define OVN_ALARM_EVENT_SPEED 6u
#define OVN_ALARM_EVENT_QUALITY 8u
#define OVN_ALARM_EVENT_SATELLITES 9u

// Rise/set variants.
#define OVN_RISESET_SUNRISE 0
#define OVN_RISESET_SUNSET 1
#define OVN_RISESET_MOONRISE 2
#define OVN_RISESET_MOONSET 3

// An event: position (kind 1, degrees), a 32-bit value (kinds 2, 5, 6) or
// a float (kinds 3, 4, 8, 9).
struct ovnAlarmEvent_t {
  uint32_t m_nKind = 0;
  double m_dLongitude = 0.0;
  double m_dLatitude = 0.0;
  int32_t m_nValue = 0;
  float m_fValue = 0.0f;
};

// Degrees to 1e-5 degree: floor(d * 100000 + 0.5), nudged by 0.1 away
// from zero, then truncated.
int32_t ovnAlarmRound(double degrees);
kxPosition_t ovnAlarmFixPosition(const ovnPVTData_t& pvt);
// Metres between two positions as the distance kinds measure them: the
// unscaled vector length L in 1e-5 degree, then L x 1.1112 (L below 38651)
// or L x 1.11 (beyond, where L x 111120 would not fit 32 bits).
uint32_t ovnAlarmMetres(const kxPosition_t& a, const kxPosition_t& b);

class ovnCAlarm {
 public:
  virtual ~ovnCAlarm() = default;
  ovnCAlarm(const ovnCAlarm&) = delete;
  ovnCAlarm& operator=(const ovnCAlarm&) = delete;

  // Nonzero when the alarm raised now.
  virtual uint8_t OnPVT(const ovnPVTData_t&) { return 0; }
  virtual uint8_t OnDetailedPVT(const ovnDetailedPVTData_t&) { return 0; }
  virtual uint8_t OnEvent(const ovnAlarmEvent_t&) { return 0; }
  virtual void UpdateText() {}
  // A new alarm of the same kind with the same kind parameters (null when
  // memory runs out).
  virtual ovnCAlarm* Clone() const = 0;
  // Copies the kind parameters; -1 (nothing copied) for another kind.
  virtual int32_t CopyFrom(const ovnCAlarm& other) = 0;

  uint8_t BeginTest();
  uint8_t Transition(uint8_t value);
  void SetEnabled(uint8_t enabled);
  // Clone plus mode, enabled, name, text and ID; evaluation state fresh.
  ovnCAlarm* Duplicate() const;
  void ResetState() { m_bCurrent = m_bPrimed = m_bRaised = m_bPrevious = 0; }

  uint32_t GetType() const { return m_nType; }
  int32_t GetMode() const { return m_nMode; }
  void SetMode(int32_t mode) { m_nMode = mode; }
  uint8_t IsEnabled() const { return m_bEnabled; }
  uint8_t IsRaised() const { return m_bRaised; }
  uint8_t IsPrimed() const { return m_bPrimed; }
  uint8_t GetCurrent() const { return m_bCurrent; }
  uint32_t GetAlarmID() const { return m_nAlarmID; }
  void SetAlarmID(uint32_t id) { m_nAlarmID = id; }
  const std::u16string& GetName() const { return m_Name; }
  void SetName(const std::u16string& name) { m_Name = name; }
  const std::u16string& GetText() const { return m_Text; }
  void SetText(const std::u16string& text) { m_Text = text; }

 protected:
  ovnCAlarm(uint32_t type, int32_t mode) : m_nType(type), m_nMode(mode) {}
  // The text from a narrow format (at most 511 characters).
  void SetTextF(const char* format, ...);

  uint32_t m_nType;
  int32_t m_nMode;
  uint8_t m_bEnabled = 1;
  uint8_t m_bCurrent = 0;
  uint8_t m_bPrimed = 0;
  uint8_t m_bRaised = 0;
  uint8_t m_bPrevious = 0;
  std::u16string m_Name;
  std::u16string m_Text;
  uint32_t m_nAlarmID = 0;
};

// Type 1: raises by distance to a position (metres, threshold signed).
class ovnCDistanceAlarm : public ovnCAlarm {
 public:
  ovnCDistanceAlarm(kxPosition_t position, int32_t threshold, int32_t mode);
  uint8_t OnPVT(const ovnPVTData_t& pvt) override;
  uint8_t OnDetailedPVT(const ovnDetailedPVTData_t& d) override { return OnPVT(d.m_PVT); }
  uint8_t OnEvent(const ovnAlarmEvent_t& e) override;
  void UpdateText() override;
  ovnCAlarm* Clone() const override;
  int32_t CopyFrom(const ovnCAlarm& other) override;

  kxPosition_t m_Position;
  int32_t m_nThreshold;

 protected:
  uint8_t TestAt(const kxPosition_t& p);
};

// Type 2: inside the box west..east, south..north (borders inside).
class ovnCAreaAlarm : public ovnCAlarm {
 public:
  ovnCAreaAlarm(int32_t west, int32_t north, int32_t east, int32_t south, int32_t mode);
  uint8_t OnPVT(const ovnPVTData_t& pvt) override;
  uint8_t OnDetailedPVT(const ovnDetailedPVTData_t& d) override { return OnPVT(d.m_PVT); }
  uint8_t OnEvent(const ovnAlarmEvent_t& e) override;
  void UpdateText() override;
  ovnCAlarm* Clone() const override;
  int32_t CopyFrom(const ovnCAlarm& other) override;

  int32_t m_nWest, m_nNorth, m_nEast, m_nSouth;

 private:
  uint8_t TestAt(const kxPosition_t& p);
};

// Type 3: the fix's speed (m/s) above the threshold; events of kind 6.
class ovnCSpeedAlarm : public ovnCAlarm {
 public:
  ovnCSpeedAlarm(int32_t threshold, int32_t mode);
  uint8_t OnPVT(const ovnPVTData_t& pvt) override;
  uint8_t OnDetailedPVT(const ovnDetailedPVTData_t& d) override { return OnPVT(d.m_PVT); }
  uint8_t OnEvent(const ovnAlarmEvent_t& e) override;
  void UpdateText() override;
  ovnCAlarm* Clone() const override;
  int32_t CopyFrom(const ovnCAlarm& other) override;

  int32_t m_nThreshold;
};

// Type 4: the off-road guidance value (events of kind 2) above the threshold.
class ovnCOffCourseAlarm : public ovnCAlarm {
 public:
  ovnCOffCourseAlarm(int32_t threshold, int32_t mode);
  uint8_t OnEvent(const ovnAlarmEvent_t& e) override;
  ovnCAlarm* Clone() const override;
  int32_t CopyFrom(const ovnCAlarm& other) override;

  int32_t m_nThreshold;
};

// Type 7: the fix state (0 none yet, 1 fix, 2 lost) above the threshold.
class ovnCFixAlarm : public ovnCAlarm {
 public:
  ovnCFixAlarm(int32_t threshold, int32_t mode);
  uint8_t OnPVT(const ovnPVTData_t& pvt) override;
  uint8_t OnDetailedPVT(const ovnDetailedPVTData_t& d) override { return OnPVT(d.m_PVT); }
  uint8_t OnEvent(const ovnAlarmEvent_t& e) override;
  ovnCAlarm* Clone() const override;
  int32_t CopyFrom(const ovnCAlarm& other) override;

  int32_t m_nThreshold;
};

// Type 8: within the threshold (metres) of a destination; the detailed
// test adds the distance covered in the lead time (seconds).
class ovnCArrivalAlarm : public ovnCDistanceAlarm {
 public:
  ovnCArrivalAlarm(kxPosition_t position, int32_t threshold, int32_t leadTime);
  uint8_t OnDetailedPVT(const ovnDetailedPVTData_t& d) override;
  void UpdateText() override;
  ovnCAlarm* Clone() const override;
  int32_t CopyFrom(const ovnCAlarm& other) override;

  int32_t m_nLeadTime;
};

// Type 31: near a sunrise, sunset, moonrise or moonset of the fix's day
// at the fix's place, in UTC. The offset (seconds) moves the event earlier
// in mode 1 and later in mode 2; the window is in minutes.
class ovnCRiseSetAlarm : public ovnCAlarm {
 public:
  ovnCRiseSetAlarm(int32_t variant, int32_t mode);
  uint8_t OnPVT(const ovnPVTData_t& pvt) override;
  uint8_t OnDetailedPVT(const ovnDetailedPVTData_t& d) override { return OnPVT(d.m_PVT); }
  ovnCAlarm* Clone() const override;
  int32_t CopyFrom(const ovnCAlarm& other) override;
  // The event time in UTC hours of the fix's day, the offset applied; -1
  // for an unknown variant.
  double EventHours(const ovnPVTData_t& pvt) const;

  double m_dLongitude = 0.0;  // reference place, kept and copied
  double m_dLatitude = 0.0;
  int32_t m_nOffset = 0;
  int32_t m_nVariant;
  int32_t m_nWindow = 0;
};

// Type 32: the fix's time of day (UTC, as the fix carries it) is within the
// set minute; fixes without a date test nothing. With mode 1 it rings
// once when that minute comes.
class ovnCTimeAlarm : public ovnCAlarm {
 public:
  ovnCTimeAlarm(uint8_t hour, uint8_t minute, int32_t mode);
  uint8_t OnPVT(const ovnPVTData_t& pvt) override;
  uint8_t OnDetailedPVT(const ovnDetailedPVTData_t& d) override { return OnPVT(d.m_PVT); }
  ovnCAlarm* Clone() const override;
  int32_t CopyFrom(const ovnCAlarm& other) override;

  uint8_t m_nHour;
  uint8_t m_nMinute;
};

// Types 1 to 4 with their defaults; null for other types.
ovnCAlarm* ovnCAlarmFactory(uint32_t type);

class ovnCAlarmList {
 public:
  ovnCAlarmList() = default;
  ovnCAlarmList(const ovnCAlarmList&) = delete;
  ovnCAlarmList& operator=(const ovnCAlarmList&) = delete;

  // Takes the alarm under the next ID; -1 (caller keeps it) for null or an
  // alarm that already has an ID.
  int32_t Add(ovnCAlarm* alarm, uint32_t* id);
  ovnCAlarm* Find(uint32_t id) const;
  int32_t Remove(uint32_t id);
  uint8_t OnPVTAll(const ovnPVTData_t& pvt);
  uint8_t OnEventAll(const ovnAlarmEvent_t& event);
  void ResetStates();
  // State filter: 1 enabled and raised, 2 enabled and not raised, 3
  // disabled, else all; type filter 0 all, else that type.
  ovnCAlarm* First(int32_t stateFilter, uint32_t typeFilter);
  ovnCAlarm* Next();
  size_t Size() const { return m_Alarms.size(); }

 private:
  bool Passes(const ovnCAlarm& a) const;
  ovnCAlarm* FromCursor();

  std::map<uint32_t, std::unique_ptr<ovnCAlarm>> m_Alarms;
  uint32_t m_nLastID = 0;
  std::map<uint32_t, std::unique_ptr<ovnCAlarm>>::iterator m_Cursor = m_Alarms.end();
  int32_t m_nStateFilter = 0;
  uint32_t m_nTypeFilter = 0;
};
