// Location data provider base: construction, life, actions and the
// last-position setting. The fix processing is in ovnldpfix.cpp.
#include "ldp/ovnbcldp.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "ldp/ovnldpthread.h"
#include "ovnerrorlog.h"
#include "ovninifile.h"
#include "ovnmanager.h"
#include "ovnsavedsettingdata.h"
#include "ui/gpstime.h"

namespace {

const char kSource[] = "ovnbcldp";

// Scoped hold on the provider's critical section. A null lock means no locking, which is the state
// before Init creates the section and after TerminateProvider has cleared it.
class ProviderLock {
 public:
  explicit ProviderLock(CRITICAL_SECTION* lock) : m_pLock(lock) {
    if (m_pLock != nullptr) EnterCriticalSection(m_pLock);
  }
  ~ProviderLock() {
    if (m_pLock != nullptr) LeaveCriticalSection(m_pLock);
  }
  // A copied guard would leave the section twice for one entry, so copying is barred.
  ProviderLock(const ProviderLock&) = delete;
  ProviderLock& operator=(const ProviderLock&) = delete;

 private:
  CRITICAL_SECTION* m_pLock;
};

// The action's payload: the caller's object (typed or serial form) copied
// into a data object of the action's record type.
template <typename T>
bool TakePayload(ovnCData<>* data, T& record) {
  ovnCData<T> payload(data->GetDataID());
  // A nonzero result means the caller's object could not be taken. The record then keeps its
  // defaults, and the callers skip the part of the action that needs it.
  if (payload.SetData(data) != 0) return false;
  payload.GetRecord(record);
  return true;
}

// Gives each published id its own bit in m_nConsumerMarks, counted from LDP_GPS_TIME_DATA_ID: the
// id two above it gives 1u << 2 = 4. An id outside the range gives 0, so setting or clearing its
// mark changes nothing. The range must not span more than 32 ids.
uint32_t MarkOf(ovnDataID_t id) {
  if (id < LDP_GPS_TIME_DATA_ID || id > LDP_AUX2_DATA_ID) return 0;
  return 1u << (id - LDP_GPS_TIME_DATA_ID);
}

}  // namespace

// Seeds the published records with a "no fix" mode, nested the same way as later fixes (PVT inside
// detailed inside satellite status), so a reader that comes before the first fix finds a defined
// state. The recorder, lock and thread are left to Init, which can report a failed allocation.
ovnBCLdp::ovnBCLdp() {
  ovnCMapMatching::InitDefaultParams(m_MMParams);
  ResetWorkingRecords();
  ovnPVTData_t pvt;
  pvt.m_nFixMode = OVN_FIX_MODE_NONE;
  m_PVTData.SetRecord(pvt);
  ovnDetailedPVTData_t detailed;
  detailed.m_PVT = pvt;
  m_DetailedPVTData.SetRecord(detailed);
  ovnSatelliteStatusData_t status;
  status.m_PVT = detailed;
  m_SatelliteStatusData.SetRecord(status);
}

ovnBCLdp::~ovnBCLdp() {
  // The thread was built with a pointer to this object, so it has to end before the recorder,
  // engine and receiver control below are deleted.
  if (m_pThread != nullptr) ovnBCLdp::TerminateProvider();
  delete m_pRecorder;
  if (m_pMapMatching != nullptr) m_pMapMatching->Destroy();
  delete m_pGpsCtrl;
  delete m_pLock;
}

// The mark set here is what the fix code tests before it publishes. Data objects are filled with
// or without a consumer; the mark decides on the push.
int32_t ovnBCLdp::OnSubscribe(ovnDataID_t id) {
  // Refreshes the stored status without publishing it, so that a new consumer finds the present
  // state rather than an old one.
  if (id == LDP_AUX2_DATA_ID) UpdateStatus(false);
  // Consumers of the map-matching result get each fix's result pushed too.
  m_nConsumerMarks = m_nConsumerMarks | MarkOf(id);
  return 0;
}

int32_t ovnBCLdp::OnUnsubscribe(ovnDataID_t id) {
  // The engine goes with the map-matching subscription. If a later fix needs it again, for example
  // for matching on demand, CreateEngine builds a new one.
  if (id == LDP_MAPMATCHING_DATA_ID && m_pMapMatching != nullptr) {
    m_pMapMatching->Destroy();
    m_pMapMatching = nullptr;
  }
  m_nConsumerMarks = m_nConsumerMarks & ~MarkOf(id);
  return 0;
}

