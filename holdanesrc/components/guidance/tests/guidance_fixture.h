// An engine with a test component table for the guidance component: saved
// settings, a fix publisher, guidance, an owner of the sound data IDs that
// records every request, and a subscriber of guidance's publications. A
// probe on the thread's steps counts what it did, so a test can wait for
// the thread instead of for time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cetest/deviceroot.h"
#include "guidance/ovnguidancecomponent.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "ovnsavedsettingdata.h"
#include "ptpguidance/ovnpointtopointguidance.h"

namespace gtest_guidance {

constexpr double kMetresPerUnit = 1.1112;  // 1e-5 degree of latitude

struct Pt {
  int32_t lon;  // 1e-5 degree
  int32_t lat;
};

inline Pt Offset(Pt p, double north, double east) {
  const double c = std::cos(p.lat / 1e5 * M_PI / 180.0);
  return {p.lon + static_cast<int32_t>(std::lround(east / kMetresPerUnit / c)),
          p.lat + static_cast<int32_t>(std::lround(north / kMetresPerUnit))};
}
inline double Deg(int32_t units) { return (units + (units >= 0 ? 0.25 : -0.25)) / 1e5; }

inline ovnCLine* MakeLine(const std::vector<Pt>& points) {
  auto* line = new ovnCLine;
  for (const Pt& pt : points) {
    ovnCLinePoint p(static_cast<float>(Deg(pt.lat)), static_cast<float>(Deg(pt.lon)), nullptr);
    line->AddPoint(&p);
  }
  return line;
}

// Everything shared between the test and the guidance thread.
struct Shared {
  std::mutex m;
  std::condition_variable cv;
  int positions = 0;
  int modes = 0;
  int destinations = 0;
  std::vector<std::string> calls;  // "start", "stop"
  std::vector<std::pair<ovnDataID_t, std::vector<uint8_t>>> published;
  std::vector<ovnDataID_t> sounds;

  template <typename F>
  bool WaitFor(F condition) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), condition);
  }
  void Note(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> guard(m);
      change();
    }
    cv.notify_all();
  }
};
inline Shared& S() {
  static Shared shared;
  return shared;
}

// For thread state that no call reports: checks until it holds, at most
// 20 seconds.
template <typename F>
bool Eventually(F condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// Notes what the thread did after each of its steps, in its own thread:
// the guidance state after each target or stop ("guiding", "stopped"),
// the fixes handled, the mode actions and the arrivals that point-to-point
// guidance reported.
inline void InstallProbe() {
  ovnCGuidanceThread::SetStepHook([](uint32_t event, ovnCGuidanceManager* m) {
    if (event == GUID_MODE) S().Note([] { ++S().modes; });
    if (m == nullptr) return;
    if (event == GUID_WAYPOINT || event == GUID_TRIPSTATUS_STOP) {
      const char* state = m->IsGuidanceActive() ? "guiding" : "stopped";
      S().Note([state] { S().calls.push_back(state); });
    }
    if (event == GUID_PVT) {
      uint32_t published = 0;
      int32_t events = 0;
      const bool dest = m->GetGuidanceMode() == ovnGuidanceOffRoad &&
                        m->GetPublishState(&published) == 0 && m->GetGuidanceEvents(&events) == 0 &&
                        (static_cast<uint32_t>(events) & OVN_GUID_EVENT_DEST_REACHED) != 0;
      S().Note([dest] {
        ++S().positions;
        if (dest) ++S().destinations;
      });
    }
  });
}
inline void RemoveProbe() { ovnCGuidanceThread::SetStepHook(nullptr); }

inline void Collect(ovnBCComponent*, ovnBCComponent*, ovnDataID_t id, ovnCData<>* data) {
  uint8_t* form = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  std::vector<uint8_t> bytes;
  if (data->GetSerialData(&form, &length, &tag) == 0 && form != nullptr)
    bytes.assign(form, form + length);
  delete[] form;
  S().Note([&] { S().published.emplace_back(id, bytes); });
}

class Listener : public ovnBCComponent {
 public:
  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t) override { return &Collect; }
};

