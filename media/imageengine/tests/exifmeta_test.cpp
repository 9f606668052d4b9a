// Geotagging photos: positions written into photos without Exif, with a
// camera's Exif and IFD1 thumbnail, and with GPS fields already present,
// read back by our reader, exiftool and exiv2; the offsets an edit moves;
// removals; and photos left byte-identical when a rewrite cannot finish or
// the Exif block is malformed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "ce/hostio.h"
#include "exiftest.h"
#include "media/exifmeta.h"

namespace {

using exiftest::App1;
using exiftest::App1At;
using exiftest::Bytes;
using exiftest::Ifd0;
using exiftest::T16;
using exiftest::T32;
using exiftest::TagValue;

class ExifMeta : public exiftest::PhotoTest {
 protected:
  // "plain": libjpeg's JFIF only; "camera": ten IFD0 entries and an IFD1
  // thumbnail; "gps": camera plus GPS fields written by exiftool.
  void Make(const std::string& name, const std::string& kind) {
    Put(name, exiftest::Photo(64, 48));
    if (kind == "plain") return;
    Put("thumb.jpg", exiftest::Photo(16, 12, 3));
    ASSERT_EQ(exiftest::AddCameraExif(Host(name), Host("thumb.jpg")), 0);
    std::filesystem::remove(Host("thumb.jpg"));
    if (kind != "gps") return;
    ASSERT_EQ(exiftest::Exiftool("-GPSLatitude=10.5 -GPSLatitudeRef=S -GPSLongitude=20.25 "
                                 "-GPSLongitudeRef=E -GPSAltitude=100 -GPSAltitudeRef=0",
                                 Host(name)),
              0);
  }
  std::string Tool(const std::string& command) {
    std::string out;
    RunTool(command, &out);
    return out;
  }
};

GpsExifRecord Position(double lat, double lon, double alt) {
  GpsExifRecord r;
  GpsExifFromDegrees(lat, lon, alt, &r);
  return r;
}

double Degrees(const ExifGpsInfo& g, bool latitude) {
  const double v =
      latitude ? g.latitudeDegrees + g.latitudeMinutes / 60.0 + g.latitudeSeconds / 3600.0
               : g.longitudeDegrees + g.longitudeMinutes / 60.0 + g.longitudeSeconds / 3600.0;
  const int32_t ref = latitude ? g.latitudeRef : g.longitudeRef;
  return ref == 'S' || ref == 'W' ? -v : v;
}

TEST(ExifRecord, DegreesToWholeSeconds) {
  const GpsExifRecord r = Position(48.8583, 2.2945, 35.7);
  EXPECT_EQ(r.gps.latitudeDegrees, 48);
  EXPECT_EQ(r.gps.latitudeMinutes, 51);
  EXPECT_EQ(r.gps.latitudeSeconds, 29);
  EXPECT_EQ(r.gps.latitudeRef, 'N');
  EXPECT_EQ(r.gps.longitudeDegrees, 2);
  EXPECT_EQ(r.gps.longitudeMinutes, 17);
  EXPECT_EQ(r.gps.longitudeSeconds, 40);
  EXPECT_EQ(r.gps.altitude, 35);
  const GpsExifRecord s = Position(-33.8568, -151.2153, -12);
  EXPECT_EQ(s.gps.latitudeRef, 'S');
  EXPECT_EQ(s.gps.longitudeRef, 'W');
  EXPECT_EQ(s.gps.latitudeDegrees, 33);
  EXPECT_EQ(s.gps.latitudeMinutes, 51);
  EXPECT_EQ(s.gps.latitudeSeconds, 24);
  EXPECT_EQ(s.gps.altitude, -12);
}

TEST_F(ExifMeta, PhotoWithoutExifGetsTheSegmentAfterApp0) {
  Make("p.jpg", "plain");
  const Bytes before = Get("p.jpg");
  ASSERT_EQ(before[2], 0xFF);
  ASSERT_EQ(before[3], 0xE0);
  const size_t app0End = 4 + ce::get_be16(&before[4]);
  const GpsExifRecord r = Position(48.8583, 2.2945, 35);
  ASSERT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &r), 0);
  const Bytes after = Get("p.jpg");
  ASSERT_EQ(App1At(after), app0End);
  const Bytes seg = App1(after);
  EXPECT_EQ(seg.size(), 178u);
  EXPECT_EQ(T16(seg, 36), 7u);  // GPS IFD entries
  // Everything else is the old file around the new segment.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + app0End, after.begin()));
  EXPECT_TRUE(std::equal(before.begin() + app0End, before.end(), after.begin() + app0End + 178));
  GpsExifRecord back;
  ASSERT_EQ(ExifReadGpsFromFile(Device("p.jpg").c_str(), &back), 0);
  EXPECT_EQ(back.gps.latitudeDegrees, 48);
  EXPECT_EQ(back.gps.latitudeMinutes, 51);
  EXPECT_EQ(back.gps.latitudeSeconds, 29);
  EXPECT_EQ(back.gps.longitudeSeconds, 40);
  EXPECT_EQ(back.gps.altitude, 35);
  EXPECT_EQ(back.gps.altitudeRef, 0);
  ExifReleaseGpsInfo(&back);
  EXPECT_TRUE(Others("p.jpg").empty());
}

