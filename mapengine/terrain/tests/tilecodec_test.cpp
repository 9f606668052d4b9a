/*
 * Checks the tile codec in both directions, from the bit packing up to whole tiles of heights. A
 * tile goes through kxTileEncode to a byte stream and through kxTilePack to prefix codes;
 * kxTileUnpack and kxTileDecode must bring back exactly the same samples. Where a test needs bytes
 * chosen by hand, StreamParts assembles the stream and only the decoder runs. The fixture sets the
 * decoder up for the tile size before each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ce/bytes.h"
#include "kx/terrain/tilecodec.h"

namespace {

constexpr int32_t E = kxTileEdge;
constexpr int32_t N = E * E;

// The cast does not clamp, so callers keep the far corner within 16 bits: the steepest plane here
// runs from -8000 to -8000 + 61 * 127 + 59 * 127 = 7240.
std::vector<int16_t> Plane(int32_t base, int32_t dx, int32_t dy) {
  std::vector<int16_t> t(N);
  for (int32_t y = 0; y < E; ++y)
    for (int32_t x = 0; x < E; ++x) t[y * E + x] = static_cast<int16_t>(base + dx * x + dy * y);
  return t;
}

// The generator is seeded per call, so a test gets the same tile on each run; noise 0 leaves the
// smooth surface alone.
std::vector<int16_t> Hills(uint32_t seed, int32_t noise) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> jitter(-noise, noise);
  std::vector<int16_t> t(N);
  for (int32_t y = 0; y < E; ++y)
    for (int32_t x = 0; x < E; ++x) {
      const double h = 800 + 300 * std::sin(x / 9.0) * std::cos(y / 13.0) + 2.5 * x;
      t[y * E + x] = static_cast<int16_t>(static_cast<int32_t>(h) + jitter(rng));
    }
  return t;
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& stream, bool* ok = nullptr) {
  // The output starts as 0x7777, so a sample the decoder leaves unwritten shows up in a
  // comparison. The work buffer needs room for a whole tile as well.
  std::vector<int16_t> out(N, 0x7777), work(N);
  const bool r =
      kxTileDecode(stream.data(), static_cast<uint32_t>(stream.size()), out.data(), work.data());
  // The samples are returned even after a failure, so a caller that cares has to look at ok.
  if (ok) *ok = r;
  return out;
}

// Encoded stream of a tile, fixed up by hand where a test needs other bytes.
struct StreamParts {
  std::vector<uint8_t> headers{0};  // the unused first byte
  // Kept apart from the headers because the stream holds all band headers first and all band data
  // after them. Bands must be added in decoding order, level 1 to 5 with three bands each, since
  // nothing in a header names its band.
  std::vector<uint8_t> data;
  // A coded band's header is c, its c - 1 palette values and the 16-bit length of its data. With c
  // = 2, byte 0 picks the single palette value, and higher bytes stand for 256 - byte zeros: 242
  // gives 14. The caller must keep c and the palette size in step.
  void Band(uint8_t c, std::vector<int16_t> palette, std::vector<uint8_t> bytes) {
    headers.push_back(c);
    for (int16_t p : palette) ce::append_le16(headers, static_cast<uint16_t>(p));
    ce::append_le16(headers, static_cast<uint16_t>(bytes.size()));
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  // Control byte 0 has neither palette nor length, so the values given must fill the band exactly.
  void Raw(const std::vector<int16_t>& values) {
    headers.push_back(0);
    for (int16_t v : values) ce::append_le16(data, static_cast<uint16_t>(v));
  }
  // The lowest band follows the detail data as plain 16-bit values, here all equal to ll. The tail
  // is the correction base and its entries; the default is base 0 with no entries.
  std::vector<uint8_t> Finish(int16_t ll, int32_t lowest, std::vector<uint8_t> tail = {0}) {
    std::vector<uint8_t> s = headers;
    s.insert(s.end(), data.begin(), data.end());
    for (int32_t i = 0; i < lowest; ++i) ce::append_le16(s, static_cast<uint16_t>(ll));
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
  }
};

// Coefficients in one detail band: 64 * 64 = 4096 at level 1, down to 4 * 4 = 16 at level 5. The
// lowest band has the size of a level 5 band.
int32_t BandSize(int32_t level) { return (E >> level) * (E >> level); }

class TileCodecTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kxTileDecodeSetup(E, E)); }
};

TEST_F(TileCodecTest, PrefixCodeIsCompleteAndUnpacksEveryByte) {
  // Every symbol has a distinct code that no other code starts with.
  uint64_t kraft = 0;  // in units of 2^-13
  // 257 symbols: the 256 byte values and the end symbol.
  for (int32_t s = 0; s <= 256; ++s) {
    uint32_t code;
    int32_t len;
    kxTileCodeOf(s, &code, &len);
    ASSERT_GE(len, 2);
    ASSERT_LE(len, 13);
    // A code of len bits takes up 2^(13 - len) of the 8192 possible 13-bit patterns: 2048 for 2
    // bits, 1 for 13. A prefix code cannot use more than all of them.
    kraft += 1u << (13 - len);
  }
  EXPECT_LE(kraft, 8192u);
  uint32_t code;
  int32_t len;
  kxTileCodeOf(0, &code, &len);
  EXPECT_EQ(0u, code);
  EXPECT_EQ(2, len);
  kxTileCodeOf(255, &code, &len);
  EXPECT_EQ(0b010u, code);
  EXPECT_EQ(3, len);

  std::vector<uint8_t> bytes;
  // 7 is odd, so b * 7 modulo 256 meets every byte value once in each pass.
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t b = 0; b < 256; ++b) bytes.push_back(static_cast<uint8_t>(b * 7 + i));
  std::vector<uint8_t> packed;
  kxTilePack(bytes.data(), static_cast<uint32_t>(bytes.size()), packed);
  // The spare room makes the returned count prove that unpacking ended at the end symbol and not
  // at the buffer's end.
  std::vector<uint8_t> out(bytes.size() + 16);
  ASSERT_EQ(static_cast<int32_t>(bytes.size()),
            kxTileUnpack(packed.data(), static_cast<uint32_t>(packed.size()), out.data(),
                         static_cast<uint32_t>(out.size())));
  out.resize(bytes.size());
  EXPECT_EQ(bytes, out);
}

TEST_F(TileCodecTest, UnpackStopsAtTheEndSymbolAndNeverReadsPastThePackedBytes) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 200, 0, 0, 255};
  std::vector<uint8_t> packed;
  kxTilePack(bytes.data(), static_cast<uint32_t>(bytes.size()), packed);
  std::vector<uint8_t> junk = packed;
  junk.insert(junk.end(), {0xFF, 0x12, 0x34});  // after the end symbol
  std::vector<uint8_t> out(64);
  ASSERT_EQ(7, kxTileUnpack(junk.data(), static_cast<uint32_t>(junk.size()), out.data(), 64));
  EXPECT_EQ(bytes, std::vector<uint8_t>(out.begin(), out.begin() + 7));

  // Cut before the end symbol: the zeros beyond would decode as symbol 0.
  EXPECT_EQ(-1,
            kxTileUnpack(packed.data(), static_cast<uint32_t>(packed.size()) - 1, out.data(), 64));
  EXPECT_EQ(-1, kxTileUnpack(packed.data(), 0, out.data(), 64));
  // An output too small for the stream.
  EXPECT_EQ(-1, kxTileUnpack(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), 6));
}

TEST_F(TileCodecTest, EncodedTilesRoundTripExactly) {
  struct Case {
    const char* name;
    std::vector<int16_t> tile;
  };
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> wide(-10000, 10000);
  std::vector<int16_t> extremes(N);
  for (int16_t& v : extremes) v = static_cast<int16_t>(wide(rng));
  const Case cases[] = {
      {"flat", Plane(512, 0, 0)},
      {"plane", Plane(-300, 3, -2)},
      {"steep plane", Plane(-8000, 61, 59)},
      {"hills", Hills(1, 0)},
      {"noisy hills", Hills(2, 40)},
      {"scattered", extremes},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> stream, packed;
    kxTileEncode(c.tile.data(), stream);
    kxTilePack(stream.data(), static_cast<uint32_t>(stream.size()), packed);
    std::vector<uint8_t> unpacked(stream.size() + 8);
    ASSERT_EQ(static_cast<int32_t>(stream.size()),
              kxTileUnpack(packed.data(), static_cast<uint32_t>(packed.size()), unpacked.data(),
                           static_cast<uint32_t>(unpacked.size())))
        << c.name;
    unpacked.resize(stream.size());
    bool ok = false;
    EXPECT_EQ(c.tile, Decode(unpacked, &ok)) << c.name;
    EXPECT_TRUE(ok) << c.name;
  }
  // The plane's detail bands are palettes with zero runs; scattered values
  // need raw bands.
  std::vector<uint8_t> plane, scattered;
  // Stored raw, all coefficients of a tile would take 128 * 128 * 2 = 32768 bytes, so staying
  // below 2000 shows that the palettes and runs were used.
  kxTileEncode(cases[1].tile.data(), plane);
  kxTileEncode(extremes.data(), scattered);
  EXPECT_LT(plane.size(), 2000u);
  // Byte 0 is unused, so byte 1 is the first band's control byte, and 0 there means raw.
  EXPECT_EQ(0, scattered[1]);
}

TEST_F(TileCodecTest, ZeroRunsCountFromTheBandsFirstRunByteAndStopAtTheBandsEnd) {
  // A flat tile of 500 spelt out: levels 1-3 with byte 0 (256 zeros), level
  // 4 with byte 255 (one zero) 64 times; level 5's D1 runs 256 zeros into a
  // band of 16 and must stop there.
  StreamParts p;
  // Level 1 needs 4096 / 256 = 16 run bytes, level 2 needs 4 and level 3 one. With every detail
  // zero, the lowest band's value must spread unchanged over the tile.
  for (int32_t k = 1; k <= 5; ++k)
    for (int32_t b = 0; b < 3; ++b) {
      const int32_t n = BandSize(k);
      if (k <= 3)
        p.Band(1, {}, std::vector<uint8_t>(n / 256, 0));
      else if (k == 4)
        p.Band(1, {}, std::vector<uint8_t>(n, 255));
      else if (b == 0)
        p.Band(1, {}, {0});
      else
        p.Band(1, {}, {240});  // 16 zeros
    }
  bool ok = false;
  EXPECT_EQ(Plane(500, 0, 0), Decode(p.Finish(500, BandSize(5)), &ok));
  EXPECT_TRUE(ok);

  // A palette band (c = 2, value 7): 255 one zero, 0 the value, 242 fourteen
  // zeros decodes as the raw coefficients 0, 7, 0 x 14.
  auto withLevel5D2 = [](bool raw) {
    StreamParts q;
    for (int32_t k = 1; k <= 5; ++k)
      for (int32_t b = 0; b < 3; ++b) {
        const int32_t n = BandSize(k);
        if (k == 5 && b == 1) {
          std::vector<int16_t> v(n, 0);
          v[1] = 7;
          if (raw)
            q.Raw(v);
          else
            q.Band(2, {7}, {255, 0, 242});
        } else {
          // Rounded up, so the 64 and 16 coefficients of levels 4 and 5 also get one byte; its run
          // of 256 is cut at the band's end.
          q.Band(1, {}, std::vector<uint8_t>((n + 255) / 256, 0));
        }
      }
    return q.Finish(100, BandSize(5));
  };
  const std::vector<int16_t> fromRaw = Decode(withLevel5D2(true), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(fromRaw, Decode(withLevel5D2(false), &ok));
  EXPECT_TRUE(ok);
  // Rules out that both decodes agree merely because the coefficient 7 was dropped.
  EXPECT_NE(Plane(100, 0, 0), fromRaw);

  // Band data that ends before the band is complete fails.
  StreamParts shortBand;
  // One byte yields one zero, while even the smallest band needs 16.
  for (int32_t k = 1; k <= 5; ++k)
    for (int32_t b = 0; b < 3; ++b) shortBand.Band(1, {}, {255});
  Decode(shortBand.Finish(0, BandSize(5)), &ok);
  EXPECT_FALSE(ok);
}

TEST_F(TileCodecTest, CorrectionsApplyFromTheBaseAndSkipPositionsOutsideTheTile) {
  const std::vector<int16_t> tile = Hills(3, 5);
  std::vector<uint8_t> stream;
  kxTileEncode(tile.data(), stream);
  stream.back() = 3;  // base
  // An entry is a 16-bit step from the previous position and a signed byte. An even v adds base +
  // v / 2, an odd one (v - 1) / 2 - base. Steps also accumulate over skipped positions, or the
  // later entries would land elsewhere.
  auto add = [&](int16_t step, int8_t v) {
    ce::append_le16(stream, static_cast<uint16_t>(step));
    stream.push_back(static_cast<uint8_t>(v));
  };
  add(5, 4);               // 5: base + 2 = +5
  add(-2, 3);              // 3: (3 - 1) / 2 - base = -2
  add(-100, 9);            // -97: outside, skipped
  add(200, -3);            // 103: (-3 - 1) / 2 - 3 = -5
  add(16000, -4);          // 16103: 3 + -2 = +1
  add(1000, 100);          // 17103: outside
  add(-1000, 127);         // 16103 again: (127 - 1) / 2 - 3 = +60
  stream.push_back(0x01);  // an incomplete entry is not read
  stream.push_back(0x00);
  std::vector<int16_t> want = tile;
  want[5] += 5;
  want[3] -= 2;
  want[103] -= 5;
  // Two entries hit this sample and add up: 1 + 60.
  want[16103] += 61;
  bool ok = false;
  EXPECT_EQ(want, Decode(stream, &ok));
  EXPECT_TRUE(ok);

  // Without the base byte there is nothing to correct.
  kxTileEncode(tile.data(), stream);
  stream.pop_back();
  EXPECT_EQ(tile, Decode(stream, &ok));
}

TEST_F(TileCodecTest, StreamsShorterThanTheirHeadersSayFail) {
  std::vector<uint8_t> stream;
  const std::vector<int16_t> tile = Hills(4, 3);
  kxTileEncode(tile.data(), stream);
  // The last cut takes the base byte and one value of the lowest band; losing the base byte alone
  // is still accepted.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{9}, stream.size() / 2, stream.size() - 3}) {
    std::vector<uint8_t> s(stream.begin(), stream.begin() + cut);
    // Asks for storage no larger than the cut, so that a memory checker can notice a read past it.
    s.shrink_to_fit();
    bool ok = true;
    Decode(s, &ok);
    EXPECT_FALSE(ok) << cut;
  }
  // A palette longer than 254 values is refused.
  std::vector<uint8_t> bad = {0, 255};
  bad.resize(2 + 254 * 2 + 2, 0);
  bool ok = true;
  Decode(bad, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(kxTileDecodeSetup(100, 128));
}

TEST_F(TileCodecTest, InverseStepOfTwoPairsUsesOnlyTheEndPredictions) {
  const int16_t low[2] = {10, 2};
  // Not const: the step writes the corrected high values back, and the checks below read them.
  int16_t high[2] = {1, -3};
  int16_t out[4];
  // Each pair then gives low + ((high + 1) >> 1) and, as its second sample, the first less high:
  // 12 - 3 = 9 and 2 - (-1) = 3.
  kxTileInverse1D(low, high, 2, out, 1);
  // H[1] += (10 - 2) >> 2 = 2 -> -1; H[0] += (10 - 2) >> 2 = 2 -> 3.
  EXPECT_EQ(3, high[0]);
  EXPECT_EQ(-1, high[1]);
  // X0 = 10 + (3 + 1) / 2 = 12, X1 = 9; X2 = 2 + (-1 + 1) >> 1 = 2, X3 = 3.
  EXPECT_EQ((std::vector<int16_t>{12, 9, 2, 3}), std::vector<int16_t>(out, out + 4));
}

}  // namespace
