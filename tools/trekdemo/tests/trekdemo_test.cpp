// The demo tool end to end: 20 fixes of the drive through the town unpaced
// (each epoch once the engine took the last): frames with the marker where
// the view puts the fix, the streets under the track, the trip computer's
// odometer against the drive's length, the saved settings and the track
// file read back; and the refusals of bad options and captures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "kx/enginelock.h"
#include "kx/imagepath.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/mapset.h"
#include "kx/places/placeengine.h"
#include "kx/platformsvc.h"
#include "kx/raster/view_services.h"
#include "kx/search/groupsearch.h"
#include "kx/search/mapsetsource.h"
#include "kxtest/engineheap.h"
#include "kx/raster_tools/scene.h"
#include "ldp/ovnldpdata.h"
#include "ovnsavedsettings.h"
#include "track/ovnactivetrack.h"
#include "track/ovntrackmath.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/labelfont.h"
#include "trekdemo/nmea.h"
#include "trekdemo/runner.h"

namespace fs = std::filesystem;

namespace {

using namespace trekdemo;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class TrekDemo : public ::testing::Test {
 protected:
  TrekDemo() {
    dir = fs::path(::testing::TempDir()) /
          ("trekdemo_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~TrekDemo() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  Options Unpaced(int32_t fixes) {
    Options o;
    o.device = (dir / "device").string();
    o.out = (dir / "out").string();
    o.speed = 0;
    o.fixes = fixes;
    o.progress = 0;
    return o;
  }
  // The engine heap keeps its release table in the region, and later tests
  // of this process still use it: the region lives as long as the process.
  static std::vector<uint8_t>& EngineHeap() {
    static std::vector<uint8_t> region(8u << 20);  // the name indexes
    return region;
  }
  fs::path dir;
};

TEST_F(TrekDemo, TwentyFixesGiveFramesStreetsOdometerSettingsAndTrack) {
  const Options o = Unpaced(20);
  std::ostringstream out, err;
  RunReport report;
  ASSERT_EQ(0, trekdemo::Run(o, out, err, &report)) << err.str();
  const std::vector<DriveFix> drive = DemoDrive(20);
  const Town& town = DemoTown();
  ASSERT_EQ(20u, report.fixes.size()) << out.str();
  EXPECT_EQ(20u, report.frames);
  EXPECT_TRUE(fs::exists(report.sheet));

  for (size_t i = 0; i < drive.size(); ++i) {
    SCOPED_TRACE(i);
    const FixRecord& f = report.fixes[i];
    ASSERT_TRUE(f.valid);
    // The engine's position is the sentence's (4 decimals of a minute).
    EXPECT_LT(DistanceMetres(f.at, drive[i].at), 0.5);
    EXPECT_EQ(town.streets[drive[i].street].name, f.street);

    // The marker sits where the view transform puts the fix, and the
    // street runs on ahead of it (heading up).
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(kxReadScenePng(f.frame, false, &px, &w, &h));
    ASSERT_EQ(kViewWidth, w);
    ASSERT_EQ(kViewHeight, h);
    const ViewTransform view(f.at, f.heading, o.zoom);
    double x, y;
    view.ToScreen(f.at, &x, &y);
    const int32_t mx = static_cast<int32_t>(std::lround(x)),
                  my = static_cast<int32_t>(std::lround(y));
    EXPECT_EQ(kMarkerFill, px[static_cast<size_t>(my) * w + mx]);
    EXPECT_EQ(kMarkerOutline, px[static_cast<size_t>(my - 13) * w + mx]);  // the tip
    // The raster map's ground lies under the streets: hardly a pixel of
    // the plain background (236, 232, 220) is left inside the town.
    const uint16_t plain = static_cast<uint16_t>((236 >> 3) << 11 | (232 >> 2) << 5 | 220 >> 3);
    EXPECT_LT(std::count(px.begin(), px.end(), plain), static_cast<std::ptrdiff_t>(px.size() / 50));
    // From the second fix on, the driven track shows behind the marker.
    if (i >= 2) {
      EXPECT_NE(px.end(), std::find(px.begin(), px.end(), kTrackColour));
    }
    // 40 m ahead lies road, not background; 100 m aside from a street
    // running north-south or east-west lies none.
    const GeoPoint ahead = view.ToMap(kMarkerX, kMarkerY - 40.0 / MetresPerPixel(o.zoom));
    // (Only on a straight: at a corner the course is the chord's.)
    const DriveFix& next = drive[std::min<size_t>(i + 1, drive.size() - 1)];
    if (drive[i].street == next.street && std::fabs(drive[i].course - next.course) < 1.0) {
      view.ToScreen(ahead, &x, &y);
      const uint16_t road = px[static_cast<size_t>(std::lround(y)) * w + std::lround(x)];
      EXPECT_TRUE(road == 0xFFFF || road == 0xFF2F) << std::hex << road;  // lane or street
    }
  }

  // The street names are written in the label colour (blended at the
  // glyphs' edges) when the system has the label font.
  if (fs::exists(kLabelFontPath)) {
    EXPECT_NE(std::string::npos, out.str().find("street names on"));
    for (size_t i = 0; i < report.fixes.size(); ++i) {
      SCOPED_TRACE(i);
      std::vector<uint16_t> px;
      int32_t w = 0, h = 0;
      ASSERT_TRUE(kxReadScenePng(report.fixes[i].frame, false, &px, &w, &h));
      const auto ink = std::count_if(px.begin(), px.end(), [](uint16_t p) {
        const int32_t r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
        return r >= 72 && r <= 112 && g >= 28 && g <= 68 && b <= 40;
      });
      EXPECT_GT(ink, 60) << "a street name's worth of label pixels";
    }
  } else {
    EXPECT_NE(std::string::npos, out.str().find("street names off"));
  }

  // The odometer against the drive's own length.
  const double length = DriveLength(drive);
  EXPECT_NEAR(length, report.fixes.back().odometer, length * 0.01);
  EXPECT_GT(length, 200.0);

  // The printed lines carry the same.
  EXPECT_NE(std::string::npos, out.str().find("map drawn by the loaded map set"));
  EXPECT_NE(std::string::npos, out.str().find("streets from the map's road network"));
  EXPECT_NE(std::string::npos, out.str().find("Market Street"));
  EXPECT_NE(std::string::npos, out.str().find("School Lane"));
  EXPECT_NE(std::string::npos,
            out.str().find("summary: 20 fixes sent, 20 with a position, 20 frames"));

  // Saved settings: the last position, read back from the file.
  ce::set_device_root(report.deviceRoot);
  ovnCSavedSettingsUtility settings(u"\\HDD\\USER\\Settings.dat", true);
  ASSERT_EQ(0, settings.Load());
  ovnDataBlob* value = nullptr;
  settings.GetValue(SS_LAST_POSITION_ID, &value);
  ASSERT_NE(nullptr, value);
  ovnLastPosition_t last;
  ASSERT_EQ(
      0, ovndata_detail::ReadRecord(last, value->m_pValue, value->m_nLength, value->m_nAttribute));
  EXPECT_LT(DistanceMetres({last.m_dLongitude, last.m_dLatitude}, drive.back().at), 0.5);

  // The active track file: its points are the drive's.
  std::vector<ovnTrackPoint_t> points(OVN_ACTIVE_TRACK_CAPACITY);
  ovnTrackSummary_t summary;
  uint16_t read = 0;
  ASSERT_EQ(
      0, ovnReadTrackFile(points.data(), &summary, OVN_ACTIVE_TRACK_CAPACITY, kTrackPath, &read));
  EXPECT_GE(read, 2);
  EXPECT_LE(read, 20);
}

// What the engine reads from the map image: fixes beside every street, a
// little off it and far from any (the lake, the park) get the model's
// nearest street within 60 m, or none, through the road network; the lake,
// the park and the points of interest are drawn from the image's areas and
// points.
TEST_F(TrekDemo, StreetsAreasAndPointsComeFromTheMapImage) {
  const Town& town = DemoTown();
  // Metres from `p` to each street.
  auto distances = [&](GeoPoint p) {
    std::vector<double> d;
    for (const Street& s : town.streets) {
      Town one;
      one.streets = {s};
      d.push_back(NearestStreet(one, p).metres);
    }
    return d;
  };
  const double metresPerDegree = 6371008.8 * 3.14159265358979 / 180.0;
  std::vector<GeoPoint> points;
  for (const Street& s : town.streets) {
    const GeoPoint a = s.points[0], b = s.points[1];
    const GeoPoint mid{(a.lon + b.lon) / 2, (a.lat + b.lat) / 2};
    const double lonPerMetre = 1.0 / (metresPerDegree * std::cos(mid.lat * 3.14159265358979 / 180));
    points.push_back(mid);
    points.push_back({mid.lon + 25 * lonPerMetre, mid.lat + 25 / metresPerDegree});
    points.push_back({mid.lon - 80 * lonPerMetre, mid.lat - 80 / metresPerDegree});
  }
  GeoPoint lake{0, 0}, park{0, 0};
  for (size_t i = 1; i < town.lake.size(); ++i)
    lake.lon += town.lake[i].lon / (town.lake.size() - 1),
        lake.lat += town.lake[i].lat / (town.lake.size() - 1);
  for (size_t i = 1; i < town.park.size(); ++i)
    park.lon += town.park[i].lon / (town.park.size() - 1),
        park.lat += town.park[i].lat / (town.park.size() - 1);
  points.push_back(lake);
  points.push_back(park);
  // 40 m south and 40 m west of each point of interest (heading north: it
  // shows 20 pixels above the marker, then 20 pixels right of it, the same
  // ground scale both ways).
  const size_t firstPoi = points.size();
  for (const Poi& p : town.pois) points.push_back({p.at.lon, p.at.lat - 40 / metresPerDegree});
  for (const Poi& p : town.pois) {
    const double lonPerMetre =
        1.0 / (metresPerDegree * std::cos(p.at.lat * 3.14159265358979 / 180));
    points.push_back({p.at.lon - 40 * lonPerMetre, p.at.lat});
  }
  // 150 m south: the point's name shows under it, clear of the marker.
  const size_t labelFixes = points.size();
  for (const Poi& p : town.pois) points.push_back({p.at.lon, p.at.lat - 150 / metresPerDegree});

  std::string capture;
  for (size_t i = 0; i < points.size(); ++i) {
    DriveFix f;
    f.second = static_cast<uint32_t>(i);
    f.at = points[i];
    capture += NmeaEpoch(f);
  }
  std::ofstream(dir / "streets.log", std::ios::binary) << capture;
  Options o = Unpaced(static_cast<int32_t>(points.size()));
  o.nmea = (dir / "streets.log").string();
  std::ostringstream out, err;
  RunReport report;
  ASSERT_EQ(0, trekdemo::Run(o, out, err, &report)) << err.str();
  ASSERT_EQ(points.size(), report.fixes.size());
  EXPECT_NE(std::string::npos, out.str().find("streets from the map's road network"));
  size_t named = 0, none = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    const FixRecord& f = report.fixes[i];
    ASSERT_TRUE(f.valid);
    const std::vector<double> d = distances(f.at);
    const double best = *std::min_element(d.begin(), d.end());
    if (std::fabs(best - 60) < 3) continue;  // at the reach: either answer
    if (best > 60) {
      EXPECT_EQ("", f.street);
      ++none;
      continue;
    }
    // Streets that meet here are equally near.
    std::vector<std::string> nearest;
    for (size_t k = 0; k < d.size(); ++k)
      if (d[k] <= best + 2) nearest.push_back(town.streets[k].name);
    EXPECT_NE(nearest.end(), std::find(nearest.begin(), nearest.end(), f.street))
        << f.street << " (best " << best << " m: " << nearest[0] << ")";
    ++named;
  }
  EXPECT_GE(named, town.streets.size() * 2);
  EXPECT_GE(none, 2u);

  // The lake, the park and the points of interest are drawn from the map
  // image's areas and points, where the view puts them.
  auto pixelAt = [&](size_t fix, GeoPoint p) -> uint16_t {
    const FixRecord& f = report.fixes[fix];
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    if (!kxReadScenePng(f.frame, false, &px, &w, &h)) return 0;
    double x, y;
    ViewTransform(f.at, f.heading, o.zoom).ToScreen(p, &x, &y);
    return px[static_cast<size_t>(std::lround(y)) * w + std::lround(x)];
  };
  // Three samples 50 m west, east and south of the fix, away from the
  // marker: the track ends at the fix, so it crosses one of them at most.
  auto areaSamples = [&](size_t fix, GeoPoint centre, uint16_t colour) {
    const double lon = 50 / (metresPerDegree * std::cos(centre.lat * 3.14159265358979 / 180));
    const double lat = 50 / metresPerDegree;
    int32_t hits = 0;
    for (GeoPoint p :
         {GeoPoint{centre.lon - lon, centre.lat}, GeoPoint{centre.lon + lon, centre.lat},
          GeoPoint{centre.lon, centre.lat - lat}})
      hits += pixelAt(fix, p) == colour;
    return hits;
  };
  EXPECT_GE(areaSamples(firstPoi - 2, lake, 0x95FD), 2) << "the lake's water";
  EXPECT_GE(areaSamples(firstPoi - 1, park, 0xAEB2), 2) << "the park";
  const uint16_t categoryColours[] = {0xC8E3, 0xE3C0, 0x79F4, 0x1B79, 0x04AB, 0xC9F2};
  for (size_t i = 0; i < town.pois.size(); ++i) {
    SCOPED_TRACE(town.pois[i].name);
    const size_t c = static_cast<size_t>(
        std::find(town.categories.begin(), town.categories.end(), town.pois[i].category) -
        town.categories.begin());
    EXPECT_EQ(categoryColours[c], pixelAt(firstPoi + i, town.pois[i].at)) << "north";
    EXPECT_EQ(categoryColours[c], pixelAt(firstPoi + town.pois.size() + i, town.pois[i].at))
        << "east";
  }

  // Each point's name, as its record carries it, is written under its mark
  // when the system has the label font: label ink fills a good part of the
  // text's box there.
  if (!fs::exists(kLabelFontPath)) return;
  LabelFont font;
  std::string error;
  ASSERT_TRUE(font.Load(kLabelFontPath, 11, &error)) << error;
  for (size_t i = 0; i < town.pois.size(); ++i) {
    SCOPED_TRACE(town.pois[i].name);
    const FixRecord& f = report.fixes[labelFixes + i];
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(kxReadScenePng(f.frame, false, &px, &w, &h));
    double x, y;
    ViewTransform(f.at, f.heading, o.zoom).ToScreen(town.pois[i].at, &x, &y);
    const int32_t half = kxTextWidth(town.pois[i].name.c_str(), font.Font()) / 2;
    const int32_t cx = static_cast<int32_t>(std::lround(x)), cy = static_cast<int32_t>(y) + 12;
    int32_t ink = 0;
    for (int32_t v = cy - 8; v <= cy + 8; ++v)
      for (int32_t u = cx - half; u <= cx + half; ++u) {
        if (u < 0 || v < 0 || u >= w || v >= h) continue;
        const uint16_t p = px[static_cast<size_t>(v) * w + u];
        const int32_t r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
        ink += r >= 72 && r <= 112 && g >= 28 && g <= 68 && b <= 40;
      }
    EXPECT_GT(ink, static_cast<int32_t>(town.pois[i].name.size()) * 3)
        << "label pixels under the point";
  }
}

// The label font from the system's DejaVu fonts: printable ASCII, glyphs
// as wide as their advance, coverage only where letters have ink.
TEST(LabelFont, RendersThePrintableCharactersOfAPublicFont) {
  if (!fs::exists(kLabelFontPath))
    GTEST_SKIP() << "no " << kLabelFontPath << " (Debian package fonts-dejavu-core)";
  LabelFont font;
  std::string error;
  ASSERT_TRUE(font.Load(kLabelFontPath, 11, &error)) << error;
  const kxFont_t* f = font.Font();
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(32, f->firstCode);
  EXPECT_EQ(126, f->lastCode);
  EXPECT_GE(f->height, 11);
  EXPECT_LE(f->height, 16);
  auto width = [&](char c) { return f->glyphOffsets[c - 31] - f->glyphOffsets[c - 32]; };
  auto ink = [&](char c) {
    int32_t sum = 0;
    for (int32_t u = f->glyphOffsets[c - 32]; u < f->glyphOffsets[c - 31]; ++u)
      for (int32_t r = 0; r < f->height; ++r) {
        const uint8_t byte = f->strip[static_cast<size_t>(r) * f->bytesPerRow + u / 2];
        sum += u % 2 == 0 ? byte >> 4 : byte & 15;
      }
    return sum;
  };
  EXPECT_GT(width('W'), width('i'));
  EXPECT_GT(width(' '), 0);
  EXPECT_EQ(0, ink(' '));
  EXPECT_GT(ink('M'), ink('.'));
  EXPECT_GT(ink('.'), 0);
  // 'g' reaches below the baseline, 'T' does not.
  auto lowestRow = [&](char c) {
    int32_t lowest = -1;
    for (int32_t u = f->glyphOffsets[c - 32]; u < f->glyphOffsets[c - 31]; ++u)
      for (int32_t r = 0; r < f->height; ++r)
        if (f->strip[static_cast<size_t>(r) * f->bytesPerRow + u / 2] >> (u % 2 == 0 ? 4 : 0) & 15)
          lowest = std::max(lowest, r);
    return lowest;
  };
  EXPECT_GT(lowestRow('g'), lowestRow('T'));

  const fs::path notFont = fs::path(::testing::TempDir()) / "labelfont_not_a_font.ttf";
  std::ofstream(notFont) << "not a font";
  for (const std::string& bad : {std::string("/no/such/font.ttf"), notFont.string()}) {
    LabelFont none;
    EXPECT_FALSE(none.Load(bad, 11, &error));
    EXPECT_NE(std::string::npos, error.find(bad));
    EXPECT_EQ(nullptr, none.Font());
  }
}

TEST_F(TrekDemo, BadOptionsAndCapturesAreRefusedWithAMessage) {
  std::ofstream(dir / "damaged.log", std::ios::binary)
      << std::string("\x01\x02$GPGGA,12*00\r\n\xff", 17);
  std::ofstream(dir / "empty.log");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"--zoom", "0"}, "--zoom takes a level from 1 to 10"},
      {{"--zoom", "4x"}, "--zoom takes a level"},
      {{"--speed", "-1"}, "--speed takes a number"},
      {{"--speed", "nan"}, "--speed takes a number"},
      {{"--fixes"}, "--fixes needs a value"},
      {{"--nmea", (dir / "missing.log").string()}, "cannot read the capture"},
      {{"--nmea", (dir / "damaged.log").string()}, "no NMEA fix sentence with a good checksum"},
      {{"--nmea", (dir / "empty.log").string()}, "no NMEA fix sentence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    std::vector<std::string> args = {"--device", (dir / "device").string(), "--out",
                                     (dir / "out").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    EXPECT_EQ(2, Main(args, out, err));
    EXPECT_NE(std::string::npos, err.str().find(c.message)) << err.str();
  }
  std::ostringstream out, err;
  EXPECT_EQ(0, Main({"--help"}, out, err));
  EXPECT_NE(std::string::npos, out.str().find("--speed"));
}

