// The route creation screens; see routecreation.h.
#include "routecreation/routecreation.h"

#include <any>
#include <deque>
#include <typeinfo>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "items/defaultnames.h"
#include "lists/pickeditems.h"
#include "mapscreens/mapmodal.h"
#include "navcommon/displayformat.h"
#include "navscreens/textentry.h"
#include "peg/pegmessage.h"
#include "peg/pegstring.h"
#include "peg/pegwidgets.h"
#include "placesearch/placepoint.h"
#include "routes/routecontexts.h"
#include "routes/routedisplay.h"
#include "routes/routeeditor.h"
#include "routes/routepoints.h"
#include "ui/actionoverlay.h"
#include "ui/buttonlabels.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/listcontrol.h"
#include "ui/placesearchclient.h"
#include "ui/screenmanager.h"
#include "ui/scrolllist.h"
#include "ui/textutils.h"

namespace {

// Text ids looked up in the PEG string table through Text(). RegisterTexts supplies an English
// default for those the table lacks, so an id added here needs an entry there too, or it shows as
// an empty string.
enum : WORD {
  kTextAddPointFrom = 426,
  kTextCurrentLocation = 538,
  kTextPointOnMap = 815,
  kTextWaypoint = 974,
  kTextGeocache = 645,
  kTextPlace = 802,
  kTextRoute = 847,
  kTextAddPoint = 425,
  kTextDone = 583,
  kTextPointLimit = 814,
  kTextSaveRoute = 862,
  kTextCancelCreate = 487,
  kTextDeletePoint = 554,
  kTextRouteEmpty = 852,
  kTextRouteOptions = 853,
  kTextCancel = 483,
  kTextDiscard = 573,
  kTextSave = 860,
  kTextAlertOff = 434,
  kTextAlertOn = 435,
  kTextEnterRouteName = 611,
};
// Box and layout pairs for the questions. kYes (304) is the answer that counts as consent;
// LeaveCheck also tells 305 apart from the remaining answers.
constexpr uint16_t kQuestionBox = 58, kQuestionLayout = 300, kCancelBox = 59, kBoxText = 302;
constexpr uint16_t kErrorBox = 66, kLimitBox = 60, kEmptyBox = 61, kYes = 304;
constexpr uint16_t kMapScreen = 23;
constexpr SHORT kEventCreation = 8, kEventSave = 109;
// 0x4005 goes up to the parent with a flow event as its parameter, while 0x4003 and 0x4016 come in
// from the row's action overlay.
constexpr WORD kMsgFlowEvent = 0x4005, kMsgShowPoint = 0x4003, kMsgDeletePoint = 0x4016;
constexpr WORD kMsgEntryDone = 0x4007, kMsgForward = 0x4008, kMsgForwarded = 0x400A;
constexpr WORD kMsgCancelled = 0x4009;
constexpr DWORD kPointRowStyle = 0xD0000081;
constexpr WORD kNameFont = 10;
constexpr size_t kNameChars = 128;

// Gives an empty string instead of null for an unknown id, so callers can build a u16string from
// the result without a check.
const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

// May run many times, as each screen's start calls it: an id already in the table is skipped, so
// texts loaded earlier win over these defaults. The array is static because the address of its
// entries is handed on to the string table.
void RegisterTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextAddPointFrom, u"Add Point From"},
      {kTextCurrentLocation, u"Current Location"},
      {kTextPointOnMap, u"Point on Map"},
      {kTextWaypoint, u"Waypoint"},
      {kTextGeocache, u"Geocache"},
      {kTextPlace, u"Place"},
      {kTextRoute, u"Route"},
      {kTextAddPoint, u"Add Point"},
      {kTextDone, u"DONE"},
      {kTextPointLimit, u"The point limit for this unit has been reached."},
      {kTextSaveRoute, u"Save Route"},
      {kTextCancelCreate, u"Cancel Create Route?"},
      {kTextDeletePoint, u"Delete Point?"},
      {kTextRouteEmpty, u"Route is empty!"},
      {kTextRouteOptions, u"Route Options"},
      {kTextCancel, u"Cancel"},
      {kTextDiscard, u"Discard route"},
      {kTextSave, u"Save"},
      {kTextAlertOff, u"Alert is OFF"},
      {kTextAlertOn, u"Alert is ON"},
      {kTextEnterRouteName, u"Enter Route Name"},
  };
  // Entries go in singly, as tables of one, so that one missing text does not bring in the
  // defaults of those already present.
  for (const PegStringEntry& e : kTexts)
    if (!PegHasString(e.id)) PegAddStringTable(&e, 1);
}

