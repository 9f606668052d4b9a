// The generated routines' own layouts (the level-3 direct and scaled
// routines, the general and pair levels' scaled loops): their frames, the
// words of the direct routine's block stores and preloads, and their
// output against the native routine in every orientation, for bands that
// start off the chroma grid or off a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "blit_testing.h"
#include "media/blitgen.h"
#include "media/blitter.h"

namespace l3direct_test {

struct Destroy {
  void operator()(Blitter* b) const { BlitterDestroy(b); }
};

// The value of a data-processing immediate operand.
inline uint32_t Immediate(uint32_t w) {
  const uint32_t imm = w & 0xFF, rot = 2 * ((w >> 8) & 15);
  return rot ? (imm >> rot) | (imm << (32 - rot)) : imm;
}

namespace {

using blit_testing::Image;

constexpr uint32_t kYuv420 = 0x50000811, kYuv422 = 0x50000810, kYuv444 = 0x50000800,
                   kRgb565 = 0x15000454, kRgb24 = 0x16001777, kRgb32 = 0x17000777,
                   kGrey = 0x64000000;

struct Built {
  std::unique_ptr<Blitter, Destroy> owner;
  Blitter* b = nullptr;
  const uint32_t* words = nullptr;
  int32_t count = 0;
};

Built Build(uint32_t srcCode, int32_t sw, int32_t sh, uint32_t dstCode, int32_t dw, int32_t dh,
            int32_t orientation = 0, int32_t tuning = 0) {
  Built out;
  const BlitImageDesc dd{dstCode, dw, dh, nullptr}, sd{srcCode, sw, sh, nullptr};
  BlitParams p{};
  p.level = 3;
  p.orientation = orientation;
  p.tuning = tuning;
  EXPECT_EQ(BlitterCreate(&dd, &sd, &p, &out.b), 0);
  out.owner.reset(out.b);
  if (!out.b) return out;
  EXPECT_EQ(out.b->general->generator, kBlitGenL3Direct);
  out.words = static_cast<const uint32_t*>(out.b->general->entry);
  // The code without the colour table after it.
  const int32_t tableBytes = (dstCode >> 24 & 15) == 5 ? 3552 : 4352;
  out.count = out.b->general->codeWords - tableBytes / 4;
  return out;
}

// Word stores (STR, immediate offset, unconditional or EQ) and preloads.
int32_t CountWordStores(const Built& b) {
  int32_t n = 0;
  for (int32_t i = 0; i < b.count; ++i) {
    const uint32_t w = b.words[i], cond = w >> 28;
    if ((cond == 0 || cond == 14) && (w & 0x0E500000u) == 0x04000000u && ((w >> 16) & 15) != 13)
      ++n;
  }
  return n;
}

int32_t CountPreloads(const Built& b) {
  int32_t n = 0;
  for (int32_t i = 0; i < b.count; ++i)
    if ((b.words[i] & 0xFD70F000u) == 0xF550F000u) ++n;
  return n;
}

}  // namespace

// The level-3 frame: five words of positions, the two sides' planes and
// pitches, the row end and the band, then the row skips of a pointer walk
// or the 48 bytes of row pointers of a scaled routine.
TEST(BlitL3Frame, SlotsFollowThePlaneCountsAndTheWalk) {
  struct Case {
    int32_t srcPlanes, dstPlanes, pointerWalk;
    int32_t srcBases, srcPitches, dstPlanes_, dstPitches, rowEnd, rect, skips, rowPtrs, size;
  } cases[] = {
      {3, 1, 1, 20, 32, 44, 48, 52, 56, 72, 0, 88},
      {1, 1, 1, 20, 24, 28, 32, 36, 40, 56, 0, 64},
      {1, 3, 0, 20, 24, 28, 40, 52, 56, 0, 72, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.srcPlanes << " to " << c.dstPlanes);
    BlitBuildRecord r{};
    r.srcPlanes = c.srcPlanes, r.dstPlanes = c.dstPlanes;
    BlitGenL3LayoutFrame(&r, c.pointerWalk);
    const BlitFrameSlots& f = r.slots;
    EXPECT_EQ(f.l3RowCount, 0);
    EXPECT_EQ(f.l3RowStart, 4);
    EXPECT_EQ(f.l3ColStart, 8);
    EXPECT_EQ(f.l3RowPos, 12);
    EXPECT_EQ(f.l3ColEnd, 16);
    EXPECT_EQ(f.srcBases, c.srcBases);
    EXPECT_EQ(f.srcPitches, c.srcPitches);
    EXPECT_EQ(f.dstPlanes, c.dstPlanes_);
    EXPECT_EQ(f.dstPitches, c.dstPitches);
    EXPECT_EQ(f.l3RowEnd, c.rowEnd);
    EXPECT_EQ(f.rect, c.rect);
    if (c.pointerWalk) {
      EXPECT_EQ(f.srcRowSkip, c.skips);
      EXPECT_EQ(f.dstRowSkip, c.skips + 4 * c.srcPlanes);
    } else {
      EXPECT_EQ(f.l3RowPtrs, c.rowPtrs);
    }
    EXPECT_EQ(f.frameSize, c.size);
  }
}

// The routine opens the level-3 frame (not the walk's), and a 1:1 block
// into 16 bits stores two words (a row's two pixels each) where doubling
// stores eight: each source row's pair of doubled pixels goes to two
// destination rows.
TEST(BlitL3Direct, OpensItsFrameAndDoublingStoresEachRowTwice) {
  struct Case {
    const char* what;
    uint32_t src, dst;
    int32_t sw, sh, dw, dh;
    uint32_t frame;  // SUB sp, sp, #frame
    int32_t wordStores;
  } cases[] = {
      {"4:2:0 to RGB565 1:1", kYuv420, kRgb565, 32, 24, 32, 24, 88, 2},
      {"4:2:0 doubled onto RGB565", kYuv420, kRgb565, 16, 12, 32, 24, 88, 8},
      {"grey to RGB565 1:1", kGrey, kRgb565, 16, 16, 16, 16, 64, 2},
      {"4:2:2 to RGB24 1:1", kYuv422, kRgb24, 16, 16, 16, 16, 88, 4},  // two per row
      {"4:4:4 to RGB32 1:1", kYuv444, kRgb32, 16, 16, 16, 16, 88, 4},  // one per pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b = Build(c.src, c.sw, c.sh, c.dst, c.dw, c.dh);
    ASSERT_GT(b.count, 2);
    EXPECT_EQ(b.words[0], 0xE92D4FF8u);                // push r3-r11, lr
    EXPECT_EQ(b.words[1] & 0xFFFFF000u, 0xE24DD000u);  // sub sp, sp, #frame
    EXPECT_EQ(Immediate(b.words[1]), c.frame);
    EXPECT_EQ(CountWordStores(b), c.wordStores);
  }
}

// Doubling fills every 2x2 destination block with one source pixel, and
// the words give the native routine's bytes in every orientation - also
// for a band that starts on the second pixel of a pair, which runs the
// build's second routine.
constexpr int32_t kBands[2][4] = {{4, 4, 20, 16}, {1, 3, 9, 11}};

TEST(BlitL3Direct, DoublingRepeatsEachSourcePixelOverTwoByTwo) {
  Image src(kYuv420, 16, 12);
  src.draw(2, 5);
  Image dst(kRgb565, 32, 24);
  dst.fill(0x33);
  Built b = Build(kYuv420, 16, 12, kRgb565, 32, 24);
  Image native, arm;
  blit_testing::run_both(b.b, src, dst, &native, &arm);
  ASSERT_TRUE(native.same(arm));
  for (int32_t y = 0; y < 24; y += 2)
    for (int32_t x = 0; x < 32; x += 2) {
      const uint8_t* p = arm.data[0].data() + static_cast<size_t>(y) * arm.pitch[0] + 2 * x;
      const uint8_t* q = p + arm.pitch[0];
      for (const uint8_t* t : {p + 2, q, q + 2})
        ASSERT_TRUE(t[0] == p[0] && t[1] == p[1]) << x << "," << y;
    }
  // Bands anywhere in every orientation.
  for (int32_t o = 0; o < 8; ++o) {
    const bool t = o & 1;
    Built turned = Build(kYuv420, 16, 12, kRgb565, t ? 24 : 32, t ? 32 : 24, o);
    Image out(kRgb565, t ? 24 : 32, t ? 32 : 24);
    for (const int32_t* band : {static_cast<const int32_t*>(nullptr), kBands[0], kBands[1]}) {
      SCOPED_TRACE(testing::Message() << "orientation " << o << (band ? " band" : ""));
      blit_testing::run_both(turned.b, src, out, &native, &arm, band);
      ASSERT_TRUE(native.same(arm));
    }
  }
}

// Tuning 4 preloads the source rows at each row pair (two preloads a 64
// byte step, a second row for planes not halved vertically); other
// tunings emit none. The output does not change.
TEST(BlitL3Direct, TuningFourPreloadsTheComingRows) {
  struct Case {
    uint32_t src;
    int32_t tuning, preloads;
  } cases[] = {
      {kYuv420, 0, 0},
      {kYuv420, 4, 8},  // luma two rows, each chroma plane one
      {kYuv444, 4, 12},
      {kGrey, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.src << std::dec << " tuning " << c.tuning);
    Built b = Build(c.src, 32, 24, kRgb565, 32, 24, 0, c.tuning);
    EXPECT_EQ(CountPreloads(b), c.preloads);
    Image src(c.src, 32, 24);
    src.draw(0, 3);
    Image dst(kRgb565, 32, 24);
    Image native, arm;
    blit_testing::run_both(b.b, src, dst, &native, &arm);
    EXPECT_TRUE(native.same(arm));
  }
}

// Bands that start on an odd row or column: the source planes start at
// their own sample of the band's corner (the chroma row is the luma row
// halved, not the byte offset halved), 16-bit output two bytes past a word
// boundary is stored as halfwords, 24-bit output and Y pairs at odd
// addresses as bytes. Every pair here takes the direct routine's own
// frame (40 + 12 bytes a plane of either side).
TEST(BlitL3Direct, BandsOffTheChromaGridAndOffAWordEqualTheNativeRoutine) {
  constexpr uint32_t kBgr24 = 0x16000777, kRgb555 = 0x15000444;
  const int32_t bands[][4] = {{1, 1, 9, 9}, {2, 3, 14, 11}, {3, 2, 11, 6}, {0, 0, 32, 24}};
  struct Pair {
    uint32_t src, dst;
    int32_t planes;  // both sides'
  } pairs[] = {
      {kYuv420, kRgb565, 4}, {kYuv422, kRgb565, 4}, {kYuv444, kRgb565, 4}, {kGrey, kRgb565, 2},
      {kYuv420, kRgb24, 4},  {kYuv422, kRgb24, 4},  {kYuv444, kRgb32, 4},  {kGrey, kRgb32, 2},
      {kRgb565, kRgb565, 2}, {kRgb565, kRgb32, 2},  {kRgb565, kRgb24, 2},  {kRgb24, kRgb565, 2},
      {kBgr24, kRgb32, 2},   {kRgb32, kRgb555, 2},  {kRgb32, kRgb24, 2},   {kRgb565, kYuv420, 4},
      {kRgb24, kYuv422, 4},  {kRgb32, kYuv444, 4},  {kRgb565, kGrey, 2},
  };
  for (const Pair& c : pairs)
    for (int32_t o = 0; o < 8; ++o) {
      const bool t = o & 1;
      Built b = Build(c.src, 32, 24, c.dst, t ? 24 : 32, t ? 32 : 24, o);
      ASSERT_TRUE(b.b);
      EXPECT_EQ(Immediate(b.words[1]), static_cast<uint32_t>(40 + 12 * c.planes));
      for (const auto& band : bands) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.src << " to " << c.dst << std::dec << " orientation " << o
                     << " band " << band[0] << "," << band[1]);
        Image src(c.src, 32, 24);
        src.draw(2, o + 1);
        Image dst(c.dst, t ? 24 : 32, t ? 32 : 24);
        dst.fill(0x5A);
        Image native, arm;
        const bool whole = band[2] == 32;
        blit_testing::run_both(b.b, src, dst, &native, &arm, whole ? nullptr : band);
        ASSERT_TRUE(native.same(arm));
        ASSERT_FALSE(native.same(dst));
      }
    }
}

}  // namespace l3direct_test

