// The photo pick view and its picture control.
#include "photopickview.h"

#include <cstring>
#include <utility>

#include "ce/files.h"
#include "media/imageview.h"
#include "photoview/photolistmodel.h"
#include "photoview/popupmenu.h"
#include "pickslideshow.h"
#include "pickvideo.h"

namespace {

constexpr uint32_t kFormat565 = 0x15000454;
constexpr INT_PTR kResultEndRun = 1001;
constexpr UINT_PTR kMenuAtStartTimer = 1001;
constexpr UINT kMenuAtStartMs = 150;
constexpr WPARAM kMenuKey = 18;
constexpr LPARAM kShellSuspend = 10, kShellResume = 11;

// Signatures of the viewer's entries, which are fetched by slot number through SysCompEntry.
// Nothing ties a type to its number, so the pairs must be kept at each call: activate 4, info 5,
// get property 6, set property 7, event 8, display 9, redraw 10, source 11, key 14.
typedef int32_t (*SetDisplayFn)(void*, const ViewDisplay*);
typedef int32_t (*SetSourceFn)(void*, const ViewSource*);
typedef int32_t (*SetEventFn)(void*, ViewEventFn, void*);
typedef int32_t (*KeyFn)(void*, uint32_t, int32_t, const int32_t*);
typedef int32_t (*PropFn)(void*, uint32_t, void*, int32_t);
typedef int32_t (*SetPropFn)(void*, uint32_t, const void*, int32_t);
typedef int32_t (*InfoFn)(void*, ViewImageInfo*);
typedef int32_t (*RedrawFn)(void*, int32_t);
typedef int32_t (*ActivateFn)(void*, int32_t);

// Picture 1276 in the middle of the frame: what the window shows until the
// viewer draws the photo (black around it, or all black without it).
void FillBackground(std::vector<uint16_t>& pixels, int32_t width, int32_t height) {
  UiBitmap* art = nullptr;
  // If this fails the frame keeps the black it was filled with.
  if (!UiLoadResBitmap(1276, &art, 16) || !art) return;
  if (art->pixels) {
    // Art larger than the frame is cut at its right and bottom; smaller art is centred. Art 200
    // wide in a frame 480 wide starts at column 140. The limit also keeps the copy inside the
    // vector.
    const int32_t w = std::min(art->width, width), h = std::min(art->height, height);
    const int32_t left = (width - w) / 2, top = (height - h) / 2;
    // Copied row by row because the two strides differ: the art advances by RowBytes(), the frame
    // by its width in pixels. A pixel takes two bytes.
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(&pixels[size_t(top + y) * size_t(width) + size_t(left)],
                  art->pixels + size_t(y) * size_t(art->RowBytes()), size_t(w) * 2);
  }
  UiReleaseResBitmap(1276, 16);
}

PhotoPickViewCtrl* CtrlOf(void* o) { return static_cast<PhotoPickViewCtrl*>(o); }
PhotoPickViewDlg* DlgOf(void* o) { return static_cast<PhotoPickViewDlg*>(o); }

LRESULT CtrlTimer(void* o, WPARAM w, LPARAM) { return CtrlOf(o)->OnTimer(w); }
// A handler is not told which message it serves, so the message is a template argument. The
// coordinates are cast to signed 16 bits because they can lie left of or above the window: a low
// word of 0xFFFB is -5, not 65531.
template <UINT M>
LRESULT CtrlPen(void* o, WPARAM, LPARAM l) {
  return CtrlOf(o)->OnPen(M, int16_t(LOWORD(l)), int16_t(HIWORD(l)));
}
const UiMessageMapRow kCtrlRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_TIMER, CtrlTimer),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, CtrlPen<WM_LBUTTONDOWN>),
    UI_MAP_MESSAGE(WM_LBUTTONUP, CtrlPen<WM_LBUTTONUP>),
    UI_MAP_LAST,
};
// The buttons' pictures: play, next, previous.
constexpr int32_t kButtonIds[3] = {1164, 1300, 1304};
// Distance in pixels of the two arrows from the left and right edges.
constexpr int32_t kButtonInset = 5;

