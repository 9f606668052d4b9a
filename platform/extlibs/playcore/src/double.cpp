// The media player library's logging stand-in: it "plays" a WAV file or an
// ADTS AAC stream for its length on the platform clock, posting progress
// every 250 ms and the end notice when the length has passed, and notes
// every call. A test scripts the result of PlayName per file name.
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/time.h"
#include "ce/utf.h"
#include "ce/winuser.h"
#include "playcore/playcore.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kTickMs = 250;

struct Double {
  std::mutex m;
  std::string log;
  std::map<std::string, int32_t> script;
  HWND notify = nullptr;
  UINT timer = 0;
  UINT dead = 0;  // a timer whose file ended, killed from the caller's thread
  int32_t position = 0;
  int32_t duration = 0;
  int32_t volume = 50;
  int32_t mute = 0;
  int32_t startPause = 0;
  bool open = false;
};

// A static object, so unloading the library frees what it holds.
Double& D() {
  static Double d;
  return d;
}

void Note(const std::string& line) {
  std::lock_guard<std::mutex> g(D().m);
  D().log += line + "\n";
}

// Length in ms of a RIFF WAVE file, -1 when it is none.
int32_t WavLength(const WCHAR* path) {
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return -1;
  std::ifstream in(host, std::ios::binary);
  uint8_t head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return -1;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return -1;
  uint32_t byteRate = 0;
  for (int chunks = 0; chunks < 64; ++chunks) {
    uint8_t chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return -1;
    const uint32_t size = ce::get_le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return -1;
      byteRate = ce::get_le32(fmt + 8);
      in.seekg(size - 16 + (size & 1), std::ios::cur);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (byteRate == 0) return -1;
      return int32_t(uint64_t(size) * 1000u / byteRate);
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return -1;
}

// Length in ms of an ADTS AAC stream (1024 samples a frame), -1 when the
// file does not start with a frame header.
int32_t AdtsLength(const WCHAR* path) {
  static const int32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return -1;
  std::ifstream in(host, std::ios::binary);
  uint64_t frames = 0;
  int32_t rate = 0;
  for (;;) {
    uint8_t h[7];
    if (!in.read(reinterpret_cast<char*>(h), 7)) break;
    if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0) break;
    const int32_t index = (h[2] >> 2) & 0x0F;
    const uint32_t length = (uint32_t(h[3] & 3) << 11) | (uint32_t(h[4]) << 3) | (h[5] >> 5);
    if (index > 12 || length < 7) break;
    rate = kRates[index];
    frames += 1 + (h[6] & 3);
    in.seekg(std::streamoff(length - 7), std::ios::cur);
  }
  if (!rate) return -1;
  return int32_t(frames * 1024u * 1000u / uint64_t(rate));
}

std::string BaseName(const WCHAR* path) {
  std::string s = path ? ce::to_utf8(path) : "";
  const size_t cut = s.find_last_of("\\/");
  return cut == std::string::npos ? s : s.substr(cut + 1);
}

void Post(UINT message, int32_t position, int32_t duration) {
  HWND w;
  {
    std::lock_guard<std::mutex> g(D().m);
    w = D().notify;
  }
  if (w) PostMessageW(w, message, WPARAM(position), LPARAM(duration));
}

void Tick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  int32_t position, duration;
  bool ended = false;
  {
    std::lock_guard<std::mutex> g(D().m);
    if (!D().timer) return;
    D().position = std::min(D().position + kTickMs, D().duration);
    position = D().position;
    duration = D().duration;
    if (position >= duration) {
      ended = true;
      D().open = false;
    }
  }
  if (ended) {
    {
      // The timer thread does not kill its own timer: the next call from the
      // caller's thread does, and a cleared id makes its ticks return.
      std::lock_guard<std::mutex> g(D().m);
      D().dead = D().timer;
      D().timer = 0;
    }
    Post(kPlayerMsgEnd, position, duration);
  } else {
    Post(kPlayerMsgProgress, position, duration);
  }
}

void StopTimer() {
  UINT t, dead;
  {
    std::lock_guard<std::mutex> g(D().m);
    t = D().timer;
    dead = D().dead;
    D().timer = D().dead = 0;
  }
  if (t) timeKillEvent(t);
  if (dead) timeKillEvent(dead);
}

void StartTimer() {
  StopTimer();
  const UINT t = timeSetEvent(kTickMs, 1, &Tick, 0, TIME_PERIODIC);
  std::lock_guard<std::mutex> g(D().m);
  D().timer = t;
}

}  // namespace

EXPORT const char* PlaycoreDoubleLog() {
  static std::string copy;
  std::lock_guard<std::mutex> g(D().m);
  copy = D().log;
  return copy.c_str();
}

EXPORT void PlaycoreDoubleClear() {
  std::lock_guard<std::mutex> g(D().m);
  D().log.clear();
}

EXPORT void PlaycoreDoubleScript(const char* suffix, int32_t result) {
  std::lock_guard<std::mutex> g(D().m);
  if (result == 0)
    D().script.erase(suffix);
  else
    D().script[suffix] = result;
}

EXPORT int32_t Init(HWND notify, void*, const void*, int32_t eq) {
  StopTimer();
  std::lock_guard<std::mutex> g(D().m);
  D().notify = notify;
  D().open = false;
  D().log += "Init " + std::to_string(eq) + "\n";
  return 1;
}

