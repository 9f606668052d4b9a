// Place-name index files written from the format table, mounted in a map
// image and read through the engine's file hooks by their in-image paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geocoding/nltfile.h"
#include "kx/imagepath.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"
#include "geotest/nltwriter.h"

namespace {

using nlttest::Bytes;

// Fixture for reading index files through installed file hooks. A test builds the bytes, mounts
// them as members of one image file and opens them by in-image path. A test that mounts again
// first calls ImageMount::Shutdown, because Mount rewrites the same Names.imi.
class NltFileTest : public kxtest::EngineFilesTest {
 protected:
  void SetUp() override {
    EngineFilesTest::SetUp();
    // The installed table is kept by pointer beyond the test.
    static kxFileHooks_t installed{};
    // A plain assignment, not the initializer, because a static is initialized once while each
    // test brings its own hooks. It follows the base SetUp so that the copy is taken after that
    // has run.
    installed = hooks;
    kxSetFileHooks(&installed);
  }
  // Mounts an image holding the members; the in-image path of the first.
  std::string Mount(const std::vector<kxtest::ImageMember>& members) {
    root.Write("\\Maps\\Names.imi", kxtest::BuildMapImage(members));
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
    EXPECT_GE(ImageMount::Mount("\\Maps\\Names.imi"), 0);
    // Needs at least one member; front() on an empty vector is undefined.
    return PathOf(members.front().name);
  }
  // Builds the path without checking that the image has such a member, which lets tests ask for
  // absent files.
  static std::string PathOf(const std::string& member) {
    char path[kxInImagePathSize];
    ImagePath::Build("\\Maps\\Names.imi", member.c_str(), path);
    return path;
  }
  // Turns the 256 flags into a string in ascending byte order, so a space comes before "-" and "-"
  // before "A". Expected strings must follow that order.
  static std::string Chars(const uint8_t* flags) {
    std::string s;
    for (int i = 0; i < 256; ++i)
      if (flags[i]) s += static_cast<char>(i);
    return s;
  }
  kxtest::DeviceRoot root;
};

// Chosen for its branches: three names share "MA", OAK is both a whole name and the start of OAK
// HILL, and O-STREET adds a character that is no letter.
const std::vector<std::string> kRoads = {"MAIN", "MAPLE", "MARKET", "OAK", "OAK HILL", "O-STREET"};

TEST_F(NltFileTest, TypingAndDeletingWalkOneNodeAtATime) {
  auto nlt = nlttest::BuildNlt({{1, -1, kRoads}, {2, -1, {"BOSTON", "BOULDER"}}});
  const std::string path = Mount({{"us_map.nlt", nlt.file}});
  ovnCNLTFile file;
  ASSERT_EQ(file.Open(path.c_str(), 1), 3);
  uint8_t flags[256];
  // The count is the number of names below the typed text: "O" leaves OAK, OAK HILL and O-STREET,
  // so 3. Where the answer is 0, chars and count are not compared and -1 is a filler. "MAIN"
  // answers 0 because no name goes on after it.
  struct Step {
    const char* text;
    int32_t answer;
    const char* chars;
    int count;
  } steps[] = {
      {"", 1, "MO", 6},    {"M", 1, "A", 3},   {"MA", 1, "IPR", 3}, {"MAR", 1, "K", 1},
      {"MA", 1, "IPR", 3}, {"MAX", 0, "", -1}, {"MA", 1, "IPR", 3}, {"MAP", 1, "L", 1},
      {"MAQ", 0, "", -1},  {"MAI", 1, "N", 1}, {"O", 1, "-A", 3},   {"OAK", 1, " ", 2},
      {"OAK ", 1, "H", 1}, {"Oa", 0, "", -1},  {"OA;", 0, "", -1},  {"MAIN", 0, "", -1},
  };
  // One file object serves all steps, so each starts from the walker state the last one left. "MA"
  // after the failed "MAX" checks that a miss does not spoil the walk.
  for (const Step& s : steps) {
    std::memset(flags, 0, sizeof flags);
    EXPECT_EQ(file.NextCharsType1(s.text, flags), s.answer) << s.text;
    if (s.answer == 1) {
      EXPECT_EQ(Chars(flags), s.chars) << s.text;
      EXPECT_EQ(file.GetNameCount(), s.count) << s.text;
    }
  }
  // The second trie type resets the walker to its own root.
  ASSERT_EQ(file.NextCharsType2("BOU", flags), 1);
  EXPECT_EQ(Chars(flags), "L");
  // The flags are not cleared by the test here, so the result "K" also shows that the call removes
  // the "L" set by the type 2 search.
  EXPECT_EQ(file.NextCharsType1("OA", flags), 1);
  EXPECT_EQ(Chars(flags), "K");
}

TEST_F(NltFileTest, HeaderVersionAndRootTableRules) {
  struct {
    const char* legend;
    std::string header;
    int32_t answer;
  } versions[] = {{"version 1", "A.B.C.1", 3},
                  {"version 2", "A.B.C.2", 0},
                  {"two dots", "A.B.1", 0},
                  {"no number", "A.B.C.", 0}};
  for (const auto& v : versions) {
    auto nlt = nlttest::BuildNlt({{1, -1, kRoads}}, v.header);
    ImageMount::Shutdown();
    const std::string path = Mount({{"us_map.nlt", nlt.file}});
    ovnCNLTFile file;
    EXPECT_EQ(file.Open(path.c_str(), 1), v.answer) << v.legend;
  }
  uint8_t flags[256];
  // A type byte 0xFF ends the table before a matching entry; an absent
  // trie and a count of 0 give no root; a count beyond the file is refused.
  auto ended = nlttest::BuildNlt({{1, -1, {"X"}}, {2, -1, {"Y"}}});
  // Byte 62 + 16 = 78 is a type byte of the root table. With 0xFF there the search for type 2
  // stops, although its trie is still in the file.
  ended.file[62 + 16] = 0xFF;
  auto absent = nlttest::BuildNlt({{1, -1, {"X"}, 0}});
  auto none = nlttest::BuildNlt({{1, -1, {"X"}}}, "A.B.C.1", true, 0);
  auto huge = nlttest::BuildNlt({{1, -1, {"X"}}}, "A.B.C.1", true, 0xFFFF);
  struct {
    const char* legend;
    const Bytes* file;
    int32_t type;
  } cases[] = {{"ended", &ended.file, 2},
               {"absent", &absent.file, 1},
               {"count 0", &none.file, 1},
               {"count beyond file", &huge.file, 1}};
  for (const auto& c : cases) {
    ImageMount::Shutdown();
    const std::string path = Mount({{"us_map.nlt", *c.file}});
    ovnCNLTFile file;
    // Opening succeeds for all four files; the root table's state shows only when characters are
    // asked for.
    ASSERT_EQ(file.Open(path.c_str(), 1), 3) << c.legend;
    int32_t rc = c.type == 1 ? file.NextCharsType1("", flags) : file.NextCharsType2("", flags);
    EXPECT_EQ(rc, 0) << c.legend;
  }
  ovnCNLTFile missing;
  EXPECT_EQ(missing.Open(PathOf("none.nlt").c_str(), 1), 0);
  // A file object whose Open failed can still be asked and answers 0.
  EXPECT_EQ(missing.NextCharsType1("", flags), 0);
}

TEST_F(NltFileTest, DamagedOffsetsAndCountsAreCaught) {
  auto good = nlttest::BuildNlt({{1, -1, {"AB", "ACE"}}});
  const int32_t root = good.roots[0];
  Bytes rootOutside = good.file;
  // This is 15 below the largest signed 32-bit value, so adding a node size of 16 to the offset
  // would overflow. A bounds check has to avoid that sum.
  ce::put_le32(&rootOutside[62 + 28], 0x7FFFFFF0u);
  Bytes childOutside = good.file;
  // The first child offset of the root node lies 16 bytes into it. Reading the root alone does not
  // follow it, so this case and the next type "A".
  ce::put_le32(&childOutside[root + 16], 0x10000000u);
  Bytes negativeChild = good.file;
  // Read as a signed number this is -16, which a check against the file's end alone would let
  // pass.
  ce::put_le32(&negativeChild[root + 16], 0xFFFFFFF0u);
  Bytes childCount = good.file;  // every bit set: 62 child offsets the file lacks
  ce::put_le64(&childCount[root + 5], (uint64_t{1} << 62) - 1);
  // The last leaf and half of its parent's child offset cut off.
  Bytes cut(good.file.begin(), good.file.end() - 18);
  // The cut of 18 bytes is the 16-byte leaf for "E" plus 2 of the 4 bytes of the offset leading to
  // it. "AC" stops at the node that owns this offset, so the damage is met there.
  struct {
    const char* legend;
    const Bytes* file;
    const char* text;
  } cases[] = {{"root outside", &rootOutside, ""},
               {"child outside", &childOutside, "A"},
               {"negative child", &negativeChild, "A"},
               {"child count", &childCount, ""},
               {"cut last node", &cut, "AC"}};
  uint8_t flags[256];
  for (const auto& c : cases) {
    ImageMount::Shutdown();
    const std::string path = Mount({{"us_map.nlt", *c.file}});
    ovnCNLTFile file;
    ASSERT_EQ(file.Open(path.c_str(), 1), 3) << c.legend;
    EXPECT_EQ(file.NextCharsType1(c.text, flags), 0) << c.legend;
  }
}

TEST_F(NltFileTest, CompanionKeysCategoriesAndLongTexts) {
  auto main = nlttest::BuildNlt({{4, 1, {"ELM", "ELK"}}, {4, 2, {"PINE"}}}, "A.B.C.1", false);
  // The companion gets the root offsets of the two tries, and a key then picks its trie: 1 for ELM
  // and ELK, 2 for PINE.
  Bytes idx = nlttest::BuildIdx(main.roots);
  Bytes wrongKey = idx;
  // Overwrites the key of the companion's second entry, so the later lookup of key 2 finds 7 there
  // and answers 0.
  ce::put_le32(&wrongKey[8], 7);
  const std::string path = Mount({{"us_fsnic.nlt", main.file}, {"us_fsnic.idx", idx}});
  ovnCNLTFile file;
  ASSERT_EQ(file.OpenWithIndex(path.c_str(), 1), 3);
  uint8_t flags[256];
  ASSERT_EQ(file.NextCharsForKey("EL", 1, flags), 1);
  EXPECT_EQ(Chars(flags), "KM");
  ASSERT_EQ(file.NextCharsForKey("P", 2, flags), 1);
  EXPECT_EQ(Chars(flags), "I");
  EXPECT_EQ(file.NextCharsForKey("", 3, flags), 0);  // beyond the companion
  EXPECT_EQ(file.NextCharsForKey("", 0, flags), 0);
  // A text longer than the walker's buffer is answered 0, not copied.
  EXPECT_EQ(file.NextCharsForKey(std::string(150, 'E').c_str(), 1, flags), 0);
  // The refused long text leaves the walker usable.
  EXPECT_EQ(file.NextCharsForKey("E", 1, flags), 1);

  ImageMount::Shutdown();
  const std::string p2 = Mount({{"us_fsnic.nlt", main.file}, {"us_fsnic.idx", wrongKey}});
  ovnCNLTFile other;
  ASSERT_EQ(other.OpenWithIndex(p2.c_str(), 1), 3);
  EXPECT_EQ(other.NextCharsForKey("", 2, flags), 0);
  EXPECT_EQ(other.OpenWithIndex(PathOf("us_strpl.nlt").c_str(), 1), 0);

  ImageMount::Shutdown();
  auto v2 = nlttest::BuildNlt({{4, 1, {"ELM"}}}, "A.B.C.2", false);
  const std::string p3 = Mount({{"us_strpl.nlt", v2.file}, {"us_strpl.idx", idx}});
  // The answer is 1 for this version 2 header, not the 3 of version 1 or the 0 that Open gives.
  // The companion still holds the offsets of the first file, so only the opening is checked.
  EXPECT_EQ(other.OpenWithIndex(p3.c_str(), 1), 1);
  EXPECT_EQ(other.OpenWithIndex(PathOf("us_fsnic.nlt").c_str(), 1), 0);  // no companion

  ImageMount::Shutdown();
  // The key packs the category into the upper 16 bits and the subcategory into the lower:
  // 0x0005FFFF is category 5 with subcategory -1.
  auto poi = nlttest::BuildNlt({{3, (5 << 16) | 0xFFFF, {"BANK", "BAR"}}});
  const std::string p4 = Mount({{"00_poi.nlt", poi.file}});
  ASSERT_EQ(other.Open(p4.c_str(), 1), 3);
  ASSERT_EQ(other.NextCharsInCategory(5, -1, "BA", flags), 1);
  EXPECT_EQ(Chars(flags), "NR");
  EXPECT_EQ(other.NextCharsInCategory(6, -1, "BA", flags), 0);
  // With a subcategory given and no trie for the category, the answer is 1 with all 256 flags set,
  // so no character is ruled out. Without a subcategory the same category answers 0.
  ASSERT_EQ(other.NextCharsInCategory(6, 2, "BA", flags), 1);
  EXPECT_EQ(Chars(flags).size(), 256u);
}

}  // namespace
