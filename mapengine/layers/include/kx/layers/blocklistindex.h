// A least spatial index for layer cursors, until the layer block query
// lands: a list of a layer's data blocks (place, stored length and box in
// layer units) whose blocks are read on first use and shared by reference
// count between every cursor whose index draws on the same source. Blocks
// are visited in list order, records in number order.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/layers/datablock.h"
#include "kx/layers/layercursor.h"

struct kxBlockListEntry {
  uint32_t offset;
  uint32_t storedLength;  // bit 31: packed
  kxIntRect_t box;
};

// The blocks of one layer, shared by the indexes of its cursors.
struct kxCBlockListSource {
  kxIBlockFile* file = nullptr;
  const kxCUnpackTable* unpacker = nullptr;
  std::vector<kxBlockListEntry> entries;
  std::vector<kxCDataBlock*> blocks;  // one reference each, loaded on demand
  ~kxCBlockListSource();
  // The block (1-based number), read on first use; null when it fails.
  kxCDataBlock* Block(kxCLayerTable* map, uint32_t number);
};

class kxCBlockListIndex : public kxSpatialIndex {
 public:
  kxCBlockListIndex(kxCLayerTable* map, kxCBlockListSource* source);
  ~kxCBlockListIndex() override;
  bool Busy() const override { return m_active; }
  void SetParam(int32_t value) override { m_param = value; }
  const uint8_t* GetRecord(uint32_t block, uint32_t record) override;
  bool SelectArea(const kxSelectionRecord& selection) override;
  bool SelectNear(int32_t x, int32_t y, int32_t extent, int32_t value) override;
  bool SelectBlock(uint32_t block) override;
  bool SelectRect(const kxIntRect_t& rect) override;
  void ResetQuery() override;
  bool NextCandidate(kxIndexCandidate* out) override;
  int32_t NextBatch(kxIndexCandidate* out, int32_t max) override;
  int32_t NextRun(kxIndexRun* run) override;
  bool Current(kxIndexCandidate* out) const override;
  int32_t Count() const override { return m_count; }
  void SetA(int32_t value) override { m_a = value; }
  void SetB(int32_t value) override { m_b = value; }

  // Index operations for kxCLayerTable::indexOps: the context is the
  // kxCBlockListSource of every layer in layer order (an array).
  static kxSpatialIndex* Create(kxCLayerCursor* cursor, void* context);
  static int32_t IndexValue(kxCLayerCursor* cursor, void* context);

 private:
  bool Start(const kxIntRect_t& rect, const kxIntRect_t* exclusion, uint32_t onlyBlock);
  bool Attach(uint32_t number);
  // The next block that meets the query, attached; false when none is left.
  bool AttachNextBlock();

  kxCLayerTable* m_map;
  kxCBlockListSource* m_source;
  kxCBlockCursor* m_cursor = nullptr;
  kxIntRect_t m_rect{0, 0, -1, -1};
  kxIntRect_t m_exclusion{1, 1, 0, 0};
  bool m_hasExclusion = false;
  uint32_t m_onlyBlock = 0;  // 0: every block meeting the rectangle
  uint32_t m_block = 0;      // current block number (1-based), 0 before the first
  bool m_active = false;
  bool m_hasCurrent = false;
  kxIndexCandidate m_current{};
  int32_t m_count = 0;
  int32_t m_param = 0, m_a = 0, m_b = 0;
};
