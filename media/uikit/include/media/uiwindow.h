// The window kit's base: UiWindow wraps one window (or dialog) and hands
// its messages to chained message maps, then to a virtual default
// procedure. It maps the device's hardware keys onto ten logical keys,
// answers the card and shell notices every kit window receives and starts
// the help viewer on WM_HELP. A kit window is driven on the thread that
// created it.
#pragma once

#include <cstdint>
#include <string>

#include "ce/windlg.h"
#include "ce/wingdi.h"
#include "ce/winuser.h"

// Messages and codes of the window layer the kit uses beyond the platform's.
#ifndef WM_SETTINGCHANGE
#define WM_SETTINGCHANGE 0x001Au
#endif
#ifndef WM_HELP
#define WM_HELP 0x0053u
#endif
#ifndef WM_GETDLGCODE
#define WM_GETDLGCODE 0x0087u
#endif
#ifndef WM_CTLCOLORBTN
#define WM_CTLCOLORBTN 0x0135u
#endif
#ifndef SW_MINIMIZE
#define SW_MINIMIZE 6
#endif
#ifndef DLGC_WANTALLKEYS
#define DLGC_WANTALLKEYS 0x0004u
#endif
#ifndef DLGC_STATIC
#define DLGC_STATIC 0x0100u
#endif
#ifndef DLGC_BUTTON
#define DLGC_BUTTON 0x2000u
#endif
#ifndef BM_GETSTATE
#define BM_GETSTATE 0x00F2u
#endif
#ifndef BST_PUSHED
#define BST_PUSHED 0x0004u
#endif
#ifndef VK_NUMPAD0
#define VK_NUMPAD0 0x60u
#define VK_NUMPAD1 0x61u
#define VK_NUMPAD2 0x62u
#define VK_NUMPAD3 0x63u
#define VK_NUMPAD4 0x64u
#define VK_NUMPAD5 0x65u
#define VK_NUMPAD6 0x66u
#define VK_NUMPAD7 0x67u
#define VK_NUMPAD8 0x68u
#define VK_NUMPAD9 0x69u
#endif

// The media suite's private messages.
constexpr UINT kUiMsgShown = 0x1002;
constexpr UINT kUiMsgHidden = 0x1003;
constexpr UINT kUiMsgLanguage = 0x1004;
constexpr UINT kUiMsgCardInserted = 0x502;
constexpr UINT kUiMsgCardRemoved = 0x503;
constexpr UINT kUiMsgActivateRequest = 0x506;
constexpr UINT kUiMsgShellNotify = 0xFBB;
constexpr UINT kUiMsgControllerSuspend = 0x1006;
constexpr UINT kUiMsgAskReactivate = 0x1007;
constexpr UINT kUiMsgAppSuspend = 0x1008;
constexpr UINT kUiMsgAppResume = 0x1009;

class UiWindow;

// A map row: the handler is called as handler(object + adjustment, wparam,
// lparam) and answers the message result.
typedef LRESULT (*UiMessageHandler)(void* object, WPARAM wParam, LPARAM lParam);
enum UiRowKind : int32_t { kUiRowMessage = 0, kUiRowFirst = 1, kUiRowLast = 2, kUiRowCommand = 3 };
struct UiMessageMapRow {
  int32_t kind;
  uint32_t id;
  UiMessageHandler handler;
  int32_t adjustment;
  int32_t reserved[2];
};
struct UiMessageMap {
  const UiMessageMap* base;
  const UiMessageMapRow* rows;
};
#define UI_MAP_FIRST                      \
  {                                       \
    kUiRowFirst, 0, nullptr, 0, { 0, -1 } \
  }
#define UI_MAP_LAST                      \
  {                                      \
    kUiRowLast, 0, nullptr, 0, { 0, -1 } \
  }
#define UI_MAP_MESSAGE(m, h)             \
  {                                      \
    kUiRowMessage, (m), (h), 0, { 0, 0 } \
  }
#define UI_MAP_COMMAND(c, h)             \
  {                                      \
    kUiRowCommand, (c), (h), 0, { 0, 0 } \
  }

