// The two-line media list drawn into a buffer of its own: the split at the
// first line break, the shared colour of the selected row's test, text kept
// inside its area, and a row scrolled half out of the list drawn only
// inside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "twoline.h"

namespace {

constexpr int32_t kW = 240, kH = 140;
constexpr int32_t kTop = 20, kRows = 2, kRowH = 40;
constexpr uint16_t kOutside = 0x001F;  // the buffer outside the list
constexpr uint16_t kRowPicture = 0xFC00;

struct Source : TransListSource {
  std::vector<std::u16string> texts;
  int32_t enabled = 1;
  int32_t GetCount() override { return int32_t(texts.size()); }
  int32_t GetText(int32_t i, WCHAR* buffer, int32_t length) override {
    if (i < 0 || size_t(i) >= texts.size() || length <= 0) return 0;
    const size_t n = std::min(texts[size_t(i)].size(), size_t(length - 1));
    std::copy_n(texts[size_t(i)].begin(), n, buffer);
    buffer[n] = 0;
    return int32_t(n);
  }
  int32_t IsEnabled(int32_t) override { return enabled; }
};

UiBitmap* Solid(int32_t w, int32_t h, uint16_t colour) {
  auto* b = new UiBitmap(0, w, h, 16);
  auto* p = reinterpret_cast<uint16_t*>(b->pixels);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[size_t(y) * size_t(b->RowBytes() / 2) + size_t(x)] = colour;
  return b;
}

class TwoLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    section_ = UiCreateDibSection(dc_, kW, kH, 0x15000454, 0, nullptr, &bits);
    ASSERT_NE(section_, nullptr);
    old_ = SelectObject(dc_, section_);
    pixels_ = static_cast<uint16_t*>(bits);
    row_ = Solid(kW, kRowH, 0xFFFF);
    rowMask_ = Solid(kW, kRowH, 0xFFFF);
    picture_ = Solid(30, 30, kRowPicture);
    pictureMask_ = Solid(30, 30, 0xFFFF);
  }
  void TearDown() override {
    list_.reset();
    SelectObject(dc_, old_);
    DeleteObject(section_);
    DeleteDC(dc_);
    for (UiBitmap* b : {row_, rowMask_, picture_, pictureMask_}) delete b;
  }
  void Make() {
    list_ = std::make_unique<TwoLineMediaList>(nullptr, 0, kTop, kW, kRows * kRowH, &source_, row_,
                                               rowMask_, row_, rowMask_, nullptr, nullptr, pixels_,
                                               dc_, kW, kH, picture_, pictureMask_);
    ASSERT_EQ(list_->Create(), 1);
    list_->CreateFont(15, 0, kUiFontFace, 1, 0, DT_LEFT | DT_VCENTER);
  }
  void Paint() {
    std::fill(pixels_, pixels_ + size_t(kW) * kH, kOutside);
    ASSERT_EQ(list_->Paint(), 1);
  }
  uint16_t At(int32_t x, int32_t y) const { return pixels_[size_t(y) * kW + size_t(x)]; }
  // Pixels of the row picture's (orange: much red, no blue) in a box.
  int32_t Picture(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const uint16_t p = At(x, y);
        n += (p >> 11) > 24 && (p & 0x1F) < 4;
      }
    return n;
  }
  // Pixels of the text's colour in a box.
  int32_t Count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour) const {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) n += At(x, y) == colour;
    return n;
  }

  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint16_t* pixels_ = nullptr;
  UiBitmap *row_ = nullptr, *rowMask_ = nullptr, *picture_ = nullptr, *pictureMask_ = nullptr;
  Source source_;
  std::unique_ptr<TwoLineMediaList> list_;
};

TEST_F(TwoLine, LinesSplitAtTheFirstBreak) {
  struct Case {
    const char* legend;
    std::u16string text;
    bool upper, lower;
  };
  const Case cases[] = {
      {"name and date", u"Rec_0001\n2026-01-05 09:30", true, true},
      {"no line break: all on the first line", u"Rec_0001", true, false},
      {"a break first: an empty first line", u"\n2026-01-05", false, true},
      {"only the first break splits", u"Rec\nline two\nline three", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    source_.texts = {c.text};
    Make();
    Paint();
    const int32_t left = 30 + 10, middle = kTop + kRowH / 2;
    EXPECT_EQ(Count(left, kTop, kW, middle, 0) > 0, c.upper);
    EXPECT_EQ(Count(left, middle, kW, kTop + kRowH, 0) > 0, c.lower);
    // Nothing of the text left of its area: the picture's column and gap.
    EXPECT_EQ(Count(0, kTop, 5, kTop + kRowH, 0), 0);
    EXPECT_GT(Picture(5, kTop, 35, kTop + kRowH), 0);
  }
}

TEST_F(TwoLine, EveryRowTakesTheColourOfTheSelectedRowsTest) {
  const uint16_t grey = uint16_t(((200 >> 3) << 11) | ((200 >> 2) << 5) | (200 >> 3));
  source_.texts = {u"Rec_0001\nMonday", u"Rec_0002\nTuesday"};
  for (int32_t enabled : {1, 0}) {
    SCOPED_TRACE(enabled);
    source_.enabled = enabled;
    Make();
    Paint();
    const int32_t black = Count(40, kTop, kW, kTop + kRows * kRowH, 0);
    const int32_t greys = Count(40, kTop, kW, kTop + kRows * kRowH, grey);
    EXPECT_EQ(black > 0, enabled == 1);
    EXPECT_EQ(greys > 0, enabled == 0);
  }
}

TEST_F(TwoLine, TextStaysInsideItsAreaAndARowCutByTheTopOnlyInsideTheList) {
  source_.texts = {
      u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW\nWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
      u"Rec_0002\nTuesday", u"Rec_0003\nWednesday"};
  Make();
  Paint();
  // A text wider than its area is cut: the last 5 pixels of the row keep
  // the row's own picture.
  EXPECT_EQ(Count(kW - 5, kTop, kW, kTop + kRowH, 0), 0);
  EXPECT_GT(Count(kW - 60, kTop, kW - 5, kTop + kRowH / 2, 0), 0);
  // Half the first row scrolled out at the top.
  list_->OnScrollPos(kRowH / 2);
  Paint();
  EXPECT_EQ(Count(0, 0, kW, kTop, kOutside), kW * kTop) << "nothing above the list";
  EXPECT_EQ(Count(0, kTop + kRows * kRowH, kW, kH, kOutside), kW * (kH - kTop - kRows * kRowH))
      << "nothing below it";
  // The row's lower half shows: its picture's lower part and its date.
  EXPECT_GT(Picture(5, kTop, 35, kTop + 15), 0);
  EXPECT_GT(Count(40, kTop, kW, kTop + kRowH / 2, 0), 0);
}

}  // namespace
