// Records of the location data provider and nav info that travel in data
// objects. Each serialises its fields in the order declared, fixed width and
// little-endian (ovnserialstream.h); the k*SerialSize constants are the
// lengths of those forms. Reads of a short form fail and, through the data
// object, leave the record as it was.
#pragma once

#include <cstdint>
#include <cstring>

#include "ce/types.h"
#include "ovnserialstream.h"

struct ovnGPSTime_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 17;

  uint16_t m_nYear = 0;
  uint8_t m_nMonth = 0;
  uint8_t m_nDay = 0;
  uint8_t m_nHour = 0;
  uint8_t m_nMinute = 0;
  uint8_t m_nSecond = 0;
  uint32_t m_nMilliseconds = 0;
  uint16_t m_nGPSWeek = 0;
  uint32_t m_nGPSSeconds = 0;  // seconds of week

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nYear << m_nMonth << m_nDay << m_nHour << m_nMinute << m_nSecond << m_nMilliseconds
      << m_nGPSWeek << m_nGPSSeconds;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nYear >> m_nMonth >> m_nDay >> m_nHour >> m_nMinute >> m_nSecond >> m_nMilliseconds >>
        m_nGPSWeek >> m_nGPSSeconds;
    return s.GetStatus();
  }
};

// Fix states of ovnPositionData_t.
#define OVN_FIX_STATE_NONE 0
#define OVN_FIX_STATE_VALID 1
#define OVN_FIX_STATE_LOST 2

// Position in degrees and metres; serialised latitude first.
struct ovnPositionData_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 28;

  double m_dLongitude = 0.0;
  double m_dLatitude = 0.0;
  double m_dAltitude = 0.0;
  int32_t m_nFixState = OVN_FIX_STATE_NONE;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_dLatitude << m_dLongitude << m_dAltitude << m_nFixState;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_dLatitude >> m_dLongitude >> m_dAltitude >> m_nFixState;
    return s.GetStatus();
  }
};

// Fix modes (also the detailed PVT's fix quality).
#define OVN_FIX_MODE_GPS 0
#define OVN_FIX_MODE_DIFFERENTIAL 1
#define OVN_FIX_MODE_NONE 5

struct ovnPVTData_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize =
      ovnPositionData_t::kSerialSize + 12 + ovnGPSTime_t::kSerialSize;

  ovnPositionData_t m_Position;
  int32_t m_nFixMode = OVN_FIX_MODE_GPS;
  float m_fCourse = 0.0f;  // degrees
  float m_fSpeed = 0.0f;   // metres per second
  ovnGPSTime_t m_Time;

  int32_t Serialize(ovnCSerialStream& s) const override {
    m_Position.Serialize(s);
    s << m_nFixMode << m_fCourse << m_fSpeed;
    return m_Time.Serialize(s);
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    m_Position.Deserialize(s);
    s >> m_nFixMode >> m_fCourse >> m_fSpeed;
    m_Time.Deserialize(s);
    return s.GetStatus();
  }
};

// Indexes into ovnDetailedPVTData_t::m_fDop.
#define OVN_DOP_VDOP 2
#define OVN_DOP_HDOP 3
#define OVN_DOP_PDOP 5

struct ovnDetailedPVTData_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 3 + ovnPVTData_t::kSerialSize + 24 + 10;

  ovnDetailedPVTData_t() { std::memcpy(m_szStatus, "NA", 3); }

  char m_szStatus[3];  // "NA", "2D" or "3D"
  ovnPVTData_t m_PVT;
  float m_fDop[6] = {};
  int32_t m_nFixQuality = OVN_FIX_MODE_NONE;
  uint8_t m_nQuality = 255;  // percent; above 50 is good; 255 unknown
  float m_fEPE = 0.0f;       // estimated position error, metres
  uint8_t m_nSatsUsed = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s.WriteBytes(m_szStatus, 3);
    m_PVT.Serialize(s);
    for (float dop : m_fDop) s << dop;
    s << m_nFixQuality << m_nQuality << m_fEPE << m_nSatsUsed;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s.ReadBytes(m_szStatus, 3);
    m_szStatus[2] = 0;
    m_PVT.Deserialize(s);
    for (float& dop : m_fDop) s >> dop;
    s >> m_nFixQuality >> m_nQuality >> m_fEPE >> m_nSatsUsed;
    return s.GetStatus();
  }
};

#define OVN_MAX_SATELLITES 14

struct ovnSatellite_t {
  uint8_t m_nPRN = 0;
  int16_t m_nAzimuth = 0;   // degrees
  int8_t m_nElevation = 0;  // degrees
  uint16_t m_nSignal = 0;   // raw signal value
  uint8_t m_nFlags = 0;
};

