// Option selector helpers.
#include "navscreens/optionselector.h"

#include "peg/pegresource.h"
#include "ui/icontext.h"

// Fills and selects the rows of an option drop-down list. Rows are rebuilt from scratch out of
// text ids, and a null id array leaves the list empty.
void FillOptionIds(CDropDownList* list, const uint16_t* ids, int count,
                   const OptionEntryLook& look) {
  if (!list) return;
  list->RemoveAll();
  PegRect r = list->Rect();
  // Edges are inclusive: a bitmap 30 high at top 100 gives bottom 129.
  if (const PegBitmap* b = PegGetBitmap(look.normal); b && b->height > 0)
    r.bottom = static_cast<SHORT>(r.top + b->height - 1);
  for (int i = 0; ids && i < count; ++i) {
    // Row ids start at 1, while list indexes start at 0.
    auto* item = new CIconText(r, ids[i], static_cast<WORD>(i + 1), look.style);
    item->SetBitmap(0, look.normal);
    item->SetBitmap(1, look.selected);
    item->SetFont(look.font);
    item->SetColour(kPegColourText, look.colour);
    item->SetColour(kPegColourSelectedText, look.colour);
    item->SetSignals(static_cast<WORD>(item->SignalMask() | (1u << kPegSigClicked)));
    list->AddToEnd(item, false);
  }
}

void SetOptionSelection(CDropDownList* list, int index) {
  if (!list) return;
  if (index >= 0 && list->GetItem(index))
    list->SelectIndex(index);
  else
    list->RemoveAll();  // the kit's list keeps a selection while it has entries
}

// The cast yields null for a null list or another list type, and both read as 0.
uint32_t OptionStateWord(const CDropDownList* list) {
  const auto* s = dynamic_cast<const COptionSelector*>(list);
  return s ? s->StateWord() : 0;
}
