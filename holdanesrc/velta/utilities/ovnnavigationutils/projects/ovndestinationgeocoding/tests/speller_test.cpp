// The keyboard speller over index files generated from word lists and
// mounted in a map image, with the fake engine answering where the index
// does not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geocoding/speller.h"
#include "kx/imagepath.h"
#include "kx/maps/dbengine.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"
#include "geotest/nltwriter.h"
#include "ovntest/fakemapdb.h"

namespace {

using nlttest::Bytes;

class TestImage : public kxCDbMapImage {
 public:
  const char* GetPath() const override { return "\\Maps\\Names.imi"; }
};

class SpellerTest : public kxtest::EngineFilesTest {
 protected:
  void SetUp() override {
    EngineFilesTest::SetUp();
    // The installed table is kept by pointer beyond the test.
    static kxFileHooks_t installed{};
    installed = hooks;
    kxSetFileHooks(&installed);
    fake.m_ImagePath = "\\Maps\\Names.imi";
    fake.m_PrefixWords.words = {"NORTH", "SAINT", "N", "ST"};
    fake.m_PrefixWords.mainIndex = {-1, -1, 0, 1};
    fake.m_PrefixWords.splitIndex = 2;
  }
  void Mount(const std::vector<kxtest::ImageMember>& members) {
    ImageMount::Shutdown();
    root.Write("\\Maps\\Names.imi", kxtest::BuildMapImage(members));
    ASSERT_GE(ImageMount::Mount("\\Maps\\Names.imi"), 0);
  }
  // Characters, match count and source of one keystroke.
  std::string Type(ovnCSpeller& s, const char* text, uint16_t* matches = nullptr,
                   int32_t* fromIndex = nullptr) {
    uint8_t buffer[256];
    ovnSpellResult_t r;
    r.m_pChars = buffer;
    const uint16_t n = s.GetNextChars(text, &r);
    if (matches != nullptr) *matches = r.m_nMatches;
    if (fromIndex != nullptr) *fromIndex = r.m_bFromIndex;
    std::string out(reinterpret_cast<char*>(buffer), n);
    std::sort(out.begin(), out.end());
    return out;
  }
  kxtest::DeviceRoot root;
  ovntest::FakeMapDb fake;
  int token = 0;
  kxCDbDatabase* db = reinterpret_cast<kxCDbDatabase*>(&token);
};

TEST_F(SpellerTest, TypingAndDeletingOverAGeneratedTrie) {
  auto nlt = nlttest::BuildNlt(
      {{2, -1, {"BOSTON", "BOSSIER", "BOULDER", "BOW", "BOWIE", "O-TOWN", "OAKLAND"}}});
  Mount({{"US_map.nlt", nlt.file}});
  ovnCSpeller s;
  ASSERT_EQ(s.OpenDefault(4, fake.Handle(), db), 0u);
  struct Key {
    const char* text;
    const char* chars;
    uint16_t matches;
    int32_t fromIndex;
  } keys[] = {
      {"", "BO", 7, 1},
      {"B", "O", 5, 1},
      {"BO", "SUW", 5, 1},
      {"BOS", "ST", 2, 1},
      // A replaced last character no longer agrees with the text the index
      // answered last: the engine is asked (and knows nothing here).
      {"BOU", "", 0, 0},
      {"BO", "SUW", 5, 1},
      {"BOW", "I", 2, 1},
      {"BOWI", "E", 1, 1},
      {"BOW", "I", 2, 1},
      // Outside the alphabet the index has no answer; the next shorter text
      // agrees with the index again.
      {"BOWx", "", 0, 0},
      {"B;", "", 0, 0},
      {"BO", "SUW", 5, 1},
      {"", "BO", 7, 1},
      {"O", " -A", 2, 1},  // the hyphen's folded form is offered too
  };
  for (const Key& k : keys) {
    uint16_t matches = 0;
    int32_t fromIndex = -1;
    EXPECT_EQ(Type(s, k.text, &matches, &fromIndex), k.chars) << k.text;
    EXPECT_EQ(matches, k.matches) << k.text;
    EXPECT_EQ(fromIndex, k.fromIndex) << k.text;
  }
}

TEST_F(SpellerTest, TheEngineAnswersWhereTheIndexDoesNot) {
  // No city trie in the file: every city query goes to the word search.
  auto nlt = nlttest::BuildNlt({{1, -1, {"MAIN", "MAPLE"}}});
  Mount({{"US_map.nlt", nlt.file}});
  ovntest::FakeWord w;
  w.type = 1;
  for (const char* raw : {"BOSTON", "BOSSIER", "BOS\x09ST"}) {
    w.raw = raw;
    fake.m_Words.push_back(w);
  }
  fake.m_IndexEntries = {{"MAZE RD"}, {"MAZURKA"}, {"MAZ"}};
  ovnCSpeller cities;
  ASSERT_EQ(cities.OpenDefault(4, fake.Handle(), db), 0u);
  uint16_t matches = 0;
  int32_t fromIndex = -1;
  EXPECT_EQ(Type(cities, "BOS", &matches, &fromIndex), "ST");
  EXPECT_EQ(matches, 3);  // BOS ends there: one exact match
  EXPECT_EQ(fromIndex, 0);
  EXPECT_EQ(Type(cities, "", &matches, &fromIndex), "");  // the engine is not asked

  ovnCSpeller roads;
  ASSERT_EQ(roads.OpenDefault(1, fake.Handle(), db), 0u);
  EXPECT_EQ(Type(roads, "MA", nullptr, &fromIndex), "IP");
  EXPECT_EQ(fromIndex, 1);
  EXPECT_EQ(Type(roads, "MAZ", &matches, &fromIndex), "EU");
  EXPECT_EQ(matches, 3);
  EXPECT_EQ(fromIndex, 0);
  EXPECT_EQ(Type(roads, "MAZU", nullptr, &fromIndex), "R");  // longer: engine again
  EXPECT_EQ(fromIndex, 0);
  EXPECT_EQ(Type(roads, "M", nullptr, &fromIndex), "A");
  EXPECT_EQ(fromIndex, 1);
}

TEST_F(SpellerTest, OpeningRules) {
  auto v2 = nlttest::BuildNlt({{4, 1, {"ELM"}}}, "A.B.C.2", false);
  Bytes idx = nlttest::BuildIdx(v2.roots);
  auto map = nlttest::BuildNlt({{1, -1, {"MAIN"}}});
  Mount({{"US_strpl.nlt", v2.file}, {"US_strpl.idx", idx}, {"gplace.nlt", map.file}});
  ovnCSpeller s;
  // Version 2: open answers 0 but the speller stays closed.
  EXPECT_EQ(s.Open(7, fake.Handle(), 1, db), 0u);
  EXPECT_EQ(s.GetMode(), 0);
  EXPECT_EQ(Type(s, "E"), "");
  EXPECT_EQ(s.Open(7, fake.Handle(), -1, db), 0x80040004u);
  EXPECT_EQ(s.Open(8, fake.Handle(), 2, db), 0x80040007u);  // no fsnic pair
  EXPECT_EQ(s.OpenDefault(1, fake.Handle(), db), 0x80040007u);
  EXPECT_EQ(s.OpenDefault(3, fake.Handle(), db), 0x80040007u);
  fake.m_NoCollation.push_back(db);
  EXPECT_EQ(s.OpenDefault(1, fake.Handle(), db), 0x80040003u);
  fake.m_NoCollation.clear();
  TestImage image;
  fake.m_pFirstDatabase = db;
  EXPECT_EQ(s.OpenPlaceFile(4, fake.Handle(), &image), 0x80040007u);
  EXPECT_EQ(s.OpenPlaceFile(1, fake.Handle(), nullptr), 0x80040004u);
  ASSERT_EQ(s.OpenPlaceFile(1, fake.Handle(), &image), 0u);
  EXPECT_EQ(Type(s, "MA"), "I");
  fake.m_IndexEntries = {{"MAXWELL"}};
  EXPECT_EQ(Type(s, "MAX"), "W");  // the image-wide index
}

TEST_F(SpellerTest, PointsOfInterestOfACategory) {
  auto poi = nlttest::BuildNlt({{3, (5 << 16) | 0xFFFF, {"BANK", "BAR"}}});
  Mount({{"00_poi.nlt", poi.file}});
  for (const char* name : {"BAKERY", "BAKERY", "BASIN"}) {
    ovntest::FakePoi p;
    p.name = name;
    p.category = 5;
    p.subcategory = 2;
    fake.m_Pois.push_back(p);
  }
  ovnCSpeller s;
  ASSERT_EQ(s.OpenDefault(5, fake.Handle(), db), 0u);
  uint8_t buffer[256];
  ovnSpellResult_t r;
  r.m_pChars = buffer;
  ASSERT_EQ(s.GetNextPOIChars("BA", &r, 5, -1), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "NR");
  EXPECT_EQ(r.m_bFromIndex, 1);
  // A subcategory goes to the engine; repeated names count once.
  ASSERT_EQ(s.GetNextPOIChars("BA", &r, 5, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "KS");
  EXPECT_EQ(r.m_nMatches, 2);
  EXPECT_EQ(r.m_bFromIndex, 0);
  EXPECT_EQ(s.GetNextPOIChars("BA", &r, -1, -1), 0);
}

TEST_F(SpellerTest, AreaNamesExpandAPrefixWordFollowedByASpace) {
  auto main = nlttest::BuildNlt({{4, 1, {"NORTH HILL", "NORTH PARK", "OAK"}}}, "A.B.C.1", false);
  Mount({{"US_fsnic.nlt", main.file}, {"US_fsnic.idx", nlttest::BuildIdx(main.roots)}});
  ovnCSpeller s;
  ASSERT_EQ(s.Open(8, fake.Handle(), 1, db), 0u);
  ASSERT_EQ(s.GetPrefixWordCount(), 4);
  EXPECT_EQ(s.FindPrefixIndex("ST"), 1);
  EXPECT_EQ(s.FindPrefixIndex("SAINT"), 1);
  EXPECT_EQ(s.FindPrefixIndex("WEST"), -1);
  int32_t fromIndex = -1;
  EXPECT_EQ(Type(s, "N", nullptr, &fromIndex), "O");
  EXPECT_EQ(fromIndex, 1);
  // "N" is another spelling of NORTH: the index continues after "NORTH ".
  EXPECT_EQ(Type(s, "N ", nullptr, &fromIndex), "HP");
  EXPECT_EQ(fromIndex, 1);
  EXPECT_EQ(Type(s, "N P", nullptr, &fromIndex), "A");
  EXPECT_EQ(fromIndex, 1);
  // A first word that is no prefix word: the area's name lists answer.
  fake.m_AreaNames[1] = {{"OAK\x09ST"}, {"OAK\x09SQ"}, {"OLIVE"}};
  EXPECT_EQ(Type(s, "O", nullptr, &fromIndex), "A");
  EXPECT_EQ(Type(s, "OAK ", nullptr, &fromIndex), "S");
  EXPECT_EQ(fromIndex, 0);
  ASSERT_FALSE(fake.m_BrowserCalls.empty());
  EXPECT_EQ(fake.m_BrowserCalls.back().flags, 256);
  EXPECT_EQ(fake.m_BrowserCalls.back().parts[3], "OAK");
}

}  // namespace
