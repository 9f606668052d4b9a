// Layer control areas: the area text, the per-map lists, the choice of an
// area for a view with its fallbacks, the switching of layers, and the
// engine options.
#include "kx/maps/layerareas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kx/view/map_axes.h"

namespace {

// Keeps the area lists of a test and one set over them. The lists own their areas and the set
// borrows them, marked as shared, so TearDown can free the lists and the destructor can free the
// set afterwards without releasing an area twice. Engine options and the level table are global,
// so they are put back to their defaults around the tests.
class LayerAreas : public ::testing::Test {
 protected:
  void SetUp() override { kxResetEngineOptions(); }
  void TearDown() override {
    for (kxLayerAreaList& l : lists) kxLayerAreaListFree(&l);
    kxResetEngineOptions();
    kxMapLevelTableClear();
  }
  // A list for the map with the given area lines (plain form).
  kxLayerAreaList& List(const kxLayerAreaMap& map, std::vector<const char*> lines) {
    // Adding a list can move the earlier ones, so a reference returned by a previous call must not
    // be used after this. The list also keeps the map's address, so callers pass a named map that
    // stays alive while the list is used, not a temporary.
    lists.emplace_back();
    kxLayerAreaList& l = lists.back();
    l.map = &map;
    EXPECT_TRUE(kxLayerAreaListReserve(&l, static_cast<uint16_t>(lines.size())));
    for (const char* line : lines) {
      kxLayerArea a;
      kxLayerAreaParse(&a, line, false, map.mapNumber);
      EXPECT_TRUE(kxLayerAreaListAdd(&l, &a)) << line;
    }
    return l;
  }
  // A set over the lists made so far (in order), sharing their areas.
  void MakeSet() {
    std::vector<const kxLayerAreaMap*> maps;
    for (auto& l : lists) maps.push_back(l.map);
    ASSERT_TRUE(kxLayerAreaSetInit(&set, static_cast<uint16_t>(maps.size()), maps.data()));
    for (uint16_t i = 0; i < set.count; ++i) {
      // Copies the list's fields including its areas pointer, so both name the same array. The
      // flag on the next line leaves ownership with the original.
      set.lists[i] = lists[i];
      set.lists[i].shared = true;
    }
  }
  // Chooses for a view given in latitudes; {list, area}.
  std::pair<int32_t, int32_t> Choose(double west, double east, double south, double north,
                                     double scale, bool* changed = nullptr) {
    // View Y grows southward, so north gives the smaller value and goes first.
    kxLayerAreaView v = {west, east, kxViewYFromLatitude(north), kxViewYFromLatitude(south), scale};
    bool c = false, limited = false, noFallback = false;
    double s = 0;
    kxLayerAreaSetChoose(&set, v, &c, &limited, &s, &noFallback);
    if (changed) *changed = c;
    lastLimited = limited;
    lastScale = s;
    lastNoFallback = noFallback;
    // The choice is read back from the set, which keeps it for a later kxLayerAreaSetApply; -1
    // stands for no list or no area.
    return {set.chosenList, set.chosenArea};
  }

  std::vector<kxLayerAreaList> lists = std::vector<kxLayerAreaList>();
  kxLayerAreaSet set;
  bool lastLimited = false, lastNoFallback = false;
  double lastScale = 0;

