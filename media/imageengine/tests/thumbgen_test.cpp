// The thumbnail generator: boxes and orientation, the Exif thumbnail
// (taken, encoded unchanged, or passed over when corrupt), every kind of
// picture giving its colour, band heights and their timing, and the
// component's checks of formats, names and extension lists.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ce/clock.h"
#include "exiftest.h"
#include "media/frameroutines.h"
#include "media/thumbgen.h"

namespace {

using exiftest::Bytes;

constexpr uint32_t kRgb24 = 0x16000777;
constexpr uint32_t kRgb565 = 0x15000454;

// Most tests drive CTEImageTG directly through Make, which needs only the decoders and encoders
// registered here; the generator's own class is registered just in ComponentEntries. Every
// generator in the tests is created with manager_ or through it, so it has to be gone before
// TearDown destroys the manager.
class ThumbGen : public exiftest::PhotoTest {
 protected:
  void SetUp() override {
    exiftest::PhotoTest::SetUp();
    ASSERT_EQ(SysCompMgrCreate(nullptr, &manager_), 0);
    ASSERT_EQ(ImgRegisterDecoders(manager_), 0);
    ASSERT_EQ(ImgRegisterEncoders(manager_), 0);
  }
  void TearDown() override {
    SysCompMgrDestroy(manager_);
    exiftest::PhotoTest::TearDown();
  }
  // A stream over a copy of the bytes (the generator closes it).
  static SysFile* Stream(const Bytes& b) {
    // The size is set to 0 before the write, so the stream's length is exactly that of the bytes.
    // Writing leaves the position at the end, hence the seek back: a reader starting there would
    // find no header.
    SysFile* s = SysMemFileOpen(nullptr, 4096);
    SysMemFileSetSize(s, 0);
    SysFileWrite(s, b.data(), static_cast<int32_t>(b.size()));
    SysFileSeek(s, 0, 0);
    return s;
  }
  // The codes start at -1 so that a call never made cannot pass for one that returned 0. When
  // Begin refuses, last stays -1 and result stays empty. steps counts the Step calls that returned
  // 0, so the finishing call is not in it.
  struct Run {
    int32_t begin = -1, last = -1, steps = 0;
    TGResult result{};
  };
  // Runs one generator from Begin to its end and takes the result. In the options the second value
  // asks for an encoded stream instead of a frame, and the third turns on small mode. The
  // generator is destroyed on return while the result lives on, so the caller owns it and must
  // pass it to Free.
  Run Make(const Bytes& file, uint32_t format, int32_t w, int32_t h,
           TGOptions options = {16, 0, 0, 1}, int32_t keepAlpha = 0) {
    Run r;
    CTEImageTG g(manager_);
    const TGRequest request{nullptr, Stream(file), format, w, h, 0, keepAlpha};
    r.begin = g.Begin(&request, &options);
    if (r.begin) return r;
    // The limit turns a generator that never finishes into a failed test instead of a hang: after
    // 10000 calls returning 0 the loop ends with last still 0, which no test expecting kTGDone
    // accepts.
    do {
      r.last = g.Step();
    } while (r.last == 0 && ++r.steps < 10000);
    if (r.last == kTGDone) {
      EXPECT_EQ(g.GetResult(&r.result), 0);
    }
    return r;
  }
  // The result is an untyped pointer, and isStream alone tells which of the two ways of releasing
  // it applies.
  static void Free(TGResult& r) {
    if (r.isStream)
      SysFileClose(static_cast<SysFile*>(r.result));
    else
      FrameDestroy(static_cast<ImageFrame*>(r.result));
    r.result = nullptr;
  }
  // A photo with an IFD1 thumbnail; its bytes in *thumb.
  std::string CameraPhoto(int w, int h, int tw, int th, Bytes* thumb) {
    // AddCameraExif works on files, so both pictures go to disk first and the photo is changed in
    // place. Callers check for exiftool before coming here and read the finished photo back with
    // Get("cam.jpg").
    Put("cam.jpg", exiftest::Photo(w, h));
    *thumb = exiftest::Photo(tw, th, 11);
    Put("thumb.jpg", *thumb);
    EXPECT_EQ(exiftest::AddCameraExif(Host("cam.jpg"), Host("thumb.jpg")), 0);
    return Host("cam.jpg");
  }
  SysCompMgr* manager_ = nullptr;
};

// Valid only for a result whose isStream is 0; an encoded result holds a SysFile behind the same
// pointer.
ImageFrame* FrameOf(const TGResult& r) { return static_cast<ImageFrame*>(r.result); }

TEST_F(ThumbGen, PortraitPhotoInALandscapeBoxTurnsTheBox) {
  // Outside small mode the box is turned to the picture's orientation: 96 x 128 in 100 x 75 is
  // fitted into 75 x 100 and fills it. In small mode the box stays as given, so the height limits
  // it: 96 * 75 / 128 = 56.25, giving 56 x 75. Pictures that already fit, such as 33 x 17, are not
  // enlarged.
  struct Case {
    int w, h, bw, bh;
    bool small;
    int ow, oh;
  } cases[] = {{96, 128, 100, 75, false, 75, 100}, {128, 96, 75, 100, false, 100, 75},
               {96, 128, 100, 75, true, 56, 75},   {64, 64, 100, 75, false, 64, 64},
               {200, 100, 50, 50, false, 50, 25},  {33, 17, 100, 75, false, 33, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh);
    Run r = Make(exiftest::Photo(c.w, c.h), kRgb565, c.bw, c.bh, {16, 0, c.small, 1});
    ASSERT_EQ(r.begin, 0);
    ASSERT_EQ(r.last, kTGDone);
    ASSERT_NE(FrameOf(r.result), nullptr);
    EXPECT_EQ(FrameOf(r.result)->format, kRgb565);
    EXPECT_EQ(FrameOf(r.result)->width, c.ow);
    EXPECT_EQ(FrameOf(r.result)->height, c.oh);
    EXPECT_EQ(r.result.sourceWidth, c.w);
    EXPECT_EQ(r.result.exifUsed, 0);
    Free(r.result);
  }
}

// Flat colours through every decoder come out as that colour.
TEST_F(ThumbGen, EveryKindGivesItsColour) {
  const imgw::Rgb8 teal{20, 140, 160};
  const int w = 60, h = 40;
  Bytes rgb;
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {teal.r, teal.g, teal.b});
  imgw::PngImage png;
  png.w = w, png.h = h, png.colourType = 2;
  // All rows are alike, so the first 3 * w bytes, 180 here, serve for each of them. The interlaced
  // copy is taken after this, so it has the same pixels.
  png.rows.assign(h, Bytes(rgb.begin(), rgb.begin() + 3 * w));
  imgw::PngImage interlaced = png;
  interlaced.interlace = true;
  imgw::BmpImage bmp;
  bmp.w = w, bmp.h = h, bmp.bpp = 24;
  // The same teal as one number: 0x14 is 20, 0x8C is 140 and 0xA0 is 160.
  bmp.pixels.assign(static_cast<size_t>(w) * h, 0x148CA0);
  const struct {
    const char* name;
    Bytes file;
    // Only JPEG is lossy and gets some room; the other kinds must give the exact colour even after
    // scaling.
    int tolerance;
  } files[] = {{"jpeg", imgw::Jpeg(w, h, 3, rgb, 95), 6},
               {"png", imgw::Png(png), 0},
               {"png interlaced", imgw::Png(interlaced), 0},
               {"gif", imgw::Gif(w, h, 2, {{0, 0, 0}, teal}, 0, 0, w, h, Bytes(w * h, 1)), 0},
               {"bmp", imgw::BmpFile(bmp), 0}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_FALSE(f.file.empty());
    Run r = Make(f.file, kRgb24, 30, 30);
    ASSERT_EQ(r.begin, 0);
    ASSERT_EQ(r.last, kTGDone);
    const ImageFrame* t = FrameOf(r.result);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, kRgb24);
    EXPECT_EQ(t->width, 30);
    EXPECT_EQ(t->height, 20);
    // The picture is halved to 30 x 20, so row 10, column 15 is its centre. Rows are found by the
    // stride, which may be wider than 30 * 3 bytes.
    const uint8_t* p = t->planes[0] + 10 * t->strides[0] + 15 * 3;
    // 24-bit RGB frames keep blue first.
    EXPECT_NEAR(p[2], teal.r, f.tolerance);
    EXPECT_NEAR(p[1], teal.g, f.tolerance);
    EXPECT_NEAR(p[0], teal.b, f.tolerance);
    Free(r.result);
  }
}

