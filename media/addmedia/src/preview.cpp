// The recording preview dialog.
#include "preview.h"

#include <algorithm>
#include <cstring>

#include "addmedia.h"
#include "ce/kernel.h"
#include "media/sys.h"

namespace {

constexpr UINT kMsgProgress = 3074;
constexpr UINT kMsgEndOfFile = 3077;
constexpr UINT kMsgIgnored = 9217;
constexpr UINT kFormatLeft = 4, kFormatCentre = 5, kFormatRight = 6;
constexpr COLORREF kWhite = 0xFFFFFF;

// The pictures in the order they are loaded.
constexpr int32_t kPictureIds[24] = {1342, 1245, 1246, 1247, 1161, 1166, 1164, 1165,
                                     1155, 1160, 1158, 1159, 1031, 1034, 1032, 1033,
                                     1357, 1358, 1314, 1317, 1288, 1289, 1315, 1316};
enum {
  kBack1342,
  kTitle1245,
  kOverlay,
  kOverlayMask,
  kPlayNormal,
  kPlayNormalMask,
  kPlayPressed,
  kPlayPressedMask,
  kPauseNormal,
  kPauseNormalMask,
  kPausePressed,
  kPausePressedMask,
  kTextNormal,
  kTextNormalMask,
  kTextPressed,
  kTextPressedMask,
  kBarTrack,  // then seven more of the bar, in its constructor's order
};

bool HasPixels(const UiBitmap* b) { return b && b->pixels; }

LRESULT Init(void* o, WPARAM, LPARAM) {
  return static_cast<RecordingPreviewDlg*>(o)->OnInitDialog();
}
LRESULT Clicked(void* o, WPARAM, LPARAM l) {
  return static_cast<RecordingPreviewDlg*>(o)->OnButtonClicked(l);
}
LRESULT Progress(void* o, WPARAM w, LPARAM l) {
  return static_cast<RecordingPreviewDlg*>(o)->OnProgress(w, l);
}
LRESULT Ended(void* o, WPARAM, LPARAM) {
  return static_cast<RecordingPreviewDlg*>(o)->OnEndOfFile();
}
LRESULT Timer(void* o, WPARAM w, LPARAM) {
  return static_cast<RecordingPreviewDlg*>(o)->OnTimer(w);
}
LRESULT Repaint(void* o, WPARAM, LPARAM) {
  return static_cast<RecordingPreviewDlg*>(o)->OnRepaintControl();
}
LRESULT Ignore(void*, WPARAM, LPARAM) { return 0; }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, Clicked),
    UI_MAP_MESSAGE(kMsgProgress, Progress),
    UI_MAP_MESSAGE(kMsgEndOfFile, Ended),
    UI_MAP_MESSAGE(kTransMsgRepaint, Repaint),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, Repaint),
    UI_MAP_MESSAGE(WM_LBUTTONUP, Repaint),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(kMsgIgnored, Ignore),
    UI_MAP_LAST,
};

bool SameFile(const SysFileInfo& a, const SysFileInfo& b) {
  return a.size == b.size && a.created == b.created && a.lastWrite == b.lastWrite;
}

}  // namespace

std::u16string FormatPreviewTime(int32_t ms) {
  if (ms < 0) ms = 0;
  const int32_t minutes = ms / 60000, seconds = (ms / 1000) % 60;
  WCHAR text[32];
  SysSwprintf(text, 32, u"%02d:%02d", minutes, seconds);
  return text;
}

const UiMessageMap RecordingPreviewDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* RecordingPreviewDlg::GetMessageMap() const { return &s_messageMap; }

RecordingPreviewDlg::RecordingPreviewDlg(const WCHAR* name, int32_t itemId, const WCHAR* path)
    : m_name(name ? name : u""), m_path(path ? path : u""), m_itemId(itemId) {}

RecordingPreviewDlg::~RecordingPreviewDlg() {
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  if (m_setStop) m_setStop();
  DeleteControls();
  UnbindPlayer();
  delete m_background;
}

