// Shell support calls: requests to the shell while one runs, else over the
// platform's own devices.
#include "deckapp/deckapp.h"

#include <cstring>
#include <mutex>

#include "ce/bytes.h"
#include "ce/mmsystem.h"
#include "deckapp/slots.h"

namespace BrenloShell {

namespace {
std::mutex g_lock;
bool g_haveVersion = false;
SHVersion g_version{};
DWORD g_brightness = 100;
}  // namespace

int32_t ovnSHBrightness(DWORD, int32_t mode, DWORD* value) {
  if (value == nullptr || (mode != kVolumeGet && mode != kVolumeSet)) return -1;
  std::lock_guard lk(g_lock);
  if (mode == kVolumeGet)
    *value = g_brightness;
  else
    g_brightness = *value > 100 ? 100 : *value;
  return 0;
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
