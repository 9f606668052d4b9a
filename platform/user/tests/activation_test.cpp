// Which window is active and where the focus goes as windows are raised,
// shown and destroyed: who hears WM_ACTIVATE, in what order, with which
// window in lParam, and what the focus is meanwhile and afterwards.
#include <ce/winuser.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// One message as ActProc received it. For every message but WM_ACTIVATE the state is stored as 0,
// which equals WA_INACTIVE, so check the message before reading the state.
struct Heard {
  HWND window;
  UINT message;
  WPARAM state;  // WM_ACTIVATE's low word
  HWND other;    // WM_ACTIVATE's lParam, the focus messages' wParam
  HWND focus;    // GetFocus() as it came
};

// Global because a window procedure has no access to the fixture. Setup and teardown add entries
// too, so tests clear it before the step they measure.
std::vector<Heard> g_heard;

// GWL_USERDATA tells a window what to do when activated: a window to put
// the focus on, kSwallow to answer without DefWindowProc and place nothing,
// or 0 to leave it to DefWindowProc.
constexpr LONG_PTR kSwallow = 1;

LRESULT ActProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_ACTIVATE: {
      // Recorded before the handler acts, so the focus logged is the one from before this
      // activation places it.
      g_heard.push_back({w, m, wp & 0xFFFF, reinterpret_cast<HWND>(lp), GetFocus()});
      const LONG_PTR how = GetWindowLongPtrW(w, GWL_USERDATA);
      // A window losing the activation must not place the focus, or a would pull it back to a1
      // while leaving. kSwallow is tested here because below any nonzero value is taken as a
      // window handle.
      if ((wp & 0xFFFF) == WA_INACTIVE || how == kSwallow) return 0;
      if (how) {
        SetFocus(reinterpret_cast<HWND>(how));
        return 0;
      }
      break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_DESTROY: g_heard.push_back({w, m, 0, reinterpret_cast<HWND>(wp), GetFocus()}); return 0;
    default: break;
  }
  return DefWindowProcW(w, m, wp, lp);
}

class Activation : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs for each test, but the class stays registered for the process and a second
    // registration of the same name would fail.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ActProc;
      wc.lpszClassName = u"Act";
      return RegisterClassW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // Windows other tests left shown would take a dying window's activation.
    EnumWindows(
        [](HWND w, LPARAM) {
          if (IsWindowVisible(w)) ShowWindow(w, SW_HIDE);
          return TRUE;
        },
        0);
    Reset();
  }
  void TearDown() override { Clear(); }

  // a with its button a1 (its handler focuses a1), then b with b1 (left to
  // DefWindowProc) shown in front: b is active and has the focus.
  void Reset() {
    Clear();
    a = Top(0);
    a1 = Child(a);
    // Set before a is shown, so that its first activation already finds the button to focus.
    SetWindowLongPtrW(a, GWL_USERDATA, reinterpret_cast<LONG_PTR>(a1));
    b = Top(0);
    b1 = Child(b);
    ShowWindow(a, SW_SHOW);
    ShowWindow(b, SW_SHOW);
    // Drops what creating and showing the windows logged.
    g_heard.clear();
  }

  void Clear() {
    // The children go with their parents. IsWindow skips handles a test has already destroyed,
    // such as b in the rows that destroy it.
    for (HWND* w : {&a, &b, &c})
      if (*w && IsWindow(*w)) DestroyWindow(*w);
    a = a1 = b = b1 = c = nullptr;
  }

  // The result must be kept in a, b or c, since Clear destroys and Name recognises only those.
  // Style 0 leaves the window hidden.
  HWND Top(DWORD style) {
    return CreateWindowExW(0, u"Act", u"", style, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
  }
  HWND Child(HWND parent) {
    return CreateWindowExW(0, u"Act", u"", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, parent, nullptr,
                           nullptr, nullptr);
  }

  std::string Name(HWND w) const {
    const std::map<HWND, std::string> names{{a, "a"}, {a1, "a1"}, {b, "b"}, {b1, "b1"}, {c, "c"}};
    // Must come before the lookup: unused members are null keys in the map, so after Reset a null
    // handle would be found as "c".
    if (!w) return "-";
    auto it = names.find(w);
    return it == names.end() ? "?" : it->second;
  }

  // "window:state:other:focus" of each WM_ACTIVATE heard.
  std::vector<std::string> Activations() const {
    // Names are resolved here, not when the message arrives, so a window activated during its own
    // creation is still named c.
    std::vector<std::string> out;
    for (const Heard& h : g_heard)
      if (h.message == WM_ACTIVATE)
        out.push_back(Name(h.window) + ":" + (h.state == WA_INACTIVE ? "off" : "on") + ":" +
                      Name(h.other) + ":" + Name(h.focus));
    return out;
  }

  HWND a = nullptr, a1 = nullptr, b = nullptr, b1 = nullptr, c = nullptr;
};

