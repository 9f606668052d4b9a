// The GPS segment writers: the laid-out bytes, the size rule, the area text
// cut, and photos carrying a written segment as read back by exiftool,
// exiv2, gpsbabel and djpeg.
#include <gtest/gtest.h>

#include "ce/bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jpegdriver.h"
#include "media/exif_gps.h"
#include "turbo_oracle.h"

namespace {

// A whole new APP1 segment as the metadata component lays it out.
std::vector<uint8_t> Segment(const ExifGpsInfo& info, int32_t be) {
  int32_t size = 0, n = 0;
  EXPECT_EQ(ExifGpsIfdSize(&info, &size, &n), 0);
  std::vector<uint8_t> b(kExifSegmentFixedBytes + size, 0xEE);
  ExifWriteApp1Header(b.data(), be, &info);
  ExifWriteFirstIfd(b.data(), 18, be);
  ExifWriteGpsIfd(b.data(), 36, be, &info);
  int32_t at = 38 + 12 * n;
  if (info.latitudePresent == 1) ExifWriteLatitudeData(b.data(), at, &info, be), at += 24;
  if (info.longitudePresent == 1) ExifWriteLongitudeData(b.data(), at, &info, be), at += 24;
  if (info.altitudePresent == 1) ExifWriteAltitudeData(b.data(), at, &info, be), at += 8;
  if (ExifGpsAreaLength(&info) > 0) ExifWriteAreaData(b.data(), at, &info);
  return b;
}

ExifGpsInfo Position(int32_t altitude) {
  ExifGpsInfo g{};
  g.latitudePresent = 1;
  g.latitudeDegrees = 48, g.latitudeMinutes = 8, g.latitudeSeconds = 30, g.latitudeRef = 'N';
  g.longitudePresent = 1;
  g.longitudeDegrees = 11, g.longitudeMinutes = 34, g.longitudeSeconds = 59, g.longitudeRef = 'W';
  g.altitudePresent = 1;
  g.altitude = altitude;
  return g;
}

std::vector<uint8_t> Sub(const std::vector<uint8_t>& b, size_t at, size_t n) {
  return std::vector<uint8_t>(b.begin() + at, b.begin() + at + n);
}

TEST(ExifGps, NothingPresentGivesTheVersionOnlyIfd) {
  const ExifGpsInfo none{};
  int32_t size = 0, n = 0;
  ASSERT_EQ(ExifGpsIfdSize(&none, &size, &n), 0);
  EXPECT_EQ(size, 14);
  EXPECT_EQ(n, 1);
  const std::vector<uint8_t> b = Segment(none, 1);
  const std::vector<uint8_t> expect = {
      0xFF, 0xE1, 0x00, 48,   'E',  'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0,  0, 0,
      8,    0,    1,    0x88, 0x25, 0,   4,   0,   0, 0, 1,   0,   0, 0,  26, 0, 0,
      0,    0,    0,    1,    0,    0,   0,   1,   0, 0, 0,   4,   2, 2,  0,  0};
  EXPECT_EQ(b, expect);
  EXPECT_EQ(ExifGpsIfdSize(&none, nullptr, &n), 2);
  EXPECT_EQ(ExifWriteGpsVersion(nullptr, 0, 1), 2);
}

TEST(ExifGps, LatitudeExampleBytes) {
  ExifGpsInfo g{};
  g.latitudePresent = 1;
  g.latitudeDegrees = 48, g.latitudeMinutes = 8, g.latitudeSeconds = 30, g.latitudeRef = 'N';
  const std::vector<uint8_t> b = Segment(g, 1);
  EXPECT_EQ(b[37], 3);  // version and the latitude pair
  EXPECT_EQ(Sub(b, 38 + 12, 12), (std::vector<uint8_t>{0, 1, 0, 2, 0, 0, 0, 2, 0x4E, 0, 0, 0}));
  EXPECT_EQ(Sub(b, 38 + 24, 8), (std::vector<uint8_t>{0, 2, 0, 5, 0, 0, 0, 3}));
  const int32_t data = 28 + 12 * 3;
  EXPECT_EQ(Sub(b, 38 + 32, 4), (std::vector<uint8_t>{0, 0, 0, static_cast<uint8_t>(data)}));
  EXPECT_EQ(Sub(b, 10 + data, 24),
            (std::vector<uint8_t>{0, 0, 0, 0x30, 0, 0, 0,    1,    0, 0, 0, 8,
                                  0, 0, 0, 1,    0, 0, 0x75, 0x30, 0, 0, 3, 0xE8}));
  // Intel order: the same entry least significant byte first.
  const std::vector<uint8_t> le = Segment(g, 0);
  EXPECT_EQ(le[10], 'I');
  EXPECT_EQ(Sub(le, 38 + 24, 8), (std::vector<uint8_t>{2, 0, 5, 0, 3, 0, 0, 0}));
  EXPECT_EQ(Sub(le, 2, 2), Sub(b, 2, 2));  // the JPEG length stays big-endian
}

TEST(ExifGps, AltitudeReferenceAndAreaText) {
  const struct { int32_t altitude, ref, value; } rows[] = {{0, 1, 0}, {-12, 1, 12}, {35, 0, 35}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.altitude);
    const std::vector<uint8_t> b = Segment(Position(r.altitude), 1);
    // Entries: version, lat ref, lat, lon ref, lon, alt ref, alt.
    const size_t altRef = 38 + 12 * 5;
    EXPECT_EQ(Sub(b, altRef, 12),
              (std::vector<uint8_t>{0, 5, 0, 1, 0, 0, 0, 1, static_cast<uint8_t>(r.ref), 0, 0, 0}));
    const size_t data = 38 + 12 * 7 + 48;
    EXPECT_EQ(Sub(b, data, 8),
              (std::vector<uint8_t>{0, 0, 0, static_cast<uint8_t>(r.value), 0, 0, 0, 1}));
  }
  ExifGpsInfo g{};
  g.areaPresent = 1;
  g.areaText = "";
  int32_t size = 0, n = 0;
  ExifGpsIfdSize(&g, &size, &n);
  EXPECT_EQ(n, 1);  // an empty text writes no tag 28
  g.areaText = "Hut";
  ExifGpsIfdSize(&g, &size, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(size, 14 + 12);  // held in its entry: no data of its own
  const std::vector<uint8_t> b = Segment(g, 1);
  EXPECT_EQ(b.size(), 36u + 26u);
  EXPECT_EQ(Sub(b, 38 + 12, 12), (std::vector<uint8_t>{0, 28, 0, 7, 0, 0, 0, 4, 'H', 'u', 't', 0}));
  g.areaText = "Huts";
  ExifGpsIfdSize(&g, &size, &n);
  EXPECT_EQ(size, 14 + 4 + 13);
  const std::vector<uint8_t> c = Segment(g, 1);
  EXPECT_EQ(Sub(c, 38 + 12, 12), (std::vector<uint8_t>{0, 28, 0, 7, 0, 0, 0, 5, 0, 0, 0, 28 + 24}));
  EXPECT_EQ(Sub(c, c.size() - 5, 5), (std::vector<uint8_t>{'H', 'u', 't', 's', 0}));
}

// Fault: an area text long enough to push the segment past 65535 bytes
// wrapped the length field; it is cut to fit.
TEST(ExifGps, LongAreaTextIsCutToFitTheSegment) {
  const std::string text(70000, 'a');
  ExifGpsInfo g = Position(10);
  g.areaPresent = 1;
  g.areaText = text.c_str();
  int32_t size = 0, n = 0;
  ExifGpsIfdSize(&g, &size, &n);
  EXPECT_EQ(size + kExifSegmentFixedBytes - 2, 65535);
  const std::vector<uint8_t> b = Segment(g, 1);
  EXPECT_EQ(ce::get_be16(&b[2]), 65535);
  EXPECT_EQ(b.size(), 65537u);
  EXPECT_EQ(b.back(), 0);
  EXPECT_EQ(b[b.size() - 2], 'a');
}

std::string WritePhoto(const ExifGpsInfo& g, int32_t be, const std::string& name) {
  const std::vector<uint8_t> segment = Segment(g, be);
  const TestPlanes p = MakePlanes(1, 64, 48, 0);
  JpegDriverEncodeParams params;
  params.width = 64;
  params.height = 48;
  params.header = segment.data();
  params.headerLength = static_cast<int32_t>(segment.size());
  std::vector<uint8_t> bytes;
  EXPECT_EQ(JpegDriverEncodeToBytes(&bytes, params, p.ptr, p.pitch), 0);
  const std::string path = TempPath(name);
  WriteFile(path, bytes);
  return path;
}

TEST(ExifGps, PhotoOpensInDjpeg) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "needs djpeg";
  for (int32_t be = 0; be < 2; ++be) {
    const std::string path = WritePhoto(Position(512), be, "djpeg" + std::to_string(be) + ".jpg");
    std::string out;
    EXPECT_EQ(RunTool("djpeg -pnm " + path + " > /dev/null", &out), 0) << out;
  }
}

