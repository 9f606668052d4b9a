/*
 * Connects per-segment hooks to the routing data of the current context: attribute bytes are read
 * and written through the map's layout, and cost rules turn a segment's base cost into its final
 * one.
 */
#include "kx/routing/segmenthooks.h"

#include "kx/routing/planner.h"

bool kxSetSegmentAttribute(kxSegmentAttrBytes* bytes, uint16_t map, int32_t attribute,
                           uint32_t value) {
  const kxArcAttrLayout_t* layout = kxMapAttrLayout(map);
  return layout && kxSetSegmentAttribute(bytes, *layout, attribute, value);
}

uint8_t kxSegmentClassOfRecord(const kxSegmentHookRecord& r) {
  static const kxSegmentAttrBytes kNone{};
  // A record without attribute bytes is read through this shared default set, so a class still
  // comes out.
  const kxSegmentAttrBytes& bytes = r.attributes ? *r.attributes : kNone;
  const kxArcAttrLayout_t* layout = kxMapAttrLayout(r.map);
  if (layout) return static_cast<uint8_t>(kxSegmentAttrValue(bytes, *layout, kxAttrSpeedCat));
  kxArcAttrLayout_t builtIn;
  builtIn.SetBuiltIn();
  return static_cast<uint8_t>(kxSegmentAttrValue(bytes, builtIn, kxAttrSpeedCat));
}

void kxSegmentCostRules(kxSegmentHookRecord* r, const kxCostRuleSet* rules) {
  // Range returning its own end means no rule for the key; a null rule set takes the same exit.
  const std::pair<uint64_t, kxCostRule>* end = nullptr;
  if (!rules || rules->Range(r->objectKey, &end) == end) {
    // Most segments have no rule: the speed class is not needed.
    r->cost = r->header;
    r->applied = 0;
    return;
  }
  // Type 18 carries the class in bits 10 to 12 of the first vertex word: 0x0C00 >> 10 & 7 gives 3.
  // Other types read it from the attribute bytes.
  uint8_t speedClass = r->recordType == 18 ? static_cast<uint8_t>(r->firstVertexWord >> 10 & 7)
                                           : kxSegmentClassOfRecord(*r);
  kxCRoutingContext* c = kxCRoutingContext::Current();
  kxSegmentCost s{r->header, 0, 0};
  kxEvaluateCostRules(rules, r->objectKey, speedClass, c ? &c->params : nullptr, &s);
  r->cost = s.cost;
  r->applied = s.applied;
}

const kxDetailSet* kxLineItemHook(uint16_t objectKey, const kxDetailRecord* record) {
  return kxItemMapFind(record, objectKey);
}
