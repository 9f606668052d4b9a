// Alarm glue over the alarms component. The glue keeps the name and
// category of each alarm it sent, keyed by the id the component answers in
// its registered list, so removing or disarming by name always addresses
// the alarm the component holds under that name.
#include "appcontrols/brenloalarms.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ce/kernel.h"
#include "navcommon/navtexts.h"
#include "navcommon/usersettings.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "peg/pegstring.h"
#include "routes/route.h"

// A macro rather than a function, so __LINE__ gives the line of the failing call and not that of a
// shared helper.
#define POST(message) ovnErrorLogPost("BrenloAlarms", __LINE__, (message))

namespace {

// Null until the first Instance() and again after Destroy(). No lock guards it, so creation and
// destruction rely on the callers sharing one thread.
CBrenloAlarms* g_glue = nullptr;

constexpr DWORD kConfirmWait = 200;
constexpr DWORD kGraceWait = 100;

// `at` is a byte offset into the raw profile record, holding a little-endian 16-bit value. Without
// an active profile the answer is 0, which the Add methods read as "this alarm is switched off".
int32_t ProfileU16(int at) {
  const ProfileRecord* p = CProfileSettings::Instance()->Active();
  return p != nullptr ? ce::get_le16(p->bytes + at) : 0;
}
// As ProfileU16 for single-byte fields: no active profile reads as 0, which closes the gate.
int32_t ProfileByte(int at) {
  const ProfileRecord* p = CProfileSettings::Instance()->Active();
  return p != nullptr ? p->bytes[at] : 0;
}

// Supplies the wording for the ids that the glue later passes to NavText. The first array goes in
// as runs of 3, 4 and 1 entries, which together cover its eight; an entry added to it needs its
// run's count and the later start offsets changed too.
void RegisterAlarmTexts() {
  static const PegStringEntry kTexts[] = {
      {447, u"ARRIVAL"}, {780, u"OFF COURSE"}, {658, u"GpsTime"}, {910, u"SunRise"},
      {911, u"SunSet"},  {744, u"MoonRise"},   {745, u"MoonSet"}, {499, u"Coming to end of route"}};
  PegAddStringTable(kTexts, 3);
  PegAddStringTable(kTexts + 3, 4);
  PegAddStringTable(kTexts + 7, 1);
  static const PegStringEntry kFixTexts[] = {{915, u"GPS Fix available"},
                                             {916, u"GPS Fix available"},
                                             {660, u"GPS signal Lost"},
                                             {700, u"GPS signal lost"}};
  PegAddStringTable(kFixTexts, 4);
}

// Cuts the text to fit and terminates it: with `units` 100, a name of 120 units keeps its first 99
// and a zero. `units` must be at least 1, because `units - 1` wraps round for 0.
void CopyText(WCHAR* to, size_t units, const std::u16string& from) {
  const size_t n = std::min(units - 1, from.size());
  std::copy_n(from.data(), n, to);
  to[n] = 0;
}

}  // namespace

CBrenloAlarms* CBrenloAlarms::Instance() {
  if (g_glue == nullptr) g_glue = new CBrenloAlarms();
  return g_glue;
}

// Pointers obtained from Instance() dangle after this. The next Instance() builds a new glue with
// nothing filed, nothing kept and no position.
void CBrenloAlarms::Destroy() {
  delete g_glue;
  g_glue = nullptr;
}

CBrenloAlarms::CBrenloAlarms() {
  RegisterAlarmTexts();
  // Auto-reset and initially unsignalled: one successful wait consumes the signal. It is made
  // before the subscriptions because OnRegistered signals it and may run as soon as they exist.
  m_hEvent = CreateEventW(nullptr, FALSE, FALSE, u"MyEvent");
  m_pAlarms = ovnCManager::GetComponent(ALARM_REGISTERED_DATA_ID);
  if (m_pAlarms == nullptr || SubscribeTo(m_pAlarms, ALARM_REGISTERED_DATA_ID, 251) != 0) {
    POST("Cannot Subscribe Registered Alarm Data");
    // Null marks the subscription as not held, so the destructor does not try to undo it. The glue
    // still works as an object, but with no list delivered its lookups fail and its adds answer 0.
    m_pAlarms = nullptr;
  }
  m_pProvider = ovnCManager::GetComponent(LDP_DETAILED_PVT_DATA_ID);
  if (m_pProvider == nullptr || SubscribeTo(m_pProvider, LDP_DETAILED_PVT_DATA_ID, 251) != 0) {
    POST("Cannot Subscribe Saellite data");
    m_pProvider = nullptr;
  }
}

