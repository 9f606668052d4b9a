// The two eight-column pages for typing names: the 30-key text page with
// its letters/numbers key and OK (reporting 102 per key when asked to,
// 62 on a mode change and 101 on OK), and the 29-key letters page, which
// only types and leaves every other key to its parent; and the 5 x 4
// numeric page, whose key clicks all go to its host. UI thread only.
#pragma once

#include "keyboard/keyboardbase.h"

class CTextKeyboard : public CKeyboardBase {
 public:
  CTextKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle, bool notifyParent,
                bool hasDisplay);
  int Message(const PegMessage& m) override;
};

class CLettersKeyboard : public CKeyboardBase {
 public:
  CLettersKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle);
  int Message(const PegMessage& m) override;
};

class CNumericKeyboard : public CKeyboardBase {
 public:
  CNumericKeyboard(const PegRect& rect, WORD controlId, DWORD kitStyle);
};
