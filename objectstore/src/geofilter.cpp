// Polygon and nearby record filters. The polygon test is the crossing-number
// rule (W. R. Franklin, "PNPOLY - Point Inclusion in Polygon Test"); the
// distance is the haversine form of the great-circle distance (R. W.
// Sinnott, "Virtues of the Haversine", Sky and Telescope 68(2), 1984, p. 159),
// well conditioned for small distances, in double precision on a sphere.
// Departures from the older behaviour of these filters: four points are a
// polygon, not their bounding box; distances are not single precision from
// whole-degree tables; the radius is turned into degrees of arc before it is
// compared with degree coordinates.
#include "ovngeofilter.h"

#include <cmath>

#include "ovnudsstatus.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
}  // namespace

// ------------------------------------------------------------------ polygon

ovnCUDSPolygonFilter::ovnCUDSPolygonFilter(const ovnCUDSPolygonFilter& other)
    : ovnCUDSGeoFilter(other), m_points(other.m_points) {}

ovnCUDSPolygonFilter& ovnCUDSPolygonFilter::operator=(const ovnCUDSPolygonFilter& other) {
  if (this != &other) {
    m_points = other.m_points;
    m_bBoxValid = false;
  }
  return *this;
}

void ovnCUDSPolygonFilter::ErasePolygon() {
  m_points.clear();
  m_bBoxValid = false;
}

void ovnCUDSPolygonFilter::AddPolyPoint(double first, double second) {
  m_points.emplace_back(first, second);
  m_bBoxValid = false;
}

ovnCUDSPolygonFilter::Box ovnCUDSPolygonFilter::PolygonBounds(
    const std::vector<std::pair<double, double>>& points) {
  Box b;
  if (points.empty()) return b;
  b.minFirst = b.maxFirst = points[0].first;
  b.minSecond = b.maxSecond = points[0].second;
  for (const auto& p : points) {
    b.minFirst = std::fmin(b.minFirst, p.first);
    b.maxFirst = std::fmax(b.maxFirst, p.first);
    b.minSecond = std::fmin(b.minSecond, p.second);
    b.maxSecond = std::fmax(b.maxSecond, p.second);
  }
  return b;
}

void ovnCUDSPolygonFilter::GetPivotPoint(double* first, double* second) {
  const Box b = PolygonBounds(m_points);
  if (first) *first = b.minFirst;
  if (second) *second = b.minSecond;
}

bool ovnCUDSPolygonFilter::PointInPolygon(const std::vector<std::pair<double, double>>& p, double x,
                                          double y) {
  const size_t n = p.size();
  if (n < 3) return false;
  bool inside = false;
  // Ring r[0] = p[n-1], r[i] = p[i-1]: every edge p[i-1] -> p[i], closed.
  for (size_t i = 0; i < n; ++i) {
    const auto& a = i == 0 ? p[n - 1] : p[i - 1];
    const auto& b = p[i];
    // An end level with the test point counts as not below it.
    if ((a.second < y) != (b.second < y)) {
      if ((y - a.second) * (b.first - a.first) / (b.second - a.second) > x - a.first)
        inside = !inside;
    }
  }
  return inside;
}

int32_t ovnCUDSPolygonFilter::Filter(ovnCUDSRecord* record) {
  if (m_points.size() < 3) return UDS_S_REJECT;
  double x = 0, y = 0;
  const int32_t s = GetRecordPoint(record, &x, &y);
  if (s < 0) return s;
  if (!m_bBoxValid) {
    m_box = PolygonBounds(m_points);
    m_bBoxValid = true;
  }
  if (x > m_box.maxFirst) return UDS_S_REJECT_STOP;
  // The box check is cheap and settles most records before the ring test.
  if (x < m_box.minFirst || y < m_box.minSecond || y > m_box.maxSecond) return UDS_S_REJECT;
  return PointInPolygon(m_points, x, y) ? 0 : UDS_S_REJECT;
}

// ------------------------------------------------------------------- nearby

ovnCUDSNearbyFilter::ovnCUDSNearbyFilter(const ovnCUDSNearbyFilter& other)
    : ovnCUDSGeoFilter(other),
      m_dLatitude(other.m_dLatitude),
      m_dLongitude(other.m_dLongitude),
      m_dRadius(other.m_dRadius) {}

ovnCUDSNearbyFilter& ovnCUDSNearbyFilter::operator=(const ovnCUDSNearbyFilter& other) {
  m_dLatitude = other.m_dLatitude;
  m_dLongitude = other.m_dLongitude;
  m_dRadius = other.m_dRadius;
  return *this;
}

void ovnCUDSNearbyFilter::SetCenterPoint(double latitude, double longitude) {
  m_dLatitude = latitude;
  m_dLongitude = longitude;
}

// A hair wider than the exact arc, so rounding never stops a scan at a
// record that lies on the circle.
double ovnCUDSNearbyFilter::RadiusDegrees() const {
  return m_dRadius / kSphereRadius / kRad * (1 + 1e-9);
}

void ovnCUDSNearbyFilter::GetPivotPoint(double* first, double* second) {
  const double r = RadiusDegrees();
  if (first) *first = m_dLatitude - r;
  if (second) *second = m_dLongitude - r;
}

double ovnCUDSNearbyFilter::GeoDistance(double lat1, double lon1, double lat2, double lon2) {
  // remainder() brings the longitude difference into [-180, 180], so two
  // points either side of the date line are close.
  const double dLon = std::remainder(lon2 - lon1, 360.0) * kRad;
  const double p1 = lat1 * kRad, p2 = lat2 * kRad;
  const double sLat = std::sin((p2 - p1) / 2), sLon = std::sin(dLon / 2);
  double h = sLat * sLat + std::cos(p1) * std::cos(p2) * sLon * sLon;
  h = std::fmin(1.0, std::fmax(0.0, h));
  return 2 * kSphereRadius * std::asin(std::sqrt(h));
}

int32_t ovnCUDSNearbyFilter::Filter(ovnCUDSRecord* record) {
  double lat = 0, lon = 0;
  const int32_t s = GetRecordPoint(record, &lat, &lon);
  if (s < 0) return s;
  // Along a meridian a degree of latitude is the shortest way, so a record
  // north of centre + radius can never be within it.
  if (m_dLatitude + RadiusDegrees() < lat) return UDS_S_REJECT_STOP;
  return m_dRadius >= GeoDistance(lat, lon, m_dLatitude, m_dLongitude) ? 0 : UDS_S_REJECT;
}
