// The kit window base: binding, the message map walk, keys, notices.
#include "media/uiwindow.h"

#include <atomic>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/gdijournal.h"
#include "ce/winmsg.h"

namespace {

std::atomic<int32_t> g_cardPresent{0};

template <LRESULT (UiWindow::*Slot)()>
LRESULT Call0(void* o, WPARAM, LPARAM) {
  return (static_cast<UiWindow*>(o)->*Slot)();
}
template <LRESULT (UiWindow::*Slot)(WPARAM, LPARAM)>
LRESULT Call2(void* o, WPARAM w, LPARAM l) {
  return (static_cast<UiWindow*>(o)->*Slot)(w, l);
}
LRESULT ForwardLanguage(void* o, WPARAM, LPARAM l) {
  return static_cast<UiWindow*>(o)->OnLanguageChanged(l);
}
LRESULT ForwardHelp(void* o, WPARAM, LPARAM) { return static_cast<UiWindow*>(o)->OnHelp(); }
LRESULT CardInserted(void* o, WPARAM, LPARAM) {
  g_cardPresent = 1;
  static_cast<UiWindow*>(o)->OnCardInserted(1);
  return 0;
}
LRESULT CardRemoved(void* o, WPARAM, LPARAM) {
  g_cardPresent = 0;
  static_cast<UiWindow*>(o)->OnCardRemoved(0);
  return 0;
}

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_PAINT, (Call0<&UiWindow::OnPaint>)),
    UI_MAP_MESSAGE(WM_COMMAND, (Call2<&UiWindow::OnCommand>)),
    UI_MAP_MESSAGE(WM_ERASEBKGND, (Call0<&UiWindow::OnEraseBackground>)),
    UI_MAP_MESSAGE(WM_HELP, ForwardHelp),
    UI_MAP_MESSAGE(WM_KEYDOWN, (Call2<&UiWindow::OnKeyDown>)),
    UI_MAP_MESSAGE(WM_SYSKEYDOWN, (Call2<&UiWindow::OnKeyDown>)),
    UI_MAP_MESSAGE(WM_KEYUP, (Call2<&UiWindow::OnKeyUp>)),
    UI_MAP_MESSAGE(WM_SYSKEYUP, (Call2<&UiWindow::OnKeyUp>)),
    UI_MAP_MESSAGE(kUiMsgShown, (Call0<&UiWindow::OnShown>)),
    UI_MAP_MESSAGE(kUiMsgHidden, (Call0<&UiWindow::OnHidden>)),
    UI_MAP_MESSAGE(kUiMsgLanguage, ForwardLanguage),
    UI_MAP_MESSAGE(kUiMsgCardInserted, CardInserted),
    UI_MAP_MESSAGE(kUiMsgCardRemoved, CardRemoved),
    UI_MAP_MESSAGE(kUiMsgActivateRequest, (Call0<&UiWindow::OnActivateRequest>)),
    UI_MAP_MESSAGE(kUiMsgShellNotify, (Call2<&UiWindow::OnShellNotify>)),
    UI_MAP_LAST,
};

HWND FindApplicationWindow() { return FindWindowW(u"Sonapix", u"Sonapix"); }

}  // namespace

const UiMessageMap UiWindow::s_messageMap = {nullptr, kRows};

int32_t UiCardInserted() { return g_cardPresent.load() ? 1 : 0; }
void UiSetCardInserted(int32_t present) { g_cardPresent = present ? 1 : 0; }

UiWindow::UiWindow() = default;

UiWindow::~UiWindow() {
  if (m_window && IsWindow(m_window)) {
    // The procedure must not reach this object any more.
    SetWindowLongPtrW(m_window, GWL_USERDATA, 0);
    SendMessageW(m_window, WM_CLOSE, 0, 0);
  }
}

void UiWindow::Bind(HWND window) {
  m_window = window;
  SetWindowLongPtrW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

LRESULT UiWindow::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  return IsValid() ? PostMessageW(m_window, message, wParam, lParam) : 0;
}

LRESULT UiWindow::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return IsValid() ? SendMessageW(m_window, message, wParam, lParam) : 0;
}

LRESULT UiWindow::OnPaint() {
  if (!IsValid()) return 0;
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_window, &ps);
  if (m_reactivate) {
    // The layer has no separate activation: the foreground call stands in.
    SetForegroundWindow(m_window);
    ShowWindow(m_window, SW_MINIMIZE);
    ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
    m_reactivate = 0;
  }
  OnDraw(dc, &ps);
  EndPaint(m_window, &ps);
  return 1;
}

