// Image frame routines: sizes and planes, copies and conversions, fitting,
// thumbnail blits, blends, alpha compositing, and Exif thumbnails in JPEG
// files that exiftool writes in both byte orders.
#include "media/frameroutines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "codectest.h"
#include "testimages/writers.h"

namespace {

using codectest::Bytes;
using codectest::MemStream;

// Packed rows are padded to four bytes: three 16-bit pixels are 48 bits, which round up to 64, so
// two rows take 16 bytes. Codes from 0x50000000 up round both sides to 16 first: 17 × 17 becomes
// 32 × 32, or 1024 bytes of luma, and 0x50000811 adds two 16 × 16 chroma planes for 1536. An
// unknown code or a zero width gives 0.
TEST(ImageFrames, ByteSizesFollowTheCodeAndPadding) {
  struct Row {
    uint32_t code;
    int32_t w, h, bytes;
  } rows[] = {{0x15000454, 3, 2, 16},     {0x15001454, 3, 2, 16},     {0x16000777, 3, 2, 24},
              {0x17001777, 3, 2, 24},     {0x50000811, 17, 17, 1536}, {0x64001000, 17, 17, 1536},
              {0x50000800, 17, 17, 3072}, {0x50001801, 17, 17, 2048}, {0x50000810, 16, 16, 512},
              {0x12345678, 3, 2, 0},      {0x15000454, 0, 2, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.code << std::dec << " " << r.w << "x" << r.h);
    EXPECT_EQ(FrameByteSize(r.code, r.w, r.h), r.bytes);
  }
  EXPECT_EQ(FormatBitsPerPixel(0x15001454), 16);
  EXPECT_EQ(FormatBitsPerPixel(0x16001777), 24);
  // The alpha codes report 0 bits here, although FrameAllocPlanes gives 0x37000777 four bytes a
  // pixel, so a stride for them can't be derived from this function.
  EXPECT_EQ(FormatBitsPerPixel(0x37001777), 0);
  // Format, width, height and three strides make 24 bytes, which leaves no padding before the
  // pointers on 32-bit or 64-bit builds.
  EXPECT_EQ(sizeof(ImageFrame), 6 * 4 + 3 * sizeof(uint8_t*)) << "three plane pointers";
}

TEST(ImageFrames, PlanesAreLaidOutByCode) {
  ImageFrame f{};
  // Format and width are valid here, so the refusal can come from the height alone. Zero and
  // negative heights both fail, which means a bottom-up frame has to be allocated with a positive
  // height first.
  f.format = 0x15000454, f.width = 3, f.height = 0;
  EXPECT_EQ(FrameAllocPlanes(&f), kSysCompFail);
  f.height = -2;
  EXPECT_EQ(FrameAllocPlanes(&f), kSysCompFail);
  f = ImageFrame{0x12345678, 3, 2, {}, {}};
  EXPECT_EQ(FrameAllocPlanes(&f), kSysCompFail);

  f = ImageFrame{0x37000777, 5, 2, {}, {}};
  ASSERT_EQ(FrameAllocPlanes(&f), kSysOk);
  // Five pixels of four bytes make 20, already a multiple of four. A packed format uses plane 0
  // and leaves the others null.
  EXPECT_EQ(f.strides[0], 20);
  EXPECT_EQ(f.planes[1], nullptr);
  EXPECT_EQ(FrameFreePlanes(&f), kSysOk);
  // Freeing also clears the pointer, so a released frame doesn't keep a dangling plane.
  EXPECT_EQ(f.planes[0], nullptr);
  EXPECT_EQ(FrameFreePlanes(nullptr), kSysBadArg);

  f = ImageFrame{0x50000811, 17, 17, {}, {}};
  ASSERT_EQ(FrameAllocPlanes(&f), kSysOk);
  EXPECT_EQ(f.strides[0], 32);
  EXPECT_EQ(f.strides[1], 16);
  // The three planes share one block, each starting where the previous one ends. 17 rounds up to
  // 32 for luma and 16 for chroma, so plane 1 is 1024 bytes in and plane 2 another 256.
  EXPECT_EQ(f.planes[1] - f.planes[0], 32 * 32);
  EXPECT_EQ(f.planes[2] - f.planes[1], 16 * 16);
  FrameFreePlanes(&f);

  f = ImageFrame{0x70000002, 8, 8, {}, {}};
  ASSERT_EQ(FrameAllocPlanes(&f), kSysOk);
  // Plane 2 comes first in memory, right after the 16 × 16 luma, and plane 1 starts one byte
  // later. Code that walks the chroma block has to begin at plane 2.
  EXPECT_EQ(f.planes[2] - f.planes[0], 16 * 16);
  EXPECT_EQ(f.planes[1] - f.planes[2], 1) << "interleaved chroma";
  FrameFreePlanes(&f);

  // Three 24-bit pixels need 12 bytes, so a stride of 40 can't be mistaken for the computed one.
  // The zero strides ask for computed values.
  f = ImageFrame{0x16000777, 3, 2, {40, 0, 0}, {}};
  ASSERT_EQ(FrameAllocPlanes(&f), kSysOk);
  EXPECT_EQ(f.strides[0], 40) << "the caller's stride stays";
  FrameFreePlanes(&f);
}

// Found by the sanitizer: a stride the caller set was kept but the block
// was sized by the computed one, so its rows ran past the block.
TEST(ImageFrames, ACallersStrideGetsRoomForEveryRow) {
  struct Case {
    uint32_t format;
    int32_t w, h, strides[3];
  } cases[] = {{0x16000777, 3, 2, {40, 0, 0}},
               {0x15000454, 5, 7, {64, 0, 0}},
               {0x50000811, 17, 17, {48, 40, 40}},
               {0x70000002, 8, 8, {48, 48, 48}}};
  // The loop has no expectation on the pixels: a block that is too small shows up as an
  // out-of-bounds write in the memsets, which a sanitizer build reports.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    ImageFrame f{c.format, c.w, c.h, {c.strides[0], c.strides[1], c.strides[2]}, {}};
    ASSERT_EQ(FrameAllocPlanes(&f), kSysOk);
    // Planar formats hold rows rounded up to 16, so 17 becomes 32 and 8 becomes 16. Packed formats
    // hold exactly the height, such as 7 rows for the 5 × 7 case.
    const int32_t rows = c.format >= 0x50000000 ? (c.h + 15) / 16 * 16 : c.h;
    // Every row of every plane as its stride lays it out is writable.
    std::memset(f.planes[0], 1, static_cast<size_t>(f.strides[0]) * rows);
    if (c.format == 0x50000811) {
      // For a height of 17 this is 32 / 2 = 16 rows, already a multiple of 8, which is half of the
      // 32 luma rows.
      const int32_t chromaRows = (c.h + 15) / 2 / 8 * 8;
      std::memset(f.planes[1], 2, static_cast<size_t>(f.strides[1]) * chromaRows);
      std::memset(f.planes[2], 3, static_cast<size_t>(f.strides[2]) * chromaRows);
    } else if (c.format == 0x70000002) {
      // Plane 2 is the lower address of the interleaved pair, so one fill from there covers both
      // chroma channels: 48 bytes by 8 rows.
      std::memset(f.planes[2], 2, static_cast<size_t>(f.strides[0]) * (rows / 2));
    }
    FrameFreePlanes(&f);
  }
}