// The pack draws 1300 as the photo view's previous arrow (pointing left)
// and 1304 as its next; this view puts 1300 at the right edge, so both
// arrows go on the screen mirrored.
std::vector<uint8_t> Mirrored(const UiBitmap& b) {
  const size_t row = size_t(b.RowBytes());
  // Works on a copy, so the loaded resource bitmap keeps its own direction.
  std::vector<uint8_t> out(b.pixels, b.pixels + row * size_t(b.height));
  for (int32_t y = 0; y < b.height; ++y) {
    // Swaps whole two-byte pixels from the ends inwards: in a row of five, 0 with 4 and 1 with 3,
    // while 2 stays. Padding after the last pixel is not moved. The caller must pass a 16-bit
    // bitmap.
    uint8_t* line = out.data() + row * size_t(y);
    for (int32_t l = 0, r = b.width - 1; l < r; ++l, --r)
      for (int32_t k = 0; k < 2; ++k) std::swap(line[2 * l + k], line[2 * r + k]);
  }
  return out;
}

LRESULT Init(void* o, WPARAM, LPARAM) { return DlgOf(o)->OnInitDialog(); }
LRESULT Menu(void* o, WPARAM, LPARAM) { return DlgOf(o)->ItemMenu(); }
LRESULT Idle(void* o, WPARAM, LPARAM) { return DlgOf(o)->Slideshow(); }
LRESULT Video(void* o, WPARAM, LPARAM l) { return DlgOf(o)->PlayVideo(l); }
LRESULT Zoom(void* o, WPARAM w, LPARAM) { return DlgOf(o)->OnZoomChanged(w); }
LRESULT Timer(void* o, WPARAM w, LPARAM) { return DlgOf(o)->OnTimer(w); }
LRESULT Model(void*, WPARAM, LPARAM) { return 0; }

// 0x3401 is the number the list uses as kMsgOpenItem. There it opens the item, here it opens the
// item menu.
const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(0x3401, Menu),
    UI_MAP_MESSAGE(kMsgPickMenu, Menu),
    UI_MAP_MESSAGE(kMsgPickIdle, Idle),
    UI_MAP_MESSAGE(kMsgPickPlayVideo, Video),
    UI_MAP_MESSAGE(kMsgPickZoomChanged, Zoom),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(0x1010, Model),
    UI_MAP_LAST,
};

}  // namespace

// ---- the picture control ----------------------------------------------------

const UiMessageMap PhotoPickViewCtrl::s_messageMap = {&UiWindow::s_messageMap, kCtrlRows};
const UiMessageMap* PhotoPickViewCtrl::GetMessageMap() const { return &s_messageMap; }

// The viewer and the query are borrowed. idleTimer governs more than the timer: without it the
// control also ignores pen and keys and loads no play button.
PhotoPickViewCtrl::PhotoPickViewCtrl(void* viewer, PvMediaQueryList* query, int32_t index,
                                     bool idleTimer)
    : m_viewer(viewer), m_query(query), m_index(index), m_idleEnabled(idleTimer) {}

// The viewer is detached while m_pixels still exists, since the members are freed after this body.
// The window goes last, and IsWindow covers the case that it has already been destroyed along with
// its parent.
PhotoPickViewCtrl::~PhotoPickViewCtrl() {
  if (m_window) ::KillTimer(m_window, kPickIdleTimer);
  for (int32_t i = 0; i < 3; ++i)
    if (m_buttons[i]) UiReleaseResBitmap(kButtonIds[i], 16);
  // The viewer outlives the control: it must not draw into freed pixels.
  if (m_viewer) {
    SysCompEntry<SetEventFn>(m_viewer, 8)(m_viewer, nullptr, nullptr);
    SysCompEntry<SetDisplayFn>(m_viewer, 9)(m_viewer, nullptr);
  }
  if (m_window && IsWindow(m_window)) DestroyWindow(m_window);
}

int32_t PhotoPickViewCtrl::Create(HWND parent, HINSTANCE instance, const RECT& rect) {
  // The null brush leaves the background unpainted, which avoids flicker: OnDraw covers the client
  // area with the frame.
  UiWindow::Create(u"PhotoPickViewCtrl", u"PhotoPickViewCtrl", WS_CHILD | WS_VISIBLE, rect.left,
                   rect.top, rect.right - rect.left, rect.bottom - rect.top, instance, parent,
                   nullptr, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)), nullptr);
  return IsValid();
}

