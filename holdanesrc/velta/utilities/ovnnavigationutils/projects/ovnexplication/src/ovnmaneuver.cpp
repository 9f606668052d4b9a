/*
 * Copies, edits and serialises the maneuver element and its segment and text entries, all of which
 * hold their texts as heap copies of their own. Setters ignore a null text, so assigning a whole
 * element clears it first and then refills it through the same setters. The segment and text
 * arrays are replaced apart from their counts, which CopyFrom sets itself. Writing and reading
 * follow one field order, and a form is read into a temporary element that is exchanged with this
 * one only after everything has arrived.
 */
#include "explication/ovnmaneuver.h"

#include <cstring>
#include <utility>

#include "ovnguidancerecords.h"

namespace {

char* Dup(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// The copy is made before the old text is freed, so `text` may point into the field itself. A null
// text empties the field.
void Replace(char*& field, const char* text) {
  char* copy = Dup(text);
  delete[] field;
  field = copy;
}

using ovnrecords_detail::ReadSeg;
using ovnrecords_detail::WriteSeg;

// Asks for one byte more than is left (with 10 left, 11) so that the read runs past the end and
// the stream counts as failed. The target holds one byte, so such a request must be refused before
// anything is copied.
void Fail(ovnCSerialStream& s) {
  uint8_t none = 0;
  s.ReadBytes(&none, s.GetRemaining() + 1);
}

// A text of `length` bytes, checked against the bytes left.
bool ReadText(ovnCSerialStream& s, int64_t length, char*& text) {
  // `length` is 64 bits wide so that the signed segment name length and the unsigned road name
  // length both fit: 0xFFFFFFFF arrives as 4294967295 and is refused as too long, -1 as negative.
  text = nullptr;
  if (s.IsFailed()) return false;
  if (length < 0 || length > s.GetRemaining()) {
    Fail(s);
    return false;
  }
  // An empty text comes back as null, so "" does not survive writing and reading as "".
  if (length == 0) return true;
  text = new char[length + 1];
  s.ReadBytes(text, static_cast<int32_t>(length));
  text[length] = 0;
  return true;
}

void WriteText(ovnCSerialStream& s, const char* text, bool unsignedLength) {
  const uint32_t n = text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text));
  if (unsignedLength) {
    s << n;
  } else {
    s << static_cast<int32_t>(n);
  }
  if (n > 0) s.WriteBytes(text, static_cast<int32_t>(n));
}

}  // namespace

// A null name in `other` leaves this entry's name as it is; an exact copy needs a target without a
// name, such as the new array entries in SetSegments.
ovnManeuverSegment_t& ovnManeuverSegment_t::operator=(const ovnManeuverSegment_t& other) {
  if (this == &other) return *this;
  m_nValue = other.m_nValue;
  m_nAngle = other.m_nAngle;
  m_SegID = other.m_SegID;
  if (other.m_pszName != nullptr) Replace(m_pszName, other.m_pszName);
  return *this;
}

void ovnManeuverSegment_t::Swap(ovnManeuverSegment_t& other) {
  std::swap(m_nValue, other.m_nValue);
  std::swap(m_nAngle, other.m_nAngle);
  std::swap(m_SegID, other.m_SegID);
  std::swap(m_pszName, other.m_pszName);
}

void ovnManeuverSegment_t::Clear() {
  delete[] m_pszName;
  m_pszName = nullptr;
  m_nValue = 0;
  m_nAngle = 0;
  ovnrecords_detail::ZeroSeg(m_SegID);
}

int32_t ovnManeuverSegment_t::SetName(const char* name) {
  if (name != nullptr) Replace(m_pszName, name);
  return 0;
}

ovnManeuverText_t& ovnManeuverText_t::operator=(const ovnManeuverText_t& other) {
  if (this == &other) return *this;
  m_nValue = other.m_nValue;
  if (other.m_pszText != nullptr) Replace(m_pszText, other.m_pszText);
  return *this;
}

