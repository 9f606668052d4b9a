// Exif GPS segment writers (Exif 2.2 GPS attribute IFD, TIFF 6.0 IFD
// entries). Fields go through ce/bytes.h in the order the flag picks.
#include "media/exif_gps.h"

#include <cstring>

#include "ce/bytes.h"

namespace {

using ce::put_be16;
using ce::put_be32;
using ce::put_le16;
using ce::put_le32;

// Longest segment a JPEG length field can describe.
constexpr int32_t kSegmentMax = 65535;
constexpr int32_t kVersionBytes = 2 + 12;  // count word and the version entry
// Two 12-byte entries (reference letter and value) plus three 8-byte rationals: 24 + 24.
constexpr int32_t kPositionBytes = 48;
// Two 12-byte entries plus a single rational of 8 bytes. The reference byte sits in its entry and
// adds no data.
constexpr int32_t kAltitudeBytes = 32;
constexpr int32_t kAreaFixedBytes = 13;  // entry and terminating zero

void Put16(uint8_t* p, uint32_t v, int32_t be) {
  if (be)
    put_be16(p, static_cast<uint16_t>(v));
  else
    put_le16(p, static_cast<uint16_t>(v));
}

void Put32(uint8_t* p, uint32_t v, int32_t be) {
  if (be)
    put_be32(p, v);
  else
    put_le32(p, v);
}

// Writes the 12-byte entry with its last word as one 32-bit number, so it suits offsets and 32-bit
// values. A shorter value would land at the wrong end of the field in big-endian order;
// InlineEntry handles those.
void Entry(uint8_t* p, uint32_t tag, uint32_t type, uint32_t count, uint32_t value, int32_t be) {
  Put16(p, tag, be);
  Put16(p + 2, type, be);
  Put32(p + 4, count, be);
  Put32(p + 8, value, be);
}

// An entry whose value of fewer than four bytes sits left-aligned.
void InlineEntry(uint8_t* p, uint32_t tag, uint32_t type, uint32_t count, const uint8_t* bytes,
                 int32_t n, int32_t be) {
  Put16(p, tag, be);
  Put16(p + 2, type, be);
  Put32(p + 4, count, be);
  // Clearing first keeps stale buffer bytes out of the unused tail. The value is copied byte by
  // byte whatever the order flag says, so it must be a byte string, and n must not exceed 4.
  std::memset(p + 8, 0, 4);
  std::memcpy(p + 8, bytes, n);
}

void Rational(uint8_t* p, uint32_t numerator, uint32_t denominator, int32_t be) {
  Put32(p, numerator, be);
  Put32(p + 4, denominator, be);
}

void Position(uint8_t* p, int32_t degrees, int32_t minutes, int32_t seconds, int32_t be) {
  Rational(p, static_cast<uint32_t>(degrees), 1, be);
  Rational(p + 8, static_cast<uint32_t>(minutes), 1, be);
  // Thousandths over 1000, so 30 seconds is stored as 30000/1000.
  Rational(p + 16, static_cast<uint32_t>(seconds) * 1000u, 1000, be);
}

// Counts everything except the area text. ExifGpsAreaLength depends on that to work out the room
// left for the text without calling itself. A null info gives the version entry alone: 14 bytes, 1
// entry.
int32_t FixedIfdSize(const ExifGpsInfo* info, int32_t* entries) {
  int32_t size = kVersionBytes, n = 1;
  if (info && info->latitudePresent == 1) size += kPositionBytes, n += 2;
  if (info && info->longitudePresent == 1) size += kPositionBytes, n += 2;
  if (info && info->altitudePresent == 1) size += kAltitudeBytes, n += 2;
  if (entries) *entries = n;
  return size;
}

}  // namespace

// Returns the text bytes that will be written, without the terminating zero. The size rule, the
// tag and the data writer all take their length from here, so a cut text stays consistent between
// them.
int32_t ExifGpsAreaLength(const ExifGpsInfo* info) {
  if (!info || info->areaPresent != 1 || !info->areaText || !info->areaText[0]) return 0;
  const size_t length = std::strlen(info->areaText);
  // A longer text would push the segment length past its 16-bit field.
  const int32_t room =
      kSegmentMax - (kExifSegmentFixedBytes - 2) - FixedIfdSize(info, nullptr) - kAreaFixedBytes;
  // Compared as size_t before narrowing, so a huge length cannot turn negative. The room is always
  // positive: with position and altitude present, 65535 - 34 - 142 - 13 leaves 65346 bytes.
  return length > static_cast<size_t>(room) ? room : static_cast<int32_t>(length);
}

// Gives the size of the GPS IFD with its data, and its entry count. Callers size the buffer from
// this, so each block added here needs a matching step in ExifWriteGpsIfd and a data writer.
int32_t ExifGpsIfdSize(const ExifGpsInfo* info, int32_t* size, int32_t* entries) {
  if (!size || !entries) return 2;
  *size = FixedIfdSize(info, entries);
  const int32_t area = ExifGpsAreaLength(info);
  if (area > 0) {
    // A text that fits the value field has no data of its own.
    *size += ExifGpsAreaInline(info) ? 12 : area + kAreaFixedBytes;
    *entries += 1;
  }
  return 0;
}

