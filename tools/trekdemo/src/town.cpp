// The demo town and its drive; see town.h.
#include "trekdemo/town.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trekdemo {
namespace {

// Builds a fixed town from constants and answers questions about it: distances, bearings, house
// numbers, the nearest street and a timed drive. The layout is written in metres on a flat grid
// and At turns it into degrees; NearestStreet goes back through ToMetres, while house counts and
// the speeds of the drive come from the spherical DistanceMetres. Houses are not stored one by
// one: MakeStreet sets a street's number range, and BlockHouses and NearestStreet derive the rest
// from it, so all three must agree on spacing and numbering. The town and the outdoor places are
// built on first use and then shared.
constexpr double kRadius = 6371008.8;
constexpr double kPi = 3.14159265358979323846;
constexpr double kLon0 = 8.0, kLat0 = 47.0;
constexpr double kMetresPerDegree = kRadius * kPi / 180.0;

// Town metres (x east, y north from the south-west corner) to degrees.
GeoPoint At(double x, double y) {
  // The cosine is taken at kLat0 for every point, not at the point's own latitude, so the grid
  // stays rectangular and ToMetres can undo the conversion with the same factor. Change both
  // together.
  return {kLon0 + x / (kMetresPerDegree * std::cos(kLat0 * kPi / 180.0)),
          kLat0 + y / kMetresPerDegree};
}
void ToMetres(GeoPoint p, double* x, double* y) {
  *x = (p.lon - kLon0) * kMetresPerDegree * std::cos(kLat0 * kPi / 180.0);
  *y = (p.lat - kLat0) * kMetresPerDegree;
}

constexpr double kHouseMetres = 20.0;  // one house a side every 20 m

Street MakeStreet(const char* name, int32_t roadClass, std::vector<GeoPoint> points) {
  Street s;
  s.name = name;
  s.roadClass = roadClass;
  s.points = std::move(points);
  double length = 0;
  for (size_t i = 1; i < s.points.size(); ++i)
    length += DistanceMetres(s.points[i - 1], s.points[i]);
  // A part of a house is dropped, but even the shortest street gets one, which HouseAt needs for a
  // valid clamp range. A length of 90 m gives 4 houses: 1 to 7 on the left, 2 to 8 on the right.
  const int32_t houses = std::max(1, static_cast<int32_t>(length / kHouseMetres));
  s.leftFrom = 1;
  s.leftTo = 2 * houses - 1;
  s.rightFrom = 2;
  s.rightTo = 2 * houses;
  return s;
}

// Returns n + 1 points counter-clockwise, the last repeating the first to close the outline. n
// must be at least 1, since front() needs a point.
std::vector<GeoPoint> Ring(double cx, double cy, double rx, double ry, int32_t n) {
  std::vector<GeoPoint> ring;
  for (int32_t i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n;
    // A little unevenness so the shore is not a plain ellipse.
    const double k = 1.0 + 0.12 * std::sin(3 * a) + 0.05 * std::cos(5 * a);
    ring.push_back(At(cx + rx * k * std::cos(a), cy + ry * k * std::sin(a)));
  }
  ring.push_back(ring.front());
  return ring;
}

Town Build() {
  Town t;
  t.name = "Demo Town";
  const GeoPoint sw = At(-200, -200), ne = At(2200, 1800);
  t.west = sw.lon, t.south = sw.lat, t.east = ne.lon, t.north = ne.lat;
  const char* rows[] = {"Station Road", "Market Street", "Church Lane", "Mill Road", "Orchard Way"};
  const char* columns[] = {"Bridge Street", "High Street", "School Lane", "Park Avenue",
                           "Harbour Road"};
  // The grid's streets have a point at every crossing, where the road
  // network gets its nodes.
  for (int32_t j = 0; j < 5; ++j) {
    std::vector<GeoPoint> points;
    for (int32_t i = 0; i < 5; ++i) points.push_back(At(500.0 * i, 400.0 * j));
    // Rows go in before columns, and NearestStreet keeps the earlier street on an exact tie, so
    // this order matters at crossings.
    t.streets.push_back(MakeStreet(rows[j], j == 1 ? 2 : 3, std::move(points)));
  }
  for (int32_t i = 0; i < 5; ++i) {
    std::vector<GeoPoint> points;
    for (int32_t j = 0; j < 5; ++j) points.push_back(At(500.0 * i, 400.0 * j));
    t.streets.push_back(MakeStreet(columns[i], i == 1 ? 2 : 3, std::move(points)));
  }
  // A bypass along the north, bent, as the main road.
  t.streets.push_back(MakeStreet("Ring Road", 1,
                                 {At(-150, 900), At(-100, 1750), At(700, 1800), At(1600, 1780),
                                  At(2150, 1700), At(2150, 300)}));
  for (int32_t k = 0; k <= 16; ++k) {
    const double y = -200.0 + 125.0 * k;
    t.river.push_back(At(1750 + 60 * std::sin(y / 180.0), y));
  }
  t.lake = Ring(250, 200, 150, 110, 24);
  t.park = {At(1060, 860), At(1440, 860), At(1440, 1140), At(1060, 1140), At(1060, 860)};
  t.categories = {"Fuel", "Food", "Lodging", "Shopping", "Health", "Leisure"};
  t.pois = {
      {"Riverside Fuel", "Fuel", At(1530, 420)},
      {"North Gate Fuel", "Fuel", At(-120, 1200)},
      {"Old Mill Inn", "Food", At(1020, 1220)},
      {"Market Cafe", "Food", At(720, 420)},
      {"Lakeside Bistro", "Food", At(420, 220)},
      {"Station Hotel", "Lodging", At(260, 20)},
      {"Orchard Guest House", "Lodging", At(1220, 1620)},
      {"Town Market Hall", "Shopping", At(880, 380)},
      {"Bridge Bakery", "Shopping", At(20, 820)},
      {"High Street Pharmacy", "Health", At(520, 780)},
      {"Town Clinic", "Health", At(980, 840)},
      {"Lake Boat Hire", "Leisure", At(180, 330)},
      {"Park Playground", "Leisure", At(1250, 1000)},
      {"Harbour Museum", "Leisure", At(1980, 1180)},
  };
  return t;
}

// A grid of 12 x 7 places over the town, each pushed off its grid point
// by a different amount so that no two lie at the same distance from the
// centre; the subcategories take turns.
LargeCategory BuildOutdoor() {
  LargeCategory c;
  c.name = "Outdoors";
  c.subcategories = {"Picnic Site", "Viewpoint", "Trailhead"};
  int32_t number[3] = {};
  for (int32_t j = 0; j < 7; ++j)
    for (int32_t i = 0; i < 12; ++i) {
      const int32_t k = j * 12 + i;
      const size_t sub = static_cast<size_t>(k % 3);
      // Multiplying k and taking the remainder scatters the offsets repeatably, within 30 m east
      // or west and 33 m north or south. For k = 1 they are 7 and 20, which puts the place at
      // (107, -80).
      const double dx = (k * 37) % 61 - 30.0, dy = (k * 53) % 67 - 33.0;
      SubcategoryPoi p;
      p.poi.name = c.subcategories[sub] + " " + std::to_string(++number[sub]);
      p.poi.category = c.name;
      p.poi.at = At(-100 + 200.0 * i + dx, -100 + 270.0 * j + dy);
      p.subcategory = sub;
      c.pois.push_back(p);
    }
  return c;
}

}  // namespace

