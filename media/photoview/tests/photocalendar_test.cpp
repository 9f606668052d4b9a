// The photo calendar over a real catalogue's date groups: the month's
// photo days, the grid's start day, the nearest-day key searches, marks in
// select mode (of the shown month only), taps and double taps.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "ce/bytes.h"
#include "ce/uiscript.h"
#include "photoview/photocalendar.h"
#include "photoview/photocalendardlg.h"
#include "photoview/popupmenu.h"
#include "support/gridfixture.h"
#include "support/pvfixture.h"
#include "support/videofixture.h"

namespace {

constexpr char kClient[] = "/usr/bin/sqlite3";
using pvtest::NoteMessages;
using pvtest::Notes;

class PhotoDays : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    if (access(kClient, X_OK) != 0) GTEST_SKIP() << "needs sqlite3";
    // February 2009 begins on a Sunday: with Monday weeks the 1st is cell 6,
    // the 3rd cell 8, the 17th cell 22 and the 26th cell 31.
    Dated("a.jpg", 2009, 2, 3);
    Dated("b.jpg", 2009, 2, 3);
    Dated("c.jpg", 2009, 2, 17);
    Dated("d.jpg", 2009, 2, 26);
    Dated("e.jpg", 2009, 3, 3);
    owner_ = std::make_unique<pvtest::OwnerWindow>();
  }
  void TearDown() override {
    calendar_.reset();
    days_.reset();
    list_.reset();
    query_.reset();
    owner_.reset();
    pvtest::PumpAll();
    LibraryTest::TearDown();
  }
  // A photo of the day: the catalogue takes a file's date from its
  // creation, which a test cannot set, so the row's date columns (A1 year,
  // A2 month, A3 day, T1 and T2 the times) are written with the sqlite3
  // client.
  void Dated(const std::string& name, int y, int m, int d) {
    AddPhoto(name, pvtest::Photo(32, 24, d));
    const std::string db = (root_->path() / "HDD" / "USER" / "Sonapix.db").string();
    char stamp[32];
    snprintf(stamp, sizeof stamp, "%04d-%02d-%02d 12:00:00", y, m, d);
    const std::string sql = "UPDATE ORVIK_MEDIA_BASE SET A1 = " + std::to_string(y) +
                            ", A2 = " + std::to_string(m) + ", A3 = " + std::to_string(d) +
                            ", T1 = '" + stamp + "', T2 = '" + stamp +
                            "' WHERE Name = '\\hdd\\dcim\\" + name + "'";
    const std::string command = std::string(kClient) + " '" + db + "' \"" + sql + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void OpenMonth(int y, int m) {
    calendar_.reset();
    days_.reset();
    list_.reset();
    query_ = std::make_unique<PhotoDateQuerySource>(nullptr, 3, 5, y, y, m, m, 0, 0);
    list_ = std::make_unique<PvMediaQueryList>(client_.get(), query_.get());
    ASSERT_EQ(list_->Open(), 1);
    days_ = std::make_unique<PhotoDaySource>(list_.get());
  }
  PhotoCalendar& Grid(int32_t day, int32_t selectMode = 0) {
    calendar_ = std::make_unique<PhotoCalendar>(days_.get(), 2009, 2, day, 0, nullptr,
                                                uint16_t(16 | 32), nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, selectMode);
    EXPECT_TRUE(calendar_->Create(owner_->window, nullptr, 3, 92, 234, 173));
    calendar_->SetFont(13, 0, kUiFontFace, 1, 0, 5);
    calendar_->SetFocus();
    Notes().clear();
    return *calendar_;
  }
  void Key(UINT vk) { SendMessageW(calendar_->GetHandle(), WM_KEYDOWN, vk, 0); }
  POINT CentreOf(int cell) {
    const RECT& r = calendar_->Cell(cell);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  void Pen(UINT m, POINT p) { SendMessageW(calendar_->GetHandle(), m, 0, MAKELPARAM(p.x, p.y)); }

  std::unique_ptr<PhotoDateQuerySource> query_;
  std::unique_ptr<PvMediaQueryList> list_;
  std::unique_ptr<PhotoDaySource> days_;
  std::unique_ptr<pvtest::OwnerWindow> owner_;
  std::unique_ptr<PhotoCalendar> calendar_;
};

TEST_F(PhotoDays, TheMonthsDaysInListOrder) {
  OpenMonth(2009, 2);
  EXPECT_EQ(days_->Year(), 2009);
  EXPECT_EQ(days_->Month(), 2);
  EXPECT_EQ(days_->Days(), (std::vector<int32_t>{26, 17, 3})) << "newest day first";
  EXPECT_EQ(days_->HasPhotos(2009, 2, 17), 1);
  EXPECT_EQ(days_->HasPhotos(2009, 2, 18), 0);
  EXPECT_EQ(days_->HasPhotos(2009, 3, 17), 0);
  EXPECT_EQ(days_->LastDay(2009, 2), 3);
  EXPECT_EQ(days_->FirstDay(2009, 2), 26);
  EXPECT_EQ(days_->LastDay(2009, 3), -1);
  // No photo on the 10th: the grid starts on the list's last day.
  EXPECT_EQ(Grid(10).GetDay(), 3);
  EXPECT_EQ(Grid(17).GetDay(), 17);
  pvtest::PaintScreen(owner_->window);
  pvtest::Snapshot("photo-calendar");

  OpenMonth(2009, 4);
  EXPECT_TRUE(days_->Days().empty());
  EXPECT_EQ(Grid(10).GetDay(), -1);
}

TEST_F(PhotoDays, KeysMoveToTheNearestPhotoDay) {
  OpenMonth(2009, 2);
  Grid(3);
  struct Step {
    UINT key;
    int32_t day;
  } steps[] = {{VK_DOWN, 17},   // same column
               {VK_DOWN, 26},   // row below, right part after the empty left part
               {VK_DOWN, 26},   // nothing below
               {VK_RIGHT, 26},  // nothing to the right on any row
               {VK_UP, 17},     // column 3: right part first (empty), then left
               {VK_LEFT, 17},   // nothing at its left except other months
               {VK_RIGHT, 26},  // column 1: rows above first, then below
               {VK_LEFT, 17},  {VK_UP, 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key * 100 + s.day);
    Key(s.key);
    EXPECT_EQ(calendar_->GetDay(), s.day);
  }
  // Up without a photo day above: the navigation notice, 16 for column 1.
  Notes().clear();
  Key(VK_UP);
  EXPECT_EQ(calendar_->GetDay(), 3);
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kUiMsgNavigate});
  EXPECT_EQ(Notes()[0].w, 16u);
  Key(VK_RETURN);
  EXPECT_EQ(NoteMessages().back(), kCalendarMsgEnter);
}

