/*
 * Loads the road records of a layer table into the record store that kxCLayerRoadData derives
 * from, and answers road queries from that store. Loading is lazy: a query first runs EnsureRead,
 * which has kxFindRoadLayers sort the table's layers by map and level, then ReadLayer copy each
 * chosen layer's records in. The query then goes to the base class under the same name. Line texts
 * found during the load stay in m_ownTexts, which DecodeLine and NameText share through the
 * kOwnText reference.
 */
#include "kx/network/layerroads.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ce/bytes.h"
#include "kx/decoders/linedecoders.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layertable.h"

// A layer's level is its place among the map's layers of the same type, in table order, so types
// 17 and 18 are counted separately. With layers 4 to 8 of types 13, 17, 18, 13, 17, the network
// layers are 5 and 8, the piece layer is 6 and the line layers are 4 and 7: layer 6 adds no line
// layer because level 0 already has one.
std::vector<kxMapRoadLayers_t> kxFindRoadLayers(kxCLayerTable* table) {
  std::vector<kxMapRoadLayers_t> out;
  if (!table) return out;
  // Layers of each map in table order, with their record types.
  std::map<uint16_t, std::vector<std::pair<uint16_t, uint8_t>>> byMap;
  for (uint16_t i = 0; i < table->GetCount(); ++i) {
    kxCLayerCursor* c = table->GetLayer(i);
    if (!c || !c->info) continue;
    const int32_t map = table->MapOfIndex(i);
    if (map < 0 || map > 0xFFFF) continue;
    byMap[static_cast<uint16_t>(map)].push_back({i, c->info->recordType});
  }
  for (const auto& [map, layers] : byMap) {
    kxMapRoadLayers_t m;
    m.map = map;
    int32_t lastLine = -1, firstLine = -1;
    for (const auto& [index, type] : layers) {
      if (type == 13) {
        lastLine = index;
        if (firstLine < 0) firstLine = index;
        continue;
      }
      if (type != 17 && type != 18) continue;
      auto& levels = type == 17 ? m.networkLayers : m.pieceLayers;
      levels.push_back(index);
      // The line layer of a level is set by the first record layer of it.
      if (levels.size() > m.lineLayers.size() && lastLine >= 0)
        m.lineLayers.push_back(static_cast<uint16_t>(lastLine));
    }
    // Record layers before any line layer take the map's first one.
    const size_t levels = std::max(m.networkLayers.size(), m.pieceLayers.size());
    // The minimum of one lets a map with line layers but no record layers still get a level 0.
    while (m.lineLayers.size() < std::max<size_t>(levels, 1) && firstLine >= 0)
      m.lineLayers.push_back(static_cast<uint16_t>(firstLine));
    // A map without a line layer is dropped here, so each returned entry has at least one;
    // EnsureRead relies on that when it subtracts 1 from the size.
    if (!m.lineLayers.empty()) out.push_back(std::move(m));
  }
  return out;
}

kxCLayerRoadData::kxCLayerRoadData(kxCLayerTable* table)
    : kxCRoadRecordStore(table ? table->transform : kxUnitTransform_t{1, 1, 0, 0}),
      m_pTable(table) {}

// The largest level count of any map, and 1 while m_layers is empty, as it is before EnsureRead
// has filled it.
uint16_t kxCLayerRoadData::LevelCount() const {
  size_t n = 1;
  for (const kxMapRoadLayers_t& m : m_layers)
    n = std::max({n, m.networkLayers.size(), m.pieceLayers.size()});
  return static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF));
}

// False means that the layer could not be walked. A record the store refuses only raises
// m_nRefused, and the walk goes on.
bool kxCLayerRoadData::ReadLayer(kxCLayerCursor* cursor, int32_t type, uint16_t map,
                                 uint16_t level) {
  if (!cursor) return false;
  // Every object of the layer.
  if (!cursor->SelectRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX})) return false;
  kxObjectRef ref{};
  const uint8_t* record = nullptr;
  kxCRecordDecoder* decoder = nullptr;
  while (cursor->Next(&ref, &record, type == 13 ? &decoder : nullptr)) {
    if (!record) continue;
    // The record starts with its own length as a 16-bit little-endian value, and the copy includes
    // those two bytes.
    const uint16_t length = ce::get_le16(record);
    std::vector<uint8_t> bytes(record, record + length);
    bool ok = false;
    if (type == 13) {
      kxLineKey key;
      key.map = static_cast<uint8_t>(map);
      key.level = static_cast<uint8_t>(level);
      key.id = kxLineIdOfObject(ref.block, ref.record);
      key.part = 0;
      ok = AddLine(key, bytes);
      const auto* line = static_cast<const kxCLineDecoder*>(decoder);
      // The tail is only read (and cleared) for label codes from 249 on.
      if (ok && line && line->recordType == 13 && length > 20 && record[20] >= 251 &&
          line->tail.textPresent)
        m_ownTexts[key].assign(line->tail.text, line->tail.textLength);
    } else if (type == 17) {
      ok = AddNetworkRecord(map, level, bytes);
    } else {
      ok = AddPieceRecord(map, level, bytes);
    }
    ++(ok ? m_nRead : m_nRefused);
  }
  cursor->Reset();
  return true;
}

