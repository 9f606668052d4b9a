// Plane geometry of the map engine. Two coordinate forms: integer map units
// (a layer's own grid, or screen pixels) and doubles in degrees (x longitude,
// y latitude). Distances between degree points are weighted squared
// distances k*dx^2 + dy^2 in squared degrees of latitude, k = cos^2 of a
// reference latitude kept in a kxCGeoContext. Plain functions, no state of
// their own; safe from any thread as long as each thread has its context.
#pragma once

#include <cstdint>

struct kxIntPoint_t {
  int32_t x;
  int32_t y;
};

struct kxDblPoint_t {
  double x;  // longitude, degrees
  double y;  // latitude, degrees
};

// All bounds inclusive. Note the field orders differ between the two forms.
struct kxIntRect_t {
  int32_t xmin, ymin, xmax, ymax;
};

struct kxDblBox_t {
  double xmin, xmax, ymin, ymax;
};

// degrees = unit * scale + origin.
struct kxUnitTransform_t {
  double xScale, yScale, xOrigin, yOrigin;
};

struct kxCGeoContext {
  double k = 1.0;                                // longitude factor, cos^2(latitude)
  const kxUnitTransform_t* transform = nullptr;  // not owned; null = units are degrees
};

inline constexpr double kxMetresPerDegree = 111177.473352039;  // 6,370,000 m * pi / 180

// Table lookups with linear interpolation over whole degrees of |latitude|.
double kxCos2Interpolated(double latitude);
double kxCosInterpolated(double latitude);
// Table entries themselves (n = 0..90).
double kxCos2Table(int n);
double kxCosTable(int n);

kxDblPoint_t kxUnitToDegrees(const kxUnitTransform_t* t, kxIntPoint_t p);

double kxGeoSetRefLatitude(kxCGeoContext& ctx, kxDblPoint_t p);

double kxSegmentDistSq(const kxCGeoContext& ctx, kxDblPoint_t p, kxDblPoint_t a, kxDblPoint_t b);
double kxUnitSegmentDistSq(const kxCGeoContext& ctx, kxDblPoint_t p, kxIntPoint_t a,
                           kxIntPoint_t b);
void kxNearestOnSegment(const kxCGeoContext& ctx, kxDblPoint_t p, kxDblPoint_t a, kxDblPoint_t b,
                        kxDblPoint_t& out);
void kxNearestOnUnitSegment(const kxCGeoContext& ctx, kxDblPoint_t p, kxIntPoint_t a,
                            kxIntPoint_t b, kxDblPoint_t& out);

// Polyline operations: count 0 answers false (or an infinite distance) and
// writes nothing.
bool kxNearestOnPolyline(kxDblPoint_t& out, const kxCGeoContext& ctx, const kxIntPoint_t* pts,
                         uint16_t count, kxDblPoint_t p, uint16_t* segIndex = nullptr,
                         double* distSq = nullptr);
bool kxNearestOnPolylineToUnitPoint(kxDblPoint_t& out, const kxCGeoContext& ctx,
                                    const kxIntPoint_t* pts, uint16_t count, kxIntPoint_t p,
                                    uint16_t* segIndex = nullptr);
double kxPolylineDistance(const kxCGeoContext& ctx, const kxIntPoint_t* pts, uint16_t count,
                          kxIntPoint_t p, uint16_t* segIndex = nullptr,
                          kxDblPoint_t* nearest = nullptr, bool fast = false);

// Fast search step. code: 0 nearest is A, 1 nearest is B, 2 inside the segment.
// xFactor converts x units into y units in 4096ths. Result in squared y units.
int64_t kxSegmentDistSqFixed(kxIntPoint_t p, kxIntPoint_t a, kxIntPoint_t b, int32_t& code,
                             int32_t xFactor);

double kxDistanceSq(kxCGeoContext& ctx, kxIntPoint_t a, kxIntPoint_t b);
uint32_t kxDistanceMetres(kxCGeoContext& ctx, kxIntPoint_t a, kxIntPoint_t b);

bool kxPointInPolygon(kxDblPoint_t p, const kxDblPoint_t* v, uint16_t count);
bool kxPointInUnitPolygon(kxDblPoint_t p, const kxIntPoint_t* v, uint16_t count,
                          const kxUnitTransform_t* t);
bool kxPointInPolygonInt(kxIntPoint_t p, const kxIntPoint_t* v, uint16_t count);

bool kxSegmentHitsBox(kxDblPoint_t a, kxDblPoint_t b, const kxDblBox_t& box);
bool kxUnitSegmentHitsBox(kxIntPoint_t a, kxIntPoint_t b, const kxDblBox_t& box,
                          const kxUnitTransform_t* t);
bool kxPolylineHitsRect(const kxIntPoint_t* pts, uint16_t count, const kxIntRect_t& r);
bool kxPolylineRectSegments(uint16_t capacity, uint16_t& written, uint16_t* indices, uint16_t count,
                            const kxIntRect_t& r, const kxIntPoint_t* pts);

// Cohen-Sutherland on integers; p0 and p1 are clipped in place.
bool ClipSegment(const kxIntRect_t& r, kxIntPoint_t& p0, kxIntPoint_t& p1, bool& in0, bool& in1);

// One Sutherland-Hodgman step against a half-plane.
struct kxClipEdge_t {
  uint32_t capacity;  // output points
  int32_t value;      // the clip line
  uint8_t axisY;      // 0: line x = value, 1: line y = value
  uint8_t keepBelow;  // 1: keep coordinate <= value, 0: keep >= value
};

struct kxClipRing_t {
  kxIntPoint_t* points;
  uint8_t* flags;  // flag j belongs to the edge from point j to j + 1
  uint32_t count;
};

bool kxClipPolygonEdge(const kxClipEdge_t& edge, const kxClipRing_t& in, kxClipRing_t& out);

// Shared flag set when a clip step runs out of output room.
bool kxClipOverflowFlag();
void kxClipOverflowReset();

int32_t kxScaledDiv(int32_t a, int32_t b);
