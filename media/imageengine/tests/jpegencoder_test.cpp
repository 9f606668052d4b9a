// The JPEG encoder through the encode session: quality tables, the
// segments written, every input layout checked by djpeg, byte equality
// with libjpeg's raw encode, conversion of the caller's rows, and a full
// card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/storemgr.h"
#include "jpegtest.h"

namespace {

using jpegtest::Bytes;

// Tests reach the encoder through Encode, which opens a session, sets the quality, passes the rows
// and closes it. EncodePlanes is the short form for a TestPlanes picture. The encoders are
// registered on the fixture's manager_ before each test, since every session is opened by type
// through that manager.
class JpegEncoderComponent : public codectest::CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    ASSERT_EQ(ImgRegisterEncoders(manager_), kSysOk);
  }
  void TearDown() override {
    // Clears the write failure here too, because an ASSERT that ends a test early skips the reset
    // in its body and later tests would inherit failing writes.
    ce::fail_file_writes_from(0);
    CodecTest::TearDown();
  }

  // Encodes planes (format id `format`) into bytes: the encode status.
  int32_t Encode(uint32_t format, int32_t w, int32_t h, uint8_t** planes, const int32_t* strides,
                 int32_t quality, Bytes* out, SysFile* file = nullptr, bool forCaller = false) {
    // With no file given, a memory stream is made, read back into out and closed here. A file
    // passed in stays the caller's to close, and out is left untouched.
    SysFile* f = file ? file : SysMemFileOpen(nullptr, 0);
    if (!file) SysMemFileSetSize(f, 0);
    ImgEncParams params{f, w, h, format};
    ImgDecSession* s = nullptr;
    int32_t st = forCaller ? ImgEncOpenFor(manager_, &params, kImgTypeJpeg, 0, &s)
                           : ImgEncOpen(manager_, &params, kImgTypeJpeg, 0, &s);
    // Quality 0 means the property is not set at all, so the session keeps its default.
    if (st == kSysOk && quality) st = ImgDecSetProp(s, kImgPropQuality, &quality, 4);
    int32_t rows = h;
    if (st == kSysOk) st = ImgEncEncodeRows(s, planes, strides, &rows);
    // The session is closed before the stream it writes to is read back and closed. The returned
    // status is that of the first step that failed.
    if (s) ImgDecClose(s);
    if (!file) {
      const int64_t size = SysFileGetSize(f);
      // A negative size is taken as 0, so out becomes empty instead of being given a huge length.
      out->assign(static_cast<size_t>(std::max<int64_t>(size, 0)), 0);
      SysFileSeek(f, 0, 0);
      if (size > 0) SysFileRead(f, out->data(), static_cast<int32_t>(size));
      SysFileClose(f);
    }
    return st;
  }
  int32_t EncodePlanes(const TestPlanes& p, uint32_t format, int32_t quality, Bytes* out) {
    uint8_t* planes[3] = {const_cast<uint8_t*>(p.ptr[0]), const_cast<uint8_t*>(p.ptr[1]),
                          const_cast<uint8_t*>(p.ptr[2])};
    return Encode(format, p.width, p.height, planes, p.pitch, quality, out);
  }
};

// The markers of a file in order (entropy-coded data skipped).
std::vector<int> Markers(const Bytes& b) {
  // Needs at least two bytes, as b[1] is read unchecked. The start marker has no length field, so
  // the walk begins at offset 2.
  std::vector<int> m;
  size_t i = 2;
  m.push_back(b[1]);
  while (i + 1 < b.size()) {
    if (b[i] != 0xFF) break;
    const int code = b[i + 1];
    m.push_back(code);
    if (code == 0xD9 || i + 3 >= b.size()) break;
    const size_t length = ce::get_be16(&b[i + 2]);
    // The stored length counts its own two bytes but not the marker's: a table segment of length
    // 67 moves i by 69.
    i += 2 + length;
    if (code == 0xDA) {
      // Inside the scan, FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers, so
      // neither ends the skip. Another FF pair does, normally the end marker.
      while (i + 1 < b.size() &&
             !(b[i] == 0xFF && b[i + 1] != 0 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7)))
        ++i;
    }
  }
  return m;
}

// The 64 entries (zigzag order) of DQT table `index`.
std::vector<int> QuantTable(const Bytes& b, int index) {
  // A table segment is FF DB, two length bytes, one byte of precision and index, then the entries.
  // Comparing that whole byte with index matches 8-bit tables only, and the 64 entries lie at i +
  // 5 to i + 68.
  for (size_t i = 2; i + 4 + 65 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDB && b[i + 4] == index)
      return std::vector<int>(b.begin() + static_cast<ptrdiff_t>(i) + 5,
                              b.begin() + static_cast<ptrdiff_t>(i) + 69);
  return {};
}

