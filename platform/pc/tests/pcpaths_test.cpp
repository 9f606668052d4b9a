// "C:\" paths of a PC program under PC_ROOT, by the device paths' rules.
#include <ce/files.h>
#include <ce/pcpaths.h>
#include <ce/registry.h>
#include <ce/utf.h>
#include <gtest/gtest.h>

#include "cetest/ownprocess.h"
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class PcPaths : public ::testing::Test {
 protected:
  void SwitchToThePcsHive();
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("pcpaths_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    fs::create_directories(base_ / "pc" / "Users" / "Ann");
    fs::create_directories(base_ / "device" / "HDD");
    fs::create_directories(base_ / "outside");
    fs::create_symlink(base_ / "outside", base_ / "pc" / "Linked");
    cetest::RemoveInOwnProcess(base_);
    savedDevice_ = ce::device_root();
    ce::set_device_root((base_ / "device").string());
    ce::set_pc_root((base_ / "pc").string());
  }
  void TearDown() override {
    cetest::ForgetInOwnProcess(base_);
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

TEST_F(PcPaths, TempFileNamesWithAGivenNumberAreOnlyFormed) {
  struct Case {
    const char16_t* folder;
    const char16_t* prefix;
    UINT unique;
    const char16_t* name;
    UINT result;
  } cases[] = {
      {u"C:\\Users\\Ann", u"FWX", 0x1A2B, u"C:\\Users\\Ann\\FWX1A2B.tmp", 0x1A2B},
      {u"C:\\Users\\Ann\\", u"FW", 0x12345, u"C:\\Users\\Ann\\FW2345.tmp", 0x2345},
      {u"C:/Users/", u"Backup", 7, u"C:/Users/Bac7.tmp", 7},       // three prefix characters
      {u"C:\\Nowhere", nullptr, 0xF, u"C:\\Nowhere\\F.tmp", 0xF},  // the folder is not looked at
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.name));
    WCHAR name[MAX_PATH] = {};
    EXPECT_EQ(c.result, GetTempFileNameW(c.folder, c.prefix, c.unique, name));
    EXPECT_EQ(std::u16string(c.name), std::u16string(name));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(name));
  }
}

TEST_F(PcPaths, TempFileNamesWithoutANumberMakeFreshEmptyFiles) {
  std::ofstream(Pc("/Users/Ann/keep.txt")) << "kept";
  std::set<std::u16string> names;
  for (int i = 0; i < 40; ++i) {
    WCHAR name[MAX_PATH] = {};
    const UINT n = GetTempFileNameW(u"C:\\Users\\Ann", u"FW", 0, name);
    ASSERT_NE(0u, n);
    std::ostringstream expected;
    expected << "C:\\Users\\Ann\\FW" << std::uppercase << std::hex << n << ".tmp";
    EXPECT_EQ(expected.str(), ce::to_utf8(name));
    EXPECT_TRUE(names.insert(name).second) << "name given twice";
    const std::string host = Pc("/Users/Ann/" + expected.str().substr(13));
    ASSERT_TRUE(fs::is_regular_file(host));
    EXPECT_EQ(0u, fs::file_size(host));
  }
  // The folder holds exactly the made files besides what was there.
  auto tempName = [](const std::string& n) {
    if (n.size() < 8 || n.size() > 11 || !n.starts_with("FW") || !n.ends_with(".tmp")) return false;
    return n.find_first_not_of("0123456789ABCDEF", 2) == n.size() - 4;
  };
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(Pc("/Users/Ann"))) {
    ++files;
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(tempName(n) || n == "keep.txt") << n;
  }
  EXPECT_EQ(names.size() + 1, files);
}

TEST_F(PcPaths, TempFileNamesFailForAFolderThatIsNotThere) {
  std::ofstream(Pc("/Users/plain.txt")) << "x";
  const std::u16string tooLong = u"C:\\" + std::u16string(MAX_PATH - 16, u'a');
  struct Case {
    std::u16string folder;
    DWORD error;
  } cases[] = {
      {u"C:\\Nowhere", ERROR_DIRECTORY},
      {u"C:\\Users\\plain.txt", ERROR_DIRECTORY},
      {u"Q:\\Users", ERROR_DIRECTORY},
      {tooLong, ERROR_BUFFER_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.folder));
    WCHAR name[MAX_PATH] = {u'?'};
    SetLastError(0);
    EXPECT_EQ(0u, GetTempFileNameW(c.folder.c_str(), u"FW", 0, name));
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_FALSE(fs::exists(Pc("/Nowhere")));
}

