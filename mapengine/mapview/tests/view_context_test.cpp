// The map view's context over a recording view engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kx/mapview/view_context.h"

namespace {

using namespace kxmapview;

struct FakeTerrain : kxITerrain {
  int32_t answer = 1;
  int32_t shading = -1;
  // The comma operator stores the height first and then returns the answer, so a height is written
  // even when the status is not 1. That lets a test tell whether the caller looks at the status.
  int32_t Elevation(const int32_t*, double* out) override { return *out = 123.5, answer; }
  int32_t SetShading(uint8_t on) override { return shading = on, 1; }
  void SetOption(int32_t) override {}
  void SetArea(const int32_t*) override {}
};

// This engine records what the context passes on and answers with fixed values, so each test can
// compare the two sides. The terrain pointer is borrowed and null unless a test sets it.
struct Engine : kxIViewEngine {
  kxViewRecord_t last{};
  FakeTerrain* terrain = nullptr;
  bool routing = false;
  int resets = 0;
  int32_t screen[4] = {};
  kxCFeature* NewFeature() override { return nullptr; }
  bool WalkObjects(const int32_t*, kxIObjectVisitor* v, uint8_t, const int32_t*) override {
    v->Reset();
    return true;
  }
  void DegreesToMap(double, double, int32_t out[2]) override { out[0] = out[1] = 0; }
  void SetView(const kxViewRecord_t& v) override { last = v; }
  double StoredMetres() override { return 750.0; }
  void GetViewRect(int32_t out[4]) override { out[0] = out[1] = out[2] = out[3] = 7; }
  // Both coordinates are moved by one whatever the result; only a negative x makes it answer
  // false.
  bool TransformPoint(const int32_t in[2], int32_t out[2]) override {
    out[0] = in[0] + 1, out[1] = in[1] + 1;
    return in[0] >= 0;
  }
  bool TestRect(const int32_t*) override { return true; }
  void SetScreenRect(const int32_t r[4]) override {
    for (int i = 0; i < 4; ++i) screen[i] = r[i];
  }
  void ResetPreparation() override { ++resets; }
  void SetOption(uint8_t) override {}
  kxITerrain* Terrain() override { return terrain; }
  bool HasRoutingData() override { return routing; }
};

TEST(MapViewContext, ViewSettingsPassTheViewRecord) {
  auto engine = std::make_unique<Engine>();
  // The raw pointer is taken before the engine moves into the context, and it is good only as long
  // as the context lives.
  Engine* e = engine.get();
  kxCMapViewContext context(std::move(engine), "Map1", 0x1FF);
  // Only the low eight bits of the flag are kept, so 0x1FF reads back as 0xFF.
  EXPECT_EQ(0xFF, context.Flag());
  // The engine reports no routing data by default, which leaves the routing settings null.
  EXPECT_EQ(nullptr, context.GetRoutingSettings());
  const double centre[2] = {10.5, -60.25};
  // Angles are given in degrees and reach the engine in radians: 180 becomes pi.
  context.GetViewSettings()->SetView(centre, 0.0, 180.0);
  EXPECT_EQ(750.0, e->last.metres);  // 0.0 keeps the transform's metres
  EXPECT_NEAR(3.14159265358979, e->last.rotation, 1e-12);
  EXPECT_EQ(-60.25, e->last.centreY);
  context.GetViewSettings()->SetView(centre, 300.0, -90.0);
  EXPECT_EQ(300.0, e->last.metres);
  int32_t in[2] = {-1, 5}, out[2];
  bool flagged = false;
  context.GetViewSettings()->TransformPoint(in, out, &flagged);
  // The engine's false for x = -1 arrives as a raised flag, yet the point is still delivered: 5 +
  // 1 = 6.
  EXPECT_TRUE(flagged);
  EXPECT_EQ(6, out[1]);
  const int32_t rect[4] = {0, 0, 480, 272};
  context.SetScreenRect(rect);
  EXPECT_EQ(480, e->screen[2]);
  // Setting the screen rectangle also resets the preparation, once per call.
  EXPECT_EQ(1, e->resets);
}

TEST(MapViewContext, TerrainAccessAndRoutingSettings) {
  auto bare = std::make_unique<Engine>();
  // Routing is switched on before the move, since the local pointer no longer holds the engine
  // afterwards.
  bare->routing = true;
  kxCMapViewContext without(std::move(bare), "Map2", 0);
  EXPECT_NE(nullptr, without.GetRoutingSettings());
  double h = 0;
  const int32_t p[2] = {1, 2};
  // The terrain access object exists even without a terrain; its calls then answer false or 0, so
  // callers need no null check on it.
  EXPECT_FALSE(without.GetTerrainAccess()->HasTerrain());
  EXPECT_FALSE(without.GetTerrainAccess()->GetElevation(p, &h));
  EXPECT_EQ(0, without.GetTerrainAccess()->SetShading(1));

  // The terrain is declared ahead of the engine and context that point to it, so it is destroyed
  // after them.
  FakeTerrain terrain;
  auto engine = std::make_unique<Engine>();
  engine->terrain = &terrain;
  kxCMapViewContext with(std::move(engine), "Map3", 0);
  EXPECT_TRUE(with.GetTerrainAccess()->HasTerrain());
  EXPECT_TRUE(with.GetTerrainAccess()->GetElevation(p, &h));
  EXPECT_EQ(123.5, h);
  terrain.answer = 2;  // only exactly 1 counts
  EXPECT_FALSE(with.GetTerrainAccess()->GetElevation(p, &h));
  // The terrain takes a byte, so 0x101 cannot arrive whole; it has to be seen there as 1.
  EXPECT_EQ(1, with.GetTerrainAccess()->SetShading(0x101));
  EXPECT_EQ(1, terrain.shading);
}

TEST(PointerArray, ResizeFillsNewEntriesOnly) {
  kxCPointerArray a;
  EXPECT_TRUE(a.Resize(3, 9));
  EXPECT_EQ(9u, a[2]);
  EXPECT_TRUE(a.Resize(3, 1));  // same count: nothing changes
  EXPECT_EQ(9u, a[0]);
  EXPECT_TRUE(a.Resize(1, 1));
  // Shrinking lowers the count but keeps the storage for three entries.
  EXPECT_EQ(3u, a.Capacity());
  // What counts as new is decided by the count, not the capacity: growing from 1 to 4 fills
  // entries 1 to 3 with 5, although slots 1 and 2 held 9 before the array shrank.
  EXPECT_TRUE(a.Resize(4, 5));
  EXPECT_EQ(9u, a[0]);
  EXPECT_EQ(5u, a[1]);
  EXPECT_EQ(5u, a[3]);
  a.Free();
  EXPECT_EQ(0u, a.Count());
  EXPECT_EQ(0u, a.Capacity());
}

}  // namespace

