// The alarm clock screen (class 3163): hour, minute and, in the 12-hour
// format, am/pm fields stepped by pen or keys under a column highlight, and
// "Set", which stores the time in the shared alarm clock record. Midnight is
// 12 "am" (hour 0) and noon 12 "pm" (hour 12). The screen arms no alarm.
#pragma once

#include <cstdint>

#include "appscreens/sharedrecords.h"
#include "ui/basecontrol.h"
#include "ui/icontext.h"

class CAlarmClockControl : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3163;
  CAlarmClockControl(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                     const LayoutNode* node);
  ~CAlarmClockControl() override;

  bool Initialize() override;
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;

  // The hour a 12-hour field shows ("12" for 0 and 12) and whether it is pm.
  static int TwelveHour(int hour) { return hour % 12 == 0 ? 12 : hour % 12; }
  // The stored hour of a 12-hour field: 12 "am" is 0, 12 "pm" is 12.
  static int StoredHour(int shown, bool pm) { return shown % 12 + (pm ? 12 : 0); }

  PegThing* Highlight() const {
    return m_highlight && m_highlight->Parent() ? m_highlight : nullptr;
  }

 private:
  enum Field { kHour, kMinute, kAmPm };
  void ShowStoredTime();
  void Select(Field f);
  void StepUp(Field f);
  void StepDown(Field f);
  void ToggleAmPm();
  void RemoveHighlight(bool destroy);
  bool Is24Hour() const { return m_ampm == nullptr; }
  void SetNumber(PegPrompt* p, int v);
  static int Number(const PegPrompt* p);
  bool ShowsPm() const;
  void FocusHighlight();
  int FieldUnder(const PegRect& r) const;

  const LayoutNode* m_layout;
  ovnGPSTime_t m_time;
  PegPrompt* m_hour = nullptr;
  PegPrompt* m_minute = nullptr;
  PegPrompt* m_ampm = nullptr;
  bool m_selected[3] = {};
  CAlarmClockRecord* m_record;
  PegThing* m_highlight = nullptr;
};

// The sunrise (class 3165) and sunset (class 3164) alarm screens: an
// offset, before or after, and "Set", which replaces the event's alarm.
class CSunAlarmControl : public CBaseControl {
 public:
  static constexpr uint16_t kSunsetClass = 3164;
  static constexpr uint16_t kSunriseClass = 3165;
  CSunAlarmControl(uint16_t id, const PegRect& rect, const LayoutNode* node, uint8_t event);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  // Seconds for an offset list index, signed by the side list index.
  static int32_t OffsetFor(int offsetIndex, int sideIndex);

 private:
  const LayoutNode* m_layout;
  uint8_t m_event;  // 0 sunrise, 1 sunset
};

// The colour chooser (class 3170): twelve swatches of map colours; the
// chosen one's position goes to the shared colour choice record.
class CColourSwatch : public CIconButton {
 public:
  CColourSwatch(const PegRect& rect, WORD normal, WORD pressed, WORD third, WORD id, DWORD style,
                PegColour fill);
  void Draw() override;
  PegColour Fill() const { return m_fill; }

 private:
  PegColour m_fill;
};

class CColourChooserControl : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3170;
  CColourChooserControl(uint16_t id, const PegRect& rect, const LayoutNode* node,
                        ovnCNamedObjectMap* map);
  bool Initialize() override { return CreateChildren(); }
  bool CreateChildren() override;
  int Message(const PegMessage& m) override;
  PegThing* CurrentSwatch() const { return m_current; }
  // The rectangle of swatch position 0-11.
  static PegRect SwatchRect(int position);

 private:
  const LayoutNode* m_layout;
  PegThing* m_current = nullptr;
};

// The twelve palette indices in swatch order, the RGB565 map colour of one,
// and the index nearest to an 8-bit colour (the first of equals).
extern const int32_t kSwatchPalette[12];
PegColour SwatchColour(int32_t paletteIndex);
int32_t FindNearestPaletteColour(uint8_t red, uint8_t green, uint8_t blue);

// Puts the compass, alarm clock, sunrise, sunset and colour chooser classes
// on the control factory's table. Safe to call again.
void JoinAppScreens();
