// Shell support calls: requests to the shell while one runs, else over the
// platform's own devices.
#include "deckapp/deckapp.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <mutex>

#include "ce/bytes.h"
#include "ce/mmsystem.h"
#include "ce/module.h"
#include "deckapp/slots.h"

namespace BrenloShell {

namespace {
std::mutex g_lock;
bool g_haveVersion = false;
SHVersion g_version{};
NoShellState g_state;
std::vector<DeckappCall> g_calls;
std::vector<SHAlarms> g_alarms;

// A zone display name "(GMT+01:00) Benelux, ..." as the record's two texts:
// the places after the bracket, then the bracket; a name without one is
// the first text whole.
void PutZoneTexts(const std::u16string& name, uint8_t* record) {
  const size_t close = name.find(u')');
  std::u16string places = name, offset;
  if (close != std::u16string::npos) {
    offset = name.substr(0, close + 1);
    places = name.substr(std::min(name.size(), close + 2));
  }
  auto put = [&](const std::u16string& text, size_t at) {
    const size_t n = std::min(text.size(), kZoneTextUnits - 1);
    for (size_t i = 0; i < n; ++i) ce::put_le16(record + at + 2 * i, text[i]);
  };
  put(places, kZoneText1);
  put(offset, kZoneText2);
}

class KeptTimeZone : public CTimeZone {
 public:
  bool Fill(uint8_t* record, size_t size) override {
    if (record == nullptr || size < kRecordSize) return false;
    std::memset(record, 0, kRecordSize);
    std::lock_guard<std::mutex> g(g_lock);
    ce::put_le32(record + kRecordSize - 4, g_state.timeZone);
    return true;
  }
  bool Next(uint8_t* record, size_t size) override {
    if (record == nullptr || size < kRecordSize) return false;
    // A name the library lacks ends the walk: the zones are consecutive.
    WCHAR text[kZoneTextUnits] = {};
    HMODULE names = ZoneNames();
    if (names == nullptr || m_next >= kZoneCount ||
        LoadStringW(names, kFirstZoneId + m_next, text, kZoneTextUnits) <= 0)
      return false;
    std::memset(record, 0, kRecordSize);
    PutZoneTexts(text, record);
    ce::put_le32(record + kZoneId, kFirstZoneId + m_next);
    ++m_next;
    return true;
  }

 private:
  // Loaded on the first walk and kept: each settings page walks the zones
  // again.
  static HMODULE ZoneNames() {
    static const HMODULE library = LoadLibraryW(u"DecklangEng.dll");
    return library;
  }
  uint32_t m_next = 0;
};
}  // namespace

void SetShellNmeaOutputMode(uint32_t mode) {
  std::lock_guard<std::mutex> g(g_lock);
  g_state.options.fields[16] = mode;
}

int32_t ovnSHOptions(SHOptions& options) {
  std::lock_guard<std::mutex> g(g_lock);
  g_calls.push_back({DeckappCall::kOptions, options, 0, 0, 0});
  const uint32_t mask = options.fields[kOptionsMask];
  SHOptions& kept = g_state.options;
  auto take = [&](uint32_t bit, int field) {
    if (mask & bit) kept.fields[field - 1] = options.fields[field - 1];
  };
  take(kOptWord1, 3);
  take(kOptWord2, 5);
  take(kOptWord3, 8);
  take(kOptWord4, 9);
  take(kOptWord5, 10);
  take(kOptFlag, 11);
  take(kOptLanguage, 12);
  take(kOptTimeZone, 13);
  take(kOptFields67, 6);
  take(kOptFields67, 7);
  if (mask & kOptTimeZone) g_state.timeZone = options.fields[12];
  if (mask & kOptNmeaMode) options.fields[16] = kept.fields[16];
  // A full apply carries the brightness bit with 0: the level stays as
  // ovnSHBrightness set it.
  if ((mask & kOptBrightness) && options.fields[3] != 0) {
    kept.fields[3] = options.fields[3];
    g_state.brightness = static_cast<int32_t>(options.fields[3]);
  }
  return 0;
}

int32_t ovnSHBrightness(DWORD processId, int32_t mode, int32_t level) {
  std::lock_guard<std::mutex> g(g_lock);
  SHOptions none;
  g_calls.push_back({DeckappCall::kBrightness, none, processId, mode, level});
  if (mode != 0 || level < 0 || level > 100) return -1;
  g_state.brightness = level;
  return 0;
}

// The reading form: mode 2 reads the level, mode 0 sets it (capped at 100).
int32_t ovnSHBrightness(DWORD processId, int32_t mode, DWORD* value) {
  if (mode == kBrightnessScreen) {
    // Request 6 in mode 1: the shell shows its volume and brightness screen
    // for the caller and answers once it closes.
    if (!ovnSHShellRunning()) return -1;
    uint8_t r[kDeckappRecordSize] = {};
    ce::put_le32(r, 6);
    ce::put_le32(r + 4, processId);
    ce::put_le32(r + 12, static_cast<uint32_t>(mode));
    return ovnSHRequest(r) == 0 ? 0 : -1;
  }
  if (value == nullptr || (mode != kVolumeGet && mode != kVolumeSet)) return -1;
  std::lock_guard<std::mutex> g(g_lock);
  if (mode == kVolumeGet)
    *value = static_cast<DWORD>(g_state.brightness);
  else
    g_state.brightness = static_cast<int32_t>(*value > 100 ? 100 : *value);
  return 0;
}

CTimeZone* CTimeZoneFactory::GetObjectW() { return new KeptTimeZone; }
void CTimeZoneFactory::ReleaseObject(CTimeZone* zone) { delete zone; }

NoShellState ReadNoShellState() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_state;
}

