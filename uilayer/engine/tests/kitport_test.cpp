// The kit port: its input rings, the drains that turn ring records into kit
// messages, the key-state bits, and the event mode end to end: a script of
// pen and keys played into the main window reaches a screen whose kit loop
// runs on the UI thread.
#include "ui/kitport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "ce/framebuffer.h"
#include "ce/screenhost.h"
#include "ce/uiscript.h"
#include "enginetestsupport.h"
#include "peg/pegkit.h"
#include "ui/guiengine.h"

namespace {

// The queue goes through its states in order: not opened, opened but disabled, enabled, full,
// empty. Opened for 128 slots it takes 127 records, and the next push gets kFull.
TEST(UiInputQueue, HoldsOneRecordLessThanItsSlotsAndReportsEachState) {
  UiInputQueue q;
  const uint32_t rec[3] = {1, 2, 3};
  uint32_t out[3] = {};
  EXPECT_EQ(q.Push(rec), UiInputQueue::kNotOpened);
  EXPECT_EQ(q.Pop(out), UiInputQueue::kNotOpened);
  ASSERT_EQ(q.Open(128, sizeof rec), UiInputQueue::kOk);
  int notified = 0;
  q.SetNotify([&] { ++notified; });
  // Not enabled yet: dropped without notice.
  EXPECT_EQ(q.Push(rec), UiInputQueue::kOk);
  EXPECT_EQ(q.Pop(out), UiInputQueue::kEmpty);
  EXPECT_EQ(notified, 0);
  q.Enable(true);
  // A null record is refused before it counts: the total of 128 below is 127 stored pushes plus
  // the full one, so this push wakes nobody.
  EXPECT_EQ(q.Push(nullptr), UiInputQueue::kNoBuffer);
  for (uint32_t i = 0; i < 127; ++i) {
    const uint32_t r[3] = {i, i * 2, i * 3};
    ASSERT_EQ(q.Push(r), UiInputQueue::kOk) << i;
  }
  const uint32_t extra[3] = {999, 0, 0};
  EXPECT_EQ(q.Push(extra), UiInputQueue::kFull);
  EXPECT_EQ(notified, 128);  // the full push still wakes the reader
  // Records come out in the order they went in, and the refused 999 is not among them: the pop
  // after these 127 finds the ring empty.
  for (uint32_t i = 0; i < 127; ++i) {
    ASSERT_EQ(q.Pop(out), UiInputQueue::kOk) << i;
    EXPECT_EQ(out[0], i);
    EXPECT_EQ(out[2], i * 3);
  }
  EXPECT_EQ(q.Pop(out), UiInputQueue::kEmpty);
  // The ring wraps: the indexes are past the end now.
  EXPECT_EQ(q.Push(extra), UiInputQueue::kOk);
  EXPECT_EQ(q.Pop(out), UiInputQueue::kOk);
  EXPECT_EQ(out[0], 999u);
}

HWND PlainWindow() { return enginetest::PlainWindow(u"PortPlain"); }

// Empties the kit's queue into (type, value) pairs: the key code for key messages, the x
// coordinate for the rest. A pen message's y is not compared.
std::vector<std::pair<int, int>> TakeAll(PegKit* kit) {
  std::vector<std::pair<int, int>> out;
  PegMessage m;
  while (kit->Queue().TryTake(&m))
    out.emplace_back(m.type,
                     m.type == kPegMsgKeyDown || m.type == kPegMsgKeyUp ? m.param : m.point.x);
  return out;
}

// The test calls the drains itself and reads the kit's queue right after, so each push, drain and
// check can be followed in one thread.
TEST(CUiThread, DrainsTurnRingRecordsIntoKitMessages) {
  HWND w = PlainWindow();
  CScreenManager sm;
  ASSERT_TRUE(sm.Init(w, 240, 297));
  CKitPort port(w, 1, 0, &sm);
  ASSERT_EQ(port.Start(), 0);
  CUiThread* t = port.Thread();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Priority(), 3);
  EXPECT_EQ(t->StackSize(), 300000u);
  // A disabled ring answers kOk and drops the record, so without these two calls the pushes below
  // would pass and the drains would find nothing.
  port.Keys().Enable(true);
  port.Pointer().Enable(true);

