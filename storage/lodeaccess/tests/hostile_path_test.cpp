// Volume paths that are links, and a database created on a new volume: the
// emulation's files stay under the device root, and a create that returned
// is on the disk.
#include <sys/wait.h>
#include <unistd.h>

#include <ce/files.h>

#include "uda_test_util.h"

namespace fs = std::filesystem;

namespace {

using namespace udatest;

class HostilePathTest : public VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    saved_ = ce::device_root();
    ce::set_device_root((dir_ / "root").string());
    fs::create_directories(dir_ / "root" / "HDD" / "USER");
    fs::create_directories(dir_ / "outside");
  }
  void TearDown() override {
    VolumeTest::TearDown();
    ce::set_device_root(saved_);
  }
  std::string saved_;
};

// SQLite's own full-path resolution followed the link, so the volume, its
// journal and write-out file were made at the link's target, outside the
// device root.
TEST_F(HostilePathTest, AVolumeWhosePathIsALinkIsRefusedAndNothingIsMadeAtItsTarget) {
  const fs::path link = dir_ / "root" / "HDD" / "USER" / "dangle.vol";
  const fs::path target = dir_ / "outside" / "made.vol";
  fs::create_symlink(target, link);
  fs::create_symlink(dir_ / "outside" / "made.vol.meta", link.string() + ".meta");
  struct Case {
    const char* what;
    std::u16string path;
  } cases[] = {
      {"device path", u"\\HDD\\USER\\dangle.vol"},
      {"device path in another case", u"\\hdd\\user\\DANGLE.VOL"},
      {"host path", ce::from_utf8(link.string())},
  };
  for (const Case& c : cases) {
    for (DWORD flags : {kOpenAlways, kCreateNew, kCreateAlways}) {
      SCOPED_TRACE(std::string(c.what) + " flags " + std::to_string(flags));
      CEGUID g{};
      if (UdaMountEx(nullptr, &g, c.path.c_str(), nullptr, flags)) {
        ADD_FAILURE() << "a link mounted as a volume";
        CEOID db = CreateDb(&g, u"Log", {{u"A", CEVT_I4}});
        HANDLE s = UdaCreateSession(&g);
        HANDLE h = UdaOpenDatabase(s, &g, &db, nullptr, nullptr, 0, nullptr);
        CEPROPVAL v = I4(1, 7);
        UdaWriteRecordProps(h, 0, 1, &v);
        UdaCloseHandle(h);
        UdaCloseHandle(s);
        UdaUnmount(&g);
      }
      EXPECT_FALSE(fs::exists(target));
      EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
  // A plain volume beside it still mounts.
  CEGUID g{};
  ASSERT_TRUE(UdaMountEx(nullptr, &g, u"\\HDD\\USER\\plain.vol", nullptr, kOpenAlways))
      << GetLastError();
  EXPECT_NE(0u, CreateDb(&g, u"Log", {{u"A", CEVT_I4}}));
  EXPECT_TRUE(UdaUnmount(&g));
  EXPECT_TRUE(fs::is_regular_file(dir_ / "root" / "HDD" / "USER" / "plain.vol"));
}

// A new volume stayed in memory until its first record write, so a kill
// after a create that returned lost the database and the volume file.
TEST_F(HostilePathTest, ADatabaseCreatedOnANewVolumeSurvivesAKillBeforeAnyWrite) {
  const std::string file = Host("fresh.vol");
  const pid_t child = ::fork();
  if (child == 0) {
    CEGUID g{};
    std::u16string p = ce::from_utf8(file);
    if (!UdaMountEx(nullptr, &g, p.c_str(), nullptr, kOpenAlways)) ::_exit(4);
    if (!CreateDb(&g, u"Made", {{u"A", CEVT_I4}}, {{1}})) ::_exit(5);
    ::kill(::getpid(), SIGKILL);
    ::_exit(6);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed: " << WEXITSTATUS(status);
  ASSERT_TRUE(fs::exists(file)) << "the volume file never appeared";
  CEGUID g = Mount("fresh.vol", kOpenExisting);
  HANDLE s = Keep(UdaCreateSession(&g));
  CEOID db = 0;
  HANDLE h = UdaOpenDatabase(s, &g, &db, const_cast<LPWSTR>(u"Made"), nullptr, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  if (h != INVALID_HANDLE_VALUE) Keep(h);
}

}  // namespace
