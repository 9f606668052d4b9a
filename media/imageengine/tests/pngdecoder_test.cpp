// The PNG decoder over files libpng writes: rows in every colour type and
// depth against libpng's own read with the same transforms, interlaced
// passes, palettes with tRNS, shrinking, and cut files.
#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codectest.h"
#include "testimages/writers.h"

namespace {

using codectest::Bytes;
using codectest::CodecTest;
using codectest::DecodeAll;
using codectest::MemStream;

// Writes noise pictures with libpng and checks the decoder's rows, palette and header answers
// against libpng's own read or the source samples. Noise builds the picture and imgw::Png turns it
// into file bytes. Those go to ReferenceRows for the expected rows and to the decoder by one of
// three ways: DecodeAll for a whole picture, a Decoder for property queries and single rows, or an
// ImgDecSession for the cut file.
int Channels(int colourType) {
  return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// The same seed gives the same picture, so a failing case can be repeated. For palette pictures
// the sample bits are indexes, and the palette gets a full 1 << depth entries so that no index
// falls outside it.
imgw::PngImage Noise(int w, int h, int colourType, int depth, uint32_t seed = 1) {
  imgw::PngImage p;
  p.w = w, p.h = h, p.colourType = colourType, p.depth = depth;
  // Rows are packed and rounded up to whole bytes: 7 grey pixels of 1 bit take (7 + 7) / 8 = 1
  // byte, 7 RGB pixels of 16 bits take (336 + 7) / 8 = 42.
  const size_t rowBytes = (static_cast<size_t>(w) * Channels(colourType) * depth + 7) / 8;
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t> row(rowBytes);
    for (auto& b : row) {
      seed = seed * 1103515245u + 12345u;
      // The low bits of this kind of generator repeat after short periods, so the byte is taken
      // from higher up.
      b = static_cast<uint8_t>(seed >> 16);
    }
    p.rows.push_back(row);
  }
  if (colourType == 3)
    for (int i = 0; i < (1 << depth); ++i)
      p.palette.push_back(
          {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
  return p;
}

// Read position in a file held in memory, passed to libpng's read callback as its io pointer. It
// borrows the bytes, which must outlive the read.
struct Reader {
  const Bytes* bytes;
  size_t at;
};

// libpng's own rows of the file: 16-bit channels stripped, blue first.
std::vector<Bytes> ReferenceRows(const Bytes& file) {
  std::vector<Bytes> rows;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  Reader r{&file, 0};
  // libpng reports errors by jumping back here. The empty result then fails the row count check of
  // the caller.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &r, [](png_structp p, png_bytep out, png_size_t n) {
    auto* rd = static_cast<Reader*>(png_get_io_ptr(p));
    // png_error does not return, so the copy below never runs past the end of the file.
    if (rd->at + n > rd->bytes->size()) png_error(p, "short");
    std::memcpy(out, rd->bytes->data() + rd->at, n);
    rd->at += n;
  });
  png_read_info(png, info);
  // Transforms must be set before png_read_update_info, and the row size asked after it: a 7-pixel
  // RGB row of 16 bits shrinks from 42 bytes to 21.
  png_set_strip_16(png);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  // Each row is read once, with no interlace handling, so the file must not be interlaced.
  for (png_uint_32 y = 0; y < h; ++y) {
    Bytes row(rowBytes);
    png_read_row(png, row.data(), nullptr);
    rows.push_back(row);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return rows;
}

using PngDecoder = CodecTest;

TEST_F(PngDecoder, RowsOfEveryColourTypeAndDepthEqualLibpngsOwnRead) {
  // The expected native format id per colour type and depth. Depth 16 shares the id of depth 8, as
  // only the high bytes are kept.
  struct Row {
    int colourType, depth;
    uint32_t format;
  } rows[] = {{0, 1, 26}, {0, 2, 27}, {0, 4, 28},  {0, 8, 29}, {0, 16, 29},
              {2, 8, 2},  {2, 16, 2}, {3, 1, 22},  {3, 2, 23}, {3, 4, 24},
              {3, 8, 25}, {4, 8, 30}, {4, 16, 30}, {6, 8, 37}, {6, 16, 37}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "colour type " << r.colourType << ", depth " << r.depth);
    const Bytes file = imgw::Png(Noise(7, 5, r.colourType, r.depth));
    ASSERT_FALSE(file.empty());
    const std::vector<Bytes> expected = ReferenceRows(file);
    ASSERT_EQ(expected.size(), 5u);
    const auto d = DecodeAll(manager_, file, 0);
    ASSERT_EQ(d.status, kSysOk);
    EXPECT_EQ(d.native, r.format);
    // Only the bytes of libpng's row are compared; whatever the stride adds after them is left
    // out.
    for (int y = 0; y < 5; ++y)
      EXPECT_EQ(Bytes(d.pixels.begin() + y * d.stride,
                      d.pixels.begin() + y * d.stride + expected[y].size()),
                expected[y])
          << "row " << y;
  }
}

// Keeps a codec and its stream together for one test. The result of opening is stored rather than
// checked, so that tests of damaged files can expect an error.
class Decoder {
 public:
  Decoder(SysCompMgr* manager, Bytes file) : stream_(std::move(file)) {
    EXPECT_EQ(PngDecoderCreate(manager, &codec_), kSysOk);
    open_ = SysCompInit(codec_, stream_.get());
  }
  // Runs before the members are destroyed, so the stream still exists while the codec shuts down.
  ~Decoder() { SysCompUninit(codec_); }
  int32_t open() const { return open_; }
  void* codec() const { return codec_; }

