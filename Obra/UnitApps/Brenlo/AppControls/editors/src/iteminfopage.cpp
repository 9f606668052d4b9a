// Item info page.
#include "editors/iteminfopage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "appcontrols/brenloalarms.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screencontroller.h"
#include "ce/wstr.h"
#include "coords/intgeom.h"
#include "items/itemholder.h"
#include "items/itemvalues.h"
#include "items/toolbarclient.h"
#include "navcommon/coordtext.h"
#include "navcommon/dateselection.h"
#include "navcommon/displayformat.h"
#include "navcommon/mediawindow.h"
#include "navcommon/messagebox.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "navscreens/datafieldpanel.h"
#include "navscreens/iconselection.h"
#include "navscreens/navmenus.h"
#include "navscreens/textentry.h"
#include "peg/pegmessage.h"
#include "peg/pegrecords.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "mapscreens/mapmodal.h"
#include "routes/route.h"
#include "routes/routedisplay.h"
#include "routes/routemanager.h"
#include "routes/routepoints.h"
#include "sensors/magneticdeclination.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/screenmanager.h"
#include "userdata/udsexception.h"

namespace {

enum : WORD {
  kTextGo = 653,
  kTextInfo = 675,
  kTextLocation = 696,
  kTextLat = 691,
  kTextLong = 698,
  kTextX = 986,
  kTextY = 988,
  kTextZone = 992,
  kTextFromHere = 640,
  kTextElevation = 597,
  kTextDate = 543,
  kTextSave = 1003,
  kTextUnknownError = 959,
  kTextNoFixDate = 762,
  kTextInvalid = 678,
  kTextInvalidGrid = 681,
  kTextEnterX = 616,
  kTextEnterY = 617,
  kTextEnterZone = 618,
  kTextEnterLatitude = 608,
  kTextEnterLongitude = 609,
  kTextEnterElevation = 604,
  kTextNorth = 748,
  kTextNorthEast = 752,
  kTextEast = 589,
  kTextSouthEast = 867,
  kTextSouth = 855,
  kTextSouthWest = 913,
  kTextWest = 971,
  kTextNorthWest = 774,
};

constexpr uint16_t kQuestionBox = 59, kNoticeBox = 60, kBoxText = 302;
constexpr WORD kMsgFlowEvent = 0x4005;
// The status a commit fails with when the name is already taken; Save answers it with the clash
// text, and other failures with the general notice.
constexpr int32_t kDuplicateKey = -65583;
constexpr uint16_t kMapScreen = 23;
constexpr SHORT kMenuKey = 30;
constexpr uint16_t kLightPageImage = 439;  // images.bin: the light page
constexpr int32_t kNameChars = 50;

const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

// A fix needs both a successful read, reported as 0, and a valid state in the record that was
// read.
bool HasFix() {
  ovnPositionData_t cached;
  return GetCachedPosition(&cached) == 0 && cached.m_nFixState == OVN_FIX_STATE_VALID;
}

// The format code is the low 16 bits of the setting. The ranges below all test this reduced
// number.
int32_t CoordCode() { return CUnitSettings::Instance()->coordinateFormat & 0xFFFF; }
bool LatLongFormat() { return CoordCode() <= 2; }
// These grids are read northing first: their two texts trade places
// on the page and are traded back before an entry is parsed.
bool NorthingFirst() {
  const int32_t c = CoordCode();
  return (c >= 640 && c <= 645) || (c >= 768 && c <= 770);
}
bool ZoneFormat() {
  const int32_t c = CoordCode();
  return (c >= 1152 && c <= 1294) || (c >= 256 && c <= 386);
}

// The grid zone shown before the first coordinate, by format.
const char16_t* ZoneCaption(int32_t code) {
  struct Range {
    int32_t first, last;
    const char16_t* caption;
  };
  static constexpr Range kCaptions[] = {
      {1024, 1026, u"1"},  {896, 898, u"2"},    {1027, 1029, u"2"},  {899, 901, u"3"},
      {1030, 1032, u"3"},  {902, 904, u"4"},    {1033, 1035, u"4"},  {905, 907, u"5"},
      {908, 910, u"6"},    {1408, 1410, u"0"},  {1411, 1413, u"1A"}, {1414, 1416, u"1B"},
      {1417, 1419, u"2A"}, {1420, 1422, u"2B"}, {1423, 1425, u"3A"}, {1429, 1431, u"4A"},
      {1432, 1434, u"4B"},
  };
  for (const Range& r : kCaptions)
    if (code >= r.first && code <= r.last) return r.caption;
  return u" ";
}

// The coordinate system's name for the invalid-grid message.
const char16_t* GridName(int32_t code) {
  struct Range {
    int32_t first, last;
    const char16_t* name;
  };
  static constexpr Range kNames[] = {
      {0, 2, u"Lat/Long"},         {128, 128, u"UTM"},         {256, 258, u"OSGB"},
      {384, 386, u"Irish"},        {512, 514, u"Swiss"},       {640, 645, u"Swedish"},
      {768, 770, u"Finnish"},      {896, 910, u"German"},      {1024, 1035, u"French"},
      {1152, 1156, u"USNG"},       {1280, 1294, u"MGRS"},      {1408, 1434, u"Indian"},
      {1536, 1536, u"Nederlands"}, {1664, 1674, u"User Grid"},
  };
  for (const Range& r : kNames)
    if (code >= r.first && code <= r.last) return r.name;
  return u"";
}

// Month, day, year with leading zeros, so the seventh of March 2012 reads 03/07/2012. A time that
// cannot be converted gives an empty text.
std::u16string DateText(const FILETIME& t) {
  // A waypoint made on the PC carries no time: no date, not the epoch's.
  if (t.dwLowDateTime == 0 && t.dwHighDateTime == 0) return u"";
  SYSTEMTIME s{};
  if (!FileTimeToSystemTime(&t, &s)) return u"";
  return ce::format(u"%02u/%02u/%04u", unsigned{s.wMonth}, unsigned{s.wDay}, unsigned{s.wYear});
}

// A child that is missing, is not a text control or has no text gives an empty string, so callers
// can search and parse the result without a test of their own.
std::u16string PromptText(PegThing* t) {
  auto* p = dynamic_cast<PegPrompt*>(t);
  const WCHAR* s = p ? p->DataGet() : nullptr;
  return s ? std::u16string(s) : std::u16string();
}

int TextWidthIn(const PegPrompt* field, const std::u16string& text) {
  PegScreen* screen = PegThing::Screen();
  return screen != nullptr ? screen->TextWidth(text.c_str(), field->Font()) : 0;
}

// The elevation in the user's unit, and back.
double HeightFactor() {
  double speed = 1, distance = 1, height = 1;
  GetUnitFactors(&speed, &distance, &height);
  return height > 0 ? height : 1;
}

}  // namespace

