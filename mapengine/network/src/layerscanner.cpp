/*
 * Walks a list of map layers and reports the lines that have a vertex exactly at one given point.
 * Begin stores the list and the point, First opens the first layer, and Next pulls records from
 * the current layer's cursor, going on to the following layer when one runs dry. One decoder
 * serves the whole walk. The cursor is the walk's state: while it is null, Next returns 0, until
 * First selects a layer again.
 */
#include "kx/network/layerscanner.h"

#include "kx/decoders/linedecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layertable.h"
#include "kx/network/layerroads.h"

kxCLayerScanner::kxCLayerScanner(kxCLayerTable* table) : m_pTable(table) {
  kxRegisterAllRecordDecoders();
  m_pDecoder = kxCRecordDecoder::Create(13);
  if (m_pDecoder && table) kxCRecordDecoder::SetMap(m_pDecoder, table);
}

kxCLayerScanner::~kxCLayerScanner() {
  End();
  kxCRecordDecoder::Destroy(m_pDecoder);
}

int32_t kxCLayerScanner::Begin(const uint16_t* layers, uint16_t count, kxIntPoint_t point,
                               const kxScanObject* skip) {
  End();
  // Only the pointer is kept, so the caller's array must stay alive for the whole walk.
  m_pLayers = layers;
  m_nLayers = count;
  m_nPosition = 0;
  m_Point = point;
  m_Skip = skip ? *skip : kxScanObject{};
  // A rectangle without width or height narrows each layer to the point before Next compares
  // single vertices.
  m_Rect = {point.x, point.y, point.x, point.y};
  return 1;
}

bool kxCLayerScanner::Select(uint16_t position) {
  if (m_pCursor) m_pCursor->Reset();
  m_pCursor = nullptr;
  if (!m_pTable || !m_pLayers || position >= m_nLayers) return false;
  kxCLayerCursor* c = m_pTable->GetLayer(m_pLayers[position]);
  if (!c || !c->SelectRect(m_Rect)) return false;
  m_pCursor = c;
  m_nPosition = position;
  return true;
}

int32_t kxCLayerScanner::First() { return m_nLayers > 0 && Select(0) ? 1 : 0; }

int32_t kxCLayerScanner::Next(kxScanHit* out, uint16_t* index) {
  if (!m_pDecoder) return 0;
  while (m_pCursor) {
    kxObjectRef ref{};
    const uint8_t* record = nullptr;
    if (!m_pCursor->Next(&ref, &record, nullptr)) {
      // This layer is done: on to the next one of the list.
      if (!Select(static_cast<uint16_t>(m_nPosition + 1))) {
        End();
        return 0;
      }
      continue;
    }
    const uint16_t layer = m_pLayers[m_nPosition];
    const int32_t id = kxLineIdOfObject(ref.block, ref.record);
    if (m_Skip.id != -1 && m_Skip.layer == layer && m_Skip.id == id && m_Skip.part == 0) continue;
    if (!record || !kxCRecordDecoder::Decode(m_pDecoder, record, 0, 0, 0) || m_pDecoder->error) {
      End();
      return 0;
    }
    const auto* line = static_cast<const kxCLineDecoder*>(m_pDecoder);
    // Both coordinates must be equal, so a line that crosses the point between two vertices is no
    // hit. The lowest matching index is reported, once per record.
    for (uint16_t k = 0; k < line->pointCount; ++k) {
      if (line->points[k].x != m_Point.x || line->points[k].y != m_Point.y) continue;
      if (out) {
        out->object = {layer, id, 0};
        out->ref = ref;
        out->points = line->points;
        out->count = line->pointCount;
      }
      if (index) *index = k;
      return 1;
    }
  }
  return 0;
}

void kxCLayerScanner::End() {
  if (m_pCursor) m_pCursor->Reset();
  m_pCursor = nullptr;
}
