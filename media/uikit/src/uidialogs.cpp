// Kit dialogs, the open-dialog stack, the busy animation and card tests.
#include "media/uidialogs.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "ce/files.h"
#include "ce/framebuffer.h"
#include "ce/module.h"
#include "ce/resources.h"
#include "ce/winmsg.h"
#include "media/ptrcontainers.h"
#include "media/sysfile.h"

namespace {

// The open-dialog stack: the busy animation's worker pushes and removes
// its dialog while the UI thread runs its own.
struct DialogStack {
  // Held only to read or change the list. It is not recursive, so no message may be sent under it
  // whose handler could come back for it.
  std::mutex lock;
  // Ordered from the lowest dialog to the topmost.
  CMPtrArray windows{nullptr};
};
// Freed with the library that carries this kit, as are the pack and the
// busy animation's state.
DialogStack& stack() {
  static DialogStack s;
  return s;
}

// For handlers that need neither parameter of the message.
template <LRESULT (SimpleDialog::*Slot)()>
LRESULT Call(void* o, WPARAM, LPARAM) {
  return (static_cast<SimpleDialog*>(o)->*Slot)();
}
LRESULT CtlColor(void* o, WPARAM w, LPARAM l) {
  return static_cast<SimpleDialog*>(o)->OnCtlColorButton(reinterpret_cast<HDC>(w),
                                                         reinterpret_cast<HWND>(l));
}

// WM_INITDIALOG has no row here; the dialogs built on this class add it in their own maps.
const UiMessageMapRow kDialogRows[] = {
    UI_MAP_FIRST,
    UI_MAP_COMMAND(IDOK, (Call<&SimpleDialog::OnOk>)),
    UI_MAP_COMMAND(IDCANCEL, (Call<&SimpleDialog::OnCancel>)),
    UI_MAP_MESSAGE(WM_CTLCOLORBTN, CtlColor),
    UI_MAP_MESSAGE(WM_SETTINGCHANGE, (Call<&SimpleDialog::OnSettingChange>)),
    UI_MAP_MESSAGE(WM_GETDLGCODE, (Call<&SimpleDialog::QueryDlgCode>)),
    UI_MAP_MESSAGE(kUiMsgCloseDialogs, (Call<&SimpleDialog::CloseFromHere>)),
    UI_MAP_LAST,
};

LRESULT MessageClicked(void* o, WPARAM, LPARAM l) {
  return static_cast<SimpleMessageBase*>(o)->OnButtonClicked(l);
}
const UiMessageMapRow kMessageRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, (Call<&SimpleDialog::OnInitDialog>)),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, MessageClicked),
    UI_MAP_LAST,
};

LRESULT PopupEnd(void* o, WPARAM, LPARAM) {
  static_cast<SimpleDialog*>(o)->EndDialog(0);
  return 0;
}
LRESULT PopupActivate(void* o, WPARAM w, LPARAM) {
  // The low word is 0 when the window is being deactivated, so the popup closes as soon as another
  // window takes over.
  if ((w & 0xFFFF) == 0) static_cast<SimpleDialog*>(o)->EndDialog(0);
  return 0;
}
const UiMessageMapRow kPopupRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, (Call<&SimpleDialog::OnInitDialog>)),
    UI_MAP_MESSAGE(WM_TIMER, PopupEnd),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, PopupEnd),
    UI_MAP_MESSAGE(WM_ACTIVATE, PopupActivate),
    UI_MAP_LAST,
};

LRESULT NoCardClicked(void* o, WPARAM, LPARAM l) {
  auto* d = static_cast<SimpleNoCardDialog*>(o);
  // The null test comes first: before the button exists, a null sender would match a null
  // Button().
  if (l && reinterpret_cast<SimpleBmpButton*>(l) == d->Button()) d->EndDialog(IDCANCEL);
  return 0;
}
const UiMessageMapRow kNoCardRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, (Call<&SimpleDialog::OnInitDialog>)),
    UI_MAP_MESSAGE(kUiMsgButtonClicked, NoCardClicked),
    UI_MAP_LAST,
};

