// Windowless lists: geometry and the scroll bar's hook, key navigation,
// taps against drags and the inertia that follows a flick, check lists,
// and the check list host window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "ce/gdijournal.h"
#include "ce/winmsg.h"
#include "media/uichecklist.h"
#include "support/kitfixture.h"

namespace {

using kittest::Pump;

class Items : public TransListSource {
 public:
  explicit Items(int32_t n) : count(n), checked(size_t(n), 0) {}
  int32_t GetCount() override { return count; }
  int32_t GetText(int32_t i, WCHAR* buffer, int32_t length) override {
    ++texts;
    const std::u16string t = u"Track " + std::u16string(1, char16_t(u'0' + i % 10));
    const size_t n = std::min(t.size(), size_t(length - 1));
    std::copy_n(t.data(), n, buffer);
    buffer[n] = 0;
    return 1;
  }
  int32_t IsEnabled(int32_t i) override { return i != disabled; }
  void SetChecked(int32_t i, int32_t f) override { checked[size_t(i)] = f; }
  int32_t IsChecked(int32_t i) override { return checked[size_t(i)]; }
  int32_t count;
  int32_t disabled = -1;
  int32_t texts = 0;
  std::vector<int32_t> checked;
};

// The owner window: records the lists' notices.
struct Owner {
  struct Note {
    UINT message;
    WPARAM w;
    LPARAM l;
  };
  static std::vector<Note>& notes() {
    static std::vector<Note> n;
    return n;
  }
  static LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kTransMsgSelection || m == kTransMsgClicked || m == kTransMsgRight ||
        m == kUiMsgNavigate)
      notes().push_back({m, wp, lp});
    return DefWindowProcW(w, m, wp, lp);
  }
};

class FakeBar : public TransScrollBarHook {
 public:
  void SetRange(int32_t a, int32_t b) override { minimum = a, maximum = b; }
  void SetPos(int32_t p) override { position = p; }
  void SetDrawTarget(uint16_t*, HDC, int32_t, int32_t) override {}
  void Paint() override {}
  int32_t minimum = -1, maximum = -1, position = -1;
};

class BarList : public TransList {
 public:
  using TransList::TransList;
  TransScrollBarHook* MakeScrollBar(int32_t, int32_t, int32_t, int32_t, int32_t page,
                                    int32_t) override {
    pages.push_back(page);
    return new FakeBar;
  }
  std::vector<int32_t> pages;
};

class Lists : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Owner::notes().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Owner::Proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = u"KitListOwner";
    RegisterClassW(&wc);
    owner_ = CreateWindowExW(0, u"KitListOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                             nullptr, nullptr, nullptr, nullptr);
    dc_ = CreateCompatibleDC(nullptr);
    section_ = UiCreateDibSection(dc_, 240, 320, 6, DIB_RGB_COLORS, nullptr, &pixels_);
    SelectObject(dc_, section_);
  }
  void TearDown() override {
    DeleteDC(dc_);
    DeleteObject(section_);
    DestroyWindow(owner_);
    UnregisterClassW(u"KitListOwner", nullptr);
    KitTest::TearDown();
  }
  uint16_t* px() { return static_cast<uint16_t*>(pixels_); }
  // Advances the virtual clock a millisecond at a time, running the timers.
  void RunFor(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      ce::virtual_clock_advance(1);
      Pump();
    }
  }
  HWND owner_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  void* pixels_ = nullptr;
};

