// Scaled rectangles through the blit context: the filtered mode against a
// blitter built directly, bands read from partial views equal to the whole
// picture's, and alpha destinations made opaque.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media/blitter.h"
#include "media/imgconvert.h"
#include "media/pixfmt.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kBgr24 = 2, kYuv420 = 15;

// A 4:2:0 picture with luma and chroma ramps (no two neighbours equal).
struct Picture {
  int32_t w, h;
  Bytes y, u, v;
  Picture(int32_t width, int32_t height) : w(width), h(height) {
    y.resize(static_cast<size_t>(w) * h);
    u.resize(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2));
    v.resize(u.size());
    for (size_t k = 0; k < y.size(); ++k) y[k] = static_cast<uint8_t>(16 + (k * 37) % 220);
    for (size_t k = 0; k < u.size(); ++k) {
      u[k] = static_cast<uint8_t>(60 + (k * 13) % 140);
      v[k] = static_cast<uint8_t>(200 - (k * 11) % 140);
    }
  }
  // The view of rows [top, bottom) and columns [left, right) (even origins).
  ImgPlaneView View(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t cw = (w + 1) / 2;
    return {
        kYuv420,
        {&y[static_cast<size_t>(top) * w + left], &u[static_cast<size_t>(top / 2) * cw + left / 2],
         &v[static_cast<size_t>(top / 2) * cw + left / 2]},
        {w, cw, cw},
        left,
        top,
        right - left,
        bottom - top};
  }
};

Bytes Scale(Picture& pic, const ImgPlaneView& src, const ImgRect& to, const ImgRect& run,
            int32_t mode) {
  const int32_t tw = to.right - to.left, th = to.bottom - to.top;
  Bytes out(static_cast<size_t>(tw) * th * 3, 0xEE);
  ImgPlaneView dst{kBgr24, {out.data()}, {tw * 3}, 0, 0, tw, th};
  const ImgRect from{0, 0, pic.w, pic.h};
  EXPECT_EQ(ImgScaleRect(&dst, &to, &src, &from, &run, mode), 0);
  return out;
}

TEST(ImgScaleRect, ModesMapOntoTheBlittersSampling) {
  Picture pic(20, 14);
  const ImgRect to{0, 0, 47, 31};
  const ImgPlaneView whole = pic.View(0, 0, pic.w, pic.h);
  const Bytes nearest = Scale(pic, whole, to, to, 0);
  EXPECT_EQ(Scale(pic, whole, to, to, 1), nearest) << "mode 1 is nearest too";
  const Bytes filtered = Scale(pic, whole, to, to, 2);
  EXPECT_NE(filtered, nearest);
  // The same picture through a filtering blit context of its own.
  const BlitImageDesc d{PixFmtIdToCode(kBgr24), 47, 31, nullptr};
  const BlitImageDesc s{PixFmtIdToCode(kYuv420), pic.w, pic.h, nullptr};
  BlitParams p{};
  p.sampling = 2;
  p.level = 1;
  Blitter* b = nullptr;
  ASSERT_EQ(BlitterCreate(&d, &s, &p, &b), 0);
  Bytes direct(nearest.size());
  uint8_t* dp[3] = {direct.data(), nullptr, nullptr};
  uint8_t* sp[3] = {pic.y.data(), pic.u.data(), pic.v.data()};
  const int32_t dPitch[3] = {47 * 3, 0, 0}, sPitch[3] = {pic.w, (pic.w + 1) / 2, (pic.w + 1) / 2};
  ASSERT_EQ(BlitterRun(b, dp, nullptr, dPitch, sp, sPitch), 0);
  BlitterDestroy(b);
  EXPECT_EQ(filtered, direct);
}

// Enlarging with filtering samples around each pixel's own position: a
// picture dark on the left and bright on the right stays so (the native
// routine once took the enlarging offset as unsigned and read the last
// pixel everywhere).
TEST(ImgScaleRect, FilteredEnlargingKeepsEachSideItsOwn) {
  Picture pic(8, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) pic.y[static_cast<size_t>(y) * 8 + x] = x < 4 ? 16 : 235;
  std::fill(pic.u.begin(), pic.u.end(), 128);
  std::fill(pic.v.begin(), pic.v.end(), 128);
  const ImgRect to{0, 0, 20, 20};
  const Bytes out = Scale(pic, pic.View(0, 0, 8, 8), to, to, 2);
  for (int32_t y = 0; y < 20; ++y) {
    SCOPED_TRACE(y);
    EXPECT_LT(out[static_cast<size_t>(y) * 60], 20) << "left edge";
    EXPECT_GT(out[static_cast<size_t>(y) * 60 + 57], 231) << "right edge";
    // Across the step the filter blends: some column lies strictly between.
    bool between = false;
    for (int32_t x = 0; x < 20; ++x) {
      const uint8_t b = out[static_cast<size_t>(y) * 60 + x * 3];
      between = between || (b > 20 && b < 231);
    }
    EXPECT_TRUE(between);
  }
}

