// ShellExecuteEx: a device program started with its parameters as
// arguments (no shell) in its folder, and the requests it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ce/kernel.h"
#include "ce/shellexec.h"
#include "cetest/deviceroot.h"

namespace {

namespace fs = std::filesystem;

// Starts a shell script posing as a device program, then reads back the log line it wrote to learn
// which arguments and folder it received. A table of requests that must fail follows, and its
// last-but-one rows reuse the same folder and program.
TEST(ShellExecuteEx, RunsADeviceProgramWithItsArgumentsAndFolderAndRefusesTheRest) {
  cetest::TempDeviceRoot root("shellexec");
  const fs::path folder = root.path() / "hdd" / "app" / "Tool";
  fs::create_directories(folder);
  const fs::path log = root.path() / "log.txt";
  std::ofstream(folder / "tool.exe")
      << "#!/bin/sh\necho \"$# $1|$2 $(basename \"$PWD\")\" > '" << log.string() << "'\n";
  fs::permissions(folder / "tool.exe", fs::perms::owner_all);
  SHELLEXECUTEINFOW info{};
  info.cbSize = kShellExecuteInfoSize;
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  // The letter case differs from the folders made above, so the start succeeds only if the lookup
  // ignores case.
  info.lpFile = u"\\HDD\\App\\tool\\TOOL.exe";
  // Splits into -a, "b c;", rm, -rf and x: five arguments, the semicolon joining the quoted text
  // before it.
  info.lpParameters = u"-a \"b c\"; rm -rf x";
  info.lpDirectory = u"\\hdd\\app\\Tool\\";
  ASSERT_TRUE(ShellExecuteEx(&info));
  // The log is complete only once the program has ended, so the wait comes before the read.
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  // No shell: the separator and the rest are plain arguments.
  EXPECT_EQ(line, "5 -a|b c; Tool");
  struct Case {
    const char* legend;
    const char16_t* file;
    const char16_t* verb;
    DWORD size;
    DWORD error;
  };
  for (const Case& c : {Case{"missing", u"\\hdd\\app\\Tool\\none.exe", u"", 60, 2},
                        Case{"not a program", u"\\hdd\\app\\Tool", u"", 60, 2},
                        Case{"another verb", u"\\hdd\\app\\Tool\\tool.exe", u"print", 60, 1155},
                        Case{"parent step", u"\\hdd\\..\\..\\bin\\sh", u"", 60, 87},
                        Case{"bad size", u"\\hdd\\app\\Tool\\tool.exe", u"", 12, 87}}) {
    // GetLastError is read straight after the refused call, before another call can replace it.
    SCOPED_TRACE(c.legend);
    SHELLEXECUTEINFOW bad{};
    bad.cbSize = c.size;
    bad.lpFile = c.file;
    bad.lpVerb = c.verb;
    EXPECT_FALSE(ShellExecuteEx(&bad));
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
