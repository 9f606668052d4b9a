// The music preview window.
#include <cstring>
#include <vector>

#include "media/sysprofile.h"
#include "peekview.h"

namespace {

constexpr UINT_PTR kSeekTimer = 1000, kHoldTimer = 1001, kVolumeTimer = 1002;
constexpr UINT_PTR kGiveUpTimer = 1004, kResumeTimer = 1005;
constexpr UINT kVolumeMs = 2000, kHoldMs = 400, kTickMs = 50, kResumeMs = 300, kGiveUpMs = 3000;
constexpr DWORD kMuteWithinMs = 400;
constexpr int32_t kNavMusicPreview = 203;
constexpr int32_t kStepMs = 1000;
// The bar, and the band around it the pen may take it in.
constexpr RECT kBar{14, 232, 226, 238};
constexpr int32_t kBarReach = 10;
// Rewind, play/pause and forward under the bar, 48 x 49 each.
constexpr RECT kButtons[3] = {{18, 267, 66, 316}, {96, 267, 144, 316}, {174, 267, 222, 316}};
// Their pictures: rewind, play, pause, forward.
constexpr int32_t kButtonImages[4] = {1196, 1164, 1158, 1085};

int32_t ButtonAt(int32_t x, int32_t y) {
  for (int32_t i = 0; i < 3; ++i)
    if (x >= kButtons[i].left && x < kButtons[i].right && y >= kButtons[i].top &&
        y < kButtons[i].bottom)
      return i;
  return -1;
}

MusicPreviewDlg* Of(void* o) { return static_cast<MusicPreviewDlg*>(o); }
LRESULT Init(void* o, WPARAM, LPARAM) { return Of(o)->OnInitDialog(); }
LRESULT Progress(void* o, WPARAM w, LPARAM l) { return Of(o)->OnProgress(w, l); }
LRESULT Stopped(void* o, WPARAM, LPARAM) { return Of(o)->OnStopped(); }
LRESULT Timer(void* o, WPARAM w, LPARAM) { return Of(o)->OnTimer(w); }
template <UINT M>
LRESULT Pen(void* o, WPARAM, LPARAM l) {
  return Of(o)->OnPen(M, int16_t(LOWORD(l)), int16_t(HIWORD(l)));
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kPlayerMsgProgress, Progress),
    UI_MAP_MESSAGE(kPlayerMsgStopped, Stopped),
    UI_MAP_MESSAGE(kPlayerMsgEnd, Stopped),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, Pen<WM_LBUTTONDOWN>),
    UI_MAP_MESSAGE(WM_MOUSEMOVE, Pen<WM_MOUSEMOVE>),
    UI_MAP_MESSAGE(WM_LBUTTONUP, Pen<WM_LBUTTONUP>),
    UI_MAP_LAST,
};

constexpr const char* kEntryNames[19] = {
    "SetVolume",  "Init",        "PlayName",         "SetPlay",      "SetBackward",
    "SetForward", "SetVolDown",  "SetVolUp",         "SetPause",     "SetOwner",
    "SetStop",    "ClosePlayer", "GetMediaDuration", "GetVolume",    "IsMute",
    "SetMute",    "PlaySeekTo",  "GetMediaInfo",     "SetStartPause"};

int32_t ReadEqMode() {
  SysProfile* store = SysProfileOpen(u"\\hdd\\user\\Setting.ini");
  if (!store) return 0;
  int32_t value = 0;
  SysProfileItem item{u"MusicSetting", u"EQMode", &value, kSysProfileInteger, 4};
  if (!SysProfileRead(store, &item)) value = 0;
  SysProfileClose(store);
  return value;
}

}  // namespace

std::u16string PreviewTime(int32_t ms) {
  const int32_t s = std::max(0, ms) / 1000;
  const int32_t h = s / 3600, m = s / 60 % 60, sec = s % 60;
  char text[24];
  if (h > 0)
    std::snprintf(text, sizeof text, "%d:%02d:%02d", int(h), int(m), int(sec));
  else
    std::snprintf(text, sizeof text, "%02d:%02d", int(m), int(sec));
  return std::u16string(text, text + std::strlen(text));
}