TEST_F(Lists, ABarIsWantedOnlyWhenTheItemsDoNotFit) {
  Items twenty(20), more(21);
  BarList a(owner_, 0, 0, 240, 300, &twenty, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            px(), dc_, 240, 320);
  ASSERT_EQ(a.Create(), 1);
  EXPECT_EQ(a.GetMaxOffset(), 0);
  EXPECT_EQ(a.ScrollBar(), nullptr);
  EXPECT_TRUE(a.pages.empty());
  BarList b(owner_, 0, 0, 240, 300, &more, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            px(), dc_, 240, 320);
  ASSERT_EQ(b.Create(), 1);
  EXPECT_EQ(b.GetMaxOffset(), 15);
  ASSERT_NE(b.ScrollBar(), nullptr);
  EXPECT_EQ(static_cast<FakeBar*>(b.ScrollBar())->minimum, 0);
  EXPECT_EQ(static_cast<FakeBar*>(b.ScrollBar())->maximum, 15);
  EXPECT_EQ(b.pages, std::vector<int32_t>{300});
  // One item fewer again: the bar goes.
  more.count = 20;
  more.NotifyChanged();
  EXPECT_EQ(b.ScrollBar(), nullptr);
  // The kit's own list has no bar until the windowless scroll bar lands.
  Items many(100);
  TransList plain(owner_, 0, 0, 240, 300, &many, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, px(), dc_, 240, 320);
  ASSERT_EQ(plain.Create(), 1);
  EXPECT_EQ(plain.GetMaxOffset(), 1200);
  EXPECT_EQ(plain.ScrollBar(), nullptr);
}

