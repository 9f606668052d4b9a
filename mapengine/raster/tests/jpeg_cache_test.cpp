// JPEG tile decoding against libjpeg's own output, damaged tiles, and the
// tile cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kx/raster/jpeg_tile.h"
#include "kx/raster/tile_cache.h"
#include "tile_store_fixture.h"

using namespace kx_raster_test;

namespace {

// The casts wrap modulo 256, so red falls back about every 37 columns and the tiles hold hard
// edges as well as smooth ramps.
Rgb Gradient(int x, int y) {
  return {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5 + 3 * x),
          static_cast<uint8_t>(255 - x - y)};
}

}  // namespace

TEST(JpegTile, DecodesToLibjpegsOwnOutputThroughTheRowRule) {
  struct Case {
    int w, h, quality;
  };
  // Rows are decoded in bands (64 rows at 256 pixels, fewer when wider):
  // heights that end inside a band, and widths that make bands of 14 and
  // of 8 rows.
  const Case cases[] = {{256, 256, 90}, {256, 256, 30}, {17, 5, 75},    {1, 1, 90},
                        {300, 9, 95},   {256, 200, 80}, {1100, 70, 85}, {2000, 33, 80}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(c.w, c.h, Gradient, c.quality);
    int rw = 0, rh = 0;
    const std::vector<uint16_t> expected = ReferenceDecode(jpeg, &rw, &rh);
    // Into an array of exactly the right size: kept, only its size set.
    std::vector<uint16_t> pixels(static_cast<size_t>(c.w) * c.h, 0xABCD);
    // Depth, width and height start wrong and allocated starts true, so each has to be written,
    // while the flags and the colour key have to survive. The capacity passed below counts pixels,
    // not bytes.
    kxBitmap_t bitmap{0x10, 0, 1, 1, 0x1234, pixels.data()};
    bool allocated = true;
    ASSERT_TRUE(kxDecodeJpegTile(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &bitmap,
                                 pixels.size(), &allocated))
        << c.w << "x" << c.h;
    EXPECT_FALSE(allocated);
    EXPECT_EQ(bitmap.pixels, pixels.data());
    EXPECT_EQ(bitmap.width, rw);
    EXPECT_EQ(bitmap.height, rh);
    EXPECT_EQ(bitmap.bitsPerPixel, 16);
    EXPECT_EQ(bitmap.flags, 0x10);
    EXPECT_EQ(bitmap.colourKey, 0x1234u);
    EXPECT_EQ(pixels, expected) << c.w << "x" << c.h;
  }
}

TEST(JpegTile, GreyTilesDecodeAsLibjpegExpandsThem) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  decltype(c.dest->free_in_buffer) size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = 24;
  c.image_height = 8;
  // Components and colour space must be set before jpeg_set_defaults, which chooses its settings
  // from them.
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(24);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 24; ++x) row[x] = static_cast<uint8_t>(x * 10 + y);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The pointer and size are final only after jpeg_finish_compress. The buffer comes from malloc
  // and is freed by hand, since jpeg_destroy_compress leaves it alone.
  const std::vector<uint8_t> grey(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  int w = 0, h = 0;
  const std::vector<uint16_t> expected = ReferenceDecode(grey, &w, &h);
  kxBitmap_t b{};
  bool allocated = false;
  // Null pixels and a capacity of 0 make the decoder allocate, and the caller releases the result
  // with free.
  ASSERT_TRUE(kxDecodeJpegTile(grey.data(), static_cast<uint32_t>(grey.size()), &b, 0, &allocated));
  EXPECT_EQ(std::vector<uint16_t>(static_cast<uint16_t*>(b.pixels),
                                  static_cast<uint16_t*>(b.pixels) + 24 * 8),
            expected);
  std::free(b.pixels);
}

TEST(JpegTile, RowRuleAndTheHighestGreen) {
  // 251 >> 2 is 62 and 252 >> 2 is 63, which the rule lowers to 62, so both greens give one value.
  // White becomes 31, 62 and 31.
  const uint8_t rgb[] = {255, 255, 255, 0, 251, 0, 0, 252, 0, 8, 4, 16};
  uint16_t out[4];
  kxJpegRowTo565(rgb, out, 4);
  EXPECT_EQ(out[0], 0xFFDF);  // white is never 0xFFFF
  EXPECT_EQ(out[1], 62 << 5);
  EXPECT_EQ(out[2], 62 << 5);
  EXPECT_EQ(out[3], (1 << 11) | (1 << 5) | 2);
  // A white tile decodes to 0xFFDF throughout.
  const std::vector<uint8_t> white = EncodeJpeg(16, 16, [](int, int) {
    return Rgb{255, 255, 255};
  });
  kxBitmap_t b{};
  bool allocated = false;
  ASSERT_TRUE(
      kxDecodeJpegTile(white.data(), static_cast<uint32_t>(white.size()), &b, 0, &allocated));
  ASSERT_TRUE(allocated);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<uint16_t*>(b.pixels)[i], 0xFFDF);
  std::free(b.pixels);
}

