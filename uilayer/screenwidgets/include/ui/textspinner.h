// Text spinner: a scrolling text button showing one text of a fixed list
// (owned by the caller), stepped by the up key (forward, wrapping) and the
// down key (back, wrapping); every change sends signal 8 forward or 9
// back. The calendar's month and year fields are spinners. UI thread only.
#pragma once

#include "peg/pegwidgets.h"

class CTextSpinner : public PegMarqueeButton {
 public:
  CTextSpinner(const PegRect& rect, const WCHAR* const* texts, int count, WORD id, DWORD style);

  int Message(const PegMessage& m) override;
  // Shows entry `index` (when valid and not already shown) and sends 8.
  void Select(int index);
  // Shows the first entry equal to `text` (when found and not shown), 8.
  void SelectText(const WCHAR* text);
  int Index() const { return m_index; }
  int Count() const { return m_count; }

 private:
  void Show(int index, BYTE signal);
  const WCHAR* const* m_texts;
  int m_count;
  int m_index = 0;
};
