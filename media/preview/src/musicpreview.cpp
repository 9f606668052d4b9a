// The music preview window.
#include <cstring>
#include <new>
#include <vector>

#include "media/sysprofile.h"
#include "musicview/playcontrols.h"
#include "musicview/scrolllabel.h"
#include "peekview.h"
#include "photoview/seekbar.h"
#include "photoview/transbutton.h"

namespace {

// Windows timers keep firing until killed, so the handler of each of these kills its own timer on
// arrival and every one acts as a one-shot. The seek timer is then set again by its own tick while
// the key or button is held.
constexpr UINT_PTR kSeekTimer = 1000, kHoldTimer = 1001, kVolumeTimer = 1002;
constexpr UINT_PTR kGiveUpTimer = 1004, kResumeTimer = 1005;
constexpr UINT kVolumeMs = 2000, kHoldMs = 400, kTickMs = 50, kResumeMs = 300, kGiveUpMs = 3000;
constexpr DWORD kMuteWithinMs = 400;
constexpr int32_t kNavMusicPreview = 203;
// One seek tick moves the position by this much. With a tick about every 50 ms, holding rewind or
// forward passes roughly 20 s of the file in each second.
constexpr int32_t kStepMs = 1000;
// The band of the bar, its knob and the times under it.
constexpr int32_t kBandTop = 222, kBandBottom = 258;

MusicPreviewDlg* Of(void* o) { return static_cast<MusicPreviewDlg*>(o); }
LRESULT Init(void* o, WPARAM, LPARAM) { return Of(o)->OnInitDialog(); }
LRESULT Progress(void* o, WPARAM w, LPARAM l) { return Of(o)->OnProgress(w, l); }
LRESULT Stopped(void* o, WPARAM, LPARAM) { return Of(o)->OnStopped(); }
LRESULT Timer(void* o, WPARAM w, LPARAM) { return Of(o)->OnTimer(w); }
// The coordinates are packed as two 16-bit halves and must be widened as signed values: a pen
// dragged left of the window can send 0xFFFB, which has to arrive as -5 and not as 65531.
template <UINT M>
LRESULT Pen(void* o, WPARAM, LPARAM l) {
  return Of(o)->OnPen(M, int16_t(LOWORD(l)), int16_t(HIWORD(l)));
}
template <UINT M>
LRESULT Button(void* o, WPARAM, LPARAM l) {
  return Of(o)->OnButton(M, l);
}
LRESULT Repaint(void* o, WPARAM, LPARAM l) { return Of(o)->OnRepaintRequest(l); }

// Both player notices, stopped and end, lead to the same handler, so OnStopped has to tell a real
// end from the stop of a file being reopened by its own flag, not by the message.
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
    UI_MAP_MESSAGE(kPvMsgButtonPressed, Button<kPvMsgButtonPressed>),
    UI_MAP_MESSAGE(kPvMsgButtonReleased, Button<kPvMsgButtonReleased>),
    UI_MAP_MESSAGE(kPvMsgButtonClicked, Button<kPvMsgButtonClicked>),
    UI_MAP_MESSAGE(kPvMsgRedrawControls, Repaint),
    UI_MAP_LAST,
};

// The order must be that of the fields of Entries, since Bind fills the record by position. The
// size check there catches a missing or extra entry but not two swapped names, which would compile
// and call the wrong function.
constexpr const char* kEntryNames[19] = {
    "SetVolume",  "Init",        "PlayName",         "SetPlay",      "SetBackward",
    "SetForward", "SetVolDown",  "SetVolUp",         "SetPause",     "SetOwner",
    "SetStop",    "ClosePlayer", "GetMediaDuration", "GetVolume",    "IsMute",
    "SetMute",    "PlaySeekTo",  "GetMediaInfo",     "SetStartPause"};

// Gives 0 when the settings file cannot be opened or the item cannot be read, so the player can be
// started without any stored setting.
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

// Whole seconds, rounded down, with hours only when there are some: 65999 ms gives "01:05" and
// 3725000 ms gives "1:02:05" (3725 s is 1 h, 62 % 60 = 2 min, 5 s). Negative times show as
// "00:00".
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