  // A key record starts with its kind (0 press, 1 repeat, 2 release) and the key code. The wanted
  // pairs are message type (33 down, 34 up) and kit code, so {0, 21} becomes {33, 607}.
  struct {
    const char* legend;
    std::vector<UiKeyRecord> keys;
    std::vector<std::pair<int, int>> want;
  } keyCases[] = {
      {"known key pressed and released", {{0, 21, 0}, {2, 21, 0}}, {{33, 607}, {34, 607}}},
      {"enter keeps its own code", {{0, 2, 0}, {2, 2, 0}}, {{33, 2}, {34, 2}}},
      {"unknown key arrives as 35", {{0, 30, 0}, {2, 30, 0}}, {{33, 35}, {34, 35}}},
      {"a repeat posts nothing", {{0, 3, 0}, {1, 3, 0}, {1, 3, 0}, {2, 3, 0}}, {{33, 3}, {34, 3}}},
  };
  for (const auto& c : keyCases) {
    SCOPED_TRACE(c.legend);
    for (const UiKeyRecord& r : c.keys) ASSERT_EQ(port.Keys().Push(&r), UiInputQueue::kOk);
    t->DrainKeys();
    EXPECT_EQ(TakeAll(sm.Kit()), c.want);
  }

  // Down, two moves, up: 10, 9, 9, 9, 9, 11 at the records' points.
  const UiPointerRecord drag[] = {{0, 5, 7, 0}, {1, 6, 7, 0}, {1, 8, 7, 0}, {2, 9, 7, 0}};
  for (const UiPointerRecord& r : drag) ASSERT_EQ(port.Pointer().Push(&r), UiInputQueue::kOk);
  t->DrainPointer();
  // Four records give six messages: the press at 5 gives 10 and then a 9 at the same point, the
  // moves give a 9 each, and the release at 9 gives a 9 before its 11.
  const std::vector<std::pair<int, int>> want = {{10, 5}, {9, 5}, {9, 6}, {9, 8}, {9, 9}, {11, 9}};
  EXPECT_EQ(TakeAll(sm.Kit()), want);
  port.Stop();
  DestroyWindow(w);
}

TEST(CKitPort, TranslatorsKeepOnlyKeysWithAStateBitAndLeftButtonMoves) {
  HWND w = PlainWindow();
  CScreenManager sm;
  ASSERT_TRUE(sm.Init(w, 240, 297));
  CKitPort port(w, 1, 0, &sm);
  ASSERT_EQ(port.Start(), 0);
  struct {
    uint32_t kind, bit;
  } bits[] = {{1, 1u << 0},   {4, 1u << 3},   {5, 1u << 5},  {6, 1u << 4},   {9, 1u << 8},
              {10, 1u << 23}, {11, 1u << 24}, {19, 1u << 9}, {22, 1u << 12}, {26, 1u << 20},
              {12, 0},        {23, 0},        {30, 0}};
  for (const auto& b : bits) {
    SCOPED_TRACE(b.kind);
    // Starts at a value no case expects, to show that the call writes it either way: kind 4 leaves
    // 4, kind 12 has no bit and leaves 0.
    uint32_t code = 77;
    EXPECT_EQ(port.GuiKeyStateBit(b.kind, &code), b.bit);
    EXPECT_EQ(code, b.bit ? b.kind : 0u);
  }
  // Nothing is recorded before the loop enables the rings.
  port.GuiKeyInput(kUiKeyDown, 21, 0);
  UiKeyRecord k{};
  EXPECT_EQ(port.Keys().Pop(&k), UiInputQueue::kEmpty);
  port.Keys().Enable(true);
  port.Pointer().Enable(true);
  port.GuiKeyInput(kUiKeyDown, 30, 0);         // no state bit: ignored
  // The press of 21 made before the rings were enabled does not count as held by now, or a {2, 21}
  // would lead the list.
  port.GuiKeyInput(kUiKeyUp, 21, 0);           // nothing held: nothing
  port.GuiKeyInput(kUiKeyDown, 21, 0);         // press
  // Bit 30 of a key message's data says the key was already down, which turns the press into a
  // record of kind 1.
  port.GuiKeyInput(kUiKeyDown, 21, 1u << 30);  // repeat
  // The record's code comes from the held key, not from the event: 22 goes up, {2, 21} is
  // recorded.
  port.GuiKeyInput(kUiKeyUp, 22, 0);           // releases the held key
  // The release of 24 is recorded as a press, {0, 24}, with no release record after it.
  port.GuiKeyInput(kUiKeyUp, 24, 0);           // 24 acts on release
  std::vector<std::pair<uint32_t, uint32_t>> keys;
  while (port.Keys().Pop(&k) == UiInputQueue::kOk) keys.emplace_back(k.kind, k.code);
  const std::vector<std::pair<uint32_t, uint32_t>> wantKeys = {{0, 21}, {1, 21}, {2, 21}, {0, 24}};
  EXPECT_EQ(keys, wantKeys);

  port.GuiPointerInput(kUiPointerMove, 0, PegPoint{3, 4});  // no button: no record
  port.GuiPointerInput(kUiLeftDown, 1, PegPoint{3, 4});
  port.GuiPointerInput(kUiPointerMove, 1, PegPoint{5, 4});
  port.GuiPointerInput(kUiRightDown, 2, PegPoint{5, 4});  // not the left button
  // The button state is already 0 when the button goes up, so a release is recorded without it,
  // unlike a move.
  port.GuiPointerInput(kUiLeftUp, 0, PegPoint{6, 4});
  UiPointerRecord p{};
  std::vector<std::pair<uint32_t, int32_t>> moves;
  while (port.Pointer().Pop(&p) == UiInputQueue::kOk) moves.emplace_back(p.kind, p.x);
  const std::vector<std::pair<uint32_t, int32_t>> wantMoves = {{0, 3}, {1, 5}, {2, 6}};
  EXPECT_EQ(moves, wantMoves);
  port.Stop();
  DestroyWindow(w);
}

