// The altimeter/barometer screen and the calibration menu's gate.
#include "sensors/barometerscreen.h"

#include <cmath>
#include <cstdio>
#include <deque>

#include "appcontrols/controlfactory.h"
#include "brenlo/appsingletons.h"
#include "navcommon/position.h"
#include "navscreens/localinfo.h"
#include "navscreens/navmenus.h"
#include "ui/buttonlabels.h"
#include "navcommon/usersettings.h"
#include "peg/pegmessage.h"
#include "peg/pegstring.h"
#include "sensors/calibrationrun.h"
#include "sensors/calibrationscreens.h"
#include "sensors/factorycalibration.h"
#include "sensors/sensormanager.h"
#include "sensors/statisticsscreen.h"

namespace {

// Shows altitude and air pressure on a timer, and guards the calibration menu by closing it when
// the compass cannot be used. Messages 15 and 16 switch the pressure and temperature sensors and
// the timer on and off; each timer message leads to Refresh, which gathers position, unit setting
// and pressure, lets BarometerRefresh format them and sets the timer again. The two unit ids are
// shared by all refreshes and outlive a screen. RegisterSensorScreens must have run before the
// control factory can make these screens.
constexpr uint16_t kAltitudeValue = 2004, kAltitudeUnit = 2005;
constexpr uint16_t kPressureValue = 2008, kPressureUnit = 2009;
constexpr WORD kMsgCurrent = 15, kMsgNotCurrent = 16, kMsgTimer = 32, kMsgClose = 33;
constexpr DWORD kRefreshTicks = 20;
const char16_t* const kNone = u"- - - - -";

// Unit text ids, kept across refreshes and screens.
int32_t g_altitudeUnit = 737;
// Changes only while a position is valid, so until the first one the pressure is shown in inHg
// whatever the unit setting says.
int32_t g_pressureUnit = 673;

// A missing text and an empty one both fall back to the English words.
std::u16string Text(WORD id, const char16_t* english) {
  const WCHAR* t = PegLookupString(id);
  return t && *t ? std::u16string(t) : std::u16string(english);
}

// Widens byte by byte, which is enough for the digits, signs and blanks that snprintf writes here.
std::u16string Ascii(const char* s) {
  std::u16string out;
  for (; *s; ++s) out += static_cast<char16_t>(*s);
  return out;
}

bool VariantHasSensors() {
  const int32_t v = GetProductVariant();
  return v == 3 || v == 5;
}

bool ActiveBarometerOption() {
  return ProfileBarometerOption(CProfileSettings::Instance()->Active());
}

}  // namespace

// A null profile counts as option off, so callers may pass the active profile unchecked.
bool ProfileCompassOption(const ProfileRecord* profile) {
  return profile && VariantHasSensors() && profile->bytes[100] != 0;
}

bool ProfileBarometerOption(const ProfileRecord* profile) {
  return profile && VariantHasSensors() && profile->bytes[101] != 0;
}

void ResetBarometerUnits() {
  g_altitudeUnit = 737;
  g_pressureUnit = 673;
}

BarometerTexts BarometerRefresh(bool positionValid, double altitude, int32_t unitsType,
                                bool havePressure, double pressure) {
  BarometerTexts t{kNone, u"", kNone, u""};
  char buf[32];
  if (positionValid) {
    if (unitsType == kUnitsMetric) {
      g_altitudeUnit = 737;
      g_pressureUnit = 740;
    } else {
      g_altitudeUnit = 642;
      g_pressureUnit = 673;
    }
    // Truncation is towards zero: 100 m gives "328 ", and -0.5 m gives -1.64 and so "-1 ".
    if (g_altitudeUnit == 642) {
      std::snprintf(buf, sizeof buf, "%d ", static_cast<int>(std::trunc(altitude * 3.28)));
      t.altitudeUnit = u"Ft";
    } else {
      std::snprintf(buf, sizeof buf, "%d ", static_cast<int>(std::trunc(altitude)));
      t.altitudeUnit = Text(738, u"Meters");
    }
    t.altitude = Ascii(buf);
  }
  // A value of 200000 or more is shown as no reading; so is a NaN, since the comparison is then
  // false.
  if (havePressure && pressure < 200000) {
    // The id may stem from an earlier refresh, as this one may have had no valid position. 101325
    // Pa gives 29.89 and so "29.9 " in inHg, or 759.94 and so "759 " in mm Hg.
    if (g_pressureUnit == 673) {
      std::snprintf(buf, sizeof buf, "%.1f ", pressure * 0.000295);
      t.pressureUnit = Text(673, u"inHg");
    } else {
      std::snprintf(buf, sizeof buf, "%d ", static_cast<int>(std::trunc(pressure * 0.0075)));
      t.pressureUnit = Text(740, u"mm Hg");
    }
    t.pressure = Ascii(buf);
  }
  return t;
}

