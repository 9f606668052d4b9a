// The inverse DCTs: DC-only blocks, clamping and wrapping through the range
// limit, the coefficients each reduced routine reads, the fast transform's
// vector form against its scalar one, and reduced decodes against djpeg's
// scaled output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jpegdriver.h"
#include "media/jpeg_core.h"
#include "media/jpeg_idct.h"
#include "turbo_oracle.h"

namespace {

// Exercises the inverse DCT routines by three kinds of comparison: with expected values worked out
// here, with one another, and with djpeg or the accurate routine over whole decodes. The
// routine-level tests build a multiplier table and a coefficient block on the stack, run a routine
// and compare sample bytes. The decode tests send encoded bytes through JpegDriverDecodeBytes and
// compare planes. JpegIdctSetVector holds a setting that outlasts the call, so tests that depend
// on the vector or scalar form set it before they run a transform.
int32_t FloorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// The mask keeps ten bits, so negative levels land in the upper half of the table: -1 becomes
// index 1023, and 1029 becomes 5.
uint8_t Limit(int32_t v) { return JpegRangeLimit[v & 1023]; }

// With DC alone the whole output block is flat, so one expected value covers all 64 samples. For q
// 3 and d -4 the product is -12: the fast routine floors -12/8 to -2, the accurate one floors (-12
// + 4)/8 to -1.
TEST(JpegIdct, DcOnlyBlocksGiveTheirFlooredMean) {
  for (int32_t q : {1, 3, 16, 99}) {
    for (int32_t d = -130; d <= 130; d += 7) {
      // The fast routine's DC product (4 d q) must fit its 16-bit work area.
      if (std::abs(4 * d * q) > 32767) continue;
      SCOPED_TRACE("q " + std::to_string(q) + " d " + std::to_string(d));
      int32_t plain[64], aan[64];
      for (int32_t k = 0; k < 64; ++k) {
        plain[k] = q;
        // The fast routine wants its multipliers scaled per position, with two fraction bits kept:
        // at position 0 the result is 4 q, so q 3 gives 12. Adding 2048, half of 4096, rounds the
        // shift.
        aan[k] = (q * JpegAanScales[k] + 2048) >> 12;
      }
      ASSERT_EQ(aan[0], 4 * q);
      uint8_t out[64];
      int16_t block[64] = {static_cast<int16_t>(d)};
      const int32_t fast = Limit(FloorDiv(d * q, 8));
      const int32_t accurate = Limit(FloorDiv(d * q + 4, 8));
      JpegIdctFast(aan, block, out, 8);
      for (uint8_t v : out) ASSERT_EQ(v, fast);
      // The block is rebuilt before each call, so the result does not depend on whether a routine
      // leaves its input as it was.
      std::memset(block, 0, sizeof block);
      block[0] = static_cast<int16_t>(d);
      JpegIdctAccurate(plain, block, out, 8);
      for (uint8_t v : out) ASSERT_EQ(v, accurate);
      std::memset(block, 0, sizeof block);
      block[0] = static_cast<int16_t>(d);
      // One sample is written, so a stride of 0 will do. The 1x1 routine floors like the fast one
      // and does not round.
      JpegIdct1x1(plain, block, out, 0);
      EXPECT_EQ(out[0], fast);
    }
  }
}

// The table index is the level modulo 1024, and levels from 512 up read as negative ones: 640 acts
// as -384 and clamps to 0, while 1023 acts as -1 and gives 127.
TEST(JpegIdct, RangeLimitClampsAndWraps) {
  const struct {
    int32_t value, sample;
  } rows[] = {{-128, 0},  {-129, 0},   {-512, 0},       {127, 255},
              {511, 255}, {512, 0},  // wraps to -512
              {640, 0},   {1023, 127}, {1024 + 5, 133}, {0, 128}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    // 1x1 with multiplier 8: the sample is the limit of the DC itself.
    int32_t m[64] = {8};
    // The multiplier 8 cancels the division by 8: a value of -129 becomes -1032 and comes back as
    // -129.
    int16_t block[64] = {static_cast<int16_t>(r.value)};
    uint8_t out = 0;
    JpegIdct1x1(m, block, &out, 0);
    EXPECT_EQ(out, r.sample);
  }
}

// Each routine runs twice, once on a plain block and once with large coefficients added at
// positions it must skip. Equal samples show that the added ones had no effect.
TEST(JpegIdct, ReducedRoutinesReadOnlyTheirCoefficients) {
  int32_t m[64];
  for (int32_t& v : m) v = 4;
  int16_t block[64] = {};
  block[0] = 40;
  block[1] = 10;
  block[8] = -6;
  uint8_t base[16], with[16];
  int16_t copy[64];
  std::memcpy(copy, block, sizeof copy);
  JpegIdct2x2(m, copy, base, 4);
  std::memcpy(copy, block, sizeof copy);
  copy[2] = 50;   // (0,2)
  copy[16] = 50;  // (2,0)
  JpegIdct2x2(m, copy, with, 4);
  // With a stride of 4 the 2x2 routine fills two samples in each of two rows. The rest of both
  // buffers is uninitialised, so the samples are compared one by one; the 4x4 outputs below fill
  // all 16 bytes and can use memcmp.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(base[y * 4 + x], with[y * 4 + x]);
  // 4x4 ignores row 4 and column 4; the low variant everything past 3.
  std::memcpy(copy, block, sizeof copy);
  JpegIdct4x4(m, copy, base, 4);
  std::memcpy(copy, block, sizeof copy);
  // An index is row * 8 + column, so 4 is (0,4) and 32 is (4,0).
  copy[4] = 70;
  copy[32] = 70;
  JpegIdct4x4(m, copy, with, 4);
  EXPECT_EQ(0, std::memcmp(base, with, 16));
  std::memcpy(copy, block, sizeof copy);
  JpegIdct4x4Low(m, copy, base, 4);
  std::memcpy(copy, block, sizeof copy);
  // These are (0,5), (7,0) and (6,6): one in the first row, one in the first column and one away
  // from both.
  copy[5] = 70, copy[7 * 8] = 70, copy[6 * 8 + 6] = 70;
  JpegIdct4x4Low(m, copy, with, 4);
  EXPECT_EQ(0, std::memcmp(base, with, 16));
}

// PGM/PPM body of a djpeg output.
std::vector<uint8_t> PnmBody(const std::vector<uint8_t>& pnm, int32_t* width, int32_t* height) {
  // The copy ends in a null for sscanf, which the raw file bytes do not, and 64 bytes are enough
  // for the header.
  std::string head(pnm.begin(), pnm.begin() + std::min<size_t>(pnm.size(), 64));
  int32_t maxval = 0;
  char magic[3] = {};
  int consumed = 0;
  // %n stores how many characters the header took, and one more byte is the single white space
  // before the samples. For "P5", "80 60" and "255" on lines of their own, consumed is 12 and the
  // body starts at 13.
  std::sscanf(head.c_str(), "%2s %d %d %d%n", magic, width, height, &maxval, &consumed);
  return std::vector<uint8_t>(pnm.begin() + consumed + 1, pnm.end());
}

// A synthetic 4:2:0 file and libjpeg-turbo's own testorig.jpg (227x149,
// so the last MCU column and row are partial), when it has been fetched.
TEST(JpegIdct, ReducedDecodesMatchDjpegScaledLuma) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  struct Source {
    const char* legend;
    std::vector<uint8_t> bytes;
  };
  std::vector<Source> sources = {
      {"synthetic 160x120 q90", TurboEncodeScanlines(MakePlanes(1, 160, 120, 0, 9), 90, 0)}};
  std::string missing;
  std::vector<uint8_t> testorig = ReferenceImage("testorig.jpg", &missing);
  // The vector is moved from here and not read again; when it is empty, the reason in missing is
  // reported at the end.
  if (!testorig.empty()) sources.push_back({"testorig.jpg", std::move(testorig)});
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& source = sources[i];
    const std::string path = TempPath("reduced" + std::to_string(i) + ".jpg");
    WriteFile(path, source.bytes);
    // A scale of 1/n leaves 8/n luma samples per block side: 4, 2 and 1.
    for (int32_t scale : {2, 4, 8}) {
      SCOPED_TRACE(std::string(source.legend) + " 1/" + std::to_string(scale));
      const std::string out = path + std::to_string(scale) + ".pgm";
      std::string log;
      ASSERT_EQ(RunTool("djpeg -grayscale -pnm -scale 1/" + std::to_string(scale) + " " + path +
                            " > " + out,
                        &log),
                0)
          << log;
      int32_t w = 0, h = 0;
      const std::vector<uint8_t> ref = PnmBody(ReadFile(out), &w, &h);
      JpegDriverImage image;
      ASSERT_EQ(JpegDriverDecodeBytes(source.bytes, scale, true, &image), 0);
      ASSERT_EQ(image.compWidth[0], w);
      ASSERT_EQ(image.compHeight[0], h);
      ASSERT_EQ(ref.size(), static_cast<size_t>(w * h));
      double se = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // The driver's rows are pitch bytes apart, while the PGM rows are packed at w bytes, so
          // each side needs its own offset.
          const double d = image.plane[0][static_cast<size_t>(y) * image.pitch[0] + x] -
                           ref[static_cast<size_t>(y) * w + x];
          se += d * d;
        }
      const double mse = se / (w * h);
      // Identical images would divide by zero, so they count as 99 dB. The 35 dB floor allows a
      // mean squared error of about 20.6, or roughly 4.5 levels of RMS error.
      const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
      std::printf("%s 1/%d: %dx%d, luma PSNR %.1f dB\n", source.legend, scale, w, h, psnr);
      EXPECT_GE(psnr, 35.0);
    }
  }
  // The synthetic file's checks have already run here; the skip makes the absent reference image
  // show up in the test report.
  if (sources.size() == 1) GTEST_SKIP() << "the synthetic file passed; testorig.jpg: " << missing;
}

