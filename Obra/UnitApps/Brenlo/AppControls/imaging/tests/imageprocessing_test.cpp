// Image buffers by format, the blend with opacity and mask, the checks of
// the rotating scale, and the WBMP decoder's sizes and rows.
#include "imaging/imageprocessing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "imaging/navimageengine.h"
#include "testimages/writers.h"

namespace {

// Checks the image buffer functions, the blend, the rotating scale and the WBMP decoder against
// tables of inputs and expected results. This struct carries most of the pixel tests: it allocates
// on construction and frees on destruction, so a buffer must stay in scope for as long as its
// planes are used, and its status is to be looked at before its pixels. Blend and rotation tests
// fill one buffer, run the operation into another and compare pixels. The decoder tests build a
// WBMP file in memory, open a decoder on its stream, set an output size if they need one, and then
// read rows.
struct Buffer {
  explicit Buffer(uint32_t format, int32_t w, int32_t h) {
    b.format = format, b.width = w, b.height = h;
    status = ImageBufferAlloc(&b);
  }
  ~Buffer() { ImageBufferFree(&b); }
  // The address is counted in bytes: the row's pitch times y, then 2 bytes a pixel, which holds
  // for 16-bit formats only. Going through memcpy avoids reading a uint16_t through a byte
  // pointer.
  uint16_t Px16(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, b.planes[0] + y * b.strides[0] + 2 * x, 2);
    return v;
  }
  void Set16(int x, int y, uint16_t v) {
    std::memcpy(b.planes[0] + y * b.strides[0] + 2 * x, &v, 2);
  }
  ImageBuffer b{};
  int32_t status;
};

// Packed rows are rounded up to 4 bytes: 5 pixels of 3 bytes are 15, so the pitch is 16 and 3 rows
// take 48. The planar rows round both dimensions up to 16 first: 33 x 17 becomes 48 x 32, so plane
// 0 takes 1536 bytes, and two 24 x 16 planes follow at offsets 1536 and 1920, which makes 2304 in
// all.
TEST(ImageBufferAlloc, PitchesPlanesAndSizesFollowTheFormat) {
  const struct Case {
    uint32_t format;
    int32_t w, h;
    int32_t pitch0, pitch1, pitch2;
    int64_t bytes;
    int64_t plane1At, plane2At;  // offsets from plane 0, -1 when absent
  } cases[] = {
      {0x15000454, 70, 46, 140, 0, 0, 6440, -1, -1},
      {0x15001454, 3, 2, 8, 0, 0, 16, -1, -1},
      {0x16000777, 5, 3, 16, 0, 0, 48, -1, -1},
      {0x16001555, 1, 1, 4, 0, 0, 4, -1, -1},
      {0x17000777, 3, 2, 12, 0, 0, 24, -1, -1},
      {0x37001777, 1, 1, 4, 0, 0, 4, -1, -1},
      {0x44000000, 5, 2, 8, 0, 0, 16, -1, -1},
      {0x50000811, 1, 1, 16, 8, 8, 384, 256, 320},
      {0x50001811, 33, 17, 48, 24, 24, 48 * 32 * 3 / 2, 48 * 32, 48 * 32 + 24 * 16},
      {0x50000800, 20, 20, 32, 32, 32, 3 * 32 * 32, 32 * 32, 2 * 32 * 32},
      {0x50000801, 20, 20, 32, 32, 32, 2 * 32 * 32, 32 * 32, 32 * 32 + 32 * 16},
      {0x50000810, 20, 20, 32, 16, 16, 2 * 32 * 32, 32 * 32, 32 * 32 + 16 * 32},
      {0x64000000, 8, 8, 16, 8, 8, 384, 256, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.format << std::dec << " " << c.w << "x" << c.h);
    Buffer buf(c.format, c.w, c.h);
    // An assertion rather than an expectation, because the lines below subtract and read through
    // plane pointers that a failed allocation would not have set.
    ASSERT_EQ(buf.status, 0);
    EXPECT_EQ(buf.b.strides[0], c.pitch0);
    EXPECT_EQ(buf.b.strides[1], c.pitch1);
    EXPECT_EQ(buf.b.strides[2], c.pitch2);
    EXPECT_EQ(ImageBufferBytes(&buf.b), c.bytes);
    // For a format with one plane both sides become -1, so no difference is taken with a pointer
    // that belongs to no plane.
    EXPECT_EQ(c.plane1At < 0 ? -1 : buf.b.planes[1] - buf.b.planes[0], c.plane1At);
    EXPECT_EQ(c.plane2At < 0 ? -1 : buf.b.planes[2] - buf.b.planes[0], c.plane2At);
    // Every byte the table gives is there and zeroed (ASan checks the end).
    EXPECT_EQ(buf.b.planes[0][c.bytes - 1], 0);
  }
}