 private:
  MemStream stream_;
  void* codec_ = nullptr;
  int32_t open_ = -1;
};

TEST_F(PngDecoder, InterlacedFilesAnswerSevenPassesOfEveryRow) {
  imgw::PngImage p = Noise(9, 6, 2, 8);
  p.interlace = true;
  Decoder d(manager_, imgw::Png(p));
  ASSERT_EQ(d.open(), kSysOk);
  int32_t passes = 0;
  ASSERT_EQ(ImgCodecGetProp(d.codec(), kImgPropPasses, &passes, 4), kSysOk);
  EXPECT_EQ(passes, 7);
  std::vector<uint8_t> row(32);
  uint8_t* planes[3] = {row.data(), nullptr, nullptr};
  const int32_t strides[3] = {32, 0, 0};
  std::vector<int32_t> firsts;
  for (;;) {
    // Both are read and written by the call: one row is asked for, and a count of 0 with a good
    // status marks the end.
    int32_t first = -1, count = 1;
    ASSERT_EQ(ImgCodecDecode(d.codec(), planes, strides, &first, &count), kSysOk);
    if (count == 0) break;
    firsts.push_back(first);
  }
  // 7 passes of 6 rows, with rows a pass adds nothing to counted too. Call 13, for example, is row
  // 1 of the third pass.
  ASSERT_EQ(firsts.size(), 42u);
  for (size_t i = 0; i < firsts.size(); ++i) EXPECT_EQ(firsts[i], static_cast<int32_t>(i % 6));
  // The last pass leaves every row whole: it equals the plain file's rows.
  imgw::PngImage plain = p;
  plain.interlace = false;
  // The buffer is reused by every call, so it now holds row 5 of the seventh pass, 9 x 3 = 27
  // bytes. The reference is the plain file because ReferenceRows reads no passes.
  EXPECT_EQ(Bytes(row.begin(), row.begin() + 27), ReferenceRows(imgw::Png(plain))[5]);
}

TEST_F(PngDecoder, PaletteAlphasComeFromTheTransparencyChunk) {
  imgw::PngImage p = Noise(4, 2, 3, 4);
  p.paletteAlpha = {10, 20, 30};
  Decoder d(manager_, imgw::Png(p));
  ASSERT_EQ(d.open(), kSysOk);
  int32_t bytes = 0, trns = 0;
  ASSERT_EQ(ImgCodecGetProp(d.codec(), kImgPropPaletteSize, &bytes, 4), kSysOk);
  // 16 entries of 4 bytes: blue, green, red, alpha.
  EXPECT_EQ(bytes, 64);
  ASSERT_EQ(ImgCodecGetProp(d.codec(), kImgPropHasTransparency, &trns, 4), kSysOk);
  EXPECT_EQ(trns, 1);
  uint8_t palette[1024] = {};
  ASSERT_EQ(ImgCodecGetProp(d.codec(), kImgPropPalette, palette, 1024), kSysOk);
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(palette[4 * i], p.palette[i].b);
    EXPECT_EQ(palette[4 * i + 1], p.palette[i].g);
    EXPECT_EQ(palette[4 * i + 2], p.palette[i].r);
    // The chunk covers three entries, giving 10, 20 and 30; the entries after it are opaque.
    EXPECT_EQ(palette[4 * i + 3], i < 3 ? 10 * (i + 1) : 255);
  }
}