// The fast transform's vector form against its scalar one, block by block:
// coefficients of every size up to where its lanes hand over to the scalar
// passes and past it, sparse blocks that take the scalar shortcuts, work
// values that wrap at 16 bits and samples that wrap through the range
// limit.
TEST(JpegIdct, FastVectorFormGivesTheScalarSamples) {
  // The call returns the setting it replaces, so the second call tells whether the first took
  // hold. Zero from both means the vector form cannot be switched on.
  if (JpegIdctSetVector(1) == 0 && JpegIdctSetVector(1) == 0)
    GTEST_SKIP() << "no vector form on this processor";
  struct Case {
    const char* name;
    int32_t magnitude;  // coefficients in [-magnitude, magnitude]
    int32_t quant;      // quantiser of every position
    int32_t density;    // 1 in density coefficients set
  } cases[] = {
      {"photo-like", 60, 16, 3},
      {"dense small", 8, 2, 1},
      {"dense large", 2047, 1, 1},
      {"strong quantiser", 900, 255, 2},
      {"just below the hand-over", 255, 900, 1},
      {"past the hand-over", 32767, 65535, 4},
      {"one row", 500, 40, 64},
      {"column 0 only", 2000, 30, 8},
  };
  // A fixed non-zero seed gives the same blocks on every run, so a failing block number can be
  // reproduced; this generator would stay at zero for ever if it started there.
  uint32_t rng = 12345;
  auto next = [&rng] {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t m[64];
    for (int32_t k = 0; k < 64; ++k) m[k] = (c.quant * JpegAanScales[k] + 2048) >> 12;
    for (int32_t n = 0; n < 2000; ++n) {
      int16_t block[64] = {};
      for (int32_t k = 0; k < 64; ++k) {
        // The two named cases shape the block: "one row" leaves rows 1 to 7 zero, and "column 0
        // only" fills just the indexes divisible by 8.
        if (std::string(c.name) == "one row" && k >= 8) break;
        if (std::string(c.name) == "column 0 only" && k % 8) continue;
        if (next() % c.density) continue;
        // For magnitude 60 this is a draw from 0 to 120 less 60. The cast comes before the
        // subtraction because the draw is unsigned and would wrap below zero.
        const int32_t v = static_cast<int32_t>(next() % (2 * c.magnitude + 1)) - c.magnitude;
        block[k] = static_cast<int16_t>(v);
      }
      int16_t a[64], b[64];
      std::memcpy(a, block, sizeof a);
      std::memcpy(b, block, sizeof b);
      uint8_t vector[64], scalar[64];
      JpegIdctSetVector(1);
      JpegIdctFast(m, a, vector, 8);
      JpegIdctSetVector(0);
      JpegIdctFast(m, b, scalar, 8);
      // Vector mode is restored before the assertion, since a failing ASSERT leaves the test at
      // once and would keep later tests in scalar mode.
      JpegIdctSetVector(1);
      ASSERT_EQ(0, std::memcmp(vector, scalar, 64)) << "block " << n;
    }
  }
}

