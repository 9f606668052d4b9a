// Calendar.
#include "ui/calendar.h"

#include <algorithm>

#include "ce/time.h"
#include "peg/pegresource.h"
#include "peg/pegstring.h"

namespace {

const char16_t* const kDayNumbers[31] = {u"1",  u"2",  u"3",  u"4",  u"5",  u"6",  u"7",  u"8",
                                         u"9",  u"10", u"11", u"12", u"13", u"14", u"15", u"16",
                                         u"17", u"18", u"19", u"20", u"21", u"22", u"23", u"24",
                                         u"25", u"26", u"27", u"28", u"29", u"30", u"31"};

bool SystemAccepts(int day, int month, int year, SYSTEMTIME* out) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  FILETIME ft;
  if (!SystemTimeToFileTime(&st, &ft)) return false;
  return FileTimeToSystemTime(&ft, out) != 0;
}

PegRect Offset(const PegRect& r, int dx, int dy) {
  PegRect o = r;
  o.Shift(dx, dy);
  return o;
}

const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

void SetNavigation(PegThing* t) {
  if (auto* w = dynamic_cast<PegWindow*>(t)) w->SetFocusFlags(true, false);
  for (PegThing* c = t->First(); c; c = c->Next()) SetNavigation(c);
}

}  // namespace

int CalendarMonthDays(int month, int year) {
  SYSTEMTIME out;
  for (int d = 31; d >= 28; --d)
    if (SystemAccepts(d, month, year, &out)) return d;
  return 0;
}

int CalendarWeekday(int day, int month, int year) {
  SYSTEMTIME out;
  return SystemAccepts(day, month, year, &out) ? out.wDayOfWeek : 0;
}

CCalendar::CCalendar(const PegRect& rect, const CalendarRecord& record)
    : PegWindow(rect, kPegStyleProgram | kPegFrameNone), m_record(record) {
  const CalendarRecord& r = m_record;
  auto* title = new PegPrompt(r.title, r.titleText, 0, 0x40000041, r.titleFont);
  title->SetColour(kPegColourText, r.titleColour);
  if (r.labelGround) title->SetColour(kPegColourNormal, r.labelGround);
  AddToEnd(title, false);

  static const WCHAR* const kNoMonths[12] = {};
  m_month = new CTextSpinner(r.monthSpinner, r.monthNames ? r.monthNames : kNoMonths, 12, kIdMonth,
                             0x40000080);
  for (int y = kFirstYear; y <= kLastYear; ++y) {
    const std::string digits = std::to_string(y);
    m_yearTexts.emplace_back(digits.begin(), digits.end());
  }
  for (const std::u16string& t : m_yearTexts)
    m_yearList.push_back(reinterpret_cast<const WCHAR*>(t.c_str()));
  m_year = new CTextSpinner(r.yearSpinner, m_yearList.data(), static_cast<int>(m_yearList.size()),
                            kIdYear, 0x40000080);
  for (CTextSpinner* s : {m_month, m_year}) {
    s->RemoveStatus(kPegStatFocus);
    s->SetFont(r.spinnerFont);
    s->SetColour(kPegColourText, r.spinnerColour);
    s->SetColour(kPegColourSelectedText, r.spinnerColour);
    if (r.labelGround) {
      s->SetColour(kPegColourNormal, r.labelGround);
      s->SetColour(kPegColourSelected, r.labelGround);
    }
    AddToEnd(s, false);
  }

  m_previous = new PegBitmapButton(r.previous, 0, kIdPrevious, 0xC0000000);
  m_nextButton = new PegBitmapButton(r.next, 0, kIdNext, 0xC0000000);
  for (PegBitmapButton* b : {m_previous, m_nextButton}) {
    b->SetSignals(1u << kPegSigClicked);
    AddToEnd(b, false);
  }

  const int labelWidth = r.firstWeekday.Width();
  for (int i = 0; i < 7; ++i) {
    const WCHAR* name = r.weekdayNames ? r.weekdayNames[i] : nullptr;
    if (!name) continue;
    auto* label = new PegPrompt(Offset(r.firstWeekday, i * labelWidth, 0), name, 0, 0x50000081,
                                r.weekdayFont);
    label->SetColour(kPegColourText, r.weekdayColour);
    if (r.labelGround) label->SetColour(kPegColourNormal, r.labelGround);
    AddToEnd(label, false);
  }

  const int cw = r.firstDay.Width(), ch = r.firstDay.Height();
  const PegFont* dayFont = PegGetFont(r.dayFont);
  if (!dayFont) dayFont = PegDefaultFont();
  for (int i = 0; i < kCells; ++i) {
    auto* cell =
        new CIconText(W(u""), Offset(r.firstDay, (i % 7) * cw, (i / 7) * ch), kIdDay, 0xD0000081);
    cell->SetSignals(0x10);
    cell->SetTextInset(0);
    cell->SetTextYOffset(static_cast<int16_t>((ch - dayFont->height + 1) / 2));
    cell->SetFont(r.dayFont);
    m_cells[static_cast<size_t>(i)] = cell;
    AddToEnd(cell, false);
  }

  m_month->Select(std::clamp(r.monthIndex, 0, 11));
  m_year->Select(std::clamp(r.year, kFirstYear, kLastYear) - kFirstYear);
  m_seenMonth = m_month->Shown();
  m_selected = {r.day, m_month->Shown() + 1, std::max(r.year, kFirstYear)};
  SetDate(m_selected.day, m_selected.month, m_selected.year);
  SetNavigation(this);
}