TEST_F(PngDecoder, SixteenBitRgbIsFormatTwoOfTheHighBytes) {
  imgw::PngImage p = Noise(3, 1, 2, 16);
  const auto d = DecodeAll(manager_, imgw::Png(p), 0);
  ASSERT_EQ(d.status, kSysOk);
  EXPECT_EQ(d.native, 2u);
  // PNG stores 16-bit samples high byte first, in R, G, B order. Output byte 3, the blue of pixel
  // 1, is source byte 6 + 4 = 10.
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(d.pixels[3 * x + c], p.rows[0][6 * x + 2 * (2 - c)]) << x << "," << c;
}

TEST_F(PngDecoder, OutputSizeShrinksByPickingRowsAndColumns) {
  imgw::PngImage p = Noise(8, 4, 0, 8);
  Decoder d(manager_, imgw::Png(p));
  ASSERT_EQ(d.open(), kSysOk);
  // A size larger than the picture is cut to the picture's own, and the size really used is
  // written back into the caller's array.
  int32_t big[2] = {20, 20};
  ASSERT_EQ(ImgCodecSetProp(d.codec(), kImgPropOutputSize, big, 8), kSysOk);
  EXPECT_EQ(big[0], 8);
  EXPECT_EQ(big[1], 4);
  int32_t half[2] = {4, 4};
  // A value of the wrong byte length is refused.
  EXPECT_EQ(ImgCodecSetProp(d.codec(), kImgPropOutputSize, half, 12), kSysBadArg);
  ASSERT_EQ(ImgCodecSetProp(d.codec(), kImgPropOutputSize, half, 8), kSysOk);
  // The 8 x 4 picture is fitted into the 4 x 4 box with its shape kept, hence 4 x 2.
  EXPECT_EQ(half[0], 4);
  EXPECT_EQ(half[1], 2);
  for (int j = 0; j < 2; ++j) {
    uint8_t row[4] = {};
    uint8_t* planes[3] = {row, nullptr, nullptr};
    const int32_t strides[3] = {4, 0, 0};
    int32_t first = -1, count = 1;
    ASSERT_EQ(ImgCodecDecode(d.codec(), planes, strides, &first, &count), kSysOk);
    EXPECT_EQ(count, 1);
    // Rows are numbered in the shrunken picture: output row 1 is source row 2, and its pixel 3 is
    // source column 6. Samples are picked, not averaged.
    EXPECT_EQ(first, j);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(row[i], p.rows[2 * j][2 * i]) << j << "," << i;
  }
}

