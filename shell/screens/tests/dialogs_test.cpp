// The screens applications ask for: the shell in front and flag 2 while the
// screen runs, then the shell hidden and the requester in front (the other
// way round for the memory menu and the keypad test), the request
// completed with 0 in the right way.
#include "shell/dialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/shellpathsfile.h"
#include "shell/shelluimessages.h"

namespace {

TEST(ShellDialogs, RequestedScreenRunsWithFlagTwoThenTheRequesterComesBack) {
  std::string log;
  uint32_t flags = 0;
  ShellDialogPorts p;
  p.setFlags = [&](uint32_t b, bool set) { flags = set ? flags | b : flags & ~b; };
  p.postShellFront = [&] { log += "front "; };
  p.runScreen = [&](int16_t s) {
    log += "run" + std::to_string(s) + (flags & kShellFlagScreenForApp ? "+2 " : " ");
    return 0;
  };
  p.hideMainWindow = [&] { log += "hide "; };
  p.foregroundTo = [&](DWORD pid) { log += "to" + std::to_string(pid) + " "; };
  auto marked = [] { return CTouchCalibrationGuard::Current() ? "*" : ""; };
  p.complete = [&](uint32_t slot, bool ui, uint32_t r) {
    log += (ui ? "ui" : "plain") + std::to_string(slot) + "=" + std::to_string(r) + marked() + " ";
  };
  p.calibrate = [&] { log += std::string("calibrate") + marked() + " "; };
  SetShellDialogPorts(p);
  struct Case {
    uint16_t message;
    std::string log;
  } cases[] = {
      {SHUI_APP_VOLUME_BRIGHTNESS, "front run39+2 hide to7 plain3=0 "},
      {SHUI_APP_MEMORY, "front run44+2 hide to7 ui3=0 "},
      {SHUI_APP_USB_MODE, "front run68+2 hide to7 ui3=0 "},
      {SHUI_APP_ABOUT, "front run36+2 hide to7 ui3=0 "},
      {SHUI_APP_MEMORY_MENU, "front run35+2 to7 hide ui3=0 "},
      {SHUI_APP_KEYPAD_TEST, "front run70+2 to7 hide ui3=0 "},
      {SHUI_APP_DIAGNOSTICS, "front run54+2 hide to7 ui3=0 "},
      // The marker stands from the calibration to the completion.
      {SHUI_APP_CALIBRATE, "calibrate* to7 ui3=0* "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    log.clear();
    EXPECT_TRUE(ShowRequestedScreen(c.message, 7, 3));
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(flags, 0u);
  }
  // The command screen runs and completes nothing.
  log.clear();
  EXPECT_TRUE(ShowRequestedScreen(SHUI_SHOW_SCREEN_34, 0, 0));
  EXPECT_EQ(log, "run34 ");
  EXPECT_FALSE(ShowRequestedScreen(SHUI_BATTERY, 7, 3));
  EXPECT_EQ(CTouchCalibrationGuard::Current(), nullptr);
}

}  // namespace
