// The two day screens of Local Info: Fish and Hunt (class 3132, screen 30:
// two excellent and two good periods) and Sun and Moon (class 3133, screen
// 31: sun and moon rise and set). Both show the selected location (named
// object 1003) on a day: the local date when the screen was made plus a
// day offset that the arrows step and the date entry (screen 102, through
// the date selection, named object 22) sets. The times come from the sun
// and moon library for the place, in the longitude's nominal zone, with
// the active profile's daylight saving. Back (17) returns to the map.
// UI thread.
#pragma once

#include <cstdint>

#include "ce/time.h"
#include "ui/basecontrol.h"

class CDateSelection;
class PegPrompt;
struct ovnGPSTime_t;

// A day fraction as the time of day: hour = floor(f * 24), minute =
// floor((f * 24 - hour) * 60), in the GPS time record's fields.
void DayFractionToTime(double fraction, ovnGPSTime_t* out);
// The local date plus `days` days (same time of day).
SYSTEMTIME ShiftDays(const SYSTEMTIME& base, int32_t days);
// Whole days from `base` to year, month, day at base's time of day.
int32_t DaysTo(const SYSTEMTIME& base, int year, int month, int day);

class CDayTimesControl : public CBaseControl {
 public:
  enum : WORD { kLeftArrow = 15, kRightArrow = 16, kDateButton = 13, kBack = 17 };
  CDayTimesControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                   const LayoutNode* node);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  int32_t DayOffset() const { return m_offset; }
  const SYSTEMTIME& BaseDate() const { return m_base; }
  SYSTEMTIME ShiftedDate() const { return ShiftDays(m_base, m_offset); }
  void Recalculate();
  // The daylight-saving offset of the active profile: 3600 s or 0.
  static int32_t DaylightSeconds();

 protected:
  // Fills the times of the shifted day; `date` holds it, `dst` the offset.
  virtual void FillTimes(const ovnGPSTime_t& date, int32_t dst) = 0;
  virtual void AddBackgrounds() = 0;
  virtual WORD RightArrowBottom() const = 0;
  void SetPromptText(PegPrompt* p, const WCHAR* text);
  // Adds a picture that takes no focus.
  void AddPicture(WORD bitmap, const PegRect& r);

  double m_latitude = 0.0, m_longitude = 0.0;
  PegPrompt* m_times[4] = {};

 private:
  void FillDate();
  SYSTEMTIME m_base{};
  int32_t m_offset = 0;
  CDateSelection* m_date = nullptr;
  PegPrompt* m_dayName = nullptr;
  PegPrompt* m_dateText = nullptr;
  PegPrompt* m_place = nullptr;
};

class CFishHuntControl : public CDayTimesControl {
 public:
  static constexpr uint16_t kClassId = 3132;
  using CDayTimesControl::CDayTimesControl;

 protected:
  void FillTimes(const ovnGPSTime_t& date, int32_t dst) override;
  void AddBackgrounds() override;
  WORD RightArrowBottom() const override { return 104; }
};

class CSunMoonControl : public CDayTimesControl {
 public:
  static constexpr uint16_t kClassId = 3133;
  using CDayTimesControl::CDayTimesControl;

 protected:
  void FillTimes(const ovnGPSTime_t& date, int32_t dst) override;
  void AddBackgrounds() override;
  WORD RightArrowBottom() const override { return 100; }
};

// The best fishing and hunting periods of the day (excellent 1, excellent
// 2, good 1, good 2; start and end as day fractions), positions in radians.
void CalcHuntFishPeriods(double longitude, double latitude, const ovnGPSTime_t& date,
                         int32_t dstSeconds, double out[8]);
// Sunrise, sunset, moonrise, moonset as day fractions.
void CalcRiseSetTimes(double longitude, double latitude, const ovnGPSTime_t& date,
                      int32_t dstSeconds, double out[4]);

void JoinDayTimeScreens();