// The scale is in thousandths and is the smaller of the two side ratios, capped at 1000 so that
// small pictures are centred, not enlarged. For 160 × 60 the ratios are 500 and 1000; 500 gives 80
// × 30, and the spare 30 rows put the top at 10 + 15 = 25. The 8000 × 10 row would shrink to a
// tenth of a row but keeps one, at 10 + 59 / 2 = 39.
TEST(ImageFrames, FitRectScalesIntoTheBoxOrCentres) {
  const ImgIncRect box{5, 10, 84, 69};  // 80 × 60
  struct Row {
    int32_t w, h;
    ImgIncRect out;
    int32_t scale;
  } rows[] = {{640, 480, {5, 10, 84, 69}, 125},
              {10, 10, {40, 35, 49, 44}, 1000},
              {160, 60, {5, 25, 84, 54}, 500},
              {8000, 10, {5, 39, 84, 39}, 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h);
    // The rectangle goes in as the picture's size and comes out as its place in the box. Right and
    // bottom are inclusive, hence the minus one.
    ImgIncRect rect{0, 0, r.w - 1, r.h - 1};
    int32_t scale = 0;
    FitRect(&box, &rect, &scale);
    EXPECT_EQ(scale, r.scale);
    EXPECT_EQ(rect.left, r.out.left);
    EXPECT_EQ(rect.top, r.out.top);
    EXPECT_EQ(rect.right, r.out.right);
    EXPECT_EQ(rect.bottom, r.out.bottom);
  }
}

