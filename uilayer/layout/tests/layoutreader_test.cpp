#include "ui/layoutreader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ce/bytes.h"

namespace {

// Screen 23 (the root): a list control (tag 3) holding two labels (tag 16),
// then a factory record (tag 2) naming sub-layout 60 by handle. Screen 95 is
// in the table twice; screen 40 has no records; 50 has a record of an
// unknown tag.
struct Fixture {
  uint8_t listBody[40] = {};
  uint8_t label1[20] = {1};
  uint8_t label2[20] = {2};
  uint8_t factory[24] = {};
  uint8_t subBody[20] = {9};
  uint8_t oddBody[8] = {};
  LayoutRecord rList{3, listBody}, rLabel1{16, label1}, rLabel2{16, label2}, rFactory{2, factory},
      rSub{16, subBody}, rOdd{99, oddBody};
  LayoutNode nLabel2{&rLabel2, nullptr}, nLabel1{&rLabel1, &nLabel2};
  LayoutNode nFactory{&rFactory, nullptr}, nList{&rList, &nFactory};
  LayoutNode nSub{&rSub, nullptr}, nOdd{&rOdd, nullptr};
  LayoutFrame f23{0, 0, 240, 297, 0, {}, 435, 0, 0}, f95{0, 20, 239, 296, 1, {}, 0, 1, 0};
  ScreenDescriptor d23{23, &nList, nullptr, &f23}, d60{60, &nSub, nullptr, nullptr},
      d95{95, &nSub, nullptr, &f95}, d40{40, nullptr, nullptr, nullptr},
      d50{50, &nOdd, nullptr, nullptr};
  LayoutTables tables;

