// The keyboard maker handed to the widget factory.
#include "keyboard/keyboardwidgets.h"

#include "keyboard/keyboardbase.h"
#include "ui/widgetfactory.h"

namespace {

DWORD Word(SHORT low, SHORT high) {
  return static_cast<DWORD>(static_cast<uint16_t>(low)) |
         (static_cast<DWORD>(static_cast<uint16_t>(high)) << 16);
}

// The record's parameter byte selects nothing here: the page follows the
// keyboard layout slot of the keyboard language.
PegThing* MakeKeyboard(const PegRect& r, WORD id, int kind, int flag, uint8_t) {
  return CreateKeyboard(Word(r.left, r.top), Word(r.right, r.bottom), id, kind, flag);
}

}  // namespace

void JoinKeyboardWidgets() { WidgetFactory::Instance().SetKeyboardMaker(&MakeKeyboard); }
