// Configuration files: plain ini text by section and key, the scrambled form
// through our own writer, the choice between them, paths and tokens.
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
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace {

// Exercises the configuration reader from file to value, using small files that each test writes
// into its own device tree through the fixture. Most tests write a text file, sometimes a
// scrambled .dat beside it, open the text name and then look at which source answers. The same key
// often holds a different value in each source, so the number that comes back shows which file was
// read. Damaged input is made from the writer's own good output, and path joining and tokenizing
// are checked on plain buffers at the end.
class ConfigTest : public kxtest::EngineFilesTest {
 protected:
  // The build is checked with EXPECT because gtest's ASSERT macros need a void function; after a
  // failure the caller still gets whatever is in the vector.
  std::vector<uint8_t> Scrambled(const std::vector<kxConfigSection>& s) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(kxBuildScrambledConfig(s, out));
    return out;
  }
  kxtest::DeviceRoot root;
};

// The LAYERS keys stand out of alphabetical order so that a test can tell key order from file
// order. The mounted image test reads the same text.
const char* kMapIni =
    "text before any section=1\r\n"
    "[MAP_INFO]\r\n"
    "  LEVEL = 5  \r\n"
    ";LEVEL=6\r\n"
    "NAME=a;b\r\n"
    "EMPTY=\r\n"
    "LONG=abcdef\r\n"
    "  [ LAYERS ]\r\n"
    "NUMBER=3\r\n"
    "B=2\r\n"
    "A=1\r\n";

TEST_F(ConfigTest, PlainIniIsReadBySectionAndKey) {
  root.Write("\\Maps\\map.ini", std::string(kMapIni));
  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\Maps\\map.ini"));
  EXPECT_FALSE(cf.IsScrambled());
  char buf[64];
  struct Case {
    const char* legend;
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"blanks around key and value are trimmed", "MAP_INFO", "LEVEL", "5"},
      {"a semicolon later in the line is part of the value", "MAP_INFO", "NAME", "a;b"},
      {"keys are case-sensitive", "MAP_INFO", "level", "dflt"},
      {"blanks around a section name are ignored", "LAYERS", "NUMBER", "3"},
      {"text before the first section is never found", "", "text before any section", "dflt"},
      {"missing section", "NOPE", "LEVEL", "dflt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    cf.GetString(c.section, c.key, "dflt", buf, sizeof(buf));
    EXPECT_STREQ(buf, c.want);
  }
  EXPECT_EQ(cf.GetInt("MAP_INFO", "LEVEL", 0), 5);
  EXPECT_EQ(cf.GetInt("MAP_INFO", "MISSING", -7), -7);
  // The size counts the terminator: 4 bytes take "abc" of "abcdef", and the result is the copied
  // length, 3.
  EXPECT_EQ(cf.GetString("MAP_INFO", "LONG", "", buf, 4), 3);
  EXPECT_STREQ(buf, "abc");
  // A key that is present with nothing after the '=' counts as having no value.
  EXPECT_FALSE(cf.HasValue("MAP_INFO", "EMPTY"));
  EXPECT_TRUE(cf.HasValue("MAP_INFO", "NAME"));
  kxStringPairList list;
  ASSERT_TRUE(cf.ReadSection("LAYERS", list));
  // This has to stop the test on a wrong count, since the lines below index up to list[2].
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_STREQ(list[0].key.c_str(), "A");  // key order, not file order
  EXPECT_STREQ(list[2].key.c_str(), "NUMBER");
  EXPECT_FALSE(cf.ReadSection("NONE", list));
}

TEST_F(ConfigTest, LineFeedOnlyFilesHaveOneSectionWithOneLine) {
  kxCIniFile ini;
  std::string text = "[A]\n\nK=1\nL=2\n[B]\nX=2\n";
  ASSERT_TRUE(ini.Load(text.data(), static_cast<uint32_t>(text.size())));
  char buf[32];
  ini.GetString("B", "X", "none", buf, sizeof(buf));
  EXPECT_STREQ(buf, "none");
  ini.GetString("A", "L", "none", buf, sizeof(buf));
  EXPECT_STREQ(buf, "none");  // only the first '=' of the one line counts
  // K takes what follows the first '=', which may run on into the later text, so just its first
  // character is compared.
  ini.GetString("A", "K", "none", buf, sizeof(buf));
  EXPECT_EQ(std::string(buf).substr(0, 1), "1");
}

