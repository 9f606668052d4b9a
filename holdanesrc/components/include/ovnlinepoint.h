// A point of a user line (track, route): two float coordinates in degrees
// and an owned name. Its type word tells it from the line utility's points
// that carry values (types 1 and 2, lineutil/ovncline.h).
#pragma once

#include <cstdint>
#include <cstring>

class ovnCLinePoint {
 public:
  ovnCLinePoint(float latitude, float longitude, const char* name)
      : ovnCLinePoint(0, latitude, longitude, name) {}
  virtual ~ovnCLinePoint() { delete[] m_pName; }
  ovnCLinePoint(const ovnCLinePoint&) = delete;
  ovnCLinePoint& operator=(const ovnCLinePoint&) = delete;

  virtual ovnCLinePoint* Clone() const {
    return new ovnCLinePoint(m_fLatitude, m_fLongitude, m_pName);
  }

  int32_t GetType() const { return m_nType; }
  float GetLatitude() const { return m_fLatitude; }
  float GetLongitude() const { return m_fLongitude; }
  const char* GetName() const { return m_pName; }
  uint16_t GetNameLength() const { return m_nNameLength; }

 protected:
  ovnCLinePoint(int32_t type, float latitude, float longitude, const char* name)
      : m_nType(type), m_fLatitude(latitude), m_fLongitude(longitude) {
    if (name != nullptr) {
      const size_t n = strnlen(name, 0xFFFF);
      m_nNameLength = static_cast<uint16_t>(n);
      m_pName = new char[n + 1];
      std::memcpy(m_pName, name, n);
      m_pName[n] = 0;
    }
  }

 private:
  int32_t m_nType;
  float m_fLatitude;
  float m_fLongitude;
  char* m_pName = nullptr;
  uint16_t m_nNameLength = 0;
};
