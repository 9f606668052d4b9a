// The mask wipe: levels and the soft edge, placement of pictures of other
// sizes, masks of other sizes than the output, the three routines and
// their refusals.
#include <gtest/gtest.h>

#include <memory>

#include "media/transition.h"
#include "oracles.h"
#include "transframes.h"

namespace {

struct Wipe {
  TransitionCtx* ctx = nullptr;
  TransitionMask mask{};
  Wipe(uint32_t work) {
    TransitionParams p{nullptr, nullptr, nullptr, work};
    EXPECT_EQ(TransitionCreate(&ctx, &p), 0);
  }
  ~Wipe() { TransitionDestroy(ctx); }
  int32_t frame(const TransitionFrame* a, const TransitionFrame* b, const TransitionFrame* o,
                const TransitionFrame* m, int32_t e, int32_t d) {
    mask = {m, d, e};
    EXPECT_EQ(TransitionSetMask(ctx, &mask), 0);
    EXPECT_EQ(TransitionSetSize(ctx, o->width, o->height), 0);
    EXPECT_EQ(TransitionSetFrames(ctx, a, b, o), 0);
    return TransitionStep(ctx, 1);
  }
};

// A grey mask with one value per column, repeated down the rows.
std::unique_ptr<tt::Pic> ColumnMask(std::initializer_list<uint8_t> values, int32_t h) {
  auto m = std::make_unique<tt::Pic>(static_cast<int32_t>(values.size()), h, kTransGrey);
  for (int32_t y = 0; y < h; ++y) {
    int32_t x = 0;
    for (uint8_t v : values) *m->at(0, x++, y) = v;
  }
  return m;
}

TEST(MaskWipe, StartShowsTheOldPictureCentredOnBlackAndTheEndTheNew) {
  Wipe w(kTransRgb24);
  tt::Pic out(8, 4, kTransRgb24), old(4, 2, kTransRgb24), nw(8, 4, kTransRgb24),
      mask(8, 4, kTransGrey);
  out.fillGrey(99);
  old.fillRgb(10, 20, 30);
  nw.fillRgb(200, 150, 100);
  mask.fillGrey(0);
  ASSERT_EQ(w.frame(&old.frame, &nw.frame, &out.frame, &mask.frame, 0, 1000), 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const bool inOld = x >= 2 && x < 6 && y >= 1 && y < 3;
      EXPECT_EQ(out.rgb(x, y)[2], inOld ? 30 : 0) << x << "," << y;
    }
  ASSERT_EQ(w.frame(&old.frame, &nw.frame, &out.frame, &mask.frame, 1000, 1000), 0);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(out.rgb(x, y)[0], 200) << x << "," << y;

  // A narrower new picture: at the end its side margins are black.
  tt::Pic narrow(4, 4, kTransRgb24);
  narrow.fillRgb(200, 150, 100);
  ASSERT_EQ(w.frame(&old.frame, &narrow.frame, &out.frame, &mask.frame, 1000, 1000), 0);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(out.rgb(x, 1)[0], x >= 2 && x < 6 ? 200 : 0) << x;
}

// Level 100 of 272: hi = 92 and lo = 84. Values below lo are switched,
// lo itself shows the new picture exactly, hi - 1 seven eighths old and
// hi the old unchanged; where the new picture does not reach the same
// levels fade to black.
TEST(MaskWipe, SoftEdgeOfEightLevels) {
  const auto mask = ColumnMask({83, 84, 91, 92}, 2);
  struct Row {
    const char* legend;
    uint32_t work, out;
  } rows[] = {{"24-bit", kTransRgb24, kTransRgb24}, {"YUV", kTransYuv420Alt, kTransYuv420Alt}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Wipe w(r.work);
    tt::Pic out(8, 2, r.out), old(8, 2, r.out), nw(4, 2, r.out);
    const bool yuv = r.out != kTransRgb24;
    if (yuv) {
      old.fillYuv(80, 128, 128);
      nw.fillYuv(160, 128, 128);
    } else {
      old.fillRgb(80, 80, 80);
      nw.fillRgb(160, 160, 160);
    }
    ASSERT_EQ(w.frame(&old.frame, &nw.frame, &out.frame, &mask->frame, 100, 272), 0);
    // The new picture covers columns 2..5. RGB reads mask columns
    // 0,1,1,2,2,3,3,3 per pixel (x * 0.5 + 0.5, the last held on the row);
    // YUV one per block from its left column 0,2,4,6 -> mask 0,1,2,3.
    auto at = [&](int32_t x) { return yuv ? *out.at(0, x, 0) : out.rgb(x, 0)[0]; };
    const int yuvExpect[8] = {0, 0, 160, 160, 90, 90, 80, 80};
    const int rgbExpect[8] = {0, 0, 160, 90, 90, 80, 80, 80};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(at(x), yuv ? yuvExpect[x] : rgbExpect[x]) << x;
    if (yuv) {
      EXPECT_EQ(*out.at(1, 0, 0), 128);
    }
  }
  // Outside the new picture at hi - 1: 80 * 7 / 8.
  Wipe w(kTransRgb24);
  const auto edge = ColumnMask({91}, 1);
  tt::Pic out(2, 1, kTransRgb24), old(2, 1, kTransRgb24), none(1, 1, kTransRgb24);
  old.fillRgb(80, 80, 80);
  none.fillRgb(255, 255, 255);
  TransitionFrame gone = none.frame;
  gone.height = 0;  // the new picture has no row here
  ASSERT_EQ(w.frame(&old.frame, &gone, &out.frame, &edge->frame, 100, 272), 0);
  EXPECT_EQ(out.rgb(0, 0)[0], 70);
}

TEST(MaskWipe, ZeroDurationIsRaisedToOne) {
  Wipe w(kTransRgb24);
  tt::Pic out(4, 2, kTransRgb24), old(4, 2, kTransRgb24), nw(4, 2, kTransRgb24),
      mask(4, 2, kTransGrey);
  old.fillRgb(1, 2, 3);
  nw.fillRgb(7, 8, 9);
  mask.fillGrey(255);
  ASSERT_EQ(w.frame(&old.frame, &nw.frame, &out.frame, &mask.frame, 1, 0), 0);
  EXPECT_EQ(w.mask.duration, 1);
  EXPECT_EQ(out.rgb(3, 1)[2], 9);  // L = 272: even the brightest value has switched
  w.mask = {&mask.frame, -5, 0};
  EXPECT_EQ(MaskWipeRun(w.ctx), 0);
  EXPECT_EQ(w.mask.duration, 1);
  EXPECT_EQ(out.rgb(3, 1)[2], 3);
}

TEST(MaskWipe, ColumnTableSamplesInsideTheMaskRow) {
  std::vector<int32_t> col(320);
  MaskWipeColumns(col.data(), 320, 100, 1);
  EXPECT_EQ(col[0], 0);
  EXPECT_EQ(col[1], 0);  // 0.3125 + 0.5 truncated
  EXPECT_EQ(col[2], 1);
  EXPECT_EQ(col[319], 99);  // 99.6875 + 0.5 would read past the row
  MaskWipeColumns(col.data(), 320, 100, 3);
  EXPECT_EQ(col[1], 1);  // 0.9375 + 0.5
  EXPECT_EQ(col[319], 299);
  MaskWipeColumns(col.data(), 4, 1000, 1);
  EXPECT_EQ(col[3], 750);
}

// A mask smaller or larger than the output is stretched over it and read
// only inside its own rows and columns (a 3-pixel row of exactly 3 bytes
// shows any read past it to the address sanitiser).
TEST(MaskWipe, MasksOfOtherSizesMatchTheOracle) {
  struct Row {
    const char* legend;
    int32_t mw, mh;
    uint32_t maskFormat;
  } rows[] = {{"3x2 grey", 3, 2, kTransGrey},
              {"40x30 grey", 40, 30, kTransGrey},
              {"5x3 24-bit", 5, 3, kTransRgb24},
              {"1x1 grey", 1, 1, kTransGrey},
              {"3x2 565 (two bytes a pixel)", 3, 2, kTransRgb565}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    tt::Pic mask(r.mw, r.mh, r.maskFormat);
    for (size_t i = 0; i < mask.bytes.size(); ++i)
      mask.bytes[i] = static_cast<uint8_t>((i * 97 + 13) % 256);
    tt::Pic old(6, 3, kTransRgb24), nw(10, 5, kTransRgb24);
    tt::DrawRgbPattern(old, 0);
    tt::DrawRgbPattern(nw, 1);
    for (int32_t e : {0, 300, 500, 700, 1000}) {
      SCOPED_TRACE(e);
      Wipe w(kTransRgb24);
      tt::Pic out(8, 4, kTransRgb24), o565(8, 4, kTransRgb565);
      ASSERT_EQ(w.frame(&old.frame, &nw.frame, &out.frame, &mask.frame, e, 1000), 0);
      const auto expect =
          tt::WipeRgbOracle(&old.frame, &nw.frame, mask.frame, 8, 4, e, 1000, out.bytes);
      // The 24-bit routine refuses a 565 mask; the 565 one takes it.
      if (r.maskFormat != kTransRgb565) {
        EXPECT_EQ(tt::RgbBytes(out.frame), expect);
      }
      ASSERT_EQ(w.frame(&old.frame, &nw.frame, &o565.frame, &mask.frame, e, 1000), 0);
      for (int32_t i = 0; i < 32; ++i) {
        const uint8_t* p = &expect[3 * i];
        EXPECT_EQ(o565.px565(i % 8, i / 8), ((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3))
            << i;
      }
    }
    tt::Pic yold(6, 4, kTransYuv420Alt), ynew(10, 6, kTransYuv420Alt);
    tt::DrawYuvPattern(yold, 0);
    tt::DrawYuvPattern(ynew, 1);
    if (r.maskFormat != kTransGrey) continue;
    for (int32_t e : {0, 400, 1000}) {
      SCOPED_TRACE(e);
      Wipe w(kTransYuv420Alt);
      tt::Pic out(8, 4, kTransYuv420Alt);
      ASSERT_EQ(w.frame(&yold.frame, &ynew.frame, &out.frame, &mask.frame, e, 1000), 0);
      EXPECT_EQ(tt::YuvBytes(out.frame),
                tt::WipeYuvOracle(&yold.frame, ynew.frame, mask.frame, 8, 4, e, 1000));
    }
  }
}

TEST(MaskWipe, WithoutAnOldPictureTheOutputsContentPlaysIt) {
  Wipe w(kTransRgb24);
  tt::Pic out(4, 2, kTransRgb24), nw(4, 2, kTransRgb24), mask(4, 2, kTransGrey);
  out.fillRgb(50, 60, 70);
  nw.fillRgb(0, 0, 250);
  mask.fillGrey(200);
  ASSERT_EQ(w.frame(nullptr, &nw.frame, &out.frame, &mask.frame, 0, 1000), 0);
  EXPECT_EQ(out.rgb(1, 1)[2], 70);
  // RGB565: black plays the old picture (the scratch image starts black).
  tt::Pic o565(4, 2, kTransRgb565);
  o565.fillGrey(0xAA);
  ASSERT_EQ(w.frame(nullptr, &nw.frame, &o565.frame, &mask.frame, 0, 1000), 0);
  EXPECT_EQ(o565.px565(1, 1), 0);
}

TEST(MaskWipe, Rgb565OutputPacksTheScratchPixels) {
  Wipe w(kTransRgb24);
  tt::Pic out(6, 3, kTransRgb565), old(6, 3, kTransRgb24), nw(6, 3, kTransRgb24),
      mask(6, 3, kTransGrey);
  nw.fillRgb(0xFF, 0x80, 0x00);
  old.fillRgb(0x00, 0x00, 0xFF);
  ASSERT_EQ(w.frame(&old.frame, &nw.frame, &out.frame, &mask.frame, 1000, 1000), 0);
  EXPECT_EQ(out.px565(5, 2), 0x041F);
  ASSERT_EQ(w.frame(&old.frame, &nw.frame, &out.frame, &mask.frame, 0, 1000), 0);
  EXPECT_EQ(out.px565(0, 0), 0xF800);
  // A bottom-up output (negative pitch, plane at the top row in memory's end).
  tt::Pic flip(6, 3, kTransRgb565);
  uint8_t* top[1] = {flip.bytes.data() + 2 * 12};
  const int32_t pitch[1] = {-12};
  const TransitionFrame up{top, 6, 3, kTransRgb565, pitch};
  old.rgb(0, 0)[0] = 0xFF;  // top-left pixel blue + red
  ASSERT_EQ(w.frame(&old.frame, &nw.frame, &up, &mask.frame, 0, 1000), 0);
  EXPECT_EQ(flip.px565(0, 2), 0xF81F);
  EXPECT_EQ(flip.px565(0, 0), 0xF800);
}

TEST(MaskWipe, YuvOddHeightLeavesTheLastRowBlack) {
  Wipe w(kTransYuv420Alt);
  tt::Pic out(8, 5, kTransYuv420Alt), old(8, 5, kTransYuv420Alt), nw(8, 5, kTransYuv420Alt),
      mask(8, 5, kTransGrey);
  out.fillYuv(77, 77, 77);
  old.fillYuv(100, 90, 80);
  nw.fillYuv(200, 60, 50);
  ASSERT_EQ(w.frame(&old.frame, &nw.frame, &out.frame, &mask.frame, 1000, 1000), 0);
  EXPECT_EQ(*out.at(0, 3, 3), 200);
  EXPECT_EQ(*out.at(0, 3, 4), 0);
  EXPECT_EQ(*out.at(1, 1, 2), 128);
  // Through the converter into RGB565 the last row is black as well.
  tt::Pic o565(8, 5, kTransRgb565);
  ASSERT_EQ(w.frame(&old.frame, &nw.frame, &o565.frame, &mask.frame, 1000, 1000), 0);
  EXPECT_NE(o565.px565(3, 3), 0);
  EXPECT_EQ(o565.px565(3, 4), 0);
}

TEST(MaskWipe, RefusesMissingPiecesAndUnfitFormats) {
  Wipe w(kTransYuv420Alt);
  tt::Pic out(8, 4, kTransYuv420Alt), nw(8, 4, kTransYuv420Alt), grey(8, 4, kTransGrey),
      m565(8, 4, kTransRgb565), rgb(8, 4, kTransRgb24), orgb(8, 4, kTransRgb24);
  EXPECT_EQ(MaskWipeRun(nullptr), 2);
  EXPECT_EQ(MaskWipeRun(w.ctx), 2);  // no column table yet
  ASSERT_EQ(TransitionSetSize(w.ctx, 8, 4), 0);
  ASSERT_EQ(TransitionSetFrames(w.ctx, nullptr, &nw.frame, &out.frame), 0);
  EXPECT_EQ(MaskWipeRun(w.ctx), 2);  // no mask record
  TransitionMask m{nullptr, 10, 5};
  w.ctx->mask = &m;
  EXPECT_EQ(MaskWipeRun(w.ctx), 2);  // no mask picture
  m.mask = &m565.frame;
  EXPECT_EQ(MaskWipeRun(w.ctx), 2);  // 565 mask for a YUV picture
  m.mask = &grey.frame;
  out.fillYuv(1, 2, 3);
  // An output wider than the working size would run off the column table.
  tt::Pic wide(24, 4, kTransYuv420Alt);
  ASSERT_EQ(TransitionSetFrames(w.ctx, nullptr, &nw.frame, &wide.frame), 0);
  EXPECT_EQ(MaskWipeRun(w.ctx), 2);
  // A YUV output drawn into directly must have the working pitches.
  tt::Pic odd(8, 4, kTransYuv420Alt);
  odd.pitches[0] = 8;
  ASSERT_EQ(TransitionSetFrames(w.ctx, nullptr, &nw.frame, &odd.frame), 0);
  EXPECT_EQ(MaskWipeRun(w.ctx), 2);
  // RGB new picture into a YUV output: no routine fits.
  ASSERT_EQ(TransitionSetFrames(w.ctx, nullptr, &rgb.frame, &out.frame), 0);
  EXPECT_EQ(MaskWipeRun(w.ctx), 2);
  EXPECT_EQ(*out.at(0, 0, 0), 1);
  // The RGB routines refuse a YUV old picture and an empty output.
  ASSERT_EQ(TransitionSetFrames(w.ctx, &out.frame, &rgb.frame, &orgb.frame), 0);
  EXPECT_EQ(MaskWipeRgb24(w.ctx), 2);
  TransitionFrame empty = orgb.frame;
  empty.width = 0;
  ASSERT_EQ(TransitionSetFrames(w.ctx, nullptr, &rgb.frame, &empty), 0);
  EXPECT_EQ(MaskWipeRgb24(w.ctx), 2);
  EXPECT_EQ(MaskWipeRgb24To565(w.ctx), 2);
}

}  // namespace
