// One maneuver of a road route: what happens where, the road name to be
// spoken, the junction's segments and texts, and the stretch's distance
// and time. Texts are owned zero-terminated copies or null. Not locked.
//
// Serial form, little-endian: i32 type, u8 phoneme language, i32 lon,
// i32 lat, 8 raw bytes of the second position, u8 segment count, i32
// detail, u32 distance, u32 time, five u16 (route index, flags, three
// values), u8 maneuver byte, u8 advisory, u8 spare, u8 segment count again,
// the segments (u8, u16, 32 raw identifier bytes, i32 name length, name
// bytes), u32 road name length and its bytes. Sign text, phoneme and the
// text entries are not carried.
#pragma once

#include <cstdint>

#include "kx/segid.h"
#include "ovnserialstream.h"

// Maneuver types at the trip's stops.
#define OVN_MANEUVER_VIA_STOP 23
#define OVN_MANEUVER_DESTINATION 24

// One road of a junction.
class ovnManeuverSegment_t {
 public:
  ovnManeuverSegment_t() { Clear(); }
  ovnManeuverSegment_t(const ovnManeuverSegment_t& other) : ovnManeuverSegment_t() {
    *this = other;
  }
  // The name is replaced only when the source has one.
  ovnManeuverSegment_t& operator=(const ovnManeuverSegment_t& other);
  ~ovnManeuverSegment_t() { Clear(); }
  void Clear();
  // Exchanges every member, names included (an assignment keeps a name
  // the source lacks).
  void Swap(ovnManeuverSegment_t& other);

  uint8_t GetValue() const { return m_nValue; }
  void SetValue(uint8_t v) { m_nValue = v; }
  uint16_t GetAngle() const { return m_nAngle; }
  void SetAngle(uint16_t v) { m_nAngle = v; }
  const kxSegID_t& GetSegID() const { return m_SegID; }
  void SetSegID(const kxSegID_t& seg) { m_SegID = seg; }
  const char* GetName() const { return m_pszName; }
  // Null is ignored.
  int32_t SetName(const char* name);

 private:
  uint8_t m_nValue = 0;
  uint16_t m_nAngle = 0;  // degrees
  kxSegID_t m_SegID;
  char* m_pszName = nullptr;
};

// A text entry of a maneuver.
class ovnManeuverText_t {
 public:
  ovnManeuverText_t() = default;
  ovnManeuverText_t(const ovnManeuverText_t& other) { *this = other; }
  ovnManeuverText_t& operator=(const ovnManeuverText_t& other);
  ~ovnManeuverText_t() { Clear(); }
  void Clear();

  int32_t GetValue() const { return m_nValue; }
  void SetValue(int32_t v) { m_nValue = v; }
  const char* GetText() const { return m_pszText; }
  int32_t SetText(const char* text);

 private:
  int32_t m_nValue = 0;
  char* m_pszText = nullptr;
};

class ovnCManListElement {
 public:
  // Upper bound of the segment count: a byte.
  static constexpr int32_t kFixedSerialSize = 52;

  ovnCManListElement() { Clear(); }
  ovnCManListElement(const ovnCManListElement& other);
  ovnCManListElement& operator=(const ovnCManListElement& other);
  ~ovnCManListElement() { Clear(); }
  // Everything zero or null except the phoneme language.
  int32_t Clear();

