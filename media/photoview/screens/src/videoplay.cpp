// The video play view and its player binding. The player's entries are
// bound once per open and all forgotten again at close; everything else
// follows the player's posted notices and the window's timers.
#include "photoview/videoplay.h"

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"
#include "media/sys.h"
#include "media/sysprofile.h"
#include "media/uichecklist.h"
#include "photoview/playtime.h"
#include "photoview/pvquerylist.h"

// The order must match the function pointers in PlaycoreEntries, because PlaycoreBind copies by
// position. The names are looked up exactly as spelled, RefreahDisplay included, so correcting a
// spelling here would make the bind fail.
const char* const kPlaycoreEntryNames[kPlaycoreEntryCount] = {
    "RefreahDisplay",   "SetVolume",    "Init",       "SetRotate",  "PlayName",
    "SetPlay",          "SetBackward",  "SetForward", "SetVolDown", "SetVolUp",
    "PlaySeekTo",       "SetPause",     "SetOwner",   "SetStop",    "ClosePlayer",
    "GetMediaDuration", "GetVolume",    "IsMute",     "SetMute",    "SetDisplayParam",
    "GetMediaInfo",     "SetStartPause"};

// Binds all entries or none. The record is cleared first and filled only after the last name has
// resolved, so a failure leaves null pointers rather than a half-filled table. When a name is not
// found, missing receives the first such name; the other failures leave it unchanged.
int32_t PlaycoreBind(PlaycoreResolveFn resolve, void* context, PlaycoreEntries* entries,
                     const char** missing) {
  if (!entries) return 0;
  *entries = PlaycoreEntries{};
  if (!resolve) return 0;
  void* found[kPlaycoreEntryCount] = {};
  for (int32_t i = 0; i < kPlaycoreEntryCount; ++i) {
    found[i] = resolve(context, kPlaycoreEntryNames[i]);
    if (!found[i]) {
      if (missing) *missing = kPlaycoreEntryNames[i];
      return 0;
    }
  }
  // The record is a row of function pointers in the same order.
  static_assert(sizeof(PlaycoreEntries) == kPlaycoreEntryCount * sizeof(void*));
  void (**slots)() = reinterpret_cast<void (**)()>(entries);
  for (int32_t i = 0; i < kPlaycoreEntryCount; ++i)
    slots[i] = reinterpret_cast<void (*)()>(found[i]);
  return 1;
}

// Writes the window handle as 32 bits at offset 0, leaves bytes 4 to 7 zero and puts the same
// rectangle at offsets 8 and 24. For a rectangle 0, 0, 240, 180 the width 240 stands at offsets 16
// and 32 and the height 180 at 20 and 36.
void VideoFillDisplayRecord(HWND canvas, const RECT& rect, uint8_t out[kVideoDisplayBytes]) {
  std::memset(out, 0, kVideoDisplayBytes);
  ce::put_le32(out, uint32_t(reinterpret_cast<uintptr_t>(canvas)));
  for (int32_t copy = 0; copy < 2; ++copy) {
    uint8_t* at = out + 8 + copy * 16;
    ce::put_le32(at, uint32_t(rect.left));
    ce::put_le32(at + 4, uint32_t(rect.top));
    ce::put_le32(at + 8, uint32_t(rect.right));
    ce::put_le32(at + 12, uint32_t(rect.bottom));
  }
}

// Judges by the text from the last dot on, with ASCII letters lowered: CLIP.MP4 becomes .mp4 and
// is accepted. A path without a dot is no clip. Cutting at seven characters cannot cause a false
// match, since the known endings have four.
int32_t VideoIsClipPath(const WCHAR* path) {
  if (!path) return 0;
  const WCHAR* dot = SysWcsRChr(path, u'.');
  if (!dot) return 0;
  WCHAR ext[8] = {};
  for (int32_t i = 0; i < 7 && dot[i]; ++i) {
    const WCHAR c = dot[i];
    ext[i] = c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c;
  }
  for (const WCHAR* known : {u".3gp", u".avi", u".mpg", u".asf", u".wmv", u".mp4"})
    if (SysWcsCmp(ext, known) == 0) return 1;
  return 0;
}

namespace {

// Gives -1 as soon as a character is not a digit. The caller must make sure that the text reaches
// from + count.
int32_t Digits(const WCHAR* text, int32_t from, int32_t count) {
  int32_t value = 0;
  for (int32_t i = from; i < from + count; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return -1;
    value = value * 10 + (text[i] - u'0');
  }
  return value;
}

}  // namespace

// For 2009-05-17 10:30:45 the last colon cuts the text to 2009-05-17 10:30. Positions 0, 5 and 8
// then give 2009, 5 and 17, and month 5 loads string 128, so the title is 2009, that string and
// 17. A missing or too short date leaves the title empty.
void VideoTitleFromDate(HINSTANCE resources, const WCHAR* date, WCHAR* title, int32_t size) {
  if (!title || size <= 0) return;
  title[0] = 0;
  if (!date) return;
  WCHAR text[260] = {};
  SysWcsNCopy(text, date, 259);
  if (WCHAR* colon = SysWcsRChr(text, u':')) *colon = 0;
  // Year, month and day by position; a text too short for them is no date.
  if (SysWcsLen(text) < 10) return;
  const int32_t year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  WCHAR monthText[11] = {};
  // A month outside 1 to 12 loads nothing, and the middle part of the title stays empty.
  if (month >= 1 && month <= 12) LoadStringW(resources, UINT(123 + month), monthText, 11);
  SysSwprintf(title, size_t(size), u"%d %s %d", year, monthText, day);
}

int32_t VideoQueryClipList::Count() { return m_list ? m_list->GetCount() : 0; }

int32_t VideoQueryClipList::Path(int32_t index, WCHAR* buffer, int32_t size) {
  auto* list = static_cast<PvMediaQueryList*>(m_list);
  return list ? list->GetItemText(index, 0, buffer, size) : 0;
}

int32_t VideoQueryClipList::DateText(int32_t index, WCHAR* buffer, int32_t size) {
  if (!m_list || !buffer || size <= 0) return 0;
  // The query counts in bytes, two to a character, and is never offered more than 520 of them.
  int32_t bytes = std::min(size * 2, 520);
  buffer[0] = 0;
  if (!m_list->GetItemValue(index, 0, kPropDateText, buffer, &bytes)) return 0;
  // Terminates by the byte count that came back, kept inside the buffer: 38 bytes put the zero at
  // index 19, and a value that fills the buffer loses its last character.
  buffer[std::min(size - 1, std::max(bytes, 0) / 2)] = 0;
  return 1;
}

// ---- the canvas -----------------------------------------------------------------------

