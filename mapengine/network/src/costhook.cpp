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

// The rules of a key the rule set may hold, through the hook record. Kept
// out of line: most keys hold none.
[[gnu::noinline]] void ApplyRules(kxCSegmentDecoder* d, const kxCostRuleSet* rules) {
  kxSegmentAttrBytes attributes{};
  kxSegmentHookRecord r{};
  r.recordType = d->recordType;
  r.map = static_cast<uint16_t>(d->ref[0] & 0xFFFF);
  r.objectKey = static_cast<uint16_t>(d->ref[2] & 0xFFFF);
  r.header = d->headerValue;
  if (d->recordType == 17) {
    auto* s = static_cast<kxCSegmentRecordDecoder*>(d);
    for (int i = 0; i < 3; ++i) {
      attributes.bytes[i] = s->attributes[i];
      attributes.present[i] = s->attributePresent[i];
    }
    r.attributes = &attributes;
  } else {
    auto* s = static_cast<kxCSegmentListDecoder*>(d);
    r.firstVertexWord = s->vertexCount ? s->vertices[0].words[1] : 0;
  }
  kxSegmentCostRules(&r, rules);
  d->costValue = r.cost;
  d->ruleApplied = static_cast<int32_t>(r.applied);
}

// The speed class promotion of a type-17 record of a routing layer below
// position p whose class is above q.
[[gnu::noinline]] int32_t Promote(kxCSegmentRecordDecoder* s, const kxCRoutingContext* c,
                                  const kxArcAttrLayout_t& layout, int16_t p, int16_t q) {
  const uint16_t map = static_cast<uint16_t>(s->ref[0] & 0xFFFF);
  const int16_t layer = static_cast<int16_t>(s->ref[0] >> 16);
  if (map >= c->mapCount || !c->records) return 1;
  kxSegmentAttrBytes attributes;
  for (int i = 0; i < 3; ++i) {
    attributes.bytes[i] = s->attributes[i];
    attributes.present[i] = s->attributePresent[i];
  }
  const int32_t level = c->records[map].FindRoutingLayer(layer);
  const uint32_t cls = kxSegmentAttrValue(attributes, layout, kxAttrSpeedCat);
  const uint16_t* speeds = c->params.speeds;
  if (level >= 0 && level < p && cls > static_cast<uint32_t>(q) && cls < 10 && q < 10 &&
      speeds[q] != 0) {
    s->costValue =
        static_cast<uint32_t>(static_cast<uint64_t>(s->costValue) * speeds[cls] / speeds[q]);
    if (kxSetSegmentAttribute(&attributes, layout, kxAttrSpeedCat, static_cast<uint32_t>(q))) {
      for (int i = 0; i < 3; ++i) {
        s->attributes[i] = attributes.bytes[i];
        s->attributePresent[i] = attributes.present[i];
      }
    }
  }
  return 1;
}

inline int32_t PromoteIfSet(kxCSegmentRecordDecoder* s, const kxCRoutingContext* c,
                            const kxArcAttrLayout_t& layout) {
  const int16_t p = c->params.promotedSpeedCats[0], q = c->params.promotedSpeedCats[1];
  return p != -1 && q >= 0 ? Promote(s, c, layout, p, q) : 1;
}

// A gated record: ten times the cost, at least 120 km's worth; then the
// promotion.
[[gnu::noinline]] int32_t GateThenPromote(kxCSegmentRecordDecoder* s, const kxCRoutingContext* c,
                                          const kxArcAttrLayout_t& layout) {
  s->costValue = Gate(s->costValue, kxKilometresToCost(120.0));
  return PromoteIfSet(s, c, layout);
}

// The gate, then the promotion, by the layout. Every call out of here is
// a tail call: most records take neither.
inline int32_t Adjust(kxCSegmentRecordDecoder* s, const kxCRoutingContext* c,
                      const kxArcAttrLayout_t& layout) {
  if (c->params.rdsAsGate &&
      kxSegmentAttrValue(s->attributes, s->attributePresent, layout, 22) != 0)
    return GateThenPromote(s, c, layout);
  return PromoteIfSet(s, c, layout);
}

// As Adjust for a map the context has no layout of.
[[gnu::noinline]] int32_t AdjustBuiltIn(kxCSegmentRecordDecoder* s, const kxCRoutingContext* c) {
  kxArcAttrLayout_t builtIn;
  builtIn.SetBuiltIn();
  return Adjust(s, c, builtIn);
}

// What the routing context adds to a type-17 record's cost.
inline int32_t ByContext(kxCSegmentRecordDecoder* s) {
  const kxCRoutingContext* c = kxCRoutingContext::Current();
  if (!c) return 1;
  // kxMapAttrLayout's answer, from the context in hand.
  const uint16_t map = static_cast<uint16_t>(s->ref[0] & 0xFFFF);
  if (map >= c->mapCount) return AdjustBuiltIn(s, c);
  return Adjust(s, c, c->records[map].layout);
}

[[gnu::noinline]] int32_t RulesThenContext(kxCSegmentDecoder* d, const kxCostRuleSet* rules) {
  ApplyRules(d, rules);
  return d->recordType == 17 ? ByContext(static_cast<kxCSegmentRecordDecoder*>(d)) : 1;
}

}  // namespace

int32_t kxRoadCostHook(kxCRecordDecoder* base, void* user) {
  if (!base || (base->recordType != 17 && base->recordType != 18)) return 1;
  auto* d = static_cast<kxCSegmentDecoder*>(base);
  const auto* data = static_cast<const kxRoadCostHookData*>(user);
  const kxCostRuleSet* rules = data ? data->rules : nullptr;
  if (rules && rules->MayHold(static_cast<uint16_t>(d->ref[2] & 0xFFFF)))
    return RulesThenContext(d, rules);
  d->costValue = d->headerValue;
  d->ruleApplied = 0;
  return base->recordType == 17 ? ByContext(static_cast<kxCSegmentRecordDecoder*>(base)) : 1;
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
