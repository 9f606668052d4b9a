// Table descriptions, address triples, field converters, code style tables
// read from our own configuration files, and the message hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/valuelists.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

using Pairs = std::vector<std::pair<int16_t, int16_t>>;

TEST(ValueLists, TableDescriptionsAndAddressTriples) {
  kxTableDescription_t d;
  // A pair left from before shows that reading empties the list first.
  d.pairs.push_back({1, 1});
  ASSERT_TRUE(kxReadTableDescription(&d, "-1"));
  // The table number is kept unsigned in 16 bits, so -1 reads back as 65535.
  EXPECT_EQ(d.table, 65535);
  EXPECT_TRUE(d.pairs.empty());
  kxReadTableDescription(&d, "3 2 10 11 12 13");
  EXPECT_EQ(d.table, 3);
  EXPECT_EQ(d.pairs, (Pairs{{10, 11}, {12, 13}}));
  // The count rules over the text: with 0 the numbers after it are ignored.
  kxReadTableDescription(&d, "4 0 10 11");
  EXPECT_TRUE(d.pairs.empty());
  // A count beyond the text: only the pairs written; a missing number reads 0.
  kxReadTableDescription(&d, "5 60000 1 2 3");
  EXPECT_EQ(d.pairs, (Pairs{{1, 2}, {3, 0}}));

  kxAddressInfo_t a;
  // After the leading 3 the numbers fill triples in turn: 0 5 6, then 2 7. The last place stays at
  // its preset -1, unlike a missing number of a pair, which reads 0.
  ASSERT_TRUE(kxReadAddressTriples(&a, "3 0 5 6 2 7"));
  ASSERT_EQ(a.triples.size(), 2u);
  EXPECT_EQ(a.triples[1].v[0], 2);
  EXPECT_EQ(a.triples[1].v[1], 7);
  EXPECT_EQ(a.triples[1].v[2], -1);  // preset
  a.firstGroup = 1;
  const int16_t layers[] = {40, 41, 42};
  // Each first number is moved by firstGroup and then used as an index into the layers: 0 + 1
  // picks 41, while 2 + 1 is past the three layers and gives -1.
  kxRebaseAddressTriples(&a, layers, 3);
  EXPECT_EQ(a.triples[0].v[0], 41);
  EXPECT_EQ(a.triples[1].v[0], -1);  // group 3 does not exist
}

TEST(ValueLists, StateAbbreviationConverter) {
  kxAbbreviationList states;
  for (int i = 1; i <= 50; ++i) states.names.push_back("S" + std::to_string(i));
  kxCFieldConverterTable t;
  // Two tables with 2 and 3 fields, so table 1, field 2 is the last valid position. A field starts
  // with number 255, which is also the answer for an unknown converter name.
  ASSERT_TRUE(t.Create({2, 3}, &states));
  uint8_t n = 0;
  EXPECT_TRUE(t.GetConverterNumber(1, 2, &n));
  EXPECT_EQ(n, 255);
  EXPECT_FALSE(t.GetConverterNumber(2, 0, &n));
  EXPECT_EQ(kxConverterNumber("STATE_IND_FLD"), 0);
  EXPECT_EQ(kxConverterNumber("OTHER"), 255);
  EXPECT_FALSE(t.SetConverter(1, 0, 1));  // beyond the converters
  EXPECT_FALSE(t.SetConverter(1, 3, 0));  // beyond the fields
  ASSERT_TRUE(t.SetConverter(1, 0, 0));
  char text[8] = "5";
  t.Convert(1, 0, text, sizeof text);
  // The text is replaced in place and counts from 1: "5" picks names[4]. A number beyond the 50
  // names empties the text, whereas a field without a converter keeps it.
  EXPECT_STREQ(text, "S5");
  std::strcpy(text, "99");
  t.Convert(1, 0, text, sizeof text);
  EXPECT_STREQ(text, "");
  std::strcpy(text, "7");
  t.Convert(1, 1, text, sizeof text);  // no converter: unchanged
  EXPECT_STREQ(text, "7");
  EXPECT_TRUE(t.SetVisible(0, 1, 0));
  EXPECT_FALSE(t.IsVisible(0, 1));
  EXPECT_TRUE(t.IsVisible(0, 0));
}

