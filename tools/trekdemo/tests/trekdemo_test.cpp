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
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "ce/framebuffer.h"
#include "keyboard/skinart.h"
#include "kx/enginelock.h"
#include "kx/imagepath.h"
#include "kx/maps/dbhandle.h"
#include "kx/maps/mapset.h"
#include "kx/mapview/builtin_fonts.h"
#include "kx/mapview/palette.h"
#include "kx/places/placeengine.h"
#include "kx/platformsvc.h"
#include "kx/raster/view_services.h"
#include "kx/search/groupsearch.h"
#include "kx/search/mapsetsource.h"
#include "kxtest/engineheap.h"
#include "kx/raster_tools/scene.h"
#include "ldp/ovnldpdata.h"
#include "ovndatablob.h"
#include "ovnsavedsettings.h"
#include "ovnsavedsettingsutility.h"
#include "track/ovnactivetrack.h"
#include "track/ovntrackmath.h"
#include "ce/codepage.h"
#include "trekdemo/devicedata.h"
#include "trekdemo/marine.h"
#include "trekdemo/nmea.h"
#include "trekdemo/runner.h"

namespace fs = std::filesystem;

namespace {

using namespace trekdemo;

uint16_t Rgb565(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

struct Frame {
  std::vector<uint16_t> px;
  int32_t w = 0, h = 0;
  uint16_t At(int32_t x, int32_t y) const {
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : px[static_cast<size_t>(y) * w + x];
  }
};
Frame ReadFrame(const std::string& path) {
  Frame f;
  EXPECT_TRUE(kxReadScenePng(path, false, &f.px, &f.w, &f.h)) << path;
  return f;
}

// Where the frame shows the text in one of the map view's built-in label
// fonts: the ink pixels of the text as that font draws it have one colour
// in the frame and the other pixels of its box mostly another (the label's
// halo or the map). The box's top-left corner, or none.
std::optional<kxPoint_t> FindText(const Frame& frame, const std::string& text) {
  for (int32_t f = 0; f < kBuiltinFontCount; ++f) {
    const kxFont_t* font = kxBuiltinFont(f);
    const int32_t tw = kxTextWidth(text.c_str(), font), th = font->height;
    std::vector<uint16_t> cell(static_cast<size_t>(tw) * th, 0);
    std::unique_ptr<kxCCanvas565Q> canvas(kxCCanvas565Q::Create(cell.data(), tw, th));
    canvas->DrawText(text.c_str(), font, 0, 0, 0xFFFF, 0xFFFF);
    std::vector<kxPoint_t> ink, clear;
    for (int32_t y = 0; y < th; ++y)
      for (int32_t x = 0; x < tw; ++x)
        (cell[static_cast<size_t>(y) * tw + x] != 0 ? ink : clear).push_back({x, y});
    if (ink.size() < text.size()) continue;
    // Up to a tenth of the ink may be covered (the position marker or a
    // symbol drawn over the label).
    const size_t misses = ink.size() / 10;
    for (int32_t y = 0; y + th <= frame.h; ++y)
      for (int32_t x = 0; x + tw <= frame.w; ++x) {
        const uint16_t colour = frame.At(x + ink[ink.size() / 2].x, y + ink[ink.size() / 2].y);
        size_t missed = 0;
        for (size_t k = 0; k < ink.size() && missed <= misses; ++k)
          missed += frame.At(x + ink[k].x, y + ink[k].y) != colour;
        if (missed > misses) continue;
        // Glyph gaps are not ink: most cell pixels without ink differ.
        size_t other = 0;
        for (const kxPoint_t& p : clear) other += frame.At(x + p.x, y + p.y) != colour;
        if (other * 10 >= clear.size() * 8) return kxPoint_t{x, y};
      }
  }
  return std::nullopt;
}

// Whether the built-in point symbol of the index is drawn centred within a
// pixel of (x, y): nearly all the pixels of its lower half that are not
// keyed out (the point's own label sits over its upper half).
bool ShowsSymbol(const Frame& frame, int32_t symbol, double x, double y) {
  const kxBitmap_t* b = kxBuiltinPointSymbol(symbol);
  const auto* bits = static_cast<const uint16_t*>(b->pixels);
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t left = static_cast<int32_t>(std::lround(x)) + dx - b->width / 2;
      const int32_t top = static_cast<int32_t>(std::lround(y)) + dy - b->height / 2;
      int32_t shown = 0, all = 0;
      for (int32_t v = b->height / 2; v < b->height; ++v)
        for (int32_t u = 0; u < b->width; ++u) {
          const uint16_t want = bits[v * b->width + u];
          if (want == (b->colourKey & 0xFFFF)) continue;
          ++all;
          shown += frame.At(left + u, top + v) == want;
        }
      if (shown * 10 >= all * 9) return true;
    }
  return false;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class TrekDemo : public ::testing::Test {
 protected:
  TrekDemo() {
    // A parameterised case's name holds a '/': one folder, not two.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir = fs::path(::testing::TempDir()) / ("trekdemo_" + std::to_string(::getpid()) + "_" + name);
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
    const Frame px = ReadFrame(f.frame);
    ASSERT_EQ(kViewWidth, px.w);
    ASSERT_EQ(kViewHeight, px.h);
    const ViewTransform view(f.at, f.heading, o.zoom);
    double x, y;
    view.ToScreen(f.at, &x, &y);
    const int32_t mx = static_cast<int32_t>(std::lround(x)),
                  my = static_cast<int32_t>(std::lround(y));
    EXPECT_EQ(kMarkerFill, px.At(mx, my));
    EXPECT_EQ(kMarkerOutline, px.At(mx, my - 12));  // the tip
    // The raster map's ground lies under the streets: hardly a pixel of
    // the map view's plain background is left inside the town.
    const uint16_t plain = Rgb565(197, 206, 156);
    EXPECT_LT(std::count(px.px.begin(), px.px.end(), plain),
              static_cast<std::ptrdiff_t>(px.px.size() / 50));
    // From the second fix on, the driven track shows behind the marker.
    if (i >= 2) {
      EXPECT_NE(px.px.end(), std::find(px.px.begin(), px.px.end(), kTrackColour));
    }
    // 40 m ahead lies road in the map view's street colours (within a
    // pixel: the streets are thin at this level).
    const GeoPoint ahead = view.ToMap(kMarkerX, kMarkerY - 40.0 / MetresPerPixel(o.zoom));
    // (Only on a straight: at a corner the course is the chord's.)
    const DriveFix& next = drive[std::min<size_t>(i + 1, drive.size() - 1)];
    if (drive[i].street == next.street && std::fabs(drive[i].course - next.course) < 1.0) {
      view.ToScreen(ahead, &x, &y);
      bool road = false;
      for (int32_t d = -1; d <= 1; ++d)
        for (int32_t e = -1; e <= 1; ++e) {
          const uint16_t p = px.At(static_cast<int32_t>(std::lround(x)) + d,
                                   static_cast<int32_t>(std::lround(y)) + e);
          for (int32_t entry = 268; entry <= 275; ++entry)
            road |= p == static_cast<uint16_t>(kxMapPaletteGet(entry));
        }
      EXPECT_TRUE(road) << "a street's colour 40 m ahead";
    }
    // The street driven on is named in the frame.
    if (i % 5 == 0) {
      EXPECT_TRUE(FindText(px, town.streets[drive[i].street].name).has_value());
    }
  }

  // The odometer against the drive's own length.
  const double length = DriveLength(drive);
  EXPECT_NEAR(length, report.fixes.back().odometer, length * 0.01);
  EXPECT_GT(length, 200.0);

  // The printed lines carry the same.
  EXPECT_NE(std::string::npos, out.str().find("map drawn by the map view over the loaded map set"));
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
  // 60 m south and 60 m west of each point of interest (heading north: it
  // shows 24 pixels above the marker, then 24 pixels right of it, the same
  // ground scale both ways, clear of the marker).
  const size_t firstPoi = points.size();
  for (const Poi& p : town.pois) points.push_back({p.at.lon, p.at.lat - 60 / metresPerDegree});
  for (const Poi& p : town.pois) {
    const double lonPerMetre =
        1.0 / (metresPerDegree * std::cos(p.at.lat * 3.14159265358979 / 180));
    points.push_back({p.at.lon - 60 * lonPerMetre, p.at.lat});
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
  // The map view's standard water and park colours.
  EXPECT_GE(areaSamples(firstPoi - 2, lake, static_cast<uint16_t>(kxMapPaletteGet(291))), 2)
      << "the lake's water";
  EXPECT_GE(areaSamples(firstPoi - 1, park, static_cast<uint16_t>(kxMapPaletteGet(293))), 2)
      << "the park";
  // The points of interest show their point symbol (the map has no
  // category icons: the first symbol) where the view puts them, or, where
  // points lie close together, their cluster's symbol nearby; and their
  // names. Labels are drawn over symbols, and the label placer drops names
  // that collide with the larger street names: most points show their
  // symbol in their frames, some their names as well.
  size_t symbols = 0, onTheirPoint = 0, names = 0;
  for (size_t i = 0; i < town.pois.size(); ++i) {
    SCOPED_TRACE(town.pois[i].name);
    bool named = false, shown = false;
    for (size_t fix : {firstPoi + i, firstPoi + town.pois.size() + i, labelFixes + i}) {
      const FixRecord& f = report.fixes[fix];
      const Frame frame = ReadFrame(f.frame);
      named = named || FindText(frame, town.pois[i].name).has_value();
      if (fix == labelFixes + i) continue;
      double x, y;
      ViewTransform(f.at, f.heading, o.zoom).ToScreen(town.pois[i].at, &x, &y);
      bool near = ShowsSymbol(frame, 1, x, y);
      onTheirPoint += near;
      for (int32_t dy = -27; dy <= 27 && !near; ++dy)
        for (int32_t dx = -27; dx <= 27 && !near; ++dx)
          near = ShowsSymbol(frame, 1, x + dx, y + dy);
      shown = shown || near;
    }
    symbols += shown;
    names += named;
  }
  EXPECT_GE(symbols * 4, town.pois.size() * 3);
  EXPECT_GE(onTheirPoint, town.pois.size());
  EXPECT_GE(names, 3u);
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
// found by the first letters of a name. With the large category its
// places follow as one more category with its subcategories.
class TrekDemoPlaces : public TrekDemo, public ::testing::WithParamInterface<bool> {};

TEST_P(TrekDemoPlaces, TheImagesPlaceDatabaseNamesItsPointsByCategory) {
  kxtest::UseEngineHeap(EngineHeap());
  std::string error;
  DemoDeviceOptions options;
  options.largeCategory = GetParam();
  ASSERT_TRUE(WriteDemoDevice((dir / "device").string(), &error, options)) << error;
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
  // The categories and places the database should hold, each place with
  // its subcategory's code.
  std::vector<std::string> categories = town.categories;
  std::vector<std::vector<std::string>> subcategories;
  for (const std::string& c : town.categories) subcategories.push_back({c});
  std::vector<std::pair<Poi, int32_t>> places;
  for (const Poi& p : town.pois) places.push_back({p, 1});
  if (options.largeCategory) {
    const LargeCategory& large = DemoOutdoorCategory();
    categories.push_back(large.name);
    subcategories.push_back(large.subcategories);
    for (const SubcategoryPoi& p : large.pois)
      places.push_back({p.poi, static_cast<int32_t>(p.subcategory) + 1});
  }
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
  ASSERT_EQ(static_cast<int32_t>(categories.size()), table->CategoryCount());
  ASSERT_EQ(static_cast<int32_t>(places.size()), table->RowCount());
  int32_t next = 1;
  for (int32_t c = 0; c < table->CategoryCount(); ++c) {
    const std::vector<std::string>& subs = subcategories[static_cast<size_t>(c)];
    SCOPED_TRACE(categories[static_cast<size_t>(c)]);
    EXPECT_EQ(categories[static_cast<size_t>(c)], table->CategoryName(c, -1));
    EXPECT_EQ(c + 1, table->CategoryCode(c));
    ASSERT_EQ(static_cast<int32_t>(subs.size()), table->SubcategoryCount(c));
    for (int32_t s = 0; s < table->SubcategoryCount(c); ++s) {
      EXPECT_EQ(subs[static_cast<size_t>(s)], table->CategoryName(c, s));
      EXPECT_EQ(s + 1, table->SubcategoryCode(c, s));
    }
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
      const auto found = std::find_if(places.begin(), places.end(),
                                      [&](const auto& p) { return p.first.name == r.name; });
      ASSERT_NE(places.end(), found) << r.name;
      const Poi* poi = &found->first;
      EXPECT_EQ(poi->category, categories[static_cast<size_t>(c)]);
      EXPECT_EQ(found->second, r.subcategory);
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
      EXPECT_EQ(found->second, object.subcategory);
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
INSTANTIATE_TEST_SUITE_P(TownAlone, TrekDemoPlaces, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(WithTheLargeCategory, TrekDemoPlaces, ::testing::Values(true));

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

TEST_F(TrekDemo, TheDeviceCarriesTheKeyboardFacesUnderItsGraphicsFolder) {
  std::string error;
  ASSERT_TRUE(WriteDemoDevice((dir / "device").string(), &error)) << error;
  std::ifstream ini(dir / "device/HDD/App/Trekmoor/WinCE.ini");
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("[PATH]\nGraphics=\\HDD\\App\\Trekmoor\\Graphics\\\n"),
            std::string::npos);
  const fs::path faces = dir / "device/HDD/App/Trekmoor/Graphics/Buttons/Keyboard";
  ASSERT_EQ(kbskins::SkinFileNames().size(), 36u);
  for (const std::string& name : kbskins::SkinFileNames()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(faces / name));
    if (!name.ends_with(".png")) continue;
    std::vector<uint16_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(ce::read_png_565((faces / name).string(), &px, &w, &h));
    EXPECT_GT(h, 20);
  }
  // They are the build's renderings: OK carries its word, not a flat face.
  const fs::path art = fs::path(ce::system_dir()) / "art/keys/b_OK3.png";
  if (!fs::exists(art)) GTEST_SKIP() << "needs the rendered artwork (target trek_art)";
  std::vector<uint16_t> face, rendered;
  int32_t w = 0, h = 0, rw = 0, rh = 0;
  ASSERT_TRUE(ce::read_png_565((faces / "b_OK3.png").string(), &face, &w, &h));
  ASSERT_TRUE(ce::read_png_565(art.string(), &rendered, &rw, &rh));
  EXPECT_EQ(face, rendered);
  std::sort(face.begin(), face.end());
  EXPECT_GT(std::unique(face.begin(), face.end()) - face.begin(), 8) << "a drawn face";
}

namespace {

// Pixels of two screens that differ, over the area under the strip.
int32_t ScreensDiffer(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int32_t width,
                      int32_t top, int32_t bottom) {
  int32_t n = 0;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = static_cast<size_t>(y * width + x);
      n += i < a.size() && i < b.size() && a[i] != b[i];
    }
  return n;
}

}  // namespace

// The application's headless tour (scripts/run.sh --app): its snapshots
// show what they are named after. The main menu the map opens at the start
// is closed before the first screen; four page keys from the map reach the
// compass of the unit with the electronic compass, shown in both its
// snapshots with the rose turned between them. (The compass snapshots once
// showed the main menu, which had opened over everything; then they were
// alike, the unit having no compass; with one, the tour stopped waiting
// for the compass page, whose thread sleeps on the clock as it opens.)
TEST(TrekDemoApp, TheToursSnapshotsShowWhatTheyAreNamedAfter) {
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  const char* source = std::getenv("TREK_SOURCE_DIR");
  ASSERT_TRUE(bin && source) << "needs TREK_SYSTEM_DIR and TREK_SOURCE_DIR";
  const fs::path app = fs::path(bin) / "Trekmoor";
  if (!fs::exists(app)) GTEST_SKIP() << "the build has no Trekmoor";
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("trekdemo_app_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // Removed also when an assertion ends the case early.
  struct RemovedAtEnd {
    fs::path path;
    ~RemovedAtEnd() {
      std::error_code ec;
      fs::remove_all(path, ec);
    }
  } removeDir{dir};
  ::setenv("TREK_SENSOR_SCRIPT",
           (fs::path(source) / "platform/devices/sensors/data/turning.csv").c_str(), 1);
  trekdemo::Options o;
  o.app = app.string();
  o.device = (dir / "device").string();
  o.out = (dir / "shots").string();
  o.speed = 20;
  std::ostringstream out, err;
  ASSERT_EQ(0, trekdemo::RunApp(o, out, err)) << out.str() << err.str();
  std::map<std::string, std::vector<uint16_t>> shot;
  int32_t w = 0, h = 0;
  for (const char* name : {"main_menu", "first_screen", "compass_1", "compass_2"})
    ASSERT_TRUE(ce::read_png_565((dir / "shots" / (std::string(name) + ".png")).string(),
                                 &shot[name], &w, &h))
        << name;
  const int32_t area = w * (h - 24);
  // The menu covers much of the map; the pages replace the map whole.
  EXPECT_GT(ScreensDiffer(shot["main_menu"], shot["first_screen"], w, 24, h), area / 10);
  EXPECT_GT(ScreensDiffer(shot["compass_1"], shot["main_menu"], w, 24, h), area / 4)
      << "the compass, not the main menu";
  EXPECT_GT(ScreensDiffer(shot["compass_1"], shot["first_screen"], w, 24, h), area / 4);
  // Both compass snapshots show the same page (the rose may turn with the
  // drive between them, as fast as the loaded host feeds the fixes).
  EXPECT_LT(ScreensDiffer(shot["compass_1"], shot["compass_2"], w, 24, h), area / 2);
  // The rose turned with the unit (the sensor script) between them.
  EXPECT_GT(ScreensDiffer(shot["compass_1"], shot["compass_2"], w, 24, h), 200)
      << "the compass stood still";
  EXPECT_GT(ScreensDiffer(shot["compass_2"], shot["main_menu"], w, 24, h), area / 4);
  // The program kept the maps the device was left with, the marine map
  // among them (with the town's alone, Tides and Currents stays greyed).
  ovnCSavedSettingsUtility settings(ce::from_ansi(trekdemo::kSettingsPath).c_str(), true);
  ASSERT_EQ(0, settings.Load());
  ovnDataBlob* selection = nullptr;
  settings.GetValue(0x0D011080, &selection);
  ASSERT_NE(selection, nullptr) << "no map selection";
  const std::string bytes(reinterpret_cast<const char*>(selection->m_pValue), selection->m_nLength);
  std::string marine;
  for (char c : std::string(trekdemo::kMarineImage)) marine += std::string{c, 0};
  EXPECT_NE(bytes.find(marine), std::string::npos);
}
