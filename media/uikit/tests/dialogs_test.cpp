// The kit dialogs from a generated res.dat and the test language library,
// driven by scripted taps, card changes and the clock; PNG snapshots of
// each under the snapshot folder's "uikit".
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ce/cardmount.h"
#include "ce/clock.h"
#include "ce/files.h"
#include "ce/hostlink.h"
#include "ce/module.h"
#include "ce/winmsg.h"
#include "media/uidialogs.h"
#include "support/kitfixture.h"

namespace {

using kittest::MaskBmp;
using kittest::SolidBmp;

// The dialogs' pictures: backgrounds, icons, buttons with full masks, the
// busy frames in sixteen colours.
std::map<int32_t, std::vector<uint8_t>> DialogPictures() {
  std::map<int32_t, std::vector<uint8_t>> p;
  // A mask value of 255 at each pixel shows the whole picture, so a test can compare a screen
  // pixel with the plain colour given here.
  const auto full = [](int w, int h) { return MaskBmp(w, h, 255); };
  for (int id : {1167, 1168}) p[id] = SolidBmp(70, 30, {0x30, 0x60, 0xC0});
  for (int id : {1169, 1170}) p[id] = full(70, 30);
  for (int id : {1171, 1172}) p[id] = SolidBmp(70, 30, {0x20, 0xA0, 0x40});
  for (int id : {1173, 1174}) p[id] = full(70, 30);
  // Sizes matter as well as colours: the kind 0 message test expects its window to measure 210 by
  // 140, exactly the size of picture 1355.
  p[1350] = SolidBmp(200, 150, {0xE0, 0xE0, 0xF0});
  p[1355] = SolidBmp(210, 140, {0xF0, 0xE8, 0xD0});
  for (int id : {1310, 1312}) p[id] = SolidBmp(24, 24, {0xC0, 0x20, 0x20});
  for (int id : {1311, 1313}) p[id] = full(24, 24);
  p[1353] = SolidBmp(180, 80, {0x20, 0x20, 0x60});
  p[1308] = SolidBmp(20, 20, {0xFF, 0xC0, 0});
  p[1309] = full(20, 20);
  p[1342] = SolidBmp(240, 320, {0xD8, 0xE8, 0xF8});
  for (int id : {1031, 1032}) p[id] = SolidBmp(85, 40, {0x50, 0x50, 0x50});
  for (int id : {1033, 1034}) p[id] = full(85, 40);
  p[1245] = SolidBmp(4, 4, {0, 0, 0});
  // Each frame gets its own colour, so one pixel tells which frame is showing: frame 3 is {48,
  // 207, 128}. The busy animation test computes these same values again, so both places must
  // change together.
  for (int i = 0; i < 16; ++i)
    p[1255 + i] = SolidBmp(100, 100, {uint8_t(i * 16), uint8_t(255 - i * 16), 0x80});
  p[1271] = full(100, 100);
  return p;
}

class Dialogs : public kittest::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    WritePack(DialogPictures());
    reskit_ = LoadLibraryW(u"ReskitTest.dll");
    ASSERT_NE(reskit_, nullptr);
    std::filesystem::create_directories(root_->path() / "SDMMC");
  }
  void TearDown() override {
    // The join comes before FreeLibrary so that no script still runs against the dialogs while the
    // library goes. A std::thread destroyed while joinable would also end the process.
    if (script_.joinable()) script_.join();
    FreeLibrary(reskit_);
    KitTest::TearDown();
  }
  // Runs the script on its own thread once `count` dialogs are open and
  // settled; the test thread sits in the modal loop meanwhile.
  void Script(size_t count, std::function<void()> body) {
    // Assigning to a std::thread that is still joinable terminates the program, so a test that
    // calls this twice joins script_ in between. The body is copied, but what it captures by
    // reference must outlive the run.
    script_ = std::thread([count, body] {
      // When the dialogs don't open in time the body is skipped without a failure of its own;
      // flags such as `checked` make that visible.
      if (!kittest::WaitFor([&] { return UiOpenDialogs().size() >= count; })) return;
      ce::wait_ui_idle(5000);
      body();
    });
  }
  HMODULE reskit_ = nullptr;
  std::thread script_;
};

