// The one way the layer's operations reach the screen: questions, messages
// and what goes back to the media application. The screens install a hook
// over their message boxes and window messages; tests install a recording
// one. Without a hook questions answer no and nothing is shown or sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct UdsScreenMessage {
  int32_t id = 0;                    // string id of the screen's table, 0 when the text is given
  std::u16string text;               // the formatted text when id is 0
  std::vector<std::u16string> args;  // what the string's place holders take
};

class UdsScreenHook {
 public:
  virtual ~UdsScreenHook() = default;
  virtual bool AskYesNo(const std::u16string& question) = 0;
  virtual void ShowMessage(const UdsScreenMessage& message) = 0;
  // A copy-data message to the media application's window.
  virtual void SendToMediaApp(uint32_t code, const uint8_t* data, size_t size) = 0;
};

// Installs the hook (none removes it); the previous one is returned.
UdsScreenHook* UdsSetScreenHook(UdsScreenHook* hook);
UdsScreenHook* UdsGetScreenHook();
