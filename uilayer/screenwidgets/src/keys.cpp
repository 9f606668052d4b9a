// Keyboard keys and glyph keys.
#include "ui/keys.h"

#include <algorithm>

#include "ce/bytes.h"
#include "peg/pegimage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "ui/imageloader.h"

namespace {

WORD g_keyboardFont = 0;
int g_liveKeys = 0;

constexpr PegColour kFaceLight = 0xFFFF;
constexpr PegColour kFaceDark = 0xAD55;
constexpr PegColour kEdgeLight = 0xF7BE;
constexpr PegColour kEdgeDark = 0x9CF3;
constexpr PegColour kCorner = 0xC638;
constexpr int kBlend = 64;

const PegFont* FontOr(WORD id) {
  const PegFont* f = PegGetFont(id);
  return f ? f : PegDefaultFont();
}

PegRect Inset(const PegRect& r) {
  return {static_cast<SHORT>(r.left + 1), static_cast<SHORT>(r.top + 1),
          static_cast<SHORT>(r.right - 1), static_cast<SHORT>(r.bottom - 1)};
}

}  // namespace

void SetKeyboardFont(WORD font) { g_keyboardFont = font; }
WORD KeyboardFont() { return g_keyboardFont; }

CGradientCache& KeyGradients() {
  static CGradientCache cache;
  return cache;
}

// ---------------------------------------------------------------------------
// Keyboard key

CKeyButton::CKeyButton(const PegRect& rect, const WCHAR* primary, const WCHAR* alternate,
                       DWORD kind, WORD id, DWORD style, const char* imagePath)
    : PegTextButton(rect, primary, id, style), m_alternate(alternate), m_kind(kind) {
  ++g_liveKeys;
  if (imagePath && *imagePath) LoadBmp(imagePath);
  MakeFaces();
}

CKeyButton::CKeyButton(const WCHAR* primary, const WCHAR* alternate, DWORD kind, WORD id,
                       DWORD style, const char* imagePath)
    : PegTextButton(kPegEmptyRect, primary, id, style), m_alternate(alternate), m_kind(kind) {
  ++g_liveKeys;
  if (imagePath && *imagePath) LoadAny(imagePath);
}

CKeyButton::~CKeyButton() {
  if (m_image) PegReleaseImage(m_image);
  // The faces belong to the shared cache; with no key left, its bitmaps go
  // while their screen still exists.
  if (--g_liveKeys == 0) KeyGradients().Clear();
}

void CKeyButton::LoadBmp(const char* path) {
  m_path = path;
  PegFile file;
  if (!file.Open(path)) return;
  uint8_t head[54];
  const auto got = file.Read(head, sizeof head);
  if (got < 0 || static_cast<size_t>(got) != sizeof head) return;
  if (head[0] != 'B' || head[1] != 'M') return;
  const int bpp = ce::get_le16(head + 14 + 14);
  if (bpp != 8 && bpp != 16 && bpp != 24) return;
  if (!file.Seek(0, 0)) return;
  std::unique_ptr<PegImageConverter> c = PegMakeImageConverter(kPegImageBmp);
  if (!c) return;
  if (bpp == 16)
    c->SetTransparentColour(248, 0, 248);
  else
    c->SetTransparentColour(255, 0, 255);
  const int depth = bpp == 8 ? 8 : 16;
  if (!c->SetOutputDepth(depth) || !c->Convert(file) || !c->Render(false)) return;
  m_image = c->TakeFrame();
  m_imageDepth = m_image ? depth : 0;
}

void CKeyButton::LoadAny(const char* path) {
  m_path = path;
  CImageLoader loader;
  PegBitmap* b = nullptr;
  if (loader.LoadImage(path, false, &b, nullptr, nullptr) && b) {
    m_image = b;
    m_imageDepth = b->bpp;
  }
}

void CKeyButton::SetKeyColour(int slot, PegColour value) {
  if (slot < 0 || slot > 3) return;
  m_colours[slot] = value;
  if (slot < 2) MakeFaces();
  Invalidate();
}

PegRect CKeyButton::ContentArea() const {
  PegRect c = Inset(Rect());
  if (IsDown()) c.Shift(1, 1);
  return c;
}

void CKeyButton::MakeFaces() {
  const PegRect c = Inset(Rect());
  const int w = c.Width(), h = c.Height();
  if (w <= 0 || h <= 0) return;
  CGradientCache& g = KeyGradients();
  const PegColour blend = m_colours[m_current ? 1 : 0];
  const bool down = IsDown();
  m_face = g.Get(this, 2, w, h, down ? kFaceDark : kFaceLight, down ? kFaceLight : kFaceDark, blend,
                 kBlend);
  m_edges[0] = g.Get(this, 4, 1, h, kEdgeLight, kEdgeLight, blend, kBlend);
  m_edges[1] = g.Get(this, 4, w, 1, kEdgeLight, kEdgeLight, blend, kBlend);
  m_edges[2] = g.Get(this, 4, 1, h, kEdgeDark, kEdgeDark, blend, kBlend);
  m_edges[3] = g.Get(this, 4, w, 1, kEdgeDark, kEdgeDark, blend, kBlend);
}

