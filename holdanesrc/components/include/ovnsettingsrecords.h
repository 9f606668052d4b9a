// Records of the settings screens that the positioning components publish:
// the receiver information and one NMEA sentence.
#pragma once

#include <cstdint>
#include <cstring>

#include "ovnserialstream.h"

#define OVN_RECEIVER_TEXT_SIZE 80

struct ovnReceiverInfo_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 12 + OVN_RECEIVER_TEXT_SIZE;

  int32_t m_nValue1 = 0;
  int32_t m_nValue2 = 0;
  int32_t m_nValue3 = 1;
  char m_szText[OVN_RECEIVER_TEXT_SIZE] = {};

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nValue1 << m_nValue2 << m_nValue3;
    s.WriteBytes(m_szText, OVN_RECEIVER_TEXT_SIZE);
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nValue1 >> m_nValue2 >> m_nValue3;
    s.ReadBytes(m_szText, OVN_RECEIVER_TEXT_SIZE);
    m_szText[OVN_RECEIVER_TEXT_SIZE - 1] = 0;
    return s.GetStatus();
  }
};

#define OVN_NMEA_SENTENCE_SIZE 256

struct ovnNMEASentence_t : public ovnSerialObject {
  static constexpr int32_t kSerialSize = 2 + OVN_NMEA_SENTENCE_SIZE;

  char m_szText[OVN_NMEA_SENTENCE_SIZE] = {};
  uint16_t m_nLength = 0;

  // Copies at most 255 characters; the rest of the buffer stays zero.
  void SetText(const char* text) {
    std::memset(m_szText, 0, sizeof m_szText);
    const size_t n = text != nullptr ? strnlen(text, OVN_NMEA_SENTENCE_SIZE - 1) : 0;
    std::memcpy(m_szText, text, n);
    m_nLength = static_cast<uint16_t>(n);
  }

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nLength;
    s.WriteBytes(m_szText, OVN_NMEA_SENTENCE_SIZE);
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    uint16_t length = 0;
    s >> length;
    s.ReadBytes(m_szText, OVN_NMEA_SENTENCE_SIZE);
    m_szText[OVN_NMEA_SENTENCE_SIZE - 1] = 0;
    // A length beyond the text would send bytes past it.
    m_nLength = length < OVN_NMEA_SENTENCE_SIZE ? length : OVN_NMEA_SENTENCE_SIZE - 1;
    return s.GetStatus();
  }
};