namespace {

// Parallel to m_images: the bitmap of kImageIds[i] is m_images[i]. Open loads by this order, Image
// searches it and the destructor releases by it.
constexpr int32_t kImageIds[29] = {1342, 1082, 1085, 1193, 1196, 1161, 1164, 1155, 1158, 1357,
                                   1314, 1315, 1288, 1328, 1326, 1087, 1086, 1198, 1197, 1166,
                                   1165, 1160, 1159, 1358, 1317, 1316, 1289, 1329, 1327};
// Milliseconds. Used both for a second press of previous or next and for the second volume-down
// press that mutes.
constexpr int32_t kDoublePressMs = 400;
// How long previous or next must be held before fast seeking starts.
constexpr int32_t kHoldMs = 500;
// The target period of one fast seek step, including the time the step itself takes.
constexpr int32_t kStepMs = 50;
// The bar returns from volume to clip position this long after the last volume input.
constexpr int32_t kVolumeIdleMs = 2000;

// Attached to the canvas window so that its procedure sees the view's current flags through
// pointers. The canvas owns the record and frees it in WM_DESTROY; the view must outlive the
// canvas.
struct CanvasFlags {
  const int32_t* fillBlack;
  const int32_t* refreshOnPaint;
  HWND view;
};

LRESULT CALLBACK CanvasProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Null while the window is being created and until Open attaches the record, hence the checks
  // below.
  auto* flags = reinterpret_cast<CanvasFlags*>(GetWindowLongPtrW(w, GWL_USERDATA));
  switch (m) {
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_LBUTTONDBLCLK:
      if (flags) SendMessageW(flags->view, kVideoMsgCanvasDoubleTap, 0, 0);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (flags) return SendMessageW(flags->view, m, wp, lp);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (flags && *flags->fillBlack) {
        RECT r{};
        GetClientRect(w, &r);
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      }
      // BeginPaint and EndPaint run even when nothing is filled, since they validate the window;
      // without them WM_PAINT would keep coming.
      EndPaint(w, &ps);
      // Posted, not sent, so the player refreshes its picture only after this paint has ended.
      if (flags && *flags->refreshOnPaint) PostMessageW(flags->view, kVideoMsgCanvasPaused, 0, 0);
      return 0;
    }
    case WM_DESTROY:
      delete flags;
      // Messages that follow WM_DESTROY then find null instead of the freed record.
      SetWindowLongPtrW(w, GWL_USERDATA, 0);
      break;
    default: break;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// Registered anew at each open, with this library's own procedure: every
// view library carries a copy of this view and is loaded and freed again
// and again, so a class left from an earlier open may name the procedure of
// a library since unloaded (or now mapped elsewhere). Windows made before
// keep the class they were made with.
int32_t RegisterCanvas() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &CanvasProc;
  wc.lpszClassName = kVideoCanvasClass;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.style = CS_DBLCLKS;
  // Fails harmlessly when no such class exists, so the result is not checked.
  UnregisterClassW(kVideoCanvasClass, nullptr);
  return RegisterClassW(&wc) != 0 ? 1 : 0;
}

// The module lookup takes wide names, so the plain ASCII name is widened first. Names longer than
// 39 characters would be cut.
void* ResolveFromModule(void* module, const char* name) {
  WCHAR wide[40] = {};
  for (int32_t i = 0; i < 39 && name[i]; ++i) wide[i] = WCHAR(name[i]);
  return reinterpret_cast<void*>(GetProcAddressW(static_cast<HMODULE>(module), wide));
}

}  // namespace

// ---- the view ----------------------------------------------------------------------------

VideoPlayView::VideoPlayView(HINSTANCE resources, SysCompMgr* manager, const WCHAR* clip)
    : m_resources(resources), m_manager(manager), m_single(1) {
  if (clip) SysWcsNCopy(m_path, clip, 259);
}

// The list is only borrowed and must outlive the view. Open reads the path at index when it starts
// the clip.
VideoPlayView::VideoPlayView(HINSTANCE resources, SysCompMgr* manager, VideoClipList* list,
                             int32_t index)
    : m_resources(resources), m_manager(manager), m_list(list), m_index(index) {}

// Works for a view that Open left half built, since each part is checked before it is released.
// The order matters: timers first, then the controls that draw into the section, then the player,
// the canvas and finally the bitmaps and the section.
VideoPlayView::~VideoPlayView() {
  if (m_window) {
    for (UINT_PTR id :
         {kVideoTimerSeek, kVideoTimerDoublePress, kVideoTimerVolume, kVideoTimerGiveUp,
          kVideoTimerResume, kVideoTimerNextItem, kVideoTimerPreviousItem})
      KillTimer(m_window, id);
  }
  if (m_link && m_window) {
    m_link->RemoveWindow(m_window);
    m_link->Request(m_window, kNavRequestNormalScreen, 0, nullptr);
  }
  m_bar.reset();
  m_previous.reset(), m_next.reset(), m_play.reset();
  m_elapsed.reset(), m_total.reset(), m_title.reset();
  m_volumeLeft.reset(), m_volumeRight.reset();
  // The player must close while its library is still loaded. Clearing the entries afterwards
  // leaves no pointer into the freed module.
  if (m_entries.ClosePlayer) m_entries.ClosePlayer();
  m_entries = PlaycoreEntries{};
  if (m_player) FreeLibrary(m_player);
  if (m_canvas && IsWindow(m_canvas)) {
    // WM_CLOSE reaches DefWindowProc, which destroys the window; DestroyWindow is the fallback if
    // it still exists.
    SendMessageW(m_canvas, WM_CLOSE, 0, 0);
    if (IsWindow(m_canvas)) DestroyWindow(m_canvas);
  }
  // Its procedure goes with this library, which its owner may free next.
  if (m_canvas) UnregisterClassW(kVideoCanvasClass, nullptr);
  for (int32_t i = 0; i < 29; ++i)
    if (m_images[i]) UiReleaseResBitmap(kImageIds[i], 16);
  if (m_memDC) {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back before
    // the section is deleted.
    SelectObject(m_memDC, m_oldBitmap);
    DeleteDC(m_memDC);
  }
  if (m_section) DeleteObject(m_section);
}

// Null for an id that is not in kImageIds, so a new picture must be added to that table as well.
UiBitmap* VideoPlayView::Image(int32_t id) const {
  for (int32_t i = 0; i < 29; ++i)
    if (kImageIds[i] == id) return m_images[i];
  return nullptr;
}

// Only the first result counts. The flag is set before the callback, so a second call made from
// within it does nothing.
void VideoPlayView::Close(INT_PTR result) {
  if (m_closed) return;
  m_closed = 1;
  if (m_end) m_end(result);
}

void VideoPlayView::Fail() { Close(kVideoFailed); }

