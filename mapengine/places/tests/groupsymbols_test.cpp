// Place layer groups' added-field lists, name affixes and code-pair
// symbols, and the category symbol table of a record set.
#include <gtest/gtest.h>

#include <vector>

#include "kx/names/affixes.h"
#include "kx/places/catsymbols.h"
#include "kx/places/placelayer.h"

namespace {

// Checks how a place layer group turns text settings into fields, affix lists and symbols, and how
// a category symbol table hands out items. Field names and layer symbol tables are reached through
// static calls, so a test fills them before the group looks them up. Code pairs must be parsed
// before symbols are resolved, and a category table must be built before its lookups answer.
TEST(kxCPlaceLayerGroup, FieldListNamesKnownFields) {
  const uint16_t phone = kxPlaceFieldNames::Add("PHONE");
  const uint16_t hours = kxPlaceFieldNames::Add("OPENING HOURS");
  kxCPlaceLayerGroup g;
  // The list is a count, then names between exclamation marks, which lets a name hold a space.
  ASSERT_TRUE(kxGroupSetAddedFields(g, "2 !PHONE! !OPENING HOURS!"));
  EXPECT_EQ(g.Fields(), (std::vector<uint16_t>{phone, hours}));
  // In turn: no marks, a name this test never adds, a count above the names given, no count, and
  // an unclosed mark.
  struct Case {
    const char* value;
  } bad[] = {{"1 PHONE"}, {"2 !PHONE! !FAX!"}, {"2 !PHONE!"}, {"x"}, {"1 !PHONE"}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.value);
    // A good list goes in first, so the empty list below shows that a failure clears the old
    // fields.
    ASSERT_TRUE(kxGroupSetAddedFields(g, "1 !PHONE!"));
    EXPECT_FALSE(kxGroupSetAddedFields(g, c.value));
    EXPECT_TRUE(g.Fields().empty());
  }
}

TEST(kxCPlaceLayerGroup, AffixesMakeTheGroupsOwnNormaliser) {
  kxCPlaceLayerGroup g;
  ASSERT_TRUE(
      kxGroupSetAffixes(g, "2 STREET ROAD", nullptr, kxCNameAffixes::kTypes, false, nullptr));
  ASSERT_NE(g.affixes, nullptr);
  kxCNameAffixes* first = g.affixes;
  ASSERT_TRUE(kxGroupSetAffixes(g, "1 OLD", nullptr, kxCNameAffixes::kPrefixes, false, nullptr));
  // A second list of another kind joins the same object and leaves the two types in place.
  EXPECT_EQ(g.affixes, first);
  EXPECT_EQ(g.affixes->List(kxCNameAffixes::kTypes)->Count(), 2);
  // A list that does not parse drops the normaliser.
  EXPECT_FALSE(kxGroupSetAffixes(g, "3 A", nullptr, kxCNameAffixes::kSuffixes, false, nullptr));
  EXPECT_EQ(g.affixes, nullptr);
}

TEST(kxCPlaceLayerGroup, CodePairsFindTheirSymbols) {
  uint8_t used[4] = {};
  kxPlaceLayerEntry_t layers[4] = {{11, 1, -1}, {16, 1, -1}, {16, 1, -1}, {13, 2, -1}};
  kxCPlaceLayerGroup g;
  g.layerId = 40;
  ASSERT_TRUE(g.Parse("2 FOOD 0 ( 5 6 ) 1 ( 7 )", used, layers, 4, 0, 0, false));
  // The table is found by the group's layerId, 40, and is sorted by both codes: {11, 5}, {11, 6},
  // {16, 5}, {16, 7}. So {16, 7} has index 3, and {16, 5} takes index 2 although no pair asks for
  // it.
  kxLayerSymbolTables::Set(40, {{16, 7, 0x700}, {11, 6, 0x600}, {11, 5, 0x500}, {16, 5, 0x99}});
  kxGroupResolveSymbols(g);
  const auto& pairs = g.CodePairs();
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].symbol, 0);  // {11, 5} sorts first
  EXPECT_EQ(pairs[0].symbolData, 0x500u);
  EXPECT_EQ(pairs[1].symbolData, 0x600u);
  EXPECT_EQ(pairs[2].symbol, 3);
  EXPECT_EQ(pairs[2].symbolData, 0x700u);
  kxLayerSymbolTables::Clear();
  // Resolving again must overwrite the earlier matches, or the pairs would keep indexes into a
  // cleared table.
  kxGroupResolveSymbols(g);
  EXPECT_EQ(g.CodePairs()[0].symbol, -1);
  EXPECT_EQ(g.CodePairs()[0].symbolData, 0u);
}

