// Records of routes and guidance that the positioning components fill or
// read: the locus on a road, the map-matching result and the route spot.
// Serial forms are the fields in order, fixed width, little-endian.
#pragma once

#include <cstdint>

#include "kx/segid.h"
#include "ovnserialstream.h"

namespace ovnrecords_detail {
inline void WriteSeg(ovnCSerialStream& s, const kxSegID_t& seg) {
  uint8_t raw[kxSegID_t::kSerialSize];
  seg.Save(raw);
  s.WriteBytes(raw, sizeof raw);
}
inline void ReadSeg(ovnCSerialStream& s, kxSegID_t& seg) {
  uint8_t raw[kxSegID_t::kSerialSize];
  if (s.ReadBytes(raw, sizeof raw) == 0) seg.Load(raw);
}
inline void ZeroSeg(kxSegID_t& seg) {
  seg.m_nFeature = 0;
  seg.m_nPart = 0;
  seg.m_nClassWord = seg.m_nStartWord = seg.m_nEndWord = 0;
  seg.m_StartPoint = seg.m_EndPoint = kxPosition_t(0, 0);
  seg.m_nFlags = 0;
}
}  // namespace ovnrecords_detail

// A place on a road: the segment, the shape-point spot (0 first, 255 last),
// the side (0 along the digitised order, 1 against) and the position in
// 1e-5 degree.
struct ovnLocus_t {
  static constexpr int32_t kSerialSize = 32 + 1 + 4 + 8;

  kxSegID_t m_Segment;
  uint8_t m_nSpot = 0;
  int32_t m_nSide = 0;
  kxPosition_t m_Position{0, 0};

  ovnLocus_t() { ovnrecords_detail::ZeroSeg(m_Segment); }

  void Serialize(ovnCSerialStream& s) const {
    ovnrecords_detail::WriteSeg(s, m_Segment);
    s << m_nSpot << m_nSide << m_Position.x << m_Position.y;
  }
  void Deserialize(ovnCSerialStream& s) {
    ovnrecords_detail::ReadSeg(s, m_Segment);
    s >> m_nSpot >> m_nSide >> m_Position.x >> m_Position.y;
  }
};
static_assert(sizeof(ovnLocus_t) == 48);

// Map-matching status values.
#define OVN_MM_STATUS_DIRECT 0
#define OVN_MM_STATUS_OFF_ROAD 2
#define OVN_MM_STATUS_ON_ROAD 3
#define OVN_MM_FOM_NONE 255

struct ovnMMResult_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize =
      32 + 8 + 12 + ovnLocus_t::kSerialSize + 8 + 4 + 2 + 4 + 8 + 4 + 4 + 4 + 6 + 1 + 4;

  ovnMMResult_t() {
    ovnrecords_detail::ZeroSeg(m_Segment);
    m_Locus.m_Segment = m_Segment;
  }

  kxSegID_t m_Segment;
  kxPosition_t m_AheadNode{0, 0};  // map units
  int32_t m_nDirection = 0;        // 1 start to end node, 0 against
  int32_t m_nDistToEnd = 0;        // metres
  int32_t m_nDistFromStart = 0;    // metres
  ovnLocus_t m_Locus;
  int32_t m_nLongitude = 0;  // 1e-5 degree
  int32_t m_nLatitude = 0;
  float m_fAltitude = 0.0f;
  int16_t m_nGPSWeek = 0;
  float m_fGPSTimeOfWeek = 0.0f;
  int32_t m_nOutLatitude = 0;
  int32_t m_nOutLongitude = 0;
  int32_t m_nOutHeading = 0;
  int32_t m_nStatus = 0;
  int32_t m_nSpare = 0;
  int16_t m_nAdvanced = 0;  // metres since the previous fix
  int16_t m_nSpeed = 0;     // metres per second
  int16_t m_nHeading = 0;
  uint8_t m_nFOM = 0;          // 0..101, 255 none
  int32_t m_nSignalLevel = 0;  // 0..8

  int32_t Serialize(ovnCSerialStream& s) const override {
    ovnrecords_detail::WriteSeg(s, m_Segment);
    s << m_AheadNode.x << m_AheadNode.y << m_nDirection << m_nDistToEnd << m_nDistFromStart;
    m_Locus.Serialize(s);
    s << m_nLongitude << m_nLatitude << m_fAltitude << m_nGPSWeek << m_fGPSTimeOfWeek
      << m_nOutLatitude << m_nOutLongitude << m_nOutHeading << m_nStatus << m_nSpare << m_nAdvanced
      << m_nSpeed << m_nHeading << m_nFOM << m_nSignalLevel;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    ovnrecords_detail::ReadSeg(s, m_Segment);
    s >> m_AheadNode.x >> m_AheadNode.y >> m_nDirection >> m_nDistToEnd >> m_nDistFromStart;
    m_Locus.Deserialize(s);
    s >> m_nLongitude >> m_nLatitude >> m_fAltitude >> m_nGPSWeek >> m_fGPSTimeOfWeek >>
        m_nOutLatitude >> m_nOutLongitude >> m_nOutHeading >> m_nStatus >> m_nSpare >>
        m_nAdvanced >> m_nSpeed >> m_nHeading >> m_nFOM >> m_nSignalLevel;
    return s.GetStatus();
  }
};

// A route end: a position, the off-road flag and the locus on the road.
struct ovnRouteSpot_t {
  kxPosition_t m_Position{0, 0};
  int32_t m_nOffRoad = 1;
  ovnLocus_t m_Locus;

  ovnRouteSpot_t() { m_Locus.m_nSide = 3; }
};
static_assert(sizeof(ovnRouteSpot_t) == 60);
