// The keyboard subsystem's makers handed to the widget factory.
#include "keyboard/keyboardwidgets.h"

#include "keyboard/handleslidepanel.h"
#include "keyboard/keyboardbase.h"
#include "keyboard/languagepicker.h"
#include "ui/guiengine.h"
#include "ui/layoutreader.h"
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

// The record's second parameter names a list of the layout tables.
const LayoutNode* NodeOf(uint32_t handle) {
  CGuiEngine* engine = CGuiEngine::Instance();
  LayoutReader* reader = engine ? engine->GetLayoutReader() : nullptr;
  return reader && handle ? reader->List(handle) : nullptr;
}

PegThing* MakeTextList(const WidgetRecord& r, ovnCNamedObjectMap*) {
  return new CTextListControl(r.controlId, r.rect, static_cast<uint32_t>(r.param));
}

PegThing* MakeLanguagePicker(const WidgetRecord& r, ovnCNamedObjectMap*) {
  return new CLanguagePicker(r.controlId, r.rect, NodeOf(r.second));
}

// The widget factory gives the slide panel a step of 113.
PegThing* MakeSlidePanel(const WidgetRecord& r, ovnCNamedObjectMap* context) {
  return new CHandleSlidePanel(r.controlId, r.rect, context, NodeOf(r.second), 113);
}

}  // namespace

void JoinKeyboardWidgets() {
  WidgetFactory& f = WidgetFactory::Instance();
  f.SetKeyboardMaker(&MakeKeyboard);
  f.SetClassMaker(11, &MakeTextList);
  f.SetClassMaker(13, &MakeLanguagePicker);
  f.SetClassMaker(40, &MakeSlidePanel);
}