TEST(ImageBufferAlloc, RefusesEmptySizesAndUnlistedFormats) {
  const struct {
    uint32_t format;
    int32_t w, h;
  } refused[] = {
      {0x15000454, 0, 5}, {0x15000454, 5, -1}, {0x18000777, 4, 4}, {0x70000002, 4, 4}, {0, 4, 4}};
  for (const auto& r : refused) {
    ImageBuffer b{};
    b.format = r.format, b.width = r.w, b.height = r.h;
    EXPECT_EQ(ImageBufferAlloc(&b), kImgUnsupported) << std::hex << r.format;
    // A refused allocation leaves the plane pointer null, so the loop has nothing to free.
    EXPECT_EQ(b.planes[0], nullptr);
  }
  EXPECT_EQ(ImageBufferFree(nullptr), kImgBadArgument);
}

TEST(ImageBufferAlloc, ACallersWiderPitchGetsTheRowsItNeeds) {
  ImageBuffer b{};
  b.format = kFormatRgb565, b.width = 4, b.height = 3;
  // The pitch has to be set before the allocation, since a non-zero value there is an input. Four
  // pixels of 2 bytes would need only 8.
  b.strides[0] = 64;  // the table gives 8
  ASSERT_EQ(ImageBufferAlloc(&b), 0);
  EXPECT_EQ(b.strides[0], 64);
  std::memset(b.planes[0], 0x5A, 64 * 3);  // every row at the caller's pitch
  ASSERT_EQ(ImageBufferFill(0x11, &b), 0);
  // Byte 191 is the end of the third row's padding, far past its 8 bytes of pixels, so the fill
  // covers whole pitches and not just the visible width.
  EXPECT_EQ(b.planes[0][64 * 3 - 1], 0x11);
  ImageBufferFree(&b);
  // Freeing also resets the descriptor, so a stale plane pointer or format cannot be taken for a
  // live buffer.
  EXPECT_EQ(b.planes[0], nullptr);
  EXPECT_EQ(b.format, 0u);
}

