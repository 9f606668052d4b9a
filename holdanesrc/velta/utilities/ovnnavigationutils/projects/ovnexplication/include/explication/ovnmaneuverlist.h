// The maneuvers of a road route in route order, each a deep copy owned by
// its node, and the texts that describe the destination. Only the lookups
// (GetSize, GetManeuver, GetManeuverPtr) take the list's lock; owners that
// change a shared list serialise that against readers themselves. Failures
// are printed to the debug port while bit 0x400 of ovnDebugZoneMask is set.
//
// Serial form, little-endian: i32 maximum size, i32 count, the maneuvers in
// their own form. The destination texts are not carried.
#pragma once

#include <windows.h>

#include <cstdint>

#include "explication/ovnmaneuver.h"
#include "ovncontainers.h"
#include "ovnserialstream.h"

#define OVN_ZONE_MANEUVER_LIST 0x00000400u

// The list's own destination texts, in this order; not the caller's.
struct ovnDestInfo_t {
  const char* houseNumber;
  const char* poiName;
  const char* poiPhoneme;
  const char* roadName;
  const char* roadPhoneme;
};

class ovnCManeuverList {
 public:
  static constexpr int32_t kDefaultMaxSize = 500;

  struct Node {
    ovnLinkNode link;
    ovnCManListElement* pManListElement;
  };

  ovnCManeuverList();
  explicit ovnCManeuverList(const int32_t* maxSize);
  ~ovnCManeuverList();
  ovnCManeuverList(const ovnCManeuverList&) = delete;
  ovnCManeuverList& operator=(const ovnCManeuverList&) = delete;

  uint32_t GetSize();
  int32_t GetMaxSize() const { return m_nMaxSize; }
  int32_t IsEmpty() const;
  // A deep copy of the maneuver at `index`; 0xFFFFFFFF fails silently.
  int32_t GetManeuver(ovnCManListElement* maneuver, uint32_t index);
  ovnCManListElement* GetManeuverPtr(uint32_t index);
  int32_t AddManeuver(const ovnCManListElement& maneuver);
  // Links a ready-made node (taken over) before the first one.
  int32_t AddManeuverNodeAtHead(Node* node);
  int32_t RemoveManeuver(uint32_t index);
  int32_t Clear();
  int32_t SetDestRoadName(const char* text);
  int32_t SetDestRoadPhoneme(const char* text);
  int32_t SetDestPOI(const char* houseNumber, const char* poiName, const char* poiPhoneme);
  ovnDestInfo_t GetDestInfo() const;

  CRITICAL_SECTION* GetLock() { return m_DataCS; }

  int32_t Serialize(ovnCSerialStream& s);
  // Appends the maneuvers read; a damaged form appends none.
  int32_t Deserialize(ovnCSerialStream& s);

 private:
  void Init(int32_t maxSize);
  Node* NodeAt(uint32_t index) const;

  ovnCLinkList* m_pManeuverList = nullptr;
  int32_t m_nMaxSize = kDefaultMaxSize;
  char* m_pDestHouseNumber = nullptr;
  char* m_pDestPOIName = nullptr;
  char* m_pDestPOIPhoneme = nullptr;
  char* m_pDestRoadName = nullptr;
  char* m_pDestRoadPhoneme = nullptr;
  CRITICAL_SECTION* m_DataCS = nullptr;
};