const UiMessageMap MusicPreviewDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* MusicPreviewDlg::GetMessageMap() const { return &s_messageMap; }

MusicPreviewDlg::MusicPreviewDlg(const WCHAR* path) : m_path(path ? path : u"") {}

MusicPreviewDlg::~MusicPreviewDlg() {
  if (m_e.ClosePlayer) m_e.ClosePlayer();
  m_e = Entries{};
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
}

bool MusicPreviewDlg::Bind() {
  m_module = LoadLibraryW(u"Playcore.dll");
  if (!m_module) return false;
  // The record is a row of function pointers in the order of the names.
  static_assert(sizeof(Entries) == 19 * sizeof(void*));
  void (**slots)() = reinterpret_cast<void (**)()>(&m_e);
  for (int32_t i = 0; i < 19; ++i) {
    slots[i] = reinterpret_cast<void (*)()>(GetProcAddress(m_module, kEntryNames[i]));
    if (!slots[i]) {
      m_e = Entries{};
      return false;
    }
  }
  return true;
}

LRESULT MusicPreviewDlg::OnInitDialog() {
  PlaceFullScreen();
  m_eq = ReadEqMode();
  if (!Bind()) {
    EndDialog(2);
    return 0;
  }
  const int32_t setting[6] = {0, 0, 0, 0, m_eq, 0};
  m_e.Init(m_window, Preview().manager, setting, m_eq);
  PreviewRequest(m_window, kNavMusicPreview, m_path.c_str());
  if (m_e.PlayName(m_path.c_str(), 0) != 0) {
    EndDialog(2);
    return 0;
  }
  SysGetFileInfo(&m_identity, m_path.c_str());
  m_state = 1;
  SetText(u"LmxMusicPreview000000");
  Invalidate(nullptr, FALSE);
  return 0;
}

std::u16string MusicPreviewDlg::ElapsedText() const { return PreviewTime(m_position); }
std::u16string MusicPreviewDlg::TotalText() const { return PreviewTime(m_duration); }

LRESULT MusicPreviewDlg::OnProgress(WPARAM position, LPARAM duration) {
  if (m_state != 1) m_state = 1;
  // The reopened file plays: its end is the end again (the player sends no
  // stop for the file it replaced).
  m_reopenPending = false;
  m_duration = std::max<int32_t>(int32_t(duration), 1000);
  // While the bar is held or seeking it shows where it will go.
  if (!m_seeking && !m_dragging)
    m_position = std::min<int32_t>(std::max<int32_t>(int32_t(position), 0), m_duration);
  Invalidate(nullptr, FALSE);
  return 0;
}

LRESULT MusicPreviewDlg::OnStopped() {
  // A reopen's stop of the old file is not the end; the end of the file
  // stops, nothing played again by itself.
  if (!m_reopenPending) m_state = 3;
  m_reopenPending = false;
  if (m_state == 3 && !m_volumeMode) m_position = 0;
  Invalidate(nullptr, FALSE);
  return 0;
}

void MusicPreviewDlg::OnEnterKeyDown() {
  if (!m_e.PlayName) return;
  if (m_state == 3) {
    if (m_e.PlayName(m_path.c_str(), 0) == 0) {
      SysGetFileInfo(&m_identity, m_path.c_str());
      m_state = 1;
    }
  } else if (m_state == 1) {
    m_state = 2;
    m_e.SetPause();
  } else {
    m_e.SetPlay();
    m_state = 1;
  }
  Invalidate(nullptr, FALSE);
}

// ---- volume ----------------------------------------------------------------------

void MusicPreviewDlg::ShowVolume() {
  m_volumeMode = true;
  m_volume = m_e.GetVolume();
  KillTimer(kVolumeTimer);
  Invalidate(nullptr, FALSE);
}

void MusicPreviewDlg::VolumeUp() {
  if (!m_e.SetVolUp) return;
  if (m_muted) {
    m_e.SetMute(0);
    m_muted = false;
  } else {
    m_e.SetVolUp();
  }
  ShowVolume();
}