TEST_F(Activation, EveryWayTheActivationMovesTellsBothWindowsBeforeTheFocusMoves) {
  struct Way {
    // The actions capture the fixture and run after Reset, so they see the handles of their own
    // row.
    const char* name;
    std::function<void()> act;
    std::vector<std::string> heard;  // window:state:other:focus then
    std::string focus, active;
  };
  const std::vector<Way> ways = {
      {"SetForegroundWindow",
       [&] { SetForegroundWindow(a); },
       {"b:off:a:b", "a:on:b:b"},
       "a1",
       "a"},
      {"SetForegroundWindow of a child",
       [&] { SetForegroundWindow(a1); },
       {"b:off:a:b", "a:on:b:b"},
       "a1",
       "a"},
      {"SetActiveWindow",
       [&] { EXPECT_EQ(SetActiveWindow(a), b); },
       {"b:off:a:b", "a:on:b:b"},
       "a1",
       "a"},
      {"ShowWindow",
       [&] {
         // c has no user data, so DefWindowProc puts the focus on c itself.
         c = Top(0);
         ShowWindow(c, SW_SHOW);
       },
       {"b:off:c:b", "c:on:b:b"},
       "c",
       "c"},
      {"creation visible", [&] { c = Top(WS_VISIBLE); }, {"b:off:c:b", "c:on:b:b"}, "c", "c"},
      {"shown without activating",
       [&] {
         c = Top(0);
         ShowWindow(c, SW_SHOWNOACTIVATE);
       },
       {},
       "b",
       "b"},
      {"the active window destroyed",
       [&] { DestroyWindow(b); },
       {"b:off:a:b", "a:on:b:b"},
       "a1",
       "a"},
      {"the last shown window destroyed",
       [&] {
         // With a hidden first, no shown window is left to take over, so b hears a null other
         // window and the focus ends as none.
         ShowWindow(a, SW_HIDE);
         DestroyWindow(b);
       },
       {"b:off:-:b"},
       "-",
       "-"},
      {"already active: nothing, the focus stays on its button",
       [&] {
         SetFocus(b1);
         SetForegroundWindow(b);
       },
       {},
       "b1",
       "b"},
      {"hidden and shown again: active once more",
       [&] {
         SetForegroundWindow(a);
         // Activating a put the focus on a1. Moving it to a makes the final a1 proof that the
         // handler ran again.
         SetFocus(a);
         ShowWindow(a, SW_HIDE);
         g_heard.clear();
         ShowWindow(a, SW_SHOW);
       },
       {"a:on:-:a"},
       "a1",
       "a"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Reset();
    way.act();
    EXPECT_EQ(Activations(), way.heard);
    EXPECT_EQ(Name(GetFocus()), way.focus);
    EXPECT_EQ(Name(GetActiveWindow()), way.active);
  }
}

TEST_F(Activation, AHandlerThatPlacesTheFocusKeepsItElseTheWindowTakesIt) {
  struct Case {
    const char* name;
    // A function, not a value, because b1 and a1 are created anew by the Reset in the loop.
    std::function<LONG_PTR()> how;
    std::string focus;
  };
  const std::vector<Case> cases = {
      {"its handler focuses its button", [&] { return reinterpret_cast<LONG_PTR>(b1); }, "b1"},
      {"its handler focuses another window", [&] { return reinterpret_cast<LONG_PTR>(a1); }, "a1"},
      {"left to DefWindowProc", [] { return LONG_PTR{0}; }, "b"},
      {"answered without DefWindowProc", [] { return kSwallow; }, "b"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Reset();
    // b must be inactive first, as activating the already active window sends nothing.
    SetForegroundWindow(a);
    SetWindowLongPtrW(b, GWL_USERDATA, k.how());
    SetForegroundWindow(b);
    EXPECT_EQ(Name(GetFocus()), k.focus);
  }
}

TEST_F(Activation, TheFocusMovesAfterBothHearTheActivationAndTheDyingWindowAfterItIsGone) {
  // Without its button a takes the focus itself, giving one WM_SETFOCUS, on a.
  SetWindowLongPtrW(a, GWL_USERDATA, 0);
  SetForegroundWindow(a);
  std::vector<std::string> log;
  for (const Heard& h : g_heard)
    log.push_back(Name(h.window) + ":" + std::to_string(h.message) + ":" + Name(h.other));
  const std::string activate = std::to_string(WM_ACTIVATE), kill = std::to_string(WM_KILLFOCUS),
                    set = std::to_string(WM_SETFOCUS), destroy = std::to_string(WM_DESTROY);
  EXPECT_EQ(log, (std::vector<std::string>{"b:" + activate + ":a", "a:" + activate + ":b",
                                           "b:" + kill + ":a", "a:" + set + ":b"}));

  // The dying active window is told before its WM_DESTROY.
  ShowWindow(b, SW_HIDE);
  // Makes b active again, since a took over above.
  ShowWindow(b, SW_SHOW);
  g_heard.clear();
  DestroyWindow(b);
  log.clear();
  for (const Heard& h : g_heard)
    if (h.message == WM_ACTIVATE || h.message == WM_DESTROY)
      log.push_back(Name(h.window) + ":" + std::to_string(h.message));
  // The parent hears WM_DESTROY before its child.
  EXPECT_EQ(log, (std::vector<std::string>{"b:" + activate, "a:" + activate, "b:" + destroy,
                                           "b1:" + destroy}));
  EXPECT_EQ(GetFocus(), a);
}

}  // namespace