// Hands out the address of a member, so the provider keeps ownership and the pointer lives no
// longer than the provider. AUX1 carries the playback time and AUX2 the provider status; an id not
// served here gives null.
ovnCData<>* ovnBCLdp::GetDataPtr(ovnDataID_t id) {
  switch (id) {
    case LDP_GPS_TIME_DATA_ID: return &m_GpsTimeData;
    case LDP_POSITION_DATA_ID: return &m_PositionData;
    case LDP_PVT_DATA_ID: return &m_PVTData;
    case LDP_DETAILED_PVT_DATA_ID: return &m_DetailedPVTData;
    case LDP_SATELLITE_DATA_ID: return &m_SatelliteData;
    case LDP_SATELLITE_STATUS_DATA_ID: return &m_SatelliteStatusData;
    case LDP_MAPMATCHING_DATA_ID: return &m_MapMatchingData;
    case LDP_RECEIVER_INFO_DATA_ID: return &m_ReceiverInfoData;
    case LDP_AUX1_DATA_ID: return &m_PlaybackTimeData;
    case LDP_AUX2_DATA_ID: return &m_StatusData;
    default: return nullptr;
  }
}

// Each part is made only if it is still missing, so a call after a failed one goes on where that
// one stopped. A missing recorder, lock or thread fails the call with -1; a missing route list
// subscription is only logged.
int32_t ovnBCLdp::Init() {
  if (m_pRecorder == nullptr) {
    m_pRecorder = new (std::nothrow) ovnCPvtRecorder();
    if (m_pRecorder == nullptr) return -1;
  }
  if (m_pLock == nullptr) {
    m_pLock = new (std::nothrow) CRITICAL_SECTION;
    if (m_pLock == nullptr) return -1;
    InitializeCriticalSection(m_pLock);
  }
  if (m_pThread == nullptr) {
    auto* thread = new (std::nothrow) ovnCLdpThread(this);
    if (thread == nullptr) return -1;
    // m_pThread is set only after registration has succeeded, so SignalThread and GetDBHandle
    // never see a thread that is about to be deleted.
    if (!thread->IsGroupReady() || RegisterThread(thread) != 0) {
      delete thread;
      return -1;
    }
    m_pThread = thread;
  }
  // This provider's present starts at its stored fix.
  SetDateReference(0);
  // Has to follow the reset of the date reference, because it notes the stored fix's date as the
  // last one seen. Its result is not needed: without a stored position the provider starts with an
  // empty cache.
  RestoreLastPosition();
  // Relies on the ids being consecutive, as MarkOf does.
  for (ovnDataID_t id = LDP_GPS_TIME_DATA_ID; id <= LDP_AUX2_DATA_ID; ++id) Authorize(id);
  ovnBCComponent* owner = ovnCManager::GetComponent(ACTIVE_ROUTELIST);
  if (owner == nullptr || SubscribeTo(owner, ACTIVE_ROUTELIST, OVN_DEFAULT_PRIORITY) != 0)
    ovnErrorLogPost(kSource, 224, "Can not subscribe to ACTIVE_ROUTELIST");
  return 0;
}

int32_t ovnBCLdp::Terminate() {
  m_nConsumerMarks = 0;
  OnLastUnsubscribe();
  TerminateProvider();
  return 0;
}

// Takes things down in order of use: the route list subscription, then the thread, then the lock
// that DoAction and OnRouteList enter. The thread and lock pointers are cleared, so a second call,
// such as the destructor's after Terminate, passes over them.
int32_t ovnBCLdp::TerminateProvider() {
  m_nConsumerMarks = 0;
  if (ovnBCComponent* owner = ovnCManager::GetComponent(ACTIVE_ROUTELIST))
    UnsubscribeFrom(owner, ACTIVE_ROUTELIST);
  if (m_pThread != nullptr) {
    m_pThread->SendEvent(LDP_EXIT_THREAD);
    // On a nonzero result this method waits for the thread to end and deletes it itself; deleting
    // it while it still runs would free memory in use. On zero only the pointer is dropped here.
    if (UnregisterThread(m_pThread) != 0) {
      m_pThread->WaitForExit();
      delete m_pThread;
    }
    m_pThread = nullptr;
  }
  if (m_pLock != nullptr) {
    // The section's system resources are given back before its memory is freed.
    DeleteCriticalSection(m_pLock);
    delete m_pLock;
    m_pLock = nullptr;
  }
  return 0;
}

namespace {
// Plain function between the subscription interface and the method. A consumer that is not an
// ovnBCLdp is passed over.
void RouteListCallback(ovnBCComponent* consumer, ovnBCComponent* publisher, ovnDataID_t id,
                       ovnCData<>* data) {
  if (auto* ldp = dynamic_cast<ovnBCLdp*>(consumer)) ldp->OnRouteList(publisher, id, data);
}
}  // namespace

ovnConsumerCallback_t ovnBCLdp::GetConsumerCallback(ovnDataID_t id) {
  return id == ACTIVE_ROUTELIST ? RouteListCallback : nullptr;
}

// A test handle, when set, wins over the thread's own. The result is null while there is no
// thread, so callers have to check it.
kxCDbHandle* ovnBCLdp::GetDBHandle() const {
  if (m_pTestDBHandle != nullptr) return m_pTestDBHandle;
  return m_pThread != nullptr ? m_pThread->GetDBHandle() : nullptr;
}

