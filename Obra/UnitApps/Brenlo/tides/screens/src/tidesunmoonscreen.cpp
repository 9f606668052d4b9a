// The tide, sun and moon screen: the engine date's station, sun and moon
// rise and set at the current position, and the day's tides in feet.
#include <cstdio>

#include "appcontrols/controlfactory.h"
#include "coords/sunmoon.h"
#include "navcommon/position.h"
#include "peg/pegmessage.h"
#include "peg/pegstring.h"
#include "screenhelpers.h"
#include "tidescreens/tidescreens.h"
#include "ui/listcontrol.h"

namespace {

constexpr uint16_t kName = 5, kDate = 4, kList = 7;
constexpr WORD kSigClose = 0x8084, kMsgClose = 33;
constexpr double kRadians = 0.017453292519943295;

}  // namespace

CTideSunMoonScreen::CTideSunMoonScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                       const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

// Fill runs once, from here. It adds rows without emptying the list, so a second call would show
// them twice.
bool CTideSunMoonScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  Fill();
  return true;
}

void CTideSunMoonScreen::Fill() {
  const char* name = GetEngineStationName();
  // Station, date and tides are those the engine holds from the last tide day computed, so one
  // must come before this screen. Without a station name all the fields stay as the layout has
  // them.
  if (name == nullptr || *name == 0) return;
  SetPromptText(this, kName, WidenName(name));
  TideEventView tides[5] = {};
  GetTideDayEvents(tides);
  SYSTEMTIME date{};
  GetEngineDate(&date);
  PositionTriple here{};
  FILETIME now{};
  GetCurrentPosition(&here, &now);
  // Mode 0 and zone hours 0: the times in the longitude's nominal zone.
  ovnRiseSetTimes times{};
  const int32_t mode = 0;
  const ovnCalendarDate_t day{static_cast<int16_t>(date.wYear), static_cast<uint8_t>(date.wMonth),
                              static_cast<uint8_t>(date.wDay)};
  // The position is in degrees and the calculation takes radians. The same point is passed for
  // both pairs of coordinates.
  ovnCalcRiseSetTimes(&times, nullptr, here.longitude * kRadians, here.latitude * kRadians,
                      here.longitude * kRadians, here.latitude * kRadians, day, 0, &mode, 0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", date.wMonth, date.wDay, date.wYear % 100);
  SetPromptText(this, kDate, WidenName(buf));
  auto* list = dynamic_cast<CListControl*>(Find(kList, true));
  if (list == nullptr) return;
  // Sun rows use colour 178 and moon rows 177. The times are fractions of a day, which RiseSetRow
  // turns into hours and minutes.
  const struct {
    double fraction;
    WORD label;
    WORD colour;
  } rows[4] = {{times.sunrise, 910, 178},
               {times.moonrise, 744, 177},
               {times.sunset, 911, 178},
               {times.moonset, 745, 177}};
  for (const auto& r : rows) {
    const WCHAR* label = PegLookupString(r.label);
    const std::u16string row = tidetext::RiseSetRow(r.fraction, label ? label : u"");
    list->AddRow(row.c_str(), row.c_str(), 0xd0000081, false, r.colour, 58, 0, 0);
  }
  for (int i = 0; i < 5; ++i) {
    // Kind 1 is a high and 0 a low; an unused slot has -1 and gets no row. The colour below goes
    // by slot number, so a skipped slot still counts in the alternation.
    if (tides[i].kind != 0 && tides[i].kind != 1) continue;
    const std::u16string row = tidetext::TideRow(tides[i]);
    list->AddRow(row.c_str(), row.c_str(), 0xd0000081, false, i % 2 == 0 ? 177 : 178, 58, 0, 0);
  }
}

int CTideSunMoonScreen::Message(const PegMessage& m) {
  // The close request is queued rather than carried out here, so the base class can still handle
  // this message on a live screen.
  if (m.type == kSigClose)
    if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgClose, nullptr, 3));
  return CBaseControl::Message(m);
}

namespace {

// Builds the screen and pairs it with the function that initialises it later; nothing is loaded in
// the constructor. One instance of this template serves each screen class.
template <typename T>
MadeControl Make(const ControlArgs& a) {
  return {new T(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// Must run before a layout with these screens is built, because the factory finds the classes by
// the ids joined here.
void JoinTideScreens() {
  RegisterTideTexts();
  ControlFactory::JoinClass(CTideStationScreen::kClassId, &Make<CTideStationScreen>);
  ControlFactory::JoinClass(CCurrentTableScreen::kClassId, &Make<CCurrentTableScreen>);
  ControlFactory::JoinClass(CTideSunMoonScreen::kClassId, &Make<CTideSunMoonScreen>);
}
