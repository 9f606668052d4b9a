// Text labels laid on a button: the kit gives a tap to the deepest object
// under it, which would leave a tap on the label unanswered, so the labels
// hand their pointer messages to the button. UI thread only.
#pragma once

#include "peg/pegthing.h"

// A text prompt on a button: its pointer messages go to the button. The
// layout loader makes every prompt laid out inside a button one of these.
// It shows the button's face through it: only its text is drawn, and a
// label drawn on its own has its button draw (face, then labels) instead,
// so a changed text never stands on the old one. It is always enabled, so
// that a group lets the pen reach it; the button decides.
class CButtonLabel : public PegPrompt {
 public:
  CButtonLabel(const PegRect& rect, const WCHAR* text, WORD id = 0,
               DWORD style = kPegFrameNone | kPegTextLeft, WORD font = 0)
      : PegPrompt(rect, text, id, style | kPegStyleEnabled, font) {}
  CButtonLabel(const PegRect& rect, WORD textId, WORD id, DWORD style, WORD font = 0)
      : PegPrompt(rect, textId, id, style | kPegStyleEnabled, font) {}
  int Message(const PegMessage& m) override;
  void Draw() override;
};

// Replaces each text prompt directly on `button` (made in code) by one that passes the
// taps on (text, id, style, font and colours kept); nothing for null.
void LetLabelsPassTaps(PegThing* button);
