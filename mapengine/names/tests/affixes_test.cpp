// Name affixes: word lists with abbreviations, prefix, suffix and type
// finding, typed names into their stored form and back, the 42-character
// limit, stored-name cutting and the shared list cache.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kx/names/affixes.h"

namespace {

kxCCollation Composite() {
  kxCCollation c;
  c.Select(kxCCollation::kCompositeKey);
  return c;
}

// Street affixes: direction prefixes, type words (one of two words) and
// suffixes, each with abbreviations.
class StreetAffixes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(affixes.SetList(kxCNameAffixes::kPrefixes, "3 West North East",
                                "3\tN\t1\tE\t2\tW\t0", 1, false, nullptr));
    ASSERT_TRUE(affixes.SetList(kxCNameAffixes::kSuffixes, "2 Northwest Southeast",
                                "2\tNW\t0\tSE\t1", 1, false, nullptr));
    ASSERT_TRUE(affixes.SetList(kxCNameAffixes::kTypes, "3\tStreet\tAvenue\tCourt Yard",
                                "2\tSt\t0\tAve\t1", 1, false, nullptr));
  }
  void TearDown() override { kxCAffixListCache::Clear(); }

  struct Split {
    bool found;
    std::string stored, base, rest, restWithPrefix;
  };
  Split Run(const char* text) {
    char stored[43], base[43], rest[43], withPrefix[43];
    Split s;
    s.found = affixes.SplitName(text, stored, base, rest, withPrefix, Composite(), true);
    s.stored = stored;
    s.base = base;
    s.rest = rest;
    s.restWithPrefix = withPrefix;
    return s;
  }
  std::string Display(const std::string& stored) {
    char out[64];
    affixes.DisplayName(stored.c_str(), out, sizeof out);
    return out;
  }

  kxCNameAffixes affixes;
};

}  // namespace

TEST_F(StreetAffixes, ListsAreSortedWithCanonicalAbbreviations) {
  const kxCAffixList* prefixes = affixes.List(kxCNameAffixes::kPrefixes);
  ASSERT_EQ(prefixes->Count(), 6);
  EXPECT_EQ(prefixes->fullCount, 3);
  EXPECT_EQ(prefixes->words[0], "East");
  EXPECT_EQ(prefixes->words[1], "North");
  EXPECT_EQ(prefixes->words[2], "West");
  // N names position 1 of the configured list (North), E 2 (East), W 0.
  EXPECT_EQ(affixes.CanonicalIndex(3, kxCNameAffixes::kPrefixes), 1);
  EXPECT_EQ(affixes.CanonicalIndex(4, kxCNameAffixes::kPrefixes), 0);
  EXPECT_EQ(affixes.CanonicalIndex(5, kxCNameAffixes::kPrefixes), 2);
  EXPECT_EQ(affixes.CanonicalIndex(2, kxCNameAffixes::kPrefixes), 2);
  EXPECT_EQ(affixes.CanonicalIndex(9, kxCNameAffixes::kPrefixes), 9);
  // Tab-separated words keep their spaces.
  EXPECT_EQ(affixes.List(kxCNameAffixes::kTypes)->words[1], "Court Yard");
}

TEST_F(StreetAffixes, MalformedListsLeaveTheListEmpty) {
  const struct {
    const char* words;
    const char* abbreviations;
  } bad[] = {
      {"0", nullptr},                   // no words
      {nullptr, nullptr},               // the file did not open
      {"3 West North", nullptr},        // fewer words than counted
      {"2\tWest\t  \tNorth", nullptr},  // an empty word
      {"2 West North", "1\tW\t2"},      // abbreviation of no word
      {"2 West North", "1\tW"},         // abbreviation without its word
      {"2 West North", "1 W 0"},        // abbreviations go by tabs and lines
      // Counts whose sum passes 32 bits (found by fuzzing: the sum overflowed).
      {"1316134911 West", "1215752191\tW\t0"},
  };
  for (const auto& b : bad) {
    kxCNameAffixes a;
    EXPECT_FALSE(a.SetList(kxCNameAffixes::kPrefixes, b.words, b.abbreviations, 1, false, nullptr))
        << (b.words ? b.words : "null");
    EXPECT_EQ(a.List(kxCNameAffixes::kPrefixes)->Count(), 0);
  }
}

