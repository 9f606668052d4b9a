// Geographic record filters: a polygon and a radius around a centre. Both
// leave reading a record's point to a derived class (GetRecordPoint), give
// the lower corner of the searched area as a pivot, and answer 100021
// (reject and end the scan) once a record lies beyond the area along the
// first coordinate, so a scan along an index ascending in that coordinate
// can start at the pivot and stop early.
//
// Points are (first, second) pairs of doubles. The nearby filter reads them
// as (latitude, longitude) in degrees and takes its radius in metres; the
// polygon filter works in whatever plane units its points use. Neither is
// locked: one thread uses a filter at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "ovnquery.h"

class ovnCUDSGeoFilter : public ovnCUDSRecordFilter {
 public:
  ovnCUDSGeoFilter() = default;
  ovnCUDSGeoFilter(const ovnCUDSGeoFilter&) : ovnCUDSRecordFilter() {}
  ovnCUDSGeoFilter& operator=(const ovnCUDSGeoFilter&) { return *this; }
  // The record's point; a negative status is passed on by Filter.
  virtual int32_t GetRecordPoint(ovnCUDSRecord* record, double* first, double* second) = 0;
  virtual void GetPivotPoint(double* first, double* second) = 0;
};

class ovnCUDSPolygonFilter : public ovnCUDSGeoFilter {
 public:
  ovnCUDSPolygonFilter() = default;
  ovnCUDSPolygonFilter(const ovnCUDSPolygonFilter& other);
  ovnCUDSPolygonFilter& operator=(const ovnCUDSPolygonFilter& other);

  void ErasePolygon();
  void AddPolyPoint(double first, double second);
  int32_t GetPointCount() const { return static_cast<int32_t>(m_points.size()); }
  // (least first, least second) of the points; (0, 0) without points.
  void GetPivotPoint(double* first, double* second) override;
  // Fewer than 3 points reject every record without reading it; beyond the
  // greatest first coordinate: 100021; else inside (edges as the crossing
  // rule gives) 0, outside 100020.
  int32_t Filter(ovnCUDSRecord* record) override;

  // Crossing-number test of (x, y) against the closed ring of the points.
  static bool PointInPolygon(const std::vector<std::pair<double, double>>& points, double x,
                             double y);

 private:
  struct Box {
    double minFirst = 0, minSecond = 0, maxFirst = 0, maxSecond = 0;
  };
  static Box PolygonBounds(const std::vector<std::pair<double, double>>& points);

  std::vector<std::pair<double, double>> m_points;
  Box m_box;
  bool m_bBoxValid = false;
};

class ovnCUDSNearbyFilter : public ovnCUDSGeoFilter {
 public:
  ovnCUDSNearbyFilter() = default;
  ovnCUDSNearbyFilter(const ovnCUDSNearbyFilter& other);
  ovnCUDSNearbyFilter& operator=(const ovnCUDSNearbyFilter& other);

  void SetCenterPoint(double latitude, double longitude);
  // Metres.
  void SetRadius(double metres) { m_dRadius = metres; }
  // The centre less the radius's angular extent, in degrees.
  void GetPivotPoint(double* first, double* second) override;
  // Beyond the circle's northern extent: 100021; within the radius (edge
  // included) 0, else 100020.
  int32_t Filter(ovnCUDSRecord* record) override;

  // Great-circle distance in metres (haversine on the store's sphere of
  // radius 6366707.02 m, double precision); longitudes wrap at 180 degrees.
  static double GeoDistance(double lat1, double lon1, double lat2, double lon2);
  static constexpr double kSphereRadius = 6366707.02;

 private:
  // The radius as degrees of arc on the sphere.
  double RadiusDegrees() const;

  double m_dLatitude = 0;
  double m_dLongitude = 0;
  double m_dRadius = 0;
};
