// Alarm conditions and the alarm list.
#include "alarms/ovnalarm.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "coords/sunmoon.h"
#include "track/ovntrackmath.h"

namespace {
// Turns position fixes and typed events into alarms that are raised when a condition changes, not
// for as long as it holds. A concrete alarm reduces its input to 0 or 1; BeginTest first drops the
// last raise, then Transition compares the answer with the previous one under the alarm's mode.
// Positions are held as whole 1e-5 degrees, longitude in x and latitude in y. The list owns its
// alarms, numbers them, hands each fix or event to all of them and walks them with one stored
// cursor. It takes no lock, so its callers must not use it from two threads at once.
constexpr double kDegToRad = 0.017453292519943295;
}  // namespace

// Degrees to whole 1e-5 degrees, rounded to nearest: 5.12345678 becomes 512345.678,
// floor(512346.178) is 512346. The 0.1 added away from zero keeps the cast, which cuts toward
// zero, from losing a unit if the double lies a hair below the whole number.
int32_t ovnAlarmRound(double degrees) {
  double v = std::floor(degrees * 100000.0 + 0.5);
  v += degrees >= 0.0 ? 0.1 : -0.1;
  return static_cast<int32_t>(v);
}

kxPosition_t ovnAlarmFixPosition(const ovnPVTData_t& pvt) {
  return kxPosition_t(ovnAlarmRound(pvt.m_Position.m_dLongitude),
                      ovnAlarmRound(pvt.m_Position.m_dLatitude));
}

// Distance in metres between two positions in 1e-5 degree units; the bearing is not wanted, hence
// the null. One unit is 1.1112 m, so a length of 1000 gives 1111.
uint32_t ovnAlarmMetres(const kxPosition_t& a, const kxPosition_t& b) {
  uint32_t length = 0;
  ovnIntDistanceBearing(b.x - a.x, a.y - b.y, 4096, &length, nullptr);
  // The limit keeps the 32-bit product from wrapping: 38650 * 111120 is 4294788000, just under
  // 2^32. Longer lengths use the coarser factor 1.11, whose product has far more room.
  if (length < 38651u) return length * 111120u / 100000u;
  return length * 111u / 100u;
}

// ---- base -------------------------------------------------------------------

uint8_t ovnCAlarm::BeginTest() {
  // A disabled alarm stops here with its state untouched. For an enabled one the raise of the
  // previous test is dropped, so m_bRaised speaks for the latest test only.
  if (m_bEnabled == 0) return 0;
  m_bRaised = 0;
  return 1;
}

// Returns 1 only on a change of value that the mode asks for: 1 on 0 to 1, 2 on 1 to 0, 3 on both;
// other modes never raise. In mode 1 the values 0, 1, 1, 0, 1 return 0, 1, 0, 0, 1. Call it after
// BeginTest, which has cleared m_bRaised.
uint8_t ovnCAlarm::Transition(uint8_t value) {
  if (m_bPrimed != 0 && value == m_bPrevious) return 0;
  m_bCurrent = value;
  // The first value is only a baseline. An alarm created while its condition already holds
  // therefore stays quiet until the condition ends and comes back.
  if (m_bPrimed == 0) {
    m_bPrevious = value;
    m_bPrimed = 1;
    return 0;
  }
  switch (m_nMode) {
    case 1:
      if (m_bPrevious == 0) m_bRaised = 1;
      break;
    case 2:
      if (m_bPrevious != 0) m_bRaised = 1;
      break;
    case 3: m_bRaised = 1; break;
    default: break;
  }
  // Stored for changes the mode ignores too; without it a mode 1 alarm would miss the fall to 0
  // and could not raise again.
  m_bPrevious = value;
  return m_bRaised;
}

// Disabling also withdraws a pending raise. The baseline stays, so a change that took place while
// the alarm was disabled counts at the first test after enabling.
void ovnCAlarm::SetEnabled(uint8_t enabled) {
  if (enabled == m_bEnabled) return;
  m_bEnabled = enabled;
  if (enabled == 0) m_bRaised = 0;
}

