// Wave output of the device: device 0, the speaker, with its system-wide
// volume (low 16 bits the left channel, high 16 bits the right). A test
// can take the device away; every call then fails with
// MMSYSERR_BADDEVICEID. Playback comes with the programs that play sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ce/module.h"
#include "ce/types.h"

typedef UINT MMRESULT;
typedef HANDLE HWAVEOUT;

#define MMSYSERR_NOERROR 0u
#define MMSYSERR_BADDEVICEID 2u
#define MMSYSERR_INVALHANDLE 5u
#define MMSYSERR_INVALPARAM 11u
#define MAXPNAMELEN 32

#define WAVECAPS_VOLUME 0x0004u
#define WAVECAPS_LRVOLUME 0x0008u

// 84 bytes, the platform's layout.
typedef struct tagWAVEOUTCAPSW {
  WORD wMid;
  WORD wPid;
  DWORD vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
} WAVEOUTCAPSW, *LPWAVEOUTCAPSW;
static_assert(sizeof(WAVEOUTCAPSW) == 84);

UINT waveOutGetNumDevs();
// Fails with MMSYSERR_INVALPARAM for a null record or a size below 84.
MMRESULT waveOutGetDevCapsW(UINT_PTR device, LPWAVEOUTCAPSW caps, UINT size);
// A null handle addresses device 0; any other handle fails with
// MMSYSERR_INVALHANDLE until playback handles exist.
MMRESULT waveOutSetVolume(HWAVEOUT wave, DWORD volume);
MMRESULT waveOutGetVolume(HWAVEOUT wave, LPDWORD volume);

namespace ce::audio {
// The speaker's volume value as last set (tests, the control tool).
DWORD volume();
void set_present(bool present);
}  // namespace ce::audio

// Plays a WAV file by device path. SND_SYNC returns when the sound has
// lasted its length on the platform clock (data bytes over the byte rate
// of its "fmt " chunk); SND_ASYNC returns at once. A missing or unreadable
// file plays nothing and answers FALSE. Each play is recorded.
#define SND_SYNC 0x0000u
#define SND_ASYNC 0x0001u
#define SND_NODEFAULT 0x0002u
BOOL sndPlaySoundW(LPCWSTR soundName, UINT flags);

namespace ce::audio {
struct PlayedSound {
  std::u16string name;  // as the caller passed it
  UINT flags;
  DWORD volume;  // the speaker's volume when it started
  DWORD lengthMs;
};
// The plays since the last clear, oldest first.
std::vector<PlayedSound> played_sounds();
void clear_played_sounds();
}  // namespace ce::audio

// The system's general player on the null sink: PlaySoundW with a null name
// stops what plays; SND_FILENAME names a WAV file by device path (SND_ASYNC
// returns at once, else it lasts the sound's length on the platform
// clock). MessageBeep plays the beep of its kind. Each call is logged.
#define SND_FILENAME 0x00020000u
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);
BOOL MessageBeep(UINT type);

namespace ce::audio {
// "stop", "play <name>" (+ " async") or "beep <type>", oldest first.
std::vector<std::string> sound_log();
void clear_sound_log();
}  // namespace ce::audio