// Each block is first transformed alone by JpegIdct2x2 to build the two expected rows; then the
// whole row goes through JpegIdct2x2Pairs in vector and in scalar mode.
TEST(JpegIdct, RowsOfBlockPairsGiveTheBlockTransformsSamples) {
  struct Case {
    const char* name;
    int32_t magnitude;  // coefficients in [-magnitude, magnitude]
    int32_t quant;      // multipliers in [1, quant]
  } cases[] = {
      {"photo-like", 60, 16},
      {"baseline range", 2047, 255},
      {"every 16-bit value", 32768, 65535},
  };
  uint32_t rng = 777;
  auto next = [&rng] {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
  };
  // The earlier setting is put back on the last line, which is always reached because the loop
  // uses EXPECT and not ASSERT.
  const int32_t vectorBefore = JpegIdctSetVector(1);
  for (const Case& c : cases)
    for (const int32_t vector : {1, 0})
      for (int32_t count = 0; count <= 19; ++count) {
        SCOPED_TRACE(std::string(c.name) + (vector ? " vector " : " scalar ") +
                     std::to_string(count) + " blocks");
        int32_t m[64] = {};
        // Only the four positions a 2x2 output depends on get a multiplier. In the widest case
        // about a quarter of them are forced to 65535, which a plain draw would seldom hit.
        for (const int32_t k : {0, 1, 8, 9})
          m[k] = c.quant == 65535 && next() % 4 == 0 ? 65535
                                                     : 1 + static_cast<int32_t>(next() % c.quant);
        std::vector<uint32_t> top(static_cast<size_t>(count)), bottom(top.size());
        // Two spare bytes of 0xEE follow each row, so a write past count blocks shows up as a
        // difference.
        std::vector<uint8_t> want0(2 * top.size() + 2, 0xEE), want1(want0), got0(want0),
            got1(want0);
        for (size_t i = 0; i < top.size(); ++i) {
          int16_t block[64] = {};
          for (const int32_t k : {0, 1, 8, 9}) {
            const int32_t v = static_cast<int32_t>(next() % (2 * c.magnitude + 1)) - c.magnitude;
            // About one coefficient in eight is an extreme, 32767 at even positions and -32768 at
            // odd ones. A drawn 32768 in the widest case wraps to -32768 in the cast.
            block[k] = static_cast<int16_t>(next() % 8 == 0 ? (k & 1 ? -32768 : 32767) : v);
          }
          // The first coefficient sits in the low half and the second in the high half. Going
          // through uint16_t keeps a negative first value from setting the upper bits: 40 and -6
          // pack to 0xFFFA0028.
          top[i] = uint32_t{static_cast<uint16_t>(block[0])} |
                   uint32_t{static_cast<uint16_t>(block[1])} << 16;
          bottom[i] = uint32_t{static_cast<uint16_t>(block[8])} |
                      uint32_t{static_cast<uint16_t>(block[9])} << 16;
          uint8_t out[4];
          JpegIdct2x2(m, block, out, 2);
          want0[2 * i] = out[0], want0[2 * i + 1] = out[1];
          want1[2 * i] = out[2], want1[2 * i + 1] = out[3];
        }
        JpegIdctSetVector(vector);
        JpegIdct2x2Pairs(m, top.data(), bottom.data(), count, got0.data(), got1.data());
        EXPECT_EQ(got0, want0);  // nothing written past the row either
        EXPECT_EQ(got1, want1);
      }
  JpegIdctSetVector(vectorBefore);
}

// Both decodes use the same bytes at full size; the boolean argument selects the accurate
// transform. The largest difference over all three planes is kept.
TEST(JpegIdct, FastFullSizeDecodeStaysCloseToTheAccurateOne) {
  const TestPlanes p = MakePlanes(1, 64, 48, 0);
  const std::vector<uint8_t> bytes = TurboEncodeScanlines(p, 85, 0);
  JpegDriverImage fast, accurate;
  ASSERT_EQ(JpegDriverDecodeBytes(bytes, 1, false, &fast), 0);
  ASSERT_EQ(JpegDriverDecodeBytes(bytes, 1, true, &accurate), 0);
  int32_t worst = 0;
  for (int32_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < fast.plane[c].size(); ++i)
      worst = std::max(worst, std::abs(fast.plane[c][i] - accurate.plane[c][i]));
  // The AAN transform with 8-bit constants: a few levels at most.
  EXPECT_LE(worst, 4);
}

}  // namespace
