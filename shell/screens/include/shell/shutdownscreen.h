// The shutdown countdown (screen 66, control class 57), run by the main
// screen on a power key: "Shutdown in" over a count from 5 down to 0 at
// one-second ticks, then the applications are asked to end and the device
// powers off. Enter suspends instead (or, with the cable supplying power
// in "Connect to PC" mode, reboots to connect); other keys and the cancel
// button cancel, except that with that PC offer only Escape or pulling the
// cable does. A power key while it shows starts the count again. While it
// exists shell state flag 1 is set. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/basecontrol.h"

class ShellDataFile;

struct ShutdownScreenPorts {
  ShellDataFile* store = nullptr;
  std::function<const char16_t*(uint32_t id)> text;
  // The power monitor's test: the USB cable supplies power.
  std::function<bool()> cableSuppliesPower;
  std::function<DWORD()> transitionTime;
  std::function<void(uint32_t bits, bool set)> setFlags;
  // Asks every application to end (0x800F, WM_CLOSE, WM_QUIT); run on a
  // worker thread the screen waits for at most 8 s.
  std::function<void()> closeApplications;
  std::function<void()> powerOff;
  std::function<void()> suspend;
  std::function<void(uint16_t code)> postToMainScreen;
};

class CShutdownScreen : public CBaseControl {
 public:
  static constexpr uint16_t kTimer = 100;
  static CShutdownScreen* Current();
  static void SetPorts(ShutdownScreenPorts ports);
  // Joins class 57 to the shell's control factory.
  static void Register();

  CShutdownScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                  const LayoutNode* node);
  ~CShutdownScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  int Close();

  int16_t Count() const { return count_; }
  bool PcOffer() const { return pcOffer_; }

 private:
  void ShowCount();
  int Tick(const PegMessage& m);
  void ShutDown();

  int16_t count_ = 5;
  bool pcOffer_ = false;
  bool closed_ = false;
  char16_t countText_[16] = {};
};