// Each point covers 45 degrees centred on itself. North straddles zero and is tested first; the
// rest index the table: 200 gives (200 - 22.5) / 45 = 3.9, cut to 3, plus 1 is 4, south. Bearings
// from 0 to 360 are expected, and 360 itself counts as north.
WORD CompassPointText(double bearing) {
  static constexpr WORD kPoints[8] = {kTextNorth, kTextNorthEast, kTextEast, kTextSouthEast,
                                      kTextSouth, kTextSouthWest, kTextWest, kTextNorthWest};
  if (bearing < 22.5 || bearing >= 337.5) return kTextNorth;
  return kPoints[static_cast<int>((bearing - 22.5) / 45.0) + 1];
}

void RegisterItemInfoTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextGo, u"GO"},
      {kTextInfo, u"Info"},
      {kTextLocation, u"LOCATION"},
      {kTextLat, u"LAT"},
      {kTextLong, u"LONG"},
      {kTextX, u"X"},
      {kTextY, u"Y"},
      {kTextZone, u"ZONE"},
      {kTextFromHere, u"FROM HERE"},
      {kTextElevation, u"ELEVATION"},
      {kTextDate, u"DATE"},
      {kTextSave, u"Save"},
      {kTextUnknownError, u"Unknown error"},
      {kTextNoFixDate, u"No GPS Fix Available. Please Select Today's Date."},
      {kTextInvalid, u"Invalid"},
      {kTextInvalidGrid, u"Invalid \"%s\" grid"},
      {kTextEnterX, u"Enter X"},
      {kTextEnterY, u"Enter Y"},
      {kTextEnterZone, u"Enter Zone"},
      {kTextEnterLatitude, u"Enter Latitude"},
      {kTextEnterLongitude, u"Enter Longitude"},
      {kTextEnterElevation, u"Enter Elevation"},
      {kTextNorth, u"N"},
      {kTextNorthEast, u"NE"},
      {kTextEast, u"E"},
      {kTextSouthEast, u"SE"},
      {kTextSouth, u"S"},
      {kTextSouthWest, u"SW"},
      {kTextWest, u"W"},
      {kTextNorthWest, u"NW"},
  };
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// The page puts its title on the shared toolbar when it becomes current, so it clears the toolbar
// again when it goes.
CItemInfoPage::~CItemInfoPage() { CToolbarClient::Instance().Reset(); }

CItemInfoPage::CItemInfoPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                             const LayoutNode* node, uint16_t firstSymbolImage)
    : CBaseControlInfoPage(id, rect, 0, map, node), m_firstSymbolImage(firstSymbolImage) {
  // The page's captions are black: they stand on the light page, not on
  // the profile's dark one.
  if (BackgroundBitmap()) SetBackgroundBitmap(kLightPageImage, true);
}

// The page's own map comes first, then the screen controller's. The result can be null when there
// is neither, which is why the symbol and date code test it.
ovnCNamedObjectMap* CItemInfoPage::Objects() const {
  if (ObjectMap()) return ObjectMap();
  CScreenController* c = GetScreenController();
  return c ? c->GetObjectMap() : nullptr;
}

uint16_t CItemInfoPage::Box(uint16_t layout, const WCHAR* text) {
  const uint16_t answer = ShowMessageBox(layout, kBoxText, text);
  // The box took the keys: they come back to the page's button, or to the
  // notebook when another page is shown.
  if (IsVisible()) {
    // The page's one button: GO on an item opened, Save on one made new.
    PostTakeFocus(this, Find(kGo, true) ? kGo : kSave);
  } else {
    // Walks up the parents to the host, as the page may not be its direct child. Giving the focus
    // to the hidden page instead would send the keys where nobody sees them.
    for (PegThing* t = Parent(); t; t = t->Parent())
      if (dynamic_cast<CInfoPageHost*>(t)) {
        PostTakeFocus(t, CInfoPageHost::kNotebookId);
        break;
      }
  }
  return answer;
}

