// The Exif reader on JPEG files from the builder (both byte orders) and on
// the public samples that Debian's goexif package ships, checked against
// exiftool.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "media/exif_gps.h"
#include "media/exifreader.h"
#include "tagtestsupport.h"

using namespace tagtest;

namespace {

// Lets a unique_ptr release a parse result through ExifFree, so a test that leaves early on a
// failed ASSERT still frees it.
struct ExifDeleter {
  void operator()(ExifInfo* p) const { ExifFree(p); }
};
using Exif = std::unique_ptr<ExifInfo, ExifDeleter>;

// The bytes come in by value because the memory file is opened on their buffer, which has to stay
// in place until SysFileClose. The pair returns the status and the sole owner of the result.
std::pair<int32_t, Exif> ReadExif(Bytes bytes, int32_t mode = kExifParse) {
  SysFile* f = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
  // A non-null dummy, so that a null result proves ExifRead wrote it. SegmentsAndFileKinds expects
  // null for each failing file; a pointer left untouched would show there as non-null.
  ExifInfo* out = reinterpret_cast<ExifInfo*>(1);
  const int32_t status = ExifRead(f, &out, mode);
  SysFileClose(f);
  return {status, Exif(out)};
}

// Builds a TIFF block from entries of tag, type, count and value bytes, the main directory first
// and the Exif directory second. Counts of text include the closing zero, such as 8 for "Model 7".
// The user comment has 12 bytes, an 8-byte character code and four letters without a closing zero,
// so the reader has to end that string itself.
Bytes Camera(bool little, uint16_t dimensionType) {
  // The entry's type and the width of its value must change together: 2048 is 08 00 as a
  // big-endian SHORT but 00 00 08 00 as a LONG, whose first half alone reads as 0.
  auto dim = [&](uint32_t v) {
    return dimensionType == 3 ? Short(little, static_cast<uint16_t>(v)) : Long(little, v);
  };
  // Numerator, then denominator: 1/250 in eight bytes, too wide for the four-byte value field of
  // an entry, so it is reached through an offset.
  Bytes rational = Long(little, 1);
  Append(rational, Long(little, 250));
  return Tiff(little,
              {{271, 2, 4, Ascii("Cam")},
               {272, 2, 8, Ascii("Model 7")},
               {274, 3, 1, Short(little, 6)},
               {306, 2, 20, Ascii("2008:07:14 11:00:00")}},
              {{33434, 5, 1, rational},
               {36867, 2, 20, Ascii("2008:07:14 10:23:45")},
               {40962, dimensionType, 1, dim(2048)},
               {40963, dimensionType, 1, dim(1536)},
               {37510, 7, 12, Concat({Str("ASCII\0\0\0", 8), Str("hey!")})}});
}

}  // namespace

TEST(ExifReader, CameraFieldsInBothByteOrders) {
  for (bool little : {true, false})
    for (uint16_t type : {uint16_t{3}, uint16_t{4}}) {
      SCOPED_TRACE(std::string(little ? "II" : "MM") + (type == 3 ? " SHORT" : " LONG"));
      auto [status, x] = ReadExif(Jpeg(Camera(little, type)));
      ASSERT_EQ(status, 0);
      ASSERT_TRUE(x);
      EXPECT_EQ(x->valid, 1);
      EXPECT_STREQ(x->make, "Cam") << "4 bytes lie in the entry itself";
      EXPECT_STREQ(x->model, "Model 7");
      EXPECT_EQ(x->orientation, 6);
      EXPECT_STREQ(x->dateTime, "2008:07:14 11:00:00");
      EXPECT_STREQ(x->dateTimeOriginal, "2008:07:14 10:23:45");
      // The present table holds the entry's count, not just a flag: 19 characters and the closing
      // zero make 20.
      EXPECT_EQ(x->present[kExifDateTimeOriginal], 20);
      // Found 2026-12: LONG dimensions were read as their high half in MM files.
      EXPECT_EQ(x->pixelXDimension, 2048u);
      EXPECT_EQ(x->pixelYDimension, 1536u);
      EXPECT_EQ(x->exposureTime.numerator, 1u);
      EXPECT_EQ(x->exposureTime.denominator, 250u);
      EXPECT_STREQ(x->userComment, "hey!");
    }
}

