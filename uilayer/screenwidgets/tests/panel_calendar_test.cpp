// The drawer sliding under taps of its handle on kit ticks, and the month
// calendar laid out from the system's date conversion, stepped by its
// buttons and tapped, as a user meets them on the kit's screen.
#include <string>
#include <vector>

#include "ui/calendar.h"
#include "ui/slidingpanel.h"
#include "widgetfixture.h"

namespace {

using ctest::W;

struct PanelTest : ctest::KitFixture {
  // Ticks until the slide stops (bounded).
  void Settle(CSlidingPanel* p) {
    for (int i = 0; i < 100 && (i == 0 || p->SlideState() != CSlidingPanel::kIdle); ++i) {
      kit.Timers().Tick();
      Run();
    }
  }
};

TEST_F(PanelTest, TwoPositionsOpenInOneSlideAndCloseWithTheHandleFollowing) {
  wtest::InstallBitmaps({{701, 200, 150, PegRgb(0, 0, 200)}, {702, 200, 150, PegRgb(0, 200, 0)}});
  auto* p = new CSlidingPanel({20, 140, 219, 289}, 5, 1, 20, 2);
  p->SetPositionBitmap(0, 701);
  p->SetPositionBitmap(1, 702);
  p->SetHandleRect({20, 140, 219, 159});
  screen->Add(p);
  Run();
  // Shown closed: only the 20-pixel strip lies above the bottom.
  EXPECT_EQ(p->Rect().top, 270);
  EXPECT_EQ(p->HandleRect().top, 270);
  EXPECT_EQ(At(100, 280), PegRgb(0, 0, 200));
  Tap(100, 275);
  Settle(p);
  EXPECT_EQ(p->Rect().top, 140);
  EXPECT_EQ(p->Position(), 1);
  EXPECT_EQ(p->HandleRect().top, 140);
  EXPECT_EQ(At(100, 200), PegRgb(0, 200, 0));
  Snap("uilayer_screenwidgets_drawer_open");
  Tap(100, 145);
  Settle(p);
  EXPECT_EQ(p->Rect().top, 270);
  EXPECT_EQ(p->Position(), 0);
  EXPECT_EQ(p->HandleRect().top, 270);
}

TEST_F(PanelTest, ThreePositionsStopHalfWayAndCloseFromAnyPosition) {
  auto* p = new CSlidingPanel({0, 100, 199, 299}, 4, 1, 20, 3);
  p->SetHandleRect({0, 100, 199, 119});
  screen->Add(p);
  Run();
  const int closed = p->Rect().top;
  ASSERT_EQ(closed, 280);
  Tap(50, 285);
  Settle(p);
  EXPECT_EQ(p->Position(), 1);
  EXPECT_EQ(p->Rect().top, closed + (100 - closed) / 2);
  EXPECT_EQ(p->HandleRect().top, 190);
  // A tap beside the handle is not the panel's.
  Tap(50, 250);
  Settle(p);
  EXPECT_EQ(p->Position(), 1);
  p->Close();
  Settle(p);
  EXPECT_EQ(p->Position(), 0);
  EXPECT_EQ(p->Rect().top, closed);
  EXPECT_EQ(p->HandleRect().top, closed);
  // Closing a closed panel keeps it so; the next tap opens it again.
  p->Close();
  Settle(p);
  EXPECT_EQ(p->Rect().top, closed);
  Tap(50, 285);
  Settle(p);
  EXPECT_EQ(p->Position(), 1);
}

// A count below two is two: open and closed.
TEST_F(PanelTest, FewerThanTwoPositionsSlideAsTwo) {
  for (int positions : {0, 1}) {
    SCOPED_TRACE(positions);
    auto* p = new CSlidingPanel({0, 100, 199, 299}, 4, 1, 20, positions);
    p->SetHandleRect({0, 100, 199, 119});
    screen->Add(p);
    Run();
    ASSERT_EQ(p->Rect().top, 280);
    Tap(50, 290);
    Settle(p);
    EXPECT_EQ(p->Rect().top, 100) << "open in one slide";
    EXPECT_EQ(p->Position(), 1);
    Tap(50, 110);
    Settle(p);
    EXPECT_EQ(p->Rect().top, 280);
    EXPECT_EQ(p->Position(), 0);
    screen->Remove(p);
    delete p;
  }
}

// --- Calendar --------------------------------------------------------------

const WCHAR* const kMonths[12] = {W(u"Jan"), W(u"Feb"), W(u"Mar"), W(u"Apr"), W(u"May"), W(u"Jun"),
                                  W(u"Jul"), W(u"Aug"), W(u"Sep"), W(u"Oct"), W(u"Nov"), W(u"Dec")};
const WCHAR* const kDays[7] = {W(u"Su"), W(u"Mo"), W(u"Tu"), W(u"We"),
                               W(u"Th"), W(u"Fr"), W(u"Sa")};

struct CalendarTest : ctest::KitFixture {
  CCalendar* Make(int day, int monthIndex, int year) {
    CalendarRecord r;
    r.monthNames = kMonths;
    r.weekdayNames = kDays;
    r.titleColour = r.spinnerColour = r.weekdayColour = 15;
    r.currentDayColour = 0;
    r.otherDayColour = 7;
    r.title = {0, 0, 239, 21};
    r.monthSpinner = {34, 24, 206, 43};
    r.yearSpinner = {34, 44, 206, 61};
    r.firstWeekday = {8, 74, 39, 92};
    r.firstDay = {8, 91, 39, 115};
    r.previous = {11, 26, 35, 63};
    r.next = {209, 26, 232, 63};
    r.day = day;
    r.monthIndex = monthIndex;
    r.year = year;
    auto* c = new CCalendar({0, 0, 239, 296}, r);
    c->SetId(77);
    screen->Add(c);
    Run();
    return c;
  }
  static std::u16string CellText(CCalendar* c, int i) {
    return reinterpret_cast<const char16_t*>(c->Cell(i)->DataGet());
  }
  static int Lit(CCalendar* c) {
    int lit = -1;
    for (int i = 0; i < CCalendar::kCells; ++i)
      if (c->Cell(i)->Style() & kPegStyleHighlight) lit = i;
    return lit;
  }
};

TEST_F(CalendarTest, GridsFollowTheSystemsMonthLengthsAndWeekdays) {
  struct Case {
    const char* legend;
    int month, year;
    int firstWeekday, days;
    const char16_t* cell0;  // the first cell, a day of the month before when not "1"
    const char16_t* cell41;
  } cases[] = {
      {"leap February after January's last days", 2, 2004, 0, 29, u"1", u"13"},
      {"common February", 2, 2005, 2, 28, u"30", u"12"},
      {"31 days from a Saturday fill six rows", 5, 2004, 6, 31, u"25", u"5"},
      {"century leap year", 2, 2000, 2, 29, u"30", u"11"},
  };
  CCalendar* c = Make(1, 0, 2004);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.legend);
    c->SetDate(1, k.month, k.year);
    EXPECT_EQ(c->FirstWeekday(), k.firstWeekday);
    EXPECT_EQ(c->DaysInMonth(), k.days);
    EXPECT_EQ(CellText(c, 0), k.cell0);
    EXPECT_EQ(CellText(c, 41), k.cell41);
    const int last = k.firstWeekday + k.days - 1;
    EXPECT_EQ(CellText(c, last), std::u16string(k.days == 29   ? u"29"
                                                : k.days == 28 ? u"28"
                                                               : u"31"));
    EXPECT_TRUE(c->Cell(last)->Status() & kPegStatSelectable);
    EXPECT_FALSE(c->Cell(last + 1)->Status() & kPegStatSelectable);
  }
  EXPECT_EQ(CalendarMonthDays(2, 2100), 28);
  EXPECT_EQ(CalendarMonthDays(13, 2004), 0);
}

