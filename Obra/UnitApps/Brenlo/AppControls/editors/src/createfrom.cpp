// Create From menu.
#include "editors/createfrom.h"

#include <deque>
#include <vector>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "items/defaultnames.h"
#include "items/itemholder.h"
#include "items/itemvalues.h"
#include "navcommon/coordtext.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navcommon/position.h"
#include "navscreens/navscreentexts.h"
#include "peg/pegstring.h"
#include "ui/buttonlabels.h"
#include "ui/layoutreader.h"

namespace {

constexpr WORD kSymbolNewWaypoint = 8;

enum : WORD {
  kTextCreateFrom = 521,
  kTextCurrentLocation = 538,
  kTextPointOnMap = 815,
  kTextCoordinates = 509,
  kTextNoFixGeocache = 763,
  kTextNoFixWaypoint = 764,
  kTextPointLimit = 814,
};

// The question and notice boxes and their text child.
constexpr uint16_t kQuestionBox = 59, kNoticeBox = 60, kBoxText = 302;

// Edit modes of a new item by the row it came from.
constexpr int32_t kModeFromMap = 1, kModeCoordinates = 2, kModeHere = 3;

// The picker sits in a function-local static, so it is built on first use whatever order the
// program's globals come up in. It stays empty until SetMapPointPicker fills it, and CreateNew
// tests for that before calling it.
MapPointPicker& Picker() {
  static MapPointPicker picker;
  return picker;
}

// The menu rows both classes share and the screens' records; built once.
struct CreateFromScreens {
  // Both layouts are handed the address of this one style, so AddCreateFromScreens fills in its
  // defaults before it builds the first screen.
  MenuStyle style{};
  // A deque leaves its earlier elements in place when another is appended, so the first screen's
  // layout keeps its address while the second is built; a vector could move it.
  std::deque<MenuLayout> layouts;
  std::vector<uint32_t> ids{CCreateFromMenu::kCurrentLocation, CCreateFromMenu::kPointOnMap,
                            CCreateFromMenu::kCoordinates};
};
CreateFromScreens& Screens() {
  static CreateFromScreens s;
  return s;
}

// The two calls lay out the same three rows and differ in screen number and class id, so the
// shared id list may be written twice and still serve either menu when Initialize binds its rows.
void AddScreen(LayoutTables* tables, uint16_t screen, uint16_t classId) {
  CreateFromScreens& s = Screens();
  MenuLayout& l = s.layouts.emplace_back(tables, 27, 56, 186, 185, &s.style);
  l.AddTitle("", 2, 9, kTextCreateFrom, 0x1C1);
  l.AddItem("", CCreateFromMenu::kCurrentLocation, 4, kTextCurrentLocation, 0x1A1);
  l.AddItem("", CCreateFromMenu::kPointOnMap, 6, kTextPointOnMap, 0x1A1);
  l.AddItem("", CCreateFromMenu::kCoordinates, 8, kTextCoordinates, 0x1A1);
  l.AddSeparator(10);
  s.ids = l.ItemIds();
  l.AddAsScreen(static_cast<int16_t>(screen), classId);
}

// One maker serves both classes: the class id travels into the menu, and CreateNew later branches
// on it to prepare a waypoint or a geocache.
MadeControl MakeMenu(const ControlArgs& a) {
  return {new CCreateFromMenu(a.classId, a.id, a.rect, a.node), &InitializeBaseControl};
}

// An id without a string gives an empty text instead of null, so the message boxes get a pointer
// they can read.
const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

}  // namespace

void SetMapPointPicker(MapPointPicker picker) { Picker() = std::move(picker); }

void RegisterCreateFromTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextCreateFrom, u"Create From"},
      {kTextCurrentLocation, u"Current Location"},
      {kTextPointOnMap, u"Point on Map"},
      {kTextCoordinates, u"Coordinates"},
      {kTextNoFixGeocache, u"No GPS Fix is Available. Continue with Create Geocache?"},
      {kTextNoFixWaypoint, u"No GPS Fix is Available. Continue with Create Waypoint?"},
      {kTextPointLimit, u"The point limit for this unit has been reached."},
  };
  RegisterItemTexts();
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

