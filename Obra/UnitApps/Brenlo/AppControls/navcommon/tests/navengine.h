// An engine started for a test with the real saved-settings component on
// a settings file under a temporary device root, and optionally a
// location data provider stand-in that publishes positions and records
// the requests it is sent. Stores reach the settings on the component's
// thread, so readers wait for them (bounded).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "cetest/deviceroot.h"
#include "ldp/ovnldpdata.h"
#include "ovnldprecords.h"
#include "ovnmanager.h"
#include "ovnsavedsettings.h"

namespace navtest {

inline bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// Publishes 0x02000002 on request (in the calling thread, as a provider's
// own thread would) and keeps every DoAction's data ID and, for the set
// position request, its record.
class FakeProvider : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    if (id == LDP_DETAILED_PVT_DATA_ID) return &m_detailed;
    return id == LDP_POSITION_DATA_ID ? &m_position : nullptr;
  }
  // A valid fix as the detailed record the alarm glue follows.
  void PublishFix(double lon, double lat) {
    m_detailed.Store(DetailedFix(lon, lat));
    ovnBCComponent::Publish(LDP_DETAILED_PVT_DATA_ID);
  }
  static ovnDetailedPVTData_t DetailedFix(double lon, double lat) {
    ovnDetailedPVTData_t d;
    d.m_PVT.m_Position.m_dLongitude = lon;
    d.m_PVT.m_Position.m_dLatitude = lat;
    d.m_PVT.m_Position.m_nFixState = 1;
    return d;
  }
  void Publish(double lon, double lat, double alt, int32_t state) {
    ovnPositionData_t p;
    p.m_dLongitude = lon;
    p.m_dLatitude = lat;
    p.m_dAltitude = alt;
    p.m_nFixState = state;
    m_position.Store(p);
    ovnBCComponent::Publish(LDP_POSITION_DATA_ID);
  }
  void DoAction(ovnCData<>* data) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_actions.push_back(data->GetDataID());
    if (auto* r = dynamic_cast<ovnCData<ovnLdpRequest_t>*>(data)) {
      ovnLdpRequest_t request;
      r->Load(request);
      m_requests.push_back(request);
    }
  }
  std::vector<ovnLdpRequest_t> Requests() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
  }
  std::vector<ovnDataID_t> Actions() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_actions;
  }

 private:
  ovnCData<ovnPositionData_t> m_position{LDP_POSITION_DATA_ID};
  ovnCData<ovnDetailedPVTData_t> m_detailed{LDP_DETAILED_PVT_DATA_ID};
  std::mutex m_mutex;
  std::vector<ovnDataID_t> m_actions;
  std::vector<ovnLdpRequest_t> m_requests;
};

// The saved-settings component with a journal of the store requests it
// is handed (data ID, write mode, value), in order.
struct StoreRequest {
  ovnDataID_t id;
  uint32_t writeMode;
  std::vector<uint8_t> value;
};
class JournalledSettings : public ovnCSavedSettings {
 public:
  using ovnCSavedSettings::ovnCSavedSettings;
  void DoAction(ovnCData<>* data) override {
    if (auto* s = dynamic_cast<CSavedSettingData*>(data)) {
      ovnDataBlob v;
      s->GetValue(v);
      std::lock_guard<std::mutex> guard(m_mutex);
      m_stores.push_back({s->GetDataID(), s->GetWriteMode(),
                          v.m_pValue ? std::vector<uint8_t>(v.m_pValue, v.m_pValue + v.m_nLength)
                                     : std::vector<uint8_t>{}});
    }
    ovnCSavedSettings::DoAction(data);
  }
  std::vector<StoreRequest> Stores() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stores;
  }

 private:
  std::mutex m_mutex;
  std::vector<StoreRequest> m_stores;
};

class Engine {
 public:
  // With a provider or without, and further components (taken); the
  // settings file stays across restarts within one device root.
  void Start(bool withProvider, std::initializer_list<ovnComponentEntry_t> more = {}) {
    CreateDirectoryW(u"\\HDD", nullptr);
    CreateDirectoryW(u"\\HDD\\USER", nullptr);
    m_settings = new JournalledSettings(u"\\HDD\\USER\\navsettings.dat");
    int n = 0;
    m_table[n++] = {OVN_OWNER_SAVED_SETTINGS, m_settings};
    m_provider = nullptr;
    if (withProvider) {
      m_provider = new FakeProvider();
      m_table[n++] = {OVN_OWNER_LDP, m_provider};
    }
    for (const ovnComponentEntry_t& e : more)
      if (n + 1 < kTableSize) m_table[n++] = e;
    m_table[n] = {0, nullptr};
    g_pComponentTable = m_table;
    ASSERT_EQ(ovnCManager::Initialize(&m_manager, nullptr), 0);
  }
  void Stop() {
    if (!ovnCManager::IsInitialized()) return;
    ovnCManager::Terminate(&m_manager);
    g_pComponentTable = nullptr;
    m_provider = nullptr;
    m_settings = nullptr;
  }
  ~Engine() { Stop(); }
  FakeProvider* Provider() const { return m_provider; }
  JournalledSettings* Settings() const { return m_settings; }

 private:
  class Manager : public ovnCManager {
   public:
    int32_t InitPlatform(const WCHAR*) override { return 0; }
    int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
    int32_t TerminatePlatform() override { return 0; }
    int32_t Configuration() override { return 0; }
  };
  Manager m_manager;
  static constexpr int kTableSize = 6;
  ovnComponentEntry_t m_table[kTableSize] = {};
  JournalledSettings* m_settings = nullptr;
  FakeProvider* m_provider = nullptr;
};

}  // namespace navtest
