// Trip computer record.
#include "ovntripdatarecord.h"

#include <cstring>

ovnTripData_t::ovnTripData_t() {
  std::memset(m_nValues, 0, sizeof(m_nValues));
  m_nValue16 = 0;
  // Only the first text byte is defined by construction; clear the rest so
  // no stale bytes ever reach a file.
  std::memset(m_szText, 0, sizeof(m_szText));
}

ovnTripData_t& ovnTripData_t::operator=(const ovnTripData_t& other) {
  std::memcpy(m_nValues, other.m_nValues, sizeof(m_nValues));
  m_nValue16 = other.m_nValue16;
  std::memcpy(m_szText, other.m_szText, sizeof(m_szText));
  return *this;
}

int32_t ovnTripData_t::Serialize(ovnCSerialStream& stream) const {
  for (int32_t v : m_nValues) stream << v;
  stream << m_nValue16;
  return stream.WriteBytes(m_szText, OVN_TRIP_TEXT_SIZE);
}

int32_t ovnTripData_t::Deserialize(ovnCSerialStream& stream) {
  ovnTripData_t fresh;
  for (int32_t& v : fresh.m_nValues) stream >> v;
  stream >> fresh.m_nValue16;
  stream.ReadBytes(fresh.m_szText, OVN_TRIP_TEXT_SIZE);
  if (stream.IsFailed()) return -1;
  // All 40 bytes are the name: a 40-character name has no terminator.
  *this = fresh;
  return 0;
}