bool RecordingPreviewDlg::LoadPictures() {
  bool all = true;
  for (int32_t i = 0; i < 24; ++i)
    all = UiLoadResBitmap(kPictureIds[i], &m_pictures[i], 16) == 1 && all;
  if (!all) return false;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  delete m_background;
  m_background = new UiBitmap(0, w, h, 16);
  if (!m_background->pixels) return false;
  std::memset(m_background->pixels, 0, size_t(m_background->RowBytes()) * size_t(h));
  const UiBitmap* base = m_pictures[kBack1342];
  UiBlit565(reinterpret_cast<uint16_t*>(m_background->pixels), w, h, base->pixels, base->width,
            base->height, 0, 0, 0, 0, base->width, base->height);
  UiAlphaBlend(reinterpret_cast<uint16_t*>(m_background->pixels), 0, 45, w, h, m_pictures[kOverlay],
               m_pictures[kOverlayMask], 0, 0, -1, -1);
  return true;
}

LRESULT RecordingPreviewDlg::OnInitDialog() {
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  // Noted now and again at Play: a resume compares the card's file with it.
  SysGetFileInfo(&m_noted, m_path.c_str());
  if (!LoadPictures()) {
    EndDialog(0);
    return 0;
  }
  BuildControls();
  Repaint();
  return 0;
}

bool RecordingPreviewDlg::BuildControls() {
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  HDC screen = GetDC(m_window);
  m_memDC = CreateCompatibleDC(screen);
  ReleaseDC(m_window, screen);
  void* bits = nullptr;
  m_section = UiCreateDibSection(m_memDC, w, h, 0x15000454, 0, &m_info, &bits);
  if (!m_section) return false;
  m_previous = SelectObject(m_memDC, m_section);
  m_pixels = static_cast<uint16_t*>(bits);

  HINSTANCE res = AddMedia().resources;
  auto label = [&](SimpleLabel*& out, int32_t x, int32_t y, int32_t cw, int32_t ch, int32_t size,
                   UINT format, const WCHAR* text) {
    out = new SimpleLabel(m_background, 0);
    if (!out->Create(m_window, res, x, y, cw, ch)) return false;
    out->SetFont(size, kWhite, kUiFontFace, 1, 0, format);
    out->SetText(text);
    return true;
  };
  if (!label(m_title, 0, 23, 240, 22, 15, kFormatLeft, AddMediaText(164).c_str())) return false;
  m_title->SetMargins(0, 10, 0, 0);
  m_title->SetImage(m_pictures[kTitle1245], nullptr, 0);
  if (!label(m_nameLabel, 5, 55, 230, 25, 20, kFormatCentre, m_name.c_str())) return false;
  if (!label(m_positionLabel, 70, 80, 100, 40, 18, kFormatCentre, u"00:00")) return false;
  if (!label(m_startLabel, 14, 122, 50, 20, 12, kFormatLeft, u"00:00")) return false;
  if (!label(m_durationLabel, 174, 122, 50, 20, 12, kFormatRight, u"00:00")) return false;
  UiBitmap** bar = &m_pictures[kBarTrack];
  m_bar = new TransProgressBar(m_window, 14, 142, 212, 6, m_pixels, m_memDC, w, h, bar[0], bar[1],
                               bar[2], bar[3], bar[4], bar[5], bar[6], bar[7]);
  m_bar->SetRange(0, m_duration);
  m_play = new SimpleBmpButton(m_pictures[kPlayPressed], m_pictures[kPlayPressedMask],
                               m_pictures[kPlayNormal], m_pictures[kPlayNormalMask], nullptr,
                               nullptr, m_background, 12);
  if (!m_play->Create(m_window, res, 94, 163, 52, 53)) return false;
  auto button = [&](SimpleBmpButton*& out, int32_t y, int32_t text) {
    out = new SimpleBmpButton(m_pictures[kTextPressed], m_pictures[kTextPressedMask],
                              m_pictures[kTextNormal], m_pictures[kTextNormalMask], nullptr,
                              nullptr, m_background, 12);
    if (!out->Create(m_window, res, 27, y, 186, 30)) return false;
    out->SetFont(15, 0, kUiFontFace, 1, 0, kFormatCentre);
    out->SetText(AddMediaText(text).c_str());
    return true;
  };
  if (!button(m_attach, 220, 313) || !button(m_attachMore, 252, 281) || !button(m_back, 284, 282))
    return false;
  m_attach->SetFocus();
  return true;
}

