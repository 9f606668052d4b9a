// String pool and name tree, named list, string set, feature type tables,
// lazy-load lock.
#include "kx/layers/nametree.h"

#include <cmath>
#include <cstring>
#include <string>

#include "layer_fixture.h"

namespace {

class NameTree : public lt::LayerTest {};

TEST_F(NameTree, InternKeepsOneCopyPerText) {
  kxCStringPool pool;
  std::string a = "Main road";
  // The pool hands out its own copy, so the result does not depend on the caller's buffer, and
  // equal texts can be compared by pointer.
  const char* p = pool.Intern(a.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, a.c_str());
  EXPECT_EQ(pool.Intern("Main road"), p);
  const char* empty = pool.Intern("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(pool.Intern(""), empty) << "the empty text is a key too";
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(pool.Tree()->Count(), 2u);
  // Clear drops the tree with its texts, so p and empty must not be used from here on; the next
  // Intern builds a new tree.
  pool.Clear();
  EXPECT_EQ(pool.Tree(), nullptr);
  const char* again = pool.Intern("Main road");
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again, "Main road");
  EXPECT_EQ(pool.Tree()->Count(), 1u) << "a fresh pool after Clear";

  kxCStringPool general(false);  // copies from the general heap
  EXPECT_EQ(general.Intern("x"), general.Intern("x"));
}

TEST_F(NameTree, AscendingInsertsKeepTheTreeBalanced) {
  kxCStringPool pool;
  char text[16];
  const int n = 2000;
  for (int i = 0; i < n; ++i) {
    // The zero padding makes text order equal to number order. Each insert then goes to the far
    // right, which would make a tree without balancing 2000 levels deep; the bound below comes to
    // 21.
    std::snprintf(text, sizeof(text), "name%06d", i);
    ASSERT_NE(pool.Intern(text), nullptr);
  }
  const kxCNameTree* t = pool.Tree();
  EXPECT_EQ(t->Count(), static_cast<uint32_t>(n));
  // A red-black tree is at most 2 log2(n + 1) deep.
  EXPECT_LE(t->Depth(), static_cast<uint32_t>(2 * std::log2(n + 1)));
  // Colour 0 is black, which a red-black tree requires of its root.
  EXPECT_EQ(t->Node(t->Root())->colour, 0);
  // Every stored text is found again at its own node.
  for (int i = 0; i < n; i += 97) {
    std::snprintf(text, sizeof(text), "name%06d", i);
    int32_t node = t->Find(text);
    // Find answers 0 for an absent text, so 0 is never the number of a node that holds a key.
    ASSERT_NE(node, 0);
    EXPECT_STREQ(t->Node(node)->key, text);
  }
  EXPECT_EQ(t->Find("absent"), 0);
}

TEST_F(NameTree, PagedArrayAddressesByPage) {
  struct Case {
    const char* legend;
    uint32_t first, later;
    bool pow2;
    uint32_t shift;
  } cases[] = {
      {"equal pages", 4, 4, false, 0},
      {"a bigger first page", 6, 4, false, 0},
      {"power of two pages", 0, 0, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The descriptor takes the later page size before the first one. With 6 and 4, item 6 opens
    // the second page. With shift 3 a page holds 8 items and the two sizes stay 0: item 29 is in
    // page 3 at place 5.
    kxPagedArrayDesc d{sizeof(int32_t), c.later, c.first, 0,       true,
                       c.pow2,          c.shift, nullptr, nullptr, 0};
    kxCPagedArray a(d);
    for (int32_t i = 0; i < 30; ++i) ASSERT_TRUE(a.Append(&i));
    for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(*static_cast<int32_t*>(a.At(i)), i);
    EXPECT_EQ(a.At(30), nullptr);
  }
  // With growth switched off, the single page of 2 items is all there is.
  kxPagedArrayDesc one{sizeof(int32_t), 2, 2, 0, false, false, 0, nullptr, nullptr, 0};
  kxCPagedArray single(one);
  int32_t v = 1;
  EXPECT_TRUE(single.Append(&v));
  EXPECT_TRUE(single.Append(&v));
  EXPECT_FALSE(single.Append(&v)) << "no further pages allowed";
}

TEST_F(NameTree, NamedListAndStringSet) {
  kxCNamedList list;
  int a = 1, b = 2;
  EXPECT_FALSE(list.Add("", &a));
  EXPECT_FALSE(list.Add(nullptr, &a));
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(list.Add(("n" + std::to_string(i)).c_str(), &a));
  EXPECT_TRUE(list.Add("Style", &b));
  // The second entry is stored but Find cannot reach it, so adding a name again does not replace
  // its value.
  EXPECT_TRUE(list.Add("Style", &a)) << "no check for an existing name";
  EXPECT_EQ(list.Find("Style"), &b) << "the first entry wins";
  EXPECT_EQ(list.Find("style"), nullptr) << "names compare exactly";
  EXPECT_EQ(list.Find(""), nullptr);
  EXPECT_EQ(list.Find(nullptr), nullptr);

  kxCStringSet set;
  for (int i = 0; i < 25; ++i) EXPECT_EQ(set.Add(("t" + std::to_string(i)).c_str()), i);
  // Adding a known text gives its old index and stores nothing, so indexes can be kept as
  // identifiers until Free.
  EXPECT_EQ(set.Add("t7"), 7);
  EXPECT_EQ(set.Find("t24"), 24);
  EXPECT_EQ(set.Find("t25"), -1);
  EXPECT_STREQ(set.At(24), "t24") << "copied over when the set grew";
  set.Free();
  EXPECT_EQ(set.Count(), 0);
}

TEST_F(NameTree, FeatureTypeEntriesParseAndLookUp) {
  kxCFeatureTypes ft;
  ASSERT_TRUE(ft.Create(2));
  ASSERT_TRUE(ft.NewTable(0, 4));
  auto reg = [&](uint16_t i, const char* text) {
    return ft.Register(0, text, static_cast<uint32_t>(std::strlen(text)), i);
  };
  // The name stands between exclamation marks, followed by the pair count and the pairs: here (1,
  // 10), (1, 11) and (2, 4).
  EXPECT_TRUE(reg(0, "!Major roads! 3 1 10 1 11 2 4"));
  EXPECT_TRUE(reg(1, " \t!Roads! 0"));
  // A text without the leading mark still counts as registered, but the entry gets no name.
  EXPECT_TRUE(reg(2, "no leading mark 1 5 5"));
  // The pair (9, 9) is stored before (1, 10) is found to clash. A false result therefore leaves a
  // partly filled entry that lookups still find.
  EXPECT_FALSE(reg(3, "!Clash! 2 9 9 1 10")) << "(1, 10) belongs to entry 0";
  const kxCFeatureTypeTable* t = ft.Table(0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->entries[0].name, "Major roads");
  ASSERT_EQ(t->entries[0].pairCount, 3);
  EXPECT_EQ(t->entries[0].pairs[0].type, 1);
  EXPECT_EQ(t->entries[0].pairs[0].subtype, 10);
  EXPECT_EQ(t->entries[0].pairs[2].type, 2);
  EXPECT_STREQ(t->entries[1].name, "Roads");
  EXPECT_EQ(t->entries[1].pairCount, 0);
  EXPECT_EQ(t->entries[2].name, nullptr) << "an empty entry";
  EXPECT_EQ(t->entries[3].pairCount, 2) << "the entry keeps what was parsed";

  // Map 1 has no table of its own, and sharing gives it the very table of map 0, not a copy.
  ft.Finish(true);
  EXPECT_EQ(ft.Table(1), t) << "shared with the first map";
  EXPECT_EQ(kxCFeatureTypes::Lookup(t, {2, 4}), &t->entries[0]);
  // 0x102 and 2 have the same low byte, 0x02.
  EXPECT_EQ(kxCFeatureTypes::Lookup(t, {0x102, 4}), &t->entries[0]) << "types by their low byte";
  EXPECT_EQ(kxCFeatureTypes::Lookup(t, {9, 9}), &t->entries[3]);
  EXPECT_EQ(kxCFeatureTypes::Lookup(t, {2, 5}), nullptr);

  std::string longName = "!" + std::string(150, 'x') + "! 0";
  EXPECT_FALSE(reg(1, longName.c_str())) << "names over 149 characters are refused";
  // One pair takes two numbers, and only the 1 follows the count.
  EXPECT_FALSE(reg(1, "!Cut! 2 1")) << "a pair count with too few numbers";
}

TEST_F(NameTree, LazyLockDoesNothingUntilInitialised) {
  kxLazyLockEnter(0);  // no mutex yet: nothing to leave
  kxLazyLockLeave(0);
  ASSERT_TRUE(kxLazyLockInit());
  // A repeated Init succeeds too, so a caller need not know whether the lock exists already.
  EXPECT_TRUE(kxLazyLockInit());
  kxLazyLockEnter(0);
  kxLazyLockEnter(0);  // re-entrant for the holder
  // Each Enter needs its own Leave: after the first one the thread still holds the lock.
  kxLazyLockLeave(0);
  kxLazyLockLeave(0);
  kxLazyLockRelease();
}

}  // namespace
