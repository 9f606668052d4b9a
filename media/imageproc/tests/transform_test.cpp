// ImgTransform's validation and dispatch, and the sampling, window and
// carry facts of its kernels at the sizes the callers use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "imgframes.h"
#include "imageproc/imgtransform.h"
#include "imgkernels.h"

namespace {

struct Frame {
  TestPlanar src;
  ImgTransformSource source;
  explicit Frame(int32_t w, int32_t h, int32_t pitch = 0)
      : src(w, h, pitch ? pitch : w), source{&src.img, IMG_FMT_YUV420} {
    DrawNoise(src, static_cast<uint32_t>(w + h));
  }
};

ImgTransformRequest Req(ImgPlanes* dst, int32_t format, int32_t angle = 0, int32_t mirror = 0,
                        const ImgRect* crop = nullptr, int32_t w = 0, int32_t h = 0) {
  return {dst, w, h, angle, mirror, crop, format};
}

TEST(ImgTransform, ValidationOrderAndCodes) {
  Frame s(32, 24);
  TestPlanar d(32, 24, 32);
  TestPlanar rot(24, 32, 24);
  const std::vector<uint8_t> untouched = d.buf;
  const ImgRect whole{0, 0, 32, 24}, negative{-1, 0, 10, 10}, empty{10, 0, 10, 20},
      wide{0, 0, 33, 24};
  ImgTransformSource bad_format{&s.src.img, IMG_FMT_RGB565};
  ImgTransformSource no_image{nullptr, IMG_FMT_YUV420};
  struct Row {
    const char* legend;
    ImgTransformRequest req;
    const ImgTransformSource* src;
    int32_t expect;
  } rows[] = {
      {"null source", Req(&d.img, 2), nullptr, 1},
      {"source not 4:2:0", Req(&d.img, 2), &bad_format, 8},
      {"destination format 0", Req(&d.img, 0), &s.source, 8},
      {"destination format 4", Req(&d.img, 4), &s.source, 8},
      {"format checked before null image", Req(&d.img, 4), &no_image, 8},
      {"null source image", Req(&d.img, 2), &no_image, 1},
      {"null destination", Req(nullptr, 2), &s.source, 1},
      {"angle 45", Req(&d.img, 2, 45), &s.source, 8},
      {"mirror 4", Req(&d.img, 2, 0, 4), &s.source, 8},
      {"quarter turn needs 24x32", Req(&d.img, 2, 90), &s.source, 1},
      {"half turn keeps 32x24", Req(&d.img, 2, 180), &s.source, 0},
      {"crop of the whole image is no crop", Req(&d.img, 2, 0, 0, &whole), &s.source, 0},
      {"negative crop ignored", Req(&d.img, 2, 0, 0, &negative), &s.source, 0},
      {"empty crop", Req(&d.img, 2, 0, 0, &empty), &s.source, 1},
      {"crop past the right edge", Req(&d.img, 2, 0, 0, &wide), &s.source, 1},
      {"equal size does not resize", Req(&d.img, 2, 0, 0, nullptr, 32, 24), &s.source, 0},
      {"zero width does not resize", Req(&d.img, 2, 0, 0, nullptr, 0, 48), &s.source, 0},
      {"negative height does not resize", Req(&d.img, 2, 0, 0, nullptr, 64, -1), &s.source, 0},
      {"mirror into RGB565", Req(&d.img, 1, 0, 1), &s.source, 8},
      {"mirror into 4:2:2", Req(&d.img, 3, 180, 2), &s.source, 8},
  };
  EXPECT_EQ(1, ImgTransform(nullptr, &s.source));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.legend);
    d.buf = untouched;
    EXPECT_EQ(row.expect, ImgTransform(&row.req, row.src));
    if (row.expect != 0) {
      EXPECT_EQ(untouched, d.buf);
    }
  }
  // 24 x 32 is a resize of 32 x 24 (members compared in order), and the
  // quarter turn of the unresized image.
  ImgTransformRequest r = Req(&rot.img, 2, 0, 0, nullptr, 24, 32);
  EXPECT_EQ(0, ImgTransform(&r, &s.source));
  r = Req(&rot.img, 2, 90);
  EXPECT_EQ(0, ImgTransform(&r, &s.source));
}