void CCalendar::SetPart(int part, WORD bitmap) {
  switch (part) {
    case 0: SetBackgroundBitmap(bitmap, false); break;
    case 1: m_previous->SetFace(PegBitmapButton::kNormal, bitmap); break;
    case 2:
      m_previous->SetFace(PegBitmapButton::kPressed, bitmap);
      m_previous->SetFace(PegBitmapButton::kFocused, bitmap);
      break;
    case 3: m_nextButton->SetFace(PegBitmapButton::kNormal, bitmap); break;
    case 4:
      m_nextButton->SetFace(PegBitmapButton::kPressed, bitmap);
      m_nextButton->SetFace(PegBitmapButton::kFocused, bitmap);
      break;
    case 5:
    case 6:
      for (CIconText* c : m_cells) c->SetBitmap(part - 5, bitmap);
      break;
    default: return;
  }
  Invalidate();
}

void CCalendar::SetDate(int day, int month, int year) {
  m_shownDay = day;
  m_shownMonth = month;
  m_shownYear = year;
  m_firstWeekday = CalendarWeekday(1, month, year);
  m_days = CalendarMonthDays(month, year);
  m_daysBefore = month == 1 ? CalendarMonthDays(12, year - 1) : CalendarMonthDays(month - 1, year);
  const bool spinnersShowIt = m_month->Shown() == month - 1 && SpinnerYear() == year;
  auto fill = [&](CIconText* cell, int number, bool current) {
    cell->DataSet(W(kDayNumbers[std::clamp(number, 1, 31) - 1]));
    const BYTE colour = current ? m_record.currentDayColour : m_record.otherDayColour;
    cell->SetColour(kPegColourText, colour);
    cell->SetColour(kPegColourSelectedText, colour);
    if (current)
      cell->AddStatus(kPegStatFocusBits);
    else
      cell->RemoveStatus(kPegStatFocusBits);
    const bool lit = current && spinnersShowIt && number == day;
    cell->SetStyle(lit ? cell->Style() | kPegStyleHighlight
                       : cell->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
  };
  int i = 0;
  for (; i < m_firstWeekday && i < kCells; ++i)
    fill(m_cells[static_cast<size_t>(i)], m_daysBefore - m_firstWeekday + 1 + i, false);
  for (int d = 1; d <= m_days && i < kCells; ++d, ++i)
    fill(m_cells[static_cast<size_t>(i)], d, true);
  for (int d = 1; i < kCells; ++d, ++i) fill(m_cells[static_cast<size_t>(i)], d, false);
  Invalidate();
}

CCalendar::Date CCalendar::GetDate() {
  m_selected = {m_selected.day, m_month->Shown() + 1, SpinnerYear()};
  return m_selected;
}

void CCalendar::SetSelectedDate(int day, int month, int year) {
  m_selected = {day, month, year};
  if (month >= 1 && month <= 12) {
    m_month->Select(month - 1);
    m_seenMonth = month - 1;
  }
  if (year >= kFirstYear && year <= kLastYear) m_year->Select(year - kFirstYear);
  SetDate(day, month, year);
}

void CCalendar::FollowMonthSpinner(bool forward) {
  const int now = m_month->Shown();
  int year = SpinnerYear();
  // Only a step across the year's end changes the year; a month chosen by
  // code (SetSelectedDate) was seen already and keeps it.
  if (forward && now == 0 && m_seenMonth == 11) ++year;
  if (!forward && now == 11 && m_seenMonth == 0) --year;
  m_seenMonth = now;
  if (year < kFirstYear || year > kLastYear) return;
  if (year != SpinnerYear()) m_year->Select(year - kFirstYear);
  SetDate(m_shownDay, now + 1, year);
}

int CCalendar::Message(const PegMessage& m) {
  if (m.type < kPegMsgFirstSignal) return PegWindow::Message(m);
  const int id = (m.type - kPegMsgFirstSignal) / 16;
  const int signal = (m.type - kPegMsgFirstSignal) % 16;
  if (id == kIdPrevious && signal == kPegSigClicked) {
    if (m_shownYear > kFirstYear || (m_shownYear == kFirstYear && m_month->Shown() > 0))
      m_month->Message(PegMessage(kPegMsgKeyDown, m_month, kPegKeyDown));
    return 0;
  }
  if (id == kIdNext && signal == kPegSigClicked) {
    if (m_shownYear < kLastYear || (m_shownYear == kLastYear && m_month->Shown() < 11))
      m_month->Message(PegMessage(kPegMsgKeyDown, m_month, kPegKeyUp));
    return 0;
  }
  if (id == kIdMonth && (signal == kPegSigForward || signal == kPegSigBack)) {
    FollowMonthSpinner(signal == kPegSigForward);
    return 0;
  }
  if (id == kIdDay && signal == kPegSigClicked) {
    // Days of the neighbouring months are shown only; they choose nothing
    // (and the tap's highlight goes again).
    const PegThing* cell = m.source;
    if (!cell || !(cell->Status() & kPegStatSelectable)) {
      SetDate(m_shownDay, m_shownMonth, m_shownYear);
      return 0;
    }
    if (const auto* c = dynamic_cast<const CIconText*>(cell))
      if (const WCHAR* t = c->DataGet()) {
        int n = 0;
        for (; *t >= u'0' && *t <= u'9'; ++t) n = n * 10 + (*t - u'0');
        m_selected.day = n;
      }
    // The chosen day is the one lit.
    SetDate(m_selected.day, m_shownMonth, m_shownYear);
    if (PegMessageQueue* q = MessageQueue()) {
      PegMessage out(kMsgDayChosen, Parent());
      out.source = this;
      if (Parent()) q->Post(out);
    }
    return 0;
  }
  return PegWindow::Message(m);
}
