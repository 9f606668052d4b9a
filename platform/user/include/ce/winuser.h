// Windows, classes, message queues, timers, painting and message boxes of
// the Windows CE subset, on the in-process window table. Each thread that
// calls in gets a queue (sent, posted, quit, paint, timer, in that order of
// delivery). Window handles are 32-bit values. A window has no non-client
// area: its client rectangle is its window rectangle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ce/types.h"
#include "ce/winmsg.h"
#include "ce/wingdi.h"

#ifndef CE_HINSTANCE_DEFINED
#define CE_HINSTANCE_DEFINED
typedef HANDLE HINSTANCE;
#endif
typedef WORD ATOM;
typedef struct HMENU__* HMENU;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *PMSG, *LPMSG;

typedef struct tagWNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
} WNDCLASSW, *LPWNDCLASSW;

typedef struct tagCREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct tagCOPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

#define WM_NULL 0x0000u
#define WM_CREATE 0x0001u
#define WM_DESTROY 0x0002u
#define WM_MOVE 0x0003u
#define WM_SIZE 0x0005u
#define WM_ACTIVATE 0x0006u
// WM_ACTIVATE's wParam low word; lParam the window losing or taking the activation.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define WM_SETFOCUS 0x0007u
#define WM_KILLFOCUS 0x0008u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_ENABLE 0x000Au
#define WM_SETTEXT 0x000Cu
#define WM_GETTEXT 0x000Du
#define WM_GETTEXTLENGTH 0x000Eu
#define WM_PAINT 0x000Fu
#define WM_CLOSE 0x0010u
#define WM_QUIT 0x0012u
#define WM_ERASEBKGND 0x0014u
#define WM_SHOWWINDOW 0x0018u
#define WM_SETCURSOR 0x0020u
#define WM_WINDOWPOSCHANGED 0x0047u
#define WM_COPYDATA 0x004Au
#define WM_KEYDOWN 0x0100u
#define WM_KEYUP 0x0101u
#define WM_CHAR 0x0102u
#define WM_SYSKEYDOWN 0x0104u
#define WM_SYSKEYUP 0x0105u
#define WM_TIMER 0x0113u
#define WM_MOUSEMOVE 0x0200u
#define WM_LBUTTONDOWN 0x0201u
#define WM_LBUTTONUP 0x0202u
#define WM_LBUTTONDBLCLK 0x0203u
#define WM_RBUTTONDOWN 0x0204u
#define WM_RBUTTONUP 0x0205u
#define WM_CAPTURECHANGED 0x0215u
#define WM_HOTKEY 0x0312u
#define WM_USER 0x0400u
#define WM_APP 0x8000u

#define MK_LBUTTON 0x0001u

#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u

#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u

#define CW_USEDEFAULT (static_cast<int>(0x80000000u))

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOACTIVATE 0x0010u
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u

#define HWND_TOP (reinterpret_cast<HWND>(0))
#define HWND_BOTTOM (reinterpret_cast<HWND>(1))
#define HWND_TOPMOST (reinterpret_cast<HWND>(-1))
#define HWND_BROADCAST (reinterpret_cast<HWND>(0xFFFF))

#define GWL_WNDPROC (-4)
#define GWL_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u

#define COLOR_WINDOW 5
#define COLOR_BTNFACE 15

#define MB_OK 0x0000u
#define MB_OKCANCEL 0x0001u
#define MB_YESNOCANCEL 0x0003u
#define MB_YESNO 0x0004u
#define MB_ICONERROR 0x0010u
#define MB_ICONQUESTION 0x0020u
#define MB_ICONWARNING 0x0030u
#define MB_ICONINFORMATION 0x0040u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

#define VK_LBUTTON 0x01u
#define VK_BACK 0x08u
#define VK_TAB 0x09u
#define VK_RETURN 0x0Du
#define VK_SHIFT 0x10u
#define VK_CONTROL 0x11u
#define VK_MENU 0x12u
#define VK_ESCAPE 0x1Bu
#define VK_SPACE 0x20u
#define VK_LEFT 0x25u
#define VK_UP 0x26u
#define VK_RIGHT 0x27u
#define VK_DOWN 0x28u
#define VK_END 0x23u
#define VK_HOME 0x24u
#define VK_DELETE 0x2Eu
#define VK_F1 0x70u
#define VK_F2 0x71u
#define VK_F18 0x81u
#define VK_F19 0x82u
#define VK_F20 0x83u
#define VK_OEM_ATTN 0xF0u

#define MOD_ALT 0x0001u
#define MOD_CONTROL 0x0002u
#define MOD_SHIFT 0x0004u
#define MOD_WIN 0x0008u
#define MOD_KEYUP 0x1000u