// Prepares the frame before the viewer hears of it. An empty client area or a missing viewer gives
// 0 and leaves m_pixels empty, which the other methods take as "no frame".
int32_t PhotoPickViewCtrl::OnCreated() {
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_width = client.right - client.left;
  m_height = client.bottom - client.top;
  if (m_width <= 0 || m_height <= 0 || !m_viewer) return 0;
  m_pixels.assign(size_t(m_width) * size_t(m_height), 0);
  FillBackground(m_pixels, m_width, m_height);
  // The frame points into m_pixels, so that vector must not be resized while the viewer is
  // attached. The stride is in bytes: 960 for a width of 480.
  m_frame = {kFormat565,
             m_width,
             m_height,
             {m_width * 2, 0, 0},
             {reinterpret_cast<uint8_t*>(m_pixels.data()), nullptr, nullptr}};
  // Without the idle timer (a view opened for its menu) there is no play
  // button.
  for (int32_t i = m_idleEnabled ? 0 : 1; i < 3; ++i)
    if (!UiLoadResBitmap(kButtonIds[i], &m_buttons[i], 16)) m_buttons[i] = nullptr;
  // Only 16-bit arrows can be mirrored. For others m_arrows stays empty and OnDraw falls back to
  // the picture as loaded.
  for (int32_t i = 1; i < 3; ++i)
    if (m_buttons[i] && m_buttons[i]->pixels && m_buttons[i]->bitsPerPixel == 16)
      m_arrows[i - 1] = Mirrored(*m_buttons[i]);
  // Comes after the frame is filled in, because from here on the viewer can ask for it through
  // Acquire.
  Attach();
  StartIdle();
  return 1;
}

// Where a button is drawn and where it can be hit both come from here, so the two agree. In a
// control 480 wide, buttons 40 wide lie at 220 to 260 (play), 435 to 475 (next) and 5 to 45
// (previous). A missing button gives an empty rectangle.
RECT PhotoPickViewCtrl::ButtonRect(int32_t which) const {
  const UiBitmap* b = m_buttons[which];
  if (!b || m_pixels.empty()) return RECT{0, 0, 0, 0};
  const int32_t top = (m_height - b->height) / 2;
  const int32_t left = which == 0   ? (m_width - b->width) / 2
                       : which == 1 ? m_width - kButtonInset - b->width
                                    : kButtonInset;
  return RECT{left, top, left + b->width, top + b->height};
}

// Decided afresh at each call from the current item, so it follows the viewer from photo to video
// without being told. The viewer's notices can hide the button through m_playHidden.
bool PhotoPickViewCtrl::PlayShown() const {
  if (m_playHidden || !m_buttons[0] || !m_query) return false;
  const int32_t index = CurrentIndex();
  WCHAR path[260] = {};
  if (index < 0 || !m_query->GetItemText(index, 0, path, 260)) return false;
  return PvItemTypeOfPath(path) == kThumbItemVideo;
}