TEST_F(JpegEncoderComponent, QualityScalesTheAnnexKTables) {
  const TestPlanes p = MakePlanes(1, 16, 16, 0);
  Bytes q85, q1, q100;
  ASSERT_EQ(EncodePlanes(p, 15, 0, &q85), kSysOk) << "85 when no quality is set";
  ASSERT_EQ(EncodePlanes(p, 15, 1, &q1), kSysOk);
  ASSERT_EQ(EncodePlanes(p, 15, 100, &q100), kSysOk);
  const std::vector<int> luma = QuantTable(q85, 0), chroma = QuantTable(q85, 1);
  ASSERT_EQ(luma.size(), 64u);
  ASSERT_EQ(chroma.size(), 64u);
  // Quality 85 scales by 200 - 2 * 85 = 30 percent: (16 * 30 + 50) / 100 = 5. Entries 0 and 63 sit
  // at the same place in zigzag and row order.
  EXPECT_EQ(luma[0], 5);
  EXPECT_EQ(chroma[63], 30) << "99 scaled by 30/100";
  // Quality 1 scales by 5000 percent, so even an entry of 10 becomes 500 and is held at 255. At
  // quality 100 the scale is 0 and each entry is raised to 1, as a divisor may not be 0.
  EXPECT_EQ(QuantTable(q1, 0), std::vector<int>(64, 255));
  EXPECT_EQ(QuantTable(q1, 1), std::vector<int>(64, 255));
  EXPECT_EQ(QuantTable(q100, 0), std::vector<int>(64, 1));
  EXPECT_EQ(QuantTable(q100, 1), std::vector<int>(64, 1));
}

TEST_F(JpegEncoderComponent, GreyAndColourWriteTheirTablesOnce) {
  Bytes grey, colour;
  ASSERT_EQ(EncodePlanes(MakePlanes(0, 8, 8, 0), 29, 0, &grey), kSysOk);
  ASSERT_EQ(EncodePlanes(MakePlanes(1, 16, 16, 0), 15, 0, &colour), kSysOk);
  // Grey needs one quantization table and a DC and AC Huffman pair. Colour adds a second of each
  // for chroma, every table in a segment of its own.
  EXPECT_EQ(Markers(grey), (std::vector<int>{0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA, 0xD9}));
  EXPECT_EQ(Markers(colour),
            (std::vector<int>{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA, 0xD9}));
}

TEST_F(JpegEncoderComponent, UnsupportedFormatsAreAskedAs420Planes) {
  ImgEncParams params{SysMemFileOpen(nullptr, 0), 16, 16, 5};
  ImgDecSession* s = nullptr;
  ASSERT_EQ(ImgEncOpen(manager_, &params, kImgTypeJpeg, 0, &s), kSysOk);
  // The open succeeds and writes the format it wants into the caller's params, so a caller must
  // read formatId again before passing rows.
  EXPECT_EQ(params.formatId, 15u);
  ImgDecClose(s);
  SysFileClose(params.stream);
}

TEST_F(JpegEncoderComponent, EveryLayoutOpensInDjpegWithinPsnr) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  struct Case {
    uint32_t format;
    int32_t kind;
  } cases[] = {{15, 1}, {20, 2}, {19, 3}, {21, 4}, {29, 0}, {8, 2}, {9, 2}, {10, 2}};
  const int32_t w = 48, h = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const TestPlanes p = MakePlanes(c.kind, w, h, 0, 3);
    Bytes file;
    if (c.format >= 8 && c.format <= 10) {
      // Packed 4:2:2 from the planes: Y0 Cb Y1 Cr, Cb Y0 Cr Y1, Cr Y1 Cb Y0.
      Bytes packed(static_cast<size_t>(w) * 2 * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) {
          const uint8_t y0 = p.plane[0][y * p.pitch[0] + 2 * x],
                        y1 = p.plane[0][y * p.pitch[0] + 2 * x + 1],
                        cb = p.plane[1][y * p.pitch[1] + x], cr = p.plane[2][y * p.pitch[2] + x];
          // Two pixels share four bytes: with w = 48, pair x = 3 of row 1 starts at 96 + 12 = 108.
          uint8_t* o = &packed[static_cast<size_t>(y) * w * 2 + 4 * x];
          const uint8_t orders[3][4] = {{y0, cb, y1, cr}, {cb, y0, cr, y1}, {cr, y1, cb, y0}};
          std::memcpy(o, orders[c.format - 8], 4);
        }
      uint8_t* planes[3] = {packed.data(), nullptr, nullptr};
      const int32_t strides[3] = {w * 2, 0, 0};
      ASSERT_EQ(Encode(c.format, w, h, planes, strides, 90, &file), kSysOk);
    } else {
      ASSERT_EQ(EncodePlanes(p, c.format, 90, &file), kSysOk);
    }
    int dw = 0, dh = 0, ch = 0;
    // Only luma is compared, so a packed order that took chroma bytes for luma would show as a low
    // PSNR.
    const Bytes luma =
        jpegtest::Djpeg(file, "-grayscale", &dw, &dh, &ch, "layout" + std::to_string(c.format));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    EXPECT_GT(jpegtest::Psnr(luma.data(), w, p.plane[0].data(), p.pitch[0], w, h), 32.0)
        << c.format;
  }
}

