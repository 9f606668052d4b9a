// The drag panel under the pen: its extent from the children added, drags
// that stop at either end, and a panel without children.
#include "ui/dragpanel.h"

#include <vector>

#include "controlsfixture.h"

namespace {

struct DragPanelTest : ctest::KitFixture {
  CDragPanel* panel = nullptr;
  std::vector<PegThing*> rows;
  // Five rows of 30 pixels, 40 apart, in the panel's left half: the
  // right half is the panel's own, where a drag starts.
  void Make(int count) {
    panel = new CDragPanel({10, 40, 129, 139});
    for (int i = 0; i < count; ++i) {
      const SHORT top = static_cast<SHORT>(40 + 40 * i);
      rows.push_back(
          new PegThing({10, top, 69, static_cast<SHORT>(top + 29)}, WORD(i + 1), kPegStyleEnabled));
      panel->AddToEnd(rows.back(), false);
    }
    screen->Add(panel);
    Run();
  }
};

TEST_F(DragPanelTest, ADragStopsWithTheLastRowAtTheBottomAndTheFirstBackAtTheTop) {
  Make(5);
  EXPECT_EQ(panel->Extent(), 229 - 139);
  // The first move of the pen starts the drag; the rest move the rows.
  Drag(100, 130, -80);
  EXPECT_EQ(panel->Offset(), -76);
  EXPECT_EQ(rows[0]->Rect().top, 40 - 76);
  Drag(100, 130, -60);  // past the bottom
  EXPECT_EQ(panel->Offset(), -90);
  EXPECT_EQ(rows[4]->Rect().bottom, panel->Rect().bottom);
  ASSERT_NE(panel->ScrollBar(), nullptr);
  Drag(100, 45, 90);
  Drag(100, 45, 40);  // past the top
  EXPECT_EQ(panel->Offset(), 0);
  EXPECT_EQ(rows[0]->Rect().top, 40);
  EXPECT_EQ(rows[4]->Rect().bottom, 229);
  // Brought into view: only as far as the panel's own edge.
  panel->ScrollIntoView(rows[3]->Rect());
  EXPECT_EQ(rows[3]->Rect().bottom, panel->Rect().bottom);
  panel->ScrollIntoView(rows[0]->Rect());
  EXPECT_EQ(rows[0]->Rect().top, panel->Rect().top);
}

TEST_F(DragPanelTest, WithoutChildrenNothingScrolls) {
  Make(0);
  EXPECT_EQ(panel->Extent(), 0);
  Drag(100, 130, -50);
  panel->ScrollBy(-20);
  EXPECT_EQ(panel->Offset(), 0);
  EXPECT_EQ(panel->ScrollBar(), nullptr);
}

}  // namespace