void AddCreateFromScreens(LayoutTables* tables) {
  if (!tables) return;
  MenuStyle::SetDefaults(&Screens().style);
  AddScreen(tables, 107, CCreateFromMenu::kWaypointClass);
  AddScreen(tables, 109, CCreateFromMenu::kGeocacheClass);
}

void JoinCreateFromMenus() {
  RegisterCreateFromTexts();
  ControlFactory::JoinClass(CCreateFromMenu::kWaypointClass, &MakeMenu);
  ControlFactory::JoinClass(CCreateFromMenu::kGeocacheClass, &MakeMenu);
}

CCreateFromMenu::CCreateFromMenu(uint16_t classId, uint16_t id, const PegRect& rect,
                                 const LayoutNode* node)
    : CMenuScreen(id, rect, 0, nullptr, node), m_classId(classId) {}

bool CCreateFromMenu::Initialize() {
  if (!Node() || !LoadChildren()) return false;
  BindItems(Screens().ids);
  // A tap anywhere on a row chooses it, its caption included.
  for (PegThing* item : Items()) LetLabelsPassTaps(item);
  // The first and last rows are linked to each other, so the focus can go round the ends of the
  // menu.
  m_links[kCurrentLocation] = {0, 0, kCoordinates, 0};
  m_links[kCoordinates] = {0, 0, 0, kCurrentLocation};
  PostTakeFocus(this, kCurrentLocation);
  return true;
}

int CCreateFromMenu::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgShow: MarkPopup(this); break;
    case kMsgTakeFocus: TakeFocus(this, m); return 0;
    case kPegMsgCurrent:
      // Being current again ends the lock set by the last choice. The state falls back to idle
      // except after the no-fix question, whose closing box can itself make the menu current while
      // CreateNew is still running.
      m_busy = false;
      if (m_state != kAskedNoFix) m_state = kIdle;
      break;
    case kPegMsgNotCurrent:
    case kMsgCheckFocus: {
      // Covered without a choice (the focus left its screen): it goes away.
      bool chosen = m_state != kIdle;
      if (PopupFocusMessage(this, m, &chosen, kCurrentLocation)) return 0;
      break;
    }
    case kPegMsgKeyDown:
      if (m.param == kPegKeyCancel) {
        CloseOwnScreen(this);
        return 0;
      }
      if (m.param >= kPegKeyUp && m.param <= kPegKeyRight &&
          MoveFocusByLinks(m_links, this, m.param))
        return 0;
      break;
    case PegSignalType(kCurrentLocation, kPegSigClicked):
    case PegSignalType(kPointOnMap, kPegSigClicked):
    case PegSignalType(kCoordinates, kPegSigClicked): {
      // CreateNew can sit in a message box or the map picker for a while; a second click arriving
      // meanwhile is dropped here.
      if (m_busy) return 0;
      // The state is set before CreateNew runs, because the boxes and the map it opens may cover
      // the menu, and an idle menu that is covered goes away.
      m_state = kChosen;
      m_busy = true;
      // Signals are numbered sixteen to an id, so the division drops the kind of signal and leaves
      // the row: an offset of 50 gives row 3, kind 2.
      const WORD row = static_cast<WORD>((m.type - kPegMsgFirstSignal) / 16);
      if (!CreateNew(row)) {
        // Nothing prepared: the menu stays for another choice.
        m_busy = false;
        if (m_state == kChosen) m_state = kIdle;
        return 0;
      }
      // The edit slot is filled by now, so the screen that the click leads to finds its item
      // ready.
      return PassToScreen(this, m);
    }
    default: break;
  }
  return CMenuScreen::Message(m);
}