// Takes a new or ended route list under the provider's lock. A null list ends the simulation; a
// valid one goes to the simulator, provided the thread already has a database handle.
int32_t ovnBCLdp::OnRouteList(ovnBCComponent*, ovnDataID_t, ovnCData<>* data) {
  ProviderLock guard(m_pLock);
  if (data == nullptr) return 0;
  ovnActiveRouteList_t record;
  if (auto* typed = dynamic_cast<ovnCData<ovnActiveRouteList_t>*>(data)) typed->Load(record);
  // Kept before the checks below, so m_RouteList follows the publisher even when the simulator
  // cannot take the list yet.
  m_RouteList = record;
  if (record.m_pRouteList == nullptr) {
    m_bSimulationActive = 0;
    SignalThread(ROUTE_LIST_TERMINATED);
    return 0;
  }
  kxCDbHandle* handle = GetDBHandle();
  if (handle == nullptr) {
    ovnErrorLogPost(kSource, 465, "Valid Route List Consumed before DB Handle obtained");
    return 0;
  }
  // Has to be read before SetRoute, after which an old route can no longer be told from the new
  // one. The reset event is sent only when a route was replaced, and after the event for the new
  // list.
  const bool had = m_Simulator.HasRoute();
  if (had) m_Simulator.Reset();
  m_Simulator.SetRoute(handle, record.m_pRouteList, record.m_nRouteId);
  SignalThread(LDP_NEW_ROUTE_LIST);
  if (had) SignalThread(LDP_EVENT_RESET_SIMULATOR);
  return 0;
}

// Reads each mode's section over the default parameters set in the constructor. A missing, empty
// or out-of-range value leaves the default standing: HeadingDeviation=200 is ignored, 45 is taken.
// The result reaches the engine through m_MMParams in CreateEngine.
void ovnBCLdp::ReadMapMatchingProfiles(const ovnCIniFile* ini) {
  if (ini == nullptr) return;
  for (int32_t mode = 0; mode < OVN_MM_MODE_COUNT; ++mode) {
    const char* section = ovnCMapMatching::GetProfileName(mode);
    ovnMMProfile_t& profile = m_MMParams.m_Profiles[mode];
    auto read = [&](const char* key, int64_t lo, int64_t hi, auto& field) {
      const char* text = ini->GetValue(section, key);
      if (text == nullptr || *text == 0) return;
      const int64_t value = std::strtoll(text, nullptr, 10);
      // The range is tested on the 64-bit value, before the cast to the field's type could cut it
      // down to something that looks valid.
      if (value >= lo && value <= hi)
        field = static_cast<std::remove_reference_t<decltype(field)>>(value);
    };
    read("DistBetweenSegSearch", 1, 500, profile.DistBetweenSegSearch);
    read("SegSearchDist", 1, 1000, profile.SegSearchDist);
    read("MinSegmentFom", 0, 10000, profile.MinSegmentFom);
    read("HeadingDeviation", 1, 180, profile.HeadingDeviation);
  }
}

namespace {

// The GPS week number sent by satellites has 10 bits and starts again after 1024 weeks, which is
// 7168 days.
constexpr int64_t kRolloverDays = 1024 * 7;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so that the leap day comes last and month lengths follow one
  // formula. January and February therefore belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year. For 6 January 1980 the year is 1979 and doy = (153 * 10 + 2) / 5
  // + 6 - 1 = 311.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 moves the origin from 1 March of year 0 to 1970-01-01.
  // For 6 January 1980 this gives 4 * 146097 + 138737 - 719468 = 3657.
  return era * 146097 + doe - 719468;
}

// Undoes DaysFromCivil step by step. 3657 becomes 723125, era 4, day 138737 of the era, year 379
// of the era and day 311 of its year, which comes out as 6 January 1980.
void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  // Integer division cuts toward zero, so a negative count is first lowered by 146096 to land in
  // the earlier era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the civil year they were taken from.
  y = yoe + era * 400 + (m <= 2);
}

// Splits the decimal digits: 20240229 gives year 2024, month 2, day 29.
constexpr int64_t DaysOf(int32_t yyyymmdd) {
  return DaysFromCivil(yyyymmdd / 10000, (yyyymmdd / 100) % 100, yyyymmdd % 100);
}

// Day 3657. One period later, day 10825, is 22 August 1999, the first rollover.
constexpr int64_t kGpsEpochDays = DaysFromCivil(1980, 1, 6);
// The first week rollover: a week counter that started in 1980 and still
// counts dates before it missed that rollover (no receiver this unit talks
// to predates it).
constexpr int64_t kFirstRolloverDays = kGpsEpochDays + kRolloverDays;
// No live receiver gives a day before this software's release as the
// present: such a date is a week counter's missed rollover.
constexpr int64_t kReleaseDays = DaysOf(TREK_RELEASE_DAY);
// The last date the unit saw may lie a day after a right date (a receiver's
// clock against the unit's last fix, time zones in stored dates).
constexpr int64_t kReferenceSlackDays = 1;
// A remembered date more than half a period after this firmware was built
// comes from a receiver pushed on by mistake: it is not taken as the
// present.
constexpr int64_t kLatestReferenceDays = DaysOf(TREK_BUILD_DATE) + kRolloverDays / 2;