TEST(ImgTransform, CropIsValidatedAgainstTheResizedRotatedImage) {
  Frame s(32, 24);
  TestPlanar d(100, 200, 100);
  const ImgRect rc{0, 0, 100, 200};
  ImgTransformRequest r = Req(&d.img, 2, 90, 0, &rc, 640, 480);
  EXPECT_EQ(0, ImgTransform(&r, &s.source));  // rotated image 480 x 640
  const ImgRect past{0, 0, 100, 641};
  r.crop = &past;
  EXPECT_EQ(1, ImgTransform(&r, &s.source));
}

// Found while building: the plain copy's one allocation failing must
// leave the destination as it was.
TEST(ImgTransform, PlainCopyReportsMemoryWhenItsRectangleCannotBeAllocated) {
  Frame s(8, 6);
  TestPlanar d(8, 6, 8);
  const std::vector<uint8_t> before = d.buf;
  ImgHeapAlloc = [](size_t) -> void* { return nullptr; };
  ImgTransformRequest r = Req(&d.img, 2);
  EXPECT_EQ(9, ImgTransform(&r, &s.source));
  ImgHeapAlloc = std::malloc;
  EXPECT_EQ(before, d.buf);
  EXPECT_EQ(0, ImgTransform(&r, &s.source));
  EXPECT_EQ(s.src.Y(7, 5), d.Y(7, 5));
}

TEST(ImgTransform, DownscaleStepSkipsTheLastSourceColumn) {
  Frame s(320, 240);
  for (int32_t x = 0; x < 320; ++x) s.src.Y(x, 0) = static_cast<uint8_t>(x < 319 ? x % 250 : 255);
  TestPlanar d(240, 180, 240);
  ImgTransformRequest r = Req(&d.img, 2, 0, 0, nullptr, 240, 180);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  EXPECT_EQ(1365, ImgStep(320, 240));
  EXPECT_EQ(318 % 250, d.Y(239, 0));
  for (int32_t x = 0; x < 240; ++x) {
    EXPECT_EQ(((x * 1365) >> 10) % 250, d.Y(x, 0));
    EXPECT_NE(255, d.Y(x, 0));  // column 319 is never sampled
  }
}

TEST(ImgTransform, UpscaleRepeatsEachSourceColumnTwice) {
  Frame s(240, 8);
  for (int32_t x = 0; x < 240; ++x) s.src.Y(x, 3) = static_cast<uint8_t>(x);
  TestPlanar d(480, 8, 480);
  ImgTransformRequest r = Req(&d.img, 2, 0, 0, nullptr, 480, 8);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  EXPECT_EQ(512, ImgStep(240, 480));
  const int expect[] = {0, 0, 1, 1, 2, 2};
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(expect[x], d.Y(x, 3));
}

TEST(ImgTransform, OddSourceHeightPaintsTheUnpairedBandExceptAtHalfTurn) {
  Frame s(320, 241);
  TestPacked d0(320, 241, 320, 2);
  ImgTransformRequest r = Req(&d0.img, 1);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  for (int32_t y = 239; y < 241; ++y)
    for (int32_t x = 0; x < 320; ++x) ASSERT_EQ(0, d0.Pixel565(x, y)) << x << "," << y;
  EXPECT_NE(0, d0.Pixel565(5, 238) | d0.Pixel565(6, 238) | d0.Pixel565(7, 238));

  TestPacked d180(320, 241, 320, 2), direct(320, 241, 320, 2);
  r = Req(&d180.img, 1, 180);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  ImgRgb565Rotate180(&direct.img, &s.src.img);
  EXPECT_EQ(direct.buf, d180.buf);

  // 4:2:2 cannot be painted: 8 after writing, except at 180.
  TestPlanar q(320, 241, 320, true);
  r = Req(&q.img, 3);
  EXPECT_EQ(8, ImgTransform(&r, &s.source));
  EXPECT_EQ(s.src.Y(10, 240), q.Y(10, 240));
  r = Req(&q.img, 3, 180);
  EXPECT_EQ(0, ImgTransform(&r, &s.source));
}