// Builds a frame over the caller's storage without owning it, so the vector must outlive the frame
// and keep its buffer. A sign of -1 leaves the bytes as they are and negates the height, which
// marks the same rows as stored bottom up.
ImageFrame Rgb24(int32_t w, int32_t h, std::vector<uint8_t>& storage, int32_t sign = 1) {
  // Rows are rounded up to four bytes: width 2 gives 48 bits and a stride of 8, width 4 gives 96
  // bits and a stride of 12.
  const int32_t stride = (w * 24 + 31) / 32 * 4;
  storage.assign(static_cast<size_t>(stride) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        storage[y * stride + 3 * x + c] = static_cast<uint8_t>(y * 50 + x * 10 + c);
  return ImageFrame{0x16000777, w, sign * h, {stride, 0, 0}, {storage.data(), nullptr, nullptr}};
}

TEST(ImageFrames, CopiesComeTopDownAndFlipOnRequest) {
  std::vector<uint8_t> storage;
  const ImageFrame down = Rgb24(2, 3, storage);
  // This refills the same vector with the same size and values, so its buffer stays put and the
  // first frame remains usable.
  const ImageFrame up = Rgb24(2, 3, storage, -1);
  ImageFrame* copy = nullptr;
  FrameCopyFrom(&down, &copy, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->height, 3);
  EXPECT_EQ(Bytes(copy->planes[0], copy->planes[0] + 24), storage);
  FrameCopyFrom(&up, &copy, 0);
  ASSERT_NE(copy, nullptr);
  // Byte 16 is the start of row 2 at a stride of 8. The negative height makes that row the top of
  // the picture, and the copy stores it first with a positive height.
  EXPECT_EQ(copy->planes[0][0], storage[16]) << "the stored first row is the last";
  // With the flag set, the source's first row lands in the copy's last row, at byte 2 × 8 = 16.
  FrameCopyFrom(&down, &copy, 1);
  EXPECT_EQ(copy->planes[0][16], storage[0]);
  // A top-down source with a wider stride than the copy's keeps its row
  // order (it came out upside down).
  std::vector<uint8_t> padded(3 * 20, 0);
  // Each 8-byte row, its two zero padding bytes included, moves to a 20-byte pitch. The whole
  // 24-byte copy can therefore be compared with the original storage below.
  for (int32_t y = 0; y < 3; ++y) std::memcpy(&padded[y * 20], &storage[y * 8], 8);
  const ImageFrame wide{0x16000777, 2, 3, {20, 0, 0}, {padded.data(), nullptr, nullptr}};
  FrameCopyFrom(&wide, &copy, 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->strides[0], 8);
  EXPECT_EQ(Bytes(copy->planes[0], copy->planes[0] + 24), storage);
  FrameCopyFrom(&wide, &copy, 1);
  EXPECT_EQ(copy->planes[0][16], storage[0]);
  FrameDestroy(copy);
}

TEST(ImageFrames, ConversionsTurnAndScaleThroughTheBlit) {
  std::vector<uint8_t> storage;
  const ImageFrame src = Rgb24(2, 3, storage);
  // A quarter turn: the destination is 3 wide and 2 high; its top row is the
  // source's left column read bottom up.
  ImageFrame dst{0x16000777, 3, 2, {}, {}};
  ASSERT_EQ(FrameAllocPlanes(&dst), kSysOk);
  ASSERT_EQ(FrameConvert(&dst, &src, 3), kSysOk);
  const int32_t s = src.strides[0];
  // Row 2, row 1 and row 0 of the left column hold blue values 100, 50 and 0, which become the top
  // row's three pixels from left to right.
  EXPECT_EQ(dst.planes[0][0], storage[2 * s]);
  EXPECT_EQ(dst.planes[0][3], storage[1 * s]);
  EXPECT_EQ(dst.planes[0][6], storage[0]);
  FrameFreePlanes(&dst);
  // To RGB565, stored bottom up.
  ImageFrame rgb565{0x15000454, 2, -3, {}, {}};
  // FrameAllocPlanes refuses a negative height, so the planes are allocated with 3 and the sign is
  // set afterwards to make the conversion write bottom up.
  rgb565.height = 3;
  ASSERT_EQ(FrameAllocPlanes(&rgb565), kSysOk);
  rgb565.height = -3;
  ASSERT_EQ(FrameConvert(&rgb565, &src, 0), kSysOk);
  const uint32_t last = ce::get_le16(rgb565.planes[0]);
  const uint8_t* p = &storage[2 * s];  // blue, green, red of the source's last row
  // The source's last row starts with 100, 101, 102, so the fields are red 102 >> 3 = 12, green
  // 101 >> 2 = 25 and blue 100 >> 3 = 12, giving 0x632C.
  EXPECT_EQ(last, static_cast<uint32_t>((p[2] >> 3) << 11 | (p[1] >> 2) << 5 | p[0] >> 3));
  FrameFreePlanes(&rgb565);
  EXPECT_EQ(FrameConvert(&dst, nullptr, 0), kSysBadArg);
}

TEST(ImageFrames, ThumbnailsAreFittedIntoTheirCellAndClipped) {
  std::vector<uint8_t> storage;
  const ImageFrame thumb = Rgb24(4, 2, storage);
  // A 6 × 6 RGB565 target; the cell (2, 2)-(9, 9) centres the 4 × 2
  // thumbnail at (4, 5)-(7, 6), half of it past the target's right edge.
  std::vector<uint8_t> target(6 * 2 * 6 + 8, 0xAA);
  const ImgIncRect cell{2, 2, 9, 9};
  // The cell is 8 × 8 with inclusive edges, so the left is 2 + (8 - 4) / 2 = 4 and the top is 2 +
  // (8 - 2) / 2 = 5. The thumbnail's second row falls on row 6, below the target, so just columns
  // 4 and 5 of row 5 are written.
  ASSERT_EQ(ThumbBlitFitted(target.data(), 6, 6, &thumb, &cell, 0x15000454, 0), kSysOk);
  EXPECT_EQ(target[(5 * 6 + 3) * 2], 0xAA) << "left of the fitted rectangle";
  EXPECT_NE(target[(5 * 6 + 4) * 2], 0xAA);
  EXPECT_EQ(target[(4 * 6 + 4) * 2], 0xAA) << "above it";
  // Byte 72 is where row 6 would begin. The eight extra bytes after the target are there to catch
  // a missing bottom clip.
  EXPECT_EQ(target[6 * 2 * 6], 0xAA) << "nothing past the target";
  // A quarter turn makes it 2 × 4; a 2 × 2 cell shrinks that to 1 × 2.
  const ImgIncRect small{0, 0, 1, 1};
  int32_t w = 0, h = 0;
  // The buffer is sized to the fitted picture, not to the cell, and its size comes back through w
  // and h. The caller owns it and releases it with std::free.
  uint8_t* buffer = ThumbScaleToBuffer(&w, &h, &thumb, &small, 0x16000777, 3);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 2);
  std::free(buffer);
}

