// The shell's layout provider over its own screen tables and over small
// tables of the test: seeking screens, frames, reading records by the
// buffer's tag, one level of entered lists and saved descriptors.
#include "shell/layoutprovider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ce/bytes.h"

namespace {

struct Frame {
  int16_t l, t, r, b;
};

Frame FrameOf(CShellLayoutProvider& p, int16_t id, bool* found) {
  LayoutFrame f{};
  *found = p.GetScreenFrame(id, &f);
  return {f.left, f.top, f.right, f.bottom};
}

// A fresh provider over the shell's tables (the shared one keeps state).
CShellLayoutProvider Fresh() {
  static LayoutTables* tables = [] {
    auto* t = new LayoutTables;
    FillShellLayouts(t);
    return t;
  }();
  return CShellLayoutProvider(tables);
}

TEST(ShellLayoutProvider, ScreenFramesAndApplicationControls) {
  CShellLayoutProvider p = Fresh();
  struct Case {
    int16_t screen;
    Frame frame;
    bool caption;
    uint16_t cls, id;
    Frame control;
  } cases[] = {
      {16, {0, 0, 239, 319}, true, 5, 225, {0, 25, 239, 319}},
      {65, {0, 0, 239, 319}, false, 56, 638, {0, 0, 239, 319}},
      {58, {0, 0, 240, 320}, true, 49, 553, {0, 0, 239, 319}},
      {54, {0, 0, 240, 320}, false, 45, 496, {0, 0, 239, 319}},
      {49, {0, 0, 239, 319}, false, 40, 233, {0, 0, 239, 319}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    bool found = false;
    const Frame f = FrameOf(p, c.screen, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ((std::vector<int>{f.l, f.t, f.r, f.b}),
              (std::vector<int>{c.frame.l, c.frame.t, c.frame.r, c.frame.b}));
    ASSERT_TRUE(p.SelectScreen(c.screen));
    uint32_t tag = 0;
    ASSERT_TRUE(p.NextRecord(&tag, nullptr));
    if (c.caption) {
      EXPECT_EQ(tag, 39u);
      ASSERT_TRUE(p.NextRecord(&tag, nullptr));
    }
    EXPECT_EQ(tag, 2u);
    uint8_t record[4 + 24] = {};
    ce::put_le32(record, 2);
    ASSERT_TRUE(p.ReadBody(record, sizeof record));
    EXPECT_EQ(ce::get_le16(record + 4 + 8), c.cls);
    EXPECT_EQ(ce::get_le16(record + 4 + 10), c.id);
    EXPECT_EQ(static_cast<int16_t>(ce::get_le16(record + 4 + 2)), c.control.t);
    EXPECT_FALSE(p.NextRecord(&tag, nullptr));  // the screen's list ends
  }
  // The video test's caption has its text and no close button.
  ASSERT_TRUE(p.SelectScreen(58));
  ASSERT_TRUE(p.NextRecord(nullptr, nullptr));
  uint8_t caption[4 + 40] = {};
  ce::put_le32(caption, 39);
  ASSERT_TRUE(p.ReadBody(caption, sizeof caption));
  EXPECT_STREQ(reinterpret_cast<const char*>(caption + 4), "Video test");
  EXPECT_EQ(caption[4 + 30], 0);
}

TEST(ShellLayoutProvider, FailedSeekLeavesNoDescriptorUntilAFrameIsFound) {
  CShellLayoutProvider p = Fresh();
  EXPECT_FALSE(p.SelectScreen(54));  // nothing current yet
  bool found = false;
  FrameOf(p, 54, &found);
  ASSERT_TRUE(found);
  EXPECT_TRUE(p.SelectScreen(54));
  EXPECT_TRUE(p.SelectScreen(65));  // another screen, through the table
  EXPECT_FALSE(p.SelectScreen(99));
  EXPECT_EQ(p.CurrentDescriptor(), nullptr);
  EXPECT_FALSE(p.SelectScreen(54));
  FrameOf(p, 99, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(p.CurrentDescriptor(), nullptr);  // unchanged by the miss
  FrameOf(p, 54, &found);
  EXPECT_TRUE(p.SelectScreen(54));
  LayoutFrame f{};
  EXPECT_FALSE(p.FindScreenFrame(54, &f));
}

TEST(ShellLayoutProvider, BufferTagDecidesTheCopyAndUnknownTagsCopyNothing) {
  CShellLayoutProvider p = Fresh();
  uint8_t record[64];
  std::memset(record, 0xEE, sizeof record);
  ce::put_le32(record, 2);
  EXPECT_FALSE(p.ReadBody(record, sizeof record));  // no current entry
  bool found = false;
  FrameOf(p, 65, &found);
  ASSERT_TRUE(p.SelectScreen(65));
  ASSERT_TRUE(p.NextRecord(nullptr, nullptr));
  ce::put_le32(record, 5);
  EXPECT_FALSE(p.ReadBody(record, sizeof record));
  EXPECT_EQ(record[4], 0xEE);
  // Tag 25's 16 bytes from the tag-2 record: its rectangle and class.
  ce::put_le32(record, 25);
  ASSERT_TRUE(p.ReadBody(record, sizeof record));
  EXPECT_EQ(ce::get_le16(record + 4 + 8), 56);
  EXPECT_EQ(record[4 + 16], 0xEE);
  // A buffer too small for the tag's record.
  ce::put_le32(record, 2);
  EXPECT_FALSE(p.ReadBody(record, 4 + 23));
}

// Two lists of the test: A (tags 0, 0, 0) and B (tag 3); screen 7 with a
// record naming screen 8's descriptor.
struct Lists {
  uint8_t bodyA[3][20] = {{1}, {2}, {3}};
  uint8_t bodyB[40] = {9};
  uint8_t body2[24] = {};
  LayoutRecord a[3] = {{0, bodyA[0]}, {0, bodyA[1]}, {0, bodyA[2]}};
  LayoutRecord b{3, bodyB};
  LayoutRecord r2{2, body2};
  LayoutNode nodesA[3] = {{&a[0], &nodesA[1]}, {&a[1], &nodesA[2]}, {&a[2], nullptr}};
  LayoutNode nodeB{&b, nullptr};
  LayoutNode node2{&r2, nullptr};
  LayoutFrame frame7{0, 0, 9, 9, 1, {}, 0, 0, 0};
  LayoutFrame frame8{0, 0, 8, 8, 1, {}, 0, 0, 0};
  ScreenDescriptor d8{8, &nodeB, nullptr, &frame8};
  ScreenDescriptor d7{7, nodesA, nullptr, &frame7};
  ScreenDescriptor d9{9, &node2, nullptr, &frame7};
  LayoutTables tables;
  Lists() {
    tables.screens = {{7, &d7}, {9, &d9}};
    tables.tags = {{0, 20}, {2, 24}, {3, 40}};
    tables.descriptors = {&d8};
    ce::put_le32(body2 + 20, 1);  // names descriptor 1 (screen 8)
  }
};

TEST(ShellLayoutProvider, EnteredListReturnsToTheNodeAfterTheLastRead) {
  Lists l;
  CShellLayoutProvider p(&l.tables);
  p.LeaveList();  // nothing saved: nothing moves
  EXPECT_EQ(p.Position(), nullptr);
  LayoutFrame f{};
  ASSERT_TRUE(p.GetScreenFrame(7, &f));
  ASSERT_TRUE(p.SelectScreen(7));
  const uint8_t* body = nullptr;
  ASSERT_TRUE(p.NextRecord(nullptr, &body));
  EXPECT_EQ(body[0], 1);
  p.EnterList(&l.nodeB);
  uint32_t tag = 0;
  ASSERT_TRUE(p.NextRecord(&tag, &body));
  EXPECT_EQ(tag, 3u);
  EXPECT_FALSE(p.NextRecord(&tag, &body));
  p.LeaveList();
  ASSERT_TRUE(p.NextRecord(&tag, &body));
  EXPECT_EQ(body[0], 2);
}

TEST(ShellLayoutProvider, RecordNamingADescriptorMakesItCurrentUntilRestored) {
  Lists l;
  CShellLayoutProvider p(&l.tables);
  LayoutFrame f{};
  ASSERT_TRUE(p.GetScreenFrame(9, &f));
  ASSERT_TRUE(p.SelectScreen(9));
  ASSERT_TRUE(p.NextRecord(nullptr, nullptr));
  uint8_t record[4 + 24] = {};
  ce::put_le32(record, 2);
  ASSERT_TRUE(p.ReadBody(record, sizeof record));
  ASSERT_EQ(p.CurrentDescriptor(), &l.d8);
  ASSERT_TRUE(p.GetScreenFrame(8, &f));
  EXPECT_EQ(f.right, 8);
  p.PopScreen();
  EXPECT_EQ(p.CurrentDescriptor(), &l.d9);
  p.PopScreen();  // once only
  EXPECT_EQ(p.CurrentDescriptor(), &l.d9);
  // The additional chain is searched before the table.
  ScreenDescriptor extra{7, l.nodesA, nullptr, &l.frame8};
  CShellLayoutProvider q(&l.tables, &extra);
  ASSERT_TRUE(q.GetScreenFrame(7, &f));
  EXPECT_EQ(f.right, 8);
}

}  // namespace

namespace {

// The control id of a child record by its tag; -1 for a tag no screen uses.
int ChildId(uint32_t tag, const uint8_t* body) {
  switch (tag) {
    case 31: return ce::get_le16(body + 38);  // label
    case 4:                                   // button or picture
    case 29: return ce::get_le16(body + 8);   // level bar
    case 38: return ce::get_le16(body + 44);  // text box
    case 2: return ce::get_le16(body + 10);   // an application control
    default: return -1;
  }
}

TEST(ShellLayoutProvider, EveryBuiltScreenHoldsTheControlsItsDescriptionNames) {
  CShellLayoutProvider p = Fresh();
  auto range = [](int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) v.push_back(i);
    return v;
  };
  auto join = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<int> memory =
      join(join({284}, range(286, 300)), join({662, 661, 660, 285}, range(663, 672)));
  const std::vector<int> card =
      join(join({676}, range(678, 692)), join({695, 694, 693, 677}, range(696, 705)));
  // The screens' own descriptions name the controls; where their number
  // differs from the screen table's count (66: 4, 68: 27) every named
  // control is kept. Screen 49's four children are not described.
  const struct {
    int16_t screen;
    std::vector<int> ids;
  } cases[] = {
      {35, {801, 279, 280, 281, 282}},
      {36, {762, 797, 761, 760, 759}},
      {38, {351}},
      {39, {798, 357, 358, 359, 360, 362}},
      {43, {377, 736, 794, 796}},
      {44, memory},
      {67, card},
      {68, join(join({708, 710, 709, 322, 323, 324, 325, 812, 813, 713, 718, 719, 724, 814, 820},
                     range(714, 717)),
                join(range(720, 723), range(815, 819)))},
      {66, {650, 648, 647, 646, 644, 645}},
      {70, join({800, 748}, range(749, 758))},
      {71, join({784, 793, 783, 781, 779, 777, 732, 782, 780, 778}, {776})},
      {72, {799, 772, 770, 768, 766, 771, 769, 767, 765}},
      {73, {763, 329}},
      {58, {564}},
      {60, join(join({566, 790}, range(567, 570)), range(786, 789))},
      {54, {597, 497, 498, 499, 791}},
      {74, join({803, 804, 810, 811, 809}, range(805, 808))},
      {65, {639, 640, 641, 795, 643, 642}},
      {16, {538, 539, 540, 542}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    bool found = false;
    const Frame frame = FrameOf(p, c.screen, &found);
    ASSERT_TRUE(p.SelectScreen(c.screen));
    uint32_t tag = 0;
    const uint8_t* body = nullptr;
    do {
      ASSERT_TRUE(p.NextRecord(&tag, &body));
    } while (tag != 2);
    const LayoutNode* children = p.List(ce::get_le32(body + 16));
    ASSERT_NE(children, nullptr);
    std::vector<int> ids;
    for (const LayoutNode* n = children; n; n = n->next) {
      const int id = ChildId(n->record->tag, n->record->body);
      ids.push_back(id);
      // Every child lies on the screen.
      const uint8_t* b = n->record->body;
      const int16_t l = static_cast<int16_t>(ce::get_le16(b)),
                    t = static_cast<int16_t>(ce::get_le16(b + 2)),
                    r = static_cast<int16_t>(ce::get_le16(b + 4)),
                    bo = static_cast<int16_t>(ce::get_le16(b + 6));
      EXPECT_TRUE(l >= frame.l && t >= frame.t && l <= r && t <= bo && r <= frame.r &&
                  bo <= frame.b)
          << "control " << id;
    }
    std::vector<int> want = c.ids;
    std::sort(ids.begin(), ids.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ids, want);
  }
}

}  // namespace
