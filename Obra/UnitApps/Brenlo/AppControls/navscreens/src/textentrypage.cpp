// The text entry page.
#include "navscreens/textentrypage.h"

#include <algorithm>

#include "appcontrols/controlfactory.h"
#include "keyboard/coordkeyboard.h"
#include "keyboard/entryvalidator.h"
#include "keyboard/keyboardwidgets.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navcommon/usersettings.h"
#include "navscreens/textentry.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"

namespace {

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

void ShowKeyboardError(int16_t layout, int16_t textChild, const WCHAR* text) {
  ShowMessageBox(static_cast<uint16_t>(layout), static_cast<uint16_t>(textChild), text);
}

MadeControl MakeEntryPage(const ControlArgs& a) {
  return {new CTextEntryPage(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

void RegisterEntryTexts() {
  static const PegStringEntry kTexts[] = {
      {679, u"Invalid Coordinates entered. Please Retry."},
      {614, u"Enter Trail Name"},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

}  // namespace

CTextEntryPage::CTextEntryPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                               const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

CTextEntryPage::CTextEntryPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                               const LayoutNode* node, WORD captionId, WORD keyboardId)
    : CBaseControl(id, rect, 0, map, node), m_captionId(captionId), m_keyboardId(keyboardId) {}

CTextEntryPage::~CTextEntryPage() {
  m_entry = nullptr;
  m_keyboard = nullptr;
  if (m_limitSaved) CGuiEngine::Instance()->SetMaxEntryLength(m_savedLimit);
}

bool CTextEntryPage::Initialize() {
  if (!ObjectMap()) return false;
  m_entry = GetTextEntryData(ObjectMap());
  if (!m_entry) return false;
  CGuiEngine* engine = CGuiEngine::Instance();
  m_capacity =
      m_entry->maxLength > 0 ? static_cast<size_t>(m_entry->maxLength) : engine->MaxEntryLength();
  m_textCopy.reserve(m_capacity);
  m_savedLimit = engine->MaxEntryLength();
  m_limitSaved = true;
  if (m_entry->maxLength > 0)
    engine->SetMaxEntryLength(static_cast<uint16_t>(std::min(m_entry->maxLength, 0xFFFF)));
  return CreateChildren();
}

bool CTextEntryPage::CreateChildren() {
  if (!Node()) return true;
  LayoutLoader loader(this);
  loader.Load(Node(), ObjectMap());
  m_keyboard = dynamic_cast<CKeyboardBase*>(Find(m_keyboardId, false));
  if (m_keyboard) m_keyboard->SetErrorBoxArgs(66, 302);
  m_caption = dynamic_cast<PegPrompt*>(Find(m_captionId, false));
  if (!m_keyboard || !m_caption || !m_entry) return false;
  if (!m_entry->title.empty()) m_caption->DataSet(Wide(m_entry->title));
  if (!m_entry->initial.empty()) m_keyboard->SetText(Wide(m_entry->initial), false);
  if (m_entry->mask.empty()) {
    m_entry->mask.clear();
    return true;
  }
  const int kind = m_entry->maskKind;
  if (kind == kEntryPlainMask) {
    m_keyboard->SetValue(1, Wide(m_entry->mask), nullptr);
  } else if (kind >= kEntryLatitude && kind <= kEntryElevation) {
    CUnitSettings* units = CUnitSettings::Instance();
    units->Load();
    std::unique_ptr<ICoordinateValidator> v =
        CreateEntryValidator(m_entry->mask, kind, units->unitsType, units->coordinateFormat);
    m_keyboard->SetValue(1, Wide(m_entry->mask), v.release());
  }
  return true;
}

void CTextEntryPage::PassToParent(const PegMessage& m) {
  if (PegThing* p = Parent()) p->Message(m);
}

int CTextEntryPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow:
      // The keyboard's own show then hands the focus on to its first key.
      if (PegPresentationManager* pm = Presentation(); pm && m_keyboard && m_keyboard->IsVisible())
        pm->SetCurrentThing(m_keyboard);
      return CBaseControl::Message(m);
    case kMsgKeyboard: {
      if (m.param == kReportLetters || m.param == kReportNumbers) return 0;
      const WCHAR* text = KeyboardReportText(m);
      const std::u16string typed = text ? reinterpret_cast<const char16_t*>(text) : u"";
      if (m.param == kReportConfirmed) {
        Accept(typed);
        return 0;
      }
      m_textCopy = typed.substr(0, m_capacity);
      PassToParent(m);
      return 0;
    }
    case PegSignalType(216, kPegSigClicked):
      if (m_entry && m_keyboard && m_keyboard->GetText())
        m_entry->result = reinterpret_cast<const char16_t*>(m_keyboard->GetText());
      PassToParent(m);
      return 0;
    case PegSignalType(217, kPegSigClicked): PassToParent(m); return 0;
    default: return CBaseControl::Message(m);
  }
}

void CTextEntryPage::Accept(const std::u16string& typed) {
  if (!m_entry) return;
  const std::u16string& mask = m_entry->mask;
  if (!mask.empty() && mask != u"nnnnnnn" && mask != u"nnsnnnnnn") {
    // An empty text has no hemisphere letter: it fails like a text without.
    const bool letter = !typed.empty() && IsLetter(typed.back());
    if (!letter && (m_entry->maskKind == kEntryLatitude || m_entry->maskKind == kEntryLongitude) &&
        m_entry->coordinateCheck == 1) {
      if (m_keyboard) m_keyboard->SetText(Wide(m_textCopy), false);
      ShowMessageBox(66, 302, NavText(679));
      return;
    }
  }
  if (m_entry->entryMode == kEntryName) {
    std::u16string name = typed;
    std::replace(name.begin(), name.end(), u'\r', u' ');
    const size_t first = name.find_first_not_of(u' ');
    if (first == std::u16string::npos) return;
    const size_t last = name.find_last_not_of(u' ');
    name = name.substr(first, last - first + 1);
    if (name.size() > kNameLimit) {
      ShowMessageBox(66, 302, kNameTooLong);
      return;
    }
    m_entry->result = name;
  } else {
    m_entry->result = typed;
  }
  PassToParent(PegMessage(0x4005, Parent(), kCompleted));
}

void JoinTextEntryPage() {
  RegisterEntryTexts();
  JoinKeyboardWidgets();
  SetKeyboardErrorBox(&ShowKeyboardError);
  ControlFactory::JoinClass(CTextEntryPage::kClassId, &MakeEntryPage);
}