// Clone supplies the concrete type with its parameters, and the base fields are filled in here,
// over any text a constructor built. The caller owns the result; null means Clone failed. The
// alarm ID is copied as well, so a duplicate of a listed alarm is refused by ovnCAlarmList::Add.
ovnCAlarm* ovnCAlarm::Duplicate() const {
  ovnCAlarm* copy = Clone();
  if (copy == nullptr) return nullptr;
  copy->m_nMode = m_nMode;
  copy->m_bEnabled = m_bEnabled;
  copy->m_Name = m_Name;
  copy->m_Text = m_Text;
  copy->m_nAlarmID = m_nAlarmID;
  copy->ResetState();
  return copy;
}

// Formats into 512 bytes, so longer text is cut at 511 characters. Each byte becomes one UTF-16
// unit; the step through uint8_t stops sign extension, which would turn 0xE9 into 0xFFE9.
void ovnCAlarm::SetTextF(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_Text.clear();
  for (const char* c = text; *c != 0; ++c)
    m_Text += static_cast<char16_t>(static_cast<uint8_t>(*c));
}

// ---- distance and arrival -------------------------------------------------------

ovnCDistanceAlarm::ovnCDistanceAlarm(kxPosition_t position, int32_t threshold, int32_t mode)
    : ovnCAlarm(OVN_ALARM_DISTANCE, mode), m_Position(position), m_nThreshold(threshold) {}

uint8_t ovnCDistanceAlarm::TestAt(const kxPosition_t& p) {
  if (BeginTest() == 0) return 0;
  const int32_t metres = static_cast<int32_t>(ovnAlarmMetres(p, m_Position));
  // Strictly less: at exactly the threshold distance the position counts as outside.
  return Transition(metres < m_nThreshold ? 1 : 0);
}

uint8_t ovnCDistanceAlarm::OnPVT(const ovnPVTData_t& pvt) {
  return TestAt(ovnAlarmFixPosition(pvt));
}

uint8_t ovnCDistanceAlarm::OnEvent(const ovnAlarmEvent_t& e) {
  // The kind is tested before BeginTest, so an event meant for other alarms does not wipe a raise
  // that is still to be collected.
  if (e.m_nKind != OVN_ALARM_EVENT_POSITION) return 0;
  return TestAt(kxPosition_t(ovnAlarmRound(e.m_dLongitude), ovnAlarmRound(e.m_dLatitude)));
}

void ovnCDistanceAlarm::UpdateText() {
  const double lon = m_Position.x * 1e-5, lat = m_Position.y * 1e-5;
  switch (m_nMode) {
    case 1:
      SetTextF("Distance to location (%.5f %.5f) is less then %d meters", lon, lat, m_nThreshold);
      break;
    case 2:
      SetTextF("Distance to location (%.5f %.5f) is more then %d meters", lon, lat, m_nThreshold);
      break;
    case 3:
      SetTextF("Distance to location (%.5f %.5f) is more/less then %d meters", lon, lat,
               m_nThreshold);
      break;
    default: m_Text.clear(); break;
  }
}

ovnCAlarm* ovnCDistanceAlarm::Clone() const {
  return new (std::nothrow) ovnCDistanceAlarm(m_Position, m_nThreshold, m_nMode);
}

// Takes over the parameters only; mode, name, text and ID stay as they are. The type check is what
// makes the static_cast valid, and a mismatch returns -1 with nothing changed.
int32_t ovnCDistanceAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  const auto& o = static_cast<const ovnCDistanceAlarm&>(other);
  m_Position = o.m_Position;
  m_nThreshold = o.m_nThreshold;
  return 0;
}

ovnCArrivalAlarm::ovnCArrivalAlarm(kxPosition_t position, int32_t threshold, int32_t leadTime)
    : ovnCDistanceAlarm(position, threshold, 1), m_nLeadTime(leadTime) {
  // The base constructor has just set the distance type. CopyFrom compares this field, so without
  // the change a plain distance alarm would pass for an arrival alarm and be cast to the wrong
  // class.
  m_nType = OVN_ALARM_ARRIVAL;
}

