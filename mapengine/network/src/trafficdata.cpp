/*
 * Links a layer table's traffic hooks to one process-wide service that keeps records by kind, map,
 * layer position and value. kxSetTrafficCallbacks installs or clears the hooks and switches the
 * mode bit of the layers the service has data for. The record callbacks then turn a layer id into
 * a position and fetch the record, and the cost callbacks hand that record back to the service.
 * Kind 0 counts positions among all usable layers of a map, kind 1 among its type-17 layers, so
 * data must be added with the same numbering.
 */
#include "kx/network/trafficdata.h"

#include <atomic>
#include <vector>

#include "kx/core/mapcontext.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layercursor.h"
#include "kx/layers/layerdata.h"
#include "kx/layers/layertable.h"

namespace {

// The atomic protects the pointer only, not the object's lifetime: a service must outlive any call
// that may still be using it.
std::atomic<kxITrafficService*> g_service{nullptr};

// The table's layers of the map, in table order.
std::vector<uint16_t> MapLayers(kxCLayerTable* table, uint16_t map) {
  std::vector<uint16_t> out;
  for (uint16_t i = 0; i < table->GetCount(); ++i) {
    kxCLayerCursor* c = table->GetLayer(i);
    // A layer without a cursor or info is left out and takes no position, so the ones after it
    // move up. Callers rely on this check when they read info without testing it again.
    if (c && c->info && table->MapOfIndex(i) == map) out.push_back(i);
  }
  return out;
}

// The map's level layers: its type-17 layers in table order.
std::vector<uint16_t> LevelLayers(kxCLayerTable* table, uint16_t map) {
  std::vector<uint16_t> out;
  for (uint16_t i : MapLayers(table, map))
    if (table->GetLayer(i)->info->recordType == 17) out.push_back(i);
  return out;
}

// The position of the layer id among the layers; -1 none.
int32_t PositionOf(kxCLayerTable* table, const std::vector<uint16_t>& layers, int16_t layerId) {
  for (size_t k = 0; k < layers.size(); ++k)
    if (table->GetLayer(layers[k])->info->layerId == layerId) return static_cast<int32_t>(k);
  return -1;
}

// Without a context, or for a map outside its range, the kind is 0, which the timed record
// callback treats as having no records.
int32_t MapKind(uint16_t map) {
  const kxIMapContext* c = kxGetMapContext();
  return c && map < c->MapCount() ? c->MapKind(map) : 0;
}

// True means the layer had data to switch, not that the bit changed: switching on twice gives true
// both times.
bool Switch(kxCLayerTable* table, uint16_t layer, int32_t bit, bool on) {
  kxCLayerCursor* c = table->GetLayer(layer);
  if (!c || !c->data) return false;
  if (on)
    c->data->trafficMode |= bit;
  else
    c->data->trafficMode &= ~bit;
  return true;
}

}  // namespace

void kxSetTrafficService(kxITrafficService* service) { g_service = service; }
kxITrafficService* kxGetTrafficService() { return g_service; }

bool kxCTrafficService::MapHasData(int32_t kind, uint16_t map) const {
  // Position 0 is the smallest key of a kind and map, so the search lands on that map's first
  // entry or on a later key. With only {1, 2, 3} stored, map 2 matches, while map 1 also lands on
  // {1, 2, 3} and is refused by the comparison.
  auto it = m_layers.lower_bound({kind, map, 0});
  return it != m_layers.end() && std::get<0>(*it) == kind && std::get<1>(*it) == map;
}

bool kxCTrafficService::LayerHasData(int32_t kind, uint16_t map, uint16_t position) const {
  return m_layers.count({kind, map, position}) != 0;
}

const void* kxCTrafficService::Record(int32_t kind, uint16_t map, uint16_t position,
                                      int32_t value) const {
  auto it = m_records.find({kind, map, position, value});
  // The result points at the stored entry, not at a copy, so adding the same key again changes
  // what it shows.
  return it == m_records.end() ? nullptr : &it->second;
}

// The casts are unchecked: the decoder must be a segment decoder and the record must come from
// Record.
void kxCTrafficService::TimedCost(kxCRecordDecoder* decoder, const void* record) {
  auto* d = static_cast<kxCSegmentDecoder*>(decoder);
  // A closed segment stays closed.
  if (d->costValue != 0xFFFFFFFFu) d->costValue = static_cast<const kxTrafficRecord*>(record)->cost;
}

int32_t kxCTrafficService::LiveCost(kxCRecordDecoder*, const void* record, int32_t, int32_t) {
  return static_cast<const kxTrafficRecord*>(record)->value;
}

