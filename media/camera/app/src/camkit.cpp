/*
 * Draws child controls into 16-bit off-screen bitmaps and runs modal dialogs around them. A change
 * of text, font, selection or focus repaints the bitmap through Redraw, Show marks the window
 * dirty, and WM_PAINT just copies the bitmap out. The static window procedures reach their C++
 * object through the window's user data, so that link must be cut before the object goes. The
 * combo grows its own window and bitmap to hold its list, and tells its parent of each stage by
 * synchronous messages that carry the control's pointer.
 */
#include "camapp/camkit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "ce/error.h"
#include "ce/resources.h"
#include "ce/time.h"
#include "ce/wingdi.h"
#include "media/sys.h"

namespace camapp {
namespace {

// Numeric-keypad keys the box takes as arrows, Enter and Back.
constexpr UINT kPad0 = 0x60, kPad2 = 0x62, kPad4 = 0x64, kPad5 = 0x65, kPad6 = 0x66, kPad8 = 0x68;

bool Usable(const PackImage* p) { return p && p->pixels && p->width > 0 && p->height > 0; }

// A COLORREF keeps red in its low byte and blue in its third, while the bitmap wants red on top,
// so the channels swap ends as they lose their low bits. 0xFF8040 (red 0x40, green 0x80, blue
// 0xFF) becomes 0x4000 | 0x0400 | 0x001F = 0x441F.
uint16_t To565(COLORREF c) {
  return uint16_t(((c & 0xF8) << 8) | ((c & 0xFC00) >> 5) | ((c & 0xF80000) >> 19));
}

}  // namespace

int32_t CamKitRegisterClass(const WCHAR* name, WNDPROC proc) {
  // Dropping an earlier registration lets the new procedure take effect. Windows refuses this
  // while a window of the class still exists; the registration below then reports that the class
  // exists, which counts as success.
  UnregisterClassW(name, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS ? 1 : 0;
}

// ---- controls -------------------------------------------------------------------

CamKitControl::CamKitControl(const PackImage* background) : background_(background) {}

CamKitControl::~CamKitControl() {
  // The dialog's end may have taken the window with it already.
  if (window_ && IsWindow(window_)) {
    // Cutting the link first makes Proc hand the messages sent during DestroyWindow to the default
    // procedure instead of to an object that is half destroyed.
    SetWindowLongPtrW(window_, GWL_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (mem_) {
    // GDI does not delete a bitmap that is still selected into a DC, so the DC gets its first
    // bitmap back before the section is deleted.
    if (previous_) SelectObject(mem_, previous_);
    DeleteDC(mem_);
  }
  if (section_) DeleteObject(section_);
  if (font_) DeleteObject(font_);
}

LRESULT CamKitControl::Proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<CamKitControl*>(GetWindowLongPtrW(w, GWL_USERDATA));
  // Messages sent from inside CreateWindowExW arrive before Create has stored the pointer, and
  // take this path.
  if (!self) return DefWindowProcW(w, message, wp, lp);
  return self->Handle(message, wp, lp);
}

// Returns 1 on success and 0 on failure. If the bitmap cannot be made, the window stays in window_
// and the destructor removes it.
int32_t CamKitControl::Create(HWND parent, int x, int y, int width, int height, bool visible) {
  const WCHAR* cls = ClassName();
  if (!CamKitRegisterClass(cls, &CamKitControl::Proc)) return 0;
  window_ = CreateWindowExW(0, cls, u"", WS_CHILD | (visible ? WS_VISIBLE : 0), x, y, width, height,
                            parent, nullptr, nullptr, nullptr);
  if (!window_) return 0;
  SetWindowLongPtrW(window_, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (!Resize(width, height)) return 0;
  Redraw();
  return 1;
}

// Gives the control a bitmap of the new size. The old pixels are lost, so callers redraw
// afterwards; an unchanged size keeps both bitmap and contents.
bool CamKitControl::Resize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return false;
  if (width == width_ && height == height_ && pixels_) return true;
  if (!mem_) {
    HDC dc = GetDC(window_);  // borrowed, given back at once
    mem_ = CreateCompatibleDC(dc);
    ReleaseDC(window_, dc);
    if (!mem_) return false;
  }
  if (section_) {
    // The section must leave the DC before it can be deleted, and pixels_ is cleared with it
    // because its memory belongs to the section.
    SelectObject(mem_, previous_);
    DeleteObject(section_);
    section_ = nullptr;
    pixels_ = nullptr;
  }
  // DIB rows are padded to four bytes, which is two 16-bit pixels. Rounding the width up to even,
  // 5 to 6 for example, makes stride_ the true row length in pixels.
  stride_ = (width + 1) & ~1;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = stride_;
  // A negative height makes the bitmap top-down, so row y starts at pixels_ + y * stride_.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 16;
  info.bmiHeader.biCompression = BI_BITFIELDS;
  // BI_BITFIELDS takes its red, green and blue masks from the colour table; they must match the
  // layout To565 produces.
  reinterpret_cast<DWORD*>(info.bmiColors)[0] = 0xF800;
  reinterpret_cast<DWORD*>(info.bmiColors)[1] = 0x07E0;
  reinterpret_cast<DWORD*>(info.bmiColors)[2] = 0x001F;
  void* bits = nullptr;
  section_ = CreateDIBSection(mem_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section_ || !bits) return false;
  previous_ = SelectObject(mem_, section_);
  pixels_ = static_cast<uint16_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

void CamKitControl::SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                            int32_t italic, UINT format) {
  LOGFONTW lf{};
  // A negative height asks for the character height without internal leading, in logical units; no
  // scaling by screen resolution takes place.
  lf.lfHeight = -points;
  lf.lfWeight = bold ? FW_BOLD : 400;
  lf.lfItalic = BYTE(italic ? 1 : 0);
  if (face) SysWcsNCopy(lf.lfFaceName, face, 31);
  HFONT made = CreateFontIndirectW(&lf);
  // If the font cannot be made the former one stays in use, while colour and format change all the
  // same.
  if (made) {
    if (font_) DeleteObject(font_);
    font_ = made;
  }
  colour_ = colour;
  format_ = format;
  Redraw();
}

// Copies the part of the parent's background picture that lies behind the control, which makes the
// control look transparent. Pixels outside the picture, or without a 16-bit picture, turn white.
void CamKitControl::FillBackground() {
  if (!pixels_) return;
  POINT at{0, 0};
  if (window_) {
    RECT r{};
    GetWindowRect(window_, &r);
    at = POINT{r.left, r.top};
    // The picture is laid out from the parent's client origin, so the window's screen position has
    // to be turned into parent coordinates.
    ScreenToClient(GetParent(window_), &at);
  }
  const bool picture = Usable(background_) && background_->bits == 16;
  // Picture rows are padded to four bytes too: a width of 5 gives (80 + 31) / 32 * 4 = 12 bytes.
  const int32_t row = picture ? ((background_->width * 16 + 31) / 32) * 4 : 0;
  for (int32_t y = 0; y < height_; ++y) {
    uint16_t* out = pixels_ + size_t(y) * size_t(stride_);
    const int32_t sy = at.y + y;
    for (int32_t x = 0; x < stride_; ++x) {
      const int32_t sx = at.x + x;
      out[x] = picture && sy >= 0 && sy < background_->height && sx >= 0 && sx < background_->width
                   ? reinterpret_cast<const uint16_t*>(background_->pixels + size_t(sy) * row)[sx]
                   : 0xFFFF;
    }
  }
}

void CamKitControl::Blit(const PackImage* image, const PackImage* mask, int32_t x, int32_t y) {
  if (pixels_ && Usable(image) && Usable(mask))
    BlitMasked(pixels_, x, y, stride_, height_, image, mask);
}

void CamKitControl::PutText(const WCHAR* text, RECT r) {
  if (!mem_ || !text || !text[0]) return;
  HGDIOBJ old = font_ ? SelectObject(mem_, font_) : nullptr;
  SetTextColor(mem_, colour_);
  SetBkMode(mem_, TRANSPARENT);
  DrawTextW(mem_, text, -1, &r, format_ | DT_SINGLELINE | DT_NOPREFIX);
  // The font is taken out of the DC again so that SetFont can delete it later.
  if (old) SelectObject(mem_, old);
}

void CamKitControl::Show() {
  // No erase is requested, because the bitmap covers the whole client area and an erase would only
  // flicker.
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

LRESULT CamKitControl::Handle(UINT message, WPARAM w, LPARAM l) {
  if (message == WM_PAINT) {
    // Begin, draw, end: nothing else.
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window_, &ps);
    if (dc && mem_) BitBlt(dc, 0, 0, width_, height_, mem_, 0, 0, SRCCOPY);
    EndPaint(window_, &ps);
    return 0;
  }
  return DefWindowProcW(window_, message, w, l);
}

// Null clears the label. The last slot is set to zero whatever the copy did, so a text of
// kCamLabelChars or more is cut and still terminated.
void CamLabel::SetText(const WCHAR* text) {
  text_[0] = 0;
  if (text) SysWcsNCopy(text_, text, kCamLabelChars);
  text_[kCamLabelChars] = 0;
  Redraw();
}

void CamLabel::Redraw() {
  if (!pixels_) return;
  FillBackground();
  PutText(text_, RECT{0, 0, width_, height_});
  Show();
}

LRESULT CamLabel::Handle(UINT message, WPARAM w, LPARAM l) {
  if (message == WM_LBUTTONUP) {
    // The parent handles the click before this call returns, and tells labels apart by the pointer
    // in LPARAM.
    SendMessageW(GetParent(window_), kCamLabelClicked, 0, reinterpret_cast<LPARAM>(this));
    return 0;
  }
  return CamKitControl::Handle(message, w, l);
}

CamCombo::CamCombo(const PackImage* normal, const PackImage* normalMask, const PackImage* focus,
                   const PackImage* focusMask, const PackImage* selectedRow,
                   const PackImage* selectedRowMask, const PackImage* row, const PackImage* rowMask,
                   const PackImage* bottom, const PackImage* bottomMask,
                   const PackImage* background)
    : CamKitControl(background),
      normal_(normal),
      normalMask_(normalMask),
      focus_(focus),
      focusMask_(focusMask),
      selRow_(selectedRow),
      selRowMask_(selectedRowMask),
      row_(row),
      rowMask_(rowMask),
      bottom_(bottom),
      bottomMask_(bottomMask) {}

// Returns the new item's index, or -1 when memory runs out. The first item added to a combo
// without a selection becomes the selected one, without a message to the parent.
int32_t CamCombo::AddString(const WCHAR* text, int32_t value) {
  try {
    // Each text in a buffer of its own length.
    items_.push_back(Item{text ? std::u16string(text) : std::u16string(), value});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (selected_ < 0) {
    selected_ = 0;
    Redraw();
  }
  return Count() - 1;
}

int32_t CamCombo::GetItemData(int32_t i) const {
  // An index out of range gives 0, which a caller cannot tell from a stored 0.
  return i >= 0 && i < Count() ? items_[size_t(i)].value : 0;
}

// A selection made by code sends no kCamComboSelChange; that message comes from CloseUp alone. An
// index out of range changes nothing.
void CamCombo::SetCurSel(int32_t i) {
  if (i < 0 || i >= Count()) return;
  selected_ = i;
  Redraw();
}

int32_t CamCombo::RowHeight() const { return Usable(selRow_) ? selRow_->height : 22; }

void CamCombo::Tell(UINT message, WPARAM w) {
  if (window_) SendMessageW(GetParent(window_), message, w, reinterpret_cast<LPARAM>(this));
}

// Opens the list by enlarging the combo's own window downwards. With a box 24 high, three rows of
// 22 and no bottom picture, the window becomes 24 + 66 = 90 high.
void CamCombo::DropDown() {
  if (open_ || !window_) return;
  Tell(kCamComboOpening, 0);
  RECT r{};
  GetWindowRect(window_, &r);
  // The closed size is kept because CloseUp restores it and Redraw and the mouse handling use
  // boxHeight_ as the line between box and rows.
  boxWidth_ = r.right - r.left;
  boxHeight_ = r.bottom - r.top;
  POINT at{r.left, r.top};
  ScreenToClient(GetParent(window_), &at);
  const int32_t grow = Count() * RowHeight() + (Usable(bottom_) ? bottom_->height : 0);
  MoveWindow(window_, at.x, at.y, boxWidth_, boxHeight_ + grow, FALSE);
  // The enlarged window has to lie above its sibling controls, or they would cover the rows.
  SetWindowPos(window_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (!Resize(boxWidth_, boxHeight_ + grow)) {
    MoveWindow(window_, at.x, at.y, boxWidth_, boxHeight_, FALSE);
    return;
  }
  highlighted_ = selected_;
  open_ = true;
  Redraw();
  Tell(kCamComboOpened, 0);
}

// Shrinks the window back to the box. With take set, the highlighted row becomes the selection and
// the parent is told, even if it is the row that was selected before.
void CamCombo::CloseUp(bool take) {
  if (!open_) return;
  Tell(kCamComboClosing, 0);
  RECT r{};
  GetWindowRect(window_, &r);
  POINT at{r.left, r.top};
  ScreenToClient(GetParent(window_), &at);
  MoveWindow(window_, at.x, at.y, boxWidth_, boxHeight_, TRUE);
  Resize(boxWidth_, boxHeight_);
  // Cleared before the parent hears of the new selection, so that its handler finds a closed
  // combo.
  open_ = false;
  if (take && highlighted_ >= 0 && highlighted_ < Count()) {
    selected_ = highlighted_;
    Tell(kCamComboSelChange, WPARAM(selected_));
  }
  Redraw();
  Tell(kCamComboClosed, 0);
}

// Draws the picture when it and its mask are usable, and otherwise fills the rectangle with a
// plain colour, clipped to the bitmap. Redraw has checked pixels_ before calling.
void CamCombo::Box(const PackImage* image, const PackImage* mask, RECT r, COLORREF fill) {
  if (Usable(image) && Usable(mask)) {
    Blit(image, mask, r.left, r.top);
    return;
  }
  const uint16_t c = To565(fill);
  for (int32_t y = std::max<int32_t>(0, r.top); y < std::min<int32_t>(height_, r.bottom); ++y)
    for (int32_t x = std::max<int32_t>(0, r.left); x < std::min<int32_t>(stride_, r.right); ++x)
      pixels_[size_t(y) * size_t(stride_) + size_t(x)] = c;
}

void CamCombo::Redraw() {
  if (!pixels_) return;
  FillBackground();
  const int32_t bh = open_ ? boxHeight_ : height_;
  const RECT box{0, 0, width_, bh};
  const bool focused = window_ && GetFocus() == window_;
  if (focused || open_)
    Box(focus_, focusMask_, box, 0xFF8040);
  else
    Box(normal_, normalMask_, box, 0xFFFFFF);
  // While the list is open the box previews the highlighted row; closing without taking it brings
  // the selected text back.
  const int32_t shown = open_ ? highlighted_ : selected_;
  if (shown >= 0 && shown < Count())
    PutText(items_[size_t(shown)].text.c_str(), RECT{5, 0, width_ - 5, bh - 2});
  if (open_) {
    const int32_t rh = RowHeight();
    for (int32_t i = 0; i < Count(); ++i) {
      // Rows follow the box directly: with a box of 24 and rows of 22, row 1 covers 46 to 68. The
      // mouse handler divides by the same height to find the row again.
      const RECT row{0, bh + i * rh, width_, bh + (i + 1) * rh};
      if (i == highlighted_)
        Box(selRow_, selRowMask_, row, 0xFF8040);
      else
        Box(row_, rowMask_, row, 0xFFFFFF);
      PutText(items_[size_t(i)].text.c_str(), RECT{5, row.top, width_ - 5, row.bottom - 2});
    }
    if (Usable(bottom_)) Blit(bottom_, bottomMask_, 0, bh + Count() * rh);
  }
  Show();
}

// Returns true for keys the combo consumes, even when they have no effect, such as Up on a closed
// list; false lets Handle pass the key to the parent.
bool CamCombo::Key(UINT vk) {
  switch (vk) {
    case VK_UP:
    case kPad8:
      if (open_ && Count() > 0) {
        // Adding Count() keeps the remainder from going negative: from row 0 of 3, (0 - 1 + 3) % 3
        // = 2, the last row.
        highlighted_ = (highlighted_ - 1 + Count()) % Count();
        Redraw();
      }
      return true;
    case VK_DOWN:
    case kPad2:
      if (!open_)
        DropDown();
      else if (Count() > 0) {
        highlighted_ = (highlighted_ + 1) % Count();
        Redraw();
      }
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case kPad4:
    case kPad6:
      if (open_) CloseUp(false);
      return true;
    case VK_RETURN:
    case kPad5:
      if (open_)
        CloseUp(true);
      else
        DropDown();
      return true;
    case VK_BACK:
    case VK_ESCAPE:
    case kPad0:
      if (open_)
        CloseUp(false);
      else
        SendMessageW(GetParent(window_), WM_COMMAND, 2, 0);
      return true;
    default: return false;
  }
}

LRESULT CamCombo::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_KEYDOWN:
      if (Key(UINT(w))) return 0;
      return SendMessageW(GetParent(window_), message, w, l);
    case WM_KEYUP: return SendMessageW(GetParent(window_), message, w, l);
    case WM_KILLFOCUS:
      if (open_) {
        CloseUp(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      } else {
        Redraw();
      }
      return 0;
    case WM_SETFOCUS: Redraw(); return 0;
    case WM_LBUTTONDOWN: {
      const int32_t y = int16_t(HIWORD(l));
      if (open_) {
        // A click at y = 50 with a box of 24 and rows of 22 hits (50 - 24) / 22 = row 1. A click
        // in the box gives -1 and one on the bottom picture gives Count(); both close the list
        // without taking a row.
        const int32_t row = y < boxHeight_ ? -1 : (y - boxHeight_) / RowHeight();
        if (row < 0 || row >= Count()) {
          CloseUp(false);
          return 0;
        }
        highlighted_ = row;
        CloseUp(true);
        return 0;
      }
      // Focus moves first, so another combo that is open gets WM_KILLFOCUS and closes before this
      // one opens.
      if (GetFocus() != window_) SetFocus(window_);
      DropDown();
      return 0;
    }
    default: return CamKitControl::Handle(message, w, l);
  }
}

// ---- dialog ---------------------------------------------------------------------

CamDialog::~CamDialog() {
  if (brush_) DeleteObject(brush_);
}

// The object arrives as the WM_INITDIALOG parameter and is stored in the window. Messages that
// come before that find no object and are left to the dialog manager.
INT_PTR CamDialog::Proc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CamDialog*>(lp);
    SetWindowLongPtrW(w, GWL_USERDATA, lp);
    self->window_ = w;
    return self->OnInitDialog() ? TRUE : FALSE;
  }
  auto* self = reinterpret_cast<CamDialog*>(GetWindowLongPtrW(w, GWL_USERDATA));
  if (!self) return FALSE;
  LRESULT result = 0;
  // OnMessage goes first, so a dialog can take over commands and painting before the defaults
  // below see them.
  if (self->OnMessage(message, wp, lp, &result)) return TRUE;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wp) == 1) {
        self->OnOK();
        return TRUE;
      }
      if (LOWORD(wp) == 2) {
        self->OnCancel();
        return TRUE;
      }
      return FALSE;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC dc = BeginPaint(w, &ps);
      RECT client{};
      GetClientRect(w, &client);
      if (dc) self->PaintBackground(dc, client);
      EndPaint(w, &ps);
      return TRUE;
    }
    default: return FALSE;
  }
}