TEST(ExifReader, SegmentsAndFileKinds) {
  const Bytes tiff = Camera(true, 3);
  const Bytes whole = Jpeg(tiff);
  struct Case {
    const char* legend;
    Bytes file;
    int32_t status;
  } cases[] = {
      {"APP1 without APP0", Jpeg(tiff, false), 0},
      {"no APP1 before the quantisation tables", Jpeg(tiff, true, false), kExifNotFound},
      {"a PNG file", Concat({Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, Bytes(40, 0)}),
       kExifNotFound},
      {"zero bytes", Bytes{}, kExifNotFound},
      {"truncated inside the Exif segment", Bytes(whole.begin(), whole.begin() + 60),
       kExifNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Bytes file = c.file;
    // The empty case gets one zero byte so that data() points at real storage; the reader
    // therefore sees a one-byte file.
    if (file.empty()) file.push_back(0);
    auto [status, x] = ReadExif(file);
    EXPECT_EQ(status, c.status);
    // Status and pointer must agree: a result exists exactly when the status is 0.
    EXPECT_EQ(x != nullptr, c.status == 0);
  }
  EXPECT_EQ(ReadExif(Jpeg(tiff), 0).first, kExifNotFound) << "mode 0 only finds the segment";
  // An XMP segment before the Exif one is skipped.
  Bytes xmp{0xFF, 0xD8, 0xFF, 0xE1, 0, 12};
  Append(xmp, Str("http://ns.a"));
  // The segment length of 12 counts its own two bytes, leaving 10 for the payload. The text has 11
  // characters, so the last one goes; otherwise the next marker would be off by one byte.
  xmp.pop_back();
  Bytes rest = Jpeg(tiff, false);
  // Skips the second file's two-byte start marker, since xmp already begins with one.
  xmp.insert(xmp.end(), rest.begin() + 2, rest.end());
  EXPECT_EQ(ReadExif(xmp).first, 0);
}

// The reader takes a file's first 16 KiB, then reads larger pieces as they
// stand: segments before the Exif one and Exif segments of any size around
// those bounds read alike.
TEST(ExifReader, SegmentsOfEverySizeAroundTheReadersWindows) {
  // With 0 bytes before it the Exif segment starts inside the first 16 KiB, with 20000 it lies
  // wholly behind them, and 12000 with a description of 6000 makes it straddle the bound. The
  // largest values still fit the 16-bit segment length.
  for (const int32_t before : {0, 6000, 12000, 20000, 60000})
    for (const int32_t description : {0, 6000, 9000, 15000, 40000}) {
      SCOPED_TRACE("APP2 of " + std::to_string(before) + ", description of " +
                   std::to_string(description));
      Bytes tiff = Camera(true, 3);
      // Without a description the Camera block stays. Otherwise a smaller block replaces it,
      // holding just the fields checked below; the count is one more than the description for its
      // closing zero.
      if (description > 0)
        tiff = Tiff(true,
                    {{271, 2, 4, Ascii("Cam")},
                     {270, 2, static_cast<uint32_t>(description) + 1,
                      Ascii(std::string(static_cast<size_t>(description), 'd'))}},
                    {{36867, 2, 20, Ascii("2008:07:14 10:23:45")}});
      Bytes file{0xFF, 0xD8};
      if (before > 0) {
        file.insert(file.end(), {0xFF, 0xE2});
        // The length field includes itself: 6000 bytes of filler are announced as 6002. The filler
        // byte is never FF, so it cannot pass for a marker.
        Be(file, static_cast<uint64_t>(before) + 2, 2);
        Append(file, Bytes(static_cast<size_t>(before), 0x5A));
      }
      const Bytes exif = Jpeg(tiff, false);
      file.insert(file.end(), exif.begin() + 2, exif.end());
      auto [status, x] = ReadExif(file);
      ASSERT_EQ(status, 0);
      ASSERT_TRUE(x);
      EXPECT_STREQ(x->make, "Cam");
      EXPECT_STREQ(x->dateTimeOriginal, "2008:07:14 10:23:45");
      if (description > 0) {
        ASSERT_NE(x->imageDescription, nullptr);
        // The full length is expected even at 40000, so a description cut at a read window fails
        // here.
        EXPECT_EQ(std::strlen(x->imageDescription), static_cast<size_t>(description));
      }
    }
}

TEST(ExifReader, ExifIfdAliasesAndOutOfRangeValues) {
  // Tag 0x02A0 is 0xA002, the usual width tag 40962, with its two bytes swapped; the reader takes
  // it as the same field.
  auto [status, x] =
      ReadExif(Jpeg(Tiff(true, {{271, 2, 3, Ascii("ab")}}, {{0x02A0, 3, 1, Short(true, 640)}})));
  ASSERT_EQ(status, 0);
  EXPECT_EQ(x->pixelXDimension, 640u);

  // A value offset beyond the data stops the parse; fields before it stay.
  Bytes t = Tiff(false, {{271, 2, 4, Ascii("Cam")}, {272, 2, 40, Bytes(40, 'm')}}, {});
  // The index adds up the 8-byte header, the 2-byte entry count, the first 12-byte entry and 8
  // bytes into the second. In big-endian order that is the top byte of the offset, which now
  // points far past the data.
  t[8 + 2 + 12 + 8] = 0x7F;  // Model's offset
  auto [s2, y] = ReadExif(Jpeg(t));
  ASSERT_EQ(s2, 0);
  EXPECT_STREQ(y->make, "Cam");
  EXPECT_EQ(y->model, nullptr);

  // A UserComment shorter than its 8-byte code holds nothing (no read before it).
  auto [s3, z] =
      ReadExif(Jpeg(Tiff(true, {}, {{37510, 7, 5, Str("ASCII")}, {40963, 3, 1, Short(true, 9)}})));
  ASSERT_EQ(s3, 0);
  EXPECT_EQ(z->userComment, nullptr);
  // The height entry follows the short comment, so this shows that the walk goes on after it,
  // unlike after a bad offset.
  EXPECT_EQ(z->pixelYDimension, 9u);

  // An entry count running past the data ends the walk.
  Bytes many = Tiff(true, {{274, 3, 1, Short(true, 1)}}, {});
  // Bytes 8 and 9 are the first directory's entry count, raised from 1 to 65535. The one real
  // entry must still be read.
  many[8] = 0xFF, many[9] = 0xFF;
  auto [s4, w] = ReadExif(Jpeg(many));
  EXPECT_EQ(s4, 0);
  EXPECT_EQ(w->orientation, 1);
}

namespace {

const char* kSamples = "/usr/share/gocode/src/github.com/rwcarlsen/goexif/exif";

// Asks exiftool for one tag: -s3 prints the bare value and -n keeps numbers unformatted. An absent
// tag gives an empty string, because error output is dropped and trailing newlines are trimmed.
std::string ExifTool(const std::filesystem::path& file, const char* tag) {
  std::string out =
      RunCommand("exiftool -s3 -n -" + std::string(tag) + " '" + file.string() + "' 2>/dev/null");
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A photo geotagged by the device's own writer: its area text has no
// character code in front.
Bytes GeotaggedPhoto(const char* area, int32_t be) {
  ExifGpsInfo g{};
  g.latitudePresent = g.longitudePresent = 1;
  g.latitudeDegrees = 47, g.latitudeMinutes = 30, g.latitudeRef = 'N';
  g.longitudeDegrees = 8, g.longitudeMinutes = 15, g.longitudeRef = 'E';
  g.areaPresent = 1;
  g.areaText = area;
  int32_t size = 0, n = 0;
  // Sizes come first: size sets the buffer length, and n, the number of directory entries, places
  // the data area below.
  ExifGpsIfdSize(&g, &size, &n);
  Bytes seg(static_cast<size_t>(kExifSegmentFixedBytes + size), 0);
  ExifWriteApp1Header(seg.data(), be, &g);
  ExifWriteFirstIfd(seg.data(), 18, be);
  ExifWriteGpsIfd(seg.data(), 36, be, &g);
  // The GPS directory starts at 36 with a 2-byte count, so its n entries of 12 bytes begin at 38
  // and the data follows them. Latitude and longitude each take 24 bytes, three rationals of 8,
  // which gives the steps of 24 and 48.
  const int32_t at = 38 + 12 * n;
  ExifWriteLatitudeData(seg.data(), at, &g, be);
  ExifWriteLongitudeData(seg.data(), at + 24, &g, be);
  ExifWriteAreaData(seg.data(), at + 48, &g);
  // The first 10 bytes are the marker, the length and the Exif identifier. Jpeg adds its own, so
  // only the TIFF part is passed on.
  Bytes b = Jpeg(Bytes(seg.begin() + 10, seg.end()));
  return b;
}

std::pair<int32_t, std::string> ReadArea(Bytes bytes) {
  SysFile* f = SysMemFileOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
  ExifGps gps{};
  const int32_t status = ExifReadGps(f, &gps);
  SysFileClose(f);
  return {status, gps.area};
}

// Fault: the first 8 bytes of every area text were dropped as a character
// code, so the device's own texts read as nothing or their tail.
TEST(ExifReader, AreaTextsWithAndWithoutCharacterCode) {
  // Must outlive rows, which keeps a pointer into it. The area text is cut at 63 characters. The
  // lengths 3, 4 and 5 lie around an entry's four-byte value field, and the texts fall on both
  // sides of the 8-byte code.
  const std::string longText(100, 'x');
  const struct {
    const char* text;
    std::string expect;
  } rows[] = {{"", ""},
              {"C", "C"},
              {"Col", "Col"},
              {"Cols", "Cols"},
              {"Colle", "Colle"},
              {"Lake shore", "Lake shore"},
              {longText.c_str(), longText.substr(0, 63)}};
  for (int32_t be = 0; be < 2; ++be) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.text) + (be ? " MM" : " II"));
      const auto [status, area] = ReadArea(GeotaggedPhoto(row.text, be));
      EXPECT_EQ(status, 0);
      EXPECT_EQ(area, row.expect);
    }
  }
  // The rows from the device's own writer are already checked here, so a machine without the tools
  // still tests them.
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  if (!HaveTool("convert")) GTEST_SKIP() << "needs convert (imagemagick)";
  DeviceRoot root;
  const std::string dir = root.path().string();
  // These texts carry a character code in front. The accented letter goes in as two UTF-8 bytes
  // and must come back as the single byte E8.
  const struct {
    const char* value;
    const char* expect;
  } tool[] = {{"Col", "Col"}, {"Lake shore", "Lake shore"}, {"Gen\xc3\xa8ve", "Gen\xe8ve"}};
  for (const auto& row : tool) {
    SCOPED_TRACE(row.value);
    const std::string said =
        RunCommand("cd '" + dir +
                   "' && convert -size 8x8 xc:blue t.jpg && exiftool -q -q -overwrite_original "
                   "-GPSLatitude=47.5 -GPSLatitudeRef=N -GPSLongitude=8.25 -GPSLongitudeRef=E "
                   "'-GPSAreaInformation=" +
                   std::string(row.value) + "' t.jpg 2>&1");
    std::ifstream in(dir + "/t.jpg", std::ios::binary);
    const auto [status, area] = ReadArea(Bytes(std::istreambuf_iterator<char>(in), {}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(area, row.expect) << said;
  }
}

}  // namespace

