// The background fill of an object's area, less a band at its top or
// bottom that an opaque child covers across the whole width: the child
// paints that band over anyway (a screen's scrolling body over its page).
#pragma once

#include "peg/pegscreen.h"
#include "peg/pegthing.h"

inline void PegFillUncovered(const PegThing& owner, PegScreen& s, PegRect area,
                             const PegBrush& brush) {
  for (PegThing* c = owner.First(); c != nullptr && !area.IsEmpty(); c = c->Next()) {
    if (!c->IsVisible() || (c->Status() & (kPegStatNonClient | kPegStatTransparent))) continue;
    const PegRect& r = c->Rect();
    if (r.left > area.left || r.right < area.right) continue;
    if (r.top <= area.top && r.bottom >= area.top)
      area.top = static_cast<SHORT>(r.bottom + 1);
    else if (r.bottom >= area.bottom && r.top <= area.bottom)
      area.bottom = static_cast<SHORT>(r.top - 1);
  }
  if (!area.IsEmpty()) s.Rectangle(area, brush);
}
