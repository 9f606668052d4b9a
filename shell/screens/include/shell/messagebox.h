// The message box (screen 65, control class 56): a title and a message and
// an answer, OK and Cancel (kind 1), a single OK (kind 2) or no button
// (kind 4, a notice another part of the shell closes with key 3). With the
// option it also answers by itself: after five seconds, or at its
// once-a-second check when the device runs on external power or the
// battery is above the warning threshold. Answers: 0 OK (with the option
// also Escape and the end of the countdown), 1 Cancel (Escape without the
// option, the close request, and with the option OK, external power or a
// good battery). GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/basecontrol.h"

class ShellDataFile;

struct ShellMessageBoxArgs {
  std::u16string title, text;
  bool hasTitle = false, hasText = false;
  int32_t kind = 1;
  int32_t option = 0;
  int32_t result = 0;
};

struct MessageBoxPorts {
  ShellDataFile* store = nullptr;
  std::function<bool()> onExternalPower;
  // The battery level in percent, -1 without a reading.
  std::function<int32_t()> batteryLevel;
  std::function<void(uint16_t code)> postToMainScreen;
};

// The text as the box shows it: a sentence that runs into the next without
// a blank ("Low.We recommend") ends its line there.
std::u16string SentencesOnTheirLines(const std::u16string& text);

class CMessageScreen : public CBaseControl {
 public:
  static constexpr uint16_t kCountdownTimer = 111;
  static CMessageScreen* Current();
  static void SetPorts(MessageBoxPorts ports);
  static ShellMessageBoxArgs& Args();
  // Joins class 56 to the shell's control factory.
  static void Register();

  CMessageScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                 const LayoutNode* node);
  ~CMessageScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;
  int Answer(int32_t answer);
  int32_t Countdown() const { return countdown_; }

 private:
  int CountdownStep(const PegMessage& m);
  int32_t countdown_ = 0;
};

// Runs the message box with the texts (either may be null), kind and
// option; returns its answer when it has closed.
int32_t ShowShellMessageBox(const char16_t* title, const char16_t* text, int32_t kind,
                            int32_t option);
