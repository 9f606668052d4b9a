// The photo previewer.
#include <cstring>

#include "media/imageview.h"
#include "peekview.h"

// The image viewer component as the image control drives it, plus what
// the previewer reads of it: the size of the picture it shows.
class PreviewViewerEngine : public PhotoViewerEngine {
 public:
  explicit PreviewViewerEngine(void* object) : m_object(object) {}
  ~PreviewViewerEngine() override {
    if (m_object) SysCompUninit(m_object);
  }
  int32_t Init(const PhotoViewerDrawing& drawing) override {
    m_drawing = drawing;
    m_display = ViewDisplay{drawing.width, drawing.height, drawing.format, &Erase,
                            &Present,      &Acquire,       &Release,       this};
    return Entry<int32_t (*)(void*, const ViewDisplay*)>(9)(m_object, &m_display);
  }
  int32_t SetProperty(uint32_t id, const void* value, int32_t size) override {
    return Entry<int32_t (*)(void*, uint32_t, const void*, int32_t)>(7)(m_object, id, value, size);
  }
  int32_t GetProperty(uint32_t id, void* value, int32_t size) override {
    return Entry<int32_t (*)(void*, uint32_t, void*, int32_t)>(6)(m_object, id, value, size);
  }
  int32_t SetSource(int32_t (*count)(int32_t*, void*), int32_t (*path)(int32_t, WCHAR*, void*),
                    int32_t (*current)(int32_t*, void*), void* context) override {
    m_source = ViewSource{count, current, path, context};
    return Entry<int32_t (*)(void*, const ViewSource*)>(11)(m_object, &m_source);
  }
  int32_t SetEventCallback(int32_t (*event)(uint32_t, int32_t, void*), void* context) override {
    return Entry<int32_t (*)(void*, ViewEventFn, void*)>(8)(m_object, event, context);
  }
  int32_t Command(uint32_t code, int32_t stop) override {
    return Entry<int32_t (*)(void*, uint32_t, int32_t, const int32_t*)>(14)(m_object, code, stop,
                                                                            nullptr);
  }
  int32_t Redraw() override { return Entry<int32_t (*)(void*, int32_t)>(10)(m_object, 0); }
  // The component presents its frames itself, through the display record.
  int32_t Present() override { return 0; }
  int32_t Activate(int32_t on) override {
    return Entry<int32_t (*)(void*, int32_t)>(4)(m_object, on);
  }
  int32_t CurrentIndex() override {
    ViewImageInfo info{};
    return Info(&info) ? info.index : -1;
  }
  // The drawing callbacks reach the image control: once it is gone the
  // component may still call them until it is released, and they do nothing.
  void Forget() { m_drawing = PhotoViewerDrawing{}; }
  // The shown picture has no size: it is the viewer's error picture.
  bool ShowsErrorPicture() {
    ViewImageInfo info{};
    return Info(&info) && info.width <= 0;
  }

 private:
  template <typename Fn>
  Fn Entry(int32_t slot) {
    return SysCompEntry<Fn>(m_object, slot);
  }
  bool Info(ViewImageInfo* info) {
    return Entry<int32_t (*)(void*, ViewImageInfo*)>(5)(m_object, info) == 0;
  }
  static void Erase(ImageFrame* buffer, const int32_t* rect, void* user) {
    auto* e = static_cast<PreviewViewerEngine*>(user);
    if (!rect || !e->m_drawing.clear) return;
    const RECT r{rect[0], rect[1], rect[2], rect[3]};
    e->m_drawing.clear(buffer, &r);
  }
  static void Present(ImageFrame*, const int32_t*, void* user) {
    auto* e = static_cast<PreviewViewerEngine*>(user);
    if (e->m_drawing.ready) e->m_drawing.ready(e->m_drawing.context);
  }
  static int32_t Acquire(ImageFrame** buffer, int32_t width, int32_t height, void* user) {
    auto* e = static_cast<PreviewViewerEngine*>(user);
    if (!e->m_drawing.getFrame) return 5;
    return e->m_drawing.getFrame(width, height, buffer, e->m_drawing.context);
  }
  static void Release(ImageFrame*, void* user) {
    auto* e = static_cast<PreviewViewerEngine*>(user);
    if (e->m_drawing.confirm) e->m_drawing.confirm(1);
  }
  void* m_object;
  PhotoViewerDrawing m_drawing{};
  ViewDisplay m_display{};
  ViewSource m_source{};
};

namespace {

constexpr uint32_t kFormat565 = 0x15000454;
constexpr UINT kMsgPhotoFailed = 0x1FACCB;
constexpr UINT_PTR kResumeTimer = 1005, kGiveUpTimer = 1004;
constexpr UINT kResumeMs = 300;

// The image control of the previewer: the photo view's, and a shown
// picture without a size is the viewer's error picture.
class PreviewImageControl : public OneFilePhotoViewer {
 public:
  PreviewImageControl(PhotoPreviewDlg* owner, PreviewViewerEngine* viewer, const WCHAR* path)
      : OneFilePhotoViewer(viewer, path), m_owner(owner), m_engine(viewer) {}

