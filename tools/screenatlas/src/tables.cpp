// Prints what the screen atlas needs of the navigation application's
// tables, one fact a line:
//   layout ID              a screen of the program's layout tables
//   flow FROM KEY TARGET KIND   a row of the flow map's per-screen tables
//   hotkey KEY TARGET      the hot-key table
//   override KEY SCREEN TARGET  the top screen's hot-key overrides
#include <cstdio>

#include "brenlo/appflowmap.h"
#include "brenlo/programscreens.h"
#include "ui/layoutreader.h"

namespace {

class Tables : public CAppScreenFlowMap {
 public:
  explicit Tables(int32_t variant) : CAppScreenFlowMap(variant) {}
  void Print() const {
    for (const FlowScreenEntry* s = m_tableA; s && s->marker != -1; ++s)
      for (const FlowKeyEntry* k = s->keys; k && k->marker != -1; ++k)
        std::printf("flow %u %u %d %d\n", s->screen, k->key, k->target & 0xFFFF, k->kind);
    for (const FlowHotKey* h = m_hotKeys; h && h->key != -1; ++h)
      std::printf("hotkey %d %d\n", h->key, h->screen);
    for (const FlowOverride& o : Overrides()) {
      if (o.key == -1) break;
      std::printf("override %d %d %d\n", o.key, o.screen, o.target);
    }
  }
};

}  // namespace

int main() {
  LayoutTables tables;
  FillProgramLayouts(&tables);
  for (const LayoutScreenEntry& s : tables.screens) std::printf("layout %d\n", s.id);
  // The plain products and those with the compass and barometer (3 and 5
  // step through one page more).
  Tables(0).Print();
  Tables(3).Print();
  return 0;
}