namespace l3scaled_test {

using blit_testing::Image;

// The scaled routine into RGB opens the level-3 frame with row pointers
// (88 + 8 bytes a plane of either side) and gives the native routine's
// bytes enlarging, shrinking and at uneven steps, in every orientation,
// for bands anywhere in the area.
TEST(BlitL3Scaled, IntoRgbEqualsTheNativeRoutine) {
  constexpr uint32_t kYuv420 = 0x50000811, kYuv422 = 0x50000810, kYuv444 = 0x50000800,
                     kRgb565 = 0x15000454, kRgb24 = 0x16001777, kRgb32 = 0x17000777,
                     kBgr24 = 0x16000777, kGrey = 0x64000000;
  struct Case {
    uint32_t src;
    int32_t sw, sh;
    uint32_t dst;
    int32_t dw, dh, planes;
  } cases[] = {
      {kYuv420, 32, 24, kRgb565, 48, 36, 4}, {kYuv420, 32, 24, kRgb565, 16, 12, 4},
      {kYuv420, 16, 12, kRgb24, 32, 24, 4},  {kYuv422, 30, 22, kRgb32, 44, 20, 4},
      {kYuv444, 32, 24, kRgb565, 20, 28, 4}, {kGrey, 20, 20, kRgb24, 32, 12, 2},
      {kRgb24, 16, 16, kRgb565, 24, 24, 2},  {kRgb565, 32, 24, kRgb565, 20, 16, 2},
      {kRgb32, 24, 18, kBgr24, 36, 28, 2},   {kBgr24, 16, 16, kRgb32, 12, 20, 2},
  };
  const int32_t bands[][4] = {{0, 0, 0, 0}, {1, 3, 9, 11}, {2, 2, 10, 6}};
  for (const Case& c : cases)
    for (int32_t o = 0; o < 8; ++o) {
      const bool t = o & 1;
      const int32_t w = t ? c.dh : c.dw, h = t ? c.dw : c.dh;
      const BlitImageDesc dd{c.dst, w, h, nullptr}, sd{c.src, c.sw, c.sh, nullptr};
      BlitParams p{};
      p.level = 3;
      p.orientation = o;
      Blitter* raw = nullptr;
      ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &raw), 0);
      std::unique_ptr<Blitter, l3direct_test::Destroy> b(raw);
      ASSERT_EQ(b->general->generator, kBlitGenL3ToRgb);
      const auto* words = static_cast<const uint32_t*>(b->general->entry);
      ASSERT_TRUE(words);
      EXPECT_EQ(l3direct_test::Immediate(words[1]), static_cast<uint32_t>(88 + 8 * c.planes));
      for (const auto& band : bands) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.src << " to " << c.dst << std::dec << " " << w << "x" << h
                     << " orientation " << o << " band " << band[0] << "," << band[1]);
        Image src(c.src, c.sw, c.sh);
        src.draw(2, o + 3);
        Image dst(c.dst, w, h);
        dst.fill(0x5A);
        Image native, arm;
        blit_testing::run_both(b.get(), src, dst, &native, &arm, band[2] ? band : nullptr);
        ASSERT_TRUE(native.same(arm));
        ASSERT_FALSE(native.same(dst));
      }
    }
}

