// Play time texts and the property panel: rows that fit, the name column,
// scrolling with and without the scroll bar, keys passed to the parent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/utf.h"
#include "photoview/playtime.h"
#include "photoview/propertypanel.h"
#include "support/gridfixture.h"

namespace {

// The time is cut down to whole seconds, so 999 ms still reads 00:00, and the hour field appears
// only from 3600000 ms on, without a leading zero. INT32_MAX shows that hours have no upper limit:
// 2147483 s is 596 h (2145600 s) plus 1883 s, which is 31:23.
TEST(FormatPlayTime, HoursMinutesAndSeconds) {
  struct Row {
    int32_t ms;
    const char16_t* text;
  } rows[] = {
      {0, u"00:00"},           {999, u"00:00"},           {1000, u"00:01"},
      {65000, u"01:05"},       {600000, u"10:00"},        {3599999, u"59:59"},
      {3600000, u"1:00:00"},   {3725000, u"1:02:05"},     {3600000 + 11 * 60000 + 9000, u"1:11:09"},
      {36000000, u"10:00:00"}, {INT32_MAX, u"596:31:23"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ms);
    WCHAR buffer[16] = {};
    ASSERT_EQ(FormatPlayTime(r.ms, buffer), 1);
    EXPECT_EQ(std::u16string(buffer), r.text);
  }
  // A refused call returns 0 and leaves the buffer as it was; the mark x would show a write.
  WCHAR kept[16] = u"x";
  EXPECT_EQ(FormatPlayTime(-1, kept), 0);
  EXPECT_EQ(std::u16string(kept), u"x");
  EXPECT_EQ(FormatPlayTime(1000, nullptr), 0);
}

// A parent that keeps the key messages its children pass on.
std::vector<WPARAM>& ParentKeys() {
  // The list outlives a single test, so SetUp empties it; otherwise the keys of an earlier test
  // would count in the next.
  static std::vector<WPARAM> keys;
  return keys;
}
LRESULT ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // The key is recorded and still goes on to the default handling.
  if (m == WM_KEYDOWN) ParentKeys().push_back(wp);
  return DefWindowProcW(w, m, wp, lp);
}

class Panel : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(5000);
    ParentKeys().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = u"PanelParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"PanelParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                              nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The window goes before its class, since a class with a living window cannot be unregistered.
    // Panels are locals of the test bodies and are gone by now.
    DestroyWindow(parent_);
    UnregisterClassW(u"PanelParent", nullptr);
    pvtest::PumpAll();
    ce::virtual_clock_disable();
  }
  // A panel of the given client height with the info screen's font.
  std::unique_ptr<PropertyPanel> Make(int32_t height, UiBitmap* image = nullptr,
                                      const WCHAR* title = nullptr) {
    // The parent is a popup at 0,0, so the panel's left edge 10 and width 220 are also screen
    // coordinates, which the scroll bar check relies on.
    auto p = std::make_unique<PropertyPanel>(image, nullptr, nullptr, title);
    EXPECT_TRUE(p->Create(parent_, nullptr, 10, 40, 220, height));
    p->SetFont(12, 0x000000, kUiFontFace, 0, 0, DT_VCENTER);
    return p;
  }
  int32_t RowHeight() {
    // Measured rather than fixed, because the height depends on the font. The probe's area of 91
    // must hold a whole row, or the row would be cut to the area.
    auto probe = Make(100);
    return probe->Row(0).bottom - probe->Row(0).top;
  }
  static std::vector<std::u16string> Names(int n) {
    std::vector<std::u16string> out;
    for (int i = 0; i < n; ++i) out.push_back(u"Name" + ce::from_utf8(std::to_string(i)));
    return out;
  }
  static void Fill(PropertyPanel& p, const std::vector<std::u16string>& names) {
    // Both pointer arrays end with this function, and names is often a temporary that ends with
    // the caller's statement.
    std::vector<const WCHAR*> n, v;
    for (const auto& s : names) n.push_back(s.c_str()), v.push_back(u"value");
    p.SetItems(n.data(), v.data(), int32_t(n.size()));
  }
  static void Key(PropertyPanel& p, UINT vk) {
    SendMessageW(p.GetHandle(), WM_KEYDOWN, vk, 0);
    // Drains posted messages too, so a check right after the key sees its full effect.
    pvtest::PumpAll();
  }
  HWND parent_ = nullptr;
};

TEST_F(Panel, RowsFitTheClientHeightWithTheirGaps) {
  const int32_t h = RowHeight();
  ASSERT_GT(h, 0);
  // Area = client height - 9; rows of h with 3 between.
  struct Row {
    int32_t client;
    // With h = 14 the first client height is 108 and its area 99, exactly 6 * 14 + 5 * 3. One
    // pixel less leaves five rows, as no row is shown in part.
    int32_t rows;
  } rows[] = {{6 * (h + 3) - 3 + 9, 6}, {6 * (h + 3) - 4 + 9, 5}, {h + 9, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.client);
    auto p = Make(r.client);
    EXPECT_EQ(p->RowCount(), r.rows);
    EXPECT_EQ(p->Row(0).top, 6);
    if (r.rows > 1) {
      EXPECT_EQ(p->Row(1).top, 6 + h + 3);
    }
    EXPECT_EQ(p->Row(0).right - p->Row(0).left, 220 - 15);
  }
  // Too low for one row: one row over the whole area.
  auto low = Make(h / 2 + 9);
  ASSERT_EQ(low->RowCount(), 1);
  // The single row shrinks to the area instead of vanishing.
  EXPECT_EQ(low->Row(0).bottom - low->Row(0).top, h / 2);

  // A background picture bounds the rows; a title pushes them down.
  auto picture = pvtest::Solid(200, 3 * (h + 3) - 3 + 9, 0xE0, 0xE0, 0xE0);
  auto pictured = Make(300, picture.get());
  EXPECT_EQ(pictured->RowCount(), 3);
  // With a picture the width comes from the picture less 6, not from the panel less 15.
  EXPECT_EQ(pictured->Row(0).right - pictured->Row(0).left, 200 - 6);
  auto titled = Make(300, nullptr, u"Details");
  titled->SetTitleFont(12, 0x000000, kUiFontFace, 1, 0, DT_VCENTER);
  EXPECT_GT(titled->TitleRect().bottom, titled->TitleRect().top);
  // Rows start 3 below the title's bottom edge.
  EXPECT_EQ(titled->Row(0).top, titled->TitleRect().bottom - 3 + 6);
}

