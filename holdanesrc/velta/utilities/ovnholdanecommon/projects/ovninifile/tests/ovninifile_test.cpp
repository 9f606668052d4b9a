// Ini syntax cases, rejections and whole-key lookups, on files written to a
// per-test folder.
#include "ovninifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "ce/files.h"

namespace {

// Gives each test a device root of its own, named after the test and the process, so that tests
// running side by side do not share test.ini.
class IniFile : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("ini_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "Config");
    ce::set_device_root(dir_.string());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::u16string Write(const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before Load opens the file. Each call replaces the previous content.
    std::ofstream(dir_ / "Config" / "test.ini", std::ios::binary) << text;
    return u"\\CONFIG\\Test.ini";  // device path; folder names match without case
  }

  std::filesystem::path dir_;
};

}  // namespace

TEST_F(IniFile, SyntaxCases) {
  struct Case {
    const char* legend;
    std::string text;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"key and value are trimmed", "[MAIN]\n  Name  =  Value  \n", "MAIN", "Name", "Value"},
      {"text after the closing bracket is ignored", "[MAIN] # note\nk=v\n", "MAIN", "k", "v"},
      {"inner bracket stays in the name", "[A]B]\nk=v\n", "A]B", "k", "v"},
      {"split at the last equals sign", "[S]\na=b=c\n", "S", "a=b", "c"},
      {"empty value", "[S]\nk=\n", "S", "k", ""},
      {"empty key", "[S]\n=v\n", "S", "", "v"},
      {"comment lines", "# a=b\n;x\n\n[S]\n#k=w\nk=v\n", "S", "k", "v"},
      {"last line without line feed", "[S]\nk=v", "S", "k", "v"},
      {"carriage returns are trimmed", "[S]\r\nk = v\r\n", "S", "k", "v"},
      {"tab and form feed are blanks", "[S]\n\tk\f=\vv\t\n", "S", "k", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each case needs a new object, as loading adds to what is already there. The path returned by
    // Write lives only for this statement, which is enough because the constructor copies it.
    ovnCIniFile ini(Write(c.text).c_str());
    ASSERT_EQ(ini.Load(), 0);
    EXPECT_STREQ(ini.GetValue(c.section, c.key), c.value);
  }
}