// The order matters. The arming thread is joined first, since it may be in the middle of a send
// that needs the subscription and the event; the subscriptions go next, and the event that their
// delivery signals is closed last.
CBrenloAlarms::~CBrenloAlarms() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Set under m_lock so that ArmKept cannot test the flag, miss the change and then sleep
    // through the notification.
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_armer.joinable()) m_armer.join();
  if (m_pAlarms != nullptr && UnsubscribeFrom(m_pAlarms, ALARM_REGISTERED_DATA_ID) != 0) {
    POST("Cannot Unsubscribe Registered Alarm Data");
  }
  if (m_pProvider != nullptr) UnsubscribeFrom(m_pProvider, LDP_DETAILED_PVT_DATA_ID);
  CloseHandle(m_hEvent);
}

ovnConsumerCallback_t CBrenloAlarms::GetConsumerCallback(ovnDataID_t id) {
  if (id == LDP_DETAILED_PVT_DATA_ID) return &OnDetailedPvt;
  return id == ALARM_REGISTERED_DATA_ID ? &OnRegistered : nullptr;
}

void CBrenloAlarms::OnDetailedPvt(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                  ovnCData<>* data) {
  auto* glue = static_cast<CBrenloAlarms*>(consumer);
  ovnDetailedPVTData_t d;
  static_cast<ovnCData<ovnDetailedPVTData_t>*>(data)->GetRecord(d);
  // Records without a fix are dropped, so the last good position stays in use while the signal is
  // lost.
  if (d.m_PVT.m_Position.m_nFixState == OVN_FIX_STATE_NONE) return;
  bool wake = false;
  {
    // Both coordinates change under one lock, so a reader does not pair a new longitude with an
    // old latitude.
    std::lock_guard<std::mutex> g(glue->m_lock);
    glue->m_dLongitude = d.m_PVT.m_Position.m_dLongitude;
    glue->m_dLatitude = d.m_PVT.m_Position.m_dLatitude;
    wake = !glue->m_kept.empty();
  }
  // Sending waits for the alarms component: not in the provider's thread.
  if (wake) glue->m_wake.notify_all();
}

// Body of the arming thread, started by the first alarm kept. It sleeps until there is both a kept
// alarm and a position, sends the whole batch, then sleeps again until more are kept or the glue
// is destroyed.
void CBrenloAlarms::ArmKept() {
  for (;;) {
    {
      std::unique_lock<std::mutex> g(m_lock);
      // A position of exactly 0, 0 stands for "no fix yet", the same test that
      // AddSunMoonAlarmAtFix uses when it decides to keep an alarm.
      m_wake.wait(g, [this] {
        return m_stopping || (!m_kept.empty() && (m_dLongitude != 0.0 || m_dLatitude != 0.0));
      });
      // Stopping takes precedence over sending, so alarms still kept at destruction are dropped.
      if (m_stopping) return;
    }
    // Taken under the send lock, so a removal by name either finds the
    // alarm kept or finds it registered.
    std::lock_guard<std::recursive_mutex> sending(m_sendLock);
    std::vector<Kept> kept;
    {
      std::lock_guard<std::mutex> g(m_lock);
      // The batch is moved out so that m_lock is free during the sends: SendSunMoon takes this
      // non-recursive mutex itself, and OnRegistered needs it to deliver the confirmation.
      kept.swap(m_kept);
    }
    // The zero coordinates make SendSunMoon use the last fix. The result is not looked at: an
    // alarm that could not be registered is not kept for another try.
    for (const Kept& k : kept) SendSunMoon(k.offset, k.name, k.event, 0.0, 0.0, k.armed);
  }
}

void CBrenloAlarms::OnRegistered(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t,
                                 ovnCData<>* data) {
  auto* glue = static_cast<CBrenloAlarms*>(consumer);
  {
    std::lock_guard<std::mutex> g(glue->m_lock);
    glue->m_pRegistered = data;
    // Counted because the event cannot count: two lists arriving before a wait leave just one
    // signal. The count goes up before SetEvent, so a woken waiter already sees it.
    ++glue->m_nDeliveries;
  }
  SetEvent(glue->m_hEvent);
}