TEST_F(StreetAffixes, FindingPrefixesSuffixesAndTypes) {
  const struct {
    const char* name;
    bool found;
    int32_t index;
    const char* rest;
  } prefixes[] = {
      {"North Main", true, 1, "Main"}, {"N Main", true, 1, "Main"}, {"n. Main", true, 1, "Main"},
      {"W Main", true, 2, "Main"},     {"N  Main", false, 0, ""},  // two spaces
      {"North", false, 0, ""},                                     // nothing after it
      {"Northgate Rd", false, 0, ""},  // a word that only starts with it
      {"N.Main", false, 0, ""},
  };
  for (const auto& p : prefixes) {
    int32_t index = -1;
    const char* rest = nullptr;
    EXPECT_EQ(affixes.FindPrefix(p.name, &index, &rest), p.found) << p.name;
    if (!p.found) continue;
    EXPECT_EQ(index, p.index) << p.name;
    EXPECT_STREQ(rest, p.rest) << p.name;
  }

  const struct {
    int32_t list;
    const char* name;
    bool found;
    int32_t index;
    const char* cut;
  } trailing[] = {
      {kxCNameAffixes::kSuffixes, "Main Northwest", true, 0, "Main"},
      {kxCNameAffixes::kSuffixes, "Main SE", true, 1, "Main"},
      {kxCNameAffixes::kSuffixes, "Southeast", false, 0, "Southeast"},  // the word alone
      {kxCNameAffixes::kTypes, "Main St", true, 2, "Main"},
      {kxCNameAffixes::kTypes, "Old Court Yard", true, 1, "Old"},
      {kxCNameAffixes::kTypes, "Court Yard", false, 0, "Court Yard"},
      {kxCNameAffixes::kTypes, "Main Road", false, 0, "Main Road"},
  };
  for (const auto& t : trailing) {
    char name[43];
    std::strcpy(name, t.name);
    int32_t index = -1;
    const bool found = t.list == kxCNameAffixes::kSuffixes ? affixes.FindSuffix(name, &index)
                                                           : affixes.FindType(name, &index);
    EXPECT_EQ(found, t.found) << t.name;
    if (found) {
      EXPECT_EQ(index, t.index) << t.name;
    }
    EXPECT_STREQ(name, t.cut) << t.name;
  }

  // An apostrophe prefix runs into the name only when the group says so.
  kxCNameAffixes french;
  ASSERT_TRUE(french.SetList(kxCNameAffixes::kPrefixes, "2 d' l'", nullptr, 1, false, nullptr));
  int32_t index = -1;
  const char* rest = nullptr;
  EXPECT_FALSE(french.FindPrefix("d'Artagnan", &index, &rest));
  french.SetApostrophe(true);
  ASSERT_TRUE(french.FindPrefix("d'Artagnan", &index, &rest));
  EXPECT_STREQ(rest, "Artagnan");
  char display[64];
  EXPECT_TRUE(
      french.DisplayName("Artagnan\x10"
                         "d'",
                         display, sizeof display));
  EXPECT_STREQ(display, "d'Artagnan");
}

// A typed street name splits into its canonical affixes and displays back.
TEST_F(StreetAffixes, TypedNameSplitsAndComesBack) {
  const Split s = Run("n. Main St NW  ");
  ASSERT_TRUE(s.found);
  EXPECT_EQ(s.stored, std::string("Main\x09Street\x10North\x11Northwest"));
  EXPECT_EQ(s.base, "Main");
  EXPECT_EQ(s.rest, "Main St NW");
  EXPECT_EQ(s.restWithPrefix, std::string("Main St NW\x10North"));
  EXPECT_EQ(Display(s.stored), "North Main Street Northwest");

  const Split plain = Run("Main");
  EXPECT_FALSE(plain.found);
  EXPECT_EQ(plain.stored, "Main");
  EXPECT_EQ(Display(plain.stored), "Main");

  // Without any words the text is only cut to 42 characters.
  kxCNameAffixes none;
  char stored[43];
  const std::string longName(60, 'x');
  EXPECT_FALSE(
      none.SplitName(longName.c_str(), stored, nullptr, nullptr, nullptr, Composite(), true));
  EXPECT_EQ(std::string(stored), longName.substr(0, 42));
}

