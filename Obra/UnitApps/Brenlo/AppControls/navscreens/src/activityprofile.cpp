// Applying an activity profile.
#include "navscreens/activityprofile.h"

#include <cstring>
#include <vector>

#include "appcontrols/brenloalarms.h"
#include "brenlo/appsingletons.h"
#include "ce/bytes.h"
#include "ce/kernel.h"
#include "deckapp/deckapp.h"
#include "navcommon/mediawindow.h"
#include "navcommon/distanceunits.h"
#include "navcommon/navtexts.h"
#include "ovnldprecords.h"
#include "peg/pegstring.h"
#include "ui/guiengine.h"

namespace {

using BrenloShell::SHOptions;

constexpr int kName = 0, kNameId = 32, kBrightness = 36, kWord1 = 40, kWord2 = 44, kWord3 = 52,
              kWord4 = 56, kWord5 = 60, kZone = 64, kDaylight = 68, kLanguage = 70, kCompass = 100,
              kFixAlarms = 104, kSunAlarms[2] = {106, 110}, kSunOffsets[2] = {108, 112},
              kTimeAlarmSet = 132, kAnchor = 134, kTimeAlarm = 152;

const char16_t* const kFixNames[4] = {u"GpsFixFirstFix", u"GpsFixHaveFix", u"GpsFixLostFix",
                                      u"GpsFixLoosingFix"};
constexpr const char16_t* kGpsTime = u"GpsTime";
constexpr const char16_t* kAnchorName = u"Anchor";

bool Exists(const char16_t* name) { return CBrenloAlarms::Instance()->FindAlarmId(name) != 0; }

}  // namespace

uint32_t ShellLanguageCode(int index) {
  static const uint32_t kCodes[11] = {0, 1, 3, 4, 6, 2, 8, 10, 5, 9, 7};
  return index >= 1 && index <= 10 ? kCodes[index] : 0;
}

int32_t GetShellTimeZone() { return DeviceTimeZone(); }

int32_t ActivityProfile::I32(int at) const {
  return static_cast<int32_t>(ce::get_le32(m_record->bytes + at));
}
void ActivityProfile::Put32(int at, int32_t v) {
  ce::put_le32(m_record->bytes + at, static_cast<uint32_t>(v));
}
int32_t ActivityProfile::Brightness() const { return I32(kBrightness); }
int32_t ActivityProfile::TimeZone() const { return I32(kZone); }
int16_t ActivityProfile::Language() const {
  return static_cast<int16_t>(ce::get_le16(m_record->bytes + kLanguage));
}

bool ActivityProfile::IsActive() const {
  return m_record && CProfileSettings::Instance()->IsActive(m_record);
}

void ActivityProfile::ApplyShellOptions() {
  if (!IsActive()) return;
  const DWORD pid = GetCurrentProcessId();
  BrenloShell::ovnSHBrightness(pid, 0, Brightness());
  SHOptions o;
  o.fields[0] = pid;
  o.fields[2] = static_cast<uint32_t>(I32(kWord1));
  o.fields[4] = static_cast<uint32_t>(I32(kWord2));
  o.fields[7] = static_cast<uint32_t>(I32(kWord3));
  o.fields[8] = static_cast<uint32_t>(I32(kWord4));
  o.fields[9] = static_cast<uint32_t>(I32(kWord5));
  o.fields[10] = m_record->bytes[kDaylight] == 0 ? 1 : 0;
  o.fields[11] = ShellLanguageCode(Language());
  o.fields[12] = static_cast<uint32_t>(TimeZone());
  o.fields[BrenloShell::kOptionsMask] = 0x9FF;
  BrenloShell::ovnSHOptions(o);
}

void ActivityProfile::SetBrightness(int32_t level, bool apply) {
  Put32(kBrightness, level);
  if (!apply || !IsActive()) return;
  const DWORD pid = GetCurrentProcessId();
  SHOptions o;
  o.fields[0] = pid;
  o.fields[3] = static_cast<uint32_t>(level);
  o.fields[BrenloShell::kOptionsMask] = 0x800;
  BrenloShell::ovnSHOptions(o);
  BrenloShell::ovnSHBrightness(pid, 0, level);
}