// The order matters. The player is closed while its library is still loaded, as the entries point
// into it. The controls go before the buffer they draw into and before the pictures they were
// given. Each id in m_pictures was loaded once by Pic and is released once here.
MusicPreviewDlg::~MusicPreviewDlg() {
  if (m_e.ClosePlayer) m_e.ClosePlayer();
  m_e = Entries{};
  if (m_module) FreeLibrary(m_module);
  m_module = nullptr;
  DeleteControls();
  FreeBuffer();
  delete m_page;
  for (const auto& [id, picture] : m_pictures) UiReleaseResBitmap(id, 16);
}

// All or nothing: one missing export clears the whole record, so a single non-null entry, as
// tested by the methods below, means that all 19 are there. The module handle is kept even on
// failure and freed by the destructor.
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

// ---- page, buffer and controls ------------------------------------------------------

// A missing picture leaves its control without it.
UiBitmap* MusicPreviewDlg::Pic(int32_t id) {
  if (auto at = m_pictures.find(id); at != m_pictures.end()) return at->second;
  UiBitmap* b = nullptr;
  if (UiLoadResBitmap(id, &b, 16) != 1) return nullptr;
  b = b && b->pixels ? b : nullptr;
  m_pictures[id] = b;
  return b;
}

// 1342 with 1248 blended in through 1249 at (0, 45).
bool MusicPreviewDlg::MakePage() {
  const int32_t w = m_client.right, h = m_client.bottom;
  if (w <= 0 || h <= 0) return false;
  m_page = new (std::nothrow) UiBitmap(-1, w, h, 16);
  if (!m_page || !m_page->pixels) return false;
  uint16_t* page = reinterpret_cast<uint16_t*>(m_page->pixels);
  UiFill565(page, w, h, &m_client, 0x402010);
  if (UiBitmap* back = Pic(1342))
    UiBlitBitmap(page, w, h, back->pixels, back->width, back->height, 16, 0, 0, 0, 0, back->width,
                 back->height);
  if (UiBitmap* over = Pic(1248)) UiAlphaBlend(page, 0, 45, w, h, over, Pic(1249), 0, 0, -1, -1);
  return true;
}

bool MusicPreviewDlg::MakeBuffer() {
  return MvMakeDrawBuffer(&m_buffer, m_client.right, m_client.bottom);
}

void MusicPreviewDlg::FreeBuffer() { MvFreeDrawBuffer(&m_buffer); }

// Needs the buffer first, because each control is handed its pixels and device context and draws
// straight into them. The four info lines stand 20 apart, at y 100, 120, 140 and 160.
void MusicPreviewDlg::MakeControls() {
  const int32_t w = m_client.right, h = m_client.bottom;
  auto label = [&](int32_t x, int32_t y, int32_t cw, int32_t ch) {
    return new TransLabel(m_window, x, y, cw, ch, m_buffer.pixels, m_buffer.dc, w, h);
  };
  constexpr UINT kLine = DT_VCENTER | DT_SINGLELINE;
  m_title = MvMakeTitleBar(m_window, m_buffer.pixels, m_buffer.dc, w, h, Pic(1245),
                           PreviewText(501).c_str());
  m_cover = label(10, 80, 114, 114);
  m_cover->SetIcon(Pic(1282), Pic(1283), 0);
  m_name = new ScrollingLabel(m_window, 130, 80, 120, 20, m_buffer.pixels, m_buffer.dc, w, h);
  m_name->CreateFont(15, 0xFFFFFF, kUiFontFace, 1, 0, kLine | DT_LEFT);
  for (int32_t i = 0; i < 4; ++i) {
    m_info[i] = label(130, 100 + 20 * i, 120, 20);
    m_info[i]->CreateFont(12, 0xFFFFFF, kUiFontFace, 0, 0, kLine | DT_LEFT);
  }
  // The row is built by the shared helper, which gets this window as the last argument; the bar
  // reports back through OnSeekStart, OnSeekMove and OnSeekEnd. The controls it returns belong to
  // this window and are deleted in DeleteControls.
  const MvPlayControls row = MvMakePlayControls(
      m_window, m_buffer.pixels, m_buffer.dc, w, h, [this](int32_t id) { return Pic(id); }, this);
  m_elapsed = row.elapsed, m_total = row.total;
  m_speakerLeft = row.speakerLeft, m_speakerRight = row.speakerRight;
  m_bar = row.bar;
  m_rewind = row.previous, m_playPause = row.playPause, m_forward = row.next;
}

