// The toolbar window and its thread: creation of the strip and the hidden
// connection window, the commands the control codes send, the timers, the
// card messages, the click dispatch and the paint of the strip into an
// off-screen bitmap copied to the window in one block.
#include <ce/locale.h>
#include <ce/process.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "toolbar_internal.h"

namespace quickbar {
namespace {

constexpr const char16_t* kToolbarClass = u"Quickbar";
constexpr const char16_t* kConnectionClass = u"UpdateWnd";

std::u16string Ascii(const char* s) {
  return std::u16string(s, s + std::char_traits<char>::length(s));
}

HFONT RunFont(const TextRun& run) {
  LOGFONTW f{};
  f.lfWeight = (run.style & 1) ? FW_BOLD : FW_NORMAL;
  f.lfItalic = (run.style & 2) ? 1 : 0;
  f.lfUnderline = (run.style & 4) ? 1 : 0;
  const char16_t* face = run.face == 1   ? u"Humnst777 Cn BT"
                         : run.face == 2 ? u"Humnst777 BT Bold"
                                         : u"";
  for (int i = 0; face[i] && i < 31; ++i) f.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&f);
}

UINT VerticalFlags(uint32_t style) {
  return ((style & 4) ? DT_VCENTER : 0u) | ((style & 8) ? DT_BOTTOM : 0u);
}

void DrawTextItem(Canvas& c, const Item& it, const Geometry& g,
                  std::vector<std::u16string>& drawn) {
  const int32_t left = it.x, right = it.end();
  const int32_t top = g.client.top, bottom = g.client.bottom;
  SetBkMode(c.dc, TRANSPARENT);
  std::vector<int32_t> widths;
  std::vector<HFONT> fonts;
  for (const TextRun& run : it.runs) {
    HFONT f = RunFont(run);
    HGDIOBJ old = SelectObject(c.dc, f);
    SIZE s{};
    GetTextExtentPoint32W(c.dc, run.text.c_str(), int(run.text.size()), &s);
    SelectObject(c.dc, old);
    widths.push_back(s.cx + ((run.style & 2) ? 3 : 0));
    fonts.push_back(f);
  }
  const UINT base = DT_SINGLELINE | DT_NOPREFIX | VerticalFlags(it.style);
  auto draw = [&](size_t i, RECT r, UINT align) {
    if (r.right <= r.left) return;
    HGDIOBJ old = SelectObject(c.dc, fonts[i]);
    DrawTextW(c.dc, it.runs[i].text.c_str(), int(it.runs[i].text.size()), &r, base | align);
    SelectObject(c.dc, old);
    drawn.push_back(it.runs[i].text);
  };
  if (it.style & 1) {
    int32_t total = 0;
    for (int32_t w : widths) total += w;
    const int32_t centre = (left + right) / 2;
    int32_t start = centre - total / 2;
    for (size_t i = 0; i < it.runs.size(); ++i) {
      const int32_t end = std::min(start + widths[i], right);
      const bool clipped = start + widths[i] > right;
      UINT align = DT_LEFT;
      if (start < left) align = clipped ? DT_CENTER : DT_RIGHT;
      draw(i, RECT{std::max(start, left), top, end, bottom}, align);
      start += widths[i];
    }
  } else if (it.style & 2) {
    int32_t r = right;
    for (size_t i = it.runs.size(); i-- > 0;) {
      draw(i, RECT{std::max(left, r - widths[i]), top, r, bottom}, DT_RIGHT);
      r -= widths[i];
    }
  } else {
    int32_t pos = left;
    for (size_t i = 0; i < it.runs.size(); ++i) {
      draw(i, RECT{pos, top, std::min(pos + widths[i], right), bottom}, DT_LEFT);
      pos += widths[i];
    }
  }
  for (HFONT f : fonts) DeleteObject(f);
}

void DrawIconItem(Canvas& c, const Item& it, const Geometry& g) {
  int32_t x = it.x;
  if (it.style & 2)
    x = it.end() - 16;
  else if (it.style & 1)
    x = (it.x + it.end()) / 2 - 8;
  int32_t y = g.client.top;
  if (it.style & 8)
    y = g.client.bottom - 16;
  else if (it.style & 4)
    y = (g.client.top + g.client.bottom) / 2 - 8;
  for (int32_t row = 0; row < 16; ++row) {
    const int32_t py = y + row;
    if (py < 0 || py >= c.height) continue;
    for (int32_t col = 0; col < 16; ++col) {
      const int32_t px = x + col;
      if (px < it.x || px >= it.end() || px < 0 || px >= c.width) continue;
      const uint16_t v = (*it.icon)[size_t(row) * 16 + col];  // 5-5-5
      c.bits[size_t(py) * c.width + px] =
          static_cast<uint16_t>(((v & 0x7C00) << 1) | ((v & 0x03E0) << 1) | (v & 0x1F));
    }
  }
}

std::u16string ClockText(bool valid) {
  if (!valid) return u"--:--";
  SYSTEMTIME t{};
  GetLocalTime(&t);
  char buf[16];
  unsigned hour = t.wHour;
  const char* suffix = "";
  WCHAR itime[4] = {};
  GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, itime, 4);
  if (itime[0] != u'1') {
    suffix = hour < 12 ? " AM" : " PM";
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::snprintf(buf, sizeof buf, "%02u:%02u%s", hour, unsigned(t.wMinute), suffix);
  return Ascii(buf);
}

LRESULT CALLBACK_Toolbar(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  Toolbar& tb = TB();
  switch (msg) {
    case WM_CREATE:
      tb.window = w;
      tb.StartUp(w);
      return 0;
    case WM_DESTROY:
      KillTimer(w, kTimerClock);
      KillTimer(w, kTimerBattery);
      tb.StopLinkThread();
      tb.RemoveFonts();
      tb.window = nullptr;
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      if (tb.paintEnabled) {
        RECT r;
        GetClientRect(w, &r);
        Canvas c;
        if (c.Make(r.right - r.left, r.bottom - r.top)) {
          std::vector<std::u16string> drawn;
          c.Draw(105, 0, 0, true);
          const Geometry& g = tb.geo;
          const uint32_t areas = tb.areas;
          if (areas & kAreaBattery) {
            const uint32_t level = tb.battery;
            const uint32_t index = level <= 100 ? std::min<uint32_t>(4, (level * 4 + 50) / 100) : 0;
            c.Draw(108 + index, g.battery.left, g.battery.top);
          }
          if (areas & kAreaSignal) {
            const uint32_t level = std::min<uint32_t>(tb.signalLevel, 5);
            c.Draw((tb.fixState && level) ? 122 + level : 142 + level, g.signal.left, g.signal.top);
          }
          if (areas & kAreaClock) {
            tb.clockText = ClockText(tb.clockValid);
            RECT cr = g.clock;
            SetBkMode(c.dc, TRANSPARENT);
            DrawTextW(c.dc, tb.clockText.c_str(), -1, &cr,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
            drawn.push_back(tb.clockText);
          }
          if (areas & kAreaPcLink) c.Draw(155, g.pcLink.left, g.pcLink.top);
          for (const Item& it : tb.list.items) {
            if (it.content & 2)
              DrawTextItem(c, it, g, drawn);
            else if ((it.content & 1) && it.icon)
              DrawIconItem(c, it, g);
          }
          BitBlt(dc, 0, 0, c.width, c.height, c.dc, 0, 0, SRCCOPY);
          c.Free();
          std::lock_guard lk(tb.drawnLock);
          tb.drawnTexts = std::move(drawn);
        }
      }
      EndPaint(w, &ps);
      return 0;
    }
    case WM_COMMAND: return tb.Command(LOWORD(wp), HIWORD(wp), lp);
    case WM_TIMER:
      if (wp == kTimerClock) {
        if (tb.areas & kAreaClock) tb.Repaint(&tb.geo.clock);
        tb.BatteryFromNotification();
      } else if (wp == kTimerBattery) {
        tb.BatteryFromPoll();
      } else if (wp == kTimerCard) {
        tb.UpdateCardId();
        KillTimer(w, kTimerCard);
        tb.cardTimer = false;
      }
      return 0;
    case WM_LBUTTONDOWN: {
      const int32_t x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
      const Geometry& g = tb.geo;
      if (x < g.client.left || x >= g.client.right || y < g.client.top || y >= g.client.bottom)
        return 0;
      if (const Item* it = tb.list.At(x)) {
        const Item copy = *it;
        SendMessageW(reinterpret_cast<HWND>(static_cast<uintptr_t>(copy.notifyWindow)),
                     copy.notifyMessage, copy.id, MAKELPARAM(x - copy.x, y));
      }
      return 0;
    }
    case kMsgCardIn:
      if (!tb.cardTimer.exchange(true)) SetTimer(w, kTimerCard, 1000, nullptr);
      return 0;
    case kMsgCardOut: tb.StoreCardId(u""); return 0;
    case kMsgLinkDown: tb.WakeLine(); return 0;
    case kMsgRun: (*reinterpret_cast<const std::function<void()>*>(lp))(); return 0;
    default: return DefWindowProcW(w, msg, wp, lp);
  }
}

}  // namespace