// The rows both pages have, down to the date.
constexpr CItemInfoPage::Row kSharedRows[] = {
    {CItemInfoPage::kGoCaption, kTextGo, {0, 0, 86, 40}, true},
    {CItemInfoPage::kGo, kTextGo, {87, 0, 152, 40}, false},
    {CItemInfoPage::kSave, kTextSave, {155, 0, 225, 40}, false},
    {CItemInfoPage::kSymbol, 0, {5, 44, 38, 72}, false},
    {CItemInfoPage::kName, 0, {39, 44, 225, 72}, false},
    {106, kTextLocation, {5, 76, 135, 92}, true},
    {109, kTextFromHere, {145, 76, 225, 92}, true},
    {CItemInfoPage::kFirstCoord, kTextLat, {5, 94, 135, 120}, false},
    {CItemInfoPage::kDirection, 0, {140, 94, 225, 120}, false},
    {CItemInfoPage::kSecondCoord, kTextLong, {5, 122, 135, 148}, false},
    {CItemInfoPage::kDistance, 0, {140, 122, 225, 148}, false},
    {112, kTextElevation, {5, 150, 110, 164}, true},
    {114, kTextDate, {115, 150, 225, 164}, true},
    {CItemInfoPage::kElevation, 0, {5, 166, 110, 188}, false},
    {CItemInfoPage::kDate, 0, {115, 166, 225, 188}, false},
};

// Gives both kinds of page their rows, from the layout if it has them, otherwise from the shared
// table followed by the caller's own. It returns false if one of the common fields is missing.
bool CItemInfoPage::BuildChildren(const Row* own, size_t ownCount) {
  if (Node() && !LoadChildren()) return false;
  // The name field stands for the whole set: if the layout brought it, no row is built here.
  if (!Find(kName, true)) {
    // Without rows of its own in the layout the page lays them out itself,
    // from its top-left corner: the shared rows, then the page's.
    const size_t shared = std::size(kSharedRows);
    for (size_t i = 0; i < shared + ownCount; ++i) {
      // One index runs over both tables. With the 15 shared rows, index 15 is the caller's first
      // row.
      const Row& r = i < shared ? kSharedRows[i] : own[i - shared];
      const PegRect at{static_cast<SHORT>(Rect().left + r.rect.left),
                       static_cast<SHORT>(Rect().top + r.rect.top),
                       static_cast<SHORT>(Rect().left + r.rect.right),
                       static_cast<SHORT>(Rect().top + r.rect.bottom)};
      const bool button = r.id == kGo || r.id == kSave;
      auto* t = new CIconText(at, r.textId, r.id,
                              r.label  ? kPegFrameNone | kPegTextLeft
                              : button ? kPegStyleEnabled | kPegFrameRaised
                                       : kPegStyleEnabled | kPegFrameThin | kPegTextLeft);
      if (r.label)
        t->RemoveStatus(kPegStatFocusBits);
      else
        t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
      // A button's word stands in its middle, clear of its raised frame.
      if (button)
        if (const PegFont* f = t->Font())
          t->SetTextYOffset(static_cast<int16_t>((at.bottom - at.top + 1 - f->height) / 2));
      Add(t, false);
    }
  }
  for (WORD id :
       {kName, kSymbol, kFirstCoord, kSecondCoord, kElevation, kDistance, kDirection, kDate})
    if (!Find(id, true)) return false;
  // The coordinate captions follow the user's format.
  const WORD first = LatLongFormat() ? kTextLat : ZoneFormat() ? kTextZone : kTextX;
  const WORD second = LatLongFormat() ? kTextLong : ZoneFormat() ? kTextZone : kTextY;
  auto* one = dynamic_cast<CIconText*>(Find(kFirstCoord, true));
  auto* two = dynamic_cast<CIconText*>(Find(kSecondCoord, true));
  if (one) one->SetCaptionById(first);
  if (two) two->SetCaptionById(second);
  return true;
}

// The order matters: texts before the captions that use them, the mode before the buttons that
// depend on it, and the children before they are locked or filled. An empty slot stops the page
// before it builds anything.
bool CItemInfoPage::Initialize() {
  RegisterItemInfoTexts();
  m_mode = SlotMode();
  // An item that isn't stored yet counts as modified from the start, even if the user changes
  // nothing.
  if (m_mode != kExistingItem) m_modified = true;
  if (!HasItem()) return false;
  if (!Parent() || !CreateChildren()) return false;
  if (!ArrangeButtons(kGo, kSave)) return false;
  LockFixedFields();
  LoadFields();
  // With a fix the creation time is taken as right. Without one SaveClicked stops once to have the
  // date checked.
  m_dateKnown = HasFix();
  Refresh();
  // A new item may have been made before the first fix; the timer lets FixTick put in the time
  // when one arrives. An existing item keeps its date, so it gets no timer.
  if (m_mode != kExistingItem) SetTimer(kFixTimer, 20, 20);
  PostTakeFocus(this, Find(kGo, true) ? kGo : kSave);
  return true;
}

// Leaves one of the two buttons: GO for a stored item, Save for a new one. Both must be present on
// entry, and Find tells afterwards which one is left.
bool CItemInfoPage::ArrangeButtons(WORD go, WORD save) {
  PegThing* a = Find(go, true);
  PegThing* b = Find(save, true);
  if (!a || !b) return false;
  auto drop = [](PegThing* t) {
    if (!t || !t->Parent()) return;
    // Taken out of its parent before it is deleted, so the parent doesn't keep a pointer to freed
    // memory.
    t->Parent()->Remove(t, false);
    delete t;
  };
  if (m_mode == kExistingItem) {
    drop(b);
    ShowProfileIcon(go, this);
    // The page's own GO row shows the profile's picture, focused or not,
    // behind its word.
    uint16_t normal = 0, focused = 0;
    ProfileIconFaces(&normal, &focused);
    const PegBitmap* picture = PegGetBitmap(normal);
    if (auto* t = dynamic_cast<CIconText*>(a); t && picture) {
      // The row shrinks to the picture's size around its old centre. A 40 pixel wide picture in
      // the 66 pixel row from 87 to 152 runs from 100 to 139, as right and bottom edges are
      // inclusive.
      const PegRect& r = t->Rect();
      const SHORT left = static_cast<SHORT>(r.left + (r.Width() - picture->width) / 2);
      const SHORT top = static_cast<SHORT>(r.top + (r.Height() - picture->height) / 2);
      t->Resize({left, top, static_cast<SHORT>(left + picture->width - 1),
                 static_cast<SHORT>(top + picture->height - 1)});
      t->SetBitmap(0, normal);
      t->SetBitmap(1, focused);
    }
  } else {
    drop(a);
    // The caption belongs to GO and goes with it. It may be missing from a layout, which drop
    // accepts.
    drop(Find(kGoCaption, true));
    b->AddStatus(kPegStatTabStop);
  }
  return true;
}