// ---- event mode through the window layer

// Records pen and key messages (from the UI thread) and turns its
// background to colour index 4 on a pen down.
class EventScreen : public CUiWindow {
 public:
  EventScreen() : CUiWindow(PegRect{0, 0, 239, 296}, 9) {}
  int Message(CUiMessage& m) override {
    const uint16_t t = m.GetType();
    if (t == 9 || t == 10 || t == 11 || t == 33 || t == 34) {
      std::lock_guard<std::mutex> lock(mu);
      seen.push_back(t);
      // A key message takes two entries, type and code, pushed under one lock so that a reader
      // gets both or neither.
      if (t == 33 || t == 34) seen.push_back(m.GetParam());
    }
    if (t == 10) SetColor(0, 4);
    return kUiNotHandled;
  }
  // Returns a copy made under the lock, because the test's thread polls while the UI thread still
  // appends.
  std::vector<int> Seen() {
    std::lock_guard<std::mutex> lock(mu);
    return seen;
  }

 private:
  std::mutex mu;
  std::vector<int> seen;
};

LRESULT EventProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  // Window creation sends messages here before Init has run, so there may be no port yet; those go
  // to the default procedure.
  CKitPort* port = CGuiEngine::Instance()->GetKitPort();
  if (port) {
    const auto code = static_cast<uint32_t>(wp);
    const auto data = static_cast<uint32_t>(lp);
    switch (m) {
      case WM_LBUTTONDOWN: port->GuiTranslateEvent(kUiLeftDown, code, data); return 0;
      case WM_LBUTTONUP: port->GuiTranslateEvent(kUiLeftUp, code, data); return 0;
      case WM_MOUSEMOVE: port->GuiTranslateEvent(kUiPointerMove, code, data); return 0;
      case WM_KEYDOWN:
      case WM_KEYUP: {
        const uint32_t key = wp == VK_DOWN ? 21 : wp == VK_ESCAPE ? 3 : 99;
        port->GuiTranslateEvent(m == WM_KEYDOWN ? kUiKeyDown : kUiKeyUp, key, data);
        return 0;
      }
      case WM_CLOSE:
        // The port hears of the close first, which ends the kit's loop; the quit message then ends
        // this thread's own loop. Returning 0 keeps the default procedure from destroying the
        // window before Shutdown.
        port->GuiTranslateEvent(kUiClose, 0, 0);
        PostQuitMessage(0);
        return 0;
      default: break;
    }
  }
  return DefWindowProcW(w, m, wp, lp);
}

