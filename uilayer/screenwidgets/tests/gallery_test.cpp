// The gallery screen, compiled from tests/testdata/gallery.layout at build
// time, met as a user meets it: built by the layout loader with the
// widget builders, driven through the window layer by a script of keys,
// taps and waits on the virtual clock, and checked in the device's frame
// buffer (snapshots uilayer_screenwidgets_gallery_*.png) and in the texts
// the kit drew.
#include <algorithm>

#include "ce/uiscript.h"
#include "ui/animation.h"
#include "ui/calendar.h"
#include "ui/dropdown.h"
#include "ui/keys.h"
#include "ui/labels.h"
#include "ui/notebook.h"
#include "ui/skinbars.h"
#include "ui/skinscroll.h"
#include "ui/textboxes.h"
#include "ui/slidingpanel.h"
#include "ui/timechart.h"
#include "ui/widgetbuilders.h"
#include "enginehost.h"
#include "widgetfixture.h"

void FillGalleryLayouts(LayoutTables* tables);

namespace {

class GalleryScreen : public CBaseControl {
 public:
  explicit GalleryScreen(const LayoutNode* node)
      : CBaseControl(120, {0, 0, 239, 296}, 0, nullptr, node) {}
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override { return LoadChildren(); }
};

void InstallGalleryBitmaps() {
  wtest::InstallBitmaps({{600, 230, 30, PegRgb(20, 60, 140)},  // title band
                         {601, 110, 20, PegRgb(230, 230, 230)},
                         {602, 110, 20, PegRgb(120, 170, 240)},
                         {603, 51, 41, PegRgb(40, 150, 60)},
                         {604, 51, 41, PegRgb(20, 90, 30)},
                         {605, 32, 32, PegRgb(220, 40, 40)},
                         {606, 32, 32, PegRgb(240, 200, 40)},
                         {607, 240, 147, PegRgb(90, 90, 110)},
                         {608, 240, 147, PegRgb(60, 60, 80)},
                         {610, 25, 38, PegRgb(0, 120, 200)},
                         {611, 25, 38, PegRgb(0, 60, 120)},
                         {612, 24, 38, PegRgb(0, 120, 200)},
                         {613, 24, 38, PegRgb(0, 60, 120)},
                         {614, 32, 25, PegRgb(250, 180, 0)},
                         {615, 240, 257, PegRgb(30, 50, 90)},
                         {15, 14, 14, PegRgb(0, 160, 0)},
                         {16, 14, 14, PegRgb(200, 200, 200)}});
}

const LayoutNode* GalleryNode(const LayoutTables& t) {
  for (const LayoutScreenEntry& e : t.screens)
    if (e.id == 120) return e.descriptor->controls;
  return nullptr;
}

TEST(Gallery, CompiledTagTableMatchesTheLoaders) {
  LayoutTables t;
  FillGalleryLayouts(&t);
  std::vector<LayoutTagEntry> loader = LayoutLoader::BodyLengths();
  ASSERT_EQ(t.tags.size(), loader.size());
  for (const LayoutTagEntry& e : loader) {
    SCOPED_TRACE(e.tag);
    const auto it = std::find_if(t.tags.begin(), t.tags.end(),
                                 [&](const LayoutTagEntry& k) { return k.tag == e.tag; });
    ASSERT_NE(it, t.tags.end());
    EXPECT_EQ(it->bodyLength, e.bodyLength);
  }
}

TEST(Gallery, EveryWidgetBuildsAndAnswersScriptedPenAndKeys) {
  RegisterWidgetBuilders();
  PegResetResources();
  InstallGalleryBitmaps();
  wtest::InstallStrings();
  LayoutTables tables;
  FillGalleryLayouts(&tables);
  LayoutReader reader(&tables, nullptr);

  struct Seen {
    bool built = false;
    std::vector<WORD> missing;
    std::u16string dropdown;
    int drawerPosition = -1;
    int drawerTop = 0;
    bool animationRunning = false;
    int chartCount = 0;
    std::vector<std::u16string> texts;
    // The value widgets' page, built though not shown.
    bool multiLine = false, framed = false, combo = false, progress = false, hiddenBar = false,
         textBox = false, editBox = false;
  } seen;
  static const WORD kIds[] = {30, 31, 40, 50, 60, 61, 62, 63, 64,
                              65, 66, 67, 68, 69, 70, 71, 72, 1003};
  std::vector<WORD> found;
  wtest::EngineHost host;
  GalleryScreen* screen = nullptr;
  const bool started = host.Start(
      [&](PegKit& kit) {
        screen = new GalleryScreen(GalleryNode(tables));
        kit.Presentation().Add(screen);
        seen.built = screen->Initialize();
        // The notebook holds only its shown page: the calendar's now, the
        // other widgets' after the script.
        for (WORD id : kIds)
          if (screen->Find(id, true)) found.push_back(id);
        kit.Presentation().SetCurrentThing(screen->Find(40, true));
        return seen.built;
      },
      [&](PegKit& kit) {
        for (WORD id : kIds)
          if (screen->Find(id, true)) found.push_back(id);
        for (WORD id : kIds)
          if (std::find(found.begin(), found.end(), id) == found.end()) seen.missing.push_back(id);
        if (auto* d = dynamic_cast<CDropDownList*>(screen->Find(60, true)))
          seen.dropdown = reinterpret_cast<const char16_t*>(d->DataGet());
        for (PegThing* c = screen->First(); c; c = c->Next())
          if (auto* p = dynamic_cast<CSlidingPanel*>(c)) {
            seen.drawerPosition = p->Position();
            seen.drawerTop = p->Rect().top;
          }
        if (auto* a = dynamic_cast<CFrameAnimation*>(screen->Find(68, true)))
          seen.animationRunning = a->IsRunning();
        if (auto* c = dynamic_cast<CTimeChart*>(screen->Find(70, true)))
          seen.chartCount = c->Count();
        for (const PegTextRecord& r : kit.Screen().TextJournal()) seen.texts.push_back(r.text);
        auto* nb = dynamic_cast<CNotebook*>(screen->Find(40, true));
        if (PegThing* page = nb ? nb->GetPage(2) : nullptr) {
          seen.multiLine = dynamic_cast<CMultiLineText*>(page->Find(73, true)) != nullptr;
          seen.framed = dynamic_cast<CFramedTextBox*>(page->Find(74, true)) != nullptr;
          auto* combo = dynamic_cast<CPlainComboBox*>(page->Find(75, true));
          seen.combo = combo && combo->Count() == 2;
          seen.textBox = dynamic_cast<CFramedTextBox*>(page->Find(76, true)) != nullptr;
          seen.editBox = dynamic_cast<CEditText*>(page->Find(77, true)) != nullptr;
          for (PegThing* c = page->First(); c; c = c->Next()) {
            seen.progress = seen.progress || dynamic_cast<CSkinProgressBar*>(c);
            seen.hiddenBar = seen.hiddenBar || dynamic_cast<CHiddenHScrollBar*>(c);
          }
        }
      },
      &reader);
  ASSERT_TRUE(started);
  std::string error;
  // Kit y + 23 is the frame buffer's y; the notebook's tabs move its pages
  // 19 pixels down. The calendar page first (the title band's bitmap at
  // the right); then the right key turns the notebook to the widgets, the
  // drop-down opens and takes its second item, and the drawer opens on the
  // virtual clock and shows its second bitmap.
  const std::string script =
      "idle; snap uilayer_screenwidgets_gallery_calendar; expect-pixel 220 38 0x11F1;"
      "key 0x27; idle; snap uilayer_screenwidgets_gallery_widgets;"
      "tap 60 95; idle; snap uilayer_screenwidgets_gallery_dropdown; tap 60 117; idle;"
      "tap 2 310; wait 1000; idle; snap uilayer_screenwidgets_gallery_drawer;"
      "expect-pixel 120 223 0x39EA";
  const bool ok = ce::run_ui_script(script, &error);
  host.Stop();
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(seen.built);
  EXPECT_TRUE(seen.missing.empty()) << "first missing id " << seen.missing.front();
  EXPECT_EQ(seen.dropdown, u"Feet");
  EXPECT_EQ(seen.drawerPosition, 1);
  EXPECT_EQ(seen.drawerTop, 150);
  EXPECT_TRUE(seen.animationRunning);
  EXPECT_EQ(seen.chartCount, 10);
  EXPECT_TRUE(seen.multiLine && seen.framed && seen.combo && seen.progress && seen.hiddenBar &&
              seen.textBox && seen.editBox);
  for (const char16_t* t : {u"Gallery", u"Calendar", u"Su", u"Sa", u"Backlight", u"Depth 12 m",
                            u"GPS", u"12:30", u"Go", u"Feet", u"A", u"X", u"Track log"}) {
    SCOPED_TRACE(std::string(t, t + std::char_traits<char16_t>::length(t)));
    EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), t), seen.texts.end());
  }
}

}  // namespace
