// Records of routes and guidance that the positioning and guidance
// components fill or read: the locus on a road, the map-matching result, the
// on-road and off-road guidance records and the route spot.
// Serial forms are the fields in order, fixed width, little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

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

// The matched segment as the map matcher keeps it.
struct ovnMMSegment_t {
  ovnMMSegment_t() { ovnrecords_detail::ZeroSeg(m_Segment); }

  kxSegID_t m_Segment;
  kxPosition_t m_Point{0, 0};
  int32_t m_nDirection = 0;    // 1 along the segment's digitised order
  uint32_t m_nDistAhead = 0;   // metres to the end the user heads for
  uint32_t m_nDistBehind = 0;  // segment length minus the distance ahead
};

// The same match in the map engine's terms.
struct ovnMMEngineSegment_t {
  ovnMMEngineSegment_t() { ovnrecords_detail::ZeroSeg(m_Segment); }

  kxSegID_t m_Segment;
  uint8_t m_nRelPosition = 0;    // 0..255 of the segment's length
  int32_t m_nDirectionFlag = 3;  // 0 along, 1 against, 3 before any match
  kxPosition_t m_Point{0, 0};
};

// The map-matching result, once per fix.
struct ovnMMResult_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize =
      32 + 8 + 12 + 32 + 1 + 12 + 8 + 4 + 2 + 4 + 8 + 2 + 4 + 1 + 6 + 1 + 4;

  ovnMMSegment_t m_Matched;
  ovnMMEngineSegment_t m_Engine;
  int32_t m_nLongitude = 0;  // 1e-5 degree; both 0 means no position
  int32_t m_nLatitude = 0;
  float m_fAltitude = 0.0f;
  uint16_t m_nGPSWeek = 0;
  float m_fGPSTimeOfWeek = 0.0f;
  int32_t m_nOutLatitude = 0;  // the position to show
  int32_t m_nOutLongitude = 0;
  int16_t m_nOutHeading = 0;
  int32_t m_nStatus = 0;
  uint8_t m_nStateByte = 0;
  int16_t m_nMotion = 0;  // the fix's speed when unmatched
  int16_t m_nSpeed = 0;   // metres per second
  int16_t m_nHeading = 0;
  uint8_t m_nFOM = 0;          // 0..75, 101 best kind, 255 none
  int32_t m_nSignalLevel = 0;  // 0..8

  int32_t Serialize(ovnCSerialStream& s) const override {
    ovnrecords_detail::WriteSeg(s, m_Matched.m_Segment);
    s << m_Matched.m_Point.x << m_Matched.m_Point.y << m_Matched.m_nDirection
      << m_Matched.m_nDistAhead << m_Matched.m_nDistBehind;
    ovnrecords_detail::WriteSeg(s, m_Engine.m_Segment);
    s << m_Engine.m_nRelPosition << m_Engine.m_nDirectionFlag << m_Engine.m_Point.x
      << m_Engine.m_Point.y;
    s << m_nLongitude << m_nLatitude << m_fAltitude << m_nGPSWeek << m_fGPSTimeOfWeek
      << m_nOutLatitude << m_nOutLongitude << m_nOutHeading << m_nStatus << m_nStateByte
      << m_nMotion << m_nSpeed << m_nHeading << m_nFOM << m_nSignalLevel;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    ovnrecords_detail::ReadSeg(s, m_Matched.m_Segment);
    s >> m_Matched.m_Point.x >> m_Matched.m_Point.y >> m_Matched.m_nDirection >>
        m_Matched.m_nDistAhead >> m_Matched.m_nDistBehind;
    ovnrecords_detail::ReadSeg(s, m_Engine.m_Segment);
    s >> m_Engine.m_nRelPosition >> m_Engine.m_nDirectionFlag >> m_Engine.m_Point.x >>
        m_Engine.m_Point.y;
    s >> m_nLongitude >> m_nLatitude >> m_fAltitude >> m_nGPSWeek >> m_fGPSTimeOfWeek >>
        m_nOutLatitude >> m_nOutLongitude >> m_nOutHeading >> m_nStatus >> m_nStateByte >>
        m_nMotion >> m_nSpeed >> m_nHeading >> m_nFOM >> m_nSignalLevel;
    return s.GetStatus();
  }
};
static_assert(ovnMMResult_t::kSerialSize == 141);

