// 3D building packages and detail level tables of a map's main file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kx/configfile.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/heap.h"
#include "kx/imagepath.h"
#include "kx/mapconfig/buildings3d.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace {

class Buildings3DTest : public kxtest::EngineFilesTest {
 protected:
  // A map of three main-file layers and one POI layer from global layer 2.
  kxMapConfigPlace_t Map(uint8_t imageType,
                         const std::vector<std::pair<std::string, std::string>>& keys) {
    root.Write("\\Maps\\m.ini", kxtest::BuildIni({{"3DBUILD_INFO", keys}}));
    main = std::make_unique<ConfigFile>();
    EXPECT_TRUE(main->Open("\\Maps\\m.ini"));
    kxMapConfigPlace_t m;
    m.main = main.get();
    m.mapIndex = 0;  // no zoom rows: the default table
    m.firstLayer = 2;
    m.layerCount = 4;
    m.mainLayers = 3;
    m.imageType = imageType;
    return m;
  }
  static double Scale(int32_t level) {
    double s = 0;
    kxZoomLevelScale(&s, 0, level);
    return s;
  }
  kxtest::DeviceRoot root;
  std::unique_ptr<ConfigFile> main;
};

}  // namespace

TEST_F(Buildings3DTest, PackagesByImageTypeAndKeys) {
  struct {
    uint8_t imageType;
    uint8_t model, texture;
  } cases[] = {{2, 255, 255}, {7, 0, 1}};
  for (auto c : cases) {
    std::vector<kx3DPackages_t> pairs(8, kx3DPackages_t{9, 9});
    kxMapConfigPlace_t m =
        Map(c.imageType, {{"1_MODEL_PACKAGE", "3"}, {"2_TEXTURE_PACKAGE", "260"}});
    EXPECT_EQ(kxRead3DPackages(m, pairs.data()), 1);
    EXPECT_EQ(pairs[1].model, 9);  // another map's layer
    EXPECT_EQ(pairs[2].model, c.model);
    EXPECT_EQ(pairs[2].texture, c.texture);
    EXPECT_EQ(pairs[3].model, 3);
    EXPECT_EQ(pairs[3].texture, c.texture);
    EXPECT_EQ(pairs[4].model, c.model);
    EXPECT_EQ(pairs[4].texture, 4);  // the low byte of 260
    EXPECT_EQ(pairs[5].model, 9);    // the POI layer keeps its pair
  }
}

TEST_F(Buildings3DTest, LevelTablesFromDefaultsAndKeys) {
  kxCMapScaleTableSet tables(6);
  kxMapConfigPlace_t m = Map(7, {{"1_MODEL", "1 3"}, {"2_LOW_RES", "0 6 0 6 0 6 0 6 0 6"}});
  ASSERT_TRUE(kxRead3DLevels(m, &tables));
  // Every layer's tables snap on the map's row, the POI layer's too.
  for (int32_t g = 2; g < 6; ++g) {
    EXPECT_TRUE(tables.Single(g).Snap()) << g;
    EXPECT_EQ(tables.Single(g).SnapRow(), 0) << g;
    EXPECT_TRUE(tables.Group(g)[3].Snap()) << g;
  }
  EXPECT_FALSE(tables.Single(1).Snap());
  EXPECT_EQ(tables.Single(5).RowCount(), 0);  // POI layer: empty

  // Defaults: the model shown from level 0 to 4, the high resolution form
  // from 0 to 1, at each of the five detail levels.
  const kxCScaleLevelTable& model = tables.Single(2);
  ASSERT_EQ(model.RowCount(), 5);
  for (uint16_t row = 0; row < 5; ++row) {
    EXPECT_EQ(kxScaleLevelTableLookup(&model, (Scale(3) + Scale(4)) / 2, row), 1) << row;
    EXPECT_EQ(kxScaleLevelTableLookup(&model, (Scale(4) + Scale(5)) / 2, row), 0) << row;
    EXPECT_EQ(kxScaleLevelTableLookup(&tables.Group(2)[0], (Scale(1) + Scale(2)) / 2, row), 0)
        << row;
  }
  EXPECT_EQ(kxScaleLevelTableLookup(&tables.Group(2)[0], Scale(1) / 2, 0), 1);
  // Layer 1's model key: level 1 to 3 in the first row, the missing pairs
  // read as 0 and show nothing.
  const kxCScaleLevelTable& custom = tables.Single(3);
  EXPECT_EQ(kxScaleLevelTableLookup(&custom, (Scale(2) + Scale(3)) / 2, 0), 1);
  EXPECT_EQ(kxScaleLevelTableLookup(&custom, (Scale(3) + Scale(4)) / 2, 0), 0);
  for (uint16_t row = 1; row < 5; ++row)
    EXPECT_EQ(kxScaleLevelTableLookup(&custom, (Scale(2) + Scale(3)) / 2, row), 0) << row;
  // Layer 2's low resolution key reaches level 6.
  EXPECT_EQ(kxScaleLevelTableLookup(&tables.Group(4)[2], (Scale(5) + Scale(6)) / 2, 4), 1);
}

TEST_F(Buildings3DTest, LevelTablesRefusedOrSkipped) {
  kxCMapScaleTableSet tables(6);
  kxMapConfigPlace_t other = Map(2, {{"0_MODEL", "1 3"}});
  EXPECT_TRUE(kxRead3DLevels(other, &tables));
  EXPECT_FALSE(tables.Single(2).Snap());
  EXPECT_EQ(tables.Single(2).RowCount(), 0);

  kxMapConfigPlace_t empty = Map(7, {});
  empty.layerCount = 0;
  empty.mainLayers = 0;
  EXPECT_FALSE(kxRead3DLevels(empty, &tables));
  kxCMapScaleTableSet small(5);  // global layers 2 to 5 do not fit
  EXPECT_FALSE(kxRead3DLevels(Map(7, {}), &small));
}
