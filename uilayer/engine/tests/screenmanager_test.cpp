// The screen manager on a 240 x 297 kit screen centred in a main window of
// the window layer: window input to kit messages, the screen stack.
#include "ui/screenmanager.h"

#include <gtest/gtest.h>

#include <vector>

#include "ce/screenhost.h"
#include "ui/guiengine.h"

namespace {

// Translates window messages into kit input for whatever screen manager the engine singleton holds
// at that moment. Messages that arrive while there is none, or while it has no kit, take the
// default path, so a window can be created before the engine is initialised.
LRESULT HostProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (CScreenManager* sm = CGuiEngine::Instance()->GetScreenManager(); sm && sm->Kit()) {
    switch (m) {
      case WM_LBUTTONDOWN:
        sm->HandleInput(kUiLeftDown, static_cast<uint32_t>(wp), static_cast<uint32_t>(lp));
        return 0;
      case WM_LBUTTONUP:
        sm->HandleInput(kUiLeftUp, static_cast<uint32_t>(wp), static_cast<uint32_t>(lp));
        return 0;
      case WM_MOUSEMOVE:
        sm->HandleInput(kUiPointerMove, static_cast<uint32_t>(wp), static_cast<uint32_t>(lp));
        return 0;
      // Unlike the pointer cases, this one breaks instead of returning, so the kit gets its exit
      // message and DefWindowProcW still handles the close.
      case WM_CLOSE: sm->HandleInput(kUiClose, 0, 0); break;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

HWND MainWindow(int width) {
  // A second registration of the same class name would fail, so success is remembered across
  // calls; a failed attempt is tried again on the next call.
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = u"UiHost";
    registered = RegisterClassW(&wc) != 0;
  }
  return CreateWindowExW(0, u"UiHost", u"", 0, 0, 0, width, 320, nullptr, nullptr, nullptr,
                         nullptr);
}

// The parts of a kit message that the tests compare; of the payload words only the first is kept.
struct Posted {
  WORD type;
  SHORT param;
  LONG word;
  PegPoint point;
};

// Empties the queue in arrival order. Calling it also discards what is pending, so each count in a
// test covers only what was posted since the last call.
std::vector<Posted> Drain(PegKit* kit) {
  std::vector<Posted> out;
  PegMessage m;
  while (kit->Queue().TryTake(&m)) out.push_back({m.type, m.param, m.words[0], m.point});
  return out;
}

// Packs a point the way mouse messages carry it, x in the low half and y in the high half: Lp(20,
// 30) is 0x001E0014. The mask keeps the sign bits of a negative x out of the y half.
uint32_t Lp(int x, int y) { return static_cast<uint32_t>((y << 16) | (x & 0xFFFF)); }

class ScreenManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window = MainWindow(280);
    ASSERT_NE(m_window, nullptr);
    ASSERT_TRUE(m_sm.Init(m_window, 240, 297));
    // Discards anything Init left in the queue, so the tests count only messages they cause
    // themselves.
    Drain(m_sm.Kit());
  }
  // Runs before the fixture's members are destroyed, so m_sm outlives the window it was
  // initialised with.
  void TearDown() override { DestroyWindow(m_window); }

  HWND m_window = nullptr;
  CScreenManager m_sm;
};

TEST_F(ScreenManagerTest, PointerEventsBecomeKitMessagesAtScreenPoints) {
  EXPECT_FALSE(CScreenManager().Init(nullptr, 240, 297));
  // 40 pixels wider than the screen: origin x 20.
  EXPECT_EQ(m_sm.Origin().x, 20);
  // Window x 20 is the left edge of the centred screen, (280 - 240) / 2, so this press must arrive
  // with x 0.
  EXPECT_TRUE(m_sm.HandleInput(kUiLeftDown, 1, Lp(20, 30)));
  EXPECT_TRUE(m_sm.HandleInput(kUiPointerMove, 1, Lp(25, 31)));
  EXPECT_TRUE(m_sm.HandleInput(kUiPointerMove, 1, Lp(25, 31)));  // merged
  // Differs from the queued move in both position and buttons, so it must stay a message of its
  // own.
  EXPECT_TRUE(m_sm.HandleInput(kUiPointerMove, 3, Lp(26, 32)));
  EXPECT_TRUE(m_sm.HandleInput(kUiLeftUp, 0, Lp(26, 32)));
  EXPECT_TRUE(m_sm.HandleInput(kUiRightDown, 2, Lp(30, 40)));
  EXPECT_TRUE(m_sm.HandleInput(kUiRightUp, 0, Lp(30, 40)));
  auto got = Drain(m_sm.Kit());
  // Seven events leave six messages, because the second of the two identical moves adds none.
  ASSERT_EQ(got.size(), 6u);
  const WORD types[] = {10, 9, 9, 11, 12, 13};
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].type, types[i]) << i;
  EXPECT_EQ(got[0].point.x, 0);
  // The button state travels in param: a move with button bits 1 gives 0x8000, and bits 3 give
  // 0xC000, so the second button adds 0x4000.
  EXPECT_EQ(got[1].param, static_cast<SHORT>(0x8000));
  EXPECT_EQ(got[2].param, static_cast<SHORT>(0xC000));
  // Window x 26 less the origin of 20.
  EXPECT_EQ(got[2].point.x, 6);
}

