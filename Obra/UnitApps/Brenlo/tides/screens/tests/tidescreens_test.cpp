// The tide screens as a user meets them: the program's own layouts on the
// GUI engine, a marine map image loaded through the map image manager,
// scripted taps on screen 45, the date picked as the date entry screen
// leaves it, Details (47) and Currents (48); the kit's text journal checked
// against the engine's own events and the sun and moon library, with PNG
// snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "appcontrols/controlfactory.h"
#include "brenlo/programlayouts.h"
#include "brenlo/appsingletons.h"
#include "brenlo/screenstage.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "cetest/deviceroot.h"
#include "coords/sunmoon.h"
#include "mapscreens/mapimagemanager.h"
#include "navcommon/dateselection.h"
#include "navcommon/position.h"
#include "navcommon/usersettings.h"
#include "navscreens/navmenus.h"
#include "peg/pegkit.h"
#include "peg/pegscreen.h"
#include "tidefixture.h"
#include "tidescreens/tidescreens.h"
#include "ui/calendar.h"
#include "ui/dropdown.h"
#include "ui/listcontrol.h"
#include "ui/scrolllist.h"
#include "ui/widgetbuilders.h"
#include "ui/widgetfactory.h"

namespace {

using screentest::Host;
using tidescreentest::Bytes;
constexpr int kTop = screentest::kTop;

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

TEST(TideTexts, EventTimesInBothFormatsAndTheRows) {
  const struct {
    WORD hour, minute, second;
    int32_t format;
    const char16_t* time;
  } times[] = {
      {0, 15, 0, 0, u"12:15 am "},  {12, 30, 0, 0, u"12:30 pm "}, {13, 5, 0, 0, u"01:05 pm "},
      {11, 59, 0, 0, u"11:59 am "}, {0, 15, 0, 1, u"00:15:00"},   {23, 4, 9, 1, u"23:04:09"},
      {0, 15, 0, 2, u"12:15 am "},
  };
  for (const auto& t : times) {
    SCOPED_TRACE(testing::Message() << t.hour << ":" << t.minute << " format " << t.format);
    const SYSTEMTIME at{2016, 7, 3, 13, t.hour, t.minute, t.second, 0};
    EXPECT_EQ(tidetext::EventTime(at, t.format), t.time);
  }
  const SYSTEMTIME day{2016, 7, 3, 13, 0, 0, 0, 0};
  EXPECT_EQ(tidetext::EventDate(day, 1), u"07/13/16");
  EXPECT_EQ(tidetext::EventDate(day, 0), u"13.07.16");
  RegisterTideTexts();
  // Metres in, feet out.
  EXPECT_EQ(tidetext::TideRow({1, 5, 7, 1.6764}), u"05:07    5.50 ft High Tide");
  EXPECT_EQ(tidetext::TideRow({0, 23, 59, -0.06096}), u"23:59   -0.20 ft Low Tide");
  EXPECT_EQ(tidetext::RiseSetRow(0.25 + 1.0 / 1440 + 1e-9, u"SunRise"), u"06:01  SunRise");
  EXPECT_EQ(tidetext::CurrentRow({0, 3, 4, 300, 1.234}), u"03:04 Max Flood   1.23");
  // A slack shows no speed; the engine's 2 is before flood, 3 before ebb.
  EXPECT_EQ(tidetext::CurrentRow({2, 9, 0, -1, 0.009}), u"09:00 Slack Before Flood");
  EXPECT_EQ(tidetext::CurrentRow({3, 9, 0, -1, 0}), u"09:00 Slack Before Ebb");
  EXPECT_EQ(tidetext::CurrentRow({7, 9, 0, -1, 0}), u"09:00 Slack");
  EXPECT_EQ(tidetext::CurrentEventText(8), nullptr);
}

class TideScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    screentest::StartLog();
    tidescreentest::InstallEngineFiles();
    ResetTideInterface();
    RegisterWidgetBuilders();
    JoinTideScreens();
    JoinNavMenus();  // the date entry screen
    CProfileSettings::Instance()->Active()->SetTimeFormat(1);
    m_saved = *AppPaths::Instance();
    AppPaths& p = *AppPaths::Instance();
    p.mapData = "\\HDD\\maps\\";
    p.mediaRoot = "\\SDMMC\\";
    p.emptyMapName = u"\\HDD\\maps\\empty.mgi";
    std::filesystem::create_directories(m_root.path() / "SDMMC");
    WriteImage("\\HDD\\maps\\empty.mgi",
               {{"lay_info.ini", tidescreentest::Text("MAP_NAME=Empty\r\n")}});
    Manager().Reset();
    Manager().SetEngineLoader([](const std::vector<std::string>&) {});
    ovnPositionData_t fix;
    fix.m_dLongitude = -75.1133;
    fix.m_dLatitude = 38.9867;
    fix.m_nFixState = OVN_FIX_STATE_VALID;
    PositionCache().Store(fix);
  }
  void TearDown() override {
    PositionCache().Store(ovnPositionData_t{});
    Manager().SetEngineLoader(nullptr);
    Manager().Reset();
    *AppPaths::Instance() = m_saved;
    ResetTideInterface();
    ImageMount::Shutdown();
    ovnErrorLogForgetForTests();
  }
  static CMapImageManager& Manager() { return CMapImageManager::Instance(); }
  void WriteImage(const std::string& path, const std::vector<kxtest::ImageMember>& members) {
    Bytes b = kxtest::BuildMapImage(members);
    kxtest::SetLE32(b, 4, static_cast<uint32_t>(members.size()));
    std::string host;
    ASSERT_TRUE(ce::resolve_device_path(path.c_str(), host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // The marine image written, enabled and handed to the engine.
  void LoadMarineImage() {
    WriteImage(tidescreentest::kImage, m_marine.Members(m_marine.bl3));
    const MapPresentationList all = Manager().ScanAvailable();
    const MapPresentationPtr marine = all.FindByPath(u"\\HDD\\maps\\marine.imi");
    ASSERT_NE(marine, nullptr);
    Manager().Enable(marine);
    ASSERT_EQ(Manager().LoadIntoEngine(kLoadAllMaps), 0);
    bool found = false;
    for (const MapImagePtr& i : Manager().GetImages()) found |= i->GetType() == kMapTypeMarine;
    ASSERT_TRUE(found);
  }
  std::unique_ptr<Host> Start() {
    CGuiEngine::Instance()->AddFactory(&WidgetFactory::Instance());
    CGuiEngine::Instance()->AddFactory(ControlFactory::Instance());
    return std::make_unique<Host>(&m_map, &brenlotest::ProgramLayouts());
  }
  static PegThing* Find(int screen, WORD id) {
    for (PegThing* s = PegKit::Current()->Presentation().First(); s; s = s->Next())
      if (s->Id() == screen) return s->Find(id, true);
    return nullptr;
  }
  // The texts of a list control's rows, top to bottom.
  static std::vector<std::u16string> Rows(int screen, WORD list) {
    std::vector<std::pair<int, std::u16string>> rows;
    if (auto* l = dynamic_cast<CListControl*>(Find(screen, list)))
      if (CScrollList* inner = l->InnerList())
        for (int i = 0; i < inner->Count(); ++i)
          if (auto* p = dynamic_cast<PegPrompt*>(inner->GetItem(i)))
            rows.emplace_back(p->Rect().top, p->DataGet());
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::u16string> out;
    for (auto& r : rows) out.push_back(r.second);
    return out;
  }
  // A tap on item i of an open selector's pop-up.
  static void TapItem(CDropDownList* selector, int i) {
    PegThing* item = selector->GetItem(i);
    ASSERT_NE(item, nullptr);
    const PegRect r = item->Rect();
    Host::Script("tap " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string((r.top + r.bottom) / 2 + kTop) + "; idle");
  }
  static CTideStationScreen* StationScreen() {
    return dynamic_cast<CTideStationScreen*>(Find(45, CTideStationScreen::kClassId));
  }
  // The date entry screen (102, opened by the date button over the
  // station screen): its calendar turned to the month, then the day's
  // cell tapped; the entry closes and leaves the date in the shared
  // selection, which the station screen takes at its next message.
  void PickDate(Host& host, WORD year, WORD month, WORD day) {
    ASSERT_EQ(host.Children(45), std::vector<int>{102});
    PegRect r{};
    screentest::RunOnUi([&] {
      auto* c = dynamic_cast<CCalendar*>(Find(45, CDateEntryPage::kCalendarId));
      ASSERT_NE(c, nullptr);
      c->SetSelectedDate(day, month, year);
      c->SetDate(day, month, year);
      if (CIconText* cell = c->Cell(c->FirstWeekday() + day - 1)) r = cell->Rect();
    });
    ASSERT_GT(r.right, 0);
    Host::Script("tap " + std::to_string((r.left + r.right) / 2) + " " +
                 std::to_string(kTop + (r.top + r.bottom) / 2) + "; idle");
    ASSERT_EQ(host.Stack().front(), 45);
    ASSERT_TRUE(host.Children(45).empty());
  }
  static void Tap(int x, int y) {
    Host::Script("tap " + std::to_string(x) + " " + std::to_string(y + kTop) + "; idle");
  }
  // The caption and the text of an icon text of screen 45.
  static std::u16string Event(WORD id) {
    auto* t = dynamic_cast<CIconText*>(Find(45, id));
    return t ? t->Caption() + u"|" + t->DataGet() : u"?";
  }

  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"tidescreens"};
  CAppScreenFlowMap m_map{1};
  AppPaths m_saved;
  tidescreentest::MarineImage m_marine;
};

// The engine's highest high and lowest low of a day, as "HH:MM".
std::pair<std::u16string, std::u16string> EngineHighLow(const Bytes& blu, int32_t station,
                                                        uint32_t date) {
  tidetest::OpenedStationFile direct(blu);
  PredictionSample five[5];
  EXPECT_EQ(PredictTideDay(&direct.db, station, date, five), kTideOk);
  double high = 0, low = 100;
  int32_t at[2] = {0, 0};
  for (const PredictionSample& e : five) {
    if (e.kind == 0 && e.value > high) high = e.value, at[0] = e.moment;
    if (e.kind == 1 && e.value < low) low = e.value, at[1] = e.moment;
  }
  auto text = [](int32_t m) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d", m / 10000 % 100, m / 100 % 100);
    return std::u16string(b, b + 5);
  };
  return {text(at[0]), text(at[1])};
}