// Asks through the screen controller when there is one and by a plain message box otherwise.
// Callers compare the answer with kYes, so both ways have to report the same button ids.
uint16_t Ask(uint16_t box, uint16_t layout, WORD question) {
  if (CScreenController* c = GetScreenController())
    return static_cast<uint16_t>(c->ShowDialog(box, layout, Text(question), 1, 1));
  return ShowMessageBox(box, layout, Text(question));
}

void CloseToMap() {
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
}

// Cleared and marked finished: the creation is over.
void EndCreation(RouteCreationContext* context) {
  // The mark is set after Clear, so it stands whatever Clear resets. The add-point menu and the
  // creation screen read it on the Back key. A caller holding the route's pointer must drop it
  // afterwards, as GiveUp and Save do.
  if (context == nullptr) return;
  context->Clear();
  context->finished = 1;
}

// Through the queue to the screen window holding the control, which leads
// on by its flow row.
void SendToParent(PegThing* from, WORD type, SHORT param) {
  // Posted, not called directly, so the sender finishes its own handling before the flow moves on.
  // Without a parent or a queue the message is dropped silently.
  PegMessageQueue* q = from->MessageQueue();
  if (PegThing* p = from->Parent(); p && q) q->Post(PegMessage(type, p, param));
}

void PostToKit(WORD type, SHORT param) {
  if (PegMessageQueue* q = PegThing::MessageQueue()) q->Post(PegMessage(type, nullptr, param));
}

// A button or text of the screen, placed relative to its top-left corner.
CIconText* AddButton(PegThing* screen, WORD id, WORD text, SHORT left, SHORT top, SHORT right,
                     SHORT bottom, bool clicks) {
  // Offsets count from the screen's corner: with the screen's left edge at 10, a button given 153
  // to 211 lands at 163 to 221. With clicks false the result is a left-aligned label whose signal
  // mask is left as it was.
  const PegRect& r = screen->Rect();
  DWORD style = kPegStyleEnabled | kPegStyleCopyText;
  style |= clicks ? DWORD{kPegFrameThin} : DWORD{kPegTextLeft};
  auto* t = new CIconText(Text(text),
                          {static_cast<SHORT>(r.left + left), static_cast<SHORT>(r.top + top),
                           static_cast<SHORT>(r.left + right), static_cast<SHORT>(r.top + bottom)},
                          id, style);
  // The click bit is added to the mask the control already has, so its other signals stay on.
  if (clicks) t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
  screen->Add(t, false);
  return t;
}

// Does nothing for null or for a control that is not a prompt, so callers may pass the result of a
// failed Find. The copy style goes on before DataSet, because callers hand over temporaries such
// as fitted names that end with the call.
void SetText(PegThing* t, const std::u16string& text) {
  if (auto* p = dynamic_cast<PegPrompt*>(t)) {
    p->SetStyle(p->Style() | kPegStyleCopyText);
    p->DataSet(text.c_str());
    p->Invalidate();
  }
}

// The menu's records, built once at start.
struct MenuScreens {
  // The layout is given this style's address, so the style has to live as long as the layouts;
  // both sit in the one static object.
  MenuStyle style{};
  // A deque, since adding a layout at the end leaves the earlier ones at their addresses.
  std::deque<MenuLayout> layouts;
  // Filled by AddRouteCreationScreens and read when a menu binds its items, so the tables must be
  // set up before the first menu is made.
  std::vector<uint32_t> ids;
};
MenuScreens& Menus() {
  static MenuScreens s;
  return s;
}