// Sets up drawing, canvas and controls first, then the player, then the clip. A failure closes the
// view with kVideoFailed and returns 0; whatever was built by then is left to the destructor.
int32_t VideoPlayView::Open(HWND window) {
  m_window = window;
  if (m_link) m_link->AddWindow(window);
  ::GetClientRect(window, &m_client);
  for (int32_t i = 0; i < 29; ++i) UiLoadResBitmap(kImageIds[i], &m_images[i], 16);

  HDC dc = GetDC(window);
  m_memDC = CreateCompatibleDC(dc);
  ReleaseDC(window, dc);
  void* bits = nullptr;
  m_section = m_memDC ? UiCreateDibSection(m_memDC, m_client.right, m_client.bottom, 6,
                                           DIB_RGB_COLORS, nullptr, &bits)
                      : nullptr;
  if (!m_section) {
    Fail();
    return 0;
  }
  // The section's memory is shared: the controls write to m_pixels directly and through m_memDC,
  // and Draw copies the same memory to the window.
  m_pixels = static_cast<uint16_t*>(bits);
  m_oldBitmap = SelectObject(m_memDC, m_section);
  SetBkMode(m_memDC, TRANSPARENT);

  m_canvas =
      !RegisterCanvas()
          ? nullptr
          : CreateWindowExW(0, kVideoCanvasClass, kVideoCanvasClass, WS_CHILD, 0, kVideoCanvasTop,
                            m_client.right, kVideoCanvasHeight, window, nullptr, nullptr, nullptr);
  if (!m_canvas || !CreateControls()) {
    Fail();
    return 0;
  }
  // The canvas takes ownership of the record here and deletes it when it is destroyed.
  SetWindowLongPtrW(
      m_canvas, GWL_USERDATA,
      reinterpret_cast<LONG_PTR>(new CanvasFlags{&m_fillBlack, &m_refreshOnPaint, window}));
  ShowWindow(m_canvas, SW_SHOW);
  // The play button has the focus from the start, so the enter key works at once.
  m_play->SetState(1);
  // No player is bound yet, so this call only sets which controls show. It leaves m_fullScreen as
  // the caller set it, and that wish is honoured at the end of Open.
  ApplyDisplayMode(0);
  RepaintAll();
  if (!m_single) Title();

  if (!LoadPlayer()) {
    Fail();
    return 0;
  }
  ReadSettings();
  // A negative repeat in the build options keeps the value read from the settings file.
  if (m_build.repeat >= 0) m_repeat = m_build.repeat;
  uint8_t settings[kVideoSettingsBytes] = {};
  ce::put_le32(settings + 12, uint32_t(m_repeat));
  ce::put_le32(settings + 16, uint32_t(m_eq));
  m_entries.Init(window, m_manager, settings, m_eq);
  DisplayToPlayer();

  if (!m_single) {
    WCHAR path[260] = {};
    if (!m_list || !m_list->Path(m_index, path, 260)) {
      Fail();
      return 0;
    }
    SysWcsCopy(m_path, path);
  }
  // The player answers 0 for success. The second argument is the start position, here the
  // beginning of the clip.
  if (m_entries.PlayName(m_path, 0) != 0) {
    if (!m_build.stayWhenStopped) {
      Fail();
      return 0;
    }
    // Left open and stopped: the play button tries the file again.
    m_stopped = 1;
    ShowPauseImages(0);
    SetWindowTextW(window, m_build.title);
    return 1;
  }
  // Remembered so that ReopenAfterResume can tell whether the same file is still there after a
  // suspend.
  SysGetFileInfo(&m_fileInfo, m_path);
  m_paused = 0;
  ShowPauseImages(1);
  uint8_t info[40] = {};
  // HasPicture reads the same word at offset 4: zero means the clip has no picture, so the canvas
  // paints itself black.
  if (m_build.askMediaInfo && m_entries.GetMediaInfo(m_path, info) && ce::get_le32(info + 4) == 0) {
    m_fillBlack = 1;
    InvalidateRect(m_canvas, nullptr, TRUE);
  }
  // Comes only now because leaving mode 0 needs the player's information about the opened clip.
  if (m_fullScreen) ApplyDisplayMode(FullMode());
  SetWindowTextW(window, m_build.title);
  return 1;
}

// Needs the section and its DC, since each control keeps the pixel pointer and the DC and draws
// into them.
int32_t VideoPlayView::CreateControls() {
  const int32_t w = m_client.right, h = m_client.bottom;
  auto label = [&](int32_t x, int32_t y, int32_t cw, int32_t ch, UINT align) {
    auto l = std::make_unique<TransLabel>(m_window, x, y, cw, ch, m_pixels, m_memDC, w, h);
    l->CreateFont(12, 0xFFFFFF, kUiFontFace, 1, 0, align);
    return l;
  };
  auto button = [&](int32_t x, const int32_t ids[8]) {
    return std::make_unique<TransButton>(Image(ids[0]), Image(ids[1]), Image(ids[2]), Image(ids[3]),
                                         Image(ids[4]), Image(ids[5]), Image(ids[6]), Image(ids[7]),
                                         m_window, x, 267, 48, 49, m_pixels, m_memDC, w, h);
  };
  static const int32_t kPrevious[8] = {1196, 1198, 1193, 1197, 1193, 1197, 1196, 1198};
  static const int32_t kNext[8] = {1085, 1086, 1082, 1087, 1082, 1087, 1085, 1086};
  static const int32_t kPause[8] = {1158, 1159, 1155, 1160, 1155, 1160, 1158, 1159};
  m_title = label(0, 25, w, 22, 5);
  m_previous = button(18, kPrevious);
  m_play = button(96, kPause);
  m_next = button(174, kNext);
  m_elapsed = label(14, 238, 70, 20, 4);
  m_total = label(154, 238, 70, 20, 6);
  // The volume icons share the row of the time labels and stay hidden until EnterVolumeMode
  // exchanges the two pairs.
  m_volumeLeft = std::make_unique<TransLabel>(m_window, 10, 238, 20, 20, m_pixels, m_memDC, w, h);
  m_volumeLeft->SetIcon(Image(1326), Image(1327), 1);
  m_volumeLeft->SetVisible(0);
  m_volumeRight = std::make_unique<TransLabel>(m_window, 210, 238, 20, 20, m_pixels, m_memDC, w, h);
  m_volumeRight->SetIcon(Image(1328), Image(1329), 1);
  m_volumeRight->SetVisible(0);
  m_bar = std::make_unique<TransSeekBar>(m_window, 14, 232, 212, 6, m_pixels, m_memDC, w, h,
                                         Image(1357), Image(1358), Image(1314), Image(1317),
                                         Image(1288), Image(1289), Image(1315), Image(1316));
  m_bar->SetListener(this);
  SetTimes(0);
  return 1;
}

// When a name cannot be bound the module handle is still kept, and the destructor frees it.
int32_t VideoPlayView::LoadPlayer() {
  m_player = LoadLibraryW(kPlaycoreModule);
  if (!m_player) return 0;
  return PlaycoreBind(&ResolveFromModule, m_player, &m_entries, nullptr);
}

// Without a settings file both values stay as they were.
void VideoPlayView::ReadSettings() {
  SysProfile* store = SysProfileOpen(u"\\hdd\\user\\Setting.ini");
  if (!store) return;
  int32_t value = 0;
  SysProfileItem repeat{u"MusicSetting", u"Repeat", &value, kSysProfileInteger, 4};
  // Repeat is off only when the setting exists and is 0. A missing entry gives 1, and so does a
  // stored 3.
  m_repeat = (!SysProfileRead(store, &repeat) || value != 0) ? 1 : 0;
  value = 0;
  SysProfileItem eq{u"MusicSetting", u"EQMode", &value, kSysProfileInteger, 4};
  m_eq = SysProfileRead(store, &eq) ? value : 0;
  SysProfileClose(store);
}

// Without a date the empty title is still set, so the text of the previous clip does not remain.
void VideoPlayView::Title() {
  if (!m_title || !m_list) return;
  WCHAR date[260] = {}, title[64] = {};
  if (m_list->DateText(m_index, date, 260)) VideoTitleFromDate(m_resources, date, title, 64);
  m_title->SetText(title);
  RepaintControl(m_title.get());
}

