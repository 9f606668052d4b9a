/*
 * Serialises line and road network records, and generates a grid road network from them. Each
 * record writer builds a body, works out the bounding box of its points and puts a common 20-byte
 * header in front; `PlainBlock` then repacks such records for storage. The grid keeps its lines as
 * finished bytes but its edges as descriptions, so a test can alter an edge before turning it into
 * a record. Input that breaks the checked limits throws `std::invalid_argument`.
 */
#include "kxtest/networkmap.h"

#include <algorithm>
#include <stdexcept>

#include "ce/bytes.h"

namespace kxtest {

namespace {

// Record header: length, a word, then the box.
Bytes WithHeader(const Bytes& body, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The length counts the header too and has 16 bits, so a body may be at most 65515 bytes.
  Bytes r;
  ce::append_le16(r, static_cast<uint16_t>(20 + body.size()));
  ce::append_le16(r, 0);
  for (int32_t v : {x0, y0, x1, y1}) ce::append_le32(r, static_cast<uint32_t>(v));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// The box and the diagonal code that makes start the first end.
void Diagonal(NetPoint s, NetPoint e, int32_t box[4], uint32_t* code) {
  box[0] = std::min(s.x, e.x);
  box[1] = std::min(s.y, e.y);
  box[2] = std::max(s.x, e.x);
  box[3] = std::max(s.y, e.y);
  // A box alone loses the direction of travel, so the code tells which corner is the start. From
  // (1100, 1000) to (1000, 1000) the start is not at min x but is at min y, giving 1; a single
  // point gives 0.
  const bool sxMin = s.x == box[0], syMin = s.y == box[1];
  if (sxMin && syMin && e.x == box[2] && e.y == box[3])
    *code = 0;
  else if (!sxMin && syMin)
    *code = 1;
  else if (sxMin && !syMin)
    *code = 2;
  else
    *code = 3;
}

}  // namespace

Bytes NetworkLineRecord(const std::vector<NetPoint>& points, int32_t nameRef, uint8_t classByte,
                        const std::string& ownText) {
  // The count must fit 13 bits, as the bits above it in the same word have to stay zero for mode
  // 0.
  if (points.empty() || points.size() > 0x1FFF) throw std::invalid_argument("point count");
  if (ownText.size() > 80) throw std::invalid_argument("label text");
  Bytes b;
  b.push_back(ownText.empty() ? 0 : 251);  // label code
  b.push_back(classByte);
  ce::append_le16(b, static_cast<uint16_t>(points.size()));  // mode 0: absolute first point
  ce::append_le32(b, static_cast<uint32_t>(points[0].x));
  ce::append_le32(b, static_cast<uint32_t>(points[0].y));
  int32_t box[4] = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (size_t i = 1; i < points.size(); ++i) {
    const int32_t dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
    // Each delta is stored as one signed byte, so a longer step would wrap; callers must add
    // points in between.
    if (dx < -128 || dx > 127 || dy < -128 || dy > 127) throw std::invalid_argument("delta");
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(dx)));
    b.push_back(static_cast<uint8_t>(static_cast<int8_t>(dy)));
    box[0] = std::min(box[0], points[i].x);
    box[1] = std::min(box[1], points[i].y);
    box[2] = std::max(box[2], points[i].x);
    box[3] = std::max(box[3], points[i].y);
  }
  if (nameRef >= 0) {
    // The reference is split into its low 16 bits and the next 8: 0x12345 is written as 0x2345 and
    // 0x0001. Higher bits are dropped.
    ce::append_le16(b, static_cast<uint16_t>(nameRef & 0xFFFF));
    ce::append_le16(b, static_cast<uint16_t>((nameRef >> 16) & 0xFF));
  }
  if (!ownText.empty() && nameRef < 0) b.insert(b.end(), ownText.begin(), ownText.end());
  return WithHeader(b, box[0], box[1], box[2], box[3]);
}

Bytes NetworkRecord17(const NetworkRecordDesc& d) {
  int32_t box[4];
  uint32_t diagonal = 0;
  Diagonal(d.start, d.end, box, &diagonal);
  Bytes b;
  // The diagonal code takes the top two bits, leaving 30 for the cost; larger costs lose their
  // high bits.
  ce::append_le32(b, (d.cost & 0x3FFFFFFFu) | diagonal << 30);
  // Node numbers take 13 bits each, so a number above 8191 is cut without an error. Travel sits at
  // bit 26 and the class at bit 28.
  ce::append_le32(b, (d.from & 0x1FFFu) | (d.to & 0x1FFFu) << 13 | (d.travel & 3u) << 26 |
                         (d.roadClass & 7u) << 28);
  ce::append_le32(b, static_cast<uint32_t>(d.lineId));
  ce::append_le16(b, d.linePart);
  // Long extents, the word first: link end numbers and the end marker.
  ce::append_le16(b, static_cast<uint16_t>((d.linkEnd[0] & 0x1F) | (d.linkEnd[1] & 0x1F) << 5 |
                                           (d.endMarker & 3) << 10));
  for (int32_t v : d.links) ce::append_le32(b, static_cast<uint32_t>(v));
  if (d.attributes.size() > 3) throw std::invalid_argument("attributes");
  b.insert(b.end(), d.attributes.begin(), d.attributes.end());
  return WithHeader(b, box[0], box[1], box[2], box[3]);
}

