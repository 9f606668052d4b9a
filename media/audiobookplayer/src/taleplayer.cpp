// The audiobook player library: decodes a book through the decoder
// library into four one-second wave buffers, refilled on a worker thread
// as the device returns them, and posts progress and state to a notify
// window. One player object per process.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "areadylb/areadylb.h"
#include "ce/kernel.h"
#include "ce/mmsystem.h"
#include "ce/winuser.h"
#include "playcore/playcore.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kBuffers = 4;
constexpr int32_t kSkipMs = 8000;
constexpr DWORD kVolumeStep = 2184;
constexpr int32_t kOtherFormat = -11;

struct Player {
  HANDLE quit = nullptr;
  HANDLE semaphore = nullptr;
  HANDLE worker = nullptr;
  HWAVEOUT wave = nullptr;
  uint8_t* block = nullptr;
  int32_t position = 0;
  int32_t queued = 0;
  bool suppressProgress = false;
  bool stopping = false;
  int32_t ring = 0;
  uint32_t payload = 0;
  uint8_t setting[24] = {};
  int32_t mute = 0;
  void* owner = nullptr;
  HWND notify = nullptr;
  int32_t duration = 0;
  AudiobookMetadata meta{};
  void* book = nullptr;
  DWORD savedVolume = 0xFFFFFFFFu;
  bool ending = false;       // the decoder ran dry; the queue plays out
  HANDLE drained = nullptr;  // set by the worker when nothing is queued
  // The worker and the caller's thread share the device, the ring, the
  // count and the flags: every step on them holds this lock.
  std::recursive_mutex m;
};

Player* g_player = nullptr;

// One buffer's header and payload; headers stay aligned for this build's
// 64-bit pointers.
size_t Stride(const Player* p) { return (sizeof(WAVEHDR) + p->payload + 7) & ~size_t(7); }

WAVEHDR* Header(Player* p, int32_t i) {
  return reinterpret_cast<WAVEHDR*>(p->block + size_t(i) * Stride(p));
}

void Post(Player* p, UINT message, int32_t position) {
  if (p->notify) PostMessageW(p->notify, message, WPARAM(position), LPARAM(p->duration));
}

void SetDeviceVolume(Player* p) { waveOutSetVolume(p->wave, p->mute ? 0 : 0xFFFFFFFFu); }

int32_t StopOutput(Player* p) {
  std::lock_guard<std::recursive_mutex> g(p->m);
  int32_t resume = 0;
  if (p->book) {
    const int32_t t = AudibleAAGetAudioTimePos(p->book);
    // Each queued buffer holds a second that was not heard.
    resume = t - p->queued * 1000;
    if (resume < 0) resume = 0;
    p->stopping = p->suppressProgress = true;
    p->position = AudibleAAGetAudioTimePos(p->book);
  } else {
    p->position = 0;
  }
  if (p->wave) {
    const MMRESULT r = waveOutReset(p->wave);
    SetDeviceVolume(p);
    p->stopping = true;
    if (r != MMSYSERR_NOERROR) return 0;
    for (int32_t i = 0; i < kBuffers && p->block; ++i)
      waveOutUnprepareHeader(p->wave, Header(p, i), sizeof(WAVEHDR));
    waveOutClose(p->wave);
    p->wave = nullptr;
    // The returned buffers' releases belong to the closed device.
    while (WaitForSingleObject(p->semaphore, 0) == WAIT_OBJECT_0) {
    }
  }
  if (p->book) AudibleAASetAudioTimePos(p->book, resume);
  p->queued = 0;
  p->ending = false;
  SetEvent(p->drained);
  return 1;
}

// One payload from the decoder into buffer i; false at the end.
bool Fill(Player* p, WAVEHDR* h) {
  h->dwBytesRecorded = 0;
  int32_t length = 0;
  AudibleAAReadPCMAudio(p->book, h->lpData, int32_t(p->payload), &length);
  if (length <= 0) return false;
  h->dwBufferLength = DWORD(length);
  h->dwUser = DWORD_PTR(AudibleAAGetAudioTimePos(p->book));
  return true;
}