// Right and bottom edges do not belong to a button. A hidden play button is passed over, so a tap
// on its place does not start a video.
int32_t PhotoPickViewCtrl::ButtonAt(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < 3; ++i) {
    if (!m_buttons[i] || (i == 0 && !PlayShown())) continue;
    const RECT r = ButtonRect(i);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

// Imitates a key stroke: 0 is the press and 1 the release, as in OnKeyDown and OnKeyUp. Both are
// needed for one step.
void PhotoPickViewCtrl::StepViewer(uint32_t code) {
  if (!m_viewer || !m_query || m_query->GetCount() <= 0) return;
  SysCompEntry<KeyFn>(m_viewer, 14)(m_viewer, code, 0, nullptr);
  SysCompEntry<KeyFn>(m_viewer, 14)(m_viewer, code, 1, nullptr);
}

// A button acts on release, and only if the pen went down on the same one; sliding off cancels it.
// Taps beside the buttons still put off the slideshow.
LRESULT PhotoPickViewCtrl::OnPen(UINT message, int32_t x, int32_t y) {
  if (!m_idleEnabled) return 0;
  StopIdle();
  const int32_t hit = ButtonAt(x, y);
  if (message == WM_LBUTTONDOWN) {
    m_pressed = hit;
    return 0;
  }
  const int32_t pressed = m_pressed;
  // Cleared, and the timer restarted, before anything is sent: the video message runs a modal
  // dialog and returns when that closes. PlayVideo stops the timer itself once it is sure to play.
  m_pressed = -1;
  StartIdle();
  if (hit < 0 || hit != pressed) return 0;
  if (hit == 0)
    SendMessageW(GetParent(), kMsgPickPlayVideo, 0, LPARAM(CurrentIndex()));
  else
    StepViewer(hit == 1 ? kKeyNext : kKeyPrevious);
  return 0;
}

// The display goes in before the source, so the viewer has somewhere to draw when it learns of the
// pictures. The callbacks are static and get this object back as their user pointer.
void PhotoPickViewCtrl::Attach() {
  const ViewDisplay display{m_width,  m_height, kFormat565, nullptr,
                            &Present, &Acquire, &Release,   this};
  SysCompEntry<SetEventFn>(m_viewer, 8)(m_viewer, &OnViewerEvent, this);
  SysCompEntry<SetDisplayFn>(m_viewer, 9)(m_viewer, &display);
  const ViewSource source{&Count, &Current, &PathAt, this};
  SysCompEntry<SetSourceFn>(m_viewer, 11)(m_viewer, &source);
}

// Lends out the one frame whatever size is asked for; 5 refuses when there is none. The pixels
// stay the control's.
int32_t PhotoPickViewCtrl::Acquire(ImageFrame** out, int32_t, int32_t, void* user) {
  auto* c = static_cast<PhotoPickViewCtrl*>(user);
  if (!c || !out || c->m_pixels.empty()) return 5;
  *out = &c->m_frame;
  return 0;
}

void PhotoPickViewCtrl::Present(ImageFrame*, const int32_t*, void* user) {
  auto* c = static_cast<PhotoPickViewCtrl*>(user);
  if (c && !c->m_suspended && c->m_window) {
    InvalidateRect(c->m_window, nullptr, FALSE);
    // Paints at once instead of waiting for the queue, so successive frames of a transition are
    // not merged into one.
    UpdateWindow(c->m_window);
  }
}

int32_t PhotoPickViewCtrl::Count(int32_t* count, void* user) {
  auto* c = static_cast<PhotoPickViewCtrl*>(user);
  *count = c->m_query ? c->m_query->GetCount() : 0;
  return 0;
}

// Gives the index to start from, not the one the viewer is at; a negative index becomes 0.
int32_t PhotoPickViewCtrl::Current(int32_t* index, void* user) {
  *index = std::max<int32_t>(0, static_cast<PhotoPickViewCtrl*>(user)->m_index);
  return 0;
}

int32_t PhotoPickViewCtrl::PathAt(int32_t index, WCHAR* buffer, void* user) {
  auto* c = static_cast<PhotoPickViewCtrl*>(user);
  // Emptied first, so that a refusal leaves an empty string in the buffer.
  buffer[0] = 0;
  if (!c->m_query || index < 0 || index >= c->m_query->GetCount()) return 1;
  // The viewer's buffer holds 256 characters, the list's paths 260.
  WCHAR path[260] = {};
  if (!c->m_query->GetItemText(index, 0, path, 260)) return 1;
  path[259] = 0;
  size_t n = 0;
  while (path[n]) ++n;
  // A longer path is refused, not cut, because a cut path would name a different file. With 255
  // characters the terminator takes the last place, and the loop below copies it too.
  if (n > 255) return 1;
  for (size_t i = 0; i <= n; ++i) buffer[i] = path[i];
  return 0;
}

int32_t PhotoPickViewCtrl::OnViewerEvent(uint32_t event, int32_t flag, void* user) {
  if (auto* c = static_cast<PhotoPickViewCtrl*>(user)) c->OnViewerNotice(event, flag);
  return 0;
}

void PhotoPickViewCtrl::OnViewerNotice(uint32_t event, int32_t flag) {
  bool hidden;
  // The flag has opposite senses: a transition hides the play button when it is nonzero, panning
  // and rendering hide it when it is zero. Other events change nothing.
  if (event == kViewEventTransition)
    hidden = flag != 0;
  else if (event == kViewEventPanning || event == kViewEventRendering)
    hidden = flag == 0;
  else
    return;
  // Taken before m_playHidden changes, to tell whether the button really came or went. On a photo
  // it stays absent and no repaint follows for it.
  const bool before = PlayShown();
  m_playHidden = hidden;
  // A finished picture is put on the screen again; so is a button that
  // came or went. The viewer is not asked to draw from inside its notice.
  const bool finished = event == kViewEventTransition && flag == 0;
  if ((finished || PlayShown() != before) && !m_suspended && m_window)
    InvalidateRect(m_window, nullptr, FALSE);
}

int32_t PhotoPickViewCtrl::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_pixels.empty()) return 1;
  UiDrawDib(dc, m_pixels.data(), m_width, m_height, 16, 0, 0, 0, 0, -1);
  // The buttons go on the screen only; the picture's pixels stay the
  // viewer's.
  for (int32_t i = 0; i < 3; ++i) {
    // The play button depends on the current item, the arrows just on having been loaded. The
    // mirrored copy has the size of its original, so b still gives the measures.
    const UiBitmap* b = m_buttons[i];
    if (!b || !b->pixels || (i == 0 && !PlayShown())) continue;
    const RECT r = ButtonRect(i);
    const std::vector<uint8_t>* arrow = i > 0 ? &m_arrows[i - 1] : nullptr;
    const void* face = arrow && !arrow->empty() ? arrow->data() : b->pixels;
    UiDrawDib(dc, face, b->width, b->height, 16, r.left, r.top, 0, 0, -1);
  }
  return 1;
}

