// Test writers of road network records, written from the record layouts:
// line records (type 13) with absolute first points and 8-bit deltas, road
// network records (type 17, long extents) and packed road records (type
// 18, short extents); plus a grid road network made of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

typedef std::vector<uint8_t> Bytes;

struct NetPoint {
  int32_t x, y;
};

// Points after the first lie within 127 units of the one before. A name
// reference below 0 writes no label reference; then a non-empty `ownText`
// (at most 80 characters) is written as the label's own text (label code
// 251).
Bytes NetworkLineRecord(const std::vector<NetPoint>& points, int32_t nameRef = -1,
                        uint8_t classByte = 0, const std::string& ownText = "");

// A plain data block of records as the writers above give them (length,
// word, box, body): record count, no deleted numbers, each record's stored
// length, box form byte 0 (four-byte values), box and body.
Bytes PlainBlock(const std::vector<Bytes>& records);

struct NetworkRecordDesc {
  NetPoint start{}, end{};  // positions of `from` and `to`
  uint16_t from = 0, to = 1;
  uint32_t travel = 0;  // 0 both ways, 1 from `from` only, 2 from `to` only, 3 none
  uint32_t roadClass = 0;
  int32_t lineId = 0;
  uint16_t linePart = 0;
  uint32_t cost = 100;
  int32_t links[4] = {};
  uint8_t linkEnd[2] = {};  // 5 bits each
  uint8_t endMarker = 0;
  std::vector<uint8_t> attributes;  // at most 3
};
Bytes NetworkRecord17(const NetworkRecordDesc& d);

struct PackedPieceDesc {
  int32_t lineId = 0;
  uint16_t linePart = 0;
  uint16_t oneWay = 2;  // 0 along the stored order, 1 against, 2 both, 3 closed
  uint16_t roadClass = 0;
  uint16_t from = 0, to = 1;
};
Bytes NetworkRecord18(const std::vector<PackedPieceDesc>& pieces, uint32_t cost, NetPoint a,
                      NetPoint b);

// A grid of `columns` x `rows` nodes `spacing` units apart from (x0, y0):
// row j is line j (points west to east), column i line 1000 + i (south to
// north); one type-17 record per edge between neighbouring nodes, link end
// numbers 0 east, 1 north, 2 west, 3 south; row j is named "Row <j>"
// (name reference j + 1; with `ownNames` the label's own text instead).
struct NetworkGrid {
  int32_t columns = 3, rows = 3, spacing = 100;
  bool ownNames = false;
  int32_t x0 = 1000, y0 = 1000;
  std::vector<NetworkRecordDesc> edges;
  std::vector<std::pair<int32_t, Bytes>> lines;  // line id, record
  std::vector<std::pair<int32_t, std::string>> names;

  void Build();
  NetPoint Node(int32_t i, int32_t j) const { return {x0 + i * spacing, y0 + j * spacing}; }
  // The edge record running east from node (i, j), or north from it.
  NetworkRecordDesc* East(int32_t i, int32_t j);
  NetworkRecordDesc* North(int32_t i, int32_t j);
};

}  // namespace kxtest
