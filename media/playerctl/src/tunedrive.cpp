// The player control library's 31 exports: at most one controller at a
// time, created by Init and destroyed by UnInit, the next Init or process
// detach. Without a controller every export answers its neutral value.
#include "controller.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace tunedrive {
namespace {
PlayerNavLink* g_navLink = nullptr;
Controller* g_music = nullptr;
Controller* g_book = nullptr;

Controller* Current() { return g_music ? g_music : g_book; }
}  // namespace

PlayerNavLink* NavLink() { return g_navLink; }

}  // namespace tunedrive

using tunedrive::Controller;
using tunedrive::Current;

EXPORT void UnInit() {
  using namespace tunedrive;
  if (g_music) {
    g_music->Teardown();
    delete g_music;
    g_music = nullptr;
  }
  if (g_book) {
    g_book->Teardown();
    delete g_book;
    g_book = nullptr;
  }
}

EXPORT int32_t Init(void* host, void* navLink, int32_t type) {
  using namespace tunedrive;
  g_navLink = static_cast<PlayerNavLink*>(navLink);
  UnInit();
  Controller* c =
      type == kControllerMusic ? NewMusicController(host) : NewBookController(host, type);
  if (!c) return 0;
  (type == kControllerMusic ? g_music : g_book) = c;
  return c->Start();
}

EXPORT void SetManager(HWND w) {
  if (Controller* c = Current()) c->SetManager(w);
}
EXPORT void SetObserver(PlayerObserver* o) {
  if (Controller* c = Current()) c->SetObserver(o);
}
EXPORT int32_t SetView(CMediaQueryList* list, int32_t index, int32_t start) {
  Controller* c = Current();
  return c ? c->SetView(list, index, start) : 0;
}
EXPORT void SetPlaySetting(const PlaySetting* s) {
  if (Controller* c = Current()) c->SetPlaySetting(s);
}
EXPORT void SetPlayIndex(int32_t index, int32_t restart) {
  if (Controller* c = Current()) c->SetPlayIndex(index, restart);
}
EXPORT void SetOrderType(int32_t t) {
  if (Controller* c = Current()) c->SetOrderType(t);
}
EXPORT int32_t GetOrderType() {
  Controller* c = Current();
  return c ? c->GetOrderType() : 0;
}
EXPORT void SetRepeatType(int32_t t) {
  if (Controller* c = Current()) c->SetRepeatType(t);
}
EXPORT int32_t GetRepeatType() {
  Controller* c = Current();
  return c ? c->GetRepeatType() : kRepeatAll;
}
EXPORT void SetVolume(int32_t v) {
  if (Controller* c = Current()) c->SetVolume(v);
}
EXPORT int32_t GetVolume() {
  Controller* c = Current();
  return c ? c->GetVolume() : 0;
}
EXPORT void VolumeUp() {
  if (Controller* c = Current()) c->VolumeUp();
}
EXPORT void VolumeDown() {
  if (Controller* c = Current()) c->VolumeDown();
}
EXPORT void SetMute(int32_t f) {
  if (Controller* c = Current()) c->SetMute(f);
}
EXPORT int32_t IsMute() {
  Controller* c = Current();
  return c ? c->IsMute() : 0;
}
EXPORT void SetPos(int32_t p) {
  if (Controller* c = Current()) c->SetPos(p);
}
EXPORT void SetEQ(int32_t m) {
  if (Controller* c = Current()) c->SetEQ(m);
}
EXPORT void GetMediaInfo(const WCHAR* path, void* record) {
  if (Controller* c = Current()) c->GetMediaInfo(path, record);
}
EXPORT int32_t GetPlayStaus() {
  Controller* c = Current();
  return c ? c->GetPlayStatus() : kPlayNoController;
}
EXPORT void GetPlayProgress(int32_t* position, int32_t* duration) {
  if (Controller* c = Current()) {
    c->GetPlayProgress(position, duration);
    return;
  }
  if (position) *position = 0;
  if (duration) *duration = 0;
}
EXPORT int32_t GetCurPlayID() {
  Controller* c = Current();
  return c ? c->GetCurPlayID() : -1;
}
EXPORT void Play() {
  if (Controller* c = Current()) c->Play();
}
EXPORT void Pause() {
  if (Controller* c = Current()) c->Pause();
}
EXPORT void Stop() {
  if (Controller* c = Current()) c->Stop();
}
EXPORT void Forward() {
  if (Controller* c = Current()) c->Forward();
}
EXPORT void Rewind() {
  if (Controller* c = Current()) c->Rewind();
}
EXPORT void PlayPre(int32_t) {
  if (Controller* c = Current()) c->PlayPre();
}
EXPORT void PlayNext(int32_t automatic) {
  if (Controller* c = Current()) c->PlayNext(automatic);
}
EXPORT int32_t PlaySingleFile(const WCHAR* path, int32_t id, int32_t start) {
  Controller* c = Current();
  // The music controller does not play single files.
  return c && !c->IsMusic() ? c->PlaySingleFile(path, id, start) : 0;
}

namespace {
// Process detach: the controller goes as UnInit would take it.
struct Detach {
  ~Detach() { UnInit(); }
} g_detach;
}  // namespace
