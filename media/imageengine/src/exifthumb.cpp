// The Exif thumbnail of a JPEG file, from a copy of its application
// segments only (the compressed picture is never read).
//
// Segment: FF marker, big-endian length (counting itself), body. APP1 Exif:
//   +4 "Exif\0\0"   +10 TIFF header: "II" (little-endian) or "MM", 42,
//   IFD0 offset (4, from the TIFF header); IFD: count (2), 12-byte entries
//   {tag 2, type 2, count 4, value 4}, next IFD offset (4). IFD1 carries
//   0x0201 (thumbnail offset from the TIFF header) and 0x0202 (length).
//
// The address handed out points into the copy; a side record maps it back
// to the copy, so the copied bytes stay as the file has them.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "ce/bytes.h"
#include "media/frameroutines.h"

namespace {

std::mutex g_thumbLock;
std::map<const uint8_t*, uint8_t*>& thumbs() {
  static std::map<const uint8_t*, uint8_t*> records;
  return records;
}

bool counted(uint8_t marker) {
  return marker == 0xE0 || marker == 0xE1 || marker == 0xE2 || marker == 0xED || marker == 0xEE ||
         marker == 0xFE;
}

bool read_exact(SysFile* s, uint8_t* b, int32_t n) { return SysFileRead(s, b, n) == n; }

struct TiffReader {
  const uint8_t* base;  // the TIFF header
  const uint8_t* end;   // of the collected segments
  bool little;
  // Reads n bytes at offset; false past the end.
  bool at(int64_t offset, int64_t n) const {
    return offset >= 0 && n >= 0 && base + offset <= end && end - (base + offset) >= n;
  }
  uint32_t u16(int64_t o) const { return little ? ce::get_le16(base + o) : ce::get_be16(base + o); }
  uint32_t u32(int64_t o) const { return little ? ce::get_le32(base + o) : ce::get_be32(base + o); }
  // An entry's value: 16-bit types keep their first two bytes.
  uint32_t value(int64_t entry) const {
    return u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
  }
};

}  // namespace

int32_t JpegCollectAppSegments(SysFile* stream, uint8_t** buffer, int32_t* count) {
  if (!stream || !count) return kSysBadArg;
  if (buffer) *buffer = nullptr;
  *count = 0;
  if (SysFileSeek(stream, 0, 0) != 0) return kImgSeekFailed;
  uint8_t b[4];
  if (!read_exact(stream, b, 2)) return kImgReadFailed;
  if (b[0] != 0xFF || b[1] != 0xD8) return kSysCompFail;
  int64_t total = 0;
  for (bool first = true;; first = false) {
    if (!read_exact(stream, b, 2)) return kImgReadFailed;
    if (b[0] != 0xFF) return kSysCompFail;
    if (b[1] == 0xD9 || b[1] == 0xDA) break;
    if (b[1] == 0xDB && first) return kSysOk;  // tables first: no application segments
    if (!read_exact(stream, b + 2, 2)) return kImgReadFailed;
    const int32_t length = ce::get_be16(b + 2);
    if (length < 2) return kSysCompFail;
    if (counted(b[1])) total += length + 2;
    if (SysFileSeek(stream, 2, length - 2) != 0) return kImgSeekFailed;
  }
  if (total > INT32_MAX) return kSysCompFail;
  *count = static_cast<int32_t>(total);
  if (!buffer || total == 0) return kSysOk;
  auto* out = static_cast<uint8_t*>(SysLocalAlloc(nullptr, static_cast<size_t>(total)));
  if (!out) return kSysNoMemory;
  auto fail = [&](int32_t st) {
    SysLocalFree(nullptr, out);
    *count = 0;
    return st;
  };
  if (SysFileSeek(stream, 0, 2) != 0) return fail(kImgSeekFailed);
  int64_t at = 0;
  while (at < total) {
    if (!read_exact(stream, b, 4)) return fail(kImgReadFailed);
    const int32_t length = ce::get_be16(b + 2);
    if (b[0] != 0xFF || length < 2) return fail(kSysCompFail);
    if (!counted(b[1])) {
      if (SysFileSeek(stream, 2, length - 2) != 0) return fail(kImgSeekFailed);
      continue;
    }
    if (at + length + 2 > total) return fail(kSysCompFail);  // the file changed under us
    std::memcpy(out + at, b, 4);
    if (!read_exact(stream, out + at + 4, length - 2)) return fail(kImgReadFailed);
    at += length + 2;
  }
  *buffer = out;
  return kSysOk;
}

int32_t ExifThumbnailLocate(SysFile* stream, uint8_t** thumbnail, int32_t* length) {
  if (!stream || !thumbnail || !length) return kSysBadArg;
  *thumbnail = nullptr;
  *length = 0;
  uint8_t* buffer = nullptr;
  int32_t total = 0;
  if (int32_t st = JpegCollectAppSegments(stream, &buffer, &total)) return st;
  auto none = [&]() {
    if (buffer) SysLocalFree(nullptr, buffer);
    return kSysCompFail;
  };
  if (!buffer) return kSysCompFail;
  const uint8_t* end = buffer + total;
  int64_t at = 0;
  while (total - at >= 4 && buffer[at + 1] != 0xE1) at += ce::get_be16(buffer + at + 2) + 2;
  const uint8_t* seg = buffer + at;
  if (total - at < 18 || seg[1] != 0xE1 || std::memcmp(seg + 4, "Exif", 4) != 0) return none();
  TiffReader t{seg + 10, end, seg[10] == 'I' && seg[11] == 'I'};
  if (!t.at(4, 4)) return none();
  const int64_t ifd0 = t.u32(4);
  if (!t.at(ifd0, 2)) return none();
  const int64_t entries0 = t.u16(ifd0);
  const int64_t nextAt = ifd0 + 2 + 12 * entries0;
  if (!t.at(nextAt, 4)) return none();
  const int64_t ifd1 = t.u32(nextAt);
  if (ifd1 == 0 || !t.at(ifd1, 2)) return none();
  const int64_t entries1 = t.u16(ifd1);
  int64_t offset = -1, size = 0;
  for (int64_t i = 0; i < entries1; ++i) {
    const int64_t e = ifd1 + 2 + 12 * i;
    if (!t.at(e, 12)) break;
    const uint32_t tag = t.u16(e);
    if (tag == 0x0201) offset = t.value(e);
    if (tag == 0x0202) size = static_cast<int32_t>(t.value(e));
  }
  // The thumbnail must start inside the collected bytes; its length is
  // cut to what follows it there.
  if (offset < 0 || !t.at(offset, 1)) return none();
  uint8_t* start = buffer + (t.base - buffer) + offset;
  const int64_t remaining = end - start;
  if (size <= 0 || size > remaining) size = remaining;
  {
    std::lock_guard<std::mutex> lock(g_thumbLock);
    thumbs()[start] = buffer;
  }
  *thumbnail = start;
  *length = static_cast<int32_t>(size);
  return kSysOk;
}

void ExifThumbnailFree(uint8_t* thumbnail) {
  if (!thumbnail) return;
  uint8_t* buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_thumbLock);
    auto it = thumbs().find(thumbnail);
    if (it == thumbs().end()) return;
    buffer = it->second;
    thumbs().erase(it);
  }
  SysLocalFree(nullptr, buffer);
}
