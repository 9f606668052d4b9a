// Multi-line texts.
#include "ui/multilinetext.h"

#include <algorithm>

#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"

namespace {

int TextWidth(const std::u16string& s, const PegFont* font) {
  PegScreen* screen = PegThing::Screen();
  if (!screen || s.empty()) return 0;
  return screen->TextWidth(reinterpret_cast<const WCHAR*>(s.c_str()), font);
}

}  // namespace

void MeasureTextLines(const PegFont* font, TextLines* lines) {
  lines->widths.clear();
  for (const std::u16string& line : lines->lines) lines->widths.push_back(TextWidth(line, font));
}

int SplitTextLines(const WCHAR* text, WCHAR separator, const PegFont* font, TextLines* out) {
  out->lines.clear();
  out->widths.clear();
  if (!text || !*text) return 0;
  std::u16string piece;
  for (const WCHAR* p = text;; ++p) {
    if (*p == separator || *p == 0) {
      out->lines.push_back(piece);
      piece.clear();
      if (*p == 0) break;
    } else {
      piece += static_cast<char16_t>(*p);
    }
  }
  MeasureTextLines(font, out);
  int widest = 0;
  for (int w : out->widths) widest = std::max(widest, w);
  return widest;
}

void DrawTextLines(const TextLines& lines, const PegRect& r, DWORD style, PegColour colour,
                   const PegFont* font) {
  PegScreen* s = PegThing::Screen();
  if (!s || !font) return;
  const int lineHeight = s->TextHeight(font);
  const int count = lines.Count();
  int y = r.top;
  if (lineHeight * count <= r.Height()) y = r.top + (r.Height() - lineHeight * count + 1) / 2;
  for (int i = 0; i < count; ++i, y += lineHeight) {
    if (lines.lines[size_t(i)].empty()) continue;
    const int w = lines.widths[size_t(i)];
    int x = r.left + (r.right - r.left - w + 1) / 2;
    if (style & kPegTextLeft)
      x = r.left + 1;
    else if (style & kPegTextRight)
      x = r.right - w - 1;
    s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(y)},
                reinterpret_cast<const WCHAR*>(lines.lines[size_t(i)].c_str()), colour, font);
  }
}

CMultiLinePrompt::CMultiLinePrompt(const PegRect& rect, WORD textId, WCHAR separator, WORD id,
                                   DWORD style)
    : PegPrompt(rect, textId, id, style, kDefaultFont), m_separator(separator) {
  SetType(kPegTypeMultiLinePrompt);
  Split();
}

CMultiLinePrompt::CMultiLinePrompt(const WCHAR* text, const PegRect& rect, WCHAR separator, WORD id,
                                   DWORD style)
    : PegPrompt(rect, text, id, style, kDefaultFont), m_separator(separator) {
  SetType(kPegTypeMultiLinePrompt);
  Split();
}

void CMultiLinePrompt::Split() { SplitTextLines(DataGet(), m_separator, Font(), &m_lines); }

void CMultiLinePrompt::DataSet(const WCHAR* text) {
  PegPrompt::DataSet(text);
  Split();
}

void CMultiLinePrompt::SetTextById(WORD textId) {
  PegPrompt::DataSet(PegLookupString(textId));
  Split();
}

void CMultiLinePrompt::SetFont(WORD font) {
  PegPrompt::SetFont(font);
  MeasureTextLines(Font(), &m_lines);
}

void CMultiLinePrompt::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  s->BeginDraw(this);
  StandardBorder(ColourValue(kPegColourNormal));
  if (m_lines.Count() > 0) {
    // Disabled texts are greyed with kit colour 17.
    const PegColour colour =
        (Style() & kPegStyleEnabled) ? ColourValue(kPegColourText) : PegGetColour(17);
    s->BeginDraw(this, ClientRect());
    DrawTextLines(m_lines, ClientRect(), Style(), colour, Font());
    s->EndDraw();
    DrawChildren();
  }
  s->EndDraw();
  ClearInvalid();
}