TEST_F(Panel, FivePairsInSixRowsPassTheArrowKeysOn) {
  const int32_t h = RowHeight();
  auto p = Make(6 * (h + 3) - 3 + 9);
  Fill(*p, Names(5));
  EXPECT_EQ(p->ScrollBar(), nullptr);
  for (UINT vk : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}) Key(*p, vk);
  // With no bar there is nothing to scroll, so each arrow reaches the parent, in order.
  EXPECT_EQ(ParentKeys(), (std::vector<WPARAM>{VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT}));
  EXPECT_EQ(p->FirstRow(), 0);
}

TEST_F(Panel, MorePairsThanRowsScrollWithTheBar) {
  const int32_t h = RowHeight();
  auto p = Make(6 * (h + 3) - 3 + 9);
  Fill(*p, Names(5));
  ASSERT_EQ(p->ScrollBar(), nullptr);
  const std::vector<std::u16string> more = Names(3);
  const WCHAR* moreNames[3] = {more[0].c_str(), more[1].c_str(), more[2].c_str()};
  // The value array as a whole may be null; the pairs still count.
  p->AddRows(moreNames, nullptr, 3);  // appended: 8 pairs, the bar comes
  ASSERT_EQ(p->Count(), 8);
  ASSERT_NE(p->ScrollBar(), nullptr);
  RECT bar{};
  GetWindowRect(p->ScrollBar()->GetHandle(), &bar);
  EXPECT_EQ(bar.right - bar.left, 12);
  EXPECT_EQ(bar.left, 10 + 220 - 12);

  Key(*p, VK_UP);  // at the top: nothing, and nothing to the parent
  EXPECT_EQ(p->FirstRow(), 0);
  for (int i = 0; i < 4; ++i) Key(*p, VK_DOWN);
  // 8 pairs less 6 rows gives 2 as the highest first row, so the last two of the four presses
  // change nothing.
  EXPECT_EQ(p->FirstRow(), 2) << "the last pair stops in the last row";
  EXPECT_EQ(p->ScrollBar()->Position(), 2);
  Key(*p, VK_UP);
  EXPECT_EQ(p->FirstRow(), 1);
  EXPECT_EQ(p->ScrollBar()->Position(), 1);
  EXPECT_TRUE(ParentKeys().empty());
}

// The two scroll images are the bar's track and its thumb slice: the thumb
// takes the slice's width (a bar without it draws a 4-pixel fill).
TEST_F(Panel, TheScrollBarDrawsItsThumbFromTheSecondImage) {
  const int32_t h = RowHeight();
  // Declared before the panel, so they are destroyed after it; the panel is given only their
  // addresses.
  UiBitmap track(0, 12, 60, 16), thumb(0, 8, 1, 16);
  auto p = Make(6 * (h + 3) - 3 + 9);
  // Set before the fill, because the eighth pair is what brings the bar.
  p->SetScrollBarImages(&track, &thumb);
  Fill(*p, Names(8));
  ASSERT_NE(p->ScrollBar(), nullptr);
  const RECT r = p->ScrollBar()->Thumb();
  EXPECT_EQ(r.right - r.left, 8);
  EXPECT_EQ(p->ScrollBar()->Track().right, 12);
}

TEST_F(Panel, NameColumnFollowsTheMostCharactersAndNullsAreHandled) {
  auto p = Make(200);
  const WCHAR* names[] = {u"WWWW", nullptr, u"iiiiii", u"Size"};
  const WCHAR* values[] = {u"wide", u"skipped", nullptr, u"12 KB"};
  p->SetItems(names, values, 4);
  ASSERT_EQ(p->Count(), 3) << "a null name skips its pair";
  // The index counts kept pairs: iiiiii is third in the input but second in the panel. Its null
  // value does not drop it.
  EXPECT_EQ(p->LongestName(), 1);
  p->Redraw();
  HDC dc = p->MemoryDC();
  SIZE wide{}, narrow{};
  GetTextExtentPoint32W(dc, u"WWWW", 4, &wide);
  GetTextExtentPoint32W(dc, u"iiiiii", 6, &narrow);
  // Were both widths equal, the next check could not tell the longest name by characters from the
  // widest by pixels.
  ASSERT_NE(wide.cx, narrow.cx) << "needs a proportional font";
  EXPECT_EQ(p->NameWidth(), narrow.cx);
  pvtest::PaintScreen(parent_);
  pvtest::Snapshot("property-panel");
}

}  // namespace
