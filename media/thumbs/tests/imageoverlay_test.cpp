// Overlay blending and the rectangle blit over small drawn pictures. Each
// picture's planes are exactly its rows, so any read outside it shows
// under the address sanitizer.
#include "media/imageoverlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Owns the pixel bytes and describes them through buffer, whose planes[0] points into the bytes
// vector. Copying a Picture copies that pointer as it is, and replacing bytes can move the
// storage, so a test doing either must set planes[0] again.
struct Picture {
  std::vector<uint8_t> bytes;
  ImageBuffer buffer{};
  Picture(uint32_t format, int32_t width, int32_t height, int32_t bytesPerPixel, uint8_t fill) {
    // A negative height marks the opposite row order. Storage needs the plain row count, while
    // buffer.height keeps the sign for the blend and the blit to see.
    int32_t rows = height < 0 ? -height : height;
    bytes.assign(static_cast<size_t>(width) * bytesPerPixel * rows, fill);
    buffer.format = format;
    buffer.width = width;
    buffer.height = height;
    buffer.strides[0] = width * bytesPerPixel;
    buffer.planes[0] = bytes.data();
  }
  // Counts rows as they lie in memory, whatever the sign of the height. No bounds are checked, so
  // x and y must lie inside the picture.
  uint8_t* At(int32_t x, int32_t y, int32_t bpp) {
    return bytes.data() + static_cast<size_t>(y) * buffer.strides[0] + x * bpp;
  }
  // Copies through memcpy because the pixels live in a byte vector; this avoids reading them
  // through a pointer of another type.
  uint16_t Px16(int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, At(x, y, 2), 2);
    return v;
  }
  void Set16(int32_t x, int32_t y, uint16_t v) { std::memcpy(At(x, y, 2), &v, 2); }
};

constexpr uint32_t k565 = 0x15000454;
constexpr uint32_t k24 = 0x16000777;
// The low digits of a code matter as well: a mask of this code is accepted below, while one of
// 0x64001000 is refused with 3.
constexpr uint32_t kGrey = 0x64000000;

TEST(ImageBlendOverlay, WhiteOverBlackMovesEachChannelByTheWeight) {
  // The weight is strength * 81 * 256 over 2^21. At 100 that is 8100/8192, so 255 becomes 252, and
  // at 50 it becomes 126. The last two cases show strength held to 0..100: 150 acts as 100 and -5
  // as 0.
  struct Case {
    int32_t strength;
    uint8_t expected;
  } cases[] = {{100, 252}, {0, 0}, {50, 126}, {10, 25}, {150, 252}, {-5, 0}};
  for (const Case& c : cases) {
    // The blend writes into its destination, so each strength needs fresh pictures.
    Picture dst(k24, 4, 3, 3, 0), ovl(k24, 4, 3, 3, 255);
    ASSERT_EQ(ImageBlendOverlay(&dst.buffer, &ovl.buffer, nullptr, nullptr, nullptr, c.strength),
              0);
    for (uint8_t b : dst.bytes) ASSERT_EQ(b, c.expected) << "strength " << c.strength;
  }
}

TEST(ImageBlendOverlay, Rgb565WidensBlendsAndPacksItsChannels) {
  Picture dst(k565, 3, 2, 2, 0), ovl(k565, 3, 2, 2, 0xFF);
  ASSERT_EQ(ImageBlendOverlay(&dst.buffer, &ovl.buffer, nullptr, nullptr, nullptr, 100), 0);
  // red 248 -> 245, green 252 -> 249, blue 248 -> 245, packed back
  EXPECT_EQ(dst.Px16(0, 0), 0xF7DE);
  // The last pixel of the last row, to show that the whole picture was covered.
  EXPECT_EQ(dst.Px16(2, 1), 0xF7DE);
  // overlay over itself stays
  Picture same(k565, 3, 2, 2, 0);
  // The channels are 2, 17 and 20. Blending equal pictures must return them unchanged although the
  // weight is below one, and widening and packing must lose nothing.
  same.Set16(1, 1, 0x1234);
  Picture copy = same;
  // The copied buffer still points at the bytes of same. Without this line the blend would read
  // and write one and the same plane.
  copy.buffer.planes[0] = copy.bytes.data();
  ASSERT_EQ(ImageBlendOverlay(&same.buffer, &copy.buffer, nullptr, nullptr, nullptr, 100), 0);
  EXPECT_EQ(same.Px16(1, 1), 0x1234);
}