bool CBrenloAlarms::Send(ovnAlarmCommand_t& command) {
  ovnCData<ovnAlarmCommand_t> data(ALARM_DATA_ID);
  data.Store(command);
  return ovnCManager::DoAction(ALARM_DATA_ID, &data) == 0;
}

// Tells that some list came, not how many or whose command caused it. It also consumes the signal;
// callers that need a number of lists use WaitDeliveries.
bool CBrenloAlarms::WaitRegistered() {
  if (WaitForSingleObject(m_hEvent, kConfirmWait) == WAIT_OBJECT_0) return true;
  return WaitForSingleObject(m_hEvent, kGraceWait) == WAIT_OBJECT_0;
}

uint64_t CBrenloAlarms::Deliveries() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_nDeliveries;
}

// With `from` 7 and `count` 2 it returns true once the count reaches 9. The count is tested before
// each wait, so lists already delivered cost no time and a `count` of 0 returns at once. Each
// signal starts a fresh wait, so the time limit applies to the gap between lists and not to the
// whole call.
bool CBrenloAlarms::WaitDeliveries(uint64_t from, uint64_t count) {
  for (;;) {
    if (Deliveries() - from >= count) return true;
    if (WaitForSingleObject(m_hEvent, kConfirmWait) != WAIT_OBJECT_0 &&
        WaitForSingleObject(m_hEvent, kGraceWait) != WAIT_OBJECT_0)
      return Deliveries() - from >= count;
  }
}

bool CBrenloAlarms::SendAndWait(ovnAlarmCommand_t& command) {
  std::lock_guard<std::recursive_mutex> sending(m_sendLock);
  // The reset and the count both come before the send. Taken afterwards, they could miss a list
  // published while Send was still running, and the wait would then run to its full length.
  ResetEvent(m_hEvent);
  const uint64_t from = Deliveries();
  return Send(command) && WaitDeliveries(from, 1);
}

bool CBrenloAlarms::ReadRegistered(ovnRegisteredAlarms_t& out) {
  ovnAlarmCommand_t refresh;
  refresh.m_nAction = ALARM_ACTION_PUBLISH;
  // The result is ignored on purpose of the fallback below: if no new list comes in time, the one
  // delivered last is read instead. The call fails only when no list has been delivered at all.
  SendAndWait(refresh);
  std::lock_guard<std::mutex> g(m_lock);
  if (m_pRegistered == nullptr) return false;
  // The alarm thread stores a new list under the data's lock.
  static_cast<ovnCData<ovnRegisteredAlarms_t>*>(m_pRegistered)->Load(out);
  return true;
}

int32_t CBrenloAlarms::AddAlarm(ovnCAlarm* alarm, int32_t category) {
  return AddAlarms({{alarm, category}}).front();
}