TEST(kxCategorySymbolTable, ItemsAndValuesPerCategoryAndSubcategory) {
  kxCategorySymbolTable t({{"FUEL", 10, 100}, {"FOOD", 20, 200}, {"PUB", 30, 200}});
  kxCategorySymbolTable::Defaults d{1, 2, 3, 4};
  EXPECT_EQ(t.GetItemIndex(1, 0), -1);  // not built
  // Three categories: 2, 0 and 3 subcategories. Category 9 is skipped.
  ASSERT_TRUE(t.Build({2, 0, 3}, "5 1 -1 FUEL 3 2 PUB 9 1 FOOD 3 1 FOOD 2 0 NONE", true, d));
  // Subcategory -1 in the text assigns FUEL to the whole of category 1.
  EXPECT_EQ(t.GetItemIndex(1, 0), 1);
  EXPECT_EQ(t.GetItemIndex(1, 2), 1);
  EXPECT_EQ(t.GetValueB(1, 1), 100);
  EXPECT_EQ(t.GetItemIndex(3, 2), 2);
  // The skipped category 9 uses up no item, so FOOD follows PUB directly as item 3.
  EXPECT_EQ(t.GetItemIndex(3, 1), 3);
  EXPECT_EQ(t.GetItemIndex(3, 3), 0);  // unassigned: item 0
  EXPECT_EQ(t.GetValueB(3, 3), 3);
  EXPECT_EQ(t.GetItemIndex(3, 9), 0);  // beyond the count: the category's own
  EXPECT_EQ(t.GetItemIndex(2, 0), 4);
  EXPECT_EQ(t.GetValueB(2, 0), 3);  // unknown name: the default B
  // Categories count from one, so 0 and 4 are both outside the three built.
  EXPECT_EQ(t.GetItemIndex(0, 0), -1);
  EXPECT_EQ(t.GetItemIndex(4, 0), -1);
  ASSERT_NE(t.GetItem(2), nullptr);
  EXPECT_EQ(t.GetItem(2)->a, 30);
  EXPECT_EQ(t.GetItem(2)->category, 3);
  EXPECT_EQ(t.GetItem(0)->category, 255);
  std::vector<kxCategorySymbolTable::Pair> pairs;
  // Symbols match by their second value: PUB shares 200 with FOOD, so (3, 2) is listed too, in
  // subcategory order and not item order.
  t.ListPairsWithSymbol("FOOD", &pairs);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].category, 3);
  EXPECT_EQ(pairs[0].subcategory, 1);
  EXPECT_EQ(pairs[1].subcategory, 2);
  // Built once.
  EXPECT_TRUE(t.Build({1}, "", false, d));
  EXPECT_EQ(t.GetItemIndex(3, 1), 3);
}

TEST(kxCategorySymbolTable, WithoutSubcategoriesEachCategoryHasOneItem) {
  kxCategorySymbolTable t({{"FUEL", 10, 100}});
  // Without subcategories an entry is just category and name. Category 1 has no name here and
  // stays at item 0.
  ASSERT_TRUE(t.Build({2, 0}, "2 2 FUEL 1 ", false, {}));
  EXPECT_EQ(t.GetItemIndex(2, 1), 1);
  EXPECT_EQ(t.GetValueB(2, 0), 100);
  EXPECT_EQ(t.GetItemIndex(1, 0), 0);
}

}  // namespace