bool kxCLayerRoadData::EnsureRead() {
  // Set before the work starts, so a failed load is not tried again by the next query.
  if (m_bRead) return m_bReadOk;
  m_bRead = true;
  if (!Ready() || !m_pTable) return false;
  m_layers = kxFindRoadLayers(m_pTable);
  bool ok = !m_layers.empty();
  for (const kxMapRoadLayers_t& m : m_layers) {
    const size_t levels = std::max<size_t>({m.networkLayers.size(), m.pieceLayers.size(), 1});
    for (size_t l = 0; l < levels; ++l) {
      const uint16_t level = static_cast<uint16_t>(l);
      const uint16_t lines = m.lineLayers[std::min(l, m.lineLayers.size() - 1)];
      // With &= the call on the right still runs after an earlier failure, so one unreadable layer
      // does not keep the others from loading.
      ok &= ReadLayer(m_pTable->GetLayer(lines), 13, m.map, level);
      if (l < m.networkLayers.size())
        ok &= ReadLayer(m_pTable->GetLayer(m.networkLayers[l]), 17, m.map, level);
      if (l < m.pieceLayers.size())
        ok &= ReadLayer(m_pTable->GetLayer(m.pieceLayers[l]), 18, m.map, level);
    }
  }
  m_bReadOk = ok;
  return ok;
}

// The load's result is ignored, so lines from a partly failed load are still found. A name
// reference from the store wins; only -1 is replaced by kOwnText, which tells NameText to look in
// m_ownTexts.
bool kxCLayerRoadData::DecodeLine(const kxLineKey& key, kxRoadLine* out) {
  EnsureRead();
  if (!kxCRoadRecordStore::DecodeLine(key, out)) return false;
  if (out->nameRef == -1 && m_ownTexts.count(key)) out->nameRef = kOwnText;
  return true;
}

void kxCLayerRoadData::RecordsAtNode(uint16_t map, uint16_t level, kxIntPoint_t node,
                                     std::vector<const kxNetRecord*>* out) {
  EnsureRead();
  kxCRoadRecordStore::RecordsAtNode(map, level, node, out);
}

const kxNetRecord* kxCLayerRoadData::RecordFromPoint(const kxLineKey& key, uint16_t index) {
  EnsureRead();
  return kxCRoadRecordStore::RecordFromPoint(key, index);
}

bool kxCLayerRoadData::PiecesOfLine(const kxLineKey& key, std::vector<kxPackedPiece>* out,
                                    uint32_t* pieceCost) {
  EnsureRead();
  return kxCRoadRecordStore::PiecesOfLine(key, out, pieceCost);
}

void kxCLayerRoadData::PieceRecordsAtNode(uint16_t map, uint16_t level, kxIntPoint_t node,
                                          std::vector<const kxPieceRecord*>* out) {
  EnsureRead();
  kxCRoadRecordStore::PieceRecordsAtNode(map, level, node, out);
}

const kxPieceRecord* kxCLayerRoadData::PieceRecordOf(const kxLineKey& key, uint16_t lo, uint16_t hi,
                                                     size_t* piece) {
  EnsureRead();
  return kxCRoadRecordStore::PieceRecordOf(key, lo, hi, piece);
}

void kxCLayerRoadData::LinesInRect(uint16_t map, uint16_t level, const kxIntRect_t& rect,
                                   std::vector<kxLineKey>* out) {
  EnsureRead();
  kxCRoadRecordStore::LinesInRect(map, level, rect, out);
}

void kxCLayerRoadData::LinesMeetingRect(uint16_t map, uint16_t level, const kxIntRect_t& rect,
                                        std::vector<kxLineKey>* out) {
  EnsureRead();
  kxCRoadRecordStore::LinesMeetingRect(map, level, rect, out);
}

void kxCLayerRoadData::LinesAtPoint(uint16_t map, uint16_t level, kxIntPoint_t point,
                                    std::vector<kxLineKey>* out) {
  EnsureRead();
  kxCRoadRecordStore::LinesAtPoint(map, level, point, out);
}

bool kxCLayerRoadData::NameText(const kxLineKey& key, int32_t nameRef, char* buffer, int32_t size) {
  EnsureRead();
  if (nameRef != kOwnText) return kxCRoadRecordStore::NameText(key, nameRef, buffer, size);
  auto it = m_ownTexts.find(key);
  if (it == m_ownTexts.end() || size <= 0) return false;
  // One byte is kept for the final zero: with a size of 43, a 50-byte text is cut to 42 bytes.
  const size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = 0;
  return true;
}
