// The two eight-column pages for typing names: the 30-key text page with
// its letters/numbers key and OK (reporting 102 per key when asked to,
// 62 on a mode change and 101 on OK), and the 29-key letters page, which
// only types and leaves every other key to its parent; and the 5 x 4
// numeric page, whose key clicks all go to its host; the 12 x 5
// alphanumeric page, whose "ABC" key switches between the alphanumeric and
// the digits-only labels. UI thread only.
#pragma once

#include "keyboard/keyboardbase.h"
#include "keyboard/keylabels.h"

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

class CAlphaNumKeyboard : public CKeyboardBase {
 public:
  static constexpr int kKeys = 52;
  CAlphaNumKeyboard(const PegRect& rect, WORD controlId, DWORD kind);
  int Message(const PegMessage& m) override;
};

// The alphanumeric page's own labels, one entry per key in page order.
const KeyLabelEntry* AlphaNumLabels();