// Into YUV, one pass per destination plane writes 4x4 luma blocks and
// (4 / h) x (4 / v) chroma blocks (each sample the band's 2x2 block's
// top-left pixel's; turned, each band column fills a destination row),
// from YUV with or without the remap table, from grey (neutral chroma) and
// from RGB, in the layout's frame (88 + 8 bytes a plane): the native
// routine's bytes in every orientation.
TEST(BlitL3Scaled, IntoYuvEqualsTheNativeRoutine) {
  constexpr uint32_t kYuv420 = 0x50000811, kYuv422 = 0x50000810, kYuv444 = 0x50000800,
                     kYuv420Full = 0x50001811, kRgb565 = 0x15000454, kRgb24 = 0x16001777,
                     kRgb32 = 0x17000777, kGrey = 0x64000000;
  struct Case {
    uint32_t src;
    int32_t sw, sh;
    uint32_t dst;
    int32_t dw, dh, brightness, planes;
  } cases[] = {
      {kYuv420, 32, 24, kYuv420, 48, 36, 0, 6},    {kYuv420, 32, 24, kYuv420, 16, 12, 20, 6},
      {kYuv422, 30, 22, kYuv444, 44, 20, 0, 6},    {kYuv444, 32, 24, kYuv422, 20, 28, -15, 6},
      {kGrey, 20, 20, kYuv420, 32, 12, 0, 4},      {kYuv422, 32, 24, kGrey, 16, 12, 0, 4},
      {kRgb565, 32, 24, kYuv420, 16, 12, 0, 4},    {kRgb24, 16, 16, kYuv422, 24, 24, 0, 4},
      {kRgb32, 24, 18, kYuv420Full, 36, 28, 0, 4}, {kRgb565, 20, 20, kGrey, 28, 12, 0, 2},
  };
  const int32_t bands[][4] = {{0, 0, 0, 0}, {1, 3, 9, 11}, {2, 2, 10, 6}};
  for (const Case& c : cases)
    for (int32_t o = 0; o < 8; ++o) {
      const bool t = o & 1;
      const int32_t w = t ? c.dh : c.dw, h = t ? c.dw : c.dh;
      const BlitImageDesc dd{c.dst, w, h, nullptr}, sd{c.src, c.sw, c.sh, nullptr};
      BlitParams p{};
      p.level = 3;
      p.orientation = o;
      p.brightness = c.brightness;
      Blitter* raw = nullptr;
      ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &raw), 0);
      std::unique_ptr<Blitter, l3direct_test::Destroy> b(raw);
      ASSERT_EQ(b->general->generator, kBlitGenL3ToYuv);
      const auto* words = static_cast<const uint32_t*>(b->general->entry);
      ASSERT_TRUE(words);
      EXPECT_EQ(l3direct_test::Immediate(words[1]), static_cast<uint32_t>(88 + 8 * c.planes));
      for (const auto& band : bands) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.src << " to " << c.dst << std::dec << " " << w << "x" << h
                     << " orientation " << o << " band " << band[0] << "," << band[1]);
        Image src(c.src, c.sw, c.sh);
        src.draw(2, o + 3);
        Image dst(c.dst, w, h);
        dst.fill(0x5A);
        Image native, arm;
        blit_testing::run_both(b.get(), src, dst, &native, &arm, band[2] ? band : nullptr);
        ASSERT_TRUE(native.same(arm));
        ASSERT_FALSE(native.same(dst));
      }
    }
}

}  // namespace l3scaled_test

