// The PC connection screen (screen 43, control class 35): shown after
// "Connect to PC" with the applications asked to close and the toolbar
// driver's link mode at 3. It says whether the PC program is connected
// (shell state flag 8) and whether a file transfer runs (flag 16); Escape
// while not connected sets power-only mode, restarts the applications and
// closes it. The close-screens request does not close it. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/basecontrol.h"

class ShellDataFile;

struct PcConnectScreenPorts {
  ShellDataFile* store = nullptr;
  std::function<const char16_t*(uint32_t id)> text;
  std::function<uint32_t()> flags;
  std::function<void(uint32_t bits, bool set)> setFlags;
  // 0x800F, WM_CLOSE and WM_QUIT to every application window.
  std::function<void()> closeApplications;
  std::function<uint32_t()> runningApplications;
  std::function<void()> reboot;
  std::function<void(uint32_t mode)> setLinkMode;
  std::function<void()> showShellWindow;
  std::function<void()> hideShellWindow;
  // The system settings' USB mode: stored as setting 19 and applied.
  std::function<void(uint32_t mode)> setUsbMode;
};

class CPcConnectScreen : public CBaseControl {
 public:
  static CPcConnectScreen* Current();
  static void SetPorts(PcConnectScreenPorts ports);
  // Joins class 35 to the shell's control factory.
  static void Register();

  CPcConnectScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                   const LayoutNode* node);
  ~CPcConnectScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  void UpdateTexts();
};