TEST_F(TideScreens, StationsByNameAPickedDayItsTidesDetailsAndCurrents) {
  LoadMarineImage();
  auto host = Start();
  host->Post(screentest::kOpen, 45, 0);
  ASSERT_EQ(host->Stack().front(), 45);
  CTideStationScreen* screen = StationScreen();
  ASSERT_NE(screen, nullptr);
  // The list file's two tide stations, sorted by name.
  ASSERT_EQ(screen->StationCount(), 2);
  EXPECT_STREQ(screen->StationName(0), "Brandywine Shoal Light");
  EXPECT_STREQ(screen->StationName(1), "Lewes");
  auto* selector = dynamic_cast<CDropDownList*>(Find(45, 2));
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->GetSelectedIndex(), 0);

  // The date button (on its date text), then the date the entry screen
  // leaves.
  Tap(120, 100);
  host->Drawn();
  PickDate(*host, 2016, 7, 13);
  Tap(120, 220);  // any message brings the picked date in
  ASSERT_EQ(host->Stack().front(), 45);
  EXPECT_EQ(screen->DayOffset(), 0);
  EXPECT_EQ(screen->BaseDate().wYear, 2016);
  const auto [high, low] = EngineHighLow(m_marine.blu, 1, 130716);
  EXPECT_EQ(Event(8), high + u":00|07/13/16");
  EXPECT_EQ(Event(11), low + u":00|07/13/16");
  auto drawn = host->Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"July 13, 2016")) << Narrow(Host::Joined(drawn));
  EXPECT_TRUE(Host::Has(drawn, u"WEDNESDAY"));
  EXPECT_TRUE(Host::Has(drawn, high + u":00")) << Narrow(Host::Joined(drawn));
  Host::Script("snap tides45_brandywine");

  // The next day, then back.
  Tap(220, 93);
  EXPECT_EQ(screen->DayOffset(), 1);
  EXPECT_EQ(Event(8).substr(9), u"07/14/16");
  EXPECT_EQ(Event(8).substr(0, 5), EngineHighLow(m_marine.blu, 1, 140716).first);
  Tap(23, 93);
  EXPECT_EQ(Event(8), high + u":00|07/13/16");

  // Details: the sun and moon rows at the current position, then the
  // day's tides in feet.
  Tap(68, 255);  // on the label
  ASSERT_EQ(host->Stack().front(), 47);
  drawn = host->Drawn();
  Host::Script("snap tides47_details");
  ovnRiseSetTimes times{};
  const int32_t mode = 0;
  const double lon = -75.1133 * 0.017453292519943295, lat = 38.9867 * 0.017453292519943295;
  ovnCalcRiseSetTimes(&times, nullptr, lon, lat, lon, lat, {2016, 7, 13}, 0, &mode, 0);
  EXPECT_TRUE(Host::Has(drawn, u"Brandywine Shoal Light")) << Narrow(Host::Joined(drawn));
  EXPECT_TRUE(Host::Has(drawn, u"07/13/16"));
  // The rows top to bottom: sun and moon first, then the tides.
  const std::vector<std::u16string> rows = Rows(47, 7);
  std::vector<std::u16string> expected;
  for (const auto& [fraction, label] : {std::pair{times.sunrise, u"SunRise"},
                                        {times.moonrise, u"MoonRise"},
                                        {times.sunset, u"SunSet"},
                                        {times.moonset, u"MoonSet"}})
    expected.push_back(tidetext::RiseSetRow(fraction, label));
  TideEventView views[5];
  ASSERT_EQ(GetTideDayEvents(views), 1);
  int tideRows = 0;
  for (const TideEventView& v : views) {
    if (v.kind < 0) continue;
    ++tideRows;
    expected.push_back(tidetext::TideRow(v));
    char feet[16];
    std::snprintf(feet, sizeof feet, "%6.2f ft", v.height / 0.3048);
    EXPECT_NE(expected.back().find(std::u16string(feet, feet + std::strlen(feet))),
              std::u16string::npos);
  }
  EXPECT_EQ(rows, expected);
  EXPECT_GE(tideRows, 3);
  Tap(120, 278);  // close
  ASSERT_EQ(host->Stack().front(), 45);

  // Currents: the engine date's events, slacks without a speed, the
  // flood and ebb directions in degrees true.
  Tap(170, 255);
  ASSERT_EQ(host->Stack().front(), 48);
  drawn = host->Drawn();
  Host::Script("snap tides48_currents");
  const std::u16string currents = Host::Joined(drawn);
  const std::vector<std::u16string> currentRows = Rows(48, 11);
  std::vector<std::u16string> expectedRows;
  EXPECT_TRUE(Host::Has(drawn, u"Brandywine current")) << Narrow(currents);
  EXPECT_TRUE(Host::Has(drawn, u"07/13/16"));
  EXPECT_TRUE(Host::Has(drawn, u"300 True")) << Narrow(currents);
  EXPECT_TRUE(Host::Has(drawn, u"120 True")) << Narrow(currents);
  tidetest::OpenedStationFile direct(m_marine.blu);
  CurrentEvent eleven[11];
  ASSERT_EQ(PredictCurrentDay(&direct.db, 3, 130716, eleven), kTideOk);
  int slacks = 0;
  for (const CurrentEvent& e : eleven) {
    if (e.kind > 7) continue;
    const CurrentEventView v{e.kind, e.moment / 10000, e.moment / 100 % 100, e.direction, e.speed};
    const std::u16string row = tidetext::CurrentRow(v);
    expectedRows.push_back(row);
    if (e.kind == 2 || e.kind == 3) {
      ++slacks;
      EXPECT_EQ(row.find(u'.'), std::u16string::npos) << "a slack has no speed";
    }
  }
  EXPECT_GE(slacks, 2);
  EXPECT_EQ(currentRows, expectedRows);
  // The subordinate picked in the selector: its own events that day.
  auto* currentSelector = dynamic_cast<CDropDownList*>(Find(48, 4));
  ASSERT_NE(currentSelector, nullptr);
  Tap(120, 37);
  ASSERT_TRUE(currentSelector->IsOpen());
  TapItem(currentSelector, 1);
  EXPECT_EQ(currentSelector->GetSelectedIndex(), 1);
  ASSERT_EQ(PredictCurrentDay(&direct.db, 4, 130716, eleven), kTideOk);
  expectedRows.clear();
  for (const CurrentEvent& e : eleven)
    if (e.kind <= 7)
      expectedRows.push_back(tidetext::CurrentRow(
          {e.kind, e.moment / 10000, e.moment / 100 % 100, e.direction, e.speed}));
  EXPECT_EQ(Rows(48, 11), expectedRows);
  EXPECT_TRUE(Host::Has(host->Drawn(), u"Cape current"));
  Tap(120, 278);
  ASSERT_EQ(host->Stack().front(), 45);

  // Lewes picked in the selector: its own day, and Details names it.
  Tap(120, 47);
  ASSERT_TRUE(selector->IsOpen());
  TapItem(selector, 1);
  EXPECT_FALSE(selector->IsOpen());
  EXPECT_EQ(selector->GetSelectedIndex(), 1);
  const auto lewesDay = EngineHighLow(m_marine.blu, 2, 130716);
  EXPECT_EQ(Event(8), lewesDay.first + u":00|07/13/16");
  EXPECT_EQ(Event(11), lewesDay.second + u":00|07/13/16");
  EXPECT_STREQ(GetEngineStationName(), "Lewes");
  Host::Script("snap tides45_lewes");
}

