// The media player library over the shared FFmpeg core: a file's first
// audio stream plays to wave out in half-second buffers; the device's
// returns pace the progress notices, and the end notice follows the last
// returned buffer. A file that breaks off plays what it holds and then
// ends the same way. A file with video has its pictures drawn on a thread
// of their own into the display record's rectangle, fitted, turned and
// timed by the platform clock from the session's start.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/mmsystem.h"
#include "ce/time.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"
#include "playcore/ffmedia.h"
#include "playcore/playcore.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kBufferMs = 500;
constexpr int32_t kSkipMs = 5000;

struct Player {
  std::mutex m;  // the caller's calls against each other
  HWND notify = nullptr;
  int32_t volume = 100;
  int32_t mute = 0;
  int32_t startPause = 0;
  std::string host;  // the open file
  std::u16string path;
  int32_t duration = 0;
  int32_t position = 0;  // where a paused or stopped file stands
  bool open = false;
  bool playing = false;
  bool video = false;           // the open file has pictures
  playff::WaveSession session;  // stops at unload
};

Player& P();

// Where and how pictures are drawn, and the video thread.
struct Screen {
  std::mutex m;  // the fields below against the video thread
  PlaycoreDisplay display{};
  bool shown = false;
  int32_t turn = 0;                             // degrees clockwise
  std::unique_ptr<playff::VideoFrames> frames;  // holds the picture last drawn
  std::thread thread;
  HANDLE stop = nullptr;
  ~Screen() {
    if (stop) SetEvent(stop);
    if (thread.joinable()) thread.join();
    if (stop) CloseHandle(stop);
  }
};

Screen& S() {
  static Screen s;
  return s;
}

// Draws the current picture fitted into the rectangle (centred, its
// aspect kept) and turned; the caller holds the screen's lock.
void Draw(Screen& s) {
  if (!s.shown || !s.frames || !s.frames->HasFrame() || !s.display.window) return;
  const int32_t* r = s.display.rect;
  const int32_t rw = r[2] - r[0], rh = r[3] - r[1];
  const int32_t pw = s.frames->Width(), ph = s.frames->Height();
  if (rw <= 0 || rh <= 0 || pw <= 0 || ph <= 0 || rw > 4096 || rh > 4096) return;
  const bool turned = s.turn == 90 || s.turn == 270;
  const int64_t sw = turned ? ph : pw, sh = turned ? pw : ph;
  int32_t dw = rw, dh = rh;
  if (int64_t(rw) * sh <= int64_t(rh) * sw)
    dh = int32_t(std::max<int64_t>(1, sh * rw / sw));
  else
    dw = int32_t(std::max<int64_t>(1, sw * rh / sh));
  // Converted at the unturned size, then turned into the drawn one.
  const int32_t cw = turned ? dh : dw, ch = turned ? dw : dh;
  std::vector<uint32_t> in(size_t(cw) * size_t(ch)), out(in.size());
  if (s.frames->Convert(playff::Pixels::kBgrx32, cw, ch, reinterpret_cast<uint8_t*>(in.data()),
                        int32_t(in.size() * 4)) != 0)
    return;
  for (int32_t y = 0; y < dh; ++y)
    for (int32_t x = 0; x < dw; ++x) {
      size_t from;
      switch (s.turn) {
        case 90: from = size_t(ch - 1 - x) * size_t(cw) + size_t(y); break;
        case 270: from = size_t(x) * size_t(cw) + size_t(cw - 1 - y); break;
        case 180: from = size_t(ch - 1 - y) * size_t(cw) + size_t(cw - 1 - x); break;
        default: from = size_t(y) * size_t(cw) + size_t(x); break;
      }
      out[size_t(y) * size_t(dw) + size_t(x)] = in[from];
    }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = dw;
  info.bmiHeader.biHeight = -dh;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(s.display.window);
  if (!dc) return;
  SetDIBitsToDevice(dc, r[0] + (rw - dw) / 2, r[1] + (rh - dh) / 2, DWORD(dw), DWORD(dh), 0, 0, 0,
                    UINT(dh), out.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(s.display.window, dc);
}

// The video thread: the picture at `from` at once, then each one when the
// clock reaches its time.
void Present(std::string host, int32_t from) {
  Screen& s = S();
  auto frames = std::make_unique<playff::VideoFrames>();
  playff::Input in;
  in.host = host;
  if (frames->Open(in) != 0 || frames->DecodeAt(from) != 0) return;
  {
    std::lock_guard<std::mutex> g(s.m);
    s.frames = std::move(frames);
    Draw(s);
  }
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(s.stop, 0) != WAIT_OBJECT_0) {
    int32_t at;
    {
      std::lock_guard<std::mutex> g(s.m);
      if (!s.frames || s.frames->Next() != 0) return;
      at = s.frames->PtsMs();
    }
    while (from + int32_t(GetTickCount() - start) < at)
      if (WaitForSingleObject(s.stop, 10) == WAIT_OBJECT_0) return;
    std::lock_guard<std::mutex> g(s.m);
    Draw(s);
  }
}