// The button shows what a press will do: nonzero puts up the pause images while the clip plays, 0
// the play images while it is paused or stopped.
void VideoPlayView::ShowPauseImages(int32_t pause) {
  if (!m_play) return;
  static const int32_t kPlay[8] = {1164, 1165, 1161, 1166, 1161, 1166, 1164, 1165};
  static const int32_t kPause[8] = {1158, 1159, 1155, 1160, 1155, 1160, 1158, 1159};
  const int32_t* ids = pause ? kPause : kPlay;
  m_play->SetImages(Image(ids[0]), Image(ids[1]), Image(ids[2]), Image(ids[3]), Image(ids[4]),
                    Image(ids[5]), Image(ids[6]), Image(ids[7]));
  RepaintControl(m_play.get());
}

void VideoPlayView::SetTimes(int32_t position) {
  WCHAR text[16] = u"00:00";
  FormatPlayTime(position, text);
  if (m_elapsed) m_elapsed->SetText(text);
  SysWcsCopy(text, u"00:00");
  FormatPlayTime(m_duration, text);
  if (m_total) m_total->SetText(text);
}

// The last position on the bar is one below the duration: a clip of 90000 ends at 89999. Only
// valid while the bar shows the clip and not the volume.
void VideoPlayView::SetBarRangeToClip() {
  m_bar->SetRange(0, m_duration - 1);
  m_bar->SetPos(m_position);
}

void VideoPlayView::OnProgress(int32_t position, int32_t duration) {
  // A notice the player sent before it stopped does not move a stopped bar.
  if (m_stopped) return;
  // The reopened file plays: its end is the end again (the player sends no
  // stop for the file it replaced).
  if (m_build.stayWhenStopped) m_reopening = 0;
  // A progress notice means that the clip runs, so a pause recorded here is dropped and the button
  // follows.
  if (m_paused) {
    m_paused = 0;
    ShowPauseImages(1);
  }
  // The floor of 1000 keeps the bar's range from collapsing for very short or unknown durations.
  m_duration = std::max(duration, 1000);
  // A position past the end is held there: 61200 in a clip of 60000 becomes 60000.
  m_position = position > m_duration ? duration : position;
  // In volume mode the range is 0 to 100 and must not be overwritten. The position is still kept,
  // so LeaveVolumeMode can show it.
  if (!m_volumeMode) {
    SetBarRangeToClip();
    SetTimes(m_position);
  }
  RepaintBar();
}

// A stopped clip is opened again from its beginning; if that fails it stays stopped and the next
// press tries again. Otherwise the call switches between pause and play.
void VideoPlayView::TogglePlay() {
  if (m_stopped) {
    if (m_entries.PlayName && m_entries.PlayName(m_path, 0) == 0) {
      m_stopped = 0;
      m_paused = 0;
      m_refreshOnPaint = 0;
      SysGetFileInfo(&m_fileInfo, m_path);
      ShowPauseImages(1);
    }
    return;
  }
  if (!m_paused && m_entries.SetPause) {
    m_paused = 1;
    // While paused, each canvas paint posts kVideoMsgCanvasPaused, upon which Dispatch has the
    // player draw its picture again.
    m_refreshOnPaint = 1;
    m_entries.SetPause();
    ShowPauseImages(0);
  } else {
    m_paused = 0;
    m_refreshOnPaint = 0;
    if (m_entries.SetPlay) m_entries.SetPlay();
    ShowPauseImages(1);
  }
}

// ---- seek bar ---------------------------------------------------------------------------

void VideoPlayView::OnSeekStart(int32_t position, int32_t) {
  // The one bar serves both purposes. While it shows the volume, the pen suspends the idle timer,
  // sets the volume and lifts a mute.
  if (m_volumeMode) {
    KillTimer(m_window, kVideoTimerVolume);
    m_bar->SetStyle(1);
    m_bar->SetProgressImage(Image(1314), Image(1317));
    if (m_entries.SetVolume) m_entries.SetVolume(m_bar->GetPos());
    if (m_muted) {
      if (m_entries.SetMute) m_entries.SetMute(0);
      m_muted = 0;
    }
    RepaintBar();
    return;
  }
  // Fast seeking by button sets the same flag, so a pen drag cannot start on top of it.
  if (m_seeking) return;
  m_seeking = 1;
  m_bar->SetStyle(1);
  // The player pauses during the drag but m_paused is left alone; OnSeekEnd uses it to decide
  // whether to play on.
  if (m_entries.SetPause) m_entries.SetPause();
  m_position = position;
  SetTimes(position);
  RepaintBar();
}

// Dragging moves only the bar and the labels. The player is sent to the new place once, in
// OnSeekEnd.
void VideoPlayView::OnSeekMove(int32_t position) {
  if (m_volumeMode) {
    if (m_entries.SetVolume) m_entries.SetVolume(position);
    return;
  }
  m_position = position;
  SetTimes(position);
  RepaintBar();
}

void VideoPlayView::OnSeekEnd(int32_t position) {
  if (m_volumeMode) {
    m_bar->SetStyle(0);
    if (m_entries.SetVolume) m_entries.SetVolume(position);
    RepaintBar();
    // Lifting the pen starts the idle wait again that the first touch had stopped.
    SetTimer(m_window, kVideoTimerVolume, kVolumeIdleMs, nullptr);
    return;
  }
  m_seeking = 0;
  m_bar->SetStyle(0);
  m_position = position;
  SetTimes(position);
  m_bar->SetPos(position);
  RepaintBar();
  if (m_entries.PlaySeekTo) m_entries.PlaySeekTo(position);
  // A clip that was paused before the drag stays paused at the new position.
  if (!m_paused && m_entries.SetPlay) m_entries.SetPlay();
}

// ---- previous and next ---------------------------------------------------------------

void VideoPlayView::ButtonPressed(TransButton* button) {
  if (button == m_play.get()) {
    TogglePlay();
    return;
  }
  const int32_t d = button == m_next.get() ? 1 : button == m_previous.get() ? -1 : 0;
  if (!d || m_seeking) return;
  m_seekStep = 1000;
  m_seekCount = 0;
  if (m_volumeMode) LeaveVolumeMode();
  // The second press of a pair: the same button jumps to the end or the beginning, in a clip of
  // 90000 to 89999 or 0. The other button only cancels the pending step.
  if (m_doublePending) {
    m_doublePending = 0;
    KillTimer(m_window, kVideoTimerDoublePress);
    if (m_direction == d) {
      const int32_t to = d > 0 ? m_duration - 1 : 0;
      m_position = to;
      m_bar->SetPos(to);
      if (d > 0) {
        // The jump goes to duration - 1, but the label shows the full duration.
        WCHAR text[16] = u"00:00";
        FormatPlayTime(m_duration, text);
        m_elapsed->SetText(text);
      } else {
        SetTimes(0);
      }
      if (m_entries.PlaySeekTo) m_entries.PlaySeekTo(to);
      RepaintBar();
    }
    m_direction = 0;
  } else if (!m_direction) {
    m_direction = d;
    // Nothing moves yet on a first press. Held for 500 ms it becomes fast seeking through
    // SeekTick; released earlier it becomes a step or half of a double press. With steadySeek the
    // first tick runs at once.
    m_firstTick = 1;
    if (m_build.steadySeek)
      SeekTick();
    else
      SetTimer(m_window, kVideoTimerSeek, kHoldMs, nullptr);
  }
}