std::vector<int32_t> CBrenloAlarms::AddAlarms(
    const std::vector<std::pair<ovnCAlarm*, int32_t>>& alarms) {
  // Ownership is taken before anything can return, so each alarm is freed when the call ends,
  // including those that are skipped or not confirmed.
  std::vector<std::unique_ptr<ovnCAlarm>> owned;
  for (const auto& [alarm, category] : alarms) owned.emplace_back(alarm);
  std::vector<int32_t> ids(alarms.size(), 0);
  // The lookups, the adds and the waits for their publication are one
  // exchange.
  std::lock_guard<std::recursive_mutex> sending(m_sendLock);
  // Indexes into `alarms`, `owned` and `ids` alike, so the results keep the caller's order however
  // the rounds split them.
  std::vector<size_t> rest(alarms.size());
  for (size_t i = 0; i < rest.size(); ++i) rest[i] = i;
  while (!rest.empty()) {
    std::vector<size_t> round, later;
    for (const size_t i : rest) {
      const ovnCAlarm* alarm = owned[i].get();
      // A null alarm or a name already filed drops out here and keeps its id of 0. For the names
      // A, B, A the first round sends indexes 0 and 1 and puts off 2; the second round drops 2 if
      // A was filed, and sends it if not.
      if (alarm == nullptr || FindAlarmId(alarm->GetName().c_str()) != 0) continue;
      const bool repeated = std::any_of(round.begin(), round.end(), [&](size_t j) {
        return owned[j]->GetName() == alarm->GetName();
      });
      (repeated ? later : round).push_back(i);
    }
    rest.swap(later);
    // An alarm is put off only when its name is already in the round, so an empty round means
    // nothing was put off either.
    if (round.empty()) break;
    ResetEvent(m_hEvent);
    const uint64_t from = Deliveries();
    uint64_t sent = 0;
    for (const size_t i : round) {
      ovnAlarmCommand_t command;
      command.m_nAction = ALARM_ACTION_ADD;
      command.SetAlarm(owned[i].get());
      if (Send(command)) ++sent;
    }
    const bool confirmed = sent != 0 && WaitRegistered();
    // The component registered each under its next id: the highest id whose
    // alarm carries the name and that the glue has not filed yet. The
    // confirmation is any publication of the registered list, which another
    // sender's add or an earlier add of the round can bring before the rest
    // are applied: until every name shows, the next publication is waited
    // for (a few, each bounded).
    std::vector<size_t> waiting = round;
    // Limits the number of looks at the list: 10 for a single alarm, 12 for a round of three.
    const size_t rounds = 9 + round.size();
    for (size_t wait = 0; wait < rounds && !waiting.empty(); ++wait) {
      ovnRegisteredAlarms_t now;
      {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_pRegistered == nullptr) return ids;
        static_cast<ovnCData<ovnRegisteredAlarms_t>*>(m_pRegistered)->Load(now);
      }
      std::erase_if(waiting, [&](size_t i) {
        const std::u16string& name = owned[i]->GetName();
        // Walks from the highest id down, so the newest match wins: if ids 3 and 8 both carry the
        // name and neither is filed, the alarm is filed under 8.
        for (auto it = now.m_Alarms.rbegin(); it != now.m_Alarms.rend(); ++it) {
          if (it->second->GetName() != name || m_names.count(it->first) != 0) continue;
          std::lock_guard<std::mutex> g(m_lock);
          m_names[it->first] = name;
          m_categories[it->first] = alarms[i].second;
          ids[i] = static_cast<int32_t>(it->first);
          return true;
        }
        return false;
      });
      // An unconfirmed round is looked at once more at most, and only if a list comes within the
      // wait below.
      if (waiting.empty() || (!confirmed && wait > 0)) break;
      if (WaitForSingleObject(m_hEvent, kConfirmWait) != WAIT_OBJECT_0) break;
    }
    // Each registered add publishes once: the ones the names did not need
    // are taken here, not by the next command's wait.
    if (confirmed) WaitDeliveries(from, round.size() - waiting.size());
  }
  return ids;
}

int32_t CBrenloAlarms::AddArrivalAlarm(const WCHAR* name, int32_t lon, int32_t lat, uint8_t armed) {
  if (name == nullptr || ProfileByte(alarmsettings::kArrival) == 0) return 0;
  auto* alarm = new ovnCArrivalAlarm(kxPosition_t(lon, lat), 10, 1);
  // The suffix keeps this name apart from the proximity alarm of the same place: "Home" becomes
  // "Home_ARRIVAL". SetRouteAlarms rebuilds the name to remove the alarm, so the two must stay
  // alike.
  alarm->SetName(std::u16string(name) + u"_" + NavText(447));
  alarm->SetEnabled(armed);
  return AddAlarm(alarm, kAlarmCatArrival);
}

int32_t CBrenloAlarms::AddProximity(int32_t setting, int32_t category, const WCHAR* name,
                                    int32_t lon, int32_t lat, int32_t mode, uint8_t armed,
                                    const WCHAR* text) {
  if (name == nullptr) return 0;
  // Sent before the radius is read, so the arrival alarm depends on its own setting alone. Its id
  // is not passed on: a 0 from this method speaks of the distance alarm and does not rule out that
  // an arrival alarm was armed.
  AddArrivalAlarm(name, lon, lat, 1);
  const int32_t radius = ProfileU16(setting);
  if (radius == 0) return 0;
  auto* alarm = new ovnCDistanceAlarm(kxPosition_t(lon, lat), radius, mode);
  alarm->SetName(name);
  if (text != nullptr) alarm->SetText(text);
  alarm->SetEnabled(armed);
  return AddAlarm(alarm, category);
}

