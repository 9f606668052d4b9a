// "C:\" paths of a PC program under PC_ROOT, by the device paths' rules.
#include <ce/files.h>
#include <ce/pcpaths.h>
#include <ce/utf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PcPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("pcpaths_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "pc" / "Users" / "Ann");
    fs::create_directories(base_ / "device" / "HDD");
    fs::create_directories(base_ / "outside");
    fs::create_symlink(base_ / "outside", base_ / "pc" / "Linked");
    savedDevice_ = ce::device_root();
    ce::set_device_root((base_ / "device").string());
    ce::set_pc_root((base_ / "pc").string());
  }
  void TearDown() override {
    ce::set_device_root(savedDevice_);
    fs::remove_all(base_);
  }
  std::string Pc(const std::string& rest) const { return (base_ / "pc").string() + rest; }

  fs::path base_;
  std::string savedDevice_;
};

TEST_F(PcPaths, DrivePathsResolveUnderThePcRoot) {
  struct Case {
    const char16_t* path;
    std::string host;  // empty: refused with `error`
    DWORD error;
  } cases[] = {
      {u"C:\\Users\\Ann\\user1.uds", "/Users/Ann/user1.uds", 0},
      {u"c:/users/ANN/New", "/Users/Ann/New", 0},  // letter and names without regard to case
      {u"C:", "", 0},
      {u"C:\\..\\..\\Users", "/Users", 0},  // clamped at the drive's root
      {u"C:\\Linked\\secret", "", ERROR_ACCESS_DENIED},
      {u"D:\\Users", "", ERROR_INVALID_NAME},  // no such drive
      {u"C:\\Users\\a|b", "", ERROR_INVALID_NAME},
      {u"\\HDD\\x", "", 0},  // device paths stay on the device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.path));
    std::string host;
    SetLastError(0);
    const bool ok = ce::resolve_device_path(c.path, host);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(c.error, GetLastError());
    } else if (c.path[0] == u'\\') {
      ASSERT_TRUE(ok);
      EXPECT_EQ((base_ / "device").string() + "/HDD/x", host);
    } else {
      ASSERT_TRUE(ok);
      EXPECT_EQ(Pc(c.host), host);
    }
  }
}

TEST_F(PcPaths, FilesAreWrittenOnTheDrive) {
  HANDLE h = CreateFileW(u"C:\\Users\\Ann\\note.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(h, "hi", 2, &written, nullptr));
  CloseHandle(h);
  std::ifstream in(Pc("/Users/Ann/note.txt"));
  std::string text;
  in >> text;
  EXPECT_EQ("hi", text);
}

}  // namespace