// Days since 1970 of the last date the unit saw (-1: none yet).
std::atomic<int64_t> g_lastDateSeen{-1};

}  // namespace

// Sets the reference outright, so it can also move it back, which NoteDateSeen cannot. Zero or a
// negative value forgets it, and dates are then judged without a last date.
void ovnBCLdp::SetDateReference(int32_t yyyymmdd) {
  g_lastDateSeen = yyyymmdd > 0 ? DaysOf(yyyymmdd) : -1;
}

// Moves the last date seen forward, never back. Dates out of range or past kLatestReferenceDays
// are dropped, since one date far ahead would from then on make right dates look too early.
void ovnBCLdp::NoteDateSeen(uint16_t year, uint8_t month, uint8_t day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return;
  const int64_t days = DaysFromCivil(year, month, day);
  if (days > kLatestReferenceDays) return;
  int64_t seen = g_lastDateSeen.load();
  // A failed exchange loads the value another thread has just stored into `seen`, so the test runs
  // again against it. The loop ends as soon as the stored date is at least as late as this one.
  while (days > seen && !g_lastDateSeen.compare_exchange_weak(seen, days)) {
  }
}

namespace {
// ReceiverDate against `seen`, the last date seen (-1: none, or not judged
// against it).
void DateAgainst(int32_t ddmmyy, uint16_t& year, uint8_t& month, uint8_t& day, bool againstLastDate,
                 int64_t seen) {
  // The digits are day, month, year: 150799 gives day 15, month 7 and year 99, which becomes 1999.
  const int64_t dd = ddmmyy / 10000, mm = (ddmmyy / 100) % 100, yy = ddmmyy % 100;
  // Two-digit years run from the GPS epoch on.
  const int64_t fullYear = yy >= 80 ? 1900 + yy : 2000 + yy;
  // The outputs are set before the range check, so that the early return hands the receiver's own
  // figures back.
  day = static_cast<uint8_t>(dd);
  month = static_cast<uint8_t>(mm);
  year = static_cast<uint16_t>(fullYear);
  if (dd < 1 || dd > 31 || mm < 1 || mm > 12) return;  // no date: as the receiver sent it
  // A week counter that missed a rollover gives dates whole 1024-week
  // periods early. Only a date that cannot be right moves on: one before the
  // first rollover, a live one before the release, or one before the last
  // date the unit saw that whole periods bring to within half a period
  // after it (a receiver a few days or years behind keeps its date). A date
  // after all three is the receiver's own, however old it looks.
  int64_t days = DaysFromCivil(fullYear, mm, dd);
  while (days < kFirstRolloverDays) days += kRolloverDays;
  // These whole-period steps keep the day of the week, as 7168 is a multiple of 7.
  if (againstLastDate)
    while (days < kReleaseDays) days += kRolloverDays;
  // A negative `seen` skips this step: there is no last date, or the caller does not want to be
  // judged by it.
  if (seen >= 0 && days < seen - kReferenceSlackDays) {
    const int64_t floor = seen - kReferenceSlackDays;
    // Rounds the gap up to whole periods. With seen 20000 and days 12900, the floor is 19999, the
    // gap 7099, one period is added and 20068 is taken, 69 days past the floor. With days 19000
    // the same step would reach 26168, 6169 days past it and beyond the limit of 3584, so 19000
    // stays.
    const int64_t moved = days + (floor - days + kRolloverDays - 1) / kRolloverDays * kRolloverDays;
    if (moved - floor < kRolloverDays / 2) days = moved;
  }
  int64_t y = 0, m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  year = static_cast<uint16_t>(y);
  month = static_cast<uint8_t>(m);
  day = static_cast<uint8_t>(d);
}
}  // namespace

// Without againstLastDate neither the release day nor the last date counts; only a date before the
// first rollover is moved on.
void ovnBCLdp::ReceiverDate(int32_t ddmmyy, uint16_t& year, uint8_t& month, uint8_t& day,
                            bool againstLastDate) {
  DateAgainst(ddmmyy, year, month, day, againstLastDate,
              againstLastDate ? g_lastDateSeen.load() : -1);
}