// The one list that drawing, deletion and the check of repaint requests go by, in drawing order. A
// new control must be added here or it is neither drawn nor deleted. Entries are null before
// MakeControls and after DeleteControls.
std::vector<TransControl*> MusicPreviewDlg::Controls() const {
  return {m_title,        m_cover,   m_name,    m_info[0],   m_info[1],
          m_info[2],      m_info[3], m_elapsed, m_total,     m_speakerLeft,
          m_speakerRight, m_bar,     m_rewind,  m_playPause, m_forward};
}

// The pointers are cleared after the delete, so later calls that go through Controls() or test
// m_bar find null instead of a deleted control.
void MusicPreviewDlg::DeleteControls() {
  if (m_name) m_name->StopScroll();
  for (TransControl* c : Controls()) delete c;
  m_title = m_cover = m_elapsed = m_total = m_speakerLeft = m_speakerRight = nullptr;
  for (TransLabel*& l : m_info) l = nullptr;
  m_name = nullptr;
  m_bar = nullptr;
  m_rewind = m_playPause = m_forward = nullptr;
}

// Page first, then every control on top, all in the buffer; the screen only changes when the
// invalidated window is painted by OnDraw. Does nothing until both page and buffer exist.
void MusicPreviewDlg::DrawAll() {
  if (!m_buffer.pixels || !m_page) return;
  UiBlitBitmap(m_buffer.pixels, m_client.right, m_client.bottom, m_page->pixels, m_page->width,
               m_page->height, 16, 0, 0, 0, 0, m_page->width, m_page->height);
  for (TransControl* c : Controls())
    if (c) c->Redraw();
  Invalidate(nullptr, FALSE);
}

// Restores the page under the control before redrawing it, as new text would otherwise land on top
// of the old. For the bar, a time or a speaker, the area becomes the full width from y 222 to 258.
void MusicPreviewDlg::Repaint(TransControl* c) {
  if (!c || !m_buffer.pixels || !m_page) return;
  RECT r{c->GetLeft(), c->GetTop(), c->GetLeft() + c->GetWidth(), c->GetTop() + c->GetHeight()};
  // The knob reaches past the bar over the times: that band is drawn whole.
  const bool band =
      c == m_bar || c == m_elapsed || c == m_total || c == m_speakerLeft || c == m_speakerRight;
  if (band) r = RECT{0, kBandTop, m_client.right, kBandBottom};
  UiBlitBitmap(m_buffer.pixels, m_client.right, m_client.bottom, m_page->pixels, m_page->width,
               m_page->height, 16, r.left, r.top, r.left, r.top, r.right - r.left,
               r.bottom - r.top);
  // The bar comes last so that its knob lies over the times and not under them. The hidden ones of
  // the times and speakers are in the list too, so the same loop serves both modes.
  if (band) {
    for (TransControl* t :
         {static_cast<TransControl*>(m_elapsed), static_cast<TransControl*>(m_total),
          static_cast<TransControl*>(m_speakerLeft), static_cast<TransControl*>(m_speakerRight),
          static_cast<TransControl*>(m_bar)})
      t->Redraw();
  } else {
    c->Redraw();
  }
  Invalidate(&r, FALSE);
}

// The pointer comes from a message, so it is only compared with the known controls and used after
// a match; a request for a control already deleted is dropped.
LRESULT MusicPreviewDlg::OnRepaintRequest(LPARAM control) {
  TransControl* c = reinterpret_cast<TransControl*>(control);
  for (TransControl* known : Controls())
    if (known && known == c) Repaint(c);
  return 0;
}

int32_t MusicPreviewDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_buffer.pixels)
    UiDrawDib(dc, m_buffer.pixels, m_client.right, m_client.bottom, 16, 0, 0, 0, 0, -1);
  return 1;
}

// With pause set the button offers pause, which is the look while the file plays; otherwise it
// offers play.
void MusicPreviewDlg::ShowPlayLook(bool pause) {
  if (!m_playPause) return;
  MvShowPauseLook(m_playPause, pause, [this](int32_t id) { return Pic(id); });
  Repaint(m_playPause);
}

// The bar and the elapsed time show the position, not in volume mode.
void MusicPreviewDlg::ShowPosition() {
  if (!m_bar || m_volumeMode) return;
  m_bar->SetPos(m_position);
  m_elapsed->SetText(PreviewTime(m_position).c_str());
}

