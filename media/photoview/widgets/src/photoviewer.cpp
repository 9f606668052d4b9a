/*
 * Hosts a picture viewer engine in a control and lays a caption, a play button and two arrows over
 * its image. The engine draws into the control's own pixel buffer, and pulls item count, path and
 * current index through static callbacks that receive the control as context. Keys and taps become
 * press and release commands to the engine; its events and ready calls come back, and the control
 * adopts the index it reports before redrawing. The model is observed only after setup has
 * succeeded. The free functions take the engine or frame as a parameter, so another control can
 * use them too.
 */
#include "photoview/photoviewer.h"

#include <algorithm>

#include "media/sys.h"

namespace {

bool HasPixels(const UiBitmap* b) { return b && b->pixels && b->width > 0 && b->height > 0; }

constexpr int32_t kPlaySize = 53;
constexpr int32_t kArrowWidth = 16, kArrowHeight = 32;
constexpr int32_t kPlayTop = 240;
constexpr int32_t kEdge = 50;

// The long parameter carries the clicked button's address, which OnButtonClicked compares but does
// not dereference.
LRESULT Clicked(void* o, WPARAM, LPARAM l) {
  return static_cast<PhotoViewer*>(o)->OnButtonClicked(l);
}
LRESULT Repaint(void* o, WPARAM, LPARAM) {
  auto* self = static_cast<PhotoViewer*>(o);
  self->Refresh();
  return 0;
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(kPvMsgButtonClicked, Clicked),
    UI_MAP_MESSAGE(kPvMsgRedrawControls, Repaint),
    UI_MAP_LAST,
};

}  // namespace

// ---- shared with the one-file control ----------------------------------------------

int32_t PhotoViewerModeOn(PhotoViewerEngine* viewer) {
  // The state is preset to stopped, so if the property call leaves it untouched the slideshow
  // counts as off.
  uint32_t state = kViewerSlideshowStopped;
  viewer->GetProperty(kViewerPropSlideshow, &state, 4);
  return state != kViewerSlideshowStopped;
}

void PhotoViewerToggleMode(PhotoViewerEngine* viewer, HWND parent) {
  uint32_t state = kViewerSlideshowStopped;
  viewer->GetProperty(kViewerPropSlideshow, &state, 4);
  state = state == kViewerSlideshowStopped ? kViewerSlideshowRunning : kViewerSlideshowStopped;
  // The parent hears of the new state before the engine gets it, and SendMessageW waits for the
  // parent to finish. A parent that asks the engine during this message still reads the old state.
  SendMessageW(parent, kPhotoViewerMsgSlideshow, state == kViewerSlideshowRunning ? 1 : 0, 0);
  viewer->SetProperty(kViewerPropSlideshow, &state, 4);
  viewer->Redraw();
}

int32_t PhotoViewerClearRect(ImageFrame* frame, const RECT* r) {
  if (!frame || !r || !frame->planes[0]) return 2;
  // The rectangle is clipped to the frame so the fill cannot leave the buffer: on a frame 320
  // wide, -10 to 400 becomes 0 to 320.
  const int32_t left = std::clamp<int32_t>(r->left, 0, frame->width);
  const int32_t right = std::clamp<int32_t>(r->right, 0, frame->width);
  const int32_t top = std::clamp<int32_t>(r->top, 0, frame->height);
  const int32_t bottom = std::clamp<int32_t>(r->bottom, 0, frame->height);
  for (int32_t y = top; y < bottom; ++y) {
    // The stride counts bytes, so the row address is worked out on the byte pointer before the
    // cast to 16-bit pixels.
    auto* row = reinterpret_cast<uint16_t*>(frame->planes[0] + size_t(y) * frame->strides[0]);
    std::fill(row + left, row + right, uint16_t(0));
  }
  return 0;
}

// Hands out the control's own frame rather than a copy, and only when the requested size matches
// exactly. The pointer is valid as long as the control that owns the frame.
int32_t PhotoViewerFrameFor(ImageFrame* frame, int32_t width, int32_t height, ImageFrame** out) {
  if (!frame || !out || !frame->planes[0] || frame->width != width || frame->height != height)
    return 5;
  *out = frame;
  return 0;
}

// Finds the touch zones for browsing: -1 at the left edge, 1 at the right, 0 elsewhere. Each is 50
// pixels deep and sits around mid-height. For a client area from 0 to 320, c is 145, so y from 135
// to 185 counts.
int32_t PhotoViewerEdgeAt(const RECT& client, int32_t x, int32_t y) {
  const int32_t w = client.right - client.left;
  const int32_t c = (client.top + client.bottom - 30) / 2;
  if (y < c - 10 || y > c + 40) return 0;
  if (x >= 0 && x <= kEdge) return -1;
  if (x >= w - kEdge && x <= w) return 1;
  return 0;
}