TEST_F(Dialogs, AMessageDialogOfKindZeroHasOneButtonBottomRight) {
  SimpleMessageDialog d(u"Notice", u"The photo was saved on the memory card.", 0, 0);
  // The constructor already settles the picture ids: no window exists yet at this point.
  EXPECT_EQ(d.PictureIds(), (std::vector<int32_t>{1167, 1170, 1168, 1169, 1171, 1174, 1172, 1173,
                                                  1355, 1312, 1313}));
  std::atomic<bool> checked{false};
  Script(1, [&] {
    HWND w = d.GetHandle();
    RECT dr{}, br{};
    GetWindowRect(w, &dr);
    EXPECT_EQ(dr.right - dr.left, 210);
    EXPECT_EQ(dr.bottom - dr.top, 140);
    // Centred on the 240 by 320 screen: (240 - 210) / 2 = 15 across and (320 - 140) / 2 = 90 down.
    EXPECT_EQ(dr.left, 15);
    EXPECT_EQ(dr.top, 90);
    ASSERT_NE(d.SingleButton(), nullptr);
    EXPECT_EQ(d.LeftButton(), nullptr);
    GetWindowRect(d.SingleButton()->GetHandle(), &br);
    // The 70 by 30 button keeps 20 pixels from the right edge and 10 from the bottom, which puts
    // it at 120, 100 within the dialog.
    EXPECT_EQ(br.left - dr.left, 210 - 70 - 20);
    EXPECT_EQ(br.top - dr.top, 140 - 30 - 10);
    // The background's colour shows where no control lies.
    EXPECT_EQ(kittest::ScreenPixel(dr.left + 5, dr.bottom - 5), kittest::To565({0xF0, 0xE8, 0xD0}));
    kittest::Snapshot("message-kind0");
    // Set before the tap, because the tap ends DoModal and the test thread then reads the flag
    // without joining the script.
    checked = true;
    kittest::Tap(d.SingleButton()->GetHandle());
  });
  EXPECT_EQ(d.DoModal(reskit_, kUiDialogTemplate, nullptr), IDOK);
  EXPECT_TRUE(checked);
}

TEST_F(Dialogs, AQuestionEndsCancelOnTheLeftAndOkOnTheRight) {
  for (const bool left : {true, false}) {
    SCOPED_TRACE(left ? "left" : "right");
    SimpleQuestionDialog d(u"Delete", u"Delete the selected photo?", 1, 0);
    Script(1, [&] {
      ASSERT_NE(d.LeftButton(), nullptr);
      if (!left) kittest::Snapshot("question");
      kittest::Tap((left ? d.LeftButton() : d.RightButton())->GetHandle());
    });
    EXPECT_EQ(d.DoModal(reskit_, kUiDialogTemplate, nullptr), left ? IDCANCEL : IDOK);
    // The script refers to this round's `d` and `left`, so it has to finish before they go out of
    // scope and before the next round starts another.
    script_.join();
  }
}

TEST_F(Dialogs, TheCardGoingOutEndsAMessageDialogButNotAQuestion) {
  ASSERT_TRUE(kittest::SwitchCard("in"));
  Script(1, [] { kittest::SwitchCard("out"); });
  EXPECT_EQ(UiShowMessageDialog(nullptr, reskit_, u"Card", u"Reading", 0, 0), IDCANCEL);
  // Waits until the switch to "out" is complete, so that it can't overlap the switch back to "in".
  script_.join();
  ASSERT_TRUE(kittest::SwitchCard("in"));
  SimpleQuestionDialog q(u"Card", u"Keep?", 1, 0);
  Script(1, [&] {
    kittest::SwitchCard("out");
    // Gives the question time to react to the card before the check that it is still listed; only
    // the tap below ends it.
    ce::wait_ui_idle(5000);
    EXPECT_EQ(UiOpenDialogs().size(), 1u);
    kittest::Tap(q.RightButton()->GetHandle());
  });
  EXPECT_EQ(q.DoModal(reskit_, kUiDialogTemplate, nullptr), IDOK);
}

TEST_F(Dialogs, TheNoCardNoticeEndsOkWhenACardGoesIn) {
  ASSERT_TRUE(kittest::SwitchCard("out"));
  Script(1, [] {
    kittest::Snapshot("nocard");
    kittest::SwitchCard("in");
  });
  EXPECT_EQ(UiShowNoCardDialog(reskit_, kUiDialogTemplate, nullptr), IDOK);
  // From here on the card is in, and the second notice still stays open until its button is
  // tapped: it is the card's going in that ends the notice with IDOK.
  script_.join();
  // Its button gives up instead.
  SimpleNoCardDialog d(reskit_);
  Script(1, [&] {
    ASSERT_NE(d.Button(), nullptr);
    EXPECT_EQ(std::u16string(d.Button()->Text()), u"OK");
    kittest::Tap(d.Button()->GetHandle());
  });
  EXPECT_EQ(d.DoModal(reskit_, kUiDialogTemplate, nullptr), IDCANCEL);
}