// Polls about once a millisecond, up to 5000 times, then asks once more, so the answer is the
// state at the end.
template <typename Pred>
bool WaitFor(Pred done) {
  for (int i = 0; i < 5000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(CKitPort, EventModeRunsTheKitOnItsOwnThread) {
  std::promise<std::pair<HWND, EventScreen*>> ready;
  std::promise<bool> shutDown;
  // This thread creates the window and runs its message loop, since a window's messages go to the
  // thread that made it. The kit runs on a third thread, and the test's own thread plays the
  // script.
  std::thread mainThread([&] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = EventProc;
    wc.lpszClassName = u"PortMain";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"PortMain", u"", 0, 0, 23, 240, 297, nullptr, nullptr, nullptr,
                             nullptr);
    CGuiEngine* e = CGuiEngine::Instance();
    e->Init(w, 0, 0, 240, 297, 3, 300000);
    // Starts at 0 and is handed over before the UI thread exists. A signal given before the wait
    // below is kept in the count, not lost.
    HANDLE started = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    e->GetKitPort()->SetStartSemaphore(started);
    // Builds the root without starting the loop, so the screen is added and made current before
    // the UI thread can touch it.
    e->SetUp(false);
    auto* screen = new EventScreen;
    e->GetScreenManager()->AddScreen(screen, true);
    e->GetScreenManager()->GetPresentationManager()->SetCurrent(screen);
    e->SetUp(true);  // starts the UI thread and returns
    const bool up = WaitForSingleObject(started, 5000) == WAIT_OBJECT_0;
    ShowWindow(w, SW_SHOWNORMAL);
    ready.set_value({up ? w : nullptr, screen});
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // The close ended the kit's loop; Shutdown waits for the thread.
    e->Shutdown();
    shutDown.set_value(CUiThread::Current() == nullptr);
    CGuiEngine::Destroy();
    CloseHandle(started);
    DestroyWindow(w);
  });
  const auto startedUi = ready.get_future().get();
  HWND w = startedUi.first;
  auto* screen = startedUi.second;
  ASSERT_NE(w, nullptr) << "the UI thread did not start";
  const uint16_t before = screen->GetKitObject()->ColourValue(0);
  std::string error;
  const bool ok = ce::run_ui_script("idle; drag 100 150 110 150 2; key 0x28; idle", &error);
  // The script's end does not mean the UI thread has drained the rings. Ten entries are expected:
  // six pen messages plus two key messages of two entries each.
  const bool arrived = WaitFor([&] { return screen->Seen().size() >= 10; });
  // The pen down's redraw reaches the device's frame buffer from the UI
  // thread.
  WaitFor([&] { return ce::screen_host().frame_buffer().pixel(120, 23 + 148) != before; });
  const uint16_t after = ce::screen_host().frame_buffer().pixel(120, 23 + 148);
  ce::run_ui_script("snap uilayer_engine_eventmode", &error);
  // Copied before the close is posted; the screen is not touched once the engine may be shutting
  // down.
  const std::vector<int> seen = screen->Seen();
  PostMessageW(w, WM_CLOSE, 0, 0);
  const bool threadGone = shutDown.get_future().get();
  // Joined before the checks below, because a failed ASSERT returns at once and destroying a
  // joinable thread ends the program.
  mainThread.join();
  ASSERT_TRUE(ok) << error;
  ASSERT_TRUE(arrived);
  // Each ring keeps its order; the two drains may interleave.
  std::vector<int> pen, keys;
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i] == 33 || seen[i] == 34) {
      keys.push_back(seen[i]);
      // Steps past the code that follows a key type, so a code is never taken for a pen message:
      // 33, 607, 10 puts two entries in keys and one in pen.
      keys.push_back(seen[++i]);
    } else {
      pen.push_back(seen[i]);
    }
  }
  EXPECT_EQ(pen, (std::vector<int>{10, 9, 9, 9, 9, 11}));
  EXPECT_EQ(keys, (std::vector<int>{33, 607, 34, 607}));
  EXPECT_NE(after, before);
  EXPECT_TRUE(threadGone);
}

}  // namespace
