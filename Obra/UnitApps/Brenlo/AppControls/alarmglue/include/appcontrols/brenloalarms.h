// The application's one sender of alarm commands: arms named alarms of the
// sorts the screens ask for (gated by the active profile's alarm
// settings), finds, disarms and removes them by name. Each add, remove and
// refresh waits for the alarms component to publish its registered list
// again (the event "MyEvent"): at most 200 ms, then 100 ms more. Callers:
// the UI thread; the registered-list delivery runs in the alarms
// component's thread and the position delivery in the provider's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "alarms/ovnalarmcomponent.h"
#include "ovnbccomponent.h"

class CRoute;

// Categories the glue files each alarm under.
enum : int32_t {
  kAlarmCatGeocache = 1,
  kAlarmCatAnchor = 2,
  kAlarmCatArrival = 3,
  kAlarmCatFix = 4,
  kAlarmCatOffCourse = 5,
  kAlarmCatEndOfRoute = 6,
  kAlarmCatSunMoon = 7,
  kAlarmCatWaypoint = 8,
  kAlarmCatTime = 9,
  kAlarmCatLocation = 10,
  kAlarmCatPlace = 11,  // a point of interest the user asked to be told of
};

struct ovnAlarmEntry_t {
  int32_t mode = 0;
  WCHAR name[100] = {};
  WCHAR text[200] = {};
  int32_t category = 0;
  int32_t id = 0;
  int32_t value = 0;
  int32_t threshold = 0;
  ovnGPSTime_t time;  // category 9
};

class CBrenloAlarms : public ovnBCComponent {
 public:
  static CBrenloAlarms* Instance();
  // Drops the process-wide glue (exit, tests that restart the engine).
  static void Destroy();

  int32_t AddWaypointProximityAlarm(const WCHAR* name, int32_t lon, int32_t lat, uint8_t armed);
  int32_t AddGeocacheProximityAlarm(const WCHAR* name, int32_t lon, int32_t lat, uint8_t armed);
  int32_t AddLocationProximityAlarm(const WCHAR* name, int32_t lon, int32_t lat, uint8_t armed);
  int32_t AddArrivalAlarm(const WCHAR* name, int32_t lon, int32_t lat, uint8_t armed);
  // A point of interest's alert: its arrival alarm, then "Near to POI" and
  // its name within the profile's waypoint proximity (nothing when off).
  int32_t AddPlaceProximityAlarm(const WCHAR* name, int32_t lon, int32_t lat, uint8_t armed);
  int32_t AddOffCourseAlarm(const WCHAR* name, uint8_t armed);
  // The arrival alarm of the place, then "Coming to end of route" within
  // the profile's end-of-route distance, ringing by `mode`.
  int32_t AddEndOfRouteAlarm(const WCHAR* name, int32_t lon, int32_t lat, int32_t mode,
                             uint8_t armed);
  // A ring of the profile's anchor distance round the place, or round the
  // last fix when both are 0 (0, 0 before one); mode 2 rings on drifting
  // out of it.
  int32_t AddAnchorAlarm(const WCHAR* name, int32_t lon, int32_t lat, int32_t mode, uint8_t armed);
  int32_t AddFixStateAlarm(int32_t threshold, const WCHAR* name, const WCHAR* text, int32_t mode,
                           uint8_t armed);
  struct FixStateAdd {
    int32_t threshold;
    const WCHAR* name;
    const WCHAR* text;
    int32_t mode;
    uint8_t armed;
  };
  // The same for several, sent together and confirmed by one wait: their
  // ids (0 where AddFixStateAlarm would answer 0), in the order given.
  std::vector<int32_t> AddFixStateAlarms(const std::vector<FixStateAdd>& adds);

  // The fix-state alarm of state 0-3 ("GpsFixFirstFix", "GpsFixHaveFix",
  // "GpsFixLostFix", "GpsFixLoosingFix" with their texts; another state
  // gets neither), ringing on either change.
  int32_t AddGpsFixAlarm(int32_t state, uint8_t armed);
  // The alarm clock: "GpsTime", ringing once when the fix's time of day
  // reaches the record's hour and minute. The id, or 0 when it was not
  // armed (so a caller never reports an alarm set that cannot ring).
  int32_t AddTimeAlarm(const ovnGPSTime_t& time, int32_t mode, uint8_t armed);
  // A sunrise (0), sunset (1), moonrise (2) or moonset (3) alarm ringing
  // |offset| seconds before (negative) or after the event at the place
  // (degrees; both 0: where the last fix was). Sunrise and sunset are gated
  // by the profile; the name defaults to the event's text ("SunRise" ...).
  // Non-zero when sent; 0 without a position or with the gate off.
  int32_t AddSunMoonAlarm(int32_t offset, const WCHAR* name, int32_t event, double longitude,
                          double latitude, uint8_t armed);
  // The same at the current position, or, before the first fix, kept (a
  // second one of the name replaces it) and sent from the glue's own
  // thread when the first fix comes. 1 when sent now, 0 when kept or not
  // sent (the gate off, as AddSunMoonAlarm).
  int32_t AddSunMoonAlarmAtFix(int32_t offset, const WCHAR* name, int32_t event, uint8_t armed);
  // Removes the alarm of that name, whether registered or kept for the
  // first fix: 0, or -1 when there was neither.
  int32_t RemoveAlarmOrKept(const WCHAR* name);