LRESULT UiWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const uint32_t id = static_cast<uint32_t>(wParam & 0xFFFF);
  for (const UiMessageMap* map = GetMessageMap(); map; map = map->base) {
    for (const UiMessageMapRow* row = map->rows + 1; row->kind != kUiRowLast; ++row) {
      if (row->kind != kUiRowCommand || row->id != id || !row->handler) continue;
      return row->handler(reinterpret_cast<char*>(this) + row->adjustment, wParam, lParam);
    }
  }
  return DefaultProc(m_window, WM_COMMAND, wParam, lParam);
}

LRESULT UiWindow::OnKeyDown(WPARAM key, LPARAM) {
  switch (key) {
    case 38:
    case 104: OnUpKeyDown(); break;
    case 40:
    case 98: OnDownKeyDown(); break;
    case 37:
    case 100: OnLeftKeyDown(); break;
    case 39:
    case 102: OnRightKeyDown(); break;
    case 105:
    case 233: OnKey9Down(); break;
    case 36:
    case 103:
    case 113:
    case 234: OnKey7Down(); break;
    case 99:
    case 235: OnKey3Down(); break;
    case 18:
    case 97: OnKey1Down(); break;
    case 13:
    case 101: OnEnterKeyDown(); break;
    case 8:
    case 27:
    case 96: OnBackKeyDown(); break;
    default: break;
  }
  return 1;
}

LRESULT UiWindow::OnKeyUp(WPARAM key, LPARAM) {
  switch (key) {
    case 38:
    case 104: OnUpKeyUp(); break;
    case 40:
    case 98: OnDownKeyUp(); break;
    case 37:
    case 100: OnLeftKeyUp(); break;
    case 39:
    case 102: OnRightKeyUp(); break;
    case 105:
    case 233: OnKey9Up(); break;
    case 103:
    case 113:
    case 234: OnKey7Up(); break;
    case 34:
    case 99:
    case 235: OnKey3Up(); break;
    case 18:
    case 97: OnKey1Up(); break;
    case 13:
    case 101: OnEnterKeyUp(); break;
    case 8:
    case 27:
    case 96:
    case 173: OnBackKeyUp(); break;
    default: break;
  }
  return 1;
}

LRESULT UiWindow::OnActivateRequest() {
  if (m_window && GetActiveWindow() == m_window) m_reactivate = 1;
  return 0;
}

LRESULT UiWindow::OnShellNotify(WPARAM, LPARAM code) {
  HWND app = FindApplicationWindow();
  if (code == 11) {
    if (app) SendMessageW(app, kUiMsgAppResume, 0, 0);
    CheckReactivate();
  } else if (code == 10) {
    if (app) SendMessageW(app, kUiMsgAppSuspend, 0, 0);
    NotifyPlayerController();
  }
  return 1;
}

void UiWindow::NotifyPlayerController() {
  m_controllerNotified = 1;
  if (HWND controller = FindWindowW(u"LmxPlayerController", nullptr))
    SendMessageW(controller, kUiMsgControllerSuspend, 0, 0);
}

void UiWindow::CheckReactivate() {
  if (!m_controllerNotified) return;
  if (HWND app = FindApplicationWindow()) {
    int32_t answer = 0;
    SendMessageW(app, kUiMsgAskReactivate, 0, reinterpret_cast<LPARAM>(&answer));
    if (answer) m_reactivate = 1;
  }
  m_controllerNotified = 0;
}

void UiWindow::PlaceFullScreen() {
  if (!IsValid()) return;
  // The screen of the display setting (240 x 320 on the device).
  MoveWindow(m_window, 0, 0, ce::screen_width(), ce::screen_height(), TRUE);
  SetForegroundWindow(m_window);
}

LRESULT UiWindow::DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

int32_t UiWindow::RegisterWindowClass(const WNDCLASSW* description) {
  if (FindWindowW(description->lpszClassName, nullptr)) return 1;
  UnregisterClassW(description->lpszClassName, nullptr);
  return RegisterClassW(description) != 0 ? 1 : 0;
}

int32_t UiWindow::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  for (const UiMessageMap* map = GetMessageMap(); map; map = map->base) {
    for (const UiMessageMapRow* row = map->rows + 1; row->kind != kUiRowLast; ++row) {
      if (row->kind == kUiRowCommand || row->id != message || !row->handler) continue;
      *result = row->handler(reinterpret_cast<char*>(this) + row->adjustment, wParam, lParam);
      return 1;
    }
  }
  return 0;
}

