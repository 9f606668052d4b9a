// The blit set-up steps: formats and planes, steps and flags, aspect crops,
// gains, and the colour tables read back the way the generated code reads
// them.
#include "media/blitsetup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ce/bytes.h"

namespace {

// The table tests pass a colour word as depth. Its low half is 1 for limited and 2 for full range.
BlitFormat format(uint32_t kind, int32_t w, int32_t h, uint32_t depth = 0) {
  BlitFormat f{};
  f.kind = kind;
  f.width = w;
  f.height = h;
  f.depth = depth;
  return f;
}

// Runs the set-up steps in the order they depend on each other: BlitDescriptionInit fills d, both
// formats are described, and only then are shifts and steps computed from them. The destination
// comes first in the arguments. Tables that a test builds later hang on d, and the destructor
// releases them through BlitDescriptionFree.
struct Description {
  explicit Description(BlitFormat dst, BlitFormat src, BlitParams p = {}) {
    BlitDescriptionInit(&d, &p, &dst, &src);
    BlitDescribeFormat(&d.dst, &d.dstLayout, &d.dstChannels);
    BlitDescribeFormat(&d.src, &d.srcLayout, &d.srcChannels);
    BlitMaskShifts(&d);
    BlitComputeSteps(&d);
  }
  ~Description() { BlitDescriptionFree(&d); }
  BlitDescription d;
};

TEST(BlitFormats, KindsAreNormalisedWithTheirLayouts) {
  // The planar flag and the plane count are separate facts: kind 18 becomes 640, which is planar
  // with a single plane. For planar kinds, bits and bytes describe one sample, so 1025 gives 8
  // bits although it has three planes. Kinds 578 and 530 are already in normal form and come back
  // unchanged.
  struct Case {
    uint32_t in, kind;
    int32_t bits, packed, planar, bytes, planes;
  } cases[] = {
      {5, 256, 16, 0, 0, 2, 1},   {2, 256, 24, 0, 0, 3, 1},   {8, 513, 16, 1, 0, 2, 1},
      {15, 1025, 8, 0, 1, 1, 3},  {18, 640, 8, 0, 1, 1, 1},   {39, 769, 8, 0, 1, 1, 3},
      {578, 578, 24, 1, 0, 3, 1}, {530, 530, 16, 1, 0, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    BlitFormat f = format(c.in, 8, 8);
    BlitLayout l{};
    BlitChannels ch{};
    BlitSubsampling sub{};
    EXPECT_EQ(BlitDescribeFormat(&f, &l, &ch), c.bits);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(l.packed, c.packed);
    EXPECT_EQ(l.planar, c.planar);
    // Must follow BlitDescribeFormat, which has rewritten f.kind in place and set the layout's
    // flags.
    EXPECT_EQ(BlitPlaneLayout(&f, &l, &sub), 0);
    EXPECT_EQ(l.bytesPerPixel, c.bytes);
    EXPECT_EQ(l.planeCount, c.planes);
  }
  BlitFormat rgb565 = format(5, 1, 1);
  BlitLayout l{};
  BlitChannels ch{};
  BlitDescribeFormat(&rgb565, &l, &ch);
  EXPECT_EQ(ch.mask[0], 0x1Fu);
  EXPECT_EQ(ch.mask[2], 0xF800u);
  // An unknown kind is reported differently by the two calls: 0 bits from the first, error 3 from
  // the second.
  BlitFormat odd = format(16, 1, 1);
  EXPECT_EQ(BlitDescribeFormat(&odd, &l, &ch), 0);
  BlitSubsampling sub{};
  EXPECT_EQ(BlitPlaneLayout(&odd, &l, &sub), 3);

  BlitFormat y0uy1v = format(513, 2, 2);
  BlitDescribeFormat(&y0uy1v, &l, &ch);
  BlitPlaneLayout(&y0uy1v, &l, &sub);
  // Bytes run Y0 U Y1 V, so the first Y, U and V lie at 0, 1 and 3, and one U serves two columns.
  EXPECT_EQ(l.offsets[0], 0);
  EXPECT_EQ(l.offsets[1], 1);
  EXPECT_EQ(l.offsets[2], 3);
  EXPECT_EQ(sub.horizontal[1], 2);
}

TEST(BlitFormats, PlanesOfKind768AreTakenWithTheSecondAndThirdExchanged) {
  uint8_t y[4], u[4], v[4];
  uint8_t* planes[3] = {y, u, v};
  const int32_t strides[3] = {16, 8, 4};
  uint8_t* out[3];
  int32_t outStrides[3];
  BlitLayout three{};
  three.planeCount = 3;
  // The stride has to move with its plane: v arrives in slot 1 together with its own stride of 4.
  BlitSetPlanes(768, &three, planes, strides, out, outStrides);
  EXPECT_EQ(out[1], v);
  EXPECT_EQ(outStrides[1], 4);
  BlitSetPlanes(1025, &three, planes, strides, out, outStrides);
  EXPECT_EQ(out[1], u);
  BlitLayout packed{};
  packed.planeCount = 1;
  // With one packed plane, the three outputs are byte offsets into plane 0 and share its stride of
  // 16; the u and v pointers are not used.
  packed.offsets[0] = 1, packed.offsets[1] = 0, packed.offsets[2] = 2;
  BlitSetPlanes(514, &packed, planes, strides, out, outStrides);
  EXPECT_EQ(out[0], y + 1);
  EXPECT_EQ(out[2], y + 2);
  EXPECT_EQ(outStrides[2], 16);
}

TEST(BlitSteps, FlagsFollowTheScale) {
  BlitParams p{};
  p.sampling = 2;
  {
    Description one(format(5, 64, 48), format(15, 64, 48), p);
    EXPECT_EQ(one.d.scaling, 0);
    EXPECT_EQ(one.d.unscaled, 1);
    EXPECT_EQ(one.d.noReduction, 1);
  }
  {
    // Steps are source over destination in 16.16 fixed point: 64 / 128 is 0.5, or 0x8000.
    Description twice(format(5, 128, 96), format(15, 64, 48), p);
    EXPECT_EQ(twice.d.stepX, 0x8000u);
    EXPECT_EQ(twice.d.exactDouble, 1);
    EXPECT_EQ(twice.d.noReduction, 1);
    EXPECT_EQ(twice.d.scaling, 1);
  }
  {
    // Here the source shrinks, so it is the inverse step, 32 / 64, that comes to 0x8000.
    Description half(format(5, 32, 24), format(15, 64, 48), p);
    EXPECT_EQ(half.d.exactDouble, 0);
    EXPECT_EQ(half.d.noReduction, 0);
    EXPECT_EQ(half.d.invStepX, 0x8000u);
  }
  p.orientation = 3;  // a quarter turn exchanges the axes
  p.tuning = 4;
  p.contrast = 500;
  // After the exchange, the 48 destination columns run along the 48 source rows, so the turn still
  // counts as unscaled. The contrast of 500 is clamped to 128.
  Description turned(format(5, 48, 64), format(15, 64, 48), p);
  EXPECT_EQ(turned.d.exchange, 1);
  EXPECT_EQ(turned.d.mirrorColumns, 1);
  EXPECT_EQ(turned.d.unscaled, 1);
  EXPECT_EQ(turned.d.filterLevel, 5);
  EXPECT_EQ(turned.d.wideBand, 1);
  EXPECT_EQ(turned.d.contrast, 128);
}

TEST(BlitSteps, FitShrinksTheDestinationAndFillCutsTheSource) {
  BlitParams p{};
  p.fitMode = 1;
  Description fit(format(5, 100, 100), format(5, 200, 100), p);
  fit.d.dstAreaWidth = fit.d.dstAreaHeight = 100;
  fit.d.srcAreaWidth = 200, fit.d.srcAreaHeight = 100;
  // Reads the areas set by hand above and rewrites both them and the steps. A 200x100 source
  // across 100 columns needs 100 * 100 / 200 = 50 rows, and the 50 left over are halved, giving Y
  // 25. Both steps are then 2.0.
  BlitAlignCrop(&fit.d);
  EXPECT_EQ(fit.d.dstAreaY, 25);
  EXPECT_EQ(fit.d.dstAreaHeight, 50);
  EXPECT_EQ(fit.d.dstAreaWidth, 100);
  EXPECT_EQ(fit.d.stepY, fit.d.stepX);

  p.fitMode = 2;
  Description fill(format(5, 100, 100), format(5, 200, 100), p);
  fill.d.dstAreaWidth = fill.d.dstAreaHeight = 100;
  fill.d.srcAreaWidth = 200, fill.d.srcAreaHeight = 100;
  // The square destination keeps 100 of the 200 source columns, starting at (200 - 100) / 2 = 50,
  // so both steps become 1.0.
  BlitAlignCrop(&fill.d);
  EXPECT_EQ(fill.d.srcAreaX, 50);
  EXPECT_EQ(fill.d.srcAreaWidth, 100);
  EXPECT_EQ(fill.d.stepX, fill.d.stepY);
}

TEST(BlitGains, UnitAtZeroAndNothingAtMinusOneTwentyEight) {
  // Gains have 8 fraction bits: 256 is 1.0 and 768 is 3.0.
  EXPECT_EQ(BlitContrastGain(0), 256);
  EXPECT_EQ(BlitContrastGain(128), 768);
  EXPECT_EQ(BlitContrastGain(-128), 0);
  EXPECT_EQ(BlitFixMul(1000, 256), 1000);
  EXPECT_EQ(BlitFixMul(-1000, 384), -1500);
  EXPECT_EQ(BlitFixMul(3, 0x80), 2);  // 1.5 rounds up on the low byte
}

TEST(BlitTables, RangeTablesMapTheVideoRange) {
  struct Case {
    const char* legend;
    uint32_t src, dst;
    int32_t contrast;
    int32_t lumaIn, lumaOut, chromaIn, chromaOut;
  } cases[] = {
      {"full to limited, black", 0x10002, 0x10001, 0, 0, 16, 128, 128},
      {"full to limited, white", 0x10002, 0x20001, 0, 255, 234, 0, 16},
      {"limited to full, black", 0x10001, 0x10002, 0, 16, 0, 16, 0},
      {"limited to full, white", 0x20001, 0x20002, 0, 235, 255, 128, 128},
      {"limited to full, above white", 0x10001, 0x10002, 0, 250, 255, 255, 255},
      {"same range", 0x10001, 0x10001, 0, 77, 77, 200, 200},
      {"contrast -128", 0x10002, 0x10001, -128, 3, 128, 250, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    BlitParams p{};
    p.contrast = c.contrast;
    // The rows list source before destination, while Description takes the destination first.
    Description t(format(15, 8, 8, c.dst), format(15, 8, 8, c.src), p);
    ASSERT_EQ(BlitBuildRangeTable(&t.d), 0);
    // One table serves both kinds of sample: entries 0 to 255 map luma, and chroma follows from
    // 256. Inputs beyond the limited range clamp, as 250 does to 255. At contrast -128 the gain is
    // 0, so every input lands on 128.
    EXPECT_EQ(t.d.rangeTable[c.lumaIn], c.lumaOut);
    EXPECT_EQ(t.d.rangeTable[256 + c.chromaIn], c.chromaOut);
  }
}

// One pixel through the YUV-to-RGB block as the generated code reads it
// (8 bits per channel: shift 0, clamp base 512).
void yuv_to_rgb(const BlitDescription& d, int32_t y, int32_t u, int32_t v, int32_t rgb[3]) {
  // The block holds clamp bytes at its front and tables of 32-bit words behind them. The table
  // positions count words, hence the factor of 4.
  const uint8_t* b = d.yuvToRgb;
  const uint32_t Y = ce::get_le32(b + 4 * (d.yTableWord + y));
  const uint32_t U = ce::get_le32(b + 4 * (d.uTableWord + u));
  const uint32_t V = ce::get_le32(b + 4 * (d.vTableWord + v));
  // The upper halves carry the red share of V and the blue share of U, with 4 fraction bits, so
  // shifting by 20 leaves a clamp index. Masking keeps the green shares in the lower halves from
  // carrying into the sum, and unsigned wrap-around lets negative shares subtract.
  const int32_t r = static_cast<int32_t>((Y + (V & 0xFFFF0000u)) >> 20);
  const int32_t bl = static_cast<int32_t>((Y + (U & 0xFFFF0000u)) >> 20);
  // Green adds the lower halves of U and V to Y's upper half, modulo 16 bits. A sum of 0x2FF0
  // gives index 767, which is 512 + 255, full intensity.
  const int32_t g = static_cast<int32_t>((((Y >> 16) + (U & 0xFFFF) + (V & 0xFFFF)) & 0xFFFF) >> 4);
  rgb[0] = b[r], rgb[1] = b[g], rgb[2] = b[bl];
}

TEST(BlitTables, YuvToRgbGivesTheVideoPrimaries) {
  BlitParams p{};
  Description t(format(1, 8, 8), format(15, 8, 8, 0), p);  // colour word 0: BT.601 limited
  ASSERT_EQ(BlitBuildYuvToRgb(&t.d), 0);
  EXPECT_EQ(t.d.src.depth, 0x10001u);
  EXPECT_EQ(t.d.yuvToRgbBytes, 4352);
  struct Case {
    int32_t y, u, v, r, g, b;
  } cases[] = {{16, 128, 128, 0, 0, 0},   {235, 128, 128, 255, 255, 255},
               {81, 90, 240, 255, 0, 0},  {145, 54, 34, 0, 255, 0},
               {41, 240, 110, 0, 0, 255}, {126, 128, 128, 128, 128, 128}};
  for (const Case& c : cases) {
    // Packs the inputs into one decimal number: 81, 90, 240 shows as 81090240.
    SCOPED_TRACE(c.y * 1000000 + c.u * 1000 + c.v);
    int32_t rgb[3];
    yuv_to_rgb(t.d, c.y, c.u, c.v, rgb);
    EXPECT_NEAR(rgb[0], c.r, 2);
    EXPECT_NEAR(rgb[1], c.g, 2);
    EXPECT_NEAR(rgb[2], c.b, 2);
  }

  // With zero gain, even strongly coloured input must come out as mid grey.
  p.contrast = -128;
  Description flat(format(1, 8, 8), format(15, 8, 8, 0x10001), p);
  ASSERT_EQ(BlitBuildYuvToRgb(&flat.d), 0);
  int32_t rgb[3];
  yuv_to_rgb(flat.d, 235, 20, 200, rgb);
  EXPECT_NEAR(rgb[0], 128, 1);
  EXPECT_NEAR(rgb[1], 128, 1);
  EXPECT_NEAR(rgb[2], 128, 1);

  Description screen(format(5, 8, 8), format(15, 8, 8, 0x10001), BlitParams{});
  ASSERT_EQ(BlitBuildYuvToRgb(&screen.d), 0);
  EXPECT_EQ(screen.d.yuvToRgbBytes, 3552);
  EXPECT_EQ(screen.d.tablesFor16, 0);
  // A 565 destination gets two clamp ranges: zero sits at 64 for five-bit channels and at 288 for
  // the six-bit one. So 40 clamps to 31 in the first but passes in the second, and -5 becomes 0.
  EXPECT_EQ(screen.d.yuvToRgb[64 - 5], 0);
  EXPECT_EQ(screen.d.yuvToRgb[64 + 40], 31);
  EXPECT_EQ(screen.d.yuvToRgb[288 + 40], 40);
}

TEST(BlitTables, RgbToYuvWeightsSumToTheLumaOfWhite) {
  Description t(format(15, 8, 8, 0x10001), format(1, 8, 8), BlitParams{});
  ASSERT_EQ(BlitBuildRgbToYuv(&t.d), 0);
  // Each table has 256 little-endian words with the result in the upper 16 bits.
  auto word = [&](int32_t table, int32_t i) {
    return ce::get_le32(t.d.rgbToYuv + 4 * (table * 256 + i));
  };
  const uint32_t y = word(0, 255) + word(1, 255) + word(2, 255);
  EXPECT_NEAR(static_cast<int32_t>(y >> 16), 234, 1);
  // The offsets are stored inside the tables: 16 << 16 for luma in table 0 and 128 << 16 for
  // chroma in table 5, so adding three lookups needs no separate bias.
  EXPECT_EQ(word(0, 0), 0x100000u);
  EXPECT_EQ(word(5, 0), 0x800000u);
  const uint32_t u = word(3, 255) + word(4, 255) + word(5, 255);
  EXPECT_NEAR(static_cast<int32_t>(u >> 16), 128, 1);
}

TEST(BlitPlaneStarts, MirroredRowsStartAtTheBottomWithANegativeStride) {
  uint8_t y[64 * 16], u[32 * 8];
  BlitPlaneRun run{};
  run.base[0] = y, run.base[1] = u;
  run.stride[0] = 64, run.stride[1] = 32;
  run.bytesPerPixel[0] = run.bytesPerPixel[1] = 1;
  run.sub.horizontal[0] = run.sub.vertical[0] = 1;
  run.sub.horizontal[1] = run.sub.vertical[1] = 2;
  run.planeCount = 2;
  // Left, top, right, bottom, with the last two exclusive.
  const int32_t rect[4] = {4, 2, 10, 8};
  uint8_t* starts[3];
  int32_t strides[3];
  BlitPlaneStarts(&run, rect, 0, 0, starts, strides);
  EXPECT_EQ(starts[0], y + 2 * 64 + 4);
  // Chroma halves the origin: row 2 / 2 = 1, column 4 / 2 = 2. The third start is null because the
  // run has two planes.
  EXPECT_EQ(starts[1], u + 1 * 32 + 2);
  EXPECT_EQ(starts[2], nullptr);
  BlitPlaneStarts(&run, rect, 1, 1, starts, strides);
  // Mirroring both ways starts at the last pixel inside the rectangle, row 7 and column 9, and the
  // negative stride walks upwards. In chroma that pixel is row 7 / 2 = 3, column 9 / 2 = 4.
  EXPECT_EQ(starts[0], y + 7 * 64 + 9);
  EXPECT_EQ(strides[0], -64);
  EXPECT_EQ(starts[1], u + 3 * 32 + 4);
}

}  // namespace