class UiWindow {
 public:
  UiWindow();
  // Sends WM_CLOSE to a window that still exists.
  virtual ~UiWindow();
  UiWindow(const UiWindow&) = delete;
  UiWindow& operator=(const UiWindow&) = delete;

  virtual LRESULT Post(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void SpareHook() {}
  virtual LRESULT OnEraseBackground() { return 0; }
  virtual LRESULT OnPaint();
  virtual LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnKeyDown(WPARAM key, LPARAM lParam);
  virtual LRESULT OnKeyUp(WPARAM key, LPARAM lParam);
  virtual LRESULT OnHidden() { return 0; }
  virtual LRESULT OnShown() { return 0; }
  virtual LRESULT OnLanguageChanged(LPARAM) { return 0; }
  virtual LRESULT OnActivateRequest();
  virtual LRESULT OnShellNotify(WPARAM wParam, LPARAM lParam);
  virtual void NotifyPlayerController();
  virtual void CheckReactivate();
  virtual void OnCardRemoved(int32_t) {}
  virtual void OnCardInserted(int32_t) {}
  virtual void OnUpKeyDown() {}
  virtual void OnDownKeyDown() {}
  virtual void OnLeftKeyDown() {}
  virtual void OnRightKeyDown() {}
  virtual void OnKey9Down() {}
  virtual void OnKey7Down() {}
  virtual void OnKey3Down() {}
  virtual void OnKey1Down() {}
  virtual void OnEnterKeyDown() {}
  virtual void OnBackKeyDown() {}
  virtual void OnUpKeyUp() {}
  virtual void OnDownKeyUp() {}
  virtual void OnLeftKeyUp() {}
  virtual void OnRightKeyUp() {}
  virtual void OnKey9Up() {}
  virtual void OnKey7Up() {}
  virtual void OnKey3Up() {}
  virtual void OnKey1Up() {}
  virtual void OnEnterKeyUp() {}
  virtual void OnBackKeyUp() {}
  // The whole screen of the display setting, then to the foreground.
  virtual void PlaceFullScreen();
  virtual void SpareHook2() {}
  virtual void GetHelpText(std::u16string* text) { text->clear(); }
  virtual LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual int32_t RegisterWindowClass(const WNDCLASSW* description);
  virtual int32_t OnCreated() { return 1; }
  virtual int32_t OnDraw(HDC, PAINTSTRUCT*) { return 1; }
  // 1 with *result set when a row handled the message.
  virtual int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual const UiMessageMap* GetMessageMap() const;

  // brush -1: the system window colour.
  int32_t Create(LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                 HINSTANCE instance, HWND parent, HMENU menu, HBRUSH brush, HICON icon);
  int32_t IsValid() const;
  HWND GetHandle() const { return m_window; }
  HWND GetParent() const;
  int32_t GetClientRect(RECT* rect) const;
  int32_t ClientRectToParent(const RECT* in, RECT* out) const;
  int32_t SetCapture();
  int32_t Enable(BOOL flag);
  int32_t Show(int command);
  int32_t SetFocus();
  int32_t Invalidate(const RECT* rect, BOOL erase);
  int32_t SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
  int32_t KillTimer(UINT_PTR id);
  int32_t SetText(LPCWSTR text);
  int32_t EndDialog(INT_PTR result);
  LRESULT OnHelp();
  int32_t Reactivating() const { return m_reactivate; }
  int32_t ControllerNotified() const { return m_controllerNotified; }

  // Binds the window to the object (WM_CREATE / WM_INITDIALOG).
  void Bind(HWND window);
  static const UiMessageMap s_messageMap;

 protected:
  HWND m_window = nullptr;
  int32_t m_reserved = 0;
  int32_t m_reactivate = 0;
  int32_t m_controllerNotified = 0;
};

// The class procedure of every kit window and the dialog procedure of every
// kit dialog.
LRESULT UiWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR UiDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int32_t UiReleaseCapture();
// The process's card-present flag (set by the host at start-up and by every
// kit window on 0x502 / 0x503): 0 or 1.
int32_t UiCardInserted();
void UiSetCardInserted(int32_t present);