TEST_F(Lists, KeysMoveTheSelectionAndTheTopOfTheListIsLeftToTheHost) {
  Items items(30);
  TransList l(owner_, 0, 0, 240, 150, &items, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              px(), dc_, 240, 320);
  ASSERT_EQ(l.Create(), 1);
  EXPECT_EQ(l.GetSelection(), 0);  // a list with items selects the first
  EXPECT_EQ(l.OnKeyDown(VK_UP), 0);
  EXPECT_EQ(l.OnKeyUp(VK_UP), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(l.OnKeyDown(VK_DOWN), 1);
  EXPECT_EQ(l.OnKeyUp(VK_DOWN), 1);
  EXPECT_EQ(l.GetSelection(), 12);
  EXPECT_EQ(l.GetOffset(), 13 * 15 - 150);  // scrolled so that 12 ends the view
  ASSERT_FALSE(Owner::notes().empty());
  EXPECT_EQ(Owner::notes().back().message, kTransMsgSelection);
  EXPECT_EQ(Owner::notes().back().w, 12u);
  EXPECT_EQ(Owner::notes().back().l, 11);
  Owner::notes().clear();
  EXPECT_EQ(l.OnKeyDown(VK_RIGHT), 1);
  EXPECT_EQ(l.OnKeyDown(VK_RETURN), 1);
  ASSERT_EQ(Owner::notes().size(), 2u);
  EXPECT_EQ(Owner::notes()[0].message, kTransMsgRight);
  EXPECT_EQ(Owner::notes()[1].message, kTransMsgClicked);
  // A disabled item is not clicked.
  Owner::notes().clear();
  items.disabled = 12;
  l.OnKeyDown(VK_RETURN);
  EXPECT_TRUE(Owner::notes().empty());
}

TEST_F(Lists, ATapClicksWhileADragOfMoreThan200MsFlicks) {
  ce::VirtualClockScope clock(1000);
  Items items(1000);
  TransList l(owner_, 0, 0, 240, 300, &items, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              px(), dc_, 240, 320);
  ASSERT_EQ(l.Create(), 1);
  // Down on item 5, up 150 ms later on it: selected (again, equal indexes
  // for the second time) and clicked.
  for (int round = 0; round < 2; ++round) {
    Owner::notes().clear();
    ASSERT_EQ(l.HandlePenDown(20, 5 * 15 + 7), 1);
    RunFor(150);
    ASSERT_EQ(l.HandlePenUp(20, 5 * 15 + 7), 1);
    ASSERT_EQ(Owner::notes().size(), 2u);
    EXPECT_EQ(Owner::notes()[0].message, kTransMsgSelection);
    EXPECT_EQ(Owner::notes()[0].w, 5u);
    EXPECT_EQ(Owner::notes()[0].l, round == 0 ? 0 : 5);
    EXPECT_EQ(Owner::notes()[1].message, kTransMsgClicked);
    EXPECT_EQ(Owner::notes()[1].w, 5u);
  }
  // Released at 250 ms it never clicks: inertia starts instead.
  Owner::notes().clear();
  ASSERT_EQ(l.HandlePenDown(20, 150), 1);
  RunFor(240);
  l.HandlePenMove(20, 30);  // 120 pixels up in the last tick
  RunFor(30);
  EXPECT_EQ(l.GetOffset(), 120);
  ASSERT_EQ(l.HandlePenUp(20, 30), 1);
  EXPECT_EQ(l.GetInertia(), 1);
  EXPECT_EQ(l.GetSpeed(), 120);
  std::vector<int32_t> steps;
  int32_t last = l.GetOffset();
  for (int ms = 0; ms < 3000 && l.GetInertia(); ++ms) {
    RunFor(1);
    if (l.GetOffset() != last) {
      steps.push_back(l.GetOffset() - last);
      last = l.GetOffset();
    }
  }
  std::vector<int32_t> expected = {120, 115, 110, 105, 100, 95, 75, 55, 47, 39};
  for (int32_t s = 36; s >= 15; s -= 3) expected.push_back(s);
  for (int32_t s = 12; s >= 1; --s) expected.push_back(s);
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(l.GetInertia(), 0);
  for (const auto& n : Owner::notes()) EXPECT_NE(n.message, kTransMsgClicked);
}

TEST_F(Lists, InertiaStopsAtTheEndOfTheList) {
  ce::VirtualClockScope clock(1000);
  Items items(40);  // 600 pixels in 300: 300 to scroll
  TransList l(owner_, 0, 0, 240, 300, &items, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              px(), dc_, 240, 320);
  ASSERT_EQ(l.Create(), 1);
  l.HandlePenDown(20, 200);
  RunFor(240);
  l.HandlePenMove(20, 80);
  RunFor(30);
  l.HandlePenUp(20, 80);
  RunFor(2000);
  EXPECT_EQ(l.GetOffset(), 300);
  EXPECT_EQ(l.GetInertia(), 0);
}

TEST_F(Lists, ACheckListTogglesWhenCheckableAndElseClicksAsAList) {
  Items items(5);
  UiBitmap check(0, 10, 10, 16), mask(0, 10, 10, 16);
  TransCheckList l(owner_, 0, 0, 240, 100, &items, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &check, &mask, px(), dc_, 240, 320);
  ASSERT_EQ(l.Create(), 1);
  EXPECT_EQ(l.GetIndent(), 13);
  EXPECT_EQ(l.OnKeyDown(VK_RETURN), 1);
  ASSERT_EQ(Owner::notes().size(), 1u);
  EXPECT_EQ(Owner::notes()[0].message, kTransMsgClicked);
  EXPECT_EQ(Owner::notes()[0].l, reinterpret_cast<LPARAM>(&l));
  Owner::notes().clear();
  l.SetCheckable(1);
  l.OnKeyDown(VK_RETURN);
  EXPECT_EQ(items.checked[0], 1);
  l.OnKeyDown(VK_RETURN);
  EXPECT_EQ(items.checked[0], 0);
  EXPECT_TRUE(Owner::notes().empty());
  TransCheckList bare(owner_, 0, 0, 240, 100, &items, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, px(), dc_, 240, 320);
  EXPECT_EQ(bare.GetIndent(), 30);
}

TEST_F(Lists, TheTextCacheAsksTheSourceOncePerVisibleItem) {
  Items items(100);
  TransList l(owner_, 0, 0, 240, 150, &items, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              px(), dc_, 240, 320);
  ASSERT_EQ(l.Create(), 1);
  l.SetTextCache(1);
  EXPECT_EQ(l.CacheEntries(), 11);
  l.Paint();
  const int32_t first = items.texts;
  EXPECT_EQ(first, 10);
  l.Paint();
  EXPECT_EQ(items.texts, first);
  // One item down: only the new one is fetched.
  l.OnScrollPos(15);
  l.Paint();
  EXPECT_EQ(items.texts, first + 1);
  items.NotifyItem(3);
  l.Paint();
  EXPECT_EQ(items.texts, first + 2);
}

TEST_F(Lists, AnItemCutByTheEdgeDrawsNothingOutsideTheList) {
  Items items(50);
  // The list covers rows 100..160 of the buffer; the rest stays as filled.
  RECT all{0, 0, 240, 320};
  UiFillRect(dc_, &all, RGB(255, 0, 255));
  TransList l(owner_, 0, 100, 240, 60, &items, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              px(), dc_, 240, 320);
  ASSERT_EQ(l.Create(), 1);
  l.CreateFont(12, 0, kUiFontFace, 1, 0, DT_VCENTER);
  l.OnScrollPos(7);  // items cut at both edges
  l.Paint();
  const uint16_t magenta = 0xF81F;
  for (int x = 0; x < 240; ++x) {
    EXPECT_EQ(px()[99 * 240 + x], magenta) << x;
    EXPECT_EQ(px()[160 * 240 + x], magenta) << x;
  }
  int dark = 0;
  for (int y = 100; y < 160; ++y)
    for (int x = 0; x < 240; ++x) dark += px()[y * 240 + x] == 0;
  EXPECT_GT(dark, 20);  // texts drawn
}

TEST_F(Lists, TextsLieOnTheirRowsGroundWhateverTheDcsBackMode) {
  Items items(20);
  TransList l(owner_, 0, 0, 240, 150, &items, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              px(), dc_, 240, 320);
  ASSERT_EQ(l.Create(), 1);
  l.CreateFont(12, 0, kUiFontFace, 1, 0, DT_VCENTER);
  l.SetFocusFlag(1);  // row 0 is selected: light grey
  SetBkMode(dc_, OPAQUE);
  SetBkColor(dc_, RGB(255, 0, 255));
  l.Paint();
  const uint16_t grey = 0xC618, white = 0xFFFF, magenta = 0xF81F;
  int onGrey = 0, dark = 0;
  for (int y = 0; y < l.GetItemHeight(); ++y)
    for (int x = 0; x < 240; ++x) {
      const uint16_t p = px()[y * 240 + x];
      EXPECT_NE(p, magenta) << x << "," << y;
      onGrey += p == grey;
      dark += p == 0;
    }
  EXPECT_GT(dark, 10);
  EXPECT_GT(onGrey, 200);
  // The plain rows keep their white ground around the text.
  for (int y = l.GetItemHeight(); y < 150; ++y)
    for (int x = 0; x < 240; ++x) EXPECT_NE(px()[y * 240 + x], magenta) << x << "," << y;
  EXPECT_EQ(px()[20 * 240 + 239], white);
  // The DC's own mode is left as it was.
  EXPECT_EQ(SetBkMode(dc_, OPAQUE), OPAQUE);
}

// Rows of any texts, given as they are.
class TextRows : public TransListSource {
 public:
  int32_t GetCount() override { return int32_t(rows.size()); }
  int32_t GetText(int32_t i, WCHAR* buffer, int32_t length) override {
    const std::u16string& t = rows[size_t(i)];
    const size_t n = std::min(t.size(), size_t(length - 1));
    std::copy_n(t.data(), n, buffer);
    buffer[n] = 0;
    return 1;
  }
  int32_t IsEnabled(int32_t) override { return 1; }
  std::vector<std::u16string> rows;
};

// A list keeps how wide its rows' texts are in its font; whatever it
// keeps, a row shows what a fresh list of the same rows and font shows: cut
// with "..." or whole, after the font grows or shrinks (made anew, so it
// may come back under the old handle) and after a row's text changes.
TEST_F(Lists, RowsFitAsAFreshListFitsThemAfterFontAndTextChanges) {
  TextRows texts;
  // Lengths from a few characters to far too many: some fit at 10
  // points and not at 20.
  texts.rows = {u"Short",
                u"Eleven char",
                u"Fourteen chars",
                u"Mid",
                u"Seventeen letters",
                u"Twenty characters ok",
                u"A title a little longer",
                u"A title that is much too long to fit on its row"};
  auto paint = [&](TransList& l) {
    RECT all{0, 0, 240, 320};
    UiFillRect(dc_, &all, RGB(255, 0, 255));
    l.Paint();
    return std::vector<uint16_t>(px(), px() + 240 * 150);
  };
  auto fresh = [&](int32_t points) {
    TransList l(owner_, 0, 0, 120, 150, &texts, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, px(), dc_, 240, 320);
    EXPECT_EQ(l.Create(), 1);
    l.CreateFont(points, 0, kUiFontFace, 0, 0, DT_VCENTER);
    return paint(l);
  };
  TransList kept(owner_, 0, 0, 120, 150, &texts, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, px(), dc_, 240, 320);
  ASSERT_EQ(kept.Create(), 1);
  struct Step {
    int32_t points;
    int32_t row;  // -1: no text changes
    const char16_t* text;
  };
  const Step steps[] = {{12, -1, nullptr},
                        {12, -1, nullptr},
                        {20, -1, nullptr},
                        {10, -1, nullptr},
                        {10, 0, u"Short now longer than the row is wide"},
                        {10, 7, u"Fits"},  // was cut
                        {20, 3, u"Mid row grown"},
                        {12, -1, nullptr},
                        {20, -1, nullptr}};
  int32_t points = 0;
  for (const Step& step : steps) {
    if (step.row >= 0) texts.rows[size_t(step.row)] = step.text;
    if (step.points != points) kept.CreateFont(step.points, 0, kUiFontFace, 0, 0, DT_VCENTER);
    points = step.points;
    const std::vector<uint16_t> want = fresh(points);
    EXPECT_TRUE(paint(kept) == want) << points << " points, row " << step.row;
  }
}

// What a row of a plain list shows, drawn with the DC's own calls: the
// white ground, then the whole text where the DC measures it to fit, else
// the text cut with "...". A list learns its characters' widths from the
// rows it measures and lays rows out itself; whatever it learnt, and in
// whatever order the rows came, its rows are these pixels.
TEST_F(Lists, RowsShowWhatTheDcsOwnCallsDrawForThem) {
  const int32_t points = 12;
  HFONT font = UiCreateFont(dc_, kUiFontFace, 1, points, 0);
  HGDIOBJ old = SelectObject(dc_, font);
  auto width = [&](const std::u16string& t) {
    SIZE s{};
    GetTextExtentExPointW(dc_, t.data(), int(t.size()), 0, nullptr, nullptr, &s);
    return int32_t(s.cx);
  };
  const std::u16string edge = u"Exactly as wide as its row";
  // The text's room is 5 in from each side: the edge row fits to the pixel,
  // then is a pixel too wide.
  const int32_t exact = width(edge) + 10;
  SelectObject(dc_, old);
  DeleteObject(font);
  TextRows texts;
  texts.rows = {u"Song title number 12",
                edge,
                u"Exactly as wide as its row!",  // one character over
                u"Ba ab ba",                     // characters learnt from other rows
                u"Caf\u00e9 \u00e0 la cr\u00e8me",
                u"\u0391\u03b8\u03ae\u03bd\u03b1 \u041c\u043e\u0441\u043a\u0432\u0430",
                u"Sun \U0001F31E day",  // a surrogate pair
                u"Fish & chips",
                u"Two\nlines",
                u"",
                u"A title far too long to be shown whole on a row of this list",
                u"\u4e1c\u4eac"};
  for (const int32_t listWidth : {exact, exact - 1}) {
    auto reference = [&](int32_t offset) {
      RECT all{0, 0, 240, 320};
      UiFillRect(dc_, &all, RGB(255, 0, 255));
      HFONT f = UiCreateFont(dc_, kUiFontFace, 1, points, 0);
      HGDIOBJ o = SelectObject(dc_, f);
      const int mode = SetBkMode(dc_, TRANSPARENT);
      SetTextColor(dc_, 0);
      const int32_t h = 15, height = 60;
      for (int32_t i = offset / h; i < int32_t(texts.rows.size()) && i * h - offset < height; ++i) {
        RECT row{0, i * h - offset, listWidth, i * h - offset + h};
        RECT fill{row.left, std::max<LONG>(row.top, 0), row.right,
                  std::min<LONG>(row.bottom, height)};
        UiFill565(px(), 240, 320, &fill, RGB(255, 255, 255));
        if (texts.rows[size_t(i)].empty()) continue;
        WCHAR line[300] = {};
        std::copy(texts.rows[size_t(i)].begin(), texts.rows[size_t(i)].end(), line);
        RECT r{row.left + 5, row.top, row.right - 5, row.bottom};
        UiEllipsizeText(line, r.right - r.left, dc_);
        if (row.top >= 0 && row.bottom <= height)
          DrawTextW(dc_, line, -1, &r, DT_VCENTER | DT_NOPREFIX | DT_SINGLELINE);
        else
          EXPECT_TRUE(false) << "rows are whole at these offsets";
      }
      SetBkMode(dc_, mode);
      SelectObject(dc_, o);
      DeleteObject(f);
      return std::vector<uint16_t>(px(), px() + 240 * 150);
    };
    TransList l(nullptr, 0, 0, listWidth, 60, &texts, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, px(), dc_, 240, 320);
    ASSERT_EQ(l.Create(), 1);
    l.CreateFont(points, 0, kUiFontFace, 1, 0, DT_VCENTER);
    // Down and back up: the second time every row's characters are known.
    ASSERT_EQ(l.GetMaxOffset(), 120);
    for (int32_t offset : {0, 45, 90, 120, 0, 45, 120}) {
      const std::vector<uint16_t> want = reference(offset);
      RECT all{0, 0, 240, 320};
      UiFillRect(dc_, &all, RGB(255, 0, 255));
      l.OnScrollPos(offset);
      const std::vector<uint16_t> got(px(), px() + 240 * 150);
      int32_t wrong = 0, firstWrong = -1;
      for (size_t k = 0; k < got.size(); ++k)
        if (got[k] != want[k] && wrong++ == 0) firstWrong = int32_t(k);
      EXPECT_EQ(wrong, 0) << "width " << listWidth << ", offset " << offset << ", first at row "
                          << (firstWrong < 0 ? -1 : firstWrong / 240 / 15);
    }
  }
}

// A scroll step paints the rows at their new places; what it leaves is what
// a list made afresh paints at the same offset, also with rows cut by both
// edges and after rows changed their texts.
TEST_F(Lists, AScrolledListShowsWhatAFreshListShowsAtItsOffset) {
  TextRows texts;
  for (int32_t i = 0; i < 60; ++i)
    texts.rows.push_back(
        i % 7 == 3 ? std::u16string(u"A row whose text is far too long for the list")
                   : u"Row " + std::u16string(size_t(i % 5 + 1), u"abc\u00e9\u03b1"[i % 5]) + u" " +
                         std::u16string(1, char16_t(u'0' + i % 10)));
  auto shown = [&](TransList& l, int32_t offset) {
    RECT all{0, 0, 240, 320};
    UiFillRect(dc_, &all, RGB(255, 0, 255));
    l.OnScrollPos(offset);
    return std::vector<uint16_t>(px(), px() + 240 * 200);
  };
  auto fresh = [&](int32_t offset) {
    TransList f(nullptr, 0, 20, 200, 160, &texts, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, px(), dc_, 240, 320);
    EXPECT_EQ(f.Create(), 1);
    f.CreateFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER);
    return shown(f, offset);
  };
  TransList kept(nullptr, 0, 20, 200, 160, &texts, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, px(), dc_, 240, 320);
  ASSERT_EQ(kept.Create(), 1);
  kept.CreateFont(15, 0, kUiFontFace, 1, 0, DT_VCENTER);
  const int32_t end = kept.GetMaxOffset();
  for (int32_t offset : {0, 150, 157, 300, 7, end, end - 8, 0}) {
    if (offset == 7) {
      texts.rows[0] = u"First row, now much longer than the list is wide";
      texts.rows[1] = u"\u00c5ngstr\u00f6m";
      texts.NotifyItem(0);
    }
    const std::vector<uint16_t> want = fresh(offset);
    EXPECT_TRUE(shown(kept, offset) == want) << "offset " << offset;
  }
}