class FixSource : public ovnBCComponent {
 public:
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    return id == LDP_DETAILED_PVT_DATA_ID ? &m_Fix : nullptr;
  }
  void Fix(Pt p, float speed, int32_t quality = OVN_FIX_MODE_GPS) {
    ovnDetailedPVTData_t pvt;
    pvt.m_PVT.m_Position.m_dLatitude = Deg(p.lat);
    pvt.m_PVT.m_Position.m_dLongitude = Deg(p.lon);
    pvt.m_PVT.m_Position.m_nFixState = OVN_FIX_STATE_VALID;
    pvt.m_PVT.m_fSpeed = speed;
    pvt.m_nFixQuality = quality;
    Publish(pvt);
  }
  void Publish(const ovnDetailedPVTData_t& pvt) {
    m_Fix.Store(pvt);
    ovnBCComponent::Publish(LDP_DETAILED_PVT_DATA_ID);
  }

 private:
  ovnCData<ovnDetailedPVTData_t> m_Fix{LDP_DETAILED_PVT_DATA_ID};
};

// Saved settings as four-byte values.
class SettingsSource : public ovnBCComponent {
 public:
  // Every setting guidance follows has a node (with no value yet), so its
  // subscription finds the publisher.
  SettingsSource() {
    for (ovnDataID_t id :
         {SS_LANGUAGE_ID, SS_UNIT_ID, SS_UNIT_OPTION_ID, SS_REGION_ID, SS_TONE_ID, SS_UTC_OFFSET_ID,
          SS_SOUND_PRIORITY_ID, SS_TTS_STATE_ID, SS_MANDATORY_ID, SS_SPEAK_ROADNAME_ID,
          SS_SPEAK_RAMPNAME_ID, SS_OFFROAD_THRESHOLD_ID, SS_APPROACH_THRESHOLD_ID})
      m_Values.push_back(std::make_unique<CSavedSettingData>(id, 0));
  }
  ovnCData<>* GetDataPtr(ovnDataID_t id) override {
    for (auto& s : m_Values)
      if (s->GetDataID() == id) return s.get();
    return nullptr;
  }
  void Set(ovnDataID_t id, int32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    CSavedSettingData* node = static_cast<CSavedSettingData*>(GetDataPtr(id));
    if (node == nullptr) {
      m_Values.push_back(std::make_unique<CSavedSettingData>(id, 0));
      node = m_Values.back().get();
    }
    node->SetValue(bytes, 4);
    Publish(id);
  }

 private:
  std::vector<std::unique_ptr<CSavedSettingData>> m_Values;
};

// Owner of the sound data IDs: records each request; a text is taken and
// numbered 100 plus its maneuver index.
class SoundOwner : public ovnBCComponent {
 public:
  void DoAction(ovnCData<>* data) override {
    const ovnDataID_t id = data->GetDataID();
    if (id == SOUND_TEXT_DATA_ID) {
      auto* text = dynamic_cast<ovnCData<ovnSoundTextData_t>*>(data);
      ovnSoundTextData_t record;
      text->Load(record);
      texts.emplace_back(record.m_pszText ? record.m_pszText : "", record.m_nFlag);
      record.m_nResult = 0;
      record.m_nManeuverIndex = static_cast<uint16_t>(100 + record.m_nManeuverIndex);
      text->Store(record);
    }
    if (id == SOUND_PHRASE_SET_DATA_ID) {
      ovnPhraseSetData_t set;
      dynamic_cast<ovnCData<ovnPhraseSetData_t>*>(data)->Load(set);
      phraseSets.push_back(set);
    }
    S().Note([id] { S().sounds.push_back(id); });
  }
  std::vector<std::pair<std::string, uint8_t>> texts;
  std::vector<ovnPhraseSetData_t> phraseSets;
};

// The component's thread, started and idle: a test calls the spoken-output
// operations from its own thread while the guidance thread waits for events
// (no event is sent). The component's Init makes the manager.
inline ovnCGuidanceThread& Started(ovnCGuidanceComponent& component) {
  EXPECT_EQ(0, component.Init());
  return *component.GetThread();
}

class TestManager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};

}  // namespace gtest_guidance