// The creation context and its route; false without either.
bool TakeCreatedRoute(RouteCreationContext** context, CRoute** route) {
  // Looks for a context but does not make one: that is the menu's part. The creation and save
  // screens fail to initialize when this returns false, so their CreateChildren can use the route
  // unchecked.
  RegisterTexts();
  *context = GetRouteCreationContext();
  *route = *context && (*context)->route ? (*context)->route.get() : nullptr;
  return *route != nullptr;
}

template <class T>
MadeControl Make(const ControlArgs& a) {
  return {new T(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
// A maker of its own, because the menu's constructor takes no object map and so does not fit the
// template above.
MadeControl MakeMenu(const ControlArgs& a) {
  return {new CAddPointMenu(a.id, a.rect, a.node), &InitializeBaseControl};
}

}  // namespace

// ---- the add-point menu

CAddPointMenu::CAddPointMenu(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CMenuScreen(id, rect, 0, nullptr, node) {}

// The creation screen's "Add Point" closes back to this menu instead of opening another, so the
// menu outlives the screens above it. The pick mode returns to 0 here, undoing the 1 set when a
// waypoint, geocache or place is chosen.
CAddPointMenu::~CAddPointMenu() {
  // The flow ends with the menu: the context goes with it.
  if (CScreenController* c = GetScreenController())
    if (ovnCNamedObjectMap* map = c->GetObjectMap()) map->Erase(kRouteContextKey, nullptr);
  *GetListPickMode() = 0;
}

// A context that already exists is taken over with its route and points; a route with a default
// name is made just when there is none. The context owns the route, and m_route is a plain pointer
// into it.
bool CAddPointMenu::Initialize() {
  RegisterTexts();
  m_context = GetRouteCreationContext();
  if (m_context == nullptr) {
    CScreenController* c = GetScreenController();
    ovnCNamedObjectMap* map = c && c->EnsureObjectMap() ? c->GetObjectMap() : nullptr;
    m_context = CreateRouteCreationContext(map, this);
  }
  if (m_context == nullptr) return false;
  if (!m_context->route) {
    WCHAR name[kNameChars] = {};
    MakeDefaultRouteName(name);
    m_context->route = std::make_unique<CRoute>();
    m_context->route->Reset(name);
  }
  m_route = m_context->route.get();
  return CreateChildren();
}

// Unlike the other three screens, the menu has no built-in controls to fall back on: without a
// layout node, or when loading fails, it does not open.
bool CAddPointMenu::CreateChildren() {
  if (Node() == nullptr || !LoadChildren()) return false;
  BindItems(Menus().ids);
  for (PegThing* item : Items()) LetLabelsPassTaps(item);
  // The two ends of the menu are linked to each other, so the focus can wrap between Current
  // Location and Place.
  m_links[kCurrentLocation] = {0, 0, kPlace, 0};
  m_links[kPlace] = {0, 0, 0, kCurrentLocation};
  PostTakeFocus(this, kCurrentLocation);
  return true;
}

// The flag is cleared first because the next screen takes the keys from the menu. With the flag
// still at 1, that loss would post a cancel key to the menu.
void CAddPointMenu::ToCreationScreen() {
  m_closeFlag = 0;
  SendToParent(this, kMsgFlowEvent, kEventCreation);
}

// The pending pick is cleared before anything can fail, so one choice is not run twice. An empty
// slot means the list was left without a choice: no point is added and the menu stays.
void CAddPointMenu::RunPendingPick() {
  const int32_t pending = m_pending;
  m_pending = kNoPick;
  // The value's type must match the pending kind: a waypoint accessor, a geocache accessor or, for
  // a place, the search client's pointer. std::any_cast throws on a mismatch, so a picker that
  // changes what it stores needs a change here too.
  std::any& value = GetPickedItemSlot().value;
  if (!value.has_value() || m_route == nullptr) return;
  CRoutePoint point;
  if (pending == kWaypointPick)
    MakeWaypointPointFromAccessor(&point, std::any_cast<const CWPAccessorRO&>(value));
  else if (pending == kGeocachePick)
    MakeGeocachePointFromAccessor(&point, std::any_cast<const CGCAccessorRO&>(value));
  else
    MakePlacePoint(&point, std::any_cast<CPlaceSearchClient*>(value), 0);
  // The slot is emptied once the point is in the route, so that a later return to the menu cannot
  // add the same item again.
  m_route->Append(point);
  ClearPickedItem();
  ToCreationScreen();
}

int CAddPointMenu::Message(const PegMessage& m) {
  for (PegThing* item : Items())
    if (item->Status() & kPegStatCurrent) m_focused = item;
  switch (m.type) {
    case kPegMsgShow: MarkPopup(this); break;
    case kMsgTakeFocus: TakeFocus(this, m); return 0;
    case kPegMsgCurrent:
    case kMsgEntryDone:
      // Current again (a picker list steps back with 0x4007): the pick.
      if (m_pending != kNoPick) RunRouteAction([this] { RunPendingPick(); });
      m_pending = kNoPick;
      // 0x4007 ends here, while the current message goes on to the base class.
      if (m.type == kMsgEntryDone) return 0;
      break;
    case kPegMsgNotCurrent:
      // Covered by what the menu opened itself (its picks and the points
      // screen clear the flag first), it stays; covered a second time by
      // something else, it closes as by the Back key.
      if (m_closeFlag == 1) {
        // Posted, so it is handled after this loss of the keys. The Back key's case then decides
        // whether to show the creation screen or to close.
        if (PegMessageQueue* q = MessageQueue())
          q->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
      } else {
        // For example, choosing Waypoint sets the flag to 0 and the list covering the menu makes
        // it 1. The pick then goes through ToCreationScreen, which sets 0 again before the points
        // screen covers the menu.
        m_closeFlag = 1;
      }
      // The keys come back to the item that had them when the screen over
      // the menu closes, and with them the pending pick.
      if (CScreenController* c = GetScreenController())
        if (CUiPresentation* p = c->Presentation())
          if (auto* w = dynamic_cast<CScreenWindow*>(p->FindWrapper(Parent())))
            w->KeepFocus(m_focused != nullptr ? m_focused : this);
      break;
    case kPegMsgKeyDown:
      if (m.param == kPegKeyCancel) {
        const bool over = m_context == nullptr || m_context->finished != 0;
        // An unfinished route with points leads to the creation screen, where leaving is asked
        // about, since closing the menu would take the context along. With one point Back goes
        // there; with none, or after the creation has ended, the menu closes.
        if (!over && (!m_context->route || m_context->route->GetPointCount() > 0)) {
          ToCreationScreen();
          return 0;
        }
        CloseOwnScreen(this);
        return 0;
      }
      // The range test relies on the four arrow keys having consecutive codes. A key without a
      // link falls through to the base class.
      if (m.param >= kPegKeyUp && m.param <= kPegKeyRight &&
          MoveFocusByLinks(m_links, this, m.param))
        return 0;
      break;
    case PegSignalType(kCurrentLocation, kPegSigClicked): {
      CRoutePoint point;
      if (m_route) m_route->Append(*MakeCurrentPositionPoint(&point, false));
      ToCreationScreen();
      return 0;
    }
    case PegSignalType(kPointOnMap, kPegSigClicked): {
      // The map is about to cover the menu, so the flag is cleared before it opens, not after it
      // returns.
      m_closeFlag = 0;
      // The map starts at the last picked point, kept in the context, and (0, 0) stands for no
      // earlier pick. The start pointer refers to the same array that receives the answer, so the
      // old position is gone once a new one is written.
      int32_t at[2] = {m_context->pickedLongitude, m_context->pickedLatitude};
      const int32_t* start = at[0] != 0 || at[1] != 0 ? at : nullptr;
      if (PickPositionOnMap(at, nullptr, 0, start, nullptr) == kMapModalSelected && m_route) {
        m_context->pickedLongitude = at[0];
        m_context->pickedLatitude = at[1];
        m_route->AddPosition({at[0], at[1]});
        ToCreationScreen();
      }
      return 0;
    }
    case PegSignalType(kWaypoint, kPegSigClicked):
    case PegSignalType(kGeocache, kPegSigClicked):
    case PegSignalType(kPlace, kPegSigClicked): {
      *GetListPickMode() = 1;
      // Signal types are spaced 16 to a control id, so the division gives the id back: Geocache
      // (6) covers offsets 96 to 111 from the first signal, and each of these divides to 6.
      const WORD item = static_cast<WORD>((m.type - kPegMsgFirstSignal) / 16);
      m_pending = item == kWaypoint   ? kWaypointPick
                  : item == kGeocache ? kGeocachePick
                                      : kPlacePick;
      m_closeFlag = 0;
      // The screen's flow opens the list. Its answer is picked up later, when the menu is current
      // again or receives 0x4007.
      return PassToScreen(this, m);
    }
    default: break;
  }
  return CMenuScreen::Message(m);
}

// ---- the route creation screen

CRouteCreationScreen::CRouteCreationScreen(uint16_t id, const PegRect& rect,
                                           ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

bool CRouteCreationScreen::Initialize() {
  CBaseControl::Initialize();
  return TakeCreatedRoute(&m_context, &m_route) && CreateChildren();
}

bool CRouteCreationScreen::CreateChildren() {
  if (Node() != nullptr) LoadChildren();
  // The points list decides whether the layout supplied the controls: if it is absent, the whole
  // set is built here.
  if (!Find(kPoints, true)) {
    AddButton(this, kName, kTextRoute, 29, 10, 211, 34, false);
    AddButton(this, kAddPoint, kTextAddPoint, 29, 36, 119, 69, true);
    // The label is set directly, as "Map" has no text id here.
    AddButton(this, kMap, 0, 119, 36, 153, 69, true)->DataSet(u"Map");
    AddButton(this, kDone, kTextDone, 153, 36, 211, 69, true);
    const PegRect& r = Rect();
    auto* list =
        new CListControl(kPoints,
                         {static_cast<SHORT>(r.left + 29), static_cast<SHORT>(r.top + 71),
                          static_cast<SHORT>(r.left + 211), static_cast<SHORT>(r.top + 276)},
                         47);
    Add(list, false);
    list->Initialize();
  }
  m_list = dynamic_cast<CListControl*>(Find(kPoints, true));
  PegThing* name = Find(kName, true);
  std::u16string text = m_route->name.substr(0, kNameChars);
  if (m_route->name.empty()) m_route->SetName(text.c_str());
  // Just the shown text is shortened to fit; the route keeps its full name.
  SetText(name, name ? FitTextToWidth(text, name, kNameFont, 3) : text);
  m_done = Find(kDone, true);
  if (m_done) UpdateDone();
  Fill();
  // Without a DONE button the screen fails to open, which is why UpdateDone uses the button
  // unchecked.
  return m_done != nullptr;
}

// Row n shows point n, and the delete and show actions use the selected row as the point's index.
// The list therefore has to be refilled after a change to the route's points.
void CRouteCreationScreen::Fill() {
  if (m_list == nullptr) return;
  m_list->RemoveAllRows();
  for (size_t i = 0; i < m_route->GetPointCount(); ++i) {
    std::u16string name;
    m_route->GetPointName(i, &name);
    m_list->AddRow(name.c_str(), name.c_str(), kPointRowStyle, true, 110, 112, 0, 0);
  }
  Invalidate();
}

// A row without text gives an empty string and is not skipped, so positions in the result still
// match the points.
std::vector<std::u16string> CRouteCreationScreen::Rows() const {
  std::vector<std::u16string> out;
  CScrollList* inner = m_list ? m_list->InnerList() : nullptr;
  for (int i = 0; inner && inner->GetItem(i); ++i) {
    auto* p = dynamic_cast<PegPrompt*>(inner->GetItem(i));
    out.push_back(p && p->DataGet() ? p->DataGet() : u"");
  }
  return out;
}

int32_t CRouteCreationScreen::SelectedRow() const {
  CScrollList* inner = m_list ? m_list->InnerList() : nullptr;
  return inner ? inner->GetSelectedIndex() : -1;
}

// A route needs two points before it can go on to saving. The DONE click and LeaveCheck use the
// same limit, so the three must change together.
void CRouteCreationScreen::UpdateDone() {
  if (m_route->GetPointCount() > 1)
    EnableControl(m_done);
  else
    DisableControl(m_done);
  m_done->Invalidate();
}

// The route's pointer is dropped because the context has been cleared. A later LeaveCheck sees
// null and returns true without asking again.
void CRouteCreationScreen::GiveUp() {
  EndCreation(m_context);
  m_route = nullptr;
  CloseToMap();
}

// With two or more points it offers to save: 304 leads to the save event, 305 gives the route up,
// and another answer keeps the screen. With none or one it asks whether to cancel the creation,
// and yes gives it up.
bool CRouteCreationScreen::LeaveCheck() {
  if (m_route == nullptr) return true;
  if (m_route->GetPointCount() >= 2) {
    const uint16_t answer = Ask(kQuestionBox, kQuestionLayout, kTextSaveRoute);
    if (answer == kYes) {
      SendToParent(this, kMsgFlowEvent, kEventSave);
      return true;
    }
    if (answer != 305) return false;
  } else if (Ask(kCancelBox, kBoxText, kTextCancelCreate) != kYes) {
    return false;
  }
  GiveUp();
  // False although the creation is over: GiveUp has already closed the screens down to the map, so
  // the key handler must not close this one as well.
  return false;
}

// The overlay's answer comes back as a message, and the row is read from the list's selection at
// that time, not stored here.
void CRouteCreationScreen::OpenRowActions() {
  if (m_list == nullptr || SelectedRow() < 0) return;
  // Left shows the point on the map, right deletes it.
  Add(new CItemActionOverlay(Rect(),
                             CItemActionOverlay::kFirstArrow | CItemActionOverlay::kSecondArrow,
                             449, 450, 451, 452, 291, 291, 448, m_list->InnerList()));
}

void CRouteCreationScreen::DeleteSelectedPoint() {
  // The row is taken before the question is shown, so the answer applies to the point that was
  // selected when it was asked.
  const int32_t row = SelectedRow();
  if (row < 0 || m_route == nullptr) return;
  if (Ask(kQuestionBox, kQuestionLayout, kTextDeletePoint) != kYes) return;
  if (!m_route->ErasePoint(static_cast<size_t>(row))) return;
  Fill();
  UpdateDone();
  // The row above the deleted one is selected: after deleting row 3 it is row 2, and after
  // deleting row 0 it is the new row 0.
  if (m_route->GetPointCount() > 0) {
    if (CScrollList* inner = m_list->InnerList())
      if (PegThing* item = inner->GetItem(row > 0 ? row - 1 : 0)) inner->Select(item);
    Invalidate();
    return;
  }
  ShowMessageBox(kEmptyBox, kBoxText, Text(kTextRouteEmpty));
  // The cancel key arrives with no points left, so LeaveCheck asks whether to cancel the creation;
  // a no leaves the empty screen open for new points.
  MessageQueue()->Post(PegMessage(kPegMsgKeyDown, this, kPegKeyCancel));
}

int CRouteCreationScreen::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgKeyDown:
      if (m.param == kPegKeyCancel) {
        if (!LeaveCheck()) return 0;
        // A finished creation is skipped here, since its screens are closed by the steps that
        // ended it.
        if (m_context && m_context->finished == 0) CloseOwnScreen(this);
        return 0;
      }
      break;
    case kMsgShowPoint: {
      const int32_t row = SelectedRow();
      // Guards against no selection (-1) and a row past the last point.
      if (row >= 0 && m_route && static_cast<size_t>(row) < m_route->GetPointCount()) {
        const CRoutePoint& p = m_route->Points()[static_cast<size_t>(row)];
        const int32_t at[2] = {p.longitude, p.latitude};
        ShowPositionOnMap(at);
      }
      return 0;
    }
    case kListMsgRowTapped: OpenRowActions(); return 0;
    case kMsgDeletePoint: DeleteSelectedPoint(); return 0;
    case PegSignalType(kAddPoint, kPegSigClicked):
      // The count before adding is checked against the unit's limit. If there is room, the screens
      // close back to the menu that started the flow, which still holds the context and route.
      if (UdsLimits::Allows(UdsLimits::Instance()->RoutePoints,
                            static_cast<int32_t>(m_route->GetPointCount()))) {
        if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
          CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), CAddPointMenu::kScreenId);
      } else {
        ShowMessageBox(kLimitBox, kBoxText, Text(kTextPointLimit));
      }
      return 0;
    case PegSignalType(kMap, kPegSigClicked): ShowRouteOnMap(*m_route, nullptr); return 0;
    case PegSignalType(kDone, kPegSigClicked):
      // The flow leads on to the options.
      if (m_route->GetPointCount() > 1) return PassToScreen(this, m);
      return 0;
    case PegSignalType(kCancel, kPegSigClicked):
      if (m_context) m_context->Clear();
      PostToKit(kMsgCancelled, 0);
      return 0;
    default: break;
  }
  return CBaseControl::Message(m);
}

