// Records of the nav-info component: the track state, the trip pause
// request and the current street name.
#pragma once

#include <cstdint>
#include <cstring>

#include "ovnserialstream.h"

#define OVN_TRACK_STATE_STOPPED 0u
#define OVN_TRACK_STATE_RECORDING 1u
#define OVN_TRACK_STATE_CLEARED 2u
#define OVN_TRACK_STATE_FULL 3u

struct ovnTrackStateData_t : public ovnSerialObject {
  uint32_t m_nState = OVN_TRACK_STATE_STOPPED;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nState;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nState;
    return s.GetStatus();
  }
};

// Low byte 1 pauses the trip computer, anything else resumes it.
struct ovnTripPauseData_t : public ovnSerialObject {
  uint32_t m_nValue = 0;

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nValue;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nValue;
    return s.GetStatus();
  }
};

#define OVN_STREET_NAME_CHARS 80

// Serialised as u32 length and the bytes; a length of 0 or less leaves the
// text as it is, and at most 80 characters are taken.
struct ovnStreetNameData_t : public ovnSerialObject {
  char m_szText[OVN_STREET_NAME_CHARS + 1] = {};
  uint32_t m_nCapacity = OVN_STREET_NAME_CHARS;

  void SetText(const char* text) {
    if (text == nullptr || std::strcmp(text, m_szText) == 0) return;
    std::strncpy(m_szText, text, OVN_STREET_NAME_CHARS);
    m_szText[OVN_STREET_NAME_CHARS] = 0;
  }
  int32_t Serialize(ovnCSerialStream& s) const override {
    const uint32_t n = static_cast<uint32_t>(std::strlen(m_szText));
    s << n;
    s.WriteBytes(m_szText, static_cast<int32_t>(n));
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    int32_t n = 0;
    s >> n;
    if (s.IsFailed()) return -1;
    if (n <= 0) return 0;
    if (n > s.GetRemaining()) return -1;
    char text[OVN_STREET_NAME_CHARS + 1] = {};
    const int32_t keep = n > OVN_STREET_NAME_CHARS ? OVN_STREET_NAME_CHARS : n;
    s.ReadBytes(text, keep);
    for (int32_t i = keep; i < n; ++i) {
      char c = 0;
      s.ReadBytes(&c, 1);
    }
    std::memcpy(m_szText, text, sizeof text);
    return s.GetStatus();
  }
};
