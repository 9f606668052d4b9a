// What routing layers run on their decoded records while routes are
// planned: the segment cost hook (the cost rules of the segment's record
// identifier applied to its base cost) and the line hook (the detail set of
// the object key). A segment decoder hands the hook the fields below.
#pragma once

#include <cstdint>

#include "kx/routing/detailtables.h"
#include "kx/routing/nodes.h"

struct kxRoutingParams_t;

// The fields of a decoded segment record (types 17 and 18) that the cost
// hook reads and writes.
struct kxSegmentHookRecord {
  uint8_t recordType;                    // 17 or 18; other types are left alone
  uint16_t map;                          // the object reference's map index
  uint16_t objectKey;                    // the low 16 bits of the reference's record word
  uint32_t header;                       // the 30-bit header value: the base cost
  uint32_t cost;                         // out: the modified cost (the header value's copy)
  uint32_t applied;                      // out: the rule-applied word
  const kxSegmentAttrBytes* attributes;  // type 17 (the decoder's)
  uint16_t firstVertexWord;              // type 18: the first vertex's second u16
};

// An attribute's value: its bits in the present byte, else its default.
// Inline: the road cost hook reads one on every decoded segment, from the
// decoder's own bytes.
inline uint32_t kxSegmentAttrValue(const uint8_t bytes[3], const int32_t present[3],
                                   const kxArcAttrLayout_t& layout, int32_t attribute) {
  if (attribute < 0 || attribute >= kxArcAttrCount) return 0;
  const kxArcAttrField_t& e = layout.main[attribute];
  // An absent attribute's offset (255) is beyond the byte as well.
  static_assert(kxArcAttrAbsent > 8);
  if (e.byte > 2 || e.offset + e.width > 8 || !present[e.byte]) return e.value;
  return (bytes[e.byte] >> e.offset) & ((1u << e.width) - 1u);
}
inline uint32_t kxSegmentAttrValue(const kxSegmentAttrBytes& b, const kxArcAttrLayout_t& layout,
                                   int32_t attribute) {
  return kxSegmentAttrValue(b.bytes, b.present, layout, attribute);
}
// Writes an attribute of a segment of the map by the map's layout in the
// current routing context; false without one (see kxSetSegmentAttribute).
bool kxSetSegmentAttribute(kxSegmentAttrBytes* bytes, uint16_t map, int32_t attribute,
                           uint32_t value);
inline bool kxSetSegmentSpeedClass(kxSegmentAttrBytes* bytes, uint16_t map, uint32_t value) {
  return kxSetSegmentAttribute(bytes, map, kxAttrSpeedCat, value);
}
// The 8-bit speed class of a type-17 record: attribute 1 by the map's layout
// (the built-in layout when the map is unknown).
uint8_t kxSegmentClassOfRecord(const kxSegmentHookRecord& record);

// Applies the rule set to the record (see kxEvaluateCostRules) with the
// current routing context's parameters. Runs on every decoded segment of a
// routing layer: a key without rules is answered here.
void kxSegmentCostRules(kxSegmentHookRecord* record, const kxCostRuleSet* rules);
inline void kxSegmentCostHook(kxSegmentHookRecord* record, const kxCostRuleSet* rules) {
  if (!record || (record->recordType != 17 && record->recordType != 18)) return;
  if (!rules || !rules->MayHold(record->objectKey)) {
    record->cost = record->header;
    record->applied = 0;
    return;
  }
  kxSegmentCostRules(record, rules);
}
// The line hook: the detail set of the object key, null when none.
const kxDetailSet* kxLineItemHook(uint16_t objectKey, const kxDetailRecord* record);
