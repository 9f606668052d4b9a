// The road data of the loaded maps as the road network services read it:
// lines (record type 13) by key, road network records (type 17, one layer
// per level of a levelled map) by their end positions and by the line
// point they start at, and the pieces of packed road records (type 18).
// kxCRoadRecordStore holds such records in memory and decodes each with the
// map engine's record decoders when it is added.
//
// Type-17 fields as read here: the header value is the cost; P and Q the
// piece's point indexes on line T (part U), stored order P < Q; the box
// diagonal gives the positions of P and Q; R the travel code (0 both ways,
// 1 from P only, 2 from Q only, 3 none); S the road class; the extents'
// four values the link words, their first and second numbers the link end
// numbers at P and at Q, their code the end marker.
// Type-18 vertices are the record's pieces in order: value the line id,
// words part, bits 0-1 one-way code (0 along the stored order only, 1
// against it only, 2 both, 3 closed) with bits 10-12 the road class, first
// point index, last point index; the header value is the record's cost.
// One thread's; no locks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kx/geometry/geometry.h"

struct kxCLayerTable;
struct kxCRecordDecoder;

// A line record of a map's level. Equal when all four fields are.
struct kxLineKey {
  uint8_t map = 255;
  uint8_t level = 255;
  int32_t id = 0;
  int16_t part = 0;
  bool operator==(const kxLineKey& o) const {
    return map == o.map && level == o.level && id == o.id && part == o.part;
  }
  bool operator<(const kxLineKey& o) const {
    if (map != o.map) return map < o.map;
    if (level != o.level) return level < o.level;
    if (id != o.id) return id < o.id;
    return part < o.part;
  }
};

constexpr uint32_t kxLineAttributeBytes = 104;

// A decoded line; the points belong to whoever holds the record (new[]).
struct kxRoadLine {
  kxIntPoint_t* points = nullptr;
  uint16_t count = 0;
  int32_t nameRef = -1;
  uint8_t attributes[kxLineAttributeBytes] = {};  // byte 0: the class byte
};

// A decoded type-17 record.
struct kxNetRecord {
  uint16_t map = 0;
  uint16_t level = 0;
  int32_t lineId = 0;
  int16_t linePart = 0;
  uint16_t from = 0, to = 0;  // point indexes, from < to
  kxIntPoint_t start{}, end{};
  uint8_t oneWay = 2;  // 0 along the stored order only, 1 against only, 2 both, 3 closed
  uint8_t roadClass = 0;
  uint8_t endMarker = 0;
  uint8_t linkEnd[2] = {};  // at `from`, at `to`
  uint32_t cost = 0;
  int32_t links[4] = {};
  uint8_t attributes[3] = {};
  uint8_t attributeCount = 0;
};

// A piece of a type-18 record.
struct kxPackedPiece {
  int32_t lineId = 0;
  int16_t linePart = 0;
  uint16_t from = 0, to = 0;
  uint8_t oneWay = 2;
  uint8_t roadClass = 0;
};

// A decoded type-18 record: its pieces in record order, from its start
// position to its end position (a piece may run against its line's stored
// order); the link words and link end numbers as a type-17 record's.
struct kxPieceRecord {
  uint16_t map = 0;
  uint16_t level = 0;
  uint32_t cost = 0;
  kxIntPoint_t start{}, end{};
  int32_t links[4] = {};
  uint8_t linkEnd[2] = {};  // at the start, at the end
  std::vector<kxPackedPiece> pieces;
  // The record's cost shared out over its pieces (a record without pieces
  // counts as one).
  uint32_t PieceCost() const {
    return cost / static_cast<uint32_t>(pieces.empty() ? 1 : pieces.size());
  }
};

// What a name layer's line objects are matched against: the road line and
// the node range of a segment, its end positions (halved) and whether the
// whole range must be covered.
struct kxNameRequest {
  uint16_t map = 0;
  int32_t lineId = 0;
  int16_t linePart = 0;
  uint16_t from = 0, to = 0;  // from <= to
  kxIntPoint_t start{}, end{};
  int32_t fullMatch = 1;
};

// A line object of a name layer that matched: its name text and place key.
struct kxNameHit {
  std::string name;
  int32_t placeKey = -1;
  bool readable = true;  // false: its text cannot be read
};