// Only one command can be held at a time. A second Start is refused until Stop, so key repeats do
// not send the command again.
bool PhotoViewerHeld::Start(PhotoViewerEngine* viewer, uint32_t command) {
  if (running) return false;
  running = 1;
  code = command;
  viewer->Command(command, 0);
  return true;
}

void PhotoViewerHeld::Stop(PhotoViewerEngine* viewer) {
  if (!running) return;
  // The stored code is sent again with 1 to end the press; without a running command Stop does
  // nothing, so it may be called freely.
  viewer->Command(code, 1);
  running = 0;
}

// ---- the photo view's control --------------------------------------------------------

const UiMessageMap PhotoViewer::s_messageMap = {&SimpleControl::s_messageMap, kRows};
const UiMessageMap* PhotoViewer::GetMessageMap() const { return &s_messageMap; }

PhotoViewer::PhotoViewer(PhotoViewerEngine* viewer, CThumbListModel* model, PhotoViewerPathFn path,
                         void* pathContext, int32_t index, UiBitmap* ownerData, uint16_t notifyMask)
    : SimpleControl(ownerData, notifyMask),
      m_viewer(viewer),
      m_model(model),
      m_path(path),
      m_pathContext(pathContext),
      m_index(std::max(index, 0)) {}

PhotoViewer::~PhotoViewer() {
  // The model is left only if OnCreated got as far as joining it.
  if (m_listening && m_model) m_model->RemoveListener(this);
  // The buttons were given the window, pixels and DC of this control, so they go here, before the
  // base class destructor runs.
  m_play.reset(), m_next.reset(), m_previous.reset();
}

void PhotoViewer::SetArrowImages(UiBitmap* previous, UiBitmap* previousMask, UiBitmap* next,
                                 UiBitmap* nextMask) {
  m_previousImage = previous, m_previousMask = previousMask;
  m_nextImage = next, m_nextMask = nextMask;
}

void PhotoViewer::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"Photo Viewer"); }

int32_t PhotoViewer::Create(HWND parent, HINSTANCE instance, int x, int y, int width, int height) {
  m_setUp = 0;
  // m_setUp becomes 1 only at the end of OnCreated, so a failure halfway through makes Create fail
  // even if the base class reports success.
  return SimpleControl::Create(parent, instance, x, y, width, height) && m_setUp;
}