  int32_t GetManeuverType() const { return m_nManeuverType; }
  int32_t SetManeuverType(int32_t v) { return m_nManeuverType = v, 0; }
  int32_t GetManeuverDetail() const { return m_nManeuverDetail; }
  int32_t SetManeuverDetail(int32_t v) { return m_nManeuverDetail = v, 0; }
  uint32_t GetDistance() const { return m_nDistance; }
  int32_t SetDistance(uint32_t v) { return m_nDistance = v, 0; }
  uint32_t GetTime() const { return m_nTime; }
  int32_t SetTime(uint32_t v) { return m_nTime = v, 0; }
  uint16_t GetRouteIndex() const { return m_nRouteIndex; }
  int32_t SetRouteIndex(uint16_t v) { return m_nRouteIndex = v, 0; }
  uint16_t GetFlags() const { return m_nFlags; }
  int32_t SetFlags(uint16_t v) { return m_nFlags = v, 0; }
  uint16_t GetValue(int32_t which) const { return m_nValues[which]; }
  int32_t SetValue(int32_t which, uint16_t v) { return m_nValues[which] = v, 0; }
  uint8_t GetManeuverByte() const { return m_nManeuverByte; }
  int32_t SetManeuverByte(uint8_t v) { return m_nManeuverByte = v, 0; }
  int32_t GetExitNumber() const { return m_nExitNumber; }
  int32_t SetExitNumber(int32_t v) { return m_nExitNumber = v, 0; }
  uint8_t GetAdvisory() const { return m_nAdvisory; }
  int32_t SetAdvisory(uint8_t v) { return m_nAdvisory = v, 0; }
  uint8_t GetSpare() const { return m_nSpare; }

  const char* GetSignText() const { return m_pszSignText; }
  const char* GetRoadName() const { return m_pszRoadName; }
  const char* GetRoadPhoneme() const { return m_pszRoadPhoneme; }
  uint8_t GetPhonemeLanguage() const { return m_nPhonemeLanguage; }
  // Null: nothing, 0.
  int32_t SetRoadName(const char* text);
  // Null or empty: nothing, 0.
  int32_t SetSignText(const char* text);
  // Null: nothing (the language is not set either), 0.
  int32_t SetRoadPhoneme(const char* text, uint8_t language);

  kxPosition_t GetPosition() const { return m_Position; }
  int32_t SetPosition(int32_t longitude, int32_t latitude) {
    m_Position = kxPosition_t(longitude, latitude);
    return 0;
  }
  kxPosition_t GetSecondPosition() const { return m_SecondPosition; }
  int32_t SetSecondPosition(const kxPosition_t& p) { return m_SecondPosition = p, 0; }

  uint8_t GetSegmentCount() const { return m_nSegmentCount; }
  int32_t SetSegmentCount(uint8_t n) { return m_nSegmentCount = n, 0; }
  const ovnManeuverSegment_t* GetSegments() const { return m_pSegments; }
  // Copies `count` entries into a new array; the count has its own setter.
  int32_t SetSegments(const ovnManeuverSegment_t* segments, uint8_t count);
  int32_t GetTextCount() const { return m_nTextCount; }
  int32_t SetTextCount(int32_t n) { return m_nTextCount = n, 0; }
  const ovnManeuverText_t* GetTexts() const { return m_pTexts; }
  int32_t SetTexts(const ovnManeuverText_t* texts, int32_t count);

  int32_t Serialize(ovnCSerialStream& s) const;
  // A segment count or a name length past the bytes left fails and leaves
  // the record as it was.
  int32_t Deserialize(ovnCSerialStream& s);

 private:
  void CopyFrom(const ovnCManListElement& other);

  int32_t m_nManeuverType = 0;
  int32_t m_nManeuverDetail = 0;
  uint32_t m_nDistance = 0;
  uint32_t m_nTime = 0;
  uint16_t m_nRouteIndex = 0;
  uint16_t m_nFlags = 0;
  uint16_t m_nValues[3] = {};
  uint8_t m_nManeuverByte = 0;
  int32_t m_nExitNumber = 0;
  uint8_t m_nAdvisory = 0;
  uint8_t m_nSpare = 0;
  char* m_pszSignText = nullptr;
  char* m_pszRoadName = nullptr;
  char* m_pszRoadPhoneme = nullptr;
  uint8_t m_nPhonemeLanguage = 0;
  kxPosition_t m_Position{0, 0};
  kxPosition_t m_SecondPosition{0, 0};
  uint8_t m_nSegmentCount = 0;
  ovnManeuverSegment_t* m_pSegments = nullptr;
  int32_t m_nTextCount = 0;
  ovnManeuverText_t* m_pTexts = nullptr;
};
