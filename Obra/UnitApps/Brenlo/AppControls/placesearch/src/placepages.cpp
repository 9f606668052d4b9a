// The place's pages; see placepages.h.
#include "placesearch/placepages.h"

#include "appcontrols/controlfactory.h"
#include "peg/pegmessage.h"
#include "placesearch/placeresultlist.h"
#include "ui/notebook.h"
#include "ui/placesearchclient.h"

namespace {

// The key controls' click signals.
enum : WORD { kKeyLeft = 101, kKeyUp = 102, kKeySelect = 103, kKeyRight = 104, kKeyDown = 105 };
constexpr SHORT kEventDone = 34;

MadeControl MakePages(const ControlArgs& a) {
  return {new CPlaceSearchPages(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

CPlaceSearchPages::CPlaceSearchPages(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                     const LayoutNode* node)
    : CBaseControl(id, rect, 1, map, node) {}

bool CPlaceSearchPages::CreateChildren() {
  // The notebook comes from the layout alone, so a missing node, a failed load or a layout without
  // kPagesId makes the screen fail.
  if (Node() == nullptr || !LoadChildren()) return false;
  m_pages = dynamic_cast<CNotebook*>(Find(kPagesId, true));
  return m_pages != nullptr;
}

bool CPlaceSearchPages::Initialize() {
  CBaseControl::Initialize();
  if (!CreateChildren()) return false;
  m_client = GetPlaceSearchClient(PlaceScreensRegistry(ObjectMap()));
  // Without a search client the pages would have no data to show, so setup fails here.
  return m_client != nullptr;
}

// Null until CreateChildren has found the notebook; Message tests for that before passing keys on.
PegThing* CPlaceSearchPages::ShownPage() const {
  return m_pages ? m_pages->GetPage(m_pages->CurrentTab()) : nullptr;
}

int CPlaceSearchPages::Message(const PegMessage& m) {
  switch (m.type) {
    case PegSignalType(kKeyLeft, kPegSigClicked):
    case PegSignalType(kKeyRight, kPegSigClicked):
      // Left and right do the same: tab 0 goes to 1, and tab 1 or any other goes to 0.
      if (m_pages) m_pages->SelectPage(m_pages->CurrentTab() == 0 ? 1 : 0);
      return 0;
    case PegSignalType(kKeyUp, kPegSigClicked):
    case PegSignalType(kKeySelect, kPegSigClicked):
    case PegSignalType(kKeyDown, kPegSigClicked):
      // These keys belong to the page in front, whose result is returned as it is; the base class
      // does not see them.
      if (PegThing* page = ShownPage()) return page->Message(m);
      return 0;
    case 34:
      // Only parameter 3 is turned into the done event; other values of this message go to the
      // base class.
      if (m.param == 3) {
        if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(0x4005, nullptr, kEventDone));
        return 0;
      }
      return CBaseControl::Message(m);
    default: return CBaseControl::Message(m);
  }
}

void JoinPlaceSearchPages() { ControlFactory::JoinClass(CPlaceSearchPages::kClassId, &MakePages); }
