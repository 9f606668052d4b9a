// The photo previewer.
#include <cstring>

#include "media/imageview.h"
#include "peekview.h"

namespace {

constexpr uint32_t kFormat565 = 0x15000454;
typedef int32_t (*SetDisplayFn)(void*, const ViewDisplay*);
typedef int32_t (*SetSourceFn)(void*, const ViewSource*);
typedef int32_t (*SetEventFn)(void*, ViewEventFn, void*);
typedef int32_t (*KeyFn)(void*, uint32_t, int32_t, const int32_t*);
typedef int32_t (*SetPropFn)(void*, uint32_t, const void*, int32_t);
typedef int32_t (*RedrawFn)(void*, int32_t);

typedef int32_t (*InfoFn)(void*, ViewImageInfo*);
constexpr UINT kMsgPhotoFailed = 0x1FACCB;

PhotoPreviewDlg* Of(void* o) { return static_cast<PhotoPreviewDlg*>(o); }
LRESULT Init(void* o, WPARAM, LPARAM) { return Of(o)->OnInitDialog(); }
LRESULT Failed(void* o, WPARAM, LPARAM) {
  Of(o)->EndDialog(-1);
  return 0;
}
LRESULT Timer(void* o, WPARAM w, LPARAM) { return Of(o)->OnTimer(w); }

constexpr UINT_PTR kResumeTimer = 1005, kGiveUpTimer = 1004;
constexpr UINT kResumeMs = 300;

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kMsgPhotoFailed, Failed),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_LAST,
};

uint32_t ZoomKey(WPARAM key) {
  return key == VK_UP ? kKeyZoomStepIn : key == VK_DOWN ? kKeyZoomStepOut : 0;
}

}  // namespace

// Picture 1276 in the middle of the frame: what the window shows until the
// viewer draws the photo (black around it, or all black without it).
void PreviewBackground(std::vector<uint16_t>& pixels, int32_t width, int32_t height) {
  UiBitmap* art = nullptr;
  if (!UiLoadResBitmap(1276, &art, 16) || !art) return;
  if (art->pixels) {
    const int32_t w = std::min(art->width, width), h = std::min(art->height, height);
    const int32_t left = (width - w) / 2, top = (height - h) / 2;
    for (int32_t y = 0; y < h; ++y)
      std::memcpy(&pixels[size_t(top + y) * size_t(width) + size_t(left)],
                  art->pixels + size_t(y) * size_t(art->RowBytes()), size_t(w) * 2);
  }
  UiReleaseResBitmap(1276, 16);
}

const UiMessageMap PhotoPreviewDlg::s_messageMap = {&SimpleDialog::s_messageMap, kRows};
const UiMessageMap* PhotoPreviewDlg::GetMessageMap() const { return &s_messageMap; }

PhotoPreviewDlg::PhotoPreviewDlg(const WCHAR* path) : m_path(path ? path : u"") {}

PhotoPreviewDlg::~PhotoPreviewDlg() {
  if (m_viewer) {
    SysCompEntry<SetEventFn>(m_viewer, 8)(m_viewer, nullptr, nullptr);
    SysCompUninit(m_viewer);
  }
  m_viewer = nullptr;
  PreviewRequest(m_window, 1134, nullptr);
}

LRESULT PhotoPreviewDlg::OnInitDialog() {
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_width = client.right - client.left;
  m_height = client.bottom - client.top;
  SysCompMgr* manager = Preview().manager;
  if (m_width <= 0 || m_height <= 0 || !manager ||
      SysCompMgrCreateInstance(manager, kClassImageViewer, &m_viewer) != 0 || !m_viewer) {
    m_viewer = nullptr;
    EndDialog(-1);
    return 0;
  }
  if (SysCompInit(m_viewer, nullptr) != 0) {
    SysCompUninit(m_viewer);
    m_viewer = nullptr;
    EndDialog(-1);
    return 0;
  }
  m_pixels.assign(size_t(m_width) * size_t(m_height), 0);
  PreviewBackground(m_pixels, m_width, m_height);
  m_frame = {kFormat565,
             m_width,
             m_height,
             {m_width * 2, 0, 0},
             {reinterpret_cast<uint8_t*>(m_pixels.data()), nullptr, nullptr}};
  const ViewDisplay display{m_width,  m_height, kFormat565, nullptr,
                            &Present, &Acquire, &Release,   this};
  const ViewSource source{&Count, &Current, &PathAt, this};
  SysCompEntry<SetEventFn>(m_viewer, 8)(m_viewer, &OnEvent, this);
  SysCompEntry<SetDisplayFn>(m_viewer, 9)(m_viewer, &display);
  SysCompEntry<SetSourceFn>(m_viewer, 11)(m_viewer, &source);
  SysGetFileInfo(&m_identity, m_path.c_str());
  SetText(u"Photo PreViewer");
  return 0;
}

void PhotoPreviewDlg::NotifyPlayerController() {
  SimpleDialog::NotifyPlayerController();
  m_interrupted = true;
}

