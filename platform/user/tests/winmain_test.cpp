// A whole device program through the platform's main(): its wide command
// line, a script of taps, keys and waits on the virtual clock, a message box
// answered by the script, a snapshot, and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ce/framebuffer.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ProbeRun {
  std::string out;
  int status = -1;
};

ProbeRun Probe(const fs::path& dir, const std::string& script, const std::string& args) {
  fs::create_directories(dir);
  std::ofstream(dir / "script.txt") << script;
  fs::path probe = fs::read_symlink("/proc/self/exe").parent_path() / "ui_probe";
  std::string cmd = "TREK_DISPLAY=headless TREK_UI_SCRIPT='" + (dir / "script.txt").string() +
                    "' TREK_SNAPSHOT_DIR='" + (dir / "snaps").string() + "' timeout 60 '" +
                    probe.string() + "' " + args + " 2>'" + (dir / "err.txt").string() + "'";
  ProbeRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// What the program wrote to its standard error.
std::string ErrText(const fs::path& dir) {
  std::ifstream err(dir / "err.txt");
  return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
}

TEST(WinMainEntry, ScriptDrivesTheProgramAndItsWindowClosesAtTheEnd) {
  fs::path dir = fs::temp_directory_path() / ("trek_probe_" + std::to_string(getpid()));
  ProbeRun r = Probe(dir,
                     "tap 120 150\nanswer no\nkey 0x0D\nwait 300\nidle\n"
                     "expect-pixel 120 150 #00FF00\nexpect-pixel 120 10 0x0000\nsnap probe\n",
                     "/ClearMemory \"two words\"");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "command line [/ClearMemory \"two words\"]\n"
            "tap 120 127\nkey 13\nbox 7\ntimer 1\ntimer 1\ntimer 1\n");
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(ce::read_png_565((dir / "snaps" / "probe.png").string(), &px, &w, &h));
  EXPECT_EQ(px[size_t(200) * 240 + 5], ce::rgb_to_565(0, 255, 0));
  fs::remove_all(dir);
}

TEST(WinMainEntry, AFailingCheckEndsWithStatusTwoAndSaysWhy) {
  fs::path dir = fs::temp_directory_path() / ("trek_probe_f_" + std::to_string(getpid()));
  ProbeRun r = Probe(dir, "idle\nexpect-pixel 0 100 #FF0000\n", "");
  EXPECT_EQ(r.status, 2);
  const std::string text = ErrText(dir);
  EXPECT_NE(text.find("TREK_UI_SCRIPT: line 2: expect-pixel 0 100: found 0x001F, expected 0xF800"),
            std::string::npos)
      << text;
  fs::remove_all(dir);
}

// A script that does not parse is read before the program starts but reported
// after it, like a failing one, and none of its commands runs.
TEST(WinMainEntry, AScriptThatDoesNotParseRunsNothingAndEndsWithStatusTwo) {
  fs::path dir = fs::temp_directory_path() / ("trek_probe_p_" + std::to_string(getpid()));
  ProbeRun r = Probe(dir, "idle\nsnap early\nfrobnicate 3\n", "");
  EXPECT_EQ(r.status, 2);
  const std::string text = ErrText(dir);
  EXPECT_NE(text.find("TREK_UI_SCRIPT: line 3: unknown command \"frobnicate\""), std::string::npos)
      << text;
  EXPECT_FALSE(fs::exists(dir / "snaps" / "early.png"));
  fs::remove_all(dir);
}

}  // namespace