bool Canvas::Make(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 16;
  info.bmiHeader.biCompression = BI_RGB;
  dc = CreateCompatibleDC(nullptr);
  void* p = nullptr;
  bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  if (!bitmap || !p) {
    Free();
    return false;
  }
  bits = static_cast<uint16_t*>(p);
  old = SelectObject(dc, bitmap);
  width = w;
  height = h;
  return true;
}

void Canvas::Free() {
  if (dc && old) SelectObject(dc, old);
  if (bitmap) DeleteObject(bitmap);
  if (dc) DeleteDC(dc);
  dc = nullptr;
  bitmap = nullptr;
  old = nullptr;
  bits = nullptr;
}

bool Canvas::Draw(uint32_t id, int32_t x, int32_t y, bool opaque, int32_t clipRight) {
  int32_t w, h;
  const uint16_t* px;
  if (!ArtBitmap(id, &w, &h, &px)) {
    MessageBoxW(nullptr, u"LoadBitmap failed", u"Quickbar", MB_OK);
    return false;
  }
  const uint16_t key = px[0];
  for (int32_t row = 0; row < h; ++row) {
    const int32_t py = y + row;
    if (py < 0 || py >= height) continue;
    for (int32_t col = 0; col < w; ++col) {
      const int32_t qx = x + col;
      if (qx < 0 || qx >= width || qx >= clipRight) continue;
      const uint16_t v = px[size_t(row) * w + col];
      if (!opaque && v == key) continue;
      bits[size_t(py) * width + qx] = v;
    }
  }
  return true;
}

