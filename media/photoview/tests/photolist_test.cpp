// The photo list screen over a real catalogue, run modally and driven
// from a script thread: the name and date labels, the distance order that
// waits for the navigation program's whole position record, and deletes
// from the menu in check mode.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ce/uiscript.h"
#include "photoview/photocalendardlg.h"
#include "photoview/photolistdlg.h"
#include "photoview/popupmenu.h"
#include "support/pvfixture.h"
#include "support/videofixture.h"

namespace {

class ScriptedList : public PhotoListDlg {
 public:
  using PhotoListDlg::PhotoListDlg;
  INT_PTR RunMenu(PopupMenuDialog*) override {
    const INT_PTR c = choices.empty() ? 2 : choices.front();
    if (!choices.empty()) choices.erase(choices.begin());
    return c;
  }
  // The calendar is left at once, in mark mode when asked.
  INT_PTR RunScreen(SimpleDialog* s) override {
    // The screen over the list has the list's controls without buffers.
    released.push_back(!Grid()->Pixels() && !Grid()->MemoryDC() && !SortBox()->Pixels());
    if (auto* calendar = dynamic_cast<PhotoCalendarDlg*>(s)) {
      ++calendars;
      if (markCalendar) calendar->EnterMarkMode();
    }
    return 2;
  }
  int32_t Ask(UINT, UINT text) override {
    asked.push_back(text);
    return 1;
  }
  std::vector<INT_PTR> choices;
  std::vector<UINT> asked;
  bool markCalendar = false;
  std::vector<bool> released;
  int32_t calendars = 0;
};

class PhotoList : public pvtest::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    reskit_ = LoadLibraryW(u"ReskitTest.dll");
    ASSERT_NE(reskit_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"NavListWindow";
    RegisterClassW(&wc);
    nav_ = CreateWindowExW(0, u"NavListWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                           nullptr);
    link_.navigation = nav_;
    PvState() = PvLibraryState{reskit_, manager_, client_.get(), nullptr, &link_};
  }
  void TearDown() override {
    PvState() = PvLibraryState{};
    DestroyWindow(nav_);
    UnregisterClassW(u"NavListWindow", nullptr);
    FreeLibrary(reskit_);
    LibraryTest::TearDown();
  }
  void Run(ScriptedList& screen, std::function<void(HWND)> body) {
    std::thread script([&] {
      HWND w = nullptr;
      for (int i = 0; i < 2000 && !w; ++i) {
        w = FindWindowW(nullptr, kPhotoListTitle);
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ce::wait_ui_idle(5000);
      if (w) body(w);
      for (HWND d : UiOpenDialogs()) PostMessageW(d, WM_KEYDOWN, VK_BACK, 0);
    });
    screen.DoModal(reskit_, kUiDialogTemplate, nullptr);
    script.join();
  }
  static void Position(HWND to, HWND from, double latitude, double longitude, DWORD bytes) {
    uint8_t record[64] = {};
    std::memcpy(record, &latitude, 8);
    std::memcpy(record + 8, &longitude, 8);
    COPYDATASTRUCT cds{kNavAnswerPosition, bytes, record};
    SendMessageW(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), LPARAM(&cds));
  }
  HMODULE reskit_ = nullptr;
  pvtest::NoteLink link_;
  HWND nav_ = nullptr;
};

TEST_F(PhotoList, LabelsSplitNameAndDateAndDistanceWaitsForAWholePosition) {
  // Dated at noon, so that the day is the same in any zone the device is
  // set to; a month and a day of one digit each.
  using namespace std::chrono;
  AddPhoto("My holiday photo.jpg", pvtest::Photo(64, 48, 1),
           sys_days{year{2026} / March / 4} + hours{12});
  AddPhoto("b.jpg", pvtest::Photo(64, 48, 2));
  ScriptedList screen(nullptr, client_.get(), nullptr, nullptr, nullptr);
  std::u16string name, date;
  std::atomic<int32_t> orderBefore{-1}, orderAfter{-1}, latShort{-1}, latitude{-1}, longitude{-1};
  Run(screen, [&](HWND w) {
    WCHAR path[260] = {};
    int32_t holiday = -1;
    for (int32_t i = 0; i < screen.List()->GetCount(); ++i) {
      screen.List()->GetItemText(i, 0, path, 260);
      if (std::u16string(path).find(u"holiday") != std::u16string::npos) holiday = i;
    }
    SendMessageW(w, kPvMsgThumbSelected, WPARAM(holiday), 0);
    name = screen.NameText(), date = screen.DateText();
    // Distance: the request goes out and nothing changes yet.
    screen.SortBox()->SetCurSel(1);
    SendMessageW(w, kComboPicked, 1, 0);
    orderBefore = screen.Query()->SortCode();
    Position(w, nav_, 45.5, -73.25, 40);  // short
    Position(w, w, 45.5, -73.25, 48);     // not from the navigation program
    latShort = screen.Latitude();
    Position(w, nav_, 45.5, -73.25, 48);
    ce::wait_ui_idle(5000);
    latitude = screen.Latitude(), longitude = screen.Longitude();
    orderAfter = screen.Query()->SortCode();
  });
  EXPECT_EQ(name, u"My holiday photo");
  EXPECT_EQ(date, u"3/4/2026") << "the date without the time";
  EXPECT_EQ(orderBefore, kSortNewest);
  EXPECT_EQ(std::count(link_.requests.begin(), link_.requests.end(), kNavRequestPosition), 1);
  EXPECT_EQ(latShort, 0);
  EXPECT_EQ(latitude, 45 * 3600 + 1800);
  EXPECT_EQ(longitude, -(73 * 3600 + 900));
  EXPECT_EQ(orderAfter, kSortDistance);
}

TEST_F(PhotoList, CheckModeDeletesTheMarkedItemsWithTheirFiles) {
  AddPhoto("a.jpg", pvtest::Photo(64, 48, 1));
  AddPhoto("b.jpg", pvtest::Photo(64, 48, 2));
  AddPhoto("c.jpg", pvtest::Photo(64, 48, 3));
  ScriptedList screen(nullptr, client_.get(), nullptr, nullptr, nullptr);
  screen.choices = {2000, 1000};
  std::vector<std::u16string> marked;
  std::atomic<int32_t> left{-1}, check{-1};
  Run(screen, [&](HWND w) {
    SendMessageW(w, WM_KEYDOWN, 0x12, 0);  // Menu: check mode
    check = screen.CheckMode();
    for (int32_t i : {0, 2}) {
      WCHAR path[260] = {};
      screen.List()->GetItemText(i, 0, path, 260);
      marked.push_back(path);
      screen.List()->SetMark(i, 0, 1);
    }
    SendMessageW(w, WM_KEYDOWN, 0x12, 0);  // Menu: delete the marked
    left = screen.List()->GetCount();
  });
  EXPECT_EQ(check, 1);
  EXPECT_EQ(screen.asked, std::vector<UINT>{151});
  EXPECT_EQ(left, 1);
  for (const auto& p : marked) EXPECT_FALSE(SysFileExists(p.c_str()));
  EXPECT_EQ(link_.paths.size(), 2u);
  EXPECT_EQ(screen.CheckMode(), 0);
}

// The calendar left in mark mode puts the grid in check mode, with or
// without a day marked; left otherwise, check mode ends.
TEST_F(PhotoList, TheCalendarLeftInMarkModeEntersCheckMode) {
  AddPhoto("a.jpg", pvtest::Photo(64, 48, 1));
  for (bool mark : {true, false}) {
    SCOPED_TRACE(mark);
    ScriptedList screen(nullptr, client_.get(), nullptr, nullptr, nullptr);
    screen.markCalendar = mark;
    std::atomic<int32_t> before{-1}, after{-1}, marks{-1};
    Run(screen, [&](HWND w) {
      SendMessageW(w, WM_KEYDOWN, 105, 0);  // the grid
      if (!mark) {
        screen.choices = {2000};
        SendMessageW(w, WM_KEYDOWN, 0x12, 0);  // Menu: check mode
      }
      before = screen.CheckMode();
      SendMessageW(w, WM_KEYDOWN, 36, 0);  // the calendar, left at once
      after = screen.CheckMode();
      marks = screen.List()->GetMarkCount();
    });
    EXPECT_EQ(screen.calendars, 1);
    EXPECT_EQ(screen.released, std::vector<bool>{true});
    EXPECT_NE(screen.Grid()->Pixels(), nullptr) << "the grid's buffer made again";
    EXPECT_NE(screen.SortBox()->Pixels(), nullptr);
    EXPECT_EQ(before, mark ? 0 : 1);
    EXPECT_EQ(after, mark ? 1 : 0);
    EXPECT_EQ(marks, 0);
  }
}

}  // namespace