// A position taken from the map or from the receiver is fixed while there is a fix, so its three
// fields stop taking clicks and focus. Mode 2, which the Coordinates row of the create menu sets,
// stays open for typing.
void CItemInfoPage::LockFixedFields() {
  constexpr int32_t kAtMapCursor = 1, kAtMapCentre = 3;
  if ((m_mode != kAtMapCursor && m_mode != kAtMapCentre) || !HasFix()) return;
  // The click cases in Message test this flag too, so a click signal that still arrives opens no
  // entry.
  m_fieldsLocked = true;
  for (WORD id : {kFirstCoord, kSecondCoord, kElevation})
    if (PegThing* t = Find(id, true)) {
      t->SetStyle(t->Style() & ~DWORD{kPegStyleEnabled});
      t->RemoveStatus(kPegStatFocusBits);
    }
}

void CItemInfoPage::ShowOnMap() {
  const int32_t at[2] = {DegreesToE5(m_longitude), DegreesToE5(m_latitude)};
  ShowPositionOnMap(at);
}

// Copies the slot's record into the page's members. Edits change the members, and StoreFields
// writes them back.
void CItemInfoPage::LoadFields() {
  CItemEditData& d = Data();
  m_longitude = E5ToDegrees(d.longitude);
  m_latitude = E5ToDegrees(d.latitude);
  m_elevation = d.elevation;
  m_created = d.created;
  m_symbol = d.symbol;
  m_name = NameOf(d);
  // A new item has no stored object yet, so the page holds 0 until Save reads the id.
  m_objectId = d.isNew ? 0 : d.objectId;
  LoadOwnFields(d);
}

// Compares before it writes, so hiding the page without an edit leaves the modified mark alone. It
// runs often: after each applied entry, when the page is hidden and at the start of Save.
void CItemInfoPage::StoreFields() {
  CItemEditData& d = Data();
  // Positions are compared as whole hundred-thousandths of a degree, the record's own unit, so a
  // difference too small to be stored doesn't count as a change.
  const int32_t lon = DegreesToE5(m_longitude), lat = DegreesToE5(m_latitude);
  std::u16string& name = NameOf(d);
  const bool changed = name != m_name || d.longitude != lon || d.latitude != lat ||
                       d.elevation != m_elevation || d.symbol != m_symbol ||
                       CompareFileTime(&d.created, &m_created) != 0;
  if (changed) {
    name = m_name;
    d.longitude = lon;
    d.latitude = lat;
    d.elevation = m_elevation;
    d.symbol = m_symbol;
    d.created = m_created;
    d.modified = true;
  }
  // Called outside the block above, since a rating or hider can change while the shared fields
  // don't.
  if (StoreOwnFields(d)) d.modified = true;
}

// The copy style is set before the text because callers pass strings that end with the call; a
// control holding just the pointer would later draw from freed memory.
void CItemInfoPage::SetText(WORD child, const std::u16string& text) {
  if (auto* p = dynamic_cast<PegPrompt*>(Find(child, true))) {
    p->SetStyle(p->Style() | kPegStyleCopyText);
    p->DataSet(text.c_str());
    p->Invalidate();
  }
}

// Redraws the whole page from its members, not from the slot, so it must follow LoadFields or an
// applied entry. The first coordinate is placed before the zone caption, which takes its position
// from it.
void CItemInfoPage::Refresh() {
  WCHAR first[kCoordTextChars] = {}, second[kCoordTextChars] = {};
  const bool formatted = FormatPositionForEntry(m_latitude, m_longitude, first, second);
  // Traded for display here and traded back in ApplyEntry. Changing one without the other would
  // store latitude and longitude in each other's place.
  if (NorthingFirst()) std::swap(first, second);
  // A position the format cannot give shows its text in the small font.
  if (!formatted)
    for (WORD id : {kFirstCoord, kSecondCoord})
      if (auto* p = dynamic_cast<PegPrompt*>(Find(id, true))) p->SetFont(32);
  const PegPoint at = PlaceCoordinate(kFirstCoord, first, formatted);
  PlaceCoordinate(kSecondCoord, second, formatted);
  ShowZoneCaption(first, at);
  // The number alone: the field's picture names the unit.
  SetText(kElevation, ce::format(u"%.0f", m_elevation * HeightFactor()));
  // The name as much as fits with room to spare, measured in the row's
  // own font (font id 0 names no font, so it measured nothing).
  if (auto* field = dynamic_cast<PegPrompt*>(Find(kName, true))) {
    // The name row is 187 pixels wide, which leaves 177. A name of 170 with dots of 9 makes 179,
    // so it is shortened although it would fit by itself.
    const int room = field->Rect().Width() - 10;
    PegScreen* screen = PegThing::Screen();
    const PegFont* font = field->Font() ? field->Font() : PegDefaultFont();
    auto width = [&](const std::u16string& t) {
      return screen ? screen->TextWidth(reinterpret_cast<const WCHAR*>(t.c_str()), font) : 0;
    };
    // Each start is measured with the dots, the whole name too, so a name
    // that just fits alone still leaves the room the dots would take.
    std::u16string shown = m_name.empty() ? u"" : u"...";
    for (size_t n = m_name.size(); n > 0; --n) {
      const std::u16string start = m_name.substr(0, n);
      if (width(start + u"...") < room) {
        shown = n == m_name.size() ? start : start + u"...";
        break;
      }
    }
    SetText(kName, shown);
  }
  SetText(kDate, DateText(m_created));
  ShowSymbol();
  ShowDistanceAndDirection();
  RefreshOwn();
}

