// Item detail page: keys and the path to the item.
#include "navscreens/itemdetailpage.h"

#include "appcontrols/controlfactory.h"
#include "navcommon/position.h"
#include "mapscreens/mapmodal.h"
#include "standins/routemanager.h"
#include "ui/guiengine.h"
#include "ui/layoutloader.h"
#include "ui/screenmanager.h"

namespace {

// Leads the user from an item's details to a route towards it. GoTo joins the current position and
// m_item into a two-point route, previews it on the map and starts it once the user selects it
// there. Message turns the button's click into that call, and the release of the cancel key into a
// posted command.
MadeControl MakePage(const ControlArgs& a) {
  return {new CItemDetailPage(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

CItemDetailPage::CItemDetailPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                 const LayoutNode* node)
    : CTitledScreen(id, rect, map, node) {
  m_toolbarTitle = 1;
  m_secondFlag = 0;
  m_text.reserve(128);
  m_units.Load();
}

bool CItemDetailPage::CreateChildren() {
  // Without a layout node nothing is loaded, yet creation still succeeds; the two look-ups below
  // run either way.
  if (Node()) {
    LayoutLoader loader(this);
    loader.Load(Node(), nullptr);
  }
  m_child135 = Find(135, true);
  m_child136 = Find(136, true);
  return true;
}

int CItemDetailPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgKeyUp:
      if (m.param == kPegKeyCancel)
        if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(0x4005, nullptr, kBack));
      // Each key-up ends here, cancel or not, so CTitledScreen does not see it.
      return 0;
    case PegSignalType(102, kPegSigClicked):
    case PegSignalType(105, kPegSigClicked): return 0;
    case PegSignalType(kGoToButton, kPegSigClicked): GoTo(); return 0;
    default: return CTitledScreen::Message(m);
  }
}

void CItemDetailPage::GoTo() {
  CRoute route;
  route.ResetNames(nullptr);
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  CRoutePoint start;
  start.kind = 5;
  start.longitude = RoundToMapUnit(here.longitude);
  start.latitude = RoundToMapUnit(here.latitude);
  // The start goes in before the item, so the path runs from here to the item.
  route.Append(start);
  route.Append(m_item);
  // Any other answer leaves before StartRoute and keeps the present screens open.
  if (ShowPathOnMap(route.PointPositions(), 11, nullptr) != kMapModalSelected) return;
  CRouteManager::Instance()->StartRoute(&route, false);
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), 23);
}

void JoinItemDetailPage() { ControlFactory::JoinClass(CItemDetailPage::kClassId, &MakePage); }
