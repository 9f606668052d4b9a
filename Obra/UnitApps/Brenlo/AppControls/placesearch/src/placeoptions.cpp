// Place options screen.
#include "placesearch/placeoptions.h"

#include "appcontrols/brenloalarms.h"
#include "appcontrols/controlfactory.h"
#include "items/itemvalues.h"
#include "mapscreens/mapmodal.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navcommon/selection.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"
#include "placesearch/placepoint.h"
#include "placesearch/placeresultlist.h"
#include "ui/icontext.h"
#include "ui/placesearchclient.h"

namespace {

// Shows two buttons for the place chosen in the search client: one switches its proximity alarm,
// the other puts the place on the map. Initialize registers the texts, builds the children, reads
// name and position from the client and then calls Toggle to bring alarm and button in line.
// m_alert is the state the next Toggle will apply, not the one the button shows now. Taps and key
// controls both arrive in Message, where m_focused tells which button the select key acts on.
enum : WORD {
  kTextOptions = 792,
  kTextAlertOff = 434,
  kTextAlertOn = 435,
  kTextNotImplemented = 627,
  kTextArrival = 447,
};
constexpr WORD kAlertOffImage = 265, kAlertOnImage = 266;
constexpr uint16_t kErrorBox = 66, kBoxText = 302;
// The key controls' signals: up (102), select (103), down (105).
constexpr WORD kKeyUp = 102, kKeySelect = 103, kKeyDown = 105;

// Gives an empty string for a missing text, so callers can append the result to a u16string
// without a null check.
const WCHAR* Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? t : u"";
}

void RegisterTexts() {
  static const PegStringEntry kTexts[] = {
      {kTextOptions, u"Options"},     {kTextAlertOff, u"Alert is OFF"},
      {kTextAlertOn, u"Alert is ON"}, {kTextNotImplemented, u"Feature is not implemented"},
      {kTextArrival, u"ARRIVAL"},
  };
  // Only ids that are still missing are added, one entry at a time, so texts loaded earlier win
  // over these English ones.
  for (const PegStringEntry& e : kTexts)
    if (!PegHasString(e.id)) PegAddStringTable(&e, 1);
}

