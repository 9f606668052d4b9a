// The on-screen keyboard over a generated res.dat and the test program's
// page strings: typing into an edit window, the highlight's moves over
// wide keys and round the rows, shift, the page keys, the symbol
// sub-pages and their phrases, OK and Cancel, a missing picture.
#include <gtest/gtest.h>

#include <map>

#include "ce/windlg.h"
#include "photoview/keyboard.h"
#include "support/kitfixture.h"

namespace {

constexpr int32_t kIds[] = {1004, 1009, 1005, 1006, 1007, 1008, 1010, 1013, 1011, 1012, 1221, 1224,
                            1222, 1223, 1095, 1098, 1096, 1097, 1088, 1090, 1091, 1093, 1094, 1089,
                            1092, 1133, 1138, 1134, 1135, 1136, 1137, 1053, 1056, 1054, 1055, 1099,
                            1102, 1100, 1101, 1211, 1214, 1212, 1213, 1201, 1204, 1202, 1203, 1139,
                            1142, 1140, 1141, 1143, 1146, 1144, 1145, 1189, 1192, 1190, 1191, 1167,
                            1170, 1168, 1169, 1171, 1174, 1172, 1173};

std::vector<WPARAM>& Commands() {
  static std::vector<WPARAM> c;
  return c;
}
LRESULT ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) Commands().push_back(wp);
  return DefWindowProcW(w, m, wp, lp);
}

class Keyboard : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    Commands().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = u"KeyboardParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"KeyboardParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320,
                              nullptr, nullptr, nullptr, nullptr);
    edit_ = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 3, 70, 234, 33,
                            parent_, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    keyboard_.reset();
    DestroyWindow(parent_);
    UnregisterClassW(u"KeyboardParent", nullptr);
    KitTest::TearDown();
  }
  void Pack(int32_t without = 0) {
    std::map<int32_t, std::vector<uint8_t>> pictures;
    for (int32_t id : kIds)
      if (id != without) pictures[id] = kittest::SolidBmp(8, 8, {0x60, 0x60, 0x60});
    WritePack(pictures);
  }
  bool Make() {
    keyboard_ = std::make_unique<SimpleKeyBoard>(nullptr);
    keyboard_->SetTarget(edit_);
    return keyboard_->Create(parent_, nullptr, 0, 130, 240, 190) != 0;
  }
  TransKeyBorad& Board() { return *keyboard_->Board(); }
  void Key(int32_t code) { keyboard_->Key(code); }
  std::u16string Text() {
    WCHAR b[128] = {};
    GetWindowTextW(edit_, b, 128);
    return b;
  }
  HWND parent_ = nullptr, edit_ = nullptr;
  std::unique_ptr<SimpleKeyBoard> keyboard_;
};

TEST_F(Keyboard, StartsOnTheSecondLettersPageAndTypesTheHighlightedKey) {
  Pack();
  ASSERT_TRUE(Make());
  EXPECT_EQ(Board().Mode(), 2);
  EXPECT_EQ(Board().PageKeyCount(), 28);
  ASSERT_NE(Board().Highlighted(), nullptr);
  EXPECT_EQ(Board().Highlighted()->Code(), u'a');
  Key(13);
  Key(39);
  Key(13);
  EXPECT_EQ(Text(), u"ab");
  // Shift: the second labels and characters; a page change clears it.
  Board().OnKey(kKeyShift);
  Key(13);
  EXPECT_EQ(Text(), u"abB");
  Board().OnKey(kKeyDigits);
  EXPECT_EQ(Board().PageKeyCount(), 14);
  Board().OnKey(kKeyLetters2);
  ASSERT_EQ(Board().PageKeyCount(), 28);
  EXPECT_EQ(Board().PageKey(2)->Shifted(), 0);
  kittest::Snapshot("../photoview/keyboard");
}

