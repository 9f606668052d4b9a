// Set GPS Position: the custom position page and the mode it switches.
#include "settings/customposition.h"

#include <memory>

#include "appcontrols/controlfactory.h"
#include "ldp/ovnldpdata.h"
#include "mapscreens/mapmodal.h"
#include "navcommon/coordtext.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "navscreens/textentry.h"
#include "ovnmanager.h"
#include "pagekit.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "settings/coordsystems.h"
#include "settings/navoptions.h"
#include "ui/icontext.h"

namespace {

constexpr WORD kLat = 691, kLong = 698, kPointOnMap = 815, kEnterLatitude = 608,
               kEnterLongitude = 609, kInvalid = 678, kInvalidGrid = 681;
constexpr WORD kFieldImage = 55, kSelectedImage = 56;
constexpr WORD kLatitudeField = 2, kLongitudeField = 3, kPickButton = 5, kToggleButton = 6;
constexpr WORD kMsgFlowEvent = 0x4005;
constexpr WORD kEntryScreen = 84;

CustomPosition g_custom;

void RegisterTexts() {
  static const PegStringEntry kTexts[] = {
      {kLat, u"LAT"},
      {kLong, u"LONG"},
      {kPointOnMap, u"Point on Map"},
      {kEnterLatitude, u"Enter Latitude"},
      {kEnterLongitude, u"Enter Longitude"},
      {kInvalid, u"Invalid"},
      {kInvalidGrid, u"Invalid \"%s\" grid"},
  };
  for (const PegStringEntry& e : kTexts)
    if (!PegHasString(e.id)) PegAddStringTable(&e, 1);
  RegisterCoordSystemNames();
}

int32_t CoordCode() { return CUnitSettings::Instance()->coordinateFormat; }

// The grid of the user's format, for the refusal of an "Invalid" field.
std::u16string GridName() {
  const int system = UnpackCoordFormat(static_cast<uint16_t>(CoordCode())).system;
  return NavText(static_cast<WORD>(CoordSystemNameId(system)));
}

void ShowInvalidGrid() {
  std::u16string text = NavText(kInvalidGrid);
  if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
    text.replace(at, 2, GridName());
  ShowMessageBox(66, 302, text.c_str());
}

// Sends a request of the location provider.
void SendToProvider(ovnDataID_t action, const ovnLdpRequest_t& request) {
  ovnCData<ovnLdpRequest_t> data(action, 1);
  data.Store(request);
  ovnCManager::DoAction(action, &data);
}

// The entry screen's exchange record: the screens' own, which the entry
// screen reads (the map the factory hands this page is not the owner's).
TextEntryData* EntryRecord(ovnCNamedObjectMap* map) {
  TextEntryData* shared = GetTextEntryData();
  return shared != nullptr ? shared : GetTextEntryData(map);
}

const WCHAR* TextOf(const CIconText* field) {
  return field != nullptr && field->DataGet() != nullptr ? field->DataGet() : u"";
}

}  // namespace

CustomPosition GetCustomPosition() { return g_custom; }
void SetCustomPosition(const CustomPosition& position) { g_custom = position; }
bool IsGpsInputOn() { return !IsCustomPositionOn(); }
void SetGpsInputOn(bool on) { SetCustomPositionOn(!on); }

CCustomPositionPage::CCustomPositionPage(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                         const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  RegisterTexts();
}