// ---- the creation options

CRouteCreationOptions::CRouteCreationOptions(uint16_t id, const PegRect& rect,
                                             ovnCNamedObjectMap* map, const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

bool CRouteCreationOptions::Initialize() {
  RegisterTexts();
  CBaseControl::Initialize();
  m_context = GetRouteCreationContext();
  return m_context == nullptr || CreateChildren();
}

bool CRouteCreationOptions::CreateChildren() {
  if (Node() != nullptr && !LoadChildren()) return false;
  if (!Find(kSave, true)) {
    AddButton(this, 0, kTextRouteOptions, 5, 35, 235, 59, false);
    AddButton(this, kSave, kTextSaveRoute, 26, 102, 214, 135, true);
    AddButton(this, kCancel, kTextCancel, 26, 153, 214, 186, true);
  }
  Invalidate();
  return true;
}

int CRouteCreationOptions::Message(const PegMessage& m) {
  switch (m.type) {
    case kMsgForward: PostToKit(kMsgForwarded, m.param); return 0;
    // Nothing is saved here: the flow leads on to the save screen, which does it.
    case PegSignalType(kSave, kPegSigClicked): return PassToScreen(this, m);
    case PegSignalType(kCancel, kPegSigClicked):
      // An answer other than yes leaves the options open and the route untouched.
      if (Ask(kQuestionBox, kQuestionLayout, kTextDiscard) == kYes) {
        EndCreation(m_context);
        CloseToMap();
      }
      return 0;
    default: return CBaseControl::Message(m);
  }
}

// ---- the save screen

CRouteSaveScreen::CRouteSaveScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

bool CRouteSaveScreen::Initialize() {
  CBaseControl::Initialize();
  return TakeCreatedRoute(&m_context, &m_route) && CreateChildren();
}

bool CRouteSaveScreen::CreateChildren() {
  if (Node() != nullptr && !LoadChildren()) return false;
  if (!Find(kName, true)) {
    AddButton(this, 0, kTextSaveRoute, 5, 35, 235, 59, false);
    AddButton(this, kName, 0, 26, 102, 214, 152, true);
    AddButton(this, kAlert, kTextAlertOff, 26, 153, 214, 186, true);
    AddButton(this, kSave, kTextSave, 122, 245, 214, 274, true);
  }
  m_name = Find(kName, true);
  SetText(m_name, m_name ? FitTextToWidth(m_route->name, m_name, kNameFont, 3) : m_route->name);
  Invalidate();
  return true;
}

// A result equal to the initial text means there is no new name. If "Route 1" became "Lake loop",
// the first call renames the route and makes both texts "Lake loop", so a second call, from 0x4007
// or from becoming current, does nothing.
void CRouteSaveScreen::TakeEnteredName() {
  CScreenController* c = GetScreenController();
  ovnCNamedObjectMap* map = c ? c->GetObjectMap() : nullptr;
  auto* entry = map ? dynamic_cast<TextEntryData*>(map->Find(kTextEntryKey, nullptr)) : nullptr;
  if (entry == nullptr || entry->result == entry->initial || m_name == nullptr) return;
  m_route->SetName(entry->result.c_str());
  SetText(m_name, FitTextToWidth(entry->result, m_name, kNameFont, 3));
  // Taken once.
  entry->initial = entry->result;
  Invalidate();
}

// The creation ends after the route's Save has returned. If that throws, the steps below it are
// skipped, so the context and route remain for another try.
bool CRouteSaveScreen::Save() {
  return RunRouteAction([this] {
    if (m_route->comment.empty()) m_route->SetComment(u"");
    m_route->Save();
    EndCreation(m_context);
    m_route = nullptr;
  });
}

int CRouteSaveScreen::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent:
      if (PegThing* alert = Find(kAlert, true)) {
        // Repeated whenever the screen becomes current. The hide message is given to the control
        // directly, so it takes effect before the base class handles the message.
        DisableControl(alert);
        alert->Message(PegMessage(kPegMsgHide, alert, 0));
      }
      // The name entry's answer, once the entry screen has gone.
      TakeEnteredName();
      return CBaseControl::Message(m);
    case kMsgEntryDone: TakeEnteredName(); return 0;
    case kMsgForward: PostToKit(kMsgForwarded, m.param); return 0;
    case PegSignalType(kName, kPegSigClicked): {
      CScreenController* c = GetScreenController();
      TextEntryData* entry =
          GetTextEntryData(c && c->EnsureObjectMap() ? c->GetObjectMap() : nullptr);
      if (entry == nullptr) return 0;
      // The entry data is shared through the object map, so it is cleared before being filled.
      // Result and initial both start as the route's name, which lets TakeEnteredName recognize an
      // unchanged entry.
      entry->Clear();
      entry->title = Text(kTextEnterRouteName);
      entry->result = entry->initial = m_route->name;
      entry->maskKind = kEntryNoMask;
      entry->entryMode = kEntryName;
      entry->maxLength = 50;
      return PassToScreen(this, m);
    }
    case PegSignalType(kSave, kPegSigClicked):
      // After a failed save the screen stays open with its route.
      if (Save()) CloseToMap();
      return 0;
    case PegSignalType(kAlert, kPegSigClicked):
      m_alert = !m_alert;
      SetText(Find(kAlert, true), Text(m_alert ? kTextAlertOn : kTextAlertOff));
      Invalidate();
      return 0;
    default: return CBaseControl::Message(m);
  }
}