// The slideshow's pictures arrive in planar 4:2:0: palette and RGB
// decoders are converted into it like JPEGs are decoded into it.
TEST_F(ThumbGen, EveryKindComesOutInPlanarYuv) {
  const imgw::Rgb8 teal{20, 140, 160};
  const int w = 64, h = 48;
  Bytes rgb;
  for (int i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {teal.r, teal.g, teal.b});
  imgw::PngImage png;
  png.w = w, png.h = h, png.colourType = 2;
  png.rows.assign(h, Bytes(rgb.begin(), rgb.begin() + 3 * w));
  imgw::BmpImage bmp;
  bmp.w = w, bmp.h = h, bmp.bpp = 24;
  bmp.pixels.assign(static_cast<size_t>(w) * h, 0x148CA0);
  std::vector<imgw::GifFrame> frames(2);
  // Both frames are filled with index 1, the teal entry of the palette, so the expected colour
  // does not depend on which frame the generator takes.
  for (auto& f : frames) f.w = w, f.h = h, f.delay = 10, f.indexes.assign(w * h, 1);
  const struct {
    const char* name;
    Bytes file;
    // The 320 x 240 box is larger than the picture, which therefore keeps its size and is only
    // converted. The 33 x 25 box tests an odd width with halved chroma planes: 48 * 33 / 64 =
    // 24.75 is cut to 24 lines.
    int box[2], size[2];
  } files[] = {
      {"jpeg", imgw::Jpeg(w, h, 3, rgb, 95), {320, 240}, {64, 48}},
      {"png", imgw::Png(png), {320, 240}, {64, 48}},
      {"bmp", imgw::BmpFile(bmp), {320, 240}, {64, 48}},
      {"gif",
       imgw::Gif(w, h, 2, {{0, 0, 0}, teal}, 0, 0, w, h, Bytes(w * h, 1)),
       {320, 240},
       {64, 48}},
      {"animated gif", imgw::GifFrames(w, h, 2, {{0, 0, 0}, teal}, frames), {320, 240}, {64, 48}},
      {"gif, odd box",
       imgw::Gif(w, h, 2, {{0, 0, 0}, teal}, 0, 0, w, h, Bytes(w * h, 1)),
       {33, 25},
       {33, 24}}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    ASSERT_FALSE(f.file.empty());
    Run r = Make(f.file, 0x50001811, f.box[0], f.box[1]);
    ASSERT_EQ(r.begin, 0);
    ASSERT_EQ(r.last, kTGDone);
    const ImageFrame* t = FrameOf(r.result);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->format, 0x50001811u);
    EXPECT_EQ(t->width, f.size[0]);
    EXPECT_EQ(t->height, f.size[1]);
    // Teal in Y Cb Cr, at the centre of every plane.
    const int32_t cx = t->width / 2, cy = t->height / 2;
    // Red 20, green 140 and blue 160 give Y = 0.299 * 20 + 0.587 * 140 + 0.114 * 160, about 106,
    // with Cb about 158 and Cr about 66. The chroma planes have half the width and height, so
    // their centre is at cx / 2, cy / 2.
    EXPECT_NEAR(t->planes[0][cy * t->strides[0] + cx], 106, 6);
    EXPECT_NEAR(t->planes[1][cy / 2 * t->strides[1] + cx / 2], 158, 6);
    EXPECT_NEAR(t->planes[2][cy / 2 * t->strides[2] + cx / 2], 66, 6);
    Free(r.result);
  }
}

