// Every orientation at same scale, down and up, into 4:2:0, 4:2:2 and
// RGB565, against the oracle: luma by inverting the request's chain,
// chroma by each kernel family's rule, RGB565 by the carry walk. A sweep
// then repeats it on odd sizes, crops and unaligned destinations.
#include <gtest/gtest.h>

#include <sstream>

#include "imgframes.h"
#include "imageproc/imgtransform.h"
#include "imgoracle.h"

namespace {

struct Combo {
  const char* name;
  int32_t angle, mirror;
};
// The eight orientations, each reached once by rotation then mirroring.
const Combo kOrientations[] = {{"identity", 0, 0},   {"mirror_lr", 0, 1},     {"mirror_tb", 0, 2},
                               {"rot180", 180, 0},   {"rot90", 90, 0},        {"rot270", 270, 0},
                               {"transpose", 90, 1}, {"antitranspose", 90, 2}};

const char* FormatName(int32_t f) {
  return f == IMG_FMT_RGB565 ? "rgb565" : f == IMG_FMT_YUV420 ? "yuv420" : "yuv422";
}

// Expected band of an odd-height source, painted black after the kernel.
void PaintExpected(const OracleCase& c, int32_t pitch, OracleOut& o) {
  const int32_t w = o.w, h = o.h, cw = (w + 1) / 2;
  auto set = [&](std::vector<uint8_t>& p, int32_t pw, int32_t ph, int32_t x0, int32_t x1,
                 int32_t y0, int32_t y1, uint8_t v) {
    for (int32_t y = std::max(0, y0); y < std::min(ph, y1); ++y)
      for (int32_t x = std::max(0, x0); x < std::min(pw, x1); ++x) p[y * pw + x] = v;
  };
  if (c.format == IMG_FMT_RGB565) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool band = (c.angle == 0 && y >= h - 2) || (c.angle == 90 && x < 2) ||
                          (c.angle == 270 && x >= w - 2);
        if (band) o.rgb[y * w + x] = 0;
      }
    return;
  }
  const int32_t ch = (h + 1) / 2, half = pitch / 2;
  if (c.angle == 0) {
    set(o.y, w, h, 0, w, h - 2, h, 16);
    for (auto* p : {&o.u, &o.v}) set(*p, cw, ch, 0, half, h / 2 - 1, h / 2, 128);
  } else if (c.angle == 90) {
    set(o.y, w, h, 0, 2, 0, h, 16);
    for (auto* p : {&o.u, &o.v}) set(*p, cw, ch, 0, 1, 0, h / 2, 128);
  } else if (c.angle == 270) {
    set(o.y, w, h, w - 2, w, 0, h, 16);
    for (auto* p : {&o.u, &o.v}) set(*p, cw, ch, w / 2 - 1, half, 0, h / 2, 128);
  }
}

// Runs one case on a noise frame and compares with the oracle; returns a
// description of the first difference, empty when none.
std::string RunCase(const OracleCase& c, int32_t sw, int32_t sh, int32_t dst_shift,
                    bool dst_word_pitch) {
  TestPlanar src(sw, sh, sw + (sw % 2 ? 1 : 2));
  DrawNoise(src, static_cast<uint32_t>(sw * 131 + sh * 7 + c.angle + c.mirror));
  int32_t w, h;
  OracleDestSize(c, sw, sh, w, h);
  const int32_t pitch = dst_word_pitch ? (w + 3) / 4 * 4 + 4 : w + 1;
  const bool packed = c.format == IMG_FMT_RGB565;
  TestPlanar pd(w, h, pitch, c.format == IMG_FMT_YUV422, dst_shift);
  TestPacked kd(w, h, pitch, 2, dst_shift);
  const std::vector<uint8_t> before = packed ? kd.buf : pd.buf;
  ImgTransformRequest req{packed ? &kd.img : &pd.img, c.width, c.height, c.angle, c.mirror,
                          c.crop ? &c.rect : nullptr, c.format};
  const ImgTransformSource source{&src.img, IMG_FMT_YUV420};
  const int32_t rc = ImgTransform(&req, &source);
  std::ostringstream why;
  if (c.mirror != 0 && c.format != IMG_FMT_YUV420) {
    if (rc != IMG_ERR_UNSUPPORTED) why << "mirror into a converted format gave " << rc;
    if ((packed ? kd.buf : pd.buf) != before) why << " and wrote the destination";
    return why.str();
  }
  const bool odd_band = (sh & 1) && c.angle != 180;
  const int32_t want = odd_band && c.format == IMG_FMT_YUV422 ? IMG_ERR_UNSUPPORTED : IMG_OK;
  if (rc != want) return "result " + std::to_string(rc) + ", expected " + std::to_string(want);
  OracleOut o = OracleRun(c, src.img, packed ? kd.img : pd.img);
  if (odd_band && c.format != IMG_FMT_YUV422) PaintExpected(c, pitch, o);
  if (packed) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (kd.Pixel565(x, y) != o.rgb[y * w + x]) {
          why << "rgb565 (" << x << "," << y << ") " << std::hex << kd.Pixel565(x, y)
              << " expected " << o.rgb[y * w + x];
          return why.str();
        }
    if (!kd.GuardsIntact() && !odd_band) return "wrote outside the destination";
    return "";
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (pd.Y(x, y) != o.y[y * w + x]) {
        why << "luma (" << x << "," << y << ") " << int(pd.Y(x, y)) << " expected "
            << int(o.y[y * w + x]);
        return why.str();
      }
  const int32_t cw = (w + 1) / 2;
  for (int32_t y = 0; y < pd.chroma_rows; ++y)
    for (int32_t x = 0; x < cw; ++x)
      if (pd.U(x, y) != o.u[y * cw + x] || pd.V(x, y) != o.v[y * cw + x]) {
        why << "chroma (" << x << "," << y << ") " << int(pd.U(x, y)) << "/" << int(pd.V(x, y))
            << " expected " << int(o.u[y * cw + x]) << "/" << int(o.v[y * cw + x]);
        return why.str();
      }
  if (!pd.GuardsIntact(c.format == IMG_FMT_YUV422) && !odd_band)
    return "wrote outside the destination";
  return "";
}

