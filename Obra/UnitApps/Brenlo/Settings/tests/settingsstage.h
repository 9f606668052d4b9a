// What the settings screens' tests share: the engine manager of the
// screen tests and the screen lookups of scripted taps.
#pragma once

#include <string>

#include "brenlo/screenstage.h"
#include "brenlo/testmanager.h"
#include <gtest/gtest.h>

#include "peg/pegkit.h"
#include "peg/pegwidgets.h"
#include "ui/dropdown.h"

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

// Opens the choice row `id` of screen `screen` and taps its entry
// `index`, as a user does.
inline void Pick(WORD screen, WORD id, int index) {
  auto* row = Find<CDropDownList>(screen, id);
  ASSERT_NE(row, nullptr) << id;
  screentest::Host::Script(TapAt(row->Rect()));
  ASSERT_TRUE(row->IsOpen()) << id;
  PegThing* entry = row->GetItem(index);
  ASSERT_NE(entry, nullptr) << id;
  screentest::Host::Script(TapAt(entry->Rect()));
}

// The text of the message box on top, then its button.
inline std::u16string Answer() {
  screentest::Host::Script("wait 600; idle");
  PegThing* top = PegKit::Current()->Presentation().First();
  auto* text = top ? dynamic_cast<PegTextBox*>(top->Find(302, true)) : nullptr;
  std::u16string shown = text && text->DataGet() ? text->DataGet() : u"<no box>";
  PegThing* button = top ? top->Find(305, true) : nullptr;
  if (button != nullptr) screentest::Host::Script(TapAt(button->Rect()) + "; wait 200; idle");
  return shown;
}

}  // namespace settingstest
