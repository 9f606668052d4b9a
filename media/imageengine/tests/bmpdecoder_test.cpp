// The BMP decoder through the decode session, over files written by the
// shared image writers: every depth and compression against the pixels
// written, the native format answers, row order, RLE edge cases, shrinking
// and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codectest.h"
#include "testimages/writers.h"
#include "media/imgtype.h"

namespace {

using codectest::Bytes;
using codectest::CodecTest;
using codectest::DecodeAll;
using codectest::MemStream;

// At 24 bits a row is 15 bytes stored as 16, and at 8 bits it is 5 bytes stored as 8, so a decoder
// that ignored the padding would drift from the second stored row on.
constexpr int kW = 5, kH = 3;  // odd width: rows are padded

// The factor 37 is odd, so the red values of the first 256 entries stay distinct after the cast
// wraps them: entry 7 computes 264 and stores 8. Mixed-up indexes therefore show as different
// colours. Entry 0 is 5, 255, 0 rather than black, so an untouched buffer does not pass for index
// 0.
std::vector<imgw::Rgb8> Palette(int n) {
  std::vector<imgw::Rgb8> p;
  for (int i = 0; i < n; ++i)
    p.push_back({static_cast<uint8_t>(i * 37 + 5), static_cast<uint8_t>(255 - i * 11),
                 static_cast<uint8_t>(i * 3)});
  return p;
}

// Blue, green, red of a written value, as the converters widen it.
struct Bgr {
  // Member order is the byte order of a 24-bit output pixel, which DecodeBgr copies in by
  // position.
  uint8_t b, g, r;
  bool operator==(const Bgr&) const = default;
};

// pic.pixels holds raw palette indexes or packed values, and expected holds the same pixels after
// lookup or widening. The two must stay in step: a test that changes the pixels has to rebuild
// expected as well.
struct Case {
  const char* legend;
  imgw::BmpImage pic;
  uint32_t native;
  std::vector<Bgr> expected;  // top row first
};

Case PaletteCase(const char* legend, int bpp, uint32_t native, bool os2 = false) {
  Case c{legend, {}, native, {}};
  c.pic.w = kW, c.pic.h = kH, c.pic.bpp = bpp, c.pic.os2 = os2;
  c.pic.palette = Palette(1 << bpp);
  for (int i = 0; i < kW * kH; ++i) {
    // Stepping by 7 makes neighbouring pixels differ at every depth, so a wrong bit order inside a
    // packed byte is noticed. At 2 bits the indexes go 1, 0, 3, 2 and repeat; at 8 bits they go 1,
    // 8, 15 and on to 99.
    const uint32_t idx = static_cast<uint32_t>(i * 7 + 1) % (1u << bpp);
    c.pic.pixels.push_back(idx);
    const imgw::Rgb8 p = c.pic.palette[idx];
    c.expected.push_back({p.b, p.g, p.r});
  }
  return c;
}

// The depth and the expected native id together choose how a pixel is packed, so a new format
// needs its own branch here; an unknown 32-bit id would fall into the last one.
Case DirectCase(const char* legend, int bpp, uint32_t native, std::vector<uint32_t> masks = {}) {
  Case c{legend, {}, native, {}};
  c.pic.w = kW, c.pic.h = kH, c.pic.bpp = bpp;
  // Compression 3 means bit fields, where the masks in the file define the channels. Without masks
  // the field keeps its default and the decoder must assume the layout from the depth.
  if (!masks.empty()) c.pic.compression = 3, c.pic.masks = masks;
  for (int i = 0; i < kW * kH; ++i) {
    // With i up to 14 nothing wraps: red runs 0 to 238, green 200 down to 74, blue 40 to 110. The
    // three differ in every pixel, so swapped channels cannot go unnoticed.
    const uint8_t r = static_cast<uint8_t>(i * 17), g = static_cast<uint8_t>(200 - i * 9),
                  b = static_cast<uint8_t>(i * 5 + 40);
    uint32_t v = 0;
    Bgr e{};
    if (bpp == 16 && native == 5) {
      v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
      // Widening fills the dropped low bits with zeros instead of repeating the high ones. Pixel 4
      // has green 164: six bits keep it as 41 and give 164 back, while the five-bit branch below
      // stores 20 and expects 160.
      e = {static_cast<uint8_t>((b >> 3) << 3), static_cast<uint8_t>((g >> 2) << 2),
           static_cast<uint8_t>((r >> 3) << 3)};
    } else if (bpp == 16) {
      v = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
      e = {static_cast<uint8_t>((b >> 3) << 3), static_cast<uint8_t>((g >> 3) << 3),
           static_cast<uint8_t>((r >> 3) << 3)};
    } else if (bpp == 24) {
      v = static_cast<uint32_t>(r) << 16 | g << 8 | b;
      e = {b, g, r};
    } else if (native == 34) {  // red in the top byte, alpha in the low one
      // The half-transparent alpha of 0x80 must leave the colours alone: the expected values are
      // neither blended nor scaled by it.
      v = static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | b << 8 | 0x80;
      e = {b, g, r};
    } else {  // 37: B G R A
      v = 0x80u << 24 | static_cast<uint32_t>(r) << 16 | g << 8 | b;
      e = {b, g, r};
    }
    c.pic.pixels.push_back(v);
    c.expected.push_back(e);
  }
  return c;
}

// Rows as blue, green, red, top row first, through the session.
std::vector<Bgr> DecodeBgr(SysCompMgr* manager, const Bytes& file, int32_t* status,
                           uint32_t* native) {
  // Row order 1 asks for the top row first, to match the order of expected; by default the bottom
  // row would lead.
  codectest::Decoded d = DecodeAll(manager, file, 2, {{kImgPropRowOrder, 1}});
  *status = d.status;
  *native = d.native;
  std::vector<Bgr> out;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      // Rows are found through the stride, since a 15-byte row may be followed by padding that
      // must not be read as pixels.
      const uint8_t* p = &d.pixels[static_cast<size_t>(y) * d.stride + 3 * x];
      out.push_back({p[0], p[1], p[2]});
    }
  return out;
}