TEST(ExifGps, ExiftoolReadsThePositionBack) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  const struct {
    int32_t altitude;
    const char* expect;
  } rows[] = {{512, "48.1416666666667 -11.5830555555556 512"},
              // Sea level carries reference 1 ("below"): exiftool still
              // prints 0.
              {0, "48.1416666666667 -11.5830555555556 0"},
              {-12, "48.1416666666667 -11.5830555555556 -12"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.altitude);
    const std::string path = WritePhoto(Position(r.altitude), 1, "exiftool.jpg");
    std::string out;
    ASSERT_EQ(RunTool("exiftool -n -s3 -GPSLatitude -GPSLongitude -GPSAltitude " + path, &out), 0);
    std::string joined;
    for (char c : out) joined += c == '\n' ? ' ' : c;
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    EXPECT_EQ(joined, r.expect);
    ASSERT_EQ(RunTool("exiftool -n -s3 -GPSLatitudeRef -GPSLongitudeRef " + path, &out), 0);
    EXPECT_EQ(out, "N\nW\n");
  }
  // The GPS IFD without a next-IFD word: exiftool reads it silently.
  const std::string path = WritePhoto(Position(512), 1, "exiftool-warn.jpg");
  std::string out;
  RunTool("exiftool -s3 -Warning " + path, &out);
  EXPECT_EQ(out, "");
}

