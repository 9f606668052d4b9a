#include "kx/network/costhook.h"

#include <algorithm>

#include "kx/core/mapcoords.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layerdata.h"
#include "kx/routing/planner.h"
#include "kx/routing/segmenthooks.h"

namespace {

// A cost word times 10, at least g (unsigned).
uint32_t Gate(uint32_t cost, uint32_t g) { return std::max(cost * 10u, g); }

}  // namespace

int32_t kxRoadCostHook(kxCRecordDecoder* base, void* user) {
  if (!base || (base->recordType != 17 && base->recordType != 18)) return 1;
  auto* d = static_cast<kxCSegmentDecoder*>(base);
  const auto* data = static_cast<const kxRoadCostHookData*>(user);
  const uint16_t map = static_cast<uint16_t>(d->ref[0] & 0xFFFF);
  const int16_t layer = static_cast<int16_t>(d->ref[0] >> 16);

  kxSegmentAttrBytes attributes{};
  kxSegmentHookRecord r{};
  r.recordType = base->recordType;
  r.map = map;
  r.objectKey = static_cast<uint16_t>(d->ref[2] & 0xFFFF);
  r.header = d->headerValue;
  if (base->recordType == 17) {
    auto* s = static_cast<kxCSegmentRecordDecoder*>(base);
    for (int i = 0; i < 3; ++i) {
      attributes.bytes[i] = s->attributes[i];
      attributes.present[i] = s->attributePresent[i];
    }
    r.attributes = &attributes;
  } else {
    auto* s = static_cast<kxCSegmentListDecoder*>(base);
    r.firstVertexWord = s->vertexCount ? s->vertices[0].words[1] : 0;
  }
  kxSegmentCostHook(&r, data ? data->rules : nullptr);
  d->costValue = r.cost;
  d->ruleApplied = static_cast<int32_t>(r.applied);

  kxCRoutingContext* c = kxCRoutingContext::Current();
  if (!c || base->recordType != 17) return 1;
  auto* s = static_cast<kxCSegmentRecordDecoder*>(base);
  const kxArcAttrLayout_t* layout = kxMapAttrLayout(map);
  kxArcAttrLayout_t builtIn;
  if (!layout) {
    builtIn.SetBuiltIn();
    layout = &builtIn;
  }
  if (c->params.rdsAsGate && kxSegmentAttrValue(attributes, *layout, 22) != 0)
    d->costValue = Gate(d->costValue, kxKilometresToCost(120.0));
  const int16_t p = c->params.promotedSpeedCats[0], q = c->params.promotedSpeedCats[1];
  if (p != -1 && q >= 0 && map < c->mapCount && c->records) {
    const int32_t level = c->records[map].FindRoutingLayer(layer);
    const uint32_t cls = kxSegmentAttrValue(attributes, *layout, kxAttrSpeedCat);
    const uint16_t* speeds = c->params.speeds;
    if (level >= 0 && level < p && cls > static_cast<uint32_t>(q) && cls < 10 && q < 10 &&
        speeds[q] != 0) {
      d->costValue =
          static_cast<uint32_t>(static_cast<uint64_t>(d->costValue) * speeds[cls] / speeds[q]);
      if (kxSetSegmentAttribute(&attributes, *layout, kxAttrSpeedCat, static_cast<uint32_t>(q))) {
        for (int i = 0; i < 3; ++i) {
          s->attributes[i] = attributes.bytes[i];
          s->attributePresent[i] = attributes.present[i];
        }
      }
    }
  }
  return 1;
}

void kxInstallRoadCostHook(kxCLayerData* layer, kxRoadCostHookData* data) {
  if (!layer || !data) return;
  layer->segmentHook = &kxRoadCostHook;
  layer->segmentUser = data;
}

void kxRemoveRoadCostHook(kxCLayerData* layer) {
  if (!layer) return;
  layer->segmentHook = nullptr;
  layer->segmentUser = nullptr;
}