void ActivityProfile::SetOptionWord(int word, int32_t value) {
  switch (word) {
    case 1: Put32(kWord1, value); break;
    case 2: Put32(kWord2, value); break;
    case 3: Put32(kWord3, value); break;
    case 5: Put32(kWord5, value); break;
    default: break;
  }
}

void ActivityProfile::SetDaylightByte(uint8_t value) { m_record->bytes[kDaylight] = value; }
void ActivityProfile::SetTimeZone(int32_t zone, bool) { Put32(kZone, zone); }
void ActivityProfile::TakeShellTimeZone() { Put32(kZone, GetShellTimeZone()); }

bool ActivityProfile::SendOptionWords(uint32_t word1, uint32_t word2) {
  SHOptions o;
  o.fields[0] = GetCurrentProcessId();
  o.fields[2] = word1;
  o.fields[4] = word2;
  o.fields[BrenloShell::kOptionsMask] = 3;
  return BrenloShell::ovnSHOptions(o) == 0;
}

bool ActivityProfile::ApplyOptionWords() {
  return SendOptionWords(static_cast<uint32_t>(I32(kWord1)), static_cast<uint32_t>(I32(kWord2)));
}
bool ActivityProfile::ResetShellOptionWords() { return SendOptionWords(0, 0); }

void ActivityProfile::SetGpsTimeAlarm(const ovnGPSTime_t& time) {
  // The time as its serial form: year, month, day, hour, minute, second,
  // milliseconds, GPS week and seconds of the week (17 bytes).
  static_assert(kTimeAlarm + ovnGPSTime_t::kSerialSize <= 180);
  uint8_t* b = m_record->bytes + kTimeAlarm;
  ce::put_le16(b, time.m_nYear);
  b[2] = time.m_nMonth;
  b[3] = time.m_nDay;
  b[4] = time.m_nHour;
  b[5] = time.m_nMinute;
  b[6] = time.m_nSecond;
  ce::put_le32(b + 7, time.m_nMilliseconds);
  ce::put_le16(b + 11, time.m_nGPSWeek);
  ce::put_le32(b + 13, time.m_nGPSSeconds);
  m_record->bytes[kTimeAlarmSet] = 1;
  if (IsActive()) RegisterGpsTimeAlarm(time);
}

ovnGPSTime_t ActivityProfile::GpsTimeAlarm() const {
  const uint8_t* b = m_record->bytes + kTimeAlarm;
  ovnGPSTime_t time;
  time.m_nYear = ce::get_le16(b);
  time.m_nMonth = b[2];
  time.m_nDay = b[3];
  time.m_nHour = b[4];
  time.m_nMinute = b[5];
  time.m_nSecond = b[6];
  time.m_nMilliseconds = ce::get_le32(b + 7);
  time.m_nGPSWeek = ce::get_le16(b + 11);
  time.m_nGPSSeconds = ce::get_le32(b + 13);
  return time;
}

void ActivityProfile::ClearGpsTimeAlarm() {
  m_record->bytes[kTimeAlarmSet] = 0;
  if (IsActive()) RemoveGpsTimeAlarm();
}

void ActivityProfile::SetFixAlarms(bool on, bool apply) {
  m_record->bytes[kFixAlarms] = on ? 1 : 0;
  if (apply && IsActive()) RegisterFixEventAlarms(on);
}

void ActivityProfile::SetSunAlarm(int event, bool on, int16_t minutes) {
  if (event < 0 || event > 1) return;
  m_record->bytes[kSunAlarms[event]] = on ? 1 : 0;
  if (on) ce::put_le16(m_record->bytes + kSunOffsets[event], static_cast<uint16_t>(minutes));
  if (!IsActive()) return;
  if (on)
    RegisterSunAlarm(event, minutes);
  else
    RemoveSunAlarm(event);
}

void ActivityProfile::ApplyAlarms() {
  RegisterFixEventAlarms(m_record->bytes[kFixAlarms] != 0);
  for (int event = 0; event < 2; ++event) {
    if (m_record->bytes[kSunAlarms[event]] != 0)
      RegisterSunAlarm(event,
                       static_cast<int16_t>(ce::get_le16(m_record->bytes + kSunOffsets[event])));
    else
      RemoveSunAlarm(event);
  }
  // The alarm clock set in the profile rings after a restart too.
  if (m_record->bytes[kTimeAlarmSet] == 1) RegisterGpsTimeAlarm(GpsTimeAlarm());
  if (ce::get_le16(m_record->bytes + kAnchor) != 0)
    RegisterAnchorAlarm();
  else
    RemoveAnchorAlarm();
}

