// Tag-17 widget records loaded through the layout loader with the widget
// factory registered: the list controls it makes itself, notebook pages,
// the keyboard classes through a registered maker, unknown classes.
#include <memory>

#include "controlsfixture.h"
#include "ui/listcontrol.h"
#include "ui/notebook.h"
#include "ui/scrolllist.h"
#include "ui/virtuallist.h"
#include "ui/widgetfactory.h"

namespace {

// Writes widget records byte by byte, loads them through the real layout loader and checks what
// the factory put under the owner. Widget appends a record, List gives the number of the finished
// list, and Load runs it with the fixture's reader. Keyboards come from RecordKeyboard, which
// notes its arguments in g_keyboards for the test to compare. The factory is one shared object, so
// TearDown has to undo the maker a test registered.
struct KeyboardCall {
  PegRect rect;
  WORD id;
  int kind, flag, param;
};
std::vector<KeyboardCall> g_keyboards;

// Gives back a plain window carrying the requested id, so the test can find it under the screen as
// it would a real keyboard.
PegThing* RecordKeyboard(const PegRect& r, WORD id, int kind, int flag, uint8_t param) {
  g_keyboards.push_back({r, id, kind, flag, param});
  auto* w = new PegWindow(r);
  w->SetId(id);
  return w;
}

struct Factory : ctest::KitFixture {
  ctest::LayoutWriter layout;
  std::unique_ptr<LayoutReader> reader;
  void SetUp() override {
    ctest::KitFixture::SetUp();
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    g_keyboards.clear();
  }
  // The maker is cleared because the factory outlives the test. The engine lets go of the reader
  // before the fixture frees it, and is then destroyed so that the next SetUp registers the
  // factory with a new one.
  void TearDown() override {
    WidgetFactory::Instance().SetKeyboardMaker(nullptr);
    CGuiEngine::Instance()->SetLayoutReader(nullptr);
    CGuiEngine::Destroy();
  }
  // Fills the same offsets WidgetRecord::Read decodes: the rectangle at 0, the class at 8, the id
  // at 10 and the parameter at 12.
  void Widget(int classId, WORD id, int16_t param, int top = 40) {
    uint8_t* b = layout.Record(WidgetFactory::kTag);
    ctest::LayoutWriter::Rect(b, 10, top, 229, top + 99);
    ce::put_le16(b + 8, static_cast<uint16_t>(classId));
    ce::put_le16(b + 10, id);
    ce::put_le16(b + 12, static_cast<uint16_t>(param));
  }
  bool Load(PegThing* owner, uint32_t list) {
    // Kept in a member because the engine is given a bare pointer that stays set after Load
    // returns.
    reader = std::make_unique<LayoutReader>(&layout.tables, nullptr);
    CGuiEngine::Instance()->SetLayoutReader(reader.get());
    LayoutLoader loader(owner);
    return loader.Load(layout.Node(list), nullptr);
  }
};

TEST_F(Factory, ListClassesAreBuiltInitialisedAndShown) {
  Widget(47, 81, 3);
  Widget(50, 82, 0, 150);
  ASSERT_TRUE(Load(screen, layout.List()));
  auto* list = dynamic_cast<CListControl*>(screen->Find(81, false));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->WidgetClass(), 47);
  EXPECT_EQ(list->Param(), 3);
  ASSERT_NE(list->InnerList(), nullptr);
  auto* vlist = dynamic_cast<CVirtualListControl*>(screen->Find(82, false));
  ASSERT_NE(vlist, nullptr);
  ASSERT_NE(vlist->InnerList(), nullptr);
  EXPECT_EQ(WidgetFactory::Instance().Parent(), screen);

  list->AddRow(ctest::W(u"Made by the factory"), nullptr, kPegStyleEnabled | kPegTextLeft, true, 0,
               0, 0, 0);
  Run();
  const auto texts = Redrawn();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Made by the factory"), texts.end());
}