int32_t CBrenloAlarms::AddEndOfRouteAlarm(const WCHAR* name, int32_t lon, int32_t lat, int32_t mode,
                                          uint8_t armed) {
  return AddProximity(alarmsettings::kEndOfRoute, kAlarmCatEndOfRoute, name, lon, lat, mode, armed,
                      NavText(499));
}

int32_t CBrenloAlarms::AddAnchorAlarm(const WCHAR* name, int32_t lon, int32_t lat, int32_t mode,
                                      uint8_t armed) {
  const int32_t radius = ProfileU16(alarmsettings::kAnchor);
  if (name == nullptr || radius == 0) return 0;
  // The lock covers just the reading of the fix and is released before AddAlarm, which takes
  // m_lock again.
  if (lon == 0 && lat == 0) {
    std::lock_guard<std::mutex> g(m_lock);
    lon = ovnAlarmRound(m_dLongitude);
    lat = ovnAlarmRound(m_dLatitude);
  }
  auto* alarm = new ovnCDistanceAlarm(kxPosition_t(lon, lat), radius, mode);
  alarm->SetName(name);
  alarm->SetEnabled(armed);
  return AddAlarm(alarm, kAlarmCatAnchor);
}

int32_t CBrenloAlarms::AddWaypointProximityAlarm(const WCHAR* name, int32_t lon, int32_t lat,
                                                 uint8_t armed) {
  return AddProximity(alarmsettings::kWaypointProximity, kAlarmCatWaypoint, name, lon, lat, 1,
                      armed);
}
int32_t CBrenloAlarms::AddGeocacheProximityAlarm(const WCHAR* name, int32_t lon, int32_t lat,
                                                 uint8_t armed) {
  return AddProximity(alarmsettings::kGeocacheProximity, kAlarmCatGeocache, name, lon, lat, 1,
                      armed);
}
int32_t CBrenloAlarms::AddLocationProximityAlarm(const WCHAR* name, int32_t lon, int32_t lat,
                                                 uint8_t armed) {
  return AddProximity(alarmsettings::kLocationProximity, kAlarmCatLocation, name, lon, lat, 1,
                      armed);
}

int32_t CBrenloAlarms::AddPlaceProximityAlarm(const WCHAR* name, int32_t lon, int32_t lat,
                                              uint8_t armed) {
  // Must precede the text, since a string cannot be built from a null pointer. For "Cafe" the text
  // is "Near to POI Cafe", while the alarm's name stays "Cafe".
  if (name == nullptr) return 0;
  const std::u16string text = u"Near to POI " + std::u16string(name);
  return AddProximity(alarmsettings::kWaypointProximity, kAlarmCatPlace, name, lon, lat, 1, armed,
                      text.c_str());
}

int32_t CBrenloAlarms::AddOffCourseAlarm(const WCHAR* name, uint8_t armed) {
  const int32_t distance = ProfileU16(alarmsettings::kOffCourse);
  if (name == nullptr || distance == 0) return 0;
  auto* alarm = new ovnCOffCourseAlarm(distance, 1);
  alarm->SetName(name);
  alarm->SetEnabled(armed);
  return AddAlarm(alarm, kAlarmCatOffCourse);
}

int32_t CBrenloAlarms::AddFixStateAlarm(int32_t threshold, const WCHAR* name, const WCHAR* text,
                                        int32_t mode, uint8_t armed) {
  if (name == nullptr || ProfileByte(alarmsettings::kGpsFix) == 0) return 0;
  auto* alarm = new ovnCFixAlarm(threshold, mode);
  alarm->SetName(name);
  if (text != nullptr) alarm->SetText(text);
  alarm->SetEnabled(armed);
  return AddAlarm(alarm, kAlarmCatFix);
}

std::vector<int32_t> CBrenloAlarms::AddFixStateAlarms(const std::vector<FixStateAdd>& adds) {
  if (ProfileByte(alarmsettings::kGpsFix) == 0) return std::vector<int32_t>(adds.size(), 0);
  std::vector<std::pair<ovnCAlarm*, int32_t>> alarms;
  for (const FixStateAdd& add : adds) {
    // An entry without a name still goes into the list as a null alarm, so that AddAlarms answers
    // 0 in its place and the later ids do not shift.
    ovnCFixAlarm* alarm = nullptr;
    if (add.name != nullptr) {
      alarm = new ovnCFixAlarm(add.threshold, add.mode);
      alarm->SetName(add.name);
      if (add.text != nullptr) alarm->SetText(add.text);
      alarm->SetEnabled(add.armed);
    }
    alarms.emplace_back(alarm, kAlarmCatFix);
  }
  return AddAlarms(alarms);
}