TEST_F(JpegEncoderComponent, BytesEqualLibjpegsRawEncode) {
  // Sizes of whole MCUs: libjpeg pads partial ones by repeating the edge,
  // this encoder codes the caller's padding, so only those would differ.
  struct Case {
    int32_t kind, w, h, quality;
  } cases[] = {{1, 48, 32, 75}, {2, 32, 24, 85}, {3, 24, 32, 50}, {4, 40, 16, 95}, {0, 24, 24, 60}};
  // Indexed by the case's kind, so the order matters: kind 1 is format 15, kind 0 the grey format
  // 29.
  const uint32_t formats[] = {29, 15, 20, 19, 21};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const TestPlanes p = MakePlanes(c.kind, c.w, c.h, 1, 11);
    Bytes ours;
    ASSERT_EQ(EncodePlanes(p, formats[c.kind], c.quality, &ours), kSysOk);
    const Bytes turbo = TurboEncodeRaw(p, c.quality);
    ASSERT_FALSE(turbo.empty());
    // Headers and tables must match as well as the scan. Comparing inside EXPECT_TRUE makes a
    // failure print the two sizes, not the bytes.
    EXPECT_TRUE(ours == turbo) << ours.size() << " bytes against " << turbo.size();
  }
}

TEST_F(JpegEncoderComponent, CallerRowsAreConvertedForTheEncoder) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  // Odd sizes leave a partial block at the right and bottom edges and a last column and row
  // without a chroma partner.
  const int32_t w = 45, h = 37;
  const Bytes rgb = jpegtest::Pixels(w, h, 3);
  // Format 2: blue, green, red bytes.
  Bytes bgr(rgb.size());
  for (size_t i = 0; i < rgb.size(); i += 3)
    bgr[i] = rgb[i + 2], bgr[i + 1] = rgb[i + 1], bgr[i + 2] = rgb[i];
  uint8_t* planes[3] = {bgr.data(), nullptr, nullptr};
  const int32_t strides[3] = {w * 3, 0, 0};
  Bytes file;
  // The last argument selects ImgEncOpenFor, which lets the rows stay in format 2 as a single
  // plane.
  ASSERT_EQ(Encode(2, w, h, planes, strides, 92, &file, nullptr, true), kSysOk);
  int dw = 0, dh = 0, ch = 0;
  const Bytes out = jpegtest::Djpeg(file, "", &dw, &dh, &ch, "converted");
  ASSERT_EQ(dw, w);
  ASSERT_EQ(dh, h);
  ASSERT_EQ(ch, 3);
  EXPECT_GT(jpegtest::Psnr(out.data(), w * 3, rgb.data(), w * 3, w * 3, h), 24.0);
}

TEST_F(JpegEncoderComponent, AFullCardAnswersTheWriteError) {
  // The process id in the name keeps test processes running side by side out of each other's
  // directory.
  const auto root =
      std::filesystem::temp_directory_path() / ("media_jpegenc_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  ce::set_device_root(root.string());
  SysFile* f = SysFileCreate(u"\\full.jpg");
  ASSERT_NE(f, nullptr);
  const TestPlanes p = MakePlanes(1, 256, 256, 1);
  uint8_t* planes[3] = {const_cast<uint8_t*>(p.ptr[0]), const_cast<uint8_t*>(p.ptr[1]),
                        const_cast<uint8_t*>(p.ptr[2])};
  // Armed only after the file has been created, so the failure falls on the encoder's writes.
  ce::fail_file_writes_from(1);
  Bytes unused;
  // EXPECT rather than ASSERT, so a wrong status still reaches the reset, the close and the
  // removal of the directory.
  EXPECT_EQ(Encode(15, p.width, p.height, planes, p.pitch, 95, &unused, f), kImgWriteFailed);
  ce::fail_file_writes_from(0);
  SysFileClose(f);
  std::filesystem::remove_all(root);
}

}  // namespace