// Returns the value given to End, or -1 when the template is not found. The object must live until
// this returns, since the window holds a bare pointer to it.
INT_PTR CamDialog::DoModal(HMODULE module, HWND parent) {
  if (!brush_) brush_ = CreateSolidBrush(0xFFFFFF);
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!ce::find_resource(module, RT_DIALOG, templateId_, &data, &size)) return -1;
  // The copy adds a terminating zero that the raw resource bytes need not have.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const INT_PTR r = DialogBoxIndirectParamW(module, text.c_str(), parent, &CamDialog::Proc,
                                            reinterpret_cast<LPARAM>(this));
  // The window is gone by now; clearing the handle turns a late End into a no-op.
  window_ = nullptr;
  return r;
}

void CamDialog::End(INT_PTR result) {
  if (window_) EndDialog(window_, result);
}

void CamDialog::PaintBackground(HDC dc, const RECT& client) {
  if (brush_) FillRect(dc, &client, brush_);
}

// Counts in units of 1/10000 second and returns 0 if the counter is unavailable. The value wraps
// after 2^32 units, about 4.97 days, so compare two readings by unsigned subtraction.
uint32_t PreciseTicks() {
  LARGE_INTEGER count{}, frequency{};
  if (!QueryPerformanceCounter(&count) || !QueryPerformanceFrequency(&frequency) ||
      frequency.QuadPart == 0)
    return 0;
  // The step through 64 bits matters: converting a double too large for uint32_t directly is
  // undefined, while narrowing a uint64_t just drops the high bits.
  return uint32_t(uint64_t(double(count.QuadPart) * 10000.0 / double(frequency.QuadPart)));
}

}  // namespace camapp