// Canonical words of more than 42 characters in all, reached through short
// abbreviations: the base gives way to nothing, never a negative length, and
// the stored name still ends inside its 43 bytes.
TEST_F(StreetAffixes, LongAffixesNeverOverrun) {
  const std::string type(30, 'T'), prefix(20, 'P');
  kxCNameAffixes a;
  ASSERT_TRUE(
      a.SetList(kxCNameAffixes::kTypes, ("1 " + type).c_str(), "1\tT\t0", 1, false, nullptr));
  ASSERT_TRUE(
      a.SetList(kxCNameAffixes::kPrefixes, ("1 " + prefix).c_str(), "1\tP\t0", 1, false, nullptr));
  char stored[43], base[43], rest[43], withPrefix[43];
  std::memset(withPrefix, 0x7F, sizeof withPrefix);
  ASSERT_TRUE(a.SplitName("P Main T", stored, base, rest, withPrefix, Composite(), true));
  EXPECT_EQ(std::string(base), "");
  EXPECT_EQ(std::string(stored), ("\x09" + type + "\x10" + prefix).substr(0, 42));
  EXPECT_EQ(std::string(rest), "Main T");
  EXPECT_EQ(std::string(withPrefix), ("Main T\x10" + prefix));

  // Within the limit the base is shortened to make room for the words.
  const Split s = Run("N Abcdefghijklmnopqrstuvwxyzabcdefgh St");
  EXPECT_EQ(s.stored.size(), 42u);
  EXPECT_EQ(s.base, "Abcdefghijklmnopqrstuvwxyzabc");
  EXPECT_EQ(s.stored, std::string("Abcdefghijklmnopqrstuvwxyzabc\x09Street\x10North"));
}

TEST(kxCNameAffixes, StoredNamesCutAndDisplay) {
  char stored[] = "Elm\x09Road\x10Old\x11North\x01junk\x02more";
  char *base, *type, *prefix, *suffix;
  kxCNameAffixes::SplitStored(stored, &base, &type, &prefix, &suffix);
  EXPECT_STREQ(base, "Elm");
  EXPECT_STREQ(type, "Road");
  EXPECT_STREQ(prefix, "Old");
  EXPECT_STREQ(suffix, "North");

  char bare[] = "Elm\x09Road";
  kxCNameAffixes::SplitStored(bare, &base, nullptr, &prefix, &suffix);
  EXPECT_STREQ(base, "Elm");  // the type is cut even when not asked for
  EXPECT_EQ(prefix, nullptr);
  EXPECT_EQ(suffix, nullptr);

  kxCNameAffixes a;
  char out[64];
  EXPECT_TRUE(a.DisplayName("Elm\x09Road\x11North", out, sizeof out));
  EXPECT_STREQ(out, "Elm Road North");
  EXPECT_FALSE(a.DisplayName("Elm", out, sizeof out));
  EXPECT_STREQ(out, "Elm");
  EXPECT_TRUE(a.DisplayName("Elm\x09Road", out, 6));  // cut to the caller's room
  EXPECT_STREQ(out, "Elm R");
}

TEST(kxCNameAffixes, ListsFromOneFileAreShared) {
  {
    kxCNameAffixes first, second;
    ASSERT_TRUE(first.SetList(kxCNameAffixes::kTypes, "2 Road Lane", nullptr, 1, true, "types"));
    // The cached list answers whatever the second text says.
    ASSERT_TRUE(second.SetList(kxCNameAffixes::kTypes, "1 Other", nullptr, 1, true, "types"));
    EXPECT_EQ(first.List(kxCNameAffixes::kTypes), second.List(kxCNameAffixes::kTypes));
    EXPECT_EQ(second.List(kxCNameAffixes::kTypes)->references, 3);
    EXPECT_EQ(kxCAffixListCache::Count(), 1);
    // Re-parsing a shared list gives the object a list of its own.
    ASSERT_TRUE(second.SetList(kxCNameAffixes::kTypes, "1 Other", nullptr, 1, false, nullptr));
    EXPECT_NE(first.List(kxCNameAffixes::kTypes), second.List(kxCNameAffixes::kTypes));
    EXPECT_EQ(first.List(kxCNameAffixes::kTypes)->references, 2);
    EXPECT_EQ(first.List(kxCNameAffixes::kTypes)->words[1], "Road");
  }
  // The cache keeps the last reference until the map set goes.
  EXPECT_EQ(kxCAffixListCache::Count(), 1);
  kxReleaseNameTables();
  EXPECT_EQ(kxCAffixListCache::Count(), 0);
}
