// The window bridge between the camera window and its UI engine.
#include "camapp/bridge.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "camapp/cameraapp.h"
#include "camapp/views.h"
#include "camui/gengine.h"
#include "ce/kernel.h"
#include "media/sys.h"

namespace camapp {
namespace {

// A run of canvas pixels that are not clear, in one row: opaque runs are
// copied from the overlay's 5-6-5 form, the others blended pixel by pixel.
struct Span {
  uint32_t start, length;
  bool opaque;
};

struct UiBridge {
  views::AppRoot* root;
  uint32_t* overlay;
  uint16_t* opaque;  // the overlay packed to 5-6-5
  std::vector<Span>* spans;
  CameraState* state;
  HWND window;
  HANDLE lock;
  bool started;
};
UiBridge g_bridge;

constexpr size_t kOverlayBytes = size_t(kFrameWidth) * kFrameHeight * 4;
constexpr size_t kFrameBytes = size_t(kFrameWidth) * kFrameHeight * 2;

constexpr UINT kActionCodes[29] = {0,    2050, 2051, 2052, 2053, 2054, 2055, 2048, 2062, 2063,
                                   2064, 2065, 2067, 2066, 2056, 2068, 2074, 2073, 2057, 2069,
                                   2058, 2070, 2059, 2071, 2060, 2072, 2061, 2049, 2075};

// The lock is an auto-reset event: a wait that ends takes it.
struct Locked {
  Locked() {
    if (g_bridge.lock) WaitForSingleObject(g_bridge.lock, INFINITE);
  }
  ~Locked() {
    if (g_bridge.lock) SetEvent(g_bridge.lock);
  }
};

void Dispatch(int32_t code, int32_t x, int32_t y) {
  auto* e = camui::Create<camui::Core::KeyEvent>();
  e->Initialize(code, 1);
  e->x = x;
  e->y = y;
  g_bridge.root->DispatchEvent(e);
}

inline uint16_t Pack565(uint32_t o) {
  return uint16_t(((o >> 8) & 0xF800) | ((o >> 5) & 0x07E0) | ((o & 0xFF) >> 3));
}

inline uint16_t Blend(uint16_t e, uint32_t o) {
  const int32_t a = int32_t(o >> 24);
  const int32_t r = (e >> 8) & 0xF8, g = (e >> 3) & 0xFC, b = (e << 3) & 0xFF;
  const int32_t R = (o >> 16) & 0xFF, G = (o >> 8) & 0xFF, B = o & 0xFF;
  const int32_t r2 = r + (R - r) * a / 255, g2 = g + (G - g) * a / 255, b2 = b + (B - b) * a / 255;
  return uint16_t(((r2 & 0xF8) << 8) | ((g2 & 0xFC) << 3) | (b2 >> 3));
}

// Alpha 1 moves a channel by at most (255 - 0) / 255 = 1 from 0, which
// the 5-6-5 packing drops again, and the engine's blend leaves exactly that
// alpha on clear canvas areas: such pixels count as clear.
inline bool Clear(uint32_t o) { return (o >> 24) <= 1; }

// Once per changed canvas: the runs every later picture composes.
void IndexOverlay() {
  std::vector<Span>& spans = *g_bridge.spans;
  spans.clear();
  const uint32_t* o = g_bridge.overlay;
  for (uint32_t y = 0; y < uint32_t(kFrameHeight); ++y) {
    const uint32_t row = y * kFrameWidth;
    for (uint32_t x = 0; x < uint32_t(kFrameWidth);) {
      if (Clear(o[row + x])) {
        ++x;
        continue;
      }
      const bool opaque = (o[row + x] >> 24) == 255;
      const uint32_t start = x;
      while (x < uint32_t(kFrameWidth) && !Clear(o[row + x]) &&
             ((o[row + x] >> 24) == 255) == opaque)
        ++x;
      spans.push_back(Span{row + start, x - start, opaque});
    }
  }
  for (size_t i = 0, n = size_t(kFrameWidth) * kFrameHeight; i < n; ++i)
    g_bridge.opaque[i] = Pack565(o[i]);
}

}  // namespace

void BridgeStart(HWND window, CameraState* state, HMODULE module) {
  g_bridge.state = state;
  g_bridge.window = window;
  if (!g_bridge.started) {
    camui::GenViewerInit(kFrameWidth, kFrameHeight);
    camui::GenFontSetCacheLimit(10000);
    g_bridge.root = camui::Create<views::AppRoot>();
    camui::RootsetAdd(g_bridge.root);
    camui::SysTextInit(module);
    g_bridge.root->InitCanvas(kFrameWidth, kFrameHeight);
    g_bridge.overlay = static_cast<uint32_t*>(SysMemAlloc(nullptr, kOverlayBytes));
    if (g_bridge.overlay) std::memset(g_bridge.overlay, 0, kOverlayBytes);
    g_bridge.opaque = static_cast<uint16_t*>(SysMemAlloc(nullptr, kFrameBytes));
    g_bridge.spans = new std::vector<Span>();
    if (!g_bridge.opaque) {
      SysMemFree(nullptr, g_bridge.overlay);
      g_bridge.overlay = nullptr;
    }
    g_bridge.lock = CreateEventW(nullptr, FALSE, TRUE, u"UI_EVENT");
    g_bridge.started = true;
  }
  if (g_bridge.lock) SetEvent(g_bridge.lock);
}

void BridgeSetTextModule(HMODULE module) { camui::SysTextSetModule(module); }

CameraState* BridgeGetCameraState() { return g_bridge.state; }

UINT ViewActionCode(int32_t action) {
  return action >= 1 && action <= 28 ? kActionCodes[action] : 0;
}

void PostViewAction(int32_t action) {
  const UINT code = ViewActionCode(action);
  if (code) PostMessageW(g_bridge.window, kCamWmAction, code, 0);
}

int32_t BridgeInput(UINT message, WPARAM word, LPARAM lparam) {
  if (!g_bridge.root) return 1;
  Locked lock;
  if (!g_bridge.state) return 0;
  const int32_t x = int32_t(uint32_t(lparam) & 0xFFFF),
                y = int32_t((uint32_t(lparam) >> 16) & 0xFFFF);
  switch (message) {
    case WM_KEYDOWN:
      if (word == 13) return Dispatch(camui::Core::kKeyEnter, 0, 0), 0;
      if (word == 38) return Dispatch(camui::Core::kKeyUp, 0, 0), 0;
      if (word == 40) return Dispatch(camui::Core::kKeyDown, 0, 0), 0;
      return 1;
    case WM_LBUTTONDOWN: return Dispatch(camui::Core::kPenDown, x, y), 0;
    case WM_LBUTTONUP: return Dispatch(camui::Core::kPenUp, x, y), 0;
    case WM_MOUSEMOVE: return Dispatch(camui::Core::kPenMove, x, y), 0;
    case kCamWmInput: return Dispatch(camui::Core::kFrameUpdate, 0, 0), 0;
    default: return 1;
  }
}

void BridgeFrameUpdate() {
  Locked lock;
  camui::ReclaimMemory();
  camui::DeliverSignals();
  if (g_bridge.state && g_bridge.root) Dispatch(camui::Core::kFrameUpdate, 0, 0);
}

uint16_t BlendPixel(uint16_t e, uint32_t o) {
  const uint32_t a = o >> 24;
  return a == 0 ? e : a == 255 ? Pack565(o) : Blend(e, o);
}

int32_t BridgeCompose(uint16_t* frame, int32_t width, int32_t height) {
  Locked lock;
  if (!g_bridge.root || !g_bridge.state || !frame || !g_bridge.overlay || width != kFrameWidth ||
      height != kFrameHeight)
    return 0;
  const camui::Rect changed = g_bridge.root->UpdateScreen();
  if (!camui::RectIsEmpty(changed)) {
    std::memcpy(g_bridge.overlay, g_bridge.root->canvas->surface->pixels, kOverlayBytes);
    IndexOverlay();
  }
  // Clear canvas pixels keep the frame's, opaque ones replace them; only
  // the rest pay for the blend.
  const uint32_t* o = g_bridge.overlay;
  for (const Span& span : *g_bridge.spans) {
    if (span.opaque) {
      std::memcpy(frame + span.start, g_bridge.opaque + span.start, size_t(span.length) * 2);
      continue;
    }
    for (uint32_t i = span.start, end = span.start + span.length; i < end; ++i)
      frame[i] = Blend(frame[i], o[i]);
  }
  return 0;
}

int32_t DrawFrame(const BITMAPINFOHEADER* still) {
  auto* frame = static_cast<uint16_t*>(SysMemAlloc(nullptr, kFrameBytes));
  if (!frame) return 0;
  std::memset(frame, 0, kFrameBytes);
  HDC dc = GetDC(g_bridge.window);
  const bool fits = still && still->biWidth > 0 && still->biWidth <= kFrameWidth &&
                    std::abs(still->biHeight) <= kFrameHeight && still->biBitCount == 16;
  if (fits) {
    const int32_t w = still->biWidth, h = std::abs(still->biHeight);
    const size_t row = size_t((w * 16 + 31) / 32) * 4;
    const auto* src = reinterpret_cast<const uint8_t*>(still) + still->biSize;
    const int32_t x0 = (kFrameWidth - w) / 2, y0 = (kFrameHeight - h) / 2 - 18;
    // A still taller than the frame's middle would start above the frame:
    // its rows before the first frame row are left out.
    for (int32_t r = 0; r < h; ++r) {
      const int32_t y = y0 + r;
      if (y < 0 || y >= kFrameHeight) continue;
      std::memcpy(frame + size_t(y) * kFrameWidth + x0, src + size_t(r) * row, size_t(w) * 2);
    }
  }
  BridgeFrameUpdate();
  BridgeCompose(frame, kFrameWidth, kFrameHeight);

  struct {
    BITMAPINFOHEADER h;
    DWORD masks[3];
  } info{};
  info.h.biSize = 40;
  info.h.biWidth = kFrameWidth;
  info.h.biHeight = -kFrameHeight;
  info.h.biPlanes = 1;
  info.h.biBitCount = 16;
  info.h.biCompression = BI_BITFIELDS;
  info.h.biSizeImage = DWORD(kFrameBytes);
  info.h.biXPelsPerMeter = info.h.biYPelsPerMeter = 10000;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  // The frame is top-down: its lines count from the top, so a band's
  // source row is its own top row.
  auto band = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r <= l || b <= t) return;
    SetDIBitsToDevice(dc, l, t, DWORD(r - l), DWORD(b - t), l, t, 0, kFrameHeight, frame,
                      reinterpret_cast<const BITMAPINFO*>(&info), 0);
  };
  const RECT p = GetCaptureControl()->PreviewRect();
  if (!still && p.top) {
    band(0, 0, kFrameWidth, p.top - 23);
    if (p.bottom) band(0, p.bottom - 23, kFrameWidth, kFrameHeight);
    if (p.left) band(0, p.top - 23, p.left, p.bottom - 23);
    if (p.right < kFrameWidth) band(p.right, p.top - 23, kFrameWidth, p.bottom - 23);
  } else {
    band(0, 0, kFrameWidth, kFrameHeight);
  }
  ReleaseDC(g_bridge.window, dc);
  SysMemFree(nullptr, frame);
  return 1;
}

void BridgeStop() {
  if (!g_bridge.started) return;
  {
    Locked lock;
    SysMemFree(nullptr, g_bridge.overlay);
    g_bridge.overlay = nullptr;
    SysMemFree(nullptr, g_bridge.opaque);
    g_bridge.opaque = nullptr;
    delete g_bridge.spans;
    g_bridge.spans = nullptr;
    camui::SysTextShutdown();
    if (g_bridge.root) {
      camui::RootsetRemove(g_bridge.root);
      camui::ReclaimMemory();
      camui::GenFontFlushCache();
      camui::GenViewerRelease();
      g_bridge.root = nullptr;
    }
  }
  if (g_bridge.lock) CloseHandle(g_bridge.lock);
  g_bridge.lock = nullptr;
  g_bridge.started = false;
  g_bridge.state = nullptr;
  g_bridge.window = nullptr;
}

void* BridgeRoot() { return g_bridge.root; }

}  // namespace camapp
