// The shell's own kit messages (its UI messages), posted into the kit's
// queue for the main screen and the open screens by the dispatcher, the
// power monitor and the main window procedure; and the kit codes the
// shell's screens compare with.
#pragma once

#include <cstdint>

enum ShellUiMessage : uint16_t {
  SHUI_NOP = 16484,
  SHUI_HUNG_APP = 16485,
  SHUI_SHOW_SCREEN_34 = 16486,
  SHUI_APP_VOLUME_BRIGHTNESS = 16487,
  SHUI_APP_MEMORY = 16490,
  SHUI_APP_ABOUT = 16491,
  SHUI_HIDDEN_MENU = 16492,
  SHUI_BATTERY = 16493,
  SHUI_USB_CABLE = 16494,
  SHUI_CARD_INSERTED = 16497,
  SHUI_CARD_REMOVED = 16498,
  SHUI_PC_CABLE_ATTACHED = 16499,
  SHUI_PC_CABLE_DETACHED = 16500,
  SHUI_LANGUAGE_CHANGED = 16501,
  SHUI_REBOOT = 16502,
  SHUI_SUSPEND_NOW = 16503,
  SHUI_POWER_KEY = 16504,
  SHUI_APP_USB_MODE = 16505,
  SHUI_APP_CALIBRATE = 16506,
  SHUI_APP_MEMORY_MENU = 16507,
  SHUI_SUSPEND_SOON = 16508,
  SHUI_APP_KEYPAD_TEST = 16509,
  SHUI_POWER_EVENT = 16510,
  SHUI_APP_DIAGNOSTICS = 16511,
  SHUI_POWER_KEY_AGAIN = 16512,
  SHUI_SHOW_PC_CONNECT = 16513,
  SHUI_CLOSE_SCREENS = 16514,
  SHUI_CLOSE = 16515,
  SHUI_PC_LINK_OPENED = 16516,
  SHUI_PC_LINK_CLOSED = 16517,
  SHUI_BRIGHTNESS_KEY = 16518,
  SHUI_CLEAR_MEMORY = 16519,
  SHUI_RESTORE_FACTORY = 16520,
};

// Kit message codes.
constexpr uint16_t kKitHide = 7;
constexpr uint16_t kKitCurrent = 15;
constexpr uint16_t kKitTimer = 32;
constexpr uint16_t kKitKey = 33;

// A click on the kit button with control id `id`.
constexpr uint16_t ShellClickSignal(uint16_t id) {
  return static_cast<uint16_t>(0x8000 + 16 * id + 4);
}
// The close signal: the click of control 1003.
constexpr uint16_t kShellCloseSignal = ShellClickSignal(1003);
static_assert(kShellCloseSignal == 48820);

// Shell state flags.
enum : uint32_t {
  kShellFlagScreenForApp = 2,  // a screen an application asked for runs
  kShellFlagFactoryStart = 4,  // the first start: the factory defaults were read
  kShellFlagPcCable = 8,
  kShellFlagHeldKey = 32,  // the screens were closed for a held key
};

// Shell screen ids.
enum ShellScreenId : int16_t {
  kScreenMain = 16,
  kScreenPcConnect = 43,
  kScreenMessageBox = 65,
  kScreenConnectionDetected = 74,
};