bool CCustomPositionPage::CreateChildren() {
  if (Node() != nullptr && !LoadChildren()) return false;
  const PegBitmap* image = PegGetBitmap(kFieldImage);
  const int w = image != nullptr ? image->width : 0, h = image != nullptr ? image->height : 0;
  const PegRect& r = Rect();
  auto at = [&](int top, int bottom) {
    return PegRect(static_cast<SHORT>(r.left + 26), static_cast<SHORT>(r.top + top),
                   static_cast<SHORT>(r.left + 26 + w), static_cast<SHORT>(r.top + bottom));
  };
  auto group = [&](const WCHAR* text, int top, int bottom) {
    auto* box = new PegPrompt(at(top, bottom), text, 0, 0x50000041);
    // Dark captions: the group box draws its own white ground.
    box->SetColour(kPegColourText, 0);
    box->SetColour(kPegColourSelectedText, 0);
    Add(box, false);
  };
  auto item = [&](WORD id, const WCHAR* text, DWORD style, int top) {
    auto* t = new CIconText(text, at(top, top + h - 1), id, style | kPegStyleCopyText);
    t->SetBitmap(0, kFieldImage);
    t->SetBitmap(1, kSelectedImage);
    t->SetColour(kPegColourText, 0);
    t->SetColour(kPegColourSelectedText, 0);
    t->AddStatus(kPegStatFocusBits);
    t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
    Add(t, false);
    return t;
  };
  auto field = [&](WORD id, WORD label, int top) {
    CIconText* t = item(id, u"", 0xD0000021, top);
    t->SetCaption(NavText(label));
    t->SetCaptionLook(0, 6, -1, 0);
    t->SetTextInset(40);
    return t;
  };
  group(u"POSITION", 30, 52);
  const CIconText* lat = field(kLatitudeField, kLat, 57);
  field(kLongitudeField, kLong, lat->Rect().bottom - r.top + 1);
  group(u"OPTIONS", 138, 160);
  const CIconText* pick = item(kPickButton, NavText(kPointOnMap), 0xD0000081, 165);
  item(kToggleButton, u"", 0xD0000081, pick->Rect().bottom - r.top + 10);
  m_latitude = dynamic_cast<CIconText*>(Find(kLatitudeField, true));
  m_longitude = dynamic_cast<CIconText*>(Find(kLongitudeField, true));
  m_toggle = dynamic_cast<CIconText*>(Find(kToggleButton, true));
  return m_toggle != nullptr;
}

bool CCustomPositionPage::Initialize() {
  if (!CreateChildren()) return false;
  if (IsGpsInputOn()) {
    PositionTriple here;
    GetCurrentPosition(&here, nullptr);
    ShowPosition(here.latitude, here.longitude);
  } else {
    ShowPosition(g_custom.latitude, g_custom.longitude);
  }
  ShowToggle();
  m_editStep = 3;
  m_focusLinks.Set(kLatitudeField, 606, kToggleButton);
  m_focusLinks.Set(kToggleButton, 607, kLatitudeField);
  return true;
}

void CCustomPositionPage::ShowPosition(double latitude, double longitude) {
  WCHAR first[kCoordTextChars] = {}, second[kCoordTextChars] = {};
  FormatPositionForEntry(latitude, longitude, first, second);
  for (auto [field, text] : {std::pair{m_latitude, first}, std::pair{m_longitude, second}})
    if (field != nullptr) {
      field->DataSet(text);
      field->Invalidate();
    }
}

void CCustomPositionPage::ShowToggle() {
  if (m_toggle == nullptr) return;
  m_toggle->DataSet(IsGpsInputOn() ? u"Enable Custom Position" : u"Disable Custom Position");
  m_toggle->Invalidate();
}

bool CCustomPositionPage::PrepareCoordinateEntry(const std::u16string& text, int step) {
  if (step != 1 && step != 2) return false;
  TextEntryData* entry = EntryRecord(ObjectMap());
  if (entry == nullptr) return false;
  entry->Clear();
  const int32_t code = CoordCode();
  entry->coordinateCheck = code >= 0 && code <= 2 ? 1 : 0;
  m_editStep = step == 1 ? 3 : 4;
  entry->title = NavText(step == 1 ? kEnterLatitude : kEnterLongitude);
  const std::u16string mask = GetCoordinateInputMask(step == 1, code);
  if (!mask.empty()) entry->mask = mask;
  entry->maskKind = step == 1 ? kEntryLatitude : kEntryLongitude;
  entry->result = text;
  entry->initial = text;
  entry->maxLength = 0;
  entry->entryMode = kEntryFormatted;
  return true;
}

void CCustomPositionPage::EditCoordinate(CIconText* field, int step) {
  if (field == nullptr) return;
  const std::u16string text = TextOf(field);
  if (text.find(NavText(kInvalid)) != std::u16string::npos) {
    ShowInvalidGrid();
    return;
  }
  if (!PrepareCoordinateEntry(text, step)) return;
  m_entryPending = true;
  SetTimer(kEntryWatchTimer, 2, 2);
  // The screen's link of the field opens the entry screen.
  for (PegThing* t = this; t != nullptr; t = t->Parent())
    if (t->Parent() == Presentation())
      if (PegMessageQueue* q = MessageQueue())
        q->Post(PegMessage(kMsgFlowEvent, t, static_cast<SHORT>(field->Id())));
}

