// The option selector of the settings screens: the UI layer's drop-down
// list (a changed choice is signal 12 of its id) with a state word that
// holds off refills while it is not 0, and entries filled from UI string
// ids. Screens reach layout-built drop-downs through the same fill and
// selection helpers. UI thread.
#pragma once

#include <cstdint>

#include "ui/dropdown.h"

class COptionSelector : public CDropDownList {
 public:
  using CDropDownList::CDropDownList;
  uint32_t StateWord() const { return m_state; }
  void SetStateWord(uint32_t state) { m_state = state; }

 private:
  uint32_t m_state = 0;
};

// How the entries are drawn: font, normal and selected bitmaps, text
// colour, style.
struct OptionEntryLook {
  WORD font;
  WORD normal, selected;
  BYTE colour;
  DWORD style;
};

// Empties the list and gives it one entry per string id (entry ids from
// 1); nothing for a null list.
void FillOptionIds(CDropDownList* list, const uint16_t* ids, int count,
                   const OptionEntryLook& look);
// Selects entry `index`; -1 (or an index past the entries) leaves none
// chosen: the entries go.
void SetOptionSelection(CDropDownList* list, int index);
// The state word of a selector; 0 for a plain drop-down.
uint32_t OptionStateWord(const CDropDownList* list);
