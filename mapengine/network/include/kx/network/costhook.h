// The road cost hook that routing layers run on every decoded road record
// (types 17 and 18): the routing cost rules of the record's key, then the
// routing configuration's gate and speed promotion rules. Installed into a
// road layer's data object while routes are planned.
//
// Gate: with "TRACT_RDS_AS_GATE" set, a type-17 record whose attribute 22
// is not 0 costs ten times as much, and at least 120 km's worth. Promotion:
// with "PROMOTE_SPEED_CAT" p, q (p not -1), a record of a routing layer
// below position p whose road class is above q costs cost x speed(class) /
// speed(q) and takes class q.
#pragma once

#include <cstdint>

struct kxCLayerData;
struct kxCRecordDecoder;
struct kxCostRuleSet;

// What the hook reads besides the record; the caller keeps it alive while
// the hook is installed.
struct kxRoadCostHookData {
  const kxCostRuleSet* rules = nullptr;  // null: no rules
};

int32_t kxRoadCostHook(kxCRecordDecoder* decoder, void* user);
void kxInstallRoadCostHook(kxCLayerData* layer, kxRoadCostHookData* data);
void kxRemoveRoadCostHook(kxCLayerData* layer);