void PhotoPreviewDlg::CheckReactivate() {
  SimpleDialog::CheckReactivate();
  m_interrupted = true;
  m_resumePending = true;
  SetTimer(kResumeTimer, kResumeMs, nullptr);
}

void PhotoPreviewDlg::OnCardRemoved(int32_t) {
  if (!m_interrupted) {
    EndDialog(2);
    return;
  }
  m_seenRemoved = true;
}

void PhotoPreviewDlg::OnCardInserted(int32_t) {
  if (m_interrupted) m_seenInserted = true;
}

LRESULT PhotoPreviewDlg::OnTimer(WPARAM id) {
  if (id == kGiveUpTimer) {
    KillTimer(kGiveUpTimer);
    m_interrupted = false;
    EndDialog(2);
    return 0;
  }
  if (id != kResumeTimer) return 0;
  KillTimer(kResumeTimer);
  m_interrupted = false;
  if (!m_resumePending) return 0;
  m_resumePending = false;
  const bool swapped = m_seenRemoved && m_seenInserted;
  m_seenRemoved = m_seenInserted = false;
  // The card came back: the photo stays only when it is the same file.
  SysFileInfo now{};
  if (!swapped || !SysGetFileInfo(&now, m_path.c_str()) || now.size != m_identity.size ||
      now.created != m_identity.created || now.lastWrite != m_identity.lastWrite)
    EndDialog(2);
  return 0;
}

int32_t PhotoPreviewDlg::Acquire(ImageFrame** out, int32_t, int32_t, void* user) {
  auto* d = static_cast<PhotoPreviewDlg*>(user);
  if (!d || !out || d->m_pixels.empty()) return 5;
  *out = &d->m_frame;
  return 0;
}

void PhotoPreviewDlg::Present(ImageFrame*, const int32_t*, void* user) {
  auto* d = static_cast<PhotoPreviewDlg*>(user);
  if (d && d->m_window) {
    InvalidateRect(d->m_window, nullptr, FALSE);
    UpdateWindow(d->m_window);
  }
}

int32_t PhotoPreviewDlg::Count(int32_t* count, void*) {
  *count = 1;
  return 0;
}

int32_t PhotoPreviewDlg::Current(int32_t* index, void*) {
  *index = 0;
  return 0;
}

int32_t PhotoPreviewDlg::PathAt(int32_t index, WCHAR* buffer, void* user) {
  auto* d = static_cast<PhotoPreviewDlg*>(user);
  buffer[0] = 0;
  // The viewer's buffer holds 256 characters: a longer path is not cut.
  if (index != 0 || d->m_path.size() > 255) return 1;
  for (size_t i = 0; i <= d->m_path.size(); ++i)
    buffer[i] = i < d->m_path.size() ? d->m_path[i] : 0;
  return 0;
}

// A shown item without a picture size is the viewer's error image: the
// photo did not decode. The previewer ends once that image is on screen.
int32_t PhotoPreviewDlg::OnEvent(uint32_t event, int32_t, void* user) {
  auto* d = static_cast<PhotoPreviewDlg*>(user);
  if (!d || !d->m_viewer || event != kViewEventTransition || d->m_failed) return 0;
  ViewImageInfo info{};
  if (SysCompEntry<InfoFn>(d->m_viewer, 5)(d->m_viewer, &info) == 0 && info.width <= 0) {
    d->m_failed = true;
    PostMessageW(d->m_window, kMsgPhotoFailed, 0, 0);
  }
  return 0;
}

int32_t PhotoPreviewDlg::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (!m_pixels.empty()) UiDrawDib(dc, m_pixels.data(), m_width, m_height, 16, 0, 0, 0, 0, -1);
  return 1;
}

LRESULT PhotoPreviewDlg::OnKeyDown(WPARAM key, LPARAM lParam) {
  if (!m_viewer) return SimpleDialog::OnKeyDown(key, lParam);
  if (const uint32_t code = ZoomKey(key)) {
    SysCompEntry<KeyFn>(m_viewer, 14)(m_viewer, code, 0, nullptr);
    return 0;
  }
  if (key == VK_RETURN) {
    m_zoomed = !m_zoomed;
    const uint32_t mode = m_zoomed ? kOrientTurn : kOrientKeep;
    SysCompEntry<SetPropFn>(m_viewer, 7)(m_viewer, kViewPropOrientation, &mode, 4);
    SysCompEntry<RedrawFn>(m_viewer, 10)(m_viewer, 0);
    PreviewRequest(m_window, m_zoomed ? 1129 : 1134, nullptr);
    return 0;
  }
  if (key == VK_ESCAPE || key == VK_BACK) {
    EndDialog(0);
    return 0;
  }
  return SimpleDialog::OnKeyDown(key, lParam);
}

LRESULT PhotoPreviewDlg::OnKeyUp(WPARAM key, LPARAM lParam) {
  if (m_viewer)
    if (const uint32_t code = ZoomKey(key)) {
      SysCompEntry<KeyFn>(m_viewer, 14)(m_viewer, code, 1, nullptr);
      return 0;
    }
  return SimpleDialog::OnKeyUp(key, lParam);
}