TEST_F(TideScreens, TwelveHourTimesAndTheFirstDayOfTheEngine) {
  CProfileSettings::Instance()->Active()->SetTimeFormat(0);
  LoadMarineImage();
  auto host = Start();
  host->Post(screentest::kOpen, 45, 0);
  CTideStationScreen* screen = StationScreen();
  ASSERT_NE(screen, nullptr);
  Tap(120, 100);  // the date button
  PickDate(*host, 2016, 7, 13);
  Tap(120, 220);
  const auto [high, low] = EngineHighLow(m_marine.blu, 1, 130716);
  SYSTEMTIME at{2016, 7, 3, 13, 0, 0, 0, 0};
  at.wHour = static_cast<WORD>(std::stoi(std::string(high.begin(), high.begin() + 2)));
  at.wMinute = static_cast<WORD>(std::stoi(std::string(high.begin() + 3, high.end())));
  EXPECT_EQ(Event(8), tidetext::EventTime(at, 0) + u"|13.07.16");
  // Each date stands right of its time, the twelve-hour times being
  // wider in the device's font than the layout's offsets allow for (as
  // drawn since the day was picked).
  for (WORD id : {WORD{8}, WORD{11}}) {
    auto* field = dynamic_cast<CIconText*>(Find(45, id));
    ASSERT_NE(field, nullptr);
    PegRect time{}, date{};
    for (const PegTextRecord& r : PegThing::Screen()->TextJournal()) {
      if (r.text == field->Caption()) time = r.rect;
      if (r.text == std::u16string(field->DataGet())) date = r.rect;
    }
    ASSERT_LT(time.left, time.right) << id;
    ASSERT_LT(date.left, date.right) << id;
    EXPECT_GT(date.left, time.right) << id;
  }
  Host::Script("snap tides45_twelvehour");

  // 2000-02-01 is the engine's first day: a step back stays on it.
  Tap(120, 100);  // the date button
  PickDate(*host, 2000, 2, 1);
  Tap(120, 220);
  Tap(23, 93);
  EXPECT_EQ(screen->DayOffset(), 0);
  EXPECT_EQ(screen->BaseDate().wYear, 2000);
  EXPECT_EQ(screen->BaseDate().wMonth, 2);
  EXPECT_EQ(screen->BaseDate().wDay, 1);
  auto drawn = host->Drawn();
  EXPECT_TRUE(Host::Has(drawn, u"February 01, 2000")) << Narrow(Host::Joined(drawn));
  EXPECT_TRUE(Host::Has(drawn, u"TUESDAY"));
  // The station file's constants start in 2016: no tide that day.
  EXPECT_EQ(Event(8), u"----|----");
}

TEST_F(TideScreens, WithoutAMarineImageNothingIsListedAndDetailsFindNoPort) {
  auto host = Start();
  host->Post(screentest::kOpen, 45, 0);
  ASSERT_EQ(host->Stack().front(), 45);
  CTideStationScreen* screen = StationScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->StationCount(), 0);
  auto* selector = dynamic_cast<CDropDownList*>(Find(45, 2));
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(selector->GetItem(0), nullptr);
  EXPECT_EQ(Event(8), u"|");
  EXPECT_EQ(Event(11), u"|");
  Host::Script("snap tides45_nomarine");
  Tap(68, 255);  // on the label
  ASSERT_EQ(host->Stack().front(), 47);
  auto drawn = host->Drawn();
  Host::Script("snap tides47_noport");
  EXPECT_TRUE(Host::Has(drawn, u"No Port Found")) << Narrow(Host::Joined(drawn));
  EXPECT_TRUE(Host::Has(drawn, u"Tides Prediction"));
  EXPECT_FALSE(Host::Has(drawn, u"SunRise"));
  Tap(120, 278);
  // No current station: the current table does not open.
  Tap(170, 255);
  EXPECT_EQ(host->Stack().front(), 45);
}

}  // namespace