// Ends the busy dialog from UiBusyStop (a private message of the kit).
constexpr UINT kUiMsgBusyEnd = WM_USER + 0x3E9;
LRESULT BusyTimer(void* o, WPARAM id, LPARAM) {
  // 1000 is the timer that OnInitDialog starts.
  if (id == 1000) static_cast<SimpleBusyDialog*>(o)->Step();
  return 0;
}
// The message is posted to the window, so this runs on the worker's thread, inside the loop it
// ends.
LRESULT BusyEnd(void* o, WPARAM, LPARAM) {
  static_cast<SimpleDialog*>(o)->EndDialog(0);
  return 0;
}
// The busy dialog's map hangs directly on UiWindow's, not on SimpleDialog's, so the OK and Cancel
// commands do not close it; kUiMsgBusyEnd does.
const UiMessageMapRow kBusyRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(WM_INITDIALOG, (Call<&SimpleDialog::OnInitDialog>)),
    UI_MAP_MESSAGE(WM_TIMER, BusyTimer),
    UI_MAP_MESSAGE(kUiMsgBusyEnd, BusyEnd),
    UI_MAP_LAST,
};

bool HasPixels(const UiBitmap* b) { return b && b->pixels; }

void LoadPictures(const int32_t* ids, int32_t n, UiBitmap** out) {
  for (int32_t i = 0; i < n; ++i) UiLoadResBitmap(ids[i], &out[i], 16);
}
// Pictures go back by id and depth, not by pointer, so the ids must be those used for loading.
// Empty slots are skipped, and clearing the others prevents a second release.
void ReleasePictures(const int32_t* ids, int32_t n, UiBitmap** pictures) {
  for (int32_t i = 0; i < n; ++i)
    if (pictures[i]) {
      UiReleaseResBitmap(ids[i], 16);
      pictures[i] = nullptr;
    }
}

// Centres the window on the screen at the picture's size (a missing
// picture leaves a 200 x 150 window).
void CentreOn(HWND w, const UiBitmap* picture) {
  const int32_t width = HasPixels(picture) ? picture->width : 200;
  const int32_t height = HasPixels(picture) ? picture->height : 150;
  // On a screen 240 wide, a window of 200 starts at x = 20.
  MoveWindow(w, (ce::screen_width() - width) / 2, (ce::screen_height() - height) / 2, width, height,
             FALSE);
}

std::u16string ModuleString(HINSTANCE module, UINT id) {
  // Zeroed, so a string that is missing comes back empty. Longer ones are cut at 259 units.
  WCHAR text[260] = {};
  LoadStringW(module, id, text, 260);
  return text;
}

}  // namespace

// ---- SimpleDialog -------------------------------------------------------------------

const UiMessageMap SimpleDialog::s_messageMap = {&UiWindow::s_messageMap, kDialogRows};

// Returns a copy, so the caller can walk it without the lock. A dialog in it may have closed by
// then.
std::vector<HWND> UiOpenDialogs() {
  std::lock_guard lk(stack().lock);
  std::vector<HWND> out;
  for (int32_t i = 0; i < stack().windows.Count(); ++i)
    out.push_back(static_cast<HWND>(stack().windows.GetAt(i)));
  return out;
}

// A parent or owner window takes precedence; without one, the answer is the next lower entry of
// the stack. With A, B, C open and no parents, B gives A, while A gives null.
HWND UiDialogUnder(HWND window) {
  if (!window) return nullptr;
  if (HWND parent = ::GetParent(window)) return parent;
  const std::vector<HWND> open = UiOpenDialogs();
  for (size_t i = 1; i < open.size(); ++i)
    if (open[i] == window) return open[i - 1];
  return nullptr;
}

SimpleDialog::SimpleDialog() = default;

SimpleDialog::~SimpleDialog() {
  if (m_brush) DeleteObject(m_brush);
  m_brush = nullptr;
  if (m_window) {
    std::lock_guard lk(stack().lock);
    // Not finding it is normal: CloseFromHere takes its dialogs off the stack before it ends them.
    const int32_t at = stack().windows.Find(m_window);
    if (at >= 0) stack().windows.RemoveAt(at);
  }
}

const UiMessageMap* SimpleDialog::GetMessageMap() const { return &s_messageMap; }

LRESULT SimpleDialog::DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// The window joins the stack before its WM_INITDIALOG handler runs, so a dialog opened from that
// handler lands above it. The lock is let go before the dispatch, since handlers may need it.
int32_t SimpleDialog::DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT* result) {
  if (message == WM_INITDIALOG && m_window) {
    std::lock_guard lk(stack().lock);
    stack().windows.Add(m_window);
  }
  return UiWindow::DispatchMessageMap(message, wParam, lParam, result);
}

LRESULT SimpleDialog::OnOk() {
  EndDialog(IDOK);
  return 0;
}

LRESULT SimpleDialog::OnCancel() {
  EndDialog(IDCANCEL);
  return 0;
}

// The brush is the white one made in DoModal and stays the dialog's property. A pushed button gets
// white text.
LRESULT SimpleDialog::OnCtlColorButton(HDC dc, HWND control) {
  if (SendMessageW(control, BM_GETSTATE, 0, 0) & BST_PUSHED) SetTextColor(dc, 0xFFFFFF);
  return reinterpret_cast<LRESULT>(m_brush);
}

