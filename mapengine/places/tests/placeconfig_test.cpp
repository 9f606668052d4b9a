// State abbreviations, place layer groups and place name records: the
// configuration-side tables of the place databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/places/placelayer.h"
#include "kx/places/placename.h"
#include "kx/places/stateabbrev.h"

namespace {

// FIPS PUB 5-2 numeric codes of the states and the District of Columbia,
// typed from the published table.
const std::pair<int, const char*> kFips[] = {
    {1, "AL"},  {2, "AK"},  {4, "AZ"},  {5, "AR"},  {6, "CA"},  {8, "CO"},  {9, "CT"},  {10, "DE"},
    {11, "DC"}, {12, "FL"}, {13, "GA"}, {15, "HI"}, {16, "ID"}, {17, "IL"}, {18, "IN"}, {19, "IA"},
    {20, "KS"}, {21, "KY"}, {22, "LA"}, {23, "ME"}, {24, "MD"}, {25, "MA"}, {26, "MI"}, {27, "MN"},
    {28, "MS"}, {29, "MO"}, {30, "MT"}, {31, "NE"}, {32, "NV"}, {33, "NH"}, {34, "NJ"}, {35, "NM"},
    {36, "NY"}, {37, "NC"}, {38, "ND"}, {39, "OH"}, {40, "OK"}, {41, "OR"}, {42, "PA"}, {44, "RI"},
    {45, "SC"}, {46, "SD"}, {47, "TN"}, {48, "TX"}, {49, "UT"}, {50, "VT"}, {51, "VA"}, {53, "WA"},
    {54, "WV"}, {55, "WI"}, {56, "WY"}};

TEST(kxStateAbbreviations, BuiltInTableFollowsFips52) {
  kxStateAbbreviations t(nullptr, 0, 0);
  ASSERT_TRUE(t.IsBuiltIn());
  EXPECT_EQ(t.First(), 1);
  EXPECT_EQ(t.Last(), 74);
  // Slots 0 to 56 let the code serve as the index. Codes the list skips (3, 7, 14, 43 and 52) stay
  // empty strings, which is what the table has to return for them.
  std::vector<std::string> expected(57);
  for (const auto& [code, abbr] : kFips) expected[static_cast<size_t>(code)] = abbr;
  // Get has to return a non-null pointer over this whole range, since comparing a null char
  // pointer with a std::string is undefined. Identifiers 57 to 59 lie inside the table but have no
  // abbreviation.
  for (int id = 1; id <= 59; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(t.Get(id), id <= 56 ? expected[static_cast<size_t>(id)] : std::string());
  }
  EXPECT_STREQ(t.Get(60), "AS");
  EXPECT_STREQ(t.Get(64), "UK");
  EXPECT_STREQ(t.Get(74), "DNK");
  // Outside First() to Last() the answer is null, unlike the empty string for a gap inside the
  // range.
  EXPECT_EQ(t.Get(0), nullptr);
  EXPECT_EQ(t.Get(75), nullptr);
}

TEST(kxStateAbbreviations, ConfiguredListsAndTheUsSequence) {
  // The second text "2 1" yields the range 1 to 2, one identifier for each of the two
  // abbreviations.
  kxStateAbbreviations two = kxStateAbbreviations::FromConfig("AB CD", "2 1");
  ASSERT_FALSE(two.IsBuiltIn());
  EXPECT_STREQ(two.Get(1), "AB");
  EXPECT_STREQ(two.Get(2), "CD");
  EXPECT_EQ(two.Get(3), nullptr);

  // Four identifiers, 5 to 8, meet three tokens. The token that starts with a quote mark counts as
  // an empty abbreviation but still uses up identifier 6, so Z lands on 7.
  kxStateAbbreviations quoted("X \"none Z", 5, 8);
  EXPECT_STREQ(quoted.Get(5), "X");
  EXPECT_STREQ(quoted.Get(6), "");
  EXPECT_STREQ(quoted.Get(7), "Z");
  EXPECT_STREQ(quoted.Get(8), "");  // missing token

  // A list that opens with this sequence selects the built-in table and the range 3 to 4 is
  // ignored, which is why 56 can be looked up.
  kxStateAbbreviations us("AL AK CO CT DE DC FL GA HI ID", 3, 4);
  EXPECT_TRUE(us.IsBuiltIn());
  EXPECT_STREQ(us.Get(56), "WY");
  // A damaged range falls back to the built-in table instead of allocating it.
  EXPECT_TRUE(kxStateAbbreviations("AB", 1, 0x7FFFFFFF).IsBuiltIn());
  // A last identifier below the first is treated the same way.
  EXPECT_TRUE(kxStateAbbreviations("AB", 3, 2).IsBuiltIn());
}

// The second value is the layer key, which only index 2 has different; the third is the owning
// group, -1 for none. Parse writes the group into its array, so the tests work on copies and leave
// this one unchanged.
kxPlaceLayerEntry_t g_layers[4] = {{1, 5, -1}, {2, 5, -1}, {3, 6, -1}, {4, 5, -1}};

TEST(kxCPlaceLayerGroup, GroupsLineTakesMembersAndCodePairs) {
  kxPlaceLayerEntry_t layers[4];
  std::copy(g_layers, g_layers + 4, layers);
  uint8_t used[4] = {};
  kxCPlaceLayerGroup g;
  g.layerId = 3;
  // Two members: layer 0 with codes 4 and 5, layer 1 with code 6. The argument 9 is stored as the
  // layers' group, and 100 is added to each list index, giving members 100 and 101. The leading
  // "12_" is dropped from the name.
  ASSERT_TRUE(g.Parse("2 12_Shops 0 (4 5) 1(6)", used, layers, 4, 9, 100, false));
  EXPECT_EQ(g.name, "Shops");
  EXPECT_EQ(g.layerKey, 5);
  EXPECT_EQ(g.Members(), (std::vector<uint16_t>{100, 101}));
  EXPECT_EQ(g.KindClasses(), (std::vector<int16_t>{1, 2}));
  ASSERT_EQ(g.CodePairs().size(), 3u);
  EXPECT_EQ(g.CodePairs()[2].member, 1);
  EXPECT_EQ(g.CodePairs()[2].value, 6);
  EXPECT_EQ(layers[1].group, 9);
  EXPECT_EQ(used[0] + used[1], 2);
  // Without a category map code c names code pair c.
  EXPECT_EQ(g.GetKindClass(2), 2);
  // Pairs count from 0 and are (0,4), (0,5), (1,6) as member and value. Code 1 falls on the second
  // pair, member 0, class 1; code 2 falls on the third, member 1, class 2.
  EXPECT_EQ(g.GetKindClass(1), 1);
  EXPECT_EQ(g.GetKindClass(3), 1);  // beyond the pairs: element 0

  kxCPlaceLayerGroup kept;
  kept.layerId = 3;
  uint8_t none[4] = {};
  // Layers 0 and 1 of this array already belong to group 9, so the line takes layer 3. Digits at
  // the end of a name are kept, and spaces inside the parentheses are allowed.
  ASSERT_TRUE(kept.Parse("1 Shops_12 3 ( 1 )", none, layers, 4, 1, 0, false));
  EXPECT_EQ(kept.name, "Shops_12");
}

TEST(kxCPlaceLayerGroup, MalformedGroupsLinesLeaveTheGroupCleared) {
  const struct {
    const char* legend;
    const char* line;
  } cases[] = {
      {"second member with another layer key", "2 G 0 (1) 2 (2)"},
      {"layer beyond the list", "1 G 4 (1)"},
      {"layer taken by another group", "1 G 3 (1)"},
      {"missing parenthesis", "1 G 0 1 2"},
      {"negative value", "1 G 0 (-1)"},
      {"more members than layers", "5 G 0 (1)"},
      {"unterminated list", "1 G 0 (1 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    kxPlaceLayerEntry_t layers[4];
    std::copy(g_layers, g_layers + 4, layers);
    // The last mark is what makes layer 3 count as taken in the "1 G 3 (1)" case.
    uint8_t used[4] = {0, 0, 0, 1};
    kxCPlaceLayerGroup g;
    EXPECT_FALSE(g.Parse(c.line, used, layers, 4, 0, 0, false));
    // Some lines fail only after a good first member: "2 G 0 (1) 2 (2)" accepts layer 0 with key
    // 5, then meets key 6. Nothing read before the failure may remain.
    EXPECT_TRUE(g.Members().empty());
    EXPECT_TRUE(g.CodePairs().empty());
  }
}

// 256 code pairs keep their count; the 257th is refused rather than
// wrapping an 8-bit count to 0.
TEST(kxCPlaceLayerGroup, CodePairCountDoesNotWrap) {
  // The line is left without its closing parenthesis so that both calls below can finish it, one
  // with 256 values and one with a further value 7.
  std::string line = "1 G 0 (";
  for (int i = 0; i < 256; ++i) line += " " + std::to_string(i);
  kxPlaceLayerEntry_t layers[4];
  std::copy(g_layers, g_layers + 4, layers);
  kxCPlaceLayerGroup g;
  ASSERT_TRUE(g.Parse((line + " )").c_str(), nullptr, layers, 4, 0, 0, true));
  EXPECT_EQ(g.CodePairs().size(), 256u);
  EXPECT_FALSE(g.Parse((line + " 7 )").c_str(), nullptr, layers, 4, 0, 0, true));
}

TEST(kxCPlaceLayerGroup, CategoryDistributionMapsCodesToMembers) {
  kxPlaceLayerEntry_t layers[4];
  std::copy(g_layers, g_layers + 4, layers);
  kxCPlaceLayerGroup g;
  ASSERT_TRUE(g.Parse("2 G 0 (1) 1 (2)", nullptr, layers, 4, 0, 0, true));
  // The text gives the code count, then each member with its codes: codes 1 and 3 go to member 0,
  // code 2 to member 1.
  ASSERT_TRUE(g.SetCategories("3 0 (1 3) 1 (2)"));
  EXPECT_EQ(g.GetKindClass(1), 1);
  EXPECT_EQ(g.GetKindClass(2), 2);
  EXPECT_EQ(g.GetMemberLayer(3), 0);
  EXPECT_EQ(g.GetKindClass(0), 1);  // code 0: element 0
  EXPECT_EQ(g.GetKindClass(9), 1);  // beyond the map: element 0

  const struct {
    const char* legend;
    const char* value;
  } bad[] = {
      {"code 3 unassigned", "3 0 (1) 1 (2)"},
      {"code assigned twice", "2 0 (1 2) 1 (2)"},
      {"code -1", "2 0 (-1 1) 1 (2)"},
      {"code beyond the count", "2 0 (1 3) 1 (2)"},
      {"member beyond the members", "2 0 (1) 5 (2)"},
      {"last member not the last one", "1 0 (1)"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.legend);
    kxCPlaceLayerGroup h;
    // With null in place of the use marks and true as the last argument, each h can take layers 0
    // and 1 again from the array that g has already parsed.
    ASSERT_TRUE(h.Parse("2 G 0 (1) 1 (2)", nullptr, layers, 4, 0, 0, true));
    EXPECT_FALSE(h.SetCategories(c.value));
    // Whatever was left in the map, lookups stay inside the members.
    for (int code = 0; code < 5; ++code) {
      // The two members have classes 1 and 2. Codes 0 to 4 cover code 0, the assigned codes and
      // codes past the map, so none may lead outside the members.
      int16_t k = h.GetKindClass(static_cast<uint8_t>(code));
      EXPECT_TRUE(k == 1 || k == 2) << code;
    }
  }
  kxCPlaceLayerGroup empty;
  // An empty text is accepted and still counts as having a category map, which can then be given a
  // size.
  EXPECT_TRUE(empty.SetCategories(""));
  EXPECT_TRUE(empty.HasCategoryMap());
  empty.SizeCategoryMap(4);
  EXPECT_EQ(empty.CategoryMap().size(), 4u);
}

TEST(PlaceNameRecord, PostcodesAndNameSplitting) {
  // Padding to five digits applies to 501 but not to 1 or 0, and a non-zero plainNumber turns it
  // off. The largest 32-bit value checks that the number is printed as unsigned.
  const struct {
    uint32_t number;
    uint32_t plain;
    const char* text;
  } postcodes[] = {{501, 0, "00501"}, {1, 0, "1"},           {0, 0, "0"},
                   {501, 1, "501"},   {123456, 0, "123456"}, {4294967295u, 0, "4294967295"}};
  for (const auto& c : postcodes) {
    SCOPED_TRACE(c.text);
    PlaceNameRecord r;
    r.number = c.number;
    r.plainNumber = c.plain;
    r.FormatPostcode();
    EXPECT_EQ(r.postcode, c.text);
  }

  PlaceNameRecord r;
  // The literals are split because a hex escape takes every hex digit that follows: "\x04B" would
  // be the single character 0x4B, not a marker and a B.
  r.main =
      "A\x04"
      "B\x04"
      "C\x04"
      "D";
  EXPECT_EQ(r.SplitNames(0), 1);
  // The count leaves out the first name, which is reached by index -1; the names after the markers
  // are 0 to 2.
  EXPECT_EQ(r.mainCount, 3);
  EXPECT_STREQ(r.GetMainName(-1), "A");
  EXPECT_STREQ(r.GetMainName(2), "D");
  EXPECT_EQ(r.GetMainName(3), nullptr);

  std::string twelve = "N";
  for (int i = 0; i < 12; ++i) twelve += std::string("\x04") + static_cast<char>('a' + i);
  r.alternate = twelve;
  EXPECT_EQ(r.SplitNames(1), 1);
  // Splitting stops at ten names. Indexes 0 to 8 hold a to i, and index 9 keeps the rest of the
  // text unsplit.
  EXPECT_EQ(r.alternateCount, 10);
  EXPECT_STREQ(r.GetAlternateName(9), "j\x04k\x04l");  // the last two markers stay

  PlaceNameRecord none;
  none.main = "PLAIN";
  // Without a marker nothing is split, and both the result and the count are 0.
  EXPECT_EQ(none.SplitNames(0), 0);
  EXPECT_EQ(none.mainCount, 0);
  PlaceNameRecord empty;
  // Index -1 gives an empty string even for a record without text, whereas index 0 is null because
  // no further name exists.
  EXPECT_STREQ(empty.GetMainName(-1), "");
  EXPECT_EQ(empty.GetMainName(0), nullptr);
}

}  // namespace
