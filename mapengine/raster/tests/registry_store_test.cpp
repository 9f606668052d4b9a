// The raster store over the raster registries: a tiled layer written to a
// device root, filed in the layer image registry, read back as tiles with
// their keys and rectangles and drawn.
#include <gtest/gtest.h>

#include "canvas_fixture.h"
#include "kx/enginefile.h"
#include "kx/enginelock.h"
#include "kx/fileservice.h"
#include "kx/maps/layerregistry.h"
#include "kx/raster/raster_renderer.h"
#include "kx/raster/raster_store.h"
#include "kx/raster/tile_cache.h"
#include "kxtest/mapfiles.h"
#include "tile_store_fixture.h"

using namespace kx_raster_test;

namespace {

// Builds a one-layer raster fixture on a temporary device root and checks the registry-backed
// store against it, first tile by tile and then through the renderer. SetUp installs the file
// hooks, encodes four JPEG tiles into a volume, writes the index and volume, and files the layer
// in the process-wide registry that the store reads. The reference decodes kept in pictures, keyed
// by column and row, are what the drawn pixels must equal. TearDown destroys the registry, so each
// test files its own layer.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    static kxFileHooks_t hooks{};  // the installed table is kept by pointer
    kxGetEngineFileHooks(&hooks);
    kxCEngineFile::InstallHooks(&hooks);
    kxSetFileHooks(&hooks);
    // 1-degree tiles of 16 x 16 pixels over longitude 0..2, latitude 0..2.
    kxtest::TlmDesc d;
    d.pixelsA = d.pixelsB = 16;
    d.withBounds = true;
    d.west = d.south = 0;
    d.east = d.north = 2;
    d.maxEntries = 8;
    kxtest::Bytes volume;
    for (int32_t c = 180; c < 182; ++c) {
      for (int32_t r = 90; r < 92; ++r) {
        const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, [c, r](int x, int y) {
          return Rgb{static_cast<uint8_t>(60 * (c - 180) + 4 * x),
                     static_cast<uint8_t>(90 * (r - 90) + 5 * y), 77};
        });
        int w, h;
        pictures[{c, r}] = ReferenceDecode(jpeg, &w, &h);
        // The offset is taken before the length is appended, so it points at the four-byte size in
        // front of the JPEG, not at the JPEG itself.
        d.tiles.push_back({c, r, 0, static_cast<uint32_t>(volume.size())});
        kxtest::PutLE32(volume, static_cast<uint32_t>(jpeg.size()));
        volume.insert(volume.end(), jpeg.begin(), jpeg.end());
      }
    }
    root.Write("\\R\\topo.tlm", kxtest::BuildTlm(d));
    root.Write(kxtest::VolumeName("\\R\\topo", 0), volume);
    ASSERT_EQ(kxCLayerImageRegistry::Instance()->AddLayerImage("\\R\\topo"), 0);
  }
  void TearDown() override { kxCLayerImageRegistry::Destroy(); }
  kxtest::DeviceRoot root;
  std::map<std::pair<int, int>, std::vector<uint16_t>> pictures;
};

}  // namespace

TEST_F(RegistryStore, TilesCarryTheirCellKeysAndFlippedRectangles) {
  kxCRegistryRasterStore store;
  kxRasterTileList tiles;
  // Longitude 0.25..1.75, latitude 0.25..1.75 as y = -latitude.
  ASSERT_TRUE(store.QueryTiles({0.25, 1.75, -1.75, -0.25}, 1.0 / 16, 1.0 / 16, true, tiles));
  // The box touches cells 0 and 1 on both axes, hence 2 x 2 tiles.
  ASSERT_EQ(tiles.size(), 4u);
  for (auto& t : tiles) {
    const int c = static_cast<int>(t->GetKeyA()), r = static_cast<int>(t->GetKeyB());
    const kxRasterExtent_t rect = t->GetRect();
    // Columns count from 180 W and rows from 90 S: key (180, 90) gives x 0..1 and y -1..0.
    EXPECT_EQ(rect.x1, c - 180.0);
    EXPECT_EQ(rect.x2, c - 179.0);
    EXPECT_EQ(rect.y1, -(r - 89.0));  // -north
    EXPECT_EQ(rect.y2, -(r - 90.0));  // -south
    EXPECT_EQ(t->GetImageNumber(), 0u);
    EXPECT_EQ(t->GetWidth(), 16);
    ASSERT_TRUE(t->Open());
    std::vector<uint8_t> data(t->GetDataSize());
    EXPECT_EQ(t->Read(data.data(), static_cast<uint32_t>(data.size())), data.size());
    t->Close();
    // The JPEG start marker shows that the data begins after the stored size.
    EXPECT_EQ(data[0], 0xFF);
    EXPECT_EQ(data[1], 0xD8);
  }
  kxRasterExtent_t extent;
  ASSERT_TRUE(store.GetImageExtent(0, extent));
  EXPECT_EQ(extent.x2, 2.0);
  EXPECT_EQ(extent.y1, -2.0);
  EXPECT_FALSE(store.GetImageExtent(1, extent));
  EXPECT_FALSE(store.QueryTiles({5, 6, -6, -5}, 1.0 / 16, 1.0 / 16, true, tiles));
}

TEST_F(RegistryStore, DrawsTheRegisteredLayer) {
  kxCRegistryRasterStore store;
  kxCTileCache noCache;
  kxCRasterRenderer renderer;
  renderer.SetEngineContext(nullptr, &store);
  renderer.SetTileCache(&noCache);
  // Prefilled with the colour key, so a pixel no tile paints fails the comparison below; the
  // pictures hold no white.
  std::vector<uint16_t> px(24 * 24, 0xFFFF);
  kxBitmap_t image{kBitmapColourKey, 16, 24, 24, 0xFFFF, px.data()};
  // 24 x 24 pixels at 16 a degree from longitude 0.25, latitude 1.75.
  ASSERT_TRUE(renderer.DrawTiles({0.25, 1.75, -1.75, -0.25}, image));
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      // The nudge keeps a pixel on a cell edge in the cell south of it. At y = 12 the latitude
      // would be exactly 1.0, giving r = 91 and v = 16, past the last picture row; nudged, it
      // gives r = 90 and v = 0.
      const double lon = 0.25 + x / 16.0, lat = 1.75 - y / 16.0 - 1e-9;
      const int c = 180 + static_cast<int>(lon), r = 90 + static_cast<int>(lat);
      const int u = static_cast<int>((lon - (c - 180)) * 16);
      const int v = static_cast<int>(((r - 89) - lat) * 16);
      const std::vector<uint16_t>& picture = pictures[std::make_pair(c, r)];
      ASSERT_EQ(px[static_cast<size_t>(y) * 24 + x], picture[static_cast<size_t>(v) * 16 + u])
          << x << "," << y;
    }
  }
}