// A formatted value stands at the field's right end and on its foot; a
// position the format cannot give is centred. Measured in the field's own
// font (the default one has no font id).
PegPoint CItemInfoPage::PlaceCoordinate(WORD child, const std::u16string& text, bool formatted) {
  SetText(child, text);
  auto* field = dynamic_cast<CIconText*>(Find(child, true));
  if (!field) return {0, 0};
  const PegRect& r = field->Rect();
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int width = TextWidthIn(field, text), height = field->Font() ? field->Font()->height : 0;
  // In a field 130 wide a value of 80 starts at 46, which leaves 4 pixels at the right; an
  // unformatted text of that width starts at 25.
  const int x = formatted ? w - width - 4 : (w - width + 1) / 2;
  const int y = formatted ? h - height + 1 : (h - height + 1) / 2;
  PlaceFieldText(field, x, y);
  return {static_cast<SHORT>(x), static_cast<SHORT>(y)};
}

// Left of the first coordinate's text, ten pixels apart, on its line.
void CItemInfoPage::ShowZoneCaption(const std::u16string& first, const PegPoint& text) {
  auto* field = dynamic_cast<CIconText*>(Find(kFirstCoord, true));
  if (!field) return;
  std::u16string caption;
  if (first.size() >= 2 && first.find(Text(kTextInvalid)) == std::u16string::npos)
    caption = ZoneCaption(CoordCode());
  const int x = text.x - TextWidthIn(field, caption) - 10;
  field->SetSideText(caption, static_cast<int16_t>(x), text.y);
}

// The symbol number counts up from the page's first image, so image 200 with symbol 8 shows image
// 208. A number without a picture leaves the old one standing.
void CItemInfoPage::ShowSymbol() {
  if (auto* symbol = dynamic_cast<CIconText*>(Find(kSymbol, true)))
    if (const PegBitmap* b = PegGetBitmap(static_cast<DWORD>(m_firstSymbolImage + m_symbol)))
      symbol->SetImage(b);
}

// Works out the way from the current position to the item. Both ends are brought to whole
// hundred-thousandths of a degree first, the unit the bearing and distance functions are given.
void CItemInfoPage::ShowDistanceAndDirection() {
  PositionTriple here;
  GetCurrentPosition(&here, nullptr);
  const kxPosition_t from{RoundToMapUnit(here.longitude), RoundToMapUnit(here.latitude)};
  const kxPosition_t to{DegreesToE5(m_longitude), DegreesToE5(m_latitude)};
  double bearing = ovnPositionBearing(from, to, 1);
  // Unless true north is set, the declination at the current position is taken off. A bearing of 5
  // with a declination of 12 gives -7, which the next lines turn into 353, still north.
  if (CUnitSettings::Instance()->trueNorth == 0)
    bearing -= CalcMagneticDeclination(static_cast<float>(here.latitude),
                                       static_cast<float>(here.longitude), 2009.0f);
  if (bearing < 0) bearing += 360;
  if (bearing > 360) bearing -= 360;
  // Without a fix the direction is a dash, as a bearing from an old position would mislead. The
  // distance is still shown.
  SetText(kDirection, HasFix() ? std::u16string(Text(CompassPointText(bearing))) : u"-");
  double speed = 1, distance = 1, height = 1;
  GetUnitFactors(&speed, &distance, &height);
  const float shown = static_cast<float>(ovnPositionDistance(from, to) * distance);
  std::u16string text = ce::format(u"%.2f", double{shown});
  auto* field = dynamic_cast<CIconText*>(Find(kDistance, true));
  // The unit's picture at the field's right end (km, mi, nm by the units);
  // the number centred in what it leaves, measured in the field's own font
  // (the default one has no font id).
  static constexpr WORD kUnitImage[5] = {320, 413, 413, 423, 423};
  const int32_t units = CUnitSettings::Instance()->unitsType;
  // The room kept free is the width of image 320 whichever unit is shown, so the number's space
  // doesn't change with the unit setting.
  const PegBitmap* room = PegGetBitmap(320);
  const int unit = room != nullptr ? room->width : 0;
  // Reads the field without a test of its own, so both calls stand behind a check that it exists.
  auto width = [&](const std::u16string& t) {
    PegScreen* screen = PegThing::Screen();
    return screen != nullptr && field->Font() != nullptr
               ? screen->TextWidth(reinterpret_cast<const WCHAR*>(t.c_str()), field->Font())
               : GetTextWidthByFontId(t.c_str(), field->FontId());
  };
  // A number too wide beside the picture gives up one decimal: 1234.56 becomes 1234.6. It is
  // formatted again from the value, not cut from the text.
  if (field != nullptr && unit + 1 + width(text) >= field->Rect().Width())
    text = ce::format(u"%.1f", double{shown});
  SetText(kDistance, text);
  if (field != nullptr) {
    // A unit type outside 0 to 4 gets image 0 instead of reading past the end of the table.
    field->SetBitmap(3, units >= 0 && units < 5 ? kUnitImage[units] : 0);
    PlaceFieldText(field, (field->Rect().Width() - unit - 1 - width(text)) / 2, 9);
  }
  // The height's unit: metres, feet, yards, metres, feet.
  static constexpr WORD kHeightImage[5] = {329, 260, 471, 329, 260};
  if (auto* height = dynamic_cast<CIconText*>(Find(kElevation, true)))
    height->SetBitmap(3, units >= 0 && units < 5 ? kHeightImage[units] : 0);
}

