// Plain components for tables in tests, under the keys of the guidance
// component (0x03000000) and the location data provider (0x02). Each runs one
// thread that only waits for its stop event, authorises the data IDs it
// publishes and keeps per-ID consumer flags; the real components take their
// keys in the application's default table (ovndefaulttable.h).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "ovnbccomponent.h"
#include "ovncomponenttable.h"
#include "ovnsavedsettingdata.h"

// Lifecycle events of the stand-ins ("init", "suspend", "resume", "delete"),
// reported with the component's key to one process-wide observer so a
// caller can see the order in which the engine drives them. Set it while
// no component thread runs; null (the default) reports nothing.
typedef void (*ovnStandInObserver_t)(uint32_t key, const char* event);
void ovnSetStandInObserver(ovnStandInObserver_t observer);

class ovnCStandInComponent : public ovnBCComponent {
 public:
  // `group` is the event group number of its thread.
  ovnCStandInComponent(uint32_t key, int32_t group, std::vector<ovnDataID_t> published);
  ~ovnCStandInComponent() override;

  int32_t Init() override;
  int32_t OnSubscribe(ovnDataID_t id) override;
  int32_t OnUnsubscribe(ovnDataID_t id) override;
  void DoAction(ovnCData<>* data) override;
  void OnSuspend() override;

  uint32_t GetKey() const { return m_nKey; }
  // True while the ID has active consumers.
  bool HasConsumers(ovnDataID_t id);
  // Data IDs of the data objects of the requests received, in order.
  std::vector<ovnDataID_t> GetActions();
  const std::vector<ovnDataID_t>& GetPublished() const { return m_Published; }

 private:
  class Thread;
  uint32_t m_nKey;
  int32_t m_nGroup;
  std::vector<ovnDataID_t> m_Published;
  Thread* m_pThread = nullptr;
  std::mutex m_Mutex;
  std::map<ovnDataID_t, bool> m_Consumers;
  std::vector<ovnDataID_t> m_Actions;
};

// Guidance: the actions 0x03000052 to 0x03000057 reach it through the engine
// manager; the stand-in only records them.
class ovnCGuidanceStandIn : public ovnCStandInComponent {
 public:
  ovnCGuidanceStandIn();
};

// Location data provider: at start reads the last known position (saved
// setting 0x0D00004A) from the saved-settings component of the table.
class ovnCLocationStandIn : public ovnCStandInComponent {
 public:
  ovnCLocationStandIn();
  int32_t Init() override;
  // The position setting's serial form as read at start (empty when none).
  const std::vector<uint8_t>& GetStartPosition() const { return m_StartPosition; }

 private:
  std::vector<uint8_t> m_StartPosition;
};
