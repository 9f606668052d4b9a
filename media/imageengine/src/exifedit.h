// The Exif APP1 segment in memory: its layout (IFD0, IFD1, Exif IFD, GPS
// IFD and the offset fields that point into the TIFF data) and the edits
// that insert or cut bytes while moving those fields along. Positions are
// segment positions (0 is the FF of the marker); TIFF offsets count from
// segment byte 10.
#pragma once

#include <cstdint>
#include <vector>

#include "media/exifmeta.h"

namespace exifedit {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kTiff = 10;
constexpr int32_t kTagExifIfd = 34665;
constexpr int32_t kTagGpsIfd = 34853;

struct Entry {
  int64_t at;  // segment position of the 12 bytes
  uint32_t tag, type, count, value;
};

struct Ifd {
  int64_t at = 0;  // 0: absent
  uint32_t count = 0;
  std::vector<Entry> entries;
  int64_t entriesEnd() const { return at + 2 + 12 * static_cast<int64_t>(count); }
};

struct Layout {
  bool be = true;
  Ifd ifd0, ifd1, exif, gps;
  std::vector<int64_t> fields;  // segment positions of 4-byte TIFF offsets
  int64_t t = 0;                // IFD1, or the segment's size
};

// Strict: every IFD and entry table inside the segment (else 1); unknown
// byte order 6. Lenient (reads): IFD0 must hold; the Exif and GPS IFDs
// keep only the entries that lie inside. skipGps leaves the GPS IFD out.
int32_t Parse(const Bytes& seg, Layout* layout, bool strict, bool skipGps = false);

uint32_t Get16(const Bytes& seg, int64_t at, bool be);
uint32_t Get32(const Bytes& seg, int64_t at, bool be);
void Put16(Bytes& seg, int64_t at, uint32_t v, bool be);
void Put32(Bytes& seg, int64_t at, uint32_t v, bool be);
// Bytes of a type's count (0 for unknown types).
int64_t DataSize(uint32_t type, uint32_t count);
const Entry* Find(const Ifd& ifd, uint32_t tag);

// The segment edits a photo operation makes; each answers a status and
// leaves the segment's length field right. Adding and updating refuse (1)
// growth past the 16-bit length and leave the segment as it was.
int32_t AddGps(Bytes& seg, const ExifGpsInfo& info);
int32_t UpdateGps(Bytes& seg, const ExifGpsInfo& info);
int32_t RemoveGpsEntry(Bytes& seg, uint32_t tag);
int32_t RemoveGpsIfd(Bytes& seg);
// A whole new segment for a photo without one.
Bytes NewSegment(const ExifGpsInfo& info);

}  // namespace exifedit
