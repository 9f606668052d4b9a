// Records that the map database queries fill for the navigation engine,
// the traffic location list and the traffic event table. These records live
// in memory only; none is written to a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kx/segid.h"

// Result of the map database queries.
#define KX_DB_OK 0
#define KX_DB_FAILED 0x80040003u

#define KX_SEG_TEXT_SIZE 46  // 45 characters and the terminator

struct ovnSegmentAttr_t {
  // Class word 13, 14, 15; start word 13, 14; end word 13, 14, 15; the
  // level-rule flag; start word 15; flag word 19, 20, 21, 22.
  uint8_t m_Flags[14];
  int16_t m_nSpeedCategory;
  int16_t m_nStartHeading;  // degrees, -1 without headings
  int16_t m_nEndHeading;
  int16_t m_nCategorySpeed;
  kxPosition_t m_StartPoint;  // map units
  kxPosition_t m_EndPoint;
  int16_t m_nRoadClass;
  int16_t m_nClassValue;
  int32_t m_nFeature;
  int16_t m_nPart;
  uint16_t m_nStartIndex;
  uint16_t m_nEndIndex;
  int16_t m_nMapLevel;
  int16_t m_nNetworkLevel;
  int32_t m_nDirectionCode;
  uint8_t m_bSpecialLink;
  uint8_t m_bNonRoadClass;
};

// True when both records name the same directed piece: equal end points,
// road classes, class values, feature numbers and parts.
bool ovnIsSameSegmentAttr(const ovnSegmentAttr_t* first, const ovnSegmentAttr_t* second);

// Address of a segment: the table's flag, then six texts per side.
struct kxSegAddress_t {
  uint8_t m_nFlag;
  char m_Texts[12][KX_SEG_TEXT_SIZE];
};
static_assert(sizeof(kxSegAddress_t) == 553);

struct kxSegProperties_t {
  uint8_t m_Flags[5];  // properties 15, 11, 16, 2, 14
  int16_t m_nValue;    // property 0
  uint8_t m_Zero[7];
  uint32_t m_nNoClassFlags;  // 1 when the class's flag word is 0
};
static_assert(sizeof(kxSegProperties_t) == 20);

// Shape of a segment: up to 8191 points, the count 65528 bytes from the start.
struct kxSegShape_t {
  kxPosition_t m_Points[KX_SEG_MAX_POINTS];
  uint16_t m_nCount;
};
static_assert(offsetof(kxSegShape_t, m_nCount) == 65528);

// Traffic location list: 8-byte elements, growth step 10, held through a
// handle like the segment lists.
struct kxTrafficLoc_t {
  uint32_t m_nCode;
  uint16_t m_nValue;
};
static_assert(sizeof(kxTrafficLoc_t) == 8);

struct kxTrafficLocArray {
  kxTrafficLoc_t* m_pData = nullptr;
  int32_t m_nCapacity = 0;
  int32_t m_nCount = 0;
  int32_t m_nGrow = 10;

  // 1 stored, 0 out of memory or at 65535 elements.
  static int32_t Add(kxTrafficLocArray* list, const kxTrafficLoc_t& loc);
  static void Clear(kxTrafficLocArray* list);
};

int32_t kxCreateTrafficLocList(kxTrafficLocArray** handle);
void kxTrafficLocListDelete(kxTrafficLocArray** handle);
uint16_t kxTrafficLocListGetCount(kxTrafficLocArray** handle);
// Null when the index is not below the count.
kxTrafficLoc_t* kxTrafficLocListGetAt(kxTrafficLocArray** handle, uint16_t index);

// Traffic event table: 2048 rows of 9 bytes indexed by event code; byte 8
// is the event's impact code 0-7. Null for codes of 2048 and above (only the
// low 16 bits of the argument count).
#define OVN_TRAFFIC_EVENT_COUNT 2048
#define OVN_TRAFFIC_EVENT_SIZE 9
const uint8_t* ovnGetTrafficEventInfo(uint32_t eventCode);