// The subsampling columns agree with the plane sizes of the allocation table: 0x50000801 halves
// the rows of the second and third planes, 0x50000810 halves their width. 0x64000000 is the odd
// one: it answers one plane and no subsampling here, while the allocation lays out three planes
// for it, so the plane count is no guide to its layout.
TEST(ImageFormatInfo, BitsPlanesAndSubsamplingByCode) {
  const struct {
    uint32_t format;
    int32_t status, bits, planes, h, v;
  } cases[] = {
      {0x14000000, 0, 8, 1, 1, 1},         {0x15000454, 0, 16, 1, 1, 1},
      {0x16000777, 0, 24, 1, 1, 1},        {0x17000777, 0, 32, 1, 1, 1},
      {0x13000000, 3, 0, 0, 0, 0},         {0x18000000, 3, 0, 0, 0, 0},
      {0x50000800, 0, 8, 3, 1, 1},         {0x50003A00, 0, 8, 3, 1, 1},
      {0x50000801, 0, 8, 3, 1, 2},         {0x50001A10, 0, 8, 3, 2, 1},
      {0x50000811, 0, 8, 3, 2, 2},         {0x50000710, 0, 16, 1, 1, 1},
      {0x50000810 + 0x100, 3, 0, 0, 0, 0}, {0x50000600, 0, 24, 1, 1, 1},
      {0x50000100, 3, 0, 0, 0, 0},         {0x64000000, 0, 8, 1, 1, 1},
      {0x70000002, 3, 0, 0, 0, 0},         {0x20000000, 3, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    // Zeroed for each case, because the refused formats are expected to read as zeros afterwards.
    ImageFormatDetails d{};
    ASSERT_EQ(ImageFormatInfo(c.format, &d), c.status);
    EXPECT_EQ(d.bits, c.bits);
    EXPECT_EQ(d.planes, c.planes);
    EXPECT_EQ(d.hSubsampling, c.h);
    EXPECT_EQ(d.vSubsampling, c.v);
  }
  EXPECT_EQ(ImageFormatInfo(kFormatRgb565, nullptr), kImgBadArgument);
}

TEST(ImageBufferFill, FillsEveryPlaneByItsRows) {
  Buffer y(0x50000801, 16, 16);
  ASSERT_EQ(ImageBufferFill(0x80, &y.b), 0);
  EXPECT_EQ(y.b.planes[0][16 * 16 - 1], 0x80);
  // In this format the third plane has 8 rows of 16 bytes, so index 127 is its last byte. A fill
  // that used the first plane's 16 rows for it would run past the buffer.
  EXPECT_EQ(y.b.planes[2][16 * 8 - 1], 0x80);
  EXPECT_EQ(ImageBufferFill(1, nullptr), kImgBadArgument);
  ImageBuffer odd{};
  // No plane is allocated here, so the refusal has to come from the format alone, before a pointer
  // is used.
  odd.format = 0x18000000;
  EXPECT_EQ(ImageBufferFill(1, &odd), kImgUnsupported);
}

// ---- blend --------------------------------------------------------------------

TEST(ImageBlend, OpacityAndMaskMoveEachChannelByTheFactor) {
  const struct Case {
    const char* legend;
    int32_t opacity;
    int mask;  // -1 none
    uint8_t dst, src, want;
  } cases[] = {
      {"opacity 0 keeps the destination", 0, -1, 10, 200, 10},
      {"a mask byte of 255 keeps it", 100, 255, 10, 200, 10},
      {"opacity 100 moves 2073600/2097152 of the way", 100, -1, 0, 255, 252},
      {"the shift is arithmetic going down", 100, -1, 255, 0, 2},  // -252.1 floors to -253
      {"mask 0 is the full opacity", 100, 0, 0, 255, 251},         // 100*81*255 = 2065500
      {"half opacity", 50, -1, 0, 200, 98},                        // (200*1036800)>>21
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // The mask buffer exists in every case, but it is handed over only when the case names a mask
    // byte; otherwise null goes in and the factor without a mask applies.
    Buffer d(kFormatRgb24, 4, 2), s(kFormatRgb24, 4, 2), m(kFormatMask8, 4, 2);
    std::memset(d.b.planes[0], c.dst, d.b.strides[0] * 2);
    std::memset(s.b.planes[0], c.src, s.b.strides[0] * 2);
    std::memset(m.b.planes[0], c.mask < 0 ? 0 : c.mask, m.b.strides[0] * 2);
    const int32_t at[2] = {0, 0};
    ASSERT_EQ(ImageBlend(nullptr, &d.b, &s.b, at, c.mask < 0 ? nullptr : &m.b, at, c.opacity), 0);
    // Twelve bytes are the first row: 4 pixels of 3 channels, without padding.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d.b.planes[0][i], c.want) << i;
    EXPECT_EQ(s.b.planes[0][0], c.src);  // the source is left alone
  }
}

TEST(ImageBlend, Rgb565ChannelsAndTheCoveredAreaOnly) {
  Buffer d(kFormatRgb565, 4, 4), s(kFormatRgb565, 2, 2), m(kFormatMask8, 3, 3);
  // The sign is turned only after the allocation, which refuses heights below 1. A negative height
  // marks the rows as stored bottom-up.
  m.b.height = -3;
  std::memset(d.b.planes[0], 0, d.b.strides[0] * 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) s.Set16(x, y, 0xFFFF);
  // The mask is stored bottom-up: its last stored row is its top row.
  std::memset(m.b.planes[0], 255, m.b.strides[0] * 3);
  m.b.planes[0][2 * m.b.strides[0] + 2] = 0;  // top row, x 2
  // Both positions are in destination coordinates. The source covers x 2-3 and y 1-2, and the
  // mask's top left corner lies at (0, 1). Destination (2, 1) therefore falls on mask pixel (2,
  // 0), the one open byte. (3, 1) is past the mask's 3 columns, and (2, 2) falls on a 255, so
  // neither changes.
  const int32_t at[2] = {2, 1}, maskAt[2] = {0, 1};
  ASSERT_EQ(ImageBlend(nullptr, &d.b, &s.b, at, &m.b, maskAt, 100), 0);
  // Only (2, 1) is under the source and an open mask byte: red and blue
  // 0xF8 become 244 (0xF0 once packed), green 0xFC becomes 248 (0x7C0).
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Red and blue pack to 30, green 248 >> 2 is 62, so the pixel is 30 << 11 | 62 << 5 | 30 =
      // 0xF7DE.
      const uint16_t want = x == 2 && y == 1 ? 0xF7DE : 0;
      EXPECT_EQ(d.Px16(x, y), want) << x << "," << y;
    }
}

