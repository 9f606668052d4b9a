// The shell's toolbar handle on the driver "SHL0:" in this program: opened
// only while the driver's line is there, registered only from a library
// the loader finds, and the link mode reaching the driver.
#include <gtest/gtest.h>

#include <ce/module.h>
#include <ce/serial.h>
#include <ce/toolbar_shell.h>

#include "shell/toolbarhandle.h"
#include "shellfixture.h"

namespace {

class ToolbarHandle : public shelltest::ShellRoot {
 protected:
  void TearDown() override {
    ce::serial_map_port(u"COM3:", "");
    ce::set_system_dir("");
  }
  // The driver's line: an empty replay file.
  void LineThere() {
    Put("line.replay", "");
    ce::serial_map_port(u"COM3:", Host("line.replay").string());
  }
  // A library named as the driver's in a system folder of this test.
  void LibraryThere() {
    const char* bin = std::getenv("TREK_SYSTEM_DIR");
    ASSERT_NE(bin, nullptr) << "run through ctest";
    std::filesystem::create_directories(Host("system"));
    std::filesystem::copy_file(std::filesystem::path(bin) / "libshell_probe_Relstamp.so",
                               Host("system/Quickbar.dll"));
    ce::set_system_dir(Host("system").string());
  }
};

TEST_F(ToolbarHandle, WithoutTheLineNeitherRegisterNorOpenGivesAHandle) {
  CToolbarHandle h;
  EXPECT_FALSE(h.Register());
  EXPECT_FALSE(h.Open());
  EXPECT_EQ(h.Handle(), nullptr);
  EXPECT_FALSE(h.SetLinkMode(0));
}

TEST_F(ToolbarHandle, RegisterNeedsTheLibraryAndOpenThenSendsTheLinkMode) {
  LineThere();
  ce::toolbar::reset_shell_state();
  CToolbarHandle h;
  // No library: the registration fails and leaves no handle; the open alone works.
  EXPECT_FALSE(h.Register());
  EXPECT_EQ(h.Handle(), nullptr);
  ASSERT_TRUE(h.Open());
  ASSERT_NE(h.Handle(), nullptr);
  uint32_t inForce = 99;
  ASSERT_TRUE(h.SetLinkMode(0, &inForce));
  EXPECT_EQ(inForce, 0u);
  EXPECT_EQ(ce::toolbar::shell_state().linkModeChanges, 1u);
  // A second open closes the first handle: the driver takes one at a time.
  ASSERT_TRUE(h.Open());
  h.Close();
  EXPECT_EQ(h.Handle(), nullptr);
  // With the library the registration opens the device itself.
  LibraryThere();
  ASSERT_TRUE(h.Register());
  ASSERT_TRUE(h.SetLinkMode(3, &inForce));
  EXPECT_EQ(inForce, 3u);
  EXPECT_EQ(ce::toolbar::shell_state().linkMode, 3u);
}

}  // namespace