const UiMessageMap* UiWindow::GetMessageMap() const { return &s_messageMap; }

int32_t UiWindow::Create(LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                         int height, HINSTANCE instance, HWND parent, HMENU menu, HBRUSH brush,
                         HICON icon) {
  WNDCLASSW wc{};
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = &UiWindowProc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = brush == reinterpret_cast<HBRUSH>(-1)
                         ? reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))
                         : brush;
  wc.lpszClassName = className;
  RegisterWindowClass(&wc);
  HWND w = CreateWindowExW(0, className, title, style, x, y, width, height, parent, menu, instance,
                           this);
  if (!w) return 0;
  m_window = w;
  return OnCreated();
}

int32_t UiWindow::IsValid() const { return m_window && IsWindow(m_window) ? 1 : 0; }
HWND UiWindow::GetParent() const { return ::GetParent(m_window); }

int32_t UiWindow::GetClientRect(RECT* rect) const {
  if (!IsValid() || !rect) return 0;
  return ::GetClientRect(m_window, rect) ? 1 : 0;
}

int32_t UiWindow::ClientRectToParent(const RECT* in, RECT* out) const {
  if (!IsValid() || !in || !out) return 0;
  POINT mine{0, 0}, theirs{0, 0};
  ClientToScreen(m_window, &mine);
  if (HWND parent = ::GetParent(m_window)) ClientToScreen(parent, &theirs);
  const LONG dx = mine.x - theirs.x, dy = mine.y - theirs.y;
  *out = RECT{in->left + dx, in->top + dy, in->right + dx, in->bottom + dy};
  return 1;
}

int32_t UiWindow::SetCapture() {
  if (!IsValid()) return 0;
  ::SetCapture(m_window);
  return 1;
}
int32_t UiReleaseCapture() { return ReleaseCapture() ? 1 : 0; }
int32_t UiWindow::Enable(BOOL flag) { return IsValid() ? EnableWindow(m_window, flag) : 0; }
int32_t UiWindow::Show(int command) { return IsValid() ? ShowWindow(m_window, command) : 0; }
int32_t UiWindow::SetFocus() {
  if (!IsValid()) return 0;
  ::SetFocus(m_window);
  return 1;
}
int32_t UiWindow::Invalidate(const RECT* rect, BOOL erase) {
  return IsValid() ? InvalidateRect(m_window, rect, erase) : 0;
}
int32_t UiWindow::SetTimer(UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
  return IsValid() ? static_cast<int32_t>(::SetTimer(m_window, id, milliseconds, procedure)) : 0;
}
int32_t UiWindow::KillTimer(UINT_PTR id) { return IsValid() ? ::KillTimer(m_window, id) : 0; }
int32_t UiWindow::SetText(LPCWSTR text) { return IsValid() ? SetWindowTextW(m_window, text) : 0; }
int32_t UiWindow::EndDialog(INT_PTR result) {
  return IsValid() ? ::EndDialog(m_window, result) : 0;
}

LRESULT UiWindow::OnHelp() {
  std::u16string text;
  GetHelpText(&text);
  if (!text.empty()) {
    std::vector<WCHAR> line(text.begin(), text.end());
    line.push_back(0);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(u"peghelp.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       nullptr, &info)) {
      if (info.hProcess) CloseHandle(info.hProcess);
      if (info.hThread) CloseHandle(info.hThread);
    }
  }
  return 0;
}

LRESULT UiWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  UiWindow* self = nullptr;
  if (message == WM_CREATE) {
    const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = cs ? static_cast<UiWindow*>(cs->lpCreateParams) : nullptr;
    if (self) self->Bind(window);
  } else if (message == WM_INITDIALOG) {
    self = reinterpret_cast<UiWindow*>(lParam);
    if (self) self->Bind(window);
  } else {
    self = reinterpret_cast<UiWindow*>(GetWindowLongPtrW(window, GWL_USERDATA));
  }
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  // The journeys' broadcast (a test seam): what the program shows, written.
  if (ce::text_journal_on() && message == ce::text_journal_message()) {
    ce::write_text_journal();
    return 0;
  }
  LRESULT result = 0;
  if (self->DispatchMessageMap(message, wParam, lParam, &result)) return result;
  return self->DefaultProc(window, message, wParam, lParam);
}

INT_PTR UiDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return UiWindowProc(window, message, wParam, lParam);
}
