// Display-only widgets: the status bar (one colour, text fields laid out
// left to right, each as wide as its text), the caption bar (a screen's
// title band coloured from the colour scheme, with an icon and a text)
// and the two-text label (a background bitmap with two string-table texts
// in their own fonts and colours). UI thread only.
#pragma once

#include <string>

#include "peg/pegthing.h"

class CStatusBar : public PegThing {
 public:
  CStatusBar(const PegRect& rect, WORD id);
  WORD Type() const override { return kPegTypeStatusBar; }
  void Draw() override;
  int Message(const PegMessage& m) override;

  // Appends a text field after the rightmost child, cut at the bar's
  // right edge; `font` 0 measures in the bar's font. The field, or null
  // for an empty text.
  PegPrompt* AddTextField(WORD id, const char* text, WORD font);
  // Places `what` 2 pixels after the rightmost child, `width` wide.
  void AddField(int width, PegThing* what);
  void SetFieldText(WORD id, const WCHAR* text);
  PegThing* FindField(WORD id) const { return Find(id, false); }
  PegPrompt* LastField() const { return m_last; }

  // The four colour values: 0 the fill (RGB565), then the fields'
  // colour indices 0 to 3 take all four.
  DWORD ColourField(int i) const { return i >= 0 && i < 4 ? m_values[i] : 0; }

 private:
  int NextLeft(int gap) const;
  DWORD m_values[4] = {0xFFFF, 23, 0xB800, 0};
  WORD m_font;
  PegPrompt* m_last = nullptr;
};

class CCaptionBar : public PegThing {
 public:
  static constexpr int kBandHeight = 30;
  // `draw` 1 paints the band at once. `font` 0: the kit's caption font.
  CCaptionBar(PegThing* owner, const PegRect& rect, const char* text, int draw, WORD font, WORD id);
  void Draw() override;
  void SetText(const char* text);
  const std::u16string& Text() const { return m_text; }
  // Kit bitmap ids (0: none).
  void SetIcons(WORD icon, WORD second);

 private:
  void Paint();
  PegThing* m_owner;
  int m_x, m_y, m_width;
  std::u16string m_text;
  WORD m_font;
  WORD m_icon = 0, m_second = 0;
};

class CTwoTextLabel : public PegPrompt {
 public:
  CTwoTextLabel(const PegRect& rect, WORD background, DWORD textA, DWORD textB, WORD id,
                DWORD fontA, DWORD fontB, int offsetB, DWORD unused);
  void Draw() override;
  // Colour index 0 to 3 of the second text.
  void SetColorIndex(int index, BYTE value);
  void SetBackground(WORD bitmap);
  WORD Background() const { return m_background; }

 private:
  WORD m_background;
  std::u16string m_a, m_b;
  WORD m_fontA, m_fontB;
  int m_offsetB;
  BYTE m_second[4] = {24, 25, 22, 21};
};