TEST_F(CalendarTest, ThirtyFirstOfJanuaryToFebruaryKeepsTheDayAndLightsNoCell) {
  CCalendar* c = Make(31, 0, 2004);
  EXPECT_EQ(Lit(c), 4 + 30);  // 1 January 2004 was a Thursday
  Tap(220, 40);               // next month
  EXPECT_EQ(c->Shown().month, 2);
  EXPECT_EQ(c->Shown().day, 31);
  EXPECT_EQ(c->DaysInMonth(), 29);
  EXPECT_EQ(Lit(c), -1);
  EXPECT_EQ(c->GetDate().day, 31);
  EXPECT_EQ(c->GetDate().month, 2);
}

TEST_F(CalendarTest, ButtonsStopAtTheEndsOfTheCenturyAndWrapTheYear) {
  CCalendar* c = Make(15, 0, 2000);
  Tap(20, 40);  // previous in January 2000
  EXPECT_EQ(c->MonthSpinner()->Shown(), 0);
  EXPECT_EQ(c->Shown().year, 2000);
  c->SetSelectedDate(15, 12, 2099);
  Run();
  Tap(220, 40);  // next in December 2099
  EXPECT_EQ(c->MonthSpinner()->Shown(), 11);
  EXPECT_EQ(c->Shown().year, 2099);
  c->SetSelectedDate(15, 12, 2005);
  Run();
  Tap(220, 40);  // December to January advances the year
  EXPECT_EQ(c->Shown().month, 1);
  EXPECT_EQ(c->Shown().year, 2006);
  EXPECT_EQ(c->YearSpinner()->Shown(), 6);
  Tap(20, 40);  // and back again
  EXPECT_EQ(c->Shown().month, 12);
  EXPECT_EQ(c->Shown().year, 2005);
}

