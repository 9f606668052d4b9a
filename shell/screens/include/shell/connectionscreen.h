// The connection detected screen (screen 74, control class 63), shown when
// a USB cable is found: four buttons for the USB modes ("Connect to PC",
// power only, NMEA over USB or the serial line) and a countdown of 8 s
// that keeps the stored choice. The chosen mode is stored as setting 19;
// when the screen hides on external power, a mode other than 0 is applied
// and mode 0 leads to the PC connection screen. Shell state flag 1 is set
// while it shows. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/basecontrol.h"

class ShellDataFile;

struct ConnectionScreenPorts {
  ShellDataFile* store = nullptr;
  std::function<const char16_t*(uint32_t id)> text;
  std::function<void(uint32_t bits, bool set)> setFlags;
  std::function<void()> bringShellToFront;
  std::function<bool()> onExternalPower;
  // The system settings' USB mode operation (link mode and the notice).
  std::function<void(uint32_t mode)> applyUsbMode;
  std::function<bool()> applicationsRunning;
  // Folded into the kit's queue for the main screen.
  std::function<void(uint16_t code)> postToMainScreen;
};

class CConnectionDetectedScreen : public CBaseControl {
 public:
  static constexpr uint16_t kTimer = 112;
  static CConnectionDetectedScreen* Current();
  static void SetPorts(ConnectionScreenPorts ports);
  // Joins class 63 to the shell's control factory.
  static void Register();

  CConnectionDetectedScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                            const LayoutNode* node);
  ~CConnectionDetectedScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  int Close();
  // A key other than Escape: the countdown stops and its text goes.
  void StopCountdown();
  void Choose(uint32_t mode);
  int16_t Counter() const { return counter_; }

 private:
  void Countdown();
  void Hidden();

  int16_t counter_ = 8;
  bool closed_ = false, hidden_ = false;
  char16_t countText_[64] = {};
};
