// Tiled layer images: header, volume files and the tile index.
#include <string>
#include <ce/bytes.h>

#include "fixture.h"
#include "kx/tiledlayer.h"

namespace {

using kxtest::Bytes;

// Fixture for layers built as one .tlm file plus its numbered volume files. Tests vary the
// description Desc returns, then write it out, so each changes just what it is about.
class TiledLayer : public StorageTest {
 protected:
  kxtest::TlmDesc Desc(uint32_t volumes, uint32_t maxEntries) {
    kxtest::TlmDesc s;
    s.volumes = volumes;
    s.maxEntries = maxEntries;
    // Columns run 0, 3, ... 33 and rows -2 to 2, giving 60 tiles with signed rows and gaps between
    // columns. Column 3, row 0 comes from c = 1, r = 2: with one volume it is volume 0, offset
    // 102.
    for (int32_t c = 0; c < 12; ++c)
      for (int32_t r = 0; r < 5; ++r)
        s.tiles.push_back({c * 3, r - 2, static_cast<uint32_t>((c + r) % volumes),
                           static_cast<uint32_t>(c * 100 + r)});
    return s;
  }
  void WriteLayer(const std::string& name, const kxtest::TlmDesc& s) {
    root.Write(name + ".tlm", kxtest::BuildTlm(s));
    // Each volume holds only its own name, so a read tells which file was opened. Tile offsets
    // reach 1104, far past that text, so these files suit location checks and not tile reads.
    for (uint32_t v = 0; v < s.volumes; ++v)
      root.Write(kxtest::VolumeName(name, v), "volume " + std::to_string(v));
  }
};

TEST_F(TiledLayer, VolumeNamesCountInHundreds) {
  // The letter counts hundreds and the two digits the rest: 123 is b and 23.
  EXPECT_EQ(kxTileVolumeName("topo", 0), "topo.a00");
  EXPECT_EQ(kxTileVolumeName("topo", 123), "topo.b23");
  EXPECT_EQ(kxTileVolumeName("topo", 100), kxtest::VolumeName("topo", 100));
}

TEST_F(TiledLayer, EveryTileIsFoundThroughSeveralIndexShapes) {
  for (uint32_t kind : {1u, 0u}) {
    // The 60 tiles exceed a maximum of 3 or 5 entries but not one of 64.
    for (uint32_t maxEntries : {3u, 5u, 64u}) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " max " + std::to_string(maxEntries));
      kxtest::TlmDesc s = Desc(3, maxEntries);
      s.indexKind = kind;
      WriteLayer("\\Maps\\topo", s);
      kxCTileHeader h;
      ASSERT_TRUE(h.Open("\\Maps\\topo"));
      EXPECT_EQ(h.volumeCount, 3u);
      EXPECT_EQ(h.pixelsA, 256);
      EXPECT_DOUBLE_EQ(h.columnWidth, 1.0);
      kxCTileIndex index;
      // The 7 is handed back as the layer of every tile found, while a miss gives -1.
      ASSERT_TRUE(index.Open(h, 7));
      for (const auto& t : s.tiles) {
        kxTileLocation l = index.Find(t.column, t.row);
        ASSERT_EQ(l.layer, 7);
        ASSERT_EQ(l.volume, static_cast<int32_t>(t.volume));
        ASSERT_EQ(l.offset, static_cast<int32_t>(t.offset));
      }
      // Column 1 falls in a gap between stored columns; column -100 below lies before all of them.
      kxTileLocation none = index.Find(1, 0);
      EXPECT_EQ(none.layer, -1);
      EXPECT_EQ(none.volume, -1);
      EXPECT_EQ(index.Find(-100, 0).offset, -1);
      EXPECT_GT(index.Hits(), 0u);
    }
  }
}