TEST(ImgTransformTable, EightOrientationsThreeScalesThreeOutputs) {
  struct Scale {
    const char* name;
    int32_t w, h;
  } scales[] = {{"same", 0, 0}, {"down", 40, 30}, {"up", 96, 72}};
  int32_t refused = 0, checked = 0;
  for (const Combo& o : kOrientations)
    for (const Scale& s : scales)
      for (int32_t f : {IMG_FMT_YUV420, IMG_FMT_YUV422, IMG_FMT_RGB565}) {
        SCOPED_TRACE(std::string(o.name) + " " + s.name + " " + FormatName(f));
        OracleCase c;
        c.width = s.w, c.height = s.h, c.angle = o.angle, c.mirror = o.mirror, c.format = f;
        EXPECT_EQ("", RunCase(c, 64, 48, 0, true));
        (o.mirror && f != IMG_FMT_YUV420) ? ++refused : ++checked;
      }
  // Mirroring is offered only into 4:2:0: 4 orientations x 3 scales x 2.
  EXPECT_EQ(24, refused);
  EXPECT_EQ(48, checked);
}

// Every angle and mirror mode (16 requests, each orientation twice) on odd
// sizes, windows at odd positions, odd heights with their painted band,
// and destinations off word alignment, which pick other kernel variants.
TEST(ImgTransformTable, SweepOfOddSizesCropsAndAlignments) {
  struct Src {
    int32_t w, h, rw, rh;
  } sources[] = {{7, 6, 5, 9}, {6, 5, 10, 7}, {20, 14, 26, 18}, {9, 7, 4, 3}, {4, 2, 12, 6}};
  int32_t runs = 0;
  for (const Src& s : sources)
    for (int32_t resize = 0; resize < 2; ++resize)
      for (int32_t crop = 0; crop < 2; ++crop)
        for (int32_t angle : {0, 90, 180, 270})
          for (int32_t mirror = 0; mirror < 4; ++mirror)
            for (int32_t f : {IMG_FMT_YUV420, IMG_FMT_YUV422, IMG_FMT_RGB565})
              for (int32_t align = 0; align < 3; ++align) {
                OracleCase c;
                c.angle = angle, c.mirror = mirror, c.format = f;
                if (resize) c.width = s.rw, c.height = s.rh;
                int32_t wt, ht;
                OracleDestSize(c, s.w, s.h, wt, ht);
                if (crop) {
                  if (wt < 4 || ht < 3) continue;
                  c.crop = true, c.rect = {1, 1, wt - 1, ht - (ht > 4 ? 2 : 0)};
                  if (c.rect.bottom <= c.rect.top) c.rect.bottom = ht;
                }
                std::ostringstream name;
                name << s.w << "x" << s.h << (resize ? " resized" : "") << (crop ? " cropped" : "")
                     << " angle " << angle << " mirror " << mirror << " " << FormatName(f)
                     << " align " << align;
                SCOPED_TRACE(name.str());
                // 0: word-aligned, 1: odd address, 2: even but not a multiple of 4.
                EXPECT_EQ("", RunCase(c, s.w, s.h,
                                      align == 0   ? 0
                                      : align == 1 ? 1
                                                   : 2,
                                      align == 0));
                ++runs;
              }
  EXPECT_GT(runs, 1000);
}

// The quarter turns into RGB565 take sixteen source rows per vector where
// the processor allows, then row pairs; widths sixteen columns per step,
// then column pairs. Sizes that leave every kind of remainder.
TEST(ImgTransformTable, QuarterTurnVectorPathsAndTheirRemainders) {
  struct Size {
    int32_t w, h;
  } sizes[] = {{64, 48}, {70, 44}, {20, 40}, {34, 18}, {16, 16}, {6, 10}};
  for (const Size& z : sizes)
    for (int32_t angle : {90, 270}) {
      SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h) + " angle " +
                   std::to_string(angle));
      OracleCase c;
      c.angle = angle, c.format = IMG_FMT_RGB565;
      EXPECT_EQ("", RunCase(c, z.w, z.h, 0, true));
    }
}

}  // namespace