void RecordingPreviewDlg::DeleteControls() {
  for (SimpleLabel** l :
       {&m_title, &m_nameLabel, &m_positionLabel, &m_startLabel, &m_durationLabel}) {
    delete *l;
    *l = nullptr;
  }
  for (SimpleBmpButton** b : {&m_play, &m_attach, &m_attachMore, &m_back}) {
    delete *b;
    *b = nullptr;
  }
  delete m_bar;
  m_bar = nullptr;
  if (m_memDC) {
    if (m_previous) SelectObject(m_memDC, m_previous);
    if (m_section) DeleteObject(m_section);
    DeleteDC(m_memDC);
  }
  m_memDC = nullptr, m_section = nullptr, m_previous = nullptr, m_pixels = nullptr;
}

int32_t RecordingPreviewDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_pixels)
    UiDrawDib(dc, m_pixels, m_client.right - m_client.left, m_client.bottom - m_client.top, 16, 0,
              0, 0, 0, -1);
  return 1;
}

void RecordingPreviewDlg::Repaint() {
  if (!m_pixels || !HasPixels(m_background)) return;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  UiBlit565(m_pixels, w, h, m_background->pixels, m_background->width, m_background->height, 0, 0,
            0, 0, w, h);
  if (m_bar) m_bar->Redraw();
  Invalidate(nullptr, FALSE);
}

LRESULT RecordingPreviewDlg::OnRepaintControl() {
  Repaint();
  return 0;
}

LRESULT RecordingPreviewDlg::OnLanguageChanged(LPARAM resources) {
  AddMedia().resources = reinterpret_cast<HINSTANCE>(resources);
  if (m_title) m_title->SetText(AddMediaText(164).c_str());
  if (m_attach) m_attach->SetText(AddMediaText(313).c_str());
  if (m_attachMore) m_attachMore->SetText(AddMediaText(281).c_str());
  if (m_back) m_back->SetText(AddMediaText(282).c_str());
  return 0;
}

bool RecordingPreviewDlg::BindPlayer() {
  if (m_player) return true;
  HMODULE player = LoadLibraryW(u"Playcore.dll");
  if (!player) return false;
  static const char* const kNames[17] = {
      "Init",      "PlayName", "SetPlay",  "SetBackward", "SetForward",   "SetVolDown",
      "SetVolUp",  "SetPause", "SetOwner", "SetStop",     "ClosePlayer",  "GetMediaDuration",
      "GetVolume", "IsMute",   "SetMute",  "PlaySeekTo",  "SetStartPause"};
  FARPROC entries[17] = {};
  for (int32_t i = 0; i < 17; ++i) {
    entries[i] = GetProcAddress(player, kNames[i]);
    if (!entries[i]) {
      FreeLibrary(player);
      return false;
    }
  }
  m_player = player;
  m_init = reinterpret_cast<PlaycoreInitFn>(entries[0]);
  m_playName = reinterpret_cast<PlaycorePlayNameFn>(entries[1]);
  m_setPlay = reinterpret_cast<PlaycoreFn0>(entries[2]);
  m_setPause = reinterpret_cast<PlaycoreFn0>(entries[7]);
  m_setStop = reinterpret_cast<PlaycoreFn0>(entries[9]);
  m_duration_ = reinterpret_cast<PlaycoreDurationFn>(entries[11]);
  m_setStartPause = reinterpret_cast<PlaycoreFn1>(entries[16]);
  m_init(m_window, AddMedia().manager, nullptr, 0);
  return true;
}

void RecordingPreviewDlg::UnbindPlayer() {
  if (m_player) FreeLibrary(m_player);
  m_player = nullptr;
  m_init = nullptr, m_playName = nullptr, m_setPlay = nullptr, m_setPause = nullptr;
  m_setStop = nullptr, m_duration_ = nullptr, m_setStartPause = nullptr;
}

void RecordingPreviewDlg::SetPlayImages(bool pause) {
  if (!m_play) return;
  const int32_t n = pause ? kPauseNormal : kPlayNormal;
  const int32_t p = pause ? kPausePressed : kPlayPressed;
  m_play->SetImages(m_pictures[p], m_pictures[p + 1], m_pictures[n], m_pictures[n + 1], nullptr,
                    nullptr, nullptr, nullptr);
}

void RecordingPreviewDlg::Play() {
  if (m_state == 2) {
    m_setPause();
    m_state = 1;
    SetPlayImages(false);
    return;
  }
  if (m_state == 1) {
    m_setPlay();
    m_state = 2;
    SetPlayImages(true);
    return;
  }
  if (AddMediaTakeAudio(m_window, false) == kAudioDeclined) return;
  if (!BindPlayer()) return;
  if (m_playName(m_path.c_str(), 0) != 0) return;
  SysGetFileInfo(&m_noted, m_path.c_str());
  m_state = 2;
  SetPlayImages(true);
}

