/*
 * Draws a whole page into one 16-bit off-screen bitmap and copies that to the window. The controls
 * share m_pixels and m_dc: RedrawAll paints the background, then each control over it, and OnDraw
 * only copies the result. RunChild gives the buffer up while a modal child is in front and
 * rebuilds it afterwards, so MakeBuffer and FreeBuffer must hand every control its new draw
 * target. Pen messages are unpacked and passed to OnPen.
 */
#include "musicview/mvbufferpage.h"

#include "ce/gdijournal.h"

#include "media/uicontrols.h"
#include "musicview/mvstate.h"

namespace {

LRESULT Redraw(void* o, WPARAM, LPARAM) {
  static_cast<MvBufferPage*>(static_cast<UiWindow*>(o))->RedrawAll();
  return 1;
}
LRESULT Pen(MvBufferPage* page, UINT message, LPARAM l) {
  // The coordinates are signed 16-bit halves. A pen dragged 5 pixels past the left edge sends
  // 0xFFFB, which must become -5 and not 65531.
  return page->OnPen(message, int16_t(l & 0xFFFF), int16_t((l >> 16) & 0xFFFF));
}
LRESULT PenDown(void* o, WPARAM, LPARAM l) {
  return Pen(static_cast<MvBufferPage*>(static_cast<UiWindow*>(o)), WM_LBUTTONDOWN, l);
}
LRESULT PenUp(void* o, WPARAM, LPARAM l) {
  return Pen(static_cast<MvBufferPage*>(static_cast<UiWindow*>(o)), WM_LBUTTONUP, l);
}
LRESULT PenMove(void* o, WPARAM, LPARAM l) {
  return Pen(static_cast<MvBufferPage*>(static_cast<UiWindow*>(o)), WM_MOUSEMOVE, l);
}
// Where the window class asks for double clicks, a quick second tap arrives as WM_LBUTTONDBLCLK in
// place of WM_LBUTTONDOWN; it stops here and OnPen does not see it.
LRESULT Consumed(void*, WPARAM, LPARAM) { return 1; }

const UiMessageMapRow kRows[] = {
    UI_MAP_FIRST,
    UI_MAP_MESSAGE(kTransMsgRepaint, Redraw),
    UI_MAP_MESSAGE(WM_LBUTTONDOWN, PenDown),
    UI_MAP_MESSAGE(WM_LBUTTONUP, PenUp),
    UI_MAP_MESSAGE(WM_MOUSEMOVE, PenMove),
    UI_MAP_MESSAGE(WM_LBUTTONDBLCLK, Consumed),
    UI_MAP_LAST,
};

}  // namespace

const UiMessageMap MvBufferPage::s_messageMap = {&SimpleDialog::s_messageMap, kRows};

MvBufferPage::~MvBufferPage() {
  MvUnlistWindow(m_window);
  // The vector is emptied before FreeBuffer, which walks it to reset draw targets. The fonts go
  // last, when the DC they may be selected into no longer exists.
  for (TransControl* c : m_controls) delete c;
  m_controls.clear();
  FreeBuffer();
  for (HFONT f : m_fonts) DeleteObject(f);
}

std::u16string MvBufferPage::Text(UINT id) const { return MvText(m_resources, id); }

UiBitmap* MvBufferPage::Picture(int32_t id) {
  UiBitmap* picture = nullptr;
  return UiLoadResBitmap(id, &picture, 16) ? picture : nullptr;
}

void MvBufferPage::PlacePage() {
  MvListWindow(m_window);
  MoveWindow(m_window, 0, 0, 240, 320, FALSE);
  SetForegroundWindow(m_window);
  // No child window here takes the keys: the page itself does.
  ::SetFocus(m_window);
  ::GetClientRect(m_window, &m_client);
}

