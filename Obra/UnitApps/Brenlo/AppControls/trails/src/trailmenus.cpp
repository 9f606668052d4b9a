// The Create menu, the coordinate input screen, the Tracks menu and the
// vertical profile; see trailscreens.h.
#include <cmath>
#include <deque>
#include <string>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "brenlo/frameactions.h"
#include "brenlo/screencontroller.h"
#include "ce/utf.h"
#include "items/defaultnames.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navcommon/usersettings.h"
#include "navscreens/textentry.h"
#include "navscreens/tripscreens.h"
#include "peg/pegmessage.h"
#include "trails/trailrecords.h"
#include "trails/trailscreens.h"
#include "trailtexts.h"
#include "ui/buttonlabels.h"
#include "ui/icontext.h"
#include "ui/timechart.h"

using namespace trailtext;

namespace {

// Puts up the Create menu, the coordinate input page, the Tracks menu and the elevation chart.
// Both menus run a message through PopupMenuMessage first and then handle their own item clicks:
// limit or track checks, the keep-open mark, and the click passed on to the screen. Saving the
// track takes two steps, with the name entry between them: Start prepares the entry and marks the
// save pending, and the entry's return with OK leads to Finish. The chart draws the shared record
// of TrackProfile(), so the Tracks menu fills it before it passes the click on and frees it when
// it goes itself.
constexpr uint32_t kTrackClearAction = 0x04002002;  // NAVINFO_TRACK_CLEAR_ID
constexpr WORD kNavigationEvent = 0x4005;
constexpr WORD kEntryConfirmed = 216;  // the name entry's OK
constexpr SHORT kBackToMainMenu = 34;
constexpr uint16_t kAskBox = 58, kAskText = 300, kNoticeBox = 60, kErrorBox = 66, kBoxText = 302;
constexpr DWORD kButtonStyle = kPegStyleEnabled | kPegFrameThin | kPegTextLeft;

// Slot 0 takes the normal image and slot 1 the selected one. The click bit is added to the signal
// mask the constructor set, so the signals already there stay on.
CIconText* AddButton(PegThing* owner, const PegRect& r, WORD textId, WORD id, WORD normal,
                     WORD selected) {
  auto* t = new CIconText(r, textId, id, kButtonStyle);
  t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
  t->SetBitmap(0, normal);
  t->SetBitmap(1, selected);
  owner->Add(t, false);
  return t;
}

// Tells the user's Back key from a pop-up's close request, which arrives as the same key message.
// Both close the menu; the user's key alone also sends the Create menu's jump to the main menu.
bool IsUserBack(const PegMessage& m) {
  // A pop-up's own close request carries 3 in its data word as well.
  return m.type == kPegMsgKeyDown && m.param == kPegKeyCancel && m.words[0] != kPegKeyCancel;
}

// The screen 29 records, built once.
struct TracksMenuLayout {
  MenuStyle style{};
  // A deque does not move its elements when another is appended, so a reference to a layout stays
  // good.
  std::deque<MenuLayout> layouts;
  // These stand until AddTrailScreens puts in the ids of the layout it builds.
  std::vector<uint32_t> ids{CActiveTrackScreen::kProfile, CActiveTrackScreen::kSave,
                            CActiveTrackScreen::kErase, CActiveTrackScreen::kOptions};
};
// One static instance, made at the first call, so the style address handed to the layout stays
// valid for the rest of the run.
TracksMenuLayout& TracksLayout() {
  static TracksMenuLayout l;
  return l;
}

// What both menus do with the pop-up's messages: its look, the focus, the
// close when covered unless an item keeps it open, Back, the arrow keys
// along the links and the confirmed trail name. True when handled, with
// the result in `*result`.
bool PopupMenuMessage(PegThing* menu, const PegMessage& m, bool* keepOpen, uint16_t first,
                      const FocusTable& links, CTrailSaveStarter& save, bool backToMainMenu,
                      int* result) {
  *result = 0;
  switch (m.type) {
    // The mark is an addition to the normal show handling: false lets the message go on to the
    // base class.
    case kPegMsgShow: MarkPopup(menu); return false;
    case kMsgTakeFocus: TakeFocus(menu, m); return true;
    case kPegMsgCurrent:
    case kPegMsgNotCurrent:
    case kMsgCheckFocus: return PopupFocusMessage(menu, m, keepOpen, first);
    case kPegMsgKeyDown:
      if (m.param == kPegKeyCancel) {
        // The jump goes out before the close, while the menu still has its screen to pass the
        // message to.
        if (backToMainMenu && IsUserBack(m))
          PassToScreen(menu, PegMessage(kNavigationEvent, nullptr, kBackToMainMenu));
        CloseOwnScreen(menu);
        return true;
      }
      // The range test takes the arrow codes as one run from Up to Right. Another key, or an arrow
      // the links do not serve, gives false and goes on to the base class.
      return m.param >= kPegKeyUp && m.param <= kPegKeyRight &&
             MoveFocusByLinks(links, menu, m.param);
    case kMsgReturnedTo:
      // Without a pending save the return belongs to some other screen the menu opened, and the
      // menu's own handling goes on.
      if (!save.Pending()) return false;
      // A cancelled entry saves nothing.
      if (m.param == kEntryConfirmed) *result = save.Finish() ? 1 : 0;
      return true;
    default: return false;
  }
}

}  // namespace