uint8_t ovnCArrivalAlarm::OnDetailedPVT(const ovnDetailedPVTData_t& d) {
  if (BeginTest() == 0) return 0;
  const float metres = static_cast<float>(ovnAlarmMetres(ovnAlarmFixPosition(d.m_PVT), m_Position));
  // The limit grows with speed, so the alarm comes earlier when driving fast: lead time 30, speed
  // 20 and threshold 100 give 30 * 20 + 100 = 700, while at standstill the threshold alone counts.
  const float limit =
      static_cast<float>(m_nLeadTime) * d.m_PVT.m_fSpeed + static_cast<float>(m_nThreshold);
  return Transition(metres < limit ? 1 : 0);
}

void ovnCArrivalAlarm::UpdateText() {
  if (m_nMode != 1) {
    m_Text.clear();
    return;
  }
  SetTextF("Distance to destination (%.5f %.5f) is less then %d meters", m_Position.x * 1e-5,
           m_Position.y * 1e-5, m_nThreshold);
}

ovnCAlarm* ovnCArrivalAlarm::Clone() const {
  return new (std::nothrow) ovnCArrivalAlarm(m_Position, m_nThreshold, m_nLeadTime);
}

int32_t ovnCArrivalAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  const auto& o = static_cast<const ovnCArrivalAlarm&>(other);
  m_Position = o.m_Position;
  m_nThreshold = o.m_nThreshold;
  m_nLeadTime = o.m_nLeadTime;
  return 0;
}

// ---- area ---------------------------------------------------------------------------

ovnCAreaAlarm::ovnCAreaAlarm(int32_t west, int32_t north, int32_t east, int32_t south, int32_t mode)
    : ovnCAlarm(OVN_ALARM_AREA, mode),
      m_nWest(west),
      m_nNorth(north),
      m_nEast(east),
      m_nSouth(south) {
  // In a constructor the call resolves to this class's own UpdateText, and it needs the four
  // borders and the mode set before it.
  UpdateText();
}

uint8_t ovnCAreaAlarm::TestAt(const kxPosition_t& p) {
  if (BeginTest() == 0) return 0;
  // All four borders belong to the area. It needs west <= east and south <= north; with either
  // pair swapped no position is inside.
  const bool inside = m_nWest <= p.x && p.x <= m_nEast && m_nSouth <= p.y && p.y <= m_nNorth;
  return Transition(inside ? 1 : 0);
}

uint8_t ovnCAreaAlarm::OnPVT(const ovnPVTData_t& pvt) { return TestAt(ovnAlarmFixPosition(pvt)); }

uint8_t ovnCAreaAlarm::OnEvent(const ovnAlarmEvent_t& e) {
  if (e.m_nKind != OVN_ALARM_EVENT_POSITION) return 0;
  return TestAt(kxPosition_t(ovnAlarmRound(e.m_dLongitude), ovnAlarmRound(e.m_dLatitude)));
}

void ovnCAreaAlarm::UpdateText() {
  const double w = m_nWest * 1e-5, n = m_nNorth * 1e-5, e = m_nEast * 1e-5, s = m_nSouth * 1e-5;
  switch (m_nMode) {
    case 1: SetTextF("Drive into area (%.5f %.5f %.5f %.5f )", w, n, e, s); break;
    case 2: SetTextF("Drive out area (%.5f %.5f %.5f %.5f )", w, n, e, s); break;
    case 3: SetTextF("Drive out/out area (%.5f %.5f %.5f %.5f )", w, n, e, s); break;
    default: m_Text.clear(); break;
  }
}

ovnCAlarm* ovnCAreaAlarm::Clone() const {
  return new (std::nothrow) ovnCAreaAlarm(m_nWest, m_nNorth, m_nEast, m_nSouth, m_nMode);
}

int32_t ovnCAreaAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  const auto& o = static_cast<const ovnCAreaAlarm&>(other);
  m_nWest = o.m_nWest;
  m_nNorth = o.m_nNorth;
  m_nEast = o.m_nEast;
  m_nSouth = o.m_nSouth;
  return 0;
}

// ---- speed, off-course, fix ---------------------------------------------------------------

ovnCSpeedAlarm::ovnCSpeedAlarm(int32_t threshold, int32_t mode)
    : ovnCAlarm(OVN_ALARM_SPEED, mode), m_nThreshold(threshold) {
  UpdateText();
}

