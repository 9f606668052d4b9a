/*
 * Keeps road records in memory and answers lookups by line, point, node and rectangle. Each Add
 * method for a record decodes the bytes with a shared decoder, copies out what it needs and enters
 * the result in the maps that the query methods read. Network and piece records are owned by
 * m_records and m_pieces, while the node and line-point maps hold plain pointers to them. Lines
 * also keep their raw bytes, which DecodeLine decodes again on request. Name layers form a
 * separate list, addressed by map and by position within that map.
 */
#include "kx/network/roaddata.h"

#include <algorithm>
#include <cstring>

#include "ce/bytes.h"

#include "kx/decoders/linedecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layertable.h"

namespace {

// The edges belong to the rectangle, here and in BoxesMeet, so touching counts as meeting.
bool InRect(kxIntPoint_t p, const kxIntRect_t& r) {
  return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

bool BoxesMeet(const kxIntRect_t& a, const kxIntRect_t& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Travel code of a type-17 record to the one-way code in stored order.
uint8_t OneWayOfTravel(int32_t travel) {
  switch (travel) {
    case 0: return 2;
    case 1: return 0;
    case 2: return 1;
    default: return 3;
  }
}

}  // namespace

// The slots follow the order 13, 17, 18 that DecodeRecord relies on. Registration comes before
// Create. Without a layer table no decoder is made, and the Add methods for records then return
// false.
kxCRoadRecordStore::kxCRoadRecordStore(const kxUnitTransform_t& transform) {
  kxRegisterAllRecordDecoders();
  m_table = kxCLayerTable::Create(1, nullptr);
  if (!m_table) return;
  m_table->transform = transform;
  const int32_t types[3] = {13, 17, 18};
  for (int i = 0; i < 3; ++i) {
    m_decoders[i] = kxCRecordDecoder::Create(types[i]);
    if (m_decoders[i]) kxCRecordDecoder::SetMap(m_decoders[i], m_table);
  }
}

kxCRoadRecordStore::~kxCRoadRecordStore() {
  // The decoders were given the table through SetMap, so they go before it.
  for (kxCRecordDecoder* d : m_decoders) kxCRecordDecoder::Destroy(d);
  if (m_table) kxCLayerTable::Destroy(m_table);
}

// The decoder handed back is the store's own and is used again by the next decode of the same
// type, so callers copy what they need before decoding another record.
bool kxCRoadRecordStore::DecodeRecord(int32_t type, const std::vector<uint8_t>& record,
                                      kxCRecordDecoder** out) {
  const int i = type == 13 ? 0 : type == 17 ? 1 : 2;
  kxCRecordDecoder* d = m_decoders[i];
  // The upper limit matches the 16-bit length field that is read from the record's first two
  // bytes.
  if (!d || record.size() < 20 || record.size() > 0xFFFF) return false;
  // The decoders read up to the length the record states: it must lie
  // within the bytes held.
  if (ce::get_le16(record.data()) > record.size()) return false;
  if (!kxCRecordDecoder::Decode(d, record.data(), 0, 0, 0) || d->error) return false;
  *out = d;
  return true;
}

bool kxCRoadRecordStore::AddLine(const kxLineKey& key, const std::vector<uint8_t>& record) {
  kxCRecordDecoder* d = nullptr;
  if (!DecodeRecord(13, record, &d)) return false;
  auto* line = static_cast<kxCLineDecoder*>(d);
  Line l;
  l.record = record;
  l.points.assign(line->points, line->points + line->pointCount);
  // An inverted box lets the first point set all four sides. A line without points keeps it and so
  // meets no ordinary rectangle.
  l.box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const kxIntPoint_t& p : l.points) {
    l.box.xmin = std::min(l.box.xmin, p.x);
    l.box.ymin = std::min(l.box.ymin, p.y);
    l.box.xmax = std::max(l.box.xmax, p.x);
    l.box.ymax = std::max(l.box.ymax, p.y);
  }
  for (const kxIntPoint_t& p : l.points) {
    std::vector<kxLineKey>& at = m_linesByPoint[PointKey(key.map, key.level, p)];
    // A line that passes a point twice, such as a closed ring, is listed there once.
    if (std::find(at.begin(), at.end(), key) == at.end()) at.push_back(key);
  }
  m_lines[key] = std::move(l);
  return true;
}

bool kxCRoadRecordStore::AddNetworkRecord(uint16_t map, uint16_t level,
                                          const std::vector<uint8_t>& record) {
  kxCRecordDecoder* base = nullptr;
  if (!DecodeRecord(17, record, &base)) return false;
  auto* d = static_cast<kxCSegmentRecordDecoder*>(base);
  auto r = std::make_unique<kxNetRecord>();
  r->map = map;
  r->level = level;
  r->lineId = d->number;
  r->linePart = static_cast<int16_t>(d->subNumber);
  r->from = d->nodeP;
  r->to = d->nodeQ;
  r->start = d->end1;
  r->end = d->end2;
  r->oneWay = OneWayOfTravel(d->travel);
  r->roadClass = static_cast<uint8_t>(d->setCode);
  r->endMarker = d->extentCode;
  r->linkEnd[0] = d->extentFirst;
  r->linkEnd[1] = d->extentSecond;
  r->cost = d->costValue;
  for (int i = 0; i < 4; ++i) r->links[i] = d->extents[i];
  // Present attributes are packed to the front: if only 0 and 2 are present, they land in places 0
  // and 1 and the count is 2.
  for (int i = 0; i < 3; ++i)
    if (d->attributePresent[i]) r->attributes[r->attributeCount++] = d->attributes[i];
  kxLineKey key;
  key.map = static_cast<uint8_t>(map);
  key.level = static_cast<uint8_t>(level);
  key.id = r->lineId;
  key.part = r->linePart;
  m_byNode[PointKey(map, level, r->start)].push_back(r.get());
  m_byNode[PointKey(map, level, r->end)].push_back(r.get());
  // A later record with the same line and start index takes the place of the earlier one in this
  // map.
  m_byLinePoint[LinePoint{key, r->from}] = r.get();
  // The move comes last because it empties r, which the maps above still read. The record itself
  // stays at its heap address, so their pointers remain good.
  m_records.push_back(std::move(r));
  return true;
}

bool kxCRoadRecordStore::AddPieceRecord(uint16_t map, uint16_t level,
                                        const std::vector<uint8_t>& record) {
  kxCRecordDecoder* base = nullptr;
  if (!DecodeRecord(18, record, &base)) return false;
  auto* d = static_cast<kxCSegmentListDecoder*>(base);
  auto r = std::make_unique<kxPieceRecord>();
  r->map = map;
  r->level = level;
  r->cost = d->costValue;
  r->start = d->end1;
  r->end = d->end2;
  for (int i = 0; i < 4; ++i) r->links[i] = d->extents[i];
  r->linkEnd[0] = d->extentFirst;
  r->linkEnd[1] = d->extentSecond;
  for (uint16_t i = 0; i < d->vertexCount; ++i) {
    const kxSegmentVertex& v = d->vertices[i];
    kxPackedPiece p;
    p.lineId = v.value;
    p.linePart = static_cast<int16_t>(v.words[0]);
    // One word carries both codes: 0x1402 gives one-way code 2 from bits 0 and 1, and road class 5
    // from bits 10 to 12.
    p.oneWay = v.words[1] & 3;
    p.roadClass = (v.words[1] >> 10) & 7;
    p.from = v.words[2];
    p.to = v.words[3];
    r->pieces.push_back(p);
  }
  m_piecesByNode[PointKey(map, level, r->start)].push_back(r.get());
  // A record that starts and ends at the same node is entered once there, so PieceRecordsAtNode
  // doesn't return it twice.
  if (r->end.x != r->start.x || r->end.y != r->start.y)
    m_piecesByNode[PointKey(map, level, r->end)].push_back(r.get());
  m_pieces.push_back(std::move(r));
  return true;
}

void kxCRoadRecordStore::AddName(int32_t nameRef, const char* text) { m_names[nameRef] = text; }

bool kxCRoadRecordStore::DecodeLine(const kxLineKey& key, kxRoadLine* out) {
  auto it = m_lines.find(key);
  kxCRecordDecoder* d = nullptr;
  if (it == m_lines.end() || !DecodeRecord(13, it->second.record, &d)) return false;
  auto* line = static_cast<kxCLineDecoder*>(d);
  ++m_nDecodes;
  // The array comes from new[] and whatever out->points held before is not freed here. On failure
  // out is left untouched.
  out->points = new kxIntPoint_t[line->pointCount];
  std::copy(line->points, line->points + line->pointCount, out->points);
  out->count = line->pointCount;
  out->nameRef = line->labelRef;
  std::memset(out->attributes, 0, sizeof out->attributes);
  out->attributes[0] = line->classByte;
  return true;
}

void kxCRoadRecordStore::RecordsAtNode(uint16_t map, uint16_t level, kxIntPoint_t node,
                                       std::vector<const kxNetRecord*>* out) {
  out->clear();
  auto it = m_byNode.find(PointKey(map, level, node));
  if (it == m_byNode.end()) return;
  for (const kxNetRecord* r : it->second) {
    // Map, level and coordinates are compared again, so records of another node that shared the
    // same key would not be returned.
    if (r->map != map || r->level != level) continue;
    if ((r->start.x == node.x && r->start.y == node.y) ||
        (r->end.x == node.x && r->end.y == node.y))
      out->push_back(r);
  }
}

// Matches only the index at which a record starts; an index in the middle of a record finds
// nothing.
const kxNetRecord* kxCRoadRecordStore::RecordFromPoint(const kxLineKey& key, uint16_t index) {
  auto it = m_byLinePoint.find(LinePoint{key, index});
  return it == m_byLinePoint.end() ? nullptr : it->second;
}

// Scans all piece records, then sorts the matches by start index, as they may come from several
// records in any order. pieceCost receives the cost of the last matching record in the order
// added, and is not written if none match.
bool kxCRoadRecordStore::PiecesOfLine(const kxLineKey& key, std::vector<kxPackedPiece>* out,
                                      uint32_t* pieceCost) {
  out->clear();
  for (const auto& r : m_pieces) {
    if (r->map != key.map || r->level != key.level) continue;
    for (const kxPackedPiece& p : r->pieces) {
      if (p.lineId != key.id || p.linePart != key.part) continue;
      out->push_back(p);
      if (pieceCost) *pieceCost = r->PieceCost();
    }
  }
  std::sort(out->begin(), out->end(),
            [](const kxPackedPiece& a, const kxPackedPiece& b) { return a.from < b.from; });
  return !out->empty();
}

void kxCRoadRecordStore::PieceRecordsAtNode(uint16_t map, uint16_t level, kxIntPoint_t node,
                                            std::vector<const kxPieceRecord*>* out) {
  out->clear();
  auto it = m_piecesByNode.find(PointKey(map, level, node));
  if (it != m_piecesByNode.end()) *out = it->second;
}

// Finds the first piece that covers lo to hi completely. With pieces 0 to 4 and 4 to 9, the range
// 5 to 8 finds the second, while 3 to 5 spans both and gives null.
const kxPieceRecord* kxCRoadRecordStore::PieceRecordOf(const kxLineKey& key, uint16_t lo,
                                                       uint16_t hi, size_t* piece) {
  for (const auto& r : m_pieces) {
    if (r->map != key.map || r->level != key.level) continue;
    for (size_t i = 0; i < r->pieces.size(); ++i) {
      const kxPackedPiece& p = r->pieces[i];
      if (p.lineId != key.id || p.linePart != key.part || p.from > lo || p.to < hi) continue;
      if (piece) *piece = i;
      return r.get();
    }
  }
  return nullptr;
}

// The box test cheaply drops distant lines, but a line counts only if one of its points lies
// inside; one that merely crosses the rectangle between two points is not reported. Results are
// appended to out without clearing it.
void kxCRoadRecordStore::LinesInRect(uint16_t map, uint16_t level, const kxIntRect_t& rect,
                                     std::vector<kxLineKey>* out) {
  for (const auto& [key, line] : m_lines) {
    if (key.map != map || key.level != level || !BoxesMeet(line.box, rect)) continue;
    for (const kxIntPoint_t& p : line.points) {
      if (InRect(p, rect)) {
        out->push_back(key);
        break;
      }
    }
  }
}

// Tests boxes only, so it can report a line whose box overlaps the rectangle though its course
// passes outside. It appends to out as well.
void kxCRoadRecordStore::LinesMeetingRect(uint16_t map, uint16_t level, const kxIntRect_t& rect,
                                          std::vector<kxLineKey>* out) {
  for (const auto& [key, line] : m_lines)
    if (key.map == map && key.level == level && BoxesMeet(line.box, rect)) out->push_back(key);
}

void kxCRoadRecordStore::LinesAtPoint(uint16_t map, uint16_t level, kxIntPoint_t point,
                                      std::vector<kxLineKey>* out) {
  out->clear();
  auto it = m_linesByPoint.find(PointKey(map, level, point));
  if (it != m_linesByPoint.end()) *out = it->second;
}

bool kxCRoadRecordStore::NameText(const kxLineKey&, int32_t nameRef, char* buffer, int32_t size) {
  auto it = m_names.find(nameRef);
  if (it == m_names.end() || size <= 0) return false;
  // One byte is kept for the terminator: "Main" with size 4 becomes "Mai".
  const size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = 0;
  return true;
}

uint16_t kxCRoadRecordStore::AddNameLayer(uint16_t map, int32_t recordType) {
  m_nameLayers.push_back({map, recordType, {}});
  uint16_t position = 0;
  // The bound leaves out the layer just added, so the result counts the map's earlier layers.
  // After layers for maps 1 and 2, another for map 1 gets position 1.
  for (size_t i = 0; i + 1 < m_nameLayers.size(); ++i)
    if (m_nameLayers[i].map == map) ++position;
  return position;
}

void kxCRoadRecordStore::AddNameLine(uint16_t map, uint16_t position, int32_t lineId, int16_t part,
                                     uint16_t from, uint16_t to, const char* name,
                                     int32_t placeKey) {
  uint16_t k = 0;
  for (NameLayer& layer : m_nameLayers) {
    if (layer.map != map) continue;
    // k advances only for layers of this map, matching the positions AddNameLayer returns. A
    // position that doesn't exist adds nothing.
    if (k++ != position) continue;
    NameLine line{lineId, part, from, to, {}};
    // A null name is kept as an unreadable hit with empty text, so queries still report the line.
    line.hit.readable = name != nullptr;
    line.hit.name = name ? name : "";
    line.hit.placeKey = placeKey;
    layer.lines.push_back(line);
    return;
  }
}

uint16_t kxCRoadRecordStore::NameLayerCount(uint16_t map) {
  uint16_t n = 0;
  for (const NameLayer& layer : m_nameLayers) n += layer.map == map;
  return n;
}

// False means that the map has no layer at this position or that its record type isn't 13; true
// with an empty list means that the layer was searched without a match.
bool kxCRoadRecordStore::NameLayerLines(uint16_t position, const kxNameRequest& request,
                                        std::vector<kxNameHit>* out) {
  out->clear();
  uint16_t k = 0;
  for (const NameLayer& layer : m_nameLayers) {
    if (layer.map != request.map || k++ != position) continue;
    if (layer.recordType != 13) return false;
    for (const NameLine& l : layer.lines) {
      if (l.lineId != request.lineId || l.part != request.linePart) continue;
      // For a request from 4 to 8, a stored 2 to 6 meets but doesn't cover it, and 2 to 4 does
      // neither, because sharing just an end point isn't meeting.
      const bool covers = l.from <= request.from && l.to >= request.to;
      const bool meets = l.from < request.to && l.to > request.from;
      if (request.fullMatch ? covers : meets) out->push_back(l.hit);
    }
    return true;
  }
  return false;
}