// Null pointers, a negative position and a mask without its position are bad arguments. Formats
// the blend does not take are unsupported, and so are a source and a destination of different
// formats, since no conversion is made.
TEST(ImageBlend, RefusesWhatItCannotBlend) {
  Buffer d(kFormatRgb565, 4, 4), s(kFormatRgb565, 2, 2), s24(kFormatRgb24, 2, 2),
      grey(0x44000000, 2, 2), m(kFormatMask8, 2, 2);
  const int32_t at[2] = {0, 0}, negative[2] = {-1, 0};
  EXPECT_EQ(ImageBlend(nullptr, nullptr, &s.b, at, nullptr, nullptr, 50), kImgBadArgument);
  EXPECT_EQ(ImageBlend(nullptr, &d.b, &s.b, nullptr, nullptr, nullptr, 50), kImgBadArgument);
  EXPECT_EQ(ImageBlend(nullptr, &d.b, &s.b, negative, nullptr, nullptr, 50), kImgBadArgument);
  EXPECT_EQ(ImageBlend(nullptr, &d.b, &s.b, at, &m.b, nullptr, 50), kImgBadArgument);
  EXPECT_EQ(ImageBlend(nullptr, &d.b, &s.b, at, &grey.b, at, 50), kImgUnsupported);
  EXPECT_EQ(ImageBlend(nullptr, &grey.b, &grey.b, at, nullptr, nullptr, 50), kImgUnsupported);
  EXPECT_EQ(ImageBlend(nullptr, &d.b, &s24.b, at, nullptr, nullptr, 50), kImgUnsupported);
}

// ---- rotate and scale ---------------------------------------------------------