namespace ovnrecords_detail {
// Owned 8-bit texts: a copy with its terminator, or null for none.
inline char* DupText(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}
// Signed 32-bit byte count, then the bytes without terminator.
inline void WriteCountedText(ovnCSerialStream& s, const char* text) {
  const int32_t n = text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text));
  s << n;
  if (n > 0) s.WriteBytes(text, n);
}
// Reads a counted text into `text` (null for length 0). A negative length
// or one past the bytes left fails the stream and leaves `text` null.
inline int32_t ReadCountedText(ovnCSerialStream& s, char*& text) {
  text = nullptr;
  int32_t n = 0;
  s >> n;
  if (s.IsFailed()) return -1;
  if (n < 0 || n > s.GetRemaining()) {
    uint8_t none = 0;
    s.ReadBytes(&none, s.GetRemaining() + 1);  // marks the stream failed
    return -1;
  }
  if (n == 0) return 0;
  text = new char[n + 1];
  s.ReadBytes(text, n);
  text[n] = 0;
  return 0;
}
}  // namespace ovnrecords_detail

// Time and distance to one point of a road route.
struct ovnOnRdTimeDist_t : public ovnSerialObject {
  int32_t m_nTime = 0;
  int32_t m_nDistance = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nTime << m_nDistance;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nTime >> m_nDistance;
    return s.GetStatus();
  }
};

#define OVN_NO_MANEUVER 0xFFFFu

// On-road guidance toward the next maneuvers of the route.
struct ovnOnRoadGuidanceData_t : public ovnSerialObject {
  static constexpr int32_t kFixedSerialSize = 53;

  ovnOnRdTimeDist_t m_First;
  ovnOnRdTimeDist_t m_Second;
  ovnOnRdTimeDist_t m_Third;
  uint16_t m_nFirstManeuver = 0;
  uint16_t m_nSecondManeuver = 0;
  int32_t m_nSecondType = 0;  // 23, 24: the maneuvers at the trip's stops
  int32_t m_nFirstType = 0;
  int32_t m_nManeuverValue = 0;
  int32_t m_nFourthValue = 0;
  char* m_pszManeuverText = nullptr;  // owned, may be null
  char* m_pszSecondText = nullptr;    // owned, may be null
  uint8_t m_nManeuverByte = 0;

  ovnOnRoadGuidanceData_t() = default;
  ovnOnRoadGuidanceData_t(const ovnOnRoadGuidanceData_t& other) { *this = other; }
  ovnOnRoadGuidanceData_t& operator=(const ovnOnRoadGuidanceData_t& other) {
    if (this == &other) return *this;
    m_First = other.m_First;
    m_Second = other.m_Second;
    m_Third = other.m_Third;
    m_nFirstManeuver = other.m_nFirstManeuver;
    m_nSecondManeuver = other.m_nSecondManeuver;
    m_nSecondType = other.m_nSecondType;
    m_nFirstType = other.m_nFirstType;
    m_nManeuverValue = other.m_nManeuverValue;
    m_nFourthValue = other.m_nFourthValue;
    m_nManeuverByte = other.m_nManeuverByte;
    SetTexts(ovnrecords_detail::DupText(other.m_pszManeuverText),
             ovnrecords_detail::DupText(other.m_pszSecondText));
    return *this;
  }
  ~ovnOnRoadGuidanceData_t() override { SetTexts(nullptr, nullptr); }

  // Takes both texts over (either may be null).
  void SetTexts(char* maneuver, char* second) {
    delete[] m_pszManeuverText;
    delete[] m_pszSecondText;
    m_pszManeuverText = maneuver;
    m_pszSecondText = second;
  }

  int32_t Serialize(ovnCSerialStream& s) const override {
    m_First.Serialize(s);
    m_Second.Serialize(s);
    m_Third.Serialize(s);
    s << m_nFirstManeuver << m_nSecondManeuver << m_nSecondType << m_nFirstType << m_nManeuverValue
      << m_nFourthValue << m_nManeuverByte;
    ovnrecords_detail::WriteCountedText(s, m_pszManeuverText);
    ovnrecords_detail::WriteCountedText(s, m_pszSecondText);
    return 0;
  }
  // A short or inconsistent form leaves the record as it was.
  int32_t Deserialize(ovnCSerialStream& s) override {
    ovnOnRoadGuidanceData_t in;
    in.m_First.Deserialize(s);
    in.m_Second.Deserialize(s);
    in.m_Third.Deserialize(s);
    s >> in.m_nFirstManeuver >> in.m_nSecondManeuver >> in.m_nSecondType >> in.m_nFirstType >>
        in.m_nManeuverValue >> in.m_nFourthValue >> in.m_nManeuverByte;
    if (s.IsFailed() || ovnrecords_detail::ReadCountedText(s, in.m_pszManeuverText) != 0 ||
        ovnrecords_detail::ReadCountedText(s, in.m_pszSecondText) != 0)
      return -1;
    Swap(in);
    return 0;
  }

