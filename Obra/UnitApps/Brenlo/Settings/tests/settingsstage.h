// What the settings screens' tests share: the engine manager of the
// screen tests and the screen lookups of scripted taps.
#pragma once

#include <string>

#include "brenlo/screenstage.h"
#include "brenlo/testmanager.h"
#include "peg/pegkit.h"

namespace settingstest {

using Manager = brenlotest::TestManager;

// The control `id` of the open screen `screen`; null when absent.
template <typename T>
T* Find(WORD screen, WORD id) {
  for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
    if (s->Id() == screen) return dynamic_cast<T*>(s->Find(id, true));
  return nullptr;
}

inline std::string TapAt(const PegRect& r) {
  return "tap " + std::to_string((r.left + r.right) / 2) + " " +
         std::to_string(screentest::kTop + (r.top + r.bottom) / 2) + "; idle";
}

}  // namespace settingstest
