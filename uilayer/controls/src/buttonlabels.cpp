// Button labels that pass their taps on.
#include "ui/buttonlabels.h"

#include <vector>

#include "peg/pegmessage.h"

int CButtonLabel::Message(const PegMessage& m) {
  const bool pointer =
      m.type == kPegMsgPointerDown || m.type == kPegMsgPointerUp || m.type == kPegMsgPointerMove;
  if (pointer && Parent()) return Parent()->Message(m);
  return PegPrompt::Message(m);
}

void LetLabelsPassTaps(PegThing* button) {
  if (button == nullptr) return;
  std::vector<PegPrompt*> labels;
  for (PegThing* c = button->First(); c; c = c->Next())
    if (auto* p = dynamic_cast<PegPrompt*>(c); p && !dynamic_cast<CButtonLabel*>(c))
      labels.push_back(p);
  for (PegPrompt* old : labels) {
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