void RecordingPreviewDlg::Stop() {
  if (m_setStop) m_setStop();
  SetPlayImages(false);
  m_state = 0;
  m_position = 0;
  if (m_positionLabel) m_positionLabel->SetText(u"00:00");
  if (m_bar) m_bar->SetPos(0);
  Repaint();
}

void RecordingPreviewDlg::CloseWith(INT_PTR result) {
  if (m_closed) return;
  m_closed = true;
  if (m_setStop) m_setStop();
  KillTimer(kTimerPreviewGiveUp);
  KillTimer(kTimerPreviewResume);
  // The controls go with the dialog object: a close comes from inside a
  // button's click.
  UnbindPlayer();
  EndDialog(result);
}

LRESULT RecordingPreviewDlg::OnButtonClicked(LPARAM control) {
  auto* sender = reinterpret_cast<SimpleBmpButton*>(control);
  if (!sender) return 0;
  if (sender == m_play) {
    Play();
  } else if (sender == m_attach) {
    AddMediaRequest(m_window, kNavAttachAndFinish, m_itemId);
    CloseWith(kPreviewAttached);
  } else if (sender == m_attachMore) {
    AddMediaRequest(m_window, kNavAttachAndContinue, m_itemId);
    CloseWith(0);
  } else if (sender == m_back) {
    CloseWith(0);
  }
  return 0;
}

LRESULT RecordingPreviewDlg::OnProgress(WPARAM position, LPARAM duration) {
  const int32_t length = std::max<int32_t>(int32_t(duration), 1000);
  if (length != m_duration) {
    m_duration = length;
    if (m_bar) m_bar->SetRange(0, m_duration);
  }
  m_position = int32_t(position);
  if (m_position < 1000 && m_durationLabel)
    m_durationLabel->SetText(FormatPreviewTime(m_duration).c_str());
  if (m_positionLabel) m_positionLabel->SetText(FormatPreviewTime(m_position).c_str());
  if (m_bar) m_bar->SetPos(m_position);
  Repaint();
  return 0;
}

LRESULT RecordingPreviewDlg::OnEndOfFile() {
  Stop();
  return 0;
}

LRESULT RecordingPreviewDlg::OnShellNotify(WPARAM wParam, LPARAM code) {
  const LRESULT result = SimpleDialog::OnShellNotify(wParam, code);
  if (code == 10) {
    m_suspended = 1;
    if (m_state == 1) m_resumePaused = 1;
    if (m_setPause) m_setPause();
  } else if (code == 11) {
    m_suspended = 1;
    m_resumePending = 1;
    SetTimer(kTimerPreviewResume, 300, nullptr);
  }
  return result;
}

void RecordingPreviewDlg::OnCardRemoved(int32_t) {
  if (m_suspended) {
    m_cardRemoved = 1;
    return;
  }
  CloseWith(kPreviewCardGone);
}

void RecordingPreviewDlg::OnCardInserted(int32_t) {
  if (m_suspended) m_cardInserted = 1;
}

LRESULT RecordingPreviewDlg::OnTimer(WPARAM id) {
  if (id == kTimerPreviewGiveUp) {
    KillTimer(kTimerPreviewGiveUp);
    m_suspended = 0;
    CloseWith(kPreviewCardGone);
    return 0;
  }
  if (id != kTimerPreviewResume) return 0;
  KillTimer(kTimerPreviewResume);
  m_suspended = 0;
  if (!m_resumePending) return 0;
  if (!m_cardRemoved || !m_cardInserted) {
    SetTimer(kTimerPreviewGiveUp, 3000, nullptr);
    return 0;
  }
  m_resumePending = m_cardRemoved = m_cardInserted = 0;
  // The card that came back must hold the same file: a changed one is
  // closed, never played on from a position of another file.
  SysFileInfo now{};
  if (!SysGetFileInfo(&now, m_path.c_str()) || !SameFile(now, m_noted)) {
    CloseWith(kPreviewCardGone);
    return 0;
  }
  if (m_state == 0 || !m_playName) return 0;
  if (m_resumePaused) {
    m_setStartPause(m_resumePaused);
    m_resumePaused = 0;
  }
  if (m_playName(m_path.c_str(), m_position) != 0) CloseWith(kPreviewCardGone);
  return 0;
}
