// The planner's view of one computed path: its start and destination
// spots, the path manager holder that keeps the path, the path's element
// table with lengths and times, and its totals. Not locked.
//
// Serial form, little-endian: i32, u8 flag, i32, i16, u8, u32 (the request
// values); u8 1 when a path manager is held (its content does not travel);
// the two spots (three i32, 32 identifier bytes, u8 position, three i32);
// i16 item count and the items (two i32, 32 identifier bytes, two i32, i64,
// i16, three u8); i32 element count and the elements (32 identifier bytes,
// f32 time, f32 length); u8 fixed-speed flag, i16 fixed speed; u32 cached
// time, u32 cached distance.
#pragma once

#include <cstdint>

#include "kx/segid.h"
#include "ovnguidancerecords.h"
#include "ovnroutepath.h"
#include "ovnserialstream.h"

class kxCDbHandle;

// The path manager holder has one name in the route code.
using ovnCPathMgrHolder = kxCPathMgrHolder;

// Asks the holder for its state and writes nothing: a path manager does not
// travel in serial forms.
int32_t ovnWritePathMgrHolder(const ovnCPathMgrHolder* holder, ovnCSerialStream& s);
// Reads as many bytes as the holder's current state takes (none without a
// path) and hands them to the holder.
int32_t ovnReadPathMgrHolder(ovnCPathMgrHolder* holder, ovnCSerialStream& s);

struct ovnPathItem_t {
  static constexpr int32_t kSerialSize = 4 + 4 + 32 + 4 + 4 + 8 + 2 + 3;
  ovnPathItem_t() { ovnrecords_detail::ZeroSeg(segId); }

  int32_t value1 = 0;
  int32_t value2 = 0;
  kxSegID_t segId;
  int32_t value3 = 0;
  int32_t value4 = 0;
  int64_t value64 = 0;
  int16_t value16 = 0;
  uint8_t bytes[3] = {};
};

struct ovnPathElement_t {
  static constexpr int32_t kSerialSize = 32 + 4 + 4;
  ovnPathElement_t() { ovnrecords_detail::ZeroSeg(segId); }

  kxSegID_t segId;
  float time = 0.0f;    // the path manager's time unit
  float length = 0.0f;  // kilometres
};
using ovnPathElementsArray_t = ovnPathElement_t;

class ovnCPathList {
 public:
  // Without a handle the list has no path manager.
  explicit ovnCPathList(kxCDbHandle* handle);
  ~ovnCPathList();
  ovnCPathList(const ovnCPathList&) = delete;
  ovnCPathList& operator=(const ovnCPathList&) = delete;

  void Reset();

  int32_t GetRequestValue1() const { return m_nRequest1; }
  void SetRequestValue1(int32_t v) { m_nRequest1 = v; }
  uint8_t GetFlag() const { return m_bFlag; }
  void SetFlag() { m_bFlag = 1; }
  void ClearFlag() { m_bFlag = 0; }
  int32_t GetRequestValue2() const { return m_nRequest2; }
  void SetRequestValue2(int32_t v) { m_nRequest2 = v; }
  int16_t GetRequestValue3() const { return m_nRequest3; }
  void SetRequestValue3(int16_t v) { m_nRequest3 = v; }

  ovnCPathMgrHolder* GetPathMgr() const { return m_pPathMgr; }
  ovnRouteSpot_t& GetStartSpot() { return m_StartSpot; }
  ovnRouteSpot_t& GetDestinationSpot() { return m_DestSpot; }
  void SetStartSpot(const ovnRouteSpot_t& spot) { m_StartSpot = spot; }
  void SetDestinationSpot(const ovnRouteSpot_t& spot) { m_DestSpot = spot; }
  kxSegID_t& GetStartSegment() { return m_StartSpot.m_Locus.m_Segment; }
  kxSegID_t& GetDestinationSegment() { return m_DestSpot.m_Locus.m_Segment; }
  int16_t GetItemCount() const { return m_nItemCount; }
  const ovnPathItem_t* GetItems() const { return m_pItems; }
  // Copies `count` items into a new owned array.
  void SetItems(const ovnPathItem_t* items, int16_t count);
  int32_t GetSegmentCount() const { return m_nElementCount; }

  // Above 0: sets the fixed speed (m/s) and its flag; else nothing.
  void SetFixedSpeed(int16_t speed);
  // Rebuilds the element table from the path manager.
  int32_t GetElementInfo();
  // Metres and seconds; cached once both are non-zero.
  int32_t GetPathTotals(uint32_t* distance, uint32_t* time);
  int32_t GetElementInfoAt(int32_t index, float* length, float* time) const;
  // An invalid identifier on failure.
  kxSegID_t GetSegment(kxSegID_t* out, int32_t index) const;

  int32_t Serialize(ovnCSerialStream& s) const;
  // A damaged count leaves the list as it was.
  int32_t Deserialize(ovnCSerialStream& s);

 private:
  int32_t m_nRequest1 = 0;
  uint8_t m_bFlag = 0;
  int32_t m_nRequest2 = 0;
  int16_t m_nRequest3 = 0;
  uint8_t m_nRequestByte = 0;
  uint32_t m_nRequestLast = 0;
  ovnCPathMgrHolder* m_pPathMgr = nullptr;
  ovnRouteSpot_t m_StartSpot;
  ovnRouteSpot_t m_DestSpot;
  int16_t m_nItemCount = 0;
  ovnPathItem_t* m_pItems = nullptr;
  int32_t m_nElementCount = 0;
  ovnPathElementsArray_t* m_pElements = nullptr;
  uint8_t m_bFixedSpeed = 0;
  int16_t m_nFixedSpeed = 0;
  uint32_t m_nTotalTime = 0;
  uint32_t m_nTotalDist = 0;
};