// Every kind of photo, several positions: our reader, exiftool -n and
// exiv2 -pv agree with the record, and djpeg opens photo and thumbnail.
TEST_F(ExifMeta, GeotagsReadBackByTheTools) {
  struct Case {
    const char* kind;
    double lat, lon, alt;
  } cases[] = {{"plain", 48.8583, 2.2945, 35},
               {"camera", -33.8568, 151.2153, -12},
               {"gps", 61.5, -149.75, 0},
               {"camera", 0.0005, -0.0005, 8848},
               {"gps", -10.25, 20.5, -400}};
  const bool exiftool = HaveTool("exiftool");
  const bool exiv2 = HaveTool("exiv2");
  const bool djpeg = HaveTool("djpeg");
  if (!exiftool) GTEST_SKIP() << "needs exiftool";
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "photo" + std::to_string(n++) + ".jpg";
    SCOPED_TRACE(name + " " + c.kind);
    Make(name, c.kind);
    const bool hadThumb = std::string(c.kind) != "plain";
    GpsExifRecord r = Position(c.lat, c.lon, c.alt);
    ASSERT_EQ(ExifWriteGps(Device(name).c_str(), &r), 0);
    GpsExifRecord back;
    ASSERT_EQ(ExifReadGpsFromFile(Device(name).c_str(), &back), 0);
    EXPECT_EQ(back.gps.latitudePresent, 1);
    EXPECT_EQ(back.gps.latitudeRef, r.gps.latitudeRef);
    EXPECT_EQ(back.gps.latitudeSeconds, r.gps.latitudeSeconds);
    EXPECT_EQ(back.gps.longitudeRef, r.gps.longitudeRef);
    EXPECT_EQ(back.gps.longitudeMinutes, r.gps.longitudeMinutes);
    EXPECT_EQ(back.gps.altitude, r.gps.altitude);
    if (hadThumb) {
      EXPECT_EQ(back.datePresent, 1);
      if (back.dateText) {
        EXPECT_STREQ(back.dateText, "2026:01:02 03:04:05");
      }
    }
    SysMemFree(nullptr, back.dateText);
    ExifReleaseGpsInfo(&back);

    std::istringstream tool(
        Tool("exiftool -n -s3 -GPSLatitude -GPSLongitude -GPSAltitude "
             "-GPSLatitudeRef -GPSLongitudeRef -GPSAltitudeRef " +
             Host(name)));
    double lat = 0, lon = 0, alt = 0;
    std::string latRef, lonRef;
    int altRef = -1;
    tool >> lat >> lon >> alt >> latRef >> lonRef >> altRef;
    // -n gives signed degrees and altitude.
    EXPECT_NEAR(lat, Degrees(r.gps, true), 1e-6);
    EXPECT_NEAR(lon, Degrees(r.gps, false), 1e-6);
    EXPECT_EQ(latRef, std::string(1, static_cast<char>(r.gps.latitudeRef)));
    EXPECT_EQ(lonRef, std::string(1, static_cast<char>(r.gps.longitudeRef)));
    EXPECT_NEAR(alt, r.gps.altitude, 1e-9);
    // Over an existing reference "below" means under 0; new ones at 0 too.
    const bool fresh = std::string(c.kind) != "gps";
    EXPECT_EQ(altRef, r.gps.altitude < 0 || (fresh && r.gps.altitude == 0) ? 1 : 0);
    EXPECT_EQ(Tool("exiftool -s3 -Error " + Host(name)), "");

    if (exiv2) {
      const std::string pv = Tool("exiv2 -pv " + Host(name) + " 2>&1");
      // The value column of the line naming the tag (first match).
      auto value = [&](const std::string& tag) {
        std::istringstream lines(pv);
        for (std::string line; std::getline(lines, line);) {
          std::istringstream words(line);
          std::string id, group, t, type, count, rest;
          words >> id >> group >> t >> type >> count;
          if (t != tag) continue;
          std::getline(words, rest);
          return rest.substr(rest.find_first_not_of(' '));
        }
        return std::string("(none)");
      };
      auto dms = [](int32_t d, int32_t m, int32_t sec) {
        return std::to_string(d) + "/1 " + std::to_string(m) + "/1 " + std::to_string(sec * 1000) +
               "/1000";
      };
      EXPECT_EQ(value("GPSLatitude"),
                dms(r.gps.latitudeDegrees, r.gps.latitudeMinutes, r.gps.latitudeSeconds));
      EXPECT_EQ(value("GPSLongitude"),
                dms(r.gps.longitudeDegrees, r.gps.longitudeMinutes, r.gps.longitudeSeconds));
      EXPECT_EQ(value("GPSLatitudeRef"), std::string(1, static_cast<char>(r.gps.latitudeRef)));
      EXPECT_EQ(value("GPSLongitudeRef"), std::string(1, static_cast<char>(r.gps.longitudeRef)));
      EXPECT_EQ(value("GPSAltitude"), std::to_string(std::abs(r.gps.altitude)) + "/1");
      EXPECT_EQ(value("GPSAltitudeRef"), std::to_string(altRef));
      EXPECT_EQ(pv.find("rror"), std::string::npos) << pv;
    }
    if (djpeg) {
      std::string out;
      EXPECT_EQ(RunTool("djpeg -pnm " + Host(name) + " > /dev/null", &out), 0) << out;
      if (hadThumb) {
        EXPECT_EQ(RunTool("exiftool -b -ThumbnailImage " + Host(name) + " > " + Host("t.jpg") +
                              " && djpeg -pnm " + Host("t.jpg") + " > /dev/null",
                          &out),
                  0)
            << out;
        EXPECT_GT(std::filesystem::file_size(Host("t.jpg")), 100u);
      }
    }
  }
  if (!djpeg) GTEST_SKIP() << "needs djpeg";
}