// A JPEG cut inside its scan makes no thumbnail (the image view shows
// what decoded of it; the generator's clients skip it); the same file
// whole does.
TEST_F(ThumbGen, AJpegCutInsideItsScanFails) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const Bytes whole =
        imgw::Jpeg(160, 120, 3, imgw::GradientChecker(160, 120, 8), 90, progressive);
    // The lengths are taken from the encoded file itself, as its size differs between baseline and
    // progressive. The last case loses just 40 bytes, so even a picture that is nearly complete
    // has to fail.
    const struct {
      size_t keep;
      int32_t last;
    } cases[] = {{whole.size(), kTGDone},
                 {whole.size() / 3, kImgReadFailed},
                 {whole.size() * 2 / 3, kImgReadFailed},
                 {whole.size() - 40, kImgReadFailed}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.keep);
      Run r = Make(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(c.keep)), 0x50001811,
                   320, 240);
      // Even the shortest cut leaves the headers whole, so Begin accepts the file and the failure
      // can only come from Step.
      ASSERT_EQ(r.begin, 0);
      EXPECT_EQ(r.last, c.last);
      if (r.last == kTGDone) {
        EXPECT_NE(FrameOf(r.result), nullptr);
        Free(r.result);
      }
    }
  }
}

TEST_F(ThumbGen, ExifThumbnailInSmallMode) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  Bytes thumb;
  CameraPhoto(320, 240, 160, 120, &thumb);
  const Bytes photo = Get("cam.jpg");
  // Encoded: the camera's bytes unchanged.
  Run e = Make(photo, kRgb565, 80, 60, {16, 1, 1, 1});
  ASSERT_EQ(e.last, kTGDone);
  ASSERT_EQ(e.result.isStream, 1);
  EXPECT_EQ(e.result.exifUsed, 1);
  SysFile* s = static_cast<SysFile*>(e.result.result);
  // The stream is read without a seek, so GetResult has to hand it over positioned at its start.
  // The box is 80 x 60, yet the bytes must equal the 160 x 120 thumbnail that exiftool extracts:
  // no scaling and no new encoding.
  Bytes got(static_cast<size_t>(SysFileGetSize(s)));
  SysFileRead(s, got.data(), static_cast<int32_t>(got.size()));
  std::string out;
  RunTool("exiftool -b -ThumbnailImage " + Host("cam.jpg") + " > " + Host("t.jpg"), &out);
  EXPECT_EQ(got, Get("t.jpg"));
  Free(e.result);
  // Decoded and fitted.
  Run d = Make(photo, kRgb565, 80, 60, {16, 0, 1, 1});
  ASSERT_EQ(d.last, kTGDone);
  EXPECT_EQ(d.result.exifUsed, 1);
  EXPECT_EQ(FrameOf(d.result)->width, 80);
  EXPECT_EQ(FrameOf(d.result)->height, 60);
  // The source size is the photo's even when the pixels came from the 160 x 120 thumbnail.
  EXPECT_EQ(d.result.sourceWidth, 320);
  Free(d.result);
  // Large mode decodes the photo.
  Run l = Make(photo, kRgb565, 80, 60, {16, 0, 0, 1});
  ASSERT_EQ(l.last, kTGDone);
  EXPECT_EQ(l.result.exifUsed, 0);
  Free(l.result);
}