// A speed equal to the threshold does not count as exceeding it. The fix is compared as float, an
// event by its whole-number value.
uint8_t ovnCSpeedAlarm::OnPVT(const ovnPVTData_t& pvt) {
  if (BeginTest() == 0) return 0;
  return Transition(pvt.m_fSpeed > static_cast<float>(m_nThreshold) ? 1 : 0);
}

uint8_t ovnCSpeedAlarm::OnEvent(const ovnAlarmEvent_t& e) {
  // The order of the two tests matters: for another kind BeginTest is not reached and the raised
  // flag survives.
  if (e.m_nKind != OVN_ALARM_EVENT_SPEED || BeginTest() == 0) return 0;
  return Transition(e.m_nValue > m_nThreshold ? 1 : 0);
}

void ovnCSpeedAlarm::UpdateText() {
  if (m_nMode == 1)
    SetTextF("Vehicle speed exceeds %d mph", m_nThreshold);
  else
    m_Text.clear();
}

ovnCAlarm* ovnCSpeedAlarm::Clone() const {
  return new (std::nothrow) ovnCSpeedAlarm(m_nThreshold, m_nMode);
}

int32_t ovnCSpeedAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  m_nThreshold = static_cast<const ovnCSpeedAlarm&>(other).m_nThreshold;
  return 0;
}

ovnCOffCourseAlarm::ovnCOffCourseAlarm(int32_t threshold, int32_t mode)
    : ovnCAlarm(OVN_ALARM_OFFCOURSE, mode), m_nThreshold(threshold) {}

// Driven by off-road events alone; the value has to be above the threshold, so with 300 a value of
// 300 is still on course and 301 is not.
uint8_t ovnCOffCourseAlarm::OnEvent(const ovnAlarmEvent_t& e) {
  if (e.m_nKind != OVN_ALARM_EVENT_OFFROAD || BeginTest() == 0) return 0;
  return Transition(e.m_nValue > m_nThreshold ? 1 : 0);
}

ovnCAlarm* ovnCOffCourseAlarm::Clone() const {
  return new (std::nothrow) ovnCOffCourseAlarm(m_nThreshold, m_nMode);
}

int32_t ovnCOffCourseAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  m_nThreshold = static_cast<const ovnCOffCourseAlarm&>(other).m_nThreshold;
  return 0;
}

ovnCFixAlarm::ovnCFixAlarm(int32_t threshold, int32_t mode)
    : ovnCAlarm(OVN_ALARM_FIX, mode), m_nThreshold(threshold) {}

// The fix state is compared as a number, so mode 1 raises when it climbs above the threshold and
// mode 2 when it drops back to it or below.
uint8_t ovnCFixAlarm::OnPVT(const ovnPVTData_t& pvt) {
  if (BeginTest() == 0) return 0;
  return Transition(pvt.m_Position.m_nFixState > m_nThreshold ? 1 : 0);
}

uint8_t ovnCFixAlarm::OnEvent(const ovnAlarmEvent_t& e) {
  if (e.m_nKind != OVN_ALARM_EVENT_FIX || BeginTest() == 0) return 0;
  return Transition(e.m_nValue > m_nThreshold ? 1 : 0);
}

ovnCAlarm* ovnCFixAlarm::Clone() const {
  return new (std::nothrow) ovnCFixAlarm(m_nThreshold, m_nMode);
}

int32_t ovnCFixAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  m_nThreshold = static_cast<const ovnCFixAlarm&>(other).m_nThreshold;
  return 0;
}

// ---- time of day ----------------------------------------------------------------------------

ovnCTimeAlarm::ovnCTimeAlarm(uint8_t hour, uint8_t minute, int32_t mode)
    : ovnCAlarm(OVN_ALARM_TIME, mode), m_nHour(hour), m_nMinute(minute) {}

uint8_t ovnCTimeAlarm::OnPVT(const ovnPVTData_t& pvt) {
  // A fix with year 0 is not tested, so its hour and minute cannot match by accident or become the
  // baseline.
  if (pvt.m_Time.m_nYear == 0 || BeginTest() == 0) return 0;
  // True for the whole matching minute, and Transition reduces that to one raise. For 07:30 in
  // mode 1, fixes at 07:29:59, 07:30:00 and 07:30:01 raise on the second only.
  return Transition(pvt.m_Time.m_nHour == m_nHour && pvt.m_Time.m_nMinute == m_nMinute ? 1 : 0);
}

