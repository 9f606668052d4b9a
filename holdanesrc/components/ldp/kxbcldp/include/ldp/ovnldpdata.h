// The location data provider's own records and its action IDs. Each record
// serialises its fields in the order declared, fixed width, little-endian.
#pragma once

#include <cstdint>

#include "ovnserialstream.h"

// Actions answered by the provider (ovnBCLdp::DoAction).
#define LDP_GPS_INPUT_ON_ID 0x02001001u
#define LDP_GPS_INPUT_OFF_ID 0x02001002u
#define LDP_SET_POSITION_ID 0x02002001u
#define LDP_RECEIVER_START_ID 0x02002002u
#define LDP_RECEIVER_STOP_ID 0x02002003u
#define LDP_RESET_COLD_ID 0x02002004u
#define LDP_RESET_FACTORY_ID 0x02002005u
#define LDP_GPS_MODE_ID 0x02002006u
#define LDP_ENGINE_OFF_ID 0x02003002u
#define LDP_ROUTE_TERMINATED_ID 0x02003003u
#define LDP_MATCH_ON_DEMAND_ID 0x02003004u
#define LDP_MM_PROFILE_ID 0x02003005u
#define LDP_RECORD_START_ID 0x02004001u
#define LDP_RECORD_STOP_ID 0x02004002u
#define LDP_PLAYBACK_START_ID 0x02004003u
#define LDP_PLAYBACK_STOP_ID 0x02004004u
#define LDP_PLAYBACK_REWIND_ID 0x02004005u
#define LDP_PLAYBACK_FORWARD_ID 0x02004006u
#define LDP_PLAYBACK_BACK_ID 0x02004007u
#define LDP_PLAYBACK_SEEK_ID 0x02004008u
#define LDP_PAUSE_ID 0x02004009u
#define LDP_RESUME_ID 0x0200400Au
#define LDP_SIMULATION_START_ID 0x02005001u
#define LDP_SIMULATION_STOP_ID 0x02005002u
#define LDP_SIMULATION_RESET_ID 0x02005003u
#define LDP_SIMULATION_SPEED_ID 0x02005004u

// Saved setting of the last known position.
#define SS_LAST_POSITION_ID 0x0D00004Au

// Source modes of the provider.
#define LDP_SOURCE_LIVE 0
#define LDP_SOURCE_PLAY_ONCE 1
#define LDP_SOURCE_PLAY_LOOP 2
#define LDP_SOURCE_RECORDING 3

// Source states of ovnLdpStatus_t.
#define LDP_STATE_LIVE 0
#define LDP_STATE_PLAYING 1
#define LDP_STATE_PLAY_PAUSED 2
#define LDP_STATE_SIMULATING 3
#define LDP_STATE_SIMULATION_PAUSED 4

// The last known position (saved setting 0x0D00004A); serialised latitude
// first.
struct ovnLastPosition_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 24 + 2 + 4 + 8;

  double m_dLongitude = 0.0;
  double m_dLatitude = 0.0;
  double m_dAltitude = 0.0;
  uint16_t m_nGPSWeek = 0;
  uint32_t m_nGPSSeconds = 0;
  int32_t m_nReserved1 = 0;
  int32_t m_nReserved2 = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_dLatitude << m_dLongitude << m_dAltitude << m_nGPSWeek << m_nGPSSeconds << m_nReserved1
      << m_nReserved2;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_dLatitude >> m_dLongitude >> m_dAltitude >> m_nGPSWeek >> m_nGPSSeconds >>
        m_nReserved1 >> m_nReserved2;
    return s.GetStatus();
  }
};

// Playback position in whole seconds, -1 without a playback file.
struct ovnLdpPlaybackTime_t : public ovnSerialObject {
  int32_t m_nSeconds = -1;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nSeconds;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nSeconds;
    return s.GetStatus();
  }
};

struct ovnLdpStatus_t : public ovnSerialObject {
  int32_t m_nState = LDP_STATE_LIVE;
  uint8_t m_bGpsInput = 1;
  uint8_t m_bRecording = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nState << m_bGpsInput << m_bRecording;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nState >> m_bGpsInput >> m_bRecording;
    return s.GetStatus();
  }
};

// 0 leaves a mode unchanged.
struct ovnLdpGpsModeRequest_t : public ovnSerialObject {
  int32_t m_nGpsMode = 0;
  int32_t m_nEphemerisMode = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nGpsMode << m_nEphemerisMode;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nGpsMode >> m_nEphemerisMode;
    return s.GetStatus();
  }
};

// Map-matching mode 0..5 (OVN_MM_MODE_*).
struct ovnLdpProfileRequest_t : public ovnSerialObject {
  int32_t m_nMode = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nMode;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nMode;
    return s.GetStatus();
  }
};

// Position kinds of ovnSimulationParam_t.
#define LDP_SIM_FROM_START 0
#define LDP_SIM_RELATIVE 1
#define LDP_SIM_FROM_END 2

struct ovnSimulationParam_t : public ovnSerialObject {
  float m_fSpeedFactor = 1.0f;
  int32_t m_nPosition = 0;  // metres
  int32_t m_nKind = LDP_SIM_FROM_START;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_fSpeedFactor << m_nPosition << m_nKind;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_fSpeedFactor >> m_nPosition >> m_nKind;
    return s.GetStatus();
  }
};