// Found while building: with a destination one row high the band of an
// odd source height started at row -1, in front of the planes. Nothing
// outside the destination is written now, whatever its size.
TEST(ImgTransform, OddHeightBandStaysInsideOneRowAndOneColumnDestinations) {
  struct Row {
    int32_t sw, sh, angle, format;
  } rows[] = {{6, 1, 0, 2},  {6, 1, 0, 1},  {1, 3, 270, 2}, {1, 3, 270, 1},
              {1, 3, 90, 1}, {1, 3, 90, 2}, {6, 1, 0, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.sw) + "x" + std::to_string(row.sh) + " angle " +
                 std::to_string(row.angle) + " format " + std::to_string(row.format));
    Frame s(row.sw, row.sh);
    const bool swap = row.angle == 90 || row.angle == 270;
    const int32_t w = swap ? row.sh : row.sw, h = swap ? row.sw : row.sh;
    TestPlanar pd(w, h, w, row.format == 3);
    TestPacked kd(w, h, w, 2);
    ImgTransformRequest r = Req(row.format == 1 ? &kd.img : &pd.img, row.format, row.angle);
    EXPECT_EQ(row.format == 3 ? 8 : 0, ImgTransform(&r, &s.source));
    EXPECT_TRUE(row.format == 1 ? kd.GuardsIntact() : pd.GuardsIntact(row.format == 3));
  }
}

// Found while building: the quarter turn's black chroma column stepped
// P / 2 bytes a chroma row, short of the (P + 1) / 2 the planes have for an
// odd pitch, and blackened bytes inside the picture instead.
TEST(ImgTransform, QuarterTurnBandFollowsTheChromaPitchOfAnOddPitch) {
  Frame s(6, 5);
  TestPlanar d(5, 6, 7), plain(5, 6, 7);
  ImgTransformRequest r = Req(&d.img, 2, 90);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  ImgYuv420Rotate90(&plain.img, &s.src.img);
  for (int32_t row = 0; row < 3; ++row) {
    EXPECT_EQ(128, d.U(0, row));
    EXPECT_EQ(128, d.V(0, row));
    for (int32_t col = 1; col < 3; ++col) EXPECT_EQ(plain.U(col, row), d.U(col, row));
  }
  EXPECT_EQ(16, d.Y(0, 5));
  EXPECT_EQ(16, d.Y(1, 0));
  EXPECT_EQ(plain.Y(2, 0), d.Y(2, 0));
}

// Found while building: the 4:2:2 half turn fills two chroma rows per
// source chroma row from the bottom up, so an odd height put the top
// row's partner at row -1, in front of the plane.
TEST(ImgTransform, HalfTurnInto422OfAnOddHeightWritesNothingAbove) {
  Frame s(6, 5);
  TestPlanar d(6, 5, 6, true);
  ImgTransformRequest r = Req(&d.img, 3, 180);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  EXPECT_TRUE(d.GuardsIntact(true));
  for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(s.src.U(2 - j, 2), d.U(j, 0));
}

TEST(ImgTransform, QuarterTurnOf5x3MovesRowsIntoColumns) {
  Frame s(5, 3);
  TestPlanar d(3, 5, 3);
  ASSERT_EQ(0, ImgYuv420Rotate(&d.img, &s.src.img, 90, 2));
  for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(s.src.Y(c, 0), d.Y(2, c));
  // Chroma 3 x 2 turns into 2 x 3.
  for (int32_t j = 0; j < 3; ++j) {
    EXPECT_EQ(s.src.U(j, 0), d.U(1, j));
    EXPECT_EQ(s.src.V(j, 1), d.V(0, j));
  }
  EXPECT_TRUE(d.GuardsIntact(false));
  TestPlanar same(5, 3, 5);
  const std::vector<uint8_t> before = same.buf;
  EXPECT_EQ(1, ImgYuv420Rotate(&same.img, &s.src.img, 90, 2));
  EXPECT_EQ(before, same.buf);
}

