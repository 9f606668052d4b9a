// A stand-in of the recording library for the recorder tests: the six
// exports over a 440 Hz tone instead of the microphone, coded as ADTS
// AAC-LC (16 kHz mono) by the recording library's own encoder and written
// as the platform clock moves: every 100 ms of recording (not of pause)
// adds its samples and posts the progress notice 1795 with the elapsed
// time. A test scripts fnRecord's answer and reads a log of the calls.
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "ce/files.h"
#include "ce/time.h"
#include "ce/utf.h"
#include "ce/winuser.h"
#include "voxcap/aacenc.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kTickMs = 100;
constexpr int32_t kRate = 16000;
constexpr UINT kMsgProgress = 1795;

struct Capture {
  std::mutex m;
  std::string log;
  HWND owner = nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
  AacEncHandle* encoder = nullptr;
  UINT timer = 0;
  bool paused = false;
  uint32_t elapsed = 0;
  uint64_t sample = 0;
  int32_t recordAnswer = 0;
  bool writeFailed = false;
};

Capture& C() {
  static Capture c;
  return c;
}

void Note(const std::string& line) { C().log += line + "\n"; }

// One tick of tone through the encoder into the file (lock held).
void WriteTick() {
  Capture& c = C();
  std::vector<int16_t> samples(kRate * kTickMs / 1000);
  for (int16_t& s : samples) {
    s = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(c.sample) / kRate));
    ++c.sample;
  }
  AacEncInput in{samples.data(), int32_t(samples.size() * 2), 0};
  uint8_t frame[8192];
  int32_t offered = 0;
  while (offered < int32_t(samples.size() * 2)) {
    in.samples = samples.data() + offered / 2;
    in.bytes = int32_t(samples.size() * 2) - offered;
    in.consumed = 0;
    AacEncOutput out{frame, int32_t(sizeof frame), 0};
    const int32_t status = AacEncEncode(c.encoder, &in, &out);
    offered += in.consumed;
    if (out.written > 0) {
      DWORD written = 0;
      if (!WriteFile(c.file, frame, DWORD(out.written), &written, nullptr) ||
          written != DWORD(out.written))
        c.writeFailed = true;
    }
    if (status != kAacEncOk && status != kAacEncNeedInput && status != kAacEncPending) break;
    if (in.consumed == 0 && out.written == 0) break;
  }
}

void Tick(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  HWND owner;
  uint32_t elapsed;
  {
    std::lock_guard<std::mutex> g(C().m);
    if (!C().timer || C().paused || C().file == INVALID_HANDLE_VALUE) return;
    WriteTick();
    C().elapsed += kTickMs;
    elapsed = C().elapsed;
    owner = C().owner;
  }
  if (owner) PostMessageW(owner, kMsgProgress, WPARAM(elapsed), 0);
}

void Finish() {
  UINT timer;
  {
    std::lock_guard<std::mutex> g(C().m);
    timer = C().timer;
    C().timer = 0;
  }
  if (timer) timeKillEvent(timer);
  std::lock_guard<std::mutex> g(C().m);
  if (C().file != INVALID_HANDLE_VALUE) CloseHandle(C().file);
  C().file = INVALID_HANDLE_VALUE;
  AacEncDestroy(C().encoder);
  C().encoder = nullptr;
}

}  // namespace

EXPORT int32_t fnInit(HWND owner) {
  std::lock_guard<std::mutex> g(C().m);
  C().owner = owner;
  Note("fnInit");
  return 1;
}

EXPORT int32_t fnRecord(const WCHAR* path, int32_t rate) {
  Finish();
  std::lock_guard<std::mutex> g(C().m);
  Capture& c = C();
  Note("fnRecord " + (path ? ce::to_utf8(path) : std::string("-")) + " " + std::to_string(rate));
  if (c.recordAnswer) return c.recordAnswer;
  if (!c.owner) return 0;
  if (rate < 0 || rate > 7) return 5;
  c.file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (c.file == INVALID_HANDLE_VALUE) return 3;
  if (AacEncCreate(&c.encoder) != kAacEncOk) return 4;
  AacEncConfig config{};
  AacEncGetConfig(c.encoder, &config, 0);
  config.sampleRate = kRate;
  config.channels = 1;
  config.outputFormat = 1;
  AacEncSetConfig(c.encoder, &config, 0);
  c.elapsed = 0, c.sample = 0, c.paused = false, c.writeFailed = false;
  c.timer = timeSetEvent(kTickMs, 1, &Tick, 0, TIME_PERIODIC);
  return 0;
}

EXPORT int32_t fnPause() {
  std::lock_guard<std::mutex> g(C().m);
  Note("fnPause");
  C().paused = true;
  return 1;
}

EXPORT int32_t fnResume() {
  std::lock_guard<std::mutex> g(C().m);
  Note("fnResume");
  C().paused = false;
  return 1;
}

EXPORT int32_t fnStop() {
  Finish();
  std::lock_guard<std::mutex> g(C().m);
  Note("fnStop");
  return 1;
}

EXPORT int32_t fnRefresh() {
  std::lock_guard<std::mutex> g(C().m);
  Note("fnRefresh");
  return C().owner ? 1 : 0;
}

// The test's own controls.
EXPORT const char* VoxcapDoubleLog() {
  static std::string copy;
  std::lock_guard<std::mutex> g(C().m);
  copy = C().log;
  return copy.c_str();
}

EXPORT void VoxcapDoubleReset(int32_t recordAnswer) {
  std::lock_guard<std::mutex> g(C().m);
  C().log.clear();
  C().recordAnswer = recordAnswer;
}