void StopVideo() {
  Screen& s = S();
  if (!s.thread.joinable()) return;
  SetEvent(s.stop);
  s.thread.join();
  CloseHandle(s.stop);
  s.stop = nullptr;
}

void StartVideo(int32_t from) {
  Screen& s = S();
  StopVideo();
  if (!P().video) return;
  s.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  s.thread = std::thread(Present, P().host, from);
}

Player& P() {
  static Player p;
  return p;
}

void Post(UINT message, int32_t position, int32_t duration) {
  if (P().notify) PostMessageW(P().notify, message, WPARAM(position), LPARAM(duration));
}

int32_t Clamped(int32_t at) {
  const int32_t d = P().duration;
  return d > 0 ? std::min(at, d) : at;
}

uint32_t VolumeWord() {
  const Player& p = P();
  return p.mute ? 0 : uint32_t(p.volume * 0xFFFF / 100) * 0x10001u;
}

// Ends the session that plays; the position stays where it was heard.
void EndSession() {
  Player& p = P();
  StopVideo();
  if (!p.session.Active()) return;
  p.session.Stop();
  p.position = Clamped(p.session.Played());
  p.playing = false;
}

// Starts a session at `from` ms; 0 or an error.
int32_t StartSession(int32_t from) {
  Player& p = P();
  playff::WaveEvents events;
  events.progress = [](int32_t played) { Post(kPlayerMsgProgress, Clamped(played), P().duration); };
  events.end = [](int32_t played, bool) { Post(kPlayerMsgEnd, played, P().duration); };
  playff::Input in;
  in.host = p.host;
  const int32_t r = p.session.Start(in, from, kBufferMs, VolumeWord(), std::move(events));
  p.playing = r == 0;
  if (r == 0) StartVideo(from);
  return r;
}

int32_t Probe(const std::string& host, playff::Facts* facts) {
  playff::Input in;
  in.host = host;
  if (playff::Probe(in, facts) != 0) return kPlaycoreCannotOpen;
  return facts->audio ? 0 : kPlaycoreNoAudio;
}

}  // namespace

EXPORT int32_t Init(HWND notify, void*, const void*, int32_t) {
  std::lock_guard<std::mutex> g(P().m);
  P().notify = notify;
  return 1;
}

EXPORT int32_t PlayName(const WCHAR* path, int32_t start) {
  std::lock_guard<std::mutex> g(P().m);
  Player& p = P();
  EndSession();
  p.open = false;
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return kPlaycoreCannotOpen;
  playff::Facts facts;
  if (int32_t error = Probe(host, &facts)) return error;
  p.host = host;
  p.path = path;
  p.duration = facts.durationMs;
  p.video = facts.video;
  {
    std::lock_guard<std::mutex> g(S().m);
    S().frames.reset();
  }
  p.position = std::max(start, 0);
  p.open = true;
  if (p.startPause) {
    p.startPause = 0;
    Post(kPlayerMsgPaused, p.position, p.duration);
    return 0;
  }
  if (int32_t r = StartSession(p.position)) {
    p.open = false;
    return r;
  }
  Post(kPlayerMsgProgress, p.position, p.duration);
  return 0;
}

EXPORT int32_t SetPlay() {
  std::lock_guard<std::mutex> g(P().m);
  Player& p = P();
  if (!p.open || p.playing) return 0;
  const int32_t r = StartSession(p.position);
  if (r == 0) Post(kPlayerMsgProgress, p.position, p.duration);
  return r;
}

EXPORT int32_t SetPause() {
  std::lock_guard<std::mutex> g(P().m);
  EndSession();
  Post(kPlayerMsgPaused, P().position, P().duration);
  return 0;
}