// The conversion runs in narrow vector lanes: every colour, in rows long
// enough for its vector steps and with a tail, gives the rule's value.
TEST(JpegTile, RowRuleHoldsForEveryColour) {
  for (const size_t step : {size_t{3}, size_t{4}}) {
    SCOPED_TRACE(step);
    // 259 pixels are the 256 blues and three more, so the row does not end on an even vector step.
    // In the four-byte layout the last byte of each pixel keeps 0x5A and must not affect the
    // result.
    std::vector<uint8_t> row(259 * step, 0x5A);
    std::vector<uint16_t> out(259);
    for (int r = 0; r < 256; ++r) {
      for (int g = 0; g < 256; ++g) {
        for (size_t b = 0; b < 259; ++b) {
          row[step * b] = static_cast<uint8_t>(r);
          row[step * b + 1] = static_cast<uint8_t>(g);
          row[step * b + 2] = static_cast<uint8_t>(b % 256);
        }
        if (step == 3)
          kxJpegRowTo565(row.data(), out.data(), 259);
        else
          kxJpegRowXTo565(row.data(), out.data(), 259);
        const int g6 = g >> 2 == 63 ? 62 : g >> 2;
        for (size_t b = 0; b < 259; ++b) {
          const int want = (r >> 3) << 11 | g6 << 5 | static_cast<int>(b % 256) >> 3;
          // About 34 million values are compared, so a message is built only on a mismatch, and
          // the first one ends the test.
          if (out[b] != want) FAIL() << r << "," << g << "," << b % 256 << ": " << out[b];
        }
      }
    }
  }
}

TEST(JpegTile, ATileLargerThanTheArrayGetsItsOwn) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(64, 32, Gradient);
  std::vector<uint16_t> small(16 * 16, 0x5555);  // ASan watches its end
  // The tile needs 2048 pixels and the array holds 256. The array must stay unwritten, which the
  // count below checks, and the new pixels belong to the caller.
  kxBitmap_t b{0, 16, 16, 16, 0, small.data()};
  bool allocated = false;
  ASSERT_TRUE(kxDecodeJpegTile(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &b, small.size(),
                               &allocated));
  EXPECT_TRUE(allocated);
  EXPECT_NE(b.pixels, small.data());
  EXPECT_EQ(b.width, 64);
  EXPECT_EQ(std::count(small.begin(), small.end(), 0x5555), 256);
  std::free(b.pixels);
}

TEST(JpegTile, DamagedTilesDecodeToNothing) {
  const std::vector<uint8_t> good = EncodeJpeg(256, 256, Gradient, 80);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  // The lengths run from the bare start marker to a file that lacks just its two-byte end marker,
  // which also counts as damage.
  for (size_t cut :
       {size_t{2}, size_t{20}, size_t{200}, good.size() / 2, good.size() - 40, good.size() - 2}) {
    cases.push_back(
        {"truncated to " + std::to_string(cut),
         std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long long>(cut))});
  }
  // The start marker, then places in the entropy-coded data after the scan
  // header that libjpeg notices (damage to a table, or some damage late in
  // the data, only gives another valid-looking image).
  size_t sos = 0;
  while (sos + 1 < good.size() && !(good[sos] == 0xFF && good[sos + 1] == 0xDA)) ++sos;
  for (size_t at : {size_t{0}, sos + 20, sos + (good.size() - sos) / 3}) {
    std::vector<uint8_t> bad = good;
    // XOR with 0xA5 changes every byte it touches, so at 0 the start marker is certainly
    // destroyed.
    for (size_t i = at; i < at + 24 && i < bad.size(); ++i) bad[i] ^= 0xA5;
    cases.push_back({"corrupted at " + std::to_string(at), bad});
  }
  std::vector<uint8_t> noise(5000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 131 + 7);
  cases.push_back({"noise", noise});
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 2);
  headerOnly.push_back(0xFF);
  headerOnly.push_back(0xD9);
  cases.push_back({"start and end markers only", headerOnly});

  std::vector<uint16_t> pixels(256 * 256, 0x1111);
  for (const auto& [name, bytes] : cases) {
    // A failed decode must leave the caller's bitmap as it was, so recognisable sizes go in. The
    // flag starts true and has to come back false.
    kxBitmap_t b{0, 0, 7, 9, 0, pixels.data()};
    bool allocated = true;
    EXPECT_FALSE(kxDecodeJpegTile(bytes.data(), static_cast<uint32_t>(bytes.size()), &b,
                                  pixels.size(), &allocated))
        << name;
    EXPECT_FALSE(allocated) << name;
    EXPECT_EQ(b.width, 7) << name;
    EXPECT_EQ(b.pixels, pixels.data()) << name;
  }
  kxBitmap_t b{};
  EXPECT_FALSE(kxDecodeJpegTile(good.data(), 0, &b, 0, nullptr));
  // The stated length is larger than the buffer, so it has to be refused before the bytes are
  // read. The flag pointer may be null in both of these calls.
  EXPECT_FALSE(kxDecodeJpegTile(good.data(), kMaxTileBytes + 1, &b, 0, nullptr));
}

