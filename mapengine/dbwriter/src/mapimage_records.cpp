/*
 * Builds the bytes of single map records. Each builder collects a body and passes it with a
 * bounding box to WithHeader, which puts the 20-byte header in front; areas use their ring's
 * extent, the other two a box shrunk to one position. Input that fails a check on ring size,
 * delta, name or record length throws std::invalid_argument.
 */
#include "dbwriter/mapimage_records.h"

#include <algorithm>
#include <stdexcept>

namespace dbw {
namespace {

Bytes WithHeader(const Bytes& body, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The 16-bit length counts the header too, which leaves at most 65515 bytes for the body.
  if (20 + body.size() > 0xFFFF) throw std::invalid_argument("record length");
  Bytes r;
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : {x0, y0, x1, y1}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

}  // namespace

Bytes AreaRecord(const std::vector<UnitPoint>& ring, uint8_t classByte) {
  if (ring.size() < 3 || ring.size() > 0x3FFF) throw std::invalid_argument("ring points");
  Bytes b;
  b.push_back(0);  // label code: none
  b.push_back(classByte);
  ce::append_le16(b, static_cast<uint16_t>(ring.size()));  // stored points
  ce::append_le16(b, 1);                                   // one ring, absolute first point
  ce::append_le32(b, static_cast<uint32_t>(ring[0].x));
  ce::append_le32(b, static_cast<uint32_t>(ring[0].y));
  int32_t box[4] = {ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (size_t i = 1; i < ring.size(); ++i) {
    const int32_t dx = ring[i].x - ring[i - 1].x, dy = ring[i].y - ring[i - 1].y;
    // Deltas are taken from the previous vertex and must fit a signed byte: a step of -10 is
    // stored as 0xF6, a step of 128 throws.
    if (dx < -128 || dx > 127 || dy < -128 || dy > 127) throw std::invalid_argument("delta");
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(dx)));
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(dy)));
    box[0] = std::min(box[0], ring[i].x);
    box[1] = std::min(box[1], ring[i].y);
    box[2] = std::max(box[2], ring[i].x);
    box[3] = std::max(box[3], ring[i].y);
  }
  b.push_back(1);                    // every edge drawn, no flag bytes
  // The header's 20 bytes are even, so the body's parity is also the record's.
  if (b.size() % 2) b.push_back(0);  // pad to an even position
  return WithHeader(b, box[0], box[1], box[2], box[3]);
}

Bytes PointRecord(UnitPoint at, uint8_t kind, uint16_t value, uint16_t value2) {
  Bytes b{0, kind};  // the extended header byte, then the body
  ce::append_le16(b, value);
  ce::append_le16(b, value2);
  return WithHeader(b, at.x, at.y, at.x, at.y);
}

Bytes PoiRecord(UnitPoint at, uint8_t category, uint8_t subcategory, uint32_t nameId,
                const std::string& name) {
  if (name.size() > 200) throw std::invalid_argument("name length");
  Bytes b{category, subcategory};
  ce::append_le32(b, nameId);
  // Neither a terminator nor a length is stored; the record length tells where the name ends.
  b.insert(b.end(), name.begin(), name.end());
  return WithHeader(b, at.x, at.y, at.x, at.y);
}

}  // namespace dbw