  Fixture() {
    ce::put_le32(listBody + 0, 2);  // child list handle
    ce::put_le32(factory + 16, 1);  // fifth word: sub-layout handle
    tables.screens = {{95, &d95}, {60, &d60}, {23, &d23}, {95, &d95}, {40, &d40}, {50, &d50}};
    tables.tags = {{16, 20}, {3, 40}, {2, 24}, {17, 24}, {4, 1580}};
    tables.descriptors = {&d60};
    tables.lists = {&nList, &nLabel1};
  }
};

TEST(LayoutReader, SelectsScreensAndWalksNestedLists) {
  Fixture fx;
  LayoutReader r(&fx.tables, &fx.d23);
  ASSERT_TRUE(r.SelectScreen(23));
  uint32_t tag = 0;
  const uint8_t* body = nullptr;
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  EXPECT_EQ(tag, 3u);
  uint8_t rec[4 + 40] = {};
  ce::put_le32(rec, 3);
  ASSERT_TRUE(r.ReadBody(rec, sizeof rec));
  // Into the list control's children, and back out.
  r.EnterList(r.List(ce::get_le32(rec + 4)));
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  EXPECT_EQ(body[0], 1);
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  EXPECT_EQ(body[0], 2);
  EXPECT_FALSE(r.NextRecord(&tag, &body));  // end of the nested list
  EXPECT_FALSE(r.NextRecord(&tag, &body));
  r.LeaveList();
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  EXPECT_EQ(tag, 2u);

  // The factory record pushes its sub-layout; selecting then starts there.
  uint8_t frec[4 + 24] = {};
  ce::put_le32(frec, 2);
  ASSERT_TRUE(r.ReadBody(frec, sizeof frec));
  EXPECT_EQ(r.Current(), &fx.d60);
  ASSERT_TRUE(r.SelectScreen(60));
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  EXPECT_EQ(body[0], 9);
  r.PopScreen();
  EXPECT_EQ(r.Current(), &fx.d23);
  EXPECT_FALSE(r.NextRecord(&tag, &body));
}

TEST(LayoutReader, MissingScreensTagsAndFrames) {
  Fixture fx;
  LayoutReader r(&fx.tables, &fx.d23);
  uint32_t tag = 0;
  const uint8_t* body = nullptr;
  // Id 95 is found whichever entry the search meets.
  ASSERT_TRUE(r.SelectScreen(95));
  EXPECT_EQ(r.Current(), &fx.d95);
  EXPECT_FALSE(r.SelectScreen(7));  // not in the table: no current list
  EXPECT_FALSE(r.NextRecord(&tag, &body));
  EXPECT_FALSE(r.SelectScreen(40));  // no records

  // An unknown tag copies nothing.
  ASSERT_TRUE(r.SelectScreen(50));
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  uint8_t rec[64];
  std::memset(rec, 0xEE, sizeof rec);
  ce::put_le32(rec, 99);
  EXPECT_FALSE(r.ReadBody(rec, sizeof rec));
  EXPECT_EQ(rec[4], 0xEE);
  // A buffer smaller than the body is refused rather than overrun.
  ce::put_le32(rec, 4);
  EXPECT_FALSE(r.ReadBody(rec, sizeof rec));

  LayoutFrame f{};
  ASSERT_TRUE(r.GetScreenFrame(23, &f));
  EXPECT_EQ(f.bottom, 297);
  EXPECT_EQ(f.background, 435);
  ASSERT_TRUE(r.FindScreenFrame(95, &f));
  EXPECT_EQ(f.top, 20);
  EXPECT_FALSE(r.FindScreenFrame(60, &f));  // no frame
  EXPECT_FALSE(r.GetScreenFrame(7, &f));

  // Leaving with nothing entered clears the current descriptor; the next
  // selection starts from the root again.
  r.LeaveList();
  EXPECT_EQ(r.Current(), nullptr);
  ASSERT_TRUE(r.SelectScreen(23));
  EXPECT_EQ(r.Current(), &fx.d23);
  EXPECT_EQ(r.List(0), nullptr);
  EXPECT_EQ(r.Descriptor(5), nullptr);
}

TEST(LayoutReader, NotebookPageRemoval) {
  uint8_t body[20 + 3 * 40] = {};
  body[16] = 3;
  for (int p = 0; p < 3; ++p) body[20 + 40 * p] = static_cast<uint8_t>(p + 1);
  LayoutRecord rec{36, body};
  LayoutNode node{&rec, nullptr};
  ASSERT_TRUE(RemoveNotebookPage(0, &node, body));
  EXPECT_EQ(body[16], 2);
  EXPECT_EQ(body[20], 2);
  EXPECT_EQ(body[60], 3);
  EXPECT_FALSE(RemoveNotebookPage(2, &node, body));
  LayoutRecord other{16, body};
  LayoutNode otherNode{&other, nullptr};
  EXPECT_FALSE(RemoveNotebookPage(0, &otherNode, body));
}

// A screen's notebook is found under its control record and loses a page
// in place, where its bytes are the tables' own; bytes outside the pools
// and screens without a notebook are left alone.
TEST(LayoutReader, AScreensNotebookLosesAPageInItsWritablePool) {
  uint8_t pool[24 + 20 + 3 * 40] = {};
  uint8_t* control = pool;        // tag 2: its child list at 16
  uint8_t* notebook = pool + 24;  // tag 36
  ce::put_le32(control + 16, 1);
  notebook[16] = 3;
  for (int p = 0; p < 3; ++p) notebook[20 + 40 * p] = static_cast<uint8_t>('A' + p);
  LayoutRecord records[] = {{2, control}, {36, notebook}};
  LayoutNode inner{&records[1], nullptr};
  LayoutNode outer{&records[0], nullptr};
  ScreenDescriptor screen{106, &outer, nullptr, nullptr};
  uint8_t other[20 + 2 * 40] = {};
  other[16] = 2;
  LayoutRecord fixedRecord{36, other};
  LayoutNode fixedNode{&fixedRecord, nullptr};
  ScreenDescriptor fixedScreen{108, &fixedNode, nullptr, nullptr};
  ScreenDescriptor bare{23, nullptr, nullptr, nullptr};
  LayoutTables tables;
  tables.screens = {{106, &screen}, {108, &fixedScreen}, {23, &bare}};
  tables.lists = {&inner};
  tables.writable = {{pool, sizeof pool}};

  EXPECT_EQ(FindScreenNotebook(tables, 106), &inner);
  ASSERT_TRUE(RemoveScreenNotebookPage(tables, 106, 1));
  EXPECT_EQ(notebook[16], 2);
  EXPECT_EQ(notebook[20], 'A');
  EXPECT_EQ(notebook[60], 'C');
  EXPECT_FALSE(RemoveScreenNotebookPage(tables, 106, 2)) << "past the pages left";
  EXPECT_FALSE(RemoveScreenNotebookPage(tables, 108, 0)) << "not in a pool";
  EXPECT_EQ(other[16], 2);
  EXPECT_FALSE(RemoveScreenNotebookPage(tables, 23, 0));
  EXPECT_FALSE(RemoveScreenNotebookPage(tables, 7, 0));
}

}  // namespace