TEST_F(ExifMeta, AddingTheGpsIfdMovesIfd0AndTheExifIfd) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  Make("c.jpg", "camera");
  const Bytes a = App1(Get("c.jpg"));
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(T16(a, Ifd0(a)), 10u) << "exiftool wrote another IFD0";
  const uint32_t exifBefore = TagValue(a, Ifd0(a), 34665);
  const uint32_t ifd1Before = T32(a, Ifd0(a) + 2 + 12 * 10);
  const uint32_t thumbBefore = TagValue(a, 10 + ifd1Before, 513);
  const GpsExifRecord r = Position(1.5, 2.5, 3);
  ASSERT_EQ(ExifWriteGps(Device("c.jpg").c_str(), &r), 0);
  const Bytes b = App1(Get("c.jpg"));
  EXPECT_EQ(T16(b, Ifd0(b)), 11u);
  EXPECT_EQ(TagValue(b, Ifd0(b), 34665), exifBefore + 12);
  const int32_t grown = static_cast<int32_t>(b.size() - a.size());
  EXPECT_EQ(grown, 12 + 14 + 48 + 48 + 32);
  const uint32_t ifd1After = T32(b, Ifd0(b) + 2 + 12 * 11);
  EXPECT_EQ(ifd1After, ifd1Before + grown);
  EXPECT_EQ(TagValue(b, 10 + ifd1After, 513), thumbBefore + grown);
  // The thumbnail's bytes are where its offset says.
  EXPECT_TRUE(
      std::equal(a.begin() + 10 + thumbBefore, a.end(), b.begin() + 10 + thumbBefore + grown));
}

TEST_F(ExifMeta, RemovingLatitudeCutsTwoEntriesAndTheirData) {
  Make("p.jpg", "plain");
  const GpsExifRecord r = Position(12.25, 13.5, 14);
  ASSERT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &r), 0);
  const Bytes a = App1(Get("p.jpg"));
  ASSERT_EQ(T16(a, 36), 7u);
  ASSERT_EQ(ExifRemoveGpsField(Device("p.jpg").c_str(), 2), 0);
  const Bytes b = App1(Get("p.jpg"));
  EXPECT_EQ(T16(b, 36), 5u);
  EXPECT_EQ(a.size() - b.size(), 48u);
  GpsExifRecord back;
  ASSERT_EQ(ExifReadGpsFromFile(Device("p.jpg").c_str(), &back), 0);
  EXPECT_EQ(back.gps.latitudePresent, 0);
  EXPECT_EQ(back.gps.longitudePresent, 1);
  EXPECT_EQ(back.gps.longitudeMinutes, 30);
  EXPECT_EQ(back.gps.altitude, 14);
  // A field that is not there: unchanged and 0; a tag of none: 3.
  ASSERT_EQ(ExifRemoveGpsField(Device("p.jpg").c_str(), 2), 0);
  EXPECT_EQ(App1(Get("p.jpg")), b);
  EXPECT_EQ(ExifRemoveGpsField(Device("p.jpg").c_str(), 7), 3);
  ASSERT_EQ(ExifRemoveGpsField(Device("p.jpg").c_str(), 6), 0);
  ASSERT_EQ(ExifReadGpsFromFile(Device("p.jpg").c_str(), &back), 0);
  EXPECT_EQ(back.gps.altitudePresent, 0);
  EXPECT_EQ(ExifRemoveGpsField(Device("p.jpg").c_str(), 6), 0);
}

TEST_F(ExifMeta, RemovalsKeepTheThumbnail) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  Make("g.jpg", "gps");
  const Bytes original = Get("g.jpg");
  ASSERT_EQ(ExifRemoveGpsIfd(Device("g.jpg").c_str()), 0);
  EXPECT_EQ(Tool("exiftool -s3 -GPSLatitude " + Host("g.jpg")), "");
  EXPECT_EQ(Tool("exiftool -s3 -Make -Error " + Host("g.jpg")), "Trekker\n");
  GpsExifRecord back;
  EXPECT_EQ(ExifReadGpsFromFile(Device("g.jpg").c_str(), &back), 4);
  EXPECT_EQ(back.datePresent, 1);
  SysMemFree(nullptr, back.dateText);
  std::string out;
  EXPECT_EQ(RunTool("exiftool -b -ThumbnailImage " + Host("g.jpg") + " | wc -c", &out), 0);
  EXPECT_GT(std::atoi(out.c_str()), 100);
  // Nothing left to remove: 0 and unchanged.
  const Bytes without = Get("g.jpg");
  EXPECT_EQ(ExifRemoveGpsIfd(Device("g.jpg").c_str()), 0);
  EXPECT_EQ(Get("g.jpg"), without);
  EXPECT_EQ(ExifRemoveGpsField(Device("g.jpg").c_str(), 4), 4);
  ASSERT_EQ(ExifRemoveApp1(Device("g.jpg").c_str()), 0);
  EXPECT_EQ(App1At(Get("g.jpg")), 0u);
  EXPECT_EQ(Get("g.jpg").size(), without.size() - App1(without).size());
  EXPECT_EQ(ExifRemoveApp1(Device("g.jpg").c_str()), 0);
  EXPECT_EQ(ExifRemoveGpsField(Device("g.jpg").c_str(), 28), 4);
  EXPECT_TRUE(Others("g.jpg").empty());
}