// Closes this dialog and those above it. With A, B, C, D open, a call on B hides B, C and D, then
// ends D, C and B in that order, and A stays. A window not on the stack closes nothing.
LRESULT SimpleDialog::CloseFromHere() {
  std::vector<HWND> closing;
  {
    std::lock_guard lk(stack().lock);
    auto& w = stack().windows;
    int32_t at = -1;
    for (int32_t i = w.Count() - 1; i >= 0; --i)
      if (w.GetAt(i) == m_window) {
        at = i;
        break;
      }
    if (at >= 0) {
      for (int32_t i = at; i < w.Count(); ++i) closing.push_back(static_cast<HWND>(w.GetAt(i)));
      // The dialogs under this one stay open and stay on the stack.
      w.RemoveAt(at, w.Count() - at);
    }
  }
  // All are hidden before the first one ends, so the lower ones do not flash up one after the
  // other.
  for (HWND h : closing) ShowWindow(h, SW_HIDE);
  // The topmost goes first because its modal loop runs inside those of the dialogs below. Each
  // DoModal then returns kUiDialogClosedFromHere.
  for (auto it = closing.rbegin(); it != closing.rend(); ++it)
    ::EndDialog(*it, kUiDialogClosedFromHere);
  return 0;
}

INT_PTR SimpleDialog::DoModal(HINSTANCE module, UINT templateId, HWND parent) {
  // Made once and kept for later runs; the destructor frees it.
  if (!m_brush) m_brush = CreateSolidBrush(0xFFFFFF);
  const BYTE* data = nullptr;
  DWORD size = 0;
  // -1 is also what the system call below gives on failure, so callers have one value to test for
  // both.
  if (!ce::find_resource(module, RT_DIALOG, templateId, &data, &size)) return -1;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The object travels as the init parameter and must live until this returns, which is when the
  // dialog has ended.
  return DialogBoxIndirectParamW(module, text.c_str(), parent, &UiDialogProc,
                                 reinterpret_cast<LPARAM>(this));
}

// ---- message and question dialogs ---------------------------------------------------

namespace {
// Left normal, its mask, left pressed, its mask, right normal, mask,
// pressed, mask, then background, icon and icon mask by kind.
constexpr int32_t kButtonIds[8] = {1167, 1170, 1168, 1169, 1171, 1174, 1172, 1173};
}  // namespace

const UiMessageMap SimpleMessageBase::s_messageMap = {&SimpleDialog::s_messageMap, kMessageRows};

// Both texts are copied, so the caller's may go away; null becomes empty.
SimpleMessageBase::SimpleMessageBase(const WCHAR* title, const WCHAR* body, int32_t kind,
                                     int32_t value)
    : m_kind(kind), m_value(value), m_body(body ? body : u""), m_titleText(title ? title : u"") {}

// Loading and releasing both build their list here, so m_kind must not change in between. The last
// three ids land in slots 8, 9 and 10: background, icon and icon mask.
std::vector<int32_t> SimpleMessageBase::PictureIds() const {
  std::vector<int32_t> ids(kButtonIds, kButtonIds + 8);
  if (m_kind != 0)
    ids.insert(ids.end(), {1350, 1310, 1311});
  else
    ids.insert(ids.end(), {1355, 1312, 1313});
  return ids;
}

SimpleMessageBase::~SimpleMessageBase() {
  // The controls go before the pictures, because they hold plain pointers to them. Those never
  // made are null, which delete accepts.
  delete m_title;
  delete m_left;
  delete m_right;
  delete m_single;
  const auto ids = PictureIds();
  ReleasePictures(ids.data(), int32_t(ids.size()), m_pictures);
}

const UiMessageMap* SimpleMessageBase::GetMessageMap() const { return &s_messageMap; }