void CKeyButton::Place(const PegRect& rect) {
  Resize(rect);
  MakeFaces();
}

const WCHAR* CKeyButton::GetText() const {
  if (!m_primaryShown && m_alternate) return m_alternate;
  return DataGet();
}

void CKeyButton::SetTexts(const WCHAR* primary, const WCHAR* alternate) {
  DataSet(primary);
  m_alternate = alternate;
  Invalidate();
}

void CKeyButton::ToggleText() {
  m_primaryShown = !m_primaryShown;
  Invalidate();
}

void CKeyButton::Refresh() {
  MakeFaces();
  Invalidate();
}

void CKeyButton::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  const PegRect& r = Rect();
  s->BeginDraw(this);
  if (IsEnabled()) {
    auto put = [&](const PegBitmap* b, int x, int y) {
      if (b) s->Bitmap({static_cast<SHORT>(x), static_cast<SHORT>(y)}, b);
    };
    put(m_edges[1], r.left + 1, r.top);
    put(m_edges[0], r.left, r.top + 1);
    put(m_edges[2], r.right, r.top + 1);
    put(m_edges[3], r.left + 1, r.bottom);
    put(m_face, r.left + 1, r.top + 1);
    const PegColour blend = m_colours[m_current ? 1 : 0];
    const PegColour corner = BlendColour(blend, kCorner, kBlend);
    const int soft[6][2] = {{r.left, r.bottom - 1}, {r.right - 1, r.top},
                            {r.right, r.top + 1},   {r.right, r.bottom - 1},
                            {r.left + 1, r.bottom}, {r.right - 1, r.bottom}};
    for (const auto& p : soft) s->PutPixel(p[0], p[1], corner);
    s->PutPixel(r.right - 1, r.bottom - 1, BlendColour(blend, kEdgeDark, kBlend));
  } else {
    PegBrush fill;
    fill.filled = true;
    fill.width = 0;
    fill.fill = kFaceDark;
    s->Rectangle(r, fill);
  }
  const PegRect c = ContentArea();
  if (m_image) {
    const int x = m_image->width < c.Width() ? c.left + (c.Width() - m_image->width) / 2 : c.left;
    const int y = m_image->height < c.Height() ? c.top + (c.Height() - m_image->height) / 2 : c.top;
    s->BeginDraw(this, c);
    s->Bitmap({static_cast<SHORT>(x), static_cast<SHORT>(y)}, m_image);
    s->EndDraw();
  }
  if (!m_text.empty()) {
    const PegFont* f = FontOr(g_keyboardFont ? g_keyboardFont : m_font);
    const WCHAR* t = GetText();
    const int tw = s->TextWidth(t, f);
    s->BeginDraw(this, c);
    s->DrawText({static_cast<SHORT>(c.left + (c.Width() - tw + 1) / 2),
                 static_cast<SHORT>(c.top + (c.Height() - f->height + 1) / 2)},
                t, m_colours[m_current ? 3 : 2], f);
    s->EndDraw();
  }
  s->EndDraw();
  ClearInvalid();
}

int CKeyButton::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgPointerDown: {
      if (PegThing* p = Parent()) {
        PegMessage copy = m;
        copy.source = this;
        p->Message(copy);
      }
      PegTextButton::Message(m);
      Refresh();
      return 0;
    }
    case kPegMsgPointerUp:
      PegTextButton::Message(m);
      Refresh();
      return 0;
    case kPegMsgCurrent:
    case kPegMsgNotCurrent:
      PegTextButton::Message(m);
      m_current = m.type == kPegMsgCurrent;
      Refresh();
      return 0;
    case kPegMsgPointerEnter: return 0;
    case kPegMsgKeyDown:
      if (m.param != kPegKeyEnter) return PegTextButton::Message(m);
      if (!IsDown() && IsEnabled()) {
        m_enterDown = true;
        Refresh();
      }
      return 0;
    case kPegMsgKeyUp:
      if (m.param != kPegKeyEnter) return PegTextButton::Message(m);
      if (m_enterDown) {
        m_enterDown = false;
        Refresh();
        CheckSendSignal(kPegSigClicked);
      }
      return 0;
    default: return PegTextButton::Message(m);
  }
}

// ---------------------------------------------------------------------------
// Glyph keys

CGlyphKey::CGlyphKey(DWORD kind, WORD id, DWORD style, int points)
    : CKeyButton(nullptr, nullptr, kind, id, style, nullptr), m_count(std::max(0, points)) {}

void CGlyphKey::Compute(int, int, int, int, PegPoint*) const {}

