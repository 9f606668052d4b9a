// The keyboard tests' host: a screen that keeps the keyboard's reports,
// the last text reported and the cancels (key message 33 with code 3).
#pragma once

#include <string>
#include <vector>

#include "controlsfixture.h"
#include "keyboard/keyboardbase.h"

namespace ktest {

struct Host : ctest::RecordingScreen {
  using RecordingScreen::RecordingScreen;
  int Message(const PegMessage& m) override {
    if (m.type == kMsgKeyboard) {
      reports.push_back(m.param);
      const WCHAR* t = KeyboardReportText(m);
      last = t ? reinterpret_cast<const char16_t*>(t) : u"";
    }
    if (m.type == kPegMsgKeyDown && m.param == 3) ++cancels;
    return RecordingScreen::Message(m);
  }
  std::vector<int> reports;
  std::u16string last;
  int cancels = 0;
};

}  // namespace ktest
