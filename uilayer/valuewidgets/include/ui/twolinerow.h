// A list row of up to two text lines ('|' between them in the list
// control's rows), the second in its own font, with an optional icon at
// the left over a normal or highlighted background bitmap. A tap clicks
// (signal 4); a pen moved more than 5 pixels hands the gesture to the
// list, which scrolls. UI thread only.
#pragma once

#include "peg/pegrecords.h"
#include "ui/multilinetext.h"

class CTwoLineRow : public CMultiLinePrompt {
 public:
  CTwoLineRow(const PegRect& rect, WORD textId, WCHAR separator, WORD id, DWORD style);
  CTwoLineRow(const WCHAR* text, const PegRect& rect, WCHAR separator, WORD id, DWORD style);

  void Draw() override;
  int Message(const PegMessage& m) override;

  // 0 normal, 1 highlighted; other indexes are ignored.
  void SetBackground(int index, WORD bitmapId);
  void SetSecondFont(WORD font) { m_secondFont = font; }
  WORD SecondFont() const { return m_secondFont; }
  // Borrowed; the list control keeps it.
  void SetIcon(const PegBitmap* icon) { m_icon = icon; }
  // Where the first line is written.
  PegPoint TextOrigin() const;

 private:
  WORD m_secondFont;
  WORD m_backgrounds[2] = {0, 0};
  const PegBitmap* m_icon = nullptr;
  PegPoint m_press = {0, 0};
  bool m_held = false;
};