int32_t CBrenloAlarms::AddGpsFixAlarm(int32_t state, uint8_t armed) {
  static const char16_t* const kNames[] = {u"GpsFixFirstFix", u"GpsFixHaveFix", u"GpsFixLostFix",
                                           u"GpsFixLoosingFix"};
  // Runs parallel to kNames: state 2 pairs "GpsFixLostFix" with text 660. The state itself is also
  // the alarm's threshold.
  static const WORD kTextIds[] = {915, 916, 660, 700};
  const bool known = state >= 0 && state <= 3;
  return AddFixStateAlarm(state, known ? kNames[state] : u"",
                          known ? NavText(kTextIds[state]) : u"", 3, armed);
}

int32_t CBrenloAlarms::AddTimeAlarm(const ovnGPSTime_t& time, int32_t mode, uint8_t armed) {
  // 23:59 is the latest time accepted. The other fields of the record play no part.
  if (time.m_nHour > 23 || time.m_nMinute > 59) return 0;
  auto* alarm = new ovnCTimeAlarm(time.m_nHour, time.m_nMinute, mode);
  // The name is fixed, so while one alarm clock is filed a second add answers 0. To change the
  // time, the old one has to be removed first; disarming it leaves the name taken.
  alarm->SetName(NavText(658));
  alarm->SetEnabled(armed);
  return AddAlarm(alarm, kAlarmCatTime);
}

namespace {
// Indexed by event, 0 to 3, so the order is sunrise, sunset, moonrise, moonset.
constexpr WORD kSunMoonTexts[4] = {910, 911, 744, 745};
}  // namespace

bool CBrenloAlarms::SunMoonEvent(int32_t& event, const WCHAR* name, std::u16string& named) {
  // Corrected before the gate and written back to the caller: an event of 7 becomes 0, is gated as
  // a sunrise and later indexes kSunMoonTexts within its bounds.
  if (event < 0 || event > 3) event = 0;
  if ((event == 0 && !ProfileByte(alarmsettings::kSunrise)) ||
      (event == 1 && !ProfileByte(alarmsettings::kSunset)))
    return false;
  const WCHAR* text = NavText(kSunMoonTexts[event]);
  named = name != nullptr && name[0] != 0 ? std::u16string(name)
          : text != nullptr               ? std::u16string(text)
                                          : std::u16string();
  return true;
}

int32_t CBrenloAlarms::AddSunMoonAlarm(int32_t offset, const WCHAR* name, int32_t event,
                                       double longitude, double latitude, uint8_t armed) {
  std::u16string named;
  if (!SunMoonEvent(event, name, named)) return 0;
  return SendSunMoon(offset, named, event, longitude, latitude, armed);
}

int32_t CBrenloAlarms::SendSunMoon(int32_t offset, const std::u16string& name, int32_t event,
                                   double longitude, double latitude, uint8_t armed) {
  if (longitude == 0.0 && latitude == 0.0) {
    std::lock_guard<std::mutex> g(m_lock);
    longitude = m_dLongitude;
    latitude = m_dLatitude;
  }
  // Still 0, 0 after the fallback means that there has been no fix, so nothing is built or sent.
  if (longitude == 0.0 && latitude == 0.0) return 0;
  // The sign of the offset moves into the second argument and the size into m_nOffset: -900 gives
  // 1 and 900, 600 gives 2 and 600, and 0 counts as "after".
  auto* alarm = new ovnCRiseSetAlarm(event, offset < 0 ? 1 : 2);
  alarm->m_nOffset = offset < 0 ? -offset : offset;
  alarm->m_dLongitude = longitude;
  alarm->m_dLatitude = latitude;
  const WCHAR* text = NavText(kSunMoonTexts[event]);
  alarm->SetText(event == 2 || text == nullptr ? std::u16string() : std::u16string(text));
  alarm->SetName(name);
  alarm->SetEnabled(armed);
  return AddAlarm(alarm, kAlarmCatSunMoon) != 0 ? 1 : 0;
}

