// The tide station screen: station files of the first marine map image,
// the tide stations by name, the day stepped or picked, and the day's
// highest high and lowest low water.
#include <memory>

#include "screenhelpers.h"
#include "mapscreens/mapimagemanager.h"
#include "navcommon/dateselection.h"
#include "navcommon/displayformat.h"
#include "navcommon/usersettings.h"
#include "peg/pegmessage.h"
#include "peg/pegresource.h"
#include "peg/pegscreen.h"
#include "peg/pegstring.h"
#include "tidescreens/tidescreens.h"
#include "ui/dropdown.h"
#include "ui/icontext.h"
#include "ui/listrow.h"

namespace {

// These numbers must match the control ids in the layout. Initialize fails if no drop-down list
// has id 2, while SetEvent quietly does nothing for an event id that is not found.
constexpr uint16_t kSelector = 2, kWeekday = 15, kDate = 13, kHigh = 8, kLow = 11;
constexpr uint16_t kDateButton = 18, kDetailsButton = 20, kCurrentsButton = 22;
// The values follow the ids above as 0x8000 + id * 16 + a low digit: date button 18 gives 0x8124,
// Details 20 gives 0x8144, selector 2 gives 0x802C. An id changed above needs its value changed
// here too.
constexpr WORD kSigSelected = 0x802C, kSigPrevious = 0x80C4, kSigNext = 0x8114, kSigDate = 0x8124,
               kSigDetails = 0x8144, kSigCurrents = 0x8164;
// 86,400 seconds times 10,000,000 ticks a second.
constexpr int64_t kDayTicks = 864000000000;  // 100 ns

// Puts a calendar date on a linear scale, so that days can be added and dates compared as plain
// numbers. The conversion ignores wDayOfWeek, so callers may leave it 0.
int64_t Ticks(const SYSTEMTIME& st) {
  FILETIME ft{};
  SystemTimeToFileTime(&st, &ft);
  return static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
}
FILETIME FileTime(int64_t ticks) {
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
}

// Days count from Sunday as 0, as in SYSTEMTIME. A day outside 0 to 6 takes entry 598, which is a
// blank, and a text missing from the table gives a blank too, so the result is never null.
const WCHAR* WeekdayText(int day) {
  static const WORD kIds[7] = {908, 742, 949, 981, 918, 638, 858};
  const WCHAR* t = PegLookupString(day >= 0 && day < 7 ? kIds[day] : 598);
  return t ? t : u" ";
}

// The path of the first loaded map image of kind 4, narrowed; empty
// without one or when it does not fit 64 bytes.
std::string MarineImagePath() {
  for (const MapImagePtr& image : CMapImageManager::Instance().GetImages()) {
    if (!image || image->GetType() != kMapTypeMarine) continue;
    const std::u16string wide = image->GetPath();
    // The first marine image decides: when its path is too long the search ends here and later
    // images are not tried. 63 characters is the longest that leaves room for a closing zero.
    if (wide.size() >= 64) return {};
    std::string narrow;
    for (char16_t c : wide) narrow += static_cast<char>(c);
    return narrow;
  }
  return {};
}

}  // namespace

CTideStationScreen::CTideStationScreen(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                                       const LayoutNode* node)
    : CBaseControl(id, rect, 0, map, node) {}

CTideStationScreen::~CTideStationScreen() {
  CloseStationFiles();
  FreeStationList(m_list);
}

const char* CTideStationScreen::StationName(int32_t i) const {
  return m_list && i >= 0 && i < m_count ? StationListName(m_list, m_entrySize, i) : nullptr;
}

// The order matters: the children must exist before Find, the station files must be open before
// the list is read, and the base day, list and time format must be set before Fill uses them.
bool CTideStationScreen::Initialize() {
  if (Node() == nullptr || !LoadChildren()) return false;
  m_selector = dynamic_cast<CDropDownList*>(Find(kSelector, true));
  if (m_selector == nullptr) return false;
  for (uint16_t button : {kDateButton, kDetailsButton, kCurrentsButton})
    LetLabelsPassTaps(Find(button, true));
  const std::string path = MarineImagePath();
  // The result is not checked, because the screen also works without stations: the list is then
  // empty and Fill shows just the date and weekday.
  OpenStationFiles("nav.blu", "nav.bl3", path.c_str());
  GetLocalTime(&m_base);
  // The flags ask for tide stations rather than current stations, and allow the list file to
  // choose them.
  m_list = GetStationList(&m_count, &m_entrySize, false, true);
  FillStationSelector(m_selector, m_list, m_count, m_entrySize);
  if (const ProfileRecord* p = CProfileSettings::Instance()->Active())
    m_timeFormat = p->TimeFormat();
  Fill();
  return true;
}

void CTideStationScreen::SetText(uint16_t id, const std::u16string& text) {
  SetPromptText(this, id, text);
}

