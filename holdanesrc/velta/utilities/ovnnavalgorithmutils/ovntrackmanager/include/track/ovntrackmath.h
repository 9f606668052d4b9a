// The navigation engine's small numeric library: sine and cosine by table in
// whole degrees, distance and bearing of coordinate differences, the distance
// between two latitude/longitude points on a sphere, and the reader and
// writer of the track file. Reentrant; the tables are constant.
//
// Track file (little-endian): a 16-byte header (version u16, points n i16,
// index of the last point i16, 0 u16, time of the last point u32, length
// f32 metres) and n 16-byte points, oldest first.
#pragma once

#include <cstdint>

#include "ovnserialstream.h"

#define OVN_EARTH_RADIUS_M 6366707.02
#define OVN_TRACK_FILE_NAME "ACTIVTRK.TRK"
#define OVN_TRACK_HEADER_BYTES 16
#define OVN_TRACK_POINT_BYTES 16

// Track point: degrees, the fix's altitude, seconds since 1970.
struct ovnTrackPoint_t {
  float m_fLatitude;
  float m_fLongitude;
  float m_fAltitude;
  uint32_t m_nTime;
};

// The summary of a track: the file's header and the payload of the track
// summary data ID (serialised in 14 bytes, without the padding word).
struct ovnTrackSummary_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 14;

  uint16_t m_nVersion = 1;  // kept as read, not interpreted
  int16_t m_nPoints = 0;
  int16_t m_nLastIndex = 0;
  uint32_t m_nLastTime = 0;
  float m_fLength = 0.0f;  // metres

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nVersion << m_nPoints << m_nLastIndex << m_nLastTime << m_fLength;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nVersion >> m_nPoints >> m_nLastIndex >> m_nLastTime >> m_fLength;
    return s.GetStatus();
  }
};
typedef ovnTrackSummary_t ovnTrackHeader_t;

// Angles in radians, worked on the nearest whole degree.
void ovnSinCos(double radians, double* sine, double* cosine);
void ovnSinCosF(float radians, float* sine, float* cosine);
double ovnCosD(double radians);
double ovnSinD(double radians);
float ovnCosF(float radians);
float ovnSinF(float radians);
// Degrees 0..359: sine and cosine times 65536.
void ovnSinCosDeg(int32_t degrees, int32_t* sine, int32_t* cosine);

// Length and bearing (whole degrees clockwise from north) of the vector dx
// east, dy north, dx scaled by scale / 4096 (float: by scale). Outputs may
// be null. Always 1.
int32_t ovnIntDistanceBearing(int32_t dx, int32_t dy, uint32_t scale, uint32_t* distance,
                              int16_t* bearing);
int32_t ovnFloatDistanceBearing(float dx, float dy, float scale, float* distance,
                                uint16_t* bearing);
// Direction of (a, b) as a vector of length 65536; returns y.
int32_t ovnUnitVector(int32_t a, int32_t b, int32_t* x, int32_t* y);

// Metres between two points given in radians: flat within 10 degrees in
// both axes, else the spherical law of cosines, both with table sines.
float ovnTrackDistance(double latitude1, double longitude1, double latitude2, double longitude2);

// A point the track can hold: latitude and longitude within their ranges,
// a finite altitude. NaN is not.
bool ovnTrackPointUsable(double latitude, double longitude, double altitude);

// Reads the header and at most `capacity` points into `points`. The summary
// takes the header with the count of points actually read and the last
// index recomputed from it (count - 1: -1 when no point was read), so a
// short or lying file never announces points that are not there; *read
// (may be null) gets that count. Points that are not usable (above) are
// left out. 0 when every
// announced point (up to the capacity) was read; -1 otherwise, or when the
// file or its header cannot be read (summary unchanged then).
int32_t ovnReadTrackFile(ovnTrackPoint_t* points, ovnTrackSummary_t* summary, uint16_t capacity,
                         const char* fileName, uint16_t* read = nullptr);
// Writes the header from the summary and its count of points from
// points[first] on; 0 when all were written.
int32_t ovnWriteTrackFile(const ovnTrackPoint_t* points, const ovnTrackSummary_t* summary,
                          uint16_t first, const char* fileName);