TEST(ExifReader, PublicSamplesAgreeWithExiftool) {
  if (!std::filesystem::is_directory(std::string(kSamples) + "/samples"))
    GTEST_SKIP() << "needs golang-github-rwcarlsen-goexif-dev";
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  int compared = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(kSamples) + "/samples")) {
    const auto& p = entry.path();
    std::string ext = p.extension().string();
    if (ext != ".jpg" && ext != ".JPG" && ext != ".jpeg") continue;
    SCOPED_TRACE(p.filename().string());
    // The reader opens device paths, so the sample's folder becomes the device root and the file
    // name follows a backslash.
    ce::set_device_root(p.parent_path().string());
    const std::u16string device = u"\\" + p.filename().u16string();
    SysFile* f = SysFileOpen(device.c_str(), 1);
    ASSERT_TRUE(f);
    ExifInfo* x = nullptr;
    const int32_t status = ExifRead(f, &x, kExifParse);
    SysFileClose(f);
    Exif hold(x);
    const std::string date = ExifTool(p, "ExifIFD:DateTimeOriginal");
    if (status != 0) {
      EXPECT_EQ(date, "") << "exiftool sees an Exif date where the reader found none";
      continue;
    }
    if (!date.empty()) {
      // Compares only the 19 characters of date and time, leaving out whatever may follow them.
      EXPECT_EQ(std::string(x->dateTimeOriginal).substr(0, 19), date.substr(0, 19));
    }
    const std::string width = ExifTool(p, "ExifIFD:ExifImageWidth");
    // A width is compared only when both sides have one; a field missing on either side is no
    // failure.
    if (!width.empty() && x->present[kExifPixelXDimension]) {
      EXPECT_EQ(std::to_string(x->pixelXDimension), width);
    }
    const std::string height = ExifTool(p, "ExifIFD:ExifImageHeight");
    if (!height.empty() && x->present[kExifPixelYDimension]) {
      EXPECT_EQ(std::to_string(x->pixelYDimension), height);
    }
    ++compared;
  }
  // Guards against an empty pass: at least four samples must have been parsed and compared.
  EXPECT_GT(compared, 3);
}

