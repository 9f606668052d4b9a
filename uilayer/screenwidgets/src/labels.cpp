// Status bar, caption bar and two-text label.
#include "ui/labels.h"

#include <algorithm>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/colorscheme.h"
#include "ui/layoutloader.h"

namespace {

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

std::u16string Widen(const char* text) {
  if (!text) return u"";
  size_t n = 0;
  while (text[n]) ++n;
  const WCHAR* w = ConvertLayoutText(reinterpret_cast<const uint8_t*>(text), n);
  return std::u16string(reinterpret_cast<const char16_t*>(w));
}

const PegFont* FontOr(WORD id) {
  const PegFont* f = PegGetFont(id);
  return f ? f : PegDefaultFont();
}

std::u16string TextById(DWORD id) {
  const WCHAR* t = PegLookupString(static_cast<WORD>(id));
  return t ? std::u16string(reinterpret_cast<const char16_t*>(t)) : std::u16string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Status bar

CStatusBar::CStatusBar(const PegRect& rect, WORD id) : PegThing(rect, id), m_font(kPegFontSans10) {
  SetType(kPegTypeStatusBar);
  AddStatus(0x28);
}

int CStatusBar::NextLeft(int gap) const {
  int left = Rect().left;
  bool any = false;
  for (PegThing* c = First(); c; c = c->Next()) {
    left = any ? std::max<int>(left, c->Rect().right + gap) : c->Rect().right + gap;
    any = true;
  }
  return left;
}

PegPrompt* CStatusBar::AddTextField(WORD id, const char* text, WORD font) {
  const std::u16string wide = Widen(text);
  if (wide.empty()) return nullptr;
  PegScreen* s = Screen();
  const PegFont* f = FontOr(font ? font : m_font);
  const int w = s ? s->TextWidth(Wide(wide), f) : 0;
  const int left = NextLeft(1);
  const PegRect r = {static_cast<SHORT>(left), Rect().top,
                     static_cast<SHORT>(std::min<int>(left + w - 1, Rect().right)), Rect().bottom};
  auto* field = new PegPrompt(r, Wide(wide), id, 0x50000048, font ? font : m_font);
  for (BYTE i = 0; i < 4; ++i) field->SetColour(i, static_cast<BYTE>(m_values[i]));
  AddToEnd(field);
  m_last = field;
  return field;
}

void CStatusBar::AddField(int width, PegThing* what) {
  if (!what) return;
  const int left = First() ? NextLeft(2) : Rect().left;
  what->Resize(
      {static_cast<SHORT>(left), Rect().top, static_cast<SHORT>(left + width - 1), Rect().bottom});
  AddToEnd(what);
}

void CStatusBar::SetFieldText(WORD id, const WCHAR* text) {
  PegThing* t = Find(id, false);
  if (!t || t->Type() != kPegTypePrompt) return;
  if (auto* p = dynamic_cast<PegPrompt*>(t)) {
    p->DataSet(text);
    p->Invalidate();
  }
}

int CStatusBar::Message(const PegMessage& m) {
  if (m.type == kPegMsgTimer) return 0;
  return PegThing::Message(m);
}

void CStatusBar::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible() || !Parent()) return;
  s->BeginDraw(this);
  PegBrush b;
  b.filled = true;
  b.fill = b.line = static_cast<PegColour>(m_values[0]);
  b.width = 1;
  s->Rectangle(Rect(), b);
  DrawChildren();
  s->EndDraw();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Caption bar

CCaptionBar::CCaptionBar(PegThing* owner, const PegRect& rect, const char* text, int draw,
                         WORD font, WORD id)
    : PegThing(rect, id),
      m_owner(owner),
      m_x(rect.left),
      m_y(rect.top),
      m_width(rect.Width()),
      m_text(Widen(text)),
      m_font(font ? font : static_cast<WORD>(kPegFontBold14)) {
  // The band is 30 pixels across the top of the area it was given.
  PegRect band = rect;
  band.bottom = static_cast<SHORT>(std::min<int>(rect.bottom, rect.top + kBandHeight - 1));
  Resize(band);
  if (draw == 1) Paint();
}

void CCaptionBar::SetText(const char* text) {
  m_text = Widen(text);
  Invalidate();
}

void CCaptionBar::SetIcons(WORD icon, WORD second) {
  m_icon = icon;
  m_second = second;
  Invalidate();
}

void CCaptionBar::Paint() {
  PegScreen* s = Screen();
  if (!s) return;
  s->BeginDraw(this);
  if (const UiBrush* band = CColorScheme::Instance()->GetEntry(15)) {
    PegBrush b;
    b.filled = true;
    b.width = 0;
    b.fill = band->fill;
    s->Rectangle({static_cast<SHORT>(m_x), static_cast<SHORT>(m_y),
                  static_cast<SHORT>(m_x + m_width - 1), static_cast<SHORT>(m_y + kBandHeight - 1)},
                 b);
  }
  const PegBitmap* icon = PegGetBitmap(m_icon);
  if (icon) {
    s->Bitmap({static_cast<SHORT>(m_x), static_cast<SHORT>(m_y)}, icon);
    const PegBitmap* second = PegGetBitmap(m_second);
    if (second)
      s->Bitmap(
          {static_cast<SHORT>(m_x), static_cast<SHORT>(m_y + (icon->height - second->height) / 2)},
          second);
    const PegFont* f = FontOr(m_font);
    const UiBrush* ink = CColorScheme::Instance()->GetEntry(18);
    s->DrawText({static_cast<SHORT>(m_x + (second ? second->width : 10)),
                 static_cast<SHORT>(Rect().top + (icon->height - f->height) / 2)},
                Wide(m_text), ink ? ink->line : 0xFFFF, f);
  }
  s->EndDraw();
}

void CCaptionBar::Draw() {
  if (!IsVisible()) return;
  Paint();
  ClearInvalid();
}

// ---------------------------------------------------------------------------
// Two-text label

CTwoTextLabel::CTwoTextLabel(const PegRect& rect, WORD background, DWORD textA, DWORD textB,
                             WORD id, DWORD fontA, DWORD fontB, int offsetB, DWORD)
    : PegPrompt(rect, static_cast<WORD>(0), id, 0x40000041),
      m_background(background),
      m_a(TextById(textA)),
      m_b(TextById(textB)),
      m_fontA(static_cast<WORD>(fontA)),
      m_fontB(static_cast<WORD>(fontB)),
      m_offsetB(offsetB) {
  SetColour(kPegColourNormal, 25);
  SetColour(kPegColourSelected, 24);
  SetColour(kPegColourText, 21);
  SetColour(kPegColourSelectedText, 22);
}

void CTwoTextLabel::SetColorIndex(int index, BYTE value) {
  if (index < 0 || index > 3) return;
  m_second[index] = value;
  Invalidate();
}

void CTwoTextLabel::SetBackground(WORD bitmap) {
  m_background = bitmap;
  Invalidate();
}

void CTwoTextLabel::Draw() {
  PegScreen* s = Screen();
  const PegBitmap* bg = PegGetBitmap(m_background);
  if (!s || !IsVisible() || !bg) return;
  const bool hi = (Style() & kPegStyleHighlight) != 0;
  const PegRect c = ClientRect();
  s->BeginDraw(this);
  s->Bitmap({Rect().left, Rect().top}, bg);
  s->BeginDraw(this, c);
  const PegFont* fa = FontOr(m_fontA);
  const PegFont* fb = FontOr(m_fontB);
  if (!m_a.empty())
    s->DrawText({static_cast<SHORT>(c.left + 2),
                 static_cast<SHORT>(c.top + (c.Height() - fa->height + 1) / 2)},
                Wide(m_a), ColourValue(hi ? kPegColourSelectedText : kPegColourText), fa);
  if (!m_b.empty())
    s->DrawText({static_cast<SHORT>(c.left + m_offsetB + 2),
                 static_cast<SHORT>(c.top + (c.Height() - fb->height + 1) / 2)},
                Wide(m_b), PegGetColour(m_second[hi ? 3 : 2]), fb);
  s->EndDraw();
  s->EndDraw();
  ClearInvalid();
}