int32_t PhotoViewer::OnCreated() {
  if (!SimpleControl::OnCreated() || !m_model || !m_pixels || !m_viewer) return 0;
  const int32_t w = m_client.right - m_client.left, h = m_client.bottom - m_client.top;
  const bool playImage = HasPixels(m_playImage) && HasPixels(m_playMask);
  const int32_t pw = playImage ? m_playImage->width : kPlaySize;
  const int32_t ph = playImage ? m_playImage->height : kPlaySize;
  // A play image is centred across the width; the plain button has a fixed left position of 96.
  const int32_t px = playImage ? (w - pw) / 2 : 96;
  m_play = std::make_unique<TransButton>(m_playImage, m_playMask, m_playImage, m_playMask,
                                         m_playImage, m_playMask, m_playImage, m_playMask, m_window,
                                         px, kPlayTop, pw, ph, m_pixels, m_memDC, w, h);
  // The four arrow bitmaps count as a set: one unusable bitmap puts both arrows at the default 16
  // by 32. Both take their size from the previous image.
  const bool arrows = HasPixels(m_previousImage) && HasPixels(m_previousMask) &&
                      HasPixels(m_nextImage) && HasPixels(m_nextMask);
  const int32_t aw = arrows ? m_previousImage->width : kArrowWidth;
  const int32_t ah = arrows ? m_previousImage->height : kArrowHeight;
  // Arrows are centred vertically and stand 5 pixels from the sides. With h 320 and height 32, ay
  // is 144; with w 240 and width 16, the right one starts at 219.
  const int32_t ay = (h - ah) / 2;
  m_next = std::make_unique<TransButton>(m_nextImage, m_nextMask, m_nextImage, m_nextMask,
                                         m_nextImage, m_nextMask, m_nextImage, m_nextMask, m_window,
                                         w - aw - 5, ay, aw, ah, m_pixels, m_memDC, w, h);
  m_previous = std::make_unique<TransButton>(m_previousImage, m_previousMask, m_previousImage,
                                             m_previousMask, m_previousImage, m_previousMask,
                                             m_previousImage, m_previousMask, m_window, 5, ay, aw,
                                             ah, m_pixels, m_memDC, w, h);

  m_frame.format = kFrameFormat565;
  m_frame.width = w;
  m_frame.height = h;
  // A row of 16-bit pixels is rounded up to a multiple of four bytes: w 5 needs 10 bytes and gives
  // (80 + 31) / 32 * 4 = 12.
  m_frame.strides[0] = (16 * w + 31) / 32 * 4;
  // The frame points at the control's pixels, so what the engine writes there is already in the
  // buffer that caption and buttons use.
  m_frame.planes[0] = reinterpret_cast<uint8_t*>(m_pixels);
  ShowPlayForItem();

  const PhotoViewerDrawing drawing{w,      h,         kFrameFormat565, &Clear,
                                   &Ready, &GetFrame, &Confirm,        this};
  // Buttons and frame have to exist by now, because Init hands over callbacks that lead to Refresh
  // and GetFrame.
  if (m_viewer->Init(drawing) != 0) return 0;
  const int32_t size[2] = {w, h};
  m_viewer->SetProperty(kViewerPropViewSize, size, 8);
  const int32_t thumb[2] = {80, 70};
  if (m_viewer->SetProperty(kViewerPropThumbSize, thumb, 8) != 0) return 0;
  const uint32_t stopped = kViewerSlideshowStopped;
  if (m_viewer->SetProperty(kViewerPropSlideshow, &stopped, 4) != 0) return 0;
  const int32_t minZoom = -15;
  if (m_viewer->SetProperty(kViewerPropMinZoom, &minZoom, 4) != 0) return 0;
  // The display is optional and its result is not checked, whereas a failure of the source or
  // event callback below ends the setup.
  if (m_display) m_viewer->SetProperty(kViewerPropDisplay, m_display, int32_t(sizeof(ImageFrame)));
  if (m_viewer->SetSource(&SourceCount, &SourcePath, &SourceCurrent, this) != 0) return 0;
  if (m_viewer->SetEventCallback(&Event, this) != 0) return 0;
  // Joining the model comes last, since its notifications call straight into the engine.
  m_model->AddListener(this);
  m_listening = 1;
  m_setUp = 1;
  return 1;
}

void PhotoViewer::ShowPlayForItem() {
  if (m_play) m_play->SetVisible(m_model->GetItemType(m_index) == kThumbItemVideo);
}

void PhotoViewer::Redraw() {
  if (m_viewer) m_viewer->Redraw();
}

// ---- the viewer's callbacks -----------------------------------------------------------

int32_t PhotoViewer::SourceCount(int32_t* out, void* self) {
  if (!self) return 5;
  *out = static_cast<PhotoViewer*>(self)->m_model->GetCount();
  return 0;
}

int32_t PhotoViewer::SourcePath(int32_t index, WCHAR* buffer, void* self) {
  auto* v = static_cast<PhotoViewer*>(self);
  if (!v || !buffer) return 5;
  // The buffer is emptied first and again on failure, so a path function that writes part of a
  // name before failing leaves no fragment. It must have room for 256 characters.
  buffer[0] = 0;
  // A file that is gone reaches the viewer as an empty text.
  if (!v->m_path || v->m_path(v->m_pathContext, index, buffer, 256) != 0) {
    buffer[0] = 0;
    return 1;
  }
  return 0;
}

int32_t PhotoViewer::SourceCurrent(int32_t* out, void* self) {
  if (!self) return 5;
  *out = static_cast<PhotoViewer*>(self)->m_index;
  return 0;
}

int32_t PhotoViewer::Clear(ImageFrame* frame, const RECT* r) {
  return PhotoViewerClearRect(frame, r);
}

void PhotoViewer::Ready(void* self) {
  if (self) static_cast<PhotoViewer*>(self)->Refresh();
}

int32_t PhotoViewer::GetFrame(int32_t width, int32_t height, ImageFrame** out, void* self) {
  auto* v = static_cast<PhotoViewer*>(self);
  return PhotoViewerFrameFor(v ? &v->m_frame : nullptr, width, height, out);
}

int32_t PhotoViewer::Confirm(int32_t flag) { return flag ? 0 : 5; }

