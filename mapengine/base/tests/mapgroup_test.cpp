// Map group over fake items and a fake source.
#include <gtest/gtest.h>

#include <string>

#include "kx/mapgroup.h"

namespace {

// Checks how a map group answers for its items and its source, using an in-memory item and a
// source whose kind can be changed between calls. Items are handed to the group with new and
// deleted by it, which the shared destroyed counter proves. Some answers come from the source,
// others from the first item or a sum over the items.
struct Item : kxCMapItem {
  std::string name, path, text1, text2;
  uint16_t records;
  int32_t kind;
  static int destroyed;
  // path is built from the member name, since n has already been moved from; this relies on name
  // being declared before path.
  Item(std::string n, uint16_t r, int32_t k)
      : name(std::move(n)), path("\\Maps\\" + name), records(r), kind(k) {}
  ~Item() override { ++destroyed; }
  const char* GetName() override { return name.c_str(); }
  uint16_t GetRecordCount() override { return records; }
  const char* GetImagePath() override { return path.c_str(); }
  int32_t GetMapKind() override { return kind; }
  void* GetValue() override { return this; }
  const char* GetText2() override { return text2.c_str(); }
  const char* GetText1() override { return text1.c_str(); }
};
int Item::destroyed = 0;

struct Source : kxIMapSource {
  int32_t kind = 8;
  int32_t GetLayerCount() override { return 3; }
  int32_t GetKind() override { return kind; }
  uint16_t GetLanguageCount() override { return 1; }
  const int32_t* GetLanguages() override { return &lang; }
  int32_t lang = 40;
};

TEST(kxCMapGroup, EmptyGroupAnswers) {
  Source s;
  kxCMapGroup g(&s);
  EXPECT_EQ(g.GetMapKind(), 1);
  EXPECT_EQ(g.GetName(), nullptr);
  EXPECT_EQ(g.GetText1(), nullptr);
  EXPECT_EQ(g.First(), nullptr);
  // Kind 8 answers 0 and is asked for again next time. Once 3 has been seen it is kept, so the
  // later change back to 8 has no effect.
  EXPECT_EQ(g.GetSourceKind(), 0);  // kind 8 is not cached
  s.kind = 3;
  EXPECT_EQ(g.GetSourceKind(), 3);
  s.kind = 8;
  EXPECT_EQ(g.GetSourceKind(), 3);
  EXPECT_EQ(g.GetLayerCount(), 3);
  EXPECT_EQ(g.GetLanguages()[0], 40);
}

TEST(kxCMapGroup, ItemsAreIteratedSummedAndDeleted) {
  Item::destroyed = 0;
  {
    Source s;
    kxCMapGroup g(&s);
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(g.Add(new Item("m" + std::to_string(i), 10, 2)));
    EXPECT_EQ(g.GetItemCount(), 7);
    EXPECT_EQ(g.GetTotalCount(), 70);
    // The group's name is the first item's image path, not its name.
    EXPECT_STREQ(g.GetName(), "\\Maps\\m0");
    EXPECT_EQ(g.GetMapKind(), 2);
    // The std::string makes this compare text rather than pointers; the lookup is case-sensitive,
    // as the next check shows.
    EXPECT_EQ(g.FindItem("m5")->GetName(), std::string("m5"));
    EXPECT_EQ(g.FindItem("M5"), nullptr);
    int n = 0;
    for (kxCMapItem* it = g.First(); it; it = g.Next()) ++n;
    EXPECT_EQ(n, 7);
    // Stepping past the end keeps returning null and does not wrap round to the first item.
    EXPECT_EQ(g.Next(), nullptr);
    EXPECT_EQ(g.Next(), nullptr);
  }
  // Checked after the inner block, where the group is destroyed before the source it points to.
  EXPECT_EQ(Item::destroyed, 7);
}

}  // namespace