// ---- joining

void AddRouteCreationScreens(LayoutTables* tables) {
  // The style gets its defaults before the layout is made with its address, and the ids are read
  // after the last item is added, so a new item belongs before that call.
  if (tables == nullptr) return;
  RegisterTexts();
  MenuScreens& s = Menus();
  MenuStyle::SetDefaults(&s.style);
  // Left, top, width and height: 27 + 186 = 213 and 6 + 285 = 291, the right and bottom edges of
  // the menu.
  MenuLayout& l = s.layouts.emplace_back(tables, 27, 6, 186, 285, &s.style);
  l.AddTitle("Start Route From", 1, 2, kTextAddPointFrom, 0x1C1);
  l.AddItem("", CAddPointMenu::kCurrentLocation, 8, kTextCurrentLocation, 0x1A1);
  l.AddItem("", CAddPointMenu::kPointOnMap, 9, kTextPointOnMap, 0x1A1);
  l.AddItem("Waypoint", CAddPointMenu::kWaypoint, 10, kTextWaypoint, 0x1A1);
  l.AddItem("Geocache", CAddPointMenu::kGeocache, 11, kTextGeocache, 0x1A1);
  l.AddItem("Place", CAddPointMenu::kPlace, 12, kTextPlace, 0x1A1);
  l.AddSeparator(13);
  s.ids = l.ItemIds();
  l.AddAsScreen(static_cast<int16_t>(CAddPointMenu::kScreenId), CAddPointMenu::kClassId);
}

// Ties the class ids to their makers, so it has to run before the control factory is asked for one
// of these screens.
void JoinRouteCreationScreens() {
  RegisterTexts();
  ControlFactory::JoinClass(CAddPointMenu::kClassId, &MakeMenu);
  ControlFactory::JoinClass(CRouteCreationScreen::kClassId, &Make<CRouteCreationScreen>);
  ControlFactory::JoinClass(CRouteCreationOptions::kClassId, &Make<CRouteCreationOptions>);
  ControlFactory::JoinClass(CRouteSaveScreen::kClassId, &Make<CRouteSaveScreen>);
}
