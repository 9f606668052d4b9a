// Abbreviation expander: buckets by first letter, the scan after a match,
// case, long texts and results that would not fit.
#include "abbrev/ovnabbreviations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// A table from (abbreviation, expansion) pairs already in bucket order.
ovnAbbreviationTable_t Table(const std::vector<std::pair<const char*, const char*>>& entries) {
  ovnAbbreviationTable_t t{};
  for (size_t i = 0; i < entries.size(); ++i)
    t.m_Entries[i] = {entries[i].first, entries[i].second};
  t.m_Entries[entries.size()] = {"", ""};
  size_t e = 0;
  while (e < entries.size() && !(entries[e].first[0] >= 'A' && entries[e].first[0] <= 'Z')) ++e;
  for (int k = 0; k <= 26; ++k) {
    while (e < entries.size() && entries[e].first[0] - 'A' < k) ++e;
    t.m_nStart[k] = static_cast<uint16_t>(e);
  }
  t.m_nStart[27] = 0x7777;  // the unused 28th value
  return t;
}

std::string Expand(const std::string& text, const ovnAbbreviationTable_t& table) {
  char buffer[OVN_ABBREV_RESULT] = {};
  std::strncpy(buffer, text.c_str(), sizeof buffer - 1);
  EXPECT_EQ(ExpandAbbreviations(buffer, table), 0);
  return buffer;
}

TEST(ExpandAbbreviations, Cases) {
  const ovnAbbreviationTable_t burgFirst = Table({{"& ", "And "},
                                                  {"AEROP ", "Aeroporto "},
                                                  {"BURG ", "Burgemeester "},
                                                  {"BD ", "Boulevard "},
                                                  {"N ", "Noord "}});
  const ovnAbbreviationTable_t bdFirst =
      Table({{"& ", "And "}, {"BD ", "Boulevard "}, {"BURG ", "Burgemeester "}});
  struct Case {
    const char* legend;
    const ovnAbbreviationTable_t* table;
    const char* text;
    const char* expected;
  } cases[] = {
      {"at the very start", &burgFirst, "BURG JANSSTRAAT", "Burgemeester JANSSTRAAT"},
      {"another character's bucket", &burgFirst, "A & B", "A And B"},
      {"several", &burgFirst, "AEROP X & Z BURG Y", "Aeroporto X And Z Burgemeester Y"},
      {"the character behind a match skips a full test", &burgFirst, "& & & x", "And & And x"},
      {"no match: unchanged", &burgFirst, "KERKSTRAAT", "KERKSTRAAT"},
      {"lower case picks the bucket but does not match", &burgFirst, "burg x", "burg x"},
      {"behind a match: the bucket's later entries", &burgFirst, "BURG BD X",
       "Burgemeester Boulevard X"},
      {"behind a match: not the earlier entries", &bdFirst, "BURG BD X", "Burgemeester BD X"},
      {"behind a match: not another bucket", &burgFirst, "BURG & X", "Burgemeester & X"},
      {"no word boundary", &burgFirst, "VAN X", "VANoord X"},
      {"empty", &burgFirst, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Expand(c.text, *c.table), c.expected);
  }
}

TEST(ExpandAbbreviations, TextsOf128CharactersOrMoreStayAsTheyAre) {
  const ovnAbbreviationTable_t table = Table({{"& ", "+ "}});
  const std::string tail(125, 'x');
  EXPECT_EQ(Expand("& " + tail, table), "+ " + tail);  // 127 characters
  EXPECT_EQ(Expand("& " + tail + "y", table), "& " + tail + "y");
  EXPECT_EQ(Expand("& " + std::string(200, 'x'), table), "& " + std::string(200, 'x'));
}

// Found while building the expander: a long expansion could grow the result
// past its 256 bytes. Expansions that would not fit are skipped now.
TEST(ExpandAbbreviations, ExpansionsThatWouldNotFitAreSkipped) {
  const std::string longWords(60, 'W');
  const std::string expansion = longWords + " ";
  const ovnAbbreviationTable_t table = Table({{"& ", expansion.c_str()}});
  std::string text;
  for (int i = 0; i < 20; ++i) text += "& x ";
  text += "END";  // 83 characters; each expansion adds 59
  const std::string result = Expand(text, table);
  // Two fit beside the rest of the text; the others stay abbreviated.
  std::string expected;
  for (int i = 0; i < 2; ++i) expected += expansion + "x ";
  for (int i = 2; i < 20; ++i) expected += "& x ";
  EXPECT_EQ(result, expected + "END");
  EXPECT_LE(result.size(), 255u);

  // A caller's smaller buffer bounds the result as well.
  const ovnAbbreviationTable_t small = Table({{"& ", "and "}});
  char buffer[10] = "& & & x";
  ExpandAbbreviations(buffer, sizeof buffer, small);
  EXPECT_EQ(std::string(buffer), "and & & x");
}

}  // namespace
