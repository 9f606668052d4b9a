// Prints what the screen atlas needs of the navigation application's
// tables, one fact a line:
//   layout ID              a screen of the program's layout tables
//   flow FROM KEY TARGET KIND   a row of the flow map's per-screen tables
//   hotkey KEY TARGET      the hot-key table
//   override KEY SCREEN TARGET  the top screen's hot-key overrides
//   known KIND ID          a class the layouts may name and the program
//                          makes: "tag" a record tag with a builder or a
//                          container, "widget" a class of the UI layer's
//                          factory (tag 17), "control" an application
//                          class (tag 2), "keyboard" a keyboard kind
//   makes SCREEN KIND ID   screen SCREEN's layout (its nested lists and
//                          sub-layouts included) makes that class
#include <algorithm>
#include <cstdio>
#include <string>
#include <set>
#include <tuple>

#include "brenlo/appflowmap.h"
#include "brenlo/programscreens.h"
#include "appcontrols/controlfactory.h"
#include "ce/bytes.h"
#include "ui/layoutcontainers.h"
#include "ui/layoutloader.h"
#include "ui/layoutreader.h"
#include "ui/widgetfactory.h"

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

// Keyboard kinds (letters, text, numeric, alphanumeric, digits,
// coordinate) and the ones the factory's keyboard classes ask for.
constexpr int kKeyboardKinds = 6;
int KeyboardKindOf(int widgetClass) { return widgetClass == 12 ? 1 : widgetClass == 48 ? 5 : -1; }

// What one screen's records make, through groups, notebook pages,
// controls' children and sub-layouts.
class Walk {
 public:
  explicit Walk(const LayoutTables& t) : t_(t), containers_(GetLayoutContainerTags()) {}
  void Screen(const ScreenDescriptor* d) {
    if (!d || !seen_.insert(d).second) return;
    List(d->controls);
  }
  std::set<std::tuple<std::string, int>> made;

 private:
  const LayoutNode* ListAt(uint32_t h) const {
    return h && h <= t_.lists.size() ? t_.lists[h - 1] : nullptr;
  }
  const ScreenDescriptor* DescriptorAt(uint32_t h) const {
    return h && h <= t_.descriptors.size() ? t_.descriptors[h - 1] : nullptr;
  }
  void List(const LayoutNode* n) {
    for (; n && n->record; n = n->next) {
      if (!lists_.insert(n).second) return;
      const uint32_t tag = n->record->tag;
      const uint8_t* b = n->record->body;
      made.insert({"tag", static_cast<int>(tag)});
      if (!b) continue;
      if (tag == containers_.group) {
        List(ListAt(ce::get_le32(b + 24)));
      } else if (tag == containers_.notebook) {
        for (int i = 0; i < std::min<int>(b[16], 10); ++i)
          List(ListAt(ce::get_le32(b + 20 + 40 * i + 36)));
      } else if (tag == WidgetFactory::kTag) {
        const WidgetRecord r = WidgetRecord::Read(b);
        made.insert({"widget", r.classId});
        if (const int kind = KeyboardKindOf(r.classId); kind >= 0) made.insert({"keyboard", kind});
        List(ListAt(r.childList));
        // The keyboard subsystem's classes name their layout node there.
        if (r.classId == 11 || r.classId == 13 || r.classId == 40) List(ListAt(r.second));
      } else if (tag == 18 || tag == 29 || tag == 40) {
        // The bitmap button, the sliding panel and the title band hold
        // children of their own.
        List(ListAt(ce::get_le32(b + (tag == 18 ? 24 : tag == 29 ? 28 : 4))));
      } else if (tag == kLayoutTagFactory) {
        made.insert({"control", ce::get_le16(b + 8)});
        List(ListAt(ce::get_le32(b + 16)));
        Screen(DescriptorAt(ce::get_le32(b + 20)));
      }
    }
  }
  const LayoutTables& t_;
  LayoutContainerTags containers_;
  std::set<const ScreenDescriptor*> seen_;
  std::set<const LayoutNode*> lists_;
};

void PrintClasses(const LayoutTables& tables) {
  const LayoutContainerTags containers = GetLayoutContainerTags();
  for (const LayoutTagInfo& t : LayoutLoader::TagTable())
    if (t.builder || t.tag == containers.group || t.tag == containers.notebook)
      std::printf("known tag %u\n", t.tag);
  std::printf("known tag %u\nknown tag %u\n", WidgetFactory::kTag, kLayoutTagFactory);
  for (int c : kWidgetFactoryClasses) std::printf("known widget %d\n", c);
  for (int c = 0; c <= 0xFFFF; ++c)
    if (ControlFactory::IsJoinedClass(static_cast<uint16_t>(c)))
      std::printf("known control %d\n", c);
  for (int k = 0; k < kKeyboardKinds; ++k) std::printf("known keyboard %d\n", k);
  for (const LayoutScreenEntry& s : tables.screens) {
    Walk w(tables);
    w.Screen(s.descriptor);
    for (const auto& [kind, id] : w.made) std::printf("makes %d %s %d\n", s.id, kind.c_str(), id);
  }
}

}  // namespace

int main() {
  LayoutTables tables;
  FillProgramLayouts(&tables);
  for (const LayoutScreenEntry& s : tables.screens) std::printf("layout %d\n", s.id);
  JoinProgramScreens();
  PrintClasses(tables);
  // The plain products and those with the compass and barometer (3 and 5
  // step through one page more).
  Tables(0).Print();
  Tables(3).Print();
  return 0;
}