namespace l1scaled_test {

using blit_testing::Image;

// The general level's loop, nearest or bilinear, from planes, packed
// 4:2:2, RGB or palettes, opens the scaled frame
// (156 bytes: positions, the source planes, row pointers, pitches and next
// rows, the destination planes, pitches and skips, the band) and gives the
// native routine's bytes for any band - odd widths, odd starts off the
// chroma grid, mirrored frames of odd size - in every orientation.
TEST(BlitL1Scaled, LoopEqualsTheNativeRoutine) {
  constexpr uint32_t kYuv420 = 0x50000811, kYuv422 = 0x50000810, kYuv444 = 0x50000800,
                     kRgb565 = 0x15000454, kRgb24 = 0x16001777, kRgb32 = 0x17000777,
                     kBgr24 = 0x16000777, kGrey = 0x64000000, kRgb332 = 0x14000121,
                     kPal1 = 0x41000000, kPal4 = 0x43000000, kPal8 = 0x44000000, kYuyv = 0x50000010,
                     kUyvy = 0x50000410, kSwapped1 = 0x50000110, kSwapped3 = 0x50000710;
  struct Case {
    uint32_t src;
    int32_t sw, sh;
    uint32_t dst;
    int32_t dw, dh, sampling;
  } cases[] = {
      {kYuv420, 16, 12, kRgb565, 23, 17, 0},
      {kYuv422, 32, 24, kRgb24, 13, 11, 0},
      {kYuv444, 15, 12, kRgb32, 21, 19, 0},
      {kGrey, 20, 20, kBgr24, 31, 9, 0},
      {kYuv420, 16, 12, kYuv420, 23, 17, 0},
      {kYuv422, 30, 22, kYuv444, 17, 21, 0},
      {kYuv420, 32, 24, kGrey, 19, 13, 0},
      {kRgb565, 16, 12, kYuv420, 23, 17, 0},
      {kRgb24, 16, 16, kRgb565, 25, 19, 0},
      {kRgb32, 21, 13, kYuv422, 15, 27, 0},
      {kBgr24, 16, 12, kRgb32, 23, 17, 0},
      {kRgb565, 16, 12, kRgb565, 16, 12, 0},
      // Bilinear: enlarged (the clip's edge columns take the clamped body
      // and the edge rows a clamped position), shrunk, one axis 1:1.
      {kYuv420, 16, 12, kRgb565, 23, 17, 2},
      {kYuv422, 32, 24, kBgr24, 13, 11, 2},
      {kYuv420, 16, 12, kYuv420, 31, 9, 2},
      {kGrey, 20, 20, kRgb32, 20, 33, 2},
      {kRgb32, 16, 12, kYuv422, 23, 17, 2},
      {kRgb24, 21, 13, kRgb565, 15, 27, 2},
      // Palettes (looked up after the code), nearest and bilinear.
      {kPal8, 16, 12, kRgb565, 23, 17, 0},
      {kPal4, 15, 12, kRgb24, 23, 17, 2},
      {kPal1, 21, 12, kYuv420, 23, 17, 0},
      {kPal4, 16, 16, kRgb32, 11, 13, 2},
      // Packed 4:2:2 on either side, with the luma pair in either order.
      {kYuyv, 16, 12, kRgb565, 23, 17, 0},
      {kUyvy, 16, 12, kYuv420, 13, 21, 2},
      {kSwapped1, 22, 14, kRgb24, 31, 9, 2},
      {kSwapped3, 16, 12, kYuv444, 23, 17, 0},
      {kYuv420, 16, 12, kSwapped1, 23, 17, 0},
      {kRgb32, 16, 12, kUyvy, 22, 17, 2},
      {kYuyv, 16, 12, kSwapped3, 22, 17, 0},
  };
  std::vector<uint8_t> palette(1024);
  for (size_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<uint8_t>(k * 53 + 17);
  const int32_t bands[][4] = {{0, 0, 0, 0}, {3, 1, 12, 8}, {1, 2, 6, 9}};
  for (const Case& c : cases)
    for (int32_t o = 0; o < 8; ++o) {
      const bool t = o & 1;
      const int32_t w = t ? c.dh : c.dw, h = t ? c.dw : c.dh;
      const bool indexed = c.src >> 28 == 4;
      const BlitImageDesc dd{c.dst, w, h, nullptr},
          sd{c.src, c.sw, c.sh, indexed ? palette.data() : nullptr};
      BlitParams p{};
      p.level = 1;
      p.orientation = o;
      p.sampling = c.sampling;
      Blitter* raw = nullptr;
      ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &raw), 0);
      std::unique_ptr<Blitter, l3direct_test::Destroy> b(raw);
      ASSERT_EQ(b->general->generator, kBlitGenL1);
      const auto* words = static_cast<const uint32_t*>(b->general->entry);
      ASSERT_TRUE(words);
      EXPECT_EQ(l3direct_test::Immediate(words[1]), 156u);
      for (const auto& band : bands) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.src << " to " << c.dst << std::dec << " " << w << "x" << h
                     << " orientation " << o << " band " << band[0] << "," << band[1]);
        Image src(c.src, c.sw, c.sh);
        src.draw(2, o + 5);
        Image dst(c.dst, w, h);
        dst.fill(0x5A);
        Image native, arm;
        blit_testing::run_both(b.get(), src, dst, &native, &arm, band[2] ? band : nullptr);
        ASSERT_TRUE(native.same(arm));
        ASSERT_FALSE(native.same(dst));
      }
    }
  (void)kRgb332;
}