int32_t MvBufferPage::MakeBuffer() {
  // m_pixels doubles as the sign that a buffer exists, so a second call changes nothing.
  if (m_pixels) return 1;
  m_width = m_client.right - m_client.left, m_height = m_client.bottom - m_client.top;
  m_dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  if (m_dc)
    m_bitmap = UiCreateDibSection(m_dc, m_width, m_height, 6, DIB_RGB_COLORS, nullptr, &bits);
  if (!m_bitmap || !bits) {
    FreeBuffer();
    return 0;
  }
  m_pixels = static_cast<uint16_t*>(bits);
  // The previous bitmap is kept for FreeBuffer: GDI does not delete a bitmap that is still
  // selected into a DC.
  m_oldBitmap = SelectObject(m_dc, m_bitmap);
  // The buffer shows in the window: its texts are the window's.
  ce::text_journal_bind(m_dc, m_window);
  SetBkMode(m_dc, TRANSPARENT);
  for (TransControl* c : m_controls) c->SetDrawTarget(m_pixels, m_dc, m_width, m_height);
  return 1;
}

void MvBufferPage::FreeBuffer() {
  // Targets are withdrawn first, so no control is left pointing at pixels about to be freed.
  for (TransControl* c : m_controls) c->SetDrawTarget(nullptr, nullptr, m_width, m_height);
  if (m_dc) {
    ce::text_journal_bind(m_dc, nullptr);
    ce::text_journal_forget(m_window);
    if (m_bitmap) SelectObject(m_dc, m_oldBitmap), DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  // Null members make a repeated call harmless. With m_pixels null, RedrawAll does nothing and
  // OnDraw fills the window white.
  m_dc = nullptr, m_bitmap = nullptr, m_oldBitmap = nullptr, m_pixels = nullptr;
}

TransLabel* MvBufferPage::MakeLabel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t points,
                                    COLORREF colour, int32_t bold, UiBitmap* picture,
                                    UiBitmap* mask) {
  auto* label = new TransLabel(m_window, x, y, w, h, m_pixels, m_dc, m_width, m_height);
  HFONT font = UiCreateFont(m_dc, kUiFontFace, bold, points, 0);
  // The page owns the font, since the label only borrows it; the destructor deletes it after the
  // labels.
  if (font) m_fonts.push_back(font);
  label->SetFont(font, DT_VCENTER | DT_LEFT);
  label->SetTextColour(colour);
  if (picture) label->SetIcon(picture, mask, 0);
  label->SetMargins(0, 5, 0, 0);
  AddControl(label);
  return label;
}

void MvBufferPage::RedrawAll() {
  if (!m_pixels) return;
  // The whole page is drawn anew: the texts drawn before go.
  ce::text_journal_forget(m_window);
  UiBitmap* back = Picture(1342);
  if (back && back->pixels)
    UiBlitBitmap(m_pixels, m_width, m_height, back->pixels, back->width, back->height,
                 back->bitsPerPixel, 0, 0, 0, 0, back->width, back->height);
  else
    UiFillRect(m_dc, nullptr, 0xFFFFFF);
  for (TransControl* c : m_controls) c->Redraw();
  InvalidateRect(m_window, nullptr, FALSE);
}

int32_t MvBufferPage::OnDraw(HDC dc, PAINTSTRUCT*) {
  if (m_pixels)
    UiDrawDib(dc, m_pixels, m_width, m_height, 16, 0, 0, 0, 0, -1);
  else
    UiFillRect(dc, nullptr, 0xFFFFFF);
  return 1;
}

INT_PTR MvBufferPage::RunChild(SimpleDialog* child) {
  FreeBuffer();
  // The keys go to the window in front, not to this page under it.
  if (::GetFocus() == m_window) ::SetFocus(nullptr);
  const INT_PTR result = child->DoModal(m_resources, kUiDialogTemplate, m_window);
  // The window may have been destroyed during the child's modal loop, and then there is nothing to
  // rebuild.
  if (IsWindow(m_window)) {
    SetForegroundWindow(m_window);
    ::SetFocus(m_window);
    MakeBuffer();
    RedrawAll();
  }
  return result;
}