TEST(ImgTransform, MirrorBothWithCropTakesTheHalfTurnWindow) {
  Frame s(20, 12);
  const ImgRect rc{3, 2, 15, 9};
  TestPlanar a(12, 7, 12), b(12, 7, 12);
  ImgTransformRequest ra = Req(&a.img, 2, 0, 3, &rc), rb = Req(&b.img, 2, 180, 0, &rc);
  ASSERT_EQ(0, ImgTransform(&ra, &s.source));
  ASSERT_EQ(0, ImgTransform(&rb, &s.source));
  EXPECT_EQ(a.buf, b.buf);
  // Window from (W - r, H - b) = (5, 3), reversed.
  EXPECT_EQ(s.src.Y(5, 3), a.Y(11, 6));
}

TEST(ImgTransform, TransposeWindowReadsSourceRowsIntoColumns) {
  Frame s(100, 50);
  const ImgRect rc{0, 60, 50, 100};
  TestPlanar d(50, 40, 52);
  ImgTransformRequest r = Req(&d.img, 2, 90, IMG_MIRROR_LR, &rc);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 50; ++x) ASSERT_EQ(s.src.Y(60 + y, x), d.Y(x, y)) << x << "," << y;
  EXPECT_TRUE(d.GuardsIntact(false));
}

TEST(ImgTransform, OddLumaPitchRoundsTheChromaPitchUp) {
  Frame s(320, 4, 321);
  TestPlanar d(320, 4, 321);
  ImgTransformRequest r = Req(&d.img, 2);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  EXPECT_EQ(s.src.img.u[161 + 159], d.img.u[161 + 159]);
  EXPECT_EQ(161, s.src.cpitch());
}

// Found while building: the crop-and-convert window placed its chroma at
// (pitch x (top / 2)) / 2, a byte short per row pair for an odd pitch.
TEST(ImgTransform, CropWithConversionTakesChromaAtTheChromaPitch) {
  Frame s(9, 8, 9);
  const ImgRect rc{2, 4, 8, 8};
  TestPacked d(6, 4, 6, 2);
  ImgTransformRequest r = Req(&d.img, 1, 0, 0, &rc);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  RefCarry k;
  EXPECT_EQ(Ref565(s.src.Y(2, 4), s.src.U(1, 2), s.src.V(1, 2), k), d.Pixel565(0, 0));
}

TEST(ImgRgb565Rotate, FourByTwoQuarterTurn) {
  Frame s(4, 2);
  s.src.Y(1, 0) = s.src.Y(0, 0);  // one equal pair: the word variant copies
  TestPacked d(2, 4, 2, 2);
  ASSERT_EQ(0, ImgRgb565Rotate90(&d.img, &s.src.img));
  // Column 1 is source row 0, column 0 source row 1, top to bottom; each
  // row's carries run down its column.
  for (int32_t row = 0; row < 2; ++row) {
    RefCarry k;
    uint16_t p[4];
    for (int32_t c = 0; c < 4; ++c) {
      const RefCarry before = k;
      p[c] = Ref565(s.src.Y(c, row), s.src.U(c / 2, 0), s.src.V(c / 2, 0), k);
      if (c % 2 == 1 && s.src.Y(c, row) == s.src.Y(c - 1, row)) p[c] = p[c - 1], k = before;
    }
    for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(p[c], d.Pixel565(1 - row, c)) << row << "," << c;
  }
}

TEST(ImgRgb565Rotate, HalfTurnWordAndHalfwordDifferOnlyAfterEqualLumaPairs) {
  Frame s(16, 8);
  // No equal pair but columns 4 and 5 of every row.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) s.src.Y(x, y) = static_cast<uint8_t>(40 + 9 * x + 3 * y);
  for (int32_t y = 0; y < 8; ++y) s.src.Y(4, y) = s.src.Y(5, y);
  TestPacked word(16, 8, 16, 2), half(16, 8, 16, 2, 2);
  ImgRgb565Rotate180(&word.img, &s.src.img);
  ImgRgb565Rotate180(&half.img, &s.src.img);
  int32_t differ = 0;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t sc = 15 - x;  // source column, carries run leftwards here
      if (word.Pixel565(x, y) != half.Pixel565(x, y)) {
        ++differ;
        EXPECT_GE(sc, 5) << "before the equal pair";
      }
    }
  EXPECT_GT(differ, 0);
}