TEST_F(Keyboard, TheHighlightLeavesWideKeysInOneStepAndWrapsRoundARow) {
  Pack();
  ASSERT_TRUE(Make());
  auto at = [&]() { return Board().Highlighted(); };
  Key(40), Key(40), Key(40);  // row 3, cell 0: cursor left
  EXPECT_EQ(at(), Board().FixedKey(0));
  Key(37);  // wraps to cursor right
  EXPECT_EQ(at(), Board().FixedKey(1));
  Key(39);  // and back round to cursor left
  EXPECT_EQ(at(), Board().FixedKey(0));
  Key(40);  // row 4: the page toggle
  Key(39), Key(39);
  EXPECT_EQ(at(), Board().FixedKey(4)) << "space";
  Key(39);
  EXPECT_EQ(at(), Board().FixedKey(5)) << "the space key is left in one step";
  Key(37);
  EXPECT_EQ(at(), Board().FixedKey(4));
  Key(37);
  EXPECT_EQ(at(), Board().FixedKey(3)) << "backspace";
  Key(13);  // backspace on an empty line
  Key(37);  // page toggle: it keeps the highlight across the page change
  Key(13);
  EXPECT_EQ(Board().Mode(), 0);
  EXPECT_EQ(at(), Board().FixedKey(2));
  Key(13);
  EXPECT_EQ(Board().Mode(), 2);
}

TEST_F(Keyboard, SymbolSubPagesCycleAndPhrasesTypeWhole) {
  Pack();
  ASSERT_TRUE(Make());
  Board().OnKey(kKeySymbols);
  EXPECT_EQ(Board().Mode(), 3);
  EXPECT_EQ(Board().SubPage(), 0);
  const int32_t order[] = {1, 2, 0};
  for (int32_t s : order) {
    Board().OnKey(kKeyNextSymbols);
    EXPECT_EQ(Board().SubPage(), s);
  }
  Board().OnKey(kKeyPreviousSymbols);
  EXPECT_EQ(Board().SubPage(), 2);
  Board().OnKey(0);  // the first phrase
  EXPECT_EQ(Text(), u"Hello ");
  Board().OnKey(40);  // codes above 11 type nothing here
  EXPECT_EQ(Text(), u"Hello ");
  Board().OnKey(kKeyDigits);
  EXPECT_EQ(Board().Mode(), 1);
  EXPECT_EQ(Board().PageKeyCount(), 14);
}

TEST_F(Keyboard, OkAndCancelReachTheParentOnlyWithATarget) {
  Pack();
  ASSERT_TRUE(Make());
  Board().OnKey(kKeyOk);
  Board().OnKey(kKeyCancel);
  EXPECT_EQ(Commands(), (std::vector<WPARAM>{1, 2}));
  keyboard_->SetTarget(nullptr);
  Commands().clear();
  Board().OnKey(kKeyOk);
  Board().OnKey(u'x');
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Text(), u"");
}

TEST_F(Keyboard, AMissingPictureFailsTheKeyboard) {
  Pack(1224);  // the pack's last id: nothing fills its place
  EXPECT_FALSE(Make());
  EXPECT_EQ(keyboard_->Board(), nullptr);
}

}  // namespace

namespace {

// Found by review: a tapped page key rebuilt the page (and deleted
// itself) inside its own pen-up; the tap now fires once the pen-up is over.
TEST_F(Keyboard, ATappedPageKeyChangesThePageSafely) {
  Pack();
  ASSERT_TRUE(Make());
  HWND w = keyboard_->GetHandle();
  // The left page key at (2, 153), 51 x 37: digits from a letters page.
  SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(20, 170));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(20, 170));
  EXPECT_EQ(Board().Mode(), 1);
  // Its place on the digits page is the letters key: back again.
  SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(20, 170));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(20, 170));
  EXPECT_EQ(Board().Mode(), 2);
  // A character key typed by the pen; lifted elsewhere, nothing.
  SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 20));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
  SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(10, 20));
  SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(120, 60));
  EXPECT_EQ(Text(), u"a");
}

}  // namespace