int32_t ExifGpsAreaInline(const ExifGpsInfo* info) {
  const int32_t area = ExifGpsAreaLength(info);
  // The terminating zero counts: "Hut" takes 4 bytes and fits, "Huts" takes 5 and does not.
  return area > 0 && area + 1 <= 4 ? 1 : 0;
}

// The two offsets have different bases: offset counts from the start of the buffer, tiffOffset
// from the TIFF header at buffer byte 10. The dataOffset of the tag writers below follows the
// second rule.
int32_t ExifWriteGpsPointer(uint8_t* buffer, int32_t offset, int32_t tiffOffset, int32_t be) {
  if (!buffer) return 2;
  Entry(buffer + offset, kExifGpsPointerTag, 4, 1, static_cast<uint32_t>(tiffOffset), be);
  return 0;
}

int32_t ExifWriteGpsVersion(uint8_t* buffer, int32_t offset, int32_t be) {
  if (!buffer) return 2;
  static const uint8_t kVersion[4] = {2, 2, 0, 0};
  InlineEntry(buffer + offset, 0, 1, 4, kVersion, 4, be);
  return 0;
}

int32_t ExifWriteLatitudeRef(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info, int32_t be) {
  if (!buffer || !info) return 2;
  // An ASCII value includes its terminating zero, hence a count of 2 for one letter.
  const uint8_t letter[2] = {static_cast<uint8_t>(info->latitudeRef), 0};
  InlineEntry(buffer + offset, 1, 2, 2, letter, 2, be);
  return 0;
}

int32_t ExifWriteLatitudeTag(uint8_t* buffer, int32_t offset, int32_t dataOffset, int32_t be) {
  if (!buffer) return 2;
  Entry(buffer + offset, 2, 5, 3, static_cast<uint32_t>(dataOffset), be);
  return 0;
}

int32_t ExifWriteLongitudeRef(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                              int32_t be) {
  if (!buffer || !info) return 2;
  const uint8_t letter[2] = {static_cast<uint8_t>(info->longitudeRef), 0};
  InlineEntry(buffer + offset, 3, 2, 2, letter, 2, be);
  return 0;
}

int32_t ExifWriteLongitudeTag(uint8_t* buffer, int32_t offset, int32_t dataOffset, int32_t be) {
  if (!buffer) return 2;
  Entry(buffer + offset, 4, 5, 3, static_cast<uint32_t>(dataOffset), be);
  return 0;
}

int32_t ExifWriteAltitudeRef(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info, int32_t be) {
  if (!buffer || !info) return 2;
  // Sea level itself is written as "below": kept as the product has it.
  const uint8_t ref[1] = {static_cast<uint8_t>(info->altitude <= 0 ? 1 : 0)};
  InlineEntry(buffer + offset, 5, 1, 1, ref, 1, be);
  return 0;
}

int32_t ExifWriteAltitudeTag(uint8_t* buffer, int32_t offset, int32_t dataOffset, int32_t be) {
  if (!buffer) return 2;
  Entry(buffer + offset, 6, 5, 1, static_cast<uint32_t>(dataOffset), be);
  return 0;
}

int32_t ExifWriteAreaTag(uint8_t* buffer, int32_t offset, int32_t dataOffset,
                         const ExifGpsInfo* info, int32_t be) {
  if (!buffer) return 2;
  const int32_t n = ExifGpsAreaLength(info);
  const int32_t count = n + 1;
  if (count <= 4) {
    // TIFF readers take a value of four bytes or fewer from the entry.
    uint8_t text[4] = {};
    // A null info yields length 0, so this test also keeps it from being dereferenced.
    if (n > 0) std::memcpy(text, info->areaText, static_cast<size_t>(n));
    InlineEntry(buffer + offset, 28, 7, static_cast<uint32_t>(count), text, count, be);
    return 0;
  }
  Entry(buffer + offset, 28, 7, static_cast<uint32_t>(count), static_cast<uint32_t>(dataOffset),
        be);
  return 0;
}

int32_t ExifWriteLatitudeData(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                              int32_t be) {
  if (!buffer || !info) return 2;
  Position(buffer + offset, info->latitudeDegrees, info->latitudeMinutes, info->latitudeSeconds,
           be);
  return 0;
}

int32_t ExifWriteLongitudeData(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                               int32_t be) {
  if (!buffer || !info) return 2;
  Position(buffer + offset, info->longitudeDegrees, info->longitudeMinutes, info->longitudeSeconds,
           be);
  return 0;
}

int32_t ExifWriteAltitudeData(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info,
                              int32_t be) {
  if (!buffer || !info) return 2;
  // Widened so that negating the lowest 32-bit value cannot overflow. The rational is unsigned and
  // holds only the magnitude: -12 becomes 12/1, with the sign left to the reference entry.
  const int64_t a = info->altitude;
  Rational(buffer + offset, static_cast<uint32_t>(a < 0 ? -a : a), 1, be);
  return 0;
}

