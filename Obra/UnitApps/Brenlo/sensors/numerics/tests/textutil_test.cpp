// Fields, paths, magnitudes and ini sections of the text utilities.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "numerics/textutil.h"

// Checks the text helpers on fixed inputs, comparing both the text they write and the pointer they
// return. The tests share no state, so they can run in any order. The buffers are deliberately
// small or filled beforehand where termination and cutting matter.
TEST(TextUtil, GetFieldCases) {
  struct Case {
    const char* legend;
    const char* text;
    int index;
    char separator;
    bool quotes;
    const char* field;
    const char* rest;  // null: no next field
  } cases[] = {
      {"spaces skipped", "  12.5 3.0", 0, ' ', false, "12.5", "3.0"},
      {"quoted run keeps its comma", "a,\"b,c\",d", 1, ',', true, "b,c", "d"},
      {"no quoting", "a,\"b,c\",d", 1, ',', false, "\"b", "c\",d"},
      {"empty field", "a,,b", 1, ',', false, "", "b"},
      {"past the line", "x\r\n", 1, ' ', false, "", nullptr},
      {"doubled quote", "\"a\"\"b\",c", 0, ',', true, "a\"b", "c"},
      {"line end", "\r\nnext", 0, ' ', false, "", "next"},
      {"trailing CR LF cut", "last\r\n", 0, ',', false, "last", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The filling shows that an empty field is really written as an empty string.
    char out[64] = "junk";
    const char* rest = GetField(out, sizeof out, c.text, c.index, c.separator, c.quotes);
    if (c.rest == nullptr) {
      EXPECT_EQ(rest, nullptr);
    } else {
      ASSERT_NE(rest, nullptr);
      EXPECT_STREQ(rest, c.rest);
      EXPECT_STREQ(out, c.field);
    }
  }
  // A field longer than the buffer is cut and terminated.
  char small[5];
  // With no zero byte in the buffer beforehand, the terminator must come from GetField: five bytes
  // hold "abcd" and the zero.
  std::memset(small, 'X', sizeof small);
  GetField(small, sizeof small, "abcdefgh,1", 0, ',', false);
  EXPECT_STREQ(small, "abcd");
}

TEST(TextUtil, PathsSplitAndJoinWithinTheirBuffers) {
  char dir[64], name[64], ext[64];
  SplitPath("\\HDD\\dir\\file.txt", dir, name, ext, sizeof dir);
  EXPECT_STREQ(dir, "\\HDD\\dir");
  EXPECT_STREQ(name, "file");
  EXPECT_STREQ(ext, "txt");
  // The dot splits even with a backslash after it, so the extension is "b\c" and no directory is
  // left.
  SplitPath("a.b\\c", dir, name, ext, sizeof dir);
  EXPECT_STREQ(ext, "b\\c");
  EXPECT_STREQ(name, "a");
  EXPECT_STREQ(dir, "");
  // Name and extension may be null, and forward slashes come out as backslashes.
  SplitPath("/x/y", dir, nullptr, nullptr, sizeof dir);
  EXPECT_STREQ(dir, "\\x");
  char path[64];
  EXPECT_STREQ(MakePath(path, sizeof path, "\\HDD", "stat", "txt"), "\\HDD\\stat.txt");
  EXPECT_STREQ(MakePath(path, sizeof path, "\\HDD\\", "stat", nullptr), "\\HDD\\stat");
  char tiny[6];
  EXPECT_STREQ(MakePath(tiny, sizeof tiny, "\\HDD", "stat", "txt"), "\\HDD\\");
  char d2[4], n2[4];
  // The one size applies to each buffer: four bytes keep three characters and the terminator.
  SplitPath("\\folder\\longname", d2, n2, nullptr, sizeof d2);
  EXPECT_STREQ(d2, "\\fo");
  EXPECT_STREQ(n2, "lon");
}

TEST(TextUtil, MagnitudesAndSmallRoutines) {
  char buf[32];
  EXPECT_STREQ(FormatMagnitude(buf, sizeof buf, 1500000, 2, 1), "1.5 mln ");
  EXPECT_STREQ(FormatMagnitude(buf, sizeof buf, 42, 2, 1), "42 ");
  // The unit counts here, not the number after it.
  EXPECT_EQ(ParseMagnitude("mln 3", 1), 1e6);
  EXPECT_EQ(ParseMagnitude("", 1), 1.0);
  EXPECT_EQ(ParseMagnitude("xyz", 1), 1.0);
  EXPECT_TRUE(IsCommentStart("   ; note"));
  EXPECT_TRUE(IsCommentStart("/* x"));
  EXPECT_FALSE(IsCommentStart(nullptr));
  EXPECT_EQ(BracketBalance("(a[b]"), 1);
  const char* s = "(a(b)c)";
  // The inner bracket closes at s + 4 and is passed over; s + 7 is the end of the text.
  EXPECT_EQ(FindMatchingBracket(s, s + 7), s + 6);
  char t[32] = "  a   b  ";
  EXPECT_STREQ(CollapseSpaces(t), "a b");
  char k[16], v[16];
  SplitKeyValue("  key  = value \r\n", k, v, '=');
  EXPECT_STREQ(k, "key");
  EXPECT_STREQ(v, "value");
  char r[32] = "one two";
  // The result points just behind the inserted text, and the array needs room for the longer word.
  EXPECT_STREQ(ReplaceFirst(r, "one", "three"), " two");
  EXPECT_STREQ(r, "three two");
}

TEST(TextUtil, RemoveIniSectionCopiesAllButOneSection) {
  auto dir = std::filesystem::temp_directory_path() / "textutil_ini";
  std::filesystem::create_directories(dir);
  auto ini = dir / "a.ini";
  // The name is matched as a prefix, so "[Old" removes "[Old stuff]" and the indented "[Older]".
  // The temporary stream is closed at the end of this statement, before the file is read.
  std::ofstream(ini) << "top=1\n[Old stuff]\nx=1\n[Keep]\ny=2\n  [Older]\nz=3\n";
  RemoveIniSection(ini.c_str(), "[Old");
  std::ifstream out(dir / "a.frwl");
  std::string text((std::istreambuf_iterator<char>(out)), {});
  EXPECT_EQ(text, "top=1\n[Keep]\ny=2\n");
  std::filesystem::remove_all(dir);
}