// A band decoded as only the rows and columns ImgScaleMapRect names gives
// the band's pixels of the whole picture (a partial view is all the
// session holds; reads past it would be caught by the address sanitizer).
TEST(ImgScaleRect, BandsFromTheMappedRectangleEqualTheWholePicture) {
  Picture pic(64, 48);
  const ImgPlaneView whole = pic.View(0, 0, pic.w, pic.h);
  struct Case {
    ImgRect to, run;
    int32_t mode;
  } cases[] = {
      {{0, 0, 20, 15}, {3, 4, 17, 9}, 0},      {{0, 0, 20, 15}, {3, 4, 17, 9}, 2},
      {{0, 0, 150, 110}, {40, 50, 90, 70}, 0}, {{0, 0, 150, 110}, {40, 50, 90, 70}, 2},
      {{0, 0, 64, 48}, {0, 32, 64, 48}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to.right << "x" << c.to.bottom << " mode " << c.mode);
    const ImgRect from{0, 0, pic.w, pic.h};
    ImgRect need{};
    ImgScaleMapRect(&c.to, &from, &c.run, c.mode, &need);
    ASSERT_LT(need.left, need.right);
    ASSERT_LT(need.top, need.bottom);
    EXPECT_GE(need.left, 0);
    EXPECT_LE(need.right, pic.w);
    EXPECT_LE(need.bottom, pic.h);
    // Even origins, as a decoder's granted rectangle has.
    const ImgPlaneView part = pic.View(need.left & ~1, need.top & ~1, need.right, need.bottom);
    const Bytes expected = Scale(pic, whole, c.to, c.to, c.mode);
    const Bytes band = Scale(pic, part, c.to, c.run, c.mode);
    const int32_t tw = c.to.right;
    for (int32_t y = 0; y < c.to.bottom; ++y)
      for (int32_t x = 0; x < tw; ++x) {
        const bool inside =
            x >= c.run.left && x < c.run.right && y >= c.run.top && y < c.run.bottom;
        for (int32_t k = 0; k < 3; ++k) {
          const size_t at = (static_cast<size_t>(y) * tw + x) * 3 + k;
          ASSERT_EQ(band[at], inside ? expected[at] : 0xEE) << x << "," << y;
        }
      }
  }
}

// Scalers made one after another, of the same and of other sizes, sources
// and modes (a context is kept for the next scaler of the same kind): each
// gives the bytes of a rectangle scaled through a context of its own.
TEST(ImgScaler, EachOfASequenceOfScalersGivesAFreshContextsBytes) {
  Picture a(64, 48), b(40, 30);
  struct Step {
    Picture* pic;
    ImgRect to;
    int32_t mode;
  } steps[] = {{&a, {0, 0, 20, 15}, 2},   {&a, {0, 0, 20, 15}, 2}, {&b, {0, 0, 20, 15}, 2},
               {&a, {0, 0, 20, 15}, 2},   {&a, {0, 0, 20, 15}, 0}, {&a, {0, 0, 64, 48}, 0},
               {&a, {0, 0, 150, 110}, 2}, {&a, {0, 0, 20, 15}, 2}};
  int32_t n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++);
    Picture& pic = *s.pic;
    const ImgPlaneView whole = pic.View(0, 0, pic.w, pic.h);
    const ImgRect from{0, 0, pic.w, pic.h};
    const Bytes expected = Scale(pic, whole, s.to, s.to, s.mode);
    const int32_t tw = s.to.right, th = s.to.bottom;
    Bytes out(static_cast<size_t>(tw) * th * 3, 0xEE);
    const ImgPlaneView dst{kBgr24, {out.data()}, {tw * 3}, 0, 0, tw, th};
    ImgScaler* scaler = nullptr;
    ASSERT_EQ(ImgScalerCreate(kBgr24, &s.to, kYuv420, &from, s.mode, &scaler), 0);
    ASSERT_EQ(ImgScalerRun(scaler, &dst, &whole, &s.to), 0);
    ImgScalerDestroy(scaler);
    EXPECT_TRUE(out == expected);
  }
}