TEST_F(ExifMeta, AreaTextIsReplaced) {
  Make("p.jpg", "plain");
  GpsExifRecord r = Position(1, 2, 3);
  r.gps.areaPresent = 1;
  r.gps.areaText = "Lake shore";
  ASSERT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &r), 0);
  GpsExifRecord second{};
  second.gps.areaPresent = 1;
  second.gps.areaText = "Summit";
  second.gps.altitudePresent = 1;
  second.gps.altitude = -5;
  ASSERT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &second), 0);
  GpsExifRecord back;
  ASSERT_EQ(ExifReadGpsFromFile(Device("p.jpg").c_str(), &back), 0);
  ASSERT_EQ(back.gps.areaPresent, 1);
  EXPECT_STREQ(back.gps.areaText, "Summit");
  EXPECT_EQ(back.gps.altitude, -5);
  EXPECT_EQ(back.gps.latitudeDegrees, 1);
  EXPECT_EQ(ExifReleaseGpsInfo(&back), 0);
  EXPECT_EQ(back.gps.areaPresent, 0);
  EXPECT_EQ(back.gps.areaText, nullptr);
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  EXPECT_EQ(Tool("exiftool -s3 -GPSAreaInformation " + Host("p.jpg")), "Summit\n");
}

// Fault: a text of three characters or fewer went out of line while TIFF
// readers (ours included) take four bytes or fewer from the entry, so
// "Col" read back as the offset's bytes. Each text in turn replaces the
// last, in a new segment, one added to a camera's Exif and one updated
// in a GPS IFD that exiftool wrote; our reader and exiftool read it back.
TEST_F(ExifMeta, AreaTextsOfEveryLengthReadBack) {
  const bool exiftool = HaveTool("exiftool");
  const std::string longText(300, 'x');
  const char* texts[] = {"", "C", "Col", "Cols", "Colle", longText.c_str(), "Col"};
  for (const char* kind : {"plain", "camera", "gps"}) {
    if (std::string(kind) != "plain" && !exiftool) continue;  // made with exiftool
    Make("a.jpg", kind);
    std::string last;
    for (const char* text : texts) {
      SCOPED_TRACE(std::string(kind) + " '" + text + "'");
      GpsExifRecord r = Position(46.5, 7.25, 1200);
      r.gps.areaPresent = 1;
      r.gps.areaText = text;
      ASSERT_EQ(ExifWriteGps(Device("a.jpg").c_str(), &r), 0);
      if (*text) last = text;  // an empty text leaves the old one
      GpsExifRecord back;
      ASSERT_EQ(ExifReadGpsFromFile(Device("a.jpg").c_str(), &back), 0);
      EXPECT_EQ(back.gps.latitudeMinutes, 30);
      EXPECT_EQ(back.gps.altitude, 1200);
      EXPECT_EQ(back.gps.areaPresent, last.empty() ? 0 : 1);
      EXPECT_EQ(back.gps.areaText ? std::string(back.gps.areaText) : std::string(), last);
      ExifReleaseGpsInfo(&back);
      SysMemFree(nullptr, back.dateText);
      if (exiftool) {
        EXPECT_EQ(Tool("exiftool -n -s3 -GPSAreaInformation -GPSLatitude " + Host("a.jpg")),
                  (last.empty() ? std::string() : last + "\n") + "46.5\n");
      }
    }
    EXPECT_TRUE(Others("a.jpg").empty());
  }
  if (!exiftool) GTEST_SKIP() << "needs exiftool";
}

// Fault: an area text that exiftool wrote came back as its 8-byte
// character code ("ASCII" and zeros, which ends the C text). After the
// code it reads as its text, UTF-16 narrowed to 8 bits.
TEST_F(ExifMeta, AreaTextWrittenByExiftoolReadsAsItsText) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  const struct {
    const char* args;
    const char* expect;
  } rows[] = {{"-GPSAreaInformation=Col", "Col"},
              {"-GPSAreaInformation=", ""},
              {"'-GPSAreaInformation=Lake shore'", "Lake shore"},
              {"-GPSAreaInformation=Gen\xc3\xa8ve", "Gen\xe8ve"},  // exiftool: UNICODE code
              {"-GPSAreaInformation=Z\xc3\xbcrich -charset exif=latin", "Z\xfcrich"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    Make("x.jpg", "gps");
    ASSERT_EQ(exiftest::Exiftool(row.args, Host("x.jpg")), 0);
    GpsExifRecord back;
    ASSERT_EQ(ExifReadGpsFromFile(Device("x.jpg").c_str(), &back), 0);
    EXPECT_EQ(back.gps.latitudeRef, 'S');
    EXPECT_EQ(back.gps.areaText ? std::string(back.gps.areaText) : std::string(), row.expect);
    ExifReleaseGpsInfo(&back);
    SysMemFree(nullptr, back.dateText);
  }
}

