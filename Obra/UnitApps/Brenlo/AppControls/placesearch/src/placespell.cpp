// The place search's "Search For:" entry; see placespell.h.
#include "placesearch/placespell.h"

#include "appcontrols/controlfactory.h"
#include "keyboard/keyboardbase.h"
#include "navscreens/navmenus.h"
#include "navscreens/textentry.h"
#include "peg/pegmessage.h"
#include "peg/pegwidgets.h"
#include "placesearch/placeresultlist.h"
#include "ui/placesearchclient.h"

namespace {

constexpr WORD kTextSearchFor = 868;
constexpr WORD kCaptionColour = 15;
// The done and cancel controls' signals.
constexpr WORD kDone = PegSignalType(1002, kPegSigClicked);
constexpr WORD kCancel = PegSignalType(1003, kPegSigClicked);
constexpr SHORT kEventDone = 34, kEventSubmitted = 1002;

MadeControl MakeEntry(const ControlArgs& a) {
  return {new CPlaceSpellEntry(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

CPlaceSpellEntry::CPlaceSpellEntry(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CTextEntryPage(id, rect, map, node, kCaption, kField) {}

bool CPlaceSpellEntry::CreateChildren() {
  if (Node() == nullptr) return true;
  if (!CTextEntryPage::CreateChildren()) return false;
  if (auto* caption = dynamic_cast<PegPrompt*>(Find(kCaption, true))) {
    caption->SetStyle(caption->Style() | kPegStyleCopyText);
    caption->DataSet(PlaceScreensText(kTextSearchFor).c_str());
    caption->SetColour(kPegColourText, kCaptionColour);
  }
  return true;
}

bool CPlaceSpellEntry::Initialize() {
  if (ObjectMap() == nullptr || !CTextEntryPage::Initialize()) return false;
  m_client = GetPlaceSearchClient(PlaceScreensRegistry(ObjectMap()));
  return m_client != nullptr;
}

void CPlaceSpellEntry::Submit(const std::u16string& typed) {
  if (typed.empty()) {
    // Nothing to look for: back to the list below, by nearest.
    m_client->ClearNameFilter();
    m_client->SetSortFlag(1);
    CloseOwnScreen(this);
    return;
  }
  m_client->SetNameFilter(typed.c_str());
  // The list takes the record's text as the spelled text when it shows.
  if (TextEntryData* entry = Entry()) entry->result = typed;
  // On as the flow's event of a done entry (the list below then shows the
  // places by that name).
  if (PegThing* parent = Parent()) parent->Message(PegMessage(0x4005, parent, kEventSubmitted));
}

int CPlaceSpellEntry::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgKeyUp:
      if (m.param == kPegKeyCancel)
        if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(0x4005, nullptr, kEventDone));
      return 0;
    case kMsgKeyboard:
      if (m.param == kReportConfirmed) {
        const WCHAR* text = KeyboardReportText(m);
        Submit(text ? std::u16string(text) : std::u16string());
        return 0;
      }
      return CTextEntryPage::Message(m);
    case kDone: {
      const WCHAR* text = Keyboard() ? Keyboard()->GetText() : nullptr;
      Submit(text ? std::u16string(text) : std::u16string());
      return 0;
    }
    case kCancel: PassToParent(m); return 0;
    default: return CTextEntryPage::Message(m);
  }
}

void JoinPlaceSpellEntry() { ControlFactory::JoinClass(CPlaceSpellEntry::kClassId, &MakeEntry); }
