// The demo town: a synthetic town of about 2.4 x 2.0 km with named streets
// and their house-number ranges, a river, a lake and points of interest in
// several categories, and a drive through it sampled once a second. One
// fixed model, so the tool, its tests and the benchmark agree on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trekdemo {

struct GeoPoint {
  double lon = 0, lat = 0;
};

struct Street {
  std::string name;
  int32_t roadClass = 3;  // 1 main road ... 4 lane
  std::vector<GeoPoint> points;
  // House numbers: left side (odd) and right side (even), along the points,
  // one house a side every 20 m from the first point.
  int32_t leftFrom = 1, leftTo = 1, rightFrom = 2, rightTo = 2;
};

// The house numbers of a block: the stretch of a street between its points
// `block` and `block + 1` (the grid streets have a point at every crossing).
struct HouseRange {
  int32_t leftFrom = 0, leftTo = 0, rightFrom = 0, rightTo = 0;
};
HouseRange BlockHouses(const Street& street, size_t block);

struct Poi {
  std::string name;
  std::string category;  // "Fuel", "Food", "Lodging", "Shopping", "Health", "Leisure"
  GeoPoint at;
};

struct Town {
  std::string name;
  double west = 0, south = 0, east = 0, north = 0;
  std::vector<Street> streets;
  std::vector<GeoPoint> river;  // a line
  std::vector<GeoPoint> lake;   // a closed ring (last point repeats the first)
  std::vector<GeoPoint> park;   // a closed ring
  std::vector<Poi> pois;
  std::vector<std::string> categories;  // in the place database's order
};

const Town& DemoTown();

// A larger category the demo device can add to the town's place database
// (DemoDeviceOptions): places in several subcategories spread over the
// whole town, well over a list's fill of them.
struct SubcategoryPoi {
  Poi poi;
  size_t subcategory = 0;  // index into the category's subcategories
};
struct LargeCategory {
  std::string name;
  std::vector<std::string> subcategories;
  std::vector<SubcategoryPoi> pois;
};
const LargeCategory& DemoOutdoorCategory();

// The town's ground: one elevation block from the 1/8-degree grid line
// south-west of the town, 1/1024 degree a cell, rising a metre every 32
// cells east and every 64 cells north from 400 m.
constexpr int16_t kTownGroundMetres = 400;
constexpr double kTownGroundCell = 1.0 / 1024;
GeoPoint TownGroundOrigin(const Town& t);
// The ground's height at a cell of that block.
int32_t TownGroundAtCell(int32_t x, int32_t y);
// The ground's height at a point of the town, in metres.
double TownGroundMetres(GeoPoint p);

// Metres between two points on the sphere (radius 6371008.8 m).
double DistanceMetres(GeoPoint a, GeoPoint b);
// Degrees clockwise from north, 0..360.
double BearingDegrees(GeoPoint a, GeoPoint b);

// Nearest point of a street to `p`: distance in metres and the house
// number there (interpolated on the side the point lies on).
struct StreetHit {
  int32_t street = -1;
  size_t block = 0;
  double metres = 0;
  int32_t houseNumber = 0;
};
StreetHit NearestStreet(const Town& town, GeoPoint p);

// One fix of the demo drive: time in seconds from the start, position,
// speed over ground (m/s: the distance from the fix before over one
// second, so positions and speeds tell the same length) and course.
struct DriveFix {
  uint32_t second = 0;
  GeoPoint at;
  double speed = 0;
  double course = 0;
  int32_t street = -1;  // the street the drive is on
};
// The drive along the town's streets at about 12 m/s; `count` fixes.
std::vector<DriveFix> DemoDrive(uint32_t count);
// Sum of the distances between consecutive fixes.
double DriveLength(const std::vector<DriveFix>& fixes);

}  // namespace trekdemo
