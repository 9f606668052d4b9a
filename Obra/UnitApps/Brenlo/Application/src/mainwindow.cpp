#include "brenlo/mainwindow.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "brenlo/brenlomanager.h"
#include "brenlo/busyindicator.h"
#include "ce/framebuffer.h"
#include "ce/time.h"
#include "mapscreens/cardevents.h"
#include "mapscreens/mapcontrol.h"
#include "mapscreens/mapmodal.h"
#include "media/medialink.h"
#include "navscreens/keyhold.h"
#include "settings/nmeaforwarder.h"
#include "ovnerrorlog.h"
#include "ce/winmsg.h"
#include "userdata/udsexception.h"
#include "ui/guiengine.h"

namespace {

HWND g_window = nullptr;
const UINT g_cardInsert = RegisterCardInsertMessage();
const UINT g_cardRemove = RegisterCardRemoveMessage();

// Sorted by Windows code on first use.
std::array<std::pair<uint32_t, uint32_t>, 15> g_keys = {{{0x26, 19},
                                                         {0x28, 21},
                                                         {0x25, 22},
                                                         {0x27, 20},
                                                         {0x0D, 2},
                                                         {0x1B, 3},
                                                         {0x07, 7},
                                                         {0x12, 30},
                                                         {0xEC, 39},
                                                         {0xED, 36},
                                                         {0xEE, 37},
                                                         {0xEF, 38},
                                                         {0xE9, 5},
                                                         {0xEA, 6},
                                                         {0xEB, 31}}};
bool g_sorted = false;

// A short press the long-press watcher held back, raised at its release.
void RaiseHeldKey(int kind, uint32_t vk, uint32_t data) {
  if ((data & 0xFFFF) == 0) data |= 1;
  CGuiEngine::Instance()->RaiseInputEvent(kind, TranslateKeyCode(vk), data);
}

void Flush() {
  try {
    FlushObjectStore();
  } catch (const ovnCUDSException& e) {
    // The close or the suspend goes on whatever the store says.
    ovnErrorLogPost("Brenlo", __LINE__, (std::string("Flush failed: ") + e.what()).c_str());
  }
}

}  // namespace

uint32_t TranslateKeyCode(uint32_t code) {
  if (!g_sorted) {
    std::sort(g_keys.begin(), g_keys.end());
    g_sorted = true;
  }
  const auto it = std::lower_bound(g_keys.begin(), g_keys.end(), std::make_pair(code, 0u));
  return it != g_keys.end() && it->first == code ? it->second : code;
}

UINT RegisterCardInsertMessage() { return RegisterWindowMessageW(u"BRENLO_SD_INSERT"); }
UINT RegisterCardRemoveMessage() { return RegisterWindowMessageW(u"BRENLO_SD_REMOVE"); }

bool RegisterMainWindowClass(HINSTANCE instance, const char16_t* name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = name;
  return RegisterClassW(&wc) != 0;
}

HWND CreateMainWindow(HINSTANCE instance, const char16_t* name) {
  g_window = CreateWindowExW(0, name, u"Brenlo", WS_VISIBLE, 0, 23, 240, 297, nullptr, nullptr,
                             instance, nullptr);
  return g_window;
}

HWND MainWindow() { return g_window; }

namespace {

// The start-up image: a compass ring with its north needle on the
// application's background, drawn once from these shapes.
const std::array<uint16_t, kSplashWidth * kSplashHeight>& SplashPixels() {
  static const auto pixels = [] {
    std::array<uint16_t, kSplashWidth * kSplashHeight> p{};
    const uint16_t background = ce::rgb_to_565(0x1C, 0x30, 0x48);
    const uint16_t ring = ce::rgb_to_565(0xD8, 0xD8, 0xC8);
    const uint16_t needle = ce::rgb_to_565(0xD0, 0x20, 0x20);
    const int c = kSplashWidth / 2;
    for (int y = 0; y < kSplashHeight; ++y)
      for (int x = 0; x < kSplashWidth; ++x) {
        const int dx = x - c, dy = y - c, d2 = dx * dx + dy * dy;
        uint16_t v = background;
        if (d2 <= 44 * 44 && d2 >= 38 * 38) v = ring;
        // The needle: a triangle from the centre up to the ring's inside.
        if (dy <= 0 && dy >= -36 && std::abs(dx) * 36 <= (36 + dy) * 6) v = needle;
        p[static_cast<size_t>(y) * kSplashWidth + x] = v;
      }
    return p;
  }();
  return pixels;
}

constexpr uint16_t kMapScreen = 23;
const UINT g_closeToMap = RegisterWindowMessageW(u"BRENLO_CLOSE_TO_MAP");

void CloseToMap() {
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  if (CUiPresentation* p = sm != nullptr ? sm->GetPresentationManager() : nullptr)
    CScreenManager::CloseScreensUntil(p, kMapScreen);
}

// The kit's close message, which ends a modal run.
constexpr WORD kModalClose = 6;

// With the modal map over the main one, the screens go back to the map
// before a suspend. The modal run is ended first, without a choice (also
// with no map to show, where Escape does nothing); the screens are closed
// once it has returned to its caller, which may belong to one of them:
// the window's next message.
void CloseToMapBeforeSuspend(HWND window) {
  if (LiveMapControls() != 2) return;
  PegPresentationManager* pm = PegThing::Presentation();
  PegMessageQueue* q = PegThing::MessageQueue();
  if (PegThing* modal = pm != nullptr ? pm->Find(kModalMapControlClass, true) : nullptr)
    if (q != nullptr) q->Post(PegMessage(kModalClose, modal));
  PostMessageW(window, g_closeToMap, 0, 0);
}

}  // namespace