// Takes the time as hhmmss.sss and the date as ddmmyy, and stores the time that FixTime later
// reads for the whole fix. Once the time has been published, further sentences of the same cycle
// are ignored; with no consumer for it, each call stores again.
void ovnBCLdp::SetGPSTime(double utcTime, int32_t date) {
  if (m_bTimePublished != 0) return;
  ovnGPSTime_t t;
  // A recording replays its own dates: the unit's present does not judge
  // them, nor do they move it on. Nor does the date of a cycle without a
  // fix (receivers fill it with their build's date or with nothing).
  const bool live = !IsPlaying();
  // A receiver sends one date all day: it is judged, and its GPS week
  // found, when it or what judges it changes.
  const int64_t seen = live ? g_lastDateSeen.load() : -1;
  auto& memo = m_GpsDate;
  // The last date seen is part of the key, so a change of it, even by NoteDateSeen below, makes
  // the next call judge the date afresh.
  if (!memo.valid || memo.ddmmyy != date || memo.live != live || memo.seen != seen) {
    DateAgainst(date, memo.year, memo.month, memo.day, live, seen);
    int32_t start = 0;
    // Asked for midnight, so the memo holds the week and the second at which this day starts in
    // it. The time of day is added for each fix below.
    CalendarToGpsWeek(memo.year, memo.month, memo.day, 0, 0, 0, &memo.week, &start);
    memo.weekSeconds = static_cast<uint32_t>(start);
    memo.ddmmyy = date;
    memo.live = live;
    memo.seen = seen;
    memo.valid = true;
  }
  t.m_nYear = memo.year;
  t.m_nMonth = memo.month;
  t.m_nDay = memo.day;
  // Uses the fix state the cycle has at this point. A date moves the reference only when it comes
  // from a live receiver with a valid fix.
  if (live && m_Position.m_nFixState == OVN_FIX_STATE_VALID)
    NoteDateSeen(t.m_nYear, t.m_nMonth, t.m_nDay);
  // Cuts the fields out of the decimal number: 123519.25 gives hour 12, minute 1235 % 100 = 35,
  // second 19 and 250 milliseconds.
  t.m_nHour = static_cast<uint8_t>(static_cast<uint32_t>(utcTime * 0.0001));
  t.m_nMinute = static_cast<uint8_t>(static_cast<uint32_t>(utcTime * 0.01) % 100);
  t.m_nSecond = static_cast<uint8_t>(static_cast<uint32_t>(utcTime) % 100);
  t.m_nMilliseconds = static_cast<uint32_t>(utcTime * 1000.0) % 1000;
  // The day's seconds on top of its start, in the same unsigned sum as
  // CalendarToGpsWeek's.
  t.m_nGPSWeek = memo.week;
  // For a day that starts at second 172800, the time 12:35:19 gives 172800 + 43200 + 2100 + 19 =
  // 218119.
  t.m_nGPSSeconds = memo.weekSeconds + t.m_nHour * 3600u + t.m_nMinute * 60u + t.m_nSecond;
  m_GpsTimeData.Store(t);
  if ((m_nConsumerMarks & LDP_MARK_GPS_TIME) != 0)
    PublishOncePerFix(LDP_GPS_TIME_DATA_ID, m_bTimePublished);
}

void ovnBCLdp::SetReceiverInfo(const ovnReceiverInfo_t& info) {
  m_ReceiverInfoData.Store(info);
  Publish(LDP_RECEIVER_INFO_DATA_ID);
}

// Pushes an id at most once until ClearFixFlags opens the next cycle. The flag is set before
// Publish, so a call that comes back here during the publication finds it taken.
void ovnBCLdp::PublishOncePerFix(ovnDataID_t id, uint8_t& flag) {
  if (flag != 0) return;
  flag = 1;
  Publish(id);
  // Saving the position hangs on the PVT's publication. StoreLastPosition reads the detailed
  // record, so callers have to store that one first.
  if (id == LDP_PVT_DATA_ID) StoreLastPosition();
}

// Without a thread the event is dropped and 0 returned, so callers need no check of their own.
int32_t ovnBCLdp::SignalThread(uint32_t event) {
  return m_pThread != nullptr ? m_pThread->SendEvent(event) : 0;
}

// Works the state out anew from the source mode and flags. Playback goes before simulation, and
// live is what remains. The record is stored even when nothing is published.
void ovnBCLdp::UpdateStatus(bool publish) {
  ovnLdpStatus_t status;
  if (IsPlaying())
    status.m_nState = m_bPaused != 0 ? LDP_STATE_PLAY_PAUSED : LDP_STATE_PLAYING;
  else if (m_bSimulationActive != 0)
    status.m_nState = m_bPaused != 0 ? LDP_STATE_SIMULATION_PAUSED : LDP_STATE_SIMULATING;
  else
    status.m_nState = LDP_STATE_LIVE;
  status.m_bGpsInput = m_bNmeaEnabled;
  status.m_bRecording = m_nSourceMode == LDP_SOURCE_RECORDING ? 1 : 0;
  m_StatusData.Store(status);
  if (publish && (m_nConsumerMarks & LDP_MARK_AUX2) != 0) Publish(LDP_AUX2_DATA_ID);
}

void ovnBCLdp::PublishPlaybackTime() {
  if ((m_nConsumerMarks & LDP_MARK_AUX1) == 0 || !IsPlaying()) return;
  ovnLdpPlaybackTime_t time;
  // -1 tells consumers that there is no playback second to show.
  time.m_nSeconds = m_pRecorder != nullptr ? m_pRecorder->GetPlaybackSecond() : -1;
  m_PlaybackTimeData.Store(time);
  Publish(LDP_AUX1_DATA_ID);
}

