// The settings store over UTF-16LE fixtures written by the test: values
// read and written, and the rewrite that keeps every untouched byte.
#include "media/sysprofile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/registry.h"

namespace {

namespace fs = std::filesystem;

// UTF-16LE bytes of the text, with the mark in front unless told otherwise.
std::string utf16(const std::u16string& text, bool mark = true) {
  std::string out;
  if (mark) out += "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

class SysProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("media_profile_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "hdd" / "user");
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    ce::fail_file_writes_from(0);
    fs::remove_all(root_);
  }
  fs::path file() const { return root_ / "hdd" / "user" / "Setting.ini"; }
  void put(const std::string& bytes) const { std::ofstream(file(), std::ios::binary) << bytes; }
  std::string bytes() const {
    std::ifstream in(file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static constexpr const WCHAR* kPath = u"\\hdd\\user\\Setting.ini";
  fs::path root_;
};

int32_t write_int(SysProfile* p, const WCHAR* section, const WCHAR* key, int32_t v) {
  SysProfileItem item{section, key, &v, kSysProfileInteger, 4};
  return SysProfileWrite(p, &item);
}

int32_t write_text(SysProfile* p, const WCHAR* section, const WCHAR* key, const WCHAR* v) {
  SysProfileItem item{section, key, const_cast<WCHAR*>(v), kSysProfileString, 2};
  return SysProfileWrite(p, &item);
}

// The value as text, or "<none>".
std::u16string read_text(SysProfile* p, const WCHAR* section, const WCHAR* key) {
  WCHAR buf[64];
  SysProfileItem item{section, key, buf, kSysProfileString, sizeof buf};
  return SysProfileRead(p, &item) ? std::u16string(buf) : u"<none>";
}

TEST_F(SysProfileTest, AnIntegerWriteToANewFileGivesMarkHeaderAndKeyLine) {
  SysProfile* p = SysProfileOpen(kPath);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_EQ(write_int(p, u"Player", u"Volume", 5), 1);
  SysProfileClose(p);
  EXPECT_EQ(bytes(), utf16(u"[Player]\r\nVolume=5\r\n"));
  EXPECT_FALSE(fs::exists(root_ / "hdd" / "user" / "Setting.ini_tmp"));
}

TEST_F(SysProfileTest, ANewKeyGoesAfterItsSectionsTrailingCommentAndBeforeTheNextHeader) {
  put(utf16(u"[A]\r\nx=1\r\n; end of A\r\n\r\n[B]\r\nz=2\r\n"));
  SysProfile* p = SysProfileOpen(kPath);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(write_int(p, u"A", u"y", -7), 1);
  EXPECT_EQ(write_text(p, u"B", u"w", u"last"), 1);
  EXPECT_EQ(write_text(p, u"C", u"v", u"new"), 1);
  SysProfileClose(p);
  EXPECT_EQ(bytes(), utf16(u"[A]\r\nx=1\r\n; end of A\r\n\r\ny=-7\r\n[B]\r\nz=2\r\nw=last\r\n"
                           u"[C]\r\nv=new\r\n"));
}

TEST_F(SysProfileTest, UntouchedLinesStayByteForByte) {
  // Comments of each kind, a bare CR (a blank), a bare LF inside a value,
  // tabs, an invalid line, a '=' line, a ';' that belongs to a value, and a
  // changed key whose old line carries blanks and a remark.
  const std::u16string before =
      u"# top\r\n[Main]\r\n\tname = a b=c \r\n* star\r\nbad line\r\n=noname\r\n"
      u"x  =  old ;remark\r\n\r\r\nlf=1\n2\r\n[Other]  \r\n  ; indented\r\nk=v";
  put(utf16(before));
  SysProfile* p = SysProfileOpen(kPath);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(read_text(p, u"main", u"NAME"), u"a b=c");
  EXPECT_EQ(read_text(p, u"Main", u"lf"), u"1\n2");
  EXPECT_EQ(read_text(p, u"Main", u"x"), u"old ;remark");
  EXPECT_EQ(read_text(p, u"Other", u"k"), u"v");
  EXPECT_EQ(write_text(p, u" Main\t", u"x ", u"new"), 1);
  EXPECT_EQ(write_int(p, u"Other", u"n", 3), 1);
  SysProfileClose(p);
  std::u16string after = before;
  after.replace(after.find(u"x  =  old ;remark\r\n"), 19, u"x=new\r\n");
  after += u"\r\nn=3\r\n";  // the last line gets its CR LF before the new one
  EXPECT_EQ(bytes(), utf16(after));
}

TEST_F(SysProfileTest, ReadsCheckTheBufferAndParseNumbers) {
  put(utf16(u"[S]\r\ns=abc\r\nn=42\r\nt=forty\r\n"));
  SysProfile* p = SysProfileOpen(kPath);
  ASSERT_NE(p, nullptr);
  WCHAR buf[8];
  SysProfileItem exact{u"S", u"s", buf, kSysProfileString, 8};
  EXPECT_EQ(SysProfileRead(p, &exact), 1);
  EXPECT_EQ(exact.size, 6);
  SysProfileItem small{u"S", u"s", buf, kSysProfileString, 6};
  EXPECT_EQ(SysProfileRead(p, &small), 0);
  EXPECT_EQ(small.size, 6);
  int32_t n = -1;
  SysProfileItem number{u"S", u"n", &n, kSysProfileInteger, 4};
  EXPECT_EQ(SysProfileRead(p, &number), 1);
  EXPECT_EQ(n, 42);
  number.key = u"t";
  EXPECT_EQ(SysProfileRead(p, &number), 1);
  EXPECT_EQ(n, 0);
  number.key = u"missing";
  EXPECT_EQ(SysProfileRead(p, &number), 0);
  SysProfileItem bad{u"S", u"n", &n, 3, 4};
  EXPECT_EQ(SysProfileRead(p, &bad), 0);
  EXPECT_EQ(SysProfileWrite(p, &bad), 0);
  SysProfileClose(p);
  EXPECT_EQ(bytes(), utf16(u"[S]\r\ns=abc\r\nn=42\r\nt=forty\r\n"));  // nothing written
}

TEST_F(SysProfileTest, FilesThatBreakTheRulesAreRefusedAndLeftAlone) {
  struct Case {
    const char* legend;
    std::string bytes;
  } cases[] = {
      {"no mark", utf16(u"[S]\r\na=1\r\n", false)},
      {"key before any section", utf16(u"a=1\r\n[S]\r\n")},
      {"line of 2049 characters", utf16(u"[S]\r\n" + std::u16string(2047, u'x') + u"\r\n")},
      {"last line of 2047 characters", utf16(u"[S]\r\n" + std::u16string(2047, u'x'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    put(c.bytes);
    EXPECT_EQ(SysProfileOpen(kPath), nullptr);
    EXPECT_EQ(bytes(), c.bytes);
  }
  put(utf16(u"[S]\r\n" + std::u16string(2046, u'x') + u"\r\n"));
  SysProfile* p = SysProfileOpen(kPath);
  ASSERT_NE(p, nullptr);
  // key + "=" + value + CR LF may not reach 2048 characters.
  EXPECT_EQ(write_text(p, u"S", u"k", std::u16string(2044, u'v').c_str()), 0);
  EXPECT_EQ(write_text(p, u"S", u"k", std::u16string(2043, u'v').c_str()), 1);
  SysProfileClose(p);
}

TEST_F(SysProfileTest, ARewriteOnAFullDiskLeavesTheFileUnchanged) {
  const std::string before = utf16(u"[Player]\r\nVolume=1\r\n");
  put(before);
  SysProfile* p = SysProfileOpen(kPath);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(write_int(p, u"Player", u"Volume", 9), 1);
  ce::fail_file_writes_from(1);
  SysProfileClose(p);
  ce::fail_file_writes_from(0);
  EXPECT_EQ(bytes(), before);
  EXPECT_FALSE(fs::exists(root_ / "hdd" / "user" / "Setting.ini_tmp"));
}

TEST_F(SysProfileTest, FirstOfTwoEqualNamesWinsAndTheDefaultSectionIsNamedDefault) {
  put(utf16(u"[default]\r\nk=d\r\n[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\n"));
  SysProfile* p = SysProfileOpen(kPath);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(read_text(p, nullptr, u"k"), u"d");
  EXPECT_EQ(read_text(p, u"S", u"k"), u"1");
  EXPECT_EQ(write_text(p, u"s", u"k", u"one"), 1);
  SysProfileClose(p);
  EXPECT_EQ(bytes(), utf16(u"[default]\r\nk=d\r\n[S]\r\nk=one\r\nK=2\r\n[s]\r\nk=3\r\n"));
}

// The registry store: values land as REG_SZ / REG_DWORD under one key per
// section, and reads answer the stored type.
DWORD registry_value(const WCHAR* section, const WCHAR* name, BYTE* data, DWORD size, DWORD* type) {
  HKEY key = nullptr;
  const std::u16string path = std::u16string(u"SOFTWARE\\Corvane\\") + section;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  const LONG status = RegQueryValueExW(key, name, nullptr, type, data, &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? size : 0;
}

TEST_F(SysProfileTest, WithoutAPathValuesGoToOneRegistryKeyPerSection) {
  SysProfile* p = SysProfileOpen(nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(write_int(p, u"Player", u"Volume", -7), 1);
  EXPECT_EQ(write_text(p, nullptr, u"Skin", u"blue"), 1);
  EXPECT_EQ(write_int(p, u"player", u"Loop", 1), 1);  // same key, other case
  EXPECT_EQ(write_text(p, u"Player", u"Title", u"Dawn"), 1);

  int32_t v = 0;
  SysProfileItem item{u"PLAYER", u"volume", &v, kSysProfileString, 4};  // type is answered
  EXPECT_EQ(SysProfileRead(p, &item), 1);
  EXPECT_EQ(v, -7);
  EXPECT_EQ(item.type, kSysProfileInteger);
  EXPECT_EQ(item.size, 4);
  EXPECT_EQ(read_text(p, nullptr, u"Skin"), u"blue");
  EXPECT_EQ(read_text(p, u"Player", u"Missing"), u"<none>");

  WCHAR small[4];  // "Dawn" needs 10 bytes
  SysProfileItem tight{u"Player", u"Title", small, kSysProfileString, sizeof small};
  EXPECT_EQ(SysProfileRead(p, &tight), 0);
  EXPECT_EQ(tight.size, static_cast<int32_t>(sizeof small));
  v = 0;
  SysProfileItem asInt{u"Player", u"Title", &v, kSysProfileInteger, 4};
  EXPECT_EQ(SysProfileRead(p, &asInt), 0);
  SysProfileClose(p);

  BYTE data[32];
  DWORD type = 0;
  EXPECT_EQ(registry_value(u"Player", u"Volume", data, sizeof data, &type), 4u);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(ce::get_le32(data), static_cast<uint32_t>(-7));
  EXPECT_EQ(registry_value(u"Player", u"Loop", data, sizeof data, &type), 4u);
  EXPECT_EQ(registry_value(u"Default", u"Skin", data, sizeof data, &type), 10u);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data)), u"blue");
  EXPECT_EQ(registry_value(u"Player", u"Title", data, sizeof data, &type), 10u);
  EXPECT_FALSE(fs::exists(file()));  // no INI file was made
}

TEST_F(SysProfileTest, ARegistryStoreKeepsValuesAcrossStoresAndRefusesBadItems) {
  SysProfile* p = SysProfileOpen(nullptr);
  ASSERT_NE(p, nullptr);
  int16_t shortValue = 300;  // an integer of 2 bytes is widened
  SysProfileItem two{u"Cache", u"Entries", &shortValue, kSysProfileInteger, 2};
  EXPECT_EQ(SysProfileWrite(p, &two), 1);
  SysProfileItem noKey{u"Cache", nullptr, &shortValue, kSysProfileInteger, 2};
  EXPECT_EQ(SysProfileWrite(p, &noKey), 0);
  SysProfileItem badType{u"Cache", u"Entries", &shortValue, 3, 2};
  EXPECT_EQ(SysProfileWrite(p, &badType), 0);
  SysProfileClose(p);

  p = SysProfileOpen(nullptr);
  ASSERT_NE(p, nullptr);
  int32_t v = 0;
  SysProfileItem item{u"Cache", u"Entries", &v, kSysProfileInteger, 4};
  EXPECT_EQ(SysProfileRead(p, &item), 1);
  EXPECT_EQ(v, 300);
  SysProfileClose(p);
  EXPECT_EQ(SysProfileOpen(u""), nullptr);
}

}  // namespace
