// The recorder screen, both builds (RECORDER_VOXDECK picks the recorder
// view library's).
#include "recorder.h"

#include <algorithm>
#include <cstring>

#include "addmedia.h"
#include "ce/kernel.h"
#include "media/sys.h"
#include "media/sysfile.h"
#include "recsettings.h"
#ifdef RECORDER_VOXDECK
#include "vxsave.h"
#else
#include "recsave.h"
#endif

namespace RECORDER_BUILD {

namespace {

#ifdef RECORDER_VOXDECK
constexpr bool kVoxdeck = true;
// Milliseconds slept inside the card notices before the code goes on. This build waits 2 s both
// ways; the other waits 1 s after an insert and 4 s after a removal.
constexpr DWORD kCardInsertWait = 2000, kCardRemoveWait = 2000;
#else
constexpr bool kVoxdeck = false;
constexpr DWORD kCardInsertWait = 1000, kCardRemoveWait = 4000;
#endif

constexpr UINT kFormatLeft = 4, kFormatCentre = 5, kFormatRight = 6;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr uint32_t kPixelFormat565 = 0x15000454;

// Slot i of m_pictures holds the picture with id i of this table, and Pic() searches it, so the
// order is free but an id missing here comes back as null. An id listed twice would load twice and
// only its first slot would be found.
constexpr int32_t kPictureIds[] = {
    1342, 1246, 1247, 1245,                          // background, overlay, title bar
    1357, 1358, 1314, 1317, 1288, 1289, 1315, 1316,  // the seek bar, in its constructor's order
    1193, 1198, 1196, 1197, 1194, 1195,              // rewind
    1082, 1087, 1085, 1086, 1083, 1084,              // fast-forward
    1161, 1166, 1164, 1165, 1162, 1163,              // play
    1155, 1160, 1158, 1159, 1156, 1157,              // pause
    1181, 1188, 1182, 1183,                          // record
    1215, 1220, 1218, 1219, 1216, 1217,              // stop
    1049, 1052, 1050, 1051,                          // text buttons
};
// Counts 4 + 8 + 24 + 4 + 6 + 4 = 50 ids. The static_assert in LoadPictures stops the build if
// m_pictures has fewer slots than that.
constexpr int32_t kPictures = int32_t(sizeof kPictureIds / sizeof kPictureIds[0]);

bool HasPixels(const UiBitmap* b) { return b && b->pixels; }

}  // namespace

RecorderWnd::RecorderWnd() = default;

// Close() does nothing if the screen was already closed. The buffer is released again because
// Save() rebuilds it before it looks at m_closed. The controls go before the pictures, since the
// buttons and the bar were built with pointers to them.
RecorderWnd::~RecorderWnd() {
  Close();
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  DeleteControls();
  ReleaseBuffer();
  ReleasePictures();
}

UiBitmap* RecorderWnd::Pic(int32_t id) const {
  for (int32_t i = 0; i < kPictures; ++i)
    if (kPictureIds[i] == id) return m_pictures[i];
  return nullptr;
}

// Can be called again: slots already filled are skipped and the background is rebuilt.
bool RecorderWnd::LoadPictures() {
  static_assert(kPictures <= kPictureCount);
  bool all = true;
  // The load stands before "&& all", so one failure does not keep the remaining pictures from
  // being tried.
  for (int32_t i = 0; i < kPictures; ++i)
    if (!m_pictures[i]) all = UiLoadResBitmap(kPictureIds[i], &m_pictures[i], 16) == 1 && all;
  if (!all || !HasPixels(Pic(1342))) return false;
  const UiBitmap* base = Pic(1342);
  delete m_background;
  // The background is composed once, 1342 with 1246/1247 blended in from y = 45, so Repaint()
  // needs one copy instead of a blend for each frame.
  m_background = new UiBitmap(0, base->width, base->height, 16);
  if (!m_background->pixels) return false;
  UiBlit565(reinterpret_cast<uint16_t*>(m_background->pixels), base->width, base->height,
            base->pixels, base->width, base->height, 0, 0, 0, 0, base->width, base->height);
  UiAlphaBlend(reinterpret_cast<uint16_t*>(m_background->pixels), 0, 45, base->width, base->height,
               Pic(1246), Pic(1247), 0, 0, -1, -1);
  return true;
}

// Only filled slots are released, and each is set to null, so a second call does not release a
// picture twice.
void RecorderWnd::ReleasePictures() {
  for (int32_t i = 0; i < kPictures; ++i) {
    if (m_pictures[i]) UiReleaseResBitmap(kPictureIds[i], 16);
    m_pictures[i] = nullptr;
  }
  delete m_background;
  m_background = nullptr;
}

// m_pixels doubles as the mark that a buffer exists. On the first call the controls are still null
// and are skipped, as BuildControls() hands them the buffer itself; on calls after a
// ReleaseBuffer() the loops point the living controls at the new memory.
bool RecorderWnd::MakeBuffer() {
  if (m_pixels) return true;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  HDC screen = GetDC(m_window);
  m_memDC = CreateCompatibleDC(screen);
  ReleaseDC(m_window, screen);
  void* bits = nullptr;
  m_section = UiCreateDibSection(m_memDC, w, h, kPixelFormat565, 0, &m_info, &bits);
  if (!m_section) return false;
  m_previous = SelectObject(m_memDC, m_section);
  m_pixels = static_cast<uint16_t*>(bits);
  for (TransControl* c :
       {static_cast<TransControl*>(m_title), static_cast<TransControl*>(m_status),
        static_cast<TransControl*>(m_time), static_cast<TransControl*>(m_positionLabel),
        static_cast<TransControl*>(m_total), static_cast<TransControl*>(m_bar)})
    if (c) c->SetDrawTarget(m_pixels, m_memDC, w, h);
  for (TransButton* b : m_buttons)
    if (b) b->SetDrawTarget(m_pixels, m_memDC, w, h);
  return true;
}

// The controls let go of the buffer before it is freed, otherwise a later Redraw() would write
// through a dead pixel pointer. Controls that are already deleted are null and skipped.
void RecorderWnd::ReleaseBuffer() {
  for (TransControl* c :
       {static_cast<TransControl*>(m_title), static_cast<TransControl*>(m_status),
        static_cast<TransControl*>(m_time), static_cast<TransControl*>(m_positionLabel),
        static_cast<TransControl*>(m_total), static_cast<TransControl*>(m_bar)})
    if (c) c->SetDrawTarget(nullptr, nullptr, 0, 0);
  for (TransButton* b : m_buttons)
    if (b) b->SetDrawTarget(nullptr, nullptr, 0, 0);
  if (m_memDC) {
    // GDI does not delete a bitmap while it is selected into a DC, so the DC's first bitmap goes
    // back in before the section is deleted.
    if (m_previous) SelectObject(m_memDC, m_previous);
    if (m_section) DeleteObject(m_section);
    DeleteDC(m_memDC);
  }
  m_memDC = nullptr, m_section = nullptr, m_previous = nullptr, m_pixels = nullptr;
}

// The order matters: the client rectangle is read after the window has its full size because the
// buffer takes its dimensions from it, and the controls need both the pictures and the buffer. If
// one step fails the dialog ends with 0.
LRESULT RecorderWnd::OnInitDialog() {
  // A kit button that opened this screen from its click still holds the
  // pen until the click returns: the screen takes it back.
  UiReleaseCapture();
  // A take left behind by an earlier run is removed here in this build only.
  if (kVoxdeck) SysFileDelete(kTakePath);
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  ::GetClientRect(m_window, &m_client);
  if (!LoadPictures() || !MakeBuffer() || !BuildControls()) {
    EndDialog(0);
    return 0;
  }
  // Read after the controls, so the limit first shown is the one-minute one.
  const RecordSettings settings = ReadRecordSettings();
  m_limitMode = settings.limitMode;
  m_bitRate = settings.bitRate;
  if (!kVoxdeck) SetText(u"RecorderWnd");
  Repaint();
  return 0;
}

// Needs LoadPictures() and MakeBuffer() to have succeeded. The members own what is created here,
// and DeleteControls() frees it.
bool RecorderWnd::BuildControls() {
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  auto label = [&](TransLabel*& out, int32_t x, int32_t y, int32_t cw, int32_t ch, int32_t size,
                   UINT format, const std::u16string& text) {
    out = new TransLabel(m_window, x, y, cw, ch, m_pixels, m_memDC, w, h);
    out->CreateFont(size, kWhite, kUiFontFace, 1, 0, format);
    out->SetTextColour(kWhite);
    out->SetText(text.c_str());
  };
  label(m_title, 0, 23, 240, 22, 15, kFormatLeft, AddMediaText(156));
  m_title->SetMargins(0, 10, 0, 0);
  m_title->SetIcon(Pic(1245), nullptr, 0);
  label(m_status, 10, 60, 220, 20, 13, kFormatCentre, AddMediaText(245));
  label(m_time, 50, 80, 140, 40, 18, kFormatCentre, u"00:00");
  label(m_positionLabel, 14, 122, 100, 20, 12, kFormatLeft, u"00:00");
  RecomputeLimit();
  label(m_total, 124, 122, 100, 20, 12, kFormatRight, RecorderTimeText(m_limit));
  m_bar = new TransSeekBar(m_window, 14, 142, 212, 6, m_pixels, m_memDC, w, h, Pic(1357), Pic(1358),
                           Pic(1314), Pic(1317), Pic(1288), Pic(1289), Pic(1315), Pic(1316));
  m_bar->SetStyle(1);
  // The limit is unsigned but the bar takes a signed range. A limit of 3,000,000,000 would turn
  // negative in the cast, so it is cut to 2,147,483,647 first.
  m_bar->SetRange(0, int32_t(std::min<uint32_t>(m_limit, 0x7FFFFFFF)));
  m_bar->SetPos(0);
  m_bar->SetListener(this);
  // The ids come in as normal, pressed, disabled, while the constructor is given pressed, normal,
  // disabled and then pressed once more. SetImages() is called in that same constructor order.
  auto button = [&](int32_t which, int32_t x, int32_t y, int32_t bw, int32_t bh, int32_t normal,
                    int32_t normalMask, int32_t pressed, int32_t pressedMask, int32_t disabled,
                    int32_t disabledMask) {
    m_buttons[which] =
        new TransButton(Pic(pressed), Pic(pressedMask), Pic(normal), Pic(normalMask), Pic(disabled),
                        Pic(disabledMask), Pic(pressed), Pic(pressedMask), m_window, x, y, bw, bh,
                        m_pixels, m_memDC, w, h);
  };
  button(kRewind, 9, 176, 48, 49, 1193, 1198, 1196, 1197, 1194, 1195);
  // Play and stop share one rectangle, (125, 176) with 52 x 53. SetMode() keeps just one of them
  // visible at a time.
  button(kPlay, 125, 176, 52, 53, 1161, 1166, 1164, 1165, 1162, 1163);
  button(kStop, 125, 176, 52, 53, 1215, 1220, 1218, 1219, 1216, 1217);
  button(kRecord, 67, 176, 52, 53, 1181, 1188, 1182, 1183, 1181, 1188);
  button(kForward, 183, 176, 52, 53, 1082, 1087, 1085, 1086, 1083, 1084);
  const UiBitmap* text = Pic(1050);
  // Back and save take their size from the pressed picture, or 92 x 30 when it has no pixels.
  const int32_t tw = HasPixels(text) ? text->width : 92, th = HasPixels(text) ? text->height : 30;
  button(kBack, 23, 285, tw, th, 1049, 1052, 1050, 1051, 1049, 1052);
  button(kSave, 125, 285, tw, th, 1049, 1052, 1050, 1051, 1049, 1052);
  for (int32_t which : {kBack, kSave}) {
    m_buttons[which]->CreateFont(18, 0, kUiFontFace, 1, 0, kFormatCentre);
    m_buttons[which]->SetMargins(-3, 0, 0, 3);
    m_buttons[which]->SetText(AddMediaText(which == kBack ? 163 : 158).c_str());
  }
  // Nothing has been recorded yet. Record() enables stop and save, Play() enables rewind and
  // forward.
  for (int32_t which : {kRewind, kForward, kStop, kSave}) m_buttons[which]->SetEnabled(0);
  // Comes last because it shows, hides and focuses the buttons made above.
  SetMode(1);
  return true;
}

// Each pointer is set to null after the delete, as ReleaseBuffer() and the drawing code test them.
void RecorderWnd::DeleteControls() {
  for (TransLabel** l : {&m_title, &m_status, &m_time, &m_positionLabel, &m_total}) {
    delete *l;
    *l = nullptr;
  }
  delete m_bar;
  m_bar = nullptr;
  for (TransButton*& b : m_buttons) {
    delete b;
    b = nullptr;
  }
}

// Index 0 is the status, 1 the running time, 2 the position and 3 the total. Another index, or a
// label not built, gives an empty string.
std::u16string RecorderWnd::LabelText(int32_t which) const {
  const TransLabel* labels[4] = {m_status, m_time, m_positionLabel, m_total};
  return which >= 0 && which < 4 && labels[which] ? labels[which]->Text() : u"";
}

// ---- drawing ---------------------------------------------------------------------------

int32_t RecorderWnd::OnDraw(HDC dc, PAINTSTRUCT*) {
  // While the buffer is released, as it is around the save and settings windows, nothing is drawn
  // but the paint still counts as handled.
  if (m_pixels)
    UiDrawDib(dc, m_pixels, m_client.right - m_client.left, m_client.bottom - m_client.top, 16, 0,
              0, 0, 0, -1);
  return 1;
}

// Builds the whole frame in memory, background first and controls on top, and then invalidates the
// window so that OnDraw() copies it out. Without a buffer it does nothing, so callers need not
// check.
void RecorderWnd::Repaint() {
  if (!m_pixels || !HasPixels(m_background)) return;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  UiBlit565(m_pixels, w, h, m_background->pixels, m_background->width, m_background->height, 0, 0,
            0, 0, std::min(w, m_background->width), std::min(h, m_background->height));
  // Where controls overlap, a later entry draws over an earlier one.
  TransControl* order[] = {m_bar,
                           m_buttons[kRewind],
                           m_buttons[kForward],
                           m_buttons[kPlay],
                           m_positionLabel,
                           m_total,
                           m_status,
                           m_time,
                           m_title,
                           m_buttons[kSave],
                           m_buttons[kBack],
                           m_buttons[kStop],
                           m_buttons[kRecord]};
  for (TransControl* c : order)
    if (c) c->Redraw();
  Invalidate(nullptr, FALSE);
}

// Changes the label texts from m_position and m_duration but does not repaint; callers that want a
// new frame call Repaint() themselves.
void RecorderWnd::ShowTimes() {
  if (m_positionLabel) m_positionLabel->SetText(RecorderTimeText(uint32_t(m_position)).c_str());
  if (m_total) m_total->SetText(RecorderTimeText(uint32_t(m_duration)).c_str());
}

// ---- buttons, focus and modes ----------------------------------------------------------

void RecorderWnd::SetMode(int32_t mode) {
  // Mode 2 plays a take back, with rewind, play and forward in view; another mode is for recording
  // and shows stop instead. The record button stays in both. The final FocusButton() also
  // repaints.
  m_mode = mode;
  const bool playback = mode == 2;
  for (int32_t which : {kRewind, kForward, kPlay})
    if (m_buttons[which]) m_buttons[which]->SetVisible(playback);
  if (m_buttons[kStop]) m_buttons[kStop]->SetVisible(!playback);
  FocusButton(playback ? kPlay : kRecord);
}

// Gives the focus to one button and takes it from the others. SetState() is called just where the
// state changes.
void RecorderWnd::FocusButton(int32_t which) {
  for (int32_t i = 0; i < kButtons; ++i)
    if (m_buttons[i] && m_buttons[i]->State() != (i == which)) m_buttons[i]->SetState(i == which);
  Repaint();
}

// The focus is not stored apart from the buttons: it is the first one with a nonzero state, or
// null if there is none.
TransButton* RecorderWnd::Focused() const {
  for (TransButton* b : m_buttons)
    if (b && b->State()) return b;
  return nullptr;
}

// Steps along the chain of the current mode and passes over buttons that are hidden or disabled.
// There is no wrap at the ends. Before the first take, stop and save are disabled, so +1 from
// record lands on back and another +1 stays there.
void RecorderWnd::MoveFocus(int32_t direction) {
  static const int32_t kRecordChain[] = {kRecord, kStop, kBack, kSave};
  static const int32_t kPlayChain[] = {kRewind, kRecord, kPlay, kForward, kBack, kSave};
  const int32_t* chain = m_mode == 2 ? kPlayChain : kRecordChain;
  const int32_t n = m_mode == 2 ? 6 : 4;
  TransButton* now = Focused();
  int32_t at = -1;
  for (int32_t i = 0; i < n; ++i)
    if (m_buttons[chain[i]] == now) at = i;
  auto usable = [&](int32_t i) {
    TransButton* b = m_buttons[chain[i]];
    return b && b->IsEnabled() && b->IsVisible();
  };
  // The focus is on no button of this chain, so the first usable one gets it, whatever the
  // direction.
  if (at < 0) {
    for (int32_t i = 0; i < n; ++i)
      if (usable(i)) return FocusButton(chain[i]);
    return;
  }
  for (int32_t i = at + direction; i >= 0 && i < n; i += direction)
    if (usable(i)) return FocusButton(chain[i]);
}

// While recording runs, the record button wears the pause pictures, because its next click pauses.
// On a pause or stop the record pictures return.
void RecorderWnd::SetRecordImages(bool pause) {
  TransButton* b = m_buttons[kRecord];
  if (!b) return;
  if (pause)
    b->SetImages(Pic(1158), Pic(1159), Pic(1155), Pic(1160), Pic(1156), Pic(1157), Pic(1158),
                 Pic(1159));
  else
    b->SetImages(Pic(1182), Pic(1183), Pic(1181), Pic(1188), Pic(1181), Pic(1188), Pic(1182),
                 Pic(1183));
}

// As with the record button, the pictures show what the next click does. The disabled pair repeats
// the normal one here.
void RecorderWnd::SetPlayImages(bool pause) {
  TransButton* b = m_buttons[kPlay];
  if (!b) return;
  if (pause)
    b->SetImages(Pic(1158), Pic(1159), Pic(1155), Pic(1160), Pic(1155), Pic(1160), Pic(1158),
                 Pic(1159));
  else
    b->SetImages(Pic(1164), Pic(1165), Pic(1161), Pic(1166), Pic(1161), Pic(1166), Pic(1164),
                 Pic(1165));
}

void RecorderWnd::Message(int32_t text) { AddMediaMessage(m_window, 148, text, 0); }

void RecorderWnd::ButtonClicked(TransButton* button) {
  // Clicks that arrive after Close() are dropped.
  if (m_closed || !button) return;
  if (button == m_buttons[kRecord]) {
    // One button does three jobs: it pauses a running recording, resumes a paused one, and
    // otherwise starts a new take. The last branch tests the state again so that a missing pause
    // or resume entry cannot lead to a second start on top of a live recording.
    if (m_state == kRecording && m_fnPause) {
      m_fnPause();
      m_state = kRecordPaused;
      SetRecordImages(false);
    } else if (m_state == kRecordPaused && m_fnResume) {
      m_fnResume();
      m_state = kRecording;
      SetRecordImages(true);
    } else if (m_state != kRecording && m_state != kRecordPaused) {
      // The player is stopped and unloaded before the recorder starts on the take file.
      if (m_state == kPlaying || m_state == kPlayPaused) StopPlayback();
      Record();
    }
  } else if (button == m_buttons[kStop]) {
    if (m_state == kRecording || m_state == kRecordPaused) StopRecording();
  } else if (button == m_buttons[kPlay]) {
    Play();
  } else if (button == m_buttons[kSave]) {
    Save();
  } else if (button == m_buttons[kBack]) {
    // Back ends the dialog, so it returns without the repaint below.
    OnBackKeyDown();
    return;
  }
  Repaint();
}

// Pen moves go to the seek bar alone, and only during playback. For down and up the bar is asked
// first; if it takes the pen no button sees it. After that the first button to accept it ends the
// search.
void RecorderWnd::Pen(UINT message, int32_t x, int32_t y) {
  const bool playing = m_state == kPlaying || m_state == kPlayPaused;
  if (message == WM_MOUSEMOVE) {
    if (m_bar && playing) m_bar->HandlePenMove(x, y);
    return;
  }
  const bool down = message == WM_LBUTTONDOWN;
  if (down) Repaint();
  if (m_bar && playing && (down ? m_bar->HandlePenDown(x, y) : m_bar->HandlePenUp(x, y))) return;
  for (int32_t which : {kRewind, kForward, kPlay, kBack, kSave, kStop, kRecord}) {
    TransButton* b = m_buttons[which];
    if (!b) continue;
    if (down ? b->HandlePenDown(x, y) : b->HandlePenUp(x, y)) {
      // Focus follows the pen on the way down, unless handling it closed the screen.
      if (down && !m_closed) FocusButton(which);
      return;
    }
  }
}

void RecorderWnd::OnEnterKeyDown() {
  TransButton* b = Focused();
  if (!b) return;
  // Rewind and forward work for as long as they are held, so Enter presses them here and
  // OnEnterKeyUp() lets them go. The other buttons act at once on key down.
  if (b == m_buttons[kRewind] || b == m_buttons[kForward])
    b->Press();
  else
    ButtonClicked(b);
}

void RecorderWnd::OnEnterKeyUp() {
  TransButton* b = Focused();
  if (b && (b == m_buttons[kRewind] || b == m_buttons[kForward])) b->Release();
}

void RecorderWnd::OnKey1Down() {
  // Settings open only while nothing is being recorded or played, paused states included.
  if (m_state == kIdle || m_state == kTakeStopped || m_state == kPlayStopped) Settings();
}

void RecorderWnd::OnBackKeyDown() {
  if (m_closed) return;
  // m_closed is set inside Close(), so a second Back ends nothing twice. The result 0 means that
  // no recording was saved.
  Close();
  EndDialog(0);
}

// ---- recording ---------------------------------------------------------------------------

void RecorderWnd::RecomputeLimit() {
  // Without a card the free capacity counts as 0. Only m_limit changes here; callers bring the
  // total label and the bar's range into line themselves.
  const uint32_t free = UiCardInserted() ? AddMediaRecordingCapacity() : 0;
  m_limit = RecorderLimit(m_limitMode, free, m_limit);
}

// Loads the recorder library on first use and then starts it. When it is still loaded from an
// earlier attempt, only the start is repeated.
bool RecorderWnd::BindRecorder() {
  if (m_voxcap) return m_fnInit(m_window) != 0;
  HMODULE lib = LoadLibraryW(VOXCAP_MODULE);
  if (!lib) return false;
  // Stored before the entries are looked up, so that UnbindRecorder() can free the library if one
  // of them is missing.
  m_voxcap = lib;
  m_fnInit = reinterpret_cast<VoxcapInitFn>(GetProcAddress(lib, "fnInit"));
  m_fnStop = reinterpret_cast<VoxcapFn>(GetProcAddress(lib, "fnStop"));
  m_fnRefresh = reinterpret_cast<VoxcapFn>(GetProcAddress(lib, "fnRefresh"));
  m_fnRecord = reinterpret_cast<VoxcapRecordFn>(GetProcAddress(lib, "fnRecord"));
  m_fnPause = reinterpret_cast<VoxcapFn>(GetProcAddress(lib, "fnPause"));
  m_fnResume = reinterpret_cast<VoxcapFn>(GetProcAddress(lib, "fnResume"));
  if (!m_fnInit || !m_fnStop || !m_fnRefresh || !m_fnRecord || !m_fnPause || !m_fnResume) {
    UnbindRecorder();
    return false;
  }
  // Kept loaded when it does not start: the next stop or close lets it go.
  return m_fnInit(m_window) != 0;
}

void RecorderWnd::UnbindRecorder() {
  if (m_voxcap) FreeLibrary(m_voxcap);
  m_voxcap = nullptr;
  // All six go: a call through a kept entry after the unload would jump
  // into unmapped code.
  m_fnInit = nullptr, m_fnRecord = nullptr, m_fnStop = nullptr, m_fnRefresh = nullptr;
  m_fnPause = nullptr, m_fnResume = nullptr;
}

void RecorderWnd::Record() {
  if (!UiCardInserted()) {
    // Whatever the dialog returns, this click ends here; recording takes another one.
    if (UiShowNoCardDialog(AddMedia().resources, kUiDialogTemplate, m_window) == 1) Sleep(1000);
    return;
  }
  if (AddMediaTakeAudio(m_window, false) == kAudioDeclined) return;
  if (!BindRecorder()) return;
  // Worked out afresh just before the start, as the free space may have changed since the limit
  // was last shown.
  RecomputeLimit();
  if (m_total) m_total->SetText(RecorderTimeText(m_limit).c_str());
  if (m_bar) m_bar->SetRange(0, int32_t(std::min<uint32_t>(m_limit, 0x7FFFFFFF)));
  if (m_positionLabel) m_positionLabel->SetText(u"00:00");
  // With less than one second of room nothing is started. The library stays loaded, and the next
  // BindRecorder() reuses it.
  if (m_limit < 1000) {
    Message(510);
    return;
  }
  if (kVoxdeck) SysFileDelete(kTakePath);
  // A nonzero return is a failure. The message then depends on the cause: 508 without a card, 509
  // for a read-only one, 241 for the rest. m_state is left as it was.
  if (m_fnRecord(kTakePath, m_bitRate) != 0) {
    Message(!SysIsCardPresent() ? 508 : UiIsCardReadOnly() ? 509 : 241);
    return;
  }
  if (m_status) m_status->SetText(AddMediaText(154).c_str());
  m_elapsed = 0;
  // Lets OnProgress() act again after an earlier stop had shut it off.
  m_finished = false;
  m_state = kRecording;
  SetRecordImages(true);
  m_buttons[kStop]->SetEnabled(1);
  m_buttons[kSave]->SetEnabled(1);
  SetMode(1);
  // A new take is not saved yet: TakeFile() goes back to the temporary path, and Close() will
  // delete that file.
  m_saved = false;
}

void RecorderWnd::OnProgress(uint32_t elapsed) {
  // Progress messages still queued when the recording stopped are ignored.
  if (m_finished) return;
  m_elapsed = elapsed;
  // The limit itself is still allowed: at 60000, an elapsed 60000 goes on and 60001 stops. The
  // lines below run even then, so the final time is shown.
  if (elapsed > m_limit) StopRecording();
  if (m_time) m_time->SetText(RecorderTimeText(elapsed).c_str());
  if (m_bar) m_bar->SetPos(int32_t(std::min<uint32_t>(elapsed, 0x7FFFFFFF)));
  Repaint();
}

// Ends a running or paused recording: the library is stopped before it is unloaded, m_finished
// shuts out late messages, and mode 2 brings up the play button for the new take.
void RecorderWnd::StopRecording() {
  if (m_status) m_status->SetText(AddMediaText(245).c_str());
  if (m_fnStop) m_fnStop();
  UnbindRecorder();
  m_state = kTakeStopped;
  SetRecordImages(false);
  if (m_buttons[kStop]) m_buttons[kStop]->SetEnabled(0);
  FocusButton(kRecord);
  m_finished = true;
  SetMode(2);
}

// ---- take playback -----------------------------------------------------------------------

std::u16string RecorderWnd::TakeFile() const {
  // Once saved, the recording is found under its chosen name; until then it is the temporary take.
  return m_saved ? RecordingPath(m_name) : std::u16string(kTakePath);
}

// Loads the player with all sixteen entries or not at all, although only seven are kept. The
// members are set after the check, so a failure leaves m_player null and the next Play() tries
// again.
bool RecorderWnd::BindPlayer() {
  if (m_player) return true;
  HMODULE lib = LoadLibraryW(u"Playcore.dll");
  if (!lib) return false;
  static const char* const kNames[16] = {
      "Init",      "PlayName", "SetPlay",  "SetBackward", "SetForward",  "SetVolDown",
      "SetVolUp",  "SetPause", "SetOwner", "SetStop",     "ClosePlayer", "GetMediaDuration",
      "GetVolume", "IsMute",   "SetMute",  "PlaySeekTo"};
  FARPROC entries[16] = {};
  for (int32_t i = 0; i < 16; ++i) {
    entries[i] = GetProcAddress(lib, kNames[i]);
    if (!entries[i]) {
      FreeLibrary(lib);
      return false;
    }
  }
  m_player = lib;
  // The indices follow kNames: 7 is SetPause, 9 SetStop, 10 ClosePlayer, 15 PlaySeekTo. A change
  // in the order of the names has to be carried over here.
  m_init = reinterpret_cast<PlaycoreInitFn>(entries[0]);
  m_playName = reinterpret_cast<PlaycorePlayNameFn>(entries[1]);
  m_setPlay = reinterpret_cast<PlaycoreFn0>(entries[2]);
  m_setPause = reinterpret_cast<PlaycoreFn0>(entries[7]);
  m_setStop = reinterpret_cast<PlaycoreFn0>(entries[9]);
  m_closePlayer = reinterpret_cast<PlaycoreFn0>(entries[10]);
  m_seekTo = reinterpret_cast<PlaycoreFn1>(entries[15]);
  m_init(m_window, AddMedia().manager, nullptr, 0);
  return true;
}

void RecorderWnd::UnbindPlayer() {
  if (m_player) FreeLibrary(m_player);
  m_player = nullptr;
  // Callers test these pointers before a call, so clearing them is what turns later calls into
  // no-ops.
  m_init = nullptr, m_playName = nullptr, m_setPlay = nullptr, m_setPause = nullptr;
  m_setStop = nullptr, m_closePlayer = nullptr, m_seekTo = nullptr;
}

// Toggles between playing and paused; from other states it starts the take from the beginning.
// StopPlayback() unloads the library, so a new start binds it again.
void RecorderWnd::Play() {
  if (m_state == kPlaying) {
    if (m_setPause) m_setPause();
    m_state = kPlayPaused;
    SetPlayImages(false);
    return;
  }
  if (m_state == kPlayPaused) {
    if (m_setPlay) m_setPlay();
    m_state = kPlaying;
    SetPlayImages(true);
    return;
  }
  // A paused recording makes play do nothing, whereas a running one is stopped first and then
  // played.
  if (m_state == kRecordPaused) return;
  if (m_state == kRecording) StopRecording();
  if (!UiCardInserted() &&
      UiShowNoCardDialog(AddMedia().resources, kUiDialogTemplate, m_window) != 1)
    return;
  const std::u16string file = TakeFile();
  // The file is checked first, so the library is not loaded for a take that does not exist.
  if (!SysFileExists(file.c_str()) || !BindPlayer()) return;
  m_playName(file.c_str(), 0);
  m_state = kPlaying;
  SetPlayImages(true);
  m_buttons[kRewind]->SetEnabled(1);
  m_buttons[kForward]->SetEnabled(1);
}

// Used for the end of the file as well as for interruptions. The player is stopped and closed
// before the library is unloaded, since the calls go through its entries.
void RecorderWnd::StopPlayback() {
  if (m_positionLabel) m_positionLabel->SetText(u"00:00");
  if (m_setStop) m_setStop();
  if (m_closePlayer) m_closePlayer();
  UnbindPlayer();
  // A seek may still be under way. Its timer has to go, or SeekTick() would keep moving the
  // position after the stop.
  if (m_seeking) {
    KillTimer(kRecTimerSeek);
    if (m_bar) m_bar->CancelSeek();
    m_seeking = false;
    m_seekDirection = 0, m_seekStep = 1000, m_seekTicks = 0;
  }
  SetPlayImages(false);
  m_state = kPlayStopped;
  m_position = 0;
  if (m_bar) m_bar->SetPos(0);
  // The focus is noted before rewind and forward are disabled. If it was on one of them it moves
  // to play, so that it does not rest on a disabled button.
  TransButton* focused = Focused();
  for (int32_t which : {kRewind, kForward})
    if (m_buttons[which]) m_buttons[which]->SetEnabled(0);
  if (focused && (focused == m_buttons[kRewind] || focused == m_buttons[kForward]))
    FocusButton(kPlay);
}

void RecorderWnd::OnPlayProgress(int32_t position, int32_t duration) {
  // At least one second, so the bar never gets an empty range and the seek step derived from it
  // stays at 50 or more.
  m_duration = std::max(duration, 1000);
  // During a seek the user's position counts; a report from the player would pull the bar back.
  if (m_seeking) return;
  m_position = position;
  // The range and total are refreshed only by reports from the first second of playback, while
  // m_duration is updated by each one.
  if (position < 1000) {
    if (m_bar) m_bar->SetRange(0, m_duration);
    if (m_total) m_total->SetText(RecorderTimeText(uint32_t(m_duration)).c_str());
  }
  if (m_positionLabel) m_positionLabel->SetText(RecorderTimeText(uint32_t(position)).c_str());
  if (m_bar) m_bar->SetPos(position);
  Repaint();
}

// Starts a seek by a held button, -1 back or +1 forward. The first tick comes after a full second,
// so a shorter press leaves the position where it was.
void RecorderWnd::SeekBegin(int32_t direction) {
  if (m_seeking) return;
  m_seekStep = 1000, m_seekTicks = 0;
  if (m_seekDirection != 0) return;
  m_seekDirection = direction;
  ShowTimes();
  if (m_setPause) m_setPause();
  m_seeking = true;
  SetTimer(kRecTimerSeek, 1000, nullptr);
}

void RecorderWnd::SeekTick() {
  const DWORD start = GetTickCount();
  ++m_seekTicks;
  // The step grows on each tenth tick by 1000 times the tens reached: 1000 becomes 2000 at tick
  // 10, 4000 at tick 20 and 7000 at tick 30, if the cap below allows it.
  if (m_seekTicks % 10 == 0) m_seekStep += (m_seekTicks / 10) * 1000;
  // One step covers at most a twentieth of the recording. With 60000 ms the cap is 3000, so the
  // 4000 due at tick 20 is cut to 3000.
  m_seekStep = std::max(std::min(m_seekStep, m_duration / 20), 1);
  if (m_seekDirection > 0)
    m_position = std::min(m_position + m_seekStep, m_duration);
  else
    m_position = std::max(m_position - m_seekStep, 0);
  if (m_bar) m_bar->SetPos(m_position);
  ShowTimes();
  Repaint();
  // Aims at one tick each 50 ms with the drawing time counted in: 20 ms of work leaves a wait of
  // 30. After 50 ms or more the wait is 10. The unsigned subtraction also holds when the tick
  // count wraps.
  const DWORD took = GetTickCount() - start;
  SetTimer(kRecTimerSeek, took >= 50 ? 10 : 50 - took, nullptr);
}

void RecorderWnd::SeekEnd() {
  if (!m_seeking) return;
  KillTimer(kRecTimerSeek);
  // The player hears of the new position only now, not on each tick.
  if (m_seekTo) m_seekTo(m_position);
  m_seekStep = 1000, m_seekTicks = 0;
  // Seeking pauses the player but leaves m_state alone, so a recording that was paused before the
  // seek stays paused.
  if (m_state == kPlaying && m_setPlay) m_setPlay();
  m_seekDirection = 0;
  m_seeking = false;
}

void RecorderWnd::OnSeekStart(int32_t position, int32_t) {
  if (m_seeking) return;
  // Dragging the bar shares this flag with the held buttons, so one kind of seek cannot begin
  // during the other. A drag needs no timer, as the bar reports the moves.
  m_seeking = true;
  if (m_setPause) m_setPause();
  m_position = position;
  ShowTimes();
}

void RecorderWnd::OnSeekMove(int32_t position) {
  // Just the display follows the drag; the player is moved once, in OnSeekEnd().
  m_position = position;
  ShowTimes();
  Repaint();
}

void RecorderWnd::OnSeekEnd(int32_t position) {
  m_seeking = false;
  m_position = position;
  if (m_bar) m_bar->SetPos(position);
  ShowTimes();
  if (m_seekTo) m_seekTo(position);
  if (m_state == kPlaying && m_setPlay) m_setPlay();
  Repaint();
}

// ---- save, reset, close, settings --------------------------------------------------------

void RecorderWnd::Save() {
  // The file has to be finished and released before the save window works with it, so both
  // recorder and player are stopped first.
  if (m_state == kRecording || m_state == kRecordPaused) StopRecording();
  if (m_state == kPlaying || m_state == kPlayPaused) StopPlayback();
  if (!SysFileExists(kTakePath)) return;
  if (!FindFreeRecordingName(&m_name)) {
    Message(241);
    return;
  }
  // The buffer is given up while the save window is open and made anew afterwards. The front timer
  // is stopped too, since it would pull this window to the foreground.
  ReleaseBuffer();
  KillTimer(kRecTimerFront);
  const INT_PTR result = RunSaveWindow();
  MakeBuffer();
  // The screen may have been closed while the save window ran its own message loop.
  if (m_closed) return;
#ifdef RECORDER_VOXDECK
  if (result == kRecorderVoxdeckSaved) {
    // Set before Reset(). In this build the recorder stays open after a save and is ready for the
    // next take.
    m_saved = true;
    Reset();
  } else if (result == kUiDialogClosedFromHere) {
    SetMode(1);
    Close();
    EndDialog(kUiDialogClosedFromHere);
    return;
  }
#else
  if (result == kRecorderSaved) {
    // Has to come before Close(), which deletes the take when m_saved is false.
    m_saved = true;
    Close();
    EndDialog(kRecorderSaved);
    return;
  }
  // A discarded take is cleared away. Other results keep it, so save can be chosen again.
  if (result == kRecorderDiscarded) Reset();
#endif
  SetTimer(kRecTimerFront, 1000, nullptr);
  SetMode(1);
  Repaint();
}

INT_PTR RecorderWnd::RunSaveWindow() {
#ifdef RECORDER_VOXDECK
  VoxdeckSaveWnd window(m_name);
#else
  SaveRecordingWnd window(m_name);
#endif
  return window.DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
}

// Deletes the take before the limit is worked out, then returns the display to zero. It does not
// touch the mode or m_saved; callers switch to mode 1 themselves.
void RecorderWnd::Reset() {
  SysFileDelete(kTakePath);
  m_state = kIdle;
  RecomputeLimit();
  if (m_total) m_total->SetText(RecorderTimeText(m_limit).c_str());
  if (m_positionLabel) m_positionLabel->SetText(u"00:00");
  if (m_time) m_time->SetText(u"00:00");
  if (m_bar) {
    m_bar->SetRange(0, int32_t(std::min<uint32_t>(m_limit, 0x7FFFFFFF)));
    m_bar->SetPos(0);
  }
  if (m_buttons[kSave]) m_buttons[kSave]->SetEnabled(0);
  Repaint();
}

void RecorderWnd::Close() {
  if (m_closed) return;
  // Set first, so that a notice or click arriving during the steps below finds the screen closed.
  m_closed = true;
  KillTimer(kRecTimerSeek);
  KillTimer(kRecTimerFront);
  // The controls stay until the window object goes: a close comes from
  // inside a button's own click.
  if (m_setStop) m_setStop();
  if (m_closePlayer) m_closePlayer();
  ReleaseBuffer();
  UnbindPlayer();
  // The library is stopped directly instead of through StopRecording(), which would also change
  // the buttons and repaint.
  if (m_fnStop) m_fnStop();
  UnbindRecorder();
  if (!m_saved) SysFileDelete(kTakePath);
  // The chosen limit mode is written here, when the screen closes, and not when the settings
  // window returns.
  WriteRecordLimit(m_limitMode);
}

void RecorderWnd::Settings() {
  ReleaseBuffer();
  KillTimer(kRecTimerFront);
  RecordSettingDlg dialog(m_limitMode);
  // Points at a local object, so it is valid only while DoModal() runs and is cleared right after.
  m_settings = &dialog;
  // Only a result of 1 takes over the choice; otherwise the old limit mode stays.
  if (dialog.DoModal(AddMedia().resources, kUiDialogTemplate, m_window) == 1)
    m_limitMode = dialog.Choice();
  m_settings = nullptr;
  MakeBuffer();
  RecomputeLimit();
  if (m_total) m_total->SetText(RecorderTimeText(m_limit).c_str());
  if (m_bar) m_bar->SetRange(0, int32_t(std::min<uint32_t>(m_limit, 0x7FFFFFFF)));
  Repaint();
}

// ---- notices -----------------------------------------------------------------------------

LRESULT RecorderWnd::OnLanguageChanged(LPARAM resources) {
  // Replaced first, as windows opened later take their resources from here.
  AddMedia().resources = reinterpret_cast<HINSTANCE>(resources);
  if (m_title) m_title->SetText(AddMediaText(156).c_str());
  if (m_status) m_status->SetText(AddMediaText(m_state == kRecording ? 154 : 245).c_str());
  if (m_buttons[kBack]) m_buttons[kBack]->SetText(AddMediaText(163).c_str());
  if (m_buttons[kSave]) m_buttons[kSave]->SetText(AddMediaText(158).c_str());
  Repaint();
  return 0;
}

LRESULT RecorderWnd::OnShellNotify(WPARAM wParam, LPARAM code) {
  // The base class sees each notice, also after the close, and its result is what is returned.
  const LRESULT result = SimpleDialog::OnShellNotify(wParam, code);
  // Code 10 is the suspend notice. Unlike a plain stop it also drops the unsaved take, because
  // Reset() deletes the file.
  if (code != 10 || m_closed) return result;
  if (m_state == kRecording || m_state == kRecordPaused) {
    StopRecording();
  } else if (m_state == kPlaying || m_state == kPlayPaused) {
    if (m_setPause) m_setPause();
    if (m_setStop) m_setStop();
    StopPlayback();
  }
  Reset();
  m_state = kIdle;
  SetMode(1);
  return result;
}

void RecorderWnd::OnCardRemoved(int32_t) {
  if (m_closed) return;
  if (m_state == kRecording || m_state == kRecordPaused) {
    // The recorder is stopped only after the wait. The player below is halted first and then waits
    // before it is closed. The thread handling the notice blocks meanwhile.
    Sleep(kCardRemoveWait);
    StopRecording();
  } else if (m_state == kPlaying || m_state == kPlayPaused) {
    if (m_setPause) m_setPause();
    if (m_setStop) m_setStop();
    Sleep(kCardRemoveWait);
    StopPlayback();
  }
  Reset();
  m_state = kIdle;
  SetMode(1);
}

void RecorderWnd::OnCardInserted(int32_t) {
  if (m_closed) return;
  // Gives the card time before the first file access; the leftover take is deleted and the limit
  // read from the card after that.
  Sleep(kCardInsertWait);
  SysFileDelete(kTakePath);
  RecomputeLimit();
  if (m_total) m_total->SetText(RecorderTimeText(m_limit).c_str());
  if (m_bar) {
    m_bar->SetRange(0, int32_t(std::min<uint32_t>(m_limit, 0x7FFFFFFF)));
    m_bar->SetPos(0);
  }
  if (m_time) m_time->SetText(u"00:00");
  Repaint();
}

// A case that breaks out counts as handled, with result 0 and return value 1. Messages not dealt
// with here go on to the base class.
int32_t RecorderWnd::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT* result) {
  auto button = [&] { return reinterpret_cast<TransButton*>(lParam); };
  switch (message) {
    case WM_INITDIALOG:
      // The base class runs its own initialisation first; its result is then replaced by that of
      // OnInitDialog().
      SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
      *result = OnInitDialog();
      return 1;
    case kPvMsgButtonClicked: ButtonClicked(button()); break;
    case kPvMsgButtonPressed:
    case kPvMsgButtonReleased:
      // Press and release matter just for rewind and forward during playback. The other buttons
      // work through the click message.
      if ((m_state == kPlaying || m_state == kPlayPaused) &&
          (button() == m_buttons[kRewind] || button() == m_buttons[kForward])) {
        if (message == kPvMsgButtonPressed)
          SeekBegin(button() == m_buttons[kRewind] ? -1 : 1);
        else
          SeekEnd();
      }
      break;
    case kPvMsgRedrawControls: Repaint(); break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    // The coordinates are signed 16-bit values: 0xFFFE has to become -2, not 65534, when the pen
    // is left of or above the window.
    case WM_LBUTTONUP: Pen(message, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))); break;
    case WM_TIMER:
      if (wParam == kRecTimerSeek) {
        SeekTick();
      } else if (wParam == kRecTimerFront) {
        // Runs once for each SetTimer(). The build with kVoxdeck set comes to the front only while
        // the navigation link reports media shown.
        KillTimer(kRecTimerFront);
        if (!kVoxdeck || (AddMedia().navLink && AddMedia().navLink->MediaShown())) {
          SetForegroundWindow(m_window);
        }
      } else {
        return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
      }
      break;
    case kRecMsgRefresh:
      if (m_fnRefresh) m_fnRefresh();
      break;
    case kRecMsgEvent3:
    case kRecMsgEvent1b: break;
    case kRecMsgProgress: OnProgress(uint32_t(wParam)); break;
    case kRecMsgRefreshUnlessDone:
      if (m_fnRefresh && !m_finished) m_fnRefresh();
      break;
    case kRecMsgEnded:
      // The recorder ended by itself. If StopRecording() already ran, m_finished is set and only
      // the repaint remains.
      if (!m_finished && (m_state == kRecording || m_state == kRecordPaused)) StopRecording();
      Repaint();
      break;
    case kPlayerMsgProgress: OnPlayProgress(int32_t(wParam), int32_t(lParam)); break;
    case kPlayerMsgEnd:
      if (m_state == kPlaying || m_state == kPlayPaused) StopPlayback();
      Repaint();
      break;
    case kRecMsgClose:
      // The build with kVoxdeck set leaves this message to the base class; the other stops what is
      // running and closes with 0.
      if (kVoxdeck) return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
      if (!m_closed) {
        if (m_state == kRecording) StopRecording();
        if (m_state == kPlaying || m_state == kPlayPaused) StopPlayback();
        Close();
        EndDialog(0);
      }
      break;
    default: return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
  }
  *result = 0;
  return 1;
}

// Blocks until the dialog ends and returns its result: 0 when closed without saving, otherwise the
// code Save() passed to EndDialog(). The instance argument is not used, as the resources come from
// AddMedia().
INT_PTR RunRecorder(HINSTANCE, HWND owner) {
  RecorderWnd window;
  return window.DoModal(AddMedia().resources, kUiDialogTemplate, owner);
}

}  // namespace RECORDER_BUILD