// States: 0 idle, 1 first press down, 2 held, 3 released after one press,
// 4 the press that muted.
void MusicPreviewDlg::VolumeDown() {
  if (!m_e.SetVolDown) return;
  const DWORD now = GetTickCount();
  if (m_volumeKeyState == 3 && now - m_volumeKeyTick < kMuteWithinMs && !m_muted) {
    m_e.SetMute(1);
    m_muted = true;
    m_volumeKeyState = 4;
  } else if (m_volumeKeyState == 1 || m_volumeKeyState == 2) {
    m_e.SetVolDown();
    m_volumeKeyState = 2;
  } else if (m_volumeKeyState != 4) {
    m_e.SetVolDown();
    m_volumeKeyState = 1;
  }
  ShowVolume();
}

// ---- rewind and forward ------------------------------------------------------------

void MusicPreviewDlg::Press(int32_t direction) {
  if (m_direction || m_seeking || !m_e.PlaySeekTo) return;
  m_step = kStepMs;
  m_direction = direction;
  m_ticked = false;
  SetTimer(kSeekTimer, kTickMs, nullptr);
}

void MusicPreviewDlg::SeekTick() {
  const DWORD began = GetTickCount();
  KillTimer(kSeekTimer);
  if (!m_direction) return;
  if (!m_ticked) {
    m_ticked = true;
    m_e.SetPause();
    m_seeking = true;
  }
  m_position = std::clamp(m_position + m_direction * m_step, 0, m_duration);
  Invalidate(nullptr, FALSE);
  const DWORD took = GetTickCount() - began;
  SetTimer(kSeekTimer, took + 10 >= kTickMs ? 10 : UINT(kTickMs - took), nullptr);
}

void MusicPreviewDlg::Release() {
  if (!m_direction) return;
  KillTimer(kSeekTimer);
  m_step = kStepMs;
  if (!m_ticked) {
    // A short press skips once, after a while for a second press.
    if (!m_holdPending) {
      m_holdPending = true;
      m_holdDirection = m_direction;
      SetTimer(kHoldTimer, kHoldMs, nullptr);
    }
  } else {
    m_e.PlaySeekTo(m_position);
    if (m_state == 1) m_e.SetPlay();
    m_seeking = false;
  }
  m_direction = 0;
  m_ticked = false;
  Invalidate(nullptr, FALSE);
}

void MusicPreviewDlg::HoldOver() {
  KillTimer(kHoldTimer);
  m_holdPending = false;
  if (m_holdDirection > 0) m_e.SetForward();
  if (m_holdDirection < 0) m_e.SetBackward();
  m_holdDirection = 0;
}

// ---- the bar under the pen ----------------------------------------------------------

int32_t MusicPreviewDlg::BarValue(int32_t x) const {
  const int32_t range = m_volumeMode ? 100 : m_duration;
  const int32_t along = std::clamp<int32_t>(x - kBar.left, 0, kBar.right - kBar.left);
  return int32_t(int64_t(range) * along / (kBar.right - kBar.left));
}

LRESULT MusicPreviewDlg::OnPen(UINT message, int32_t x, int32_t y) {
  if (!m_e.PlaySeekTo) return 0;
  // The buttons: rewind and forward pressed and held like their keys,
  // play/pause on its release.
  if (!m_dragging) {
    const int32_t button = ButtonAt(x, y);
    if (message == WM_LBUTTONDOWN && button >= 0) {
      m_penButton = button;
      if (button != 1) Press(button == 0 ? -1 : 1);
      return 0;
    }
    if (message == WM_LBUTTONUP && m_penButton >= 0) {
      const int32_t pressed = m_penButton;
      m_penButton = -1;
      if (pressed != 1)
        Release();
      else if (button == 1)
        OnEnterKeyDown();
      return 0;
    }
    if (m_penButton >= 0) return 0;
  }
  if (message == WM_LBUTTONDOWN) {
    if (x < kBar.left || x > kBar.right || y < kBar.top - kBarReach || y > kBar.bottom + kBarReach)
      return 0;
    m_dragging = true;
    if (m_volumeMode) {
      KillTimer(kVolumeTimer);
    } else if (m_state == 1) {
      m_e.SetPause();
    }
  } else if (!m_dragging) {
    return 0;
  }
  const int32_t value = BarValue(x);
  if (m_volumeMode) {
    m_e.SetVolume(value);
    m_volume = value;
    if (m_muted) {
      m_e.SetMute(0);
      m_muted = false;
    }
  } else {
    m_position = value;
  }
  if (message == WM_LBUTTONUP) {
    m_dragging = false;
    if (m_volumeMode) {
      SetTimer(kVolumeTimer, kVolumeMs, nullptr);
    } else {
      m_e.PlaySeekTo(m_position);
      if (m_state == 1) m_e.SetPlay();
    }
  }
  Invalidate(nullptr, FALSE);
  return 0;
}

