#include "photoview/onefileviewer.h"

#include "media/sys.h"

namespace {

// The viewer's buffer for a path holds 256 characters.
constexpr size_t kViewerPathMax = 255;

}  // namespace

OneFilePhotoViewer::OneFilePhotoViewer(PhotoViewerEngine* viewer, const WCHAR* path)
    : SimpleControl(nullptr, 0), m_viewer(viewer), m_path(path ? path : u"") {}

OneFilePhotoViewer::~OneFilePhotoViewer() {
  // The viewer outlives the control: nothing of it may call back here.
  if (m_hooked && m_viewer) m_viewer->SetEventCallback(nullptr, nullptr);
}

void OneFilePhotoViewer::GetClassName(WCHAR* buffer) { SysWcsCopy(buffer, u"Photo PreViewer"); }

int32_t OneFilePhotoViewer::Create(HWND parent, HINSTANCE instance, int x, int y, int width,
                                   int height) {
  m_setUp = 0;
  return SimpleControl::Create(parent, instance, x, y, width, height) && m_setUp;
}

// The lent frame is the control's picture: no buffer of its own.
int32_t OneFilePhotoViewer::OnCreated() {
  ::GetClientRect(m_window, &m_client);
  if (!m_viewer || !m_frameRecord || !m_frameRecord->planes[0]) return 0;
  const PhotoViewerDrawing drawing{m_frameRecord->width,
                                   m_frameRecord->height,
                                   kFrameFormat565,
                                   &Clear,
                                   &Ready,
                                   &GetFrame,
                                   &Confirm,
                                   this};
  if (m_viewer->Init(drawing) != 0) return 0;
  // The viewer shows the file as soon as it has the source: its events
  // must already reach the control.
  if (m_viewer->SetEventCallback(&Event, this) != 0) return 0;
  m_hooked = 1;
  if (m_viewer->SetSource(&SourceCount, &SourcePath, &SourceCurrent, this) != 0) return 0;
  m_setUp = 1;
  return 1;
}

int32_t OneFilePhotoViewer::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_frameRecord && m_frameRecord->planes[0])
    UiDrawDib(dc, m_frameRecord->planes[0], m_frameRecord->width, m_frameRecord->height, 16, 0, 0,
              0, 0, -1);
  return 1;
}

void OneFilePhotoViewer::Redraw() {
  if (m_viewer && m_setUp) m_viewer->Redraw();
}

void OneFilePhotoViewer::Present() {
  if (!IsValid()) return;
  Invalidate(nullptr, FALSE);
  UpdateWindow(m_window);
}

// ---- the viewer's callbacks ------------------------------------------------------------

int32_t OneFilePhotoViewer::SourceCount(int32_t* out, void* self) {
  if (!self || !out) return 5;
  *out = 1;
  return 0;
}

int32_t OneFilePhotoViewer::SourceCurrent(int32_t* out, void* self) {
  if (!self || !out) return 5;
  *out = 0;
  return 0;
}

int32_t OneFilePhotoViewer::SourcePath(int32_t index, WCHAR* buffer, void* self) {
  auto* c = static_cast<OneFilePhotoViewer*>(self);
  if (!c || !buffer) return 5;
  buffer[0] = 0;
  // A path the buffer cannot hold whole is not handed over cut.
  if (index != 0 || c->m_path.empty() || c->m_path.size() > kViewerPathMax) return 1;
  for (size_t i = 0; i < c->m_path.size(); ++i) buffer[i] = c->m_path[i];
  buffer[c->m_path.size()] = 0;
  return 0;
}

int32_t OneFilePhotoViewer::Clear(ImageFrame* frame, const RECT* rect) {
  return PhotoViewerClearRect(frame, rect);
}

void OneFilePhotoViewer::Ready(void* self) {
  if (self) static_cast<OneFilePhotoViewer*>(self)->Present();
}

int32_t OneFilePhotoViewer::GetFrame(int32_t width, int32_t height, ImageFrame** out, void* self) {
  auto* c = static_cast<OneFilePhotoViewer*>(self);
  return PhotoViewerFrameFor(c ? c->m_frameRecord : nullptr, width, height, out);
}

int32_t OneFilePhotoViewer::Confirm(int32_t flag) { return flag ? 0 : 5; }

int32_t OneFilePhotoViewer::Event(uint32_t code, int32_t flag, void* self) {
  auto* c = static_cast<OneFilePhotoViewer*>(self);
  if (!c || !c->m_viewer) return 0;
  c->m_viewer->Present();
  c->OnViewerEvent(code, flag);
  return 0;
}

void OneFilePhotoViewer::OnViewerEvent(uint32_t code, int32_t flag) {
  if (code == kViewerEventBrowse)
    m_idle = flag ? 0 : 1;
  else if (code == kViewerEventShown1 || code == kViewerEventShown2)
    m_idle = 1;
}

// ---- keys, pen and zoom ------------------------------------------------------------------

void OneFilePhotoViewer::Move(uint32_t command) {
  if (m_singleFile || !m_viewer) return;
  // Another direction still held is let go first: each press has its release.
  if (m_pending && m_pendingCode != command) m_viewer->Command(m_pendingCode, 1);
  m_viewer->Command(command, 0);
  m_pendingCode = command;
  m_pending = 1;
}

void OneFilePhotoViewer::OnUpKeyDown() {
  if (m_singleFile)
    m_zoom.Start(m_viewer, kViewerCmdZoomStepIn);
  else
    MoveUp();
}

void OneFilePhotoViewer::OnDownKeyDown() {
  if (m_singleFile)
    m_zoom.Start(m_viewer, kViewerCmdZoomStepOut);
  else
    MoveDown();
}

void OneFilePhotoViewer::OnLeftKeyDown() { MoveLeft(); }
void OneFilePhotoViewer::OnRightKeyDown() { MoveRight(); }

void OneFilePhotoViewer::KeyReleased() {
  if (!m_viewer) return;
  m_zoom.Stop(m_viewer);
  if (m_pending) {
    m_viewer->Command(m_pendingCode, 1);
    m_pending = 0;
  }
}

void OneFilePhotoViewer::OnLButtonDown(int32_t x, int32_t y) {
  UiWindow::SetFocus();
  if (!m_singleFile && !m_edgeTap)
    if (const int32_t edge = PhotoViewerEdgeAt(m_client, x, y)) {
      m_edgeTap = edge;
      edge < 0 ? MoveLeft() : MoveRight();
      return;
    }
  ToggleZoom();
}

void OneFilePhotoViewer::OnLButtonUp(int32_t, int32_t) {
  if (!m_edgeTap) return;
  m_edgeTap = 0;
  KeyReleased();
}

int32_t OneFilePhotoViewer::IsZoomed() { return m_viewer ? PhotoViewerModeOn(m_viewer) : 0; }

void OneFilePhotoViewer::ToggleZoom() {
  if (m_viewer) PhotoViewerToggleMode(m_viewer, GetParent());
}

void OneFilePhotoViewer::SetZoom(int32_t on) {
  if ((on != 0) != (IsZoomed() != 0)) ToggleZoom();
}