MadeControl MakeScreen(const ControlArgs& a) {
  return {new CPlaceOptionsScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// Hands out a reference to one program-wide flag; it starts at 0 and ShowOnMap sets it to 1.
int32_t& PlaceShownOnMapFlag() {
  static int32_t flag = 0;
  return flag;
}

CPlaceOptionsScreen::CPlaceOptionsScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                         const LayoutNode* node)
    : CTitledScreen(id, rect, map, node) {}

bool CPlaceOptionsScreen::CreateChildren() {
  // Without a layout node nothing is loaded and the buttons are built by hand below; a layout that
  // fails to load ends the setup.
  if (Node() && !LoadChildren()) return false;
  if (!Find(kAlert, true)) {
    // The two buttons 51 pixels apart from the screen's top-left corner.
    const WORD ids[2] = {kAlert, kShowOnMap};
    const WORD texts[2] = {kTextAlertOff, 0};
    for (int i = 0; i < 2; ++i) {
      // With the screen's top at 0 the buttons run from 40 to 73 and from 91 to 124.
      const auto top = static_cast<SHORT>(Rect().top + 40 + 51 * i);
      auto* t = new CIconText({static_cast<SHORT>(Rect().left + 26), top,
                               static_cast<SHORT>(Rect().left + 214), static_cast<SHORT>(top + 33)},
                              texts[i], ids[i], kPegStyleEnabled | kPegFrameThin | kPegTextLeft);
      t->SetSignals(static_cast<WORD>(t->SignalMask() | (1u << kPegSigClicked)));
      if (ids[i] == kShowOnMap) {
        // Without a layout the second button has no text of the tables.
        t->SetStyle(t->Style() | kPegStyleCopyText);
        t->DataSet(u"Show on Map");
      }
      Add(t, false);
    }
  }
  m_focused = Find(kAlert, true);
  return m_focused != nullptr;
}

bool CPlaceOptionsScreen::Initialize() {
  RegisterTexts();
  if (!CreateChildren()) return false;
  SetTitle(Text(kTextOptions));
  m_client = GetPlaceSearchClient(PlaceScreensRegistry(ObjectMap()));
  GetChosenPlace(m_client, &m_name, &m_longitude, &m_latitude);
  // The name's field holds 255 characters and its end.
  if (m_name.size() >= kNameChars) m_name.resize(kNameChars - 1);
  ovnAlarmEntry_t entry;
  m_alert = !m_name.empty() && CBrenloAlarms::Instance()->FindAlarm(m_name.c_str(), entry);
  // Toggle applies m_alert and then flips it. If an alarm was found, it is set again, the button
  // reads ON and m_alert becomes false, so the next press removes the alarm.
  Toggle();
  return true;
}

void CPlaceOptionsScreen::Toggle() {
  const int32_t lon = DegreesToE5(m_longitude), lat = DegreesToE5(m_latitude);
  auto* button = dynamic_cast<CIconText*>(Find(kAlert, true));
  CBrenloAlarms* alarms = CBrenloAlarms::Instance();
  if (m_alert) {
    // Its arrival alarm, and the warning as the user comes near it.
    alarms->AddPlaceProximityAlarm(m_name.c_str(), lon, lat, 1);
  } else {
    ovnAlarmEntry_t entry;
    // The glue names the arrival alarm after the place.
    if (!m_name.empty() && alarms->FindAlarm(m_name.c_str(), entry)) {
      // A place named Cafe has the alarms Cafe_ARRIVAL and Cafe, and both have to go. The suffix
      // comes from the text table, so the texts must be registered before this runs.
      alarms->RemoveAlarm((m_name + u"_" + Text(kTextArrival)).c_str());
      alarms->RemoveAlarm(m_name.c_str());
    }
  }
  if (button) {
    button->SetBitmap(2, m_alert ? kAlertOnImage : kAlertOffImage);
    button->SetStyle(button->Style() | kPegStyleCopyText);
    button->DataSet(Text(m_alert ? kTextAlertOn : kTextAlertOff));
    button->Invalidate();
  }
  m_alert = !m_alert;
}

void CPlaceOptionsScreen::ShowOnMap() {
  PlaceShownOnMapFlag() = 1;
  ovnCNamedObjectMap* map = PlaceScreensRegistry(ObjectMap());
  // Without a registry or a selection slot the place is not stored, but the map is still shown
  // below.
  if (CSelectedLocation* slot = map ? GetSelectedLocation(*map) : nullptr) {
    slot->SetLatitude(m_latitude);
    slot->SetLongitude(m_longitude);
    slot->SetName(m_name.c_str());
    slot->SetKind(kLocationNamedPoint);
  }
  // The place on the map until the user leaves it; the map then follows
  // the position again.
  const int32_t at[2] = {DegreesToE5(m_longitude), DegreesToE5(m_latitude)};
  ShowPositionOnMap(at);
}

int CPlaceOptionsScreen::Message(const PegMessage& m) {
  switch (m.type) {
    case PegSignalType(kKeyUp, kPegSigClicked):
    case PegSignalType(kKeyDown, kPegSigClicked): {
      PegThing* alert = Find(kAlert, true);
      // With two buttons, up and down do the same: the focus goes to the other one, or to the
      // alert if it was on neither.
      m_focused = m_focused == alert ? Find(kShowOnMap, true) : alert;
      break;
    }
    case PegSignalType(kKeySelect, kPegSigClicked):
      if (m_focused == Find(kAlert, true))
        Toggle();
      else
        ShowMessageBox(kErrorBox, kBoxText, Text(kTextNotImplemented));
      break;
    case PegSignalType(kAlert, kPegSigClicked):
      Toggle();
      // A tap also moves the key focus, so a following select key acts on the button just tapped.
      m_focused = Find(kAlert, true);
      break;
    case PegSignalType(kShowOnMap, kPegSigClicked): ShowOnMap(); break;
    default: break;
  }
  // No case returns early, so the base class sees the handled messages too.
  return CTitledScreen::Message(m);
}

void JoinPlaceOptionsScreen() {
  RegisterTexts();
  ControlFactory::JoinClass(CPlaceOptionsScreen::kClassId, &MakeScreen);
}
