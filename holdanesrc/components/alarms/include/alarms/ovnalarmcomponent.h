// Alarms component (owner key 0x07): keeps the registered alarm
// conditions, tests them in its own thread on every fix, detailed fix and
// off-road guidance update, and publishes the registered alarms
// (ALARM_REGISTERED_DATA_ID) and the alarms just raised
// (ALARM_TRIGGERED_DATA_ID). Clients send ovnAlarmAction_t records to
// ALARM_DATA_ID through ovnCManager::DoAction.
//
// Threads: the consumer callback runs in each publisher's thread and
// DoAction in the caller's; both only copy (actions are queued, so actions
// sent faster than the thread takes them are all applied, in order) and
// signal the alarm thread. The alarm thread alone owns the alarm list and
// publishes, so consumers' callbacks are called from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "alarms/ovnalarm.h"
#include "kx/engineinstance.h"
#include "ovnbccomponent.h"
#include "ovnbcthread.h"
#include "ovndata.h"

#define ALARM_ACTION_ADD 1u
#define ALARM_ACTION_REMOVE 2u
#define ALARM_ACTION_TRIGGER 3u
#define ALARM_ACTION_ENABLE 4u
#define ALARM_ACTION_SET_PARAMS 5u
#define ALARM_ACTION_SET_NAME 6u
#define ALARM_ACTION_SET_TEXT 7u
#define ALARM_ACTION_PUBLISH 8u

// Alarm thread events.
#define ALARM_EXIT 0u
#define ALARM_PVT_DATA 1u
#define ALARM_DETAILED_PVT_DATA 2u
#define ALARM_DOACTION_DATA 3u
#define ALARM_ROUTELIST_DATA 4u
#define ALARM_OFFROAD_DATA 5u
#define ALARM_EVENT_COUNT 6u

#define ALARM_PRIORITY 251

// An action for the alarms component. Travels only between data objects in
// memory (no serial form). Copies are deep: the condition is duplicated.
struct ovnAlarmAction_t : public ovnSerialObject {
  ovnAlarmAction_t() = default;
  ovnAlarmAction_t(const ovnAlarmAction_t& other);
  ovnAlarmAction_t& operator=(const ovnAlarmAction_t& other);
  ~ovnAlarmAction_t() override { delete m_pAlarm; }

  int32_t Serialize(ovnCSerialStream&) const override { return -1; }
  int32_t Deserialize(ovnCSerialStream&) override { return -1; }
  // Stores a duplicate of the condition (null: none).
  void SetAlarm(const ovnCAlarm* alarm);

  uint32_t m_nAction = 0;
  int32_t m_nEnable = 1;  // action 4
  uint32_t m_nAlarmID = 0;
  ovnCAlarm* m_pAlarm = nullptr;  // owned
  std::u16string m_Name;          // action 6
  std::u16string m_Text;          // action 7
};
typedef ovnAlarmAction_t ovnAlarmCommand_t;

// Alarm ID -> owned condition, ascending. Assignment deep-copies.
struct ovnAlarmSet_t : public ovnSerialObject {
  ovnAlarmSet_t() = default;
  ovnAlarmSet_t(const ovnAlarmSet_t& other) { *this = other; }
  ovnAlarmSet_t& operator=(const ovnAlarmSet_t& other);
  ~ovnAlarmSet_t() override { Clear(); }

  int32_t Serialize(ovnCSerialStream&) const override { return -1; }
  int32_t Deserialize(ovnCSerialStream&) override { return -1; }
  void Clear();
  // Takes the condition under the ID, replacing (and deleting) any there.
  void Put(uint32_t id, ovnCAlarm* alarm);
  ovnCAlarm* Find(uint32_t id) const;
  void Erase(uint32_t id);

  std::map<uint32_t, ovnCAlarm*> m_Alarms;
};
struct ovnRegisteredAlarms_t : public ovnAlarmSet_t {};
struct ovnTriggeredAlarms_t : public ovnAlarmSet_t {};

class ovnCAlarmComponent;
class kxCDbDatabase;

// Supplies the map database handle and the place database a point-of-
// interest searcher is attached to; 0 when both were found.
typedef int32_t (*ovnPoiDatabaseLookup_t)(kxCDbHandle** handle, kxCDbDatabase** database);

class ovnCAlarmThread : public ovnBCThread {
 public:
  explicit ovnCAlarmThread(ovnCAlarmComponent* owner);
  ~ovnCAlarmThread() override;

  void Run() override;
  void OnResume() override {}
  int32_t Init() override { return 0; }
  // The maps may have changed while parked: the point-of-interest alarms
  // are attached again over the thread's new handle.
  void OnResumedOnThread() override;
  // Drops the point-of-interest alarms' searches (while parked only).
  void DetachPoiAlarms();

  // The lookup StartPoiAlarm uses (null: the engine's handle of the calling
  // thread and the place database of the loaded maps).
  static void SetPoiDatabaseLookup(ovnPoiDatabaseLookup_t lookup);

  // "Alarm: -WFE" before each wait and "Alarm: +<event>" for each event on
  // the debug port while set; off at start.
  static void SetTrace(bool on);
  static bool IsTraceOn();

 private:
  void OnPVTData();
  void OnDetailedPVTData();
  void OnOffRoadData();
  void OnActions();
  void ApplyAction(const ovnAlarmAction_t& action);
  void ProcessNewAlarm(const ovnAlarmAction_t& action);
  int32_t StartPoiAlarm(ovnCAlarm* alarm);
  void PublishTriggered();
  // Copy the registered record, change the copy, store it and publish.
  template <typename F>
  void UpdateRegistered(F change);

  ovnCAlarmComponent* m_pOwner;
  ovnPVTData_t m_PVT;
  ovnDetailedPVTData_t m_DetailedPVT;
  ovnCAlarmList* m_pList;
};

class ovnCAlarmComponent : public ovnBCComponent {
 public:
  ovnCAlarmComponent();
  ~ovnCAlarmComponent() override;

  int32_t Init() override;
  int32_t Terminate() override;
  void DoAction(ovnCData<>* data) override;
  ovnCData<>* GetDataPtr(ovnDataID_t id) override;
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &AlarmConsCallback; }
  void OnSuspend() override;

  static void AlarmConsCallback(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                                ovnCData<>* data);

 private:
  friend class ovnCAlarmThread;
  void Signal(uint32_t event, const char* failure);

  // Read by publishers' callbacks and callers' DoAction while Init and
  // Terminate change it.
  std::atomic<ovnCAlarmThread*> m_pThread{nullptr};
  std::mutex m_ActionLock;
  std::deque<ovnAlarmAction_t> m_Actions;
  ovnCData<ovnDetailedPVTData_t> m_DetailedPVT{LDP_DETAILED_PVT_DATA_ID};
  std::atomic<int32_t> m_nOffRoadValue{0};
  ovnCData<ovnPVTData_t> m_PVT{LDP_PVT_DATA_ID};
  ovnCData<ovnRegisteredAlarms_t> m_Registered{ALARM_REGISTERED_DATA_ID};
  ovnCData<ovnTriggeredAlarms_t> m_Triggered{ALARM_TRIGGERED_DATA_ID};
  std::atomic<uint8_t> m_bPVTSeen{0};
  std::atomic<uint8_t> m_bRouteListSeen{0};
  std::atomic<uint8_t> m_bDetailedPVTSeen{0};
  std::atomic<uint8_t> m_bOffRoadSeen{0};
};