void ovnManeuverText_t::Clear() {
  delete[] m_pszText;
  m_pszText = nullptr;
  m_nValue = 0;
}

int32_t ovnManeuverText_t::SetText(const char* text) {
  if (text != nullptr) Replace(m_pszText, text);
  return 0;
}

ovnCManListElement::ovnCManListElement(const ovnCManListElement& other) {
  Clear();
  CopyFrom(other);
}

ovnCManListElement& ovnCManListElement::operator=(const ovnCManListElement& other) {
  // Without this test Clear would wipe the source of a self-assignment. Clearing is needed because
  // the setters used by CopyFrom skip null texts and would leave the old ones standing.
  if (this != &other) {
    Clear();
    CopyFrom(other);
  }
  return *this;
}

void ovnCManListElement::CopyFrom(const ovnCManListElement& o) {
  m_nManeuverType = o.m_nManeuverType;
  m_nManeuverDetail = o.m_nManeuverDetail;
  m_nDistance = o.m_nDistance;
  m_nTime = o.m_nTime;
  m_nRouteIndex = o.m_nRouteIndex;
  m_nFlags = o.m_nFlags;
  std::memcpy(m_nValues, o.m_nValues, sizeof m_nValues);
  m_nManeuverByte = o.m_nManeuverByte;
  m_nExitNumber = o.m_nExitNumber;
  m_nAdvisory = o.m_nAdvisory;
  m_nSpare = o.m_nSpare;
  // Copied apart from SetRoadPhoneme below, which returns without storing the language when there
  // is no phoneme.
  m_nPhonemeLanguage = o.m_nPhonemeLanguage;
  m_Position = o.m_Position;
  m_SecondPosition = o.m_SecondPosition;
  SetRoadName(o.m_pszRoadName);
  SetSignText(o.m_pszSignText);
  SetRoadPhoneme(o.m_pszRoadPhoneme, o.m_nPhonemeLanguage);
  // SetSegments and SetTexts leave the counts alone, so they are copied here, even when the array
  // is null.
  m_nSegmentCount = o.m_nSegmentCount;
  if (o.m_pSegments != nullptr) SetSegments(o.m_pSegments, o.m_nSegmentCount);
  m_nTextCount = o.m_nTextCount;
  if (o.m_pTexts != nullptr) SetTexts(o.m_pTexts, o.m_nTextCount);
}

int32_t ovnCManListElement::Clear() {
  m_nManeuverType = m_nManeuverDetail = 0;
  m_nDistance = m_nTime = 0;
  m_nRouteIndex = m_nFlags = 0;
  std::memset(m_nValues, 0, sizeof m_nValues);
  m_nManeuverByte = 0;
  m_nExitNumber = 0;
  m_nAdvisory = m_nSpare = 0;
  m_nTextCount = 0;
  delete[] m_pTexts;
  m_pTexts = nullptr;
  delete[] m_pszRoadName;
  delete[] m_pszSignText;
  delete[] m_pszRoadPhoneme;
  m_pszRoadName = m_pszSignText = m_pszRoadPhoneme = nullptr;
  m_Position = m_SecondPosition = kxPosition_t(0, 0);
  m_nSegmentCount = 0;
  delete[] m_pSegments;
  m_pSegments = nullptr;
  return 0;
}

int32_t ovnCManListElement::SetRoadName(const char* text) {
  if (text != nullptr) Replace(m_pszRoadName, text);
  return 0;
}

int32_t ovnCManListElement::SetSignText(const char* text) {
  if (text != nullptr && text[0] != 0) Replace(m_pszSignText, text);
  return 0;
}

int32_t ovnCManListElement::SetRoadPhoneme(const char* text, uint8_t language) {
  if (text == nullptr) return 0;
  Replace(m_pszRoadPhoneme, text);
  m_nPhonemeLanguage = language;
  return 0;
}

