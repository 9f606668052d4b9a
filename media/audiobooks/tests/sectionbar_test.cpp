// The section bar: one mark per section start after the first, placed
// against the bar's range; none for a single section, a range of one
// value or the volume range; the section count never runs past the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audiobooks/sectionbar.h"

namespace {

TEST(SectionMarks, PlacedAgainstTheRangeAndOnlyWhereTheyCanBe) {
  uint32_t starts[128] = {};
  for (int i = 0; i < 128; ++i) starts[i] = uint32_t(i) * 1000;
  EXPECT_EQ(SectionMarkXs(14, 210, 0, 12000, starts, 12).size(), 11u);
  EXPECT_TRUE(SectionMarkXs(14, 210, 0, 12000, starts, 1).empty());
  EXPECT_TRUE(SectionMarkXs(14, 210, 0, 12000, starts, 0).empty());
  // A book of duration 1: the range 0 to 0.
  EXPECT_TRUE(SectionMarkXs(14, 210, 0, 0, starts, 12).empty());
  // A count beyond the table stops at 128 entries.
  EXPECT_EQ(SectionMarkXs(14, 210, 0, 128000, starts, 100000).size(), 127u);
  EXPECT_TRUE(SectionMarkXs(14, 210, 0, 128000, starts, -5).empty());
  const std::vector<int32_t> xs = SectionMarkXs(14, 210, 0, 12000, starts, 12);
  EXPECT_EQ(xs.front(), 14 + 210 * 1000 / 12000);
  EXPECT_EQ(xs.back(), 14 + 210 * 11000 / 12000);
}

// The bar on a buffer of its own, painted without pictures.
class Bar : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    UiBitmapInfo info{};
    bitmap_ = UiCreateDibSection(dc_, kWidth, kHeight, 5, 0, &info, &bits_);
    ASSERT_NE(bitmap_, nullptr);
    old_ = SelectObject(dc_, bitmap_);
    pixels_ = static_cast<uint16_t*>(bits_);
    bar_ = std::make_unique<SectionProgressBar>(nullptr, 14, 4, 212, 6, pixels_, dc_, kWidth,
                                                kHeight, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    bar_.reset();
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  uint16_t At(int x, int y) const { return pixels_[y * kWidth + x]; }
  static constexpr int kWidth = 240, kHeight = 14;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
  uint16_t* pixels_ = nullptr;
  std::unique_ptr<SectionProgressBar> bar_;
};

TEST_F(Bar, DrawsElevenWhiteMarksForTwelveSectionsAndNoneInVolumeRange) {
  uint32_t starts[12];
  for (int i = 0; i < 12; ++i) starts[i] = uint32_t(i) * 200000;
  bar_->SetSectionCount(12);
  bar_->SetSectionStarts(starts);
  bar_->SetRange(0, 2400000);
  bar_->SetPos(1200000);
  ASSERT_EQ(bar_->Paint(), 1);
  ASSERT_EQ(bar_->LastMarks().size(), 11u);
  const int32_t x = bar_->LastMarks()[0];
  EXPECT_EQ(At(x, 6), 0xFFFF);
  EXPECT_EQ(At(x - 1, 6), 0xFFFF);
  // Half filled in green; the far half black inside the frame.
  EXPECT_EQ(At(20, 6), 0x07E0);
  EXPECT_EQ(At(200, 6), 0x0000);
  bar_->SetRange(0, 100);
  bar_->SetPos(50);
  ASSERT_EQ(bar_->Paint(), 1);
  EXPECT_TRUE(bar_->LastMarks().empty());
}

TEST_F(Bar, FullAtTheMaximumAndTheSeekLookHasItsKnob) {
  bar_->SetRange(0, 1000);
  bar_->SetPos(1000);
  bar_->SetStyle(1);
  ASSERT_EQ(bar_->Paint(), 1);
  EXPECT_EQ(bar_->DoneLength(), 210);
  // The seek fill (0x4080FF as BGR) runs to the inner end; the knob's
  // blue outline stands at its right edge.
  EXPECT_EQ(At(100, 6), 0xFC08);
  EXPECT_NE(At(224, 2), 0x0000);
}

// The bar's own drawing against the same bar drawn through the DC helpers
// and the marks set pixel by pixel: dense marks that run together, and a
// repaint after the sections change, leave the same picture.
TEST_F(Bar, PaintsWhatTheDcHelpersDrawForDenseAndChangedSections) {
  const auto reference = [&](int32_t count, const uint32_t* starts, int32_t maximum, int32_t done) {
    std::vector<uint16_t> saved(pixels_, pixels_ + kWidth * kHeight);
    const RECT band{14, 4, 226, 10};
    UiFillRect(dc_, &band, 0x00000000);
    UiDrawFrame(dc_, &band, 0x00FFFFFF, 0, 1);
    const RECT filled{15, 5, 14 + done, 9};
    if (filled.right > filled.left) UiFillRect(dc_, &filled, 0x0000FF00);
    for (int32_t x : SectionMarkXs(14, 210, 0, maximum, starts, count))
      for (int32_t y = 4; y < 10; ++y)
        pixels_[y * kWidth + x - 1] = pixels_[y * kWidth + x] = 0xFFFF;
    std::vector<uint16_t> out(pixels_, pixels_ + kWidth * kHeight);
    std::copy(saved.begin(), saved.end(), pixels_);
    return out;
  };
  uint32_t starts[128];
  for (int i = 0; i < 128; ++i) starts[i] = uint32_t(i) * 28000;
  struct {
    int32_t count, maximum, position;
  } cases[] = {{128, 128 * 28000, 1000000},
               {12, 12 * 28000, 100000},
               {3, 12 * 28000, 0},
               {12, 12 * 28000, 12 * 28000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    bar_->SetSectionCount(c.count);
    bar_->SetSectionStarts(starts);
    bar_->SetRange(0, c.maximum);
    bar_->SetPos(c.position);
    const std::vector<uint16_t> want = reference(c.count, starts, c.maximum, bar_->DoneLength());
    ASSERT_EQ(bar_->Paint(), 1);
    EXPECT_EQ(bar_->LastMarks().size(), size_t(c.count - 1));
    EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels_));
  }
}

}  // namespace
