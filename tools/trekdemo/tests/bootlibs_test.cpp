// The booted device's system folder: every library its programs load by
// name is in "\Windows" (or the media application's folder), a program
// anywhere on the device finds it there with no setting of the build's
// test environment, and a build that lacks one does not boot.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <ce/files.h>
#include <ce/utf.h>
#include <ce/version.h>

#include "shell/unitinfo.h"
#include "trekdemo/boot.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

// Runs `program` with the device root set and without TREK_SYSTEM_DIR,
// bounded to 20 s.
Ran RunOnDevice(const fs::path& program, const std::string& arg, const fs::path& root) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TREK_SYSTEM_DIR=", 16) != 0 && std::strncmp(*e, "DEVICE_ROOT=", 12) != 0)
      env.emplace_back(*e);
  env.push_back("DEVICE_ROOT=" + root.string());
  std::vector<char*> envp, argv;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string p = program.string(), a = arg;
  argv = {p.data(), a.data(), nullptr};
  int out[2], err[2];
  Ran r;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, p.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  ::close(err[1]);
  if (rc == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < end) {
      if (::poll(fds, 2, 200) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
        } else {
          fds[i].fd = -1;
          --open;
        }
      }
    }
    if (open > 0) ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  ::close(out[0]);
  ::close(err[0]);
  return r;
}

std::u16string VersionText(const char16_t* devicePath, const char16_t* key) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(devicePath, &handle);
  if (size == 0) return u"<none>";
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(devicePath, handle, size, block.data())) return u"<unread>";
  LPVOID value = nullptr;
  UINT length = 0;
  const std::u16string query = std::u16string(u"\\StringFileInfo\\040904b0\\") + key;
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || !value) return u"<no key>";
  return static_cast<const char16_t*>(value);
}

// The boot's device written to a folder of its own.
class BootLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* b = std::getenv("TREK_SYSTEM_DIR");
    ASSERT_NE(b, nullptr) << "run through ctest";
    bin = b;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() /
           (std::string("bootlibs_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    std::string error;
    ASSERT_TRUE(trekdemo::InstallBootDevice(root.string(), bin, &error, "", true)) << error;
  }
  void TearDown() override { fs::remove_all(root); }
  std::string bin;
  fs::path root;
};

}  // namespace

TEST_F(BootLibraries, ProgramsFindLocaleLibrariesByNameInTheSystemFolder) {
  // What the shell, the receiver's flasher and the link load by name.
  for (const char* name :
       {"DecklangEng.dll", "DecklangFra.dll", "Gps.dll", "Satmgr.dll", "Fixflash.dll"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_regular_file(root / "Windows" / name));
    EXPECT_FALSE(fs::is_symlink(root / "Windows" / name));
  }

  EXPECT_TRUE(fs::is_directory(root / "HDD" / "Sys" / "USBTrans"));

  // A program outside "\Windows", as Trekmoor runs from "\HDD\App\Trekmoor".
  const fs::path program = root / "HDD" / "App" / "Probe" / "Probe.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(fs::path(bin) / ".." / "tests" / "trekdemo_libprobe", program);
  const Ran french = RunOnDevice(program, "DecklangFra.dll", root);
  EXPECT_EQ(french.status, 0) << french.err;
  EXPECT_FALSE(french.out.empty());

  // A library nowhere on the device is named in the loader's message.
  const Ran missing = RunOnDevice(program, "DecklangXyz.dll", root);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("DecklangXyz.dll"), std::string::npos) << missing.err;
}