TEST_F(ThumbGen, ThumbnailOfAnotherOrientationIsCut) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  Bytes thumb;
  CameraPhoto(120, 240, 160, 120, &thumb);  // portrait photo, landscape thumbnail
  // The photo is half as wide as it is high, so of the thumbnail's 160 columns only 120 * 120 /
  // 240 = 60 are kept. Fitting the whole thumbnail instead would give 40 x 30.
  Run r = Make(Get("cam.jpg"), kRgb24, 40, 40, {16, 0, 1, 1});
  ASSERT_EQ(r.last, kTGDone);
  EXPECT_EQ(r.result.exifUsed, 1);
  // The centred 60 x 120 part, fitted into 40 x 40.
  EXPECT_EQ(FrameOf(r.result)->width, 20);
  EXPECT_EQ(FrameOf(r.result)->height, 40);
  Free(r.result);
}

TEST_F(ThumbGen, CorruptExifThumbnailFallsBackToThePhoto) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  Bytes thumb;
  CameraPhoto(320, 240, 160, 120, &thumb);
  Bytes photo = Get("cam.jpg");
  // The thumbnail's frame header and tables overwritten in the file.
  const auto at = std::search(photo.begin() + 30, photo.end(), thumb.begin(), thumb.begin() + 32);
  ASSERT_NE(at, photo.end());
  // The first two bytes are left alone, so the data still starts like a JPEG and the damage shows
  // only when the thumbnail is parsed further.
  std::fill(at + 2, at + 200, 0x00);
  for (int encode : {0, 1}) {
    SCOPED_TRACE(encode);
    Run r = Make(photo, kRgb565, 80, 60, {16, encode, 1, 1});
    ASSERT_EQ(r.begin, 0);
    ASSERT_EQ(r.last, kTGDone);
    // FrameOf would misread the encoded result, which is a stream, so the width is checked for the
    // frame alone.
    if (!encode) {
      EXPECT_EQ(r.result.exifUsed, 0);
      EXPECT_EQ(FrameOf(r.result)->width, 80);
    }
    Free(r.result);
  }
  // A thumbnail offset past the segments is cut to what was collected.
  Bytes cut = Get("cam.jpg");
  const Bytes seg = exiftest::App1(cut);
  const size_t app1 = exiftest::App1At(cut);
  // An IFD is a 2-byte count, 12 bytes for each entry, then the 4-byte offset of the next IFD.
  // That offset counts from the TIFF header, which lies 10 bytes into the segment, after the
  // marker, the length and the Exif signature. With 10 entries in IFD0 it would be read 122 bytes
  // past the start of IFD0.
  const size_t ifd1 = 10 + exiftest::T32(seg, exiftest::Ifd0(seg) + 2 +
                                                  12 * exiftest::T16(seg, exiftest::Ifd0(seg)));
  const uint32_t n = exiftest::T16(seg, ifd1);
  for (uint32_t i = 0; i < n; ++i) {
    // e is an index into the whole file, for writing, while the reads below use indexes into the
    // segment; app1 is the difference between the two.
    const size_t e = app1 + ifd1 + 2 + 12 * i;
    // Tag 513 holds the thumbnail's offset, and an entry's value is in its last four bytes, from e
    // + 8. The bytes written read as 0x7FFF7FFF or 0xFF7FFF7F depending on the byte order.
    if (exiftest::T16(seg, ifd1 + 2 + 12 * i) == 513) {
      // Big-endian or not, 0x7FFF0000 lies far past the file.
      cut[e + 8] = 0x7F, cut[e + 9] = 0xFF, cut[e + 10] = 0x7F, cut[e + 11] = 0xFF;
    }
  }
  Run r = Make(cut, kRgb565, 80, 60, {16, 0, 1, 1});
  ASSERT_EQ(r.last, kTGDone);
  EXPECT_EQ(r.result.exifUsed, 0);
  Free(r.result);
}