namespace {

// The screen's pixels in a rectangle, row after row.
std::vector<uint16_t> ListScreenArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  std::vector<uint16_t> out;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) out.push_back(pvtest::ScreenPixel(x, y));
  return out;
}

}  // namespace

// The sort box's list covers the rows while it is open; closed, the rows
// are whole again, as a fresh drawing of them shows them.
TEST_F(PhotoList, TheClosedSortBoxLeavesTheRowsWhole) {
  for (int i = 1; i <= 4; ++i) AddPhoto("p" + std::to_string(i) + ".jpg", pvtest::Photo(64, 48, i));
  ScriptedList screen(nullptr, client_.get(), nullptr, nullptr, nullptr);
  std::vector<uint16_t> open, closed, redrawn;
  Run(screen, [&](HWND) {
    RECT grid{};
    GetWindowRect(screen.Grid()->GetHandle(), &grid);
    const HWND box = screen.SortBox()->GetHandle();
    pvtest::Snapshot("photo-list-sort-before");
    SendMessageW(box, WM_KEYDOWN, VK_RETURN, 0);
    ce::wait_ui_idle(5000);
    open = ListScreenArea(grid.left, grid.top, grid.right, grid.bottom);
    pvtest::Snapshot("photo-list-sort-open");
    SendMessageW(box, WM_KEYDOWN, VK_BACK, 0);  // closed, nothing picked
    ce::wait_ui_idle(5000);
    closed = ListScreenArea(grid.left, grid.top, grid.right, grid.bottom);
    pvtest::Snapshot("photo-list-sort-closed");
    InvalidateRect(screen.Grid()->GetHandle(), nullptr, TRUE);
    ce::wait_ui_idle(5000);
    redrawn = ListScreenArea(grid.left, grid.top, grid.right, grid.bottom);
  });
  ASSERT_FALSE(closed.empty());
  EXPECT_NE(open, closed) << "the open list covered the rows";
  EXPECT_EQ(closed, redrawn);
}

