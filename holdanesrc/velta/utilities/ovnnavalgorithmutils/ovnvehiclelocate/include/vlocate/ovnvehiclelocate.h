// Vehicle locate: the records it fills (current road, its address ranges and
// area names, and the cross streets before and after the vehicle), its
// settings, and the facade the nav-info thread drives it through. The
// engine behind the facade is in vlocate/ovnvlengine.h.
#pragma once

#include <cstdint>

#include "kx/segid.h"
#include "ovnguidancerecords.h"
#include "ovnserialstream.h"
#include "vsi/segments.h"

class kxCDbHandle;

#define OVN_VL_TEXT_CAPACITY 80
#define OVN_VL_BOTH_DIRECTIONS 2

typedef void (*ovnVLTextCallback_t)(int32_t wordCode, char* buffer);

struct ovnVLSettings_t : public ovnSerialObject {
  int32_t m_nReserved = 0;
  uint8_t m_nTextCapacity = OVN_VL_TEXT_CAPACITY;
  ovnVLTextCallback_t m_pTextCallback = nullptr;       // not serialised
  int32_t m_nCrossDirection = OVN_VL_BOTH_DIRECTIONS;  // 0 next, 1 previous, 2 both

  int32_t Serialize(ovnCSerialStream& s) const override {
    s << m_nReserved << m_nTextCapacity << m_nCrossDirection;
    return 0;
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    s >> m_nReserved >> m_nTextCapacity >> m_nCrossDirection;
    return s.GetStatus();
  }
};

// Texts are owned buffers of `capacity` bytes, terminator included; only
// the five texts travel in the serial form (i32 length, then the bytes).
class ovnVehicleLocation_t : public ovnSerialObject {
 public:
  explicit ovnVehicleLocation_t(uint16_t capacity = OVN_VL_TEXT_CAPACITY);
  ovnVehicleLocation_t(const ovnVehicleLocation_t& other);
  ovnVehicleLocation_t& operator=(const ovnVehicleLocation_t& other);
  ~ovnVehicleLocation_t() override;
  int32_t Serialize(ovnCSerialStream& s) const override;
  int32_t Deserialize(ovnCSerialStream& s) override;

  enum { kStreet, kArea, kSpare, kRegion, kPostcode, kTexts };
  const char* Text(int32_t which) const { return m_pTexts[which]; }
  void SetText(int32_t which, const char* text);

  uint16_t m_nCapacity;
  uint8_t m_nRoadRank = 0;
  uint32_t m_nState = 0;
  ovnAddressRange_t m_Left;
  ovnAddressRange_t m_Right;

 private:
  void Grow(uint16_t capacity);
  char* m_pTexts[kTexts] = {};
};

class ovnCrossStreet_t : public ovnSerialObject {
 public:
  explicit ovnCrossStreet_t(uint16_t capacity = OVN_VL_TEXT_CAPACITY);
  ovnCrossStreet_t(const ovnCrossStreet_t& other);
  ovnCrossStreet_t& operator=(const ovnCrossStreet_t& other);
  ~ovnCrossStreet_t() override;
  // Nothing travels; 1.
  int32_t Serialize(ovnCSerialStream&) const override { return 1; }
  int32_t Deserialize(ovnCSerialStream&) override { return 1; }
  void Reset();
  const char* Name() const { return m_pName; }
  void SetName(const char* name);

  int32_t m_nKind = 9;
  uint8_t m_bValid = 0;
  kxPosition_t m_CrossNode{0, 0};
  int32_t m_nDistance = -1;
  kxPosition_t m_CrossPosition{0, 0};
  kxSegID_t m_CrossSegment;
  uint16_t m_nCapacity;

 private:
  char* m_pName = nullptr;
};

struct ovnVehicleLocationData_t : public ovnSerialObject {
  ovnVehicleLocation_t m_Location;
  ovnCrossStreet_t m_Previous;
  ovnCrossStreet_t m_Next;

  int32_t Serialize(ovnCSerialStream& s) const override {
    m_Location.Serialize(s);
    m_Previous.Serialize(s);
    m_Next.Serialize(s);
    return s.GetStatus();
  }
  int32_t Deserialize(ovnCSerialStream& s) override {
    m_Location.Deserialize(s);
    m_Previous.Deserialize(s);
    m_Next.Deserialize(s);
    return s.GetStatus();
  }
};

class ovnCVehicleLocateImpl;

class ovnCVehicleLocate {
 public:
  // The facade stays empty only when memory runs out.
  void Create(kxCDbHandle* handle, const ovnVLSettings_t* settings);
  ovnCVehicleLocateImpl* GetImpl() const { return m_pImpl; }
  void Destroy();
  // True once the engine runs over a database.
  bool IsCreated() const;
  int32_t EnterLocateMode();
  int32_t ExitLocateMode();
  int32_t SetDatabase(kxCDbHandle* handle);
  int32_t SetPosition(const ovnMMResult_t& result);
  int32_t GetVehicleLocation(ovnVehicleLocation_t* location);
  int32_t GetNextCrossStreet(ovnCrossStreet_t* cross);
  int32_t GetPrevCrossStreet(ovnCrossStreet_t* cross);
  // 0 when a new street name was written; else -1 and an empty text.
  int32_t GetCurrentStreetName(char* text, uint32_t capacity);

 private:
  ovnCVehicleLocateImpl* m_pImpl = nullptr;
};