TEST_F(ScreenManagerTest, KeysCharactersAndRepeats) {
  struct Case {
    int kind;
    uint32_t code, repeat;
    bool handled;
    std::vector<Posted> want;  // point unused
  };
  // A repeat count of n must give n separate messages, and a refused input must give none. Key
  // codes may be translated on the way: 21 arrives as 607 and 2 as 13, while 9 and 52 keep their
  // value.
  const Case cases[] = {
      {kUiKeyDown, 21, 3, true, {{33, 607, 0, {}}, {33, 607, 0, {}}, {33, 607, 0, {}}}},
      {kUiKeyUp, 2, 1, true, {{34, 13, 0, {}}}},
      {kUiKeyDown, 9, 1, true, {{33, 9, 4, {}}}},  // tab carries payload 4
      {kUiKeyUp, 99, 1, false, {}},                // unknown key released
      {kUiChar, 'a', 2, true, {{33, 'a', 0, {}}, {33, 'a', 0, {}}}},
      {kUiChar, 3, 1, false, {}},
      {kUiKeyDown, 52, 1, true, {{33, 52, 0, {}}}},
      {kUiKeyDown, 33, 1, false, {}},  // not in the table
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_sm.HandleInput(c.kind, c.code, c.repeat), c.handled) << c.code;
    auto got = Drain(m_sm.Kit());
    // Stops the test on a wrong count, since the loop below indexes c.want by the position in got.
    ASSERT_EQ(got.size(), c.want.size()) << c.code;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.want[i].type) << c.code;
      EXPECT_EQ(got[i].param, c.want[i].param) << c.code;
      EXPECT_EQ(got[i].word, c.want[i].word) << c.code;
    }
  }
  EXPECT_TRUE(m_sm.HandleInput(kUiCursor, 5, 0));
  EXPECT_EQ(m_sm.CursorShape(), 5);
  // A refused shape is reported by the return value, and like the unknown kind after it, it must
  // queue nothing: the drain below finds the close message alone.
  EXPECT_FALSE(m_sm.HandleInput(kUiCursor, 7, 0));
  EXPECT_FALSE(m_sm.HandleInput(77, 0, 0));
  // Close posts exit and leaves the window to Windows as well.
  EXPECT_FALSE(m_sm.HandleInput(kUiClose, 0, 0));
  auto got = Drain(m_sm.Kit());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, 22);
}

TEST_F(ScreenManagerTest, ScreenStackAndClosingUntil) {
  // Opens screens 1, 2 and 3 with 3 on top, then closes down to a given id. The rectangle's right
  // and bottom edges are inclusive, so 0 to 239 covers the 240 pixels of the screen.
  CUiPresentation* root = m_sm.GetPresentationManager();
  for (uint16_t id = 1; id <= 3; ++id)
    m_sm.AddScreen(new CUiWindow(PegRect{0, 0, 239, 296}, id), true);
  ASSERT_NE(root->TopScreen(), nullptr);
  EXPECT_EQ(static_cast<CUiWindow*>(root->TopScreen())->GetId(), 3);
  EXPECT_NE(root->FindScreen(2, false), nullptr);
  EXPECT_EQ(root->FindScreen(9, true), nullptr);

  // An id that is not open: every screen stays.
  CScreenManager::CloseScreensUntil(root, 42);
  EXPECT_NE(root->FindScreen(3, false), nullptr);
  EXPECT_NE(root->FindScreen(1, false), nullptr);

  // Screens 3 and 2 go and screen 1 stays. They can no longer be found as soon as the call
  // returns, before any message is dispatched.
  CScreenManager::CloseScreensUntil(root, 1);
  EXPECT_EQ(static_cast<CUiWindow*>(root->TopScreen())->GetId(), 1);
  EXPECT_EQ(root->FindScreen(3, false), nullptr);
  // The destroyed windows are deleted when the kit handles message 3.
  PegMessage m;
  int destroyed = 0;
  // Each message has to be dispatched as well as counted, because the deletion happens in the
  // handler. Taking until the queue is empty also covers messages posted by a handler.
  while (m_sm.Kit()->Queue().TryTake(&m)) {
    destroyed += m.type == kPegMsgDestroy;
    m_sm.Kit()->Presentation().Dispatch(m);
  }
  EXPECT_EQ(destroyed, 2);
}

TEST(GuiEngine, LoopRunsOnTheMainWindowUntilItCloses) {
  // As wide as the screen, so there is no horizontal margin here.
  HWND w = MainWindow(240);
  ASSERT_NE(w, nullptr);
  CGuiEngine* e = CGuiEngine::Instance();
  ASSERT_TRUE(e->Init(w, 1, 0, 240, 297, 0, 0));
  EXPECT_TRUE(e->Init(nullptr, 0, 0, 1, 1, 0, 0));  // once only
  // A drag and the close, queued as window messages before the loop runs.
  PostMessageW(w, WM_LBUTTONDOWN, 1, Lp(10, 10));
  PostMessageW(w, WM_MOUSEMOVE, 1, Lp(12, 10));
  PostMessageW(w, WM_LBUTTONUP, 0, Lp(12, 10));
  PostMessageW(w, WM_CLOSE, 0, 0);
  // The call blocks in the message loop, so everything the loop needs to end must be queued
  // beforehand.
  EXPECT_TRUE(e->SetUp(true));  // returns once the close ended the loop
  // The loop must have consumed the kit messages made from the drag and the close, not just the
  // window messages.
  EXPECT_EQ(e->GetScreenManager()->Kit()->Queue().Pending(), 0u);
  e->Shutdown();
  CGuiEngine::Destroy();
  DestroyWindow(w);
}

}  // namespace
