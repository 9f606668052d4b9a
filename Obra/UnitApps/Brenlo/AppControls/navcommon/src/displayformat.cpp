// Display formatting helpers: unit factors and labels, times and dates in
// the active profile's formats, odometer and elevation fields, and two
// layout helpers.
#include "navcommon/displayformat.h"

#include <cmath>
#include <cstring>

#include "ce/wstr.h"
#include "navcommon/navtexts.h"
#include "navcommon/textwidget.h"
#include "navcommon/usersettings.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegwidgets.h"

namespace {

// Turns metres, times and dates into the text, factors and labels the user's settings ask for, and
// places some of them on widgets. The unit settings and the active profile are shared singletons
// read again on each call, so a changed setting shows the next time a helper runs. The widget
// helpers choose the font first, measure the text with it, and then set offset and text. Missing
// widgets, fonts or outputs are tolerated.
struct Factors {
  double speed, distance, height;
};
// Indexed by units type, so the rows must keep the order of the kUnits values. Speeds convert from
// metres per second: 10 becomes 36 km/h in the metric row.
constexpr Factors kFactors[5] = {
    {3.6, 0.001, 1.0},
    {2.23694, kMileFactor, 3.28084},
    {2.23694, kMileFactor, 1.09361},
    {1.94385, kNauticalMileFactor, 1.0},
    {1.94385, kNauticalMileFactor, 3.28084},
};

int32_t UnitsType() { return CUnitSettings::Instance()->unitsType; }

// Writes at most 31 characters and a terminator, so a label buffer needs room for 32.
void CopyLabel(WCHAR* out, const WCHAR* text) {
  if (!out) return;
  size_t i = 0;
  for (; text[i] && i < 31; ++i) out[i] = text[i];
  out[i] = 0;
}

const PegFont* FontOf(uint16_t index) { return index ? PegGetFont(index) : nullptr; }

int FontHeight(const PegFont* font) { return font ? font->height : 0; }

// Gives 0 without a text, a font or a screen, so a layout computed from it treats the text as
// having no width.
int TextWidth(const WCHAR* text, const PegFont* font) {
  if (!text || !font) return 0;
  if (PegScreen* s = PegThing::Screen()) return s->TextWidth(text, font);
  return 0;
}

// A widget with no usable font is measured with the default font.
const PegFont* WidgetFont(const CTextWidget* w) {
  const PegFont* f = FontOf(w->FontIndex());
  return f ? f : PegDefaultFont();
}

}  // namespace

void GetUnitFactors(double* speed, double* distance, double* height) {
  CUnitSettings* u = CUnitSettings::Instance();
  // Corrects the shared setting itself, not a local copy: the table index stays within 0-4, and
  // later readers also see metric.
  if (u->unitsType < 0 || u->unitsType > 4) u->unitsType = kUnitsMetric;
  const Factors& f = kFactors[u->unitsType];
  if (speed) *speed = f.speed;
  if (distance) *distance = f.distance;
  if (height) *height = f.height;
}

// The large unit starts at 1000 m for every units type: with feet, 999 m uses 3.28084, about 3278
// ft, and 1000 m already uses miles.
void GetDistanceUnitLabel(int32_t metres, double* factor, WCHAR* label) {
  const bool small = metres < 1000;
  double f;
  const WCHAR* text;
  switch (UnitsType()) {
    case kUnitsMetric:
      f = small ? 1.0 : 0.001;
      text = small ? u"meter(s)" : u"kilometer(s)";
      break;
    case kUnitsStatuteYards:
      f = small ? 1.09361 : kMileFactor;
      text = small ? u"yd(s)" : u"mile(s)";
      break;
    case kUnitsNautical:
      f = small ? 1.0 : kNauticalMileFactor;
      text = small ? u"meter(s)" : u"nautical mile(s)";
      break;
    case kUnitsNauticalFeet:
      f = small ? 3.28084 : kNauticalMileFactor;
      text = small ? u"ft" : u"nautical mile(s)";
      break;
    default:  // statute with feet, and any other value
      f = small ? 3.28084 : kMileFactor;
      text = small ? u"ft" : u"mile(s)";
      break;
  }
  if (factor) *factor = f;
  CopyLabel(label, text);
}