TEST(ImageRotateScale, RefusesRotationsRectanglesAndEmptyImages) {
  Buffer src(kFormatRgb565, 8, 6), dst(kFormatRgb565, 6, 8);
  // A plain copy of the descriptor that shares dst's planes. It is not held in a Buffer, so the
  // planes are still freed once, by dst.
  ImageBuffer empty = dst.b;
  empty.height = 0;
  // Rectangles are left, top, right, bottom, with right and bottom exclusive: {0, 0, 8, 6} is the
  // whole 8 x 6 source, and {3, 0, 3, 6} is empty.
  const ImageRect s{0, 0, 8, 6}, d{0, 0, 6, 8};
  const struct {
    const char* legend;
    const ImageBuffer* from;
    ImageBuffer* to;
    ImageRect sr, dr;
    int32_t rotation;
    int32_t want;
  } cases[] = {
      {"45 degrees", &src.b, &dst.b, s, d, 45, kImgBadArgument},
      {"-90 degrees", &src.b, &dst.b, s, d, -90, kImgBadArgument},
      {"destination past its width", &src.b, &dst.b, s, {0, 0, 7, 8}, 0, kImgBadArgument},
      {"source past its height", &src.b, &dst.b, {0, 0, 8, 7}, d, 0, kImgBadArgument},
      {"empty rectangle", &src.b, &dst.b, {3, 0, 3, 6}, d, 0, kImgBadArgument},
      {"negative left", &src.b, &dst.b, {-1, 0, 4, 6}, d, 0, kImgBadArgument},
      {"empty destination", &src.b, &empty, s, d, 0, kImgUnsupported},
      {"null source", nullptr, &dst.b, s, d, 0, kImgBadArgument},
      {"upright", &src.b, &dst.b, s, d, 0, kImgOk},
      {"a quarter turn", &src.b, &dst.b, s, d, 90, kImgOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // The upright case fits 8 x 6 into 6 x 8, so width and height are scaled by different ratios
    // and the shape need not be kept.
    EXPECT_EQ(ImageRotateScale(nullptr, c.from, c.to, &c.sr, &c.dr, c.rotation, 0), c.want);
  }
  EXPECT_EQ(ImageRotateScale(nullptr, &src.b, &dst.b, nullptr, &d, 0, 0), kImgBadArgument);
}

// Clockwise by 90 degrees puts the left pixel on top, so red comes first in the 1 x 2 result, and
// 270 puts blue there. Flag 2 is tried together with a quarter turn because swapping rows shows
// only when the result has more than one. Flag 1 leaves this upright picture as it is.
TEST(ImageRotateScale, QuarterTurnsGoClockwiseAndFlagTwoMirrorsTheRows) {
  // A 2 x 1 picture: left pixel red, right pixel blue.
  Buffer src(kFormatRgb565, 2, 1);
  src.Set16(0, 0, 0xF800);
  src.Set16(1, 0, 0x001F);
  const ImageRect s{0, 0, 2, 1};
  const struct {
    int32_t rotation;
    uint32_t flags;
    int32_t w, h;
    std::vector<uint16_t> want;  // rows top down
  } cases[] = {
      {0, 0, 2, 1, {0xF800, 0x001F}},   {90, 0, 1, 2, {0xF800, 0x001F}},
      {180, 0, 2, 1, {0x001F, 0xF800}}, {270, 0, 1, 2, {0x001F, 0xF800}},
      {90, 2, 1, 2, {0x001F, 0xF800}},  {0, 1, 2, 1, {0xF800, 0x001F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rotation << " flags " << c.flags);
    // The destination takes the turned size, 1 x 2 for quarter turns, and its rectangle covers it
    // all, so no scaling mixes into the result.
    Buffer dst(kFormatRgb565, c.w, c.h);
    const ImageRect d{0, 0, c.w, c.h};
    ASSERT_EQ(ImageRotateScale(nullptr, &src.b, &dst.b, &s, &d, c.rotation, c.flags), 0);
    std::vector<uint16_t> got;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) got.push_back(dst.Px16(x, y));
    EXPECT_EQ(got, c.want);
  }
}

// ---- WBMP -----------------------------------------------------------------------

struct MemoryFile {
  // The stream is opened on the member vector after the move, not on the parameter. The destructor
  // closes it while the vector still exists, as members are destroyed after the destructor's body.
  explicit MemoryFile(std::vector<uint8_t> b) : bytes(std::move(b)) {
    stream = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ~MemoryFile() { SysFileClose(stream); }
  std::vector<uint8_t> bytes;
  SysFile* stream;
};

// One byte a pixel, in cells 3 wide and 2 high: (3, 0) gives 1, and (3, 2) gives (1 + 1) & 1 = 0.
// Unequal cell sides make swapped axes visible.
std::vector<uint8_t> Checker(int w, int h) {
  std::vector<uint8_t> bits(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bits[y * w + x] = (x / 3 + y / 2) & 1;
  return bits;
}

// Both sides are divided by the larger of the two ratios and rounded down. 100 x 50 asked for 25 x
// 25 has ratios 4 and 2, so it becomes 25 x 12. A side that would round to 0 becomes 1: 3 x 1000
// at ratio 500 gives 1 x 2. A request of 0 or one above the picture's size gives the full size.
TEST(WbmpDecoder, OutputSizesShrinkByTheLargerRatioAndNeverGrow) {
  const struct {
    int32_t w, h, askW, askH, wantW, wantH;
  } cases[] = {
      {100, 50, 25, 25, 25, 12}, {100, 50, 200, 200, 100, 50}, {100, 50, 10, 40, 10, 5},
      {50, 100, 25, 25, 12, 25}, {100, 50, 0, 10, 100, 50},    {100, 50, 100, 49, 98, 49},
      {3, 1000, 1, 2, 1, 2},     {1000, 3, 2, 1, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " asked " << c.askW << "x" << c.askH);
    MemoryFile f(imgw::Wbmp(c.w, c.h, Checker(c.w, c.h)));
    WbmpDecoder* d = nullptr;
    ASSERT_EQ(WbmpOpen(f.stream, &d), 0);
    int32_t w = c.askW, h = c.askH;
    // The wanted size goes in and the size actually chosen comes back through the same variables,
    // which later size the row buffer.
    ASSERT_EQ(WbmpSetOutputSize(d, &w, &h), 0);
    EXPECT_EQ(w, c.wantW);
    EXPECT_EQ(h, c.wantH);
    uint8_t info[40];
    ASSERT_EQ(WbmpGetBitmapInfo(d, info), 0);
    // The offsets are those of a BITMAPINFOHEADER. Width and height are 32-bit fields there, and
    // reading their low 16 bits is enough for these sizes.
    EXPECT_EQ(ce::get_le16(info + 4), c.wantW);
    EXPECT_EQ(ce::get_le16(info + 8), c.wantH);
    EXPECT_EQ(info[14], 1);  // bits per pixel
    EXPECT_EQ(info[32], 2);  // colours used
    // Every output row decodes, each source row read once at most.
    std::vector<uint8_t> rows(static_cast<size_t>((w + 31) / 32 * 4) * h);
    int32_t first = -1, got = 0;
    ASSERT_EQ(WbmpReadRows(d, rows.data(), h, &first, &got), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(got, h);
    WbmpClose(d);
  }
}

// The cells are 3 pixels wide and the ratio is 3, so neighbouring output pixels alternate and a
// sample taken one column too far left shows up.
TEST(WbmpDecoder, RowsCarryTheMappedSourceBits) {
  const int w = 21, h = 9;
  const std::vector<uint8_t> bits = Checker(w, h);
  MemoryFile f(imgw::Wbmp(w, h, bits));
  WbmpDecoder* d = nullptr;
  ASSERT_EQ(WbmpOpen(f.stream, &d), 0);
  int32_t ow = 7, oh = 7;  // ratios 3 and 1.29: width wins, height 3
  ASSERT_EQ(WbmpSetOutputSize(d, &ow, &oh), 0);
  ASSERT_EQ(ow, 7);
  ASSERT_EQ(oh, 3);
  // Two rows asked twice: the second call goes on from row 2.
  uint8_t rows[2 * 4];
  int32_t first = 0, got = 0;
  std::vector<std::vector<int>> out;
  for (int call = 0; call < 2; ++call) {
    // A pattern other than 0 has to be there first, or the check that the unread row is zeroed
    // would pass without the decoder writing anything.
    std::memset(rows, 0xEE, sizeof rows);
    ASSERT_EQ(WbmpReadRows(d, rows, 2, &first, &got), 0);
    EXPECT_EQ(first, 2 * call);
    EXPECT_EQ(got, call == 0 ? 2 : 1);
    if (call == 1) {
      EXPECT_EQ(rows[4], 0);  // the row not read is zeroed
    }
    for (int r = 0; r < got; ++r) {
      std::vector<int> line;
      // The leftmost pixel is the highest bit of a byte, so x 0 is shifted by 7 and x 6 by 1. Rows
      // are 4 bytes apart.
      for (int x = 0; x < ow; ++x) line.push_back(rows[r * 4 + x / 8] >> (7 - x % 8) & 1);
      out.push_back(line);
    }
  }
  ASSERT_EQ(out.size(), 3u);
  // Output pixel (2, 1), for example, has to equal source pixel (6, 3), which is (2 + 1) & 1 = 1.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(out[y][x], bits[(y * 3) * w + x * 3]) << x << "," << y;
  WbmpClose(d);
}

// Sizes are stored 7 bits to a byte with the high bit meaning that more follow: 0x81, 0x00 is 1 <<
// 7 | 0 = 128. That case has one byte of pixels where its row needs 16, yet it opens, because
// opening reads the header only.
TEST(WbmpDecoder, HeadersAndShortRows) {
  const struct {
    const char* legend;
    std::vector<uint8_t> bytes;
    int32_t want;
  } headers[] = {
      {"first byte not 0", {1, 0, 8, 8, 0xFF, 0xFF}, kImgUnsupported},
      {"second byte not 0", {0, 4, 8, 8, 0xFF}, kImgUnsupported},
      {"zero width", {0, 0, 0, 8, 0xFF}, kImgUnsupported},
      {"no height", {0, 0, 8}, kImgUnsupported},
      {"two-byte width", {0, 0, 0x81, 0x00, 1, 0xFF}, kImgOk},
  };
  for (const auto& c : headers) {
    SCOPED_TRACE(c.legend);
    MemoryFile f(c.bytes);
    WbmpDecoder* d = nullptr;
    EXPECT_EQ(WbmpOpen(f.stream, &d), c.want);
    // Refused headers leave d null, so the sizes are asked of the accepted header alone.
    if (d) {
      int32_t w = 0, h = 0;
      WbmpGetOutputSize(d, &w, &h);
      EXPECT_EQ(w, 128);
      EXPECT_EQ(h, 1);
    }
    WbmpClose(d);
  }
  EXPECT_EQ(WbmpOpen(nullptr, nullptr), kImgBadArgument);
  // Rows cut short: the rows that were there, then 4102.
  std::vector<uint8_t> cut = imgw::Wbmp(8, 4, Checker(8, 4));
  // A row of 8 pixels is one byte, so dropping two bytes leaves rows 0 and 1 of the four.
  cut.resize(cut.size() - 2);
  MemoryFile f(cut);
  WbmpDecoder* d = nullptr;
  ASSERT_EQ(WbmpOpen(f.stream, &d), 0);
  uint8_t rows[4 * 4];
  int32_t first = 0, got = 0;
  EXPECT_EQ(WbmpReadRows(d, rows, 4, &first, &got), kImgStreamReadFailed);
  EXPECT_EQ(got, 2);
  // Filled with 9 to show what is written: black, then white, with the fourth byte of each entry
  // left untouched.
  uint8_t palette[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  int32_t size = 0;
  ASSERT_EQ(WbmpGetPalette(d, palette, &size), 0);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(std::vector<uint8_t>(palette, palette + 8),
            (std::vector<uint8_t>{0, 0, 0, 9, 255, 255, 255, 9}));
  WbmpClose(d);
}

}  // namespace