TEST(ImgRgb565Rotate, CroppedQuarterTurnWindow) {
  Frame s(320, 240);
  const ImgRect rc{0, 0, 100, 50};
  TestPacked d(100, 50, 100, 2);
  ImgTransformRequest r = Req(&d.img, 1, 90, 0, &rc);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  // Window: source rows 140-239, columns 0-49; destination (x, y) holds
  // source (column y, row 239 - x).
  TestPacked ref(100, 50, 100, 2);
  const ImgPlanes win = ImgWindow(&s.src.img, 0, 140, 50, 100);
  ImgRgb565Rotate90(&ref.img, &win);
  EXPECT_EQ(ref.buf, d.buf);
}

// The quarter turns against a pixel-by-pixel model of the plain loops:
// source row r's carries run from column 0, chroma row r / 2 at every
// angle and height, the equal-luma short cut only on the word route.
// Heights cover the 64-, 32- and 16-row vectors, their tails and the pairs
// after them; widths the 16-column tiles and the pairs after them (14 x 96
// has only pairs in its 64-row strip).
TEST(ImgRgb565Rotate, QuarterTurnsEqualThePixelModel) {
  struct Size {
    int32_t w, h, pitch, dst_shift;
  } sizes[] = {{320, 240, 320, 0}, {64, 48, 64, 0},  {48, 96, 48, 0},   {34, 64, 40, 0},
               {50, 34, 50, 0},    {18, 16, 18, 0},  {322, 50, 322, 0}, {30, 62, 32, 0},
               {2, 2, 2, 0},       {46, 80, 46, 0},  {16, 112, 16, 0},  {33, 64, 33, 0},
               {64, 33, 64, 0},    {31, 31, 31, 0},  {64, 48, 64, 2},   {320, 240, 336, 2},
               {17, 47, 17, 0},    {96, 128, 96, 0}, {320, 16, 320, 0}, {66, 30, 66, 0},
               {14, 96, 14, 0}};
  for (const Size& z : sizes)
    for (int32_t angle : {90, 270}) {
      Frame s(z.w, z.h, z.pitch);
      TestPacked d(z.h, z.w, z.h, 2, z.dst_shift);
      ASSERT_EQ(0, angle == 90 ? ImgRgb565Rotate90(&d.img, &s.src.img)
                               : ImgRgb565Rotate270(&d.img, &s.src.img));
      const bool word = reinterpret_cast<uintptr_t>(d.img.pixels) % 4 == 0 &&
                        reinterpret_cast<uintptr_t>(s.src.img.y) % 2 == 0 && z.w % 2 == 0 &&
                        z.h % 2 == 0 && z.pitch % 2 == 0;
      int32_t wrong = 0;
      for (int32_t r = 0; r < z.h; ++r) {
        const int32_t cr = r / 2;
        RefCarry k;
        uint16_t prev = 0;
        for (int32_t c = 0; c < z.w; ++c) {
          uint16_t p;
          if (word && c % 2 == 1 && s.src.Y(c, r) == s.src.Y(c - 1, r))
            p = prev;
          else
            p = Ref565(s.src.Y(c, r), s.src.U(c / 2, cr), s.src.V(c / 2, cr), k);
          prev = p;
          const int32_t x = angle == 90 ? z.h - 1 - r : r, y = angle == 90 ? c : z.w - 1 - c;
          if (d.Pixel565(x, y) != p && ++wrong <= 3)
            ADD_FAILURE() << z.w << "x" << z.h << " at " << angle << ": source (" << c << ", " << r
                          << ")";
        }
      }
      EXPECT_EQ(0, wrong) << z.w << "x" << z.h << " pitch " << z.pitch << " at " << angle;
      EXPECT_TRUE(d.GuardsIntact()) << z.w << "x" << z.h << " at " << angle;
      if (z.h % 2 == 0) {  // the request route writes the same
        TestPacked t(z.h, z.w, z.h, 2, z.dst_shift);
        ImgTransformRequest req = Req(&t.img, 1, angle);
        ASSERT_EQ(0, ImgTransform(&req, &s.source));
        EXPECT_EQ(d.buf, t.buf) << z.w << "x" << z.h << " at " << angle;
      }
    }
}

