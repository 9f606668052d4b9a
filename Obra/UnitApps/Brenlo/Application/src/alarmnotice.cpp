// Alarm notices: the fired list copied in the alarms component's thread,
// shown in the UI thread.
#include "brenlo/alarmnotice.h"

#include <cstdio>
#include <cstring>

#include "appcontrols/brenloalarms.h"
#include "brenlo/screencontroller.h"
#include "brenlo/soundcue.h"
#include "ce/time.h"
#include "navcommon/displayformat.h"
#include "navcommon/messagebox.h"
#include "navcommon/navtexts.h"
#include "navcommon/usersettings.h"
#include "ovnerrorlog.h"
#include "ovnmanager.h"
#include "peg/pegstring.h"
#include "peg/pegthing.h"
#include "ui/guiengine.h"

// A macro and not a function, so that __LINE__ gives the line of the call that reports.
#define POST(message) ovnErrorLogPost("AlarmNotice", __LINE__, (message))

namespace {

// The one shared listener and the number of Acquire calls not yet released. Neither is locked, so
// Acquire and Release belong to one thread.
CAlarmNoticeListener* g_listener = nullptr;
int g_users = 0;

// Each of these ids needs its entry in RegisterFrameTexts, and the code that formats with an id
// relies on that entry's conversions.
constexpr WORD kTextGeocache = 500;
constexpr WORD kTextLocation = 501;
constexpr WORD kTextWaypoint = 502;
constexpr WORD kTextOffCourse = 794;
constexpr WORD kTextCloser = 579;
constexpr WORD kTextFarther = 580;
constexpr WORD kTextEither = 581;
constexpr WORD kTextClockName = 658;

std::u16string Widen(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Every UTF-16 unit from 0x80 up becomes one '?', so a surrogate pair gives two. A null pointer
// gives an empty string.
std::string Narrow(const WCHAR* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
  return out;
}

// A format of the string table with its %s taking a UTF-16 argument: the
// format is narrowed, the argument spliced in afterwards.
template <typename... Args>
std::u16string Format(WORD id, Args... args) {
  // Text beyond 511 characters is cut by snprintf. The narrowed format is a temporary that lives
  // until the call returns, which is long enough here.
  char out[512];
  std::snprintf(out, sizeof out, Narrow(NavText(id)).c_str(), args...);
  return Widen(out);
}

// The one-character string "\x01" takes the place of %s, so "Coming to Waypoint %s with" becomes
// "Coming to Waypoint \x01 with", and that single character is then replaced by the full name.
// Sending the name through Format itself would turn its non-ASCII letters into '?'.
std::u16string NameFormat(WORD id, const std::u16string& name, double lon, double lat) {
  // The name stays UTF-16: formatted around a marker.
  std::u16string text = Format(id, "\x01", lon, lat);
  const size_t at = text.find(u'\x01');
  if (at != std::u16string::npos) text.replace(at, 1, name);
  return text;
}

// 1e-5 degree in single precision, as the notices have always shown them.
double Degrees(int32_t v) { return static_cast<double>(static_cast<float>(v) * 1e-5f); }

// Blocks until the modal dialog ends. Without a screen controller nothing is shown.
void Show(uint16_t dialog, const std::u16string& text) {
  if (CScreenController* c = GetScreenController())
    c->ShowDialog(dialog, kAlarmTextControl, text.c_str(), 1, 1);
}

// Kept after the first non-empty lookup, so the returned pointer stays valid and the same name
// serves the comparisons in ShowFirst and NoticeText and the search and removal in RingClock.
const WCHAR* ClockName() {
  static std::u16string name;
  if (name.empty()) name = NavText(kTextClockName);
  return name.c_str();
}

// A kit post from another thread waits for the UI thread's next look at
// its queue: the main-thread loop looks after a window message, the UI
// thread of event mode after its wake event.
void WakeUi() {
  CKitPort* port = CGuiEngine::Instance()->GetKitPort();
  if (!port) return;
  // WM_NULL carries no work of its own; posting it only makes the window thread's wait for a
  // message return.
  if (port->Mode() == 0)
    port->Wake();
  else if (port->Window())
    PostMessageW(port->Window(), WM_NULL, 0, 0);
}

}  // namespace

void RegisterFrameTexts() {
  // The conversions must agree in number, type and order with the arguments given to Format: the
  // geocache and waypoint texts take a string and two doubles, the off-course text a double and a
  // string. A mismatch is undefined behaviour in snprintf. The three "less/more than" texts end
  // without a distance because NoticeText appends it.
  static const PegStringEntry kTexts[] = {
      {kTextGeocache, u"Coming to Geocache %s with location (%.5f ; %.5f) "},
      {kTextLocation, u"Coming to Location (%.5f ; %.5f)"},
      {kTextWaypoint, u"Coming to Waypoint %s with Location (%.5f ; %.5f)"},
      {kTextOffCourse, u"Out Of Course for a %.3f %s"},
      {kTextCloser, u"The distance to location (%.5f ; %.5f) is less than"},
      {kTextFarther, u"The distance to location (%.5f ; %.5f) is more than"},
      {kTextEither, u"The distance to location (%.5f ; %.5f) is more/less than"},
      {kTextClockName, u"GpsTime"},
  };
  RegisterNavCommonTexts();
  PegAddStringTable(kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
}

// The queue target that brings a firing over to the UI thread: OnFired addresses its message to
// this object, and the kit delivers it here. The notice is consumed with 0; other types go to the
// base class.
class CAlarmNoticeListener::Port : public PegThing {
 public:
  explicit Port(CAlarmNoticeListener* owner) : PegThing(kPegEmptyRect), m_owner(owner) {}
  int Message(const PegMessage& m) override {
    if (m.type != kMsgAlarmNotice) return PegThing::Message(m);
    CUiMessage um(m.type);
    UiCopyMessage(m, &um);
    m_owner->HandleNotice(um);
    return 0;
  }

 private:
  CAlarmNoticeListener* m_owner;
};

// The first call creates the listener and with it the subscription; later calls only count. Each
// call needs one Release.
CAlarmNoticeListener* CAlarmNoticeListener::Acquire() {
  if (!g_listener) g_listener = new CAlarmNoticeListener();
  ++g_users;
  return g_listener;
}

void CAlarmNoticeListener::Release() {
  // A Release with no user left returns before the count could go below zero. With two users the
  // first Release leaves 1 and returns, the second deletes the listener.
  if (g_users == 0 || --g_users > 0) return;
  delete g_listener;
  g_listener = nullptr;
}

CAlarmNoticeListener* CAlarmNoticeListener::Current() { return g_listener; }

// The port is made in the initialiser list, before the subscription in the body, because a
// callback may come from the other thread as soon as SubscribeTo has run and it addresses m_port.
CAlarmNoticeListener::CAlarmNoticeListener() : m_port(std::make_unique<Port>(this)) {
  RegisterFrameTexts();
  if (ovnBCComponent* alarms = ovnCManager::GetComponent(ALARM_TRIGGERED_DATA_ID))
    if (SubscribeTo(alarms, ALARM_TRIGGERED_DATA_ID, 251) != 0)
      POST("Cannot subscribe to fired alarms");
}

// The body runs before the members are destroyed, so the subscription ends while m_port and m_lock
// still exist.
CAlarmNoticeListener::~CAlarmNoticeListener() {
  if (ovnBCComponent* alarms = ovnCManager::GetComponent(ALARM_TRIGGERED_DATA_ID))
    UnsubscribeFrom(alarms, ALARM_TRIGGERED_DATA_ID);
}

ovnConsumerCallback_t CAlarmNoticeListener::GetConsumerCallback(ovnDataID_t id) {
  return id == ALARM_TRIGGERED_DATA_ID ? &OnFired : nullptr;
}

// Runs in the alarms component's thread, so it must not touch windows: it copies the list and
// posts a message.
void CAlarmNoticeListener::OnFired(ovnBCComponent* consumer, ovnBCComponent*, ovnDataID_t id,
                                   ovnCData<>* data) {
  if (id != ALARM_TRIGGERED_DATA_ID || !data) return;
  auto* self = static_cast<CAlarmNoticeListener*>(consumer);
  {
    // The lock covers the copy alone and is released before the post, so the UI thread does not
    // wait on it while the queue is used.
    std::lock_guard<std::mutex> guard(self->m_lock);
    static_cast<ovnCData<ovnTriggeredAlarms_t>*>(data)->GetRecord(self->m_fired);
  }
  // The message carries only the data id. ShowFirst reads whatever list m_fired holds when the
  // message is handled.
  PegMessage m(kMsgAlarmNotice, self->m_port.get());
  m.words[0] = static_cast<LONG>(ALARM_TRIGGERED_DATA_ID);
  // The UI thread is woken only when the queue exists and took the message.
  if (PegMessageQueue* q = PegThing::MessageQueue(); q && q->Post(m)) WakeUi();
}

// Screen windows pass their unused messages here too, hence the check of both type and id. The
// answer is kUiNotHandled even after a notice was shown.
int CAlarmNoticeListener::HandleNotice(CUiMessage& m) {
  if (m.GetType() == kMsgAlarmNotice && m.GetWord() == ALARM_TRIGGERED_DATA_ID) ShowFirst();
  return kUiNotHandled;
}

// Format 0 is the 12-hour clock, where hours 0 and 12 both read 12: 0:05 gives "12:05" and 13:05
// gives "1:05". Any other format gives two-digit hours, "00:05" and "13:05".
std::u16string CAlarmNoticeListener::ClockText(uint8_t hour, uint8_t minute, int32_t format) {
  char out[32];
  if (format == 0) {
    const int h = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(out, sizeof out, "%d:%02d", h, minute);
    return Widen(out);
  }
  std::snprintf(out, sizeof out, "%02d:%02d", hour, minute);
  return Widen(out);
}

// Hours 0 to 11 take text 443 and later ones text 810. The 24-hour clock gets an empty string,
// which leaves the box's field blank.
std::u16string CAlarmNoticeListener::ClockHalfOfDay(uint8_t hour, int32_t format) {
  return format == 0 ? std::u16string(NavText(hour < 12 ? 443 : 810)) : std::u16string();
}

// An empty result means there is nothing to say; ShowFirst then drops the notice, except for types
// 31 to 34.
std::u16string CAlarmNoticeListener::NoticeText(const ovnCAlarm& alarm, int32_t category) {
  switch (alarm.GetType()) {
    case OVN_ALARM_DISTANCE: {
      const auto& d = static_cast<const ovnCDistanceAlarm&>(alarm);
      // x is the longitude and y the latitude, in units of 1e-5 degree: 1234567 is printed as
      // 12.34567.
      const double lon = Degrees(d.m_Position.x), lat = Degrees(d.m_Position.y);
      if (category == kAlarmCatGeocache)
        return NameFormat(kTextGeocache, alarm.GetName(), lon, lat);
      if (category == kAlarmCatWaypoint)
        return NameFormat(kTextWaypoint, alarm.GetName(), lon, lat);
      if (category == kAlarmCatPlace) return alarm.GetText();
      if (category != kAlarmCatAnchor) return {};
      // The alarm's mode picks the sentence; a mode other than 1, 2 or 3 leaves 0 and so yields no
      // text.
      const WORD base = alarm.GetMode() == 1   ? kTextCloser
                        : alarm.GetMode() == 2 ? kTextFarther
                        : alarm.GetMode() == 3 ? kTextEither
                                               : 0;
      if (!base) return {};
      double factor = 1.0;
      WCHAR label[32] = {};
      GetDistanceUnitLabel(d.m_nThreshold, &factor, label);
      // The threshold is converted to the unit of the label. Above 1 it gets one decimal,
      // otherwise three: 2.5 prints as "2.5", 0.25 as "0.250" and exactly 1 as "1.000".
      const double shown = d.m_nThreshold * factor;
      char tail[96];
      std::snprintf(tail, sizeof tail, shown > 1 ? " %.1f %s!" : " %.3f %s!", shown,
                    Narrow(label).c_str());
      return Format(base, lon, lat) + Widen(tail);
    }
    case OVN_ALARM_OFFCOURSE: {
      const auto& o = static_cast<const ovnCOffCourseAlarm&>(alarm);
      double factor = 1.0;
      WCHAR label[32] = {};
      GetDistanceUnitLabel(o.m_nThreshold, &factor, label);
      return Format(kTextOffCourse, o.m_nThreshold * factor, Narrow(label).c_str());
    }
    case OVN_ALARM_ARRIVAL: {
      const auto& a = static_cast<const ovnCArrivalAlarm&>(alarm);
      return Format(kTextLocation, Degrees(a.m_Position.x), Degrees(a.m_Position.y));
    }
    default: break;
  }
  // Types 31 to 34 bring their own text. One bearing the clock's name is left out, since ShowFirst
  // hands that to RingClock.
  if (alarm.GetType() >= 31 && alarm.GetType() <= 34 && alarm.GetName() != ClockName())
    return alarm.GetText();
  return {};
}

// Shows the first entry of the fired list. The alarm is duplicated under the lock and used after
// it is released: the dialogs below are modal, and holding the lock through one would block
// OnFired in the alarms thread until the user answers.
void CAlarmNoticeListener::ShowFirst() {
  std::unique_ptr<ovnCAlarm> alarm;
  uint32_t id = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fired.m_Alarms.empty()) return;
    id = m_fired.m_Alarms.begin()->first;
    alarm.reset(m_fired.m_Alarms.begin()->second->Duplicate());
  }
  if (!alarm) return;
  const uint32_t type = alarm->GetType();
  // The alarm clock is known by its name, whatever condition rings it.
  if (type != OVN_ALARM_DISTANCE && type != OVN_ALARM_OFFCOURSE && type != OVN_ALARM_FIX &&
      type != OVN_ALARM_ARRIVAL && !alarm->GetName().empty() && alarm->GetName() == ClockName()) {
    RingClock(*alarm);
    return;
  }
  if (type == OVN_ALARM_FIX) {
    const int32_t threshold = static_cast<const ovnCFixAlarm&>(*alarm).m_nThreshold;
    const ProfileRecord* profile = CProfileSettings::Instance()->Active();
    // Fix alarms give a sound and no dialog. A threshold of 2 or more plays the lost cue without
    // looking at the profile here; a lower one plays the acquired cue only if the active profile
    // meets both conditions.
    if (threshold >= 2) {
      PlaySoundCue(kCueFixLost);
    } else if (profile && (profile->FixSoundLevel() == 1 || profile->FixSoundLevel() == 2) &&
               profile->bytes[104] != 0) {
      PlaySoundCue(kCueFixAcquired);
    }
    return;
  }
  // The category comes from the id the glue sent the alarm under; a search
  // by name would find "P_ARRIVAL" for the waypoint "P".
  int32_t category = CBrenloAlarms::Instance()->CategoryOf(id);
  // The name is tried only when the id gave category 0, and only for distance alarms, the one type
  // whose text depends on the category.
  if (category == 0 && type == OVN_ALARM_DISTANCE) {
    ovnAlarmEntry_t entry;
    if (CBrenloAlarms::Instance()->FindAlarm(alarm->GetName().c_str(), entry))
      category = entry.category;
  }
  const std::u16string text = NoticeText(*alarm, category);
  const bool sunMoon = type >= 31 && type <= 34;
  if (text.empty() && !sunMoon) return;
  // This cue blocks for its length, so the dialog appears after the sound has ended.
  PlaySoundCue(kCueFixAcquired);
  Show(kAlarmDialog, text);
}