// A mask of 0 lets the pattern through and 255 keeps the target. The blend is t + (g - t) × (255 -
// m) / 256, truncated toward zero: 200 toward 0 moves by 51000 / 256 = 199 and leaves 1, so even a
// clear mask doesn't quite reach the pattern. A factor of 128 halves the 199 to 99, which gives
// 101.
TEST(ImageFrames, PatternBlendsAndFadedCopiesFollowTheirRules) {
  struct Row {
    int32_t t, g, m, factor, expected;
  } rows[] = {{200, 0, 0, -1, 1},
              {10, 250, 0, -1, 249},
              {100, 0, 255, -1, 100},
              {200, 0, 0, 128, 101},
              {200, 0, 128, 256, 200 - 100}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.t << " " << r.g << " " << r.m << " " << r.factor);
    uint8_t target[4] = {static_cast<uint8_t>(r.t), static_cast<uint8_t>(r.t),
                         static_cast<uint8_t>(r.t), 0};
    const uint8_t pattern[4] = {static_cast<uint8_t>(r.g), static_cast<uint8_t>(r.g),
                                static_cast<uint8_t>(r.g), 0};
    const uint8_t mask[4] = {static_cast<uint8_t>(r.m), static_cast<uint8_t>(r.m),
                             static_cast<uint8_t>(r.m), 0};
    // A negative factor in the table selects the plain blend; the others go through the faded one,
    // with 256 limited to 255.
    if (r.factor < 0)
      PatternBlend24(target, 1, 1, pattern, mask, 1, 1, 0, 0);
    else
      PatternBlendFaded(target, 1, 1, pattern, mask, 1, 1, 0, 0, std::min(r.factor, 255),
                        0x16000777);
    // For the factor of 256 the expected value is computed in the same order of truncating
    // divisions: 200 × 127 / 256 = 99, then 99 × 255 / 256 = 98, so 200 becomes 102. Merging the
    // divisions could change the result by one.
    const int32_t want =
        r.factor == 256 ? r.t + (r.g - r.t) * (255 - r.m) / 256 * 255 / 256 : r.expected;
    EXPECT_EQ(target[0], want);
  }
  // Off the target nothing is written.
  uint8_t target[4] = {7, 7, 7, 0};
  const uint8_t grey[4] = {0, 0, 0, 0};
  // At x = -1 the one-pixel pattern lies wholly left of the target. A black pattern under a clear
  // mask would turn 7 into 1, so a stray write would be seen.
  PatternBlend24(target, 1, 1, grey, grey, 1, 1, -1, 0);
  EXPECT_EQ(target[0], 7);
  // Faded copy on 16-bit fields: red 31 over 0 at half opacity is 15.
  uint8_t dst[4] = {0, 0, 0, 0};
  const uint8_t src[4] = {0x00, 0xF8, 0x00, 0xF8};
  // The copy starts at destination column 1, so pixel 0 stays untouched and the source's second
  // pixel is clipped. Red becomes 31 × 128 / 256 = 15.
  FadedCopy(dst, 2, 1, src, 2, 1, 1, 0, 0, 0, -1, -1, 128, 0x15000454);
  EXPECT_EQ(ce::get_le16(dst), 0);
  EXPECT_EQ(ce::get_le16(dst + 2), 15 << 11);
}

