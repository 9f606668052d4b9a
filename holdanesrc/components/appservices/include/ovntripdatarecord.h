// The trip computer record that the current trip keeps across power cycles.
// Serial form (28 + 40 bytes): the six values (i32 each), the 16-bit value,
// then the 40 text bytes as held.
#pragma once

#include <cstdint>

#include "ovnserialstream.h"

#define OVN_TRIP_TEXT_SIZE 40

struct ovnTripData_t : public ovnSerialObject {
  ovnTripData_t();
  ovnTripData_t(const ovnTripData_t& other) : ovnSerialObject() { *this = other; }
  ovnTripData_t& operator=(const ovnTripData_t& other);

  int32_t Serialize(ovnCSerialStream& stream) const override;
  int32_t Deserialize(ovnCSerialStream& stream) override;

  int32_t m_nValues[6];
  int16_t m_nValue16;
  char m_szText[OVN_TRIP_TEXT_SIZE];  // zero-terminated within the 40 bytes
};