using BmpDecoder = CodecTest;

TEST_F(BmpDecoder, EveryDepthAndCompressionDecodesToTheWrittenPixels) {
  std::vector<Case> cases = {
      PaletteCase("1-bit", 1, 22),
      PaletteCase("2-bit", 2, 23),
      PaletteCase("4-bit", 4, 24),
      PaletteCase("8-bit", 8, 25),
      PaletteCase("8-bit OS/2 core header", 8, 25, true),
      PaletteCase("4-bit OS/2 core header", 4, 24, true),
      DirectCase("16-bit without masks is 5-5-5", 16, 32),
      DirectCase("16-bit 5-6-5 bit fields", 16, 5, {0xF800, 0x7E0, 0x1F}),
      DirectCase("24-bit", 24, 2),
      DirectCase("32-bit BI_RGB", 32, 37),
      DirectCase("32-bit alpha-first bit fields", 32, 34, {0xFF000000u, 0xFF0000, 0xFF00}),
      DirectCase("32-bit common bit fields", 32, 37, {0xFF0000, 0xFF00, 0xFF}),
  };
  Case rle8 = PaletteCase("RLE8", 8, 25);
  rle8.pic.compression = 1;
  for (auto& i : rle8.pic.pixels) i %= 3;  // runs
  // The indexes were just changed, so the colours PaletteCase worked out no longer apply and are
  // looked up again. The RLE4 case below keeps its indexes and needs no such step.
  rle8.expected.clear();
  for (auto i : rle8.pic.pixels) {
    const imgw::Rgb8 p = rle8.pic.palette[i];
    rle8.expected.push_back({p.b, p.g, p.r});
  }
  std::vector<uint8_t> idx(rle8.pic.pixels.begin(), rle8.pic.pixels.end());
  rle8.pic.rle = imgw::Rle8(kW, kH, idx);
  cases.push_back(rle8);
  Case rle4 = PaletteCase("RLE4 with runs and absolute runs", 4, 24);
  rle4.pic.compression = 2;
  idx.assign(rle4.pic.pixels.begin(), rle4.pic.pixels.end());
  rle4.pic.rle = imgw::Rle4(kW, kH, idx);
  cases.push_back(rle4);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    int32_t status = -1;
    uint32_t native = 0;
    const std::vector<Bgr> got = DecodeBgr(manager_, imgw::BmpFile(c.pic), &status, &native);
    EXPECT_EQ(status, kSysOk);
    EXPECT_EQ(native, c.native);
    EXPECT_EQ(got, c.expected);
  }
}

