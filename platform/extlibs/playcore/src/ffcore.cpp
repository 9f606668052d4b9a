// The media player library over the shared FFmpeg core: a file's first
// audio stream plays to wave out in half-second buffers; the device's
// returns pace the progress notices, and the end notice follows the last
// returned buffer. A file that breaks off plays what it holds and then
// ends the same way. A file with video has its pictures drawn by the
// core's presenter into the display record's rectangle.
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

Player& P() {
  static Player p;
  return p;
}

// Where pictures are drawn.
playff::Presenter& Screen() {
  static playff::Presenter s;
  return s;
}

void StopVideo() { Screen().Stop(); }

void StartVideo(int32_t from) {
  if (!P().video) return;
  playff::Input in;
  in.host = P().host;
  Screen().Start(in, from);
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

// Starts a session at `from` ms (over the input Probe kept, when given);
// 0 or an error.
int32_t StartSession(int32_t from, playff::Probed* probed = nullptr) {
  Player& p = P();
  playff::WaveEvents events;
  events.progress = [](int32_t played) { Post(kPlayerMsgProgress, Clamped(played), P().duration); };
  events.end = [](int32_t played, bool) { Post(kPlayerMsgEnd, played, P().duration); };
  playff::Input in;
  in.host = p.host;
  const int32_t r = p.session.Start(in, from, kBufferMs, VolumeWord(), std::move(events), probed);
  p.playing = r == 0;
  if (r == 0) StartVideo(from);
  return r;
}

int32_t Probe(const std::string& host, playff::Facts* facts, playff::Probed* keep = nullptr) {
  playff::Input in;
  in.host = host;
  if (playff::Probe(in, facts, keep) != 0) return kPlaycoreCannotOpen;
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
  // The file's head is read once: the session takes what the probe opened.
  playff::Probed probed;
  if (int32_t error = Probe(host, &facts, &probed)) return error;
  p.host = host;
  p.path = path;
  p.duration = facts.durationMs;
  p.video = facts.video;
  Screen().Forget();
  p.position = std::max(start, 0);
  p.open = true;
  if (p.startPause) {
    p.startPause = 0;
    Post(kPlayerMsgPaused, p.position, p.duration);
    return 0;
  }
  if (int32_t r = StartSession(p.position, &probed)) {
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
  // A picture is a video stream or a song's attached cover: the video
  // views keep every control for a file without one.
  ce::put_le32(bytes + kMediaInfoHasPicture, facts.video || facts.attachedPicture ? 1u : 0u);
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
  const auto* d = static_cast<const PlaycoreDisplay*>(record);
  Screen().SetArea(PlaycoreDisplayWindow(*d), d->rect);
  return 0;
}

EXPORT int32_t SetRotate(int32_t code) {
  static constexpr int32_t kTurn[] = {0, 270, 90, 180};
  if (code < 1 || code > 4) return 1;
  Screen().SetTurn(kTurn[code - 1]);
  return 0;
}

// The record (when given) taken, then the last picture drawn again.
EXPORT int32_t RefreahDisplay(const void* record) {
  if (record) SetDisplayParam(record);
  Screen().Redraw();
  return 0;
}

EXPORT int32_t SetOwner() { return 0; }
