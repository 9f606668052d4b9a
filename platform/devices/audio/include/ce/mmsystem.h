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
// A null handle or an open playback handle addresses device 0; any other
// handle fails with MMSYSERR_INVALHANDLE.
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

// ---- streaming wave out ------------------------------------------------------
// One device thread per open handle plays the queued buffers in order,
// each for its length on the platform clock (bytes over the format's byte
// rate), hands its bytes to the sink and calls back WOM_DONE. Reset
// returns every queued buffer at once, unplayed. The sink is the null sink
// unless a test names a WAV file (ce::audio::set_wave_sink).

#define WAVE_MAPPER 0xFFFFFFFFu
#define CALLBACK_NULL 0x00000000u
#define CALLBACK_FUNCTION 0x00030000u
#define WAVE_FORMAT_PCM 1
#define WOM_OPEN 0x3BB
#define WOM_CLOSE 0x3BC
#define WOM_DONE 0x3BD
#define WHDR_DONE 0x00000001u
#define WHDR_PREPARED 0x00000002u
#define WHDR_INQUEUE 0x00000010u
#define WAVERR_BADFORMAT 32u
#define WAVERR_STILLPLAYING 33u
#define WAVERR_UNPREPARED 34u
#define MMSYSERR_NOMEM 7u

#pragma pack(push, 1)
typedef struct tWAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
} WAVEFORMATEX, *LPWAVEFORMATEX;
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

typedef struct wavehdr_tag {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  struct wavehdr_tag* lpNext;
  DWORD_PTR reserved;
} WAVEHDR, *LPWAVEHDR;

typedef void (*LPWAVECALLBACK)(HWAVEOUT wave, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                               DWORD_PTR param2);

// PCM only, 1 or 2 channels of 8 or 16 bits; WAVERR_BADFORMAT otherwise.
MMRESULT waveOutOpen(HWAVEOUT* wave, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT wave, LPWAVEHDR header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT wave, LPWAVEHDR header, UINT size);
MMRESULT waveOutReset(HWAVEOUT wave);
// WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT wave);

namespace ce::audio {
// Host path of a WAV file that receives what every device plays from now
// (written out at each close); empty: the null sink.
void set_wave_sink(const std::string& hostPath);
// Bytes played to the sink since the sink was set.
uint64_t wave_sink_bytes();
}  // namespace ce::audio

// ---- wave in -------------------------------------------------------------------
// Device 0, the microphone. One device thread per open handle fills the
// added buffers in order, each when its length has passed on the platform
// clock since recording started (or since the previous one filled), and
// calls back WIM_DATA with dwBytesRecorded set; WIM_OPEN and WIM_CLOSE come
// from the same thread. The sound is a synthetic tone unless a test names
// a WAV file (ce::audio::set_wave_source), whose 16-bit or 8-bit PCM is
// converted to the open format and looped.

typedef HANDLE HWAVEIN;
#define WIM_OPEN 0x3BE
#define WIM_CLOSE 0x3BF
#define WIM_DATA 0x3C0
#define WAVE_FORMAT_1M08 0x00000001u
#define WAVE_FORMAT_1M16 0x00000004u
#ifndef WAVE_FORMAT_QUERY
#define WAVE_FORMAT_QUERY 0x00000001u
#endif

// 80 bytes, the platform's layout.
typedef struct tagWAVEINCAPSW {
  WORD wMid;
  WORD wPid;
  DWORD vDriverVersion;
  WCHAR szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
} WAVEINCAPSW, *LPWAVEINCAPSW;
static_assert(sizeof(WAVEINCAPSW) == 80);

typedef void (*LPWAVEINCALLBACK)(HWAVEIN wave, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                 DWORD_PTR param2);

UINT waveInGetNumDevs();
MMRESULT waveInGetDevCapsW(UINT_PTR device, LPWAVEINCAPSW caps, UINT size);
#define waveInGetDevCaps waveInGetDevCapsW
// PCM only, 1 or 2 channels of 8 or 16 bits at a rate and channel count the
// device offers; WAVERR_BADFORMAT otherwise. WIM_OPEN has been delivered
// when it returns. With WAVE_FORMAT_QUERY only the format is checked.
MMRESULT waveInOpen(HWAVEIN* wave, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags);
MMRESULT waveInPrepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveInUnprepareHeader(HWAVEIN wave, LPWAVEHDR header, UINT size);
MMRESULT waveInAddBuffer(HWAVEIN wave, LPWAVEHDR header, UINT size);
MMRESULT waveInStart(HWAVEIN wave);
// Stops filling: the buffer being filled comes back with what it holds,
// the rest stay queued.
MMRESULT waveInStop(HWAVEIN wave);
// Stops and gives every queued buffer back at once, the one being filled
// with its partial length, the others empty (their WIM_DATA follow on the
// device thread).
MMRESULT waveInReset(HWAVEIN wave);
// WAVERR_STILLPLAYING while buffers are queued; waits for the device
// thread's last callbacks, WIM_CLOSE included.
MMRESULT waveInClose(HWAVEIN wave);

namespace ce::audio {
// Host path of a WAV file the microphone hears from now; empty: the tone.
void set_wave_source(const std::string& hostPath);
// Sample s (counted from recording start) of the synthetic tone.
int16_t tone_sample(uint64_t s, uint32_t rate);
void set_wave_in_present(bool present);
// The rates (Hz) and channel counts (bit 0 mono, bit 1 stereo) the
// microphone offers; an empty list offers every rate. Tests set a device.
void set_wave_in_formats(const std::vector<uint32_t>& rates, uint32_t channels = 3);
// One line per waveIn call, "waveInOpen" style, oldest first.
std::vector<std::string> wave_in_log();
void clear_wave_in_log();
}  // namespace ce::audio
