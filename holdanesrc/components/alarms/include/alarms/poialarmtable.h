// Point-of-interest alarm table: the groups and subgroups of the loaded
// maps, each with its proximity-alarm settings (distance range, angle
// limits, flags). Enabled entries (both low flag bits set) are kept first,
// sorted by code descending. Not locked: the alarm manager uses it from its
// own thread.
#pragma once

#include <cstdint>

#include "kx/engineinstance.h"
#include "kx/segid.h"

struct ovnPOIAlarmEntry_t {
  int16_t m_nGroup = 0;
  int16_t m_nSubgroup = 0;  // -1 for the group itself
  uint16_t m_nFarDistance = 0;
  uint16_t m_nNearDistance = 0;
  int16_t m_nAngle1 = 0;
  int16_t m_nAngle2 = 0;
  uint8_t m_nFlags = 0;  // low two bits: enabled; the rest the manager's
  uint16_t m_nCode = 0;
  // The manager's: search distance, where it last searched, what it found
  // (24-byte items, new[]; the table frees them when it resets an entry).
  float m_fSearchDistance = 0;
  kxPosition_t m_LastSearch{0, 0};
  int32_t m_nFoundCount = 0;
  uint8_t* m_pFoundItems = nullptr;

  bool IsEnabled() const { return (m_nFlags & 3) == 3; }
  void ResetManagerFields();
};

// The leading 16 bytes of an entry, as SetEntry takes them.
struct ovnPOIAlarmSetting_t {
  int16_t m_nGroup;
  int16_t m_nSubgroup;
  uint16_t m_nFarDistance;
  uint16_t m_nNearDistance;
  int16_t m_nAngle1;
  int16_t m_nAngle2;
  uint8_t m_nFlags;
  uint16_t m_nCode;
};
static_assert(sizeof(ovnPOIAlarmSetting_t) == 16);

#define OVN_ALARM_TABLE_FULL 111
#define OVN_ALARM_NO_MEMORY 401

class ovnCPOIAlarmTable {
 public:
  // Builds the table from the group search over the map set; empty when the
  // search cannot be made or is not ready.
  ovnCPOIAlarmTable(kxCDbHandle* handle, kxCDbMapSet* set);
  ~ovnCPOIAlarmTable() { Destroy(); }
  ovnCPOIAlarmTable(const ovnCPOIAlarmTable&) = delete;
  ovnCPOIAlarmTable& operator=(const ovnCPOIAlarmTable&) = delete;

  void Destroy();
  // n zeroed entries; 401 and both counts 0 when memory ran out.
  int32_t Allocate(uint16_t n);
  ovnPOIAlarmEntry_t* Find(int16_t group, int16_t subgroup) const;
  int32_t GetEntry(int16_t group, int16_t subgroup, ovnPOIAlarmSetting_t* out) const;
  int32_t IndexOf(int16_t group, int16_t subgroup) const;
  ovnPOIAlarmEntry_t* Entries() const { return m_pEntries; }
  uint16_t GetCount() const { return m_nCount; }
  uint16_t GetEnabledCount() const { return m_nEnabled; }

  int32_t SetEntry(const ovnPOIAlarmSetting_t& setting);
  int32_t Enable(int16_t group, uint8_t flags, int16_t subgroup);
  int32_t Disable(int16_t group, int16_t subgroup);
  int32_t SetRange(int16_t group, uint16_t first, uint16_t second, int16_t subgroup);
  int32_t SetAngle1(int16_t group, int16_t angle, int16_t subgroup);
  int32_t SetAngle2(int16_t group, int16_t angle, int16_t subgroup);
  int32_t CheckRanges() const;

 private:
  void Sort();

  ovnPOIAlarmEntry_t* m_pEntries = nullptr;
  uint16_t m_nCount = 0;
  uint16_t m_nEnabled = 0;
  kxCDbHandle* m_pHandle;
  kxCDbMapSet* m_pSet;
};

// An alarm the manager raises: kind, identifier (-1 empty) and four values.
class ovnPOIAlarmItem_t {
 public:
  ovnPOIAlarmItem_t() { Reset(); }
  virtual ~ovnPOIAlarmItem_t() = default;
  virtual void Reset();
  virtual bool IsEmpty() const { return m_nId == -1; }

  int32_t m_nKind;
  int32_t m_nId;
  int32_t m_nValues[4];
};

// |angle|, reduced modulo 360 above 360.
int16_t ovnNormaliseAlarmAngle(int16_t angle);