EXPORT int32_t PlayName(const WCHAR* path, int32_t start) {
  StopTimer();
  const std::string name = BaseName(path);
  Note("PlayName " + name + " " + std::to_string(start));
  int32_t scripted = 0;
  {
    std::lock_guard<std::mutex> g(D().m);
    for (const auto& [suffix, result] : D().script)
      if (name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        scripted = result;
  }
  if (scripted) return scripted;
  int32_t length = WavLength(path);
  if (length < 0) length = AdtsLength(path);
  if (length < 0) return kPlaycoreCannotOpen;
  bool paused;
  {
    std::lock_guard<std::mutex> g(D().m);
    D().duration = length;
    D().position = std::min(std::max(start, 0), length);
    D().open = true;
    paused = D().startPause != 0;
    D().startPause = 0;
  }
  if (paused) {
    Post(kPlayerMsgPaused, start, length);
  } else {
    Post(kPlayerMsgProgress, start, length);
    StartTimer();
  }
  return 0;
}

EXPORT int32_t SetPlay() {
  Note("SetPlay");
  bool open;
  int32_t p, d;
  {
    std::lock_guard<std::mutex> g(D().m);
    open = D().open;
    p = D().position, d = D().duration;
  }
  if (!open) return 0;
  Post(kPlayerMsgProgress, p, d);
  StartTimer();
  return 0;
}

EXPORT int32_t SetPause() {
  Note("SetPause");
  StopTimer();
  int32_t p, d;
  {
    std::lock_guard<std::mutex> g(D().m);
    p = D().position, d = D().duration;
  }
  Post(kPlayerMsgPaused, p, d);
  return 0;
}

EXPORT int32_t SetStop() {
  Note("SetStop");
  StopTimer();
  bool was;
  int32_t p, d;
  {
    std::lock_guard<std::mutex> g(D().m);
    was = D().open;
    D().open = false;
    p = D().position, d = D().duration;
  }
  if (was) Post(kPlayerMsgStopped, p, d);
  return 0;
}

EXPORT int32_t ClosePlayer() {
  Note("ClosePlayer");
  StopTimer();
  std::lock_guard<std::mutex> g(D().m);
  D().open = false;
  return 0;
}

namespace {
int32_t Skip(int32_t by) {
  std::lock_guard<std::mutex> g(D().m);
  D().position = std::min(std::max(D().position + by, 0), D().duration);
  return 0;
}
}  // namespace

EXPORT int32_t SetForward() {
  Note("SetForward");
  return Skip(5000);
}
EXPORT int32_t SetBackward() {
  Note("SetBackward");
  return Skip(-5000);
}
EXPORT int32_t PlaySeekTo(int32_t position) {
  Note("PlaySeekTo " + std::to_string(position));
  std::lock_guard<std::mutex> g(D().m);
  D().position = std::min(std::max(position, 0), D().duration);
  return 0;
}
EXPORT int32_t SetVolUp() {
  Note("SetVolUp");
  std::lock_guard<std::mutex> g(D().m);
  D().volume = std::min(D().volume + 10, 100);
  return 0;
}
EXPORT int32_t SetVolDown() {
  Note("SetVolDown");
  std::lock_guard<std::mutex> g(D().m);
  D().volume = std::max(D().volume - 10, 0);
  return 0;
}
EXPORT int32_t SetVolume(int32_t v) {
  Note("SetVolume " + std::to_string(v));
  std::lock_guard<std::mutex> g(D().m);
  D().volume = std::min(std::max(v, 0), 100);
  return 0;
}
EXPORT int32_t GetVolume() {
  std::lock_guard<std::mutex> g(D().m);
  return D().volume;
}
EXPORT int32_t SetMute(int32_t flag) {
  Note("SetMute " + std::to_string(flag));
  std::lock_guard<std::mutex> g(D().m);
  D().mute = flag ? 1 : 0;
  return 0;
}
EXPORT int32_t IsMute() {
  std::lock_guard<std::mutex> g(D().m);
  return D().mute;
}
EXPORT int32_t SetStartPause(int32_t flag) {
  Note("SetStartPause " + std::to_string(flag));
  std::lock_guard<std::mutex> g(D().m);
  D().startPause = flag;
  return 0;
}
EXPORT int32_t SetPlaySetting(const void* setting) {
  const auto* w = static_cast<const int32_t*>(setting);
  Note(w ? "SetPlaySetting " + std::to_string(w[2]) + " " + std::to_string(w[3]) + " " +
               std::to_string(w[4])
         : std::string("SetPlaySetting null"));
  return 0;
}
EXPORT int32_t SetEQ(int32_t mode) {
  Note("SetEQ " + std::to_string(mode));
  return 0;
}
EXPORT int32_t GetMediaDuration(const WCHAR* path) { return std::max(WavLength(path), 0); }
EXPORT int32_t GetMediaInfo(const WCHAR* path, void* record) {
  const int32_t length = WavLength(path);
  if (!record || length < 0) return 0;
  auto* bytes = static_cast<uint8_t*>(record);
  ce::put_le32(bytes + kMediaInfoDuration, uint32_t(length));
  std::string host;
  ce::resolve_device_path(path, host);
  std::ifstream in(host, std::ios::binary | std::ios::ate);
  ce::put_le32(bytes + kMediaInfoFileSize, uint32_t(in.tellg()));
  return 1;
}
EXPORT int32_t SetDisplayParam(const void*) {
  Note("SetDisplayParam");
  return 0;
}
EXPORT int32_t SetRotate(int32_t how) {
  Note("SetRotate " + std::to_string(how));
  return 0;
}
EXPORT int32_t RefreahDisplay(const void*) {
  Note("RefreahDisplay");
  return 0;
}
EXPORT int32_t SetOwner() {
  Note("SetOwner");
  return 0;
}