// The text journal the journeys read keeps a list's rows as the DC's own
// calls put them there: each whole line's box and the row it is clipped to,
// whole rows and rows cut with "..." alike.
TEST_F(Lists, RowsShowInTheTextJournalAsDrawTextPutsThem) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kit_list_journal_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ce::set_text_journal_folder(folder.string());
  ce::text_journal_bind(dc_, owner_);
  TextRows texts;
  texts.rows = {u"Song title number 12",
                u"A title far too long to be shown whole on a row of this list",
                u"Caf\u00e9 au lait", u"Song title number 21"};
  std::string listed;
  {
    TransList l(nullptr, 0, 0, 230, 60, &texts, nullptr, nullptr, nullptr, nullptr, nullptr,
                nullptr, px(), dc_, 240, 320);
    ASSERT_EQ(l.Create(), 1);
    l.CreateFont(10, 0, kUiFontFace, 1, 0, DT_VCENTER);
    l.Paint();
    l.Paint();  // the rows' characters known by now
    listed = ce::text_journal_text();
  }
  ce::text_journal_forget(owner_);
  HFONT font = UiCreateFont(dc_, kUiFontFace, 1, 10, 0);
  HGDIOBJ old = SelectObject(dc_, font);
  const int mode = SetBkMode(dc_, TRANSPARENT);
  for (int32_t i = 0; i < 4; ++i) {
    WCHAR line[80] = {};
    std::copy(texts.rows[size_t(i)].begin(), texts.rows[size_t(i)].end(), line);
    RECT r{5, i * 15, 225, i * 15 + 15};
    UiEllipsizeText(line, r.right - r.left, dc_);
    DrawTextW(dc_, line, -1, &r, DT_VCENTER | DT_NOPREFIX | DT_SINGLELINE);
  }
  SetBkMode(dc_, mode);
  SelectObject(dc_, old);
  DeleteObject(font);
  const std::string drawn = ce::text_journal_text();
  EXPECT_EQ(listed, drawn);
  EXPECT_NE(listed.find("Song title number 21"), std::string::npos) << listed;
  EXPECT_NE(listed.find("..."), std::string::npos) << listed;
  ce::text_journal_bind(dc_, nullptr);
  ce::set_text_journal_folder("");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

