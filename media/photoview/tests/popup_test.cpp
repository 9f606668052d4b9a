// The pop-up menu run modally from the test language library's template
// 103 over a generated res.dat, driven by keys and the pen from a script
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "photoview/popupmenu.h"
#include "support/kitfixture.h"

namespace {

class Popup : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    reskit_ = LoadLibraryW(u"ReskitTest.dll");
    ASSERT_NE(reskit_, nullptr);
  }
  void TearDown() override {
    if (script_.joinable()) script_.join();
    FreeLibrary(reskit_);
    KitTest::TearDown();
  }
  // The menu's pictures at the built-in sizes.
  void WriteMenuPictures() {
    using kittest::MaskBmp;
    using kittest::SolidBmp;
    WritePack({{1106, SolidBmp(186, 26, {0xF0, 0xF0, 0xF0})},
               {1107, MaskBmp(186, 26, 255)},
               {1131, SolidBmp(186, 26, {0x30, 0x60, 0xC0})},
               {1132, MaskBmp(186, 26, 255)},
               {1330, SolidBmp(186, 11, {0x40, 0x40, 0x40})},
               {1333, MaskBmp(186, 11, 255)},
               {1334, SolidBmp(186, 24, {0x10, 0x20, 0x50})},
               {1337, MaskBmp(186, 24, 255)},
               {1342, SolidBmp(240, 320, {0x80, 0x80, 0x80})}});
  }
  void Script(std::function<void(HWND)> body) {
    script_ = std::thread([body] {
      if (!kittest::WaitFor([] { return !UiOpenDialogs().empty(); })) return;
      ce::wait_ui_idle(5000);
      body(UiOpenDialogs().back());
    });
  }
  static void Key(HWND w, UINT vk) {
    PostMessageW(w, WM_KEYDOWN, vk, 0);
    PostMessageW(w, WM_KEYUP, vk, 0);
    ce::wait_ui_idle(5000);
  }
  HMODULE reskit_ = nullptr;
  std::thread script_;
};

TEST_F(Popup, HeightFollowsTheItemCountAndEnterChoosesTheRow) {
  WriteMenuPictures();
  struct Row {
    int items;
    int height;
  } rows[] = {{1, 11 + 26 + 24 - 5}, {3, 11 + 3 * 26 + 24 - 5}, {5, 11 + 5 * 26 + 24 - 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.items);
    PopupMenuDialog menu(reskit_, u"Sort", 20, 60);
    for (int i = 0; i < r.items; ++i)
      ASSERT_EQ(
          menu.AddItem((u"Item " + std::u16string(1, char16_t(u'A' + i))).c_str(), 100 + i, 0), 1);
    std::atomic<int> height{0}, width{0}, left{0};
    Script([&](HWND w) {
      RECT rc{};
      GetWindowRect(w, &rc);
      height = rc.bottom - rc.top, width = rc.right - rc.left, left = rc.left;
      if (r.items == 3) kittest::Snapshot("../photoview/popup-menu");
      Key(w, VK_DOWN);
      Key(w, VK_RETURN);
    });
    const INT_PTR result = menu.Run(nullptr);
    script_.join();
    EXPECT_EQ(height, r.height);
    EXPECT_EQ(width, 186 - 5);
    EXPECT_EQ(left, 20);
    EXPECT_EQ(result, r.items > 1 ? 101 : 100);
    EXPECT_EQ(menu.AddItem(u"late", 9, 0), 0) << "no items once the window exists";
  }
}

TEST_F(Popup, MenuKeyAndDisabledItemsGiveNoChoice) {
  WriteMenuPictures();
  // The Menu key and each key of the Back group leave without a choice.
  for (UINT key : {UINT(VK_MENU), UINT(VK_ESCAPE), UINT(VK_BACK), UINT(VK_NUMPAD0)}) {
    SCOPED_TRACE(key);
    PopupMenuDialog menu(reskit_, u"Options", 0, 0);
    menu.AddItem(u"Delete", 7, 0);
    std::atomic<bool> stayed{false};
    Script([key, &stayed](HWND w) {
      Key(w, key);
      // A menu the key left open is closed with the Menu key.
      if (IsWindow(w) && IsWindowVisible(w)) stayed = true, Key(w, VK_MENU);
    });
    EXPECT_EQ(menu.Run(nullptr), kPopupNoChoice);
    script_.join();
    EXPECT_FALSE(stayed) << "the key left the menu open";
  }
  {
    PopupMenuDialog menu(reskit_, u"Options", 0, 0);
    menu.AddItem(u"Delete", 7, 0);
    menu.AddItem(u"Rename", 8, 0);
    menu.SetItemState(0, 0);
    menu.SetItemState(5, 0);
    EXPECT_EQ(menu.GetItemState(0), 0);
    EXPECT_EQ(menu.GetItemState(5), 0);
    Script([](HWND w) {
      Key(w, VK_RETURN);  // the first row cannot be chosen
      Key(w, VK_DOWN);
      Key(w, VK_RETURN);
    });
    EXPECT_EQ(menu.Run(nullptr), 8);
    script_.join();
  }
}

TEST_F(Popup, ThePenChoosesTheRowItIsLiftedOn) {
  WriteMenuPictures();
  PopupMenuDialog menu(reskit_, u"Options", 0, 0);
  for (int i = 0; i < 3; ++i) menu.AddItem(u"row", 10 + i, 0);
  Script([](HWND w) {
    RECT rc{};
    GetWindowRect(w, &rc);
    const int32_t x = rc.left + 50;
    // Down on row 0, moved to row 2, lifted there: row 2.
    ce::input_pen(ce::Pen::kDown, x, rc.top + 24 + 5);
    ce::wait_ui_idle(5000);
    ce::input_pen(ce::Pen::kMove, x, rc.top + 24 + 2 * 26 + 5);
    ce::wait_ui_idle(5000);
    ce::input_pen(ce::Pen::kUp, x, rc.top + 24 + 2 * 26 + 5);
    ce::wait_ui_idle(5000);
  });
  EXPECT_EQ(menu.Run(nullptr), 12);
}

TEST_F(Popup, WithoutItsPicturesTheMenuEndsAtOnce) {
  PopupMenuDialog menu(reskit_, u"Options", 0, 0);
  menu.AddItem(u"Delete", 7, 0);
  EXPECT_EQ(menu.Run(nullptr), kPopupNoChoice);
}

}  // namespace
