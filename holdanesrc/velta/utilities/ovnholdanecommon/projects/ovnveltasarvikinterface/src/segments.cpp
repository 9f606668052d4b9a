// Segment records and attribute queries; see vsi/segments.h.
#include "vsi/segments.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ce/debug.h"
#include "lineutil/ovncline.h"

namespace {
// Reads segment records, names, addresses and flags from the map database and reduces them to
// plain values for callers. One template fills the segment record in either unit system, and the
// attribute, speed, length and identity queries build on it or on the raw attributes. Area,
// postcode and region texts share one path that joins the texts of the two sides. Many queries
// answer a failed read with 0, which a caller cannot tell from a real 0. The conversions between
// map units and positions, which are hundred-thousandths of a degree, are here too.
constexpr const char* kTraceFile = "ovnveltasarvikinterface";

// Copies at most `limit` characters and terminates.
void CopyCut(char* out, const char* text, size_t limit) {
  // strnlen stops at the limit, so the text need not be terminated within it. The target needs
  // limit + 1 bytes.
  const size_t n = strnlen(text, limit);
  std::memmove(out, text, n);
  out[n] = 0;
}

// Units 0 converts the end points to positions, while the other form keeps them in map units. The
// record is filled step by step, so after -1 it may hold the new segment ID beside old or partial
// attributes.
template <int Units>
int32_t ReadInfo(const kxSegID_t& seg, ovnSegmentRecord<Units>* info, const kxCDbSession* db) {
  if (info == nullptr) return -1;
  info->m_SegID = seg;
  if (kxDbGetSegmentAttributes(db, &seg, &info->m_Attr.m_EndPoints) != KX_DB_OK) {
    if (Units == 1) OVN_MAPDB_TRACE("Failed to get segment info");
    return -1;
  }
  if (kxDbGetSegmentLength(db, &seg, &info->m_Attr.m_nLength) != KX_DB_OK) {
    OVN_MAPDB_TRACE("Failed to get segment length");
    return -1;
  }
  const ovnSegEndPoints_t& ep = info->m_Attr.m_EndPoints;
  if (Units == 0) {
    ovnGetNodePosition(ep.m_StartPoint, &info->m_Attr.m_StartPos, db);
    ovnGetNodePosition(ep.m_EndPoint, &info->m_Attr.m_EndPos, db);
  } else {
    info->m_Attr.m_StartPos = ep.m_StartPoint;
    info->m_Attr.m_EndPos = ep.m_EndPoint;
  }
  return 0;
}

uint16_t AttributeMask(const ovnSegEndPoints_t& ep) {
  uint16_t mask = 0;
  // Two flags share one bit, so the mask cannot tell a freeway from a controlled-access road.
  if (ep.m_Flags[OVN_SEG_FREEWAY] || ep.m_Flags[OVN_SEG_CONTROLLED_ACCESS])
    mask |= OVN_ATTR_FREEWAY;
  if (ep.m_Flags[OVN_SEG_RAMP]) mask |= OVN_ATTR_RAMP;
  if (ep.m_Flags[OVN_SEG_MANEUVER]) mask |= OVN_ATTR_MANEUVER;
  if (ep.m_Flags[OVN_SEG_ROUNDABOUT]) mask |= OVN_ATTR_ROUNDABOUT;
  if (ep.m_Flags[OVN_SEG_TOLL]) mask |= OVN_ATTR_TOLL;
  return mask;
}

// Turns the scale round: level 0 gives rank 4 and level 3 gives rank 1. Levels outside 0 to 3 give
// 0.
int32_t RankOfLevel(int32_t level) { return level >= 0 && level <= 3 ? 4 - level : 0; }

int32_t SideTexts(const kxSegID_t& seg, int32_t slot, char* text, int32_t size,
                  const kxCDbSession* db) {
  kxSegAddress_t work;
  std::memset(&work, 0, sizeof work);
  // The two text pointers are taken before work is filled. That is sound because they point into
  // work itself, and ovnDbGetCityName loads the address before it reads them. Slot 2, for example,
  // means entries 2 and 8.
  return ovnDbGetCityName(seg, text, size, db, &work, ovnAddressText(work, 0, slot),
                          ovnAddressText(work, 1, slot));
}

// Leading decimal number of a text; 0 for none, clamped to 32 bits.
int32_t LeadingNumber(const char* text) {
  char buffer[KX_SEG_TEXT_SIZE];
  CopyCut(buffer, text, KX_SEG_TEXT_SIZE - 1);
  errno = 0;
  const long long v = std::strtoll(buffer, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

void ovnMapInterfaceTrace(const char* file, int32_t line, const char* message) {
  // Nothing is printed unless the map interface bit is set, so a silent log does not prove that a
  // call succeeded.
  if (!(kxEngineTraceMask & KX_TRACE_MAPINTERFACE)) return;
  NKDbgPrintfW(u"%hs Ln:%d\r\n-->", file, line);
  NKDbgPrintfW(u"%hs", message);
  NKDbgPrintfW(u"\r\n\n");
}

int32_t ovnGetSegmentInfo(const kxSegID_t& seg, ovnSegmentInfo_t* info, const kxCDbSession* db) {
  return ReadInfo(seg, info, db);
}

int32_t ovnGetSegmentInfoMapUnits(const kxSegID_t& seg, ovnSegmentInfoMapUnits_t* info,
                                  const kxCDbSession* db) {
  return ReadInfo(seg, info, db);
}

// A length of 0 can also mean that the record could not be read.
uint32_t GetSegLength(const kxSegID_t& seg, const kxCDbSession* db) {
  ovnSegmentInfo_t info;
  if (ovnGetSegmentInfo(seg, &info, db) != 0) {
    OVN_MAPDB_TRACE("GetSegLength failed to get SegInfo");
    return 0;
  }
  return info.GetLength();
}

int32_t ovnSetSegmentAttributes(uint16_t* mask, const ovnSegmentInfo_t& info) {
  *mask = AttributeMask(info.EndPoints());
  return 0;
}

int32_t ovnSetSegmentAttributesMapUnits(uint16_t* mask, const ovnSegmentInfoMapUnits_t& info) {
  *mask = AttributeMask(info.EndPoints());
  return 0;
}

uint8_t ovnGetSegmentAccessMask(const kxSegID_t& seg, const kxCDbSession* db) {
  uint8_t b[KX_SEG_ACCESS_SIZE];
  if (kxDbGetSegmentAccessFlags(db, &seg, b) != KX_DB_OK) return 0;
  // The bits do not follow the byte order, so keep each pairing as it is. If b[1] and b[3] alone
  // are set, the mask is 0x10 | 0x02 = 0x12. A failed read has already returned 0, the same as no
  // flags set.
  uint8_t mask = 0;
  if (b[0]) mask |= 0x01;
  if (b[3]) mask |= 0x02;
  if (b[2]) mask |= 0x08;
  if (b[1]) mask |= 0x10;
  if (b[6]) mask |= 0x40;
  if (b[4]) mask |= 0x04;
  if (b[5]) mask |= 0x20;
  if (b[7]) mask |= 0x80;
  return mask;
}

int32_t ovnGetSegmentSpeedCategory(const kxSegID_t& seg, uint8_t* category,
                                   const kxCDbSession* db) {
  // The whole record is read, so an unreadable length fails this query too. Only the low byte of
  // the category is handed out, and on failure the output stays untouched.
  ovnSegmentInfo_t info;
  if (ovnGetSegmentInfo(seg, &info, db) != 0) return -1;
  *category = static_cast<uint8_t>(info.EndPoints().m_nSpeedCategory & 0xFF);
  return 0;
}

int32_t ovnGetSegmentRoadRank(const ovnSegmentInfo_t& info) {
  return RankOfLevel(info.EndPoints().m_nMapLevel);
}

int32_t ovnGetSegmentRoadRank(const kxSegID_t& seg, const kxCDbSession* db) {
  ovnSegEndPoints_t ep;
  // Reads the attributes alone, so unlike a full record this works even when the length cannot be
  // read.
  if (kxDbGetSegmentAttributes(db, &seg, &ep) != KX_DB_OK) return 0;
  return RankOfLevel(ep.m_nMapLevel);
}

int32_t ovnIsTwoWaySegment(const ovnSegmentInfo_t& info) {
  return info.EndPoints().m_nDirectionCode == 2 ? 1 : 0;
}

int32_t ovnIsSegmentOutsideDetailedMap(const kxSegID_t& seg, const kxCDbSession* db) {
  ovnSegEndPoints_t ep;
  if (kxDbGetSegmentAttributes(db, &seg, &ep) != KX_DB_OK) return 0;
  return ep.m_bNonRoadClass;
}

int32_t ovnIsSameSegment(const kxSegID_t& a, const kxSegID_t& b, const kxCDbSession* db) {
  const int32_t c = kxDbCompareSegID(db, &a, &b);
  // Either of these results settles the match. Otherwise the segments count as the same if start
  // equals start and end equals end in map units; swapped ends do not match here, and a failed
  // read means not the same.
  if (c == 1 || c == 2) return 1;
  ovnSegmentInfoMapUnits_t ia, ib;
  if (ovnGetSegmentInfoMapUnits(a, &ia, db) != 0 || ovnGetSegmentInfoMapUnits(b, &ib, db) != 0)
    return 0;
  return ia.m_Attr.m_StartPos == ib.m_Attr.m_StartPos && ia.m_Attr.m_EndPos == ib.m_Attr.m_EndPos
             ? 1
             : 0;
}

int32_t ovnIsSameSegmentInDetailedMap(const kxSegID_t& baseMapSeg, const kxSegID_t& other,
                                      const kxCDbSession* db) {
  kxCSegIDList list;
  kxISegIDList* handle = &list;
  if (kxDbTranslateSegmentToDetailed(db, &baseMapSeg, &handle) != KX_DB_OK) {
    OVN_MAPDB_TRACE("Failed to translate segment from Bm to Dm");
    return 0;
  }
  // A translation may succeed with no detailed segment, which means no match. If there are
  // several, just the first is compared.
  if (list.GetCount() == 0) return 0;
  return ovnIsSameSegment(other, *list.GetAt(0), db);
}

int32_t ovnDbGetSegmentName(const kxSegID_t& seg, char* text, int32_t size,
                            const kxCDbSession* db) {
  if (text == nullptr || size <= 0) return -1;
  text[0] = 0;
  kxSegNames_t names;
  const bool failed = kxDbGetSegmentNames(db, &seg, &names) != KX_DB_OK;
  if (failed) OVN_MAPDB_TRACE("GetNames Failed.");
  // A failed read that still delivered names goes on with them. No names without a failure is a
  // valid result: empty text and 0.
  if (names.m_nCount == 0) {
    if (!failed) return 0;
    OVN_MAPDB_TRACE("Number of names returned is 0.");
    return -1;
  }
  const size_t limit = static_cast<size_t>(size - 1);
  std::string out;
  for (uint16_t i = 0; i < names.m_nCount; ++i) {
    const char* name = names.m_Names[i];
    if (i > 0) {
      // A name already contained in the joined text is dropped, even as part of a longer one:
      // after "Main Street", "Main St" adds nothing.
      if (out.find(name) != std::string::npos) continue;
      // Leaves room for the separator, one character and the terminator. With size 40, a text of
      // 36 still takes another name, cut to one character, and a text of 37 ends the list.
      if (out.size() + 4 > static_cast<size_t>(size)) break;  // longer than size - 4
      out += ", ";
    }
    const size_t length = strnlen(name, KX_SEG_TEXT_SIZE - 1);
    const size_t room = limit > out.size() ? limit - out.size() : 0;
    // A name that fills or exceeds the room is cut to fit, and no later name can follow.
    if (length >= room) {
      out.append(name, room);
      break;
    }
    out.append(name, length);
  }
  if (out.size() > limit) out.resize(limit);
  // The cast matters: where char is signed, this byte would be negative and never equal 0xA0.
  if (!out.empty() && static_cast<uint8_t>(out[0]) == 0xA0) out.erase(0, 1);
  // Starts at 1, so the first character is kept as it is. "a|b$c" becomes "a/b c".
  for (size_t i = 1; i < out.size(); ++i) {
    if (out[i] == '|') out[i] = '/';
    if (out[i] == '$') out[i] = ' ';
  }
  std::memcpy(text, out.data(), out.size());
  text[out.size()] = 0;
  return 0;
}

// Each side has six texts, so side 1, slot 0 is entry 6. The pointer is valid only as long as work
// is.
const char* ovnAddressText(const kxSegAddress_t& work, int32_t side, int32_t slot) {
  return work.m_Texts[side * 6 + slot];
}

int32_t ovnDbGetSegmentAreaName(const kxSegID_t& seg, char* text, int32_t size,
                                const kxCDbSession* db) {
  return SideTexts(seg, 2, text, size, db);
}

int32_t ovnDbGetSegmentPostcode(const kxSegID_t& seg, char* text, int32_t size,
                                const kxCDbSession* db) {
  return SideTexts(seg, 3, text, size, db);
}

int32_t ovnDbGetSegmentRegionName(const kxSegID_t& seg, char* text, int32_t size,
                                  const kxCDbSession* db) {
  return SideTexts(seg, 4, text, size, db);
}

int32_t ovnDbGetCityName(const kxSegID_t& seg, char* text, int32_t size, const kxCDbSession* db,
                         kxSegAddress_t* work, const char* first, const char* second) {
  if (text == nullptr || size <= 0 || work == nullptr || first == nullptr || second == nullptr)
    return -1;
  text[0] = 0;
  const size_t limit = static_cast<size_t>(size - 1);
  if (kxDbGetSegmentAddress(db, &seg, work) != KX_DB_OK) {
    OVN_MAPDB_TRACE("GetAddressInfoOfCorrespondingMDChain() failed in ovnDbGetCityName()");
    return -1;
  }
  const std::string a(first, strnlen(first, KX_SEG_TEXT_SIZE - 1));
  const std::string b(second, strnlen(second, KX_SEG_TEXT_SIZE - 1));
  // Equal sides are written once, different ones as "A/B". If just the second is empty, the result
  // is "A/". The joined text is then cut to the caller's buffer.
  const std::string joined = a == b ? a : a + "/" + b;
  CopyCut(text, joined.c_str(), limit);
  return 0;
}

int32_t ovnDbGetSegmentFeatureText(const kxSegID_t& seg, char* text, int32_t* code,
                                   const kxCDbSession* db) {
  text[0] = 0;
  // The size passed is one short, which leaves room for the mark appended below. On failure the
  // code becomes 255, which is not 0x55, so the caller gets "!" and still a return of 0.
  if (kxDbSegmentFeatureText(db, &seg, text, OVN_FEATURE_TEXT_SIZE - 1, code) != KX_DB_OK) {
    text[0] = 0;
    *code = 255;
  }
  if (*code != 0x55) std::strcat(text, "!");
  return 0;
}

int32_t ovnDbGetAddressRangeInfo(const kxSegID_t& seg, ovnAddressRange_t* left,
                                 ovnAddressRange_t* right, const kxCDbSession* db) {
  ovnSegEndPoints_t ep;
  kxSegAddress_t work;
  if (kxDbGetSegmentAttributes(db, &seg, &ep) != KX_DB_OK ||
      kxDbGetSegmentAddress(db, &seg, &work) != KX_DB_OK) {
    OVN_MAPDB_TRACE("GetAddressInfoOfCorrespondingMDChain() failed in ovnDbGetAddressRangeInfo()");
    return -1;
  }
  // The index order decides which side of the address is left. With start 7 and end 3, side 0 goes
  // to left; with start 3 and end 7, it goes to right.
  const bool forward = ep.m_nStartIndex >= ep.m_nEndIndex;
  ovnParseAddressRange(forward ? left : right, ovnAddressText(work, 0, 0));
  ovnParseAddressRange(forward ? right : left, ovnAddressText(work, 1, 0));
  return 0;
}

void ovnParseAddressRange(ovnAddressRange_t* range, const char* first) {
  const int32_t a = LeadingNumber(first);
  // The second number is read from the text slot right after the first, so first must point at a
  // slot that has a neighbour.
  const int32_t b = LeadingNumber(first + KX_SEG_TEXT_SIZE);
  range->m_nLow = std::min(a, b);
  range->m_nHigh = std::max(a, b);
  const bool oddA = a % 2 != 0, oddB = b % 2 != 0;
  // Parity is 1 for two odd ends, 0 for two even ones and 2 for mixed. "99" and "1" give low 1,
  // high 99, parity 1.
  range->m_nParity = oddA && oddB ? 1 : (oddA != oddB ? 2 : 0);
  std::memset(range->m_szText, 0, sizeof range->m_szText);
}

int32_t ovnIsNumberInAddressRange(int32_t number, const ovnAddressRange_t& range) {
  const bool odd = number % 2 != 0;
  const bool parityFits = odd ? (range.m_nParity == 1 || range.m_nParity == 2)
                              : (range.m_nParity == 0 || range.m_nParity == 2);
  // Both ends belong to the range. For 11 to 19, number 14 is refused with parity 1 and accepted
  // with parity 2.
  return parityFits && range.m_nLow <= number && number <= range.m_nHigh ? 1 : 0;
}

int32_t ovnGetNodePosition(const kxPosition_t& mapPoint, kxPosition_t* position,
                           const kxCDbSession* db) {
  return ovnMapUnitsToPosition(mapPoint.x, mapPoint.y, position, db);
}

int32_t ovnMapUnitsToPosition(int32_t x, int32_t y, kxPosition_t* position,
                              const kxCDbSession* db) {
  double lon = 0, lat = 0;
  const kxPosition_t point(x, y);
  kxDbMapToDegrees(db, &point, &lon, &lat);
  // The engine's Y is north positive: no sign to undo here.
  *position = kxPosition_t(ovnRoundToPosition(lon), ovnRoundToPosition(lat));
  return 0;
}

int32_t ovnPositionToMapUnits(int32_t lon, int32_t lat, kxPosition_t* mapPoint,
                              const kxCDbSession* db) {
  // Single precision on the way, as the engine's callers always did.
  const float x = static_cast<float>(lon) * 1e-5f;
  // A float holds whole numbers exactly only up to 16777216, so larger values are already rounded
  // before scaling: 17999999 becomes 18000000.
  const float y = static_cast<float>(lat) * 1e-5f;
  *mapPoint = kxPosition_t(0, 0);
  kxDbDegreesToMap(db, static_cast<double>(x), static_cast<double>(y), mapPoint);
  return 0;
}

int32_t ovnIsNonZeroPosition(const kxPosition_t& mapPoint, const kxCDbSession* db) {
  double lon = 0, lat = 0;
  kxDbMapToDegrees(db, &mapPoint, &lon, &lat);
  // Judged in degrees after conversion, not on the raw map units. One coordinate other than zero
  // is enough for 1.
  return lon == 0 && lat == 0 ? 0 : 1;
}

int32_t ovnDbUseUnnamedRoadText() { return 0; }