// Unlike GetDistanceUnitLabel, the non-metric types keep the small unit until about one mile or
// nautical mile: 1851 m is still in feet or metres, 1852 m is in nautical miles.
int SelectDistanceUnit(int32_t metres, double* factor) {
  int code;
  double f;
  switch (UnitsType()) {
    case kUnitsMetric:
      code = metres < 1000 ? kUnitMetres : kUnitKilometres;
      f = metres < 1000 ? 1.0 : 0.001;
      break;
    case kUnitsStatuteFeet:
      code = metres <= 1611 ? kUnitFeet : kUnitMiles;
      f = metres <= 1611 ? 3.28084 : kMileFactor;
      break;
    case kUnitsNautical:
      code = metres <= 1851 ? kUnitMetres : kUnitNauticalMiles;
      f = metres <= 1851 ? 1.0 : kNauticalMileFactor;
      break;
    case kUnitsNauticalFeet:
      code = metres <= 1851 ? kUnitFeet : kUnitNauticalMiles;
      f = metres <= 1851 ? 3.28084 : kNauticalMileFactor;
      break;
    default:  // statute with yards, and any other value
      code = metres < 1612 ? kUnitYards : kUnitMiles;
      f = metres < 1612 ? 1.09361 : kMileFactor;
      break;
  }
  if (factor) *factor = f;
  return code;
}

// `out` must hold 64 characters. It is untouched when the profile's format is outside 0-2; without
// a profile the 12-hour form is used. A range without an end repeats the start.
bool FormatTimeOfDay(const ovnGPSTime_t& start, WCHAR* out, bool range, const ovnGPSTime_t* end) {
  if (!out) return false;
  const ProfileRecord* p = CProfileSettings::Instance()->Active();
  const int32_t format = p ? p->TimeFormat() : 0;
  if (format < 0 || format > 2) return false;
  const ovnGPSTime_t& last = end ? *end : start;
  if (format == 0) {
    // Midnight and noon both show as 12: hour 0 gives 12, 12 stays, 13 gives 1. The suffix changes
    // at hour 12.
    auto hour12 = [](int h) { return h == 0 ? 12 : h <= 12 ? h : h - 12; };
    auto suffix = [](int h) { return NavText(h < 12 ? 443 : 810); };
    if (range)
      ce_swprintf(out, 64, NavText(926), hour12(start.m_nHour), start.m_nMinute,
                  suffix(start.m_nHour), hour12(last.m_nHour), last.m_nMinute,
                  suffix(last.m_nHour));
    else
      ce_swprintf(out, 64, u"%02d:%02d %s", hour12(start.m_nHour), start.m_nMinute,
                  suffix(start.m_nHour));
  } else if (range) {
    ce_swprintf(out, 64, u"%02d:%02d   to   %02d:%02d", start.m_nHour, start.m_nMinute,
                last.m_nHour, last.m_nMinute);
  } else {
    ce_swprintf(out, 64, u"%02d:%02d", start.m_nHour, start.m_nMinute);
  }
  return true;
}

// Format 0 puts the month first and 1-10 the day first: 5 March 2024 is "03/05/24" or "05/03/24".
// No time zone is applied, so `when` must already be in the zone to be shown. A higher format or
// an unconvertible time gives an empty string.
std::u16string FormatDate(FILETIME when, bool longForm) {
  static const WORD kMonths[12] = {682, 628, 723, 445, 733, 684, 683, 451, 882, 777, 759, 545};
  const ProfileRecord* p = CProfileSettings::Instance()->Active();
  const uint16_t format = p ? p->DateFormat() : 0;
  if (format > 10) return u"";
  SYSTEMTIME st{};
  if (!FileTimeToSystemTime(&when, &st)) return u"";
  const WCHAR* month = st.wMonth >= 1 && st.wMonth <= 12 ? NavText(kMonths[st.wMonth - 1]) : u"";
  WCHAR text[60];
  if (format == 0) {
    if (longForm)
      ce_swprintf(text, 60, u"%s %02d, %d", month, st.wDay, st.wYear);
    else
      ce_swprintf(text, 60, u"%02d/%02d/%02d", st.wMonth, st.wDay, st.wYear % 100);
  } else if (longForm) {
    ce_swprintf(text, 60, u"%02d %s %d", st.wDay, month, st.wYear);
  } else {
    ce_swprintf(text, 60, u"%02d/%02d/%02d", st.wDay, st.wMonth, st.wYear % 100);
  }
  return text;
}

// Below 10000 there is one decimal and no grouping. From there the parts are cut, not rounded:
// 12345.5 gives 12, 345 and 50, printed as "12,345.50".
std::u16string OdometerText(float value) {
  WCHAR text[30];
  if (value < 10000.0f) {
    ce_swprintf(text, 30, u"%.1f", static_cast<double>(value));
  } else {
    const auto thousands = static_cast<int32_t>(value * 0.001);
    const double whole = std::trunc(static_cast<double>(value));
    const auto hundredths = static_cast<int32_t>((value - whole) * 100);
    const auto units = static_cast<int32_t>(value - thousands * 1000.0);
    ce_swprintf(text, 30, u"%d,%03d.%02d", thousands, units, hundredths);
  }
  return text;
}

