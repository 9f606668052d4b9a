// The generated blit routines against the native blitter: every generator
// in every rotation and mirror over synthetic frames, byte for byte, with
// the sizing pass's count equal to the words written; the orientation
// itself against the unturned blit; the pass guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camblit_testing.h"
#include "blitint.h"
#include "ce/kernel.h"
#include "camimg/blitcontext.h"
#include "camimg/camblitgen.h"

namespace camimg {
namespace {

using namespace camimg_testing;

struct Config {
  const char* legend;
  uint32_t dstKind, dw, dh, srcKind, sw, sh;
  int32_t mode;
  uint32_t matrix;  // the YUV side's
  BlitGenerator expected;
};

const Config kConfigs[] = {
    {"general: odd 4:2:0 to RGB565", 5, 33, 21, 15, 33, 21, 3, 0x10001, kGenGeneral},
    {"general: odd scaled 4:2:0 to RGB565", 5, 27, 19, 15, 40, 30, 3, 0x10002, kGenGeneral},
    {"general: odd RGB565 to 4:2:0", 15, 21, 15, 5, 21, 15, 3, 0x10001, kGenGeneral},
    {"general: odd luma to 24-bit", 1, 19, 13, 18, 19, 13, 3, 0x10001, kGenGeneral},
    {"block: 4:2:0 to RGB565", 5, 32, 24, 15, 32, 24, 3, 0x10001, kGenBlock},
    {"block: RGB565 to 4:2:0", 15, 32, 24, 5, 32, 24, 3, 0x10001, kGenBlock},
    {"block: 4:2:0 to 4:2:2", 20, 32, 24, 15, 32, 24, 1, 0x10002, kGenBlock},
    {"block: 24-bit to 32-bit", 256, 16, 12, 1, 16, 12, 3, 0x10001, kGenBlock},
    {"block scaled: 4:2:0 to RGB565 through the coordinate map", 5, 32, 24, 15, 48, 36, 3, 0x10001,
     kGenBlockScaled},
    {"block scaled: 32-bit to 4:2:0", 15, 24, 18, 256, 40, 30, 3, 0x10001, kGenBlockScaled},
    {"direct: 4:2:0 to RGB565", 5, 32, 24, 15, 32, 24, 1, 0x10001, kGenDirect},
    {"direct: 24-bit to 4:2:0, BT.601 studio", 15, 32, 24, 1, 32, 24, 1, 0x10001, kGenDirect},
    {"direct: 24-bit to 4:2:0, BT.601 full", 15, 32, 24, 1, 32, 24, 1, 0x10002, kGenDirect},
    {"direct: RGB565 to 24-bit", 1, 16, 12, 5, 16, 12, 1, 0x10001, kGenDirect},
    {"scaled to RGB: 4:2:0 to RGB565", 5, 32, 24, 15, 48, 36, 1, 0x10001, kGenScaledToRgb},
    {"scaled to YUV: 24-bit to 4:2:0, BT.601 studio", 15, 32, 24, 1, 48, 36, 1, 0x10001,
     kGenScaledToYuv},
    {"scaled to YUV: 24-bit to 4:2:0, BT.601 full", 15, 32, 24, 1, 48, 36, 1, 0x10002,
     kGenScaledToYuv},
    {"scaled to YUV: 4:2:0 to 4:4:4", 21, 24, 18, 15, 40, 30, 1, 0x10001, kGenScaledToYuv},
    {"block: packed 4:2:2 Y0 V Y1 U to RGB565, even in mode 1", 5, 32, 24, 7, 32, 24, 1, 0x10001,
     kGenBlock},
    {"block scaled: packed 4:2:2 with exchanged luma to 24-bit", 1, 24, 18, 528, 40, 30, 1, 0x20001,
     kGenBlockScaled},
    {"general: packed 4:4:4 V U Y, odd height, to 4:2:0", 15, 16, 11, 579, 16, 11, 3, 0x20002,
     kGenGeneral},
    {"block: 4:2:0 into packed 4:4:4", 576, 16, 12, 15, 16, 12, 3, 0x10001, kGenBlock},
    {"block scaled: the recording preview, 16-bit blue-high to 160 x 120", 6, 160, 120, 6, 176, 144,
     3, 0x10001, kGenBlockScaled},
};

struct Made {
  BlitContext* ctx = nullptr;
  Image dst, src;
  ~Made() { BlitContextDestroy(ctx); }
};

// The context of a config with the flags; destination sizes exchanged when
// the axes are swapped so that the same source fills it.
int32_t make(const Config& cf, int32_t flags, Made* m) {
  uint32_t dw = cf.dw, dh = cf.dh;
  if (flags & 1) std::swap(dw, dh);
  m->dst = make_image(cf.dstKind, dw, dh, cf.matrix);
  m->src = make_image(cf.srcKind, cf.sw, cf.sh, cf.matrix);
  BlitParams p{};
  p.flags = flags;
  p.mode = cf.mode;
  return BlitContextCreate(&m->dst.desc, &m->src.desc, &p, &m->ctx);
}

TEST(CamBlitGen, EveryGeneratorAndOrientationEqualsTheNativeBlitter) {
  for (const Config& cf : kConfigs) {
    for (int32_t flags = 0; flags < 8; ++flags) {
      SCOPED_TRACE(std::string(cf.legend) + ", flags " + std::to_string(flags));
      Made m;
      ASSERT_EQ(make(cf, flags, &m), 0);
      EXPECT_EQ(m.ctx->generator, cf.expected);
      EXPECT_EQ(BlitGenCount(m.ctx), m.ctx->routineWords) << "sizing pass against words written";
      struct Frame {
        Pattern p;
        int n;
      };
      for (const Frame f :
           {Frame{Pattern::kUniform, 0}, Frame{Pattern::kGradient, 0}, Frame{Pattern::kBars, 0},
            Frame{Pattern::kSquare, 0}, Frame{Pattern::kSquare, 5}}) {
        fill(m.src, f.p, f.n, 90);
        Image native = m.dst, words = m.dst, walked = m.dst, scalar = m.dst;
        clear(native, 0xA5);
        clear(words, 0xA5);
        clear(walked, 0xA5);
        clear(scalar, 0xA5);
        ASSERT_EQ(run(m.ctx, native, m.src, false), 0);
        ASSERT_EQ(run(m.ctx, words, m.src, true), 0) << "the interpreter faulted";
        NativeSetFastPaths(0);
        ASSERT_EQ(run(m.ctx, walked, m.src, false), 0);
        NativeSetFastPaths(1);
        ASSERT_EQ(run(m.ctx, scalar, m.src, false), 0);
        NativeSetFastPaths(2);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
        for (int i = 0; i < 3; ++i)
          ASSERT_EQ(walked.plane[i], words.plane[i]) << "walked plane " << i;
        for (int i = 0; i < 3; ++i)
          ASSERT_EQ(scalar.plane[i], words.plane[i]) << "scalar rows, plane " << i;
        // Every destination sample written (no 0xA5 row left behind) for
        // the patterns that cannot produce that byte by chance.
        if (f.p == Pattern::kUniform)
          for (int i = 0; i < 3; ++i)
            for (int32_t y = 0; y < native.rows[i]; ++y) {
              const int32_t row = native.stride[i] - 8;  // the pad stays untouched
              for (int32_t x = 0; x < row && !native.plane[i].empty(); ++x)
                ASSERT_NE(native.plane[i][static_cast<size_t>(y) * native.stride[i] + x], 0xA5)
                    << "plane " << i << " at " << x << "," << y;
            }
      }
    }
  }
}

TEST(CamBlitGen, TwoGenerationsGiveTheSameWords) {
  Made a, b;
  ASSERT_EQ(make(kConfigs[8], 3, &a), 0);
  ASSERT_EQ(make(kConfigs[8], 3, &b), 0);
  ASSERT_EQ(a.ctx->routineWords, b.ctx->routineWords);
  EXPECT_EQ(
      0, std::memcmp(a.ctx->routine, b.ctx->routine, static_cast<size_t>(a.ctx->routineWords) * 4));
  // The frame: prologue first, the table block appended after the epilogue.
  EXPECT_EQ(a.ctx->routine[0], 0xE92D4FF8u);
  EXPECT_EQ(a.ctx->routine[1], 0xE24DD0F4u);
  const int32_t table = a.ctx->routineWords - (a.ctx->blockSize + a.ctx->workSize) / 4;
  EXPECT_EQ(a.ctx->routine[table - 1], 0xE8BD8FF8u);
  EXPECT_EQ(a.ctx->routine[table - 2], 0xE28DD0F4u);
  EXPECT_EQ(
      0, std::memcmp(a.ctx->routine + table, a.ctx->block, static_cast<size_t>(a.ctx->blockSize)));
}

// Unscaled blits turned or mirrored equal the unturned blit read through
// the same turn: dest(x, y) = base(u, v).
TEST(CamBlitGen, OrientationsMoveThePixelsTheyName) {
  for (const Config* cf : {&kConfigs[4], &kConfigs[10], &kConfigs[13]}) {
    Made base;
    ASSERT_EQ(make(*cf, 0, &base), 0);
    fill(base.src, Pattern::kSquare, 3);
    ASSERT_EQ(run(base.ctx, base.dst, base.src, false), 0);
    const int bpp = cf->dstKind == 5 ? 2 : 3;
    for (int32_t flags = 1; flags < 8; ++flags) {
      SCOPED_TRACE(std::string(cf->legend) + ", flags " + std::to_string(flags));
      Made m;
      ASSERT_EQ(make(*cf, flags, &m), 0);
      fill(m.src, Pattern::kSquare, 3);
      ASSERT_EQ(run(m.ctx, m.dst, m.src, true), 0);
      const int32_t W = static_cast<int32_t>(m.dst.desc.width),
                    H = static_cast<int32_t>(m.dst.desc.height);
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
          const int32_t mx = (flags & 2) ? W - 1 - x : x, my = (flags & 4) ? H - 1 - y : y;
          const int32_t u = (flags & 1) ? my : mx, v = (flags & 1) ? mx : my;
          const uint8_t* got = &m.dst.plane[0][static_cast<size_t>(y) * m.dst.stride[0] + x * bpp];
          const uint8_t* want =
              &base.dst.plane[0][static_cast<size_t>(v) * base.dst.stride[0] + u * bpp];
          ASSERT_EQ(0, std::memcmp(got, want, static_cast<size_t>(bpp))) << x << "," << y;
        }
    }
  }
}

// Word 18 = 4 adds the row preloads to the unscaled block routine only;
// they change no byte.
TEST(CamBlitGen, RowPreloadOnlyWithWord18SetToFour) {
  const auto has_pld = [](const BlitContext* c) {
    const int32_t code = c->routineWords - (c->blockSize + c->workSize) / 4;
    for (int32_t i = 0; i < code; ++i)
      if ((c->routine[i] & 0xFF70F000u) == 0xF550F000u) return true;
    return false;
  };
  for (int32_t word18 : {0, 3, 4}) {
    SCOPED_TRACE(word18);
    Image dst = make_image(5, 32, 24), src = make_image(15, 32, 24);
    fill(src, Pattern::kBars);
    BlitParams p{};
    p.mode = 3, p.unused18 = word18, p.flags = 4;
    BlitContext* c = nullptr;
    ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
    ASSERT_EQ(c->generator, kGenBlock);
    EXPECT_EQ(has_pld(c), word18 == 4);
    Image words = dst;
    ASSERT_EQ(run(c, dst, src, false), 0);
    ASSERT_EQ(run(c, words, src, true), 0);
    EXPECT_EQ(dst.plane[0], words.plane[0]);
    BlitContextDestroy(c);
  }
}

// Fault found in review: a writing pass that emitted more words than the
// sizing pass counted ran on past the buffer. It now fails, buffer freed.
TEST(CamBlitGen, APassThatDiffersFailsWithItsBufferFreed) {
  Made m;
  ASSERT_EQ(make(kConfigs[0], 0, &m), 0);
  EXPECT_EQ(BlitGenerateSkewed(m.ctx, 3), -4);
  EXPECT_EQ(m.ctx->code, nullptr);
  EXPECT_EQ(m.ctx->routine, nullptr);
  EXPECT_EQ(BlitGenerateSkewed(m.ctx, 0), 0);
  EXPECT_NE(m.ctx->code, nullptr);
  EXPECT_EQ(BlitGenCount(m.ctx), m.ctx->routineWords);
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// Bilinear filtering, written by the general generator: words equal the
// native blitter in every orientation, odd and even, luma planes of every
// layout.
TEST(CamBlitGen, BilinearRoutinesEqualTheNativeBlitter) {
  const Config configs[] = {
      {"bilinear 4:2:0 enlarged to RGB565", 5, 40, 30, 15, 22, 16, 3, 0x10001, kGenGeneral},
      {"bilinear 4:2:0 reduced to RGB565, odd", 5, 27, 19, 15, 48, 36, 3, 0x10002, kGenGeneral},
      {"bilinear luma to 4:2:0", 15, 24, 18, 18, 16, 12, 1, 0x10001, kGenGeneral},
      {"bilinear packed 4:2:2 with exchanged luma to 24-bit", 1, 30, 20, 528, 20, 14, 3, 0x10001,
       kGenGeneral},
      {"bilinear RGB565 reduced to 4:2:0", 15, 20, 14, 5, 33, 25, 3, 0x10001, kGenGeneral},
      {"bilinear 32-bit enlarged to RGB565", 5, 30, 22, 256, 16, 12, 3, 0x10001, kGenGeneral},
      {"bilinear 24-bit reduced to 4:2:2", 20, 18, 12, 1, 30, 21, 3, 0x10002, kGenGeneral},
  };
  for (const Config& cf : configs) {
    for (int32_t flags = 0; flags < 8; ++flags) {
      SCOPED_TRACE(std::string(cf.legend) + ", flags " + std::to_string(flags));
      uint32_t dw = cf.dw, dh = cf.dh;
      if (flags & 1) std::swap(dw, dh);
      Image dst = make_image(cf.dstKind, dw, dh, cf.matrix),
            src = make_image(cf.srcKind, cf.sw, cf.sh, cf.matrix);
      BlitParams p{};
      p.flags = flags, p.mode = cf.mode, p.filter = 2;
      BlitContext* c = nullptr;
      ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
      EXPECT_EQ(c->generator, kGenGeneral);
      EXPECT_EQ(BlitGenCount(c), c->routineWords);
      for (int frame : {0, 3}) {
        fill(src, frame ? Pattern::kSquare : Pattern::kGradient, frame);
        Image native = dst, words = dst;
        clear(native, 0xA5);
        clear(words, 0xA5);
        ASSERT_EQ(run(c, native, src, false), 0);
        ASSERT_EQ(run(c, words, src, true), 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
      }
      BlitContextDestroy(c);
    }
  }
}

// A luma ramp enlarged 2:1 with the clip ending above the last row:
// columns left of the span take the clip's left sample, those from the
// span's end its right sample, the rest lie between their neighbours; the
// clip's last row blends with itself, never with the row below it.
TEST(CamBlitGen, BilinearEdgesTakeTheClipsEdgeSamples) {
  Image src = make_image(18, 8, 4), dst = make_image(18, 16, 8);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      src.plane[0][static_cast<size_t>(y * src.stride[0] + x)] =
          static_cast<uint8_t>(10 + 20 * x + 30 * y);
  BlitParams p{};
  p.mode = 3, p.filter = 2;
  p.srcClip[0] = 0, p.srcClip[1] = 0, p.srcClip[2] = 8, p.srcClip[3] = 3;
  BlitContext* c = nullptr;
  ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
  ASSERT_EQ(run(c, dst, src, true), 0);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* row = &dst.plane[0][static_cast<size_t>(y * dst.stride[0])];
    SCOPED_TRACE(y);
    ASSERT_GT(c->span[0], 0);
    for (int x = 0; x < c->span[0]; ++x) EXPECT_EQ(row[x], row[0]) << x;
    for (int x = c->span[2] - 1; x < 16; ++x) EXPECT_EQ(row[x], row[15]) << x;
    EXPECT_EQ(row[15] - row[0], 140) << "the clip's first and last columns";
    for (int x = 1; x < 16; ++x) EXPECT_GE(row[x], row[x - 1]) << x;
  }
  const auto at = [&](int y) { return dst.plane[0][static_cast<size_t>(y * dst.stride[0])]; };
  EXPECT_EQ(at(0), 10) << "above the first row's centre: the first row";
  EXPECT_EQ(at(4), 62) << "rows 1 and 2 at three quarters";
  EXPECT_EQ(at(5), 70) << "the clip's last row with itself (77 if it blended with row 3)";
  EXPECT_EQ(at(7), 70);
  BlitContextDestroy(c);
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// No code buffer: -1 and no routine; a buffer that cannot be made writable:
// -2, freed, the field cleared; creation then answers 1 with no context.
// A sealed routine has had the instruction cache flushed.
TEST(CamBlitGen, CodeBufferFailuresAreAnsweredAndLeaveNothing) {
  Image dst = make_image(5, 32, 24), src = make_image(15, 32, 24);
  BlitParams p{};
  p.mode = 3;
  BlitContext* c = nullptr;
  ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
  const uint32_t syncs = ce::cache_syncs(CACHE_SYNC_INSTRUCTIONS);
  ASSERT_EQ(BlitGenerateSkewed(c, 0), 0);
  EXPECT_GT(ce::cache_syncs(CACHE_SYNC_INSTRUCTIONS), syncs);
  ce::fail_virtual_alloc_from(1);
  EXPECT_EQ(BlitGenerateSkewed(c, 0), -1);
  ce::fail_virtual_alloc_from(0);
  EXPECT_EQ(c->code, nullptr);
  EXPECT_EQ(c->routine, nullptr);
  ce::fail_virtual_protect_from(1);
  EXPECT_EQ(BlitGenerateSkewed(c, 0), -2);
  ce::fail_virtual_protect_from(0);
  EXPECT_EQ(c->code, nullptr);
  BlitContextDestroy(c);
  BlitContext* none = reinterpret_cast<BlitContext*>(1);
  ce::fail_virtual_alloc_from(1);
  EXPECT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &none), 1);
  ce::fail_virtual_alloc_from(0);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// Fault found in review: an unscaled bilinear blit read the right
// neighbour of the clip's last column, a byte past the end of a plane
// sized to its last sample. The neighbour now stays inside the clip.
TEST(CamBlitGen, BilinearNeverReadsPastTheLastSample) {
  for (uint32_t kind : {15u, 18u, 5u}) {
    SCOPED_TRACE(kind);
    Image src = make_image(kind, 17, 9), dst = make_image(5, 17, 9);
    fill(src, Pattern::kGradient);
    const int32_t bytes[3] = {kind == 5 ? 34 : 17, 9, 9};
    for (int i = 0; i < 3; ++i)
      if (!src.plane[i].empty())
        src.plane[i].resize(static_cast<size_t>((src.rows[i] - 1) * src.stride[i] + bytes[i]));
    BlitParams p{};
    p.mode = 3, p.filter = 2;
    BlitContext* c = nullptr;
    ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
    Image words = dst;
    ASSERT_EQ(run(c, dst, src, false), 0);
    ASSERT_EQ(run(c, words, src, true), 0) << "the interpreter read outside the planes";
    EXPECT_EQ(dst.plane[0], words.plane[0]);
    BlitContextDestroy(c);
  }
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// A 24-bit destination whose rows start 2 bytes past a word boundary gets
// the same bytes as an aligned one (the routines store 24-bit pixels a
// byte at a time).
TEST(CamBlitGen, Unaligned24BitRowsGetTheAlignedBytes) {
  Image src = make_image(5, 16, 12);
  fill(src, Pattern::kSquare, 1);
  for (int32_t mode : {1, 3}) {
    SCOPED_TRACE(mode);
    Image dst = make_image(1, 16, 12);
    BlitParams p{};
    p.mode = mode;
    BlitContext* c = nullptr;
    ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
    ASSERT_EQ(run(c, dst, src, true), 0);
    // The same plane two bytes further into a larger buffer.
    std::vector<uint8_t> wide(dst.plane[0].size() + 4, 0);
    uint8_t* dp[3] = {wide.data() + 2, nullptr, nullptr};
    uint8_t* sp[3] = {src.ptr(0), nullptr, nullptr};
    const size_t db[3] = {dst.plane[0].size(), 0, 0}, sb[3] = {src.bytes(0), 0, 0};
    BlitContextSetRunArmexec(1);
    ASSERT_EQ(BlitContextRun(c, dp, nullptr, dst.stride, sp, src.stride, db, sb), 0);
    BlitContextSetRunArmexec(0);
    EXPECT_EQ(0, std::memcmp(wide.data() + 2, dst.plane[0].data(), dst.plane[0].size()));
    BlitContextDestroy(c);
  }
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// A palettised source of the given depth: every pixel's index from the
// pattern, packed most significant pixel first, and its palette handle.
struct PalImage {
  Image im;
  uint32_t handle = 0;
  ~PalImage() { BlitPaletteRelease(handle); }
};

void make_palettised(PalImage* out, uint32_t bits, uint32_t w, uint32_t h, int frame) {
  Image& im = out->im;
  im.desc.kind = 256, im.desc.width = w, im.desc.height = h, im.desc.bitsOrMatrix = bits;
  im.stride[0] = static_cast<int32_t>((w * bits + 7) / 8) + 5, im.rows[0] = static_cast<int32_t>(h);
  im.plane[0].assign(static_cast<size_t>(im.stride[0]) * h, 0);
  const uint32_t n = 1u << bits, per = 8 / bits;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t sx = static_cast<uint32_t>(frame * 3) % w;
      const uint32_t index = (x >= sx && x < sx + 5 ? n - 1 : (x * 7 + y * 3) / 2) % n;
      const uint32_t shift = (per - 1 - x % per) * bits;
      im.plane[0][static_cast<size_t>(y) * im.stride[0] + x / per] |=
          static_cast<uint8_t>(index << shift);
    }
  std::vector<uint32_t> pal(n);
  for (uint32_t i = 0; i < n; ++i)
    pal[i] = ((i * 97 + 13) & 0xFF) << 16 | ((i * 53 + 200) & 0xFF) << 8 | ((255 - i * 31) & 0xFF);
  out->handle = BlitPaletteRegister(pal.data(), n);
  im.desc.w8 = out->handle;
}

// Palettised sources of every depth, nearest and bilinear, into RGB and
// YUV, in every orientation: the words equal the native blitter.
TEST(CamBlitGen, PalettisedSourcesEqualTheNativeBlitter) {
  struct Case {
    const char* legend;
    uint32_t bits, dstKind, dw, dh, sw, sh;
    int32_t filter;
  };
  const Case cases[] = {
      {"1-bit to RGB565", 1, 5, 24, 16, 24, 16, 0},
      {"2-bit scaled to 24-bit", 2, 1, 20, 14, 30, 21, 0},
      {"4-bit to 4:2:0", 4, 15, 18, 12, 18, 12, 0},
      {"8-bit reduced to 32-bit", 8, 256, 16, 12, 29, 19, 0},
      {"4-bit bilinear enlarged to RGB565", 4, 5, 30, 20, 17, 11, 2},
      {"1-bit bilinear to 4:2:2", 1, 20, 22, 14, 27, 18, 2},
      {"8-bit bilinear reduced to 24-bit", 8, 1, 15, 11, 26, 20, 2},
  };
  for (const Case& cs : cases)
    for (int32_t flags = 0; flags < 8; ++flags) {
      SCOPED_TRACE(std::string(cs.legend) + ", flags " + std::to_string(flags));
      uint32_t dw = cs.dw, dh = cs.dh;
      if (flags & 1) std::swap(dw, dh);
      Image dst = make_image(cs.dstKind, dw, dh);
      for (int frame : {0, 2}) {
        PalImage src;
        make_palettised(&src, cs.bits, cs.sw, cs.sh, frame);
        ASSERT_NE(src.handle, 0u);
        BlitParams p{};
        p.flags = flags, p.mode = 3, p.filter = cs.filter;
        BlitContext* c = nullptr;
        ASSERT_EQ(BlitContextCreate(&dst.desc, &src.im.desc, &p, &c), 0);
        BlitPaletteRelease(src.handle);  // the context holds its own copy
        src.handle = 0;
        EXPECT_EQ(c->generator, kGenGeneral);
        EXPECT_EQ(BlitGenCount(c), c->routineWords) << "sizing pass against words written";
        Image native = dst, words = dst;
        clear(native, 0xA5);
        clear(words, 0xA5);
        ASSERT_EQ(run(c, native, src.im, false), 0);
        ASSERT_EQ(run(c, words, src.im, true), 0) << "the interpreter faulted";
        for (int i = 0; i < 3; ++i) ASSERT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
        BlitContextDestroy(c);
      }
    }
}

// Pixel 0 of a 4-bit byte comes from its high nibble; the colours are the
// palette's; a 2-bit source reads its four pixels high to low.
TEST(CamBlitGen, PalettisedPixelsTakeTheirPaletteEntries) {
  for (const uint32_t bits : {4u, 2u}) {
    SCOPED_TRACE(bits);
    Image src;
    src.desc.kind = 256, src.desc.width = 4, src.desc.height = 2, src.desc.bitsOrMatrix = bits;
    src.stride[0] = 4, src.rows[0] = 2;
    // Indices 1, 2, 3, 0 on both rows.
    src.plane[0] = bits == 4 ? std::vector<uint8_t>{0x12, 0x30, 0, 0, 0x12, 0x30, 0, 0}
                             : std::vector<uint8_t>{0x6C, 0, 0, 0, 0x6C, 0, 0, 0};
    const uint32_t pal[4] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    src.desc.w8 = BlitPaletteRegister(pal, 4);
    Image dst = make_image(256, 4, 2);  // 32-bit 0xRRGGBB
    BlitParams p{};
    p.mode = 3;
    for (const bool armexec : {false, true}) {
      BlitContext* c = nullptr;
      ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
      clear(dst, 0xA5);
      ASSERT_EQ(run(c, dst, src, armexec), 0);
      const uint32_t want[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000};
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
          uint32_t v;
          std::memcpy(&v, &dst.plane[0][static_cast<size_t>(y * dst.stride[0] + 4 * x)], 4);
          EXPECT_EQ(v, want[x]) << x << "," << y << (armexec ? " words" : " native");
        }
      BlitContextDestroy(c);
    }
    BlitPaletteRelease(src.desc.w8);
  }
}

// A palette handle nobody registered (or one released) is a bad argument;
// depths a palette cannot index, and sub-byte pixels without one, are
// unsupported; registration refuses empty and oversized palettes.
TEST(CamBlitGen, PaletteHandlesAndDepthsAreChecked) {
  const uint32_t pal[2] = {0, 0xFFFFFF};
  EXPECT_EQ(BlitPaletteRegister(pal, 0), 0u);
  EXPECT_EQ(BlitPaletteRegister(nullptr, 2), 0u);
  std::vector<uint32_t> big(257);
  EXPECT_EQ(BlitPaletteRegister(big.data(), 257), 0u);
  const uint32_t h = BlitPaletteRegister(pal, 2);
  ASSERT_NE(h, 0u);
  Image dst = make_image(5, 8, 8);
  BlitParams p{};
  p.mode = 3;
  BlitImageDesc src{256, 8, 8, 1, 0, 0, 0, 0, h, 0};
  BlitContext* c = nullptr;
  ASSERT_EQ(BlitContextCreate(&dst.desc, &src, &p, &c), 0);
  BlitContextDestroy(c);
  BlitPaletteRelease(h);
  EXPECT_EQ(BlitContextCreate(&dst.desc, &src, &p, &c), 2) << "released handle";
  EXPECT_EQ(c, nullptr);
  const uint32_t h2 = BlitPaletteRegister(pal, 2);
  src.w8 = h2, src.bitsOrMatrix = 16;
  EXPECT_EQ(BlitContextCreate(&dst.desc, &src, &p, &c), 3) << "16-bit indices";
  src.w8 = 0, src.bitsOrMatrix = 4;
  EXPECT_EQ(BlitContextCreate(&dst.desc, &src, &p, &c), 3) << "4-bit pixels without a palette";
  BlitPaletteRelease(h2);
}

// 18-bit RGB in 24 bits (channels across byte boundaries) filtered
// bilinearly, both channel orders, every orientation.
TEST(CamBlitGen, Bilinear18BitSourcesEqualTheNativeBlitter) {
  for (const uint32_t kind : {3u, 4u})
    for (const uint32_t dstKind : {5u, 15u})
      for (int32_t flags = 0; flags < 8; ++flags) {
        SCOPED_TRACE("kind " + std::to_string(kind) + " to " + std::to_string(dstKind) +
                     ", flags " + std::to_string(flags));
        const uint32_t dw = flags & 1 ? 16 : 26, dh = flags & 1 ? 26 : 16;
        Image dst = make_image(dstKind, dw, dh), src = make_image(1, 17, 11);
        src.desc.kind = kind;
        BlitParams p{};
        p.flags = flags, p.mode = 3, p.filter = 2;
        BlitContext* c = nullptr;
        ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
        EXPECT_EQ(c->generator, kGenGeneral);
        EXPECT_EQ(BlitGenCount(c), c->routineWords);
        for (int frame : {0, 4}) {
          fill(src, frame ? Pattern::kSquare : Pattern::kGradient, frame);
          Image native = dst, words = dst;
          clear(native, 0xA5);
          clear(words, 0xA5);
          ASSERT_EQ(run(c, native, src, false), 0);
          ASSERT_EQ(run(c, words, src, true), 0);
          for (int i = 0; i < 3; ++i) ASSERT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
        }
        BlitContextDestroy(c);
      }
}

// Two 18-bit pixels enlarged 1:3 blend their 6-bit channels: the middle
// column lies between the outer ones in every channel.
TEST(CamBlitGen, Bilinear18BitBlendsTheChannels) {
  Image src = make_image(1, 2, 2), dst = make_image(256, 6, 2);
  src.desc.kind = 3;  // red 0x3F000, green 0xFC0, blue 0x3F
  const uint32_t a = 0x3F << 12 | 0 << 6 | 0x3F, b = 0 << 12 | 0x3F << 6 | 0;
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 3; ++i) {
      src.plane[0][static_cast<size_t>(y * src.stride[0] + i)] = static_cast<uint8_t>(a >> 8 * i);
      src.plane[0][static_cast<size_t>(y * src.stride[0] + 3 + i)] =
          static_cast<uint8_t>(b >> 8 * i);
    }
  BlitParams p{};
  p.mode = 3, p.filter = 2;
  BlitContext* c = nullptr;
  ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
  ASSERT_EQ(run(c, dst, src, true), 0);
  const auto px = [&](int x) {
    uint32_t v;
    std::memcpy(&v, &dst.plane[0][static_cast<size_t>(4 * x)], 4);
    return v;
  };
  EXPECT_EQ(px(0), 0xFC00FCu) << "the first pixel's channels moved to the top of 8 bits";
  EXPECT_EQ(px(5), 0x00FC00u);
  const uint32_t mid = px(3);
  EXPECT_GT(mid >> 16 & 0xFF, 0u);
  EXPECT_LT(mid >> 16 & 0xFF, 0xFCu);
  EXPECT_GT(mid >> 8 & 0xFF, 0u);
  EXPECT_LT(mid >> 8 & 0xFF, 0xFCu);
  BlitContextDestroy(c);
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// An image whose planes hold an origin's margin before the descriptor's
// width and height.
Image make_with_margin(uint32_t kind, uint32_t w, uint32_t h, uint32_t mx, uint32_t my,
                       uint32_t matrix) {
  Image im = make_image(kind, w + mx, h + my, matrix);
  im.desc.width = w, im.desc.height = h;
  return im;
}

// The direct routines keep their own frame: the argument copy moves the
// source planes to the origin column and a mirrored destination's planes
// back by a sample, and the body counts from the rectangle's corner. With
// even origins on both sides, every direct generator in every orientation
// gives the native blitter's bytes; unscaled YUV and RGB into RGB give
// the block routine's bytes too.
TEST(CamBlitGen, DirectRoutinesWithOriginsEqualTheNativeBlitter) {
  struct Case {
    const char* legend;
    uint32_t dstKind, dw, dh, srcKind, sw, sh;
    BlitGenerator expected;
  };
  const Case cases[] = {
      {"direct 4:2:0 to RGB565", 5, 16, 12, 15, 16, 12, kGenDirect},
      {"direct RGB565 to 24-bit", 1, 12, 8, 5, 12, 8, kGenDirect},
      {"direct 24-bit to 4:2:0", 15, 16, 12, 1, 16, 12, kGenDirect},
      {"scaled to RGB: 4:2:0 to 32-bit", 256, 16, 12, 15, 26, 18, kGenScaledToRgb},
      {"scaled to YUV: 4:2:0 to 4:2:2", 20, 16, 12, 15, 28, 20, kGenScaledToYuv},
  };
  for (const Case& cs : cases)
    for (int32_t flags = 0; flags < 8; ++flags) {
      SCOPED_TRACE(std::string(cs.legend) + ", flags " + std::to_string(flags));
      uint32_t dw = cs.dw, dh = cs.dh;
      if (flags & 1) std::swap(dw, dh);
      Image dst = make_with_margin(cs.dstKind, dw, dh, 2, 4, 0x10001),
            src = make_with_margin(cs.srcKind, cs.sw, cs.sh, 4, 2, 0x10001);
      BlitParams p{};
      p.flags = flags, p.mode = 1;
      p.srcOriginX = 4, p.srcOriginY = 2, p.dstOriginX = 2, p.dstOriginY = 4;
      BlitContext* c = nullptr;
      ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
      EXPECT_EQ(c->generator, cs.expected);
      EXPECT_EQ(BlitGenCount(c), c->routineWords) << "sizing pass against words written";
      BlitContext* block = nullptr;
      const bool compareBlock = cs.expected == kGenDirect && cs.dstKind != 15;
      if (compareBlock) {
        BlitParams q = p;
        q.mode = 3;
        ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &q, &block), 0);
        EXPECT_EQ(block->generator, kGenBlock);
      }
      for (int frame : {0, 3}) {
        fill(src, frame ? Pattern::kSquare : Pattern::kGradient, frame);
        Image native = dst, words = dst;
        clear(native, 0xA5);
        clear(words, 0xA5);
        ASSERT_EQ(run(c, native, src, false), 0);
        ASSERT_EQ(run(c, words, src, true), 0) << "the interpreter faulted";
        for (int i = 0; i < 3; ++i) ASSERT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
        if (block) {
          Image viaBlock = dst;
          clear(viaBlock, 0xA5);
          ASSERT_EQ(run(block, viaBlock, src, true), 0);
          for (int i = 0; i < 3; ++i)
            ASSERT_EQ(viaBlock.plane[i], words.plane[i]) << "block plane " << i;
        }
      }
      BlitContextDestroy(block);
      BlitContextDestroy(c);
    }
}