Bytes NetworkRecord18(const std::vector<PackedPieceDesc>& pieces, uint32_t cost, NetPoint a,
                      NetPoint e) {
  if (pieces.empty()) throw std::invalid_argument("pieces");
  int32_t box[4];
  uint32_t diagonal = 0;
  Diagonal(a, e, box, &diagonal);
  Bytes b;
  // Cost and diagonal belong to the whole record, while line, direction, class and end nodes are
  // given per piece in 12 bytes.
  ce::append_le32(b, (cost & 0x3FFFFFFFu) | diagonal << 30);
  for (const PackedPieceDesc& p : pieces) {
    ce::append_le32(b, static_cast<uint32_t>(p.lineId));
    ce::append_le16(b, p.linePart);
    ce::append_le16(b, static_cast<uint16_t>((p.oneWay & 3) | (p.roadClass & 7) << 10));
    ce::append_le16(b, p.from);
    ce::append_le16(b, p.to);
  }
  // One 8-byte zero entry per joint between pieces, none for a single piece. Three pieces make a
  // body of 4 + 36 + 16 + 5 = 61 bytes.
  for (size_t i = 1; i < pieces.size(); ++i) {
    ce::append_le32(b, 0);
    ce::append_le32(b, 0);
  }
  b.insert(b.end(), {0, 0, 0, 0, 0});  // short extents
  return WithHeader(b, box[0], box[1], box[2], box[3]);
}

// Starts from empty lists, so it can be called again after changing the sizes, but pointers from
// `East` and `North` are then invalid. Neighbouring nodes become neighbouring line points, so a
// spacing above 127 throws.
void NetworkGrid::Build() {
  edges.clear();
  lines.clear();
  names.clear();
  for (int32_t j = 0; j < rows; ++j) {
    std::vector<NetPoint> pts;
    for (int32_t i = 0; i < columns; ++i) pts.push_back(Node(i, j));
    if (ownNames)
      lines.emplace_back(j, NetworkLineRecord(pts, -1, 0, "Row " + std::to_string(j)));
    else
      lines.emplace_back(j, NetworkLineRecord(pts, j + 1));
    names.emplace_back(j + 1, "Row " + std::to_string(j));
  }
  for (int32_t i = 0; i < columns; ++i) {
    std::vector<NetPoint> pts;
    for (int32_t j = 0; j < rows; ++j) pts.push_back(Node(i, j));
    // The 1000 offset keeps column ids apart from row ids as long as there are at most 1000 rows.
    lines.emplace_back(1000 + i, NetworkLineRecord(pts));
  }
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t i = 0; i + 1 < columns; ++i) {
      NetworkRecordDesc d;
      d.start = Node(i, j);
      d.end = Node(i + 1, j);
      d.from = static_cast<uint16_t>(i);
      d.to = static_cast<uint16_t>(i + 1);
      d.lineId = j;
      // The same edge leaves `from` eastward and, seen from `to`, westward.
      d.linkEnd[0] = 0;
      d.linkEnd[1] = 2;
      d.cost = static_cast<uint32_t>(spacing);
      edges.push_back(d);
    }
  }
  for (int32_t i = 0; i < columns; ++i) {
    for (int32_t j = 0; j + 1 < rows; ++j) {
      NetworkRecordDesc d;
      d.start = Node(i, j);
      d.end = Node(i, j + 1);
      // Node numbers are positions along the edge's own line, so here they count rows rather than
      // columns.
      d.from = static_cast<uint16_t>(j);
      d.to = static_cast<uint16_t>(j + 1);
      d.lineId = 1000 + i;
      d.linkEnd[0] = 1;
      d.linkEnd[1] = 3;
      d.cost = static_cast<uint32_t>(spacing);
      edges.push_back(d);
    }
  }
}

// Finds the edge by its line and first node. The last column has no edge to the east, so it gives
// null, as does anything before `Build`.
NetworkRecordDesc* NetworkGrid::East(int32_t i, int32_t j) {
  for (NetworkRecordDesc& d : edges)
    if (d.lineId == j && d.from == i) return &d;
  return nullptr;
}

NetworkRecordDesc* NetworkGrid::North(int32_t i, int32_t j) {
  for (NetworkRecordDesc& d : edges)
    if (d.lineId == 1000 + i && d.from == j) return &d;
  return nullptr;
}

Bytes PlainBlock(const std::vector<Bytes>& records) {
  Bytes out;
  ce::append_le16(out, static_cast<uint16_t>(records.size()));
  ce::append_le16(out, 0);  // no deleted numbers
  for (const Bytes& r : records) {
    if (r.size() < 20) throw std::invalid_argument("record");
    ce::append_le16(out, static_cast<uint16_t>(r.size() - 2));
    out.push_back(0);  // every box value in its four-byte form
    // Skips the length and the word, 4 bytes, and copies from the box on.
    out.insert(out.end(), r.begin() + 4, r.end());
  }
  return out;
}

}  // namespace kxtest
