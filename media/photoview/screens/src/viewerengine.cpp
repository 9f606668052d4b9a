#include "photoview/viewerengine.h"

#include "media/imageview.h"

namespace {

// Entries of the component.
constexpr int32_t kEntryActivate = 4;
constexpr int32_t kEntryImageInfo = 5;
constexpr int32_t kEntryGetProperty = 6;
constexpr int32_t kEntrySetProperty = 7;
constexpr int32_t kEntrySetEvent = 8;
constexpr int32_t kEntrySetDisplay = 9;
constexpr int32_t kEntryRedraw = 10;
constexpr int32_t kEntrySetSource = 11;
constexpr int32_t kEntryKey = 14;

}  // namespace

struct ComponentViewerEngine::Display {
  PhotoViewerDrawing drawing;
  ViewDisplay view;
  static void Erase(ImageFrame* buffer, const int32_t* rect, void* user) {
    auto* d = static_cast<Display*>(user);
    if (!rect) return;
    const RECT r{rect[0], rect[1], rect[2], rect[3]};
    d->drawing.clear(buffer, &r);
  }
  static void Present(ImageFrame*, const int32_t*, void* user) {
    auto* d = static_cast<Display*>(user);
    d->drawing.ready(d->drawing.context);
  }
  static int32_t Acquire(ImageFrame** buffer, int32_t width, int32_t height, void* user) {
    auto* d = static_cast<Display*>(user);
    return d->drawing.getFrame(width, height, buffer, d->drawing.context);
  }
  static void Release(ImageFrame*, void* user) { static_cast<Display*>(user)->drawing.confirm(1); }
};

struct ComponentViewerEngine::Source {
  ViewSource view;
};

ComponentViewerEngine::ComponentViewerEngine(void* object) : m_object(object) {}

std::unique_ptr<ComponentViewerEngine> ComponentViewerEngine::Create(SysCompMgr* manager) {
  void* object = nullptr;
  if (!manager || SysCompMgrCreateInstance(manager, kClassImageViewer, &object) != 0 || !object)
    return nullptr;
  if (SysCompInit(object, nullptr) != 0) {
    SysCompUninit(object);
    return nullptr;
  }
  return std::unique_ptr<ComponentViewerEngine>(new ComponentViewerEngine(object));
}

ComponentViewerEngine::~ComponentViewerEngine() {
  if (m_object) SysCompUninit(m_object);
}

int32_t ComponentViewerEngine::Init(const PhotoViewerDrawing& drawing) {
  m_display = std::make_unique<Display>();
  m_display->drawing = drawing;
  m_display->view =
      ViewDisplay{drawing.width,     drawing.height,    drawing.format,    &Display::Erase,
                  &Display::Present, &Display::Acquire, &Display::Release, m_display.get()};
  typedef int32_t (*Fn)(void*, const ViewDisplay*);
  return SysCompEntry<Fn>(m_object, kEntrySetDisplay)(m_object, &m_display->view);
}

int32_t ComponentViewerEngine::SetProperty(uint32_t id, const void* value, int32_t size) {
  typedef int32_t (*Fn)(void*, uint32_t, const void*, int32_t);
  return SysCompEntry<Fn>(m_object, kEntrySetProperty)(m_object, id, value, size);
}

int32_t ComponentViewerEngine::GetProperty(uint32_t id, void* value, int32_t size) {
  typedef int32_t (*Fn)(void*, uint32_t, void*, int32_t);
  return SysCompEntry<Fn>(m_object, kEntryGetProperty)(m_object, id, value, size);
}

int32_t ComponentViewerEngine::SetSource(int32_t (*count)(int32_t*, void*),
                                         int32_t (*path)(int32_t, WCHAR*, void*),
                                         int32_t (*current)(int32_t*, void*), void* context) {
  m_source = std::make_unique<Source>();
  m_source->view = ViewSource{count, current, path, context};
  typedef int32_t (*Fn)(void*, const ViewSource*);
  return SysCompEntry<Fn>(m_object, kEntrySetSource)(m_object, &m_source->view);
}

int32_t ComponentViewerEngine::SetEventCallback(int32_t (*event)(uint32_t, int32_t, void*),
                                                void* context) {
  typedef int32_t (*Fn)(void*, ViewEventFn, void*);
  return SysCompEntry<Fn>(m_object, kEntrySetEvent)(m_object, event, context);
}

int32_t ComponentViewerEngine::Command(uint32_t code, int32_t stop) {
  typedef int32_t (*Fn)(void*, uint32_t, int32_t, const int32_t*);
  return SysCompEntry<Fn>(m_object, kEntryKey)(m_object, code, stop, nullptr);
}

int32_t ComponentViewerEngine::Redraw() {
  typedef int32_t (*Fn)(void*, int32_t);
  return SysCompEntry<Fn>(m_object, kEntryRedraw)(m_object, 0);
}

int32_t ComponentViewerEngine::Activate(int32_t on) {
  typedef int32_t (*Fn)(void*, int32_t);
  return SysCompEntry<Fn>(m_object, kEntryActivate)(m_object, on);
}

int32_t ComponentViewerEngine::CurrentIndex() {
  ViewImageInfo info{};
  typedef int32_t (*Fn)(void*, ViewImageInfo*);
  if (SysCompEntry<Fn>(m_object, kEntryImageInfo)(m_object, &info) != 0) return -1;
  return info.index;
}
