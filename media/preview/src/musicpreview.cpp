// The music preview window.
#include "peekview.h"

namespace {

constexpr UINT_PTR kVolumeTimer = 1002;
constexpr UINT kVolumeMs = 2000;
constexpr int32_t kNavMusicPreview = 203;

MusicPreviewDlg* Of(void* o) { return static_cast<MusicPreviewDlg*>(o); }
LRESULT Init(void* o, WPARAM, LPARAM) { return Of(o)->OnInitDialog(); }
LRESULT Progress(void* o, WPARAM w, LPARAM l) { return Of(o)->OnProgress(w, l); }
LRESULT Stopped(void* o, WPARAM, LPARAM) { return Of(o)->OnStopped(); }
LRESULT Timer(void* o, WPARAM w, LPARAM) { return Of(o)->OnTimer(w); }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kPlayerMsgProgress, Progress),
    UI_MAP_MESSAGE(kPlayerMsgStopped, Stopped),
    UI_MAP_MESSAGE(kPlayerMsgEnd, Stopped),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_LAST,
};

template <class Fn>
Fn Entry(HMODULE m, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(m, name));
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
  if (m_close) m_close();
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
}

bool MusicPreviewDlg::Bind() {
  m_module = LoadLibraryW(u"Playcore.dll");
  if (!m_module) return false;
  m_init = Entry<PlaycoreInitFn>(m_module, "Init");
  m_playName = Entry<PlaycorePlayNameFn>(m_module, "PlayName");
  m_play = Entry<PlaycoreFn0>(m_module, "SetPlay");
  m_pause = Entry<PlaycoreFn0>(m_module, "SetPause");
  m_stop = Entry<PlaycoreFn0>(m_module, "SetStop");
  m_close = Entry<PlaycoreFn0>(m_module, "ClosePlayer");
  m_volUp = Entry<PlaycoreFn0>(m_module, "SetVolUp");
  m_volDown = Entry<PlaycoreFn0>(m_module, "SetVolDown");
  m_getVolume = Entry<PlaycoreFn0>(m_module, "GetVolume");
  return m_init && m_playName && m_play && m_stop && m_close && m_volUp && m_volDown && m_getVolume;
}

LRESULT MusicPreviewDlg::OnInitDialog() {
  PlaceFullScreen();
  if (!Bind()) {
    m_close = nullptr;
    EndDialog(2);
    return 0;
  }
  const int32_t setting[6] = {0, 0, 0, 0, 0, 0};
  m_init(m_window, Preview().manager, setting, 0);
  PreviewRequest(m_window, kNavMusicPreview, m_path.c_str());
  if (m_playName(m_path.c_str(), 0) != 0) {
    EndDialog(2);
    return 0;
  }
  m_state = 1;
  SetText(u"LmxMusicPreview000000");
  Invalidate(nullptr, FALSE);
  return 0;
}

std::u16string MusicPreviewDlg::ElapsedText() const { return PreviewTime(m_position); }
std::u16string MusicPreviewDlg::TotalText() const { return PreviewTime(m_duration); }

LRESULT MusicPreviewDlg::OnProgress(WPARAM position, LPARAM duration) {
  if (m_state != 1) m_state = 1;
  m_duration = std::max<int32_t>(int32_t(duration), 1000);
  m_position = std::min<int32_t>(std::max<int32_t>(int32_t(position), 0), m_duration);
  Invalidate(nullptr, FALSE);
  return 0;
}

LRESULT MusicPreviewDlg::OnStopped() {
  // The end of the file: stopped, nothing played again by itself.
  m_state = 3;
  m_position = 0;
  Invalidate(nullptr, FALSE);
  return 0;
}

void MusicPreviewDlg::OnEnterKeyDown() {
  if (!m_playName) return;
  if (m_state == 3) {
    if (m_playName(m_path.c_str(), 0) == 0) m_state = 1;
  } else if (m_state == 1 && m_pause) {
    m_pause();
    m_state = 2;
  } else {
    m_play();
    m_state = 1;
  }
  Invalidate(nullptr, FALSE);
}

void MusicPreviewDlg::Volume(bool up) {
  if (!m_volUp) return;
  m_volumeMode = true;
  (up ? m_volUp : m_volDown)();
  m_volume = m_getVolume();
  KillTimer(kVolumeTimer);
  SetTimer(kVolumeTimer, kVolumeMs, nullptr);
  Invalidate(nullptr, FALSE);
}

void MusicPreviewDlg::OnUpKeyDown() { Volume(true); }
void MusicPreviewDlg::OnDownKeyDown() { Volume(false); }

LRESULT MusicPreviewDlg::OnTimer(WPARAM id) {
  if (id == kVolumeTimer) {
    KillTimer(kVolumeTimer);
    m_volumeMode = false;
    Invalidate(nullptr, FALSE);
  }
  return 0;
}

void MusicPreviewDlg::OnBackKeyDown() {
  if (m_stop) m_stop();
  EndDialog(0);
}

int32_t MusicPreviewDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  RECT client{};
  ::GetClientRect(m_window, &client);
  UiFillRect(dc, &client, 0x402010);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0xFFFFFF);
  const size_t slash = m_path.find_last_of(u'\\');
  const std::u16string name = slash == std::u16string::npos ? m_path : m_path.substr(slash + 1);
  RECT nameRect{130, 80, 250, 100};
  DrawTextW(dc, name.c_str(), int(name.size()), &nameRect, DT_LEFT);
  // The bar: the position, or the volume (0 .. 100) in volume mode.
  const int32_t filled = m_volumeMode ? 212 * std::clamp(m_volume, 0, 100) / 100
                                      : int32_t(int64_t(212) * m_position / m_duration);
  RECT bar{14, 232, 226, 238}, done{14, 232, 14 + filled, 238};
  UiFillRect(dc, &bar, 0x282828);
  UiFillRect(dc, &done, 0x148CF0);
  if (!m_volumeMode) {
    const std::u16string elapsed = ElapsedText(), total = TotalText();
    RECT left{14, 240, 64, 260}, right{174, 240, 224, 260};
    DrawTextW(dc, elapsed.c_str(), int(elapsed.size()), &left, DT_LEFT);
    DrawTextW(dc, total.c_str(), int(total.size()), &right, DT_RIGHT);
  }
  return 1;
}
