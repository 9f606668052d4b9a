// Fish and Hunt and Sun and Moon screens.
#include "navscreens/daytimes.h"

#include <cmath>

#include "appcontrols/controlfactory.h"
#include "coords/sunmoon.h"
#include "navcommon/dateselection.h"
#include "navcommon/displayformat.h"
#include "navcommon/navtexts.h"
#include "navcommon/selection.h"
#include "navcommon/usersettings.h"
#include "navscreens/navmenus.h"
#include "navscreens/navscreentexts.h"
#include "ovnldprecords.h"
#include "peg/pegwidgets.h"
#include "ui/guiengine.h"
#include "ui/icontext.h"
#include "ui/layoutloader.h"

namespace {

// Shows hunting and fishing periods, or sun and moon rise and set times, for the selected location
// on one day. The shared base control keeps a base date, a day offset and the coordinates; the
// arrows and the date picker change just the offset. Recalculate then gives the shifted date to
// the derived FillTimes, which computes day fractions and writes them to four prompts, and
// FillDate writes the date. CreateChildren must find the prompts and set the base date and place
// before the first Recalculate.
constexpr double kDegToRad = 0.017453292519943295;
constexpr int64_t kDay = 864000000000LL;  // 100 ns units
constexpr int kDaylightByte = 68;
constexpr uint16_t kMapScreen = 23;
// Text ids indexed by wDayOfWeek, where 0 is Sunday, so the order must stay Sunday to Saturday.
constexpr WORD kDayNames[7] = {908, 742, 949, 981, 918, 638, 858};

int64_t Ticks(const SYSTEMTIME& st) {
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

SYSTEMTIME FromTicks(int64_t t) {
  FILETIME ft{static_cast<DWORD>(static_cast<uint64_t>(t) & 0xFFFFFFFFu),
              static_cast<DWORD>(static_cast<uint64_t>(t) >> 32)};
  SYSTEMTIME st{};
  FileTimeToSystemTime(&ft, &st);
  return st;
}

ovnGPSTime_t GpsTimeOf(const SYSTEMTIME& st) {
  ovnGPSTime_t t;
  t.m_nYear = st.wYear;
  t.m_nMonth = static_cast<uint8_t>(st.wMonth);
  t.m_nDay = static_cast<uint8_t>(st.wDay);
  t.m_nHour = static_cast<uint8_t>(st.wHour);
  t.m_nMinute = static_cast<uint8_t>(st.wMinute);
  t.m_nSecond = static_cast<uint8_t>(st.wSecond);
  t.m_nMilliseconds = st.wMilliseconds;
  return t;
}

ovnCalendarDate_t CalendarOf(const ovnGPSTime_t& t) {
  return {static_cast<int16_t>(t.m_nYear), t.m_nMonth, t.m_nDay};
}

template <typename T>
MadeControl Make(const ControlArgs& a) {
  return {new T(a.id, a.rect, a.map, a.node), &InitializeBaseControl};
}

}  // namespace

// Writes only hour, minute and second, so the caller must pass a copy of the wanted date. Parts of
// a minute are cut off, not rounded: 0.53 gives 12.72 hours, which becomes 12:43. Expects a
// fraction from 0 to below 1, as nothing carries into the date.
void DayFractionToTime(double fraction, ovnGPSTime_t* out) {
  const double hours = fraction * 24.0;
  const int hour = static_cast<int>(hours);
  out->m_nHour = static_cast<uint8_t>(hour);
  out->m_nMinute = static_cast<uint8_t>(static_cast<int>((hours - hour) * 60.0));
  out->m_nSecond = 0;
}

// Going through ticks lets month ends, year ends and leap days carry by themselves: 31 January
// plus 1 is 1 February, at the same time of day.
SYSTEMTIME ShiftDays(const SYSTEMTIME& base, int32_t days) {
  return FromTicks(Ticks(base) + static_cast<int64_t>(days) * kDay);
}

// Reverse of ShiftDays; an earlier date gives a negative count.
int32_t DaysTo(const SYSTEMTIME& base, int year, int month, int day) {
  // Copying the base keeps its time of day, so the difference is whole days and the division loses
  // nothing: 30 January 15:20 to 2 February 15:20 is 3. The copied weekday does no harm, since
  // SystemTimeToFileTime ignores it.
  SYSTEMTIME picked = base;
  picked.wYear = static_cast<WORD>(year);
  picked.wMonth = static_cast<WORD>(month);
  picked.wDay = static_cast<WORD>(day);
  return static_cast<int32_t>((Ticks(picked) - Ticks(base)) / kDay);
}

// Takes the angles in radians, longitude first. The results are day fractions in four start and
// end pairs, the layout CFishHuntControl::FillTimes relies on.
void CalcHuntFishPeriods(double longitude, double latitude, const ovnGPSTime_t& date,
                         int32_t dstSeconds, double out[8]) {
  ovnBestTimes best{};
  const int32_t mode = 0;
  ovnCalcBestTimes(&best, longitude, latitude, longitude, latitude, CalendarOf(date), dstSeconds,
                   &mode, 0);
  for (int i = 0; i < 8; ++i) out[i] = best.times[i];
}

void CalcRiseSetTimes(double longitude, double latitude, const ovnGPSTime_t& date,
                      int32_t dstSeconds, double out[4]) {
  ovnRiseSetTimes t{};
  const int32_t mode = 0;
  ovnCalcRiseSetTimes(&t, nullptr, longitude, latitude, longitude, latitude, CalendarOf(date),
                      dstSeconds, &mode, 0);
  // This order is a contract with CSunMoonControl::FillTimes, which matches results to prompts by
  // index alone.
  out[0] = t.sunrise;
  out[1] = t.sunset;
  out[2] = t.moonrise;
  out[3] = t.moonset;
}

CDayTimesControl::CDayTimesControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {
  RegisterNavScreenTexts();
}

// One hour when the active profile's daylight byte is set; no active profile counts as no daylight
// saving.
int32_t CDayTimesControl::DaylightSeconds() {
  ProfileRecord* p = CProfileSettings::Instance()->Active();
  return p && p->bytes[kDaylightByte] != 0 ? 3600 : 0;
}

void CDayTimesControl::AddPicture(WORD bitmap, const PegRect& r) {
  auto* picture = new PegBitmapButton(r, bitmap, 0, kPegFrameNone);
  // Without the focus bits the button is a mere backdrop and does not take the focus.
  picture->RemoveStatus(kPegStatFocusBits);
  Add(picture);
}

bool CDayTimesControl::CreateChildren() {
  // This and the cast below depend on the derived class, so they belong here and not in the
  // constructor, where the derived part does not exist yet.
  AddBackgrounds();
  if (!LoadChildren()) return false;
  m_dayName = dynamic_cast<PegPrompt*>(Find(11, true));
  m_dateText = dynamic_cast<PegPrompt*>(Find(12, true));
  // The two layouts number their time prompts differently: m_times[1] is child 7 on one screen and
  // child 8 on the other. A prompt that is not found stays null and is skipped by SetPromptText.
  const WORD timeIds[4] = {6, 7, 9, 10};
  const WORD sunIds[4] = {7, 8, 9, 10};
  const bool sun = dynamic_cast<CSunMoonControl*>(this) != nullptr;
  for (int i = 0; i < 4; ++i)
    m_times[i] = dynamic_cast<PegPrompt*>(Find(sun ? sunIds[i] : timeIds[i], false));
  m_place = dynamic_cast<PegPrompt*>(Find(3, true));
  Add(new CIconButton({12, 61, 35, 96}, 278, 279, 279, kLeftArrow, 0xC0000001));
  Add(new CIconButton({209, 61, 232, static_cast<SHORT>(RightArrowBottom())}, 303, 304, 304,
                      kRightArrow, 0xC0000001));
  // Read once as the screen is built; offsets count from this moment, even if midnight passes
  // while the screen is open.
  GetLocalTime(&m_base);
  if (ObjectMap())
    if (CSelectedLocation* place = GetSelectedLocation(*ObjectMap())) {
      m_latitude = place->GetLatitude();
      m_longitude = place->GetLongitude();
      SetPromptText(m_place, place->GetName().c_str());
    }
  Recalculate();
  return true;
}

// Accepts a missing prompt, and shows null text as empty.
void CDayTimesControl::SetPromptText(PegPrompt* p, const WCHAR* text) {
  if (!p) return;
  p->DataSet(text ? text : u"");
  p->Invalidate();
}

void CDayTimesControl::FillDate() {
  const SYSTEMTIME day = ShiftedDate();
  SYSTEMTIME midnight = day;
  midnight.wHour = midnight.wMinute = midnight.wSecond = midnight.wMilliseconds = 0;
  FILETIME ft{};
  SystemTimeToFileTime(&midnight, &ft);
  SetPromptText(m_dateText, FormatDate(ft, true).c_str());
  SetPromptText(m_dayName, NavText(kDayNames[day.wDayOfWeek % 7]));
}

// Must follow each change of m_offset, or the times and the date on screen no longer match it.
void CDayTimesControl::Recalculate() {
  const ovnGPSTime_t date = GpsTimeOf(ShiftedDate());
  FillTimes(date, DaylightSeconds());
  FillDate();
}

int CDayTimesControl::Message(const PegMessage& m) {
  switch (m.type) {
    case PegSignalType(kLeftArrow, kPegSigClicked):
    case PegSignalType(kRightArrow, kPegSigClicked):
      m_offset += m.type == PegSignalType(kLeftArrow, kPegSigClicked) ? -1 : 1;
      Recalculate();
      Redraw();
      return 0;
    case PegSignalType(kDateButton, kPegSigClicked):
      m_date = ObjectMap() ? GetDateSelection(*ObjectMap()) : nullptr;
      return PassToScreen(this, m);
    case 0x4007:
      if (ObjectMap()) m_date = GetDateSelection(*ObjectMap());
      if (m_date && m_date->Picked()) {
        m_offset = DaysTo(m_base, m_date->year, m_date->month, m_date->day);
        // Cleared after its fields are read, so that an old pick is not applied again by a later
        // message.
        m_date->Reset();
        Recalculate();
        Redraw();
      }
      return 0;
    case PegSignalType(kBack, kPegSigClicked):
      if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager())
        CScreenManager::CloseScreensUntil(sm->GetPresentationManager(), kMapScreen);
      return 0;
    default: return CBaseControl::Message(m);
  }
}