TEST(ImageFrames, AlphaCompositingHonoursTheAlphaSense) {
  // Two 0x37001777 pixels: colour bytes blue, green, red, then alpha.
  uint8_t px[8] = {0x10, 0x20, 0xF0, 0, 0x10, 0x20, 0xF0, 0};
  ImageFrame src{0x37001777, 2, 1, {8, 0, 0}, {px, nullptr, nullptr}};
  uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ImageFrame dst{0x15001454, 2, 1, {4, 0, 0}, {out, nullptr, nullptr}};
  // All alpha bytes 0: the first-pixel rule shows the picture opaque.
  const int32_t sense = AlphaSenseFor(&src, 0);
  EXPECT_EQ(sense, 0);
  ASSERT_EQ(AlphaComposite(&src, &dst, nullptr, sense), kSysOk);
  // 0x15001454 holds red in its low field.
  const uint32_t word = ce::get_le16(out);
  // Blue 0x10 gives 2 in the top field, green 0x20 gives 8 and red 0xF0 gives 30 in the low field,
  // which is 0x111E.
  EXPECT_EQ(word, static_cast<uint32_t>((0x10 >> 3) << 11 | (0x20 >> 2) << 5 | 0xF0 >> 3));
  // Opacity 128 over white in 24-bit red first: d + ((s - d) × 128 >> 8).
  px[3] = 128;
  uint8_t rgb[6] = {255, 255, 255, 255, 255, 255};
  ImageFrame dst24{0x16001777, 2, 1, {8, 0, 0}, {rgb, nullptr, nullptr}};
  ASSERT_EQ(AlphaComposite(&src, &dst24, nullptr, 255), kSysOk);
  // The shift rounds down where a division would round toward zero: red is -15 × 128 >> 8 = -8,
  // giving 247, and blue is -239 × 128 >> 8 = -120, giving 135.
  EXPECT_EQ(rgb[0], 255 + (((0xF0 - 255) * 128) >> 8));
  EXPECT_EQ(rgb[2], 255 + (((0x10 - 255) * 128) >> 8));
  EXPECT_EQ(rgb[3], 255) << "alpha 0 leaves the destination";
  ImageFrame other{0x17001777, 2, 1, {8, 0, 0}, {rgb, nullptr, nullptr}};
  // A 32-bit destination is refused by this routine; ScaleTo32 is the one that writes such frames.
  EXPECT_EQ(AlphaComposite(&src, &other, nullptr, 255), kSysCompFail);
  // With a second argument of 1 the sense is 255, although the second pixel's alpha is still 0.
  EXPECT_EQ(AlphaSenseFor(&src, 1), 255);
}