TEST_F(PhotoDays, MarksInSelectModeStayInTheirMonth) {
  OpenMonth(2009, 2);
  PhotoCalendar& grid = Grid(3, 1);
  Key(VK_RETURN);
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kPhotoCalendarMsgChecked});
  EXPECT_EQ(Notes()[0].w, 3u);
  EXPECT_EQ(grid.IsDayChecked(3), 1);
  EXPECT_EQ(list_->GetMark(2, 0), 1) << "the 3rd is the list's third group";
  EXPECT_EQ(list_->GetMarkCount(), 1);
  // The month is compared too: March's 3rd does not mark February's.
  days_->SetDayChecked(2009, 3, 26, 1);
  EXPECT_EQ(list_->GetMark(0, 0), 0);
  EXPECT_EQ(days_->IsDayChecked(2009, 3, 3), 0);

  // The pen selects a photo day and toggles its mark; other cells nothing.
  Pen(WM_LBUTTONDOWN, CentreOf(22));
  Pen(WM_LBUTTONUP, CentreOf(22));
  EXPECT_EQ(grid.GetDay(), 17);
  EXPECT_EQ(list_->GetMark(1, 0), 1);
  Pen(WM_LBUTTONDOWN, CentreOf(23));
  Pen(WM_LBUTTONUP, CentreOf(23));
  EXPECT_EQ(grid.GetDay(), 17);
  pvtest::PaintScreen(owner_->window);
  pvtest::Snapshot("photo-calendar-marks");
  grid.ClearChecks();
  EXPECT_EQ(grid.GetSelectMode(), 0);
  EXPECT_EQ(list_->GetMarkCount(), 0);

  // A double tap on a photo day opens it; on an empty day nothing.
  Notes().clear();
  Pen(WM_LBUTTONDBLCLK, CentreOf(23));
  EXPECT_TRUE(Notes().empty());
  Pen(WM_LBUTTONDBLCLK, CentreOf(31));
  EXPECT_EQ(NoteMessages(), std::vector<UINT>{kCalendarMsgEnter});
  // Hits are strictly inside a cell; outside every cell counts as cell 0.
  const RECT& c8 = grid.Cell(8);
  EXPECT_EQ(grid.HitTest(c8.left + 1, c8.top + 1), 8);
  EXPECT_EQ(grid.HitTest(c8.left, c8.top + 1), 0);
  EXPECT_EQ(grid.HitTest(-5, -5), 0);
}

}  // namespace