// --search reads the place database of the loaded map: the points of
// interest whose names hold the text, nearest first, each with its distance
// from the last position, its category and its address as the database's
// rows give them - the same places the town model lists. A text no name
// holds finds nothing.
TEST_F(TrekDemo, SearchListsTheLoadedMapsPlacesNearestFirst) {
  const Town& town = DemoTown();
  std::unique_ptr<IPlaceSearch> plain = MakeTownPlaceSearch(town);
  const struct {
    const char* text;
    size_t count;
  } cases[] = {{"e", 10}, {"market", 2}, {"Orchard Guest House", 1}, {"volcano", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Options o = Unpaced(2);
    o.search = c.text;
    std::ostringstream out, err;
    RunReport report;
    ASSERT_EQ(0, trekdemo::Run(o, out, err, &report)) << err.str();
    EXPECT_EQ("the place databases of the loaded maps", report.placeSource);
    ASSERT_EQ(c.count, report.places.size()) << out.str();
    const GeoPoint near = report.fixes.back().at;
    // The model's answer for the names alone (it also matches categories).
    std::vector<PlaceHit> want;
    for (const PlaceHit& h : plain->Search(c.text, near, 100))
      if (Lower(h.name).find(Lower(c.text)) != std::string::npos) want.push_back(h);
    for (size_t i = 0; i < report.places.size(); ++i) {
      const PlaceHit& got = report.places[i];
      SCOPED_TRACE(got.name);
      if (i > 0) {
        EXPECT_LE(report.places[i - 1].metres, got.metres + 0.5);  // ties in either order
      }
      auto it = std::find_if(want.begin(), want.end(),
                             [&](const PlaceHit& h) { return h.name == got.name; });
      ASSERT_NE(want.end(), it);
      EXPECT_EQ(it->category, got.category);
      EXPECT_EQ(it->address, got.address);
      EXPECT_NEAR(it->metres, got.metres, 5.0 + it->metres * 0.01);
      EXPECT_LT(DistanceMetres(it->at, got.at), 2.0);
      char line[64];
      std::snprintf(line, sizeof line, "%7.0f m  %s", got.metres, got.name.c_str());
      EXPECT_NE(std::string::npos, out.str().find(line)) << "printed with its distance";
    }
    // The ten nearest when more names hold the text.
    std::vector<std::string> nearest, names;
    for (size_t i = 0; i < want.size() && i < c.count; ++i) nearest.push_back(want[i].name);
    for (const PlaceHit& h : report.places) names.push_back(h.name);
    std::sort(nearest.begin(), nearest.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(nearest, names);
  }
}

// Found 2026-12: a category's name found nothing, though the points carry it.
TEST_F(TrekDemo, SearchForACategoryNameListsThatCategorysPoints) {
  const Town& town = DemoTown();
  Options o = Unpaced(2);
  o.search = "food";
  std::ostringstream out, err;
  RunReport report;
  ASSERT_EQ(0, trekdemo::Run(o, out, err, &report)) << err.str();
  std::vector<std::string> want, got;
  for (const Poi& p : town.pois)
    if (p.category == "Food") want.push_back(p.name);
  for (const PlaceHit& h : report.places) {
    EXPECT_EQ("Food", h.category) << h.name;
    EXPECT_GT(h.metres, 0.0) << h.name;
    got.push_back(h.name);
  }
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(want, got) << out.str();
}

// The demo image's place database as the engine's load opens it: the
// point layer's group is the map's one search group, bound to a record set
// of the town's categories (codes from 1, rows from 1, each category a run
// of rows sorted by name); every row names its point (level-0 cell, record
// number) and carries the address; the point there lies where the town puts
// it and carries the row's category and its name; a category's rows are
// found by the first letters of a name.
TEST_F(TrekDemo, TheImagesPlaceDatabaseNamesItsPointsByCategory) {
  kxtest::UseEngineHeap(EngineHeap());
  std::string error;
  ASSERT_TRUE(WriteDemoDevice((dir / "device").string(), &error)) << error;
  kxEngineLockTableFreeStandalone();
  kxEngineLockTableClear();
  kxCMapSet* set = kxCMapSet::Create(kxEngineConfig_t{}, nullptr, 0);
  ASSERT_NE(nullptr, set);
  set->SetPlaceEngine(kxCPlaceEngine::Instance());
  struct Cleanup {
    kxCMapSet* set;
    ~Cleanup() {
      kxCMapSet::Delete(set);
      ImageMount::Shutdown();
      kxCPathTable::Clear();
      kxCPlatformServices::Release();
    }
  } cleanup{set};
  ASSERT_GE(ImageMount::Mount(kMapImage), 0);
  kxMapEntry_t entry;
  entry.Set("town.ini", "", kMapImage);
  ASSERT_EQ(kxCMapSet::kLoadOk, set->Load(&entry, 1));
  kxCDbHandle* handle = set->CreateHandle(0);
  ASSERT_NE(nullptr, handle);

  const Town& town = DemoTown();
  kxsearch::kxCMapSetSearchMaps maps(handle);
  ASSERT_EQ(1, maps.MapCount());
  kxsearch::kxISearchDatabase* db = maps.Map(0)->Database(0);
  // Two groups: the street layer's, a row per block of every street, and
  // the point layer's.
  ASSERT_EQ(2, db->CategoryCount());
  const kxsearch::kxSearchCategory_t* streets = db->Category(0);
  const kxsearch::kxSearchCategory_t* pois = db->Category(1);
  ASSERT_NE(nullptr, streets->table);
  ASSERT_NE(nullptr, pois->table);
  size_t blocks = 0;
  for (const Street& s : town.streets) blocks += s.points.size() - 1;
  EXPECT_EQ(static_cast<int32_t>(blocks), streets->table->RowCount());
  kxsearch::kxISearchTable* table = pois->table;
  ASSERT_TRUE(table->HasCategories());
  ASSERT_EQ(static_cast<int32_t>(town.categories.size()), table->CategoryCount());
  ASSERT_EQ(static_cast<int32_t>(town.pois.size()), table->RowCount());
  int32_t next = 1;
  for (int32_t c = 0; c < table->CategoryCount(); ++c) {
    SCOPED_TRACE(town.categories[static_cast<size_t>(c)]);
    EXPECT_EQ(town.categories[static_cast<size_t>(c)], table->CategoryName(c, -1));
    EXPECT_EQ(c + 1, table->CategoryCode(c));
    int32_t first = 0, last = 0;
    ASSERT_TRUE(table->CategoryRows(c, &first, &last));
    EXPECT_EQ(next, first) << "runs of rows from 1, one after the other";
    next = last + 1;
    std::vector<std::string> names;
    for (int32_t row = first; row <= last; ++row) {
      kxsearch::kxSearchRow_t r;
      ASSERT_TRUE(table->ReadRow(row, &r));
      names.push_back(r.name);
      EXPECT_EQ(c + 1, r.category);
      const auto poi = std::find_if(town.pois.begin(), town.pois.end(),
                                    [&](const Poi& p) { return p.name == r.name; });
      ASSERT_NE(town.pois.end(), poi) << r.name;
      EXPECT_EQ(poi->category, town.categories[static_cast<size_t>(c)]);
      const StreetHit hit = NearestStreet(town, poi->at);
      ASSERT_EQ(1u, r.attributes.size());
      EXPECT_EQ("Address", r.attributes[0].first);
      EXPECT_EQ(std::to_string(hit.houseNumber) + " " + town.streets[hit.street].name,
                r.attributes[0].second);
      // The point the row names.
      ASSERT_EQ(1u, r.occurrences.size());
      EXPECT_EQ(kPoiLayerId, r.occurrences[0].layerId);
      kxsearch::kxSearchObject_t object;
      kxsearch::kxISearchLayer* layer = nullptr;
      ASSERT_TRUE(db->LocateOccurrence(r.occurrences[0], &object, &layer)) << r.name;
      EXPECT_EQ(16, object.recordType);
      EXPECT_EQ(c + 1, object.category);
      EXPECT_EQ(0xF8000000u | static_cast<uint32_t>(row), object.recordId) << "its row";
      ASSERT_EQ(1u, object.shape.size());
      EXPECT_EQ(std::lround(poi->at.lon / 1e-5), object.shape[0].x);
      EXPECT_EQ(std::lround(poi->at.lat / 1e-5), object.shape[0].y);
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, names);
  }
  EXPECT_EQ(next, table->RowCount() + 1);

  // By the first letters, inside one category.
  kxsearch::kxCDbGroupSearch search(db, &maps);
  ASSERT_TRUE(search.IsReady());
  const struct {
    int32_t category;
    const char* text;
    std::vector<std::string> names;
  } cases[] = {{1, "Ma", {"Market Cafe"}},       {1, "l", {"Lakeside Bistro"}},
               {5, "PARK", {"Park Playground"}}, {0, "North", {"North Gate Fuel"}},
               {3, "T", {"Town Market Hall"}},   {3, "Market", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> found;
    if (search.SearchByName(c.category, -1, c.text, 0) == kxsearch::kxSearchOk) {
      kxsearch::kxCGroupSearchResult* r = nullptr;
      while (search.GetResult(1, &r) == kxsearch::kxSearchOk && r != nullptr)
        found.push_back(r->GetName());
    }
    EXPECT_EQ(c.names, found);
  }
}

#ifdef TREK_NMEA_CAPTURES
// A capture of a receiver far from the town: the view shows the position
// over an empty map.
TEST_F(TrekDemo, CaptureReplaysOutsideTheMap) {
  const std::string capture = std::string(TREK_NMEA_CAPTURES) + "/bu353s4.log";
  if (!fs::exists(capture)) GTEST_SKIP() << "no capture at " << capture;
  Options o = Unpaced(5);
  o.nmea = capture;
  std::ostringstream out, err;
  RunReport report;
  ASSERT_EQ(0, trekdemo::Run(o, out, err, &report)) << err.str();
  ASSERT_EQ(5u, report.fixes.size());
  EXPECT_GE(report.frames, 3u) << out.str();
  for (const FixRecord& f : report.fixes) {
    if (f.valid) {
      EXPECT_EQ("", f.street);
    }
  }
}
#endif

}  // namespace