int32_t PhotoViewer::Event(uint32_t code, int32_t flag, void* self) {
  auto* v = static_cast<PhotoViewer*>(self);
  if (!v) return 0;
  // Each event presents the image and takes over the engine's index first, so the play button
  // below is chosen for the item now on view.
  v->m_viewer->Present();
  v->FollowViewer();
  if (code == kViewerEventBrowse) {
    // A nonzero flag hides play button and caption; zero brings the caption back, and the button
    // if the item is a video.
    if (flag) {
      v->m_play->SetVisible(0);
      v->m_captionShown = 0;
    } else {
      v->m_captionShown = 1;
      v->ShowPlayForItem();
      v->m_viewer->Redraw();
    }
  } else if (code == kViewerEventShown1 || code == kViewerEventShown2) {
    v->m_captionShown = 1;
  }
  return 0;
}

// ---- drawing ---------------------------------------------------------------------------

void PhotoViewer::DrawCaption() {
  // These two strings record what was really drawn, so they are emptied before the early exit.
  m_captionName.clear(), m_captionDate.clear();
  if (!m_memDC) return;
  const int32_t w = m_client.right - m_client.left;
  HGDIOBJ old = m_font ? SelectObject(m_memDC, m_font) : nullptr;
  SetTextColor(m_memDC, m_textColour);
  if (m_model->GetCount() <= 0) {
    WCHAR text[101] = {};
    LoadStringW(m_instance, kPhotoViewerEmptyText, text, 101);
    RECT r = m_client;
    DrawTextW(m_memDC, text, -1, &r, 0x815);
    m_captionName = text;
  } else if (!IsSlideshowRunning() && m_captionShown && m_model->IsValidIndex(m_index)) {
    WCHAR text[264] = {};
    m_model->GetItemText(m_index, text, 260);
    // The item text is a name, a line break and a date with time. "Beach\n17.05.2024 10:30" is cut
    // at its last blank, then split at the break into "Beach" and "17.05.2024".
    if (WCHAR* blank = SysWcsRChr(text, u' ')) *blank = 0;  // the time goes
    WCHAR* date = nullptr;
    if (WCHAR* lf = SysWcsChr(text, u'\n'); lf && lf[1]) {
      *lf = 0;
      date = lf + 1;
    }
    // Name and date share the line in halves: with w 240 the name may be 104 pixels wide inside 12
    // to 120, and the date gets 120 to 228.
    UiEllipsizeText(text, w / 2 - 16, m_memDC);
    RECT nameRect{12, 35, w / 2, 55};
    DrawTextW(m_memDC, text, -1, &nameRect, 0x804);
    m_captionName = text;
    if (date) {
      RECT dateRect{w / 2, 35, w - 12, 55};
      DrawTextW(m_memDC, date, -1, &dateRect, 6);
      m_captionDate = date;
    }
  }
  // The previous font goes back into the DC so that m_font is not left selected there.
  if (old) SelectObject(m_memDC, old);
}

void PhotoViewer::FollowViewer() {
  const int32_t shown = m_viewer ? m_viewer->CurrentIndex() : -1;
  // An index the model does not know is ignored, so m_index keeps its last value while the engine
  // has nothing to show.
  if (shown >= 0 && m_model->IsValidIndex(shown)) m_index = shown;
}

void PhotoViewer::Refresh() {
  // A redraw during a snapshot is dropped, not postponed.
  if (m_snapshotBusy || !m_pixels) return;
  FollowViewer();
  if (m_model->GetCount() <= 0) {
    const RECT all{0, 0, m_frame.width, m_frame.height};
    Clear(&m_frame, &all);
  }
  // The caption is drawn before Present and the buttons after it.
  DrawCaption();
  m_viewer->Present();
  // Both arrows are hidden first and shown only where a neighbour exists. With 5 items, index 4
  // has no next and index 0 no previous; an empty list shows neither.
  m_next->SetVisible(0);
  m_previous->SetVisible(0);
  if (m_index < m_model->GetCount() - 1) m_next->SetVisible(1);
  if (m_index > 0) m_previous->SetVisible(1);
  m_play->Redraw();
  m_next->Redraw();
  m_previous->Redraw();
  Invalidate(nullptr, TRUE);
}

// ---- operations -------------------------------------------------------------------------

int32_t PhotoViewer::SetIndex(int32_t index) {
  if (!m_model->IsValidIndex(index)) return 0;
  m_index = index;
  return m_viewer->Redraw();
}

int32_t PhotoViewer::GetIndex(int32_t* out) const {
  if (!out) return 5;
  *out = m_index;
  return 0;
}

int32_t PhotoViewer::IsSlideshowRunning() { return PhotoViewerModeOn(m_viewer); }