// ---- Trail save

bool CTrailSaveStarter::Start() {
  // The room check comes before the track check, so a full store is reported even when the track
  // is too short as well.
  if (!HasRoomForTrail(UdsLimits::Instance()->Trails)) {
    ShowMessageBox(kNoticeBox, kBoxText, Text(kPointLimit));
    return false;
  }
  // Cleared here so that the refusal of a short track does not leave an earlier start pending.
  m_pending = false;
  // A count of 0 or 1 is refused, 2 is enough.
  if (ActiveTrackPointCount() < 2) {
    ShowMessageBox(kErrorBox, kBoxText, WithName(kNotSaved, u"").c_str());
    return false;
  }
  // Zeroed, so it reads as an empty string until the default name is written into it.
  WCHAR name[kDefaultNameChars] = {};
  MakeDefaultTrailName(name);
  PrepareTextEntry(name, kEnterTrailName);
  // These settings come after PrepareTextEntry, on the record it prepared. Without a record the
  // defaults stay.
  if (TextEntryData* entry = GetTextEntryData()) {
    entry->maskKind = kEntryNoMask;
    entry->maxLength = 50;
    entry->entryMode = kEntryName;
  }
  // Set last: a false return from the checks above never leaves this start pending.
  m_pending = true;
  return true;
}

// Ends the pending state before anything can fail, so a refused or failed save is not tried again
// at the next return; the user has to start a new one.
bool CTrailSaveStarter::Finish() {
  m_pending = false;
  TextEntryData* entry = GetTextEntryData();
  if (entry == nullptr) return false;
  // A copy, so the box and the store work on a name that no longer depends on the shared entry
  // record.
  const std::u16string name = entry->result;
  if (!IsTrailNameFree(name.c_str())) {
    ShowMessageBox(kErrorBox, kBoxText, WithName(kNameTaken, name).c_str());
    return false;
  }
  return SaveActiveTrackAsTrail(name.c_str());
}

// ---- Create menu

CCreateMenu::CCreateMenu(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {}

// A layout that brings the Waypoint button is taken as it is. Without a layout, or with one
// lacking that button, the title and six buttons are made here. A second call finds the button and
// adds nothing.
bool CCreateMenu::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  if (Find(kWaypoint, true)) return true;
  // The six buttons in two columns under the title bar.
  const PegRect bar{28, 10, 214, 33};
  auto* title = new CIconText(bar, kCreate, 2, kPegStyleEnabled | kPegTextLeft);
  title->SetBitmap(0, 256);
  Add(title, false);
  struct Button {
    WORD id;
    PegRect r;
    WORD normal, selected, text;
  };
  static const Button kButtons[] = {
      {kWaypoint, {27, 33, 119, 116}, 193, 194, kWaypoint},
      {kTrail, {27, 116, 119, 198}, 183, 184, kTrail},
      {kRoute, {27, 198, 119, 286}, 168, 169, kRoute},
      {kPlace, {119, 33, 213, 116}, 154, 154, kPlace},
      {kGeocache, {119, 116, 213, 198}, 95, 96, kGeocache},
      {kTrips, {119, 198, 213, 286}, 190, 190, kTrips},
  };
  // Qualified because inside this class the plain names are the item ids: kWaypoint alone would be
  // 3. The order has to match kButtons, as the loop reads both with one index.
  static const WORD kTexts[] = {trailtext::kWaypoint, trailtext::kTrail,    trailtext::kRoute,
                                trailtext::kPlace,    trailtext::kGeocache, trailtext::kTrips};
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    const Button& b = kButtons[i];
    AddButton(this, b.r, kTexts[i], b.id, b.normal, b.selected);
  }
  return true;
}