// Brings back the position StoreLastPosition saved, fills both caches and the published records
// with it, and notes its date. Returns -1 when nothing usable is stored.
int32_t ovnBCLdp::RestoreLastPosition() {
  // A filled match cache means a position is already known, and an older stored one must not
  // replace it.
  if (m_nCacheMMLatitude != 0 || m_nCacheMMLongitude != 0) return 0;
  CSavedSettingData setting(SS_LAST_POSITION_ID, 0);
  if (ovnCManager::GetData(&setting) != 0) return -1;
  ovnDataBlob value;
  if (setting.GetValue(value) != 0 || value.m_pValue == nullptr) return -1;
  ovnLastPosition_t last;
  if (ovndata_detail::ReadRecord(last, value.m_pValue, value.m_nLength, value.m_nAttribute) != 0)
    return -1;

  m_dCacheLongitude = last.m_dLongitude;
  m_dCacheLatitude = last.m_dLatitude;
  m_dCacheAltitude = last.m_dAltitude;
  // The match cache counts in 1/100000 degree: 47.5 becomes 4750000.
  m_nCacheMMLatitude = static_cast<int32_t>(last.m_dLatitude * 100000.0);
  m_nCacheMMLongitude = static_cast<int32_t>(last.m_dLongitude * 100000.0);
  m_dCacheMMAltitude = last.m_dAltitude;
  m_InitialPosition.m_dLongitude = last.m_dLongitude;
  m_InitialPosition.m_dLatitude = last.m_dLatitude;
  m_InitialPosition.m_dAltitude = last.m_dAltitude;
  SetInitialPosition(last.m_dLongitude, last.m_dLatitude, last.m_nGPSWeek, last.m_nGPSSeconds);
  // The stored fix's date is the last date the unit saw.
  if (last.m_nGPSWeek != 0) {
    int64_t y = 0, m = 0, d = 0;
    // Week 1000 and second 180000 give 3657 + 7000 + 2 = 10659, which is 9 March 1999.
    CivilFromDays(kGpsEpochDays + int64_t{last.m_nGPSWeek} * 7 + last.m_nGPSSeconds / 86400, y, m,
                  d);
    NoteDateSeen(static_cast<uint16_t>(y), static_cast<uint8_t>(m), static_cast<uint8_t>(d));
  }

  // The stored position stands in until the first fix, whether or not
  // anyone listens yet.
  ovnPVTData_t pvt;
  // Loaded, changed and stored back, so that the other fields, such as the fix mode, stay as they
  // were. FillPositionFromCache replaces only a 0/0 position.
  m_PVTData.Load(pvt);
  FillPositionFromCache(pvt.m_Position);
  m_PVTData.Store(pvt);
  // Published directly and not through PublishOncePerFix, so that no flag of the first real fix is
  // used up and the position just read is not saved again.
  Publish(LDP_PVT_DATA_ID);
  ovnPositionData_t position;
  m_PositionData.Load(position);
  FillPositionFromCache(position);
  m_PositionData.Store(position);
  Publish(LDP_POSITION_DATA_ID);
  ovnDetailedPVTData_t detailed;
  m_DetailedPVTData.Load(detailed);
  FillPositionFromCache(detailed.m_PVT.m_Position);
  m_DetailedPVTData.Store(detailed);
  Publish(LDP_DETAILED_PVT_DATA_ID);
  ovnMMResult_t match;
  m_MapMatchingData.Load(match);
  FillMatchFromCache(match);
  m_MapMatchingData.Store(match);
  if ((m_nConsumerMarks & LDP_MARK_MAPMATCHING) != 0) Publish(LDP_MAPMATCHING_DATA_ID);
  return 0;
}

// Saves position and time from the stored detailed record, not from the working members, so that
// record must already hold the fix. If it cannot be loaded, the earlier saved position stays.
void ovnBCLdp::StoreLastPosition() {
  ovnDetailedPVTData_t detailed;
  if (m_DetailedPVTData.Load(detailed) != 0) return;
  FillPositionFromCache(detailed.m_PVT.m_Position);
  ovnLastPosition_t last;
  last.m_dLongitude = detailed.m_PVT.m_Position.m_dLongitude;
  last.m_dLatitude = detailed.m_PVT.m_Position.m_dLatitude;
  last.m_dAltitude = detailed.m_PVT.m_Position.m_dAltitude;
  last.m_nGPSWeek = detailed.m_PVT.m_Time.m_nGPSWeek;
  last.m_nGPSSeconds = detailed.m_PVT.m_Time.m_nGPSSeconds;
  ovnCSerialStream stream(64);
  last.Serialize(stream);
  CSavedSettingData setting(SS_LAST_POSITION_ID, 0);
  setting.SetValue(stream.GetBuffer(), static_cast<uint32_t>(stream.GetLength()), stream.GetTag());
  ovnCManager::SetData(&setting);
}

// `held` becomes true only if this call set the hold. ReleaseReceiver then lifts just its own hold
// and leaves one that was already in place.
void ovnBCLdp::HoldReceiver(bool& held) {
  held = false;
  if (m_pGpsCtrl != nullptr && m_pGpsCtrl->m_bHold == 0) {
    m_pGpsCtrl->m_bHold = 1;
    held = true;
  }
}

