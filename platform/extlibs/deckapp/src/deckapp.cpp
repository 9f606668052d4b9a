// Shell support calls over the platform's own devices.
#include "deckapp/deckapp.h"

#include <mutex>

#include "ce/mmsystem.h"

namespace BrenloShell {

namespace {
std::mutex g_lock;
bool g_haveVersion = false;
SHVersion g_version{};
}  // namespace

int32_t ovnSHVolume(DWORD /*processId*/, int32_t mode, DWORD* value) {
  if (value == nullptr) return -1;
  if (mode == kVolumeGet) return waveOutGetVolume(nullptr, value) == MMSYSERR_NOERROR ? 0 : -1;
  if (mode == kVolumeSet) return waveOutSetVolume(nullptr, *value) == MMSYSERR_NOERROR ? 0 : -1;
  return -1;
}

int32_t ovnSHVersion(const SHVersion& version) {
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