// The direct routine starts with its own argument copy, not the general
// frame's.
TEST(CamBlitGen, DirectRoutinesStartWithTheirArgumentCopy) {
  Image dst = make_image(5, 16, 12), src = make_with_margin(15, 16, 12, 6, 0, 0x10001);
  BlitParams p{};
  p.mode = 1, p.flags = 2, p.srcOriginX = 6;
  BlitContext* c = nullptr;
  ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
  ASSERT_EQ(c->generator, kGenDirect);
  std::vector<uint32_t> want(64);
  int32_t n = 0;
  uint32_t* at = want.data();
  EmitBlitPrologue(&n, &at);
  EmitArgCopyDirect(c, &n, &at);
  want.resize(static_cast<size_t>(n));
  const std::vector<uint32_t> got(c->routine, c->routine + n);
  EXPECT_EQ(got, want);
  // Without origin and mirror the copy has four words less: the moves of
  // the luma and two chroma pointers (6 and 3 samples in) and of the
  // mirrored destination (2 bytes back).
  Image src0 = make_image(15, 16, 12);
  BlitParams q{};
  q.mode = 1;
  BlitContext* c0 = nullptr;
  ASSERT_EQ(BlitContextCreate(&dst.desc, &src0.desc, &q, &c0), 0);
  int32_t plain = 0;
  uint32_t* none = nullptr;
  EmitArgCopyDirect(c0, &plain, &none);
  EXPECT_EQ(n - 2, plain + 4);
  BlitContextDestroy(c0);
  BlitContextDestroy(c);
}

}  // namespace
}  // namespace camimg