// These queries go to the codec directly. Masks that match no format do not stop SysCompInit; only
// the native format query fails, and it still overwrites the initial 99 with 0. The masks stay
// readable in that case too.
TEST_F(BmpDecoder, FormatAnswersFollowDepthAndMasks) {
  struct Row {
    const char* legend;
    int bpp;
    std::vector<uint32_t> masks;
    int32_t status;
    uint32_t format;
  } rows[] = {
      {"4-4-4 masks", 16, {0xF00, 0xF0, 0xF}, kSysOk, 17},
      {"other 16-bit masks", 16, {0x7C00, 0x3E0, 0x1F}, kSysOk, 32},
      {"32-bit masks without a format", 32, {0xFF, 0xFF00, 0xFF0000}, kSysFail, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    imgw::BmpImage s;
    s.w = 2, s.h = 2, s.bpp = r.bpp, s.compression = 3, s.masks = r.masks;
    s.pixels.assign(4, 0);
    MemStream m(imgw::BmpFile(s));
    void* codec = nullptr;
    ASSERT_EQ(BmpDecoderCreate(manager_, &codec), kSysOk);
    ASSERT_EQ(SysCompInit(codec, m.get()), kSysOk);
    uint32_t format = 99;
    EXPECT_EQ(ImgCodecGetProp(codec, kImgPropNativeFormat, &format, 4), r.status);
    EXPECT_EQ(format, r.format);
    uint32_t masks[3] = {};
    EXPECT_EQ(ImgCodecGetProp(codec, kImgPropMasks, masks, 12), kSysOk);
    EXPECT_EQ(std::vector<uint32_t>(masks, masks + 3), r.masks);
    SysCompUninit(codec);
  }
}

TEST_F(BmpDecoder, TopDownAndBottomUpFilesDeliverTheSameRows) {
  Case c = DirectCase("24-bit", 24, 2);
  imgw::BmpImage down = c.pic;
  down.topDown = true;
  // Both files hold the same picture with their rows stored in opposite directions, so the
  // requested order alone may decide the output.
  for (int32_t order : {0, 1}) {
    SCOPED_TRACE(order);
    const auto a = DecodeAll(manager_, imgw::BmpFile(c.pic), 0, {{kImgPropRowOrder, order}});
    const auto b = DecodeAll(manager_, imgw::BmpFile(down), 0, {{kImgPropRowOrder, order}});
    ASSERT_EQ(a.status, kSysOk);
    ASSERT_EQ(b.status, kSysOk);
    EXPECT_EQ(a.pixels, b.pixels);
  }
  // Without 4611 the bottom row comes first.
  const auto bottomFirst = DecodeAll(manager_, imgw::BmpFile(down), 0);
  // The first output byte is the blue of picture row 2, column 0. That is pixel 10, with blue 10 *
  // 5 + 40 = 90 in the low byte of the packed value.
  EXPECT_EQ(bottomFirst.pixels[0], c.pic.pixels[(kH - 1) * kW] & 0xFF);
}

TEST_F(BmpDecoder, Rle8EndingHalfwayLeavesTheRestZero) {
  Case c = PaletteCase("RLE8", 8, 25);
  c.pic.compression = 1;
  std::vector<uint8_t> idx(c.pic.pixels.begin(), c.pic.pixels.end());
  for (auto& i : idx) i = static_cast<uint8_t>(i | 1);  // no zero index in the written rows
  c.pic.rle = imgw::Rle8(kW, kH, idx, 1);               // end of bitmap after the bottom row
  const auto d = DecodeAll(manager_, imgw::BmpFile(c.pic), 0);
  ASSERT_EQ(d.status, kSysOk);
  // Output is bottom row first while idx is top row first, so output row 0 is compared with
  // picture row 2: 71, 79, 85, 93, 99 after the forced low bit.
  for (int x = 0; x < kW; ++x) EXPECT_EQ(d.pixels[x], idx[(kH - 1) * kW + x]);
  for (size_t i = d.stride; i < d.pixels.size(); ++i) EXPECT_EQ(d.pixels[i], 0) << i;
}

// Found 2026-12: runs and deltas could be taken past the row's end.
TEST_F(BmpDecoder, RleRunsAndDeltasStopAtTheRowEnd) {
  imgw::BmpImage s;
  // At four 8-bit pixels a row needs no padding, so the two output rows sit at bytes 0 to 3 and 4
  // to 7.
  s.w = 4, s.h = 2, s.bpp = 8, s.compression = 1;
  s.palette = Palette(256);
  // Bottom row: a run of 200, then a delta of 250 columns and a literal
  // run that would land past the end; top row: a delta down by 9 rows.
  s.rle = {200, 7, 0, 2, 250, 0, 0, 3, 1, 2, 3, 0, 0, 0, 1, 5, 0, 2, 3, 9, 0, 1};
  const auto d = DecodeAll(manager_, imgw::BmpFile(s), 0);
  ASSERT_EQ(d.status, kSysOk);
  // The run of 200 fills the four columns and is clipped. The literals 1, 2, 3 after the delta are
  // consumed but land nowhere, so they neither overwrite the sevens nor spill into the next row.
  EXPECT_EQ(Bytes(d.pixels.begin(), d.pixels.begin() + 4), (Bytes{7, 7, 7, 7}));
  // The single 5 shows that reading was still in step with the stream after the clipped codes. The
  // delta of 9 rows leaves the picture, and the skipped columns stay zero.
  EXPECT_EQ(Bytes(d.pixels.begin() + 4, d.pixels.begin() + 8), (Bytes{5, 0, 0, 0}));
}

// Found 2026-12: a colours-used count beyond the depth overran the palette.
TEST_F(BmpDecoder, ColoursUsedBeyondTheDepthOrTableIsRefused) {
  struct Row {
    int bpp;
    int64_t used;
    int32_t status;
  } rows[] = {{8, 257, kSysCompFail},  {4, 17, kSysCompFail}, {1, 3, kSysCompFail},
              {24, 300, kSysCompFail}, {8, 256, kSysOk},      {24, 2, kSysOk}};
  // An indexed depth allows two to the power of its bits, so 17 is one too many at 4 bits. A
  // 24-bit file may carry a table its pixels do not use, but 300 entries are still refused.
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.bpp << " bits, " << r.used << " colours");
    imgw::BmpImage s;
    s.w = 2, s.h = 2, s.bpp = r.bpp, s.coloursUsed = r.used;
    s.palette = Palette(static_cast<int>(std::min<int64_t>(r.used, 300)));
    s.pixels.assign(4, 0);
    MemStream m(imgw::BmpFile(s));
    ImgDecSession* session = nullptr;
    EXPECT_EQ(ImgDecOpen(manager_, m.get(), 0, &session), r.status);
    if (session) {
      int32_t paletteBytes = 0;
      ImgDecGetProp(session, kImgPropPaletteSize, &paletteBytes, 4);
      // 1024 bytes is 256 entries of four bytes, the largest table an accepted file may report.
      EXPECT_LE(paletteBytes, 1024);
    }
    ImgDecClose(session);
  }
}

