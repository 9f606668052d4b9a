// Traffic data on the road layers: the engine's traffic service object
// (started while traffic data is on, stopped after) with the map context's
// traffic table - which maps and which of their layers have traffic data,
// and the traffic record of a map, layer position and segment value - and
// the traffic cost functions; and the switch that sets a layer table's
// traffic callbacks and puts the layers with data into traffic mode.
//
// Kind 1 is time-dependent data of road network maps: a layer's position
// is its place among the map's level layers (type 17, in table order); a
// packed road map (kind 2) answers for the map context's place layer at
// position 0. Kind 0 is live data: a layer's position is its place among
// all the map's layers.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <tuple>

struct kxCLayerTable;
struct kxCRecordDecoder;

class kxITrafficService {
 public:
  virtual ~kxITrafficService() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // By kind of data (1 timed, 0 live), map and layer position.
  virtual bool MapHasData(int32_t kind, uint16_t map) const = 0;
  virtual bool LayerHasData(int32_t kind, uint16_t map, uint16_t position) const = 0;
  // Null when there is none.
  virtual const void* Record(int32_t kind, uint16_t map, uint16_t position,
                             int32_t value) const = 0;
  // Time-dependent data: may rewrite the decoder's cost copy.
  virtual void TimedCost(kxCRecordDecoder* decoder, const void* record) = 0;
  // Live data: the segment's traffic value.
  virtual int32_t LiveCost(kxCRecordDecoder* decoder, const void* record, int32_t a, int32_t b) = 0;
};

// The engine's traffic service (null: none, the callbacks find no records).
void kxSetTrafficService(kxITrafficService* service);
kxITrafficService* kxGetTrafficService();

// A traffic record of the least service: the cost that time-dependent data
// gives a segment and the value live data gives it.
struct kxTrafficRecord {
  uint32_t cost = 0;
  int32_t value = 0;
};

// The least traffic service: a table filled by its owner; starts and stops
// counted. The timed cost replaces a segment's cost copy by the record's
// cost unless the segment is closed; the live cost is the record's value.
class kxCTrafficService : public kxITrafficService {
 public:
  void Start() override { ++started; }
  void Stop() override { ++stopped; }
  bool MapHasData(int32_t kind, uint16_t map) const override;
  bool LayerHasData(int32_t kind, uint16_t map, uint16_t position) const override;
  const void* Record(int32_t kind, uint16_t map, uint16_t position, int32_t value) const override;
  void TimedCost(kxCRecordDecoder* decoder, const void* record) override;
  int32_t LiveCost(kxCRecordDecoder* decoder, const void* record, int32_t a, int32_t b) override;

  // Marks the layer as having data and stores its record for the value.
  void Add(int32_t kind, uint16_t map, uint16_t position, int32_t value,
           const kxTrafficRecord& record);

  int32_t started = 0;
  int32_t stopped = 0;

 private:
  std::set<std::tuple<int32_t, uint16_t, uint16_t>> m_layers;
  std::map<std::tuple<int32_t, uint16_t, uint16_t, int32_t>, kxTrafficRecord> m_records;
};

// The layer table's callbacks (see kx/layers/layertable.h).
const void* kxTrafficRecordCallback1(kxCLayerTable* table, uint16_t map, int16_t layerId,
                                     int32_t value);
const void* kxTrafficRecordCallback0(kxCLayerTable* table, uint16_t map, int16_t layerId,
                                     int32_t value);
void kxTrafficCostCallback1(kxCRecordDecoder* decoder, const void* record);
int32_t kxTrafficCostCallback0(kxCRecordDecoder* decoder, const void* record, int32_t a, int32_t b);

// On: starts the traffic service, sets the table's callbacks of the kind
// (1 or 0) and puts every layer with data of that kind into its traffic
// mode (kind 1: the level layers of road network maps, the place layer of
// packed road maps; kind 0: any layer). Off: clears them and finally stops
// the service. The number of layers switched; -1 for another kind or no
// table.
int32_t kxSetTrafficCallbacks(kxCLayerTable* table, int32_t kind, bool on);