// Found through a transparent PNG in the image view: its red showed blue.
// Both alpha codes carry their colour blue first; only a red-first
// destination exchanges red and blue.
TEST(ImageFrames, AlphaPicturesKeepTheirColoursOnEveryDestination) {
  // Both arrays are one opaque pure red pixel. The first has alpha in its last byte, for
  // 0x37001777, and the second has it in its first byte, for 0x37000777.
  const uint8_t bgra[4] = {0x00, 0x00, 0xFF, 0xFF}, abgr[4] = {0xFF, 0x00, 0x00, 0xFF};
  const struct {
    uint32_t source, destination;
    uint32_t expected;  // the destination's pixel, little-endian
  } cases[] = {{0x37001777, 0x15000454, 0xF800},   {0x37001777, 0x15001454, 0x001F},
               {0x37000777, 0x15000454, 0xF800},   {0x37001777, 0x16000777, 0xFF0000},
               {0x37001777, 0x16001777, 0x0000FF}, {0x37000777, 0x16001777, 0x0000FF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.source << " onto " << c.destination);
    uint8_t px[4];
    std::memcpy(px, c.source == 0x37001777 ? bgra : abgr, 4);
    ImageFrame src{c.source, 1, 1, {4, 0, 0}, {px, nullptr, nullptr}};
    uint8_t out[4] = {};  // the fourth byte stays 0 for 24-bit
    ImageFrame dst{c.destination, 1, 1, {4, 0, 0}, {out, nullptr, nullptr}};
    ASSERT_EQ(AlphaComposite(&src, &dst, nullptr, 255), kSysOk);
    // The 0x15 codes write two bytes and the 24-bit ones three. Reading four for the latter works
    // because the last byte was zeroed, so red is 0xFF0000 when stored last and 0x0000FF when
    // stored first.
    const uint32_t got = (c.destination >> 24) == 0x15 ? ce::get_le16(out) : ce::get_le32(out);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ImageFrames, ScaleTo32CarriesTheAlphaByteInsideTheClip) {
  // A 32-bit plane starts on its pixels' alignment (the blitter refuses others).
  alignas(4) uint8_t px[4] = {1, 2, 3, 200};
  ImageFrame src{0x37001777, 1, 1, {4, 0, 0}, {px, nullptr, nullptr}};
  std::vector<uint8_t> big(4 * 4 * 4, 0);
  ImageFrame dst{0x17001777, 4, 4, {16, 0, 0}, {big.data(), nullptr, nullptr}};
  // These rectangles exclude their right and bottom edges, unlike ImgIncRect: 0 to 1 is a single
  // pixel, and the clip lets columns 0 and 1 through.
  const ImgRect s{0, 0, 1, 1}, d{0, 0, 4, 4}, clip{0, 0, 2, 4};
  ASSERT_EQ(ScaleTo32(&src, &s, &dst, &d, &clip, 0), kSysOk);
  EXPECT_EQ(Bytes(big.begin(), big.begin() + 4), (Bytes{1, 2, 3, 200}));
  // Row 3, column 1 is the clip's last pixel, and offset 3 within it is the alpha byte. The next
  // check reads the same byte in column 2.
  EXPECT_EQ(big[3 * 16 + 4 + 3], 200);
  EXPECT_EQ(big[3 * 16 + 8 + 3], 0) << "outside the clip";
}

// ---- Exif thumbnails ---------------------------------------------------------------

class ExifThumbnail : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique suffix into this buffer, so it has to be a modifiable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/exifthumbXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static void Write(const std::string& path, const Bytes& b) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before exiftool opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // A photo with an Exif thumbnail in the byte order given, by exiftool.
  Bytes PhotoWithThumbnail(const char* order, const Bytes& thumb) {
    std::vector<uint8_t> grey(32 * 24, 128);
    const std::string photo = dir_ + "/photo" + order + ".jpg", small = dir_ + "/thumb.jpg";
    Write(photo, imgw::Jpeg(32, 24, 1, grey));
    Write(small, thumb);
    // The quotes keep the shell from taking the < as a redirection; exiftool itself reads the
    // thumbnail's bytes from the named file.
    const std::string cmd = "exiftool -q -overwrite_original -ExifByteOrder=" + std::string(order) +
                            " '-ThumbnailImage<=" + small + "' '" + photo + "' >/dev/null 2>&1";
    // A failed run gives an empty result, which the callers assert against before they parse
    // anything.
    if (std::system(cmd.c_str()) != 0) return {};
    return Read(photo);
  }
  std::string dir_;
};

