// Layout tables compiled at build time from the text files in testdata/,
// walked through the reader as the layout loader walks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"
#include "ui/layoutreader.h"

void FillTestLayouts(LayoutTables* tables);

namespace {

const ScreenDescriptor* Root(const LayoutTables& t) {
  for (const LayoutScreenEntry& e : t.screens)
    if (e.id == 23) return e.descriptor;
  return nullptr;
}

TEST(CompiledLayouts, ReaderWalksTheCompiledScreens) {
  LayoutTables t;
  FillTestLayouts(&t);
  EXPECT_EQ(std::count_if(t.screens.begin(), t.screens.end(),
                          [](const LayoutScreenEntry& e) { return e.id == 95; }),
            2);
  LayoutReader r(&t, Root(t));
  ASSERT_TRUE(r.SelectScreen(23));
  uint32_t tag = 0;
  const uint8_t* body = nullptr;
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  ASSERT_EQ(tag, 3u);
  uint8_t rec[4 + 40] = {};
  ce::put_le32(rec, 3);
  ASSERT_TRUE(r.ReadBody(rec, sizeof rec));
  // The list control's first word is the handle of its children.
  r.EnterList(r.List(ce::get_le32(rec + 4)));
  uint8_t label[4 + 20] = {};
  ce::put_le32(label, 16);
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  ASSERT_TRUE(r.ReadBody(label, sizeof label));
  EXPECT_EQ(label[4], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(label + 4 + 4), "first");
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  ASSERT_TRUE(r.ReadBody(label, sizeof label));
  EXPECT_EQ(label[4], 2);
  EXPECT_EQ(static_cast<int16_t>(ce::get_le16(label + 4 + 16)), -5);
  EXPECT_EQ(ce::get_le16(label + 4 + 18), 300);
  EXPECT_FALSE(r.NextRecord(&tag, &body));
  r.LeaveList();

  // The factory record's fifth word pushes sub-layout 60.
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  ASSERT_EQ(tag, 2u);
  uint8_t factory[4 + 24] = {};
  ce::put_le32(factory, 2);
  ASSERT_TRUE(r.ReadBody(factory, sizeof factory));
  EXPECT_EQ(ce::get_le32(factory + 4), 0x0C1C0BB8u);
  ASSERT_NE(r.Current(), nullptr);
  EXPECT_EQ(r.Current()->id, 60);
  ASSERT_TRUE(r.SelectScreen(60));
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  EXPECT_EQ(body[0], 9);
  r.PopScreen();
  EXPECT_EQ(r.Current()->id, 23);
  EXPECT_FALSE(r.NextRecord(&tag, &body));

  LayoutFrame f{};
  ASSERT_TRUE(r.FindScreenFrame(23, &f));
  EXPECT_EQ(f.right, 240);
  EXPECT_EQ(f.bottom, 297);
  EXPECT_EQ(f.background, 435);
  ASSERT_TRUE(r.FindScreenFrame(95, &f));
  EXPECT_EQ(f.top, 20);
  EXPECT_EQ(f.landscape, 1);
  EXPECT_EQ(f.fixedStyle, 1);
  EXPECT_FALSE(r.FindScreenFrame(60, &f));  // described without a frame

  EXPECT_FALSE(r.SelectScreen(40));  // no records
  ASSERT_TRUE(r.SelectScreen(50));
  ASSERT_TRUE(r.NextRecord(&tag, &body));
  EXPECT_EQ(tag, 99u);
  EXPECT_EQ(ce::get_le32(body), 0xDEADBEEFu);
  uint8_t odd[16] = {};
  ce::put_le32(odd, 99);
  EXPECT_FALSE(r.ReadBody(odd, sizeof odd));  // no builder knows the tag
}

}  // namespace