TEST(ExifReader, CorruptSamplesEndWithoutHanging) {
  const std::string dir = std::string(kSamples) + "/corrupt";
  if (!std::filesystem::is_directory(dir))
    GTEST_SKIP() << "needs golang-github-rwcarlsen-goexif-dev";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    ce::set_device_root(entry.path().parent_path().string());
    const std::u16string device = u"\\" + entry.path().filename().u16string();
    SysFile* f = SysFileOpen(device.c_str(), 1);
    ASSERT_TRUE(f);
    ExifInfo* x = nullptr;
    // The status is ignored, as damaged files may succeed or fail; the test asks only that the
    // call returns and that its result can be freed.
    ExifRead(f, &x, kExifParse);
    SysFileClose(f);
    ExifFree(x);
  }
}

// 70000 needs more than 16 bits: its high half is 1 and its low half 4464, so reading either half
// alone fails. The picture itself is 16 by 8, so the expected values can come only from the Exif
// entries.
TEST(ExifReader, BigEndianLongDimensionsWrittenByExiftool) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  if (!HaveTool("convert")) GTEST_SKIP() << "needs convert (imagemagick)";
  DeviceRoot root;
  // exiftool writes the dimensions as SHORT unless a user definition makes them LONG.
  root.Write("long.cfg", Str("%Image::ExifTool::UserDefined = ('Image::ExifTool::Exif::Main' => {\n"
                             "  0xa002 => { Name => 'ExifImageWidth', Writable => 'int32u', "
                             "WriteGroup => 'ExifIFD' },\n"
                             "  0xa003 => { Name => 'ExifImageHeight', Writable => 'int32u', "
                             "WriteGroup => 'ExifIFD' },\n"
                             "});\n1;\n"));
  const std::string dir = root.path().string();
  RunCommand(
      "cd '" + dir +
      "' && convert -size 16x8 xc:red mm.jpg && exiftool -config long.cfg -q "
      "-overwrite_original -ExifByteOrder=MM -Make=Cam '-DateTimeOriginal=2011:01:02 03:04:05' "
      "-ExifImageWidth=70000 -ExifImageHeight=1234 mm.jpg 2>&1");
  // Makes sure exiftool really wrote 32-bit values; with SHORT entries the test would not cover
  // the LONG path.
  ASSERT_NE(RunCommand("exiftool -v3 '" + dir + "/mm.jpg'").find("int32u"), std::string::npos);
  SysFile* f = SysFileOpen(u"\\mm.jpg", 1);
  ASSERT_TRUE(f);
  ExifInfo* x = nullptr;
  ASSERT_EQ(ExifRead(f, &x, kExifParse), 0);
  SysFileClose(f);
  Exif hold(x);
  EXPECT_EQ(x->pixelXDimension, 70000u);
  EXPECT_EQ(x->pixelYDimension, 1234u);
  EXPECT_STREQ(x->make, "Cam");
  EXPECT_STREQ(x->dateTimeOriginal, "2011:01:02 03:04:05");
}
