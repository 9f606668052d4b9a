// Button labels that pass their taps on.
#include "ui/buttonlabels.h"

#include <vector>

#include "peg/pegwidgets.h"
#include "peg/pegmessage.h"
#include "peg/pegscreen.h"

// Pointer messages go to the parent, so a tap on the text works as a tap on the button beneath it.
// Other messages, and pointer messages without a parent, take the normal prompt path.
int CButtonLabel::Message(const PegMessage& m) {
  const bool pointer =
      m.type == kPegMsgPointerDown || m.type == kPegMsgPointerUp || m.type == kPegMsgPointerMove;
  if (pointer && Parent()) return Parent()->Message(m);
  return PegPrompt::Message(m);
}

namespace {
// The button whose drawing draws its labels now.
const PegThing* g_drawingButton = nullptr;
}  // namespace

void CButtonLabel::Draw() {
  PegScreen* s = Screen();
  if (!s || !IsVisible()) return;
  PegThing* button = Parent();
  // A label that is redrawn alone has the whole button drawn, so that the button's face is renewed
  // under the text. The button then draws its children and comes back here; g_drawingButton now
  // equals the parent, so the label paints its text instead of recursing forever.
  if (button && button != g_drawingButton && dynamic_cast<PegButtonBase*>(button)) {
    // Saved and put back, so that a draw nested in another button's draw does not lose the outer
    // one.
    const PegThing* outer = g_drawingButton;
    g_drawingButton = button;
    button->Draw();
    g_drawingButton = outer;
    ClearInvalid();
    return;
  }
  const WCHAR* text = DataGet();
  s->BeginDraw(this);
  if (text && *text) {
    const bool hi = (Style() & kPegStyleHighlight) != 0;
    const PegFont* f = Font();
    const PegRect& c = ClientRect();
    int x = c.left + 1;
    // Right alignment is tested before left, and text with neither style is centred: with left 10,
    // width 100 and a text 40 wide, x is 10 + 60 / 2 = 40.
    if (Style() & kPegTextRight)
      x = c.right - s->TextWidth(text, f);
    else if (!(Style() & kPegTextLeft))
      x = c.left + (c.Width() - s->TextWidth(text, f)) / 2;
    const int y = c.top + (c.Height() - s->TextHeight(f)) / 2;
    s->BeginDraw(this, c);
    s->DrawText({static_cast<SHORT>(x), static_cast<SHORT>(y)}, text,
                ColourValue(hi ? kPegColourSelectedText : kPegColourText), f);
    s->EndDraw();
  }
  s->EndDraw();
  ClearInvalid();
}

void LetLabelsPassTaps(PegThing* button) {
  if (button == nullptr) return;
  // The labels are collected first, because replacing them during the walk would change the list
  // being walked. Existing CButtonLabel children are left out, so a repeated call does not replace
  // them again.
  std::vector<PegPrompt*> labels;
  for (PegThing* c = button->First(); c; c = c->Next())
    if (auto* p = dynamic_cast<PegPrompt*>(c); p && !dynamic_cast<CButtonLabel*>(c))
      labels.push_back(p);
  for (PegPrompt* old : labels) {
    // A text id is carried over as an id. A plain text gets the copy style, because the old prompt
    // it comes from is deleted below.
    CButtonLabel* label =
        old->TextId() ? new CButtonLabel(old->Rect(), old->TextId(), old->Id(), old->Style())
                      : new CButtonLabel(old->Rect(), old->DataGet() ? old->DataGet() : u"",
                                         old->Id(), old->Style() | kPegStyleCopyText);
    label->SetFont(old->FontId());
    for (BYTE slot = 0; slot < 4; ++slot) label->SetColour(slot, old->GetColour(slot));
    button->Remove(old, false);
    delete old;
    button->AddToEnd(label, false);
  }
}