 protected:
  void OnViewerEvent(uint32_t code, int32_t flag) override {
    OneFilePhotoViewer::OnViewerEvent(code, flag);
    if (code == kViewEventTransition && m_engine->ShowsErrorPicture()) m_owner->PhotoFailed();
  }

 private:
  PhotoPreviewDlg* m_owner;
  PreviewViewerEngine* m_engine;
};

PhotoPreviewDlg* Of(void* o) { return static_cast<PhotoPreviewDlg*>(o); }
LRESULT Init(void* o, WPARAM, LPARAM) { return Of(o)->OnInitDialog(); }
LRESULT Failed(void* o, WPARAM, LPARAM) {
  Of(o)->EndDialog(-1);
  return 0;
}
LRESULT Timer(void* o, WPARAM w, LPARAM) { return Of(o)->OnTimer(w); }
LRESULT Zoom(void* o, WPARAM w, LPARAM) { return Of(o)->OnZoomChanged(w); }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, Init),
    UI_MAP_MESSAGE(kMsgPhotoFailed, Failed),
    UI_MAP_MESSAGE(WM_TIMER, Timer),
    UI_MAP_MESSAGE(kPhotoViewerMsgSlideshow, Zoom),
    UI_MAP_LAST,
};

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
  if (m_engine) m_engine->Forget();
  m_control.reset();
  m_engine.reset();
  PreviewRequest(m_window, 1134, nullptr);
}

LRESULT PhotoPreviewDlg::OnInitDialog() {
  PlaceFullScreen();
  RECT client{};
  ::GetClientRect(m_window, &client);
  m_width = client.right - client.left;
  m_height = client.bottom - client.top;
  SysCompMgr* manager = Preview().manager;
  void* viewer = nullptr;
  if (m_width <= 0 || m_height <= 0 || !manager ||
      SysCompMgrCreateInstance(manager, kClassImageViewer, &viewer) != 0 || !viewer) {
    EndDialog(-1);
    return 0;
  }
  m_engine = std::make_unique<PreviewViewerEngine>(viewer);
  if (SysCompInit(viewer, nullptr) != 0) {
    m_engine.reset();
    EndDialog(-1);
    return 0;
  }
  // Rows as the viewer and the window's drawing count them: 32-bit aligned.
  const int32_t stride = (m_width * 16 + 31) / 32 * 4;
  m_pixels.assign(size_t(stride / 2) * size_t(m_height), 0);
  PreviewBackground(m_pixels, stride / 2, m_height);
  m_frame = {kFormat565,
             m_width,
             m_height,
             {stride, 0, 0},
             {reinterpret_cast<uint8_t*>(m_pixels.data()), nullptr, nullptr}};
  SysGetFileInfo(&m_identity, m_path.c_str());
  if (!CreateControl()) {
    m_engine->Forget();
    m_control.reset();
    m_engine.reset();
    EndDialog(-1);
    return 0;
  }
  SetText(u"Photo PreViewer");
  SetForegroundWindow(m_window);
  m_control->SetFocus();
  return 0;
}

bool PhotoPreviewDlg::CreateControl() {
  m_control.reset();
  m_control = std::make_unique<PreviewImageControl>(this, m_engine.get(), m_path.c_str());
  m_control->SetFrameRecord(&m_frame);
  if (!m_control->Create(m_window, Preview().resources, 0, 0, m_width, m_height)) return false;
  m_control->SetFont(12, 0xFFFFFF, kUiFontFace, 1, 0, 5);
  return true;
}

void PhotoPreviewDlg::PhotoFailed() {
  if (m_failed) return;
  m_failed = true;
  PostMessageW(m_window, kMsgPhotoFailed, 0, 0);
}

LRESULT PhotoPreviewDlg::OnZoomChanged(WPARAM zoomed) {
  PreviewRequest(m_window, zoomed ? 1129 : 1134, nullptr);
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

LRESULT PhotoPreviewDlg::OnCancel() {
  EndDialog(0);
  return 0;
}

LRESULT PhotoPreviewDlg::OnKeyDown(WPARAM key, LPARAM lParam) {
  if (key == VK_ESCAPE || key == VK_BACK) {
    EndDialog(0);
    return 0;
  }
  if (m_control) return m_control->OnKeyDown(key, lParam);
  return SimpleDialog::OnKeyDown(key, lParam);
}

LRESULT PhotoPreviewDlg::OnKeyUp(WPARAM key, LPARAM lParam) {
  if (m_control) return m_control->OnKeyUp(key, lParam);
  return SimpleDialog::OnKeyUp(key, lParam);
}
