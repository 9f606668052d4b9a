// The program's own layout tables as the screen stage takes them: the
// stage's root descriptor (screen 23) first, the compiled tables over it.
// For tests that link the program's library (brenlomain).
#pragma once

#include "brenlo/applayouts.h"
#include "brenlo/testlayouts.h"

namespace brenlotest {

inline Layouts& ProgramLayouts() {
  static auto* l = [] {
    auto* x = new Layouts;
    x->Screen(23, Layouts::Full(), {});
    x->tables = LayoutTables{};
    FillAppLayouts(&x->tables);
    return x;
  }();
  return *l;
}

}  // namespace brenlotest
