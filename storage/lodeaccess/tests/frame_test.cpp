// The frame around the back ends: the storage engine bound from a stand-in
// module, and file loading.
#include <cstring>
#include <filesystem>
#include <fstream>

#include <ce/files.h>
#include <ce/module.h>
#include <ce/utf.h>

#include "uda_test_util.h"

using namespace udatest;

namespace {

// Drives the Uda calls from outside: mounts handed to a separately loaded engine module, whole
// files read through UdaLoadFile, remote connections that are refused, and exports looked up
// through the loader. The engine and device path tests each point a process-wide directory setting
// at a folder of their own and set it again at the end, so the order of those calls matters. The
// last test needs no volume and does without this fixture.
class FrameTest : public VolumeTest {};

TEST_F(FrameTest, EngineVolumesBindTheEngineExportsAndPassOnlyTheDisposition) {
  const char* sys = std::getenv("TREK_SYSTEM_DIR");
  // Must stop here when the variable is unset, as building a std::string from a null pointer is
  // undefined.
  ASSERT_NE(sys, nullptr);
  std::string folder = std::string(sys) + "/sqlce-standin";
  ce::set_system_dir(dir_.string());  // no engine here
  CEGUID g{};
  std::u16string p = Path("engine.sdf");
  // The same mount succeeds below once the folder is right, so a failed engine lookup must not be
  // remembered.
  EXPECT_FALSE(UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways | UDA_MOUNT_ENGINE));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

  ce::set_system_dir(folder);
  ASSERT_TRUE(UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways | UDA_MOUNT_ENGINE));
  EXPECT_EQ(0x5EC0u, g.Data1);
  // UdaMount hands the engine only bits 0-2 of the flags.
  CEGUID g2{};
  // Of these flags only 0x4 lies in bits 0-2.
  ASSERT_TRUE(UdaMount(&g2, p.c_str(), nullptr, 0x00800004u | UDA_MOUNT_ENGINE));
  HANDLE s = UdaCreateSession(&g);
  ASSERT_NE(s, INVALID_HANDLE_VALUE);
  CEOID oid = 1;
  HANDLE db = UdaOpenDatabase(s, &g, &oid, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(db, INVALID_HANDLE_VALUE);
  // Starts nonzero so that the 0 expected below proves the call wrote it.
  DWORD caps = 7;
  EXPECT_TRUE(UdaGetProviderCaps(db, &caps));
  EXPECT_EQ(0u, caps);
  int buffer = 0;
  EXPECT_TRUE(UdaFreeRecordMemory(&g, 0, &buffer));
  EXPECT_TRUE(UdaNotifyVolumeOpened(&g, 0));
  EXPECT_TRUE(UdaCloseHandle(db));
  EXPECT_TRUE(UdaCloseHandle(s));
  // Two mounts of this path succeeded, so two unmounts through g work and the third has nothing
  // left to release.
  EXPECT_TRUE(UdaUnmount(&g));
  EXPECT_TRUE(UdaUnmount(&g));
  EXPECT_FALSE(UdaUnmount(&g));
  ce::set_system_dir("");
}

TEST_F(FrameTest, LoadFileReportsSizeThenReads) {
  std::string host = Host("data.bin");
  {
    std::ofstream out(host, std::ios::binary);
    // Byte i holds i modulo 256; the enclosing block closes the stream, so all 1000 bytes are on
    // disk before the load.
    for (int i = 0; i < 1000; ++i) out.put(static_cast<char>(i));
  }
  std::u16string p = Path("data.bin");
  DWORD size = 0;
  EXPECT_FALSE(UdaLoadFile(p.c_str(), 0, nullptr, &size));
  EXPECT_EQ(1000u, size);
  BYTE buf[16] = {};
  // The size is capacity going in and bytes read coming out. File byte 10 is 10, so a zero in
  // buf[10] shows nothing was written past the limit.
  size = 10;
  EXPECT_TRUE(UdaLoadFile(p.c_str(), 0, buf, &size));
  EXPECT_EQ(10u, size);
  EXPECT_EQ(9, buf[9]);
  EXPECT_EQ(0, buf[10]);
  // A marker value: a failed load must leave the caller's size alone.
  size = 77;
  std::u16string missing = Path("none.bin");
  EXPECT_FALSE(UdaLoadFile(missing.c_str(), 0, nullptr, &size));
  EXPECT_EQ(77u, size);
  // The device branch has no remote API in this build.
  std::u16string remote = u"REMOTE:" + p;
  EXPECT_FALSE(UdaLoadFile(remote.c_str(), 0, nullptr, &size));
  EXPECT_EQ(77u, size);
}

TEST_F(FrameTest, LoadFileResolvesDevicePathsUnderTheDeviceRoot) {
  std::filesystem::create_directories(dir_ / "Maps");
  {
    std::ofstream out(Host("Maps/trips.lay"), std::ios::binary);
    out << "layout";
  }
  const std::string before = ce::device_root();
  ce::set_device_root(dir_.string());
  struct Case {
    const char16_t* path;
    bool found;
  } cases[] = {{u"\\Maps\\trips.lay", true},
               {u"\\MAPS\\Trips.LAY", true},
               {u"/Maps/trips.lay", true},
               {u"\\Maps\\..\\..\\..\\etc\\passwd", false},
               {u"\\Maps\\none.lay", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.path));
    DWORD size = 0;
    // The result is ignored because a size query returns FALSE even for a file that exists; only
    // the size tells found (6) from not found (still 0).
    UdaLoadFile(c.path, 0, nullptr, &size);
    EXPECT_EQ(c.found ? 6u : 0u, size);
    if (!c.found) continue;
    BYTE buf[8] = {};
    size = sizeof(buf);
    EXPECT_TRUE(UdaLoadFile(c.path, 0, buf, &size));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(0, std::memcmp(buf, "layout", 6));
  }
  // Reached even after a failed check, since EXPECT macros do not leave the function.
  ce::set_device_root(before);
}

TEST_F(FrameTest, RemoteConnectionsAreUnavailable) {
  ovnCUdaContext* ctx = nullptr;
  EXPECT_FALSE(UdaConnectEx(nullptr, &ctx));
  EXPECT_FALSE(UdaConnect(nullptr, "usb", &ctx));
  EXPECT_EQ(nullptr, ctx);
  EXPECT_EQ(nullptr, UdaGetRemoteAPI());
  EXPECT_TRUE(UdaDisconnect(nullptr));
}

}  // namespace

namespace {

TEST(UdaLibrary, ExportsAreReachableByNameAndOrdinalThroughTheLoader) {
  HMODULE lib = LoadLibraryW(u"LodeaccessPC32.dll");
  ASSERT_NE(lib, nullptr) << GetLastError();
  struct Case {
    int ordinal;
    const char* name;
  } cases[] = {{1, "UdaConnect"},
               {6, "UdaMountEx"},
               {18, "UdaSeekDatabase"},
               {32, "UdaLoadFile"},
               {42, "UdaCreateExtractor"},
               {46, "UdaCloseExtractor"},
               {47, "UdaNotifyVolumeOpened"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FARPROC byName = GetProcAddress(lib, c.name);
    // GetProcAddress takes an ordinal as a pointer whose value is the number itself, so 6 is
    // passed as address 6.
    FARPROC byOrdinal =
        GetProcAddress(lib, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(c.ordinal)));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, byOrdinal);
  }
  FreeLibrary(lib);
}

}  // namespace