// The grid's calendar label shows over a list that is not empty from the
// start (a tap on it opens the calendar); the layout key goes back to the
// rows, without it.
TEST_F(PhotoList, TheGridShowsItsCalendarLabelOverTheFirstResult) {
  AddPhoto("a.jpg", pvtest::Photo(64, 48, 1));
  ScriptedList screen(nullptr, client_.get(), nullptr, nullptr, nullptr);
  std::atomic<int32_t> inList{-1}, inGrid{-1}, back{-1};
  Run(screen, [&](HWND w) {
    inList = screen.CalendarShown();
    SendMessageW(w, WM_KEYDOWN, 105, 0);  // the layout key
    ce::wait_ui_idle(5000);
    inGrid = screen.CalendarShown();
    pvtest::Snapshot("photo-list-grid");
    SendMessageW(w, WM_KEYDOWN, 105, 0);
    ce::wait_ui_idle(5000);
    back = screen.CalendarShown();
  });
  EXPECT_EQ(inList, 0);
  EXPECT_EQ(inGrid, 1);
  EXPECT_EQ(back, 0);
}

// A card pulled while a screen stands over the list (the photo or video
// view) leaves that screen's focus, so its keys still reach it; with the
// list in front the grid takes the focus.
TEST_F(PhotoList, ACardPulledUnderAnotherScreenLeavesThatScreensFocus) {
  AddPhoto("a.jpg", pvtest::Photo(64, 48, 1));
  ScriptedList screen(nullptr, client_.get(), nullptr, nullptr, nullptr);
  HWND over = nullptr, focusCovered = nullptr, focusInFront = nullptr, grid = nullptr;
  Run(screen, [&](HWND w) {
    grid = screen.Grid()->GetHandle();
    over = CreateWindowExW(0, u"NavListWindow", u"over", WS_VISIBLE, 0, 0, 240, 320, nullptr,
                           nullptr, nullptr, nullptr);
    SetForegroundWindow(over);
    SetFocus(over);
    SendMessageW(w, 0x503, 0, 0);
    ce::wait_ui_idle(5000);
    focusCovered = GetFocus();
    DestroyWindow(over);
    SetForegroundWindow(w);
    SetFocus(w);
    SendMessageW(w, 0x503, 0, 0);
    ce::wait_ui_idle(5000);
    focusInFront = GetFocus();
  });
  EXPECT_EQ(focusCovered, over);
  EXPECT_EQ(focusInFront, grid);
}