TEST_F(ExifMeta, NothingPresentLeavesTheFileAlone) {
  Make("p.jpg", "plain");
  const Bytes before = Get("p.jpg");
  GpsExifRecord none{};
  none.gps.areaPresent = 1;
  none.gps.areaText = "";
  EXPECT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &none), 0);
  EXPECT_EQ(Get("p.jpg"), before);
  EXPECT_TRUE(Others("p.jpg").empty());
  EXPECT_EQ(ExifWriteGps(Device("p.jpg").c_str(), nullptr), 2);
  EXPECT_EQ(ExifWriteGps(Device("missing.jpg").c_str(), &none), 0);
  const GpsExifRecord r = Position(1, 2, 3);
  EXPECT_EQ(ExifWriteGps(Device("missing.jpg").c_str(), &r), kExifCannotOpen);
  GpsExifRecord back;
  EXPECT_EQ(ExifReadGpsFromFile(Device("missing.jpg").c_str(), &back), kExifCannotOpen);
  EXPECT_EQ(ExifReadGpsFromFile(Device("p.jpg").c_str(), &back), 4);
}

// An Exif APP1 placed after the quantisation tables is no Exif block.
TEST_F(ExifMeta, App1AfterDqtCountsAsNone) {
  Make("p.jpg", "plain");
  const GpsExifRecord r = Position(5, 6, 7);
  ASSERT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &r), 0);
  Bytes f = Get("p.jpg");
  const size_t at = App1At(f);
  const Bytes seg = App1(f);
  f.erase(f.begin() + at, f.begin() + at + seg.size());
  size_t dqt = 2;
  while (f[dqt + 1] != 0xDB) dqt += 2 + ce::get_be16(&f[dqt + 2]);
  const size_t afterDqt = dqt + 2 + ce::get_be16(&f[dqt + 2]);
  f.insert(f.begin() + afterDqt, seg.begin(), seg.end());
  Put("late.jpg", f);
  GpsExifRecord back;
  EXPECT_EQ(ExifReadGpsFromFile(Device("late.jpg").c_str(), &back), 4);
  const GpsExifRecord other = Position(-8, -9, 10);
  ASSERT_EQ(ExifWriteGps(Device("late.jpg").c_str(), &other), 0);
  const Bytes g = Get("late.jpg");
  EXPECT_EQ(App1At(g), at);
  EXPECT_EQ(g.size(), f.size() + App1(g).size());
  ASSERT_EQ(ExifReadGpsFromFile(Device("late.jpg").c_str(), &back), 0);
  EXPECT_EQ(back.gps.latitudeRef, 'S');
  EXPECT_EQ(back.gps.latitudeDegrees, 8);
}

// The photo held open elsewhere: the rename over it fails.
TEST_F(ExifMeta, RenameFailureKeepsThePhoto) {
  Make("p.jpg", "plain");
  const Bytes before = Get("p.jpg");
  HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(Device("p.jpg").c_str()), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const GpsExifRecord r = Position(1, 2, 3);
  EXPECT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &r), 1);
  CloseHandle(h);
  EXPECT_EQ(Get("p.jpg"), before);
  EXPECT_TRUE(Others("p.jpg").empty());
  ASSERT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &r), 0);
  EXPECT_NE(Get("p.jpg"), before);
}

TEST_F(ExifMeta, FullCardKeepsThePhoto) {
  Make("p.jpg", "plain");
  const GpsExifRecord r = Position(1, 2, 3);
  ASSERT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &r), 0);
  const Bytes before = Get("p.jpg");
  for (uint32_t n : {1u, 2u, 3u}) {
    SCOPED_TRACE(n);
    ce::fail_file_writes_from(n);
    const GpsExifRecord other = Position(4, 5, 6);
    EXPECT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &other), 1);
    EXPECT_EQ(ExifRemoveApp1(Device("p.jpg").c_str()), 1);
    EXPECT_EQ(ExifRemoveGpsField(Device("p.jpg").c_str(), 4), 1);
    ce::fail_file_writes_from(0);
    EXPECT_EQ(Get("p.jpg"), before);
    EXPECT_TRUE(Others("p.jpg").empty());
  }
}