namespace camimg {
namespace {

// Moves an image's rows to a stride one byte longer, so that rows start
// off word boundaries.
void widen_stride(Image* im) {
  for (int i = 0; i < 3; ++i) {
    if (im->plane[i].empty()) continue;
    const int32_t s = im->stride[i];
    std::vector<uint8_t> wide(static_cast<size_t>(s + 1) * im->rows[i], 0);
    for (int32_t y = 0; y < im->rows[i]; ++y)
      std::memcpy(&wide[static_cast<size_t>(y) * (s + 1)],
                  &im->plane[i][static_cast<size_t>(y) * s], static_cast<size_t>(s));
    im->plane[i] = std::move(wide);
    im->stride[i] = s + 1;
  }
}

// Planar layout changes in mode 1 copy the planes as they are, and packed
// 4:2:2 pairs are split into planar 4:2:2 or 4:2:0: words where rows and
// pointers allow, bytes otherwise; the words equal the
// native copy and the pixel-by-pixel block walk. Turned or mirrored
// blits, other subsampling, or byte maps that change samples keep the
// block routine.
TEST(CamBlitGen, PlaneCopyModeMovesPlanesAsTheyAre) {
  struct Case {
    const char* legend;
    uint32_t dstKind, srcKind, w, h;
    bool oddStride;
  };
  const Case cases[] = {
      {"4:2:0 into V, U order, whole words", 769, 15, 32, 24, false},
      {"4:2:2 to 4:2:2, rows off word boundaries", 20, 20, 32, 16, true},
      {"4:4:4 to 4:4:4, rows of 18 bytes", 21, 21, 18, 10, false},
      {"4:2:0, chroma rows of 5 bytes", 15, 15, 10, 8, false},
      {"packed Y0 V Y1 U pairs into planar 4:2:2", 20, 7, 32, 16, false},
      {"packed pairs, luma exchanged, into 4:2:0 off word boundaries", 15, 528, 20, 12, true},
      {"packed pairs into V, U ordered 4:2:0", 769, 7, 16, 8, false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.legend);
    Image dst = make_image(cs.dstKind == 769 ? 15 : cs.dstKind, cs.w, cs.h),
          src = make_with_margin(cs.srcKind, cs.w, cs.h, 8, 2, 0x10001);
    dst.desc.kind = cs.dstKind;
    if (cs.oddStride) widen_stride(&src), widen_stride(&dst);
    BlitParams p{};
    p.mode = 1, p.srcOriginX = 8, p.srcOriginY = 2;  // word-aligned corners
    BlitContext* c = nullptr;
    ASSERT_EQ(BlitContextCreate(&dst.desc, &src.desc, &p, &c), 0);
    EXPECT_EQ(c->generator, kGenBlock);
    EXPECT_EQ(c->planeCopy, 1);
    EXPECT_EQ(BlitGenCount(c), c->routineWords) << "sizing pass against words written";
    for (int frame : {0, 2}) {
      fill(src, frame ? Pattern::kSquare : Pattern::kBars, frame);
      Image native = dst, words = dst, walked = dst;
      clear(native, 0xA5);
      clear(words, 0xA5);
      clear(walked, 0xA5);
      ASSERT_EQ(run(c, native, src, false), 0);
      ASSERT_EQ(run(c, words, src, true), 0) << "the interpreter faulted";
      // A word moves four samples in the instructions a byte needs.
      const uint64_t steps = BlitContextLastArmexecSteps();
      size_t samples = 0;
      for (int i = 0; i < 3; ++i)
        samples += static_cast<size_t>(dst.rows[i]) * static_cast<size_t>(dst.stride[i] - 8);
      const bool packed = cs.srcKind == 7 || cs.srcKind == 528;
      if (cs.w == 32 && !cs.oddStride && !packed) {
        EXPECT_LT(steps, 3 * samples) << "whole words";
      }
      if (cs.oddStride && !packed) {
        EXPECT_GT(steps, 4 * samples) << "bytes";
      }
      NativeSetFastPaths(0);
      ASSERT_EQ(run(c, walked, src, false), 0);
      NativeSetFastPaths(2);
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(native.plane[i], words.plane[i]) << "plane " << i;
        ASSERT_EQ(walked.plane[i], words.plane[i]) << "walked plane " << i;
      }
      // The source's V plane lands in the destination's V plane.
      const int vDst = cs.dstKind == 769 ? 1 : 2;
      if (packed)  // V is byte 1 of the corner's pair (row 2, pair 4)
        EXPECT_EQ(words.plane[vDst][0], src.plane[0][static_cast<size_t>(src.stride[0]) * 2 + 17]);
      else
        EXPECT_EQ(words.plane[vDst][0],
                  src.plane[2][static_cast<size_t>(src.stride[2]) * (cs.srcKind == 15 ? 1 : 2) +
                               (cs.srcKind == 21 ? 8 : 4)]);
    }
    BlitContextDestroy(c);
  }
  Image dst = make_image(15, 16, 12), src = make_image(15, 16, 12), src422 = make_image(20, 16, 12);
  BlitParams p{};
  p.mode = 1;
  const auto copies = [&](const BlitParams& q, const Image& from) {
    BlitContext* c = nullptr;
    EXPECT_EQ(BlitContextCreate(&dst.desc, &from.desc, &q, &c), 0);
    const int32_t r = c ? c->planeCopy : -1;
    BlitContextDestroy(c);
    return r;
  };
  EXPECT_EQ(copies(p, src), 1);
  EXPECT_EQ(copies(p, src422), 0) << "other subsampling";
  BlitParams q = p;
  q.flags = 2;
  EXPECT_EQ(copies(q, src), 0) << "mirrored";
  q = p, q.mode = 3;
  EXPECT_EQ(copies(q, src), 0) << "mode 3";
  q = p, q.brightness = 8;
  EXPECT_EQ(copies(q, src), 0) << "the luma map moves samples";
  Image full = make_image(15, 16, 12, 0x10002);
  EXPECT_EQ(copies(p, full), 0) << "full range into studio range";
}

}  // namespace
}  // namespace camimg
