// The ini editor: what each profile-string write leaves in the file.
#include <ce/pcpaths.h>
#include <ce/profile.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("profile_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_);
    ce::set_pc_root(base_.string());
  }
  void TearDown() override { fs::remove_all(base_); }
  void Put(const std::string& text) { std::ofstream(base_ / "a.ini", std::ios::binary) << text; }
  std::string Got() {
    std::ifstream in(base_ / "a.ini", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path base_;
};

}  // namespace

TEST_F(Profile, WritesAndDeletesKeepingOtherLines) {
  const char* kStart =
      "; top comment\r\n[Main]\r\nName=old\r\n; kept\r\nSize=3\r\n\r\n[Other]\r\nx=1\r\n";
  struct Case {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
    const char* result;
  } cases[] = {
      // Names match without regard to case; the key keeps the new spelling.
      {u"main", u"NAME", u"new",
       "; top comment\r\n[Main]\r\nNAME=new\r\n; kept\r\nSize=3\r\n\r\n[Other]\r\nx=1\r\n"},
      // A new key goes after the section's last entry, before its blank line.
      {u"Main", u"Colour", u"red",
       "; top comment\r\n[Main]\r\nName=old\r\n; "
       "kept\r\nSize=3\r\nColour=red\r\n\r\n[Other]\r\nx=1\r\n"},
      {u"New", u"k", u"v",
       "; top comment\r\n[Main]\r\nName=old\r\n; "
       "kept\r\nSize=3\r\n\r\n[Other]\r\nx=1\r\n[New]\r\nk=v\r\n"},
      {u"Main", u"size", nullptr,
       "; top comment\r\n[Main]\r\nName=old\r\n; kept\r\n\r\n[Other]\r\nx=1\r\n"},
      {u"MAIN", nullptr, nullptr, "; top comment\r\n[Other]\r\nx=1\r\n"},
      {u"Other", nullptr, nullptr,
       "; top comment\r\n[Main]\r\nName=old\r\n; kept\r\nSize=3\r\n\r\n"},
      // Deleting what is not there changes nothing.
      {u"Main", u"none", nullptr, kStart},
      {u"None", nullptr, nullptr, kStart},
      // An empty key name is a key like any other.
      {u"Other", u"", u"e",
       "; top comment\r\n[Main]\r\nName=old\r\n; kept\r\nSize=3\r\n\r\n[Other]\r\nx=1\r\n=e\r\n"},
  };
  for (const Case& c : cases) {
    Put(kStart);
    SCOPED_TRACE(c.result);
    EXPECT_TRUE(WritePrivateProfileStringW(c.section, c.key, c.value, u"C:\\a.ini"));
    EXPECT_EQ(Got(), c.result);
  }
}

TEST_F(Profile, MissingFileIsMadeOnlyForAWrite) {
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", nullptr, nullptr, u"C:\\a.ini"));
  EXPECT_FALSE(fs::exists(base_ / "a.ini"));
  EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\a.ini"));
  EXPECT_EQ(Got(), "[S]\r\nk=v\r\n");
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, u"k", u"v", u"C:\\a.ini"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", u"C:\\NoFolder\\a.ini"));
}
