// The tide screens' texts: English string-table entries and the row and
// time texts built from the engine's records.
#include <cmath>
#include <cstdio>

#include "peg/pegstring.h"
#include "tidescreens/tidescreens.h"

namespace {

std::u16string Ascii(const char* s) {
  std::u16string out;
  // The step through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (; *s; ++s) out += static_cast<char16_t>(static_cast<unsigned char>(*s));
  return out;
}

// A missing entry gives an empty string, so rows can be joined without a null check.
std::u16string Text(WORD id) {
  const WCHAR* t = PegLookupString(id);
  return t ? std::u16string(t) : std::u16string();
}

// "%02d:%02d" and a label after it, as the rows start.
std::u16string Clock(int hours, int minutes) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hours, minutes);
  return Ascii(buf);
}

}  // namespace

void RegisterTideTexts() {
  // Static, so that the entries outlive this call for the string table.
  static const PegStringEntry kTexts[] = {
      {537, u"Currents"},
      {540, u"Current Predictions:"},
      {635, u"Flood Direction:"},
      {594, u"Ebb Direction:"},
      {731, u"Max Flood"},
      {730, u"Max Ebb"},
      {890, u"Slack"},
      {891, u"Slack Before Ebb"},
      {892, u"Slack Before Flood"},
      {634, u"Flood Current"},
      {593, u"Ebb Current"},
      {674, u"Indirect Current"},
      {760, u"No Current"},
      {947, u"True"},
      {921, u"Tides and Currents"},
      {666, u"High"},
      {701, u"Low"},
      {564, u"Details"},
      {908, u"SUNDAY"},
      {742, u"MONDAY"},
      {949, u"TUESDAY"},
      {981, u"WEDNESDAY"},
      {918, u"THURSDAY"},
      {638, u"FRIDAY"},
      {858, u"SATURDAY"},
      {598, u" "},
      {920, u"Tides"},
      {769, u"No Port Found"},
      {922, u"Tides Prediction"},
      {910, u"SunRise"},
      {744, u"MoonRise"},
      {911, u"SunSet"},
      {745, u"MoonSet"},
      {668, u"High Tide"},
      {703, u"Low Tide"},
      {643, u"ft"},
  };
  PegAddStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
}

namespace tidetext {

// Format 1 gives 24 hours with seconds, such as 15:04:09. Any other value gives 12 hours, such as
// "03:04 pm " with a closing blank, which the station screen takes into account when it places the
// date.
std::u16string EventTime(const SYSTEMTIME& at, int32_t timeFormat) {
  char buf[32];
  if (timeFormat == 1) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", at.wHour, at.wMinute, at.wSecond);
  } else {
    // Hour 0 becomes 12 am, 12 stays 12 pm and 15 becomes 3 pm.
    const int h = at.wHour == 0 ? 12 : at.wHour > 12 ? at.wHour - 12 : at.wHour;
    std::snprintf(buf, sizeof buf, "%02d:%02d %s ", h, at.wMinute, at.wHour < 12 ? "am" : "pm");
  }
  return Ascii(buf);
}

// Format 1 puts the month first with slashes, other values the day first with dots: 13 July 2016
// is 07/13/16 or 13.07.16.
std::u16string EventDate(const SYSTEMTIME& at, int32_t timeFormat) {
  char buf[32];
  if (timeFormat == 1)
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", at.wMonth, at.wDay, at.wYear % 100);
  else
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", at.wDay, at.wMonth, at.wYear % 100);
  return Ascii(buf);
}

// Cuts off rather than rounds: 0.78125 * 24 is 18.75, so the hour is 18 and the minute 0.75 * 60 =
// 45; left-over seconds are dropped.
std::u16string RiseSetRow(double fraction, const char16_t* label) {
  const double x = fraction * 24.0;
  // Both parts kept in 8 bits, as the rows always had them.
  const auto hour = static_cast<uint8_t>(static_cast<unsigned>(x));
  const auto minute = static_cast<uint8_t>(static_cast<unsigned>((x - hour) * 60));
  return Clock(hour, minute) + u"  " + label;
}

std::u16string TideRow(const TideEventView& e) {
  // The engine's heights are metres; the rows show feet.
  char buf[32];
  // 1.5 m is 4.92 ft, padded to six places so that the figures line up.
  std::snprintf(buf, sizeof buf, "  %6.2f ", e.height / 0.3048);
  // Anything but 1 is labelled a low tide, so callers must leave out unused slots, whose kind is
  // -1.
  const std::u16string label = Text(e.kind == 1 ? 668 : 703);
  return Clock(e.hours, e.minutes) + Ascii(buf) + Text(643) + u" " + label;
}

// Null means the type is out of range, as with the 8 of an unused slot; an empty text means the
// type is known but the string table lacks its entry.
const char16_t* CurrentEventText(uint8_t type) {
  // 2 and 3 as the engine means them; 4-7 its samples and candidates.
  static const WORD kIds[8] = {731, 730, 892, 891, 634, 593, 674, 890};
  if (type > 7) return nullptr;
  const WCHAR* t = PegLookupString(kIds[type]);
  return t ? t : u"";
}

std::u16string CurrentRow(const CurrentEventView& e) {
  const char16_t* label = CurrentEventText(e.type);
  // A null label must become an empty text, since a string cannot be built from a null pointer.
  std::u16string row = Clock(e.hours, e.minutes) + u" " + (label ? label : u"");
  // The limit is 0.01 as a float, widened to double. A float speed of exactly 0.01 therefore
  // equals it and is left out, like slack water. The absolute value lets negative speeds through.
  if (std::fabs(e.speed) > 0.009999999776482582) {
    char buf[16];
    std::snprintf(buf, sizeof buf, " %6.2f", e.speed);
    row += Ascii(buf);
  }
  return row;
}

}  // namespace tidetext
