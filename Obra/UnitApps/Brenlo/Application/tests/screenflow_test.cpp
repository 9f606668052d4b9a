// Screens by id as a user meets them: the application's flow map over its
// tables, then screens opened by the controller on the GUI engine, moved
// between by scripted keys and taps, checked by the texts drawn, the
// screen stack and PNG snapshots.
#include <gtest/gtest.h>

#include "brenlo/appflowmap.h"
#include "cetest/deviceroot.h"
#include "ui/colorscheme.h"
#include "brenlo/screenstage.h"

namespace {

using screentest::Host;
using screentest::Layouts;

// The flow map with the top screen given by the test.
class FlowMapOn : public CAppScreenFlowMap {
 public:
  using CAppScreenFlowMap::CAppScreenFlowMap;
  int TopScreen() const override { return top; }
  int top = -1;
};

TEST(AppScreenFlowMap, HotKeysAndTheTopScreensOverrides) {
  struct Case {
    int32_t variant, top, key, screen;
  };
  const Case cases[] = {// Key 31 steps through the main pages; 3 and 5 add screen 10.
                        {1, 23, 31, 40},
                        {1, 40, 31, 79},
                        {1, 79, 31, 41},
                        {1, 41, 31, 6},
                        {1, 6, 31, 43},
                        {1, 43, 31, -1},
                        {1, 10, 31, -1},
                        {3, 6, 31, 10},
                        {3, 10, 31, 43},
                        {5, 6, 31, 10},
                        {5, 10, 31, 43},
                        {4, 6, 31, 43},
                        // Key 30 on screen 6 only in 3 and 5.
                        {1, 6, 30, -1},
                        {2, 6, 30, -1},
                        {3, 6, 30, 18},
                        {5, 6, 30, 18},
                        {1, 23, 30, 1},
                        // Overrides before the hot keys; key 3 has no entry anywhere.
                        {1, 23, 9, 24},
                        {1, 50, 9, 24},
                        {1, -1, 9, 24},
                        {1, 23, 10, 0},
                        {1, 50, 10, -1},
                        {1, 23, 3, -1},
                        {1, 6, 3, -1},
                        {1, 50, 20, 55},
                        {1, 50, 26, 110},
                        {1, 50, 0, 23},
                        {1, 50, 21, 8},
                        {1, 50, 27, -1}};
  for (const Case& c : cases) {
    FlowMapOn map(c.variant);
    map.top = c.top;
    EXPECT_EQ(map.ScreenForKey(c.key), c.screen)
        << "variant " << c.variant << " top " << c.top << " key " << c.key;
  }
}

TEST(AppScreenFlowMap, NextScreensAndTheirTransitions) {
  struct Case {
    uint16_t screen;
    int32_t key;
    int next;
    int32_t transition;
  };
  const Case cases[] = {{2, 7, 87, 2},
                        {87, 34, 3223, 0},
                        {97, 10, 106, 1},
                        {23, 2, 23, 3},
                        {23, 300, 80, 2},
                        {72, 107, 85, 0},
                        {80, 15, 79, 0},
                        {96, 100, 95, 1},
                        // Screens after rows with empty key tables are still found.
                        {79, 6, 80, 2},
                        {13, 1, -1, 2},
                        {105, 1, -1, 2},
                        {56, 3, 84, 1},
                        {108, 202, 84, 1},
                        {33, 238, 76, 2},
                        {40, 1, -1, 2},
                        {999, 1, -1, 2}};
  for (const Case& c : cases) {
    FlowMapOn map(1);
    FlowRequest r;
    EXPECT_EQ(map.NextScreen(c.screen, c.key, &r, true), c.next) << c.screen << " key " << c.key;
    if (c.next >= 0) {
      EXPECT_EQ(r.transition, c.transition) << c.screen << " key " << c.key;
    }
  }
}

// The main pages, with buttons for the transitions under test:
//   23: control 2 closes every screen but the bottom one, reopens 23
//   2:  control 7 opens 87; 87: control 34 names 3223, which has no layout
//   97: control 10 opens 106 as its child; 106: control 103 returns
Layouts& MainPages() {
  static Layouts* l = [] {
    auto* x = new Layouts;
    auto page = [x](int16_t id, const char* name, std::vector<Layouts::Text> more = {},
                    uint8_t multiple = 1) {
      more.insert(more.begin(), {900, name, 10, 10, 229, 30});
      x->Screen(id, Layouts::Full(multiple), more);
    };
    page(23, "Main page 23", {{2, "Restart", 10, 100, 229, 130}});
    for (int16_t id : {40, 79, 41, 6, 43, 10, 1, 24}) {
      static std::deque<std::string> names;
      page(id, names.emplace_back("Screen " + std::to_string(id)).c_str());
    }
    page(18, "Single 18", {}, 0);
    page(2, "Screen 2", {{7, "Open 87", 10, 100, 229, 130}});
    page(97, "Screen 97", {{10, "Open 106", 10, 100, 229, 130}});
    page(87, "Screen 87b", {{34, "Missing", 10, 100, 229, 130}});
    x->Screen(106, Layouts::Frame(20, 60, 219, 200),
              {{901, "Child 106", 30, 70, 209, 90}, {103, "Back", 30, 150, 209, 180}});
    x->Screen(90, Layouts::Frame(20, 80, 219, 220),
              {{302, "", 30, 90, 209, 110}, {500, "Keep", 30, 170, 120, 200}});
    return x;
  }();
  return *l;
}

class Screens : public ::testing::Test {
 protected:
  void SetUp() override { screentest::StartLog(); }
  void TearDown() override { ovnErrorLogForgetForTests(); }
  ce::VirtualClockScope m_clock{5000};
  cetest::TempDeviceRoot m_root{"brenloscreens"};
};

TEST_F(Screens, PageKeyStepsThroughTheMainPagesOnTopOfEachOther) {
  CAppScreenFlowMap map(1);
  Host host(&map, &MainPages());
  EXPECT_EQ(host.Stack(), std::vector<int>{23});
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Main page 23"));
  Host::Script("snap brenloscreens_first; key 0x70; idle");
  EXPECT_EQ(host.Stack(), (std::vector<int>{40, 23}));
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Screen 40"));
  for (int i = 0; i < 4; ++i) Host::Script("key 0x70; idle");
  EXPECT_EQ(host.Stack(), (std::vector<int>{43, 6, 41, 79, 40, 23}));
  // The screen's background without a wallpaper: the default colour
  // scheme's window colour (entry 8).
  Host::Script("snap brenloscreens_page43; expect-pixel 5 " + std::to_string(screentest::kTop + 5) +
               " 0x10F6");
  host.Drawn();
  // No override and no hot key for 31 on 43: the key is taken, nothing opens.
  Host::Script("key 0x70; idle");
  EXPECT_EQ(host.Stack().front(), 43);
  // Key 9 on a page other than 23 goes through the hot keys.
  Host::Script("key 0x72; idle");
  EXPECT_EQ(host.Stack().front(), 24);
  // The cancel key closes the top screen.
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(host.Stack().front(), 43);
}

TEST_F(Screens, AScreensBackgroundIsTheActiveColourSchemesWindowColour) {
  struct Row {
    uint32_t scheme;
    const char* colour;
  } rows[] = {{1, "0x28F2"}, {2, "0x21A2"}, {3, "0x3984"}, {0, "0x10F6"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.scheme);
    CColorScheme::SetActiveScheme(r.scheme);
    CAppScreenFlowMap map(1);
    Host host(&map, &MainPages());
    Host::Script("key 0x70; idle; expect-pixel 5 " + std::to_string(screentest::kTop + 5) + " " +
                 r.colour);
  }
}

TEST_F(Screens, VariantsThreeAndFiveAddScreenTenAndKeyThirty) {
  for (int32_t variant : {3, 5}) {
    CAppScreenFlowMap map(variant);
    Host host(&map, &MainPages());
    Host::Script("key 0x70; idle; key 0x70; idle; key 0x70; idle; key 0x70; idle");
    ASSERT_EQ(host.Stack().front(), 6);
    Host::Script("key 0x70; idle");
    EXPECT_EQ(host.Stack().front(), 10) << variant;
    Host::Script("key 0x70; idle");
    EXPECT_EQ(host.Stack().front(), 43) << variant;
    Host::Script("key 0x1B; idle; key 0x1B; idle; key 0x71; idle");
    EXPECT_EQ(host.Stack().front(), 18) << variant;
    EXPECT_TRUE(Host::Has(host.Drawn(), u"Single 18"));
  }
}

TEST_F(Screens, TransitionsByTappedControls) {
  CAppScreenFlowMap map(1);
  Host host(&map, &MainPages());
  // Up to 43, then hot key 7 opens another 23; its Restart closes every
  // screen but the bottom one and opens 23 once more.
  Host::Script("key 0x70; idle; key 0x70; idle; key 0x70; idle; key 0x70; idle; key 0x70; idle");
  Host::Script("key 0x73; idle");
  EXPECT_EQ(host.Stack(), (std::vector<int>{23, 43, 6, 41, 79, 40, 23}));
  const std::string restart = "tap 20 " + std::to_string(screentest::kTop + 115) + "; idle";
  Host::Script(restart);
  EXPECT_EQ(host.Stack(), (std::vector<int>{23, 23}));

  // Screen 2 (hot key 24) opens 87 on a tap; 87's control is a back step
  // whose entry names a class id (3223), not a screen: it steps back all
  // the same. It was once taken for a screen without a layout and kept the
  // geocache picker open with its pick.
  host.Post(screentest::kKey, 24, 0);
  ASSERT_EQ(host.Stack().front(), 2);
  Host::Script(restart);
  EXPECT_EQ(host.Stack().front(), 87);
  Host::Script(restart);
  EXPECT_EQ(host.Stack().front(), 2);
  for (const std::string& line : brenlotest::LoggedMessages())
    EXPECT_EQ(line.find("3223"), std::string::npos) << line;

  // 97 opens 106 as its child; 106's Back returns and closes it.
  host.Post(screentest::kOpen, 97, 0);
  ASSERT_EQ(host.Stack().front(), 97);
  Host::Script(restart + "; snap brenloscreens_child106");
  EXPECT_EQ(host.Children(97), std::vector<int>{106});
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Child 106"));
  Host::Script("tap 40 " + std::to_string(screentest::kTop + 165) + "; idle");
  EXPECT_TRUE(host.Children(97).empty());
  EXPECT_EQ(host.Stack().front(), 97);
}

namespace {

// Entries without a target: 106's Back steps back one screen, 2's
// control 7 closes down to the bottom screen.
const FlowKeyEntry kFrom23[] = {{0, 2, 2, 97}, {-1, 0, 0, 0}};
const FlowKeyEntry kFrom97[] = {{0, 10, 2, 106}, {-1, 0, 0, 0}};
const FlowKeyEntry kFrom106[] = {{0, 103, 1, -1}, {-1, 0, 0, 0}};
const FlowKeyEntry kFrom2[] = {{0, 7, 6, -1}, {-1, 0, 0, 0}};
const FlowScreenEntry kBackScreens[] = {
    {0, 23, kFrom23}, {0, 97, kFrom97}, {0, 106, kFrom106}, {0, 2, kFrom2}, {-1, 0, nullptr}};
const FlowHotKey kBackHotKeys[] = {{0, 23}, {13, 0}};

class BackFlowMap : public CScreenFlowMap {
 public:
  BackFlowMap() {
    m_tableA = kBackScreens;
    m_hotKeys = kBackHotKeys;
  }
};

}  // namespace

TEST_F(Screens, EntriesWithoutATargetAndTheBackMessageStepBack) {
  BackFlowMap map;
  Host host(&map, &MainPages());
  const std::string tapButton = "tap 20 " + std::to_string(screentest::kTop + 115) + "; idle";
  Host::Script(tapButton + "; " + tapButton);
  ASSERT_EQ(host.Stack(), (std::vector<int>{106, 97, 23}));
  Host::Script("tap 40 " + std::to_string(screentest::kTop + 165) + "; idle");
  EXPECT_EQ(host.Stack(), (std::vector<int>{97, 23})) << "back one screen";

  host.Post(screentest::kOpen, 2, 0);
  ASSERT_EQ(host.Stack(), (std::vector<int>{2, 97, 23}));
  Host::Script(tapButton);
  EXPECT_EQ(host.Stack(), std::vector<int>{23}) << "closed down to the bottom screen";

  // The back message, which no table entry names: back one screen; on the
  // bottom screen nothing happens.
  host.Post(screentest::kOpen, 97, 0);
  host.Post(screentest::kSend, kMsgBack, 0);
  EXPECT_EQ(host.Stack(), std::vector<int>{23});
  host.Post(screentest::kSend, kMsgBack, 0);
  EXPECT_EQ(host.Stack(), std::vector<int>{23});
  EXPECT_TRUE(Host::Has(host.Drawn(), u"Main page 23"));
}

TEST_F(Screens, SingleInstanceScreenComesForward) {
  CAppScreenFlowMap map(1);
  Host host(&map, &MainPages());
  host.Post(screentest::kOpen, 18, 1);
  host.Post(screentest::kOpen, 6, 0);
  EXPECT_EQ(host.Stack(), (std::vector<int>{6, 18, 23}));
  host.Post(screentest::kOpen, 18, 1);
  EXPECT_EQ(host.Stack(), (std::vector<int>{18, 6, 23}));
  // Without the single flag a second one opens.
  host.Post(screentest::kOpen, 18, 0);
  EXPECT_EQ(host.Stack(), (std::vector<int>{18, 18, 6, 23}));
  // A screen the tables lack opens over the whole screen.
  host.Post(screentest::kOpen, 77, 0);
  EXPECT_EQ(host.Stack().front(), 77);
  EXPECT_EQ(host.TopRect(), (PegRect{0, 0, 239, 296}));
}

TEST_F(Screens, EachOpenRequestKeepsItsOwnRecord) {
  CAppScreenFlowMap map(1);
  Host host(&map, &MainPages());
  // Asked for in one turn: the second request must not take the first
  // one's rectangle.
  host.Post(screentest::kOpenTwo, 106, 40);
  EXPECT_EQ(host.Stack(), (std::vector<int>{40, 106, 23}));
  EXPECT_EQ(host.TopRect(), (PegRect{0, 0, 239, 296}));
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(host.TopRect(), (PegRect{20, 60, 219, 200}));
}

TEST_F(Screens, TheRootOpensTheHotKeysScreenOfAKeyNoScreenTook) {
  CAppScreenFlowMap map(1);
  Host host(&map, &MainPages());
  FlowRequest request;
  ASSERT_EQ(map.NextScreen(95, 1002, &request, true), 95);
  ASSERT_TRUE(map.HasCurrentKeyTable());
  // Hot key 24 opens screen 2 through the root's open request; the flow
  // map looks its next screen up afresh.
  host.Post(screentest::kRootKey, 24, 0);
  EXPECT_EQ(host.Stack(), (std::vector<int>{2, 23}));
  EXPECT_FALSE(map.HasCurrentKeyTable());
  // A key without a screen is left to the kit and opens nothing.
  host.Post(screentest::kRootKey, 77, 0);
  EXPECT_EQ(host.Stack(), (std::vector<int>{2, 23}));
}

TEST_F(Screens, DialogsEndWithTheTappedControlOrThreeForCancel) {
  CAppScreenFlowMap map(1);
  Host host(&map, &MainPages());
  host.Post(screentest::kDialog, 90, 302);
  Host::Script("snap brenloscreens_dialog90");
  const auto texts = host.Drawn();
  EXPECT_TRUE(Host::Has(texts, u"Leave the track running?"));
  EXPECT_TRUE(Host::Has(texts, u"Keep"));
  EXPECT_EQ(host.Stack().front(), 90);
  Host::Script("key 0x1B; idle");
  Host::Script("idle");
  EXPECT_EQ(Host::Answers(), std::vector<int>{3});
  EXPECT_EQ(host.Stack(), std::vector<int>{23});
  host.Post(screentest::kDialog, 90, 302);
  Host::Script("tap 50 " + std::to_string(screentest::kTop + 185) + "; idle");
  EXPECT_EQ(Host::Answers(), (std::vector<int>{3, 500}));
  // A dialog screen without a record takes the whole screen.
  host.Post(screentest::kDialog, 95, 302);
  EXPECT_EQ(host.Stack().front(), 95);
  EXPECT_EQ(host.TopRect(), (PegRect{0, 0, 239, 296}));
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(Host::Answers(), (std::vector<int>{3, 500, 3}));
  // The message-box layouts answer as boxes (ESC: 305).
  host.Post(screentest::kDialog, 60, 302);
  Host::Script("key 0x1B; idle");
  EXPECT_EQ(Host::Answers(), (std::vector<int>{3, 500, 3, 305}));
}

}  // namespace