class HostList : public Lists {};

TEST_F(HostList, TheHostRelaysTheListsNoticesAndNavigatesWhenTheListCannot) {
  Items items(3);
  SimpleCheckList c(&items, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, 8 | 4);
  ASSERT_EQ(c.Create(owner_, nullptr, 0, 0, 240, 200), 1);
  ASSERT_NE(c.List(), nullptr);
  c.SetFont(12, 0, kUiFontFace, 0, 0, DT_VCENTER);
  Owner::notes().clear();
  SendMessageW(c.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(c.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(c.GetHandle(), WM_KEYDOWN, VK_DOWN, 0);  // the last one: the list cannot
  SendMessageW(c.GetHandle(), WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(c.GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
  std::vector<UINT> seen;
  for (const auto& n : Owner::notes()) seen.push_back(n.message);
  EXPECT_EQ(seen, (std::vector<UINT>{kTransMsgSelection, kTransMsgSelection, kUiMsgNavigate,
                                     kTransMsgClicked, kTransMsgRight}));
  EXPECT_EQ(Owner::notes()[2].w, 8u);
  EXPECT_EQ(Owner::notes().back().l, reinterpret_cast<LPARAM>(&c));
  // A pen tap on the first row through the window.
  Owner::notes().clear();
  Pump();
  ce::input_pen(ce::Pen::kDown, 50, 7);
  Pump();
  ce::input_pen(ce::Pen::kUp, 50, 7);
  Pump();
  ASSERT_EQ(Owner::notes().size(), 2u);
  EXPECT_EQ(Owner::notes()[0].w, 0u);
  EXPECT_EQ(Owner::notes()[1].message, kTransMsgClicked);
  InvalidateRect(owner_, nullptr, TRUE);
  UpdateWindow(owner_);
  InvalidateRect(c.GetHandle(), nullptr, FALSE);
  UpdateWindow(c.GetHandle());
  Pump();
  kittest::Snapshot("checklist");
}

}  // namespace