// Asks the viewer first, as it moves on by itself, and falls back to m_index. The result is a
// valid index of the query or -1. info.index is preset to -1 so that an answer without an index is
// not taken for item 0.
int32_t PhotoPickViewCtrl::CurrentIndex() const {
  if (m_viewer) {
    ViewImageInfo info{};
    info.index = -1;
    if (SysCompEntry<InfoFn>(m_viewer, 5)(m_viewer, &info) == 0 && m_query && info.index >= 0 &&
        info.index < m_query->GetCount())
      return info.index;
  }
  return m_query && m_index >= 0 && m_index < m_query->GetCount() ? m_index : -1;
}

// An index outside the query is ignored. Attach gives the viewer its source anew, and the Current
// callback then answers with the new m_index.
void PhotoPickViewCtrl::SetIndex(int32_t index) {
  if (!m_query || index < 0 || index >= m_query->GetCount()) return;
  m_index = index;
  // An inactive viewer takes no source and would only clear its frame; it
  // goes to the index itself once drawing resumes.
  if (m_viewer && !m_pixels.empty() && !m_suspended) Attach();
}

void PhotoPickViewCtrl::SuspendDrawing(bool suspended) {
  // Set before the viewer is switched, so a frame presented while it goes inactive is dropped and
  // one presented while it comes back is shown.
  m_suspended = suspended;
  if (m_viewer) SysCompEntry<ActivateFn>(m_viewer, 4)(m_viewer, suspended ? 0 : 1);
  if (!suspended && m_window) Invalidate(nullptr, FALSE);
}

// "Zoomed" is read from the viewer's orientation and not stored here. The preset value makes a
// missing viewer count as not zoomed.
bool PhotoPickViewCtrl::Zoomed() const {
  uint32_t mode = kOrientKeep;
  if (m_viewer) SysCompEntry<PropFn>(m_viewer, 6)(m_viewer, kViewPropOrientation, &mode, 4);
  return mode != kOrientKeep;
}

// Does nothing if the state is already right, which saves a redraw.
void PhotoPickViewCtrl::SetZoomed(bool zoomed) {
  if (!m_viewer || zoomed == Zoomed()) return;
  const uint32_t mode = zoomed ? kOrientTurn : kOrientKeep;
  SysCompEntry<SetPropFn>(m_viewer, 7)(m_viewer, kViewPropOrientation, &mode, 4);
  SysCompEntry<RedrawFn>(m_viewer, 10)(m_viewer, 0);
}

// SetTimer with the same id replaces a running timer, so calling this again starts the waiting
// time anew. Without idleTimer it does nothing, so callers need not check.
void PhotoPickViewCtrl::StartIdle() {
  if (m_idleEnabled && m_window) ::SetTimer(m_window, kPickIdleTimer, kPickIdleMs, nullptr);
}