void ovnBCLdp::ReleaseReceiver(bool held) {
  if (held && m_pGpsCtrl != nullptr) m_pGpsCtrl->m_bHold = 0;
}

void ovnBCLdp::ResetMapMatching() {
  if (m_pMapMatching != nullptr) m_pMapMatching->Reset();
}

// The engine is reset as well, because its state comes from the recorded track and would otherwise
// carry over to the next source.
void ovnBCLdp::StopPlayback() {
  m_nSourceMode = LDP_SOURCE_LIVE;
  if (m_pRecorder != nullptr) m_pRecorder->ClosePlayback();
  ResetMapMatching();
}

// Publishes a position given by request as if it were a fix, with course and speed zero. A request
// for 0/0 ends up at the last known position, since PublishFix fills it from the cache.
void ovnBCLdp::SetPosition(const ovnLdpRequest_t& request) {
  ClearFixFlags();
  m_PositionData.Store(m_Position);
  m_PVTData.Store(m_PVT);
  m_DetailedPVTData.Store(m_DetailedPVT);
  m_Position.m_dLongitude = request.m_dLongitude;
  m_Position.m_dLatitude = request.m_dLatitude;
  m_Position.m_dAltitude = request.m_dAltitude;
  m_PVT.m_fCourse = 0.0f;
  m_PVT.m_fSpeed = 0.0f;
  PublishFix();
  // There is no receiver time behind this position, so the result carries the fixed week 1 and
  // second 0.
  RawMatchResult(false);
  // The given position must not stay in the working records, where the next cycle would start from
  // it.
  ResetWorkingRecords();
  ClearFixFlags();
}

