// The control factory on a detached kit screen: records of tag 2 built the
// way the layout loader hands them over, classes joined by the test.
#include "appcontrols/controlfactory.h"

#include <gtest/gtest.h>

#include "ce/bytes.h"
#include "navcommon/messagebox.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "ui/notebook.h"

namespace {

// Counts maker calls, which lets a test tell a refusal before the maker from a failure after it.
int g_made = 0;

// The flag fixes what Initialize returns, so one class serves both the success and the failure
// path of AttachControl.
class TestControl : public CBaseControl {
 public:
  TestControl(const ControlArgs& a, bool fails)
      : CBaseControl(a.id, a.rect, 0, a.map, a.node), m_fails(fails) {}
  bool Initialize() override { return !m_fails; }

 private:
  bool m_fails;
};

MadeControl MakeGood(const ControlArgs& a) {
  ++g_made;
  return {new TestControl(a, false), &InitializeBaseControl};
}
MadeControl MakeFailing(const ControlArgs& a) {
  ++g_made;
  return {new TestControl(a, true), &InitializeBaseControl};
}
MadeControl MakeMap(const ControlArgs& a) {
  ++g_made;
  return {new CMapControlBase(a.id, a.rect, 0, a.map, a.node), &InitializeBaseControl};
}

// Writes the tag, then the body from byte 4. The rest stays zero, so the list handle is 0 and the
// control gets a null node. The default top of 10 gives a bottom of 50.
LayoutRecordBuffer Record(uint16_t classId, uint16_t controlId, SHORT top = 10) {
  LayoutRecordBuffer r{};
  ce::put_le32(r.data(), 2);
  uint8_t* b = r.data() + 4;
  ce::put_le16(b + 0, 0);
  ce::put_le16(b + 2, static_cast<uint16_t>(top));
  ce::put_le16(b + 4, 239);
  ce::put_le16(b + 6, static_cast<uint16_t>(top + 40));
  ce::put_le32(b + 8, (static_cast<uint32_t>(controlId) << 16) | classId);
  return r;
}

// The factory and its class table outlive each test, so joined classes stay joined. Each test
// therefore joins the classes it needs, and a maker that fails gets an id of its own.
struct Factory : ::testing::Test {
  PegKit kit{240, 297};
  CBaseControl* screen = nullptr;
  ControlFactory& factory = *ControlFactory::Instance();
  void SetUp() override {
    PegResetResources();
    screen = new CBaseControl(50, {0, 0, 239, 296}, 0, nullptr, nullptr);
    kit.Presentation().Add(screen);
    g_made = 0;
  }
  // Counts direct children only, not their descendants.
  int Children(const PegThing* under) const {
    int n = 0;
    for (PegThing* c = under->First(); c; c = c->Next()) ++n;
    return n;
  }
};

TEST_F(Factory, UnlistedOrUnbuiltClassesAndNullParentBuildNothing) {
  // With 3100 joined, the null parent below is the only reason left for Create to refuse it.
  ASSERT_TRUE(ControlFactory::JoinClass(3100, &MakeGood));
  EXPECT_FALSE(ControlFactory::JoinClass(3125, &MakeGood));
  EXPECT_FALSE(ControlFactory::JoinClass(3237, &MakeGood));
  // 3102 is listed and no case here joins it; 3103 is not listed.
  for (uint16_t classId : {3125, 3237, 3099, 3240, 3103, 3102}) {
    SCOPED_TRACE(classId);
    EXPECT_FALSE(factory.Create(screen, Record(classId, 1), nullptr));
  }
  EXPECT_FALSE(factory.Create(nullptr, Record(3100, 1), nullptr));
  // Zero shows that every refusal came before a maker ran, so there was no control to clean up.
  EXPECT_EQ(0, g_made);
  EXPECT_EQ(0, Children(screen));
  EXPECT_TRUE(factory.Handles(2));
  EXPECT_FALSE(factory.Handles(17));
}

TEST_F(Factory, ControlIdIsTheHighHalfOfTheClassWord) {
  ASSERT_TRUE(ControlFactory::JoinClass(3100, &MakeGood));
  ASSERT_TRUE(factory.Create(screen, Record(3100, 0x1234), nullptr));
  // A top of 60 differs from the default 10, so the rectangle check below proves that the second
  // id finds the second control.
  ASSERT_TRUE(factory.Create(screen, Record(3100, 0x0077, 60), nullptr));
  PegThing* first = screen->Find(0x1234);
  PegThing* second = screen->Find(0x0077);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  EXPECT_EQ(60, second->Rect().top);
}

TEST_F(Factory, FailedInitializeLeavesNoChild) {
  ASSERT_TRUE(ControlFactory::JoinClass(3101, &MakeFailing));
  EXPECT_FALSE(factory.Create(screen, Record(3101, 9), nullptr));
  // The maker did run, so the failure came from Initialize and the empty screen shows that
  // AttachControl took the child out again.
  EXPECT_EQ(1, g_made);
  EXPECT_EQ(0, Children(screen));
  EXPECT_FALSE(ControlFactory::AttachControl(screen, {nullptr, nullptr}));
}

TEST_F(Factory, MessageBoxClassesBuildTheBoxControl) {
  // No JoinClass is needed: the table starts out with these ten classes. Control ids run from 176
  // to 185.
  for (uint16_t classId = 3176; classId <= 3185; ++classId) {
    SCOPED_TRACE(classId);
    ASSERT_TRUE(factory.Create(screen, Record(classId, classId - 3000), nullptr));
    auto* box = dynamic_cast<CMessageBoxControl*>(screen->Find(classId - 3000));
    ASSERT_NE(nullptr, box);
    // Taken off the screen before the delete, so the screen never holds a destroyed box.
    screen->Remove(box, false);
    delete box;
  }
}

TEST_F(Factory, NotebookTakesPagesInOrderAndWithoutTabsRefuses) {
  ASSERT_TRUE(ControlFactory::JoinClass(3104, &MakeGood));
  // Two tabs: the first two pages pass the check of next page against tab count, and the third
  // fails it.
  auto* book = new CNotebook({0, 0, 239, 296}, 0, 2);
  screen->Add(book);
  EXPECT_TRUE(factory.Create(book, Record(3104, 201), nullptr));
  EXPECT_TRUE(factory.Create(book, Record(3104, 202), nullptr));
  EXPECT_EQ(201, book->GetPage(0)->Id());
  EXPECT_EQ(202, book->GetPage(1)->Id());
  // A third page has no tab: the notebook releases it.
  EXPECT_FALSE(factory.Create(book, Record(3104, 203), nullptr));

  // With no tabs AppendPage itself refuses, and AttachControl deletes the control, so the test has
  // nothing to free.
  auto* bare = new CNotebook({0, 0, 239, 296}, 0, 0);
  screen->Add(bare);
  EXPECT_FALSE(factory.Create(bare, Record(3104, 204), nullptr));
}

// Found when the factory was first built: the current map control kept
// pointing at a map control after it was destroyed.
TEST_F(Factory, CurrentMapControlFollowsTheLastMapAndIsClearedWithIt) {
  ASSERT_TRUE(ControlFactory::JoinClass(kMapControlClass, &MakeMap));
  ASSERT_TRUE(factory.Create(screen, Record(kMapControlClass, 1), nullptr));
  PegThing* first = screen->Find(1);
  EXPECT_EQ(first, CurrentMapControl());
  ASSERT_TRUE(factory.Create(screen, Record(kMapControlClass, 2), nullptr));
  PegThing* second = screen->Find(2);
  EXPECT_EQ(second, CurrentMapControl());
  // The older map goes first on purpose. Its destructor finds that it is not the current one and
  // leaves the pointer on the second.
  screen->Remove(first, false);
  delete first;
  EXPECT_EQ(second, CurrentMapControl());
  screen->Remove(second, false);
  // Now the current map itself is destroyed, and the pointer must become null rather than fall
  // back to an earlier map.
  delete second;
  EXPECT_EQ(nullptr, CurrentMapControl());
}

}  // namespace