TEST_F(TiledLayer, VolumesOpenPerTileAndAMissingOneFailsTheSet) {
  kxtest::TlmDesc s = Desc(2, 4);
  WriteLayer("\\Maps\\topo", s);
  kxCTileHeader h;
  ASSERT_TRUE(h.Open("\\Maps\\topo"));
  kxCTileVolumes v;
  ASSERT_TRUE(v.Open(h));
  kxTileFile tf;
  ASSERT_TRUE(v.GetTileFile({0, 1, 3}, tf));
  // The ninth byte stays zero and ends the 8 characters read.
  char buf[9] = {};
  EXPECT_EQ(kxCEngineFile::ReadAt(&tf.file, 0, 0, 8, buf), 8);
  EXPECT_STREQ(buf, "volume 1");
  EXPECT_EQ(tf.start, 3u);
  kxCEngineFile::Close(&tf.file);
  EXPECT_FALSE(v.GetTileFile({0, 2, 0}, tf));
  // The header now claims three volumes while only two are on disk. The failed Open must also drop
  // the two volumes held from before.
  s.volumes = 3;
  root.Write("\\Maps\\topo.tlm", kxtest::BuildTlm(s));
  ASSERT_TRUE(h.Open("\\Maps\\topo"));
  EXPECT_FALSE(v.Open(h));
  EXPECT_EQ(v.Count(), 0u);
}

TEST_F(TiledLayer, LayerInsideAMountedImage) {
  kxtest::TlmDesc s = Desc(1, 4);
  root.Write("\\Maps\\pack.rmp", kxtest::BuildMapImage({{"topo.tlm", kxtest::BuildTlm(s)},
                                                        {"topo.a00", Bytes(64, 9)}}));
  ASSERT_GE(ImageMount::Mount("\\Maps\\pack.rmp"), 0);
  kxCTileHeader h;
  ASSERT_TRUE(h.Open("\\\\.\\\\Maps\\pack.rmp|topo"));
  kxCTileVolumes v;
  ASSERT_TRUE(v.Open(h));
  kxCTileIndex index;
  ASSERT_TRUE(index.Open(h, 0));
  kxTileLocation l = index.Find(3, 0);
  ASSERT_EQ(l.volume, 0);
  kxTileFile tf;
  ASSERT_TRUE(v.GetTileFile(l, tf));
  uint8_t b = 0;
  // Offset 102 lies beyond the 64-byte volume, so the remainder keeps the read inside it; every
  // byte there is 9.
  EXPECT_EQ(kxCEngineFile::ReadAt(&tf.file, 0, static_cast<int32_t>(tf.start % 64), 1, &b), 1);
  EXPECT_EQ(b, 9);
  kxCEngineFile::Close(&tf.file);
}

TEST_F(TiledLayer, BadHeadersAndIndexesAreRefused) {
  kxtest::TlmDesc s = Desc(1, 4);
  Bytes good = kxtest::BuildTlm(s);
  struct Case {
    const char* legend;
    size_t at;
    uint32_t value;
    // False when the header itself must be refused; true when the header opens and the index must
    // refuse.
    bool headerOk;
  } cases[] = {
      {"format number not 1", 0, 2, false},
      {"too many volumes for their names", 12, 5000, false},
      {"index kind 2", 256, 2, true},
      {"index beyond the file", 152, 0x70000000u, true},
      {"huge node size", 260, 0x10000000u, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Bytes b = good;
    kxtest::SetLE32(b, c.at, c.value);
    root.Write("\\Maps\\bad.tlm", b);
    kxCTileHeader h;
    ASSERT_EQ(h.Open("\\Maps\\bad"), c.headerOk);
    if (c.headerOk) {
      kxCTileIndex index;
      EXPECT_FALSE(index.Open(h, 0));
    }
  }
  root.Write("\\Maps\\short.tlm", Bytes(100, 1));
  kxCTileHeader h;
  EXPECT_FALSE(h.Open("\\Maps\\short"));
}

TEST_F(TiledLayer, NodeClaimingMoreEntriesThanItHoldsEndsTheSearch) {
  kxtest::TlmDesc s = Desc(1, 4);
  Bytes b = kxtest::BuildTlm(s);
  // Root node header: kept value, then the entry count.
  uint32_t root = ce::get_le32(b.data() + 264);
  // The low bytes of the count become 0x7FFF, or 32767 entries, against a maximum of 4.
  b[256 + root + 4] = 0xFF;
  b[256 + root + 5] = 0x7F;
  // The local root, a node offset, hides the fixture's member of that name.
  this->root.Write("\\Maps\\odd.tlm", b);
  kxCTileHeader h;
  ASSERT_TRUE(h.Open("\\Maps\\odd"));
  kxCTileIndex index;
  ASSERT_TRUE(index.Open(h, 0));
  // Column 0, row -2 is a stored tile, so -1 comes from the damaged node and not from a gap.
  EXPECT_EQ(index.Find(0, -2).volume, -1);
}

}  // namespace