namespace {

// The bitmap points into the caller's vector, which must outlive it and not be resized meanwhile.
kxBitmap_t Tile256(std::vector<uint16_t>& px, uint16_t v) {
  px.assign(256 * 256, v);
  return {0, 16, 256, 256, 0, px.data()};
}

}  // namespace

TEST(TileCache, BlockSizesAndLeastRecentlyUsedEviction) {
  std::vector<uint8_t> block(3 * kTileSlotBytes);
  kxCTileCache cache;
  // One byte less than a slot gives no capacity at all, and so does a null block.
  EXPECT_EQ(cache.SetBuffer(block.data(), kTileSlotBytes - 1), 0);
  EXPECT_EQ(cache.GetCapacity(), 0);
  EXPECT_EQ(cache.SetBuffer(nullptr, block.size()), 0);
  ASSERT_EQ(cache.SetBuffer(block.data(), 2 * kTileSlotBytes), 1);
  EXPECT_EQ(cache.GetCapacity(), 2);

  std::vector<uint16_t> a, b, c;
  const kxTileKey_t ka{1, 2, 3}, kb{1, 2, 4}, kc{2, 2, 3};
  EXPECT_EQ(cache.Insert(ka, Tile256(a, 0xAAAA)), 0);
  EXPECT_EQ(cache.Insert(kb, Tile256(b, 0xBBBB)), 1);
  // This lookup also marks A as used. Without it A, inserted first, would be evicted and C would
  // land in slot 0.
  EXPECT_EQ(cache.Find(ka), 0);
  EXPECT_EQ(cache.Insert(kc, Tile256(c, 0xCCCC)), 1);  // B was least recently used
  EXPECT_EQ(cache.Find(kb), -1);
  EXPECT_EQ(cache.Find(ka), 0);
  const kxBitmap_t* bc = cache.GetBitmap(cache.Find(kc));
  ASSERT_NE(bc, nullptr);
  EXPECT_EQ(static_cast<uint16_t*>(bc->pixels)[65535], 0xCCCC);
  // Slot n begins n * kTileSlotBytes into the block, and the tile's pixels have been copied there,
  // up to the last of 65536.
  EXPECT_EQ(bc->pixels, block.data() + kTileSlotBytes);
  EXPECT_EQ(cache.GetBitmap(-1), nullptr);
  EXPECT_EQ(cache.GetBitmap(2), nullptr);

  std::vector<uint16_t> odd(255 * 256, 1);
  // A tile 255 columns wide is refused, and the lookups after it show that nothing was evicted to
  // make room.
  const kxBitmap_t wrong{0, 16, 255, 256, 0, odd.data()};
  EXPECT_EQ(cache.Insert({9, 9, 9}, wrong), -1);
  EXPECT_EQ(cache.Find(ka), 0);
  EXPECT_EQ(cache.Find(kc), 1);

  // A new block discards every tile.
  ASSERT_EQ(cache.SetBuffer(block.data(), block.size()), 1);
  EXPECT_EQ(cache.Find(ka), -1);
  EXPECT_EQ(cache.GetCount(), 0);
}