// ---- the calendar screen ------------------------------------------------------------------

namespace {

// The settings file as text: UTF-16 with its mark, as the store writes it.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.size() < 2 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xFE) return bytes;
  std::u16string wide;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    wide.push_back(char16_t(ce::get_le16(reinterpret_cast<const uint8_t*>(bytes.data()) + i)));
  return ce::to_utf8(wide);
}

void WriteUtf16(const std::filesystem::path& p, const std::u16string& text) {
  std::ofstream out(p, std::ios::binary);
  out.put(char(0xFF)).put(char(0xFE));
  for (char16_t c : text) out.put(char(c & 0xFF)).put(char(c >> 8));
}

struct FrenchLink : pvtest::NoteLink {
  int32_t LanguageIndex() override { return language; }
  int32_t language = 2;
};

TEST_F(PhotoDays, CalendarFormatIsWrittenWhenMissingAndReadWhenThere) {
  const auto ini = root_->path() / "HDD" / "USER" / "Setting.ini";
  EXPECT_EQ(PvCalendarFormat(2), 0) << "French weeks start on Monday";
  EXPECT_NE(ReadFile(ini).find("[CalendarFormat]"), std::string::npos);
  EXPECT_NE(ReadFile(ini).find("French=0"), std::string::npos);
  EXPECT_EQ(PvCalendarFormat(1), 1);
  EXPECT_NE(ReadFile(ini).find("English=1"), std::string::npos);
  // A stored value wins over the language's default.
  WriteUtf16(ini, u"[CalendarFormat]\r\nFrench=1\r\nGerman=0\r\n");
  EXPECT_EQ(PvCalendarFormat(2), 1);
  EXPECT_EQ(PvCalendarFormat(3), 0);
  EXPECT_EQ(PvCalendarFormat(12), 1) << "no such language: the default, nothing read";
  EXPECT_EQ(ReadFile(ini).find("12"), std::string::npos);
}

struct QuietUi : PvDeleteUi {
  int32_t Ask(UINT, UINT) override { return 1; }
  void Tell(UINT title, UINT text) override { told.push_back({title, text}); }
  void TellMissing() override {}
  std::vector<std::pair<UINT, UINT>> told;
};

TEST_F(PhotoDays, DeletingADaysMediaTakesFilesAndRowsOfThatDayOnly) {
  pvtest::NoteLink link;
  QuietUi ui;
  EXPECT_EQ(PvDeleteMediaOfDate(client_.get(), PvDate{2009, 2, 3}, &link, nullptr, &ui), 1);
  for (const char* gone : {"a.jpg", "b.jpg"})
    EXPECT_FALSE(std::filesystem::exists(root_->path() / "HDD" / "DCIM" / gone)) << gone;
  for (const char* kept : {"c.jpg", "d.jpg", "e.jpg"})
    EXPECT_TRUE(std::filesystem::exists(root_->path() / "HDD" / "DCIM" / kept)) << kept;
  EXPECT_EQ(link.requests, (std::vector<int32_t>{kNavRequestDeleted, kNavRequestDeleted}));
  OpenMonth(2009, 2);
  EXPECT_EQ(days_->Days(), (std::vector<int32_t>{26, 17}));
  // A file already gone: told, and its row goes anyway.
  std::filesystem::remove(root_->path() / "HDD" / "DCIM" / "c.jpg");
  EXPECT_EQ(PvDeleteMediaOfDate(client_.get(), PvDate{0, 0, 0}, &link, nullptr, &ui), 1);
  EXPECT_EQ(ui.told, (std::vector<std::pair<UINT, UINT>>{{148, 146}}));
  OpenMonth(2009, 2);
  EXPECT_TRUE(days_->Days().empty());
  EXPECT_TRUE(std::filesystem::is_empty(root_->path() / "HDD" / "DCIM"));
}