// Checks a name that is not applied yet: the given text if there is one, otherwise the pending
// entry if it was changed. With neither, there is nothing to refuse and it returns true.
bool CItemInfoPage::CheckEnteredName(std::u16string* message, const std::u16string* text) const {
  if (text && !text->empty()) return CheckName(*text, message);
  TextEntryData* entry = GetTextEntryData();
  if (entry && entry->result != entry->initial) return CheckName(entry->result, message);
  return true;
}

// Writes the page to its slot and commits it. It returns true also when there is nothing to write,
// so GO and Back can go on, and false once the user has seen a notice, with the page left open for
// another try.
bool CItemInfoPage::Save() {
  StoreFields();
  CItemEditData& d = Data();
  // Attachments carry their own modified mark and can need a save while the item's fields don't. A
  // new item doesn't take this way out, even if untouched.
  if (m_mode == kExistingItem && !d.modified && !(d.attachments && d.attachments->modified))
    return true;
  std::u16string message;
  // The name is checked before the commit, so a refused name gets its own message and the store
  // isn't touched.
  if (!CheckName(HolderName(), &message)) {
    Box(kNoticeBox, message.c_str());
    return false;
  }
  try {
    Commit();
  } catch (const ovnCUDSException& e) {
    // Room for a name of the entry's full 50 characters: a shorter cut
    // lost the end of the notice.
    const std::u16string text = e.GetStatus() == kDuplicateKey
                                    ? ClashText(HolderName(), 150)
                                    : std::u16string(Text(kTextUnknownError));
    Box(kNoticeBox, text.c_str());
    return false;
  }
  // The id is read after the commit, when the item has been stored. From here the page and the
  // slot both treat it as an existing item, so the next Save updates it and doesn't ask to cancel
  // its creation on Back.
  m_objectId = Data().objectId;
  m_mode = kExistingItem;
  SlotMode() = kExistingItem;
  m_modified = false;
  return true;
}

// Saves the item, builds a route of two points from the current position to it, and starts the
// route once the user confirms it on the map. Each failure returns before the route starts, so a
// running route is not replaced by a cancelled one.
bool CItemInfoPage::GoTo() {
  if (!Save()) return false;
  CRoute route;
  route.Reset(nullptr);
  CRoutePoint here, target;
  // The current position goes in first, as the order of the points is the direction of travel.
  route.Append(*MakeCurrentPositionPoint(&here, false));
  if (!MakeRoutePoint(&target)) {
    Box(kNoticeBox, Text(kTextUnknownError));
    return false;
  }
  route.Append(target);
  // The user confirms the way on the map first.
  if (ShowRouteOnMap(route, nullptr) != kMapModalSelected) return false;
  CRouteManager::Instance()->StartRoute(&route, false);
  // The alarms are set after the start and from the same route. Then the page saves once more
  // before the screens close, since the map was open in between.
  CBrenloAlarms::Instance()->SetRouteAlarms(&route, true);
  if (!Save()) return false;
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
  return true;
}

// Takes a changed name from the text entry as if the user had just returned from it, then saves.
// The step and the pending mark are set by hand because OpenEntry didn't run on this page.
bool CItemInfoPage::BeginNameChange() {
  m_pending = kTextPending;
  m_entry = kNameEntry;
  // The duplicate is now the slot's item.
  m_mode = SlotMode() == 4 ? kExistingItem : SlotMode();
  m_objectId = 0;
  // An unchanged or refused name stops here, before anything is committed.
  if (!ApplyEntry()) return false;
  return Save();
}

void CItemInfoPage::ToScreen(WORD child) {
  // The flow map of its own screen leads on from the event.
  PostToOwnScreen(this, kMsgFlowEvent, static_cast<SHORT>(child));
}

// First half of a text edit: fills the shared entry, notes which field it is for and asks the
// screen to show it. ApplyEntry is the second half, run when the page becomes current again, and
// it ignores a result that wasn't noted here.
void CItemInfoPage::OpenEntry(WORD child, WORD titleId, const std::u16string& text,
                              int32_t maxLength, EntryStep step) {
  PrepareTextEntry(text.c_str(), titleId);
  TextEntryData* entry = GetTextEntryData();
  entry->maxLength = maxLength;
  if (step == kNameEntry) entry->entryMode = kEntryName;
  m_entry = step;
  m_pending = kTextPending;
  ToScreen(child);
}

void CItemInfoPage::OpenCoordinateEntry(WORD child, EntryStep step) {
  const std::u16string shown = PromptText(Find(child, true));
  // A position that can't be written in the chosen grid offers no text to edit, so the user gets a
  // notice naming the grid instead of the entry.
  if (shown.find(Text(kTextInvalid)) != std::u16string::npos) {
    Box(kNoticeBox, ce::format(Text(kTextInvalidGrid), GridName(CoordCode())).c_str());
    return;
  }
  WORD title = kTextEnterElevation;
  std::u16string text = shown;
  if (step == kFirstCoordEntry)
    title = ZoneFormat() ? kTextEnterZone : LatLongFormat() ? kTextEnterLatitude : kTextEnterX;
  else if (step == kSecondCoordEntry)
    title = ZoneFormat() ? kTextEnterZone : LatLongFormat() ? kTextEnterLongitude : kTextEnterY;
  else
    text = ce::format(u"%.0f", m_elevation * HeightFactor());
  PrepareTextEntry(text.c_str(), title);
  TextEntryData* entry = GetTextEntryData();
  if (step == kElevationEntry) {
    entry->mask = u"tnnnnn";
    entry->maskKind = kEntryElevation;
  } else {
    // The mask depends on the format and on which of the two texts is typed, so digits of one
    // can't be entered in the pattern of the other.
    entry->mask = GetCoordinateInputMask(step == kFirstCoordEntry, CoordCode());
    entry->maskKind = step == kFirstCoordEntry ? kEntryLatitude : kEntryLongitude;
    entry->coordinateCheck = LatLongFormat() ? 1 : 0;
  }
  entry->entryMode = kEntryFormatted;
  m_entry = step;
  m_pending = kTextPending;
  ToScreen(child);
}

