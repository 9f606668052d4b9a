// Wave output device 0: its capabilities and the system-wide volume, kept in
// process behind a lock.
#include <cstring>
#include <mutex>

#include "ce/mmsystem.h"

namespace {

struct Speaker {
  std::mutex m;
  bool present = true;
  DWORD volume = 0xFFFFFFFFu;
};

Speaker& speaker() {
  static auto* s = new Speaker;
  return *s;
}

}  // namespace

UINT waveOutGetNumDevs() {
  std::lock_guard<std::mutex> g(speaker().m);
  return speaker().present ? 1 : 0;
}

MMRESULT waveOutGetDevCapsW(UINT_PTR device, LPWAVEOUTCAPSW caps, UINT size) {
  std::lock_guard<std::mutex> g(speaker().m);
  if (!speaker().present || device != 0) return MMSYSERR_BADDEVICEID;
  if (!caps || size < sizeof(WAVEOUTCAPSW)) return MMSYSERR_INVALPARAM;
  std::memset(caps, 0, sizeof *caps);
  caps->vDriverVersion = 0x0100;
  const char16_t name[] = u"Speaker";
  std::memcpy(caps->szPname, name, sizeof name);
  caps->dwFormats = 0x0FFF;  // 11, 22 and 44 kHz, mono and stereo, 8 and 16 bits
  caps->wChannels = 2;
  caps->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT wave, DWORD volume) {
  std::lock_guard<std::mutex> g(speaker().m);
  if (!speaker().present) return MMSYSERR_BADDEVICEID;
  if (wave) return MMSYSERR_INVALHANDLE;
  speaker().volume = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT wave, LPDWORD volume) {
  std::lock_guard<std::mutex> g(speaker().m);
  if (!speaker().present) return MMSYSERR_BADDEVICEID;
  if (wave) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  *volume = speaker().volume;
  return MMSYSERR_NOERROR;
}

DWORD ce::audio::volume() {
  std::lock_guard<std::mutex> g(speaker().m);
  return speaker().volume;
}

void ce::audio::set_present(bool present) {
  std::lock_guard<std::mutex> g(speaker().m);
  speaker().present = present;
}