TEST_F(PngDecoder, ACutFileReadsRowsUntilTheReadErrorThenAnswersOne) {
  // Wide enough that the data spans several chunks, libpng reading each
  // in 8 KB pieces.
  const Bytes whole = imgw::Png(Noise(256, 64, 2, 8, 7));
  const Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() * 6 / 10));
  MemStream s(cut);
  ImgDecSession* session = nullptr;
  ASSERT_EQ(ImgDecOpen(manager_, s.get(), 0, &session), kSysOk);
  std::vector<uint8_t> row(256 * 3);
  uint8_t* planes[3] = {row.data(), nullptr, nullptr};
  const int32_t strides[3] = {256 * 3, 0, 0};
  int32_t rows = 0, status = kSysOk;
  // The limit ends the loop even if no error comes; the status would then still be kSysOk and fail
  // the check below.
  while (rows < 64) {
    int32_t first = -1, count = 1;
    status = ImgDecDecodeFrame(session, planes, strides, &first, &count);
    if (status != kSysOk) break;
    ++rows;
  }
  EXPECT_EQ(status, kSysFail);
  // Where the error falls depends on how the noise was compressed, so the row count is only
  // bounded.
  EXPECT_GT(rows, 10);
  EXPECT_LT(rows, 64);
  ImgDecClose(session);
}

TEST_F(PngDecoder, DamagedHeadersGetTheirErrors) {
  const Bytes whole = imgw::Png(Noise(4, 4, 2, 8));
  struct Row {
    const char* legend;
    Bytes file;
    int32_t status;
  } rows[] = {
      {"25 bytes", Bytes(whole.begin(), whole.begin() + 25), kSysCompFail},
      {"cut inside the header chunk", Bytes(whole.begin(), whole.begin() + 30), kSysFail},
      {"bad header checksum", whole, kSysFail},
  };
  // Byte 29 starts the header chunk's checksum, after 8 bytes of signature, 4 of length, 4 of type
  // and 13 of data.
  rows[2].file[29] ^= 0x40;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Decoder d(manager_, r.file);
    EXPECT_EQ(d.open(), r.status);
  }
  EXPECT_EQ(DecodeAll(manager_, {}, 0).status, kSysCompFail) << "zero bytes";
}

// A pHYs chunk put after the header chunk.
Bytes WithPhys(const Bytes& png, uint32_t x, uint32_t y, uint8_t unit) {
  // The length, 9, counts the data alone: two 4-byte densities and the unit byte.
  Bytes chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
  for (uint32_t v : {x, y})
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(v >> shift));
  chunk.push_back(unit);
  // The checksum covers type and data, 4 + 9 = 13 bytes, but not the length field.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk.data() + 4, 13));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  Bytes out = png;
  out.insert(out.begin() + 33, chunk.begin(), chunk.end());  // signature and IHDR
  return out;
}

// Every field of the info header its own value: a non-square picture, x
// and y densities that differ, each unit the chunk can give.
TEST_F(PngDecoder, InfoHeaderCarriesTheSizeDepthAndEachDensity) {
  const Bytes plain = imgw::Png(Noise(7, 3, 2, 8));
  // Units 1 and 0 hand the stored numbers through, an unknown unit gives 72 for both, and a file
  // without the chunk gives 0.
  struct Case {
    const char* legend;
    Bytes file;
    int32_t x, y;
  } cases[] = {
      {"metres", WithPhys(plain, 2835, 3780, 1), 2835, 3780},
      {"aspect only", WithPhys(plain, 5, 2, 0), 5, 2},
      {"unit 2", WithPhys(plain, 2835, 3780, 2), 72, 72},
      {"no chunk", plain, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Decoder d(manager_, c.file);
    ASSERT_EQ(d.open(), kSysOk);
    ImgInfoHeader h{};
    ASSERT_EQ(ImgCodecGetProp(d.codec(), kImgPropInfoHeader, &h, sizeof h), kSysOk);
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.width, 7);
    EXPECT_EQ(h.height, 3);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitsPerPixel, 24);
    EXPECT_EQ(h.imageSize, 3u * 24u);  // rows of 21 bytes padded to 24
    EXPECT_EQ(h.xResolution, c.x);
    EXPECT_EQ(h.yResolution, c.y);
  }
}

}  // namespace