// The pictures must be loaded first: the background sets the window size, and the client rectangle
// read after the move places the controls.
LRESULT SimpleMessageBase::OnInitDialog() {
  const auto ids = PictureIds();
  LoadPictures(ids.data(), int32_t(ids.size()), m_pictures);
  UiBitmap* background = m_pictures[8];
  CentreOn(m_window, background);
  ::GetClientRect(m_window, &m_client);
  const int32_t W = m_client.right, H = m_client.bottom;
  // A missing picture still leaves a button of 60 x 30 that can be pressed.
  auto width = [&](int i) { return HasPixels(m_pictures[i]) ? m_pictures[i]->width : 60; };
  auto height = [&](int i) { return HasPixels(m_pictures[i]) ? m_pictures[i]->height : 30; };
  bool made = true;
  if (m_kind == 1) {
    // The null disabled pair makes the button fall back to its normal pictures.
    m_left = new SimpleBmpButton(m_pictures[2], m_pictures[3], m_pictures[0], m_pictures[1],
                                 nullptr, nullptr, background, 12);
    made = m_left->Create(m_window, nullptr, 20, H - 45, width(2), height(2));
    if (made) {
      m_left->SetFocusImages(m_pictures[2], m_pictures[3]);
      m_right = new SimpleBmpButton(m_pictures[6], m_pictures[7], m_pictures[4], m_pictures[5],
                                    nullptr, nullptr, background, 12);
      // Placed from the right edge: with W = 200 and pictures 60 wide it starts at 120 and leaves
      // 20 pixels free.
      made = m_right->Create(m_window, nullptr, W - width(4) - 20, H - 45, width(6), height(6));
      if (made) m_right->SetFocusImages(m_pictures[6], m_pictures[7]);
    }
  } else {
    m_single = new SimpleBmpButton(m_pictures[6], m_pictures[7], m_pictures[4], m_pictures[5],
                                   nullptr, nullptr, background, 12);
    made = m_single->Create(m_window, nullptr, W - width(4) - 20, H - height(6) - 10, width(6),
                            height(6));
    if (made) m_single->SetFocusImages(m_pictures[6], m_pictures[7]);
  }
  // The title is added only once the buttons exist.
  if (made) {
    m_title = new SimpleLabel(background, 0);
    const int32_t iconHeight = HasPixels(m_pictures[9]) ? m_pictures[9]->height : 30;
    if (m_title->Create(m_window, nullptr, 0, 10, W, iconHeight)) {
      m_title->SetImage(m_pictures[9], m_pictures[10], 1);
      m_title->SetFont(15, 0xFFFFFF, kUiFontFace, 1, 0, DT_VCENTER);
      m_title->SetText(m_titleText.c_str());
    }
  }
  // In a question the left button gets the focus, and OnButtonClicked maps it to IDCANCEL, so
  // Enter pressed without choosing cancels.
  if (m_left && m_left->IsValid())
    m_left->SetFocus();
  else if (m_single && m_single->IsValid())
    m_single->SetFocus();
  SetForegroundWindow(m_window);
  return 1;
}