void DrawSplashImage(HWND window) {
  struct {
    BITMAPINFOHEADER header;
    DWORD masks[3];
  } info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = kSplashWidth;
  info.header.biHeight = -kSplashHeight;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 16;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  SetDIBitsToDevice(dc, 120 - kSplashWidth / 2, 160 - kSplashHeight / 2, kSplashWidth,
                    kSplashHeight, 0, 0, 0, kSplashHeight, SplashPixels().data(),
                    reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
  ReleaseDC(window, dc);
}

bool HandleCardMessage(HWND, UINT message) {
  return (message == g_cardInsert || message == g_cardRemove) && DispatchCardMessage(message);
}

void HandleShellNotification(WPARAM, LPARAM second) {
  switch (second) {
    case 10:
      SuspendCardEvents();
      Flush();
      break;
    case 11: ReplayCardEvents(); break;
    case 12: UpdateNmeaForwarding(); break;  // the USB mode changed
    default: break;                          // 13 is the watcher's
  }
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM first, LPARAM second) {
  int kind = -1;
  NoteMessageTick(GetTickCount());
  CKeyHoldHandler& keys = CKeyHoldHandler::Instance();
  keys.SetKeyRaiser(&RaiseHeldKey);
  keys.FilterMessage(message, &first, &second, &kind);
  HandleMediaAppMessage(message, first, second);
  if (HandleCardMessage(window, message)) return DefWindowProcW(window, message, first, second);
  if (message == g_closeToMap) {
    // Not while a modal run still stands on the screens.
    if (LiveMapControls() < 2) CloseToMap();
    return 0;
  }
  switch (message) {
    case WM_DESTROY: PostQuitMessage(static_cast<int>(first)); break;
    case WM_SIZE: kind = 17; break;
    case WM_SETFOCUS: kind = 27; break;
    case WM_KILLFOCUS: kind = 26; break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(window, &ps);
      EndPaint(window, &ps);
      EnableNmeaForwarding();
      kind = kUiPaint;
      break;
    }
    case WM_CLOSE:
      Flush();
      kind = kUiClose;
      break;
    case WM_SETCURSOR: kind = kUiCursor; break;
    case WM_CHAR: kind = keys.SwallowsCharacter(first) ? -1 : kUiChar; break;
    case WM_MOUSEMOVE: kind = kUiPointerMove; break;
    case WM_LBUTTONDOWN: kind = kUiLeftDown; break;
    case WM_LBUTTONUP: kind = kUiLeftUp; break;
    case WM_RBUTTONDOWN: kind = kUiRightDown; break;
    case WM_RBUTTONUP: kind = kUiRightUp; break;
    case WM_LBUTTONDBLCLK: kind = -1; break;
    case kLongPressMessage:
      keys.HoldAction(first);
      kind = -1;
      break;
    case kShellNotification:
      if (second == 10) CloseToMapBeforeSuspend(window);
      HandleShellNotification(first, second);
      kind = -1;
      break;
    default: break;
  }
  CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager();
  if (kind >= 0 && sm != nullptr && sm->Kit() != nullptr) {
    uint32_t data = static_cast<uint32_t>(second);
    if ((kind == kUiKeyDown || kind == kUiKeyUp) && (data & 0xFFFF) == 0) data |= 1;
    if (kind == kUiPointerMove) {
      const uint32_t code = (first & MK_LBUTTON) ? 1u : 0u;
      if (sm->HandleInput(kind, code, data)) return 0;
    } else if (sm->HandleInput(kind, TranslateKeyCode(static_cast<uint32_t>(first)), data) &&
               kind != kUiClose) {
      return 0;
    }
  }
  return DefWindowProcW(window, message, first, second);
}
