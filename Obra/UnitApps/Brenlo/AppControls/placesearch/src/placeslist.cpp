// The places list; see placeslist.h.
#include "placesearch/placeslist.h"

#include "placesearch/placeinfo.h"

#include <algorithm>
#include <cstring>

#include "appcontrols/controlfactory.h"
#include "brenlo/screencontroller.h"
#include "ce/codepage.h"
#include "geocoding/placerecords.h"
#include "lists/itemlists.h"
#include "lists/pickeditems.h"
#include "peg/pegmessage.h"
#include "peg/pegstring.h"
#include "placesearch/placeresultlist.h"
#include "ui/guiengine.h"
#include "ui/placesearchclient.h"
#include "ui/screenmanager.h"

namespace {

// Lists the places a search client has found, as the members of a group or as the places of a
// category, and turns a chosen row into either that place's pages or a pick for a waiting screen.
// The provider copies names and keeps pointers to the client's results; the handler later passes
// such a pointer back to the same client as its selection. The client's state word decides which
// result set is read and which selection call follows. A screen's pick mode and title are settled
// when the factory makes it.
constexpr uint16_t kRouteAddPointScreen = 38;
constexpr int kEventPlacePages = 50;

const char* PlaceName(const ovnBCPlace* p) {
  if (auto* c = dynamic_cast<const ovnCPOIPlace*>(p)) return c->GetName();
  if (auto* c = dynamic_cast<const ovnCGroupMemberPlace*>(p)) return c->GetName();
  return "";
}

// Any other kind of place counts as 0, which would sort as nearest; GetDetail therefore checks the
// kind itself before it shows a distance.
int32_t PlaceDistance(const ovnBCPlace* p) {
  if (auto* c = dynamic_cast<const ovnCPOIPlace*>(p)) return c->GetDistance();
  if (auto* c = dynamic_cast<const ovnCGroupMemberPlace*>(p)) return c->GetDistance();
  return 0;
}

// "Select" and the chosen group's or category's name; "Select Waypoint"
// without either.
std::u16string PlacesListTitle(const CPlaceSearchClient* client) {
  const ovnBCPlace* chosen = nullptr;
  if (client != nullptr)
    chosen = client->GetStateWord() == kPlaceStateGroupMembers ? client->GetGroup()
                                                               : client->GetCategory();
  const char* name = nullptr;
  // A cast of null yields null, so a missing client and a missing choice both end in the plain
  // title.
  if (auto* g = dynamic_cast<const ovnCGroupPlace*>(chosen)) name = g->GetName();
  if (auto* c = dynamic_cast<const ovnCCategoryPlace*>(chosen)) name = c->GetName();
  if (name == nullptr || name[0] == 0) return PlaceScreensText(880);
  return PlaceScreensText(869) + u" " + ce::from_ansi(name);
}

}  // namespace

CPlacesListProvider::CPlacesListProvider(CPlaceSearchClient* client) : m_client(client) {
  AddOption(1, 0, 0, PlaceScreensText(475));
  AddOption(0, 0, 0, PlaceScreensText(474));
  AddOption(2, 1, 1, PlaceScreensText(477));
}

std::u16string CPlacesListProvider::GetText(int i) const {
  return i >= 0 && i < GetCount() ? m_entries[static_cast<size_t>(i)].name : u"";
}

std::u16string CPlacesListProvider::GetDetail(int i) const {
  if (i < 0 || i >= GetCount()) return {};
  const ovnBCPlace* p = m_entries[static_cast<size_t>(i)].result;
  const bool measured = dynamic_cast<const ovnCPOIPlace*>(p) != nullptr ||
                        dynamic_cast<const ovnCGroupMemberPlace*>(p) != nullptr;
  // Zero metres is shown, while a negative distance leaves the detail empty.
  const int32_t metres = PlaceDistance(p);
  return measured && metres >= 0 ? PlaceDistanceText(metres) : std::u16string();
}

std::u16string CPlacesListProvider::GetEmptyText() const { return PlaceScreensText(766); }