// One step of fast seeking, which then sets its own next timer. The player is paused on the first
// tick only.
void VideoPlayView::SeekTick() {
  const DWORD began = GetTickCount();
  KillTimer(m_window, kVideoTimerSeek);
  if (!m_direction) return;
  if (m_firstTick) {
    m_firstTick = 0;
    if (m_entries.SetPause) m_entries.SetPause();
    m_bar->SetStyle(1);
  }
  // Fast seeking brings the controls back so the bar can be seen moving.
  if (m_displayMode != 0) ApplyDisplayMode(0);
  m_seeking = 1;
  ++m_seekCount;
  if (!m_build.steadySeek) {
    // The step doubles on each fourth tick and is held to a twentieth of the clip. For 60000 the
    // limit is 3000: ticks 1 to 3 move by 1000, tick 4 by 2000, and tick 8 would reach 4000 but
    // gets 3000. The lower limit of 1 covers clips shorter than 20.
    if (m_seekCount % 4 == 0) m_seekStep *= 2;
    m_seekStep = std::max(std::min(m_seekStep, m_duration / 20), 1);
  }
  m_position = std::clamp(m_position + m_direction * m_seekStep, 0, m_duration);
  if (m_entries.PlaySeekTo) m_entries.PlaySeekTo(m_position);
  m_bar->SetPos(m_position);
  SetTimes(m_position);
  RepaintBar();
  const DWORD took = GetTickCount() - began;
  // The work counts towards the 50 ms: a tick that took 15 is followed after 35, and one that took
  // 50 or more after 10, which leaves time for other messages.
  SetTimer(m_window, kVideoTimerSeek, took >= DWORD(kStepMs) ? 10 : UINT(kStepMs - took), nullptr);
}

// Used on release and on entering volume mode. The timer and step size are reset in any case;
// playing resumes only if a fast seek was running and the clip was not paused.
void VideoPlayView::EndFastSeek() {
  KillTimer(m_window, kVideoTimerSeek);
  const int32_t wasFast = m_seeking && m_direction;
  m_seekStep = 1000;
  m_seekCount = 0;
  if (wasFast) {
    m_bar->SetStyle(0);
    RepaintBar();
    if (!m_paused && m_entries.SetPlay) m_entries.SetPlay();
    m_direction = 0;
    m_seeking = 0;
  }
}

void VideoPlayView::ButtonReleased(TransButton* button) {
  if (button != m_next.get() && button != m_previous.get()) return;
  if (m_bar->IsSeeking()) m_bar->CancelSeek();
  // Both flags set and the first tick done means the button was held, so the release ends the seek
  // and does not step to another clip.
  const int32_t fast = m_seeking && m_direction && !m_firstTick;
  if (fast) {
    EndFastSeek();
    return;
  }
  KillTimer(m_window, kVideoTimerSeek);
  m_seekStep = 1000;
  m_seekCount = 0;
  // A short press waits 400 ms for a second one. ButtonPressed cancels the wait; otherwise
  // DoublePressOver performs the step.
  if (m_direction && !m_doublePending) {
    m_doublePending = 1;
    SetTimer(m_window, kVideoTimerDoublePress, kDoublePressMs, nullptr);
  }
}

void VideoPlayView::DoublePressOver() {
  KillTimer(m_window, kVideoTimerDoublePress);
  m_doublePending = 0;
  // The direction is taken over and cleared first, so a new press can begin cleanly. A view opened
  // on a single clip has nowhere to step.
  const int32_t d = m_direction;
  m_direction = 0;
  if (!m_single && d) StepItem(d);
}

void VideoPlayView::StepItem(int32_t d) {
  // Timers repeat until killed, and a failed step sets one of these two to try again.
  KillTimer(m_window, kVideoTimerNextItem);
  KillTimer(m_window, kVideoTimerPreviousItem);
  if (!m_list) return;
  int32_t found = -1;
  WCHAR path[260] = {};
  // Cyclic, the count read anew at each step: next from index + 1 to the
  // end, then from 0 to index - 1; previous down to 0, then from the last
  // item down to the current one itself.
  if (d > 0) {
    for (int32_t i = m_index + 1; found < 0 && i < m_list->Count(); ++i)
      if (m_list->Path(i, path, 260) && VideoIsClipPath(path)) found = i;
    for (int32_t i = 0; found < 0 && i < m_index && i < m_list->Count(); ++i)
      if (m_list->Path(i, path, 260) && VideoIsClipPath(path)) found = i;
  } else {
    for (int32_t i = m_index - 1; found < 0 && i >= 0; --i)
      if (i < m_list->Count() && m_list->Path(i, path, 260) && VideoIsClipPath(path)) found = i;
    for (int32_t i = m_list->Count() - 1; found < 0 && i >= m_index && i >= 0; --i)
      if (m_list->Path(i, path, 260) && VideoIsClipPath(path)) found = i;
  }
  // Reached when no other clip is found going forward, or none at all going back: the current clip
  // simply continues. With a single clip in the list, previous finds that clip itself and restarts
  // it.
  if (found < 0) return;
  // Moves on even if the clip then fails to open, so the retry after 100 ms starts from the failed
  // item and not from the same place.
  m_index = found;
  Title();
  if (!m_list->Path(found, path, 260)) path[0] = 0;
  if (path[0] && m_entries.PlayName && m_entries.PlayName(path, 0) == 0) {
    // m_path changes only after the player has accepted the clip, so it still names the last one
    // that opened.
    SysWcsCopy(m_path, path);
    SysGetFileInfo(&m_fileInfo, m_path);
    if (m_displayMode == 1) ApplyDisplayMode(1);
    m_paused = 0;
    ShowPauseImages(1);
    return;
  }
  ApplyDisplayMode(0);
  m_paused = 1;
  ShowPauseImages(0);
  SetTimer(m_window, d > 0 ? kVideoTimerNextItem : kVideoTimerPreviousItem, 100, nullptr);
}

// ---- volume ----------------------------------------------------------------------------

void VideoPlayView::EnterVolumeMode() {
  if (m_volumeMode) return;
  // The bar is about to get another range, so a running fast seek has to end first.
  EndFastSeek();
  m_elapsed->SetVisible(0);
  m_total->SetVisible(0);
  m_volumeLeft->SetVisible(1);
  m_volumeRight->SetVisible(1);
  m_bar->SetRange(0, 100);
  // Only a starting value: VolumeUp and VolumeDown set the player's real volume right after this
  // call.
  m_bar->SetPos(0);
  m_elapsed->SetText(u"00:00");
  m_total->SetText(u"00:00");
  if (m_muted) m_bar->SetProgressImage(Image(1315), Image(1316));
  m_volumeMode = 1;
}

void VideoPlayView::LeaveVolumeMode() {
  KillTimer(m_window, kVideoTimerVolume);
  // Cleared before the bar is redrawn, because RepaintBar uses the flag to choose between time
  // labels and volume icons.
  m_volumeMode = 0;
  m_elapsed->SetVisible(1);
  m_total->SetVisible(1);
  m_volumeLeft->SetVisible(0);
  m_volumeRight->SetVisible(0);
  m_bar->SetProgressImage(Image(1314), Image(1317));
  m_bar->SetStyle(0);
  SetBarRangeToClip();
  SetTimes(m_position);
  RepaintBar();
}