// The programs and the release stamp carry the tree's one release, so the
// unit's versions are real numbers.
TEST_F(BootLibraries, ProgramsAndTheReleaseStampCarryTheTreesRelease) {
  ce::set_device_root(root.string());
  const std::u16string release = ce::from_utf8(TREK_RELEASE_VERSION);
  for (const char16_t* file : {u"\\HDD\\App\\Relstamp.dll", u"\\HDD\\App\\Trekmoor\\Trekmoor.exe",
                               u"\\Windows\\HubdeckV.exe"}) {
    SCOPED_TRACE(ce::to_utf8(file));
    EXPECT_EQ(VersionText(file, u"ProductVersion"), release);
    EXPECT_EQ(VersionText(file, u"FileVersion"), release);
    EXPECT_EQ(VersionText(file, u"Date"), ce::from_utf8(TREK_RELEASE_DATE));
  }
  // What the version screen shows before an application reports: the
  // firmware release and the navigation program, "major.minor".
  const UnitInfo unit(DeviceUnitPlatform());
  int major = 0, minor = 0;
  ASSERT_EQ(std::sscanf(TREK_RELEASE_VERSION, "%d,%d", &major, &minor), 2);
  char shown[32];
  std::snprintf(shown, sizeof shown, "%d.%02d", major, minor);
  ASSERT_TRUE(unit.firmwareVersion_.has_value());
  EXPECT_EQ(ce::to_utf8(*unit.firmwareVersion_), shown);
  ASSERT_TRUE(unit.navigatorVersion_.has_value());
  EXPECT_EQ(ce::to_utf8(*unit.navigatorVersion_), shown);
}

// The media application finds every library it and its view libraries
// load by name from its own folder, as the device loads them.
TEST_F(BootLibraries, TheMediaApplicationFindsEveryLibraryItLoadsByName) {
  if (!fs::exists(fs::path(bin) / "Sonapix")) GTEST_SKIP() << "the build has no Sonapix";
  const fs::path program = root / "HDD" / "App" / "Sonapix" / "Probe.exe";
  fs::copy_file(fs::path(bin) / ".." / "tests" / "trekdemo_libprobe", program);
  // Loaded, they are no locale libraries: the probe answers 3, not 1.
  for (const char* name :
       {"Picshow.dll", "Importly.dll", "Snapcore.dll", "Snapres.dll", "Tuneshelf.dll",
        "Talebook.dll", "Peekreel.dll", "Voxdeck.dll", "Voxcap.dll", "Playcore.dll", "Plughost.dll",
        "Tunedrive.dll", "Taleplayer.dll", "AReadyLB.dll"}) {
    const Ran loaded = RunOnDevice(program, name, root);
    EXPECT_EQ(loaded.status, 3) << name << ": " << loaded.err;
  }
  // The demo card carries something for each media screen.
  for (const char* file :
       {"My Music/Harbour Lights.mp3", "My Music/Morning Fog.mp3", "My Music/Switchback.mp3",
        "My Music/Audiobooks/The Lighthouse Keeper.aa", "My Pictures/Harbour.jpg",
        "My Pictures/Old Mill.jpg", "My Pictures/Ridge.jpg", "My Video/Harbour Walk.mp4"})
    EXPECT_GT(fs::file_size(root / "SDMMC" / file), 10000u) << file;
}

// A build that lacks a file the booted device loads does not boot: the
// error names the file.
TEST(BootInstall, AMissingLibraryFailsTheBootNamingIt) {
  const char* b = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(b, nullptr) << "run through ctest";
  const fs::path base = fs::temp_directory_path() / ("bootinstall_" + std::to_string(getpid()));
  fs::remove_all(base);
  std::vector<const char*> missing = {"Relstamp.so", "libLinkwireCE.so", "Gps.so"};
  if (fs::exists(fs::path(b) / "Sonapix"))
    missing.insert(missing.end(), {"Tunedrive.dll", "libSnapcore.so", "Playcore.dll", "democard"});
  for (const char* gone : missing) {
    SCOPED_TRACE(gone);
    // The build's program folder with one entry left out.
    const fs::path partial = base / "bin", device = base / "device";
    fs::remove_all(base);
    fs::create_directories(partial);
    for (const fs::directory_entry& e : fs::directory_iterator(fs::absolute(b)))
      if (e.path().filename() != gone) fs::create_symlink(e.path(), partial / e.path().filename());
    std::string error;
    EXPECT_FALSE(trekdemo::InstallBootDevice(device.string(), partial.string(), &error, "", true));
    EXPECT_NE(error.find((partial / gone).string()), std::string::npos) << error;
  }
  fs::remove_all(base);
}