std::vector<DeckappCall> RecordedDeckappCalls() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_calls;
}

void ResetNoShellState(uint32_t timeZone) {
  std::lock_guard<std::mutex> g(g_lock);
  g_state = NoShellState();
  g_state.timeZone = timeZone;
  g_calls.clear();
  g_alarms.clear();
}

int32_t ovnSHAlarms(const SHAlarms& alarms) {
  std::lock_guard<std::mutex> g(g_lock);
  g_alarms.push_back(alarms);
  return 0;
}

std::vector<ShowScreenCall> g_showScreens;

int32_t ovnSHShowScreen(DWORD processId, int32_t screen) {
  if (screen < 0 || screen > 6) return -1;
  {
    std::lock_guard<std::mutex> g(g_lock);
    g_showScreens.push_back({processId, screen});
  }
  if (ovnSHShellRunning()) {
    // Request 9: process id, screen code.
    uint8_t r[kDeckappRecordSize] = {};
    ce::put_le32(r, 9);
    ce::put_le32(r + 4, processId);
    ce::put_le32(r + 8, static_cast<uint32_t>(screen));
    const uint32_t result = ovnSHRequest(r);
    if (result != kDeckappNoShell) return result == 0 ? 0 : -1;
  }
  return 0;
}

std::vector<ShowScreenCall> RecordedShowScreenCalls() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_showScreens;
}

void ForgetShowScreenCalls() {
  std::lock_guard<std::mutex> g(g_lock);
  g_showScreens.clear();
}

std::vector<SHAlarms> RecordedAlarmsCalls() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_alarms;
}

int32_t ovnSHVolume(DWORD processId, int32_t mode, DWORD* value) {
  if (value == nullptr) return -1;
  if (ovnSHShellRunning()) {
    // Request 7: process id, level, mode; the shell answers in percent.
    uint8_t r[kDeckappRecordSize] = {};
    ce::put_le32(r, 7);
    ce::put_le32(r + 4, processId);
    ce::put_le32(r + 8, *value);
    ce::put_le32(r + 12, static_cast<uint32_t>(mode));
    const uint32_t result = ovnSHRequest(r);
    if (result == kDeckappNoShell) return ovnSHVolumeAlone(mode, value);
    if (result != 0) return -1;
    if (mode == kVolumeGet) *value = ce::get_le32(r + 8);
    return 0;
  }
  return ovnSHVolumeAlone(mode, value);
}

int32_t ovnSHVolumeAlone(int32_t mode, DWORD* value) {
  if (value == nullptr) return -1;
  if (mode == kVolumeGet) return waveOutGetVolume(nullptr, value) == MMSYSERR_NOERROR ? 0 : -1;
  if (mode == kVolumeSet) return waveOutSetVolume(nullptr, *value) == MMSYSERR_NOERROR ? 0 : -1;
  return -1;
}

int32_t ovnSHVersion(const SHVersion& version) {
  if (ovnSHShellRunning()) {
    // Request 18: the record follows the code.
    uint8_t r[kDeckappRecordSize] = {};
    ce::put_le32(r, 18);
    std::memcpy(r + 4, version.bytes, sizeof version.bytes);
    const uint32_t result = ovnSHRequest(r);
    if (result != kDeckappNoShell) return result == 0 ? 0 : -1;
  }
  std::lock_guard<std::mutex> g(g_lock);
  g_version = version;
  g_haveVersion = true;
  return 0;
}

bool LastReportedVersion(SHVersion& out) {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_haveVersion) out = g_version;
  return g_haveVersion;
}

}  // namespace BrenloShell