// An odd source height turned into RGB565 shows the plain conversion
// turned: every source row keeps its own chroma row at each angle. At 90
// the rows used to pair from row 1, so rows 1, 3, ... showed the next
// pair's chroma. Luma without equal neighbours keeps the plain
// conversion's short cut out; the painted band (the last two source rows
// at 90 and 270) is not compared. The windows start on a chroma row.
TEST(ImgRgb565Rotate, OddHeightQuarterTurnsShowThePlainConversionTurned) {
  struct Case {
    int32_t angle;
    bool crop;
    ImgRect rect;  // in the turned 9 x 7 image: source rows 2-8, columns 2-5
  } cases[] = {
      {90, false, {}},          {270, false, {}},          {180, false, {}},
      {90, true, {0, 2, 7, 6}}, {270, true, {2, 1, 9, 5}},
  };
  TestPlanar src(7, 9, 7);
  for (int32_t r = 0; r < 9; ++r)
    for (int32_t c = 0; c < 7; ++c) src.Y(c, r) = static_cast<uint8_t>(30 + 9 * c + 17 * r);
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      src.U(j, i) = static_cast<uint8_t>(60 + 40 * i + 11 * j);
      src.V(j, i) = static_cast<uint8_t>(200 - 35 * i - 7 * j);
    }
  const ImgTransformSource source{&src.img, IMG_FMT_YUV420};
  for (const Case& k : cases)
    for (int32_t shift : {0, 1}) {  // the halfword and the byte stores
      SCOPED_TRACE(testing::Message()
                   << k.angle << (k.crop ? " cropped" : "") << " shift " << shift);
      const ImgPlanes win = k.crop ? ImgWindow(&src.img, 2, 2, 4, 7) : src.img;
      const int32_t w = win.width, h = win.height;
      TestPacked plain(w, h, w, 2);
      ImgYuv420ToRgb565(&plain.img, &win);
      const bool quarter = k.angle != 180;
      TestPacked d(quarter ? h : w, quarter ? w : h, quarter ? h : w, 2, shift);
      ImgTransformRequest req = Req(&d.img, IMG_FMT_RGB565, k.angle, 0, k.crop ? &k.rect : nullptr);
      ASSERT_EQ(0, ImgTransform(&req, &source));
      for (int32_t r = 0; r < (quarter ? h - 2 : h); ++r)
        for (int32_t c = 0; c < w; ++c) {
          int32_t x = w - 1 - c, y = h - 1 - r;
          if (k.angle == 90) x = h - 1 - r, y = c;
          if (k.angle == 270) x = r, y = w - 1 - c;
          EXPECT_EQ(plain.Pixel565(c, r), d.Pixel565(x, y)) << "source (" << c << ", " << r << ")";
        }
      EXPECT_TRUE(d.GuardsIntact());
    }
}

TEST(ImgRgb565Resize, HalfSizeTakesEvenSamplesAndTheLowerRowsChroma) {
  Frame s(320, 240);
  TestPacked d(160, 120, 160, 2);
  ImgTransformRequest r = Req(&d.img, 1, 0, 0, nullptr, 160, 120);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  EXPECT_EQ(2048, ImgStep(320, 160));
  for (int32_t k = 0; k < 3; ++k) {
    // Rows 2k and 2k + 1 start with fresh carries and chroma row 2k + 1.
    RefCarry c0, c1;
    EXPECT_EQ(Ref565(s.src.Y(0, 4 * k), s.src.U(0, 2 * k + 1), s.src.V(0, 2 * k + 1), c0),
              d.Pixel565(0, 2 * k));
    EXPECT_EQ(Ref565(s.src.Y(0, 4 * k + 2), s.src.U(0, 2 * k + 1), s.src.V(0, 2 * k + 1), c1),
              d.Pixel565(0, 2 * k + 1));
  }
}

