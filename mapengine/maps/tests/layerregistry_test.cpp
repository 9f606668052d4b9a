// Layer image registry: filing layers into resolution groups, refusing
// layers whose sizes make no grid, choosing a group by the ratio rules,
// collecting tiles with the gaps filled, coarse first.
#include "kx/maps/layerregistry.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "raster_fixture.h"

namespace {

// The registry is one object shared by all tests in the process, so layers left by one test would
// still be filed during the next. TearDown destroys it, and the next call of R() starts from an
// empty one.
class LayerRegistry : public MapsTest {
 protected:
  void TearDown() override {
    kxCLayerImageRegistry::Destroy();
    MapsTest::TearDown();
  }
  kxCLayerImageRegistry& R() { return *kxCLayerImageRegistry::Instance(); }
  // The files are written first because registration reads them. The path carries no extension.
  // The result is the new layer's index, counted from 0, or -1 when the layer is refused.
  int32_t Add(const std::string& path, const RasterLayer& l) {
    WriteRasterLayer(root, path, l);
    return R().AddLayerImage(path.c_str());
  }
  // Reads at most 63 bytes into 64 zeroed ones, so the text stays terminated whatever the tile
  // holds. A generated tile's text is its layer's name, column and row, as in "F 90/45".
  static std::string Text(kxRasterTile* t) {
    EXPECT_EQ(t->Open(), 1);
    char buffer[64] = {};
    t->Read(buffer, sizeof(buffer) - 1);
    t->Close();
    return buffer;
  }
};

TEST_F(LayerRegistry, LayersOfOneResolutionShareAGroupAndAFinerOneGoesBefore) {
  ASSERT_EQ(Add("\\R\\a", {"a", 0, 2, 0, 2, 1, 1, 256, 256}), 0);
  ASSERT_EQ(Add("\\R\\b", {"b", 2, 4, 0, 2, 1, 1, 256, 256}), 1);
  ASSERT_EQ(R().GetGroupCount(), 1);
  // More pixels for the same degrees: finer, placed before.
  ASSERT_EQ(Add("\\R\\c", {"c", 0, 2, 0, 2, 1, 1, 512, 512}), 2);
  ASSERT_EQ(R().GetGroupCount(), 2);
  // One degree over 512 pixels, against 1/256 for the first two layers: the smaller step sorts
  // first.
  EXPECT_DOUBLE_EQ(R().GetGroup(0)->degPerPixelX, 1.0 / 512);
  // Inserting the group moved the first one: its layers follow it.
  EXPECT_EQ(R().GetGroupIndex(R().GetLayer(0)->group), 1);
  EXPECT_EQ(R().GetGroupIndex(R().GetLayer(1)->group), 1);
  EXPECT_EQ(R().GetGroupIndex(R().GetLayer(2)->group), 0);
  EXPECT_EQ(R().GetGroup(1)->layers.size(), 2u);
  kxLayerGroup outside;
  EXPECT_EQ(R().GetGroupIndex(&outside), -1);

  RasterLayerInfo info;
  R().Describe(1, info);
  EXPECT_EQ(info.bounds.west, 2);
  EXPECT_EQ(info.bounds.east, 4);
  EXPECT_EQ(info.bounds.north, 2);
  EXPECT_EQ(info.tileWidth, 256);
  EXPECT_EQ(info.extra, 0xABCD);  // the header word
  EXPECT_EQ(info.name, "\\R\\b");
  EXPECT_EQ(info.mapId, 1);
  EXPECT_EQ(info.groupIndex, 1);
}

TEST_F(LayerRegistry, GroupsSortByYResolutionThenXThenTileSize) {
  // {tile width, tile height, pixels wide, pixels high}, added in this order.
  struct L {
    double w, h;
    uint16_t pw, ph;
  } layers[] = {{2, 1, 100, 100}, {1, 1, 100, 100}, {1, 2, 100, 200},
                {2, 2, 200, 200}, {1, 1, 50, 100},  {2, 1, 100, 100}};
  int32_t n = 0;
  for (const L& l : layers)
    ASSERT_GE(Add("\\R\\l" + std::to_string(n++), {"l", 0, 4, 0, 4, l.w, l.h, l.pw, l.ph}), 0);
  ASSERT_EQ(R().GetGroupCount(), 5);
  EXPECT_EQ(R().GetGroupIndex(R().GetLayer(0)->group), R().GetGroupIndex(R().GetLayer(5)->group));
  std::vector<std::vector<double>> keys;
  for (int32_t g = 0; g < R().GetGroupCount(); ++g) {
    const kxLayerGroup* k = R().GetGroup(g);
    keys.push_back({k->degPerPixelY, k->degPerPixelX, k->cellWidth, k->cellHeight});
  }
  EXPECT_EQ(keys, (std::vector<std::vector<double>>{{0.01, 0.01, 1, 1},
                                                    {0.01, 0.01, 1, 2},
                                                    {0.01, 0.01, 2, 2},
                                                    {0.01, 0.02, 1, 1},
                                                    {0.01, 0.02, 2, 1}}));
}

TEST_F(LayerRegistry, LayersWithoutAUsableGridAreRefused) {
  // NaN needs its own case: it compares false with every number, so a check for "zero or less"
  // alone would let it through.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* legend;
    RasterLayer layer;
  } cases[] = {
      {"zero pixels wide", {"z", 0, 1, 0, 1, 1, 1, 0, 256}},
      {"zero pixels high", {"z", 0, 1, 0, 1, 1, 1, 256, 0}},
      {"zero tile width", {"z", 0, 1, 0, 1, 0, 1, 256, 256}},
      {"negative tile height", {"z", 0, 1, 0, 1, 1, -1, 256, 256}},
      {"not a number", {"z", 0, 1, 0, 1, nan, 1, 256, 256}},
      {"infinite", {"z", 0, 1, 0, 1, 1, inf, 256, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(Add("\\R\\bad", c.layer), -1);
    // Both counts stay 0, so a refusal leaves neither a layer nor an empty group behind.
    EXPECT_EQ(R().GetLayerCount(), 0);
    EXPECT_EQ(R().GetGroupCount(), 0);
  }
  EXPECT_EQ(R().AddLayerImage("\\R\\missing"), -1);
  // Writes just the first of the two files that make a layer; without the second the layer is
  // refused.
  root.Write("\\R\\novolume.tlm", BuildRasterLayer({"n", 0, 1, 0, 1, 1, 1, 8, 8}).first);
  EXPECT_EQ(R().AddLayerImage("\\R\\novolume"), -1);
  // The refusals used up no index: the first accepted layer is still 0.
  EXPECT_EQ(Add("\\R\\good", {"g", 0, 1, 0, 1, 1, 1, 8, 8}), 0);
}

// The distance of a ratio r from 1 is the larger of r and 1/r, so fine and coarse sides compare
// fairly. For 0.5 and 1.5, 1/0.5 = 2 exceeds 1.5 and 0.5 is returned; for 0.8 and 1.5, 1/0.8 =
// 1.25 does not, and 1.5 is returned.
TEST(kxCLayerImageRegistry, RatioTakesTheSideFurtherFromTheWantedResolution) {
  struct Case {
    double vx, vy, r;
  } cases[] = {{2, 3, 3},       {0.5, 0.8, 0.5}, {0.5, 1.5, 0.5}, {0.8, 1.5, 1.5},
               {1.5, 0.5, 0.5}, {3, 0.8, 3},     {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vx) + " " + std::to_string(c.vy));
    EXPECT_DOUBLE_EQ(kxCLayerImageRegistry::Ratio(c.vx * 0.01, c.vy * 0.02, 0.01, 0.02), c.r);
  }
}

TEST_F(LayerRegistry, TheGroupIsChosenByTheRatioRules) {
  // Tiles of r degrees and 100 pixels, wanted 0.01 degrees per pixel: ratio r.
  struct Case {
    const char* legend;
    std::vector<double> ratios;
    double chosen;  // 0: none
  } cases[] = {
      {"exact beats finer", {0.6, 1.0}, 1.0},
      {"exact beats coarser", {1.0, 2.0}, 1.0},
      {"too fine and coarse enough", {0.4, 3.0}, 3.0},
      {"1 / 0.6 is above 1.5", {0.6, 1.5}, 1.5},
      {"1 / 0.9 is below 1.5", {0.9, 1.5}, 0.9},
      {"a single group too coarse", {4.5}, 0},
      {"a single group in range", {3.0}, 3.0},
      {"a single group too fine", {0.3}, 0},
      {"nothing in range", {0.3, 5.0}, 0},
      {"the finest within range", {0.5, 0.7, 0.8}, 0.8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Groups of the previous case would otherwise compete in this one.
    kxCLayerImageRegistry::Destroy();
    int32_t n = 0;
    for (double r : c.ratios)
      ASSERT_GE(Add("\\R\\g" + std::to_string(n++), {"g", 0, 3, 0, 3, r, r, 100, 100}), 0);
    const int32_t g = R().ChooseGroup({1, 2, 1, 2}, 0.01, 0.01, {});
    if (c.chosen == 0) {
      EXPECT_EQ(g, -1);
    } else {
      ASSERT_GE(g, 0);
      // The tile width equals the ratio by construction, so it identifies the group without
      // relying on its sorted position.
      EXPECT_DOUBLE_EQ(R().GetGroup(g)->cellWidth, c.chosen);
    }
    // A view outside every layer chooses nothing.
    EXPECT_EQ(R().ChooseGroup({50, 51, 50, 51}, 0.01, 0.01, {}), -1);
  }
}

TEST_F(LayerRegistry, ANonPositiveWantedResolutionSelectsNothing) {
  ASSERT_EQ(Add("\\R\\a", {"a", 0, 2, 0, 2, 1, 1, 100, 100}), 0);
  kxRasterTileSet set;
  for (double want : {0.0, -0.01, std::numeric_limits<double>::quiet_NaN()}) {
    // A wanted resolution that cannot be used is no failure: the call answers true and leaves the
    // set empty.
    EXPECT_TRUE(R().FindTiles({0.5, 1.5, 0.5, 1.5}, want, 0.01, set, true));
    EXPECT_EQ(set.GetCount(), 0);
    EXPECT_TRUE(R().FindTiles({0.5, 1.5, 0.5, 1.5}, 0.01, want, set, true));
    EXPECT_EQ(set.GetCount(), 0);
  }
  EXPECT_TRUE(R().FindTiles({0.5, 1.5, 0.5, 1.5}, 0.01, 0.01, set, true));
  // The same view with usable values is the control. It crosses the 1-degree tile edge at 1 in
  // both directions, hence 2 by 2 tiles.
  EXPECT_EQ(set.GetCount(), 4);
}

TEST_F(LayerRegistry, GapsAreFilledFromOtherGroupsWithNoTileTwiceCoarseFirst) {
  // The chosen group (2-degree tiles, ratio 1) covers 0..4 of a view from 0.5
  // to 7.5; the rest comes from 1.6-degree tiles (ratio 2), whose columns
  // straddle the chosen group's cells, so two gaps meet the same tiles.
  ASSERT_EQ(Add("\\R\\fine", {"F", 0, 4, 0, 2, 2, 2, 200, 200}), 0);
  ASSERT_EQ(Add("\\R\\coarse", {"C", 0, 10, 0, 2, 1.6, 1.6, 80, 80}), 1);
  const int32_t fine = R().GetGroupIndex(R().GetLayer(0)->group);
  const int32_t coarse = R().GetGroupIndex(R().GetLayer(1)->group);
  ASSERT_LT(fine, coarse);
  const kxTileBox_t view = {0.5, 7.5, 0.5, 1.5};

  kxRasterTileSet set;
  // With the last argument false the gaps stay open and the chosen group's two tiles are the whole
  // result.
  ASSERT_TRUE(R().FindTiles(view, 0.01, 0.01, set, false));
  std::vector<std::string> texts;
  for (int32_t i = 0; i < set.GetCount(); ++i) texts.push_back(Text(set.GetTile(i)));
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"F 90/45", "F 91/45"}));

  ASSERT_TRUE(R().FindTiles(view, 0.01, 0.01, set, true));
  texts.clear();
  std::set<std::vector<int32_t>> seen;
  bool coarsePart = true;
  for (int32_t i = 0; i < set.GetCount(); ++i) {
    kxRasterTile* t = set.GetTile(i);
    EXPECT_TRUE(seen.insert({t->groupIndex, t->column, t->row, t->mapId}).second);
    // Coarse tiles first, then the chosen group's.
    if (t->groupIndex == fine) coarsePart = false;
    if (!coarsePart) {
      EXPECT_EQ(t->groupIndex, fine);
    }
    texts.push_back(Text(t));
  }
  std::sort(texts.begin(), texts.end());
  // Columns count from -180 and rows from -90. A view from 0.5 to 7.5 leaves 4 to 7.5 open, which
  // is coarse columns 115 (4 to 5.6), 116 (5.6 to 7.2) and 117 (7.2 to 8.8). Column 116 crosses
  // the chosen grid's edge at 6, so both gaps ask for it. Rows 56 and 57 meet at 1.2, inside the
  // view.
  EXPECT_EQ(texts, (std::vector<std::string>{"C 115/56", "C 115/57", "C 116/56", "C 116/57",
                                             "C 117/56", "C 117/57", "F 90/45", "F 91/45"}));
  EXPECT_EQ(set.GetTile(0)->groupIndex, coarse);
  EXPECT_EQ(set.GetTile(0)->tileWidth, 80);

  ASSERT_TRUE(R().FindTiles({100, 101, 10, 11}, 0.01, 0.01, set, true));
  // The set held eight tiles before this call: a search replaces the contents, also when it finds
  // nothing.
  EXPECT_EQ(set.GetCount(), 0);
}

TEST_F(LayerRegistry, TheLayersShareTheRegistrysBlockCache) {
  ASSERT_EQ(Add("\\R\\a", {"a", 0, 8, 0, 8, 1, 1, 100, 100}), 0);
  ASSERT_EQ(Add("\\R\\b", {"b", 0, 8, 0, 8, 0.5, 0.5, 100, 100}), 1);
  // Registering layers puts no block in the cache; the tile search below does.
  EXPECT_EQ(R().Cache().Count(), 0u);
  kxRasterTileSet set;
  ASSERT_TRUE(R().FindTiles({0.5, 7.5, 0.5, 7.5}, 0.01, 0.01, set, true));
  // The view touches 8 columns and 8 rows of the 1-degree layer, which covers it whole, so the
  // half-degree layer adds nothing.
  EXPECT_EQ(set.GetCount(), 64);
  EXPECT_GT(R().Cache().Count(), 0u);
  EXPECT_LE(R().Cache().TotalBytes(), R().Cache().Budget());
}

}  // namespace