const Town& DemoTown() {
  static const Town town = Build();
  return town;
}

const LargeCategory& DemoOutdoorCategory() {
  static const LargeCategory category = BuildOutdoor();
  return category;
}

GeoPoint TownGroundOrigin(const Town& t) {
  // Rounds the south-west corner down to a multiple of an eighth of a degree, so the origin is
  // never inside the town: a west edge just under 8.0 gives 7.875.
  return {std::floor(t.west * 8) / 8, std::floor(t.south * 8) / 8};
}

// Integer division makes the ground rise in steps, by 1 every 32 cells east and every 64 cells
// north; cell (100, 200) lies 3 + 3 above the base.
int32_t TownGroundAtCell(int32_t x, int32_t y) { return kTownGroundMetres + x / 32 + y / 64; }

double TownGroundMetres(GeoPoint p) {
  const GeoPoint o = TownGroundOrigin(DemoTown());
  return TownGroundAtCell(static_cast<int32_t>((p.lon - o.lon) / kTownGroundCell),
                          static_cast<int32_t>((p.lat - o.lat) / kTownGroundCell));
}

double DistanceMetres(GeoPoint a, GeoPoint b) {
  const double f1 = a.lat * kPi / 180, f2 = b.lat * kPi / 180;
  const double df = f2 - f1, dl = (b.lon - a.lon) * kPi / 180;
  const double h = std::sin(df / 2) * std::sin(df / 2) +
                   std::cos(f1) * std::cos(f2) * std::sin(dl / 2) * std::sin(dl / 2);
  // Rounding can lift the root just above 1 for points on opposite sides of the globe, where asin
  // would return NaN; min prevents that.
  return 2 * kRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

double BearingDegrees(GeoPoint a, GeoPoint b) {
  const double f1 = a.lat * kPi / 180, f2 = b.lat * kPi / 180;
  const double dl = (b.lon - a.lon) * kPi / 180;
  const double y = std::sin(dl) * std::cos(f2);
  const double x = std::cos(f1) * std::sin(f2) - std::sin(f1) * std::cos(f2) * std::cos(dl);
  double d = std::atan2(y, x) * 180 / kPi;
  // atan2 gives -180 to 180 with north at 0 and east positive; due west comes out as -90 and
  // becomes 270.
  if (d < 0) d += 360;
  return d;
}

namespace {
int32_t HouseCount(const Street& s) { return (s.leftTo + 1) / 2; }
// The house a distance along the street stands at, from 0.
int32_t HouseAt(const Street& s, double along) {
  return std::clamp(static_cast<int32_t>(std::floor(along / kHouseMetres)), 0, HouseCount(s) - 1);
}
// Sums the segments before the given point, so point 0 gives 0 and an index past the end gives the
// whole length.
double AlongTo(const Street& s, size_t point) {
  double along = 0;
  for (size_t i = 1; i <= point && i < s.points.size(); ++i)
    along += DistanceMetres(s.points[i - 1], s.points[i]);
  return along;
}
}  // namespace

// Block i runs from point i to point i + 1. It ends one house before the next block's first, and
// the last block takes all that remain. With points at 0, 50 and 90 m, block 0 has houses 1-3 and
// 2-4, block 1 has 5-7 and 6-8. A block too short for a house of its own still reports one, which
// its neighbour may share.
HouseRange BlockHouses(const Street& s, size_t block) {
  const int32_t first = HouseAt(s, AlongTo(s, block));
  const int32_t last = block + 2 >= s.points.size()
                           ? HouseCount(s) - 1
                           : std::max(first, HouseAt(s, AlongTo(s, block + 1)) - 1);
  return {2 * first + 1, 2 * last + 1, 2 * first + 2, 2 * last + 2};
}

StreetHit NearestStreet(const Town& town, GeoPoint p) {
  StreetHit best;
  best.metres = std::numeric_limits<double>::max();
  double px, py;
  ToMetres(p, &px, &py);
  for (size_t s = 0; s < town.streets.size(); ++s) {
    const Street& st = town.streets[s];
    double along = 0;
    for (size_t i = 1; i < st.points.size(); ++i) {
      double ax, ay, bx, by;
      ToMetres(st.points[i - 1], &ax, &ay);
      ToMetres(st.points[i], &bx, &by);
      const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      // u is the foot of the perpendicular as a fraction of the segment. The clamp below moves it
      // to the nearer end when it falls outside, and a segment of no length uses its start.
      double u = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
      u = std::clamp(u, 0.0, 1.0);
      const double qx = ax + u * dx, qy = ay + u * dy;
      const double d = std::hypot(px - qx, py - qy);
      const double len = std::sqrt(len2);
      if (d < best.metres) {
        best.street = static_cast<int32_t>(s);
        best.metres = d;
        best.block = i - 1;
        // Left of the direction of the points: odd numbers.
        const bool left = dx * (py - ay) - dy * (px - ax) > 0;
        const HouseRange r = BlockHouses(st, i - 1);
        // Here the distance along is flat, while BlockHouses measures on the sphere, so the house
        // is held to the block's range to keep number and block consistent.
        const int32_t house =
            std::clamp(HouseAt(st, along + u * len), (r.leftFrom - 1) / 2, (r.leftTo - 1) / 2);
        best.houseNumber = left ? 2 * house + 1 : 2 * house + 2;
      }
      along += len;
    }
  }
  return best;
}

std::vector<DriveFix> DemoDrive(uint32_t count) {
  // Corners of the drive in town metres, and the street of each leg.
  struct Leg {
    double x, y;
    const char* street;
  };
  // Each leg runs from its own corner to the next entry's. The last entry only closes the loop, so
  // it has no street and legCount leaves it out.
  const Leg legs[] = {{800, 400, "Market Street"}, {1000, 400, "School Lane"},
                      {1000, 1200, "Mill Road"},   {1500, 1200, "Park Avenue"},
                      {1500, 0, "Station Road"},   {500, 0, "High Street"},
                      {500, 800, "Church Lane"},   {0, 800, "Bridge Street"},
                      {0, 400, "Market Street"},   {800, 400, ""}};
  const Town& town = DemoTown();
  auto streetOf = [&](const char* name) {
    for (size_t i = 0; i < town.streets.size(); ++i)
      if (town.streets[i].name == name) return static_cast<int32_t>(i);
    return -1;
  };
  constexpr double kStep = 12.0;  // metres a second along the streets
  std::vector<DriveFix> out;
  double travelled = 0;  // along the path, from the first corner
  const size_t legCount = sizeof(legs) / sizeof(legs[0]) - 1;
  double loop = 0;
  for (size_t i = 0; i < legCount; ++i)
    loop += std::hypot(legs[i + 1].x - legs[i].x, legs[i + 1].y - legs[i].y);
  for (uint32_t n = 0; n < count; ++n, travelled += kStep) {
    // The drive starts over after each 6200 m loop. Fix 20 has travelled 240 m: 200 m use up the
    // first leg, and the other 40 m of 800 put it at (1000, 440) on School Lane.
    double d = std::fmod(travelled, loop);
    size_t i = 0;
    double len = 0;
    for (;; ++i) {
      len = std::hypot(legs[i + 1].x - legs[i].x, legs[i + 1].y - legs[i].y);
      // Stopping at the last leg whatever is left of d keeps legs[i + 1] inside the table.
      if (d < len || i + 1 == legCount) break;
      d -= len;
    }
    const double u = len > 0 ? d / len : 0;
    DriveFix f;
    f.second = n;
    f.at = At(legs[i].x + u * (legs[i + 1].x - legs[i].x),
              legs[i].y + u * (legs[i + 1].y - legs[i].y));
    f.street = streetOf(legs[i].street);
    if (!out.empty()) {
      // Fixes are one second apart, so the distance from the previous one is the speed in metres a
      // second. It is a straight line, so it drops where a corner is cut: from (992, 400) to
      // (1000, 404) is about 8.9, not 12.
      f.speed = DistanceMetres(out.back().at, f.at);
      f.course = BearingDegrees(out.back().at, f.at);
    } else {
      f.speed = kStep;
      f.course = BearingDegrees(At(legs[0].x, legs[0].y), At(legs[1].x, legs[1].y));
    }
    out.push_back(f);
  }
  return out;
}

double DriveLength(const std::vector<DriveFix>& fixes) {
  double total = 0;
  for (size_t i = 1; i < fixes.size(); ++i) total += DistanceMetres(fixes[i - 1].at, fixes[i].at);
  return total;
}

}  // namespace trekdemo