ovnCAlarm* ovnCTimeAlarm::Clone() const {
  return new (std::nothrow) ovnCTimeAlarm(m_nHour, m_nMinute, m_nMode);
}

int32_t ovnCTimeAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  m_nHour = static_cast<const ovnCTimeAlarm&>(other).m_nHour;
  m_nMinute = static_cast<const ovnCTimeAlarm&>(other).m_nMinute;
  return 0;
}

// ---- rise and set ----------------------------------------------------------------------------

ovnCRiseSetAlarm::ovnCRiseSetAlarm(int32_t variant, int32_t mode)
    : ovnCAlarm(OVN_ALARM_RISESET, mode), m_nVariant(variant) {}

// Hour of the day, in UTC, of the chosen event at the fix's position and date, moved by the
// offset. Returns -1.0 for a variant outside the four, which would also index past the array
// below.
double ovnCRiseSetAlarm::EventHours(const ovnPVTData_t& pvt) const {
  if (m_nVariant < OVN_RISESET_SUNRISE || m_nVariant > OVN_RISESET_MOONSET) return -1.0;
  const ovnGPSTime_t& t = pvt.m_Time;
  const ovnCalendarDate_t date{static_cast<int16_t>(t.m_nYear), t.m_nMonth, t.m_nDay};
  // Radians in; zone longitude, DST and zone hours 0 keep the times in UTC,
  // the fix's own time base.
  ovnRiseSetTimes times{};
  const int32_t seekMode = kSeekUniversalDay;
  ovnCalcRiseSetTimes(&times, nullptr, pvt.m_Position.m_dLongitude * kDegToRad,
                      pvt.m_Position.m_dLatitude * kDegToRad, 0.0, 0.0, date, 0, &seekMode, 0);
  const double fractions[4] = {times.sunrise, times.sunset, times.moonrise, times.moonset};
  double hours = fractions[m_nVariant] * 24.0;
  // The offset is in seconds and its sign is ignored; the mode gives the direction. A sunrise at
  // fraction 0.25 is 6.0 h, and an offset of 1800 makes it 5.5 in mode 1 and 6.5 in mode 2.
  const double shift = std::fabs(static_cast<double>(m_nOffset)) / 3600.0;
  if (m_nMode == 1) hours -= shift;
  if (m_nMode == 2) hours += shift;
  return hours;
}

uint8_t ovnCRiseSetAlarm::OnPVT(const ovnPVTData_t& pvt) {
  if (BeginTest() == 0) return 0;
  const double event = EventHours(pvt);
  const ovnGPSTime_t& t = pvt.m_Time;
  const double now = t.m_nHour + t.m_nMinute / 60.0 + t.m_nSecond / 3600.0;
  if (!(now > 0.0)) return 0;
  // EventHours answers -1.0 for such a variant, which the subtraction below would take for a real
  // hour.
  if (m_nVariant < OVN_RISESET_SUNRISE || m_nVariant > OVN_RISESET_MOONSET) return 0;
  const double k = std::trunc(event - now);
  return Transition(std::fabs(k) < m_nWindow / 60.0 + 0.001 ? 1 : 0);
}

ovnCAlarm* ovnCRiseSetAlarm::Clone() const {
  auto* copy = new (std::nothrow) ovnCRiseSetAlarm(m_nVariant, m_nMode);
  // The constructor takes only variant and mode; offset, window and coordinates come over here.
  if (copy != nullptr) copy->CopyFrom(*this);
  return copy;
}

int32_t ovnCRiseSetAlarm::CopyFrom(const ovnCAlarm& other) {
  if (other.GetType() != m_nType) return -1;
  const auto& o = static_cast<const ovnCRiseSetAlarm&>(other);
  m_dLongitude = o.m_dLongitude;
  m_dLatitude = o.m_dLatitude;
  m_nOffset = o.m_nOffset;
  m_nVariant = o.m_nVariant;
  m_nWindow = o.m_nWindow;
  return 0;
}

// ---- factory -----------------------------------------------------------------------------------