// Found by killing geotag writes: a kill between the copy and its rename
// left "<photo>.dest" beside the photo until its next geotag. The process
// is ended at each file call of a write in turn; the photo is then the old
// one or the new one, and the next open of it removes the copy.
TEST_F(ExifMeta, AGeotagCutShortLeavesNoCopyOnceThePhotoIsOpenedAgain) {
  Make("p.jpg", "plain");
  const Bytes before = Get("p.jpg");
  const GpsExifRecord r = Position(1, 2, 3);
  ASSERT_EQ(ExifWriteGps(Device("p.jpg").c_str(), &r), 0);
  const Bytes after = Get("p.jpg");
  ASSERT_NE(after, before);
  int32_t leftBeside = 0;
  bool finished = false;
  for (uint32_t cut = 1; cut < 400 && !finished; ++cut) {
    SCOPED_TRACE(cut);
    Put("p.jpg", before);
    const pid_t child = ::fork();
    if (child == 0) {
      ce::power_loss_arm(cut);
      ::_exit(ExifWriteGps(Device("p.jpg").c_str(), &r) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    finished = WEXITSTATUS(status) == 0;
    if (!finished) {
      ASSERT_EQ(WEXITSTATUS(status), ce::kPowerCutExit);
    }
    leftBeside += Exists("p.jpg.dest");
    const Bytes now = Get("p.jpg");
    EXPECT_TRUE(now == before || now == after);
    GpsExifRecord read{};
    ExifReadGpsFromFile(Device("p.jpg").c_str(), &read);
    ExifReleaseGpsInfo(&read);
    EXPECT_TRUE(Others("p.jpg").empty()) << Others("p.jpg")[0];
    EXPECT_EQ(Get("p.jpg"), now);
  }
  EXPECT_TRUE(finished);
  EXPECT_GT(leftBeside, 0) << "no cut landed between the copy and its rename";
  // A rewrite that changes nothing, and a write with nothing to write, also
  // remove one; a copy without its photo is kept (it is all there is).
  const GpsExifRecord none{};
  for (int32_t op = 0; op < 2; ++op) {
    SCOPED_TRACE(op);
    Put("plain.jpg", before);
    Put("plain.jpg.dest", Bytes(100, 1));
    if (op == 0)
      EXPECT_EQ(ExifRemoveGpsIfd(Device("plain.jpg").c_str()), 0);
    else
      EXPECT_EQ(ExifWriteGps(Device("plain.jpg").c_str(), &none), 0);
    EXPECT_FALSE(Exists("plain.jpg.dest"));
    EXPECT_EQ(Get("plain.jpg"), before);
  }
  std::filesystem::remove(Host("plain.jpg"));
  Put("gone.jpg.dest", after);
  GpsExifRecord read{};
  EXPECT_NE(ExifReadGpsFromFile(Device("gone.jpg").c_str(), &read), 0);
  EXPECT_EQ(Get("gone.jpg.dest"), after);
}

// One position geotagged into several photos in two folders as a batch:
// each photo is replaced as its call returns, and only the batch's end
// makes the replacements durable. A power cut before it gives every photo
// back whole as it was (its copy beside it, which the next open removes);
// one after it keeps every new photo.
TEST_F(ExifMeta, ABatchOfGeotagsIsMadeDurableByItsEnd) {
  std::filesystem::create_directories(Host("sub"));
  const std::vector<std::string> photos = {"a.jpg", "b.jpg", "sub/c.jpg"};
  for (const std::string& p : photos) Make(p, "plain");
  const Bytes before = Get("a.jpg");
  const GpsExifRecord r = Position(-33.5, 151.25, 12);
  EXPECT_EQ(ExifEndBatch(), 2);
  for (const bool endFirst : {false, true}) {
    SCOPED_TRACE(endFirst ? "cut after the end" : "cut before the end");
    for (const std::string& p : photos) Put(p, before);
    ce::power_loss_arm(0);
    ExifBeginBatch();
    for (const std::string& p : photos) {
      ExifBeginBatch();  // a nested batch leaves the sync to the outer one
      ASSERT_EQ(ExifWriteGps(Device(p).c_str(), &r), 0);
      EXPECT_EQ(ExifEndBatch(), 0);
      EXPECT_NE(Get(p), before);
    }
    const Bytes after = Get("a.jpg");
    if (endFirst) {
      EXPECT_EQ(ExifEndBatch(), 0);
    }
    ce::power_loss_cut();
    for (const std::string& p : photos) {
      EXPECT_EQ(Get(p), endFirst ? after : before) << p;
      EXPECT_EQ(Exists(p + ".dest"), !endFirst) << p;
    }
    if (!endFirst) {
      EXPECT_EQ(ExifEndBatch(), 0);
    }
    ce::power_loss_disarm();
    for (const std::string& p : photos) {
      GpsExifRecord read{};
      EXPECT_EQ(ExifReadGpsFromFile(Device(p).c_str(), &read), endFirst ? 0 : kExifNoSegment);
      ExifReleaseGpsInfo(&read);
      EXPECT_FALSE(Exists(p + ".dest")) << p;
    }
  }
}

// A hand-made Exif block: big-endian, IFD0 of `entries` (tag, type,
// count, value), then `tail`; inserted after APP0 of a plain photo.
Bytes Crafted(const std::vector<std::array<uint32_t, 4>>& entries, const Bytes& tail) {
  Bytes s = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
  auto p16 = [&](uint32_t v) { s.push_back(uint8_t(v >> 8)), s.push_back(uint8_t(v)); };
  auto p32 = [&](uint32_t v) { p16(v >> 16), p16(v & 0xFFFF); };
  p16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) p16(e[0]), p16(e[1]), p32(e[2]), p32(e[3]);
  p32(0);
  s.insert(s.end(), tail.begin(), tail.end());
  s[2] = uint8_t((s.size() - 2) >> 8), s[3] = uint8_t(s.size() - 2);
  return s;
}

Bytes WithSegment(const Bytes& photo, const Bytes& seg) {
  Bytes f = photo;
  const size_t app0End = 4 + ce::get_be16(&f[4]);
  f.insert(f.begin() + app0End, seg.begin(), seg.end());
  return f;
}

// A GPS IFD at TIFF 26 with the given entries after a one-entry IFD0.
Bytes GpsBlock(const std::vector<std::array<uint32_t, 4>>& entries, const Bytes& data) {
  Bytes t;
  auto p16 = [&](uint32_t v) { t.push_back(uint8_t(v >> 8)), t.push_back(uint8_t(v)); };
  auto p32 = [&](uint32_t v) { p16(v >> 16), p16(v & 0xFFFF); };
  p16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) p16(e[0]), p16(e[1]), p32(e[2]), p32(e[3]);
  t.insert(t.end(), data.begin(), data.end());
  return t;
}