TEST(ImgRgb565Resize, CroppedQuarterTurnCoversTheStatedResizedBlock) {
  Frame s(32, 24);
  const ImgRect rc{10, 20, 110, 70};
  TestPacked d(100, 50, 100, 2);
  ImgTransformRequest r = Req(&d.img, 1, 90, 0, &rc, 240, 320);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  // Resized rows 210-309 and columns 20-69: destination (x, y) is resized
  // (X = y + 20, Y = 309 - x); its luma is visible through the top-left
  // pixel of each block row (fresh carries).
  const int32_t hstep = ImgStep(32, 240), vstep = ImgStep(24, 320);
  for (int32_t x = 99; x >= 0; x -= 2) {
    const int32_t ry = 309 - x, sy = (ry * vstep) >> 10, sx = (20 * hstep) >> 10;
    const int32_t low = (((ry % 2 == 0 ? ry + 1 : ry) - 0) * vstep) >> 10;
    RefCarry k;
    EXPECT_EQ(Ref565(s.src.Y(sx, sy), s.src.U(sx / 2, low / 2), s.src.V(sx / 2, low / 2), k),
              d.Pixel565(x, 0))
        << x;
  }
  EXPECT_TRUE(d.GuardsIntact());
}

TEST(ImgYuv422, HalfSizeDoublesChromaFromTheUpperRow) {
  Frame s(320, 240);
  TestPlanar d(160, 120, 160, true);
  ImgTransformRequest r = Req(&d.img, 3, 0, 0, nullptr, 160, 120);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  for (int32_t k = 0; k < 60; ++k)
    for (int32_t j = 0; j < 80; j += 7) {
      EXPECT_EQ(s.src.U(2 * j, 2 * k), d.U(j, 2 * k));
      EXPECT_EQ(s.src.U(2 * j, 2 * k), d.U(j, 2 * k + 1));
    }
}

TEST(ImgYuv422, QuarterTurnOf4x2AndHalfTurnRows) {
  Frame s(4, 2);
  TestPlanar d(2, 4, 2, true);
  ImgTransformRequest r = Req(&d.img, 3, 90);
  ASSERT_EQ(0, ImgTransform(&r, &s.source));
  const int from[] = {0, 0, 1, 1};
  for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(s.src.U(from[row], 0), d.U(0, row));

  Frame t(8, 6);
  TestPlanar h(8, 6, 8, true);
  r = Req(&h.img, 3, 180);
  ASSERT_EQ(0, ImgTransform(&r, &t.source));
  for (int32_t j = 0; j < 4; ++j) {
    EXPECT_EQ(t.src.V(3 - j, 0), h.V(j, 4));
    EXPECT_EQ(t.src.V(3 - j, 0), h.V(j, 5));
  }
}

