// The shell's key mapper: the built-in tables open the main screen and map
// no key; a first key of kind 6 arms the sequence table for the second.
#include "shell/shellkeymapper.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellKeyMapper, BuiltInTablesOnlyNameTheMainScreen) {
  ShellKeyMapper m;
  EXPECT_EQ(m.ScreenForKey(0), 16);
  EXPECT_EQ(m.ScreenForKey(3), -1);
  EXPECT_EQ(m.ScreenForKey(5), -1);
  for (int32_t key : {0, 3, 13, 606, 607}) {
    SCOPED_TRACE(key);
    FlowRequest r;
    r.current = 16;
    r.key = key;
    EXPECT_EQ(m.TranslateSequence(&r), -1);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(m.Mode(), 0);
    EXPECT_EQ(m.NextScreen(16, key, &r, true), -1);
  }
}

// Screen 20: key 50 arms the sequence (kind 6), key 51 goes to screen 21
// (kind 4), key 52 has a kind that leads nowhere; key 53's entry is
// followed by one to screen 22 (reached with offset 1). Key 60 after 50
// gives 30.
const FlowKeyEntry kKeys20[] = {{0, 50, 6, 25}, {0, 51, 4, 21}, {0, 52, 3, 23},
                                {0, 53, 1, 24}, {0, 54, 5, 22}, {-1, 0, 0, 0}};
const FlowKeyEntry kKeys21[] = {{-1, 0, 0, 0}};
const FlowScreenEntry kSequenceScreens[] = {
    {0, 20, kKeys20}, {0, 21, kKeys21}, {0, 26, nullptr}, {-1, 0, nullptr}};
const FlowSequenceEntry kSequences[] = {{0, 60, 30}, {-1, 0, 0}};

TEST(ShellKeyMapper, FirstKeyOfKindSixArmsTheSequenceTable) {
  ShellKeyMapper m(nullptr, nullptr, kSequences, kSequenceScreens);
  FlowRequest r;
  r.current = 20;
  r.key = 50;
  EXPECT_EQ(m.TranslateSequence(&r), -1);
  EXPECT_EQ(m.Mode(), 1);
  // The second key comes from the sequence table.
  r.key = 60;
  EXPECT_EQ(m.TranslateSequence(&r), 30);
  EXPECT_EQ(r.transition, 3);
  EXPECT_EQ(m.Mode(), 0);
  // A second key not in the table after an armed first key gives nothing.
  r.key = 50;
  EXPECT_EQ(m.TranslateSequence(&r), -1);
  r.key = 61;
  EXPECT_EQ(m.TranslateSequence(&r), -1);
}

TEST(ShellKeyMapper, PlainEntriesGiveTheirTargetsAndTransitions) {
  struct Case {
    const char* legend;
    int32_t key;
    uint16_t offset;
    int target, transition, mode;
  } cases[] = {
      {"kind 4", 51, 0, 21, 1, 1},
      {"kind 3 leads nowhere", 52, 0, -1, 0, 0},
      {"offset to the next entry, kind 5 a plain step", 53, 1, 22, 2, 1},
      {"kind 1", 53, 0, 24, 0, 1},
      {"kind 5 is not looked for", 54, 0, -1, 0, 0},
      {"offset past the end", 53, 5, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ShellKeyMapper m(nullptr, nullptr, kSequences, kSequenceScreens);
    FlowRequest r;
    r.current = 20;
    r.key = c.key;
    r.offset = c.offset;
    r.transition = 0;
    EXPECT_EQ(m.TranslateSequence(&r), c.target);
    EXPECT_EQ(r.transition, c.transition);
    EXPECT_EQ(m.Mode(), c.mode);
  }
  // A screen without a key table, and one that is not listed.
  ShellKeyMapper m(nullptr, nullptr, kSequences, kSequenceScreens);
  FlowRequest r;
  r.current = 26;
  r.key = 50;
  EXPECT_EQ(m.TranslateSequence(&r), -1);
  r.current = 99;
  EXPECT_EQ(m.TranslateSequence(&r), -1);
  EXPECT_EQ(m.Mode(), 0);
}

}  // namespace
