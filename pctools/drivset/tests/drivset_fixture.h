// A fresh PC root with the PC registry for Drivset's tests, and writers of
// its inputs: driver binaries (PE files made by Debian's mingw windres and
// ld from a version resource) and INF files.
#pragma once

#include <ce/pcpaths.h>
#include <ce/pnpstore.h>
#include <ce/registry.h>
#include <ce/utf.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace drivset_test {

inline constexpr const char16_t* kHardware = u"USB\\VID_1234&PID_5678";

// Runs a tool found on PATH with these arguments; its exit status.
inline int RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Quiet: only the status tells.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveMingw() {
  static const bool have = RunTool({"x86_64-w64-mingw32-windres", "--version"}) == 0 &&
                           RunTool({"x86_64-w64-mingw32-ld", "--version"}) == 0;
  return have;
}

#define DRIVSET_NEED_MINGW()      \
  if (!drivset_test::HaveMingw()) \
  GTEST_SKIP() << "x86_64-w64-mingw32-windres/ld missing (Debian binutils-mingw-w64-x86-64)"

class Root : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "drivset_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr) << "no temporary folder under " << tmpl;
    root_ = tmpl;
    ::setenv("PC_ROOT", root_.c_str(), 1);  // for the programs it starts
    ce::set_pc_root(root_);
    ce::enable_pc_registry();
    ce::registry_reload();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string host(const std::string& rel) const { return root_ + "/" + rel; }

  // A PE file at rel with FILEVERSION `version` ("1,2,3,4") and FILETYPE.
  bool Driver(const std::string& rel, const std::string& version, int fileType = 3) {
    std::filesystem::create_directories(std::filesystem::path(host(rel)).parent_path());
    const std::string rc = host(rel) + ".rc", obj = host(rel) + ".o";
    std::ofstream(rc) << "1 VERSIONINFO\nFILEVERSION " << version << "\nPRODUCTVERSION " << version
                      << "\nFILETYPE " << fileType << "\nFILESUBTYPE 0\nBEGIN\nEND\n";
    const bool ok =
        RunTool({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "-i", rc, "-o", obj}) == 0 &&
        RunTool({"x86_64-w64-mingw32-ld", "-o", host(rel), obj, "--subsystem", "native", "-e",
                 "0"}) == 0;
    std::filesystem::remove(rc);
    std::filesystem::remove(obj);
    return ok;
  }

  // An INF for the device at rel whose driver "ksdusb.sys" lies in the
  // subfolder "amd64" beside it; driverVer is the [Version] text.
  void Inf(const std::string& rel, const std::string& driverVer,
           const std::string& service = "ksdusb") {
    std::filesystem::create_directories(std::filesystem::path(host(rel)).parent_path());
    std::ofstream(host(rel), std::ios::binary)
        << "; test driver\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nDriverVer=01/02/2026,"
        << driverVer
        << "\r\n\r\n[Manufacturer]\r\n%Maker%=Models,NTamd64\r\n\r\n[Models.NTamd64]\r\n"
           "%Desc%=Ksd_Install, USB\\VID_1234&PID_5678\r\n\r\n[Ksd_Install.NTamd64]\r\n"
           "CopyFiles=Ksd_Files\r\n\r\n[Ksd_Install.NTamd64.Services]\r\nAddService = "
        << service << ", 0x00000002, Ksd_Service\r\n\r\n[Ksd_Service]\r\nServiceType=1\r\n"
        << "ServiceBinary = %12%\\ksdusb.sys\r\n\r\n[SourceDisksNames]\r\n1 = %Disk%,,,\\amd64\r\n"
        << "\r\n[SourceDisksFiles]\r\nksdusb.sys = 1\r\n\r\n[Strings]\r\nMaker=\"Test Maker\"\r\n"
        << "Desc=\"Test Device\"\r\nDisk=\"Driver disk\"\r\n";
  }

  std::string root_;
};

}  // namespace drivset_test