void Toolbar::Repaint(const RECT* area) {
  if (HWND w = window) InvalidateRect(w, area, FALSE);
}

LRESULT Toolbar::Command(WORD command, WORD high, LPARAM param) {
  HWND w = window;
  switch (command) {
    case kCmdDestroy: DestroyWindow(w); return 0;
    case kCmdSetAreas:
      areas = static_cast<uint32_t>(param);
      list.DropReserved(geo, areas);
      Repaint();
      return 0;
    case kCmdAdd: {
      const uint16_t id = list.Add(geo, areas, *reinterpret_cast<const Item*>(param));
      Repaint();
      return id;
    }
    case kCmdRemoveAll:
      list.items.clear();
      Repaint();
      return 0;
    case kCmdReset:
      list.items.clear();
      areas = 7;
      Repaint();
      return 0;
    case kCmdRemove: {
      const bool removed = list.Remove(high);
      Repaint();
      return removed ? 1 : 0;
    }
    case kCmdClock:
      if (areas & kAreaClock) Repaint(&geo.clock);
      return 0;
    case kCmdUpdate: {
      const uint16_t id = list.Update(*reinterpret_cast<const Item*>(param));
      Repaint();
      return id;
    }
    default: return DefWindowProcW(w, WM_COMMAND, MAKEWPARAM(command, high), param);
  }
}

DWORD WindowThread(LPVOID) {
  Toolbar& tb = TB();
  tb.windowThreadId = GetCurrentThreadId();
  const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  tb.geo = MakeGeometry(sw);
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = CALLBACK_Toolbar;
  wc.hInstance = tb.instance;
  wc.lpszClassName = kToolbarClass;
  RegisterClassW(&wc);
  // Made hidden and shown without activation below: a strip made visible
  // would take the foreground, and the keys, from the application that
  // came up before it.
  HWND w =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kToolbarClass, u"", WS_POPUP | WS_DISABLED,
                      0, 0, sw, kToolbarHeight, nullptr, nullptr, tb.instance, nullptr);
  if (!w) {
    SetEvent(tb.readyEvent);
    return 0;
  }
  WNDCLASSW cc{};
  cc.lpfnWndProc = ConnectionProc;
  cc.hInstance = tb.instance;
  cc.lpszClassName = kConnectionClass;
  RegisterClassW(&cc);
  tb.connWindow = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kConnectionClass, u"",
                                  WS_POPUP | WS_DISABLED, 0, kToolbarHeight, sw,
                                  sh - kToolbarHeight, nullptr, nullptr, tb.instance, nullptr);
  ShowWindow(w, SW_SHOWNOACTIVATE);
  UpdateWindow(w);
  SetEvent(tb.readyEvent);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  if (HWND c = tb.connWindow.exchange(nullptr)) DestroyWindow(c);
  UnregisterClassW(kConnectionClass, tb.instance);
  UnregisterClassW(kToolbarClass, tb.instance);
  return static_cast<DWORD>(m.wParam);
}

}  // namespace quickbar
