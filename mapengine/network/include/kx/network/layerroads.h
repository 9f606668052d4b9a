// The road data of a loaded map set, read through the layer cursors of its
// layer table: the road records of every map are read once, on first use,
// into a record store (kx/network/roaddata.h) and answered from there.
//
// Which layers of a map carry what (layer order within the map):
//  - each type-17 layer is the network record layer of the next level (0,
//    1, ...), each type-18 layer the packed record layer of the next level;
//  - the line layer of a level is the nearest type-13 layer before that
//    level's record layer (the map's first type-13 layer when none is
//    before it); a map without type-17 or type-18 layers reads its first
//    type-13 layer as its level-0 lines.
// A line's identifier is its object reference: block number in the high
// and record number in the low 16 bits (part 0); the network records name
// their lines so. A line whose label carries its own text (label codes 251
// and above) is named by that text.
// One thread's (the handle's); no locks of its own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kx/network/roaddata.h"

struct kxCLayerTable;
struct kxCLayerCursor;

// The road layers of one map, as layer numbers of the table.
struct kxMapRoadLayers_t {
  uint16_t map = 0;
  std::vector<uint16_t> networkLayers;  // type 17, by level
  std::vector<uint16_t> pieceLayers;    // type 18, by level
  std::vector<uint16_t> lineLayers;     // type 13, by level
};

// The road layers of every map of the table by the rule above; maps without
// any road or line layer are left out.
std::vector<kxMapRoadLayers_t> kxFindRoadLayers(kxCLayerTable* table);

// The line identifier of an object reference.
inline int32_t kxLineIdOfObject(uint32_t block, uint32_t record) {
  return static_cast<int32_t>((block & 0x7FFF) << 16 | (record & 0xFFFF));
}

class kxCLayerRoadData : public kxCRoadRecordStore {
 public:
  // Borrows the table (the handle's context keeps it).
  explicit kxCLayerRoadData(kxCLayerTable* table);

  // Reads the road records of the maps when not done yet; false when the
  // table has no road layers or a layer cannot be selected.
  bool EnsureRead();
  const std::vector<kxMapRoadLayers_t>& Layers() const { return m_layers; }
  // The largest level count among the maps (at least 1).
  uint16_t LevelCount() const;
  // Records the last read took in, and the ones that did not decode.
  uint32_t RecordsRead() const { return m_nRead; }
  uint32_t RecordsRefused() const { return m_nRefused; }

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

  // The name reference a line named by its own label text reports.
  static constexpr int32_t kOwnText = 0x7FFFFFFF;

 private:
  bool ReadLayer(kxCLayerCursor* cursor, int32_t type, uint16_t map, uint16_t level);

  kxCLayerTable* m_pTable;
  bool m_bRead = false;
  bool m_bReadOk = false;
  std::vector<kxMapRoadLayers_t> m_layers;
  std::map<kxLineKey, std::string> m_ownTexts;
  uint32_t m_nRead = 0, m_nRefused = 0;
};