// There is no buffer here: background and body are drawn anew at each paint, while title and
// buttons are child windows that paint themselves.
int32_t SimpleMessageBase::OnDraw(HDC dc, PAINTSTRUCT*) {
  UiBitmap* background = m_pictures[8];
  if (HasPixels(background))
    UiDrawDib(dc, background->pixels, background->width, background->height,
              background->bitsPerPixel, 0, 0, 0, 0, -1);
  else
    FillRect(dc, &m_client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  if (!m_body.empty()) {
    HFONT font = UiCreateFont(dc, kUiFontFace, 1, 12, 0);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, 0);
    SetBkMode(dc, TRANSPARENT);
    // Leaves room for the title above and the buttons below. In a window 150 high the body runs
    // from 60 to 100.
    RECT r{10, 60, m_client.right - 10, m_client.bottom - 50};
    DrawTextW(dc, m_body.c_str(), -1, &r, DT_WORDBREAK);
    // The font has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  return 1;
}

// The right or single button means OK, the left one Cancel. A null sender must be turned away
// first, since the buttons not made for this kind are null too and would match.
LRESULT SimpleMessageBase::OnButtonClicked(LPARAM sender) {
  if (!sender) return 0;
  auto* b = reinterpret_cast<SimpleBmpButton*>(sender);
  if (b == m_right || b == m_single)
    EndDialog(IDOK);
  else if (b == m_left)
    EndDialog(IDCANCEL);
  return 0;
}

LRESULT SimpleMessageDialog::OnActivateRequest() {
  EndDialog(IDCANCEL);
  return 0;
}

// Losing the card gives the caller the same result as pressing Cancel.
void SimpleMessageDialog::OnCardRemoved(int32_t) { EndDialog(IDCANCEL); }

// ---- popup --------------------------------------------------------------------------

namespace {
constexpr int32_t kPopupIds[3] = {1353, 1308, 1309};
// Cuts at 259 units so that the closing zero fits into 260; a null source gives an empty text.
void CopyText(WCHAR* to, const WCHAR* from) {
  size_t n = 0;
  if (from)
    while (n < 259 && from[n]) to[n] = from[n], ++n;
  to[n] = 0;
}
}  // namespace

const UiMessageMap SimplePopupDialog::s_messageMap = {&SimpleDialog::s_messageMap, kPopupRows};

SimplePopupDialog::SimplePopupDialog(const WCHAR* upper, const WCHAR* lower, HINSTANCE module)
    : m_module(module) {
  CopyText(m_upper, upper);
  CopyText(m_lower, lower);
}

SimplePopupDialog::~SimplePopupDialog() {
  // The section leaves the DC before it is deleted, and the DC goes last.
  if (m_memDC) SelectObject(m_memDC, m_previous);
  if (m_section) DeleteObject(m_section);
  if (m_memDC) DeleteDC(m_memDC);
  ReleasePictures(kPopupIds, 3, m_pictures);
}

const UiMessageMap* SimplePopupDialog::GetMessageMap() const { return &s_messageMap; }

LRESULT SimplePopupDialog::OnInitDialog() {
  LoadPictures(kPopupIds, 3, m_pictures);
  CentreOn(m_window, m_pictures[0]);
  ::GetClientRect(m_window, &m_client);
  HDC dc = GetDC(m_window);
  m_memDC = CreateCompatibleDC(dc);
  ReleaseDC(m_window, dc);
  void* pixels = nullptr;
  if (m_memDC)
    m_section = UiCreateDibSection(m_memDC, m_client.right, m_client.bottom, 5, DIB_RGB_COLORS,
                                   &m_info, &pixels);
  // Without a buffer there is nothing to show, so the popup ends before it appears and its caller
  // gets IDCANCEL.
  if (!m_section || !pixels) {
    EndDialog(IDCANCEL);
    return 1;
  }
  m_pixels = static_cast<uint16_t*>(pixels);
  // Must come before Draw, which writes pictures straight into the pixels and text through the DC;
  // both have to reach the same memory.
  m_previous = SelectObject(m_memDC, m_section);
  SetBkMode(m_memDC, TRANSPARENT);
  SetForegroundWindow(m_window);
  Draw();
  // PopupEnd answers the timer, so the popup closes after two seconds unless a tap or a
  // deactivation ends it earlier.
  SetTimer(1000, 2000, nullptr);
  return 1;
}

// Composes the popup once, background first, then the icon, then the texts; later paints only copy
// the buffer. The 565 calls take no depth for the source, so they rely on the pictures having been
// loaded at 16 bits.
void SimplePopupDialog::Draw() {
  if (!m_pixels) return;
  const int32_t W = m_client.right, H = m_client.bottom;
  UiBitmap* bg = m_pictures[0];
  if (HasPixels(bg))
    UiBlit565(m_pixels, W, H, bg->pixels, bg->width, bg->height, 0, 0, 0, 0, -1, -1);
  else
    UiFillRect(m_memDC, &m_client, 0);
  if (HasPixels(m_pictures[1]))
    UiAlphaBlend565(m_pixels, 10, (H - m_pictures[1]->height) / 2, W, H, m_pictures[1],
                    m_pictures[2], 0, 0, -1, -1);
  HFONT font = UiCreateFont(m_memDC, kUiFontFace, 1, 14, 0);
  HGDIOBJ old = SelectObject(m_memDC, font);
  SetTextColor(m_memDC, 0xFFFFFF);
  // The two texts share the height: with H = 150 the upper one gets 5 to 75, the lower one 75 to
  // 145.
  RECT upper{15, m_client.top + 5, W - 10, H / 2};
  RECT lower{15, H / 2, W - 10, H - 5};
  DrawTextW(m_memDC, m_upper, -1, &upper, DT_CENTER | DT_VCENTER);
  DrawTextW(m_memDC, m_lower, -1, &lower, DT_CENTER | DT_VCENTER);
  SelectObject(m_memDC, old);
  DeleteObject(font);
  Invalidate(nullptr, FALSE);
}

int32_t SimplePopupDialog::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_pixels) UiDrawDib(dc, m_pixels, m_client.right, m_client.bottom, 16, 0, 0, 0, 0, -1);
  return 1;
}

// ---- no-card notice ------------------------------------------------------------------

namespace {
constexpr int32_t kNoCardIds[6] = {1342, 1031, 1034, 1032, 1033, 1245};
}

const UiMessageMap SimpleNoCardDialog::s_messageMap = {&SimpleDialog::s_messageMap, kNoCardRows};

SimpleNoCardDialog::SimpleNoCardDialog(HINSTANCE module) : m_module(module) {}

SimpleNoCardDialog::~SimpleNoCardDialog() {
  // The controls point into the pictures, so they are deleted before the pictures are released.
  delete m_label;
  delete m_button;
  ReleasePictures(kNoCardIds, 6, m_pictures);
}