TEST_F(ExifMeta, MalformedBlocksAreRefusedOrReadAsAbsent) {
  const Bytes plain = exiftest::Photo(32, 16);
  const uint32_t gps = 34853;
  struct Case {
    const char* name;
    Bytes seg;
    int32_t write;  // ExifWriteGps
    int32_t read;   // ExifReadGpsFromFile
    bool latitude;  // read back
  };
  const Bytes rational = {0, 0, 0, 10, 0, 0, 0,    1,    0, 0, 0, 20,
                          0, 0, 0, 1,  0, 0, 0x75, 0x30, 0, 0, 3, 0xE8};
  const Case cases[] = {
      // IFD0 count far past the segment.
      {"ifd0 count",
       [] {
         Bytes s = Crafted({{271, 2, 4, 0x41424300}}, {});
         s[18] = 0xFF, s[19] = 0xFF;
         return s;
       }(),
       1, 1, false},
      // IFD0 count one past its room: two entries and the next word fill
      // the segment, the count says three.
      {"ifd0 count one past",
       [] {
         Bytes s = Crafted({{271, 2, 4, 0x41424300}, {272, 2, 4, 0x44454600}}, {});
         s[18] = 0, s[19] = 3;
         return s;
       }(),
       1, 1, false},
      // IFD0 beyond the segment.
      {"ifd0 offset",
       [] {
         Bytes s = Crafted({}, {});
         s[14] = 0x7F;
         return s;
       }(),
       1, 1, false},
      // IFD0 inside the TIFF header itself (found by fuzzing: the rewrite
      // moved it with the header's own offset word and could not read back).
      {"ifd0 inside the header",
       [] {
         Bytes s = Crafted({}, {});
         s[14] = 0, s[15] = 0, s[16] = 0, s[17] = 6;
         return s;
       }(),
       1, 1, false},
      // IFD0 in the segment's last two bytes: no room for its next word.
      {"ifd0 at the end",
       [] {
         Bytes s = Crafted({}, {});
         s[17] = static_cast<uint8_t>(s.size() - 10 - 2);
         return s;
       }(),
       1, 1, false},
      // GPS IFD pointer past the segment.
      {"gps pointer", Crafted({{gps, 4, 1, 0x10000}}, {}), 1, 0, false},
      // GPS IFD count past the segment.
      {"gps count",
       [&] {
         Bytes s = Crafted({{gps, 4, 1, 26}}, GpsBlock({{1, 2, 2, 0x4E000000}}, {0xFF}));
         s[36] = 0x01;  // 257 entries
         return s;
       }(),
       1, 0, false},
      // Latitude rationals past the segment.
      {"gps value",
       Crafted({{gps, 4, 1, 26}}, GpsBlock({{1, 2, 2, 0x4E000000}, {2, 5, 3, 0xFFF0}}, rational)),
       0, 0, false},
      // A sound one for contrast: latitude 10 20 30 N.
      {"sound",
       Crafted({{gps, 4, 1, 26}},
               GpsBlock({{1, 2, 2, 0x4E000000}, {2, 5, 3, 26 + 2 + 24}}, rational)),
       0, 0, true},
      // Reference letter 'X': no latitude.
      {"letter",
       Crafted({{gps, 4, 1, 26}},
               GpsBlock({{1, 2, 2, 0x58000000}, {2, 5, 3, 26 + 2 + 24}}, rational)),
       0, 0, false},
      // Exif IFD pointer past the segment.
      {"exif pointer", Crafted({{34665, 4, 1, 0x4000}}, {}), 1, 4, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "m" + std::to_string(n++) + ".jpg";
    const Bytes file = WithSegment(plain, c.seg);
    Put(name, file);
    GpsExifRecord back;
    EXPECT_EQ(ExifReadGpsFromFile(Device(name).c_str(), &back), c.read);
    EXPECT_EQ(back.gps.latitudePresent, c.latitude ? 1 : 0);
    if (c.latitude) {
      EXPECT_EQ(back.gps.latitudeSeconds, 30);
    }
    ExifReleaseGpsInfo(&back);
    const GpsExifRecord r = Position(1, 2, 3);
    EXPECT_EQ(ExifWriteGps(Device(name).c_str(), &r), c.write);
    if (c.write != 0) {
      EXPECT_EQ(Get(name), file);
      EXPECT_EQ(ExifRemoveGpsIfd(Device(name).c_str()), 1);
      EXPECT_EQ(Get(name), file);
    } else {
      ASSERT_EQ(ExifReadGpsFromFile(Device(name).c_str(), &back), 0);
      EXPECT_EQ(back.gps.latitudeDegrees, 1);
      EXPECT_EQ(back.gps.latitudeRef, 'N');
      EXPECT_EQ(back.gps.altitude, 3);
    }
    EXPECT_TRUE(Others(name).size() == static_cast<size_t>(n - 1));
  }
}

// Every field, area text included, added to a segment that has none.
TEST_F(ExifMeta, AddingEveryFieldToAnExistingSegment) {
  const Bytes seg = Crafted({{271, 2, 4, 0x41424300}}, {});
  const Bytes file = WithSegment(exiftest::Photo(32, 16), seg);
  GpsExifRecord r = Position(-45.5, 170.25, 2300);
  r.gps.areaPresent = 1;
  r.gps.areaText = "Glacier";
  uint8_t* out = nullptr;
  int32_t n = 0;
  ASSERT_EQ(ExifRewriteBytes(file.data(), static_cast<int32_t>(file.size()), 0, &r, 0, &out, &n),
            0);
  Put("e.jpg", Bytes(out, out + n));
  std::free(out);
  GpsExifRecord back;
  ASSERT_EQ(ExifReadGpsFromFile(Device("e.jpg").c_str(), &back), 0);
  EXPECT_EQ(back.gps.latitudeRef, 'S');
  EXPECT_EQ(back.gps.latitudeMinutes, 30);
  EXPECT_EQ(back.gps.longitudeMinutes, 15);
  EXPECT_EQ(back.gps.altitude, 2300);
  ASSERT_EQ(back.gps.areaPresent, 1);
  EXPECT_STREQ(back.gps.areaText, "Glacier");
  ExifReleaseGpsInfo(&back);
  EXPECT_EQ(App1(Get("e.jpg")).size(), seg.size() + 12 + 14 + 48 + 48 + 32 + 13 + 7);
  if (!HaveTool("exiftool")) GTEST_SKIP() << "needs exiftool";
  EXPECT_EQ(Tool("exiftool -s3 -GPSAreaInformation -Make " + Host("e.jpg")), "Glacier\nABC\n");
}

// A segment that cannot take the GPS IFD within its 16-bit length.
TEST_F(ExifMeta, GrowthPastTheLengthFieldIsRefused) {
  Bytes filler(65535 - 16 - 18 - 100, 0x55);
  const Bytes seg = Crafted({{37500, 7, static_cast<uint32_t>(filler.size()), 26}}, filler);
  const Bytes file = WithSegment(exiftest::Photo(32, 16), seg);
  Put("big.jpg", file);
  const GpsExifRecord r = Position(1, 2, 3);
  EXPECT_EQ(ExifWriteGps(Device("big.jpg").c_str(), &r), 1);
  EXPECT_EQ(Get("big.jpg"), file);
  GpsExifRecord small{};
  small.gps.latitudePresent = 1, small.gps.latitudeRef = 'N', small.gps.latitudeDegrees = 4;
  ASSERT_EQ(ExifWriteGps(Device("big.jpg").c_str(), &small), 0);
  EXPECT_EQ(App1(Get("big.jpg")).size(), seg.size() + 12 + 14 + 48);
}

TEST(ExifComponent, EntriesThroughTheManager) {
  SysCompMgr* manager = nullptr;
  ASSERT_EQ(SysCompMgrCreate(nullptr, &manager), 0);
  ASSERT_EQ(ExifRegisterComponent(manager), 0);
  void* c = nullptr;
  ASSERT_EQ(SysCompMgrCreateInstance(manager, kClassExifMeta, &c), 0);
  uint32_t id = 0;
  EXPECT_EQ(SysCompGetClassId(c, &id), 0);
  EXPECT_EQ(id, kClassExifMeta);
  int32_t major = 0, minor = 0, build = 0;
  WCHAR text[32] = {};
  EXPECT_EQ(SysCompEntry<SysCompGetVersionFn>(c, 3)(c, &major, &minor, &build, text, 32), 0);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 5);
  EXPECT_NE(std::u16string(text).find(u"03262007"), std::u16string::npos);
  EXPECT_EQ(SysCompInit(c, nullptr), 2);
  typedef int32_t (*RemoveField)(void*, const WCHAR*, int32_t);
  EXPECT_EQ(SysCompEntry<RemoveField>(c, 10)(c, u"/x.jpg", 7), 3);
  EXPECT_EQ(SysCompEntry<RemoveField>(c, 10)(nullptr, u"/x.jpg", 2), 2);
  EXPECT_EQ(SysCompUninit(c), 0);
  SysCompMgrDestroy(manager);
}

}  // namespace