bool CCreateMenu::Initialize() {
  RegisterTrailTexts();
  m_save.Clear();
  if (!CreateChildren()) return false;
  // Waypoint and Route each lead to Geocache, and Trail and Geocache lead to each other. A 0 names
  // no item, since the ids start at 3.
  m_links[kWaypoint] = {0, 0, kGeocache, 0};
  m_links[kRoute] = {0, 0, 0, kGeocache};
  m_links[kGeocache] = {0, kTrail, 0, 0};
  m_links[kTrail] = {kGeocache, 0, 0, 0};
  PostTakeFocus(this, kWaypoint);
  return true;
}

int CCreateMenu::Message(const PegMessage& m) {
  if (int result = 0;
      PopupMenuMessage(this, m, &m_keepOpen, kWaypoint, m_links, m_save, true, &result))
    return result;
  switch (m.type) {
    case PegSignalType(kWaypoint, kPegSigClicked):
    case PegSignalType(kGeocache, kPegSigClicked):
      // Waypoints and geocaches share one limit. The check comes before the keep-open mark, so a
      // refusal leaves that mark as it was.
      if (UdsLimits::PointsFull()) {
        ShowMessageBox(kNoticeBox, kBoxText, Text(kPointLimit));
        return 0;
      }
      // Marked before the click is passed on, because the screen it opens covers this menu.
      m_keepOpen = true;
      return PassToScreen(this, m);
    case PegSignalType(kRoute, kPegSigClicked):
      if (UdsLimits::RoutesFull()) {
        ShowMessageBox(kNoticeBox, kBoxText, Text(kPointLimit));
        return 0;
      }
      m_keepOpen = true;
      return PassToScreen(this, m);
    case PegSignalType(kTrail, kPegSigClicked):
      // With the limit reached the menu closes behind the message, as for
      // the other items; the track's own refusals keep it open.
      if (!HasRoomForTrail(UdsLimits::Instance()->Trails)) {
        ShowMessageBox(kNoticeBox, kBoxText, Text(kPointLimit));
        return 0;
      }
      m_keepOpen = true;
      // Start checks the room once more; after the check above, what it normally refuses is a
      // track of fewer than two points. The click goes on only when the name entry is prepared.
      if (!m_save.Start()) return 0;
      return PassToScreen(this, m);
    case PegSignalType(kPlace, kPegSigClicked):  // its screen has no entry: the menu stays
    case PegSignalType(kTrips, kPegSigClicked): m_keepOpen = true; return PassToScreen(this, m);
    default: break;
  }
  return CBaseControl::Message(m);
}

// ---- Coordinate input

CCoordinateInputScreen::CCoordinateInputScreen(uint16_t id, const PegRect& rect,
                                               const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {}

// A control with id 2 in the layout keeps the built-in caption and buttons from being added.
bool CCoordinateInputScreen::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  if (Find(2, true)) return true;
  const PegRect r = Rect();
  auto* caption =
      new CIconText(u"Input Coordinates", {r.left, r.top, r.right, static_cast<SHORT>(r.top + 24)},
                    1, kPegStyleEnabled | kPegTextLeft);
  Add(caption, false);
  AddButton(this, {0, 30, 66, 63}, 0, 2, 425, 424);
  AddButton(this, {0, 60, 66, 93}, 0, 2, 238, 237);
  return true;
}

// ---- Tracks menu

