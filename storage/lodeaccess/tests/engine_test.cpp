// Finding the storage engine: beside its registered COM server when the
// registry names one in an allowed place, else by its plain names.
#include <filesystem>

#include <ce/files.h>
#include <ce/module.h>
#include <ce/registry.h>

#include "uda_test_util.h"

using namespace udatest;
namespace fs = std::filesystem;

namespace {

class EngineLookup : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    const char* sys = std::getenv("TREK_SYSTEM_DIR");
    ASSERT_NE(sys, nullptr);
    systemDir_ = sys;
    standin_ = systemDir_ / "sqlce-standin" / "SQLCESE30.DLL";
    ASSERT_TRUE(fs::exists(standin_));
    fs::create_directories(dir_ / "device");
    fs::create_directories(dir_ / "empty");
    savedRoot_ = ce::device_root();
    ce::set_device_root((dir_ / "device").string());
    ASSERT_EQ(ce::registry_reload(), static_cast<LONG>(ERROR_SUCCESS));
  }
  // The root goes back before the folder goes: a later case's device paths
  // would make it again.
  void TearDown() override {
    ce::set_system_dir("");
    if (!savedRoot_.empty()) ce::set_device_root(savedRoot_);
    VolumeTest::TearDown();
  }
  void Register(const std::u16string& server) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                              u"CLSID\\{1397D36A-D960-4a1a-A02B-D7496833C953}\\InprocServer32", 0,
                              nullptr, 0, 0, nullptr, &key, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                             static_cast<DWORD>((server.size() + 1) * 2)),
              static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(key);
  }
  void Place(const fs::path& file) {
    fs::create_directories(file.parent_path());
    fs::copy_file(standin_, file, fs::copy_options::overwrite_existing);
  }
  // Mounts a new volume that asks for the engine; true when it bound.
  bool MountEngine(const std::string& name) {
    CEGUID g{};
    std::u16string p = Path(name);
    if (!UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways | UDA_MOUNT_ENGINE)) return false;
    EXPECT_EQ(0x5EC0u, g.Data1) << "the stand-in engine mounted it";
    EXPECT_TRUE(UdaUnmount(&g));
    return true;
  }
  fs::path systemDir_, standin_;
  std::string savedRoot_;
};

TEST_F(EngineLookup, EngineIsLoadedBesideTheRegisteredServer) {
  ce::set_system_dir((dir_ / "empty").string());  // the plain names find nothing
  ASSERT_FALSE(MountEngine("none.sdf"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

  // A folder on the PC's drive lies under the device root; the base name
  // becomes SQLCESE30 with the server's extension.
  Place(dir_ / "device" / "Program Files" / "SQLCE" / "SQLCESE30.dll");
  Register(u"C:\\Program Files\\SQLCE\\sqlceoledb30.dll");
  EXPECT_TRUE(MountEngine("device.sdf"));

  // A relative folder lies below the system folder.
  ce::set_system_dir(systemDir_.string());
  Register(u"Sqlce-Standin\\sqlceoledb30.dll");
  EXPECT_TRUE(MountEngine("system.sdf"));
}

TEST_F(EngineLookup, RegisteredPathsOutsideTheAllowedFoldersAreNeverLoaded) {
  const fs::path outside = dir_ / "host";
  Place(outside / "SQLCESE30.dll");
  Place(dir_ / "SQLCESE30.dll");
  fs::create_directories(dir_ / "sys" / "inner");
  ce::set_system_dir((dir_ / "sys" / "inner").string());
  const std::u16string host = ce::from_utf8(outside.string());
  struct Case {
    const char* legend;
    std::u16string server;
  } cases[] = {
      {"host path with '/'", host + u"/sqlceoledb30.dll"},
      {"host path behind a drive", u"C:" + host + u"/sqlceoledb30.dll"},
      {"above the system folder", u"..\\..\\sqlceoledb30.dll"},
      {"above the device root", u"C:\\..\\..\\..\\host\\sqlceoledb30.dll"},
      {"network path", u"\\\\server\\share\\sqlceoledb30.dll"},
      {"drive-relative", u"C:host\\sqlceoledb30.dll"},
      {"not a drive letter", u"1:\\host\\sqlceoledb30.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Register(c.server);
    EXPECT_FALSE(MountEngine("refused.sdf"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  }
}

TEST_F(EngineLookup, RegisteredFolderWithoutTheEngineFallsBackToTheSystemName) {
  ce::set_system_dir((dir_ / "empty").string());
  Place(dir_ / "empty" / "SQLCESE30.SYS.DLL");
  Register(u"C:\\Nowhere\\sqlceoledb30.dll");
  EXPECT_TRUE(MountEngine("fallback.sdf"));
  // A value of the wrong type counts as no registration at all.
  HKEY key = nullptr;
  ASSERT_EQ(
      RegOpenKeyExW(HKEY_CLASSES_ROOT,
                    u"CLSID\\{1397D36A-D960-4a1a-A02B-D7496833C953}\\InprocServer32", 0, 0, &key),
      static_cast<LONG>(ERROR_SUCCESS));
  DWORD number = 1;
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4),
            static_cast<LONG>(ERROR_SUCCESS));
  RegCloseKey(key);
  EXPECT_TRUE(MountEngine("typed.sdf"));
}

}  // namespace
