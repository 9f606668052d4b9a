// A stand-in view or camera library: each entry appends its name and its
// arguments, one line, to the file SONAPIX_STUB_LOG names, and answers
// SONAPIX_STUB_RESULT (0 when unset).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ce/utf.h"
#include "ce/winuser.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

[[maybe_unused]] std::string Word(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(uintptr_t(p)));
  return text;
}
[[maybe_unused]] std::string Word(intptr_t v) { return std::to_string(static_cast<long long>(v)); }
[[maybe_unused]] std::string Word(int32_t v) { return std::to_string(v); }
[[maybe_unused]] std::string Word(const char16_t* text) {
  return text ? ce::to_utf8(text) : std::string("null");
}

template <typename... A>
int Note(const char* name, A... args) {
  std::string line = name;
  ((line += " " + Word(args)), ...);
  if (const char* path = std::getenv("SONAPIX_STUB_LOG"))
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  const char* result = std::getenv("SONAPIX_STUB_RESULT");
  return result ? std::atoi(result) : 0;
}

}  // namespace

#ifdef STUB_Picshow
#include "photoview/navlink.h"
// Uses the navigation link as the library does, noting what it answers:
// the navigation window, the language and the position request sent.
EXPORT int fnPhoto(void* r, void* w, intptr_t zero, void* a, void* c, void* m, void* n, void* p,
                   void* g) {
  const int result = Note("fnPhoto", r, w, zero, a, c, m, n, p, g);
  if (auto* link = static_cast<PvNavLink*>(n)) {
    HWND window = static_cast<HWND>(w);
    link->AddWindow(window);
    const int32_t sent = link->Request(window, kNavRequestPosition, 0, nullptr);
    Note("pvlink", static_cast<const void*>(link->NavigationWindow()), link->LanguageIndex(), sent);
    link->RemoveWindow(window);
  }
  return result;
}
#endif
#if defined(STUB_Tuneshelf) || defined(STUB_Voxdeck)
#include "musicview/tuneshelf.h"
// Uses the link as the music view's windows do, noting each answer: the
// window listed, the hand-over to the navigation program sent, the shown
// flag, the player link the binding would get, the window taken off.
[[maybe_unused]] void UseMusicLink(const char* name, TuneshelfNavLink* link, HWND window) {
  if (!link) return;
  const int32_t added = link->AddWindow(window);
  const int32_t sent = link->Request(window, kTsNavHandOver, -1, nullptr);
  const int32_t shown = link->MediaShown();
  Note(name, added, sent, shown, static_cast<const void*>(link->PlayerLink()),
       link->RemoveWindow(window));
}
#endif
#ifdef STUB_Tuneshelf
EXPORT int fnMusic(void* r, void* w, void* c, void* m, void* n, void* p, void* g) {
  const int result = Note("fnMusic", r, w, c, m, n, p, g);
  UseMusicLink("tslink", static_cast<TuneshelfNavLink*>(n), static_cast<HWND>(w));
  return result;
}
EXPORT int fnRecording(void* r, void* w, void* c, void* m, intptr_t zero, void* n, void* p,
                       void* g) {
  const int result = Note("fnRecording", r, w, c, m, zero, n, p, g);
  UseMusicLink("tslink", static_cast<TuneshelfNavLink*>(n), static_cast<HWND>(w));
  return result;
}
#endif
#ifdef STUB_Talebook
#include "audiobooks/talebook.h"
// The same over the audiobook library's link, which also takes the
// current window.
EXPORT int fnAudioBook(void* r, void* w, void* c, void* m, void* n, void* p, void* g) {
  const int result = Note("fnAudioBook", r, w, c, m, n, p, g);
  if (auto* link = static_cast<TalebookNavLink*>(n)) {
    HWND window = static_cast<HWND>(w);
    const int32_t added = link->AddWindow(window);
    const int32_t sent = link->Request(window, kTalebookNavHandOver, -1, nullptr);
    link->SetCurrentWindow(window);
    Note("tblink", added, sent, static_cast<const void*>(link->PlayerLink()),
         link->RemoveWindow(window));
  }
  return result;
}
#endif
#ifdef STUB_Voxdeck
#include "recorder/voxdeck.h"
// The recorder's link: its own side listed and taken off, then the
// playback link it hands to the music view library used as that does.
EXPORT int fnRecorder(void* r, void* w, void* m, void* c, void* n, void* p, void* g) {
  const int result = Note("fnRecorder", r, w, m, c, n, p, g);
  if (auto* link = static_cast<VoxdeckNavLink*>(n)) {
    HWND window = static_cast<HWND>(w);
    Note("vxlink", link->AddWindow(window), link->LanguageIndex(), link->RemoveWindow(window));
    UseMusicLink("vxplay", link->PlaybackLink(), window);
  }
  return result;
}
#endif
#ifdef STUB_Importly
#include "addmedia/importly.h"
// Uses the navigation link as the library does, noting each answer: its
// window listed, the language, the camera's end posted, the window taken
// off again.
EXPORT int fnAddMediaInit(void* r, void* w, void* m, void* c, void* camera, void* n, void* p,
                          void* g) {
  const int result = Note("fnAddMediaInit", r, w, m, c, camera, n, p, g);
  if (auto* link = static_cast<AddMediaNavLink*>(n)) {
    HWND window = static_cast<HWND>(w);
    const int32_t added = link->AddWindow(window);
    const int32_t language = link->LanguageIndex();
    const int32_t sent = link->Request(window, kNavCameraEnded, -1, nullptr);
    Note("navlink", added, language, sent, link->RemoveWindow(window));
  }
  return result;
}
EXPORT int fnAddMediaExist() { return Note("fnAddMediaExist"); }
EXPORT int fnAddMediaShow() { return Note("fnAddMediaShow"); }
#endif
#ifdef STUB_Peekreel
EXPORT int fnPreView(void* r, void* w, void* m, void* n, void* p, void* g, const char16_t* path) {
  return Note("fnPreView", r, w, m, n, p, g, path);
}
#endif
#ifdef STUB_Snapcore
namespace {
typedef int32_t (*Callback)(int32_t, WPARAM, void*, void*);
Callback g_callback = nullptr;
void* g_user = nullptr;
}  // namespace
EXPORT HWND CameraApp_Init(HWND parent, void* resources, int32_t mode, int32_t flag,
                           int32_t language, Callback callback, void* user) {
  g_callback = callback;
  g_user = user;
  Note("CameraApp_Init", parent, resources, mode, flag, language, user);
  // A capture on the device: the photo whose device path the host file
  // SONAPIX_STUB_CAPTURE holds is taken as one to geotag, then the camera
  // closes. A second line gives the capture's own outcome instead (the
  // add-media menu's 503 to 508), which is all the camera then says.
  if (const char* control = std::getenv("SONAPIX_STUB_CAPTURE"); control && callback) {
    char line[520] = {}, outcome[32] = {};
    if (FILE* f = std::fopen(control, "r")) {
      if (!std::fgets(line, sizeof line, f)) line[0] = 0;
      if (!std::fgets(outcome, sizeof outcome, f)) outcome[0] = 0;
      std::fclose(f);
    }
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const int code = std::atoi(outcome);
    if (!text.empty()) {
      std::u16string path = ce::from_utf8(text);
      callback(74, code > 0 ? WPARAM(code) : 510, path.data(), user);
      if (code <= 0) callback(515, 0, nullptr, user);
    }
  }
  return parent;
}
EXPORT int32_t CameraApp_Uninit(int32_t a, int32_t close) {
  return Note("CameraApp_Uninit", a, close);
}
// The tests' way to send a notice as the camera would.
EXPORT int32_t StubCameraNotice(int32_t notice, WPARAM wParam, void* data) {
  return g_callback ? g_callback(notice, wParam, data, g_user) : -1;
}
#endif
