// The connection screen: while a PC is linked over the serial line it
// covers the screen below the strip with a panel, the plug symbol, the
// title and, while the PC copies files, a progress bar and a warning. The
// shell's texts override the library's own.
#include <cmath>

#include "toolbar_internal.h"

namespace quickbar {
namespace {

constexpr CeStringResource kStrings[] = {
    {158, u"Connected to PC"},
    {159, u"File transfer in progress. Do not turn off unit."},
};

void Fill(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

// Sunken outer edge and raised inner edge on all four sides.
void EtchedFrame(HDC dc, const RECT& r) {
  const COLORREF dark = RGB(128, 128, 128), light = RGB(255, 255, 255);
  Fill(dc, r.left, r.top, r.right - 1, r.top + 1, dark);
  Fill(dc, r.left, r.top, r.left + 1, r.bottom - 1, dark);
  Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, light);
  Fill(dc, r.right - 1, r.top, r.right, r.bottom, light);
  Fill(dc, r.left + 1, r.top + 1, r.right - 2, r.top + 2, light);
  Fill(dc, r.left + 1, r.top + 1, r.left + 2, r.bottom - 2, light);
  Fill(dc, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1, dark);
  Fill(dc, r.right - 2, r.top + 1, r.right - 1, r.bottom - 1, dark);
}

HFONT TitleFont() {
  LOGFONTW f{};
  f.lfWeight = FW_BOLD;
  const char16_t face[] = u"BT_Bold";
  for (int i = 0; face[i]; ++i) f.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&f);
}

struct Origin {
  int32_t x0, y0;
};

Origin PanelOrigin() {
  const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  return {(sw - 222) / 2, (sh - 245) / 2};
}

void DrawProgress(HDC dc, const Origin& o) {
  Toolbar& tb = TB();
  uint32_t p;
  {
    std::lock_guard lk(tb.unloadLock);
    p = tb.unload.progress;
  }
  if (p >= 100) p = 0;
  const int32_t x0 = o.x0, y0 = o.y0;
  const RECT bar{x0 + 16, y0 + 192, x0 + 206, y0 + 207};
  const COLORREF clearing = RGB(214, 239, 231);
  if (p > 0) {
    EtchedFrame(dc, bar);
    Fill(dc, x0 + 18, y0 + 194, x0 + 16 + int32_t(p) * 188 / 100, y0 + 204, RGB(0, 0, 255));
  } else {
    Fill(dc, bar.left, bar.top, bar.right, bar.bottom, clearing);
  }
  const int32_t top = static_cast<int32_t>(std::trunc(y0 + 2400.0 / 17.0));
  RECT message{x0 + 11, top, x0 + 211, top + 50};
  std::u16string text;
  const bool shown = p > 0 && tb.Text(159, text);
  if (shown) {
    const COLORREF old = SetTextColor(dc, RGB(255, 0, 0));
    DrawTextW(dc, text.c_str(), -1, &message, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SetTextColor(dc, old);
  } else {
    Fill(dc, message.left, message.top, message.right, message.bottom, clearing);
  }
  std::lock_guard lk(tb.drawnLock);
  if (shown)
    tb.screenTexts[159] = text;
  else
    tb.screenTexts.erase(159);
}

void Paint(HWND w, HDC dc) {
  Toolbar& tb = TB();
  RECT client;
  GetClientRect(w, &client);
  Canvas c;
  if (!c.Make(client.right, client.bottom)) return;
  Fill(c.dc, 0, 0, client.right, client.bottom, tb.colour);
  const Origin o = PanelOrigin();
  c.Draw(157, o.x0, o.y0);
  c.Draw(156, o.x0 + 73, o.y0 + 60);
  HFONT font = TitleFont();
  HGDIOBJ old = SelectObject(c.dc, font);
  SetBkMode(c.dc, TRANSPARENT);
  std::u16string title;
  if (tb.Text(158, title)) {
    RECT r{o.x0 + 1, o.y0 + 17, o.x0 + 221, o.y0 + 53};
    DrawTextW(c.dc, title.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    std::lock_guard lk(tb.drawnLock);
    tb.screenTexts[158] = title;
  }
  DrawProgress(c.dc, o);
  SelectObject(c.dc, old);
  DeleteObject(font);
  BitBlt(dc, 0, 0, c.width, c.height, c.dc, 0, 0, SRCCOPY);
  c.Free();
}

}  // namespace

bool Toolbar::Text(uint32_t id, std::u16string& out) {
  {
    std::lock_guard lk(textLock);
    auto it = texts.find(id);
    if (it != texts.end()) {
      out = it->second;
      return true;
    }
  }
  for (const auto& s : kStrings) {
    if (s.id == id) {
      // The library's own table, read as into a buffer of 260 characters.
      out = std::u16string(s.text).substr(0, 259);
      return true;
    }
  }
  return false;
}

void Toolbar::ShowConnection(bool show) {
  HWND w = connWindow;
  if (!w) return;
  if (show) {
    ShowWindow(w, SW_SHOWNOACTIVATE);
    InvalidateRect(w, nullptr, FALSE);
    SetTimer(w, kTimerUnload, 1000, nullptr);
  } else {
    KillTimer(w, kTimerUnload);
    ShowWindow(w, SW_HIDE);
  }
}

LRESULT ConnectionProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      Paint(w, dc);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == kCmdDestroy) {
        DestroyWindow(w);
        return 0;
      }
      return DefWindowProcW(w, msg, wp, lp);
    case WM_TIMER:
      if (wp == kTimerUnload) {
        TB().UnloadPoll();
        PostMessageW(w, kMsgProgress, 0, 0);
      }
      return 0;
    case kMsgProgress: {
      HDC dc = GetDC(w);
      HFONT font = TitleFont();
      HGDIOBJ old = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      DrawProgress(dc, PanelOrigin());
      SelectObject(dc, old);
      DeleteObject(font);
      ReleaseDC(w, dc);
      return 0;
    }
    default: return DefWindowProcW(w, msg, wp, lp);
  }
}

}  // namespace quickbar
