/*
 * Hands out, one per call, the names that the name layers hold for a road segment. Begin builds
 * the request and loads the first layer's hits, and Next goes through them layer by layer.
 * Position -1 means that no run is active, so Next gives 0 before Begin and after the last name.
 */
#include "kx/network/streetnames.h"

#include <algorithm>
#include <cstring>

#include "kx/core/mapcoords.h"

bool kxCSegmentNames::Begin(const kxSegID_t& segment) {
  End();
  if (!m_pData || !m_pSegments || !kxRoutingVersionAbove1()) return false;
  const uint16_t map = segment.MapNumber();
  if (kxMapKind(map) != 1) return false;
  char name[kNameLength + 1];
  // Only success counts here; the text itself is dropped.
  if (!m_pSegments->GetName(segment, name, nullptr)) return false;
  m_Request = kxNameRequest{};
  m_Request.map = map;
  m_Request.lineId = static_cast<int32_t>(segment.m_nFeature);
  m_Request.linePart = segment.m_nPart;
  // The range is put in ascending order, while the positions below keep the travel order.
  m_Request.from = std::min(segment.StartIndex(), segment.EndIndex());
  m_Request.to = std::max(segment.StartIndex(), segment.EndIndex());
  m_Request.start = kxHalvePosition(segment.m_StartPoint);
  m_Request.end = kxHalvePosition(segment.m_EndPoint);
  m_Request.fullMatch = 1;
  m_nLayers = m_pData->NameLayerCount(map);
  m_nPosition = 0;
  StartLayer();
  return true;
}

bool kxCSegmentNames::StartLayer() {
  m_hits.clear();
  m_nHit = 0;
  if (m_nPosition < 0 || m_nPosition >= m_nLayers) return false;
  // A layer that is not a line layer yields nothing; the next one follows.
  m_pData->NameLayerLines(static_cast<uint16_t>(m_nPosition), m_Request, &m_hits);
  return true;
}

int32_t kxCSegmentNames::Next(char* buffer, int32_t* placeKey) {
  if (m_nPosition < 0 || !buffer) return 0;
  // A loop, because several layers in a row may have no hits.
  while (m_nHit >= m_hits.size()) {
    ++m_nPosition;
    if (m_nPosition >= m_nLayers) {
      End();
      return 0;
    }
    StartLayer();
  }
  const kxNameHit& hit = m_hits[m_nHit++];
  buffer[0] = 0;
  // An unreadable hit ends the whole run, not just its layer.
  if (!hit.readable) {
    End();
    return 0;
  }
  if (placeKey) *placeKey = hit.placeKey;
  const size_t n = std::min(hit.name.size(), static_cast<size_t>(kNameLength));
  std::memcpy(buffer, hit.name.data(), n);
  buffer[n] = 0;
  return 1;
}

void kxCSegmentNames::End() {
  m_hits.clear();
  m_nHit = 0;
  m_nPosition = -1;
}
