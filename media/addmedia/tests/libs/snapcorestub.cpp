// A stand-in for the camera library "Snapcore.dll": CameraApp_Init opens a
// small window and notes its arguments; a test then posts that window
// WM_APP (wParam the message, lParam the parameter) and the window calls
// the host's callback on the host's UI thread with the path the test set,
// as the camera does after a capture. Every call is noted in the log.
#include <mutex>
#include <string>

#include "ce/utf.h"
#include "ce/winuser.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

typedef int32_t (*HostCallback)(UINT message, WPARAM parameter, LPARAM data, LPARAM user);

struct ErrorRecord {
  WCHAR title[300];
  WCHAR text[300];
  int32_t kind;
};

struct Stub {
  std::mutex m;
  std::string log;
  HostCallback callback = nullptr;
  LPARAM user = 0;
  HWND window = nullptr;
  bool failInit = false;
  // Longer than the camera's MAX_PATH buffer, so a path without its
  // terminator inside the first 260 characters can be handed over.
  WCHAR path[400] = {};
  ErrorRecord error{};
};
Stub& S() {
  static Stub s;
  return s;
}
void Note(const std::string& line) {
  std::lock_guard<std::mutex> g(S().m);
  S().log += line + "\n";
}

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP && S().callback) {
    const UINT what = UINT(wParam);
    LPARAM data =
        what == 513 ? reinterpret_cast<LPARAM>(&S().error) : reinterpret_cast<LPARAM>(S().path);
    Note("Callback " + std::to_string(what) + " " + std::to_string(lParam));
    return S().callback(what, WPARAM(lParam), data, S().user);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

EXPORT HWND CameraApp_Init(HWND host, HINSTANCE, int32_t photoMode, int32_t mainReview,
                           int32_t language, HostCallback callback, LPARAM user) {
  Note("Init mode " + std::to_string(photoMode) + " review " + std::to_string(mainReview) +
       " language " + std::to_string(language) + (host ? " host" : " nohost"));
  if (S().failInit) return nullptr;
  // Registered anew each time: a class left by an earlier load of this
  // library would call into code that is gone.
  UnregisterClassW(u"SnapcoreStub", nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Proc;
  wc.lpszClassName = u"SnapcoreStub";
  RegisterClassW(&wc);
  S().callback = callback;
  S().user = user;
  S().window = CreateWindowExW(0, u"SnapcoreStub", u"SnapcoreStub", WS_POPUP | WS_VISIBLE, 0, 23,
                               240, 297, nullptr, nullptr, nullptr, nullptr);
  return S().window;
}

EXPORT void CameraApp_Uninit(int32_t unused, int32_t close) {
  Note("Uninit " + std::to_string(unused) + " " + std::to_string(close));
  if (close && S().window) {
    DestroyWindow(S().window);
    S().window = nullptr;
  }
}

// The log so far, one call a line; copied out under the lock.
EXPORT void SnapcoreStubLog(char* buffer, int32_t size) {
  std::lock_guard<std::mutex> g(S().m);
  if (size <= 0) return;
  const size_t n = std::min(S().log.size(), size_t(size - 1));
  S().log.copy(buffer, n);
  buffer[n] = 0;
}
EXPORT void SnapcoreStubReset() {
  std::lock_guard<std::mutex> g(S().m);
  S().log.clear();
  S().failInit = false;
  S().path[0] = 0;
}
EXPORT void SnapcoreStubFailInit(int32_t fail) { S().failInit = fail != 0; }
// The path handed with message 74; `terminated` 0 fills the camera's whole
// buffer with it and puts no terminator inside.
EXPORT void SnapcoreStubSetPath(const WCHAR* path, int32_t terminated) {
  size_t n = 0;
  if (terminated) {
    for (; path[n] && n < 399; ++n) S().path[n] = path[n];
    S().path[n] = 0;
    return;
  }
  (void)path;
  for (; n < 399; ++n) S().path[n] = u'A';
  S().path[399] = 0;
}
EXPORT void SnapcoreStubSetError(const WCHAR* title, const WCHAR* text, int32_t kind) {
  S().error = ErrorRecord{};
  for (size_t i = 0; i < 299 && title[i]; ++i) S().error.title[i] = title[i];
  for (size_t i = 0; i < 299 && text[i]; ++i) S().error.text[i] = text[i];
  S().error.kind = kind;
}
EXPORT HWND SnapcoreStubWindow() { return S().window; }