bool CCustomPositionPage::EntryOpen() const {
  // The field's link opens the entry screen inside this page's screen.
  for (const PegThing* t = this; t != nullptr; t = t->Parent())
    if (t->Parent() == Presentation())
      for (const PegThing* c = t->First(); c != nullptr; c = c->Next())
        if (c != this && c->Id() == kEntryScreen) return true;
  return false;
}

void CCustomPositionPage::TakeEntry() {
  if (!m_entryPending) return;
  m_entryPending = false;
  KillTimer(kEntryWatchTimer);
  TextEntryData* entry = EntryRecord(ObjectMap());
  if (entry == nullptr) return;
  if (entry->result != entry->initial) {
    CIconText* field = m_editStep == 3 ? m_latitude : m_editStep == 4 ? m_longitude : nullptr;
    if (field != nullptr) {
      field->DataSet(entry->result.c_str());
      field->Invalidate();
    }
    const PositionTriple p = ParsePositionEntry(TextOf(m_latitude), TextOf(m_longitude));
    g_custom = {p.longitude, p.latitude};
  }
  entry->Clear();
}

void CCustomPositionPage::PickOnMap() {
  int32_t picked[2] = {0, 0};
  const int32_t result = PickPositionOnMap(picked, nullptr, 0, nullptr, nullptr);
  if (result == kMapModalNone) {
    ShowMessageBox(66, 302, u"Fail to get coordinates by point on map");
    return;
  }
  if (result != kMapModalSelected) return;
  // Units of 0.00001 degree, taken in single precision.
  const auto longitude = static_cast<double>(static_cast<float>(picked[0]) * 0.00001f);
  const auto latitude = static_cast<double>(static_cast<float>(picked[1]) * 0.00001f);
  ShowPosition(latitude, longitude);
  g_custom = {longitude, latitude};
}

void CCustomPositionPage::Toggle() {
  if (IsGpsInputOn()) {
    SetGpsInputOn(false);
    ovnLdpRequest_t position;
    position.m_dLongitude = g_custom.longitude;
    position.m_dLatitude = g_custom.latitude;
    SendToProvider(LDP_SET_POSITION_ID, position);
    SendToProvider(LDP_GPS_INPUT_OFF_ID, ovnLdpRequest_t());
  } else {
    SetGpsInputOn(true);
    SendToProvider(LDP_GPS_INPUT_ON_ID, ovnLdpRequest_t());
  }
  ShowToggle();
}

int CCustomPositionPage::Message(const PegMessage& m) {
  switch (m.type) {
    case kPegMsgCurrent: TakeEntry(); break;
    case kPegMsgTimer:
      if (m.param != kEntryWatchTimer) break;
      // The kit tells a screen's control nothing when the entry screen
      // closes: with the screen on top and the entry gone, it is done.
      if (!EntryOpen())
        for (PegThing* t = this; t != nullptr; t = t->Parent())
          if (t->Parent() == Presentation() && Presentation()->First() == t) TakeEntry();
      return 0;
    case kPegMsgKeyDown:
      if (PegKit* kit = PegKit::Current(); kit != nullptr && m.param >= 606 && m.param <= 609) {
        PegThing* focused = kit->Presentation().CurrentThing();
        if (const uint16_t to = focused ? m_focusLinks.Target(focused->Id(), m.param) : 0) {
          PegThing* target = Find(to, true);
          if (target != nullptr && (target->Style() & kPegStyleEnabled) != 0) {
            kit->Presentation().SetCurrentThing(target);
            return 0;
          }
        }
      }
      break;
    case PegSignalType(kLatitudeField, kPegSigClicked): EditCoordinate(m_latitude, 1); return 0;
    case PegSignalType(kLongitudeField, kPegSigClicked): EditCoordinate(m_longitude, 2); return 0;
    case PegSignalType(kPickButton, kPegSigClicked): PickOnMap(); break;
    case PegSignalType(kToggleButton, kPegSigClicked): Toggle(); break;
    default: break;
  }
  return CBaseControl::Message(m);
}

void JoinCustomPositionPage() {
  ControlFactory::JoinClass(CCustomPositionPage::kClassId,
                            &settingspages::Make<CCustomPositionPage>);
}