TEST_F(ThumbGen, RefusalsBeforeAnythingOpens) {
  CTEImageTG g(manager_);
  const TGOptions o{16, 0, 0, 1};
  EXPECT_EQ(g.Begin(nullptr, &o), 2);
  for (uint32_t f : {0x17000777u, 0x37001777u, 0u, 0x50000800u}) {
    // Everything but the format is valid here, so the 3 can only be about the format.
    const TGRequest r{nullptr, Stream(exiftest::Photo(16, 16)), f, 10, 10, 0, 0};
    EXPECT_EQ(g.Begin(&r, &o), 3) << std::hex << f;
  }
  const TGRequest none{nullptr, nullptr, kRgb24, 10, 10, 0, 0};
  EXPECT_EQ(g.Begin(&none, &o), kTGNoSource);
  // No Begin has succeeded on this generator, so there is nothing to step and no result to take;
  // both calls must report that with a code of their own.
  EXPECT_EQ(g.Step(), 1);
  TGResult result{};
  EXPECT_EQ(g.GetResult(&result), 2);
  // The format is a good one this time: the 3 comes from 64 bytes that match no picture type.
  const TGRequest junk{nullptr, Stream(Bytes(64, 0x41)), kRgb24, 10, 10, 0, 0};
  EXPECT_EQ(g.Begin(&junk, &o), 3);
}

