// A photo's own position from its Exif GPS fields.
#include "media/photoposition.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ce/bytes.h"
#include "ce/files.h"

namespace {

constexpr uint16_t kGpsPointer = 0x8825;
constexpr uint16_t kLatitudeRef = 1, kLatitude = 2, kLongitudeRef = 3, kLongitude = 4;
constexpr uint16_t kAscii = 2, kRational = 5;
// Only the start of a file is read, so position fields lying beyond the first 128 KB are not
// found.
constexpr size_t kFileBytes = 128 * 1024;

// The TIFF block of an Exif segment, read in its own byte order.
struct Tiff {
  // All offsets count from this first byte of the TIFF block, as do the offsets stored in the
  // block itself.
  const uint8_t* p;
  size_t size;
  bool big;
  // Compares by subtraction, since at + n could wrap around for a huge offset from the file. The
  // first test keeps size - at from going below zero.
  bool Has(size_t at, size_t n) const { return at <= size && n <= size - at; }
  // Neither reader checks the bounds; callers test with Has first.
  uint16_t U16(size_t at) const { return big ? ce::get_be16(p + at) : ce::get_le16(p + at); }
  uint32_t U32(size_t at) const { return big ? ce::get_be32(p + at) : ce::get_le32(p + at); }
  // The entry of `tag` in the IFD at `ifd`: its offset, 0 when absent.
  size_t Entry(size_t ifd, uint16_t tag) const {
    if (!Has(ifd, 2)) return 0;
    const uint16_t n = U16(ifd);
    for (uint16_t i = 0; i < n; ++i) {
      // Entries are 12 bytes each behind a 2-byte count: entry 1 of an IFD at 8 lies at 8 + 2 + 12
      // = 22. No entry can lie at 0, which frees 0 to mean absent.
      const size_t e = ifd + 2 + 12 * size_t(i);
      if (!Has(e, 12)) return 0;
      if (U16(e) == tag) return e;
    }
    return 0;
  }
  // Degrees of a three-rational value (degrees, minutes, seconds).
  bool RationalDegrees(size_t entry, double* out) const {
    // An entry holds its type at +2, its count at +4 and the offset of its value at +8. The
    // rationals 47/1, 30/1 and 36/1 give 47 + 0.5 + 0.01 = 47.51.
    if (!entry || U16(entry + 2) != kRational || U32(entry + 4) != 3) return false;
    const size_t at = U32(entry + 8);
    if (!Has(at, 24)) return false;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
      const uint32_t num = U32(at + 8 * size_t(i)), den = U32(at + 8 * size_t(i) + 4);
      if (den == 0) return false;
      parts[i] = double(num) / double(den);
    }
    *out = parts[0] + parts[1] / 60 + parts[2] / 3600;
    return std::isfinite(*out);
  }
  // The letter of a reference (an ASCII value held in the entry).
  char Letter(size_t entry) const {
    if (!entry || U16(entry + 2) != kAscii || U32(entry + 4) < 1) return 0;
    // The value's bytes lie inside the 12 that Entry has already checked.
    return char(p[entry + 8]);
  }
};

bool FromTiff(const Tiff& t, double* latitude, double* longitude) {
  if (!t.Has(0, 8) || t.U16(2) != 42) return false;
  const size_t gpsEntry = t.Entry(t.U32(4), kGpsPointer);
  if (!gpsEntry) return false;
  const size_t gps = t.U32(gpsEntry + 8);
  // Collected in locals, so the caller's values stay untouched unless all the checks pass.
  double lat = 0, lon = 0;
  if (!t.RationalDegrees(t.Entry(gps, kLatitude), &lat) ||
      !t.RationalDegrees(t.Entry(gps, kLongitude), &lon))
    return false;
  const char ns = t.Letter(t.Entry(gps, kLatitudeRef));
  const char ew = t.Letter(t.Entry(gps, kLongitudeRef));
  if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W')) return false;
  if (lat > 90 || lon > 180) return false;
  *latitude = ns == 'S' ? -lat : lat;
  *longitude = ew == 'W' ? -lon : lon;
  return true;
}

}  // namespace

bool ReadPhotoPosition(const uint8_t* data, size_t size, double* latitude, double* longitude) {
  if (!data || !latitude || !longitude || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
    return false;
  size_t at = 2;
  while (at + 4 <= size && data[at] == 0xFF) {
    const uint8_t marker = data[at + 1];
    if (marker == 0xD9 || marker == 0xDA) break;  // the picture's data follows
    // The length counts its own two bytes but not the marker's: a segment at 2 with length 16 has
    // a 14-byte body and is followed by the next at 20.
    const size_t length = ce::get_be16(data + at + 2);
    if (length < 2 || length > size - at - 2) break;
    const uint8_t* body = data + at + 4;
    const size_t bytes = length - 2;
    static const uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The body must hold the 6-byte identifier and more than the 8-byte TIFF header.
    if (marker == 0xE1 && bytes > 14 && std::equal(kExif, kExif + 6, body)) {
      const uint8_t* tiff = body + 6;
      const bool big = tiff[0] == 'M' && tiff[1] == 'M';
      if (big || (tiff[0] == 'I' && tiff[1] == 'I'))
        if (FromTiff(Tiff{tiff, bytes - 6, big}, latitude, longitude)) return true;
    }
    at += 2 + length;
  }
  return false;
}

bool ReadPhotoPositionOfFile(const char16_t* path, double* latitude, double* longitude) {
  if (!path) return false;
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t> bytes(kFileBytes);
  DWORD read = 0;
  const BOOL ok = ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
  CloseHandle(file);
  // The count actually read is passed on, because a short file leaves the rest of the buffer zero.
  return ok && ReadPhotoPosition(bytes.data(), read, latitude, longitude);
}