// The pair level's loop, nearest or bilinear: 2x2 blocks in the pixel
// tables' order (chroma shared where they say), the same frame, the native
// routine's bytes for bands of even size anywhere, in every orientation.
TEST(BlitL2Scaled, BlockLoopEqualsTheNativeRoutine) {
  constexpr uint32_t kYuv420 = 0x50000811, kYuv422 = 0x50000810, kYuv444 = 0x50000800,
                     kRgb565 = 0x15000454, kRgb24 = 0x16001777, kRgb32 = 0x17000777,
                     kBgr24 = 0x16000777, kGrey = 0x64000000;
  struct Case {
    uint32_t src;
    int32_t sw, sh;
    uint32_t dst;
    int32_t dw, dh, brightness;
  } cases[] = {
      {kYuv420, 16, 12, kRgb565, 24, 18, 0}, {kYuv422, 32, 24, kRgb24, 14, 10, 0},
      {kYuv444, 15, 12, kRgb32, 22, 18, 0},  {kGrey, 20, 20, kBgr24, 30, 10, 0},
      {kYuv420, 16, 12, kYuv420, 22, 18, 0}, {kYuv422, 30, 22, kYuv444, 18, 22, 25},
      {kYuv420, 32, 24, kGrey, 20, 14, 0},   {kRgb565, 16, 12, kYuv420, 22, 18, 0},
      {kRgb24, 16, 16, kRgb565, 26, 18, 0},  {kRgb32, 21, 13, kYuv422, 14, 26, 0},
      {kBgr24, 16, 12, kRgb32, 22, 18, 0},   {kYuv420, 20, 16, kYuv422, 30, 12, -20},
  };
  // Bilinear (sampling 2): enlarged, shrunk, mixed.
  const Case smooth[] = {
      {kYuv420, 16, 12, kRgb565, 24, 18, 0}, {kYuv422, 32, 24, kBgr24, 14, 10, 0},
      {kYuv420, 16, 12, kYuv420, 30, 10, 0}, {kRgb32, 16, 12, kYuv422, 22, 18, 0},
      {kRgb24, 21, 13, kRgb565, 14, 26, 0},
  };
  const int32_t bands[][4] = {{0, 0, 0, 0}, {3, 1, 9, 9}, {1, 2, 7, 6}};
  for (int32_t sampling : {0, 2})
    for (const Case& c : sampling ? std::vector<Case>(std::begin(smooth), std::end(smooth))
                                  : std::vector<Case>(std::begin(cases), std::end(cases)))
      for (int32_t o = 0; o < 8; ++o) {
        const bool t = o & 1;
        const int32_t w = t ? c.dh : c.dw, h = t ? c.dw : c.dh;
        const BlitImageDesc dd{c.dst, w, h, nullptr}, sd{c.src, c.sw, c.sh, nullptr};
        BlitParams p{};
        p.level = 2;
        p.orientation = o;
        p.brightness = c.brightness;
        p.sampling = sampling;
        Blitter* raw = nullptr;
        ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &raw), 0);
        std::unique_ptr<Blitter, l3direct_test::Destroy> b(raw);
        ASSERT_EQ(b->general->generator, kBlitGenL2);
        const auto* words = static_cast<const uint32_t*>(b->general->entry);
        ASSERT_TRUE(words);
        EXPECT_EQ(l3direct_test::Immediate(words[1]), 156u);
        for (const auto& band : bands) {
          SCOPED_TRACE(testing::Message()
                       << std::hex << c.src << " to " << c.dst << std::dec << " " << w << "x" << h
                       << " orientation " << o << " band " << band[0] << "," << band[1]);
          Image src(c.src, c.sw, c.sh);
          src.draw(2, o + 7);
          Image dst(c.dst, w, h);
          dst.fill(0x5A);
          Image native, arm;
          blit_testing::run_both(b.get(), src, dst, &native, &arm, band[2] ? band : nullptr);
          ASSERT_TRUE(native.same(arm));
          ASSERT_FALSE(native.same(dst));
        }
      }
}

