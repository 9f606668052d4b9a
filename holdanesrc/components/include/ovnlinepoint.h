// A point of a user line (track, route): two float coordinates in degrees
// and an owned name.
#pragma once

#include <cstdint>
#include <cstring>

class ovnCLinePoint {
 public:
  ovnCLinePoint(float latitude, float longitude, const char* name)
      : m_fLatitude(latitude), m_fLongitude(longitude) {
    if (name != nullptr) {
      const size_t n = strnlen(name, 0xFFFF);
      m_nNameLength = static_cast<uint16_t>(n);
      m_pName = new char[n + 1];
      std::memcpy(m_pName, name, n);
      m_pName[n] = 0;
    }
  }
  virtual ~ovnCLinePoint() { delete[] m_pName; }
  ovnCLinePoint(const ovnCLinePoint&) = delete;
  ovnCLinePoint& operator=(const ovnCLinePoint&) = delete;

  virtual ovnCLinePoint* Clone() const {
    return new ovnCLinePoint(m_fLatitude, m_fLongitude, m_pName);
  }

  int32_t GetType() const { return 0; }
  float GetLatitude() const { return m_fLatitude; }
  float GetLongitude() const { return m_fLongitude; }
  const char* GetName() const { return m_pName; }
  uint16_t GetNameLength() const { return m_nNameLength; }

 private:
  float m_fLatitude;
  float m_fLongitude;
  char* m_pName = nullptr;
  uint16_t m_nNameLength = 0;
};
