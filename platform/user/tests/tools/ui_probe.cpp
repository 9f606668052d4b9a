// A device program for the entry tests: one 240 x 297 window at (0, 23)
// painted blue, green after Enter; it prints its command line and what
// reaches its window, so a test can drive it with TREK_UI_SCRIPT.
#include <ce/utf.h>
#include <ce/winuser.h>

#include <cstdio>

namespace {

COLORREF g_colour = RGB(0, 0, 255);

LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      HBRUSH b = CreateSolidBrush(g_colour);
      FillRect(dc, &ps.rcPaint, b);
      DeleteObject(b);
      EndPaint(w, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: std::printf("tap %d %d\n", GET_X_LPARAM(lp), GET_Y_LPARAM(lp)); return 0;
    case WM_KEYDOWN:
      std::printf("key %u\n", unsigned(wp));
      if (wp == VK_RETURN) {
        g_colour = RGB(0, 255, 0);
        InvalidateRect(w, nullptr, FALSE);
        std::printf("box %d\n", MessageBoxW(w, u"Save?", u"Probe", MB_YESNO));
      }
      return 0;
    case WM_TIMER: std::printf("timer %u\n", unsigned(wp)); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(w, m, wp, lp);
  }
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
  std::printf("command line [%s]\n", ce::to_utf8(commandLine).c_str());
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = u"Probe";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"Probe", u"Probe", 0, 0, 23, 240, 297, nullptr, nullptr, instance,
                           nullptr);
  ShowWindow(w, show);
  SetTimer(w, 1, 100, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  std::fflush(stdout);
  return int(m.wParam);
}