TEST_F(CalendarTest, SetSelectedDateOntoJanuaryKeepsTheYear) {
  // Found when the month spinner's queued step onto January was taken for
  // a wrap from December and moved the year on.
  CCalendar* c = Make(10, 5, 2010);
  c->SetSelectedDate(3, 1, 2010);
  Run();
  EXPECT_EQ(c->Shown().year, 2010);
  EXPECT_EQ(c->YearSpinner()->Shown(), 10);
  EXPECT_EQ(c->GetDate().year, 2010);
  EXPECT_EQ(Lit(c), 5 + 2);  // 1 January 2010 was a Friday
}

TEST_F(CalendarTest, TappingADayChoosesItAndTellsTheOwnerWhileOtherMonthsDaysDoNot) {
  struct Owner : ctest::RecordingScreen {
    using RecordingScreen::RecordingScreen;
    int Message(const PegMessage& m) override {
      if (m.type == CCalendar::kMsgDayChosen) ++chosen;
      return RecordingScreen::Message(m);
    }
    int chosen = 0;
  };
  auto* owner = new Owner({0, 0, 239, 296}, 51);
  screen->Add(owner);
  CalendarRecord r;
  r.monthNames = kMonths;
  r.weekdayNames = kDays;
  r.firstWeekday = {8, 74, 39, 92};
  r.firstDay = {8, 91, 39, 115};
  r.monthSpinner = {34, 24, 206, 43};
  r.yearSpinner = {34, 44, 206, 61};
  r.previous = {11, 26, 35, 63};
  r.next = {209, 26, 232, 63};
  r.day = 1;
  r.monthIndex = 1;
  r.year = 2005;  // February 2005: cells 0 and 1 are 30 and 31 January
  auto* c = new CCalendar({0, 0, 239, 296}, r);
  owner->Add(c);
  Run();
  Tap(20, 100);  // cell 0, a January day
  EXPECT_EQ(owner->chosen, 0);
  Tap(8 + 4 * 32 + 10, 91 + 2 * 25 + 10);  // row 2, column 4: 17 February
  EXPECT_EQ(owner->chosen, 1);
  EXPECT_EQ(c->GetDate().day, 17);
  // Only the chosen day is lit, not the January day tapped before.
  int lit = 0;
  for (int i = 0; i < CCalendar::kCells; ++i)
    lit += (c->Cell(i)->Style() & kPegStyleHighlight) != 0;
  EXPECT_EQ(lit, 1);
  EXPECT_TRUE(c->Cell(18)->Style() & kPegStyleHighlight);
  EXPECT_TRUE(wtest::Journalled(kit, u"Feb"));
  EXPECT_TRUE(wtest::Journalled(kit, u"2005"));
  EXPECT_TRUE(wtest::Journalled(kit, u"We"));
  Snap("uilayer_screenwidgets_calendar");
}

}  // namespace