// Carries out one action under the provider's lock. Cases leave with `break` when the action does
// not fit the present state; those that change the status set `status`, and those that switch the
// source hold the receiver. Both are settled after the switch.
void ovnBCLdp::DoAction(ovnCData<>* data) {
  if (data == nullptr) return;
  ProviderLock guard(m_pLock);
  const ovnDataID_t id = data->GetDataID();
  ovnLdpRequest_t request;
  bool held = false;
  bool status = false;
  switch (id) {
    case LDP_GPS_INPUT_ON_ID:
    case LDP_GPS_INPUT_OFF_ID:
      m_bNmeaEnabled = id == LDP_GPS_INPUT_ON_ID ? 1 : 0;
      status = true;
      break;
    case LDP_SET_POSITION_ID:
      if (TakePayload(data, request)) SetPosition(request);
      status = true;
      break;
    case LDP_RECEIVER_START_ID:
      if (m_pGpsCtrl != nullptr) m_pGpsCtrl->Open();
      status = true;
      break;
    case LDP_RECEIVER_STOP_ID:
      if (m_pGpsCtrl != nullptr) m_pGpsCtrl->Close();
      break;
    case LDP_RESET_COLD_ID:
    case LDP_RESET_FACTORY_ID: ResetGPS(id == LDP_RESET_FACTORY_ID ? 1 : 0); break;
    case LDP_GPS_MODE_ID: {
      ovnLdpGpsModeRequest_t mode;
      if (TakePayload(data, mode)) {
        // A zero in either field means that setting is left as it is.
        if (mode.m_nGpsMode != 0) SetGPSMode(mode.m_nGpsMode);
        if (mode.m_nEphemerisMode != 0) SetEphemerisMode(mode.m_nEphemerisMode);
      }
      status = true;
      break;
    }
    // From here on MatchFix gives the unmatched position as its result instead of asking the
    // engine.
    case LDP_ENGINE_OFF_ID: m_bEngineEnabled = 0; break;
    case LDP_ROUTE_TERMINATED_ID: SignalThread(ROUTE_LIST_TERMINATED); break;
    case LDP_MATCH_ON_DEMAND_ID:
      if (TakePayload(data, request)) m_bOnDemand = request.m_nFlag != 0 ? 1 : 0;
      break;
    case LDP_MM_PROFILE_ID: {
      ovnLdpProfileRequest_t profile;
      // The payload has to be taken before its mode is tested. With no engine the request is
      // dropped and not kept for one created later.
      if (m_pMapMatching != nullptr && TakePayload(data, profile) && profile.m_nMode >= 0 &&
          profile.m_nMode < OVN_MM_MODE_COUNT)
        m_pMapMatching->SetMode(profile.m_nMode);
      break;
    }
    case LDP_RECORD_START_ID:
      // Playback and recording share the one recorder, so a recording cannot start while a
      // playback runs.
      if (IsPlaying() || !TakePayload(data, request) || m_pRecorder == nullptr) break;
      if (m_pRecorder->OpenRecord(request.m_szPath)) {
        m_nSourceMode = LDP_SOURCE_RECORDING;
        status = true;
      } else {
        m_nSourceMode = LDP_SOURCE_LIVE;
      }
      break;
    case LDP_RECORD_STOP_ID:
      m_nSourceMode = LDP_SOURCE_LIVE;
      if (m_pRecorder != nullptr) m_pRecorder->CloseRecord();
      status = true;
      break;
    case LDP_PLAYBACK_START_ID:
      if (IsPlaying() || !TakePayload(data, request) || m_pRecorder == nullptr) break;
      // Simulation and playback exclude each other: starting either one ends the other.
      if (m_bSimulationActive != 0) {
        SignalThread(LDP_SIMULATIN_TIMER_STOP);
        m_bSimulationActive = 0;
        ResetMapMatching();
      }
      HoldReceiver(held);
      // The source is live and any recording closed before the new file is opened, so a failed
      // open leaves the provider live.
      m_nSourceMode = LDP_SOURCE_LIVE;
      m_pRecorder->CloseRecord();
      ResetMapMatching();
      if (m_pRecorder->OpenPlayback(request.m_szPath, 0)) {
        m_bPaused = 0;
        m_nSourceMode = request.m_nMode == 1 ? LDP_SOURCE_PLAY_LOOP : LDP_SOURCE_PLAY_ONCE;
        status = true;
      }
      break;
    case LDP_PLAYBACK_STOP_ID:
      if (!IsPlaying()) break;
      HoldReceiver(held);
      StopPlayback();
      status = true;
      break;
    case LDP_PLAYBACK_REWIND_ID:
      if (!IsPlaying() || m_bSimulationActive != 0 || !TakePayload(data, request)) break;
      HoldReceiver(held);
      m_pRecorder->Rewind();
      m_bPaused = 0;
      m_nSourceMode = request.m_nMode == 1 ? LDP_SOURCE_PLAY_LOOP : LDP_SOURCE_PLAY_ONCE;
      UpdateStatus(true);
      ResetMapMatching();
      break;
    case LDP_PLAYBACK_FORWARD_ID:
    case LDP_PLAYBACK_BACK_ID:
    case LDP_PLAYBACK_SEEK_ID: {
      if (!IsPlaying()) break;
      if (id == LDP_PLAYBACK_SEEK_ID && !TakePayload(data, request)) break;
      HoldReceiver(held);
      int32_t now = m_pRecorder->GetPlaybackSecond();
      // A negative second means no position in the recording yet and counts as its start.
      if (now < 0) now = 0;
      uint32_t target = 0;
      // Jumps are 30 seconds. Going back, `now` is raised to 30 first because the subtraction is
      // unsigned: 12 gives 30 - 30 = 0 and 45 gives 15. A negative seek target also goes to 0.
      if (id == LDP_PLAYBACK_FORWARD_ID)
        target = static_cast<uint32_t>(now) + 30;
      else if (id == LDP_PLAYBACK_BACK_ID)
        target = static_cast<uint32_t>(now < 30 ? 30 : now) - 30;
      else
        target = request.m_nMode < 0 ? 0 : static_cast<uint32_t>(request.m_nMode);
      m_pRecorder->Seek(target);
      // After a jump the engine's earlier track no longer leads to the next fix.
      ResetMapMatching();
      PublishPlaybackTime();
      break;
    }
    case LDP_PAUSE_ID:
      // Only a real change is reported; a second pause changes nothing.
      if (m_bPaused == 0) {
        m_bPaused = 1;
        status = true;
      }
      break;
    case LDP_RESUME_ID:
      if (m_bPaused != 0) {
        if (IsPlaying()) m_pRecorder->ResumePlayback();
        m_bPaused = 0;
        status = true;
      }
      break;
    case LDP_SIMULATION_START_ID:
      if (IsPlaying()) {
        HoldReceiver(held);
        StopPlayback();
      }
      SignalThread(LDP_SIMULATIN_TIMER_START);
      m_bSimulationActive = 1;
      m_bPaused = 0;
      status = true;
      break;
    case LDP_SIMULATION_STOP_ID:
      // Starting a playback has already ended the simulation, so there is nothing to stop.
      if (IsPlaying()) break;
      m_bSimulationActive = 0;
      SignalThread(LDP_SIMULATIN_TIMER_STOP);
      ResetMapMatching();
      status = true;
      break;
    case LDP_SIMULATION_RESET_ID: {
      ovnSimulationParam_t param;
      if (IsPlaying() || m_pThread == nullptr || !TakePayload(data, param)) break;
      // Stored before the event is sent, so that the thread finds the new parameters when it
      // handles it.
      m_pThread->GetSimulationParam()->Store(param);
      SignalThread(LDP_EVENT_RESET_SIMULATOR);
      break;
    }
    case LDP_SIMULATION_SPEED_ID: {
      ovnSimulationParam_t param;
      // Takes effect on the simulator directly, without an event or a restart of the route.
      if (TakePayload(data, param)) m_Simulator.SetSpeedFactor(param.m_fSpeedFactor);
      break;
    }
    default: break;
  }
  // Done after the switch, so consumers see the state the whole action has left, and while the
  // receiver is still held.
  if (status) UpdateStatus(true);
  ReleaseReceiver(held);
}