void CGlyphKey::Place(const PegRect& rect) {
  CKeyButton::Place(rect);
  if (m_count == 0) return;
  if (m_points.empty()) {
    m_points.resize(static_cast<size_t>(m_count));
    m_shifted.resize(static_cast<size_t>(m_count));
    ++m_allocations;
  }
  const PegRect c = Inset(Rect());
  Compute(c.left, c.top, c.right, c.bottom, m_points.data());
  for (size_t i = 0; i < m_points.size(); ++i)
    m_shifted[i] = {static_cast<SHORT>(m_points[i].x + 1), static_cast<SHORT>(m_points[i].y + 1)};
}

void CGlyphKey::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  CKeyButton::Draw();
  if (!m_points.empty()) {
    PegBrush b;
    b.filled = true;
    b.width = 0;
    b.fill = KeyColour(m_current ? 3 : 2);
    const bool shifted = IsDown() && m_current;
    s->Polygon(shifted ? m_shifted.data() : m_points.data(), static_cast<int>(m_points.size()), b);
  }
  s->EndDraw();
  ClearInvalid();
}

namespace {

PegPoint P(int x, int y) { return {static_cast<SHORT>(x), static_cast<SHORT>(y)}; }

}  // namespace

CBackKey::CBackKey(DWORD kind, WORD id, DWORD style) : CGlyphKey(kind, id, style, 8) {
  SetKeyColour(0, 1);
}
void CBackKey::Compute(int l, int t, int r, int b, PegPoint* o) const {
  const int w = r - l + 1, h = b - t + 1;
  const PegPoint pts[8] = {P(l + w / 10, t + h / 2),
                           P(l + w / 4, t + h / 10),
                           P(l + w / 4, t + 35 * h / 100),
                           P(l + 9 * w / 10, t + 35 * h / 100),
                           P(l + 9 * w / 10, t + 65 * h / 100),
                           P(l + w / 4, t + 65 * h / 100),
                           P(l + w / 4, t + 9 * h / 10),
                           P(l + w / 10, t + h / 2)};
  std::copy(pts, pts + 8, o);
}

CSpaceKey::CSpaceKey(DWORD kind, WORD id, DWORD style) : CGlyphKey(kind, id, style, 9) {}
void CSpaceKey::Compute(int l, int, int r, int b, PegPoint* o) const {
  const PegPoint pts[9] = {P(l + 10, b - 14), P(l + 10, b - 4),  P(r - 10, b - 4),
                           P(r - 10, b - 14), P(r - 15, b - 14), P(r - 15, b - 9),
                           P(l + 15, b - 9),  P(l + 15, b - 14), P(l + 10, b - 14)};
  std::copy(pts, pts + 9, o);
}

CShiftKey::CShiftKey(DWORD kind, WORD id, DWORD style) : CGlyphKey(kind, id, style, 8) {
  SetKeyColour(0, 8);
}
void CShiftKey::Compute(int l, int t, int, int b, PegPoint* o) const {
  const int h = b - t + 1;
  const PegPoint pts[8] = {P(l + 4, t + h / 2),  P(l + 14, t + 4),   P(l + 24, t + h / 2),
                           P(l + 18, t + h / 2), P(l + 18, b - 4),   P(l + 11, b - 4),
                           P(l + 11, t + h / 2), P(l + 4, t + h / 2)};
  std::copy(pts, pts + 8, o);
}

CEnterKey::CEnterKey(DWORD kind, WORD id, DWORD style) : CGlyphKey(kind, id, style, 10) {
  SetKeyColour(0, 8);
}
void CEnterKey::Compute(int l, int t, int r, int b, PegPoint* o) const {
  const int w = r - l + 1, h = b - t + 1;
  const PegPoint pts[10] = {
      P(l + w / 10, t + 55 * h / 100),     P(l + w / 4, t + 22 * h / 100),
      P(l + w / 4, t + 45 * h / 100),      P(l + 8 * w / 10, t + 45 * h / 100),
      P(l + 8 * w / 10, t + h / 10),       P(l + 9 * w / 10, t + h / 10),
      P(l + 9 * w / 10, t + 65 * h / 100), P(l + w / 4, t + 65 * h / 100),
      P(l + w / 4, t + 85 * h / 100),      P(l + w / 10, t + 55 * h / 100)};
  std::copy(pts, pts + 10, o);
}

CRightKey::CRightKey(DWORD kind, WORD id, DWORD style) : CGlyphKey(kind, id, style, 4) {}
void CRightKey::Compute(int l, int t, int r, int b, PegPoint* o) const {
  const int h = b - t + 1;
  const PegPoint pts[4] = {P(l + 10, t + 6), P(r - 10, t + h / 2), P(l + 10, b - 6),
                           P(l + 10, t + 6)};
  std::copy(pts, pts + 4, o);
}

CLeftKey::CLeftKey(DWORD kind, WORD id, DWORD style) : CGlyphKey(kind, id, style, 4) {}
void CLeftKey::Compute(int l, int t, int r, int b, PegPoint* o) const {
  const int h = b - t + 1;
  const PegPoint pts[4] = {P(r - 10, t + 6), P(l + 10, t + h / 2), P(r - 10, b - 6),
                           P(r - 10, t + 6)};
  std::copy(pts, pts + 4, o);
}
