// The trip computer record that the current trip keeps across power cycles.
// Serial form (24 + 2 + 40 bytes): the six values (i32 each), the 16-bit
// value, then the 40 text bytes as held.
#pragma once

#include <cstdint>
#include <cstring>

#include "ovnserialstream.h"

#define OVN_TRIP_TEXT_SIZE 40

struct ovnTripData_t : public ovnSerialObject {
  ovnTripData_t();
  ovnTripData_t(const ovnTripData_t& other) : ovnSerialObject() { *this = other; }
  ovnTripData_t& operator=(const ovnTripData_t& other);

  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;

  // The trip computer's view of the same bits: start, last and elapsed
  // time, then distance, maximum and average speed as floats, and flags.
  uint32_t GetStartTime() const { return static_cast<uint32_t>(m_nValues[0]); }
  uint32_t GetLastTime() const { return static_cast<uint32_t>(m_nValues[1]); }
  uint32_t GetElapsedTime() const { return static_cast<uint32_t>(m_nValues[2]); }
  float GetDistance() const { return FloatAt(3); }
  float GetMaxSpeed() const { return FloatAt(4); }
  float GetAverageSpeed() const { return FloatAt(5); }
  uint16_t GetFlags() const { return static_cast<uint16_t>(m_nValue16); }
  void SetStartTime(uint32_t v) { m_nValues[0] = static_cast<int32_t>(v); }
  void SetLastTime(uint32_t v) { m_nValues[1] = static_cast<int32_t>(v); }
  void SetElapsedTime(uint32_t v) { m_nValues[2] = static_cast<int32_t>(v); }
  void SetDistance(float v) { SetFloatAt(3, v); }
  void SetMaxSpeed(float v) { SetFloatAt(4, v); }
  void SetAverageSpeed(float v) { SetFloatAt(5, v); }
  void SetFlags(uint16_t v) { m_nValue16 = static_cast<int16_t>(v); }

  int32_t m_nValues[6];
  int16_t m_nValue16;
  // The name, the key the trip lists sort by: zero-terminated when shorter
  // than 40 characters; a 40-character name fills it without a terminator,
  // so readers bound it by the size.
  char m_szText[OVN_TRIP_TEXT_SIZE];

 private:
  float FloatAt(int i) const {
    float f;
    std::memcpy(&f, &m_nValues[i], sizeof f);
    return f;
  }
  void SetFloatAt(int i, float f) { std::memcpy(&m_nValues[i], &f, sizeof f); }
};
