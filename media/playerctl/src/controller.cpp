// What both controllers share: the hidden window, binding by names, the
// notices' dispatch and the file identity kept across a suspend.
#include "controller.h"

#include "ce/winuser.h"

namespace tunedrive {

Controller::~Controller() {
  if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
  m_window = nullptr;
}

int32_t Controller::MakeWindow() {
  return Create(kPlayerControllerClass, kPlayerControllerClass, 0, 0, 0, 0, 0, nullptr, nullptr,
                nullptr, reinterpret_cast<HBRUSH>(-1), nullptr);
}

bool Controller::BindNames(HMODULE module, const Slot* slots, int32_t count) {
  static const char* const kNames[kSlotCount] = {
      "Init",         "PlayName",         "SetPlay",   "SetBackward",    "SetForward",
      "SetVolDown",   "SetVolUp",         "SetPause",  "SetOwner",       "SetStop",
      "ClosePlayer",  "GetMediaDuration", "GetVolume", "IsMute",         "SetMute",
      "PlaySeekTo",   "GetMediaInfo",     "SetVolume", "SetPlaySetting", "SetEQ",
      "SetStartPause"};
  for (int32_t i = 0; i < count; ++i) {
    FARPROC p = GetProcAddress(module, kNames[slots[i]]);
    if (!p) return false;
    m_entries[slots[i]] = reinterpret_cast<void*>(p);
  }
  return true;
}

int32_t Controller::Call0(Slot s) {
  return m_entries[s] ? reinterpret_cast<PlaycoreFn0>(m_entries[s])() : 0;
}

int32_t Controller::Call1(Slot s, int32_t v) {
  return m_entries[s] ? reinterpret_cast<PlaycoreFn1>(m_entries[s])(v) : 0;
}

void Controller::PostDone() {
  if (m_manager) PostMessageW(m_manager, kPlayerMsgListDone, 0, 0);
}

void Controller::GetPlayProgress(int32_t* position, int32_t* duration) const {
  const bool live = m_status == kPlayPaused || m_status == kPlayPlaying;
  if (position) *position = live ? m_position : 0;
  if (duration) *duration = live ? m_duration : 0;
}

bool Controller::ReadIdentity(const WCHAR* path, SysFileInfo* out) {
  *out = SysFileInfo{};
  return SysGetFileInfo(out, path) != 0;
}

bool Controller::IdentityUnchanged() {
  SysFileInfo now{};
  if (!ReadIdentity(m_path, &now)) return false;
  return now.size == m_identity.size && now.created == m_identity.created &&
         now.lastWrite == m_identity.lastWrite;
}

int32_t Controller::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT* result) {
  const auto a = int32_t(wParam), b = int32_t(lParam);
  switch (message) {
    case kPlayerMsgProgress: OnProgressNotice(a, b); break;
    case kPlayerMsgPaused: OnPausedNotice(); break;
    case kPlayerMsgStopped: OnStoppedNotice(); break;
    case kPlayerMsgEnd: OnEndNotice(); break;
    case WM_TIMER: OnTimer(UINT_PTR(wParam)); break;
    case kUiMsgControllerSuspend: TakeAudio(); break;
    default: return UiWindow::DispatchMessageMap(message, wParam, lParam, result);
  }
  *result = 0;
  return 1;
}

}  // namespace tunedrive