TEST(ThumbGenNames, FilesKindsAndExtensions) {
  struct Case {
    const char16_t* path;
    int32_t status, supported;
  } cases[] = {{u"/a/b.JPG", 0, 1},  {u"x.jpeg", 0, 1},
               {u"x.Png", 0, 1},     {u"x.wbmp", 0, 1},
               {u"x.gif", 0, 1},     {u"x.bmp", 0, 1},
               {u"x.jpe", 0, 0},     {u"x.tiff", 0, 0},
               {u"nodot", 2, 0},     {u"", 2, 0},
               {u"x.jpg.txt", 0, 0}, {u"x.jpgaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0, 0}};
  for (const Case& c : cases) {
    // Starting at 7 shows that the answer is written even when the status is 2. Only the text
    // after the last dot counts, in either case and as a whole: "x.jpg.txt" is refused, and so are
    // "x.jpe" and the long name that merely begins with a known extension.
    int32_t out = 7;
    EXPECT_EQ(CTEImageTG::IsFileSupported(c.path, &out), c.status);
    EXPECT_EQ(out, c.supported);
  }
  EXPECT_EQ(CTEImageTG::IsFileSupported(u"x.jpg", nullptr), 2);
  for (int32_t kind : {1, 2, 4, 8, 32, 0, 16, 64, 128}) {
    int32_t out = 7;
    EXPECT_EQ(CTEImageTG::IsKindSupported(kind, &out), 0);
    EXPECT_EQ(out, kind == 1 || kind == 2 || kind == 4 || kind == 8 || kind == 32);
  }
  WCHAR buffer[40] = {};
  // The list has 32 characters and needs 33 with its terminating zero. A length of 32 is therefore
  // one short: the call returns 4, stores the needed length and leaves the buffer empty, so a
  // caller can ask again with that length.
  int32_t length = 32;
  EXPECT_EQ(CTEImageTG::GetExtensions(buffer, &length), 4);
  EXPECT_EQ(length, 33);
  EXPECT_EQ(buffer[0], 0);
  length = 33;
  EXPECT_EQ(CTEImageTG::GetExtensions(buffer, &length), 0);
  EXPECT_EQ(std::u16string(buffer), u".jpeg;.jpg;.png;.bmp;.wbmp;.gif;");
  EXPECT_EQ(CTEImageTG::GetExtensions(nullptr, &length), 2);
}

// The factors are 80 divided by the milliseconds, rounded up: 79 ms gives 2, while 80 ms and more
// give 1. A time of 0 counts as 1 ms, which avoids dividing by zero and gives 80.
TEST(ThumbGenBands, FactorOfTheFirstBand) {
  const struct {
    uint32_t ms;
    int32_t k;
  } cases[] = {{20, 4}, {10, 8}, {80, 1}, {79, 2}, {100, 1}, {1, 80}, {0, 80}, {40, 2}};
  for (const auto& c : cases) EXPECT_EQ(TGBandFactor(c.ms), c.k) << c.ms;
}

TEST_F(ThumbGen, BandHeightsBySourceSize) {
  // Each pair stands on both sides of a limit: 3000 x 3000 still gets 8 lines and one more row
  // brings 4; 2000 x 2000 still gets 16 and one more row brings 8.
  const struct {
    int w, h, lines;
  } cases[] = {{3000, 3001, 4}, {3000, 3000, 8}, {2000, 2001, 8}, {2000, 2000, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const Bytes flat = imgw::Jpeg(c.w, c.h, 1, Bytes(static_cast<size_t>(c.w) * c.h, 128), 50);
    CTEImageTG g(manager_);
    const TGRequest r{nullptr, Stream(flat), kRgb565, 100, 100, 0, 0};
    const TGOptions o{16, 0, 0, 1};
    // The band height is already set by Begin, so these large pictures need no decoding steps.
    ASSERT_EQ(g.Begin(&r, &o), 0);
    EXPECT_EQ(g.LinesPerBand(), c.lines);
  }
  // The whole-image flag: one band.
  CTEImageTG g(manager_);
  const TGRequest r{nullptr, Stream(exiftest::Photo(64, 48)), kRgb565, 32, 32, 1, 0};
  const TGOptions o{16, 0, 0, 1};
  ASSERT_EQ(g.Begin(&r, &o), 0);
  // Bands are counted in lines of the thumbnail, not of the source: 64 x 48 in a 32 x 32 box gives
  // 32 x 24, so one band of 24 lines covers it and the first Step finishes.
  EXPECT_EQ(g.LinesPerBand(), 24);
  EXPECT_EQ(g.Step(), kTGDone);
}

// On a clock that stands still the first band counts as 1 ms: later
// bands are 80 times as high.
TEST_F(ThumbGen, LaterBandsFollowTheFirstBandsTime) {
  // Nothing advances the clock after this, so the first band starts and ends at the same time,
  // whatever the speed of the machine.
  ce::virtual_clock_enable(1000);
  CTEImageTG g(manager_);
  const TGRequest r{nullptr, Stream(exiftest::Photo(640, 2000)), kRgb565, 64, 200, 0, 0};
  const TGOptions o{16, 0, 0, 1};
  ASSERT_EQ(g.Begin(&r, &o), 0);
  EXPECT_EQ(g.LinesPerBand(), 16);
  EXPECT_EQ(g.Step(), 0);
  EXPECT_EQ(g.CurrentLine(), 16);
  EXPECT_EQ(g.LinesPerBand(), 16 * 80);
  // 184 lines are left after the first band, fewer than the 1280 now allowed, so this step ends
  // the work and the line stops at 200 instead of running on to 1296.
  EXPECT_EQ(g.Step(), kTGDone);
  EXPECT_EQ(g.CurrentLine(), 200);
  ce::virtual_clock_disable();
}

TEST_F(ThumbGen, EncodedResultIsAJpegOfTheBox) {
  Run r = Make(exiftest::Photo(200, 100), kRgb24, 50, 50, {16, 1, 0, 1});
  ASSERT_EQ(r.last, kTGDone);
  ASSERT_EQ(r.result.isStream, 1);
  SysFile* s = static_cast<SysFile*>(r.result.result);
  Bytes got(static_cast<size_t>(SysFileGetSize(s)));
  SysFileRead(s, got.data(), static_cast<int32_t>(got.size()));
  ASSERT_GT(got.size(), 100u);
  EXPECT_EQ(got[0], 0xFF);
  EXPECT_EQ(got[1], 0xD8);
  // Freed before the check for djpeg, because GTEST_SKIP returns from the test at once.
  Free(r.result);
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  int w = 0, h = 0, ch = 0;
  EXPECT_FALSE(jpegtest::Djpeg(got, "", &w, &h, &ch, "encoded").empty());
  EXPECT_EQ(w, 50);
  EXPECT_EQ(h, 25);
}

TEST_F(ThumbGen, ComponentEntries) {
  ASSERT_EQ(TGRegister(manager_), 0);
  void* c = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager_, kClassThumbGenerator, &c), 0);
  uint32_t id = 0;
  EXPECT_EQ(SysCompGetClassId(c, &id), 0);
  EXPECT_EQ(id, kClassThumbGenerator);
  // Component entries are reached by slot number and cast to these types, so number and signature
  // must both match the generator's table: 4 begins, 5 steps, 6 takes the result and 8 checks a
  // file name.
  typedef int32_t (*FileFn)(void*, const WCHAR*, int32_t*);
  typedef int32_t (*BeginFn)(void*, const TGRequest*, const TGOptions*);
  typedef int32_t (*StepFn)(void*);
  typedef int32_t (*ResultFn)(void*, TGResult*);
  int32_t yes = 0;
  EXPECT_EQ(SysCompEntry<FileFn>(c, 8)(c, u"/DCIM/P1.JPG", &yes), 0);
  EXPECT_EQ(yes, 1);
  const TGRequest r{nullptr, Stream(exiftest::Photo(64, 48)), kRgb565, 32, 32, 0, 0};
  const TGOptions o{16, 0, 0, 1};
  ASSERT_EQ(SysCompEntry<BeginFn>(c, 4)(c, &r, &o), 0);
  int32_t st = 0;
  while ((st = SysCompEntry<StepFn>(c, 5)(c)) == 0) {
  }
  EXPECT_EQ(st, kTGDone);
  TGResult result{};
  EXPECT_EQ(SysCompEntry<ResultFn>(c, 6)(c, &result), 0);
  EXPECT_EQ(FrameOf(result)->width, 32);
  // The frame belongs to the caller once it is taken, so it is released here, apart from the
  // component's own uninit.
  Free(result);
  EXPECT_EQ(SysCompUninit(c), 0);
  ComponentClassInfo info{};
  void* cursor = nullptr;
  ASSERT_EQ(SysCompMgrEnumBegin(manager_, &cursor), 0);
  bool found = false;
  // The decoders and encoders are registered in the same manager, so the generator may come
  // anywhere in the enumeration; the |= keeps a match while later classes are visited.
  while (SysCompMgrEnumNext(manager_, cursor, &info) == 0)
    found |= info.classId == kClassThumbGenerator && info.mainType == 0x7000000 &&
             info.subType == 255 && info.priority == 3;
  SysCompMgrEnumEnd(manager_, cursor);
  EXPECT_TRUE(found);
}

}  // namespace