TEST(ValueLists, MessageHookPassesCutTexts) {
  // Without a hook a message is dropped and the answer is false.
  EXPECT_FALSE(kxPostMessage("x %d", 1));
  static std::vector<std::string> seen;
  // The list is static so that the lambda can reach it without a capture, and is cleared in case
  // the test runs again in one process.
  seen.clear();
  kxSetMessageHook([](const char* text, void*) { seen.push_back(text); }, nullptr);
  EXPECT_TRUE(kxPostMessage("map %d of %s", 3, "set"));
  EXPECT_TRUE(kxPostMessage("%s", std::string(2000, 'a').c_str()));
  kxClearMessageHook();
  EXPECT_FALSE(kxPostMessageText("gone"));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "map 3 of set");
  // Of the 2000 characters 511 arrive; the rest is cut and the call still answers true.
  EXPECT_EQ(seen[1].size(), 511u);
}

namespace {

class CodeStyleTest : public kxtest::EngineFilesTest {
 protected:
  // Each call writes the same path, so a test works with one file at a time.
  bool Open(ConfigFile& cf, const std::vector<kxtest::IniSection>& sections) {
    root.Write("\\Maps\\c.ini", kxtest::BuildIni(sections));
    return cf.Open("\\Maps\\c.ini");
  }
  kxtest::DeviceRoot root;
};

}  // namespace

TEST_F(CodeStyleTest, KeysAreReadInTurnUntilOneIsMissing) {
  ConfigFile cf;
  ASSERT_TRUE(Open(cf, {{"S",
                         {{"CLS", "2 5 BLUE 100 7 CUST_COLOR3 101"},
                          {"CLS1", "2 2000 RED 9 9 RED PARK_AREA"},
                          {"CLS3", "1 3 RED 5"}}}}));
  kxCCodeStyleTable t;
  // With 0 as the last argument an entry is code, colour, symbol. Code 2000 is dropped without
  // losing the entry after it, so code 9 still gets PARK_AREA, 23.
  ASSERT_TRUE(kxReadCodeStyles(&t, &cf, "S", "CLS", 0));
  EXPECT_EQ(t.Lowest(), 5);
  EXPECT_EQ(t.Highest(), 9);
  int32_t colour = 0;
  int16_t index = 0;
  EXPECT_EQ(t.Find(5, -7, &colour, &index), 100);
  EXPECT_EQ(colour, 0xFF0000);
  EXPECT_EQ(index, 8);
  EXPECT_EQ(t.Find(7, -7, &colour, &index), 101);
  EXPECT_EQ(index, 258);
  EXPECT_EQ(t.Find(9, -7, &colour, &index), 23);
  // Code 6 lies between the lowest and highest code but was never set, so the caller's default
  // comes back.
  EXPECT_EQ(t.Find(6, -7, &colour, &index), -7);
  EXPECT_EQ(t.Find(3, -7, &colour, &index), -7);  // CLS3 not read: CLS2 missing
  EXPECT_EQ(t.Find(2000, -7, nullptr, nullptr), -7);
}

TEST_F(CodeStyleTest, SymbolOnlyEntriesAndEarlyEnds) {
  ConfigFile cf;
  ASSERT_TRUE(Open(cf, {{"S", {{"K", "5 4 12 6 TRAIL_LINE 0"}, {"E", "0"}}}}));
  kxCCodeStyleTable t;
  // With 1 as the last argument an entry is code and symbol only: 4 with 12, then 6 with
  // TRAIL_LINE. The count of 5 is more than the text holds.
  ASSERT_TRUE(kxReadCodeStyles(&t, &cf, "S", "K", 1));
  int32_t colour = 5;
  int16_t index = 5;
  EXPECT_EQ(t.Find(4, 0, &colour, &index), 12);
  // An entry without a colour still writes both outputs, -1 and index 7, over the preset 5.
  EXPECT_EQ(colour, -1);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(t.Find(6, 0, &colour, &index), 9);
  EXPECT_EQ(t.Lowest(), 4);  // the lone code 0 ended the key
  kxCCodeStyleTable e;
  EXPECT_FALSE(kxReadCodeStyles(&e, &cf, "S", "E", 0));
  EXPECT_TRUE(e.Empty());
  kxCCodeStyleTable* heap = kxCodeStyleAlloc();
  ASSERT_NE(heap, nullptr);
  // 1023 is the highest code a table takes; Set refuses 1024 and leaves it to the caller to
  // notice.
  EXPECT_TRUE(heap->Set({3, 1, 2}, 1023));
  EXPECT_FALSE(heap->Set({3, 1, 2}, 1024));
  kxCodeStyleFree(heap);
  // Freeing null is allowed and does nothing.
  kxCodeStyleFree(nullptr);
}