int32_t CBrenloAlarms::AddSunMoonAlarmAtFix(int32_t offset, const WCHAR* name, int32_t event,
                                            uint8_t armed) {
  std::u16string named;
  if (!SunMoonEvent(event, name, named)) return 0;
  // Taken before m_lock, as in ArmKept; the opposite order in one place could deadlock the two
  // threads. It is held through the send, so a kept alarm of this name is either still in m_kept
  // to be replaced or already filed.
  std::lock_guard<std::recursive_mutex> sending(m_sendLock);
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Done even when a position is known, so that an older kept alarm of the name is not sent
    // after this one.
    std::erase_if(m_kept, [&](const Kept& k) { return k.name == named; });
    if (m_dLongitude == 0.0 && m_dLatitude == 0.0) {
      m_kept.push_back({offset, std::move(named), event, armed});
      // One thread serves all later kept alarms. No wake-up is needed here: the position was
      // tested under the same lock, so the next fix finds m_kept filled and notifies.
      if (!m_armer.joinable()) m_armer = std::thread(&CBrenloAlarms::ArmKept, this);
      return 0;
    }
  }
  return SendSunMoon(offset, named, event, 0.0, 0.0, armed);
}

int32_t CBrenloAlarms::RemoveAlarmOrKept(const WCHAR* name) {
  if (name == nullptr) return -1;
  std::lock_guard<std::recursive_mutex> sending(m_sendLock);
  bool kept = false;
  {
    std::lock_guard<std::mutex> g(m_lock);
    kept = std::erase_if(m_kept, [&](const Kept& k) { return k.name == name; }) != 0;
  }
  // The glue's own filing is asked first, which spares the refresh and its wait when the name was
  // merely kept or is unknown.
  if (FindAlarmId(name) != 0) return RemoveAlarm(name);
  return kept ? 0 : -1;
}

bool CBrenloAlarms::FindAlarm(const WCHAR* pattern, ovnAlarmEntry_t& entry) {
  if (pattern == nullptr) return false;
  ovnRegisteredAlarms_t list;
  if (!ReadRegistered(list)) return false;
  for (const auto& [id, alarm] : list.m_Alarms) {
    if (alarm->GetName().find(pattern) == std::u16string::npos) continue;
    // Cleared first, so fields that do not apply to the category read 0 whatever the caller passed
    // in. An empty pattern matches the first alarm in the list.
    entry = ovnAlarmEntry_t();
    entry.id = static_cast<int32_t>(id);
    entry.category = CategoryOf(id);
    entry.mode = alarm->GetMode();
    CopyText(entry.name, 100, alarm->GetName());
    CopyText(entry.text, 200, alarm->GetText());
    // The category chooses which field to fill, and the cast confirms the type before a member is
    // read. An alarm that the glue did not file has category 0 and gets just its id, mode and
    // texts.
    switch (entry.category) {
      case kAlarmCatGeocache:
      case kAlarmCatAnchor:
      case kAlarmCatArrival:
      case kAlarmCatWaypoint:
      case kAlarmCatPlace:
        if (auto* d = dynamic_cast<const ovnCDistanceAlarm*>(alarm)) entry.value = d->m_nThreshold;
        break;
      case kAlarmCatOffCourse:
        if (auto* o = dynamic_cast<const ovnCOffCourseAlarm*>(alarm)) entry.value = o->m_nThreshold;
        break;
      case kAlarmCatFix:
        if (auto* f = dynamic_cast<const ovnCFixAlarm*>(alarm)) entry.threshold = f->m_nThreshold;
        break;
      case kAlarmCatTime:
        if (auto* t = dynamic_cast<const ovnCTimeAlarm*>(alarm)) {
          entry.time.m_nHour = t->m_nHour;
          entry.time.m_nMinute = t->m_nMinute;
        }
        break;
      default: break;
    }
    return true;
  }
  return false;
}