void CItemInfoPage::OpenSymbolChoice() {
  ovnCNamedObjectMap* map = Objects();
  if (IconSelectionData* pick = map ? GetIconSelectionData(*map) : nullptr) {
    pick->Reset();
    // At most 127 characters are copied, which leaves index 127 as the last place for the closing
    // zero.
    const size_t n = std::min<size_t>(m_name.size(), 127);
    std::copy_n(m_name.begin(), n, pick->textA);
    pick->textA[n] = 0;
    pick->kind = 4;
    pick->selected[0] = m_symbol;
    // Cleared before the choice opens; ApplySymbol takes the symbol only if it finds this set
    // afterwards.
    pick->chosen = 0;
  }
  SetIconSetMode(SymbolSet());
  m_pending = kSymbolPending;
}

// Leaving the choice without a pick keeps the old symbol but still ends the pending state, so the
// next return to the page doesn't look for a symbol again.
bool CItemInfoPage::ApplySymbol() {
  ovnCNamedObjectMap* map = Objects();
  IconSelectionData* pick = map ? GetIconSelectionData(*map) : nullptr;
  if (pick && pick->chosen) {
    // The comparison must come before the assignment, or picking another symbol would not mark the
    // page modified.
    if (pick->selected[0] != m_symbol) m_modified = true;
    m_symbol = pick->selected[0];
    pick->Reset();
    pick->chosen = 0;
  }
  m_pending = kNothing;
  return true;
}

bool CItemInfoPage::ApplyDate() {
  CDateSelection* picked = Objects() ? GetDateSelection(*Objects()) : nullptr;
  if (!picked || !picked->Picked()) {
    m_pending = kNothing;
    return false;
  }
  // The picked day at the current position's time of day.
  SYSTEMTIME day{};
  FILETIME now{};
  PositionTriple here;
  GetCurrentPosition(&here, &now);
  // Only the year, month and day are replaced next: a pick of 3 May at 14:30:10 gives 3 May,
  // 14:30:10. The weekday left over from today does no harm, as SystemTimeToFileTime ignores it.
  FileTimeToSystemTime(&now, &day);
  day.wYear = picked->year;
  day.wMonth = picked->month;
  day.wDay = picked->day;
  FILETIME when{};
  // A day that doesn't exist fails to convert and leaves the creation time alone; the pick is
  // cleared all the same.
  if (SystemTimeToFileTime(&day, &when)) {
    m_created = when;
    m_modified = true;
    m_dateKnown = true;
  }
  picked->Reset();
  m_pending = kNothing;
  m_entry = kNoEntry;
  return true;
}

// Takes over the result of whichever screen the page had opened, and returns true if a value was
// accepted. Symbol and date have their own data; the rest is text, sorted by the step that
// OpenEntry or OpenCoordinateEntry noted.
bool CItemInfoPage::ApplyEntry() {
  if (m_pending == kSymbolPending) return ApplySymbol();
  if (m_pending == kDatePending) return ApplyDate();
  const EntryStep step = m_entry;
  TextEntryData* entry = GetTextEntryData();
  if (m_pending != kTextPending || step == kNoEntry || !entry) return false;
  // Both marks are cleared before the text is looked at, so each result is used once, and a
  // refused name can set them again through OpenEntry.
  m_pending = kNothing;
  m_entry = kNoEntry;
  if (entry->result == entry->initial) {
    entry->Clear();
    return false;
  }
  // A copy, because opening the entry again for a refused name refills the record it came from.
  const std::u16string text = entry->result;
  switch (step) {
    case kNameEntry: {
      std::u16string message;
      if (!CheckName(text, &message)) {
        // The name stays; the entry opens again with the refused text (and
        // takes the keys, so they are not handed back to the page).
        ShowMessageBox(kNoticeBox, kBoxText, message.c_str());
        OpenEntry(kName, NameEntryTitle(), text, kNameChars, kNameEntry);
        return false;
      }
      m_name = text;
      break;
    }
    case kFirstCoordEntry:
    case kSecondCoordEntry: {
      // A position is parsed from both texts together, so the one not edited is read from the page
      // as it is shown, in the same format.
      std::u16string a = step == kFirstCoordEntry ? text : PromptText(Find(kFirstCoord, true));
      std::u16string b = step == kSecondCoordEntry ? text : PromptText(Find(kSecondCoord, true));
      if (NorthingFirst()) std::swap(a, b);
      const PositionTriple p = ParsePositionEntry(a.c_str(), b.c_str());
      if (p.latitude != 0) m_latitude = p.latitude;
      if (p.longitude != 0) m_longitude = p.longitude;
      break;
    }
    case kElevationEntry: {
      std::string narrow(text.begin(), text.end());
      char* end = nullptr;
      const double value = std::strtod(narrow.c_str(), &end);
      // No number at the start of the text means nothing was converted, and the old elevation
      // stays.
      if (end == narrow.c_str()) return false;
      m_elevation = value / HeightFactor();
      break;
    }
    case kOwnEntry:
      if (!ApplyOwnEntry(text)) return false;
      break;
    case kNoEntry: return false;
  }
  // Reached by accepted values alone. Storing at once keeps the slot in step with the page for
  // other pages that read it.
  entry->Clear();
  m_modified = true;
  StoreFields();
  return true;
}