EXPORT int32_t SetStop() {
  std::lock_guard<std::mutex> g(P().m);
  Player& p = P();
  const bool was = p.open;
  EndSession();
  p.open = false;
  if (was) Post(kPlayerMsgStopped, p.position, p.duration);
  return 0;
}

EXPORT int32_t ClosePlayer() {
  std::lock_guard<std::mutex> g(P().m);
  EndSession();
  P().open = false;
  return 0;
}

EXPORT int32_t PlaySeekTo(int32_t position) {
  std::lock_guard<std::mutex> g(P().m);
  Player& p = P();
  if (!p.open) return 1;
  const bool was = p.playing;
  EndSession();
  p.position = std::min(std::max(position, 0), p.duration);
  return was ? StartSession(p.position) : 0;
}

EXPORT int32_t SetForward() {
  int32_t at;
  {
    std::lock_guard<std::mutex> g(P().m);
    at = P().playing ? P().session.Played() : P().position;
  }
  return PlaySeekTo(at + kSkipMs);
}

EXPORT int32_t SetBackward() {
  int32_t at;
  {
    std::lock_guard<std::mutex> g(P().m);
    at = P().playing ? P().session.Played() : P().position;
  }
  return PlaySeekTo(at - kSkipMs);
}

namespace {
void ApplyVolume() { P().session.SetVolume(VolumeWord()); }
}  // namespace

EXPORT int32_t SetVolume(int32_t v) {
  std::lock_guard<std::mutex> g(P().m);
  P().volume = std::min(std::max(v, 0), 100);
  ApplyVolume();
  return 0;
}
EXPORT int32_t GetVolume() {
  std::lock_guard<std::mutex> g(P().m);
  return P().volume;
}
EXPORT int32_t SetVolUp() { return SetVolume(GetVolume() + 10); }
EXPORT int32_t SetVolDown() { return SetVolume(GetVolume() - 10); }
EXPORT int32_t SetMute(int32_t flag) {
  std::lock_guard<std::mutex> g(P().m);
  P().mute = flag ? 1 : 0;
  ApplyVolume();
  return 0;
}
EXPORT int32_t IsMute() {
  std::lock_guard<std::mutex> g(P().m);
  return P().mute;
}
EXPORT int32_t SetStartPause(int32_t flag) {
  std::lock_guard<std::mutex> g(P().m);
  P().startPause = flag;
  return 0;
}
EXPORT int32_t SetPlaySetting(const void*) { return 0; }
EXPORT int32_t SetEQ(int32_t) { return 0; }

EXPORT int32_t GetMediaInfo(const WCHAR* path, void* record) {
  std::string host;
  if (!path || !record || !ce::resolve_device_path(path, host)) return 0;
  playff::Facts facts;
  if (Probe(host, &facts) != 0) return 0;
  auto* bytes = static_cast<uint8_t*>(record);
  ce::put_le32(bytes + kMediaInfoHasPicture, facts.attachedPicture ? 1u : 0u);
  ce::put_le32(bytes + kMediaInfoDuration, uint32_t(facts.durationMs));
  ce::put_le32(bytes + kMediaInfoFileSize, uint32_t(facts.bytes > 0 ? facts.bytes : 0));
  return 1;
}

EXPORT int32_t GetMediaDuration(const WCHAR* path) {
  std::string host;
  if (!path || !ce::resolve_device_path(path, host)) return 0;
  playff::Facts facts;
  return Probe(host, &facts) == 0 ? facts.durationMs : 0;
}

EXPORT int32_t SetDisplayParam(const void* record) {
  if (!record) return 1;
  Screen& s = S();
  std::lock_guard<std::mutex> g(s.m);
  std::memcpy(&s.display, record, sizeof s.display);
  s.shown = true;
  return 0;
}

EXPORT int32_t SetRotate(int32_t code) {
  static constexpr int32_t kTurn[] = {0, 270, 90, 180};
  if (code < 1 || code > 4) return 1;
  Screen& s = S();
  std::lock_guard<std::mutex> g(s.m);
  s.turn = kTurn[code - 1];
  return 0;
}

// The record (when given) taken, then the last picture drawn again.
EXPORT int32_t RefreahDisplay(const void* record) {
  Screen& s = S();
  std::lock_guard<std::mutex> g(s.m);
  if (record) {
    std::memcpy(&s.display, record, sizeof s.display);
    s.shown = true;
  }
  Draw(s);
  return 0;
}
EXPORT int32_t SetOwner() { return 0; }