bool HasExiftool() { return std::system("exiftool -ver >/dev/null 2>&1") == 0; }

TEST_F(ExifThumbnail, BothByteOrdersGiveTheSameThumbnail) {
  if (!HasExiftool()) GTEST_SKIP() << "needs exiftool";
  std::vector<uint8_t> blue(8 * 8 * 3);
  for (size_t i = 0; i < blue.size(); ++i) blue[i] = i % 3 == 2 ? 255 : 0;
  const Bytes thumb = imgw::Jpeg(8, 8, 3, blue);
  std::vector<Bytes> found;
  std::vector<int64_t> offsets;
  for (const char* order : {"MM", "II"}) {
    SCOPED_TRACE(order);
    const Bytes photo = PhotoWithThumbnail(order, thumb);
    ASSERT_FALSE(photo.empty());
    MemStream s(photo);
    uint8_t* start = nullptr;
    int32_t length = 0;
    ASSERT_EQ(ExifThumbnailLocate(s.get(), &start, &length), kSysOk);
    // The bytes are copied out because start is released at the end of each pass, while the
    // comparisons run after the loop.
    found.emplace_back(start, start + length);
    // The copied bytes are the file's: the four before the thumbnail too.
    const auto at =
        std::search(photo.begin(), photo.end(), found.back().begin(), found.back().end());
    ASSERT_NE(at, photo.end());
    // Reading before start is valid because it points into a larger block holding the preceding
    // file bytes. It therefore goes back through ExifThumbnailFree.
    EXPECT_TRUE(std::equal(start - 4, start, at - 4));
    offsets.push_back(at - photo.begin());
    ExifThumbnailFree(start);
  }
  EXPECT_EQ(found[0], thumb);
  EXPECT_EQ(found[1], thumb);
  // Byte order changes how numbers are stored, not how long the entries are, so the thumbnail sits
  // at the same offset in both files.
  EXPECT_EQ(offsets[0], offsets[1]);
}