void VideoPlayView::VolumeUp() {
  KillTimer(m_window, kVideoTimerVolume);
  EnterVolumeMode();
  // While muted, the first press only brings the sound back and leaves the level as it was.
  if (m_muted) {
    if (m_entries.SetMute) m_entries.SetMute(0);
    m_bar->SetProgressImage(Image(1314), Image(1317));
    m_muted = 0;
  } else if (m_entries.SetVolUp) {
    m_entries.SetVolUp();
  }
  if (m_entries.GetVolume) m_bar->SetPos(m_entries.GetVolume());
  RepaintBar();
}

// Lowers the volume, and mutes on a quick second press. m_volumeKeyState goes from 0 to 1 on a
// press, to 3 on its release and to 4 on the next press. A held key repeats without a release, so
// it goes from 1 to 2 and its release resets to 0. While muted, only the bar is refreshed.
void VideoPlayView::VolumeDown() {
  KillTimer(m_window, kVideoTimerVolume);
  EnterVolumeMode();
  if (!m_muted) {
    const DWORD now = GetTickCount();
    switch (m_volumeKeyState) {
      case 1:
      case 2:
        m_volumeKeyState = 2;
        m_keyTick = 0;
        if (m_entries.SetVolDown) m_entries.SetVolDown();
        break;
      case 3:
        m_volumeKeyState = 4;
        // A second press 250 ms after the first mutes. After 450 ms it lowers the volume and
        // counts as a new first press. The unsigned difference stays right when the tick counter
        // wraps.
        if (now - m_keyTick < DWORD(kDoublePressMs) && m_entries.SetMute) {
          m_entries.SetMute(1);
          m_bar->SetProgressImage(Image(1315), Image(1316));
          m_muted = 1;
        } else {
          if (m_entries.SetVolDown) m_entries.SetVolDown();
          m_volumeKeyState = 1;
          m_keyTick = now;
        }
        break;
      default:
        m_volumeKeyState = 1;
        m_keyTick = now;
        if (m_entries.SetVolDown) m_entries.SetVolDown();
        break;
    }
  }
  if (m_entries.GetVolume) m_bar->SetPos(m_entries.GetVolume());
  RepaintBar();
}

// Called with 1 for the volume-down key and 0 for volume-up. Either release starts the idle wait;
// only volume-down moves the key state on.
void VideoPlayView::VolumeKeyUp(int32_t down) {
  SetTimer(m_window, kVideoTimerVolume, kVolumeIdleMs, nullptr);
  if (!down) return;
  if (m_volumeKeyState == 1) {
    m_volumeKeyState = 3;
  } else {
    m_volumeKeyState = 0;
    m_keyTick = 0;
  }
}

// ---- display mode -----------------------------------------------------------------------

int32_t VideoPlayView::HasPicture() {
  // A clip whose information cannot be had counts as one without a picture, and ApplyDisplayMode
  // then refuses modes other than 0.
  if (!m_entries.GetMediaInfo) return 0;
  uint8_t info[40] = {};
  return m_entries.GetMediaInfo(m_path, info) && ce::get_le32(info + 4) != 0;
}

void VideoPlayView::DisplayToPlayer() {
  if (!m_entries.SetDisplayParam || !m_canvas) return;
  RECT r{};
  ::GetClientRect(m_canvas, &r);
  uint8_t record[kVideoDisplayBytes];
  VideoFillDisplayRecord(m_canvas, r, record);
  m_entries.SetDisplayParam(record);
}

// Mode 0 shows all controls. In a build with three modes, 1 keeps the bar and times but hides the
// buttons and title, and the full mode hides them all.
void VideoPlayView::ApplyDisplayMode(int32_t mode) {
  if (m_build.threeModes) {
    // A clip without a picture keeps every control.
    if (mode != 0 && !HasPicture()) return;
    m_displayMode = mode;
  } else {
    m_displayMode = mode;
    if (mode != 0 && !HasPicture()) return;
  }
  const int32_t full = mode == FullMode();
  const int32_t buttons = mode == 0, bar = mode == 0 || (m_build.threeModes && mode == 1);
  for (TransControl* c :
       std::initializer_list<TransControl*>{m_previous.get(), m_play.get(), m_next.get()})
    if (c) c->SetVisible(buttons);
  if (m_bar) m_bar->SetVisible(bar);
  for (TransControl* c : std::initializer_list<TransControl*>{m_elapsed.get(), m_total.get()})
    if (c) c->SetVisible(bar && !m_volumeMode);
  if (m_title) m_title->SetVisible(buttons && !m_single);
  // True only once a player is bound. Until then just the visibility changes, and m_fullScreen
  // keeps its value.
  if (m_entries.SetRotate && m_entries.SetDisplayParam && m_canvas) {
    if (full)
      MoveWindow(m_canvas, 0, 0, m_client.right, m_client.bottom, TRUE);
    else
      MoveWindow(m_canvas, 0, kVideoCanvasTop, m_client.right, kVideoCanvasHeight, TRUE);
    if (m_link)
      m_link->Request(m_window, full ? kNavRequestFullScreen : kNavRequestNormalScreen, 0, nullptr);
    // Read after the move, so the record given to the player carries the new size.
    RECT r{};
    ::GetClientRect(m_canvas, &r);
    uint8_t record[kVideoDisplayBytes];
    VideoFillDisplayRecord(m_canvas, r, record);
    m_entries.SetDisplayParam(record);
    m_entries.SetRotate(full ? 3 : 1);
    if (m_entries.RefreahDisplay) m_entries.RefreahDisplay(record);
    m_fullScreen = full;
  }
  RepaintAll();
}

// ---- focus, keys and the pen --------------------------------------------------------------

TransButton* VideoPlayView::Focused() const {
  for (TransButton* b : {m_next.get(), m_previous.get(), m_play.get()})
    if (b && b->State()) return b;
  return nullptr;
}

void VideoPlayView::MoveFocus(int32_t direction) {
  TransButton* order[3] = {m_previous.get(), m_play.get(), m_next.get()};
  TransButton* now = Focused();
  int32_t at = -1;
  for (int32_t i = 0; i < 3; ++i)
    if (order[i] == now) at = i;
  // The focus stops at the ends instead of wrapping: right on the next button stays there. With no
  // button focused, left picks the first and right the last.
  const int32_t to = at < 0 ? (direction < 0 ? 0 : 2) : std::clamp(at + direction, 0, 2);
  for (int32_t i = 0; i < 3; ++i) order[i]->SetState(i == to);
  for (TransButton* b : order) RepaintControl(b);
}

