/*
 * Reads one icon, its header fields and two data planes, from an icon file into a record. The file
 * is the one the caller names or, without a path, the one found for the map through the current
 * catalog. The stored count bounds the icon number, an index entry leads to the record, and the
 * record holds the offsets of both planes. The caller's record is assigned only after every read
 * has succeeded.
 */
#include "kx/mapconfig/icons.h"

#include <string>

#include "ce/bytes.h"
#include "hookfile.h"
#include "kx/catalog/catalog.h"
#include "kx/imagepath.h"

namespace {

constexpr uint32_t kCountAt = 0x20;
constexpr uint32_t kIndexAt = 0x24;
constexpr uint32_t kRecordBytes = 26;

// The loaded map's own icon file: "bmp4bit.ICS", else "bbmp4bit.ICS",
// inside the map's image when it has one, else in its folder.
std::string OwnIconFile(int32_t mapIndex) {
  kxCMapCatalog* cat = kxCMapCatalog::Current();
  if (!cat || mapIndex >= cat->MapCount()) return "";
  const kxMapInfo_t* info = cat->GetMapInfo(static_cast<uint16_t>(mapIndex));
  for (const char* name : {"bmp4bit.ICS", "bbmp4bit.ICS"}) {
    char path[kxInImagePathSize];
    bool made = info->imageId.empty()
                    ? ImagePath::Join(info->folder.c_str(), name, path, sizeof path)
                    : ImagePath::Build(info->imageId.c_str(), name, path, sizeof path);
    // The temporary closes the file at once; kxReadIcon opens it again by path.
    if (made && kxHookFile(path).Ok()) return path;
  }
  return "";
}

}  // namespace

int32_t kxReadIcon(kxIconRecord_t* out, uint32_t icon, const char* path, int32_t mapIndex) {
  // These limits let the result pack both numbers and stay non-negative, so -1 can only mean
  // failure.
  if (!out || mapIndex < 0 || mapIndex > 0x7FFF || icon > 0xFFFF) return -1;
  std::string own;
  if (!path) {
    own = OwnIconFile(mapIndex);
    if (own.empty()) return -1;
    path = own.c_str();
  }
  kxHookFile file(path);
  if (!file.Ok()) return -1;
  uint8_t word[8];
  if (!file.ReadAt(kCountAt, word, 4)) return -1;
  uint32_t count = ce::get_le32(word);
  if (icon >= count) return -1;
  // Icon 3 has its entry at 0x24 + 24 = 0x3C, and the entry's last four bytes give the record's
  // offset.
  if (!file.ReadAt(kIndexAt + 8ull * icon, word, 8)) return -1;
  uint8_t r[kRecordBytes];
  if (!file.ReadAt(ce::get_le32(word + 4), r, kRecordBytes)) return -1;
  kxIconRecord_t rec{};
  rec.first = ce::get_le32(r);
  rec.second = ce::get_le16(r + 4);
  rec.third = ce::get_le16(r + 6);
  uint32_t planeAAt = ce::get_le32(r + 8);
  uint32_t planeBAt = ce::get_le32(r + 12);
  rec.fourth = ce::get_le32(r + 16);
  rec.width = ce::get_le16(r + 20);
  rec.height = ce::get_le16(r + 22);
  rec.fifth = r[24];
  rec.bitsPerPixel = r[25];
  // A 32 by 32 icon with 4 bits per pixel needs 512 bytes per plane.
  uint64_t planeBytes = uint64_t{rec.height} * rec.bitsPerPixel * rec.width / 8;
  // Both planes must lie inside the file before any memory is taken.
  if (planeBytes == 0 || planeAAt + planeBytes > file.Size() || planeBAt + planeBytes > file.Size())
    return -1;
  rec.planeA.resize(planeBytes);
  rec.planeB.resize(planeBytes);
  if (!file.ReadAt(planeAAt, rec.planeA.data(), static_cast<uint32_t>(planeBytes)) ||
      !file.ReadAt(planeBAt, rec.planeB.data(), static_cast<uint32_t>(planeBytes)))
    return -1;
  *out = std::move(rec);
  // Map 2 and icon 5 give 0x20005.
  return static_cast<int32_t>(icon | static_cast<uint32_t>(mapIndex) << 16);
}