CActiveTrackScreen::CActiveTrackScreen(uint16_t id, const PegRect& rect, const LayoutNode* node)
    : CMenuScreen(id, rect, 0, nullptr, node) {
  // The trail info page fills the same shared profile, so whatever is there is dropped before this
  // menu builds its own.
  FreeActiveTrackProfile();
}

// The menu stays open beneath the chart it opens, so the points outlive the chart screen's use of
// them.
CActiveTrackScreen::~CActiveTrackScreen() { FreeActiveTrackProfile(); }

// Unlike the Create menu this one has no built-in buttons: without a layout node it fails.
bool CActiveTrackScreen::Initialize() {
  RegisterTrailTexts();
  m_save.Clear();
  if (!Node() || !LoadChildren()) return false;
  // Binding follows the loading, since the items are children the layout has just made.
  BindItems(TracksLayout().ids);
  for (PegThing* item : Items()) LetLabelsPassTaps(item);
  m_links[kProfile] = {0, 0, kOptions, 0};
  m_links[kOptions] = {0, 0, 0, kProfile};
  PostTakeFocus(this, kProfile);
  return true;
}

int CActiveTrackScreen::Message(const PegMessage& m) {
  if (int result = 0;
      PopupMenuMessage(this, m, &m_keepOpen, kProfile, m_links, m_save, false, &result))
    return result;
  switch (m.type) {
    case PegSignalType(kProfile, kPegSigClicked):
      // The mark comes before the build, so the menu also stays open beneath the error box.
      m_keepOpen = true;
      // The chart reads the shared profile while it creates its children, so the profile has to be
      // complete before the click is passed on.
      if (!BuildActiveTrackProfile()) {
        ShowMessageBox(kErrorBox, kBoxText, Text(kNoProfile));
        return 0;
      }
      return PassToScreen(this, m);
    case PegSignalType(kSave, kPegSigClicked):
      m_keepOpen = true;
      if (!m_save.Start()) return 0;
      return PassToScreen(this, m);
    case PegSignalType(kErase, kPegSigClicked):
      m_keepOpen = true;
      // Only Yes sends the clear action; another answer leaves the track alone.
      if (ShowMessageBox(kAskBox, kAskText, Text(kEraseQuestion)) == kBoxYes)
        SendByteAction(kTrackClearAction, 0);
      return 0;
    case PegSignalType(kOptions, kPegSigClicked): m_keepOpen = true; return PassToScreen(this, m);
    default: break;
  }
  return CMenuScreen::Message(m);
}

// ---- Vertical profile

CVerticalProfileScreen::CVerticalProfileScreen(uint16_t id, const PegRect& rect,
                                               const LayoutNode* node)
    : CBaseControl(id, rect, 0, nullptr, node) {}

bool CVerticalProfileScreen::CreateChildren() {
  if (Node() && !LoadChildren()) return false;
  const PegRect r = Rect();
  // Turns offsets from this control's top left corner into screen coordinates.
  auto at = [&r](SHORT l, SHORT t, SHORT rr, SHORT b) {
    return PegRect{static_cast<SHORT>(r.left + l), static_cast<SHORT>(r.top + t),
                   static_cast<SHORT>(r.left + rr), static_cast<SHORT>(r.top + b)};
  };
  // A control with this id but of another class counts as missing, and the chart is then made
  // together with its captions and Close button.
  m_chart = dynamic_cast<CTimeChart*>(Find(kChart, true));
  if (m_chart == nullptr) {
    m_chart = new CTimeChart(at(0, 0, 239, 239), kChart);
    // The pack's 10-pixel font: the chart's own defaults are not in it, and
    // its range labels would be no taller than a line.
    m_chart->SetFonts(kChartFont, kChartFont);
    m_chart->SetCaptionTexts(kStart, kEnd);
    Add(m_chart, false);
    Add(new CIconText(at(23, 240, 115, 265), trailtext::kElevation, 1,
                      kPegStyleEnabled | kPegTextLeft),
        false);
    Add(new CIconText(at(23, 264, 115, 293), 0, kElevation, kPegStyleEnabled | kPegTextLeft),
        false);
    AddButton(this, at(126, 264, 218, 293), 0, kClose, 150, 151);
  }
  // Looked up afresh, as the field comes either from the layout or from the block above. Without
  // it the screen is not created.
  m_elevation = dynamic_cast<CIconText*>(Find(kElevation, true));
  if (m_elevation == nullptr) return false;
  // The range slider's thumbs and track: without thumbs the chart makes no
  // slider and the range moves by the keys alone; without a track the
  // slider draws nothing. The pack's down arrow points each thumb at its
  // end of the range, over the bar band.
  for (int slot : {0, 1})
    if (m_chart->Bitmap(slot) == 0) m_chart->SetBitmap(slot, kRangeThumb);
  if (m_chart->Bitmap(2) == 0) m_chart->SetBitmap(2, kRangeTrack);
  const ActiveTrackProfile& profile = TrackProfile();
  // An empty profile is no failure: the screen opens with a chart that has no values.
  if (profile.count > 0 && profile.points != nullptr) {
    m_chart->SetValues(profile.points, 2, 6, true, profile.count);
    bool hours24 = false;
    if (CProfileSettings* settings = CProfileSettings::Instance())
      if (const ProfileRecord* active = settings->Active()) hours24 = active->TimeFormat() != 0;
    if (profile.times != nullptr)
      m_chart->SetTimes(reinterpret_cast<const DWORD*>(profile.times), true, profile.count,
                        hours24);
  }
  m_chart->SetColour(3, 35);
  m_chart->SetColour(4, 34);
  return true;
}

