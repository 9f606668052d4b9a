// The navigation commands; see navcommands.h.
#include "navmenu/navcommands.h"

#include <string>
#include <vector>

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "items/defaultnames.h"
#include "navcommon/coordtext.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navcommon/position.h"
#include "navmenu/sharedobjects.h"
#include "peg/pegstring.h"
#include "peg/pegthing.h"
#include "routes/routemanager.h"
#include "routes/routepoints.h"

namespace {

constexpr int32_t kWaypointSymbol = 8;
constexpr double kNoTerrain = -999999.0;

bool CursorShown() {
  CMapControlBase* map = CurrentMapControl();
  return map != nullptr && map->IsMapCursorShown();
}

// The map position; the current position without a map.
void MapPosition(double* longitude, double* latitude) {
  CMapControlBase* map = CurrentMapControl();
  if (map != nullptr && map->GetMapCenter(longitude, latitude)) return;
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  *longitude = here.longitude;
  *latitude = here.latitude;
}

bool Confirmed(WORD question) {
  return NavDialog(kDialogQuestion, NavText(question)) == kDialogYes;
}

}  // namespace

void RegisterNavMenuTexts() {
  static const PegStringEntry kTexts[] = {
      {522, u"Create Waypoint"},
      {459, u"Backtrack"},
      {490, u"Cancel Route"},
      {695, u"Local Info"},
      {656, u"Go To"},
      {491, u"Cancel Route and Start BackTrack?"},
      {900, u"Start Backtrack?"},
      {676, u"Insufficient Track Points for Backtrack"},
      {461, u"Back Track Started"},
      {492, u"Cancel Route?"},
      {814, u"The point limit for this unit has been reached."},
  };
  RegisterNavCommonTexts();
  RegisterItemTexts();
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

int NavDialog(uint16_t screen, const WCHAR* text) {
  if (CScreenController* c = GetScreenController())
    return c->ShowDialog(screen, kDialogText, text, 1, 1);
  return ShowMessageBox(screen, kDialogText, text);
}

void PostFlowEvent(const CFlowCommand& command) {
  PegMessageQueue* q = PegThing::MessageQueue();
  if (q == nullptr) return;
  PegThing* top = nullptr;
  if (CScreenController* c = GetScreenController())
    if (CUiPresentation* p = c->Presentation())
      if (CUiObject* screen = p->TopScreen()) top = screen->GetKitObject();
  q->Post(PegMessage(command.flag ? kMsgFlowKey : kMsgFlowEvent, top,
                     static_cast<SHORT>(command.code)));
}

void CreateWaypointCommand(const CFlowCommand& command) {
  if (UdsLimits::PointsFull()) {
    NavDialog(kDialogWarning, NavText(814));
    return;
  }
  double lon = 0, lat = 0, altitude = 0;
  MapPosition(&lon, &lat);
  CMapControlBase* map = CurrentMapControl();
  if (double h = 0; map != nullptr && map->GetMapElevationAt(lon, lat, &h) && h >= kNoTerrain)
    altitude = h;
  EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
  ResetEditedItemSlot(slot);
  WCHAR name[kDefaultNameChars] = {};
  MakeDefaultWaypointName(name);
  SetEditName(slot.holder, name);
  CItemEditData& data = slot.holder.GetData();
  data.longitude = RoundToMapUnit(lon);
  data.latitude = RoundToMapUnit(lat);
  data.symbol = kWaypointSymbol;
  data.elevation = altitude;
  data.modified = true;
  slot.origin = map;
  slot.marked = true;
  slot.editMode = CursorShown() ? 1 : 3;
  PostFlowEvent(command);
}

void BacktrackCommand() {
  CRouteManager* routes = CRouteManager::Instance();
  if (routes->HasActiveRoute()) {
    if (!Confirmed(491)) return;
    routes->CancelRoute();
  } else if (!Confirmed(900)) {
    return;
  }
  NavDialog(kDialogNotice, NavText(routes->StartBacktrackFromTrack() == 0 ? 461 : 676));
}

void CancelRouteCommand() {
  CRouteManager* routes = CRouteManager::Instance();
  if (!routes->HasActiveRoute() || !Confirmed(492)) return;
  routes->CancelRoute();
}

void LocalInfoCommand(const CFlowCommand& command) {
  CSelectedLocation* record = GetPlaceRecord();
  if (record == nullptr) return;
  if (CursorShown()) {
    double lon = 0, lat = 0;
    MapPosition(&lon, &lat);
    record->SetLatitude(lat);
    record->SetLongitude(lon);
    const std::vector<std::u16string> names = CurrentMapControl()->NamedPlacesAt(lon, lat);
    if (!names.empty()) {
      record->SetName(names.front().c_str());
    } else {
      WCHAR first[kCoordTextChars] = {}, second[kCoordTextChars] = {};
      FormatPosition(lat, lon, first, second);
      record->SetName((std::u16string(first) + u" " + second).c_str());
    }
    record->SetKind(kLocationNamedPoint);
  } else {
    GetPlaceSearchClient();
    record->SetToCurrentPosition();  // "Current Location", kind 2
  }
  PostFlowEvent(command);
}

void GoToCommand() {
  CRouteManager* routes = CRouteManager::Instance();
  if (routes->HasActiveRoute() && !Confirmed(492)) return;
  if (!CursorShown()) return;
  double lon = 0, lat = 0;
  MapPosition(&lon, &lat);
  CRoute route;
  route.Reset(nullptr);
  CRoutePoint here;
  route.Append(*MakeCurrentPositionPoint(&here, false));
  route.AddPosition({RoundToMapUnit(lon), RoundToMapUnit(lat)});
  CBrenloAlarms::Instance()->SetRouteAlarms(&route, true);
  routes->StartRoute(&route, false);
}

void CCreateWaypointCommand::Execute() { CreateWaypointCommand(*this); }
void CBacktrackCommand::Execute() { BacktrackCommand(); }
void CCancelRouteCommand::Execute() { CancelRouteCommand(); }
void CLocalInfoCommand::Execute() { LocalInfoCommand(*this); }
void CGoToCommand::Execute() { GoToCommand(); }
