// Texts of several lines, each line ended by a chosen separator character:
// the split (an empty piece is a line that is not drawn but still counts
// for the vertical centring) and the drawing shared by the multi-line
// widgets, and the multi-line prompt. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "peg/pegthing.h"

struct TextLines {
  std::vector<std::u16string> lines;  // an empty line is not drawn
  std::vector<int> widths;            // pixels in the font the text was measured in
  int Count() const { return static_cast<int>(lines.size()); }
};

// Splits at every `separator` (no text: no lines); the widest line's width.
int SplitTextLines(const WCHAR* text, WCHAR separator, const PegFont* font, TextLines* out);
void MeasureTextLines(const PegFont* font, TextLines* lines);
// Draws the lines in `r`: centred vertically when they fit (else from the
// top), each left (style 0x40), right (0x20) or centred; the text colour
// is `colour`.
void DrawTextLines(const TextLines& lines, const PegRect& r, DWORD style, PegColour colour,
                   const PegFont* font);

class CMultiLinePrompt : public PegPrompt {
 public:
  static constexpr WORD kDefaultFont = 5;

  CMultiLinePrompt(const PegRect& rect, WORD textId, WCHAR separator, WORD id, DWORD style);
  CMultiLinePrompt(const WCHAR* text, const PegRect& rect, WCHAR separator, WORD id, DWORD style);

  WORD Type() const override { return kPegTypeMultiLinePrompt; }
  void Draw() override;

  void DataSet(const WCHAR* text);
  void SetTextById(WORD textId);
  void SetFont(WORD font);

  const TextLines& Lines() const { return m_lines; }

 private:
  void Split();
  WCHAR m_separator;
  TextLines m_lines;
};