TEST_F(Dialogs, ThePopupClosesByItselfAfterTwoSeconds) {
  ce::VirtualClockScope clock;
  std::atomic<bool> openAt1999{false};
  Script(1, [&] {
    kittest::Snapshot("popup");
    // 1999 ms leaves the popup one tick short of its limit, and the single millisecond after the
    // check completes the 2000.
    ce::virtual_clock_advance(1999);
    ce::wait_ui_idle(5000);
    openAt1999 = UiOpenDialogs().size() == 1;
    ce::virtual_clock_advance(1);
  });
  EXPECT_EQ(UiShowPopupDialog(nullptr, reskit_, u"Saved", u"photo 12"), 0);
  // Joined while `clock` is still in scope, since the script's last act is to advance it.
  script_.join();
  EXPECT_TRUE(openAt1999);
}

// 0x1000 to the second of three stacked dialogs.
struct Stacked : SimpleQuestionDialog {
  using SimpleQuestionDialog::SimpleQuestionDialog;
  Stacked* next = nullptr;
  HMODULE module = nullptr;
  // Holds what the nested DoModal returned, and stays -7 as long as that call hasn't come back.
  INT_PTR nextResult = -7;
  LRESULT OnInitDialog() override {
    SimpleQuestionDialog::OnInitDialog();
    // Posted rather than called directly, so this dialog finishes its initialisation before the
    // next one opens on top.
    if (next) PostMessageW(m_window, WM_USER + 5, 0, 0);
    return 1;
  }
  LRESULT DefaultProc(HWND w, UINT m, WPARAM wp, LPARAM lp) override {
    // DoModal blocks inside this handler, so the modal loops nest: the third runs within the
    // second's handler, and that within the first's.
    if (m == WM_USER + 5 && next) nextResult = next->DoModal(module, kUiDialogTemplate, nullptr);
    return SimpleQuestionDialog::DefaultProc(w, m, wp, lp);
  }
};

TEST_F(Dialogs, CloseFromTheSecondOfThreeEndsTheTopTwoAndKeepsTheFirstOnTheStack) {
  Stacked first(u"1", u"", 1, 0), second(u"2", u"", 1, 0), third(u"3", u"", 1, 0);
  first.next = &second, second.next = &third;
  first.module = second.module = reskit_;
  std::atomic<bool> firstStillOpen{false};
  Script(3, [&] {
    const auto open = UiOpenDialogs();
    ASSERT_EQ(open.size(), 3u);
    // The list runs from the bottom of the stack to the top.
    EXPECT_EQ(open[1], second.GetHandle());
    // SendMessageW returns only once the window has handled the message, so the checks can follow
    // without waiting.
    SendMessageW(second.GetHandle(), kUiMsgCloseDialogs, 0, 0);
    // The first stays open and listed: a later close-all from the bottom
    // still reaches it.
    EXPECT_EQ(UiOpenDialogs(), std::vector<HWND>{first.GetHandle()});
    EXPECT_FALSE(IsWindowVisible(third.GetHandle()));
    EXPECT_FALSE(IsWindowVisible(second.GetHandle()));
    ce::wait_ui_idle(5000);
    firstStillOpen = IsWindow(first.GetHandle()) && IsWindowVisible(first.GetHandle());
    kittest::Tap(first.RightButton()->GetHandle());
  });
  EXPECT_EQ(first.DoModal(reskit_, kUiDialogTemplate, nullptr), IDOK);
  EXPECT_EQ(first.nextResult, kUiDialogClosedFromHere);
  EXPECT_EQ(second.nextResult, kUiDialogClosedFromHere);
  EXPECT_TRUE(firstStillOpen);
}