void CFishHuntControl::AddBackgrounds() {
  AddPicture(203, {3, 126, 239, 172});
  AddPicture(203, {3, 193, 239, 239});
}

void CFishHuntControl::FillTimes(const ovnGPSTime_t& date, int32_t dst) {
  double periods[8];
  CalcHuntFishPeriods(m_longitude * kDegToRad, m_latitude * kDegToRad, date, dst, periods);
  for (int i = 0; i < 4; ++i) {
    ovnGPSTime_t from = date, to = date;
    DayFractionToTime(periods[2 * i], &from);
    // Pair i sits at 2i and 2i + 1, so prompt 2 shows periods[4] to periods[5].
    DayFractionToTime(periods[2 * i + 1], &to);
    WCHAR text[64] = {};
    // When formatting fails the prompt keeps its previous text.
    if (FormatTimeOfDay(from, text, true, &to)) SetPromptText(m_times[i], text);
  }
}

void CSunMoonControl::AddBackgrounds() {
  AddPicture(204, {50, 176, 143, 209});
  AddPicture(204, {144, 176, 237, 209});
  AddPicture(204, {50, 211, 143, 244});
  AddPicture(204, {144, 211, 237, 244});
  AddPicture(310, {50, 108, 142, 174});
  AddPicture(286, {144, 108, 236, 174});
}

void CSunMoonControl::FillTimes(const ovnGPSTime_t& date, int32_t dst) {
  double times[4];
  CalcRiseSetTimes(m_longitude * kDegToRad, m_latitude * kDegToRad, date, dst, times);
  // Children 7, 8, 9, 10: sun rise and set (left), moon rise and set (right).
  for (int i = 0; i < 4; ++i) {
    ovnGPSTime_t t = date;
    // A moonrise of 0.25 in times[2] becomes 06:00 in child 9.
    DayFractionToTime(times[i], &t);
    WCHAR text[64] = {};
    if (FormatTimeOfDay(t, text, false, nullptr)) SetPromptText(m_times[i], text);
  }
}

void JoinDayTimeScreens() {
  ControlFactory::JoinClass(CFishHuntControl::kClassId, &Make<CFishHuntControl>);
  ControlFactory::JoinClass(CSunMoonControl::kClassId, &Make<CSunMoonControl>);
}
