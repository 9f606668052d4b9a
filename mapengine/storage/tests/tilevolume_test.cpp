// Tiles read through the volumes a tiled layer keeps open: tiles of one
// volume read in turn, the last tile of a volume (a real file refuses reads
// past its end), large tiles past the read-ahead window, and more volumes
// than stay open at once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "kx/tiledimage.h"

namespace {

class TileVolumes : public StorageTest {
 protected:
  // Cells (c, 0) for c in 0..n-1, tile c in volume c % volumes, data `text(c)`.
  void Write(uint32_t volumes, int32_t n, const std::function<std::string(int32_t)>& text) {
    kxtest::TlmDesc d;
    d.volumes = volumes;
    std::vector<kxtest::Bytes> data(volumes);
    for (int32_t c = 0; c < n; ++c) {
      kxtest::Bytes& v = data[static_cast<size_t>(c) % volumes];
      d.tiles.push_back(
          {c, 0, static_cast<uint32_t>(c) % volumes, static_cast<uint32_t>(v.size())});
      const std::string t = text(c);
      kxtest::PutLE32(v, static_cast<uint32_t>(t.size()));
      v.insert(v.end(), t.begin(), t.end());
    }
    root.Write("\\T\\layer.tlm", kxtest::BuildTlm(d));
    for (uint32_t i = 0; i < volumes; ++i) root.Write(kxtest::VolumeName("\\T\\layer", i), data[i]);
  }
  std::unique_ptr<kxCTileRecord> Tile(int32_t column) {
    kxCTiledLayer layer;
    image.Describe(layer);
    layer.bounds = {-180, 180, -90, 90};
    return layer.MakeTile(column, 0);
  }
  static std::string ReadAll(kxCTileRecord& t, uint32_t chunk) {
    std::string out;
    std::vector<char> b(chunk);
    for (uint32_t got; (got = t.Read(b.data(), chunk)) > 0;) out.append(b.data(), got);
    return out;
  }
  kxCTiledLayerImage image;
};

std::string Text(int32_t c) { return "tile " + std::to_string(c); }

TEST_F(TileVolumes, TilesOfOneVolumeReadInTurnKeepTheirOwnPlace) {
  Write(1, 6, [](int32_t c) { return Text(c) + std::string(40, static_cast<char>('a' + c)); });
  ASSERT_TRUE(image.Open("\\T\\layer", 0));
  auto a = Tile(5), b = Tile(0);  // 5 is the last tile of the volume
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->Open(), 1);
  ASSERT_EQ(b->Open(), 1);
  std::string ta, tb;
  char x[7];
  for (uint32_t got; (got = a->Read(x, sizeof(x))) > 0;) {
    ta.append(x, got);
    if ((got = b->Read(x, sizeof(x))) > 0) tb.append(x, got);
  }
  tb += ReadAll(*b, 7);
  EXPECT_EQ(ta, Text(5) + std::string(40, 'f'));
  EXPECT_EQ(tb, Text(0) + std::string(40, 'a'));
  a->Close();
  b->Close();
}

TEST_F(TileVolumes, TilesLargerThanTheWindowAndVolumesBeyondTheOpenLimit) {
  // 12 volumes, more than a layer keeps open; every third tile is 40 KB.
  auto text = [](int32_t c) {
    return c % 3 == 0 ? Text(c) + std::string(40000, static_cast<char>('A' + c % 26)) : Text(c);
  };
  Write(12, 30, text);
  ASSERT_TRUE(image.Open("\\T\\layer", 0));
  for (int round = 0; round < 2; ++round) {
    for (int32_t c = 29; c >= 0; --c) {
      SCOPED_TRACE(c);
      auto t = Tile(c);
      ASSERT_TRUE(t);
      ASSERT_EQ(t->Open(), 1);
      EXPECT_EQ(t->DataLength(), text(c).size());
      EXPECT_EQ(ReadAll(*t, c % 2 ? 100000 : 1000), text(c));
      t->Close();
    }
  }
  EXPECT_TRUE(errors().empty());
}

TEST_F(TileVolumes, ATileMadeBeforeItsVolumeWasClosedStillReads) {
  Write(12, 12, Text);
  ASSERT_TRUE(image.Open("\\T\\layer", 0));
  auto first = Tile(0);
  for (int32_t c = 1; c < 12; ++c) ASSERT_TRUE(Tile(c));  // volume 0 is closed again
  ASSERT_EQ(first->Open(), 1);
  EXPECT_EQ(ReadAll(*first, 64), Text(0));
  first->Close();
}

}  // namespace
