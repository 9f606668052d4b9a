// What the settings screens' tests share: an engine manager that starts
// the components of a test's own table, and the screen lookups of scripted
// taps.
#pragma once

#include <string>

#include "brenlo/screenstage.h"
#include "ovnmanager.h"
#include "peg/pegkit.h"

namespace settingstest {

class Manager : public ovnCManager {
 public:
  int32_t InitPlatform(const WCHAR*) override { return 0; }
  int32_t OnSetSavedSettingsPath(int32_t) override { return 0; }
  int32_t TerminatePlatform() override { return 0; }
  int32_t Configuration() override { return 0; }
};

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