void VideoPlayView::OnKey(UINT message, WPARAM key) {
  // After the view has closed, a key must not reach the player again.
  if (m_closed) return;
  const bool down = message == WM_KEYDOWN;
  switch (key) {
    case 0x26:
    case VK_NUMPAD8:
      // Steps through 0, 1, 2 and back to 0 with three modes, or between 0 and 1 otherwise.
      if (down) ApplyDisplayMode((m_displayMode + 1) % (m_build.threeModes ? 3 : 2));
      break;
    case 0x25:
    case VK_NUMPAD4:
      if (down) MoveFocus(-1);
      break;
    case 0x27:
    case VK_NUMPAD6:
      if (down) MoveFocus(1);
      break;
    case 0x0D:
    case VK_NUMPAD5:
      if (TransButton* b = Focused()) {
        if (down)
          b->Press();
        else
          b->Release();
      }
      break;
    case 0x69:
    case 0xE9:
      if (down)
        VolumeUp();
      else
        VolumeKeyUp(0);
      break;
    case 0x24:
      if (down) VolumeDown();
      break;
    case 0x67:
    case 0x71:
    case 0xEA:
      if (down)
        VolumeDown();
      else
        VolumeKeyUp(1);
      break;
    case 0x08:
    case 0x1B:
    case VK_NUMPAD0:
      if (down) {
        // The player stops before the dialog is told to end. VideoPlayDlg::OnCancel arrives here
        // too, as the escape key.
        if (m_entries.SetStop) m_entries.SetStop();
        Close(kVideoClosed);
      }
      break;
    default: break;
  }
}

void VideoPlayView::Pen(UINT message, int32_t x, int32_t y) {
  if (!m_bar) return;
  // Pen moves matter only to the bar, which follows a drag.
  if (message == WM_MOUSEMOVE) {
    m_bar->HandlePenMove(x, y);
    return;
  }
  // The bar is asked first and the first control to take the pen ends the search.
  TransControl* order[4] = {m_bar.get(), m_next.get(), m_play.get(), m_previous.get()};
  for (TransControl* c : order) {
    const int32_t taken = message == WM_LBUTTONDOWN ? c->HandlePenDown(x, y) : c->HandlePenUp(x, y);
    if (!taken) continue;
    if (message == WM_LBUTTONDOWN && c != m_bar.get()) {
      auto* b = static_cast<TransButton*>(c);
      // A tapped button also takes the key focus. All states are set before any button is drawn,
      // so two never appear focused together.
      if (!b->State()) {
        for (TransButton* o : {m_previous.get(), m_play.get(), m_next.get()}) o->SetState(o == b);
        for (TransButton* o : {m_previous.get(), m_play.get(), m_next.get()}) RepaintControl(o);
      }
    }
    break;
  }
}

// ---- suspend, resume and the card -------------------------------------------------------

void VideoPlayView::OnSuspend() {
  m_suspended = 1;
  // Keeps whether the user had paused, since the pause below belongs to the suspend.
  // ReopenAfterResume uses it to start the clip paused again.
  m_wasPaused = m_paused;
  if (m_entries.SetPause) m_entries.SetPause();
}

void VideoPlayView::OnResume() {
  // Stays set for another 300 ms, so card notices arriving right after the wake-up are recorded
  // and do not close the view. ResumeCheck then looks at what was recorded.
  m_suspended = 1;
  m_resumePending = 1;
  SetTimer(m_window, kVideoTimerResume, 300, nullptr);
}

void VideoPlayView::OnCardRemoved() {
  // During a suspend the removal is only noted, as the card may come back. At other times the
  // clip's file is gone and the view closes.
  if (m_suspended) {
    m_cardRemoved = 1;
    return;
  }
  if (m_entries.SetStop) m_entries.SetStop();
  Close(kVideoFailed);
}

void VideoPlayView::OnCardInserted() {
  if (m_suspended) m_cardInserted = 1;
}

void VideoPlayView::ResumeCheck() {
  KillTimer(m_window, kVideoTimerResume);
  m_suspended = 0;
  if (!(m_cardRemoved && m_cardInserted)) {
    // Kept as the device does it: without a card swap the clip closes.
    SetTimer(m_window, kVideoTimerGiveUp, 3000, nullptr);
    return;
  }
  m_cardRemoved = m_cardInserted = m_resumePending = 0;
  if (!m_build.resumeSettle) {
    ReopenAfterResume();
    return;
  }
  // The card settles for 300 ms: waited for on the timer, so the window
  // keeps serving its messages meanwhile.
  m_resumeSettling = 1;
  SetTimer(m_window, kVideoTimerResume, 300, nullptr);
}

void VideoPlayView::ReopenAfterResume() {
  KillTimer(m_window, kVideoTimerResume);
  m_resumeSettling = 0;
  if (m_stopped) return;  // a stopped clip stays stopped
  SysFileInfo now{};
  // Size and both times must match, so a file of the same name on another card is not taken for
  // the clip that was playing.
  const bool same = SysGetFileInfo(&now, m_path) && now.size == m_fileInfo.size &&
                    now.created == m_fileInfo.created && now.lastWrite == m_fileInfo.lastWrite;
  if (same && m_entries.PlayName) {
    // Marks the stop notice of the replaced file as expected, so it is not taken for the end of
    // the clip.
    m_reopening = 1;
    if (m_wasPaused) {
      if (m_entries.SetStartPause) m_entries.SetStartPause(1);
      m_wasPaused = 0;
    }
    // Resumes 1500 before the last position but not before the beginning: 42000 becomes 40500, and
    // 900 becomes 0.
    if (m_entries.PlayName(m_path, std::max(m_position - 1500, 0)) == 0) {
      if (m_fullScreen && m_entries.SetRotate) m_entries.SetRotate(3);
      return;
    }
  }
  // ResumeCheck has cleared m_suspended by now, so this stops the player and closes the view.
  OnCardRemoved();
}

void VideoPlayView::OnLanguageChanged(HINSTANCE resources) {
  m_resources = resources;
  // The title contains a month text from the resources, so it is built again from the new module.
  if (!m_single) Title();
}

void VideoPlayView::Stopped() {
  // A notice that arrives while a file is being reopened is used up here: it clears the mark and,
  // unless the clip was stopped already, changes nothing else.
  if (!m_reopening) m_stopped = 1;
  m_reopening = 0;
  if (!m_stopped) return;
  m_paused = 0;
  m_refreshOnPaint = 0;
  ShowPauseImages(0);
  // In volume mode the bar shows the level, so it is not set back to the start.
  if (!m_volumeMode && m_bar) {
    m_position = 0;
    m_bar->SetPos(0);
    SetTimes(0);
  }
  ApplyDisplayMode(0);
  RepaintAll();
}

// ---- timers and messages ----------------------------------------------------------------

void VideoPlayView::Timer(UINT_PTR id) {
  switch (id) {
    case kVideoTimerSeek: SeekTick(); break;
    case kVideoTimerDoublePress: DoublePressOver(); break;
    case kVideoTimerVolume: LeaveVolumeMode(); break;
    case kVideoTimerGiveUp:
      KillTimer(m_window, id);
      // Must be cleared first, or OnCardRemoved would only record the removal and the view would
      // stay open.
      m_suspended = 0;
      OnCardRemoved();
      break;
    case kVideoTimerResume:
      if (m_resumeSettling)
        ReopenAfterResume();
      else
        ResumeCheck();
      break;
    case kVideoTimerNextItem: StepItem(1); break;
    case kVideoTimerPreviousItem: StepItem(-1); break;
    default: break;
  }
}