TEST_F(Factory, UnderANotebookAListIsTheNextPage) {
  auto* nb = new CNotebook({0, 0, 239, 296}, kPegStyleEnabled, 2);
  screen->Add(nb);
  Widget(47, 91, 0);
  Widget(47, 92, 0);
  Widget(47, 93, 0);  // past the two tabs: released, not set up
  const uint32_t pages = layout.List();
  // One refused record makes the whole load report false, yet the two pages placed before it stay.
  EXPECT_FALSE(Load(nb, pages));
  ASSERT_NE(nb->GetPage(0), nullptr);
  EXPECT_EQ(nb->GetPage(0)->Id(), 91);
  ASSERT_NE(nb->GetPage(1), nullptr);
  EXPECT_EQ(nb->GetPage(1)->Id(), 92);
  // An inner list shows that the last page to fit was initialised as well as placed.
  EXPECT_NE(static_cast<CListControl*>(nb->GetPage(1))->InnerList(), nullptr);

  // Without tabs nothing is placed and the factory says so.
  auto* bare = new CNotebook({0, 0, 239, 296}, kPegStyleEnabled, 0);
  screen->Add(bare);
  Widget(47, 94, 0);
  EXPECT_FALSE(Load(bare, layout.List()));
  // With no children at all there is nothing to search, and the expression gives null without
  // calling Find.
  EXPECT_EQ(bare->First() ? bare->Find(94) : nullptr, nullptr);
}

TEST_F(Factory, KeyboardClassesGoToTheRegisteredMakerWithTheParameterLowByte) {
  struct Case {
    int classId;
    int16_t param;
    bool withMaker, built;
    int kind, passed;
  };
  // Only the parameter's low byte is passed on: 0x0105 gives 5 and 0x0203 gives 3. Class 12 asks
  // for kind 1 and class 48 for kind 5.
  const Case cases[] = {
      {12, 0x0105, true, true, 1, 5},   {48, 0x0203, true, true, 5, 3},
      {12, 0x0105, false, false, 0, 0},                              // no keyboard subsystem yet
      {99, 0, true, false, 0, 0},       {11, 0, true, false, 0, 0},  // no class-11 maker registered
  };
  for (const Case& c : cases) {
    g_keyboards.clear();
    WidgetFactory::Instance().SetKeyboardMaker(c.withMaker ? RecordKeyboard : nullptr);
    Widget(c.classId, 70, c.param);
    EXPECT_EQ(Load(screen, layout.List()), c.built) << c.classId;
    if (!c.built) {
      // Classes 99 and 11 fail although a keyboard maker is registered, so this also proves it was
      // not called for them.
      EXPECT_TRUE(g_keyboards.empty());
      continue;
    }
    ASSERT_EQ(g_keyboards.size(), 1u);
    EXPECT_EQ(g_keyboards[0].kind, c.kind);
    EXPECT_EQ(g_keyboards[0].flag, 1);
    EXPECT_EQ(g_keyboards[0].param, c.passed);
    EXPECT_EQ(g_keyboards[0].id, 70);
    EXPECT_EQ(g_keyboards[0].rect, (PegRect{10, 40, 229, 139}));
    PegThing* kb = screen->Find(70, false);
    ASSERT_NE(kb, nullptr);
    // Taken out before the delete, and before the next case uses id 70 again; otherwise Find could
    // return the old window.
    screen->Remove(kb);
    delete kb;
  }
  // Class 47 is built by the factory itself and has no maker slot.
  EXPECT_FALSE(WidgetFactory::Instance().SetClassMaker(47, nullptr));
  // The null parent is turned away before the record is read, so an empty buffer will do here.
  EXPECT_FALSE(WidgetFactory::Instance().Create(nullptr, LayoutRecordBuffer{}, nullptr));
  EXPECT_FALSE(WidgetFactory::Instance().Handles(2));
}

}  // namespace