 private:
  void Swap(ovnOnRoadGuidanceData_t& other) {
    std::swap(m_First, other.m_First);
    std::swap(m_Second, other.m_Second);
    std::swap(m_Third, other.m_Third);
    std::swap(m_nFirstManeuver, other.m_nFirstManeuver);
    std::swap(m_nSecondManeuver, other.m_nSecondManeuver);
    std::swap(m_nSecondType, other.m_nSecondType);
    std::swap(m_nFirstType, other.m_nFirstType);
    std::swap(m_nManeuverValue, other.m_nManeuverValue);
    std::swap(m_nFourthValue, other.m_nFourthValue);
    std::swap(m_pszManeuverText, other.m_pszManeuverText);
    std::swap(m_pszSecondText, other.m_pszSecondText);
    std::swap(m_nManeuverByte, other.m_nManeuverByte);
  }
};

// Where on the route on-road guidance would re-plan from.
struct ovnRerouteParamData_t : public ovnSerialObject {
  int32_t m_nElementIndex = -1;  // -1 none
  uint32_t m_nManeuverIndex = 0;
  float m_fSpeed = 0.0f;  // metres per second
  kxPosition_t m_Position{0, 0};

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nElementIndex << m_nManeuverIndex << m_fSpeed << m_Position.x << m_Position.y;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nElementIndex >> m_nManeuverIndex >> m_fSpeed >> m_Position.x >> m_Position.y;
    return s.GetStatus();
  }
};

#define OVN_NO_TIME 0xFFFFFFFFu

// Point-to-point guidance toward the next point of a line and its last
// point (the destination).
struct ovnOffRoadGuidanceData_t : public ovnSerialObject {
  uint32_t m_nDistToDest = 0;  // metres
  uint32_t m_nDistToTarget = 0;
  uint32_t m_nTimeToDest = OVN_NO_TIME;  // seconds
  uint32_t m_nTimeToTarget = OVN_NO_TIME;
  int32_t m_nBearingToDest = 0;  // degrees 0..359 from north
  int32_t m_nBearingToTarget = 0;
  uint32_t m_nCrossTrack = 0;  // metres off the current leg

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nDistToDest << m_nDistToTarget << m_nTimeToDest << m_nTimeToTarget << m_nBearingToDest
      << m_nBearingToTarget << m_nCrossTrack;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nDistToDest >> m_nDistToTarget >> m_nTimeToDest >> m_nTimeToTarget >> m_nBearingToDest >>
        m_nBearingToTarget >> m_nCrossTrack;
    return s.GetStatus();
  }
};

// The off-road target that guidance publishes: the guidance values, the
// index of the point guided to and its name.
struct ovnOffRoadTarget_t : public ovnSerialObject {
  ovnOffRoadGuidanceData_t m_Data;
  int32_t m_nTargetIndex = 0;
  char* m_pszTargetName = nullptr;  // owned, may be null

  ovnOffRoadTarget_t() = default;
  ovnOffRoadTarget_t(const ovnOffRoadTarget_t& other) { *this = other; }
  ovnOffRoadTarget_t& operator=(const ovnOffRoadTarget_t& other) {
    if (this == &other) return *this;
    m_Data = other.m_Data;
    m_nTargetIndex = other.m_nTargetIndex;
    // An equal name keeps its buffer.
    if (other.m_pszTargetName == nullptr || m_pszTargetName == nullptr ||
        std::strcmp(other.m_pszTargetName, m_pszTargetName) != 0) {
      delete[] m_pszTargetName;
      m_pszTargetName = ovnrecords_detail::DupText(other.m_pszTargetName);
    }
    return *this;
  }
  ~ovnOffRoadTarget_t() override { delete[] m_pszTargetName; }

  int32_t Serialize(ovnCSerialStream& s) const override {
    m_Data.Serialize(s);
    s << m_nTargetIndex;
    ovnrecords_detail::WriteCountedText(s, m_pszTargetName);
    return 0;
  }
  // A short or inconsistent form leaves the record as it was.
  int32_t Deserialize(ovnCSerialStream& s) override {
    ovnOffRoadGuidanceData_t data;
    int32_t index = 0;
    char* name = nullptr;
    data.Deserialize(s);
    s >> index;
    if (s.IsFailed() || ovnrecords_detail::ReadCountedText(s, name) != 0) return -1;
    m_Data = data;
    m_nTargetIndex = index;
    delete[] m_pszTargetName;
    m_pszTargetName = name;
    return 0;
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