class kxIRoadData {
 public:
  virtual ~kxIRoadData() = default;
  // The line with its points (new[], handed to the caller); false when it
  // is not there or does not decode.
  virtual bool DecodeLine(const kxLineKey& key, kxRoadLine* out) = 0;
  // Type-17 records of the map's level with an end at the point.
  virtual void RecordsAtNode(uint16_t map, uint16_t level, kxIntPoint_t node,
                             std::vector<const kxNetRecord*>* out) = 0;
  // The type-17 record of the key's level on the line whose piece starts at
  // the point index; null when none.
  virtual const kxNetRecord* RecordFromPoint(const kxLineKey& key, uint16_t index) = 0;
  // The type-18 pieces that lie on the line, in point order; cost per piece.
  virtual bool PiecesOfLine(const kxLineKey& key, std::vector<kxPackedPiece>* out,
                            uint32_t* pieceCost) = 0;
  // Type-18 records of the map's level that start or end at the point.
  virtual void PieceRecordsAtNode(uint16_t map, uint16_t level, kxIntPoint_t node,
                                  std::vector<const kxPieceRecord*>* out) {
    (void)map, (void)level, (void)node;
    out->clear();
  }
  // The type-18 record with a piece of the key's line that covers point
  // indexes lo..hi (lo < hi), and that piece's index in it; null when none.
  virtual const kxPieceRecord* PieceRecordOf(const kxLineKey& key, uint16_t lo, uint16_t hi,
                                             size_t* piece) {
    return (void)key, (void)lo, (void)hi, (void)piece, nullptr;
  }
  // Lines of the map's level whose points meet the rectangle (map units).
  virtual void LinesInRect(uint16_t map, uint16_t level, const kxIntRect_t& rect,
                           std::vector<kxLineKey>* out) = 0;
  // Lines of the map's level whose box meets the rectangle (a line may
  // cross it between two of its points).
  virtual void LinesMeetingRect(uint16_t map, uint16_t level, const kxIntRect_t& rect,
                                std::vector<kxLineKey>* out) {
    LinesInRect(map, level, rect, out);
  }
  // Lines of the map's level with a shape point at the point.
  virtual void LinesAtPoint(uint16_t map, uint16_t level, kxIntPoint_t point,
                            std::vector<kxLineKey>* out) = 0;
  // The name of a line's name reference, at most `size` - 1 characters.
  virtual bool NameText(const kxLineKey& key, int32_t nameRef, char* buffer, int32_t size) = 0;
  // The map's name layers, in the map's order.
  virtual uint16_t NameLayerCount(uint16_t map) { return (void)map, 0; }
  // The matching line objects of name layer `position`; false when the
  // layer is not a line layer (it yields nothing).
  virtual bool NameLayerLines(uint16_t position, const kxNameRequest& request,
                              std::vector<kxNameHit>* out) {
    return (void)position, (void)request, (void)out, false;
  }
};

// Road records held in memory, decoded on the way in.
class kxCRoadRecordStore : public kxIRoadData {
 public:
  // The decoders bind to a layer table with the maps' transform.
  explicit kxCRoadRecordStore(const kxUnitTransform_t& transform);
  ~kxCRoadRecordStore() override;
  kxCRoadRecordStore(const kxCRoadRecordStore&) = delete;
  kxCRoadRecordStore& operator=(const kxCRoadRecordStore&) = delete;
  bool Ready() const { return m_table != nullptr; }

  // Each answers false when the record does not decode (nothing is added).
  bool AddLine(const kxLineKey& key, const std::vector<uint8_t>& record);
  bool AddNetworkRecord(uint16_t map, uint16_t level, const std::vector<uint8_t>& record);
  bool AddPieceRecord(uint16_t map, uint16_t level, const std::vector<uint8_t>& record);
  void AddName(int32_t nameRef, const char* text);
  // A name layer of the map (record type 13 for lines); its position.
  uint16_t AddNameLayer(uint16_t map, int32_t recordType);
  // A named line object of a name layer over points from..to of a road line.
  void AddNameLine(uint16_t map, uint16_t position, int32_t lineId, int16_t part, uint16_t from,
                   uint16_t to, const char* name, int32_t placeKey);
  size_t NetworkRecordCount() const { return m_records.size(); }
  const kxNetRecord& NetworkRecord(size_t i) const { return *m_records[i]; }