// Saves a new item and returns to the map. The checks and the save come first, so a refused save
// leaves the screens as they are.
bool CItemInfoPage::SaveClicked() {
  if (!m_dateKnown && !HasFix()) {
    // The date of an item made without a fix is the user's to check.
    Box(kNoticeBox, Text(kTextNoFixDate));
    // The notice appears once: the next click on Save goes through, with whatever date the page
    // then shows.
    m_dateKnown = true;
    return false;
  }
  // Read before Save, which turns the mode into that of an existing item.
  const bool forMedia = m_mode == kMediaItem;
  // Read before the screens close: closing ends the edit and clears the slot.
  const bool menuKey = MenuKeyAfterSave();
  if (!Save()) return false;
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
    CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
  if (menuKey)
    if (PegMessageQueue* q = PegThing::MessageQueue())
      q->Post(PegMessage(kPegMsgKeyDown, nullptr, kMenuKey));
  // The media application waits for the position of its photo's waypoint.
  if (forMedia) SendCurrentPositionToMediaApp(kMediaPositionCode);
  return true;
}

// Returns whether the screen may close. A new item is given up after the question, without a save;
// an existing one is saved, and a failed save keeps the screen open.
bool CItemInfoPage::BackPressed() {
  if (m_mode != kExistingItem) {
    if (Box(kQuestionBox, Text(CancelCreateText())) != kBoxYes) return false;
    // The waiting application gets its answer on cancel too, not just after a save.
    if (m_mode == kMediaItem) SendCurrentPositionToMediaApp(kMediaPositionCode);
    return true;
  }
  return Save();
}

// Until there is a fix the timer keeps running. The first tick with one sets the creation time,
// shows it and stops the timer, so the date then stays put.
void CItemInfoPage::FixTick() {
  if (!HasFix()) return;
  FILETIME now{};
  SYSTEMTIME local{};
  GetLocalTime(&local);
  SystemTimeToFileTime(&local, &now);
  if (CompareFileTime(&now, &m_created) != 0) {
    m_created = now;
    m_modified = true;
    m_dateKnown = true;
    StoreFields();
    Refresh();
  }
  KillTimer(kFixTimer);
}

int CItemInfoPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgHide:
    case kPegMsgNotCurrent:
      KillTimer(kFixTimer);
      StoreFields();
      // Remembers that the page was covered while it waited for a result. The next notice of being
      // current is then taken as the return from that screen, even when it says that the focus was
      // just given back.
      if (m_pending != kNothing) m_entryShown = true;
      break;
    case kPegMsgTimer:
      if (m.param == kFixTimer) {
        FixTick();
        return 0;
      }
      break;
    case kPegMsgCurrent:
      CToolbarClient::Instance().SetTitle(Text(kTextInfo));
      // The item screen hands its page "current again" once; the kit's own
      // notice to the page changes nothing more, nor does the focus coming
      // back after a message box.
      if (dynamic_cast<CInfoPageHost*>(m.source) &&
          (m.param != kPegFocusGivenBack || m_entryShown)) {
        m_entryShown = false;
        // Applied before the refresh, so that the new value is what the page draws.
        ApplyEntry();
        Refresh();
      }
      break;
    case kPegMsgKeyDown:
      // Back decides here whether the item screen may close.
      if (m.param == kPegKeyCancel) {
        // The result tells the sender what to do: 0 keeps the screen open, 1 lets the host that
        // asked go on closing.
        if (!BackPressed()) return 0;
        if (dynamic_cast<CInfoPageHost*>(m.source)) return 1;
        // Came up from a child of the page: the item screen closes.
        for (PegThing* t = Parent(); t; t = t->Parent())
          if (auto* host = dynamic_cast<CInfoPageHost*>(t)) {
            CloseOwnScreen(host);
            return 0;
          }
      }
      break;
    case kMsgTakeFocus: TakeFocus(this, m); return 0;
    case PegSignalType(kGo, kPegSigClicked): GoTo(); return 0;
    case PegSignalType(kSave, kPegSigClicked): SaveClicked(); return 0;
    case PegSignalType(kName, kPegSigClicked):
      OpenEntry(kName, NameEntryTitle(), m_name, kNameChars, kNameEntry);
      return 0;
    case PegSignalType(kFirstCoord, kPegSigClicked):
      if (!m_fieldsLocked) OpenCoordinateEntry(kFirstCoord, kFirstCoordEntry);
      return 0;
    case PegSignalType(kSecondCoord, kPegSigClicked):
      if (!m_fieldsLocked) OpenCoordinateEntry(kSecondCoord, kSecondCoordEntry);
      return 0;
    case PegSignalType(kElevation, kPegSigClicked):
      if (!m_fieldsLocked) OpenCoordinateEntry(kElevation, kElevationEntry);
      return 0;
    case PegSignalType(kDistance, kPegSigClicked): ShowOnMap(); return 0;
    case PegSignalType(kSymbol, kPegSigClicked):
      OpenSymbolChoice();
      ToScreen(kSymbol);
      return 0;
    case PegSignalType(kDate, kPegSigClicked):
      // An earlier pick is cleared before the choice opens; otherwise leaving it without a pick
      // would let ApplyDate take the old day.
      if (CDateSelection* d = Objects() ? GetDateSelection(*Objects()) : nullptr) d->Reset();
      m_pending = kDatePending;
      ToScreen(kDate);
      return 0;
    default: break;
  }
  return CBaseControlInfoPage::Message(m);
}