TEST(ImageBlendOverlay, TheMaskShapesTheWeight) {
  Picture dst(k24, 3, 1, 3, 0), ovl(k24, 3, 1, 3, 255), mask(kGrey, 3, 1, 1, 0);
  // Mask values work inversely: 0 lets the overlay through and 255 blocks it. The weight's last
  // factor is 255 - mask, against a flat 256 when no mask is given, so even a mask of 0 gives 251
  // where an unmasked blend gives 252.
  mask.bytes = {0, 128, 255};
  mask.buffer.planes[0] = mask.bytes.data();
  ASSERT_EQ(ImageBlendOverlay(&dst.buffer, &ovl.buffer, nullptr, &mask.buffer, nullptr, 100), 0);
  EXPECT_EQ(dst.bytes[0], (255 * 100 * 81 * 255) >> 21);  // 251
  // Byte 3 starts the second pixel. Its mask value 128 leaves 127, which gives 125.
  EXPECT_EQ(dst.bytes[3], (255 * 100 * 81 * 127) >> 21);
  EXPECT_EQ(dst.bytes[6], 0);  // 255 keeps the destination
}

TEST(ImageBlendOverlay, RefusesWhatItCannotRead) {
  Picture dst(k24, 4, 4, 3, 0), ovl(k24, 4, 4, 3, 255), mask(0x64001000, 4, 4, 1, 0);
  Picture ovl565(k565, 4, 4, 2, 255), dstGrey(kGrey, 4, 4, 1, 0);
  Picture empty(k24, 0, 4, 3, 0);
  // A missing picture answers 2. Pictures that are present but have an unsuitable format or no
  // width answer 3.
  EXPECT_EQ(ImageBlendOverlay(nullptr, &ovl.buffer, nullptr, nullptr, nullptr, 100), 2);
  EXPECT_EQ(ImageBlendOverlay(&dst.buffer, nullptr, nullptr, nullptr, nullptr, 100), 2);
  EXPECT_EQ(ImageBlendOverlay(&dst.buffer, &ovl.buffer, nullptr, &mask.buffer, nullptr, 100), 3);
  // a 16-bit overlay read as 24-bit would run past its rows
  EXPECT_EQ(ImageBlendOverlay(&dst.buffer, &ovl565.buffer, nullptr, nullptr, nullptr, 100), 3);
  EXPECT_EQ(ImageBlendOverlay(&dstGrey.buffer, &ovl.buffer, nullptr, nullptr, nullptr, 100), 3);
  EXPECT_EQ(ImageBlendOverlay(&dst.buffer, &empty.buffer, nullptr, nullptr, nullptr, 100), 3);
  // A refused call must not have written anything, so the checks have to come before the first
  // pixel is blended.
  for (uint8_t b : dst.bytes) ASSERT_EQ(b, 0);
}

// Which destination pixels a placed overlay (and mask) reaches, and that
// each reads its own pixel: overlay pixel (u, v) holds u + 10 v.
TEST(ImageBlendOverlay, PlacementsAreClippedToEveryPicture) {
  // The blended area is the intersection of destination, overlay and mask, with right and bottom
  // exclusive. An overlay of 4x3 at (-2, -1) covers columns 0 and 1 of rows 0 and 1, and
  // destination pixel (0, 0) then reads overlay pixel (2, 1). An empty intersection still returns
  // 0 and changes nothing.
  struct Case {
    int32_t ox, oy, ow, oh;
    bool withMask;
    int32_t mx, my, mw, mh;
    int32_t left, top, right, bottom;  // expected blended area
  } cases[] = {
      {0, 0, 8, 8, false, 0, 0, 0, 0, 0, 0, 5, 4},    // larger than the destination
      {2, 1, 2, 2, false, 0, 0, 0, 0, 2, 1, 4, 3},    // inside
      {-2, -1, 4, 3, false, 0, 0, 0, 0, 0, 0, 2, 2},  // above and left of it
      {3, 2, 4, 4, false, 0, 0, 0, 0, 3, 2, 5, 4},    // past the right and bottom
      {0, 0, 5, 4, true, 3, 1, 4, 4, 3, 1, 5, 4},     // mask further in
      {2, 2, 3, 2, true, 0, 0, 3, 3, 2, 2, 3, 3},     // mask ends before the overlay
      {1, 0, 2, 2, true, -3, -3, 2, 2, 0, 0, 0, 0},   // mask wholly outside
      {6, 0, 2, 2, false, 0, 0, 0, 0, 0, 0, 0, 0},    // overlay wholly outside
  };
  for (const Case& c : cases) {
    Picture dst(k24, 5, 4, 3, 0), ovl(k24, c.ow, c.oh, 3, 0);
    for (int32_t v = 0; v < c.oh; ++v)
      for (int32_t u = 0; u < c.ow; ++u) std::memset(ovl.At(u, v, 3), u + 10 * v + 1, 3);
    // The mask is all zero, so it limits the area without hiding anything inside it. Cases without
    // a mask build a 1x1 picture that is never passed on.
    Picture mask(kGrey, c.withMask ? c.mw : 1, c.withMask ? c.mh : 1, 1, 0);
    int32_t pos[2] = {c.ox, c.oy}, mpos[2] = {c.mx, c.my};
    ASSERT_EQ(ImageBlendOverlay(&dst.buffer, &ovl.buffer, pos, c.withMask ? &mask.buffer : nullptr,
                                c.withMask ? mpos : nullptr, 100),
              0);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) {
        bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        int32_t o = in ? x - c.ox + 10 * (y - c.oy) + 1 : 0;
        // A mask of 0 weighs 255 and no mask weighs 256, so the two kinds of case need different
        // expected values.
        int32_t w = c.withMask ? 100 * 81 * 255 : 100 * 81 * 256;
        // Overlay pixel (2, 1) holds 13 and arrives as 12. Without a mask each value in these
        // cases lands one lower, so neighbours stay distinct and a read from the wrong pixel
        // shows.
        int32_t expected = in ? (o * w) >> 21 : 0;
        ASSERT_EQ(*dst.At(x, y, 3), expected)
            << "case at " << c.ox << "," << c.oy << " pixel " << x << "," << y;
      }
  }
}

