// Polygon and nearby filters: accept, reject and stop answers, pivots, the
// four-point polygon, great-circle distances across the date line.
#include <gtest/gtest.h>

#include <cmath>

#include "ovngeofilter.h"
#include "ovnudsstatus.h"

namespace {

// The point comes from the test, not from a record.
template <class Base>
class PointFilter : public Base {
 public:
  double x = 0, y = 0;
  // Handed back by GetRecordPoint as its result, so a test can make the read of the point fail.
  int32_t status = 0;
  // Counts the reads, which tells a rejection made before the point was fetched from one made
  // after.
  int32_t reads = 0;
  int32_t GetRecordPoint(ovnCUDSRecord*, double* first, double* second) override {
    ++reads;
    *first = x;
    *second = y;
    return status;
  }
  // Filter fetches the coordinates through the override above, which ignores its record argument,
  // so a null record will do.
  int32_t At(double a, double b) {
    x = a;
    y = b;
    return this->Filter(nullptr);
  }
};

struct PointCase {
  const char* legend;
  double x, y;
  int32_t status;
};

TEST(ovnCUDSPolygonFilter, TriangleAcceptsInsideAndStopsBeyondIt) {
  PointFilter<ovnCUDSPolygonFilter> f;
  f.AddPolyPoint(0, 0);
  f.AddPolyPoint(10, 0);
  f.AddPolyPoint(0, 10);
  // The hypotenuse is first + second = 10, so (6, 6) with sum 12 is outside although the box 0..10
  // holds it. Only a first coordinate above the greatest vertex gives the stop answer; points
  // below or before the box get a plain reject.
  const PointCase cases[] = {
      {"inside", 2, 2, 0},
      {"outside across the hypotenuse", 6, 6, UDS_S_REJECT},
      {"beyond the greatest first coordinate", 11, 1, UDS_S_REJECT_STOP},
      {"below the box", 2, -1, UDS_S_REJECT},
      {"level with the lowest vertex, outside", -1, 0, UDS_S_REJECT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(f.At(c.x, c.y), c.status);
  }
  // Starting at 1 makes the checks for 0 fail if the outputs are left unwritten.
  double px = 1, py = 1;
  f.GetPivotPoint(&px, &py);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
}

// Four points were once answered by their bounding box alone, accepting
// corners far outside a tilted square (mended 2026-12).
TEST(ovnCUDSPolygonFilter, FourPointsAreTestedAsAPolygon) {
  PointFilter<ovnCUDSPolygonFilter> f;
  f.AddPolyPoint(0, 0);
  f.AddPolyPoint(10, 5);
  f.AddPolyPoint(5, 10);
  f.AddPolyPoint(-5, 5);
  // At first coordinate -4 the edge from (-5, 5) to (0, 0) runs at 4, so (-4, 1) lies below it.
  // (10, 10) equals the greatest first coordinate without passing it, hence no stop.
  const PointCase cases[] = {
      {"centre of the tilted square", 2.5, 5, 0},
      {"box corner outside the square", -4, 1, UDS_S_REJECT},
      {"opposite box corner", 10, 10, UDS_S_REJECT},
      {"below", 0, -1, UDS_S_REJECT},
      {"beyond", 10.5, 5, UDS_S_REJECT_STOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(f.At(c.x, c.y), c.status);
  }
  // The pivot takes the least of each coordinate separately: -5 from the last point, 0 from the
  // first. It need not be a vertex.
  double px, py;
  f.GetPivotPoint(&px, &py);
  EXPECT_EQ(px, -5);
  EXPECT_EQ(py, 0);
}

TEST(ovnCUDSPolygonFilter, FewerThanThreePointsRejectWithoutReading) {
  PointFilter<ovnCUDSPolygonFilter> f;
  f.AddPolyPoint(0, 0);
  f.AddPolyPoint(1, 1);
  EXPECT_EQ(f.At(0.5, 0.5), UDS_S_REJECT);
  EXPECT_EQ(f.reads, 0);
  f.AddPolyPoint(0, 1);
  // A failed read comes back from Filter unchanged; the same point is accepted once the status is
  // 0.
  f.status = -65537;
  EXPECT_EQ(f.At(0.2, 0.5), -65537);
  f.status = 0;
  EXPECT_EQ(f.At(0.2, 0.5), 0);
  // The box follows changes of the points.
  f.ErasePolygon();
  f.AddPolyPoint(0, 0);
  f.AddPolyPoint(20, 0);
  f.AddPolyPoint(0, 20);
  // (5, 5) lies outside the box of the erased points, which ended at 1, so a stale box would
  // reject it.
  EXPECT_EQ(f.At(5, 5), 0);
}

TEST(ovnCUDSNearbyFilter, GreatCircleDistances) {
  const double metresPerDegree =
      ovnCUDSNearbyFilter::kSphereRadius * 3.14159265358979323846 / 180.0;
  struct {
    const char* legend;
    double lat1, lon1, lat2, lon2, metres;
  } cases[] = {
      {"0.1 degree on a meridian", 45, 7, 45.1, 7, 0.1 * metresPerDegree},
      {"a quarter of the equator", 0, 0, 0, 90, 90 * metresPerDegree},
      {"across the date line", 0, 179.9, 0, -179.9, 0.2 * metresPerDegree},
      {"pole to pole", 90, 0, -90, 0, 180 * metresPerDegree},
      {"same point", 12.3, 45.6, 12.3, 45.6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Double precision: a micrometre-level tolerance over Earth distances.
    EXPECT_NEAR(ovnCUDSNearbyFilter::GeoDistance(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, 1e-6);
  }
  // 20 degrees apart: law of cosines as a cross-check.
  const double lat1 = 10 * 3.14159265358979323846 / 180, lat2 = 25 * 3.14159265358979323846 / 180;
  const double dlon = 12 * 3.14159265358979323846 / 180;
  // The arc cosine loses digits for small angles, so this check uses points far apart and a looser
  // tolerance.
  const double expect =
      ovnCUDSNearbyFilter::kSphereRadius *
      std::acos(std::sin(lat1) * std::sin(lat2) + std::cos(lat1) * std::cos(lat2) * std::cos(dlon));
  EXPECT_NEAR(ovnCUDSNearbyFilter::GeoDistance(10, 30, 25, 42), expect, 1e-3);
}

TEST(ovnCUDSNearbyFilter, AcceptsWithinTheRadiusAndStopsNorthOfIt) {
  PointFilter<ovnCUDSNearbyFilter> f;
  f.SetCenterPoint(50, 179.99);
  f.SetRadius(0);
  EXPECT_EQ(f.At(50, 179.99), 0);  // radius 0 keeps the centre itself
  f.SetRadius(2000);
  // The radius as an angle along a meridian; the factors 0.999 and 1.001 below put points 2 m
  // either side of the circle.
  const double deg = 2000 / (ovnCUDSNearbyFilter::kSphereRadius * 3.14159265358979323846 / 180.0);
  const PointCase cases[] = {
      {"centre", 50, 179.99, 0},
      {"across the date line, 1.4 km away", 50, -179.99, 0},
      {"due north just inside the circle", 50 + 0.999 * deg, 179.99, 0},
      {"due north just outside the circle", 50 + 1.001 * deg, 179.99, UDS_S_REJECT_STOP},
      {"north of the circle", 50 + 2 * deg, 179.99, UDS_S_REJECT_STOP},
      {"south of the circle", 50 - 2 * deg, 179.99, UDS_S_REJECT},
      {"east, too far", 50, 179.99 - 0.1, UDS_S_REJECT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(f.At(c.x, c.y), c.status);
  }
  double px, py;
  f.GetPivotPoint(&px, &py);
  // Both coordinates are lowered by the same angle, the longitude without scaling for latitude.
  EXPECT_NEAR(px, 50 - deg, 1e-9);
  EXPECT_NEAR(py, 179.99 - deg, 1e-9);
  // The centre itself would be accepted, so the result can only come from the failed read.
  f.status = -65536;
  EXPECT_EQ(f.At(50, 179.99), -65536);
}

}  // namespace