void MusicPreviewDlg::ShowTotal() {
  if (!m_bar || m_volumeMode) return;
  m_bar->SetRange(0, m_duration);
  m_total->SetText(PreviewTime(m_duration).c_str());
}

// The played part in its seeking (or muted) look, or its own.
void MusicPreviewDlg::SetBarLook(bool marked) {
  if (m_bar)
    m_bar->SetProgressImage(marked ? Pic(1315) : Pic(1314), marked ? Pic(1316) : Pic(1317));
}

// Volume mode: the times give way to the speakers and the bar shows the
// volume, 0 to 100; back, the position again.
void MusicPreviewDlg::ShowVolumeMode(bool on) {
  // The flag is set before anything else because ShowTotal and ShowPosition return at once while
  // it is on. On the way back the range is first set to the duration, then the position is placed
  // in it.
  m_volumeMode = on;
  if (!m_bar) return;
  m_elapsed->SetVisible(on ? 0 : 1);
  m_total->SetVisible(on ? 0 : 1);
  m_speakerLeft->SetVisible(on ? 1 : 0);
  m_speakerRight->SetVisible(on ? 1 : 0);
  if (on) {
    m_bar->SetRange(0, 100);
    m_bar->SetPos(m_volume);
    SetBarLook(m_muted);
  } else {
    SetBarLook(m_seeking);
    ShowTotal();
    ShowPosition();
  }
  Repaint(m_bar);
}

// ---- start, player notices and play/pause -----------------------------------------------

LRESULT MusicPreviewDlg::OnInitDialog() {
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  if (!MakePage() || !MakeBuffer()) {
    EndDialog(2);
    return 0;
  }
  m_eq = ReadEqMode();
  MakeControls();
  SetActiveWindow(m_window);
  if (!Bind()) {
    EndDialog(2);
    return 0;
  }
  const int32_t setting[6] = {0, 0, 0, 0, m_eq, 0};
  m_e.Init(m_window, Preview().manager, setting, m_eq);
  for (TransLabel* line : m_info) line->SetText(u"");
  m_elapsed->SetText(u"00:00");
  m_total->SetText(u"00:00");
  const size_t slash = m_path.find_last_of(u'\\');
  m_name->SetText((slash == std::u16string::npos ? m_path : m_path.substr(slash + 1)).c_str());
  m_bar->SetRange(0, m_duration);
  m_bar->SetPos(0);
  PreviewRequest(m_window, kNavMusicPreview, m_path.c_str());
  if (m_e.PlayName(m_path.c_str(), 0) != 0) {
    EndDialog(2);
    return 0;
  }
  // Size and times of the file as it was when playback began; Resume compares them after a suspend
  // to see whether the card still holds the same file.
  SysGetFileInfo(&m_identity, m_path.c_str());
  // m_state is 1 while playing, 2 when paused by the user and 3 when stopped. Pauses made for
  // seeking, dragging or a suspend leave it alone, so code that ends them can tell from it whether
  // to play on.
  m_state = 1;
  ShowPlayLook(true);
  m_name->StartScroll();
  SetText(u"LmxMusicPreview000000");
  DrawAll();
  return 0;
}

std::u16string MusicPreviewDlg::ElapsedText() const { return PreviewTime(m_position); }
std::u16string MusicPreviewDlg::TotalText() const { return PreviewTime(m_duration); }

LRESULT MusicPreviewDlg::OnProgress(WPARAM position, LPARAM duration) {
  if (m_state != 1) {
    m_state = 1;
    ShowPlayLook(true);
  }
  // The reopened file plays: its end is the end again (the player sends no
  // stop for the file it replaced).
  m_reopenPending = false;
  // At least one second, so the bar never gets an empty range: a file of 400 ms is shown as 1000
  // ms.
  m_duration = std::max<int32_t>(int32_t(duration), 1000);
  ShowTotal();
  // While the bar is held or seeking it shows where it will go.
  if (!m_seeking && !m_dragging) {
    m_position = std::min<int32_t>(std::max<int32_t>(int32_t(position), 0), m_duration);
    ShowPosition();
  }
  Repaint(m_bar);
  return 0;
}

