// The text line linked into a control's layout record list, text items
// added to list rows and drawn on the kit's screen, and a list child
// restyled with its items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "ui/listrow.h"

namespace {

// Init is checked from three sides: the node the parent's handle now leads to, the fields of the
// record body, and that body's raw bytes at fixed offsets.
TEST(GuiTextLine, HeadsTheParentsChildListWithTheParentsRectangle) {
  // A control record (tag 2) whose children are one record already.
  uint8_t parent[24] = {};
  ce::put_le16(parent + 0, 10);
  ce::put_le16(parent + 2, 40);
  ce::put_le16(parent + 4, 229);
  ce::put_le16(parent + 6, 200);
  static const uint8_t other[20] = {};
  static const LayoutRecord otherRecord{0, other};
  static const LayoutNode otherNode{&otherRecord, nullptr};
  LayoutTables tables;
  tables.lists.push_back(&otherNode);
  // Offset 16 holds the child list handle, which is an index into tables.lists plus one, so 1
  // means lists[0] and 0 means no children.
  ce::put_le32(parent + 16, 1);

  // The tables keep a pointer to the node inside the line, not a copy, so the line has to stay
  // alive and in place as long as the tables are used.
  static GuiTextLine line;
  line.Init(&tables, parent, 77, "Satellites in view and their signal", 0, 20, 0x40);
  // Init appended its node as lists[1] and changed the parent's handle from 1 to 2. Entries
  // already in the table keep their index, so handles stored elsewhere still lead to the same
  // nodes.
  const uint32_t handle = ce::get_le32(parent + 16);
  ASSERT_EQ(handle, 2u);
  ASSERT_EQ(tables.lists.size(), 2u);
  const LayoutNode* head = tables.lists[handle - 1];
  EXPECT_EQ(head, line.Node());
  EXPECT_EQ(head->record->tag, kLayoutTagTextPrompt);
  EXPECT_EQ(head->next, &otherNode);
  const TextPromptRecord& b = line.Body();
  EXPECT_EQ(head->record->body, reinterpret_cast<const uint8_t*>(&b));
  EXPECT_EQ(b.left, 10);
  EXPECT_EQ(b.top, 40);
  EXPECT_EQ(b.right, 229);
  // The bottom comes from the height argument, not from the parent's 200: top 40 + height 20 = 60.
  EXPECT_EQ(b.bottom, 60);
  // The source text has 35 characters and the record keeps the first 29, the last of them the
  // blank after "their".
  EXPECT_EQ(std::string(b.text), std::string("Satellites in view and their ").substr(0, 29));
  EXPECT_EQ(b.id, 77);
  EXPECT_EQ(b.style, 0x40u);
  EXPECT_EQ(b.colours[0], 15u);
  EXPECT_EQ(b.colours[1], 15u);
  EXPECT_EQ(b.colours[2], 0u);
  EXPECT_EQ(b.colours[3], 0u);
  EXPECT_EQ(b.font, 32);
  // The record's bytes as the layout reader and builders read them.
  const auto* raw = reinterpret_cast<const uint8_t*>(&b);
  // Readers go by byte offset, so moving or resizing a member of TextPromptRecord breaks them even
  // where the named fields above still compare equal.
  EXPECT_EQ(static_cast<int16_t>(ce::get_le16(raw + 38)), 77);
  EXPECT_EQ(ce::get_le32(raw + 48), 15u);
  EXPECT_EQ(static_cast<int16_t>(ce::get_le16(raw + 64)), 32);

  // A parent without children: the line alone.
  uint8_t empty[24] = {};
  static GuiTextLine alone;
  alone.Init(&tables, empty, 5, "Title", 812, 16, 0);
  // The handle was 0, so there is no former head to link behind the new node and its next stays
  // null.
  EXPECT_EQ(tables.lists[ce::get_le32(empty + 16) - 1]->next, nullptr);
  EXPECT_EQ(alone.Body().textId, 812u);
}

// Gives each test bitmap id 40, a bar 200 pixels wide and 24 high in one colour, and the string
// ids 600 and 601. The kit is a member, so it exists before SetUp resets and fills the resources.
class ListRowItems : public ::testing::Test {
 protected:
  void SetUp() override {
    PegResetResources();
    // Static because the bitmap refers to these pixels by pointer and drawing happens after SetUp
    // has returned; the bitmap and the tables below are static for the same reason.
    static std::vector<WORD> pixels(200 * 24, PegRgb(0, 0, 160));
    static const PegBitmap bar{0, 16, 200, 24, 0, 0, reinterpret_cast<const BYTE*>(pixels.data())};
    static const PegBitmapEntry entries[] = {{&bar, 40, 0}, {nullptr, 0, 0}};
    PegResourceRecord rec;
    rec.bitmaps = entries;
    PegInstallResources(rec);
    static const PegStringEntry texts[] = {{600, u"Track Log"}, {601, u"Routes"}};
    PegAddStringTable(texts, 2);
  }
  PegKit kit{240, 297};
};

TEST_F(ListRowItems, ItemsTakeTheBitmapsHeightWithTheirTextCentred) {
  PegWindow row({20, 30, 219, 120});
  // The items get consecutive ids from 300, one for each string id; 40 is the bitmap, 5 the
  // selected colour and 1234 the user value.
  const uint16_t ids[] = {600, 601};
  ASSERT_TRUE(ListRow::AddTextItemsById(&row, ids, 2, 300, 40, 5, 1234, 0));
  std::vector<CListRowItem*> items;
  // The order of the children is not part of the contract, so the ids are sorted before they are
  // compared. A child of another class turns into null here and fails the check that follows.
  for (PegThing* c = row.First(); c != nullptr; c = c->Next())
    items.push_back(dynamic_cast<CListRowItem*>(c));
  ASSERT_EQ(items.size(), 2u);
  for (CListRowItem* item : items) ASSERT_NE(item, nullptr);
  std::vector<uint16_t> got;
  for (CListRowItem* item : items) got.push_back(item->Id());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<uint16_t>{300, 301}));
  for (CListRowItem* item : items) {
    EXPECT_EQ(item->Rect().left, 20);
    EXPECT_EQ(item->Rect().right, 219);
    // Both items start at the row's top and lie over each other; they are not stacked. Their
    // height is the bitmap's 24, although the row is 91 pixels high.
    EXPECT_EQ(item->Rect().top, 30);
    EXPECT_EQ(item->Rect().Height(), 24);
    EXPECT_EQ(item->Bitmap(0), 40);
    EXPECT_EQ(item->GetColour(kPegColourSelected), 5);
    EXPECT_EQ(item->GetColour(kPegColourText), 0);
    EXPECT_EQ(item->UserValue(), 1234u);
  }
  // Drawn: the texts of the string table over the bar.
  kit.Screen().ClearJournal();
  kit.Presentation().Add(&row);
  kit.Presentation().DrawPending();
  // One pixel right of and below the items' corner at (20, 30), a spot the centred texts leave
  // free.
  EXPECT_EQ(kit.Screen().GetPixel(21, 31), PegRgb(0, 0, 160));  // the bar under the texts
  std::vector<std::u16string> drawn;
  for (const PegTextRecord& r : kit.Screen().TextJournal()) drawn.push_back(r.text);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), u"Track Log"), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), u"Routes"), drawn.end());
  // The row lives on the stack, so it must leave the presentation before the test returns, or the
  // kit would be left with a pointer to a dead window.
  kit.Presentation().Remove(&row, false);

  // Without a bitmap the item has no height; without a row nothing is made.
  // A prompt row gives its font.
  PegPrompt bare({0, 0, 99, 20}, static_cast<const WCHAR*>(u""), 8, kPegFrameNone, 3);
  ASSERT_TRUE(ListRow::AddTextItem(&bare, u"x", 1, 0, 0, 0, 0));
  EXPECT_EQ(bare.First()->Rect().Height(), 0);
  EXPECT_EQ(static_cast<CListRowItem*>(bare.First())->FontId(), 3);
  const WCHAR* texts[] = {u"a", u"b"};
  EXPECT_FALSE(ListRow::AddTextItems(nullptr, texts, 2, 1, 40, 0, 0, 0));
}

TEST_F(ListRowItems, ListStyleAllRestylesTheChildAndItsItems) {
  PegWindow list({0, 0, 239, 200});
  auto* child = new PegWindow({0, 0, 239, 100});
  child->SetId(12);
  list.Add(child, false);
  // The items start with a high style bit so that the check below can tell replacing a style from
  // adding bits to it: 33 alone must remain.
  ASSERT_TRUE(ListRow::AddTextItem(child, u"one", 1, 40, 0, 0, 0x80000000u));
  ASSERT_TRUE(ListRow::AddTextItem(child, u"two", 2, 40, 0, 0, 0x80000000u));
  EXPECT_EQ(ListStyleAll(&list, 12, false), child);
  EXPECT_EQ(child->Style(), 33u);
  for (PegThing* item = child->First(); item != nullptr; item = item->Next())
    EXPECT_EQ(item->Style(), 33u);
  // An id that no child has gives null, so callers have to test the result before using it.
  EXPECT_EQ(ListStyleAll(&list, 13, false), nullptr);
}

}  // namespace