// Reads a REG_SZ value, "" when it cannot.
std::u16string Text(HKEY root, const char16_t* key, const char16_t* value) {
  HKEY k = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return u"";
  WCHAR data[64] = {};
  DWORD size = sizeof data - sizeof(WCHAR);
  const LONG r = RegQueryValueExW(k, value, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS ? std::u16string(data) : u"";
}

LONG SetText(HKEY root, const char16_t* key, const char16_t* value, const std::u16string& text) {
  HKEY k = nullptr;
  LONG r = RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (r != ERROR_SUCCESS) return r;
  r = RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(k);
  return r;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The switch is for the rest of the process, so the case runs in a process
// of its own: other cases here may have switched theirs already.
TEST_F(PcPaths, APcProgramKeepsItsRegistryInThePcsOwnHive) {
  cetest::InOwnProcess([&] { SwitchToThePcsHive(); });
}

void PcPaths::SwitchToThePcsHive() {
  const char16_t kKey[] = u"SOFTWARE\\Tolvanex\\Kartello Manager";
  ASSERT_EQ(ERROR_SUCCESS, SetText(HKEY_LOCAL_MACHINE, kKey, u"VoRIR", u"device"));
  HKEY deviceKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &deviceKey));

  ce::enable_pc_registry();
  EXPECT_EQ(u"", Text(HKEY_LOCAL_MACHINE, kKey, u"VoRIR"));
  DWORD type = 0;
  EXPECT_EQ(static_cast<LONG>(ERROR_INVALID_HANDLE),
            RegQueryValueExW(deviceKey, u"VoRIR", nullptr, &type, nullptr, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, SetText(HKEY_LOCAL_MACHINE, kKey, u"VoRIR", u"pc"));
  ASSERT_EQ(ERROR_SUCCESS, SetText(HKEY_CURRENT_USER, u"Software\\Uplift", u"Lang", u"de"));
  EXPECT_EQ(u"pc", Text(HKEY_LOCAL_MACHINE, kKey, u"VoRIR"));

  const std::string pcHive = FileText(Pc("/Windows/Registry.hiv"));
  EXPECT_NE(std::string::npos,
            pcHive.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tolvanex\\Kartello Manager]"));
  EXPECT_NE(std::string::npos, pcHive.find("\"VoRIR\"=\"pc\""));
  EXPECT_NE(std::string::npos, pcHive.find("[HKEY_CURRENT_USER\\Software\\Uplift]"));
  EXPECT_EQ(std::string::npos, pcHive.find("device"));
  const std::string deviceHive = FileText((base_ / "device" / "Windows" / "Registry.hiv").string());
  EXPECT_NE(std::string::npos, deviceHive.find("\"VoRIR\"=\"device\""));
  EXPECT_EQ(std::string::npos, deviceHive.find("Uplift"));

  // Another PC folder is another PC: its hive, then the first one read back.
  fs::create_directories(base_ / "pc2" / "Windows");
  std::ofstream(base_ / "pc2" / "Windows" / "Registry.seed")
      << "TrekRegistry 1\n[HKEY_CURRENT_USER\\Software\\Uplift]\n\"Lang\"=\"sv\"\n[End]\n";
  ce::set_pc_root((base_ / "pc2").string());
  EXPECT_EQ(u"", Text(HKEY_LOCAL_MACHINE, kKey, u"VoRIR"));
  EXPECT_EQ(u"sv", Text(HKEY_CURRENT_USER, u"Software\\Uplift", u"Lang"));
  ce::set_pc_root((base_ / "pc").string());
  EXPECT_EQ(u"pc", Text(HKEY_LOCAL_MACHINE, kKey, u"VoRIR"));
  EXPECT_EQ(u"de", Text(HKEY_CURRENT_USER, u"Software\\Uplift", u"Lang"));
}

}  // namespace
