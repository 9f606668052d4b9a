// The INF reader: what each field of a line reads as, within the caller's
// buffer; the decorated section and a file's source subdirectory.
#include <ce/pcpaths.h>
#include <ce/setupapi.h>
#include <ce/utf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class Inf : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("inf_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    ce::set_pc_root(base_.string());
  }
  void TearDown() override {
    if (inf_ != INVALID_HANDLE_VALUE) SetupCloseInfFile(inf_);
    fs::remove_all(base_);
  }
  HINF Open(const std::string& bytes) {
    std::ofstream(base_ / "t.inf", std::ios::binary) << bytes;
    inf_ = SetupOpenInfFileW(u"C:\\t.inf", nullptr, INF_STYLE_WIN4, &errorLine_);
    return inf_;
  }
  std::u16string Field(INFCONTEXT* c, DWORD n) {
    WCHAR buffer[MAX_INF_STRING_LENGTH];
    if (!SetupGetStringFieldW(c, n, buffer, MAX_INF_STRING_LENGTH, nullptr)) return u"<none>";
    return buffer;
  }
  fs::path base_;
  HINF inf_ = INVALID_HANDLE_VALUE;
  UINT errorLine_ = 0;
};

}  // namespace

TEST_F(Inf, FieldsOfALine) {
  ASSERT_NE(Open("junk before any section\r\n"
                 "[Strings]\r\nMaker = \"Test, Maker\"\r\n"
                 "[Lines] ; a comment\r\n"
                 "%Maker% = one, \"two, with comma\", \"say \"\"hi\"\"\" ; gone\r\n"
                 "file.sys,,,1\r\n"
                 "Path = %12%\\x.sys, 100%%, \"a;b\"\r\n"
                 "Joined = first, \\\r\n   second\r\n"
                 "[lines]\r\nLater = merged\r\n"),
            INVALID_HANDLE_VALUE);
  struct Case {
    UINT line;
    DWORD field;
    const char16_t* text;
  } cases[] = {
      {0, 0, u"Test, Maker"}, {0, 1, u"one"},    {0, 2, u"two, with comma"},
      {0, 3, u"say \"hi\""},  {0, 4, u"<none>"}, {1, 0, u"file.sys"},
      {1, 1, u"file.sys"},    {1, 2, u""},       {1, 4, u"1"},
      {2, 1, u"%12%\\x.sys"}, {2, 2, u"100%"},   {2, 3, u"a;b"},
      {3, 2, u"second"},      {4, 0, u"Later"},
  };
  INFCONTEXT first;
  ASSERT_TRUE(SetupFindFirstLineW(inf_, u"LINES", nullptr, &first));
  for (const Case& c : cases) {
    INFCONTEXT at = first;
    for (UINT i = 0; i < c.line; ++i) ASSERT_TRUE(SetupFindNextLine(&at, &at));
    EXPECT_EQ(Field(&at, c.field), c.text) << c.line << "/" << c.field;
  }
  INFCONTEXT last = first;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(SetupFindNextLine(&last, &last));
  EXPECT_FALSE(SetupFindNextLine(&last, &last));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
  INFCONTEXT byKey;
  ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Lines", u"path", &byKey));
  EXPECT_EQ(Field(&byKey, 3), u"a;b");
  EXPECT_FALSE(SetupFindFirstLineW(inf_, u"Lines", u"absent", &byKey));
  EXPECT_FALSE(SetupFindFirstLineW(inf_, u"Nothing", nullptr, &byKey));
}

TEST_F(Inf, AFieldIsReadOnlyIntoARoomyBuffer) {
  ASSERT_NE(Open("[A]\nKey = abcdef\n"), INVALID_HANDLE_VALUE);
  INFCONTEXT c;
  ASSERT_TRUE(SetupFindFirstLineW(inf_, u"A", nullptr, &c));
  DWORD need = 0;
  EXPECT_TRUE(SetupGetStringFieldW(&c, 1, nullptr, 0, &need));
  EXPECT_EQ(need, 7u);
  WCHAR small[8];
  std::fill(std::begin(small), std::end(small), u'#');
  EXPECT_FALSE(SetupGetStringFieldW(&c, 1, small, 6, &need));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small[0], u'#');  // nothing written
  EXPECT_TRUE(SetupGetStringFieldW(&c, 1, small, 7, nullptr));
  EXPECT_EQ(std::u16string(small), u"abcdef");
  EXPECT_FALSE(SetupGetStringFieldW(&c, 2, small, 8, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Inf, Utf16FilesAndBrokenOnes) {
  const std::u16string text = u"[Version]\r\nDriverVer=01/02/2026,1.2.3.4\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t ch : text) bytes += {static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
  ASSERT_NE(Open(bytes), INVALID_HANDLE_VALUE);
  INFCONTEXT c;
  ASSERT_TRUE(SetupFindFirstLineW(inf_, u"Version", u"DriverVer", &c));
  EXPECT_EQ(Field(&c, 2), u"1.2.3.4");
  SetupCloseInfFile(inf_);
  inf_ = INVALID_HANDLE_VALUE;
  EXPECT_EQ(Open("[Good]\na=1\n[Unclosed\nb=2\n"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(errorLine_, 3u);
  EXPECT_EQ(SetupOpenInfFileW(u"C:\\none.inf", nullptr, INF_STYLE_WIN4, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Inf, DecoratedSectionAndSourceSubdirectory) {
  ASSERT_NE(Open("[Install]\n[Install.NT]\n[Install.NTamd64]\n[Plain]\n"
                 "[SourceDisksNames]\n1 = Disk,,,\"\\drivers\\\"\n2 = Other\n"
                 "[SourceDisksFiles]\na.sys = 1, amd64\nb.sys = 1\nc.sys = 2\nd.sys = 2,\\sub\\\n"),
            INVALID_HANDLE_VALUE);
  WCHAR name[LINE_LEN];
  WCHAR* ext = nullptr;
  ASSERT_TRUE(SetupDiGetActualSectionToInstallW(inf_, u"Install", name, LINE_LEN, nullptr, &ext));
  EXPECT_EQ(std::u16string(name), u"Install.NTamd64");
  EXPECT_EQ(std::u16string(ext), u".NTamd64");
  ASSERT_TRUE(SetupDiGetActualSectionToInstallW(inf_, u"Plain", name, LINE_LEN, nullptr, &ext));
  EXPECT_EQ(std::u16string(name), u"Plain");
  EXPECT_EQ(ext, nullptr);
  DWORD need = 0;
  EXPECT_FALSE(SetupDiGetActualSectionToInstallW(inf_, u"Install", name, 8, &need, nullptr));
  EXPECT_EQ(need, 16u);
  struct Case {
    const char16_t* file;
    const char16_t* sub;
  } cases[] = {
      {u"a.sys", u"drivers\\amd64"}, {u"b.sys", u"drivers"}, {u"c.sys", u""}, {u"d.sys", u"sub"}};
  for (const Case& c : cases) {
    WCHAR sub[MAX_PATH];
    UINT disk = 0;
    ASSERT_TRUE(SetupGetSourceFileLocationW(inf_, nullptr, c.file, &disk, sub, MAX_PATH, nullptr));
    EXPECT_EQ(std::u16string(sub), c.sub) << ce::to_utf8(c.file);
  }
  WCHAR sub[MAX_PATH];
  EXPECT_FALSE(
      SetupGetSourceFileLocationW(inf_, nullptr, u"e.sys", nullptr, sub, MAX_PATH, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_LINE_NOT_FOUND);
}