// Fills the edit slot for the chosen row and returns true, or returns false and leaves the slot as
// it was. All questions, limits and the map pick come before the first write to a slot, which
// keeps a cancelled choice without effect there.
bool CCreateFromMenu::CreateNew(WORD row) {
  if (m_classId != kWaypointClass && m_classId != kGeocacheClass) return false;
  ovnPositionData_t cached;
  GetCachedPosition(&cached);
  // The question comes for all three rows, also for those that take their place from the map or
  // from typed coordinates.
  if (cached.m_nFixState != OVN_FIX_STATE_VALID) {
    m_state = kAskedNoFix;
    const WORD question = m_classId == kWaypointClass ? kTextNoFixWaypoint : kTextNoFixGeocache;
    if (ShowMessageBox(kQuestionBox, kBoxText, Text(question)) != kBoxYes) return false;
  }
  if (row == 0) return false;
  // Checked before the map opens, so the user doesn't pick a place for a point that cannot be
  // stored.
  if (UdsLimits::PointsFull()) {
    ShowMessageBox(kNoticeBox, kBoxText, Text(kTextPointLimit));
    return false;
  }
  PositionTriple here;
  FILETIME now{};
  // Called for the map row too: its time becomes the creation time of the new item whichever row
  // was chosen.
  GetCurrentPosition(&here, &now);
  int32_t longitude = 0, latitude = 0;
  double elevation = 0;
  int32_t mode = kModeHere;
  if (row == kPointOnMap) {
    if (!Picker() || Picker()(&longitude, &latitude) != kMapPickSelected) return false;
    int16_t height = 0;
    // The picker works in whole hundred-thousandths of a degree and the elevation lookup in
    // degrees: 4512345 becomes 45.12345. Without a height for that place the elevation stays 0.
    if (GetMapElevationAt(static_cast<float>(longitude * 0.00001f),
                          static_cast<float>(latitude * 0.00001f), &height))
      elevation = height;
    mode = kModeFromMap;
  } else {
    longitude = DegreesToE5(here.longitude);
    latitude = DegreesToE5(here.latitude);
    elevation = static_cast<float>(here.altitude);
    // Coordinates starts from the current position as well; the mode is what tells the info page
    // to leave the position open for typing.
    mode = row == kCoordinates ? kModeCoordinates : kModeHere;
  }
  WCHAR name[kDefaultNameChars] = {};
  if (m_classId == kWaypointClass) {
    EditedItemState<CItemHolder>& slot = GetEditedItemSlot();
    // Cleared first so that nothing of an earlier edit stays beside the new holder.
    slot.Reset();
    CItemHolder holder;
    CItemEditData& d = holder.GetData();
    d.longitude = longitude;
    d.latitude = latitude;
    d.elevation = elevation;
    d.created = now;
    d.symbol = kSymbolNewWaypoint;
    MakeDefaultWaypointName(name);
    d.name = name;
    d.modified = true;
    slot.holder = holder;
    slot.origin = this;
    // The info page reads this back through SlotMode to choose its buttons and to decide whether
    // the position fields are locked.
    slot.editMode = mode;
  } else {
    EditedItemState<CGeocacheItemHolder>& slot = GetEditedGeocacheSlot();
    CGeocacheItemHolder holder;
    CGeocacheEditData& d = holder.GetData();
    // A rating of 1 matches the first entry of the editor's lists; ShowRating passes over a value
    // of 0 and would leave them without a selection.
    d.difficulty = 1.0;
    d.terrain = 1.0;
    d.longitude = longitude;
    d.latitude = latitude;
    d.elevation = elevation;
    d.created = now;
    MakeDefaultGeocacheName(name);
    // A geocache keeps its visible name in text, where the editor's NameOf looks for it, and not
    // in name as a waypoint does.
    d.text = name;
    d.modified = true;
    slot.Reset();
    slot.holder = holder;
    slot.origin = this;
    slot.editMode = mode;
  }
  return true;
}
