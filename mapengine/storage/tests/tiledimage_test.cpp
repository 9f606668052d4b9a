// A tiled layer image written by the test yields the tiles covering a box
// through the tile grid, with their bytes read from the volume files.
#include <algorithm>
#include <string>

#include "fixture.h"
#include "kx/tiledimage.h"

namespace {

using kxtest::Bytes;

class TiledImage : public StorageTest {};

// Volume bytes: at each tile's offset a 4-byte length and the tile's text.
Bytes Volume(const std::vector<std::pair<uint32_t, std::string>>& tiles, uint32_t size) {
  Bytes v(size, 0);
  for (const auto& t : tiles) {
    kxtest::SetLE32(v, t.first, static_cast<uint32_t>(t.second.size()));
    for (size_t i = 0; i < t.second.size(); ++i)
      v[t.first + 4 + i] = static_cast<uint8_t>(t.second[i]);
  }
  return v;
}

TEST_F(TiledImage, TilesCoveringABoxComeFromTheirVolumes) {
  // Cells of 1 degree: column c covers longitude c - 180, row r latitude r - 90.
  kxtest::TlmDesc s;
  s.volumes = 2;
  s.maxEntries = 3;
  s.tiles = {{190, 100, 0, 0}, {191, 100, 1, 0}, {190, 101, 0, 64}, {185, 100, 1, 64}};
  root.Write("\\Maps\\topo.tlm", kxtest::BuildTlm(s));
  root.Write("\\Maps\\topo.a00", Volume({{0, "tile 190/100"}, {64, "tile 190/101"}}, 128));
  root.Write("\\Maps\\topo.a01", Volume({{0, "tile 191/100"}, {64, "tile 185/100"}}, 128));
  kxCTiledLayerImage image;
  ASSERT_TRUE(image.Open("\\Maps\\topo", 0));
  kxCTiledLayer layer;
  image.Describe(layer);
  layer.bounds = {0, 20, 0, 20};
  kxCTileGroup group;
  group.cellWidth = layer.cellWidth;
  group.cellHeight = layer.cellHeight;
  group.layers.push_back(&layer);
  layer.group = &group;

  std::vector<std::unique_ptr<kxCTileRecord>> tiles;
  kxCBoxList gaps;
  // Longitudes 10.5 to 11.5, latitudes 10.5 to 11.5: cells 190-191 x 100-101.
  group.CollectTiles({10.5, 11.5, 10.5, 11.5}, tiles, gaps);
  std::vector<std::string> texts;
  for (auto& t : tiles) {
    ASSERT_EQ(t->Open(), 1);
    char buf[32] = {};
    t->Read(buf, sizeof(buf) - 1);
    texts.push_back(buf);
    t->Close();
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"tile 190/100", "tile 190/101", "tile 191/100"}));
  EXPECT_EQ(gaps.Count(), 1u);  // cell 191/101 has no tile
}

TEST_F(TiledImage, MissingVolumeKeepsTheImageClosed) {
  kxtest::TlmDesc s;
  s.volumes = 2;
  s.tiles = {{1, 1, 1, 0}};
  root.Write("\\Maps\\topo.tlm", kxtest::BuildTlm(s));
  root.Write("\\Maps\\topo.a00", Bytes(8, 0));
  kxCTiledLayerImage image;
  EXPECT_FALSE(image.Open("\\Maps\\topo", 0));
  EXPECT_EQ(image.Find(1, 1), -1);
  uint32_t off = 0;
  EXPECT_EQ(image.GetTileFile(0, off), nullptr);
}

}  // namespace