// Returns 1 for a message dealt with here; 0 passes it on to the base dialog.
int32_t VideoPlayView::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case kVideoMsgProgress: OnProgress(int32_t(wParam), int32_t(lParam)); return 1;
    case kVideoMsgEnd:
      // Builds that stay open show the stopped clip with its play button. The others stop the
      // player and close the view at the end of the clip.
      if (m_build.stayWhenStopped) {
        Stopped();
        return 1;
      }
      if (m_entries.SetStop) m_entries.SetStop();
      Close(kVideoClosed);
      return 1;
    case kVideoMsgStopped:
      if (m_build.stayWhenStopped) {
        Stopped();
        return 1;
      }
      if (!m_reopening && m_single) ApplyDisplayMode(0);
      m_reopening = 0;
      return 1;
    case kPvMsgRedrawControls: RepaintAll(); return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    // The signed casts keep coordinates left of or above the window negative: 0xFFFF is read as
    // -1, not 65535.
    case WM_MOUSEMOVE: Pen(message, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))); return 1;
    case kPvMsgButtonPressed: ButtonPressed(reinterpret_cast<TransButton*>(lParam)); return 1;
    case kPvMsgButtonReleased: ButtonReleased(reinterpret_cast<TransButton*>(lParam)); return 1;
    case WM_TIMER:
      // Relies on the timer ids being consecutive from kVideoTimerSeek to kVideoTimerPreviousItem.
      // Other ids are left to the base dialog.
      if (wParam < kVideoTimerSeek || wParam > kVideoTimerPreviousItem) return 0;
      Timer(wParam);
      return 1;
    case WM_GETDLGCODE: *result = DLGC_WANTALLKEYS; return 1;
    case kVideoMsgCanvasDoubleTap:
      // A double tap goes straight between full screen and mode 0, passing over the middle mode.
      ApplyDisplayMode(m_displayMode == FullMode() ? 0 : FullMode());
      return 1;
    // Posted by the canvas after it painted during a pause; the player draws its picture again
    // over the canvas.
    case kVideoMsgCanvasPaused:
      if (m_entries.SetDisplayParam && m_entries.RefreahDisplay && m_canvas) {
        RECT r{};
        ::GetClientRect(m_canvas, &r);
        uint8_t record[kVideoDisplayBytes];
        VideoFillDisplayRecord(m_canvas, r, record);
        m_entries.SetDisplayParam(record);
        m_entries.RefreahDisplay(record);
      }
      return 1;
    case kVideoMsgPreviewClose:
      if (!m_preview) return 0;
      if (m_entries.SetStop) m_entries.SetStop();
      Close(kVideoClosed);
      return 1;
    case kVideoMsgMute:
      m_muted = wParam ? 1 : 0;
      if (m_entries.SetMute) m_entries.SetMute(m_muted);
      if (m_volumeMode) {
        if (m_muted)
          m_bar->SetProgressImage(Image(1315), Image(1316));
        else
          m_bar->SetProgressImage(Image(1314), Image(1317));
        RepaintBar();
      }
      return 1;
    case WM_KEYDOWN:
    case WM_KEYUP: OnKey(message, wParam); return 1;
    default: return 0;
  }
}

// ---- drawing -------------------------------------------------------------------------------

void VideoPlayView::RepaintControl(TransControl* c) {
  if (!c || !m_memDC) return;
  const RECT r{c->GetLeft(), c->GetTop(), c->GetLeft() + c->GetWidth(),
               c->GetTop() + c->GetHeight()};
  // The controls draw over what is in the section, so the old picture is blackened first or it
  // would show through. The window is then invalidated without erasing, since Draw covers it with
  // the whole section.
  UiFillRect(m_memDC, &r, 0x000000);
  c->Redraw();
  InvalidateRect(m_window, nullptr, FALSE);
}

void VideoPlayView::RepaintBar() {
  if (!m_bar || !m_memDC) return;
  // Covers the bar and the row below it, from 20 above the bar to the bottom of the time labels:
  // with the bar at 232 and labels at 238 with height 20, that is 212 to 258.
  const RECT strip{0, m_bar->GetTop() - 20, m_client.right,
                   m_elapsed->GetTop() + m_elapsed->GetHeight()};
  UiFillRect(m_memDC, &strip, 0x000000);
  m_bar->Redraw();
  if (m_volumeMode) {
    m_volumeLeft->Redraw();
    m_volumeRight->Redraw();
  } else {
    m_elapsed->Redraw();
    m_total->Redraw();
  }
  InvalidateRect(m_window, nullptr, FALSE);
}

void VideoPlayView::RepaintAll() {
  if (!m_memDC) return;
  UiFillRect(m_memDC, &m_client, 0x000000);
  for (TransControl* c : std::initializer_list<TransControl*>{
           m_title.get(), m_previous.get(), m_play.get(), m_next.get(), m_bar.get(),
           m_elapsed.get(), m_total.get(), m_volumeLeft.get(), m_volumeRight.get()})
    if (c) c->Redraw();
  InvalidateRect(m_window, nullptr, FALSE);
}

// The window is only ever painted from the section, so a control that changed must be redrawn
// there before it can be seen.
void VideoPlayView::Draw(HDC dc) {
  if (!m_pixels) return;
  UiDrawDib(dc, m_pixels, m_client.right, m_client.bottom, 16, 0, 0, 0, 0, -1);
}

// ---- the dialog -------------------------------------------------------------------------------

VideoPlayDlg::VideoPlayDlg(HINSTANCE resources, SysCompMgr* manager, const WCHAR* clip)
    : m_view(std::make_unique<VideoPlayView>(resources, manager, clip)) {}

VideoPlayDlg::VideoPlayDlg(HINSTANCE resources, SysCompMgr* manager, VideoClipList* list,
                           int32_t index)
    : m_view(std::make_unique<VideoPlayView>(resources, manager, list, index)) {}

VideoPlayDlg::~VideoPlayDlg() { m_view.reset(); }

// The end callback is set before Open, which may already fail and close the dialog. The window
// gets its full size first because Open takes the size of the section and controls from it.
LRESULT VideoPlayDlg::OnInitDialog() {
  m_view->SetEnd([this](INT_PTR result) { EndDialog(result); });
  PlaceFullScreen();
  m_view->Open(m_window);
  return 1;
}

// Treated as the escape key, so the player is stopped on this way out as well.
LRESULT VideoPlayDlg::OnCancel() {
  if (m_view) m_view->OnKey(WM_KEYDOWN, 0x1B);
  return 0;
}

int32_t VideoPlayDlg::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT* result) {
  if (message == WM_INITDIALOG) {
    // The base puts the window on the open-dialog stack first.
    SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
    *result = OnInitDialog();
    return 1;
  }
  // The view sees each message first; what it does not take goes to the base dialog.
  if (m_view && m_view->Dispatch(message, wParam, lParam, result)) return 1;
  return SimpleDialog::DispatchMessageMap(message, wParam, lParam, result);
}

int32_t VideoPlayDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_view) m_view->Draw(dc);
  return 1;
}

// The base reacts first, then the view pauses the player and starts recording card notices.
void VideoPlayDlg::NotifyPlayerController() {
  SimpleDialog::NotifyPlayerController();
  if (m_view) m_view->OnSuspend();
}

// The counterpart for waking up: it starts the view's 300 ms wait before the card check.
void VideoPlayDlg::CheckReactivate() {
  SimpleDialog::CheckReactivate();
  if (m_view) m_view->OnResume();
}

LRESULT VideoPlayDlg::OnLanguageChanged(LPARAM module) {
  if (m_view) m_view->OnLanguageChanged(reinterpret_cast<HINSTANCE>(module));
  return 0;
}