int32_t ExifWriteAreaData(uint8_t* buffer, int32_t offset, const ExifGpsInfo* info) {
  if (!buffer) return 2;
  // No text has no bytes in the size rule; a short one sits in its entry.
  const int32_t n = ExifGpsAreaLength(info);
  // Must skip in the same cases in which ExifGpsIfdSize reserves no data, or the copy would run
  // past the segment.
  if (n == 0 || ExifGpsAreaInline(info)) return 0;
  std::memcpy(buffer + offset, info->areaText, n);
  // Written separately because a cut text has no zero at this point in the source.
  buffer[offset + n] = 0;
  return 0;
}

int32_t ExifWriteApp1Header(uint8_t* buffer, int32_t be, const ExifGpsInfo* info) {
  if (!buffer) return 2;
  int32_t size = 0, entries = 0;
  ExifGpsIfdSize(info, &size, &entries);
  buffer[0] = 0xFF;
  buffer[1] = 0xE1;
  // JPEG lengths are big-endian whatever the TIFF order, and leave out the two marker bytes: a
  // version-only IFD of 14 bytes gives 14 + 34 = 48.
  put_be16(buffer + 2, static_cast<uint16_t>(size + kExifSegmentFixedBytes - 2));
  std::memcpy(buffer + 4, "Exif\0\0", 6);
  buffer[10] = buffer[11] = be ? 'M' : 'I';
  Put16(buffer + 12, 42, be);
  Put32(buffer + 14, 8, be);
  return 0;
}

int32_t ExifWriteFirstIfd(uint8_t* buffer, int32_t offset, int32_t be) {
  if (!buffer) return 2;
  Put16(buffer + offset, 1, be);
  // 26 is buffer position 36 less the 10 bytes before the TIFF header: 8 bytes of TIFF header and
  // 18 of this IFD. The GPS IFD has to be written exactly there.
  ExifWriteGpsPointer(buffer, offset + 2, 26, be);
  Put32(buffer + offset + 14, 0, be);
  return 0;
}

// Writes only the count and the entries. The caller places the data blocks after them with the
// Data writers, in the same order: latitude, longitude, altitude, area. Entries go out in
// ascending tag order, as TIFF requires.
int32_t ExifWriteGpsIfd(uint8_t* buffer, int32_t offset, int32_t be, const ExifGpsInfo* info) {
  if (!buffer) return 2;
  int32_t size = 0, n = 0;
  ExifGpsIfdSize(info, &size, &n);
  Put16(buffer + offset, static_cast<uint32_t>(n), be);
  ExifWriteGpsVersion(buffer, offset + 2, be);
  int32_t at = offset + 14;
  // First data byte from the TIFF header: IFD at 26, a 2-byte count, then n entries. Three entries
  // give 64, which is buffer position 74. It assumes the IFD sits at buffer offset 36, whatever
  // offset says.
  int32_t data = 28 + 12 * n;
  if (info && info->latitudePresent == 1) {
    ExifWriteLatitudeRef(buffer, at, info, be);
    ExifWriteLatitudeTag(buffer, at + 12, data, be);
    at += 24, data += 24;
  }
  if (info && info->longitudePresent == 1) {
    ExifWriteLongitudeRef(buffer, at, info, be);
    ExifWriteLongitudeTag(buffer, at + 12, data, be);
    at += 24, data += 24;
  }
  if (info && info->altitudePresent == 1) {
    ExifWriteAltitudeRef(buffer, at, info, be);
    ExifWriteAltitudeTag(buffer, at + 12, data, be);
    at += 24, data += 8;
  }
  // The area comes last, so neither position needs advancing. For a short text the tag writer
  // ignores data.
  if (ExifGpsAreaLength(info) > 0) ExifWriteAreaTag(buffer, at, data, info, be);
  return 0;
}

// Returns how many leading bytes of an area value are a character code to skip: 8 when one is
// recognised, else 0. The unicode flag is optional and is cleared first, so it is also valid when
// nothing matches.
int32_t ExifAreaCodeLength(const uint8_t* value, int64_t bytes, int32_t* unicode) {
  if (unicode) *unicode = 0;
  if (!value || bytes < 8) return 0;
  static const struct {
    const char* name;
    int32_t unicode;
  } kCodes[] = {{"ASCII", 0}, {"JIS", 0}, {"UNICODE", 1}, {"", 0}};
  for (const auto& c : kCodes) {
    const size_t n = std::strlen(c.name);
    if (std::memcmp(value, c.name, n) != 0) continue;
    bool padded = true;
    // The rest of the 8 bytes must be zeros or spaces. "ASCII" with three zeros is a code, while a
    // text such as "ASCIIart" is not and keeps all its bytes.
    for (size_t i = n; i < 8; ++i) padded &= value[i] == 0 || value[i] == ' ';
    // An undefined code must not swallow a text that merely starts with spaces.
    if (!padded || (n == 0 && value[0] != 0)) continue;
    if (unicode) *unicode = c.unicode;
    return 8;
  }
  return 0;
}