// ---- keys -----------------------------------------------------------------------------

LRESULT MusicPreviewDlg::OnKeyDown(WPARAM key, LPARAM lParam) {
  switch (key) {
    case VK_UP: VolumeUp(); return 0;
    case VK_DOWN: VolumeDown(); return 0;
    case VK_LEFT: Press(-1); return 0;
    case VK_RIGHT: Press(1); return 0;
    default: return SimpleDialog::OnKeyDown(key, lParam);
  }
}

LRESULT MusicPreviewDlg::OnKeyUp(WPARAM key, LPARAM lParam) {
  switch (key) {
    case VK_UP:
    case VK_DOWN:
      if (key == VK_DOWN) {
        m_volumeKeyState = m_volumeKeyState == 1 ? 3 : 0;
        m_volumeKeyTick = GetTickCount();
      }
      SetTimer(kVolumeTimer, kVolumeMs, nullptr);
      return 0;
    case VK_LEFT:
    case VK_RIGHT: Release(); return 0;
    default: return SimpleDialog::OnKeyUp(key, lParam);
  }
}

void MusicPreviewDlg::OnBackKeyDown() {
  if (m_e.SetStop) m_e.SetStop();
  EndDialog(0);
}

// ---- suspend and resume -----------------------------------------------------------------

void MusicPreviewDlg::NotifyPlayerController() {
  SimpleDialog::NotifyPlayerController();
  m_interrupted = true;
  m_wasNotPlaying = m_state != 1;
  if (m_e.SetPause && m_state == 1) m_e.SetPause();
}

void MusicPreviewDlg::CheckReactivate() {
  SimpleDialog::CheckReactivate();
  m_interrupted = true;
  m_resumePending = true;
  SetTimer(kResumeTimer, kResumeMs, nullptr);
}

void MusicPreviewDlg::OnCardRemoved(int32_t) {
  if (!m_interrupted) {
    StopRequest();
    return;
  }
  m_seenRemoved = true;
}

void MusicPreviewDlg::OnCardInserted(int32_t) {
  if (m_interrupted) m_seenInserted = true;
}

void MusicPreviewDlg::StopRequest() {
  if (m_e.SetStop) m_e.SetStop();
  EndDialog(2);
}

int32_t MusicPreviewDlg::Reopen(int32_t position) {
  m_reopenPending = true;
  if (!m_e.PlayName) return 0;
  if (m_wasNotPlaying) {
    m_e.SetStartPause(1);
    m_wasNotPlaying = false;
  }
  return m_e.PlayName(m_path.c_str(), position) == 0 ? 1 : 0;
}

void MusicPreviewDlg::Resume() {
  KillTimer(kResumeTimer);
  m_interrupted = false;
  if (!m_resumePending) return;
  if (!m_seenRemoved || !m_seenInserted) {
    SetTimer(kGiveUpTimer, kGiveUpMs, nullptr);
    return;
  }
  m_seenRemoved = m_seenInserted = m_resumePending = false;
  SysFileInfo now{};
  const bool same = SysGetFileInfo(&now, m_path.c_str()) && now.size == m_identity.size &&
                    now.created == m_identity.created && now.lastWrite == m_identity.lastWrite;
  if (!same) {
    StopRequest();
    return;
  }
  if (m_state == 3) return;  // a stopped file stays stopped
  if (!Reopen(std::max(m_position, 0))) StopRequest();
}

LRESULT MusicPreviewDlg::OnTimer(WPARAM id) {
  switch (id) {
    case kSeekTimer: SeekTick(); break;
    case kHoldTimer: HoldOver(); break;
    case kVolumeTimer:
      KillTimer(kVolumeTimer);
      m_volumeMode = false;
      Invalidate(nullptr, FALSE);
      break;
    case kGiveUpTimer:
      KillTimer(kGiveUpTimer);
      m_interrupted = false;
      StopRequest();
      break;
    case kResumeTimer: Resume(); break;
    default: break;
  }
  return 0;
}