CBarometerScreen::CBarometerScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  if (ActiveBarometerOption()) SensorsResume();
}

CBarometerScreen::~CBarometerScreen() {
  // With the option off neither the timer nor the sensors are touched here.
  if (ActiveBarometerOption()) {
    if (m_timerRunning) KillTimer(kTimer);
    m_timerRunning = false;
    SetBarometer(false);
  }
}

bool CBarometerScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  // Focusable, so that a tap makes the screen current (its refresh and
  // the barometer follow messages 15 and 16).
  EnableControl(this);
  return true;
}

void CBarometerScreen::Draw() {
  if (!m_focusTaken && IsVisible()) {
    // Set before the focus is asked for, so that a draw caused by the request does not ask again.
    // An invisible screen leaves the flag alone and tries at a later draw.
    m_focusTaken = true;
    if (PegPresentationManager* pm = Presentation())
      if (!(Status() & kPegStatCurrent)) pm->SetCurrentThing(this);
  }
  CBaseControl::Draw();
}

// Pressure and temperature are switched together; without a sensor manager nothing happens.
void CBarometerScreen::SetBarometer(bool on) {
  if (CSensorManager* m = SensorManager()) {
    m->Model(kSensorPressure)->m_enabled = on;
    m->Model(kSensorTemperature)->m_enabled = on;
  }
}

void CBarometerScreen::SetText(uint16_t id, const std::u16string& text) {
  SetChildText(this, id, text);
}

void CBarometerScreen::Refresh() {
  // The timer is stopped first and set again as the last step, so the 20 ticks count from the end
  // of a refresh and a slow one cannot pile up timer messages.
  KillTimer(kTimer);
  ovnPositionData_t fix;
  // Both tests are needed: the call must succeed and the position must have a fix.
  const bool valid = GetCachedPosition(&fix) == 0 && fix.m_nFixState != OVN_FIX_STATE_NONE;
  CUnitSettings* units = CUnitSettings::Instance();
  bool havePressure = false;
  double pressure = 0;
  CSensorManager* m = SensorManager();
  if (m && ActiveBarometerOption()) {
    m->Update(kSensorPressure, nullptr);
    // Update runs before the lock is taken; the lock covers just the reading of the value.
    m->Lock();
    pressure = m->Model(kSensorPressure)->GetValue(0);
    m->Unlock();
    havePressure = true;
  }
  const BarometerTexts t =
      BarometerRefresh(valid, fix.m_dAltitude, units->unitsType, havePressure, pressure);
  SetText(kAltitudeValue, t.altitude);
  SetText(kAltitudeUnit, t.altitudeUnit);
  SetText(kPressureValue, t.pressure);
  SetText(kPressureUnit, t.pressureUnit);
  SetTimer(kTimer, kRefreshTicks, 0);
}

