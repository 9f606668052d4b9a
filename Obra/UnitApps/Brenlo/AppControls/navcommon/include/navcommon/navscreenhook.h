// The user data layer's way to the screen: its questions become yes/no
// boxes (layout 59, yes = 304) and its messages notices with one button
// (layout 60), the text in child 302. Installed by the application frame
// once the GUI engine runs; UI thread.
#pragma once

#include "userdata/udsscreenhook.h"

class CNavScreenHook : public UdsScreenHook {
 public:
  bool AskYesNo(const std::u16string& question) override;
  void ShowMessage(const UdsScreenMessage& message) override;
  // A copy-data message to the window titled "Sonapix", when there is one.
  void SendToMediaApp(uint32_t code, const uint8_t* data, size_t size) override;

  // The text of a message: the string-table text of its id with each "%s"
  // taking the next argument, or its own text.
  static std::u16string MessageText(const UdsScreenMessage& message);
};

// Installs the application's hook (one instance); the previous one is
// returned.
UdsScreenHook* InstallNavScreenHook();