TEST_F(Dialogs, TheBusyAnimationStepsThroughItsFramesEvery100Ms) {
  ce::VirtualClockScope clock;
  // Read before the animation starts, because its frames are blended over this colour.
  const uint16_t under = kittest::ScreenPixel(120, 160);
  UiBusyStart(reskit_);
  ASSERT_TRUE(kittest::WaitFor([] { return UiOpenDialogs().size() == 1; }));
  ce::wait_ui_idle(5000);
  std::vector<uint16_t> seen;
  // Eighteen samples of sixteen frames also cover the wrap: steps 16 and 17 show frames 0 and 1
  // again. Each sample is taken before the clock moves, so step i belongs to i * 100 ms.
  for (int i = 0; i < 18; ++i) {
    seen.push_back(kittest::ScreenPixel(120, 160));
    if (i == 3) kittest::Snapshot("busy");
    ce::virtual_clock_advance(100);
    ce::wait_ui_idle(5000);
  }
  UiBusyStop();
  EXPECT_TRUE(UiOpenDialogs().empty());
  for (int i = 0; i < 18; ++i) {
    const int f = i % 16;
    // A full 16-bit mask weighs 31 of 32 over the copy of the screen.
    const uint16_t frame = kittest::To565({uint8_t(f * 16), uint8_t(255 - f * 16), 0x80});
    // Moves green into the upper half, which leaves gaps between the channels: 0xFFFF becomes
    // 0x07E0F81F. One multiplication then weighs all three without spilling into a neighbour, and
    // even 32 times that value fits 32 bits.
    auto spread = [](uint32_t p) { return (p & 0xF81F) | ((p & 0x07E0) << 16); };
    // The weights add up to 32, so the shift by 5 divides them out and rounds down: green 63 over
    // 0 gives 63 * 31 / 32 = 61.
    const uint32_t o = (spread(under) * 1 + spread(frame) * 31) >> 5;
    EXPECT_EQ(seen[size_t(i)], uint16_t(((o >> 16) & 0x07E0) | (o & 0xF81F))) << "step " << i;
  }
  // Every frame picture went back: loading one again decodes it anew.
  UiBitmap* b = nullptr;
  ASSERT_EQ(UiLoadResBitmap(1271, &b, 16), 1);
  EXPECT_EQ(b->references, 1);
}

// The UI thread goes on loading and releasing pictures while the worker
// animates: the shared cache keeps every count right.
TEST_F(Dialogs, PicturesLoadedBesideTheBusyAnimationKeepTheirCounts) {
  ce::VirtualClockScope clock;
  UiBusyStart(reskit_);
  ASSERT_TRUE(kittest::WaitFor([] { return UiOpenDialogs().size() == 1; }));
  const int32_t ids[] = {1167, 1168, 1169, 1170, 1171, 1172, 1173, 1174, 1255, 1256, 1271};
  for (int round = 0; round < 60; ++round) {
    for (int32_t id : ids) {
      UiBitmap* b = nullptr;
      // Odd rounds load at 16 bits and even ones at 24, and the release below must name the same
      // depth. 1255, 1256 and 1271 are pictures of the animation itself.
      ASSERT_EQ(UiLoadResBitmap(id, &b, round % 2 ? 16 : 24), 1) << id;
    }
    // Steps the animation while this thread still holds its pictures, so both sides use the cache
    // at once.
    if (round % 5 == 0) ce::virtual_clock_advance(100);
    for (int32_t id : ids) EXPECT_EQ(UiReleaseResBitmap(id, round % 2 ? 16 : 24), 1);
  }
  // The animation has to let go of its pictures first; otherwise its references would be counted
  // below as well.
  UiBusyStop();
  for (int32_t id : ids) {
    for (int32_t bits : {16, 24}) {
      UiBitmap* b = nullptr;
      ASSERT_EQ(UiLoadResBitmap(id, &b, bits), 1);
      EXPECT_EQ(b->references, 1) << id << " at " << bits;
      UiReleaseResBitmap(id, bits);
    }
  }
}

TEST_F(Dialogs, StoppingTheBusyAnimationRightAfterItsStartLeavesNoThread) {
  for (int i = 0; i < 5; ++i) {
    UiBusyStart(reskit_);
    // No wait for the window in between, so the stop may come before the animation has opened it.
    UiBusyStop();
  }
  EXPECT_TRUE(UiOpenDialogs().empty());
  UiBusyStop();  // stopped already: nothing happens
}

TEST_F(Dialogs, TheCardTestsFindAWriteProtectedCardAndLeaveNoFile) {
  ASSERT_TRUE(kittest::SwitchCard("in"));
  EXPECT_EQ(SysIsCardPresent(), 1);
  const auto file = root_->path() / "SDMMC" / "testreadonly.test";
  EXPECT_EQ(UiIsCardReadOnly(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The temporary stream closes at the end of this statement, so the file is complete on the card
  // before the test looks at it. A leftover must neither make the card seem read-only nor survive.
  std::ofstream(file) << "left over";
  EXPECT_EQ(UiIsCardReadOnly(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(ce::hostlink::control({"card", "ro"})[0], "ok");
  EXPECT_EQ(UiIsCardReadOnly(), 1);
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(ce::hostlink::control({"card", "rw"})[0], "ok");
  ASSERT_TRUE(kittest::SwitchCard("out"));
  EXPECT_EQ(SysIsCardPresent(), 0);
  ASSERT_TRUE(kittest::SwitchCard("in"));
}

}  // namespace