void PhotoViewer::ToggleSlideshow() { PhotoViewerToggleMode(m_viewer, GetParent()); }

void PhotoViewer::SetSlideshow(int32_t on) {
  // Both sides are reduced to true or false, so values such as 1 and 2 mean the same, and asking
  // for the current state sends nothing to the parent.
  if ((on != 0) != (IsSlideshowRunning() != 0)) ToggleSlideshow();
}

void PhotoViewer::Next() {
  // Stepping stops at the ends of the list and does not wrap. m_index is not changed here; it
  // follows the engine through FollowViewer.
  if (m_browse.running || !m_model->IsValidIndex(m_index + 1)) return;
  m_browse.Start(m_viewer, kViewerCmdNext);
}

void PhotoViewer::Previous() {
  if (m_browse.running || !m_model->IsValidIndex(m_index - 1)) return;
  m_browse.Start(m_viewer, kViewerCmdPrevious);
}

void PhotoViewer::SetActive(int32_t value) { m_viewer->Activate(value); }

void PhotoViewer::OnLeftKeyDown() {
  m_keyBrowsing = 1;
  Previous();
}

void PhotoViewer::OnRightKeyDown() {
  m_keyBrowsing = 1;
  Next();
}

void PhotoViewer::Zoom(uint32_t command) {
  // Zooming applies to images only, so a video never starts a held zoom command.
  if (m_model->GetItemType(m_index) != kThumbItemImage) return;
  m_zoom.Start(m_viewer, command);
}

void PhotoViewer::KeyReleased() {
  m_keyBrowsing = 0;
  // Each running command is stopped with its own code: the viewer pairs a
  // release with the press it ends.
  m_browse.Stop(m_viewer);
  m_zoom.Stop(m_viewer);
  FollowViewer();
}

void PhotoViewer::OnEnterKeyDown() {
  // Enter plays an item, so for a plain image it does nothing.
  if (m_model->GetItemType(m_index) == kThumbItemImage) return;
  SendMessageW(GetParent(), kPhotoViewerMsgPlay, 0, LPARAM(m_index));
}

void PhotoViewer::OnMenuKeyDown() {
  if (m_model->GetCount() <= 0) return;
  SendMessageW(GetParent(), kPhotoViewerMsgMenu, WPARAM(m_model->GetItemType(m_index)),
               LPARAM(m_index));
}

LRESULT PhotoViewer::OnButtonClicked(LPARAM button) {
  if (reinterpret_cast<TransButton*>(button) == m_play.get())
    SendMessageW(GetParent(), kPhotoViewerMsgPlay, 0, LPARAM(m_index));
  return 0;
}

void PhotoViewer::OnLButtonDown(int32_t x, int32_t y) {
  UiWindow::SetFocus();
  // The play button gets the press first, then the edge zones; a press elsewhere toggles the
  // slideshow.
  if (m_play && m_play->HandlePenDown(x, y)) return;
  if (!m_edgeTap && !m_keyBrowsing)
    if (const int32_t edge = PhotoViewerEdgeAt(m_client, x, y)) {
      // The edge is remembered so that lifting the pen ends the browse command just as releasing
      // the key would.
      m_edgeTap = edge;
      edge < 0 ? OnLeftKeyDown() : OnRightKeyDown();
      return;
    }
  ToggleSlideshow();
}

void PhotoViewer::OnLButtonUp(int32_t x, int32_t y) {
  if (m_play && m_play->HandlePenUp(x, y)) return;
  if (m_edgeTap) {
    m_edgeTap = 0;
    KeyReleased();
  }
}

// ---- the model -------------------------------------------------------------------------

void PhotoViewer::OnListReset(CMPtrArray*, int32_t count) {
  // An index that no longer fits is moved: to -1 for an empty list, to 0 when items arrive after
  // that, otherwise to the last item. Index 7 with 5 items left becomes 4.
  if (!m_model->IsValidIndex(m_index)) {
    if (count <= 0)
      m_index = -1;
    else if (m_index < 0)
      m_index = 0;
    else
      m_index = count - 1;
  }
  if (count <= 0) {
    if (m_play) m_play->SetVisible(0);
    Refresh();
    return;
  }
  // Switching the engine off and on again makes it start over with the changed list; an empty list
  // has already returned above.
  m_viewer->Activate(0);
  m_viewer->Activate(1);
}

void PhotoViewer::OnItemChanged(CMPtrArray*, int32_t) {
  m_viewer->Activate(0);
  m_viewer->Activate(1);
}