// Reached at the end of the file as well as on a stop. In volume mode the position is left as it
// was, since the bar is showing something else.
LRESULT MusicPreviewDlg::OnStopped() {
  // A reopen's stop of the old file is not the end; the end of the file
  // stops, nothing played again by itself.
  if (!m_reopenPending) m_state = 3;
  m_reopenPending = false;
  if (m_state == 3) {
    ShowPlayLook(false);
    if (!m_volumeMode) {
      m_position = 0;
      ShowPosition();
    }
    DrawAll();
  }
  return 0;
}

// A stopped file is opened again from the start, and its size and times are taken anew for the
// check after a suspend. From any state other than stopped or playing, the player is told to play
// on.
void MusicPreviewDlg::OnEnterKeyDown() {
  if (!m_e.PlayName) return;
  if (m_state == 3) {
    if (m_e.PlayName(m_path.c_str(), 0) == 0) {
      SysGetFileInfo(&m_identity, m_path.c_str());
      m_state = 1;
      ShowPlayLook(true);
    }
  } else if (m_state == 1) {
    m_state = 2;
    m_e.SetPause();
    ShowPlayLook(false);
  } else {
    m_e.SetPlay();
    m_state = 1;
    ShowPlayLook(true);
  }
}

// ---- volume ----------------------------------------------------------------------

void MusicPreviewDlg::ShowVolume() {
  KillTimer(kVolumeTimer);
  m_volume = m_e.GetVolume();
  if (!m_volumeMode) {
    ShowVolumeMode(true);
  } else if (m_bar) {
    m_bar->SetPos(m_volume);
    SetBarLook(m_muted);
    Repaint(m_bar);
  }
}

void MusicPreviewDlg::VolumeUp() {
  if (!m_e.SetVolUp) return;
  // While muted, the press only brings the sound back and leaves the level; the next one raises
  // it.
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
  // The first tick makes it a hold: the player is paused once and m_seeking stops progress notices
  // from moving the bar. The player itself only seeks on Release.
  if (!m_ticked) {
    m_ticked = true;
    m_e.SetPause();
    m_seeking = true;
    if (!m_volumeMode) SetBarLook(true);
  }
  m_position = std::clamp(m_position + m_direction * m_step, 0, m_duration);
  ShowPosition();
  Repaint(m_bar);
  // The time spent drawing is taken off the wait to keep the pace near 50 ms, with at least 10 ms
  // left for other messages: 15 ms of work gives a wait of 35 ms, 45 ms of work gives 10 ms.
  const DWORD took = GetTickCount() - began;
  SetTimer(kSeekTimer, took + 10 >= kTickMs ? 10 : UINT(kTickMs - took), nullptr);
}

void MusicPreviewDlg::Release() {
  if (!m_direction) return;
  KillTimer(kSeekTimer);
  m_step = kStepMs;
  // No tick came, so the press was shorter than about 50 ms. Further short presses while the 400
  // ms run are swallowed, so several taps make one skip in the direction of the first.
  if (!m_ticked) {
    // A short press skips once, after a while for a second press.
    if (!m_holdPending) {
      m_holdPending = true;
      m_holdDirection = m_direction;
      SetTimer(kHoldTimer, kHoldMs, nullptr);
    }
  } else {
    // The end of a hold: one seek to where the bar stands, then play only if the file was playing
    // before, so a paused file stays paused at its new position.
    m_e.PlaySeekTo(m_position);
    if (m_state == 1) m_e.SetPlay();
    m_seeking = false;
    if (!m_volumeMode) SetBarLook(false);
    Repaint(m_bar);
  }
  m_direction = 0;
  m_ticked = false;
}

void MusicPreviewDlg::HoldOver() {
  KillTimer(kHoldTimer);
  m_holdPending = false;
  if (m_holdDirection > 0) m_e.SetForward();
  if (m_holdDirection < 0) m_e.SetBackward();
  m_holdDirection = 0;
}

// ---- the pen: the bar and the buttons ----------------------------------------------------

LRESULT MusicPreviewDlg::OnPen(UINT message, int32_t x, int32_t y) {
  if (!m_bar || !m_e.PlaySeekTo) return 0;
  TransControl* buttons[] = {m_rewind, m_playPause, m_forward};
  if (message == WM_LBUTTONDOWN) {
    if (m_bar->HandlePenDown(x, y)) return 0;
    for (TransControl* b : buttons)
      if (b->HandlePenDown(x, y)) return 0;
    return 0;
  }
  if (message == WM_MOUSEMOVE) {
    if (m_bar->HandlePenMove(x, y)) return 0;
    for (TransControl* b : buttons)
      if (b->HandlePenMove(x, y)) return 0;
    return 0;
  }
  if (m_bar->HandlePenUp(x, y)) return 0;
  for (TransControl* b : buttons)
    if (b->HandlePenUp(x, y)) return 0;
  return 0;
}