TEST_F(ConfigTest, OverlongSectionNameSpoilsTheWholeFile) {
  kxCIniFile ini;
  std::string text = "[A]\r\nK=1\r\n[" + std::string(300, 'n') + "]\r\nX=2\r\n";
  // Load still succeeds, so its result does not show that sections can be found: even K, which
  // stands before the overlong name, gives the default.
  ASSERT_TRUE(ini.Load(text.data(), static_cast<uint32_t>(text.size())));
  EXPECT_EQ(ini.GetInt("A", "K", -1), -1);
}

// COUNT is 1 in the text and 3 in the scrambled file, so the 3 read below proves that opening the
// .ini name picked the .dat beside it.
TEST_F(ConfigTest, ScrambledFormRoundTripsAndIsPreferred) {
  root.Write("\\Maps\\rmp.ini", std::string("[T_Layers]\r\nCOUNT=1\r\n"));
  root.Write("\\Maps\\rmp.dat",
             Scrambled({{"T_Layers", {{"0", "zero"}, {"1", "one"}, {"2", "two"}, {"COUNT", "3"}}},
                        {"OTHER", {{"X", "ex"}}}}));
  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\Maps\\rmp.ini"));
  EXPECT_TRUE(cf.IsScrambled());
  char buf[16];
  for (const char* k : {"0", "1", "2"}) {
    SCOPED_TRACE(k);
    // The keys must be asked for in stored order, because each search goes on from the last hit.
    EXPECT_GT(cf.GetStringFromLastKey("T_Layers", k, "", buf, sizeof(buf)), 0);
  }
  EXPECT_STREQ(buf, "two");
  // The resumed search starts at "2" and does not wrap.
  EXPECT_EQ(cf.GetStringFromLastKey("T_Layers", "0", "", buf, sizeof(buf)), 0);
  // The ordinary lookup does not depend on the resumed position and finds "zero", length 4.
  EXPECT_EQ(cf.GetString("T_Layers", "0", "", buf, sizeof(buf)), 4);
  EXPECT_EQ(cf.GetInt("T_Layers", "COUNT", 0), 3);
  EXPECT_EQ(cf.GetString("T_Layers", "1", "", buf, 3), 2);
  EXPECT_STREQ(buf, "on");
  // A default is cut to the buffer just like a stored value: 4 bytes hold "dfl".
  EXPECT_EQ(cf.GetString("T_Layers", "nokey", "dflt", buf, 4), 3);
  EXPECT_STREQ(buf, "dfl");
  kxStringPairList list;
  // Listing a section is refused for the scrambled form, even though the section exists.
  EXPECT_FALSE(cf.ReadSection("T_Layers", list));
}

TEST_F(ConfigTest, WriterReplacesTheFileAndTheReaderFindsEveryKey) {
  std::vector<kxConfigSection> s = {{"ROUTING", {{"SPEED", "90"}, {"NAME", "fast road"}}}};
  root.Write("\\Maps\\routing.cfg", std::string("[ROUTING]\r\nSPEED=50\r\n"));
  ASSERT_TRUE(kxWriteScrambledConfig("\\Maps\\routing.dat", s));
  // Text 50, first write 90 and second write 110 all differ, so reading 110 shows that the second
  // write replaced the first.
  s[0].keys[0].second = "110";
  ASSERT_TRUE(kxWriteScrambledConfig("\\Maps\\routing.dat", s));
  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\Maps\\routing.cfg"));
  EXPECT_TRUE(cf.IsScrambled());
  EXPECT_EQ(cf.GetInt("ROUTING", "SPEED", 0), 110);
  char buf[32];
  cf.GetString("ROUTING", "NAME", "", buf, sizeof(buf));
  EXPECT_STREQ(buf, "fast road");
  // A section name of 24 characters is refused; the name has 24 bytes in its table entry, which
  // leaves no room for a terminator.
  EXPECT_FALSE(kxWriteScrambledConfig("\\Maps\\x.dat", {{std::string(24, 'n'), {}}}));
}