// Searches the component's list, so it also reaches alarms that the glue did not file. A filed
// alarm stays filed: adding the same name again answers 0 until RemoveAlarm has freed it.
int32_t CBrenloAlarms::DisableAlarm(const WCHAR* name) {
  if (name == nullptr) return -1;
  ovnRegisteredAlarms_t list;
  if (!ReadRegistered(list)) return -1;
  for (const auto& [id, alarm] : list.m_Alarms) {
    if (alarm->GetName() != name) continue;
    ovnAlarmCommand_t command;
    command.m_nAction = ALARM_ACTION_ENABLE;
    command.m_nEnable = 0;
    command.m_nAlarmID = id;
    std::lock_guard<std::recursive_mutex> sending(m_sendLock);
    ResetEvent(m_hEvent);
    const uint64_t from = Deliveries();
    // Taken with its publication, so a read right after this call sees the
    // alarm off; one already off publishes nothing.
    if (Send(command) && alarm->IsEnabled() != 0) WaitDeliveries(from, 1);
    return 0;
  }
  return -1;
}

bool CBrenloAlarms::SetRouteAlarms(const CRoute* route, bool set) {
  if (route == nullptr) return false;
  for (const CRoutePoint& p : route->points) {
    if (p.alarm == 0) continue;
    const WCHAR* name = p.name.c_str();
    if (!set) {
      // Adding a point can send two alarms, so two are removed. Either may be absent because its
      // setting was off, hence the ignored results.
      RemoveAlarm(name);
      RemoveAlarm((p.name + u"_" + NavText(447)).c_str());
      continue;
    }
    switch (p.kind) {
      case kRoutePointWaypoint: AddWaypointProximityAlarm(name, p.longitude, p.latitude, 1); break;
      case kRoutePointGeocache: AddGeocacheProximityAlarm(name, p.longitude, p.latitude, 1); break;
      case kRoutePointLocation: AddLocationProximityAlarm(name, p.longitude, p.latitude, 1); break;
      // Points before this one keep the alarms just sent, and the off-course alarm is not reached.
      // Removal does not come here, since it continues above for a point of whatever kind.
      default: return false;
    }
  }
  // Built once for both directions, giving "OFF COURSE_" and the route's name. A route renamed
  // between setting and clearing would no longer match its alarm.
  const std::u16string offCourse = std::u16string(NavText(780)) + u"_" + route->name;
  if (set)
    AddOffCourseAlarm(offCourse.c_str(), 1);
  else
    RemoveAlarm(offCourse.c_str());
  return true;
}

int32_t CBrenloAlarms::RemoveAlarm(const WCHAR* name) {
  if (name == nullptr) return -1;
  ovnRegisteredAlarms_t list;
  if (!ReadRegistered(list)) return -1;
  for (const auto& [id, alarm] : list.m_Alarms) {
    if (alarm->GetName() != name) continue;
    {
      // This block must end before SendAndWait: OnRegistered takes m_lock to deliver the list that
      // the wait is for. Erasing the id frees the name for a new add.
      std::lock_guard<std::mutex> g(m_lock);
      m_names.erase(id);
      m_categories.erase(id);
    }
    ovnAlarmCommand_t command;
    command.m_nAction = ALARM_ACTION_REMOVE;
    command.m_nAlarmID = id;
    SendAndWait(command);
    return 0;
  }
  return -1;
}

void CBrenloAlarms::DisableAlarmsOfCategory(int32_t category) {
  // The names are copied out under the lock and used after it, because DisableAlarm takes m_lock
  // itself. Each one costs its own refresh of the list.
  std::vector<std::u16string> names;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (const auto& [id, c] : m_categories) {
      const auto name = m_names.find(id);
      if (c == category && name != m_names.end()) names.push_back(name->second);
    }
  }
  for (const std::u16string& name : names) DisableAlarm(name.c_str());
}

// Answers from the glue's filing without asking the component, so it does not wait. AddAlarms uses
// it to refuse a name that is already taken.
int32_t CBrenloAlarms::FindAlarmId(const WCHAR* name) const {
  if (name == nullptr) return 0;
  std::lock_guard<std::mutex> g(m_lock);
  for (const auto& [id, n] : m_names) {
    if (n == name) return static_cast<int32_t>(id);
  }
  return 0;
}

int32_t CBrenloAlarms::CategoryOf(uint32_t id) const {
  std::lock_guard<std::mutex> g(m_lock);
  const auto it = m_categories.find(id);
  return it != m_categories.end() ? it->second : 0;
}