TEST(ImgScaler, OneContextServesEveryBandAndRefusesReadsOutsideTheView) {
  // Bands of one scaler, each from a view of only the rows it maps to,
  // into a destination view that starts inside the picture, equal the
  // whole picture scaled at once.
  Picture pic(64, 48);
  const ImgPlaneView whole = pic.View(0, 0, pic.w, pic.h);
  const ImgRect from{0, 0, pic.w, pic.h};
  for (const int32_t mode : {0, 2})
    for (const ImgRect to : {ImgRect{0, 0, 20, 15}, ImgRect{0, 0, 150, 110}}) {
      SCOPED_TRACE(testing::Message() << to.right << "x" << to.bottom << " mode " << mode);
      const Bytes expected = Scale(pic, whole, to, to, mode);
      const int32_t tw = to.right, th = to.bottom, top = 3, left = 2;
      Bytes out(static_cast<size_t>(tw - left) * (th - top) * 3, 0xEE);
      const ImgPlaneView dst{kBgr24, {out.data()}, {(tw - left) * 3}, left,
                             top,    tw - left,    th - top};
      ImgScaler* scaler = nullptr;
      ASSERT_EQ(ImgScalerCreate(kBgr24, &to, kYuv420, &from, mode, &scaler), 0);
      for (int32_t y = top; y < th; y += 4) {
        const ImgRect run{left, y, tw, std::min(th, y + 4)};
        ImgRect need{}, own{};
        ImgScaleMapRect(&to, &from, &run, mode, &need);
        // The scaler maps through its own context as a fresh one does.
        ImgScalerMapRect(scaler, &run, &own);
        EXPECT_TRUE(own.left == need.left && own.top == need.top && own.right == need.right &&
                    own.bottom == need.bottom)
            << y;
        const ImgPlaneView part =
            pic.View(0, need.top & ~1, pic.w, std::min(pic.h, (need.bottom + 1) & ~1));
        ASSERT_EQ(ImgScalerRun(scaler, &dst, &part, &run), 0) << y;
      }
      int32_t wrong = 0;
      for (int32_t y = top; y < th; ++y)
        wrong += std::memcmp(&out[static_cast<size_t>(y - top) * (tw - left) * 3],
                             &expected[(static_cast<size_t>(y) * tw + left) * 3],
                             static_cast<size_t>(tw - left) * 3) != 0;
      EXPECT_EQ(wrong, 0);
      // A view two rows short of what the run reads is refused unread.
      const ImgRect run{left, 8, tw, 12};
      ImgRect need{};
      ImgScaleMapRect(&to, &from, &run, mode, &need);
      const ImgPlaneView shortView = pic.View(0, (need.top + 2) & ~1, pic.w, pic.h);
      EXPECT_EQ(ImgScalerRun(scaler, &dst, &shortView, &run), 2);
      ImgScalerDestroy(scaler);
    }
  ImgScaler* none = nullptr;
  const ImgRect empty{0, 0, 0, 0};
  EXPECT_EQ(ImgScalerCreate(kBgr24, &empty, kYuv420, &from, 0, &none), 2);
  EXPECT_EQ(none, nullptr);
  ImgScalerDestroy(nullptr);
  ImgRect need{1, 1, 1, 1};
  ImgScalerMapRect(nullptr, &from, &need);
  EXPECT_EQ(need.right, 0);
}

// Pictures 32768 pixels and wider (JPEG allows 65535) map without the
// blitter's 16.16 edges overflowing (the sanitizer stops an overflow).
TEST(ImgScaleRect, MapsOfVeryWidePictures) {
  const ImgRect from{0, 0, 65535, 40}, to{0, 0, 65535, 40}, run{65000, 8, 65535, 24};
  for (const int32_t mode : {0, 2}) {
    ImgRect need{};
    ImgScaleMapRect(&to, &from, &run, mode, &need);
    EXPECT_LE(need.left, 65000);
    EXPECT_EQ(need.right, 65535);
    EXPECT_LE(need.top, 8);
    EXPECT_GE(need.bottom, 24);
  }
}

TEST(ImgScaleRect, AlphaDestinationsAreOpaqueAndRefusedLayoutsSayThree) {
  Picture pic(8, 8);
  const ImgPlaneView src = pic.View(0, 0, 8, 8);
  const ImgRect to{0, 0, 5, 5}, from{0, 0, 8, 8};
  for (const uint32_t id : {34u, 35u}) {
    SCOPED_TRACE(id);
    Bytes out(5 * 5 * 4, 0);
    ImgPlaneView dst{id, {out.data()}, {20}, 0, 0, 5, 5};
    ASSERT_EQ(ImgScaleRect(&dst, &to, &src, &from, &to, 0), 0);
    for (size_t k = 3; k < out.size(); k += 4) ASSERT_EQ(out[k], 255);
  }
  // A layout the blitter has no kind for.
  Bytes out(75);
  ImgPlaneView dst{0x7777, {out.data()}, {15}, 0, 0, 5, 5};
  EXPECT_EQ(ImgScaleRect(&dst, &to, &src, &from, &to, 0), 3);
  ImgPlaneView none = src;
  none.plane[1] = nullptr;
  ImgPlaneView rgb{kBgr24, {out.data()}, {15}, 0, 0, 5, 5};
  EXPECT_EQ(ImgScaleRect(&rgb, &to, &none, &from, &to, 0), 2);
}

}  // namespace