void CPlacesListProvider::Load() {
  m_entries.clear();
  if (m_client == nullptr) return;
  double lon = 0, lat = 0;
  GetReferencePosition(&lon, &lat);
  // The centre is static, shared by all clients, so it is set afresh from the reference position
  // before either query runs.
  CPlaceSearchClient::SetSearchCentre(lon, lat);
  const bool search = Current() && Current()->searchFlag != 0;
  const std::u16string text = search ? Current()->searchText : u"";
  const PlaceOutput* out = nullptr;
  if (m_client->GetStateWord() == kPlaceStateGroupMembers) {
    // The filter holds for this one refresh and is cleared at once, so that it does not narrow
    // later queries on the client. Without a search the text is empty.
    m_client->SetNameFilter(text.c_str());
    m_client->RefreshGroupEntries(kLimit, true);
    m_client->ClearNameFilter();
    out = &m_client->Results(CPlaceSearchClient::kGroupEntries);
  } else {
    if (search)
      m_client->SearchPlaces(ce::to_ansi(text.c_str()).c_str(), kLimit);
    else
      m_client->RefreshPlacesFor(kLimit, true, 4);
    out = &m_client->Results(CPlaceSearchClient::kPlaces);
  }
  for (int32_t i = 0; i < out->GetCount() && i < kLimit; ++i) {
    ovnBCPlace* p = out->GetAt(i);
    // Skipped nulls shift the rows: results A, null, B become rows 0 and 1. A row number is
    // therefore an index into m_entries, not into the client's results.
    if (p == nullptr) continue;
    std::u16string name = ShownPlaceName(PlaceName(p));
    if (name.size() > 64) name.resize(64);
    m_entries.push_back({std::move(name), p});
  }
}

void CPlacesListProvider::Sort() {
  // After a search is switched off the entries still hold just its matches, so the full list is
  // loaded before it is sorted.
  if (Previous() && Previous()->searchFlag != 0 && Current() && Current()->searchFlag == 0) Load();
  if (!Current()) return;
  switch (Current()->mode) {
    case 0:
      std::stable_sort(m_entries.begin(), m_entries.end(),
                       [](const PlaceEntry& a, const PlaceEntry& b) { return a.name < b.name; });
      break;
    case 1:
      std::stable_sort(m_entries.begin(), m_entries.end(),
                       [](const PlaceEntry& a, const PlaceEntry& b) {
                         return PlaceDistance(a.result) < PlaceDistance(b.result);
                       });
      break;
    case 2: Load(); break;
    default: break;
  }
}

CPlaceListHandler::CPlaceListHandler(bool pick) : m_pick(pick) {
  // An earlier pick is dropped at the start, so leaving the list without a choice does not hand on
  // an old one.
  if (m_pick) ClearPickedItem();
}

void CPlaceListHandler::Primary(int i) {
  const std::any any = m_screen->Provider().GetAny();
  // The cast throws unless GetAny holds exactly this pointer type.
  auto* provider = std::any_cast<CPlacesListProvider*>(any);
  if (i < 0 || i >= provider->GetCount() || provider->Client() == nullptr) return;
  CPlaceSearchClient* client = provider->Client();
  ovnBCPlace* result = provider->Entries()[static_cast<size_t>(i)].result;
  switch (client->GetStateWord()) {
    case kPlaceStatePlaces: client->SelectPlace(result); break;
    case kPlaceStateGroupMembers: client->SelectGroupEntry(result); break;
    default: return;
  }
  if (!m_pick) {
    // Marked inactive before the pages open: a card event that arrives meanwhile is just noted,
    // and OnReturn then closes the list.
    m_active = false;
    m_screen->SetPendingReturn();
    m_screen->SendNavigationEvent(kEventPlacePages);
    return;
  }
  // The pick carries the client, whose selection was set above, not the place itself.
  SetPickedItem(std::any(client));
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kRouteAddPointScreen);
  // The screen that asked is on top again: the control of it that kept the
  // keys gets them back, and with them the pick.
  CScreenController* c = GetScreenController();
  CUiPresentation* p = c != nullptr ? c->Presentation() : nullptr;
  if (auto* top = p != nullptr ? dynamic_cast<CScreenWindow*>(p->TopScreen()) : nullptr;
      top != nullptr && top->GetId() == kRouteAddPointScreen) {
    p->SetCurrent(top);
    top->RestoreFocus();
  }
}

void CPlaceListHandler::PostBack() {
  if (m_screen == nullptr) return;
  // The key is posted, not acted on here, so the screen closes after the current call has
  // returned.
  if (PegMessageQueue* q = PegThing::MessageQueue())
    q->Post(PegMessage(kPegMsgKeyDown, m_screen->Parent(), kPegKeyCancel));
}

void CPlaceListHandler::OnReturn() {
  m_active = true;
  if (m_closePending) PostBack();
}

bool CPlaceListHandler::OnCardEvent(const CardEvent&) {
  if (m_active)
    PostBack();
  else
    m_closePending = true;
  return true;
}

void JoinPlacesList() {
  ControlFactory::JoinClass(CPlacesListProvider::kClassId, [](const ControlArgs& a) {
    ovnCNamedObjectMap* map = PlaceScreensRegistry(a.map);
    auto provider = std::make_shared<CPlacesListProvider>(GetPlaceSearchClient(map));
    // Read once per screen; a later change of the mode does not reach a list already open.
    auto handler = std::make_shared<CPlaceListHandler>(*GetListPickMode() == 1);
    return MadeControl{
        new CItemListScreen(a.id, a.rect, a.node, a.map, provider, handler,
                            PlacesListTitle(provider->Client()), CPlacesListProvider::kClassId),
        &InitializeBaseControl};
  });
}
