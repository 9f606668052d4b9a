// Map positions and road segment identifiers as the navigation engine and
// the map engine exchange them, and the segment identifier list. Both
// records are stored as their raw little-endian images (trip files, route
// files), so the layouts below are persistent formats.
//
// kxPosition_t, 8 bytes:  x i32 (longitude axis), y i32 (latitude axis), in
//                         the map engine's integer units.
// kxSegID_t, 32 bytes:
//   OFFSET SIZE
//    0     4   feature record number (u32)
//    4     2   feature part (i16)
//    6     2   class word: 0-6 map number, 7-9 map level, 10-12 road
//              class, 13/14 direction-bound pair, 15 attribute
//    8     2   start word: 0-12 start shape index, 13-15 attributes
//   10     2   end word: 0-12 end shape index, 13-15 attributes
//   12     8   start point, each coordinate doubled (map units x 2)
//   20     8   end point, each coordinate doubled
//   28     4   flag word: 0-2 network level, 3-4 direction code, 5-6 kind,
//              7/8 direction-bound pair, 9 valid, 12-14 start heading code,
//              15-17 end heading code, 18 no headings, 19-22 attributes;
//              10-11 and 23-31 carried unchanged
// No locking: a list belongs to its caller.
#pragma once

#include <cstddef>
#include <cstdint>

struct kxPosition_t {
  int32_t x;  // longitude axis
  int32_t y;  // latitude axis

  kxPosition_t() {}  // leaves both fields as they are, like the engine's own
  kxPosition_t(int32_t px, int32_t py) : x(px), y(py) {}

  bool operator==(const kxPosition_t& o) const { return x == o.x && y == o.y; }
  bool operator!=(const kxPosition_t& o) const { return !(*this == o); }

  static constexpr uint32_t kSerialSize = 8;
  uint32_t GetSize() const { return kSerialSize; }
  void Save(uint8_t* buffer) const;
  void Load(const uint8_t* buffer);
};
static_assert(sizeof(kxPosition_t) == 8);

// Class word.
#define KX_SEG_MAP_MASK 0x007Fu
#define KX_SEG_MAPLEVEL_SHIFT 7
#define KX_SEG_ROADCLASS_SHIFT 10
#define KX_SEG_SAME_SEGMENT_MASK 0x03FFu  // class and map level
// Start and end words.
#define KX_SEG_INDEX_MASK 0x1FFFu
#define KX_SEG_MAX_POINTS 8191
// Flag word.
#define KX_SEG_FLAG_NETLEVEL_MASK 0x00000007u
#define KX_SEG_FLAG_DIR_SHIFT 3
#define KX_SEG_FLAG_KIND_SHIFT 5
#define KX_SEG_FLAG_VALID 0x00000200u
#define KX_SEG_FLAG_HEAD_START_SHIFT 12
#define KX_SEG_FLAG_HEAD_END_SHIFT 15
#define KX_SEG_FLAG_NO_HEADINGS 0x00040000u

struct kxSegID_t {
  uint32_t m_nFeature;
  int16_t m_nPart;
  uint16_t m_nClassWord;
  uint16_t m_nStartWord;
  uint16_t m_nEndWord;
  kxPosition_t m_StartPoint;  // doubled
  kxPosition_t m_EndPoint;    // doubled
  uint32_t m_nFlags = 0;      // the valid bit starts cleared; the rest is not initialised

  kxSegID_t() {}

  // Every field all ones, then the valid bit cleared.
  void Reset();
  bool IsValid() const { return (m_nFlags & KX_SEG_FLAG_VALID) != 0; }
  void SetValid(bool valid) {
    m_nFlags = valid ? (m_nFlags | KX_SEG_FLAG_VALID) : (m_nFlags & ~KX_SEG_FLAG_VALID);
  }
  // Turns the segment round; reversing twice restores it.
  void Reverse();
  void ReverseNodeFields();
  void ReverseFlags();
  // Same feature, part, class and map level; both valid.
  bool IsSameSegment(const kxSegID_t& other) const;

