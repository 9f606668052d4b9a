// The background fill of an object's area, less a band at its top or
// bottom that an opaque child window covers across the whole width: a
// window paints its whole area, so the band would be painted twice (a
// screen's scrolling body over its page). Other children may leave parts
// of their rectangle unpainted, so they change nothing here.
#pragma once

#include "peg/pegscreen.h"
#include "peg/pegthing.h"

inline void PegFillUncovered(const PegThing& owner, PegScreen& s, PegRect area,
                             const PegBrush& brush) {
  for (PegThing* c = owner.First(); c != nullptr && !area.IsEmpty(); c = c->Next()) {
    if (!c->IsVisible() || (c->Status() & (kPegStatNonClient | kPegStatTransparent)) ||
        dynamic_cast<const PegWindow*>(c) == nullptr)
      continue;
    const PegRect& r = c->Rect();
    if (r.left > area.left || r.right < area.right) continue;
    if (r.top <= area.top && r.bottom >= area.top)
      area.top = static_cast<SHORT>(r.bottom + 1);
    else if (r.bottom >= area.bottom && r.top <= area.bottom)
      area.bottom = static_cast<SHORT>(r.top - 1);
  }
  if (!area.IsEmpty()) s.Rectangle(area, brush);
}