// The indented comment fails because its first character is a blank, not '#'. The line of a
// carriage return alone is not empty either: the parser removes just the line feed, so it looks
// for an equals sign.
TEST_F(IniFile, Rejections) {
  struct Case {
    const char* legend;
    std::string text;
  } cases[] = {
      {"indented comment has no equals sign", "[S]\n  # note\n"},
      {"entry before the first section", "key=value\n[S]\n"},
      {"section line without closing bracket", "[S\nk=v\n"},
      {"line without equals sign", "[S]\nkey\n"},
      {"line of carriage return only", "[S]\r\n\r\n"},
      {"entry line longer than 255 bytes", "[S]\nk=" + std::string(300, 'v') + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCIniFile ini(Write(c.text).c_str());
    EXPECT_EQ(ini.Load(), -1);
  }
}

TEST_F(IniFile, LinesReadBeforeARejectionStay) {
  // Parsing stops at "broken", so a=1 is kept and b=2 is never read, although it is well formed.
  ovnCIniFile ini(Write("[S]\na=1\nbroken\nb=2\n").c_str());
  EXPECT_EQ(ini.Load(), -1);
  EXPECT_STREQ(ini.GetValue("S", "a"), "1");
  EXPECT_STREQ(ini.GetValue("S", "b"), "");
}

TEST_F(IniFile, LongCommentAndLongestLinesAreAccepted) {
  // The longest entry line that is accepted; one more byte would make Load answer -1. The comment
  // of 401 bytes before it is not held to that limit.
  const std::string key(127, 'k');
  const std::string value(127, 'v');  // 127 + 1 + 127 = 255 bytes
  ovnCIniFile ini(
      Write("#" + std::string(400, 'c') + "\n[S]\n" + key + "=" + value + "\n").c_str());
  ASSERT_EQ(ini.Load(), 0);
  EXPECT_EQ(ini.GetValue("S", key.c_str()), value);
}

TEST_F(IniFile, MissingOrEmptyPathFails) {
  // A null and an empty path both leave the object without a path, so Load fails before it opens
  // anything; the absent file fails at the open.
  ovnCIniFile none(nullptr);
  EXPECT_EQ(none.Load(), -1);
  ovnCIniFile empty(u"");
  EXPECT_EQ(empty.Load(), -1);
  ovnCIniFile absent(u"\\Config\\absent.ini");
  EXPECT_EQ(absent.Load(), -1);
  EXPECT_EQ(absent.GetSectionCount(), 0);
  EXPECT_STREQ(absent.GetValue("S", "k"), "");
}

// Fault found while building the reader: keys matched as substrings with the
// first entry winning, so "File" answered the "DefaultFile" line and
// "HeapSize" the "TrafficHeapSize" line. Keys now match whole.
TEST_F(IniFile, KeysMatchWhole) {
  // The longer key stands first in both sections, so a match on part of a key would return the
  // wrong value.
  ovnCIniFile ini(Write("[SAVEDSETTINGS]\nDefaultFile=def.dat\nFile=user.dat\n"
                        "[SARVIK]\nTrafficHeapSize=100\nHeapSize=200\n")
                      .c_str());
  ASSERT_EQ(ini.Load(), 0);
  EXPECT_STREQ(ini.GetValue("SAVEDSETTINGS", "File"), "user.dat");
  EXPECT_STREQ(ini.GetValue("SAVEDSETTINGS", "DefaultFile"), "def.dat");
  EXPECT_STREQ(ini.GetValue("SARVIK", "HeapSize"), "200");
  // Neither a prefix of a key nor the same key in other letter case may match.
  EXPECT_STREQ(ini.GetValue("SARVIK", "Heap"), "");
  EXPECT_STREQ(ini.GetValue("SARVIK", "heapsize"), "");
}

TEST_F(IniFile, RepeatedSectionsAndLookups) {
  ovnCIniFile ini(Write("[S]\na=1\n[ S]\nx=9\n[S]\nb=2\na=3\n").c_str());
  ASSERT_EQ(ini.Load(), 0);
  // Every section line counts, so the repeated [S] makes three, although its entries go to the
  // first [S] and its own list stays empty.
  EXPECT_EQ(ini.GetSectionCount(), 3);
  // Repeated keys are all kept: a=1, b=2 and a=3 make three, even though GetValue can reach just
  // the first "a".
  EXPECT_EQ(ini.GetKeyCount("S"), 3);
  EXPECT_STREQ(ini.GetValue("S", "a"), "1");  // first entry wins
  EXPECT_STREQ(ini.GetValue("S", "b"), "2");
  // Section names are neither trimmed nor matched loosely.
  EXPECT_STREQ(ini.GetValue("S", "x"), "");
  EXPECT_STREQ(ini.GetValue(" S", "x"), "9");
  EXPECT_EQ(ini.GetKeyCount("T"), 0);

  // The smallest buffers GetEntry allows.
  char key[255];
  char value[255];
  // Index 1 is b=2, the first entry after the repeated section line, because the entries of both
  // blocks form one list in file order.
  ASSERT_EQ(ini.GetEntry("S", 1, key, value), 0);
  EXPECT_STREQ(key, "b");
  EXPECT_STREQ(value, "2");
  // With three entries, index 3 is the first one past the end.
  EXPECT_EQ(ini.GetEntry("S", 3, key, value), -1);
  EXPECT_EQ(ini.GetEntry("S", -1, key, value), -1);
  EXPECT_EQ(ini.GetEntry("T", 0, key, value), -1);
}