// An odd source width turned a quarter: destination row y shows source
// column y (at 90) or width - 1 - y (at 270), and takes that column's
// chroma, so the colour stays with its pixels as in the 4:2:0 turn; the
// lone chroma row is the last at 90 and the first at 270. Also through a
// cropped window of odd width.
TEST(ImgYuv422, QuarterTurnsOfAnOddWidthKeepEachRowsOwnChroma) {
  struct Case {
    int32_t angle;
    bool crop;
    int32_t from[5];  // source chroma column of destination rows 0-4
  } cases[] = {
      {90, false, {0, 0, 1, 1, 2}},
      {270, false, {2, 1, 1, 0, 0}},
      {90, true, {1, 1, 2, 2, 3}},  // window on source columns 2-6
      {270, true, {3, 2, 2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << (c.crop ? " cropped" : ""));
    const int32_t sw = c.crop ? 7 : 5;
    Frame s(sw, 2);
    for (int32_t j = 0; j < (sw + 1) / 2; ++j) s.src.U(j, 0) = 10 + j, s.src.V(j, 0) = 20 + j;
    TestPlanar d(2, 5, 2, true);
    // Rows 2-6 of the 2 x 7 turned image at 90, rows 0-4 at 270: both
    // source columns 2-6, a window starting on a chroma column.
    const ImgRect rect = c.angle == 90 ? ImgRect{0, 2, 2, 7} : ImgRect{0, 0, 2, 5};
    ImgTransformRequest r = Req(&d.img, 3, c.angle, 0, c.crop ? &rect : nullptr);
    ASSERT_EQ(0, ImgTransform(&r, &s.source));
    for (int32_t y = 0; y < 5; ++y) {
      EXPECT_EQ(10 + c.from[y], d.U(0, y)) << "row " << y;
      EXPECT_EQ(20 + c.from[y], d.V(0, y)) << "row " << y;
    }
  }
}

// The same-scale entry points refuse another layout, an angle or mode
// without a kernel, a wrong size and a window leaving the source, each
// with its own code and without writing.
TEST(ImgYuv420Geometry, EntryPointsRefuseWithTheirCodesAndWriteNothing) {
  Frame s(8, 6);
  TestPlanar d(8, 6, 8), turned(6, 8, 6);
  const ImgRect whole{0, 0, 8, 6}, past{1, 0, 9, 6}, tall{0, 0, 8, 7}, above{-1, 0, 5, 8};
  ImgTransformRequest badMode = Req(&d.img, IMG_FMT_YUV420, 0, 4, &whole);
  ImgTransformRequest badAngle = Req(&turned.img, IMG_FMT_YUV420, 45, 1, &whole);
  ImgTransformRequest fine = Req(&d.img, IMG_FMT_YUV420, 180, 1, &whole);
  const ImgTransformSource rgb{&s.src.img, IMG_FMT_RGB565};
  ImgPlanes *out = &d.img, *quarter = &turned.img;
  const ImgPlanes* in = &s.src.img;
  const struct {
    const char* what;
    int32_t want;
    std::function<int32_t()> call;
  } cases[] = {
      {"copy window, layout 3", 7, [&] { return ImgYuv420CopyWindow(out, in, &whole, 3); }},
      {"crop copy past the right edge", 1, [&] { return ImgYuv420CropCopy(out, in, &past); }},
      {"crop copy of another height", 1, [&] { return ImgYuv420CropCopy(out, in, &tall); }},
      {"mirror, layout 1", 6, [&] { return ImgYuv420Mirror(out, in, 1, 1); }},
      {"mirror mode 4", 6, [&] { return ImgYuv420Mirror(out, in, 4, 2); }},
      {"rotate by 45", 5, [&] { return ImgYuv420Rotate(quarter, in, 45, 2); }},
      {"rotate, layout 3", 5, [&] { return ImgYuv420Rotate(quarter, in, 90, 3); }},
      {"half turn into a turned size", 1, [&] { return ImgYuv420Rotate(quarter, in, 180, 2); }},
      {"mirror window from a rectangle past the right edge: it would start before column 0", 1,
       [&] { return ImgYuv420MirrorLRWindow(out, in, &past); }},
      {"transpose window from a rectangle above the top", 1,
       [&] { return ImgYuv420TransposeWindow(quarter, in, &above); }},
      {"rotate-mirror at 45", 8, [&] { return ImgYuv420RotateMirror(&badAngle, &s.source); }},
      {"rotate-mirror from RGB565", 8, [&] { return ImgYuv420RotateMirror(&fine, &rgb); }},
      {"mirror-crop mode 4", 8, [&] { return ImgYuv420MirrorCrop(&badMode, &s.source); }},
      {"rotate-mirror-crop at 45", 8,
       [&] { return ImgYuv420RotateMirrorCrop(&badAngle, &s.source); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> a = d.buf, b = turned.buf;
    EXPECT_EQ(c.want, c.call());
    EXPECT_EQ(a, d.buf);
    EXPECT_EQ(b, turned.buf);
  }
  // The same request with a row in the table runs: 180 with LR flips rows.
  EXPECT_EQ(0, ImgYuv420RotateMirror(&fine, &s.source));
  EXPECT_EQ(s.src.Y(3, 0), d.Y(3, 5));
}

}  // namespace