void ActivityProfile::SetBackgroundImage(uint16_t image) {
  m_background = image;
  if (IsActive()) PublishBackgroundImage();
}

void ActivityProfile::PublishBackgroundImage() {
  CGuiEngine::Instance()->SetBackgroundBitmap(m_background);
}

bool ActivityProfile::ApplyLanguage() {
  PegSetLanguage(Language());
  // The media application follows the language.
  SendLanguageToMediaApp(Language());
  return true;
}

bool ActivityProfile::Apply() {
  ApplyShellOptions();
  ApplyAlarms();
  PublishBackgroundImage();
  return true;
}

bool ActivityProfile::ApplyAll() { return Apply() && ApplyLanguage(); }

uint8_t ActivityProfile::GetModelSwitch(int which) const {
  const int32_t variant = GetProductVariant();
  if ((variant != 3 && variant != 5) || which < 0 || which > 1) return 0;
  return m_record->bytes[kCompass + which];
}

std::u16string ActivityProfile::GetName() const {
  if (const int32_t id = I32(kNameId)) return NavText(static_cast<WORD>(id));
  std::u16string name;
  for (int i = 0; i < 16; ++i) {
    const char16_t c = ce::get_le16(m_record->bytes + kName + 2 * i);
    if (!c) break;
    name += c;
  }
  return name;
}

void RegisterGpsTimeAlarm(const ovnGPSTime_t& time) {
  RemoveGpsTimeAlarm();
  CBrenloAlarms::Instance()->AddTimeAlarm(time, 1, 1);
}

void RemoveGpsTimeAlarm() {
  if (Exists(kGpsTime)) CBrenloAlarms::Instance()->RemoveAlarm(kGpsTime);
}

void RegisterFixEventAlarms(bool on) {
  if (!on) return;
  // Sent together: one wait for the alarms component instead of four. Names
  // already registered are left as they are.
  std::vector<CBrenloAlarms::FixStateAdd> adds;
  for (int kind = 0; kind < 4; ++kind)
    if (!Exists(kFixNames[kind])) adds.push_back({kind, kFixNames[kind], u"", 1, 1});
  if (!adds.empty()) CBrenloAlarms::Instance()->AddFixStateAlarms(adds);
}

namespace {
const char16_t* SunAlarmName(int event) {
  const char16_t* text = NavText(event == 0 ? 910 : 911);
  return text != nullptr && text[0] != 0 ? text : event == 0 ? u"SunRise" : u"SunSet";
}
}  // namespace

void RegisterSunAlarm(int event, int16_t minutes) {
  RemoveSunAlarm(event);
  // Before the first fix the glue keeps it and arms it when the fix comes.
  CBrenloAlarms::Instance()->AddSunMoonAlarmAtFix(minutes * 60, SunAlarmName(event), event, 1);
}

void RemoveSunAlarm(int event) {
  CBrenloAlarms::Instance()->RemoveAlarmOrKept(SunAlarmName(event));
}

void RegisterAnchorAlarm() {
  // Anchored where the unit is now: it rings on drifting out of the ring.
  RemoveAnchorAlarm();
  CBrenloAlarms::Instance()->AddAnchorAlarm(kAnchorName, 0, 0, 2, 1);
}

void RemoveAnchorAlarm() {
  if (Exists(kAnchorName)) CBrenloAlarms::Instance()->RemoveAlarm(kAnchorName);
}

void ApplyUnitsToDistanceRegistry(const CUnitSettings& units) {
  GetDistanceUnitRegistry().FollowUnitsType(units.unitsType);
}

uint16_t ProfileBackgroundImage(int index) {
  return index <= 0 ? 435 : index == 1 ? 436 : index == 2 ? 437 : 438;
}

bool LoadCurrentProfile() {
  CProfileSettings* settings = CProfileSettings::Instance();
  settings->Load();
  const int index = settings->CurrentIndex();
  ProfileRecord* record = settings->GetProfile(index);
  if (!record) return false;
  return ActivityProfile(record, ProfileBackgroundImage(index)).ApplyAll();
}