void CTideStationScreen::SetEvent(uint16_t id, const std::u16string& time,
                                  const std::u16string& date) {
  if (auto* t = dynamic_cast<CIconText*>(Find(id, true))) {
    t->SetCaption(time.c_str());
    // The copy flag goes on before DataSet, since the date text is a temporary of the caller and
    // is gone after the call.
    t->SetStyle(t->Style() | kPegStyleCopyText);
    t->DataSet(date.c_str());
    // The date follows the time as the caption's font measures it (a
    // blank between), never on it: the layout's offsets suit a narrower
    // font.
    LaidDate& laid = m_laidDate[id == kHigh ? 0 : 1];
    // The layout's own style and inset are kept at the first call and restored at each later one.
    // Otherwise a shift made for one time text would carry over into the next.
    if (!laid.kept) laid = {true, t->Style(), t->TextInset()};
    t->SetStyle(laid.style);
    t->SetTextInset(laid.inset);
    if (PegScreen* s = t->Screen()) {
      const PegFont* f = t->CaptionFont() ? PegGetFont(t->CaptionFont()) : PegDefaultFont();
      std::u16string after = time;
      // The 12-hour text already ends in a blank, so it gets no second one; the 24-hour text and
      // the dashes do.
      if (after.empty() || after.back() != u' ') after += u' ';
      const int end = t->Rect().left + t->CaptionX() +
                      s->TextWidth(reinterpret_cast<const WCHAR*>(after.c_str()), f);
      const int width = s->TextWidth(reinterpret_cast<const WCHAR*>(date.c_str()), t->Font());
      const PegRect area = t->GetTextArea();
      // Centred, with the right edge inclusive: an area from 100 to 199 and a text 40 wide give
      // 100 + (99 - 40 + 1) / 2 = 130.
      int x = area.left + (area.right - area.left - width + 1) / 2;
      if (laid.style & kPegTextLeft)
        x = area.left;
      else if (laid.style & kPegTextRight)
        x = area.right - width;
      // The date moves only if the time would run into it. With the area's left at 100 and the
      // time ending at 150, the date becomes left-aligned with an inset of 50. The inset is
      // cleared first so that the distance is measured from the bare area.
      if (end > x) {
        t->SetStyle((laid.style & ~static_cast<DWORD>(kPegTextRight)) | kPegTextLeft);
        t->SetTextInset(0);
        t->SetTextInset(static_cast<int16_t>(end - t->GetTextArea().left));
      }
    }
    t->Invalidate();
  }
}

// Shows the day m_offset days from m_base. Stepping changes just the offset, and the tick sum
// carries over month and year ends: 31 January and an offset of 1 give 1 February.
void CTideStationScreen::Fill() {
  SYSTEMTIME date{};
  const FILETIME moved = FileTime(Ticks(m_base) + m_offset * kDayTicks);
  FileTimeToSystemTime(&moved, &date);
  // SYSTEMTIME has the weekday before the day, so this reads year 2000, month 2, Tuesday, day 1.
  // The weekday must be right, as it is shown without being recomputed.
  const SYSTEMTIME first{2000, 2, 2, 1, 0, 0, 0, 0};
  if (Ticks(date) < Ticks(first)) {
    // The engine starts on 1 February 2000: the day stays there.
    const SYSTEMTIME kept = m_base;
    m_base = first;
    m_base.wHour = kept.wHour;
    m_base.wMinute = kept.wMinute;
    m_base.wSecond = kept.wSecond;
    m_base.wMilliseconds = kept.wMilliseconds;
    // Without this, further steps back would pile up in the offset, and as many steps forward
    // would be needed before the day moved again.
    m_offset = 0;
    date = m_base;
  }
  FILETIME ft{};
  SystemTimeToFileTime(&date, &ft);
  SetText(kDate, FormatDate(ft, true));
  SetText(kWeekday, WeekdayText(date.wDayOfWeek));
  if (m_list == nullptr || m_count <= 0) return;
  // The index may come straight from the selector, so it is brought into 0 to m_count - 1 before
  // it picks a name.
  if (m_station < 0) m_station = 0;
  if (m_station > m_count - 1) m_station = m_count - 1;
  SYSTEMTIME low{}, high{};
  if (ComputeTideDay(date, StationListName(m_list, m_entrySize, m_station), &low, &high)) {
    SetEvent(kHigh, tidetext::EventTime(high, m_timeFormat),
             tidetext::EventDate(high, m_timeFormat));
    SetEvent(kLow, tidetext::EventTime(low, m_timeFormat), tidetext::EventDate(low, m_timeFormat));
  } else {
    // Dashes replace the last station's or day's times, which would otherwise stay on view.
    SetEvent(kHigh, u"----", u"----");
    SetEvent(kLow, u"----", u"----");
  }
}

int CTideStationScreen::Message(const PegMessage& m) {
  // The date picker hands over no message of its own here: its result is looked for at each
  // message. This runs before the switch, so a step in the same message counts from the picked
  // day. Reset keeps the pick from being applied again.
  if (m_selection && m_selection->Picked()) {
    m_base = SYSTEMTIME{m_selection->year, m_selection->month, 0, m_selection->day, 0, 0, 0, 0};
    m_selection->Reset();
    m_offset = 0;
    Fill();
    Invalidate();
  }
  switch (m.type) {
    case kSigSelected:
    case kSigPrevious:
    case kSigNext:
      // The selector was filled from m_list in Initialize, so its index serves as the station
      // index.
      if (m.type == kSigSelected && m_selector) m_station = m_selector->GetSelectedIndex();
      if (m.type == kSigPrevious) --m_offset;
      if (m.type == kSigNext) ++m_offset;
      Fill();
      Invalidate();
      break;
    case kSigDate:
      if (ObjectMap()) m_selection = GetDateSelection(*ObjectMap());
      break;
    default: break;
  }
  const int result = CBaseControl::Message(m);
  // The screen's navigation entries (date entry, Details, Currents) are
  // the screen window's: their clicks go on up to it.
  if ((m.type == kSigDate || m.type == kSigDetails || m.type == kSigCurrents) && Parent())
    Parent()->Message(m);
  return result;
}