// 1 refilled (or let go while stopping), 0 the end or a failure, 2 a
// release that belongs to a device closed meanwhile.
int32_t Refill(Player* p, WAVEHDR* h) {
  std::lock_guard<std::recursive_mutex> g(p->m);
  // A buffer still queued has not come back: the release was the closed
  // device's, and the ring stays where it is.
  if (!p->wave || !p->block || (h->dwFlags & WHDR_INQUEUE) || !(h->dwFlags & WHDR_DONE)) return 2;
  p->position = int32_t(h->dwUser);
  const MMRESULT u = waveOutUnprepareHeader(p->wave, h, sizeof(WAVEHDR));
  --p->queued;
  if (u != MMSYSERR_NOERROR) return 0;
  if (!p->stopping) {
    if (p->ending || !Fill(p, h)) {
      // The book ends when the last queued second has been heard.
      p->ending = true;
      if (p->queued <= 0) return 0;
    } else {
      h->dwFlags = 0;
      h->dwLoops = 0;
      h->lpData = reinterpret_cast<char*>(h + 1);
      if (waveOutPrepareHeader(p->wave, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return 0;
      if (waveOutWrite(p->wave, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return 0;
      ++p->queued;
    }
  }
  if (p->queued <= 0) SetEvent(p->drained);
  if (!p->suppressProgress) Post(p, kPlayerMsgProgress, p->position);
  return 1;
}

DWORD Worker(LPVOID arg) {
  auto* p = static_cast<Player*>(arg);
  const HANDLE waits[2] = {p->quit, p->semaphore};
  for (;;) {
    const DWORD w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (w != WAIT_OBJECT_0 + 1) return 0;
    std::lock_guard<std::recursive_mutex> g(p->m);
    if (!p->block) continue;
    const int32_t r = Refill(p, Header(p, p->ring));
    if (r == 2) continue;
    if (r == 0) {
      StopOutput(p);
      Post(p, kPlayerMsgEnd, p->position);
    }
    p->ring = (p->ring + 1) % kBuffers;
  }
}

void Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
  if (message == WOM_DONE)
    ReleaseSemaphore(reinterpret_cast<Player*>(instance)->semaphore, 1, nullptr);
}

int32_t Prime(Player* p) {
  std::lock_guard<std::recursive_mutex> g(p->m);
  p->queued = 0;
  std::memset(p->block, 0, size_t(kBuffers) * Stride(p));
  int32_t filled = 0;
  for (int32_t i = 0; i < kBuffers; ++i) {
    WAVEHDR* h = Header(p, i);
    h->lpData = reinterpret_cast<char*>(h + 1);
    if (!Fill(p, h)) break;
    if (waveOutPrepareHeader(p->wave, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) break;
    ++filled;
  }
  if (filled == 0) {
    StopOutput(p);
    Post(p, kPlayerMsgEnd, p->position);
    return 0;
  }
  // A book shorter than the four buffers plays what it has.
  if (filled < kBuffers) p->ending = true;
  ResetEvent(p->drained);
  for (int32_t i = 0; i < filled; ++i) {
    if (waveOutWrite(p->wave, Header(p, i), sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      StopOutput(p);
      Post(p, kPlayerMsgEnd, p->position);
      return 0;
    }
    ++p->queued;
  }
  p->ring = 0;
  return 1;
}

// Waits until the device has given every buffer back, handling the
// caller's posted messages (timers dropped) meanwhile.
void Drain(Player* p) {
  {
    std::lock_guard<std::recursive_mutex> g(p->m);
    if (!p->wave) return;
    const MMRESULT r = waveOutReset(p->wave);
    SetDeviceVolume(p);
    if (r != MMSYSERR_NOERROR || p->queued <= 0) {
      p->ring = 0;
      p->suppressProgress = p->stopping = false;
      return;
    }
    p->stopping = p->suppressProgress = true;
  }
  for (int32_t rounds = 0; rounds < 20; ++rounds) {
    {
      std::lock_guard<std::recursive_mutex> g(p->m);
      if (p->queued <= 0) break;
    }
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message != WM_TIMER)
      DispatchMessageW(&msg);
    WaitForSingleObject(p->drained, 500);
  }
  std::lock_guard<std::recursive_mutex> g(p->m);
  p->ring = 0;
  p->suppressProgress = p->stopping = false;
}

void FreeBlock(Player* p) {
  delete[] p->block;
  p->block = nullptr;
}

int32_t Close(Player* p) {
  {
    std::lock_guard<std::recursive_mutex> g(p->m);
    p->stopping = p->suppressProgress = true;
  }
  Drain(p);
  if (p->wave) {
    StopOutput(p);
    Post(p, kPlayerMsgStopped, p->position);
  }
  if (p->quit) SetEvent(p->quit);
  if (p->worker) {
    // The worker ends at the quit event; one that does not within a
    // second is told to stop at its next wait.
    if (WaitForSingleObject(p->worker, 1000) != WAIT_OBJECT_0) TerminateThread(p->worker, 0);
    CloseHandle(p->worker);
  }
  if (p->quit) CloseHandle(p->quit);
  if (p->semaphore) CloseHandle(p->semaphore);
  p->worker = p->quit = p->semaphore = nullptr;
  std::lock_guard<std::recursive_mutex> g(p->m);
  FreeBlock(p);
  if (p->book) {
    AudibleAACloseFile(p->book);
    p->book = nullptr;
    return 1;
  }
  return 0;
}

DWORD Clamp16(int64_t v) { return DWORD(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

}  // namespace

EXPORT int32_t SetStop();

EXPORT int32_t Init(HWND notify, void* owner, const void* setting, int32_t) {
  if (!g_player) {
    g_player = new Player;
    g_player->drained = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  }
  Player* p = g_player;
  p->notify = notify;
  p->owner = owner;
  if (setting) std::memcpy(p->setting, setting, sizeof p->setting);
  p->quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  p->semaphore = CreateSemaphoreW(nullptr, 0, kBuffers, nullptr);
  p->worker = CreateThread(nullptr, 0, &Worker, p, 0, nullptr);
  SetThreadPriority(p->worker, 0);
  return 1;
}

EXPORT int32_t SetOwner(HWND w) {
  if (!g_player) return 0;
  g_player->notify = w;
  return 1;
}

EXPORT int32_t SetPlaySetting(const void* setting) {
  if (!g_player) return 1;
  if (setting) std::memcpy(g_player->setting, setting, sizeof g_player->setting);
  return 0;
}

EXPORT int32_t SetEQ(int32_t mode) { return mode; }

EXPORT int32_t SetPlay() {
  Player* p = g_player;
  if (!p || !p->book) return 0;
  std::lock_guard<std::recursive_mutex> g(p->m);
  if (!p->wave) {
    AudibleAAGetAudioTimePos(p->book);
    AudibleAASetAudioBytePos(p->book, AudibleAAGetAudioBytePos(p->book));
    p->queued = 0;
    p->stopping = p->suppressProgress = p->ending = false;
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = p->meta.sampleRate;
    f.nAvgBytesPerSec = p->meta.sampleRate * 2;
    f.nBlockAlign = 2;
    f.wBitsPerSample = 16;
    if (waveOutOpen(&p->wave, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Callback),
                    reinterpret_cast<DWORD_PTR>(p), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
      p->wave = nullptr;
      return -1;
    }
    SetDeviceVolume(p);
    p->payload = (f.nAvgBytesPerSec + 3) & ~3u;
    FreeBlock(p);
    p->block = new uint8_t[size_t(kBuffers) * Stride(p)];
    Prime(p);
    return 0;
  }
  p->suppressProgress = p->stopping = true;
  Drain(p);
  if (p->wave) Prime(p);
  p->suppressProgress = p->stopping = false;
  return 0;
}

EXPORT int32_t SetPause() {
  Player* p = g_player;
  if (!p) return 0;
  const int32_t r = StopOutput(p);
  {
    std::lock_guard<std::recursive_mutex> g(p->m);
    FreeBlock(p);
  }
  Post(p, kPlayerMsgPaused, p->position);
  return r;
}

EXPORT int32_t SetStop() {
  Player* p = g_player;
  if (!p) return 0;
  const int32_t r = StopOutput(p);
  Post(p, kPlayerMsgStopped, p->position);
  return r;
}

EXPORT int32_t PlaySeekTo(int32_t position) {
  Player* p = g_player;
  if (!p || !p->book) return 0;
  std::lock_guard<std::recursive_mutex> g(p->m);
  return AudibleAASetAudioTimePos(p->book, position) == 0 ? 1 : 0;
}

EXPORT int32_t PlayName(const WCHAR* path, int32_t start) {
  Player* p = g_player;
  if (!p) return 1;
  if (p->wave) SetStop();
  std::lock_guard<std::recursive_mutex> g(p->m);
  if (p->book) {
    AudibleAACloseFile(p->book);
    p->book = nullptr;
  }
  p->duration = 0;
  std::memset(static_cast<void*>(&p->meta), 0, sizeof p->meta);
  p->meta.size = kBookRecordVersion;
  if (int32_t r = AudibleAA_GetMetadata_WndCE(path, &p->meta, 3)) return r;
  if (p->meta.format == kBookFormatMedia) return int32_t(kBookFormatMedia);
  if (p->meta.format != kBookFormatPcm && p->meta.format != kBookFormatAdpcm) return kOtherFormat;
  if (int32_t r = AudibleAAOpenFile_WndCE(&p->book, path)) return r;
  p->duration = int32_t(p->meta.duration);
  p->position = AudibleAAGetAudioTimePos(p->book);
  PlaySeekTo(start);
  SetPlay();
  return 0;
}

namespace {
int32_t Skip(int32_t by) {
  Player* p = g_player;
  if (!p) return 0;
  std::lock_guard<std::recursive_mutex> g(p->m);
  if (!p->book) return 1;
  const int32_t t = AudibleAAGetAudioTimePos(p->book);
  if (t == 0 || t > p->duration) return 1;
  int32_t to = t + by;
  if (to > p->duration) to = p->duration;
  if (to < 0) to = 0;
  p->suppressProgress = true;
  p->position = to;
  AudibleAASetAudioTimePos(p->book, to);
  Post(p, kPlayerMsgProgress, to);
  return 1;
}
}  // namespace

EXPORT int32_t SetForward() { return Skip(kSkipMs); }
EXPORT int32_t SetBackward() { return Skip(-kSkipMs); }

namespace {
int32_t Step(bool up) {
  Player* p = g_player;
  if (!p) return 0;
  DWORD v = 0;
  waveOutGetVolume(nullptr, &v);
  DWORD m = std::max(v & 0xFFFF, v >> 16);
  if (up)
    m = m >= 63351 ? 0xFFFF : m + kVolumeStep;
  else
    m = m < kVolumeStep ? 0 : m - kVolumeStep;
  p->savedVolume = m | (m << 16);
  return int32_t(waveOutSetVolume(nullptr, p->savedVolume));
}
}  // namespace

EXPORT int32_t SetVolUp() { return Step(true); }
EXPORT int32_t SetVolDown() { return Step(false); }

EXPORT int32_t SetVolume(int32_t percent) {
  const DWORD v = percent >= 100 ? 0xFFFF
                  : percent <= 0 ? 0
                                 : Clamp16(int64_t(percent) * 65536 / 100);
  const DWORD both = v | (v << 16);
  waveOutSetVolume(nullptr, both);
  if (g_player) g_player->savedVolume = both;
  return 0;
}

EXPORT int32_t GetVolume() {
  if (!g_player) return 0;
  DWORD v = 0;
  waveOutGetVolume(nullptr, &v);
  return int32_t(((v & 0xFFFF) + 1) * 100 / 65536);
}

EXPORT int32_t SetMute(int32_t flag) {
  Player* p = g_player;
  if (!p) return 1;
  std::lock_guard<std::recursive_mutex> g(p->m);
  p->mute = flag ? 1 : 0;
  if (p->wave) {
    if (p->mute) {
      waveOutGetVolume(p->wave, &p->savedVolume);
      waveOutSetVolume(p->wave, 0);
    } else {
      waveOutSetVolume(p->wave, p->savedVolume);
    }
  }
  return 0;
}

EXPORT int32_t IsMute() { return g_player ? g_player->mute : 1; }

EXPORT int32_t GetMediaInfo(const WCHAR* path, AudiobookMetadata* record) {
  if (!g_player) return 0;
  if (!record) return kBookErrArgument;
  record->size = kBookRecordVersion;
  const int32_t flags = record->cover && record->coverCapacity > 0 ? 7 : 3;
  return AudibleAA_GetMetadata_WndCE(path, record, flags);
}

EXPORT int32_t GetCurrentSection(int32_t, int32_t a, int32_t b) {
  if (!g_player) return 0;
  std::lock_guard<std::recursive_mutex> g(g_player->m);
  return g_player->book ? AudibleAAGetAudioSection(g_player->book, a, b) : -1;
}

EXPORT int32_t ClosePlayer() { return g_player ? Close(g_player) : 1; }

namespace {
// Process detach: Close, then the player goes.
struct Detach {
  ~Detach() {
    if (!g_player) return;
    Close(g_player);
    CloseHandle(g_player->drained);
    delete g_player;
    g_player = nullptr;
  }
} g_detach;
}  // namespace
