// The tide screens: the tide station screen (class 3159, screen 45) lists
// the marine map image's tide stations, steps or picks the day and shows
// its highest high and lowest low water; the tide, sun and moon screen
// (3157, screen 47) and the tidal current table (3158, screen 48) show the
// day last computed there. Heights show in feet, directions in whole
// degrees true. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "ce/time.h"
#include "tidescreens/tideinterface.h"
#include "ui/basecontrol.h"

class CDateSelection;
class CDropDownList;

// The texts of the screens, built from the engine's records.
namespace tidetext {
// High and low water time and date in the time format (1: 24 hours,
// "%02d:%02d:%02d" and month/day/year; else "hh:mm am " and day.month.year).
std::u16string EventTime(const SYSTEMTIME& at, int32_t timeFormat);
std::u16string EventDate(const SYSTEMTIME& at, int32_t timeFormat);
// A day fraction as "hh:mm  label".
std::u16string RiseSetRow(double fraction, const char16_t* label);
// "hh:mm  height ft label", the height converted from metres.
std::u16string TideRow(const TideEventView& e);
// "hh:mm label speed", or "hh:mm label" for a slack (no speed).
std::u16string CurrentRow(const CurrentEventView& e);
// The text of a current event type; null for no event (8).
const char16_t* CurrentEventText(uint8_t type);
}  // namespace tidetext

class CTideStationScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3159;
  CTideStationScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                     const LayoutNode* node);
  ~CTideStationScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;

  int32_t DayOffset() const { return m_offset; }
  const SYSTEMTIME& BaseDate() const { return m_base; }
  int32_t StationCount() const { return m_count; }
  const char* StationName(int32_t i) const;

 private:
  void Fill();
  void SetText(uint16_t id, const std::u16string& text);
  void SetEvent(uint16_t id, const std::u16string& time, const std::u16string& date);

  SYSTEMTIME m_base{};
  int32_t m_offset = 0;
  int32_t m_station = 0;
  uint8_t* m_list = nullptr;
  int32_t m_count = 0, m_entrySize = 0;
  CDropDownList* m_selector = nullptr;
  CDateSelection* m_selection = nullptr;
  int32_t m_timeFormat = 0;
  // The event fields' date placing as laid out (High, Low).
  struct LaidDate {
    bool kept = false;
    DWORD style = 0;
    int16_t inset = 0;
  } m_laidDate[2];
};

class CCurrentTableScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3158;
  CCurrentTableScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                      const LayoutNode* node);
  ~CCurrentTableScreen() override;
  bool Initialize() override;
  int Message(const PegMessage& m) override;

 private:
  void Fill();

  int32_t m_station = 0;
  uint8_t* m_list = nullptr;
  int32_t m_count = 0, m_entrySize = 0;
  CDropDownList* m_selector = nullptr;
};

class CTideSunMoonScreen : public CBaseControl {
 public:
  static constexpr uint16_t kClassId = 3157;
  CTideSunMoonScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                     const LayoutNode* node);
  bool Initialize() override;
  int Message(const PegMessage& m) override;

 private:
  void Fill();
};

// The screens' English texts in the kit's string table (once).
void RegisterTideTexts();
// Joins the three classes to the application's control factory, with
// the texts.
void JoinTideScreens();