const UiMessageMap* SimpleNoCardDialog::GetMessageMap() const { return &s_messageMap; }

// A missing picture does not stop the controls from being made, but the result is 1 only if every
// picture has pixels and both controls exist.
LRESULT SimpleNoCardDialog::OnInitDialog() {
  PlaceFullScreen();
  RECT client;
  ::GetClientRect(m_window, &client);
  LoadPictures(kNoCardIds, 6, m_pictures);
  bool all = true;
  for (UiBitmap* p : m_pictures) all = all && HasPixels(p);
  // Without a background picture, the label fills its area with its plain back colour.
  m_label = new SimpleLabel(nullptr, 0);
  bool made = m_label->Create(m_window, m_module, 25, 60, 190, 120);
  if (made) {
    m_label->SetFont(13, 0, kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER);
    m_label->SetText(ModuleString(m_module, 515).c_str());
    m_label->SetFrame(1);
    m_button = new SimpleBmpButton(m_pictures[3], m_pictures[4], m_pictures[1], m_pictures[2],
                                   nullptr, nullptr, m_pictures[0], 12);
    made = m_button->Create(m_window, m_module, 72, 200, 85, 40);
    if (made) {
      m_button->SetFont(13, 0, kUiFontFace, 1, 0, DT_CENTER | DT_VCENTER);
      m_button->SetText(ModuleString(m_module, 163).c_str());
      m_button->SetFocusImages(m_pictures[3], m_pictures[4]);
      m_button->SetFocus();
    }
  }
  return all && made ? 1 : 0;
}