TEST(ExifGps, Exiv2ReadsThePositionBack) {
  if (!HaveTool("exiv2")) GTEST_SKIP() << "needs exiv2";
  const std::string path = WritePhoto(Position(512), 0, "exiv2.jpg");
  std::string out;
  RunTool("exiv2 -pv " + path, &out);
  const char* lines[] = {"GPSLatitudeRef              Ascii       2  N",
                         "GPSLatitude                 Rational    3  48/1 8/1 30000/1000",
                         "GPSLongitudeRef             Ascii       2  W",
                         "GPSLongitude                Rational    3  11/1 34/1 59000/1000",
                         "GPSAltitudeRef              Byte        1  0",
                         "GPSAltitude                 Rational    1  512/1"};
  for (const char* line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << out;
  // The GPS IFD without a next-IFD word: exiv2 reads it and says so.
  EXPECT_NE(out.find("Directory GPSInfo has an unexpected next pointer; ignored."),
            std::string::npos)
      << out;
}

TEST(ExifGps, GpsbabelReadsThePositionBack) {
  if (!HaveTool("gpsbabel")) GTEST_SKIP() << "needs gpsbabel";
  const std::string path = WritePhoto(Position(512), 1, "gpsbabel.jpg");
  std::string out;
  ASSERT_EQ(RunTool("gpsbabel -i exif -f " + path + " -o unicsv -F -", &out), 0) << out;
  EXPECT_NE(out.find("48.141667"), std::string::npos) << out;
  EXPECT_NE(out.find("-11.583056"), std::string::npos) << out;
  EXPECT_NE(out.find("512"), std::string::npos) << out;
}

// Fault: texts of three characters or fewer went out of line, where TIFF
// readers (which take a value of four bytes or fewer from the entry) read
// the offset as the text. Every length reads back in exiftool and exiv2.
TEST(ExifGps, AreaTextsOfEveryLengthReadBackInTools) {
  const bool exiftool = HaveTool("exiftool"), exiv2 = HaveTool("exiv2");
  if (!exiftool && !exiv2) GTEST_SKIP() << "needs exiftool or exiv2";
  const std::string long_text(300, 'x');
  const char* texts[] = {"", "C", "Col", "Cols", "Colle", long_text.c_str()};
  for (int32_t be = 0; be < 2; ++be) {
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(text) + (be ? " MM" : " II"));
      ExifGpsInfo g = Position(512);
      g.areaPresent = 1;
      g.areaText = text;
      const std::string path = WritePhoto(g, be, "area.jpg");
      std::string out;
      if (exiftool) {
        ASSERT_EQ(RunTool("exiftool -n -s3 -GPSAreaInformation -GPSLatitude " + path, &out), 0);
        // An empty text writes no tag: only the latitude is printed.
        EXPECT_EQ(out, (*text ? std::string(text) + "\n" : std::string()) + "48.1416666666667\n");
      }
      if (exiv2) {
        RunTool("exiv2 -Pkych -g GPSAreaInformation " + path, &out);
        if (*text) {
          // The count, then the bytes as exiv2 dumps them (first 16).
          const size_t type = out.find("Undefined");
          ASSERT_NE(type, std::string::npos) << out;
          EXPECT_EQ(std::strtoul(out.c_str() + type + 9, nullptr, 10), std::strlen(text) + 1);
          std::string hex = "0000 ";
          for (size_t i = 0; i < 16 && i <= std::strlen(text); ++i) {
            char b[4];
            std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(text[i]));
            hex += b;
          }
          EXPECT_NE(out.find(hex), std::string::npos) << hex << "\n" << out;
        } else {
          EXPECT_EQ(out.find("GPSAreaInformation"), std::string::npos) << out;
        }
      }
    }
  }
}

}  // namespace