// Satellites used and in view. Counts above 14 in a serial form are refused:
// they would index past the lists.
struct ovnSatelliteList_t : public ovnSerialObject {
  uint8_t m_nCount = 0;   // satellites used (first PRN list)
  uint8_t m_nInView = 0;  // satellites in view (second list and the entries)
  uint8_t m_UsedPRN[OVN_MAX_SATELLITES] = {};
  uint8_t m_InViewPRN[OVN_MAX_SATELLITES] = {};
  ovnSatellite_t m_Sats[OVN_MAX_SATELLITES];

  int32_t Serialize(ovnCSerialStream& s) const override {
    const uint8_t used = m_nCount > OVN_MAX_SATELLITES ? OVN_MAX_SATELLITES : m_nCount;
    const uint8_t view = m_nInView > OVN_MAX_SATELLITES ? OVN_MAX_SATELLITES : m_nInView;
    s << used << view;
    s.WriteBytes(m_UsedPRN, used);
    s.WriteBytes(m_InViewPRN, view);
    for (int i = 0; i < view; ++i) {
      const ovnSatellite_t& e = m_Sats[i];
      s << e.m_nPRN << e.m_nAzimuth << e.m_nElevation << e.m_nSignal << e.m_nFlags;
    }
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    uint8_t used = 0, view = 0;
    s >> used >> view;
    if (s.IsFailed() || used > OVN_MAX_SATELLITES || view > OVN_MAX_SATELLITES) return -1;
    m_nCount = used;
    m_nInView = view;
    s.ReadBytes(m_UsedPRN, used);
    s.ReadBytes(m_InViewPRN, view);
    for (int i = 0; i < view; ++i) {
      ovnSatellite_t& e = m_Sats[i];
      s >> e.m_nPRN >> e.m_nAzimuth >> e.m_nElevation >> e.m_nSignal >> e.m_nFlags;
    }
    return s.GetStatus();
  }
};

struct ovnSatelliteStatusData_t : public ovnSerialObject {
  ovnDetailedPVTData_t m_PVT;
  ovnSatelliteList_t m_Sats;

  int32_t Serialize(ovnCSerialStream& s) const override {
    m_PVT.Serialize(s);
    return m_Sats.Serialize(s);
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    if (m_PVT.Deserialize(s) != 0) return -1;
    return m_Sats.Deserialize(s);
  }
};

#define OVN_LDP_PATH_CHARS 260

// Payload of most provider actions.
struct ovnLdpRequest_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 2 * OVN_LDP_PATH_CHARS + 4 + 24 + 2 + 4 + 1;

  WCHAR m_szPath[OVN_LDP_PATH_CHARS] = {};
  int32_t m_nMode = 0;
  double m_dLongitude = 0.0;
  double m_dLatitude = 0.0;
  double m_dAltitude = 0.0;
  int16_t m_nValue16 = 0;
  int32_t m_nValue32 = 0;
  uint8_t m_nFlag = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    for (WCHAR c : m_szPath) s << static_cast<uint16_t>(c);
    s << m_nMode << m_dLongitude << m_dLatitude << m_dAltitude << m_nValue16 << m_nValue32
      << m_nFlag;
    return 0;
  }
  // A form shorter than the record leaves the record as it was.
  int32_t Deserialize(ovnCSerialStream& s) override {
    if (s.GetRemaining() < kSerialSize) return -1;
    for (WCHAR& c : m_szPath) {
      uint16_t u = 0;
      s >> u;
      c = static_cast<WCHAR>(u);
    }
    m_szPath[OVN_LDP_PATH_CHARS - 1] = 0;
    s >> m_nMode >> m_dLongitude >> m_dLatitude >> m_dAltitude >> m_nValue16 >> m_nValue32 >>
        m_nFlag;
    return s.GetStatus();
  }
};

struct ovnTrackSettings_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 18;

  uint32_t m_nMode = 1;  // recording mode
  uint32_t m_nDistanceUnits = 0;
  float m_fInterval = 1.0f;  // distance interval
  int16_t m_nPointsBetweenSaves = 30;
  uint32_t m_nRecording = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nMode << m_nDistanceUnits << m_fInterval << static_cast<uint16_t>(m_nPointsBetweenSaves)
      << m_nRecording;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    uint16_t points = 0;
    s >> m_nMode >> m_nDistanceUnits >> m_fInterval >> points >> m_nRecording;
    if (!s.IsFailed()) m_nPointsBetweenSaves = static_cast<int16_t>(points);
    return s.GetStatus();
  }
};

struct ovnTripResetData_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 4;

  uint32_t m_nMask = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nMask;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nMask;
    return s.GetStatus();
  }
};