  bool DecodeLine(const kxLineKey& key, kxRoadLine* out) override;
  void RecordsAtNode(uint16_t map, uint16_t level, kxIntPoint_t node,
                     std::vector<const kxNetRecord*>* out) override;
  const kxNetRecord* RecordFromPoint(const kxLineKey& key, uint16_t index) override;
  bool PiecesOfLine(const kxLineKey& key, std::vector<kxPackedPiece>* out,
                    uint32_t* pieceCost) override;
  void PieceRecordsAtNode(uint16_t map, uint16_t level, kxIntPoint_t node,
                          std::vector<const kxPieceRecord*>* out) override;
  const kxPieceRecord* PieceRecordOf(const kxLineKey& key, uint16_t lo, uint16_t hi,
                                     size_t* piece) override;
  void LinesInRect(uint16_t map, uint16_t level, const kxIntRect_t& rect,
                   std::vector<kxLineKey>* out) override;
  void LinesMeetingRect(uint16_t map, uint16_t level, const kxIntRect_t& rect,
                        std::vector<kxLineKey>* out) override;
  void LinesAtPoint(uint16_t map, uint16_t level, kxIntPoint_t point,
                    std::vector<kxLineKey>* out) override;
  bool NameText(const kxLineKey& key, int32_t nameRef, char* buffer, int32_t size) override;
  uint16_t NameLayerCount(uint16_t map) override;
  bool NameLayerLines(uint16_t position, const kxNameRequest& request,
                      std::vector<kxNameHit>* out) override;

  uint32_t m_nDecodes = 0;  // lines decoded through DecodeLine

 private:
  struct Line {
    std::vector<uint8_t> record;
    kxIntRect_t box;
    std::vector<kxIntPoint_t> points;  // decoded once for the indexes
  };
  // A position of a map's level, compared whole (no folding).
  struct PointKey {
    uint16_t map, level;
    int32_t x, y;
    PointKey(uint16_t m, uint16_t l, kxIntPoint_t p) : map(m), level(l), x(p.x), y(p.y) {}
    bool operator==(const PointKey& o) const {
      return map == o.map && level == o.level && x == o.x && y == o.y;
    }
  };
  struct PointKeyHash {
    size_t operator()(const PointKey& k) const {
      const uint64_t v = static_cast<uint64_t>(static_cast<uint32_t>(k.x)) << 32 ^
                         static_cast<uint32_t>(k.y) ^ static_cast<uint64_t>(k.map) << 48 ^
                         static_cast<uint64_t>(k.level) << 40;
      return static_cast<size_t>(v * 0x9E3779B97F4A7C15ull);
    }
  };
  bool DecodeRecord(int32_t type, const std::vector<uint8_t>& record, kxCRecordDecoder** out);

  kxCLayerTable* m_table = nullptr;
  kxCRecordDecoder* m_decoders[3] = {};  // types 13, 17, 18
  std::map<kxLineKey, Line> m_lines;
  std::vector<std::unique_ptr<kxNetRecord>> m_records;
  struct LinePoint {
    kxLineKey key;
    uint16_t index;
    bool operator==(const LinePoint& o) const { return key == o.key && index == o.index; }
  };
  struct LinePointHash {
    size_t operator()(const LinePoint& p) const {
      return (static_cast<size_t>(static_cast<uint32_t>(p.key.id)) * 0x9E3779B97F4A7C15ull) ^
             (static_cast<size_t>(p.key.map) << 40 | static_cast<size_t>(p.key.level) << 32 |
              static_cast<size_t>(static_cast<uint16_t>(p.key.part)) << 16 | p.index);
    }
  };
  std::unordered_map<PointKey, std::vector<const kxNetRecord*>, PointKeyHash> m_byNode;
  std::unordered_map<LinePoint, const kxNetRecord*, LinePointHash> m_byLinePoint;
  std::unordered_map<PointKey, std::vector<kxLineKey>, PointKeyHash> m_linesByPoint;
  std::vector<std::unique_ptr<kxPieceRecord>> m_pieces;
  std::unordered_map<PointKey, std::vector<const kxPieceRecord*>, PointKeyHash> m_piecesByNode;
  std::map<int32_t, std::string> m_names;
  struct NameLine {
    int32_t lineId;
    int16_t part;
    uint16_t from, to;
    kxNameHit hit;
  };
  struct NameLayer {
    uint16_t map;
    int32_t recordType;
    std::vector<NameLine> lines;
  };
  std::vector<NameLayer> m_nameLayers;
};