// The page under the controls: picture 1342 with 1248 blended in at
// (0, 45), the title bar 1245 at (0, 23) and the cover box 1282 at (10, 80).
void MusicPreviewDlg::DrawPage(HDC dc, const RECT& client) {
  const int32_t w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;
  std::vector<uint16_t> page(size_t(w) * size_t(h), 0);
  UiFill565(page.data(), w, h, &client, 0x402010);
  const int32_t ids[6] = {1342, 1248, 1249, 1245, 1282, 1283};
  UiBitmap* art[6] = {};
  bool loaded[6] = {};
  for (int32_t i = 0; i < 6; ++i) {
    UiBitmap* b = nullptr;
    loaded[i] = UiLoadResBitmap(ids[i], &b, 16) == 1;
    art[i] = loaded[i] && b && b->pixels ? b : nullptr;
  }
  auto blit = [&](const UiBitmap* b, int32_t x, int32_t y) {
    if (b)
      UiBlitBitmap(page.data(), w, h, b->pixels, b->width, b->height, 16, x, y, 0, 0, b->width,
                   b->height);
  };
  blit(art[0], 0, 0);
  if (art[1]) UiAlphaBlend(page.data(), 0, 45, w, h, art[1], art[2], 0, 0, -1, -1);
  blit(art[3], 0, 23);
  if (art[4]) UiAlphaBlend(page.data(), 10, 80, w, h, art[4], art[5], 0, 0, -1, -1);
  for (int32_t i = 0; i < 6; ++i)
    if (loaded[i]) UiReleaseResBitmap(ids[i], 16);
  UiDrawDib(dc, page.data(), w, h, 16, 0, 0, 0, 0, -1);
}

int32_t MusicPreviewDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  RECT client{};
  ::GetClientRect(m_window, &client);
  DrawPage(dc, client);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0xFFFFFF);
  if (HFONT font = UiCreateFont(dc, kUiFontFace, 1, 15, 0)) {
    HGDIOBJ old = SelectObject(dc, font);
    const std::u16string title = PreviewText(501);
    RECT bar{5, 23, client.right, 45};
    DrawTextW(dc, title.c_str(), int(title.size()), &bar, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
    DeleteObject(font);
  }
  const size_t slash = m_path.find_last_of(u'\\');
  const std::u16string name = slash == std::u16string::npos ? m_path : m_path.substr(slash + 1);
  RECT nameRect{130, 80, 250, 100};
  DrawTextW(dc, name.c_str(), int(name.size()), &nameRect, DT_LEFT);
  // The bar: the position, or the volume (0 .. 100) in volume mode.
  const int32_t width = kBar.right - kBar.left;
  const int32_t filled = m_volumeMode ? width * std::clamp(m_volume, 0, 100) / 100
                                      : int32_t(int64_t(width) * m_position / m_duration);
  RECT bar = kBar, done{kBar.left, kBar.top, kBar.left + filled, kBar.bottom};
  UiFillRect(dc, &bar, 0x282828);
  UiFillRect(dc, &done, m_muted && m_volumeMode ? 0x808080 : 0x148CF0);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t id = kButtonImages[i == 0 ? 0 : i == 2 ? 3 : m_state == 1 ? 2 : 1];
    UiBitmap* art = nullptr;
    if (!UiLoadResBitmap(id, &art, 16) || !art) continue;
    if (art->pixels)
      UiDrawDib(dc, art->pixels, art->width, art->height, 16, kButtons[i].left, kButtons[i].top, 0,
                0, -1);
    UiReleaseResBitmap(id, 16);
  }
  if (!m_volumeMode) {
    const std::u16string elapsed = ElapsedText(), total = TotalText();
    RECT left{14, 240, 64, 260}, right{174, 240, 224, 260};
    DrawTextW(dc, elapsed.c_str(), int(elapsed.size()), &left, DT_LEFT);
    DrawTextW(dc, total.c_str(), int(total.size()), &right, DT_RIGHT);
  }
  return 1;
}