namespace {

// The plain engine does not override these two setters, so only this variant can show what the
// context sends through them.
struct ShadingEngine : Engine {
  kxShadingSettings_t shading{};
  int32_t mode = -1;
  void SetShadingSettings(const kxShadingSettings_t& s) override { shading = s; }
  void SetShadingMode(int32_t m) override { mode = m; }
};

TEST(MapViewContext, ShadingDefaultsGoToTheFourSettersBytesAndFlags) {
  auto engine = std::make_unique<ShadingEngine>();
  ShadingEngine* e = engine.get();
  kxCMapViewContext context(std::move(engine), "Map2", 1);
  const int32_t record[7] = {11, 12, 13, 14, 2, 1, 0x00332211};
  context.GetViewSettings()->SetShadingDefaults(0.0, 20.0, 30.0, 10.0, record);
  // The order changes on the way: the third and fourth arguments form the first pair, record
  // entries 0 to 3 the two middle pairs, and the first two arguments the last pair.
  const double pairs[4][2] = {{30.0, 10.0}, {11, 12}, {13, 14}, {0.0, 20.0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pairs[i][0], e->shading.pairs[i][0]) << i;
    EXPECT_EQ(pairs[i][1], e->shading.pairs[i][1]) << i;
  }
  // The last record entry, 0x00332211, is taken apart from its low byte upward.
  EXPECT_EQ(0x11, e->shading.bytes[0]);
  EXPECT_EQ(0x22, e->shading.bytes[1]);
  EXPECT_EQ(0x33, e->shading.bytes[2]);
  // The words are counted from one here: word 5 is record[4] and word 6 is record[5].
  const uint8_t flags[5] = {0, 1, 1, 0, 0};  // word 5 is 2, word 6 is 1
  for (int i = 0; i < 5; ++i) EXPECT_EQ(flags[i], e->shading.flags[i]) << i;
  // An all-zero record turns the first three flags around, from 0, 1, 1 to 1, 0, 0.
  const int32_t zero[7] = {};
  context.GetViewSettings()->SetShadingDefaults(0, 0, 0, 0, zero);
  EXPECT_EQ(1, e->shading.flags[0]);
  EXPECT_EQ(0, e->shading.flags[1]);
  EXPECT_EQ(0, e->shading.flags[2]);
  context.GetViewSettings()->SetShadingMode(3);
  EXPECT_EQ(3, e->mode);
}

// Two groups of a table: group 0 (symbol 100) with items of symbols 101,
// 102, 103; group 1 (symbol 200) with one item of symbol 201.
struct Table : kxICategoryTable {
  // The first number in each row is the symbol of the group itself. That is why an item count is
  // the row's size less one and item s is found at s + 1, with s = -1 reaching the group.
  std::vector<std::vector<uint16_t>> symbols{{100, 101, 102, 103}, {200, 201}};
  std::string longName = std::string(60, 'x');
  uint16_t GetCategoryCount() override { return static_cast<uint16_t>(symbols.size()); }
  uint16_t GetSubcategoryCount(int32_t c) override {
    return static_cast<uint16_t>(symbols[c].size() - 1);
  }
  uint8_t GetCategoryCode(int32_t c) override { return static_cast<uint8_t>(c + 1); }
  // Group 0 with item 2 gives 10 * 1 + 2 = 12, so a code shows which group and item were asked
  // for.
  uint8_t GetSubcategoryCode(int32_t c, int32_t s) override {
    return static_cast<uint8_t>(10 * (c + 1) + s);
  }
  void GetCategoryName(char* buffer, uint32_t size, int32_t c, int32_t s) override {
    // Only group 1 itself has the 60-character name; its item and everything in group 0 get a
    // short one.
    const std::string n = c == 1 && s < 0 ? longName : "group" + std::to_string(c);
    std::snprintf(buffer, size, "%s", n.c_str());
  }
  uint16_t GetSymbolOf(int32_t c, int32_t s) override { return symbols[c][s + 1]; }
};

struct Categories : kxICategorySource {
  Table table;
  bool hasTable = true;
  // Switches by (category, subcategory); -1 for the category itself.
  std::map<std::pair<int32_t, int32_t>, int32_t> switches;
  int32_t lastTable = -1;
  // Only map 0 has layers. With the offset added they are 13 and 15, and since 13 has no key, a
  // search has to go on to 15 to find table 7.
  bool CategoryLayers(int32_t map, std::vector<int16_t>* layers, int16_t* offset) override {
    if (map != 0) return false;
    *layers = {3, 5};
    *offset = 10;
    return true;
  }
  // Layer 13 has no descriptor; layer 15's key is table 7.
  int32_t PlaceLayerKey(int32_t layer) override { return layer == 15 ? 7 : -1; }
  kxICategoryTable* CategoryTable(int32_t t) override {
    return t == 7 && hasTable ? &table : nullptr;
  }
  void SetCategorySwitch(int32_t t, uint8_t value, int32_t c, int32_t s) override {
    lastTable = t;
    // A later write for the same pair replaces the earlier one, so the map holds the final state
    // of each switch.
    switches[{c, s}] = value;
  }
  // Lists the switches that are on, in key order. The group's own -1 sorts ahead of its items, so
  // group 0 with items 0 and 2 reads "0 0.0 0.2 ".
  std::string Shown() {
    std::string out;
    for (const auto& [k, v] : switches)
      if (v)
        out += std::to_string(k.first) + (k.second < 0 ? "" : "." + std::to_string(k.second)) + " ";
    return out;
  }
};

TEST(CategoryBrowser, ChoosesTheMapsFirstTableWithCategories) {
  Categories source;
  kxCCategoryBrowser browser(&source);
  // Before a selection the counts are 0 and records are refused, so a fresh browser can be
  // queried.
  EXPECT_FALSE(browser.HasSelection());
  EXPECT_EQ(0, browser.GetCategoryCount());
  kxCategoryRecord_t r{};
  EXPECT_FALSE(browser.GetCategory(0, &r));
  EXPECT_FALSE(browser.SelectFromMap(1));  // no category layers
  EXPECT_FALSE(browser.HasSelection());
  ASSERT_TRUE(browser.SelectFromMap(0));
  EXPECT_EQ(7, browser.Table());
  EXPECT_EQ(2, browser.GetCategoryCount());
  EXPECT_EQ(3, browser.GetSubcategoryCount(0));
  ASSERT_TRUE(browser.GetSubcategory(0, 2, &r));
  EXPECT_STREQ("group0", r.name);
  EXPECT_EQ(12, r.code);
  EXPECT_EQ(103, r.symbol);
  // A name over 45 characters keeps 45 and its terminator.
  ASSERT_TRUE(browser.GetCategory(1, &r));
  EXPECT_EQ(std::string(45, 'x'), r.name);
  EXPECT_EQ(2, r.code);
  EXPECT_EQ(200, r.symbol);
  // A later map without a table keeps the choice.
  source.hasTable = false;
  EXPECT_FALSE(browser.SelectFromMap(0));
  EXPECT_EQ(7, browser.Table());
}

TEST(CategoryBrowser, ShowCategoriesByPositionAndBySymbol) {
  struct Row {
    const char* legend;
    // The low half of an entry names the group and the high half the item, with 0 for the whole
    // group. By position both count from one: 1 | 2 << 16 is group 0, item 1.
    std::vector<uint32_t> entries;
    bool byId;
    std::string shown;
  } rows[] = {
      {"whole group 2", {2}, false, "1 1.0 "},
      {"one item of group 1", {1 | 2u << 16}, false, "0 0.1 "},
      {"item past the group's items: the whole group", {1 | 9u << 16}, false, "0 0.0 0.1 0.2 "},
      {"low half 0 and a group past the end skipped", {0, 3, 0xFFFF}, false, ""},
      {"by symbol, whole group", {100}, true, "0 0.0 0.1 0.2 "},
      {"by symbol, two items", {100 | 101u << 16, 100 | 103u << 16}, true, "0 0.0 0.2 "},
      {"by symbol, a single item group keeps its item", {200 | 999u << 16}, true, "1 "},
      {"by symbol, nothing matched", {5}, true, ""},
  };
  for (const Row& r : rows) {
    // A new source for each row keeps switches set by one row out of the next.
    Categories source;
    kxCCategoryBrowser browser(&source);
    kxShowCategories(&browser, 0, r.entries.data(), static_cast<int32_t>(r.entries.size()), r.byId);
    EXPECT_EQ(r.shown, source.Shown()) << r.legend;
    // This holds for the rows that show nothing too: the table was reached and its switches
    // written as off, not merely left alone.
    EXPECT_EQ(7, source.lastTable) << r.legend;
  }
  // Nothing at all for a map without categories or without entries.
  Categories source;
  kxCCategoryBrowser browser(&source);
  const uint32_t one = 1;
  // Here not even an off switch may be written, which is why the map itself is checked and not the
  // list of shown entries.
  kxShowCategories(&browser, 1, &one, 1, false);
  kxShowCategories(&browser, 0, nullptr, 1, false);
  EXPECT_TRUE(source.switches.empty());
}

}  // namespace