// A source clip inside the picture: the samples the area would take
// outside it clamp to its edges (nearest and bilinear, both levels), in
// the clamped body, as the native routine clamps them.
TEST(BlitL1Scaled, SamplesOutsideTheClipClampToItsEdges) {
  constexpr uint32_t kYuv420 = 0x50000811, kRgb565 = 0x15000454, kRgb32 = 0x17000777,
                     kYuv422 = 0x50000810;
  struct Case {
    uint32_t src, dst;
    int32_t level, sampling;
  } cases[] = {
      {kYuv420, kRgb565, 1, 0}, {kYuv420, kRgb565, 1, 2}, {kRgb32, kYuv422, 1, 0},
      {kYuv420, kYuv420, 2, 0}, {kRgb32, kRgb565, 2, 2},  {kYuv422, kRgb32, 2, 2},
  };
  for (const Case& c : cases)
    for (int32_t o = 0; o < 8; ++o) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << c.src << " to " << c.dst << std::dec << " level " << c.level
                   << " sampling " << c.sampling << " orientation " << o);
      const bool t = o & 1;
      const int32_t w = t ? 18 : 26, h = t ? 26 : 18;
      const BlitImageDesc dd{c.dst, w, h, nullptr}, sd{c.src, 16, 12, nullptr};
      BlitParams p{};
      p.level = c.level;
      p.orientation = o;
      p.sampling = c.sampling;
      const int32_t clip[4] = {3, 2, 13, 9};
      std::copy(clip, clip + 4, p.srcRect);
      Blitter* raw = nullptr;
      ASSERT_EQ(BlitterCreate(&dd, &sd, &p, &raw), 0);
      std::unique_ptr<Blitter, l3direct_test::Destroy> b(raw);
      const auto* words = static_cast<const uint32_t*>(b->general->entry);
      ASSERT_TRUE(words);
      EXPECT_EQ(l3direct_test::Immediate(words[1]), 156u);
      Image src(c.src, 16, 12);
      src.draw(2, o + 11);
      Image dst(c.dst, w, h);
      dst.fill(0x5A);
      Image native, arm;
      blit_testing::run_both(b.get(), src, dst, &native, &arm);
      ASSERT_TRUE(native.same(arm));
    }
}

}  // namespace l1scaled_test
