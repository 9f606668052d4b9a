// The USB mode screen (screen 68, control class 26): the USB mode, the
// NMEA sentence option and the serial baud rate, each chosen in a
// drop-down list made of the screen's own controls (header, items,
// footer; at most one list open). The NMEA option row shows for the two
// NMEA modes, the baud rate row for "NMEA - Serial". Leaving the screen
// stores settings 19, 20 and 54, reprograms the NMEA serial port and
// applies the mode (a change to "Connect to PC" with the cable supplying
// power runs the PC connection screen instead). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/basecontrol.h"

class ShellDataFile;

struct UsbModeScreenPorts {
  ShellDataFile* store = nullptr;
  std::function<const char16_t*(uint32_t id)> text;
  std::function<bool()> onExternalPower;
  // The stored mode applied: the USB function driver and the notice.
  std::function<void()> applyUsbMode;
  // The NMEA serial port at the stored rate (0-4: 4800 ... 115200, 8N1).
  std::function<void()> programSerialPort;
  std::function<void(uint16_t code)> postToMainScreen;
  std::function<void()> bringShellToFront;
  std::function<void(int16_t screen)> runScreen;
};

class CUsbModeScreen : public CBaseControl {
 public:
  enum List { kModeList = 0, kOptionList = 1, kBaudList = 2 };
  static CUsbModeScreen* Current();
  static void SetPorts(UsbModeScreenPorts ports);
  // Joins class 26 to the shell's control factory.
  static void Register();

  CUsbModeScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                 const LayoutNode* node);
  ~CUsbModeScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  int Close();
  void Save();

  bool ListOpen(int list) const { return open_[list]; }
  uint32_t Mode() const { return choice_[kModeList]; }
  uint32_t Option() const { return choice_[kOptionList]; }
  uint32_t Baud() const { return choice_[kBaudList]; }

 private:
  struct Held {
    uint16_t id;
    PegThing* thing;
  };
  void Show(uint16_t id, bool shown);
  void ShowRows();
  void Toggle(int list);
  void CloseLists();
  void Choose(int list, uint32_t index);

  std::vector<Held> held_;
  bool open_[3] = {false, false, false};
  uint32_t choice_[3] = {0, 0, 0};
  bool saved_ = false;
};
