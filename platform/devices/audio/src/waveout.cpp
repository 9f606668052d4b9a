// Wave output device 0: its capabilities and the system-wide volume, the
// device table's under the broker (every program and the control tool see
// it), else this process's.
#include <cstring>
#include <memory>
#include <mutex>

#include "ce/devicewide.h"
#include "ce/mmsystem.h"

namespace ce::audio {
// True while the handle is in the stream table of wavestream.cpp; a closed handle gives false.
bool wave_handle_open(HWAVEOUT h);
}

namespace {

struct Speaker {
  std::mutex m;
  bool present = true;
  // The left channel's level is the low word and the right's the high word, 0xFFFF being full.
  DWORD volume = 0xFFFFFFFFu;
};

// Never destroyed, so threads still running while the process exits can take its lock.
Speaker& speaker() {
  static auto* s = new Speaker;
  return *s;
}

// The volume; the caller holds the speaker's lock.
DWORD& volume_locked(std::unique_ptr<ce::dev::Lock>& table) {
  // The table's lock goes into the caller's pointer, so it still guards the returned reference
  // until that pointer goes out of scope.
  if (ce::dev::Table* t = ce::dev::table()) {
    table = std::make_unique<ce::dev::Lock>(t);
    return t->wave_volume;
  }
  return speaker().volume;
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
  // A null handle means the device itself. The lookup takes the stream table's lock under the
  // speaker's, so code holding the table's lock must not call in here.
  if (wave && !ce::audio::wave_handle_open(wave)) return MMSYSERR_INVALHANDLE;
  std::unique_ptr<ce::dev::Lock> table;
  volume_locked(table) = volume;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT wave, LPDWORD volume) {
  std::lock_guard<std::mutex> g(speaker().m);
  if (!speaker().present) return MMSYSERR_BADDEVICEID;
  if (wave && !ce::audio::wave_handle_open(wave)) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  std::unique_ptr<ce::dev::Lock> table;
  *volume = volume_locked(table);
  return MMSYSERR_NOERROR;
}

// The SDL output calls this from waveOutWrite with the stream's lock held, so nothing may take a
// stream's lock while holding the speaker's.
DWORD ce::audio::volume() {
  std::lock_guard<std::mutex> g(speaker().m);
  std::unique_ptr<ce::dev::Lock> table;
  return volume_locked(table);
}

// Streams already open play on; only later opens, queries and volume calls see the change.
void ce::audio::set_present(bool present) {
  std::lock_guard<std::mutex> g(speaker().m);
  speaker().present = present;
}