void CAlarmNoticeListener::RingClock(const ovnCAlarm& alarm) {
  // Only a time alarm supplies an hour and minute. Another kind of alarm under the clock's name
  // shows midnight, "12:00" or "00:00" by format.
  uint8_t hour = 0, minute = 0;
  if (alarm.GetType() == OVN_ALARM_TIME) {
    hour = static_cast<const ovnCTimeAlarm&>(alarm).m_nHour;
    minute = static_cast<const ovnCTimeAlarm&>(alarm).m_nMinute;
  }
  const ProfileRecord* profile = CProfileSettings::Instance()->Active();
  // Without an active profile the time is shown in the 24-hour form.
  const int32_t format = profile ? profile->TimeFormat() : 1;
  const std::u16string text = ClockText(hour, minute, format);
  // The box has a place of its own for "am" or "pm" (the layout's "pm"
  // stood beside a 24-hour time and beside a morning one).
  const std::u16string half = ClockHalfOfDay(hour, format);
  PlaySoundCue(kCueFixAcquired);
  // The clock rings once.
  CBrenloAlarms* glue = CBrenloAlarms::Instance();
  ovnAlarmEntry_t entry;
  // Removed before the box opens, so the alarm is gone even when there is no controller to show
  // it, and the removal cannot hit the alarm added at the end.
  if (glue->FindAlarm(ClockName(), entry)) glue->RemoveAlarm(ClockName());
  CScreenController* c = GetScreenController();
  if (!c) return;
  // The message box fills both the time and the half of day. Where its layout is missing, the
  // plain dialog shows the time alone. The call is modal, so the local strings outlive the
  // pointers passed in.
  const uint16_t answer =
      FindMessageBoxLayout(kAlarmClockDialog)
          ? RunMessageBox(kAlarmClockDialog, {{kAlarmTextControl, text.c_str()},
                                              {kAlarmHalfOfDayControl, half.c_str()}})
          : static_cast<uint16_t>(
                c->ShowDialog(kAlarmClockDialog, kAlarmTextControl, text.c_str(), 1, 1));
  // Only answer 304 sets the clock again. The new alarm is built from the device's local time at
  // the moment of the answer, not from the time that just rang.
  if (answer != 304) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  ovnGPSTime_t again;
  again.m_nYear = now.wYear;
  again.m_nMonth = static_cast<uint8_t>(now.wMonth);
  again.m_nDay = static_cast<uint8_t>(now.wDay);
  again.m_nHour = static_cast<uint8_t>(now.wHour);
  again.m_nMinute = static_cast<uint8_t>(now.wMinute);
  again.m_nSecond = static_cast<uint8_t>(now.wSecond);
  glue->AddTimeAlarm(again, 1, 1);
}