TEST(ImageBlendOverlay, AnOverlayStoredTheOtherWayUpIsReadInReverseRows) {
  Picture dst(k24, 2, 3, 3, 0), ovl(k24, 2, -3, 3, 0);
  // Six bytes are one whole row of two pixels, so the rows in memory hold 80, 160 and 240.
  for (int32_t v = 0; v < 3; ++v) std::memset(ovl.At(0, v, 3), 80 * (v + 1), 6);
  ASSERT_EQ(ImageBlendOverlay(&dst.buffer, &ovl.buffer, nullptr, nullptr, nullptr, 100), 0);
  // The destination's top row takes the overlay's last row in memory: 240 gives 237, then 160
  // gives 158 and 80 gives 79.
  for (int32_t y = 0; y < 3; ++y)
    EXPECT_EQ(*dst.At(1, y, 3), (80 * (3 - y) * 100 * 81 * 256) >> 21) << y;
}

TEST(ImageGeometryTable, CodesGiveTheirPlanesAndDivisions) {
  // h and v are the horizontal and vertical divisions. 0x50000810 has three planes divided by 2
  // across and 1 down, 0x50001811 by 2 both ways. Codes without a geometry answer 3.
  struct Case {
    uint32_t code;
    int32_t rc, planes, bits, h, v;
  } cases[] = {
      {0x14000000, 0, 1, 8, 1, 1},  {0x15000454, 0, 1, 16, 1, 1}, {0x16001777, 0, 1, 24, 1, 1},
      {0x17000888, 0, 1, 32, 1, 1}, {0x13000000, 3, 0, 0, 0, 0},  {0x50001200, 0, 1, 24, 1, 1},
      {0x50000710, 0, 1, 16, 1, 1}, {0x50000810, 0, 3, 8, 2, 1},  {0x50001811, 0, 3, 8, 2, 2},
      {0x50000A01, 0, 3, 8, 1, 2},  {0x50000900, 3, 0, 0, 0, 0},  {0x64000000, 0, 1, 8, 1, 1},
      {0x70000002, 0, 3, 8, 2, 2},  {0x70000001, 3, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ImageGeometry g{};
    ASSERT_EQ(ImageFormatGeometry(c.code, &g), c.rc) << std::hex << c.code;
    // The zeros in a refused row are placeholders; the geometry is compared only after success.
    if (c.rc) continue;
    EXPECT_EQ(g.planes, c.planes) << std::hex << c.code;
    EXPECT_EQ(g.bitsPerSample, c.bits) << std::hex << c.code;
    EXPECT_EQ(g.hDivision, c.h) << std::hex << c.code;
    EXPECT_EQ(g.vDivision, c.v) << std::hex << c.code;
  }
}

TEST(ImageBlitRectCodes, RectanglesAndResultMapping) {
  // Rectangles are left, top, right, bottom, with the last two exclusive. A right edge of 4
  // therefore fits a width of 4 and 5 does not, and a rectangle with equal left and right is
  // refused as empty.
  int32_t inside[4] = {1, 1, 4, 3}, edge[4] = {0, 0, 4, 3}, past[4] = {0, 0, 5, 3};
  int32_t empty[4] = {2, 1, 2, 3}, negative[4] = {-1, 0, 2, 2};
  EXPECT_TRUE(RectFitsImage(inside, 4, 3));
  EXPECT_TRUE(RectFitsImage(edge, 4, 3));
  EXPECT_FALSE(RectFitsImage(past, 4, 3));
  EXPECT_FALSE(RectFitsImage(empty, 4, 3));
  EXPECT_FALSE(RectFitsImage(negative, 4, 3));
  const int32_t list[] = {2, 4, 3};
  // Zero and the codes in the list pass through unchanged. Others, such as -1 and 9, become 2,
  // which stands first in the list.
  EXPECT_EQ(MapResultCode(0, list, 3), 0);
  EXPECT_EQ(MapResultCode(4, list, 3), 4);
  EXPECT_EQ(MapResultCode(-1, list, 3), 2);
  EXPECT_EQ(MapResultCode(9, list, 3), 2);
}

TEST(ImageBlitRect, RefusesBadArguments) {
  Picture src(k565, 8, 6, 2, 0), dst(k565, 8, 6, 2, 0), up(k565, 8, -6, 2, 0);
  Picture odd(0x13000000, 8, 6, 1, 0);
  int32_t r[4] = {0, 0, 8, 6}, past[4] = {0, 0, 9, 6};
  EXPECT_EQ(ImageBlitRect(nullptr, nullptr, &dst.buffer, r, r, 0, 0), 2);
  EXPECT_EQ(ImageBlitRect(nullptr, &src.buffer, nullptr, r, r, 0, 0), 2);
  // Only quarter turns are accepted.
  EXPECT_EQ(ImageBlitRect(nullptr, &src.buffer, &dst.buffer, r, r, 45, 0), 2);
  EXPECT_EQ(ImageBlitRect(nullptr, &src.buffer, &dst.buffer, past, r, 0, 0), 2);
  EXPECT_EQ(ImageBlitRect(nullptr, &src.buffer, &dst.buffer, r, past, 0, 0), 2);
  // The rectangles are valid here; what is refused is the pairing of two pictures with opposite
  // row orders.
  EXPECT_EQ(ImageBlitRect(nullptr, &src.buffer, &up.buffer, r, r, 0, 0), 2);
  EXPECT_EQ(ImageBlitRect(nullptr, &odd.buffer, &dst.buffer, r, r, 0, 0), 3);
  // This changes src for good, so it has to stay the last case. Null rectangles are not refused
  // with 2; the zero width answers 3.
  src.buffer.width = 0;
  EXPECT_EQ(ImageBlitRect(nullptr, &src.buffer, &dst.buffer, nullptr, nullptr, 0, 0), 3);
}

// Source pixel (x, y) holds x + 16 y, so every copied pixel names where
// it came from.
TEST(ImageBlitRect, CopiesTurnsAndMirrorsARectangle) {
  Picture src(k565, 8, 8, 2, 0);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) src.Set16(x, y, static_cast<uint16_t>(x + 16 * y));
  struct Case {
    int32_t angle;
    uint32_t mirror;
  } cases[] = {{0, 0}, {90, 0}, {180, 0}, {270, 0}, {0, 1}, {0, 2}, {90, 1}, {270, 3}};
  // a 4x4 source block at (4, 2) into a 4x4 block whose right edge is the width
  int32_t sr[4] = {4, 2, 8, 6}, dr[4] = {2, 1, 6, 5};
  for (const Case& c : cases) {
    // The fill makes untouched pixels 0xAAAA, far above the largest source value, 7 + 16 * 7 =
    // 119.
    Picture dst(k565, 6, 7, 2, 0xAA);
    ASSERT_EQ(ImageBlitRect(nullptr, &src.buffer, &dst.buffer, sr, dr, c.angle, c.mirror), 0)
        << c.angle << " " << c.mirror;
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 6; ++x) {
        // No upper limit on x is needed, because the block's right edge is the picture's width of
        // 6.
        bool in = x >= 2 && y >= 1 && y < 5;
        if (!in) {
          ASSERT_EQ(dst.Px16(x, y), 0xAAAA) << x << "," << y;
          continue;
        }
        // destination position inside the block, back to the source
        int32_t u = x - 2, v = y - 1;
        // The mirror is undone before the turn, since the blit turns first and mirrors the result.
        // The order matters: at 90 degrees the block's top left pixel comes from source (4, 5),
        // value 84, but with mirror 1 it comes from (4, 2), value 36.
        if (c.mirror & 1) u = 3 - u;
        if (c.mirror & 2) v = 3 - v;
        int32_t su = u, sv = v;
        switch (c.angle) {
          case 90:  // a quarter turn clockwise
            su = v, sv = 3 - u;
            break;
          case 180: su = 3 - u, sv = 3 - v; break;
          case 270: su = 3 - v, sv = u; break;
        }
        ASSERT_EQ(dst.Px16(x, y), (4 + su) + 16 * (2 + sv))
            << "angle " << c.angle << " mirror " << c.mirror << " at " << x << "," << y;
      }
  }
}

}  // namespace