TEST_F(BmpDecoder, OutputSizeShrinksKeepingAspectAndIsFixedOnceDecoding) {
  imgw::BmpImage s;
  s.w = 8, s.h = 4, s.bpp = 8, s.palette = Palette(256);
  for (int i = 0; i < 32; ++i) s.pixels.push_back(static_cast<uint32_t>(i));
  MemStream m(imgw::BmpFile(s));
  void* codec = nullptr;
  ASSERT_EQ(BmpDecoderCreate(manager_, &codec), kSysOk);
  ASSERT_EQ(SysCompInit(codec, m.get()), kSysOk);
  int32_t big[2] = {100, 100};
  EXPECT_EQ(ImgCodecSetProp(codec, kImgPropOutputSize, big, 8), kSysOk);
  // The codec writes the granted size back into the caller's array. A box larger than the picture
  // gives the picture's own size, never an enlargement.
  EXPECT_EQ(big[0], 8);
  EXPECT_EQ(big[1], 4);
  int32_t half[2] = {4, 4};
  // The length must cover both integers; 4 bytes hold only the width.
  EXPECT_EQ(ImgCodecSetProp(codec, kImgPropOutputSize, half, 4), kSysBadArg);
  EXPECT_EQ(ImgCodecSetProp(codec, kImgPropOutputSize, half, 8), kSysOk);
  // An 8 by 4 picture in a 4 by 4 box is limited by its width, so both sides are halved to 4 by 2.
  EXPECT_EQ(half[0], 4);
  EXPECT_EQ(half[1], 2);
  uint8_t rows[2][4] = {};
  uint8_t* planes[3] = {rows[0], nullptr, nullptr};
  const int32_t strides[3] = {4, 0, 0};
  // count goes in as the rows the buffer can take and comes back as the rows delivered. first
  // starts at -1 so that the 0 checked below must have been written by the call.
  int32_t first = -1, count = 2;
  ASSERT_EQ(ImgCodecDecode(codec, planes, strides, &first, &count), kSysOk);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(first, 0);
  // Bottom row first: stored row 0 is picture row 3 (24..31), every second column.
  EXPECT_EQ(Bytes(rows[0], rows[0] + 4), (Bytes{24, 26, 28, 30}));
  // Stored row 1, holding 16 to 23, is skipped; stored row 2 is picture row 1, holding 8 to 15.
  EXPECT_EQ(Bytes(rows[1], rows[1] + 4), (Bytes{8, 10, 12, 14}));
  EXPECT_EQ(ImgCodecSetProp(codec, kImgPropOutputSize, half, 8), kSysNotAvailable);
  count = 1;
  // Decoding past the end is not an error, so a loop over rows has to stop on a count of 0 and not
  // on the status.
  EXPECT_EQ(ImgCodecDecode(codec, planes, strides, &first, &count), kSysOk);
  EXPECT_EQ(count, 0) << "every row delivered";
  SysCompUninit(codec);
}