// BeginPaint and EndPaint must run even without a background picture: they mark the window as
// painted, and WM_PAINT would otherwise keep coming.
LRESULT SimpleNoCardDialog::OnPaint() {
  if (!IsValid()) return 0;
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_window, &ps);
  UiBitmap* bg = m_pictures[0];
  if (HasPixels(bg)) {
    UiDrawDib(dc, bg->pixels, bg->width, bg->height, bg->bitsPerPixel, 0, 0, 0, 0, -1);
  } else {
    RECT r;
    ::GetClientRect(m_window, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  EndPaint(m_window, &ps);
  return 1;
}

// An inserted card ends the notice with IDOK, its button with IDCANCEL, so the caller can tell the
// two apart.
void SimpleNoCardDialog::OnCardInserted(int32_t) { EndDialog(IDOK); }

// ---- busy animation -------------------------------------------------------------------

const UiMessageMap SimpleBusyDialog::s_messageMap = {&UiWindow::s_messageMap, kBusyRows};

namespace {

// Shared by the threads that start and stop the animation and by the worker that shows it; the
// fields below are read and written under the lock.
struct Busy {
  std::mutex lock;
  std::thread worker;
  SimpleBusyDialog* dialog = nullptr;
  // Null until the worker's dialog is being set up, and again once its modal loop has ended.
  HWND window = nullptr;
  HINSTANCE module = nullptr;
  // Stays true from UiBusyStart until UiBusyStop has joined the worker, even if the dialog has
  // ended by itself.
  bool running = false;
  // Catches a stop that arrives before there is a window to post to; OnInitDialog looks at it.
  bool stop = false;
  // A worker still running when the library goes ends its dialog and is
  // joined: its code is about to be unmapped.
  ~Busy() {
    {
      // The lock is dropped before the join: the worker takes it on its way out, and the two would
      // wait for each other.
      std::lock_guard lk(lock);
      stop = true;
      if (window) PostMessageW(window, kUiMsgBusyEnd, 0, 0);
    }
    if (worker.joinable()) worker.join();
  }
};
Busy& busy() {
  static Busy b;
  return b;
}

// The dialog is created and run on this thread, so its timer and messages keep going while the
// starting thread is busy.
void BusyThread() {
  Busy& b = busy();
  HINSTANCE module;
  SimpleBusyDialog* d = new SimpleBusyDialog;
  {
    std::lock_guard lk(b.lock);
    delete b.dialog;
    b.dialog = d;
    module = b.module;
  }
  // Runs without the lock, which OnInitDialog takes for itself.
  d->DoModal(module, kUiDialogTemplate, nullptr);
  std::lock_guard lk(b.lock);
  // Cleared under the lock, so UiBusyStop does not post to a window that is gone.
  b.window = nullptr;
  b.dialog = nullptr;
  // The destructor may take the stack's lock while this one is held. Code that holds the stack's
  // lock must therefore not ask for this one.
  delete d;
}

}  // namespace

SimpleBusyDialog::SimpleBusyDialog() = default;

SimpleBusyDialog::~SimpleBusyDialog() {
  KillTimer(1000);
  if (m_frames) {
    // Frames load on demand; ReleaseFrame passes over those not loaded.
    for (int32_t i = 0; i < 16; ++i) ReleaseFrame(i);
    delete[] m_frames;
    m_frames = nullptr;
  }
  if (m_mask) UiReleaseResBitmap(1271, 16);
  m_mask = nullptr;
  if (m_memDC) SelectObject(m_memDC, m_previous);
  if (m_section) DeleteObject(m_section);
  if (m_memDC) DeleteDC(m_memDC);
  delete m_screen;
}

const UiMessageMap* SimpleBusyDialog::GetMessageMap() const { return &s_messageMap; }

LRESULT SimpleBusyDialog::OnInitDialog() {
  {
    Busy& b = busy();
    // The window is published and the stop flag read under one lock. A stop thus either finds the
    // window and posts to it, or has set the flag that is seen here; it cannot fall in between.
    std::lock_guard lk(b.lock);
    b.window = m_window;
    if (b.stop) {
      EndDialog(0);
      return 0;
    }
  }
  m_rect = DefaultRect();
  SetWindowPos(m_window, HWND_TOPMOST, m_rect.left, m_rect.top, 100, 100, SWP_SHOWWINDOW);
  RECT client;
  ::GetClientRect(m_window, &client);
  const int32_t w = client.right, h = client.bottom;
  HDC dc = GetDC(m_window);
  m_memDC = CreateCompatibleDC(dc);
  ReleaseDC(m_window, dc);
  void* pixels = nullptr;
  if (m_memDC) m_section = UiCreateDibSection(m_memDC, w, h, 6, DIB_RGB_COLORS, &m_info, &pixels);
  if (!m_section || !pixels) return 0;
  m_pixels = static_cast<uint16_t*>(pixels);
  m_previous = SelectObject(m_memDC, m_section);
  POINT origin{0, 0};
  ClientToScreen(m_window, &origin);
  HDC screen = GetDC(nullptr);
  // Takes what the screen shows at the window's place as the background for the animation.
  BitBlt(m_memDC, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
  ReleaseDC(nullptr, screen);
  // A second copy is needed because each step draws over m_pixels.
  m_screen = new UiBitmap(-1, w, h, 16);
  if (!m_screen->pixels) return 0;
  // Copied row by row, as the two images may pad their rows differently; only the w * 2 bytes of
  // real pixels are taken.
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(m_screen->pixels + size_t(y) * m_screen->RowBytes(),
                reinterpret_cast<uint8_t*>(m_pixels) + size_t(y) * UiRowBytes(w, 16),
                size_t(w) * 2);
  // The brackets zero the array: null marks a frame not yet loaded.
  m_frames = new UiBitmap*[16]();
  // Shows the first frame at once instead of after the first timer tick. At 100 ms a step, 16
  // frames take 1.6 seconds.
  Step();
  SetTimer(1000, 100, nullptr);
  return 1;
}

// Loads a frame on first use. An index outside 0 to 15 gives null, which Step relies on when it
// asks for the one after the last.
UiBitmap* SimpleBusyDialog::FramePicture(int32_t index) {
  if (!m_frames || index < 0 || index >= 16) return nullptr;
  if (!m_frames[index]) UiLoadResBitmap(1255 + index, &m_frames[index], 16);
  return m_frames[index];
}

// One mask serves all frames, so the index is ignored and the mask stays loaded until the dialog
// goes.
UiBitmap* SimpleBusyDialog::FrameMask(int32_t) {
  if (!m_mask) UiLoadResBitmap(1271, &m_mask, 16);
  return m_mask;
}

void SimpleBusyDialog::ReleaseFrame(int32_t index) {
  if (!m_frames || index < 0 || index >= 16 || !m_frames[index]) return;
  UiReleaseResBitmap(1255 + index, 16);
  m_frames[index] = nullptr;
}

// Keeps few frames in memory: from index 3 it moves to 4, draws and releases it, and loads 5 ahead
// for the next tick. From 14 it moves to 15 and the look-ahead for 16 loads nothing; frame 0 is
// then loaded when its turn comes.
void SimpleBusyDialog::Step() {
  if (!m_pixels || !m_screen) return;
  ReleaseFrame(m_index);
  m_index = (m_index + 1) % 16;
  UiBitmap* frame = FramePicture(m_index);
  UiBitmap* mask = FrameMask(m_index);
  const int32_t w = m_screen->width, h = m_screen->height;
  // The saved screen goes back first, or each frame would be blended over the one before.
  UiBlit565(m_pixels, w, h, m_screen->pixels, w, h, 0, 0, 0, 0, -1, -1);
  UiAlphaBlend565(m_pixels, 0, 0, w, h, frame, mask, 0, 0, -1, -1);
  ReleaseFrame(m_index);
  FramePicture(m_index + 1);
  Invalidate(nullptr, FALSE);
}

int32_t SimpleBusyDialog::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_pixels && m_screen)
    UiDrawDib(dc, m_pixels, m_screen->width, m_screen->height, 16, 0, 0, 0, 0, -1);
  return 1;
}