int CVerticalProfileScreen::Message(const PegMessage& m) {
  if (m.type == PegSignalType(kClose, kPegSigClicked)) {
    // Closed through the queue, after this message.
    PostSelfClose(this);
    return 0;
  }
  if (m.type == kPegMsgKeyDown && m.param == kPegKeyCancel) {
    CloseOwnScreen(this);
    return 0;
  }
  if (m.type == PegSignalType(kChart, kPegSigForward) && m_elevation != nullptr) {
    double height = 1.0;
    GetUnitFactors(nullptr, nullptr, &height);
    // A factor of about 1 means metres, anything else is labelled feet. With a factor of 3.28 a
    // height of 500 m is shown as "+1640 ft".
    const bool metric = height > 0.99 && height < 1.01;
    // The message word is read as signed, so heights below sea level come out negative.
    const int32_t metres = static_cast<int32_t>(m.words[0]);
    // A height off any profile's scale gets its unit alone.
    std::u16string s;
    if (metres >= -1000 && metres <= 294912) {
      const auto shown = static_cast<int32_t>(std::lround(metres * height));
      // A negative number brings its own minus sign from to_string; zero is shown as "+0".
      s = (shown >= 0 ? u"+" : u"") + ce::from_utf8(std::to_string(shown));
    }
    s += metric ? u" m" : u" ft";
    // The copy style is set before the text, because the string is a local that ends with this
    // block.
    m_elevation->SetStyle(m_elevation->Style() | kPegStyleCopyText);
    m_elevation->DataSet(s.c_str());
    m_elevation->Invalidate();
    return 0;
  }
  return CBaseControl::Message(m);
}

// ---- Screens and classes

void AddTrailScreens(LayoutTables* tables) {
  if (!tables) return;
  TracksMenuLayout& t = TracksLayout();
  MenuStyle::SetDefaults(&t.style);
  // Each call appends another layout to the static list.
  MenuLayout& l = t.layouts.emplace_back(tables, 27, 31, 186, 235, &t.style);
  l.AddTitle("", 2, 1, kTracks, 0x1C1);
  l.AddItem("", CActiveTrackScreen::kProfile, 6, kVerticalProfile, 0x1A1);
  l.AddItem("", CActiveTrackScreen::kSave, 8, kSaveTrack, 0x1A1);
  l.AddItem("", CActiveTrackScreen::kErase, 10, kEraseTrack, 0x1A1);
  l.AddItem("", CActiveTrackScreen::kOptions, 12, kOptions, 0x1A1);
  l.AddSeparator(2);
  // The menu binds its items by these ids, so they are taken from the layout itself once the rows
  // are in.
  t.ids = l.ItemIds();
  l.AddAsScreen(29, CActiveTrackScreen::kClassId);
}
