// Text spinner: a scrolling text button showing one text of a fixed list
// (owned by the caller), stepped by the up key (forward, wrapping) and the
// down key (back, wrapping); every change sends signal 8 forward or 9
// back. The calendar's month and year fields are spinners. UI thread only.
#pragma once

// The value widgets carry the spinner once they have it; until then this
// layer keeps its own, of the same interface.
#if __has_include("ui/skinbuttons.h")
#include "ui/skinbuttons.h"
#else
#define TREK_SCREENWIDGETS_OWN_SPINNER 1
#include "peg/pegwidgets.h"

class CTextSpinner : public PegMarqueeButton {
 public:
  CTextSpinner(const PegRect& rect, const WCHAR* const* texts, int count, WORD id, DWORD style);

  int Message(const PegMessage& m) override;
  // Shows entry `index` (when valid and not already shown) and sends 8.
  void Select(int index);
  // Shows the first entry equal to `text` (when found and not shown), 8.
  void SelectText(const WCHAR* text);
  int Shown() const { return m_index; }

 private:
  void Show(int index, BYTE signal);
  const WCHAR* const* m_texts;
  int m_count;
  int m_index = 0;
};
#endif