#define MAKEINTRESOURCEW(i) \
  (reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define MAKELPARAM(lo, hi)                                         \
  (static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(lo)) | \
                       (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define GET_X_LPARAM(lp) (static_cast<int>(static_cast<SHORT>(static_cast<DWORD_PTR>(lp) & 0xFFFF)))
#define GET_Y_LPARAM(lp) \
  (static_cast<int>(static_cast<SHORT>((static_cast<DWORD_PTR>(lp) >> 16) & 0xFFFF)))

#define ERROR_CLASS_ALREADY_EXISTS 1410u
#define ERROR_CANNOT_FIND_WND_CLASS 1407u
#define ERROR_CLASS_DOES_NOT_EXIST 1411u

// Class names are compared without regard to case; 0 when the name is taken.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// CW_USEDEFAULT gives the whole screen. Sends WM_CREATE (-1 refuses the
// window); a visible top-level window comes to the top, takes the focus and
// is invalidated whole.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
#define CreateWindowW(c, t, s, x, y, w, h, p, m, i, a) \
  CreateWindowExW(0, c, t, s, x, y, w, h, p, m, i, a)
// Sends WM_DESTROY to the window and then its children; messages still
// queued for them are dropped, their timers killed.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL BringWindowToTop(HWND window);
BOOL GetWindowRect(HWND window, LPRECT rect);  // screen coordinates
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
HWND WindowFromPoint(POINT point);
HWND GetParent(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();
// Makes the window's top-level window the active one; the one active before.
HWND SetActiveWindow(HWND window);
HWND FindWindowW(LPCWSTR className, LPCWSTR title);
// Every top-level window of every program, front to back, until the
// callback answers FALSE.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
LONG GetWindowLongW(HWND window, int index);
LONG SetWindowLongW(HWND window, int index, LONG value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

// Messages. GetMessageW returns 0 for WM_QUIT and -1 for a bad filter window.
BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last);
BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Posts WM_CHAR after a WM_KEYDOWN of a key that types a character.
BOOL TranslateMessage(const MSG* msg);
// Calls the window procedure (or a WM_TIMER's callback); 0 for a window
// that no longer exists.
LRESULT DispatchMessageW(const MSG* msg);
// Direct call on the window's own thread; from another thread queued, the
// caller serving messages sent to its own windows until the answer comes.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WaitMessage();
// 0x8000 while the key is down (device-wide under the broker).
SHORT GetAsyncKeyState(int vk);

// Hot keys, device-wide: the key (with exactly these modifiers) goes to the
// window as WM_HOTKEY (wParam the id, lParam the modifiers and the key in
// the high word) instead of the foreground window. With MOD_KEYUP the
// release is reported too, MOD_KEYUP set in lParam. Fails with 1409 when
// another window holds the key.
BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND window, int id);
// Takes the key from whoever holds it, so it can be registered anew;
// exported by "coredll.dll" (GetProcAddress) only, as on the device.
extern "C" BOOL UnregisterFunc1(UINT modifiers, UINT vk);

// Timers on the platform clock; WM_TIMER comes through the owner thread's
// loop. A null window gets a fresh id; a known (window, id) is reset.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Painting.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
HDC BeginPaint(HWND window, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND window, const PAINTSTRUCT* ps);
// The window's client DC (null window: the whole screen), clipped to what
// of it is visible; released with ReleaseDC.
HDC GetDC(HWND window);
HDC GetWindowDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// Message boxes: the text goes to stderr and the debug port; the answer
// comes from the installed hook, else the script's pending answer, else a
// drawn box's button (see set_message_boxes_drawn), else the first button of
// the type (IDOK, IDYES...).
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Cursors are not drawn.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
int ShowCursor(BOOL show);

// Defined by the program; the platform's main() (platform_winmain) calls it
// with the command line after the program name.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);

namespace ce {

using MessageBoxHook =
    std::function<int(const std::u16string& text, const std::u16string& caption, UINT type)>;
// Installs (or with an empty function removes) the test hook that answers
// message boxes.
void set_message_box_hook(MessageBoxHook hook);
// The answer the next message box gets when no hook is installed (0: none);
// a drawn box already waiting takes it at once.
void set_message_box_answer(int answer);
// Message boxes drawn on the screen and modal (a PC program's), answered by
// a click on their buttons or the script, instead of the first button.
void set_message_boxes_drawn(bool drawn);

// Input as the device's pen and keys produce it, in screen coordinates: to
// the capture holder or the window under the point; keys to the focus
// window, else the foreground window.
enum class Pen { kDown, kMove, kUp };
void input_pen(Pen action, int32_t x, int32_t y);
void input_key(UINT vk, bool down);
// WM_CLOSE to every top-level window (the display's window was closed).
void input_close();

// Threads that own windows, each blocked in its message wait with nothing to
// deliver (no sent, posted, quit, paint or due timer). waits_ms bounds the
// wait on the host clock; false when that never happened. `asleep`: the
// broker saw every thread of the device asleep on its virtual clock, so a
// window thread in Sleep or a timed wait counts as idle too.
bool wait_ui_idle(uint32_t wait_ms, bool asleep = false);
// Earliest due time (platform clock, ms) of any window timer; false when none.
bool next_timer_due(uint64_t* due);
// Visible top-level windows, top first.
std::vector<HWND> top_level_windows();

// While a window procedure handles a sent message: the process id of the
// program that sent it, as GetWindowThreadProcessId gives a window's owner
// (so a receiver can check that a send came from the program owning the
// window it names). 0 while handling a posted message or none.
DWORD message_sender_process();

}  // namespace ce
