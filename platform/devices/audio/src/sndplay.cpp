// The system's one-call sound player: reads the WAV header for the sound's
// length and records each play, so the programs' sound cues can be checked
// without a speaker.
#include <cstring>
#include <fstream>
#include <mutex>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/mmsystem.h"
#include "ce/settledsleep.h"
#include "ce/utf.h"

namespace {

// Produces no audio: a play is the WAV's length read from its header, a journal entry and, unless
// asynchronous, a sleep of that length. PlaySoundW logs a text line and passes file names on to
// sndPlaySoundW, which adds the structured record, so one PlaySoundW call can appear in both
// lists. The lists share one mutex, held only for an append, a copy or a clear.
struct Journal {
  std::mutex m;
  std::vector<ce::audio::PlayedSound> plays;
  std::vector<std::string> log;
};

Journal& journal() {
  static auto* j = new Journal;
  return *j;
}

void Log(std::string line) {
  std::lock_guard<std::mutex> g(journal().m);
  journal().log.push_back(std::move(line));
}

// Length in ms of a RIFF WAVE file; false when it is no readable WAV.
bool WavLength(const std::string& hostPath, DWORD& lengthMs) {
  std::ifstream in(hostPath, std::ios::binary);
  uint8_t header[12];
  if (!in.read(reinterpret_cast<char*>(header), 12)) return false;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return false;
  uint32_t byteRate = 0;
  for (int chunks = 0; chunks < 64; ++chunks) {
    uint8_t chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return false;
    const uint32_t size = ce::get_le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return false;
      byteRate = ce::get_le32(fmt + 8);
      // Skips the rest of the chunk and its pad byte, since RIFF chunks start at even offsets:
      // size 18 skips 2 more bytes, size 17 skips 1 plus 1.
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (byteRate == 0) return false;
      // The product needs 64 bits: 5,000,000 bytes times 1000 does not fit in 32. At 44100 bytes
      // per second, 88200 bytes give 2000 ms.
      lengthMs = static_cast<DWORD>(static_cast<uint64_t>(size) * 1000u / byteRate);
      return true;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return false;
}

}  // namespace

BOOL sndPlaySoundW(LPCWSTR soundName, UINT flags) {
  if (soundName == nullptr) return FALSE;
  std::string host;
  DWORD lengthMs = 0;
  if (!ce::resolve_device_path(soundName, host) || !WavLength(host, lengthMs)) return FALSE;
  DWORD volume = 0;
  waveOutGetVolume(nullptr, &volume);
  {
    // Recorded before the sleep, and the lock is released first, so another thread can see a
    // synchronous sound while it still lasts.
    std::lock_guard<std::mutex> g(journal().m);
    journal().plays.push_back({std::u16string(soundName), flags, volume, lengthMs});
  }
  if ((flags & SND_ASYNC) == 0) ce::sleep_settled(lengthMs);
  return TRUE;
}

std::vector<ce::audio::PlayedSound> ce::audio::played_sounds() {
  std::lock_guard<std::mutex> g(journal().m);
  return journal().plays;
}

void ce::audio::clear_played_sounds() {
  std::lock_guard<std::mutex> g(journal().m);
  journal().plays.clear();
}

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  if (sound == nullptr) {
    Log("stop");
    return TRUE;
  }
  if ((flags & SND_FILENAME) == 0) return FALSE;  // no resources or aliases here
  // Logged before the file is looked up, so a missing file leaves a line here but no entry in
  // plays.
  Log("play " + ce::to_utf8(sound) + ((flags & SND_ASYNC) ? " async" : ""));
  return sndPlaySoundW(sound, (flags & SND_ASYNC) ? SND_ASYNC : SND_SYNC);
}

BOOL MessageBeep(UINT type) {
  Log("beep " + std::to_string(type));
  return TRUE;
}

std::vector<std::string> ce::audio::sound_log() {
  std::lock_guard<std::mutex> g(journal().m);
  return journal().log;
}

void ce::audio::clear_sound_log() {
  std::lock_guard<std::mutex> g(journal().m);
  journal().log.clear();
}
