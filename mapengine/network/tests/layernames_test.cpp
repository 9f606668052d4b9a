// The layer directory's object names over a loaded map: marine and
// topographic place rows name map objects of the loaded layers.
#include <gtest/gtest.h>

#include <string>

#include "kx/layers/layertable.h"
#include "kx/places/layernames.h"
#include "kxtest/loadedroadmap.h"

namespace {

// Reads the name of every line of a loaded grid, then tries a short buffer and lookups that must
// fail.
TEST(LayerObjectNames, LoadedLinesGiveTheirLabelTexts) {
  kxtest::NetworkGrid grid;
  kxtest::LoadedRoadMap map;
  ASSERT_EQ(map.Load(grid, false), 0);
  kxCLayerTable* table = map.Table();
  kxCLayerCursor* lines = table->GetLayer(0);
  ASSERT_TRUE(lines && lines->info);
  const int16_t layer = lines->info->layerId;
  const uint16_t mapIndex = static_cast<uint16_t>(table->MapOfIndex(0));
  kxCLayerObjectNames names(table, mapIndex, nullptr);

  char name[44];
  int named = 0;
  for (const auto& [gridId, record] : grid.lines) {
    SCOPED_TRACE(gridId);
    const uint32_t object = static_cast<uint32_t>(map.LineId(gridId));
    const bool found = names.ReadObjectName(layer, object, 0, name, sizeof name);
    // Grid ids below 1000 are rows, labelled "Row" and their number; those from 1000 up are
    // columns without a label.
    if (gridId < 1000) {
      ASSERT_TRUE(found);
      EXPECT_EQ(std::string(name), "Row " + std::to_string(gridId));
      ++named;
    } else {
      EXPECT_FALSE(found) << "columns carry no name";
    }
  }
  // Makes sure the loop really met every row, since the checks inside it would also pass on a grid
  // with none.
  EXPECT_EQ(named, grid.rows);

  const uint32_t first = static_cast<uint32_t>(map.LineId(0));
  // Room for three characters and the terminator, so "Row 0" is cut to "Row".
  char four[4];
  ASSERT_TRUE(names.ReadObjectName(layer, first, 3, four, sizeof four));
  EXPECT_STREQ(four, "Row");
  EXPECT_FALSE(names.ReadObjectName(static_cast<int16_t>(layer + 50), first, 0, name, sizeof name))
      << "a layer that is not loaded";
  EXPECT_FALSE(names.ReadObjectName(layer, first + 500, 0, name, sizeof name)) << "no object";
  // A null table must give a plain false, not a crash.
  EXPECT_FALSE(kxCLayerObjectNames(nullptr, 0, nullptr).ReadObjectName(layer, first, 0, name, 44));
}

}  // namespace