ovnCAlarm* ovnCAlarmFactory(uint32_t type) {
  switch (type) {
    case OVN_ALARM_DISTANCE:
      return new (std::nothrow) ovnCDistanceAlarm(kxPosition_t(0, 0), 182, 1);
    case OVN_ALARM_AREA: return new (std::nothrow) ovnCAreaAlarm(0, 0, 0, 0, 1);
    case OVN_ALARM_SPEED: return new (std::nothrow) ovnCSpeedAlarm(136, 1);
    case OVN_ALARM_OFFCOURSE: return new (std::nothrow) ovnCOffCourseAlarm(300, 1);
    default: return nullptr;
  }
}

// ---- list
// ----------------------------------------------------------------------------------------

int32_t ovnCAlarmList::Add(ovnCAlarm* alarm, uint32_t* id) {
  if (alarm == nullptr || alarm->GetAlarmID() != 0) return -1;
  const uint32_t next = m_nLastID + 1;
  m_Alarms[next].reset(alarm);
  m_nLastID = next;
  alarm->SetAlarmID(next);
  if (id != nullptr) *id = next;
  return 0;
}

// The list keeps ownership; the pointer is good until the alarm is removed.
ovnCAlarm* ovnCAlarmList::Find(uint32_t id) const {
  auto it = m_Alarms.find(id);
  return it == m_Alarms.end() ? nullptr : it->second.get();
}

int32_t ovnCAlarmList::Remove(uint32_t id) {
  auto it = m_Alarms.find(id);
  if (it == m_Alarms.end()) return -1;
  // Erasing would leave the cursor on a dead element. A walk standing on this alarm ends, since
  // Next then returns null; a cursor on another alarm stays valid.
  if (m_Cursor == it) m_Cursor = m_Alarms.end();
  m_Alarms.erase(it);
  return 0;
}

// There is no early exit on the first raise: each alarm has to see the fix, or its previous value
// would go stale and the next change be misjudged.
uint8_t ovnCAlarmList::OnPVTAll(const ovnPVTData_t& pvt) {
  uint8_t any = 0;
  for (auto& [id, alarm] : m_Alarms)
    if (alarm->OnPVT(pvt) != 0) any = 1;
  return any;
}

uint8_t ovnCAlarmList::OnEventAll(const ovnAlarmEvent_t& event) {
  uint8_t any = 0;
  for (auto& [id, alarm] : m_Alarms)
    if (alarm->OnEvent(event) != 0) any = 1;
  return any;
}

void ovnCAlarmList::ResetStates() {
  for (auto& [id, alarm] : m_Alarms) alarm->ResetState();
}

// A type filter of 0 lets all types through; any other value must match exactly, so a range of
// types cannot be asked for. State 1 is enabled and raised, 2 enabled and quiet, 3 disabled.
bool ovnCAlarmList::Passes(const ovnCAlarm& a) const {
  if (m_nTypeFilter != 0 && a.GetType() != m_nTypeFilter) return false;
  switch (m_nStateFilter) {
    case 1: return a.IsEnabled() != 0 && a.IsRaised() != 0;
    case 2: return a.IsEnabled() != 0 && a.IsRaised() == 0;
    case 3: return a.IsEnabled() == 0;
    default: return true;
  }
}

// Moves on to the first alarm that passes, starting with the one under the cursor, and leaves the
// cursor there so that Next can step past it.
ovnCAlarm* ovnCAlarmList::FromCursor() {
  while (m_Cursor != m_Alarms.end() && !Passes(*m_Cursor->second)) ++m_Cursor;
  return m_Cursor == m_Alarms.end() ? nullptr : m_Cursor->second.get();
}

// Starts a walk and stores its filters for Next. There is one cursor per list, so a second First
// inside a walk takes over the outer one.
ovnCAlarm* ovnCAlarmList::First(int32_t stateFilter, uint32_t typeFilter) {
  m_nStateFilter = stateFilter;
  m_nTypeFilter = typeFilter;
  m_Cursor = m_Alarms.begin();
  return FromCursor();
}

ovnCAlarm* ovnCAlarmList::Next() {
  // Stepping an iterator that is already at the end is undefined, so calls after the last alarm
  // stop here.
  if (m_Cursor == m_Alarms.end()) return nullptr;
  ++m_Cursor;
  return FromCursor();
}