// Rewind and forward pressed and held like their keys, play/pause on a tap.
LRESULT MusicPreviewDlg::OnButton(UINT message, LPARAM button) {
  const auto* b = reinterpret_cast<const TransButton*>(button);
  const int32_t direction = b == m_rewind ? -1 : b == m_forward ? 1 : 0;
  if (message == kPvMsgButtonPressed && direction) Press(direction);
  if (message == kPvMsgButtonReleased && direction) Release();
  if (message == kPvMsgButtonClicked && b == m_playPause) OnEnterKeyDown();
  return 0;
}

// Only the shown value changes during a drag over the position; the player is told in OnSeekEnd.
// The volume is set at every move, and touching it ends the mute.
void MusicPreviewDlg::BarValue(int32_t value) {
  if (m_volumeMode) {
    m_e.SetVolume(value);
    m_volume = value;
    if (m_muted) {
      m_e.SetMute(0);
      m_muted = false;
      SetBarLook(false);
    }
  } else {
    m_position = value;
    m_elapsed->SetText(PreviewTime(m_position).c_str());
  }
}

// In volume mode the timer is stopped so that the bar does not turn back into the position under
// the pen; OnSeekEnd starts its 2000 ms again.
void MusicPreviewDlg::OnSeekStart(int32_t position, int32_t) {
  m_dragging = true;
  if (m_volumeMode)
    KillTimer(kVolumeTimer);
  else if (m_state == 1)
    m_e.SetPause();
  BarValue(position);
}

void MusicPreviewDlg::OnSeekMove(int32_t position) { BarValue(position); }

void MusicPreviewDlg::OnSeekEnd(int32_t position) {
  BarValue(position);
  m_dragging = false;
  if (m_volumeMode) {
    SetTimer(kVolumeTimer, kVolumeMs, nullptr);
  } else {
    m_e.PlaySeekTo(m_position);
    if (m_state == 1) m_e.SetPlay();
  }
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
        // Only the release of a first, unrepeated press opens the time for a second one that
        // mutes. After a held press (2) or the muting one (4) the count starts over at 0.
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

void MusicPreviewDlg::OnBackKeyDown() { OnCancel(); }

// Closing stops the player first; the settings file is opened and closed
// unchanged, and the window ends with 0.
LRESULT MusicPreviewDlg::OnCancel() {
  if (m_e.SetStop) m_e.SetStop();
  if (SysProfile* store = SysProfileOpen(u"\\hdd\\user\\Setting.ini")) SysProfileClose(store);
  EndDialog(0);
  return 0;
}

// ---- suspend and resume -----------------------------------------------------------------

void MusicPreviewDlg::NotifyPlayerController() {
  SimpleDialog::NotifyPlayerController();
  m_interrupted = true;
  m_wasNotPlaying = m_state != 1;
  if (m_e.SetPause && m_state == 1) m_e.SetPause();
}

// The file is not touched at once: for 300 ms the card's removed and inserted notices are
// collected, and then Resume looks at both.
void MusicPreviewDlg::CheckReactivate() {
  SimpleDialog::CheckReactivate();
  m_interrupted = true;
  m_resumePending = true;
  SetTimer(kResumeTimer, kResumeMs, nullptr);
}

// A card pulled without a suspend or resume going on closes the window. During one, the notice is
// part of the resume and is only noted.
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

// The flag tells OnStopped that a stop notice may belong to the replaced file; the first progress
// notice clears it. SetStartPause has to come before PlayName to act on this opening. Gives 1 when
// the file was opened.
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
  // Without both notices the file is not reopened here; the timer closes the window with 2 three
  // seconds later.
  if (!m_seenRemoved || !m_seenInserted) {
    SetTimer(kGiveUpTimer, kGiveUpMs, nullptr);
    return;
  }
  m_seenRemoved = m_seenInserted = m_resumePending = false;
  SysFileInfo now{};
  // Size, creation and last write time must all match. A file that is gone or was replaced while
  // the card was out closes the window, as the kept position would mean nothing in it.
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
      ShowVolumeMode(false);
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