// Each message also goes on to the base class, whatever was done with it here.
int CBarometerScreen::Message(const PegMessage& msg) {
  switch (msg.type) {
    case kMsgCurrent:
      SetBarometer(true);
      // The flag keeps a repeated message 15 from starting the timer's count afresh.
      if (!m_timerRunning) {
        SetTimer(kTimer, kRefreshTicks, 0);
        m_timerRunning = true;
      }
      break;
    case kMsgNotCurrent:
      if (m_timerRunning) KillTimer(kTimer);
      m_timerRunning = false;
      SetBarometer(false);
      break;
    case kMsgTimer:
      // An invisible screen skips the refresh, and with it the setting of the next timer.
      if (msg.param == static_cast<SHORT>(kTimer) && IsVisible()) Refresh();
      break;
    case kMsgClose:
      if (msg.param == 3) {
        if (m_timerRunning) KillTimer(kTimer);
        m_timerRunning = false;
      }
      break;
    default: break;
  }
  return CBaseControl::Message(msg);
}

bool SensorGateAllows() {
  return SensorManager() && SensorsCalibrationLoaded() &&
         ProfileCompassOption(CProfileSettings::Instance()->Active());
}

// A closed gate still returns true: the screen is built normally and the posted close message
// takes it away afterwards, not in the middle of its own construction.
bool CSensorGateScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  // A tap on a row's caption chooses the row.
  for (WORD row : {WORD{3}, WORD{4}})
    if (PegThing* item = Find(row, true)) LetLabelsPassTaps(item);
  if (SensorGateAllows()) return true;
  if (PegMessageQueue* q = MessageQueue()) q->Post(PegMessage(kMsgClose, nullptr, 3));
  return true;
}

int CSensorGateScreen::Message(const PegMessage& m) {
  // Rows 3 and 4 open other screens, so their clicks are handed on instead of being handled by the
  // base class.
  if (m.type == PegSignalType(3, kPegSigClicked) || m.type == PegSignalType(4, kPegSigClicked))
    return PassToScreen(this, m);
  return CBaseControl::Message(m);
}

namespace {

MadeControl MakeBarometer(const ControlArgs& a) {
  return {new CBarometerScreen(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}
MadeControl MakeGate(const ControlArgs& a) {
  return {new CSensorGateScreen(a.id, a.rect, 0, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

void AddCalibrationMenuScreen(LayoutTables* tables) {
  if (!tables) return;
  static const PegStringEntry kTexts[] = {
      {479, u"Calibrate"}, {960, u"User Calibration"}, {886, u"Set true north direction"}};
  PegAddStringTable(kTexts, 3);
  // Static, because the layouts are given its address and stay alive after this function returns.
  static MenuStyle style;
  MenuStyle::SetDefaults(&style);
  // The records live as long as the tables that point at them.
  static std::deque<MenuLayout> layouts;
  // A deque does not move its elements when it grows at the end, so layouts added by earlier calls
  // stay where their tables expect them. A vector would break that.
  MenuLayout& l = layouts.emplace_back(tables, 27, 81, 186, 135, &style);
  l.AddTitle("Calibration", 1, 1001, 479, 0x1C1);
  l.AddItem("User Calibration", 3, 1003, 960, 0x1A1);
  l.AddItem("True North", 4, 1004, 886, 0x1A1);
  l.AddSeparator(2);
  l.AddAsScreen(18, CSensorGateScreen::kClassId);
}

// Also registers the four calibration and statistics screens, so one call is enough for the whole
// group.
void RegisterSensorScreens() {
  // The texts of screen 10's layout, where no language library gave them.
  static const PegStringEntry kTexts[] = {{440, u"Altimeter/Barometer"},
                                          {439, u"ALTIMETER"},
                                          {462, u"BAROMETER"},
                                          {738, u"Meters"},
                                          {673, u"inHg"},
                                          {740, u"mm Hg"}};
  PegAddStringTable(kTexts, 6);
  ControlFactory::JoinClass(CBarometerScreen::kClassId, &MakeBarometer);
  ControlFactory::JoinClass(CSensorGateScreen::kClassId, &MakeGate);
  RegisterCalibrationScreens();
  RegisterCalibrationRunScreen();
  RegisterFactoryCalibrationScreen();
  RegisterStatisticsScreen();
}
