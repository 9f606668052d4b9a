// The menu screen base on a detached kit: items bound by the ids a layout
// recorded, switched off and on again by id, and the marker picture drawn
// on the marked items when the screen asks for it.
#include <gtest/gtest.h>

#include <vector>

#include "controlsfixture.h"
#include "navscreens/localinfo.h"
#include "ui/icontext.h"

namespace {

using ctest::W;

struct MenuScreen : ctest::KitFixture {
  static constexpr PegColour kMarker = 0xF800, kCaption = 0x001F;
  // Rows 3, 5 and 7 of 40 pixels, each holding a caption; the layout
  // recorded 3, 5, 7 and 9, which has no row.
  CMenuScreen* Menu() {
    auto* menu = new CMenuScreen(900, PegRect{0, 0, 239, 296}, 0, nullptr, nullptr);
    for (int i = 0; i < 3; ++i) {
      const SHORT top = static_cast<SHORT>(20 + 50 * i);
      auto* row = new CIconText(W(u""), PegRect{10, top, 200, static_cast<SHORT>(top + 39)},
                                static_cast<WORD>(3 + 2 * i), kPegStyleEnabled);
      row->Add(
          new PegPrompt(PegRect{12, static_cast<SHORT>(top + 2), 100, static_cast<SHORT>(top + 20)},
                        W(u"caption"), 0, kPegFrameNone));
      menu->Add(row, false);
    }
    screen->Add(menu);
    menu->BindItems({3, 5, 7, 9});
    return menu;
  }
  void SetUp() override {
    KitFixture::SetUp();
    static std::vector<WORD> px(8 * 6, kMarker);
    static PegBitmap marker{0, 16, 8, 6, 0, 0, reinterpret_cast<const BYTE*>(px.data())};
    static PegBitmapEntry entries[2] = {{&marker, CMenuScreen::kMarkerBitmap, 0}, {}};
    PegResourceRecord rec;
    rec.bitmaps = entries;
    PegInstallResources(rec);
  }
};

TEST_F(MenuScreen, AnItemSwitchedOffAndOnAgainGetsItsCaptionsColourBack) {
  CMenuScreen* menu = Menu();
  ASSERT_EQ(menu->Items().size(), 3u) << "id 9 has no child";
  PegThing* item = menu->Items()[1];
  menu->SetItemEnabled(5, false);
  EXPECT_FALSE(item->Style() & kPegStyleEnabled);
  EXPECT_EQ(item->First()->GetColour(kPegColourText), 8);
  EXPECT_TRUE(menu->Items()[0]->Style() & kPegStyleEnabled);
  // On again, the caption is no longer grey.
  menu->SetItemEnabled(5, true);
  EXPECT_TRUE(item->Style() & kPegStyleEnabled);
  EXPECT_TRUE(item->TakesInput());
  EXPECT_EQ(item->First()->GetColour(kPegColourText), 0);
  EXPECT_EQ(item->First()->GetColour(kPegColourSelectedText), 0);
  // An unknown id changes nothing.
  menu->SetItemEnabled(42, false);
  for (PegThing* i : menu->Items()) EXPECT_TRUE(i->Style() & kPegStyleEnabled);
}

TEST_F(MenuScreen, TheMarkerGoesOnEnabledHighlightedItemsWhenAskedFor) {
  CMenuScreen* menu = Menu();
  std::vector<PegThing*> items = menu->Items();
  for (PegThing* item : items) item->SetStyle(item->Style() | kPegStyleHighlight);
  DisableControl(items[2]);
  items[2]->SetStyle(items[2]->Style() | kPegStyleHighlight);
  // The marker's corner: the right edge less twice its width, centred
  // in the row's height.
  auto markerAt = [&](const PegThing* item) {
    const PegRect& r = item->Rect();
    return At(r.right - 16 + 3, r.top + (r.Height() - 6) / 2 + 2) == kMarker;
  };
  menu->Invalidate();
  Run();
  EXPECT_FALSE(markerAt(items[0])) << "markers not asked for";
  menu->drawMarkers = 1;
  menu->Invalidate();
  Run();
  EXPECT_TRUE(markerAt(items[0]));
  EXPECT_TRUE(markerAt(items[1]));
  EXPECT_FALSE(markerAt(items[2])) << "a disabled item is not marked";
  items[0]->SetStyle(items[0]->Style() & ~static_cast<DWORD>(kPegStyleHighlight));
  menu->Invalidate();
  Run();
  EXPECT_FALSE(markerAt(items[0]));
}

}  // namespace
