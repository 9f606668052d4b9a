// The shell's main screen (control class 5): made when the GUI engine
// opens its start screen, it lives as long as the kit runs, finishes the
// shell's start-up on the GUI thread (texts and settings at construction;
// the firmware check, the first-start marker, the power queue at its set-up;
// at its first tick, 600 ms later, a pending reset and the start of the
// applications) and routes the shell's UI messages. What it does to the
// shell goes through its ports. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/basecontrol.h"

class ShellDataFile;

struct ShellMainScreenPorts {
  ShellDataFile* store = nullptr;
  // The shell texts registered and the stored system settings applied.
  std::function<void()> applyStartupSettings;
  std::function<void()> checkFirmwareUpdate;
  std::function<void()> readFactoryDefaults;
  std::function<void()> hideMainWindow;
  std::function<void()> openPowerQueue;
  std::function<bool()> onExternalPower;
  std::function<void()> startStartupThread;
  // 1: clear the memory, 2: restore the factory settings (no restart).
  std::function<void(uint32_t action)> pendingReset;
  std::function<uint32_t()> flags;
  std::function<void(uint32_t bits, bool set)> setFlags;
  std::function<uint32_t()> heldKey;
  // Posts a window message to an application by its id.
  std::function<void(uint32_t application, UINT message, WPARAM w, LPARAM l)> postToApplication;
  // Runs a shell screen modally (false when it cannot be made).
  std::function<bool(int16_t screen)> runScreen;
  // The open screen of that id (a modal run under way), or null.
  std::function<PegThing*(int16_t screen)> openScreen;
  // The power key: the last power transition's tick, whether the main
  // window shows, the shell to the front and back, the timers the shutdown
  // countdown holds at 0 (set without saving).
  std::function<DWORD()> transitionTime;
  std::function<bool()> mainWindowVisible;
  std::function<void()> bringShellToFront;
  std::function<void()> giveForegroundBack;
  std::function<void(uint32_t ms)> setKeyLockTimer;
  std::function<void(uint32_t ms)> setPowerOffTimer;
  // The cable: the PC-mode reboot check with the flag (1: removed), the
  // toolbar's link mode set to 0, whether the connection question is
  // open, window message 0x5701 to the shell's own window.
  std::function<void(int32_t flag)> rebootInPcMode;
  std::function<void()> toolbarLinkModeOff;
  std::function<bool()> connectionDetectedOpen;
  std::function<void()> postShellFront;
  // Every running application asked to end, then a wait of at most a
  // minute for them (the main screen's destruction).
  std::function<void()> endApplications;
  // The system's touch calibration (the options menu's Calibrate).
  std::function<void()> calibrate;
  // The UI messages the main screen hands on (power, dialogs, warnings).
  std::function<void(const PegMessage& m)> uiMessage;
};

class CShellMainScreen : public CBaseControl {
 public:
  static constexpr uint16_t kStartTimer = 108;
  static CShellMainScreen* Current();
  // The ports every main screen gets; set before the GUI engine starts.
  static void SetPorts(ShellMainScreenPorts ports);
  // Joins class 5 to the shell's control factory.
  static void Register();

  CShellMainScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                   const LayoutNode* node);
  ~CShellMainScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;

  // Process-wide: whether the first tick's start-up ran.
  static bool StartupDone();
  // A new shell session in the same process (tests run one per case).
  static void ForgetStartupForTests();
  // The hidden menu's list, null until it is built.
  PegThing* OptionsMenu() const { return menu_; }

 private:
  // The options menu's buttons: faces from the pack, fixed texts.
  void SetupOptionButtons();
  // A click of the options menu; false for another message.
  bool OptionClick(uint16_t type);
  // The hidden menu's five items in a list over the buttons, once.
  void BuildOptionsMenu();
  void FirstTick();
  void CloseScreens();
  void PowerKey();
  void UsbCable(int32_t flag);

  bool menuPending_ = true;
  PegThing* menu_ = nullptr;
};
