#include "ui/screenflowmap.h"

#include <gtest/gtest.h>

namespace {

constexpr int16_t E = -1;  // end marker

const FlowKeyEntry kMainKeys[] = {{0, 20, 3, 30},  // kind 3: passed over
                                  {0, 21, 1, 30},      {0, 22, 4, 31}, {0, 23, 5, 32},
                                  {0, 24, 6, 40},      {0, 25, 7, 99}, {0, 26, 2, 30},
                                  {0, 27, 9, 30},       // other kind: passed over
                                  {0, 28, 1, 0x10030},  // only the low 16 bits name the screen
                                  {E, 0, 0, 0}};
const FlowKeyEntry kListKeys[] = {{0, 21, 1, 10}, {0, 21, 2, 32}, {E, 0, 0, 0}};
const FlowKeyEntry kSecondKeys[] = {{0, 5, 1, 10}, {E, 0, 0, 0}};
const FlowKeyEntry kBKeys[] = {{0, 7, 1, 30}, {E, 0, 0, 0}};

const FlowScreenEntry kTableA[] = {{0, 10, kMainKeys}, {0, 30, kListKeys},   {0, 31, kSecondKeys},
                                   {0, 32, nullptr},   {0, 33, kSecondKeys}, {E, 0, nullptr}};
const FlowScreenEntry kTableB[] = {{0, 40, kBKeys}, {0, 30, kSecondKeys}, {E, 0, nullptr}};

const FlowHotKey kHot[] = {{3, 10}, {3, 11}, {5, 55}, {3, 12}, {13, 0}, {5, 66}};

class TestMap : public CScreenFlowMap {
 public:
  TestMap(const FlowHotKey* hot = kHot) {
    m_tableA = kTableA;
    m_tableB = kTableB;
    m_hotKeys = hot;
  }
  void Select(int s) { m_selector = s; }
  const FlowKeyEntry* Current() const { return m_current; }
};

TEST(ScreenFlowMap, KindsGiveTransitions) {
  struct Case {
    int32_t key;
    int want;
    int32_t transition;
  };
  const Case cases[] = {{21, 30, 0}, {22, 31, 1}, {23, 32, 5},  {24, 40, 3},
                        {25, 99, 4}, {26, 30, 2}, {28, 0x30, 0}};
  for (const Case& c : cases) {
    TestMap map;
    FlowRequest r;
    EXPECT_EQ(map.NextScreen(10, c.key, &r, false), c.want) << c.key;
    EXPECT_EQ(r.result, c.want);
    EXPECT_EQ(r.transition, c.transition) << c.key;
    EXPECT_EQ(r.current, 10);
    EXPECT_EQ(r.key, c.key);
  }
}

TEST(ScreenFlowMap, CurrentKeyTableFollowsNavigation) {
  TestMap map;
  FlowRequest r;
  // Only kind 3 (or an unknown kind) for the key: nothing, table kept.
  EXPECT_EQ(map.NextScreen(10, 20, &r, false), -1);
  EXPECT_EQ(map.Current(), kMainKeys);
  EXPECT_EQ(map.NextScreen(10, 27, &r, false), -1);
  EXPECT_EQ(map.Current(), kMainKeys);
  // To 30: its key table becomes current, so 21 now goes to 10.
  EXPECT_EQ(map.NextScreen(10, 21, &r, false), 30);
  EXPECT_EQ(map.NextScreen(999, 21, &r, false), 10);
  // The entry offset steps past the matching entry.
  EXPECT_EQ(map.NextScreen(30, 21, &r, true), 10);
  r.offset = 1;
  EXPECT_EQ(map.NextScreen(30, 21, &r, true), 32);
  EXPECT_EQ(r.transition, 2);
  // Screen 32 has no key table: the current table is cleared...
  EXPECT_EQ(map.Current(), nullptr);
  // ...and an offset past the end of the table gives nothing.
  r.offset = 2;
  EXPECT_EQ(map.NextScreen(30, 21, &r, true), -1);
}

TEST(ScreenFlowMap, MissingScreensAndTheOtherTable) {
  TestMap map;
  FlowRequest r;
  EXPECT_EQ(map.NextScreen(77, 1, &r, false), -1);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.transition, 2);
  // Screen 33 sits after the entry without a key table: the scan stops there.
  EXPECT_EQ(map.NextScreen(33, 5, &r, true), -1);
  // 40 only in table B: the target 30 is then looked up in B as well.
  EXPECT_EQ(map.NextScreen(40, 7, &r, true), 30);
  EXPECT_EQ(map.Current(), kSecondKeys);
  // Selector 1 starts in B; an unknown selector gives -1.
  map.Select(1);
  EXPECT_EQ(map.NextScreen(10, 21, &r, true), 30);  // 10 only in A
  EXPECT_EQ(map.Current(), kListKeys);              // found in A, so 30 of A
  map.Select(2);
  EXPECT_EQ(map.NextScreen(10, 21, &r, true), -1);
}

TEST(ScreenFlowMap, HotKeysStepThroughKeyThree) {
  TestMap map;
  EXPECT_EQ(map.ScreenForKey(3), 11);  // the cursor starts at 1
  EXPECT_EQ(map.ScreenForKey(3), 10);  // entry 2 is not key 3: search again
  EXPECT_EQ(map.ScreenForKey(3), 11);
  EXPECT_EQ(map.ScreenForKey(5), 55);
  EXPECT_EQ(map.ScreenForKey(6), -1);  // not past key 13
  const FlowHotKey onlyEnd[] = {{13, 0}};
  TestMap empty(onlyEnd);  // a cursor past the end is not read
  EXPECT_EQ(empty.ScreenForKey(3), -1);
  TestMap none(nullptr);
  EXPECT_EQ(none.ScreenForKey(3), -1);
}

}  // namespace