// Calls are not counted: a second start while one is running only replaces the module, and a
// single UiBusyStop ends the animation.
void UiBusyStart(HINSTANCE module) {
  Busy& b = busy();
  std::lock_guard lk(b.lock);
  b.module = module;
  if (b.running) return;
  b.running = true;
  b.stop = false;
  // Assigning to a thread that is still joinable ends the program. running guards against it, as
  // it turns false only after the worker was moved out and joined. The new thread waits for the
  // lock before it reads the module.
  b.worker = std::thread(&BusyThread);
}

// Returns only when the worker has finished, so it must not be called from the worker itself,
// which would wait for its own end.
void UiBusyStop() {
  Busy& b = busy();
  std::thread worker;
  {
    std::lock_guard lk(b.lock);
    if (!b.running) return;
    b.stop = true;
    // The dialog ends its own modal loop; no thread is killed inside it.
    if (b.window) PostMessageW(b.window, kUiMsgBusyEnd, 0, 0);
    // Moved out under the lock, so the join can happen without it and a second caller finds
    // nothing to join.
    worker = std::move(b.worker);
  }
  if (worker.joinable()) worker.join();
  std::lock_guard lk(b.lock);
  // Only now may UiBusyStart create a new worker; until here it returns without one.
  b.running = false;
  b.stop = false;
}

// ---- show operations and card tests ---------------------------------------------------

INT_PTR UiShowMessageDialog(HWND parent, HINSTANCE module, const WCHAR* title, const WCHAR* body,
                            int32_t kind, int32_t value) {
  // The object can live on the stack because DoModal returns only after the dialog has ended. The
  // result is IDOK or IDCANCEL from the buttons, kUiDialogClosedFromHere, or -1 when the template
  // is missing.
  SimpleMessageDialog d(title, body, kind, value);
  return d.DoModal(module, kUiDialogTemplate, parent);
}

INT_PTR UiShowQuestionDialog(HWND parent, HINSTANCE module, const WCHAR* title, const WCHAR* body,
                             int32_t kind, int32_t value) {
  SimpleQuestionDialog d(title, body, kind, value);
  return d.DoModal(module, kUiDialogTemplate, parent);
}

INT_PTR UiShowPopupDialog(HWND parent, HINSTANCE module, const WCHAR* upper, const WCHAR* lower) {
  SimplePopupDialog d(upper, lower, module);
  return d.DoModal(module, kUiDialogTemplate, parent);
}

INT_PTR UiShowNoCardDialog(HINSTANCE module, UINT templateId, HWND parent) {
  auto* d = new (std::nothrow) SimpleNoCardDialog(module);
  // 2 is the value of IDCANCEL, so running out of memory looks to the caller like a cancelled
  // notice.
  if (!d) return 2;
  const INT_PTR r = d->DoModal(module, templateId, parent);
  delete d;
  return r;
}

// The card counts as present when its mount folder is found in the root; the card itself is not
// read.
int32_t SysIsCardPresent() {
  WIN32_FIND_DATAW data{};
  HANDLE f = FindFirstFileW(u"\\SDMMC", &data);
  if (f == INVALID_HANDLE_VALUE) return 0;
  FindClose(f);
  return 1;
}

// Finds out by trying: a probe file that can be deleted or created means the card is writable. A
// creation that fails for another reason, such as a full card, also reads as read-only.
int32_t UiIsCardReadOnly() {
  WCHAR path[64] = {};
  SysSwprintf(path, 64, u"%s\\%s", u"\\SDMMC", u"testreadonly.test");
  int32_t readOnly = 0;
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
    // A leftover probe could carry the read-only attribute itself, and the failed deletion would
    // then be blamed on the card.
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    readOnly = DeleteFileW(path) ? 0 : 1;
  } else if (SysFile* f = SysFileCreate(path)) {
    SysFileClose(f);
  } else {
    readOnly = 1;
  }
  // Removes the probe made just above. In the other cases there is nothing to delete or it fails
  // again, and the result is ignored.
  DeleteFileW(path);
  return readOnly;
}
