/*
 * Serialises a packed road record in little-endian order; the body is built first because the
 * record begins with its total length.
 */
#include "kxtest/piecerecords.h"

#include <algorithm>
#include <stdexcept>

#include "ce/bytes.h"

namespace kxtest {

Bytes PieceRecord18(const PieceRecordDesc& d) {
  if (d.pieces.empty()) throw std::invalid_argument("pieces");
  const NetPoint s = d.start, e = d.end;
  const int32_t box[4] = {std::min(s.x, e.x), std::min(s.y, e.y), std::max(s.x, e.x),
                          std::max(s.y, e.y)};
  // The diagonal of the box that runs from the start to the end.
  const bool sxMin = s.x == box[0], syMin = s.y == box[1];
  // From (0, 0) to (10, 5) gives 0, from (10, 0) to (0, 5) 1, from (0, 5) to (10, 0) 2, and the
  // way back from (10, 5) 3.
  uint32_t diagonal = 3;
  if (sxMin && syMin && e.x == box[2] && e.y == box[3])
    diagonal = 0;
  else if (!sxMin && syMin)
    diagonal = 1;
  else if (sxMin && !syMin)
    diagonal = 2;
  Bytes body;
  ce::append_le32(body, (d.cost & 0x3FFFFFFFu) | diagonal << 30);
  for (const PackedPieceDesc& p : d.pieces) {
    ce::append_le32(body, static_cast<uint32_t>(p.lineId));
    ce::append_le16(body, p.linePart);
    // One-way value 1 with class 3 gives 0x0C01.
    ce::append_le16(body, static_cast<uint16_t>((p.oneWay & 3) | (p.roadClass & 7) << 10));
    ce::append_le16(body, p.from);
    ce::append_le16(body, p.to);
  }
  // Eight zero bytes per joint between pieces; none for a single piece.
  for (size_t i = 1; i < d.pieces.size(); ++i) {
    ce::append_le32(body, 0);
    ce::append_le32(body, 0);
  }
  for (int32_t v : d.links) ce::append_le32(body, static_cast<uint32_t>(v));
  ce::append_le16(body, static_cast<uint16_t>((d.linkEnd[0] & 0x1F) | (d.linkEnd[1] & 0x1F) << 5));
  Bytes r;
  // The 20 bytes are this length, the zero word and the box. One piece makes a 34-byte body, so
  // 54.
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : box) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

}  // namespace kxtest
