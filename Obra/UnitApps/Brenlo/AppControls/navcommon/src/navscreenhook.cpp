// The user data layer's questions and messages as message boxes.
#include "navcommon/navscreenhook.h"

#include "navcommon/displayformat.h"
#include "navcommon/mediawindow.h"
#include "navcommon/messagebox.h"
#include "navcommon/navtexts.h"

// Answers the user data layer's requests for questions, messages and media data by way of message
// boxes and the media window. The calls that show a box block until it closes, and a question
// counts as yes only if yes was chosen.
bool CNavScreenHook::AskYesNo(const std::u16string& question) {
  return ShowMessageBox(59, 302, question.c_str()) == kBoxYes;
}

void CNavScreenHook::ShowMessage(const UdsScreenMessage& message) {
  ShowMessageBox(60, 302, MessageText(message).c_str());
}

void CNavScreenHook::SendToMediaApp(uint32_t code, const uint8_t* data, size_t size) {
  SendMediaAppData(data, code, static_cast<uint32_t>(size));
}

std::u16string CNavScreenHook::MessageText(const UdsScreenMessage& message) {
  if (message.id == 0) return message.text;
  std::u16string text = NavText(static_cast<WORD>(message.id));
  size_t at = 0;
  for (const std::u16string& arg : message.args) {
    // "%s to %s" with A and B gives "A to B". Surplus arguments are dropped and surplus place
    // holders stay.
    at = text.find(u"%s", at);
    if (at == std::u16string::npos) break;
    text.replace(at, 2, arg);
    at += arg.size();  // an argument's own "%s" is not a place holder
  }
  return text;
}

UdsScreenHook* InstallNavScreenHook() {
  static CNavScreenHook hook;
  return UdsSetScreenHook(&hook);
}