TEST_F(ExifThumbnail, ALengthPastTheSegmentsIsCutAndABadOffsetRefused) {
  if (!HasExiftool()) GTEST_SKIP() << "needs exiftool";
  const Bytes thumb = imgw::Jpeg(8, 8, 1, std::vector<uint8_t>(64, 9));
  // The big-endian order is required: the tag pattern searched for below is spelled high byte
  // first.
  const Bytes photo = PhotoWithThumbnail("MM", thumb);
  ASSERT_FALSE(photo.empty());
  // IFD1's length entry: tag 0x0202, type LONG, count 1, then the value.
  const Bytes lengthTag = {0x02, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01};
  const auto at = std::search(photo.begin(), photo.end(), lengthTag.begin(), lengthTag.end());
  ASSERT_NE(at, photo.end());
  // Tag, type and count take 2 + 2 + 4 = 8 bytes, so this is the value's most significant byte.
  // Setting it to 0x7F makes the length over two billion while it stays positive as an int32_t.
  const size_t value = static_cast<size_t>(at - photo.begin()) + 8;
  Bytes longer = photo;
  longer[value] = 0x7F;
  MemStream s(longer);
  uint8_t* start = nullptr;
  int32_t length = 0;
  ASSERT_EQ(ExifThumbnailLocate(s.get(), &start, &length), kSysOk);
  // The length is cut to what the collected segments hold, so it may cover some bytes after the
  // thumbnail but stays below the file's size.
  EXPECT_GE(length, static_cast<int32_t>(thumb.size()));
  EXPECT_LT(length, static_cast<int32_t>(photo.size()));
  ExifThumbnailFree(start);
  // The offset entry sits just before the length entry.
  Bytes far = photo;
  // An IFD entry is 12 bytes, so stepping back 12 from one value reaches the same byte of the
  // previous entry's value.
  far[value - 12] = 0x7F;
  MemStream f(far);
  EXPECT_EQ(ExifThumbnailLocate(f.get(), &start, &length), kSysCompFail);
  // start still held the released pointer from the first call, so this shows that a failure clears
  // it and the caller has nothing to free.
  EXPECT_EQ(start, nullptr);
}

TEST_F(ExifThumbnail, FilesWithoutAThumbnailOrDamagedAreRefused) {
  const Bytes plain = imgw::Jpeg(16, 16, 1, std::vector<uint8_t>(256, 77));
  // A start marker followed by a table segment of length 4 and an end marker: there is no APP
  // segment ahead of the tables to search.
  Bytes tablesFirst = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0, 0, 0xFF, 0xD9};
  struct Row {
    const char* legend;
    Bytes file;
    int32_t status;
  } rows[] = {
      {"JFIF only", plain, kSysCompFail},
      {"tables right after the start", tablesFirst, kSysCompFail},
      {"zero bytes", {}, kImgReadFailed},
      {"not a JPEG", {'B', 'M', 0, 0}, kSysCompFail},
      {"cut inside a segment", Bytes(plain.begin(), plain.begin() + 12), kImgReadFailed},
  };
  // The statuses separate two kinds of failure: kImgReadFailed when the stream runs out, and
  // kSysCompFail when the bytes were read but hold no usable thumbnail. The cut at 12 bytes falls
  // inside the APP0 segment, which spans bytes 2 to 19.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    MemStream s(r.file);
    uint8_t* start = nullptr;
    int32_t length = 0;
    EXPECT_EQ(ExifThumbnailLocate(s.get(), &start, &length), r.status);
    EXPECT_EQ(start, nullptr);
  }
  MemStream s(plain);
  int32_t count = 0;
  uint8_t* buffer = nullptr;
  // A null buffer asks for the size alone. The next call on the same stream returns the segments
  // from the start again, in a buffer the caller releases with SysLocalFree.
  ASSERT_EQ(JpegCollectAppSegments(s.get(), nullptr, &count), kSysOk);
  // The two marker bytes are not part of the segment's own length of 0x0010, so 2 + 16 = 18.
  EXPECT_EQ(count, 18) << "the JFIF APP0 segment";
  ASSERT_EQ(JpegCollectAppSegments(s.get(), &buffer, &count), kSysOk);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{0xFF, 0xE0, 0x00, 0x10}));
  SysLocalFree(nullptr, buffer);
  ExifThumbnailFree(nullptr);
  uint8_t stray = 0;
  // A stack address would break a plain free, so the function has to recognise the pointers it
  // gave out before releasing one.
  ExifThumbnailFree(&stray);  // not handed out: ignored
}

}  // namespace