void kxCTrafficService::Add(int32_t kind, uint16_t map, uint16_t position, int32_t value,
                            const kxTrafficRecord& record) {
  // The two containers are filled together so that the layer queries need no value. A repeated key
  // leaves the set as it was and replaces the record.
  m_layers.insert({kind, map, position});
  m_records[{kind, map, position, value}] = record;
}

const void* kxTrafficRecordCallback1(kxCLayerTable* table, uint16_t map, int16_t layerId,
                                     int32_t value) {
  // The pointer is read once, so the test and the later call use the same service even if another
  // one is set in between.
  kxITrafficService* s = g_service;
  if (!s || !table) return nullptr;
  int32_t position = -1;
  switch (MapKind(map)) {
    case 1: position = PositionOf(table, LevelLayers(table, map), layerId); break;
    // A map of kind 2 has its records under position 0 whatever the layer id, the same position
    // kxSetTrafficCallbacks asks about for the place layer.
    case 2: position = 0; break;
    default: return nullptr;
  }
  return position < 0 ? nullptr : s->Record(1, map, static_cast<uint16_t>(position), value);
}

const void* kxTrafficRecordCallback0(kxCLayerTable* table, uint16_t map, int16_t layerId,
                                     int32_t value) {
  kxITrafficService* s = g_service;
  if (!s || !table) return nullptr;
  // Here the position counts layers of every type. If a map has layers 5, 6 and 7 and only 6 and 7
  // are of type 17, layer 6 is position 1 here but 0 in the timed callback.
  const int32_t position = PositionOf(table, MapLayers(table, map), layerId);
  return position < 0 ? nullptr : s->Record(0, map, static_cast<uint16_t>(position), value);
}

void kxTrafficCostCallback1(kxCRecordDecoder* decoder, const void* record) {
  if (kxITrafficService* s = g_service) s->TimedCost(decoder, record);
}

int32_t kxTrafficCostCallback0(kxCRecordDecoder* decoder, const void* record, int32_t a,
                               int32_t b) {
  kxITrafficService* s = g_service;
  return s ? s->LiveCost(decoder, record, a, b) : 0;
}

// Returns how many layers were switched, or -1 for a null table or an unknown kind. Without a
// service the hooks are still set or cleared, but no layer is switched and the result is 0.
int32_t kxSetTrafficCallbacks(kxCLayerTable* table, int32_t kind, bool on) {
  if (!table || (kind != 0 && kind != 1)) return -1;
  kxITrafficService* s = g_service;
  // The service starts before the table can call it, and is stopped only after the hooks are
  // cleared and the mode bits are off.
  if (on && s) s->Start();
  if (kind == 1) {
    table->trafficRecord[1] = on ? &kxTrafficRecordCallback1 : nullptr;
    table->trafficCostTimed = on ? &kxTrafficCostCallback1 : nullptr;
  } else {
    table->trafficRecord[0] = on ? &kxTrafficRecordCallback0 : nullptr;
    table->trafficCostLive = on ? &kxTrafficCostCallback0 : nullptr;
  }
  int32_t switched = 0;
  const kxIMapContext* context = kxGetMapContext();
  const uint16_t maps = context ? context->MapCount() : 0;
  for (uint16_t map = 0; s && map < maps; ++map) {
    if (!s->MapHasData(kind, map)) continue;
    if (kind == 1) {
      if (context->MapKind(map) == 1) {
        const std::vector<uint16_t> levels = LevelLayers(table, map);
        // k is the position the service knows, levels[k] the index in the table. With levels {3,
        // 5}, data at position 1 switches table layer 5.
        for (size_t k = 0; k < levels.size(); ++k)
          if (s->LayerHasData(kind, map, static_cast<uint16_t>(k)) &&
              Switch(table, levels[k], kxTrafficModeTimed, on))
            ++switched;
      } else if (context->MapKind(map) == 2) {
        const int32_t place = context->PlaceLayerIndex();
        if (place >= 0 && s->LayerHasData(kind, map, 0) &&
            Switch(table, static_cast<uint16_t>(place), kxTrafficModeTimed, on))
          ++switched;
      }
    } else {
      const std::vector<uint16_t> layers = MapLayers(table, map);
      for (size_t k = 0; k < layers.size(); ++k)
        if (s->LayerHasData(kind, map, static_cast<uint16_t>(k)) &&
            Switch(table, layers[k], kxTrafficModeLive, on))
          ++switched;
    }
  }
  if (!on && s) s->Stop();
  return switched;
}