void PhotoPickViewCtrl::StopIdle() {
  if (m_window) ::KillTimer(m_window, kPickIdleTimer);
}

LRESULT PhotoPickViewCtrl::OnTimer(WPARAM id) {
  if (id != kPickIdleTimer) return 0;
  // The parent runs the slideshow as a modal dialog inside this send, and its message loop would
  // go on delivering the timer. The wait starts again after the return.
  StopIdle();
  SendMessageW(GetParent(), kMsgPickIdle, 0, 0);
  StartIdle();
  return 0;
}

// 0 means that the viewer has no use for the key; both callers test for it.
uint32_t PhotoPickViewCtrl::ViewerKey(WPARAM key) const {
  switch (key) {
    case VK_LEFT: return kKeyPrevious;
    case VK_RIGHT: return kKeyNext;
    case VK_UP: return kKeyZoomStepIn;
    case VK_DOWN: return kKeyZoomStepOut;
    default: return 0;
  }
}

LRESULT PhotoPickViewCtrl::OnKeyDown(WPARAM key, LPARAM) {
  // Stopped while the key is held and started again in OnKeyUp, so a long press does not run into
  // the slideshow.
  StopIdle();
  if (!m_idleEnabled || !m_query) return 0;
  const int32_t count = m_query->GetCount();
  const int32_t index = CurrentIndex();
  if (key == kMenuKey || key == VK_NUMPAD1) {
    if (count > 0) {
      WCHAR path[260] = {};
      m_query->GetItemText(index, 0, path, 260);
      SendMessageW(GetParent(), kMsgPickMenu, WPARAM(PvItemTypeOfPath(path)), LPARAM(index));
    }
    return 0;
  }
  if (key == VK_ESCAPE || key == VK_BACK) {
    // Posted, because closing the dialog leads to the deletion of this control, which must not
    // happen while its own handler is running.
    PostMessageW(GetParent(), WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  if (key == VK_RETURN) {
    WCHAR path[260] = {};
    if (index >= 0) m_query->GetItemText(index, 0, path, 260);
    // Return plays whatever is not an image and switches the zoom of an image.
    if (index >= 0 && PvItemTypeOfPath(path) != kThumbItemImage) {
      SendMessageW(GetParent(), kMsgPickPlayVideo, 0, LPARAM(index));
    } else if (index >= 0) {
      SetZoomed(!Zoomed());
      // The state is read back from the viewer, so the parent hears what was really set.
      SendMessageW(GetParent(), kMsgPickZoomChanged, Zoomed() ? 1 : 0, 0);
    }
    return 0;
  }
  if (const uint32_t code = ViewerKey(key); code && m_viewer && count > 0)
    SysCompEntry<KeyFn>(m_viewer, 14)(m_viewer, code, 0, nullptr);
  return 0;
}

LRESULT PhotoPickViewCtrl::OnKeyUp(WPARAM key, LPARAM) {
  if (!m_idleEnabled) return 0;
  if (const uint32_t code = ViewerKey(key); code && m_viewer)
    SysCompEntry<KeyFn>(m_viewer, 14)(m_viewer, code, 1, nullptr);
  // The menu key is left out because the dialog's ItemMenu stops and restarts the timer around its
  // menu.
  if (key != kMenuKey) StartIdle();
  return 0;
}

// ---- the view ----------------------------------------------------------------

const UiMessageMap PhotoPickViewDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* PhotoPickViewDlg::GetMessageMap() const { return &s_messageMap; }

PhotoPickViewDlg::PhotoPickViewDlg(SysCompMgr* manager, PvMediaQueryList* query, int32_t index,
                                   int32_t menuAtStart)
    : m_manager(manager), m_query(query), m_index(index), m_menuAtStart(menuAtStart) {}

// The index is noted while control and viewer still exist. The control goes before the viewer is
// closed, as its destructor still calls into it. The toolbar request is sent even if nothing was
// zoomed.
PhotoPickViewDlg::~PhotoPickViewDlg() {
  if (AddMedia().navLink && m_window) AddMedia().navLink->RemoveWindow(m_window);
  if (m_control) NoteIndex();
  delete m_control;
  m_control = nullptr;
  if (m_viewer) SysCompUninit(m_viewer);
  m_viewer = nullptr;
  AddMediaRequest(m_window, kNavToolbarNormal, 0);
}

LRESULT PhotoPickViewDlg::OnInitDialog() {
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(m_window);
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  if (!m_query || !m_manager ||
      SysCompMgrCreateInstance(m_manager, kClassImageViewer, &m_viewer) != 0 || !m_viewer) {
    m_viewer = nullptr;
    EndDialog(-1);
    return 0;
  }
  if (SysCompInit(m_viewer, nullptr) != 0) {
    // A viewer that did not start is not ours to uninitialise twice.
    SysCompUninit(m_viewer);
    // Null keeps the destructor from closing it a second time.
    m_viewer = nullptr;
    EndDialog(-1);
    return 0;
  }
  // A view opened for its menu gets a control without timer, play button, pen or keys.
  m_control = new PhotoPickViewCtrl(m_viewer, m_query, m_index, m_menuAtStart == 0);
  if (!m_control->Create(m_window, AddMedia().resources, client)) {
    EndDialog(-1);
    return 0;
  }
  m_control->SetFocus();
  SetText(u"LumivexPhotoViewWndAddMedia");
  // A timer lets WM_INITDIALOG return before the menu starts its own modal loop.
  if (m_menuAtStart) SetTimer(kMenuAtStartTimer, kMenuAtStartMs, nullptr);
  return 0;
}

// Keeps the last valid index when the control has none to offer. m_control must not be null.
void PhotoPickViewDlg::NoteIndex() {
  const int32_t index = m_control->CurrentIndex();
  if (index >= 0) m_index = index;
}

LRESULT PhotoPickViewDlg::OnTimer(WPARAM id) {
  if (id == kMenuAtStartTimer) {
    // Stopped first: the menu's message loop would otherwise deliver the timer again every 150 ms
    // and open further menus.
    KillTimer(kMenuAtStartTimer);
    ItemMenu();
  }
  return 0;
}

// Unlike in the list, 1001 closes the dialog here, with 0, which takes the user back to the list.
// A 2 closes the view if it was opened for its menu; otherwise the view stays.
LRESULT PhotoPickViewDlg::ItemMenu() {
  if (!m_control || !m_query || m_query->GetCount() <= 0) return 0;
  NoteIndex();
  const int32_t index = m_index;
  if (index < 0 || index >= m_query->GetCount()) return 0;
  WCHAR path[260] = {};
  m_query->GetItemText(index, 0, path, 260);
  const bool video = PvItemTypeOfPath(path) == kThumbItemVideo;
  // An idle message that arrives while the menu is open must not start the slideshow over it.
  m_slideshowAllowed = false;
  m_control->StopIdle();
  INT_PTR choice;
  {
    PopupMenuDialog menu(AddMedia().resources, AddMediaText(243).c_str(), 29, 80);
    menu.AddItem(AddMediaText(video ? 531 : 280).c_str(), 1000, 0);
    menu.AddItem(AddMediaText(281).c_str(), 1001, 0);
    menu.AddItem(AddMediaText(282).c_str(), 1002, 0);
    choice = menu.Run(m_window);
  }
  m_control->StartIdle();
  const int32_t id = m_query->GetItemId(index);
  switch (choice) {
    case 1000:
      AddMediaRequest(m_window, kNavAttachAndFinish, id);
      EndDialog(kResultEndRun);
      break;
    case 1001:
      AddMediaRequest(m_window, kNavAttachAndContinue, id);
      EndDialog(0);
      break;
    case 1002: EndDialog(kResultEndRun); break;
    case 2:
      if (m_menuAtStart) EndDialog(2);
      break;
    default: break;
  }
  // This also allows the slideshow again after it had been barred for reaching the last picture.
  m_slideshowAllowed = true;
  return 1;
}

LRESULT PhotoPickViewDlg::Slideshow() {
  // m_slideshowRuns keeps a second idle message, delivered by the show's own message loop, from
  // starting another show.
  if (!m_control || !m_query || m_slideshowRuns || !m_slideshowAllowed) return 0;
  const int32_t count = m_query->GetCount();
  if (count <= 0) return 0;
  // With no current item the show starts at the first one.
  const int32_t start = std::max<int32_t>(0, m_control->CurrentIndex());
  m_slideshowRuns = true;
  m_control->SuspendDrawing(true);
  AddMediaRequest(m_window, kNavCameraStarts, 0);
  m_control->StopIdle();
  INT_PTR stop;
  {
    PickSlideshowDlg show(m_manager, m_query, start);
    // Points at a local object, so it is cleared before the block ends.
    m_show = &show;
    stop = show.DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
    m_show = nullptr;
  }
  m_control->StartIdle();
  AddMediaRequest(m_window, kNavCameraEnded, 0);
  m_control->SetFocus();
  m_slideshowRuns = false;
  // The show returns the index it stopped at. Ending on the last picture, 9 of 10 items, bars a
  // restart, or the idle timer would soon begin it again.
  if (stop == count - 1) m_slideshowAllowed = false;
  // Drawing is still suspended, so this just stores the index; a negative result is ignored.
  m_control->SetIndex(int32_t(stop));
  NoteIndex();
  m_control->SuspendDrawing(false);
  return 1;
}

// The index in the message is not used; the control is asked again. The audio and the file are
// checked before anything is suspended, so a refusal leaves the view as it was.
LRESULT PhotoPickViewDlg::PlayVideo(LPARAM) {
  if (!m_control || !m_query) return 0;
  if (AddMediaTakeAudio(m_window, false) == kAudioDeclined) return 0;
  NoteIndex();
  const int32_t index = m_index;
  WCHAR path[260] = {};
  if (!m_query->GetItemText(index, 0, path, 260) || !path[0]) return 0;
  // The list may name a file that has since gone, for instance with its memory card.
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
  int32_t last = index, full = 0;
  {
    PickVideoPlayDlg player(AddMedia().resources, m_manager, m_query, index);
    // The zoom state goes into the player as full screen and comes back through FullScreen(), so a
    // change made during the video carries over to the picture.
    player.SetFullScreen(m_control->Zoomed() ? 1 : 0);
    m_control->SuspendDrawing(true);
    AddMediaRequest(m_window, kNavToolbarNormal, 0);
    AddMediaRequest(m_window, kNavCameraStarts, 0);
    m_control->StopIdle();
    m_player = &player;
    player.DoModal(AddMedia().resources, kUiDialogTemplate, m_window);
    m_player = nullptr;
    m_control->StartIdle();
    AddMediaRequest(m_window, kNavCameraEnded, 0);
    m_control->SetFocus();
    // Both are read before the player is destroyed at the end of the block.
    last = player.ItemIndex();
    full = player.FullScreen();
  }
  m_control->SetIndex(last);
  NoteIndex();
  m_control->SuspendDrawing(false);
  // Set after drawing has resumed, so that the viewer is active when it gets the orientation and
  // the redraw. The request below then reports the state the viewer really has.
  m_control->SetZoomed(full != 0);
  AddMediaRequest(m_window, m_control->Zoomed() ? kNavFullScreen : kNavToolbarNormal, 0);
  return 1;
}

LRESULT PhotoPickViewDlg::OnZoomChanged(WPARAM zoomed) {
  AddMediaRequest(m_window, zoomed ? kNavFullScreen : kNavToolbarNormal, 0);
  return 0;
}

// Gives the full screen back while the view is hidden; OnShown asks for it again. An unzoomed view
// sends nothing in either case.
LRESULT PhotoPickViewDlg::OnHidden() {
  if (m_control && m_control->Zoomed()) AddMediaRequest(m_window, kNavToolbarNormal, 0);
  return 0;
}

LRESULT PhotoPickViewDlg::OnShown() {
  if (m_control && m_control->Zoomed()) AddMediaRequest(m_window, kNavFullScreen, 0);
  return 0;
}

// The base class handles the notice first and its result is returned. The idle timer rests over a
// suspension, so no slideshow starts then, and resuming begins a full wait.
LRESULT PhotoPickViewDlg::OnShellNotify(WPARAM wParam, LPARAM code) {
  const LRESULT r = SimpleDialog::OnShellNotify(wParam, code);
  if (m_control && code == kShellSuspend) m_control->StopIdle();
  if (m_control && code == kShellResume) m_control->StartIdle();
  return r;
}