TEST_F(ConfigTest, DamagedScrambledFileFailsEvenWhenTheTextExists) {
  root.Write("\\Maps\\rmp.ini", std::string("[T_Layers]\r\nCOUNT=1\r\n"));
  std::vector<uint8_t> good = Scrambled({{"S", {{"K", "value"}}}});
  struct Case {
    const char* legend;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one byte changed", good},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 5)},
  };
  // Flipping one bit keeps the length the same, so this case cannot be caught by a size check.
  cases[0].bytes[cases[0].bytes.size() - 2] ^= 0x40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    root.Write("\\Maps\\rmp.dat", c.bytes);
    ConfigFile cf;
    EXPECT_FALSE(cf.Open("\\Maps\\rmp.ini"));
    // The default -1, not the text's 1, shows that a damaged .dat does not fall back to the .ini.
    EXPECT_EQ(cf.GetInt("T_Layers", "COUNT", -1), -1);
  }
}

TEST_F(ConfigTest, ScrambledTablesPointingOutsideTheFileAreRefused) {
  // Built unscrambled by hand, re-sealed with a correct checksum, so that
  // the bounds checks are what refuses them.
  auto seal = [](std::vector<uint8_t> b) {
    // The checksum is taken with its own four bytes zeroed, then stored low byte first. Scrambling
    // comes last because the sum covers the plain bytes.
    for (int i = 0; i < 4; ++i) b[8 + static_cast<size_t>(i)] = 0;
    uint32_t c = ScrambledConfig::Checksum(b.data(), static_cast<uint32_t>(b.size()));
    for (int i = 0; i < 4; ++i) b[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(c >> (8 * i));
    ScrambledConfig::Scramble(b.data(), static_cast<uint32_t>(b.size()));
    return b;
  };
  std::vector<uint8_t> plain;
  ASSERT_TRUE(kxBuildScrambledConfig({{"S", {{"K", "v"}}}}, plain));
  // Scrambling a second time restores the plain bytes, which the cases then patch by offset: a
  // 12-byte header, one 32-byte section entry, then the key entry at 44 with its value offset 24
  // bytes in, at 68.
  ScrambledConfig::Scramble(plain.data(), static_cast<uint32_t>(plain.size()));
  struct Case {
    const char* legend;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"section count beyond the file", 0, 0x08000000u},
      {"key count wraps the table size", 4, 0x92492493u},
      {"section's keys beyond the key table", 12 + 24, 5},
      {"value offset beyond the file", 12 + 32 + 24, 0xFFFFFFF0u},
  };
  // The counts are chosen to wrap in 32 bits: 0x08000000 entries of 32 bytes come to 0, and
  // 0x92492493 entries of 28 bytes come to 20, so a check on the wrapped product would pass them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<uint8_t> b = plain;
    kxtest::SetLE32(b, c.at, c.value);
    b = seal(b);
    ScrambledConfig sc;
    EXPECT_FALSE(sc.Load(b.data(), static_cast<uint32_t>(b.size())));
  }
  ScrambledConfig ok;
  // The control case: unaltered bytes sealed the same way must load, otherwise the refusals above
  // could come from the sealing itself.
  EXPECT_TRUE(ok.Load(seal(plain).data(), static_cast<uint32_t>(plain.size())));
}

TEST_F(ConfigTest, ShortNamesAndInvalidPathsNeverReachAScrambledFile) {
  root.Write("\\a.i", std::string("[S]\r\nK=text\r\n"));
  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\a.i"));
  EXPECT_FALSE(cf.IsScrambled());
  ConfigFile bad;
  EXPECT_FALSE(bad.Open(""));
  EXPECT_FALSE(bad.Open(nullptr));
}

