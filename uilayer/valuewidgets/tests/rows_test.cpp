// Two-line rows as a list shows them: where their text and icon go, a tap
// clicking, and a drag handed to the scroll list they sit in.
#include <string>
#include <vector>

#include "controlsfixture.h"
#include "peg/pegscreen.h"
#include "ui/scrolllist.h"
#include "ui/twolinerow.h"

namespace {

using ctest::W;

constexpr DWORD kRowStyle = 0xD0000041;

struct RowTest : ctest::KitFixture {
  CTwoLineRow* Row(const char16_t* text, int top, WORD id = 100) {
    // Rectangles include their last pixel, so top + 39 makes a row 40 pixels high.
    return new CTwoLineRow(W(text), {0, static_cast<SHORT>(top), 199, static_cast<SHORT>(top + 39)},
                           u'|', id, kRowStyle);
  }
};

TEST_F(RowTest, OneLineSitsCentredWithRoomForTwoAndAnIconPushesTheTextRight) {
  CTwoLineRow* plain = Row(u"Home", 0);
  CTwoLineRow* two = Row(u"Home|2.5 km", 40);
  CTwoLineRow* icon = Row(u"Camp", 80);
  // The bitmap only points at these pixels, so they have to outlive the Run that draws them.
  std::vector<WORD> pixels(16 * 16, PegRgb(200, 0, 0));
  const PegBitmap bitmap = {0, 16, 16, 16, 0, 0, reinterpret_cast<const BYTE*>(pixels.data())};
  icon->SetIcon(&bitmap);
  for (CTwoLineRow* r : {plain, two, icon}) screen->Add(r);
  Run();
  EXPECT_EQ(plain->Lines().Count(), 1);
  const int h = plain->Font()->height;
  // Room for two lines is centred even if the row has one: with h = 15, (40 - 30 + 1) / 2 = 5.
  const int top = (40 - 2 * h + 1) / 2;
  auto find = [&](const std::u16string& t) {
    for (const PegTextRecord& r : kit.Screen().TextJournal())
      if (r.text == t) return r.rect;
    // A text that was not drawn gives -1 everywhere, which fails the comparisons below.
    return PegRect{-1, -1, -1, -1};
  };
  EXPECT_EQ(find(u"Home").left, 5);
  EXPECT_EQ(find(u"Home").top, top);
  EXPECT_EQ(find(u"2.5 km").top, 40 + top + h);
  // The 16-pixel icon starts at 5 and ends at 20; five more pixels of gap put the text at 26.
  EXPECT_EQ(find(u"Camp").left, 26);
  // Centring 16 pixels in 40 leaves 12 above, so this is the icon's top left pixel.
  EXPECT_EQ(At(5, 80 + 12), PegRgb(200, 0, 0));  // the icon, centred
  Snap("twolinerows");
}

TEST_F(RowTest, ATapClicksButASixPixelMoveScrollsTheListInstead) {
  auto* list = new CScrollList({0, 0, 209, 99}, 30, kPegFrameNone);
  screen->Add(list);
  // Six 40-pixel rows overflow the 100-pixel list, leaving it room to scroll. Their ids run from
  // 100 to 105, so a signal names its row.
  for (int i = 0; i < 6; ++i) list->Add(Row(u"Row|second", 0, static_cast<WORD>(100 + i)));
  Run();
  Tap(50, 20);
  ASSERT_FALSE(screen->signals.empty());
  EXPECT_EQ(screen->signals.back(), PegSignalType(100, kPegSigClicked));
  EXPECT_TRUE(list->GetItem(0)->Style() & kPegStyleHighlight);
  // Forgets the tap's click, so the empty check at the end speaks for the drag alone.
  screen->signals.clear();

  Pen(kPegMsgPointerDown, 50, 60);
  Pen(kPegMsgPointerMove, 50, 55, true);  // 5 pixels: still a tap
  EXPECT_EQ(list->Offset(), 0);
  Pen(kPegMsgPointerMove, 50, 54, true);  // 6: the list takes over
  Pen(kPegMsgPointerMove, 50, 30, true);
  Pen(kPegMsgPointerUp, 50, 30);
  // Counted from y = 54, where the list took over, not from the pen-down at 60: 30 - 54 = -24.
  EXPECT_EQ(list->Offset(), -24);
  EXPECT_TRUE(screen->signals.empty());
}

}  // namespace