class ScriptedCalendar : public PhotoCalendarDlg {
 public:
  using PhotoCalendarDlg::PhotoCalendarDlg;
  INT_PTR RunMenu(PopupMenuDialog*) override {
    const INT_PTR c = choices.empty() ? 2 : choices.front();
    if (!choices.empty()) choices.erase(choices.begin());
    return c;
  }
  INT_PTR RunPhotoView(SimpleDialog*) override {
    ++views;
    // The view over the calendar has the calendar's controls without buffers.
    released = !Grid()->Pixels() && !Grid()->MemoryDC() && !NextButton()->Pixels();
    return 2;
  }
  bool released = false;
  std::vector<INT_PTR> choices;
  int32_t views = 0;
};

TEST_F(PhotoDays, TheScreenOpensOnTheFirstPhotoMonthWithMondayWeeksAndKeepsMarks) {
  HMODULE reskit = LoadLibraryW(u"ReskitTest.dll");
  ASSERT_NE(reskit, nullptr);
  FrenchLink link;
  PvState() = PvLibraryState{reskit, manager_, client_.get(), nullptr, &link};
  ScriptedCalendar screen(nullptr, client_.get(), nullptr, 2010, 5, 9);
  screen.choices = {2000};
  std::atomic<int> seen{0}, buttons{-1};
  std::thread script([&] {
    HWND w = nullptr;
    for (int i = 0; i < 2000 && !w; ++i) {
      if (!UiOpenDialogs().empty()) w = UiOpenDialogs().back();
      if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ce::wait_ui_idle(5000);
    if (!w) return;
    seen = 1;
    pvtest::Snapshot("calendar-screen");
    HWND grid = screen.Grid()->GetHandle();
    auto key = [&](HWND to, UINT vk) {
      SendMessageW(to, WM_KEYDOWN, vk, 0);
      SendMessageW(to, WM_KEYUP, vk, 0);
    };
    SendMessageW(w, kCalendarMsgEnter, 0, 0);  // the focused day's photos
    key(w, 0x12);                              // Menu: mark mode
    key(grid, VK_RETURN);                      // marks the focused day
    SendMessageW(w, kUiMsgButtonClicked, 0, reinterpret_cast<LPARAM>(screen.NextButton()));
    ce::wait_ui_idle(5000);
    SendMessageW(w, kUiMsgButtonClicked, 0, reinterpret_cast<LPARAM>(screen.PreviousButton()));
    ce::wait_ui_idle(5000);
    pvtest::Snapshot("calendar-screen-marks");
    buttons = (IsWindowEnabled(screen.PreviousButton()->GetHandle()) ? 1 : 0) +
              (IsWindowEnabled(screen.NextButton()->GetHandle()) ? 2 : 0);
    key(w, VK_BACK);
  });
  const INT_PTR r = screen.DoModal(reskit, kUiDialogTemplate, nullptr);
  script.join();
  ASSERT_EQ(seen, 1);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(screen.WeekStartsOnSunday(), 0);
  EXPECT_EQ(screen.Grid()->WeekStartsOnSunday(), 0);
  // No photos in May 2010: the first month with photos, at its last day.
  EXPECT_EQ(screen.Months().size(), 2u);
  EXPECT_EQ(screen.Grid()->GetYear(), 2009);
  EXPECT_EQ(screen.Grid()->GetMonth(), 2);
  EXPECT_EQ(screen.Grid()->GetDay(), 3);
  EXPECT_EQ(screen.MonthCount(), 4);
  EXPECT_EQ(screen.DayCount(), 2);
  EXPECT_EQ(buttons, 2) << "previous off on the first month, next on";
  EXPECT_EQ(screen.views, 1);
  EXPECT_TRUE(screen.released);
  EXPECT_NE(screen.Grid()->Pixels(), nullptr) << "the calendar's buffer made again";
  // The mark survived the trip to March and back, and the list reads it.
  EXPECT_EQ(screen.MarkMode(), 1);
  ASSERT_EQ(screen.MarkedDays().size(), 1u);
  EXPECT_EQ(screen.MarkedDays()[0].day, 3);
  EXPECT_EQ(screen.Grid()->Source()->IsDayChecked(2009, 2, 3), 1);
  PvState() = PvLibraryState{};
  FreeLibrary(reskit);
}

}  // namespace