  uint16_t StartIndex() const { return m_nStartWord & KX_SEG_INDEX_MASK; }
  uint16_t EndIndex() const { return m_nEndWord & KX_SEG_INDEX_MASK; }
  uint16_t MapNumber() const { return m_nClassWord & KX_SEG_MAP_MASK; }
  uint16_t MapLevel() const { return (m_nClassWord >> KX_SEG_MAPLEVEL_SHIFT) & 7u; }
  uint16_t RoadClass() const { return (m_nClassWord >> KX_SEG_ROADCLASS_SHIFT) & 7u; }
  uint16_t NetworkLevel() const { return m_nFlags & KX_SEG_FLAG_NETLEVEL_MASK; }
  uint32_t DirectionCode() const { return (m_nFlags >> KX_SEG_FLAG_DIR_SHIFT) & 3u; }
  // |end - start| + 1.
  uint32_t PointCount() const;
  // The stored points halved back to map units (arithmetic shift).
  kxPosition_t StartPoint() const;
  kxPosition_t EndPoint() const;

  static constexpr uint32_t kSerialSize = 32;
  uint32_t GetSize() const { return kSerialSize; }
  void Save(uint8_t* buffer) const;
  void Load(const uint8_t* buffer);
};
static_assert(sizeof(kxSegID_t) == 32);
static_assert(offsetof(kxSegID_t, m_StartPoint) == 12 && offsetof(kxSegID_t, m_nFlags) == 28);

// Heading angle in degrees of a 3-bit code: (90 - 45 c) mod 360.
int16_t kxHeadingCodeToDegrees(uint32_t code);

// The map engine's growable block of segment identifiers: element pointer,
// capacity, count, growth step 10.
struct kxCSegIDArray {
  kxSegID_t* m_pData = nullptr;
  int32_t m_nCapacity = 0;
  int32_t m_nCount = 0;
  int32_t m_nGrow = 10;

  // Grows by the step when full and appends a copy; 1 stored, 0 when memory
  // ran out or the count would pass 65535 (counts travel as 16 bits).
  static int32_t Add(kxCSegIDArray* array, const kxSegID_t& id);
  static void Free(kxCSegIDArray* array);
};

// Segment identifier list. Callers hold lists through a handle (pointer to
// the interface pointer); lists are filled by the map engine's services.
class kxISegIDList {
 public:
  virtual void Clear() = 0;
  virtual uint16_t GetCount() const = 0;
  virtual int32_t Add(const kxSegID_t& id) = 0;  // 1 stored, 0 out of memory
  // Null when the index is not below the count.
  virtual const kxSegID_t* GetAt(uint16_t index) const = 0;
  virtual kxSegID_t* GetAt(uint16_t index) = 0;
  virtual kxSegID_t* GetData() = 0;
  virtual ~kxISegIDList() = default;
};

class kxCSegIDList : public kxISegIDList {
 public:
  kxCSegIDList() = default;
  ~kxCSegIDList() override { kxCSegIDArray::Free(&m_Array); }
  kxCSegIDList(const kxCSegIDList&) = delete;
  kxCSegIDList& operator=(const kxCSegIDList&) = delete;

  void Clear() override { kxCSegIDArray::Free(&m_Array); }
  uint16_t GetCount() const override { return static_cast<uint16_t>(m_Array.m_nCount); }
  int32_t Add(const kxSegID_t& id) override { return kxCSegIDArray::Add(&m_Array, id); }
  const kxSegID_t* GetAt(uint16_t index) const override {
    return index < m_Array.m_nCount ? &m_Array.m_pData[index] : nullptr;
  }
  kxSegID_t* GetAt(uint16_t index) override {
    return index < m_Array.m_nCount ? &m_Array.m_pData[index] : nullptr;
  }
  kxSegID_t* GetData() override { return m_Array.m_pData; }
  int32_t GetCapacity() const { return m_Array.m_nCapacity; }

 private:
  kxCSegIDArray m_Array;
};
