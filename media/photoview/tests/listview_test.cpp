// The list-or-thumbnail view: modes, rows with one or two text lines, the
// text cache moving with the thumbnail cache, and Right opening the item.
#include <gtest/gtest.h>

#include "photoview/listthumbview.h"
#include "support/gridfixture.h"

namespace {

using pvtest::NoteMessages;
using pvtest::Notes;

// The texts take turns by index modulo 3: a name with a date, a name ending in a line feed, a name
// alone. The count of reads shows whether the view asked the model again or used its cache.
struct Named : CThumbListModel {
  explicit Named(int32_t n) : n(n) {}
  int32_t GetCount() override { return n; }
  void GetItemText(int32_t i, WCHAR* b, int32_t size) override {
    std::u16string t = u"Photo " + std::u16string(1, char16_t(u'A' + i % 26));
    if (i % 3 == 0) t += u"\n2008/06/07 10:11";
    if (i % 3 == 1) t += u"\n";
    // One place is kept for the closing zero, so size must be at least 1; a longer text is cut.
    const size_t k = std::min(t.size(), size_t(size - 1));
    std::copy_n(t.data(), k, b);
    b[k] = 0;
    ++reads;
  }
  int32_t n, reads = 0;
};

class ListView : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::virtual_clock_enable(1000);
    owner_ = std::make_unique<pvtest::OwnerWindow>();
  }
  // The view goes before the window it was created in, and leftover messages are pumped out while
  // the virtual clock is still on.
  void TearDown() override {
    view_.reset();
    owner_.reset();
    pvtest::PumpAll();
    ce::virtual_clock_disable();
  }
  ListThumbnailView* Make(int32_t mode) {
    view_ = std::make_unique<ListThumbnailView>(
        &model_, mode, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF);
    EXPECT_EQ(view_->Create(owner_->window, nullptr, 0, 0, 240, 320), 1);
    view_->SetFonts(12, 9, 0xFFFFFF, kUiFontFace, 1, 0, DT_VCENTER);
    view_->SetFocus();
    // Notes from creation and focus are dropped, so a test sees only those it causes itself.
    Notes().clear();
    return view_.get();
  }
  Named model_{30};
  std::unique_ptr<pvtest::OwnerWindow> owner_;
  std::unique_ptr<ListThumbnailView> view_;
};

TEST_F(ListView, RowsOfListModeAndTheirTexts) {
  ListThumbnailView* v = Make(0);
  EXPECT_EQ(v->GetColumnCount(), 1);
  RECT r{};
  ASSERT_EQ(v->GetItemRect(&r, 2), 1);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, 2 * 51);
  EXPECT_EQ(r.right, 5 + 215);
  RECT box{};
  v->GetImageRect(&box, &r);
  EXPECT_EQ(box.left, 11);
  EXPECT_EQ(box.right - box.left, 70);
  EXPECT_EQ(box.bottom - box.top, 46);
  // Six whole rows of 51 fit into 320, and two more slots make 8 for the single column.
  EXPECT_EQ(v->CacheSlots(), (320 / 51 + 2) * 1);

  // Name and date: upper and lower halves; a text ending in a line feed:
  // one line over the whole height.
  v->GetItemViewRect(&r, 0);
  // DrawItem leaves the text rectangles it used in the view, where they can be checked. A row from
  // 0 to 51 is split at 25.
  v->DrawItem(0, &r);
  EXPECT_EQ(v->lastFirstLine.top, r.top);
  EXPECT_EQ(v->lastFirstLine.bottom, (r.top + r.bottom) / 2);
  EXPECT_EQ(v->lastSecondLine.top, (r.top + r.bottom) / 2);
  EXPECT_EQ(std::u16string(v->GetItemText(0)), u"Photo A\n2008/06/07 10:11");
  v->GetItemViewRect(&r, 1);
  v->DrawItem(1, &r);
  EXPECT_EQ(v->lastFirstLine.top, r.top);
  EXPECT_EQ(v->lastFirstLine.bottom, r.bottom);
  EXPECT_EQ(v->lastSecondLine.bottom, 0);
  EXPECT_EQ(v->GetItemText(29), nullptr);  // outside the window
}

TEST_F(ListView, ScrollingKeepsTheTextsOfRowsThatStay) {
  ListThumbnailView* v = Make(0);
  v->Redraw();
  const WCHAR* third = v->CachedText(2);
  ASSERT_NE(third, nullptr);
  const int32_t reads = model_.reads;
  // Row 7 ends at 8 * 51 = 408, which is 88 below the view's 320. Scrolling by 88 passes one whole
  // row, so the eight slots go from rows 0 to 7 to rows 1 to 8, and only row 8 is new.
  v->SetSelection(7);  // the row that needs a scroll of more than one row height
  ASSERT_EQ(v->CacheFirst(), 1);
  EXPECT_EQ(v->CachedText(1), third) << "the same buffer, moved one place up";
  v->Redraw();
  EXPECT_EQ(model_.reads, reads + 1) << "only the new row's text is read";
}

TEST_F(ListView, RightOpensInListModeAndModesSwitch) {
  ListThumbnailView* v = Make(0);
  v->SetSelection(3);
  SendMessageW(v->GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_EQ(NoteMessages(), std::vector<UINT>{kPvMsgOpenSelected});
  EXPECT_EQ(Notes()[0].l, reinterpret_cast<LPARAM>(v));
  // An unknown mode is refused and the old one stays in force.
  EXPECT_EQ(v->SetMode(0, 0, 240, 320, 2), 0);
  EXPECT_EQ(v->Mode(), 0);
  ASSERT_EQ(v->SetMode(0, 0, 240, 320, 1), 1);
  EXPECT_EQ(v->GetColumnCount(), 2);
  EXPECT_EQ(v->GetItemHeight(), 77);
  // 320 / 77 gives 4 rows; with two more, times 2 columns, that makes 12.
  EXPECT_EQ(v->CacheSlots(), 12);
  Notes().clear();
  // Item 2 is the left cell of the second row, so in this mode Right moves to item 3 beside it and
  // reports a selection instead of opening.
  v->SetSelection(2);
  SendMessageW(v->GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(v->GetSelection(), 3);
  EXPECT_EQ(NoteMessages(), std::vector<UINT>{kPvMsgThumbSelected});
  pvtest::PaintScreen(owner_->window);
}

TEST_F(ListView, RightWithoutItemsDoesNothing) {
  // Declared before the view, so it outlives the view that reads it.
  Named none(0);
  ListThumbnailView v(&none, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF);
  ASSERT_EQ(v.Create(owner_->window, nullptr, 0, 0, 240, 320), 1);
  Notes().clear();
  SendMessageW(v.GetHandle(), WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_TRUE(Notes().empty());
}

}  // namespace