 public:
  ~LayerAreas() override { kxLayerAreaSetFree(&set); }
};

// Kind 1 is the default here; tests pass 2 where the map's own bounds or its slot scales are to
// count.
kxLayerAreaMap Map(uint16_t number, uint16_t layers, uint16_t first = 0, int32_t kind = 1) {
  kxLayerAreaMap m;
  m.mapNumber = number;
  m.layerCount = layers;
  m.firstLayer = first;
  m.kind = kind;
  return m;
}

TEST_F(LayerAreas, TheAreaTextParsesInPlainAndLevelForm) {
  kxLayerArea a;
  EXPECT_TRUE(kxLayerAreaParse(&a, "20 500 5.0 10.0 55.0 60.0 2 7", false, 0));
  // The text says 20, but in the plain form a lower limit below 30 is raised to 30.
  EXPECT_EQ(a.lowerScale, 30.0);
  EXPECT_EQ(a.upperScale, 500.0);
  EXPECT_EQ(a.xMin, 5.0);
  EXPECT_EQ(a.xMax, 10.0);
  // Latitudes change sign on the way to view Y, so the pair swaps places: 55 to 60 north becomes
  // -60 to -55.
  EXPECT_EQ(a.yMin, -60.0);
  EXPECT_EQ(a.yMax, -55.0);
  EXPECT_EQ(a.firstLayer, 2);
  EXPECT_EQ(a.lastLayer, 7);

  EXPECT_TRUE(kxLayerAreaParse(&a, "45\t-3\r\n0 1 0 1 0 0", false, 0));
  EXPECT_EQ(a.lowerScale, 45.0);
  EXPECT_EQ(a.upperScale, 0.0);  // negative scales become 0

  // An area for levels a to b runs from the scale of level a - 1 to that of level b. With this
  // table, level 2 starts at entry 1, which is 100. Level 0 is taken as level 1 and starts at
  // entry 0; its lower limit stays 0, so the plain form's minimum of 30 does not apply here.
  const double levels[] = {0, 100, 200, 400};
  kxMapLevelTableSet(3, levels, 4);
  EXPECT_TRUE(kxLayerAreaParse(&a, "2 9 0 1 0 1 0 0", true, 3));
  EXPECT_EQ(a.lowerScale, 100.0);  // the level below 2
  EXPECT_EQ(a.upperScale, 400.0);  // level 9 capped at the deepest
  EXPECT_TRUE(kxLayerAreaParse(&a, "0 1 0 1 0 1 0 0", true, 3));
  EXPECT_EQ(a.lowerScale, 0.0);  // levels start at 1
  EXPECT_EQ(a.upperScale, 100.0);
  EXPECT_TRUE(kxLayerAreaParse(&a, "3 5 0 1 0 1 0 0", true, 9));  // the default table
  EXPECT_EQ(a.lowerScale, 100.0);
  EXPECT_EQ(a.upperScale, 1000.0);

  // Seven of the eight numbers are present. Parsing still reports success, so it is the layer
  // range of -1 that makes kxLayerAreaListAdd turn such a line away.
  EXPECT_TRUE(kxLayerAreaParse(&a, "40 500 0 1 0 1 3", false, 0));
  EXPECT_EQ(a.firstLayer, -1);  // a line cut short has no layer range
}

TEST_F(LayerAreas, AListRefusesEmptyOrForeignLayerRanges) {
  const kxLayerAreaMap map = Map(0, 8);
  kxLayerAreaList& l = List(map, {});
  // Room for three areas; the third accepted one fills the list, and the same text is then refused
  // as a fourth.
  ASSERT_TRUE(kxLayerAreaListReserve(&l, 3));
  struct Case {
    const char* legend;
    const char* text;
    bool added;
  } cases[] = {{"in range", "40 500 0 10 0 10 0 7", true},
               {"last below first", "40 500 0 10 0 10 5 4", false},
               {"beyond the map's layers", "40 500 0 10 0 10 6 8", false},
               {"no range", "40 500 0 10 0 10", false},
               {"a second one", "40 500 -5 2 20 30 3 3", true},
               {"a third one", "40 500 -5 2 20 30 3 3", true},
               {"the list is full", "40 500 -5 2 20 30 3 3", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    kxLayerArea a;
    kxLayerAreaParse(&a, c.text, false, 0);
    EXPECT_EQ(kxLayerAreaListAdd(&l, &a), c.added);
  }
  EXPECT_EQ(l.count, 3);
  // The list's bounds are the union of its areas: 0 to 10 and -5 to 2 in x, and latitudes 0 to 10
  // and 20 to 30, which are -10 to 0 and -30 to -20 in view Y.
  EXPECT_EQ(l.xMin, -5);
  EXPECT_EQ(l.xMax, 10);
  EXPECT_EQ(l.yMin, -30);
  EXPECT_EQ(l.yMax, 0);

  kxLayerAreaList noMap;
  ASSERT_TRUE(kxLayerAreaListReserve(&noMap, 1));
  kxLayerArea a;
  kxLayerAreaParse(&a, "40 500 0 10 0 10 0 0", false, 0);
  // There is room for the area, but without a map there is no layer count to hold its range
  // against, so it is refused.
  EXPECT_FALSE(kxLayerAreaListAdd(&noMap, &a));
  kxLayerAreaListFree(&noMap);

  // A map of kind 2 cuts the union to its own bounds.
  kxLayerAreaMap bounded = Map(1, 4, 0, 2);
  bounded.xMin = 2;
  bounded.xMax = 4;
  bounded.yMin = -8;
  bounded.yMax = -1;
  // The area covers x 0 to 10 and Y -10 to 0, wider than the map on all four sides, so the union
  // ends up equal to the map's bounds.
  kxLayerAreaList& cut = List(bounded, {"40 500 0 10 0 10 0 0"});
  EXPECT_EQ(cut.xMin, 2);
  EXPECT_EQ(cut.xMax, 4);
  EXPECT_EQ(cut.yMin, -8);
  EXPECT_EQ(cut.yMax, -1);
}

TEST_F(LayerAreas, TheViewChoosesAnAreaByBoxAndScale) {
  const kxLayerAreaMap map = Map(0, 10);
  List(map, {"40 1000 0 10 0 10 0 3", "40 1000 0 20 0 20 4 6", "1000 50000 0 20 0 20 7 9"});
  MakeSet();
  // An area qualifies when its box holds the whole view and the scale lies within its limits. A
  // view at 1 to 2 degrees and scale 500 fits areas 0 and 1, and the first in the list is taken;
  // at 5000 just the third area's range of 1000 to 50000 fits.
  struct Case {
    const char* legend;
    double west, east, south, north, scale;
    int32_t area;
  } cases[] = {
      {"inside both small-scale areas: the first", 1, 2, 1, 2, 500, 0},
      {"outside the first", 12, 13, 1, 2, 500, 1},
      {"the large-scale area", 1, 2, 1, 2, 5000, 2},
      {"an edge counts as inside", 0, 10, 0, 10, 500, 0},
      {"above every upper limit: none", 1, 2, 1, 2, 90000, -1},
      {"outside every area: none", 30, 31, 1, 2, 500, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    auto chosen = Choose(c.west, c.east, c.south, c.north, c.scale);
    EXPECT_EQ(chosen.second, c.area);
    EXPECT_EQ(chosen.first, c.area < 0 ? -1 : 0);
    EXPECT_FALSE(lastLimited);
  }
}

TEST_F(LayerAreas, RepeatingAChoiceReportsNoChange) {
  const kxLayerAreaMap map = Map(0, 10);
  List(map, {"40 1000 0 10 0 10 0 3"});
  MakeSet();
  bool changed = false;
  Choose(1, 2, 1, 2, 500, &changed);
  EXPECT_TRUE(changed);
  Choose(1, 2, 1, 2, 500, &changed);
  EXPECT_FALSE(changed);
  // At 5000 no area fits. Going from an area to none is a change, while staying at none is not.
  Choose(1, 2, 1, 2, 5000, &changed);
  EXPECT_TRUE(changed);
  Choose(1, 2, 1, 2, 5000, &changed);
  EXPECT_FALSE(changed);
}

TEST_F(LayerAreas, TheLastMapWinsAndAMapOfKind2WaitsForItsScaleSlot) {
  const kxLayerAreaMap a = Map(0, 4);
  kxLayerAreaMap b = Map(1, 4, 4, 2);
  // Bounds of the whole world, so that the map's own box cuts nothing and the slot scale alone
  // decides.
  b.xMin = -180;
  b.xMax = 180;
  b.yMin = -90;
  b.yMax = 90;
  b.slotScale[3] = 800;  // option 0 defaults to slot 3
  b.slotScale[5] = 5000;
  List(a, {"40 10000 0 10 0 10 0 3"});
  List(b, {"40 10000 0 10 0 10 0 3"});
  MakeSet();
  // Both maps have a fitting area, and the later one is taken. Map 1 takes part while the scale is
  // within its slot's value: 500 is under 800, but 2000 is not, and the choice goes back to map 0.
  EXPECT_EQ(Choose(1, 2, 1, 2, 500).first, 1);
  EXPECT_EQ(Choose(1, 2, 1, 2, 2000).first, 0);  // above map 1's slot 3
  const uint8_t slot = 5;
  // Slot 5 holds 5000, so map 1 qualifies again at 2000. The set is not rebuilt: option 0 is read
  // at the time of the choice, unlike option 2.
  kxSetEngineOption(0, &slot);
  EXPECT_EQ(Choose(1, 2, 1, 2, 2000).first, 1);
}

TEST_F(LayerAreas, BelowEveryLowerLimitTheFallbackDependsOnOption2) {
  const kxLayerAreaMap map = Map(0, 10);
  List(map, {"5000 90000 0 10 0 10 0 3", "2000 90000 0 20 0 20 4 6"});
  MakeSet();
  // Option 2 is 1 by default: no fallback is used.
  auto chosen = Choose(1, 2, 1, 2, 500);
  EXPECT_EQ(chosen.second, 1);  // the last qualifying candidate
  EXPECT_FALSE(lastLimited);
  EXPECT_TRUE(lastNoFallback);

  // MakeSet initialises the same set again below, so the old one has to be released first. The
  // lists keep their areas, which the set merely shares.
  kxLayerAreaSetFree(&set);
  const uint16_t allow = 0;
  kxSetEngineOption(2, &allow);
  MakeSet();  // option 2 is read when the set is made
  bool changed = false;
  chosen = Choose(1, 2, 1, 2, 500, &changed);
  EXPECT_EQ(chosen.second, 1);  // the smallest lower limit around the centre
  EXPECT_TRUE(lastLimited);
  // The scale reported is the chosen area's lower limit, 2000, the smaller of the two.
  EXPECT_EQ(lastScale, 2000);
  EXPECT_FALSE(lastNoFallback);
  Choose(1, 2, 1, 2, 500, &changed);
  EXPECT_TRUE(changed);  // a limited choice always reports a change
}

TEST_F(LayerAreas, OnlyTheChosenAreasLayersStayOn) {
  const kxLayerAreaMap first = Map(0, 10, 0);
  const kxLayerAreaMap second = Map(1, 4, 10);
  // Layer numbers in the text count from the map's own first layer. For the second map, which
  // starts at 10, the ranges 0-1 and 2-3 mean switches 10-11 and 12-13.
  List(first, {"40 1000 0 10 0 10 0 4", "40 1000 20 30 0 10 3 6", "40 1000 40 50 0 10 7 9"});
  List(second, {"40 1000 60 70 0 10 0 1", "40 1000 80 90 0 10 2 3"});
  MakeSet();
  ASSERT_EQ(Choose(1, 2, 1, 2, 500), std::make_pair(0, 0));
  std::vector<uint8_t> switches(14, 1);
  EXPECT_TRUE(kxLayerAreaSetApply(&set, switches.data(), 14));
  // Map 0 keeps 0-4 (area 0) and loses 5-9; map 1 has no chosen area.
  EXPECT_EQ(switches, (std::vector<uint8_t>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  ASSERT_EQ(Choose(1, 2, 1, 2, 90000).second, -1);
  std::fill(switches.begin(), switches.end(), 1);
  EXPECT_TRUE(kxLayerAreaSetApply(&set, switches.data(), 14));
  EXPECT_EQ(switches, std::vector<uint8_t>(14, 0));

  // A switch table shorter than the maps' layers is not written past.
  std::vector<uint8_t> shortTable(12, 1);
  // The maps cover 14 layers. With a table of 12 the call reports failure, yet the twelve switches
  // it does have are still turned off.
  EXPECT_FALSE(kxLayerAreaSetApply(&set, shortTable.data(), 12));
  EXPECT_EQ(shortTable, std::vector<uint8_t>(12, 0));
}

TEST_F(LayerAreas, ACopySharesTheAreasAndFreesOnlyItsLists) {
  const kxLayerAreaMap map = Map(0, 10);
  List(map, {"40 1000 0 10 0 10 0 3"});
  MakeSet();
  kxLayerAreaSet* copy = kxLayerAreaSetCopy(&set);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->copy);
  EXPECT_EQ(copy->lists[0].areas, set.lists[0].areas);
  EXPECT_TRUE(copy->lists[0].shared);
  kxLayerAreaSetFree(copy);  // the areas stay with the original list
  // Reading through the original list after the copy is gone shows that the shared areas were left
  // in place.
  EXPECT_EQ(lists[0].areas[0].lastLayer, 3);
}

TEST(kxEngineOption, DefaultsWidthsAndReadOnlyOptions) {
  kxResetEngineOptions();
  struct Case {
    int32_t id;
    uint32_t width;
    uint32_t value;
  } cases[] = {{0, 1, 3}, {2, 2, 1}, {3, 4, 0}, {5, 4, 0}, {6, 1, 1}, {7, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    uint8_t buffer[8];
    // The filler shows a write past the option's width: option 2 takes two bytes, so the third
    // must still be 0xEE.
    std::memset(buffer, 0xEE, sizeof(buffer));
    kxGetEngineOption(c.id, buffer);
    uint32_t v = 0;
    std::memcpy(&v, buffer, c.width);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(buffer[c.width], 0xEE);  // nothing written past the width
  }
  // For numbers that are not options, reading leaves the caller's buffer as it was, so a caller
  // must initialise it.
  for (int32_t id : {1, 4, 8, -1}) {
    uint32_t buffer = 0xDEADBEEF;
    kxGetEngineOption(id, &buffer);
    EXPECT_EQ(buffer, 0xDEADBEEFu);
    kxSetEngineOption(id, &buffer);
  }
  const uint32_t seven = 7;
  kxSetEngineOption(3, &seven);
  kxSetEngineOption(6, &seven);
  kxSetEngineOption(7, &seven);
  // The start values differ from the expected ones, so the calls must really write them. Options 3
  // and 6 keep their defaults of 0 and 1 after being set to 7, and option 7 takes the new value.
  uint32_t three = 9, units = 0;
  uint8_t six = 0;
  kxGetEngineOption(3, &three);
  kxGetEngineOption(6, &six);
  kxGetEngineOption(7, &units);
  EXPECT_EQ(three, 0u);
  EXPECT_EQ(six, 1);
  EXPECT_EQ(units, 7u);
  // Options outlive the test and there is no fixture here to restore them.
  kxResetEngineOptions();
}

TEST(kxAttrCodeLookup, OwnTableBuiltInTableAndNoTable) {
  const kxAttrCode own[] = {{7, 70}, {40, 41}};
  kxAttrCodeHolder h;
  h.table = own;
  h.count = 2;
  EXPECT_EQ(kxAttrCodeLookup(&h, 40), 41);
  // The holder's own table has no code 8, so the lookup goes on past it and gives 5.
  EXPECT_EQ(kxAttrCodeLookup(&h, 8), 5);
  kxAttrCodeHolder builtIn;
  builtIn.mapKind = 4;
  builtIn.styleVersion = 1000;
  struct Case {
    uint16_t code;
    int32_t value;
  } cases[] = {{40, 3}, {51, 3}, {92, 3}, {100, 3}, {66, 4},
               {26, 0}, {33, 1}, {34, 2}, {52, 5},  {65, 5}};
  for (const Case& c : cases) EXPECT_EQ(kxAttrCodeLookup(&builtIn, c.code), c.value) << c.code;
  // The built-in table applies from style version 1000. One below that, code 40 gives 6 instead of
  // 3, the same as with no holder.
  builtIn.styleVersion = 999;
  EXPECT_EQ(kxAttrCodeLookup(&builtIn, 40), 6);
  EXPECT_EQ(kxAttrCodeLookup(nullptr, 40), 6);

  int32_t pairs[4] = {1, 2, 3, 4};
  // The count is in pairs, so 2 clears four numbers; checking the last one shows the whole array
  // was covered.
  kxClearPairs(pairs, 2);
  EXPECT_EQ(pairs[3], 0);
  double d[2];
  kxFillDoubles(d, 2);
  EXPECT_EQ(d[1], 8000.0);
  int32_t p[2];
  kxDefaultPair4(p);
  EXPECT_EQ(p[1], 4);
  double upper, lower;
  kxDefaultRange(&upper, &lower);
  EXPECT_EQ(upper, 40.0);
  EXPECT_EQ(lower, 4.0);
  EXPECT_EQ((std::vector<int32_t>{kxMapConstant1(), kxMapConstant2(), kxMapConstant3(),
                                  kxMapConstant4()}),
            (std::vector<int32_t>{1, 0, 1, 4}));
}

TEST(kxMapTable, ReleaseFreesThePoolBlockAndClearsTheTable) {
  kxMapTable t;
  t.table = kxMapPoolAlloc(64);
  ASSERT_NE(t.table, nullptr);
  t.count = 8;
  t.owner = &t;
  kxMapTableRelease(&t);
  EXPECT_EQ(t.table, nullptr);
  EXPECT_EQ(t.count, 0);
  EXPECT_EQ(t.owner, nullptr);
  kxMapTableRelease(&t);  // a released table releases again harmlessly
  kxMapTableRelease(nullptr);
}

}  // namespace