void SetOdometerText(CTextWidget* widget, float value) {
  if (!widget) return;
  const std::u16string odometer = OdometerText(value);
  const WCHAR* text = odometer.c_str();
  // The font must change before the measuring below, or the offset would be worked out for the
  // wrong width.
  if (value >= 10000.0f && odometer.size() > 8) widget->SetFontIndex(43);
  const PegFont* font = WidgetFont(widget);
  const PegRect& r = widget->Rect();
  // Right-aligned with a 19-pixel margin: a field 200 wide with text 60 wide starts at 121. Text
  // too wide for the field starts at 0.
  const int x = (r.right - r.left) - TextWidth(text, font) - 19;
  widget->SetTextOffset(x > 0 ? x : 0, (r.bottom - r.top) - FontHeight(font) + 3);
  widget->SetText(text);
}

void SetElevationText(CTextWidget* widget, double metres) {
  if (!widget) return;
  double height = 1.0;
  GetUnitFactors(nullptr, nullptr, &height);
  const double value = metres * height;
  WCHAR text[127] = u"0";
  // Values outside the range, and NaN, keep the "0" set above. Others are cut to a whole number
  // with a sign: 100 m in feet gives "+328".
  if (value > -1000.0 && value < 300000.0)
    ce_swprintf(text, 127, u"%+i", static_cast<int32_t>(value));
  const PegRect& r = widget->Rect();
  const int width = r.right - r.left + 1, high = r.bottom - r.top + 1;
  const PegBitmap* feet = PegGetBitmap(260);
  // The space kept for the unit image is the width of bitmap 260 whichever unit is drawn, or none
  // if that bitmap is missing.
  const int image = feet ? feet->width : 0;
  const PegFont* font = WidgetFont(widget);
  widget->SetTextOffset(width - image - TextWidth(text, font) - 5, (high - FontHeight(font)) / 2);
  widget->AddFlags(CTextWidget::kStyleSuffixImage);
  widget->SetText(text);
  WORD unit = 0;
  // Follows the height factor, so nautical shares the metric image. GetUnitFactors above has
  // already brought the type into 0-4.
  switch (CUnitSettings::Instance()->unitsType) {
    case kUnitsMetric:
    case kUnitsNautical: unit = 329; break;
    case kUnitsStatuteFeet:
    case kUnitsNauticalFeet: unit = 260; break;
    case kUnitsStatuteYards: unit = 471; break;
    default: break;
  }
  widget->SetImage(3, unit);
}

void TrimLeadingChar(WCHAR* text, WCHAR c) {
  // A zero character has to be refused, because the loop below would then match the terminator and
  // run past the end.
  if (!text || c == 0) return;
  size_t n = 0;
  while (text[n] == c) ++n;
  if (n == 0) return;
  size_t i = 0;
  // Copies down in place and stops only after the terminator itself has been moved.
  do {
    text[i] = text[i + n];
  } while (text[i++] != 0);
}

// Moves control b so that its middle lines up with that of a, keeping its height and horizontal
// place. False, with nothing moved, when the parent or either control is missing.
bool CenterControlVertically(uint16_t a, uint16_t b, PegThing* parent) {
  PegThing* ref = parent ? parent->Find(a, true) : nullptr;
  PegThing* moved = parent ? parent->Find(b, true) : nullptr;
  if (!ref || !moved) return false;
  PegRect r = moved->Rect();
  const int height = r.Height();
  // Bottom edges are inclusive: a reference at top 10 with height 40 puts a 20-high control at 20
  // to 39.
  r.top = static_cast<SHORT>(ref->Rect().top + (ref->Rect().Height() - height) / 2);
  r.bottom = static_cast<SHORT>(r.top + height - 1);
  moved->Resize(r);
  return true;
}

void ProfileIconFaces(uint16_t* normal, uint16_t* focused) {
  // Profiles 0, 3 and 4 share this default pair.
  uint16_t n = 97, f = 98;
  switch (CProfileSettings::Instance()->CurrentIndex()) {
    case 1: n = 99, f = 100; break;
    case 2: n = 101, f = 102; break;
    default: break;
  }
  if (normal) *normal = n;
  if (focused) *focused = f;
}

void ShowProfileIcon(uint16_t child, PegThing* parent) {
  // The cast gives null for a child of another type, which is then left alone like a missing one.
  auto* button = parent ? dynamic_cast<PegBitmapButton*>(parent->Find(child, true)) : nullptr;
  if (!button) return;
  WORD normal = 0, selected = 0;
  ProfileIconFaces(&normal, &selected);
  button->SetFace(PegBitmapButton::kNormal, normal);
  button->SetFace(PegBitmapButton::kPressed, selected);
  button->SetFace(PegBitmapButton::kFocused, selected);
  button->SetFace(PegBitmapButton::kDisabled, normal);
  button->Invalidate();
}

// Font 0 gives height 0 here, and width 0 below; the default font is not substituted as it is for
// widgets.
int GetFontHeightById(uint16_t font) { return FontHeight(FontOf(font)); }

int GetTextWidthByFontId(const WCHAR* text, uint16_t font) { return TextWidth(text, FontOf(font)); }