TEST_F(ConfigTest, ConfigInsideAMountedImage) {
  root.Write(
      "\\Maps\\Area.imi",
      kxtest::BuildMapImage({{"map.cfg", kxtest::Bytes(kMapIni, kMapIni + std::strlen(kMapIni))}}));
  // The image has to be mounted before a path with '|' can be opened inside it.
  ASSERT_GE(ImageMount::Mount("\\Maps\\Area.imi"), 0);
  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\\\.\\\\Maps\\Area.imi|map.cfg"));
  EXPECT_EQ(cf.GetInt("MAP_INFO", "LEVEL", 0), 5);
  char buf[300];
  // Inside an image the folder part runs through the '|', so the value "3" is appended right after
  // it.
  cf.GetPath("LAYERS", "NUMBER", "", buf, sizeof(buf));
  EXPECT_STREQ(buf, "\\\\.\\\\Maps\\Area.imi|3");
}

TEST_F(ConfigTest, GetPathJoinsTheFolderAndRefusesEscapes) {
  root.Write("\\Maps\\m.ini",
             std::string(
                 "[F]\r\nOK=sub\\a.dbd\r\nUP=..\\..\\secret\r\nABS=\\Windows\\x\r\nDRV=C:\\x\r\n"));
  ConfigFile cf;
  ASSERT_TRUE(cf.Open("\\Maps\\m.ini"));
  char buf[64];
  // 15 is 6 for "\Maps\" plus 9 for "sub\a.dbd".
  EXPECT_EQ(cf.GetPath("F", "OK", "", buf, sizeof(buf)), 15);
  EXPECT_STREQ(buf, "\\Maps\\sub\\a.dbd");
  cf.GetPath("F", "MISSING", "def.txt", buf, sizeof(buf));
  EXPECT_STREQ(buf, "\\Maps\\def.txt");
  for (const char* k : {"UP", "ABS", "DRV"}) {
    SCOPED_TRACE(k);
    // A refused value gives length 0 and also clears the buffer, which still held the path from
    // the call before.
    EXPECT_EQ(cf.GetPath("F", k, "", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "");
  }
  // A joined path that is too long is cut to fit here, whereas kxJoinPath refuses it.
  EXPECT_EQ(cf.GetPath("F", "OK", "", buf, 4), 3);
  EXPECT_STREQ(buf, "\\Ma");
}

TEST(kxCTokenizer, NumbersAreCutInPlaceAndRestored) {
  char text[] = "12 34";
  kxCTokenizer t(text);
  std::vector<int32_t> got;
  // The third pass starts at the end of the text and gets an empty token, which atoi turns into 0.
  for (int i = 0; i < 3; ++i) {
    t.SkipDelimiters();
    got.push_back(std::atoi(t.NextToken()));
    // NextToken ends the token inside the caller's text; without this step the text would not read
    // "12 34" again afterwards.
    t.RestoreDelimiter();
  }
  EXPECT_EQ(got, (std::vector<int32_t>{12, 34, 0}));
  EXPECT_STREQ(text, "12 34");
  char names[] = "!Main Road!rest";
  kxCTokenizer n(names);
  char buf[5] = {};
  // With no buffer the call just skips, here past the first '!'. The next call copies at most 4
  // characters but still moves past the whole field to "rest".
  n.CopyUntil(nullptr, 0, '!');
  n.CopyUntil(buf, 4, '!');
  EXPECT_STREQ(buf, "Main");
  EXPECT_STREQ(n.cursor, "rest");
  char tok[4];
  kxCTokenizer c(names);
  // Here the size includes the terminator, so 4 gives three characters, while the limit of 4 for
  // CopyUntil gave four.
  c.CopyToken(tok, sizeof(tok));
  EXPECT_STREQ(tok, "!Ma");
}

TEST(kxJoinPath, JoinsWithoutSeparatorAndRefusesOverflow) {
  char out[8];
  // The folder must bring its own trailing separator. 3 + 3 characters and the terminator need 7
  // of the 8 bytes; the next join needs 10, so it fails and leaves an empty string.
  EXPECT_TRUE(kxJoinPath(out, sizeof(out), "\\M\\", "a.b"));
  EXPECT_STREQ(out, "\\M\\a.b");
  EXPECT_FALSE(kxJoinPath(out, sizeof(out), "\\Maps\\", "a.b"));
  EXPECT_STREQ(out, "");
}

}  // namespace