// Builds the new array before freeing the old one, so `segments` may be the current array. Null
// `segments` with a count gives that many default entries, and count 0 gives no array.
// m_nSegmentCount is left for the caller to set.
int32_t ovnCManListElement::SetSegments(const ovnManeuverSegment_t* segments, uint8_t count) {
  ovnManeuverSegment_t* array = count > 0 ? new ovnManeuverSegment_t[count] : nullptr;
  for (uint8_t i = 0; i < count && segments != nullptr; ++i) array[i] = segments[i];
  delete[] m_pSegments;
  m_pSegments = array;
  return 0;
}

int32_t ovnCManListElement::SetTexts(const ovnManeuverText_t* texts, int32_t count) {
  if (count < 0) return -1;
  ovnManeuverText_t* array = count > 0 ? new ovnManeuverText_t[count] : nullptr;
  for (int32_t i = 0; i < count && texts != nullptr; ++i) array[i] = texts[i];
  delete[] m_pTexts;
  m_pTexts = array;
  return 0;
}

int32_t ovnCManListElement::Serialize(ovnCSerialStream& s) const {
  // Segments are written only as far as the array holds them.
  const uint8_t count = m_pSegments != nullptr ? m_nSegmentCount : 0;
  s << m_nManeuverType << m_nPhonemeLanguage << m_Position.x << m_Position.y;
  s << m_SecondPosition.x << m_SecondPosition.y;
  // The segment count goes out twice, here and right before the segments; the reader uses the
  // second.
  s << count << m_nManeuverDetail << m_nDistance << m_nTime << m_nRouteIndex << m_nFlags
    << m_nValues[0] << m_nValues[1] << m_nValues[2] << m_nManeuverByte << m_nAdvisory << m_nSpare
    << count;
  for (uint8_t i = 0; i < count; ++i) {
    const ovnManeuverSegment_t& seg = m_pSegments[i];
    s << seg.GetValue() << seg.GetAngle();
    WriteSeg(s, seg.GetSegID());
    WriteText(s, seg.GetName(), false);
  }
  WriteText(s, m_pszRoadName, true);
  return 0;
}

int32_t ovnCManListElement::Deserialize(ovnCSerialStream& s) {
  ovnCManListElement in;
  in.m_nPhonemeLanguage = m_nPhonemeLanguage;
  uint8_t count = 0;
  s >> in.m_nManeuverType >> in.m_nPhonemeLanguage >> in.m_Position.x >> in.m_Position.y;
  s >> in.m_SecondPosition.x >> in.m_SecondPosition.y;
  s >> count >> in.m_nManeuverDetail >> in.m_nDistance >> in.m_nTime >> in.m_nRouteIndex >>
      in.m_nFlags >> in.m_nValues[0] >> in.m_nValues[1] >> in.m_nValues[2] >> in.m_nManeuverByte >>
      in.m_nAdvisory >> in.m_nSpare >> count;
  if (s.IsFailed()) return -1;
  // Every segment takes at least 39 bytes.
  if (count > s.GetRemaining() / 39) {
    Fail(s);
    return -1;
  }
  in.m_nSegmentCount = count;
  if (count > 0) in.m_pSegments = new ovnManeuverSegment_t[count];
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t value = 0;
    uint16_t angle = 0;
    kxSegID_t seg;
    int32_t length = 0;
    s >> value >> angle;
    ReadSeg(s, seg);
    s >> length;
    char* name = nullptr;
    // On failure `in` is dropped and this element stays as it was.
    if (!ReadText(s, length, name)) return -1;
    ovnManeuverSegment_t& entry = in.m_pSegments[i];
    entry.SetValue(value);
    entry.SetAngle(angle);
    entry.SetSegID(seg);
    // SetName stores a copy, so the buffer from ReadText is freed here; it is null for an empty
    // name, which delete[] accepts.
    entry.SetName(name);
    delete[] name;
  }
  uint32_t roadLength = 0;
  s >> roadLength;
  if (!ReadText(s, roadLength, in.m_pszRoadName)) return -1;
  // The sign text, phoneme and text entries do not travel.
  std::swap(*this, in);
  return 0;
}