TEST_F(BmpDecoder, DamagedFilesGetTheirErrorsWithoutACrash) {
  Case c = DirectCase("24-bit", 24, 2);
  const Bytes whole = imgw::BmpFile(c.pic);
  Case r8 = PaletteCase("RLE8", 8, 25);
  r8.pic.compression = 1;
  r8.pic.rle = imgw::Rle8(kW, kH, Bytes(r8.pic.pixels.begin(), r8.pic.pixels.end()));
  const Bytes rle = imgw::BmpFile(r8.pic);
  struct Row {
    const char* legend;
    Bytes file;
    int32_t open, decode;
  } rows[] = {
      {"zero bytes", {}, kImgReadFailed, 0},
      {"signature only", Bytes(whole.begin(), whole.begin() + 2), kImgReadFailed, 0},
      {"cut info header", Bytes(whole.begin(), whole.begin() + 30), kImgReadFailed, 0},
      {"cut pixel data", Bytes(whole.begin(), whole.end() - 20), kSysOk, kImgReadFailed},
      {"cut RLE data", Bytes(rle.begin(), rle.end() - 6), kSysOk, kSysCompFail},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    const auto d = DecodeAll(manager_, r.file, 2);
    // The open column separates files refused up front from those whose headers are complete and
    // whose damage shows only while rows are read. The 24-bit file has 48 bytes of pixels; cutting
    // 20 leaves one full row of 16 and part of the next.
    if (r.open != kSysOk) {
      EXPECT_NE(d.status, kSysOk);
      continue;
    }
    EXPECT_EQ(d.status, r.decode);
  }
  // A header size of another kind and a zero width are unsupported.
  Bytes other = whole;
  // Byte 14 is the low byte of the info header's size field.
  other[14] = 64;
  EXPECT_EQ(DecodeAll(manager_, other, 0).status, kSysCompFail);
  Bytes zero = whole;
  // Bytes 18 to 21 are the little-endian width, cleared as a whole so that nothing but the width
  // changes.
  zero[18] = zero[19] = zero[20] = zero[21] = 0;
  EXPECT_EQ(DecodeAll(manager_, zero, 0).status, kSysCompFail);
}

}  // namespace