  // Arms (set) or removes the proximity alarms of the route's points whose
  // alarm flag is set, then the route's off-course alarm. False for a null
  // route, or at once for a flagged point not a waypoint, geocache or
  // location (the rest is left as it is).
  bool SetRouteAlarms(const CRoute* route, bool set);

  // First registered alarm (ascending id) whose name contains `pattern`.
  bool FindAlarm(const WCHAR* pattern, ovnAlarmEntry_t& entry);
  // 0, or -1 when no registered alarm has exactly that name. The id sent is
  // the one the alarms component registered the alarm under.
  int32_t DisableAlarm(const WCHAR* name);
  int32_t RemoveAlarm(const WCHAR* name);
  // Disarms every alarm sent under the category, by its name, in id order.
  void DisableAlarmsOfCategory(int32_t category);
  // The id under which an alarm of exactly that name was sent; 0 for none.
  int32_t FindAlarmId(const WCHAR* name) const;
  // The category an alarm id was sent under; 0 for an unknown id.
  int32_t CategoryOf(uint32_t id) const;

  ovnConsumerCallback_t GetConsumerCallback(ovnDataID_t id) override;

 private:
  CBrenloAlarms();
  ~CBrenloAlarms() override;
  int32_t AddProximity(int32_t setting, int32_t category, const WCHAR* name, int32_t lon,
                       int32_t lat, int32_t mode, uint8_t armed, const WCHAR* text = nullptr);
  // Sends the alarm (taken); the id the alarms component registered it
  // under, or 0 when the name is taken or the add was not confirmed.
  int32_t AddAlarm(ovnCAlarm* alarm, int32_t category);
  // The same for several (taken, null ones answer 0): every add is sent
  // before the waits, which each bring what the component registered
  // meanwhile. A name repeated in the batch goes in a later round, once the
  // earlier one's outcome is known, as a second single add would.
  std::vector<int32_t> AddAlarms(const std::vector<std::pair<ovnCAlarm*, int32_t>>& alarms);
  // Sends a command and waits for the next registered list; true when it came.
  bool SendAndWait(ovnAlarmCommand_t& command);
  // The command handed to the alarms component; true when it took it.
  static bool Send(ovnAlarmCommand_t& command);
  // Waits for the next registered list since the event was reset.
  bool WaitRegistered();
  // The registered lists delivered so far.
  uint64_t Deliveries() const;
  // Waits until `count` lists have come since `from` (each wait bounded):
  // a command's own publications are taken before the next command goes,
  // so none of them wakes a later wait before that one's answer.
  bool WaitDeliveries(uint64_t from, uint64_t count);
  bool ReadRegistered(ovnRegisteredAlarms_t& out);
  static void OnRegistered(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                           ovnCData<>* data);
  static void OnDetailedPvt(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                            ovnCData<>* data);
  // The event (0 to 3) and the alarm's name (`name`, else the event's text)
  // of a sun and moon alarm; false when the profile gates it off.
  static bool SunMoonEvent(int32_t& event, const WCHAR* name, std::u16string& named);
  // The sun and moon alarm itself, the gate passed.
  int32_t SendSunMoon(int32_t offset, const std::u16string& name, int32_t event, double longitude,
                      double latitude, uint8_t armed);
  // The kept alarms' thread: sends them once a fix is known.
  void ArmKept();

  struct Kept {
    int32_t offset;
    std::u16string name;
    int32_t event;
    uint8_t armed;
  };

  mutable std::mutex m_lock;
  // One command at a time: senders share the confirmation event, so a second
  // sender's reset could swallow the first one's confirmation.
  std::recursive_mutex m_sendLock;
  std::map<uint32_t, std::u16string> m_names;
  std::map<uint32_t, int32_t> m_categories;
  ovnCData<>* m_pRegistered = nullptr;  // the component's, borrowed
  uint64_t m_nDeliveries = 0;
  HANDLE m_hEvent;
  ovnBCComponent* m_pAlarms = nullptr;
  ovnBCComponent* m_pProvider = nullptr;
  double m_dLongitude = 0.0;  // the last fix, 0 before one
  double m_dLatitude = 0.0;
  // Under m_lock: alarms waiting for the first fix, and their thread's
  // wake-up (made with the first one kept).
  std::vector<Kept> m_kept;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::thread m_armer;
};

// The activity profile's alarm fields, where the Alerts page stores them.
namespace alarmsettings {
constexpr int kGpsFix = 104;             // byte
constexpr int kSunrise = 106;            // byte
constexpr int kSunset = 110;             // byte
constexpr int kAnchor = 134;             // 16-bit radius, metres
constexpr int kOffCourse = 136;          // 16-bit
constexpr int kArrival = 138;            // byte
constexpr int kEndOfRoute = 140;         // 16-bit
constexpr int kWaypointProximity = 144;  // 16-bit
constexpr int kGeocacheProximity = 146;  // 16-bit
constexpr int kLocationProximity = 148;  // 16-bit
}  // namespace alarmsettings
