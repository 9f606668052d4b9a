// The routing layers' hooks put on a loaded road map's layers when routing
// starts: the road records decoded through the layer cursor take the cost
// rules of their object keys, the lines the detail sets of theirs; when
// routing ends the records decode to their stored costs again.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "kx/decoders/linedecoders.h"
#include "kx/decoders/segmentdecoders.h"
#include "kx/layers/layertable.h"
#include "kx/network/roadservices.h"
#include "kx/network/routinghooks.h"
#include "kx/pathmgr.h"
#include "kx/routing/planner.h"
#include "kx/routing/routingstate.h"
#include "kx/ossvc.h"
#include "kx/routing/traffic.h"
#include "kxtest/loadedroadmap.h"

namespace {

// Follows the routing hooks through their life: installed on a loaded map's layers, seen at work
// in decoded records, and taken off again. The decode helpers run a layer's cursor over all its
// records and collect results by object key, so a test can compare the state before, during and
// after routing. Rules and detail sets live in the routing context's store, and the store's shared
// lock count shows whether hooks still hold it. A context must exist before hooks can be
// installed, but they can be removed after it has gone. Later tests drive the same hooks through
// path managers and through the destruction of the layer table.
struct Decoded {
  uint32_t header, cost;
  int32_t applied;
};

// Every record of a layer decoded through its cursor, by object key.
std::map<uint16_t, Decoded> DecodeSegments(kxCLayerCursor* cursor) {
  std::map<uint16_t, Decoded> out;
  // The rectangle spans the full 32-bit range, so no record is left out by its position.
  EXPECT_TRUE(cursor->SelectRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
  kxObjectRef ref{};
  const uint8_t* record = nullptr;
  kxCRecordDecoder* decoder = nullptr;
  while (cursor->Next(&ref, &record, &decoder)) {
    const auto* d = static_cast<const kxCSegmentDecoder*>(decoder);
    if (!d || d->recordType != 17) continue;
    // The key is narrowed to 16 bits to match the keys under which the rules are added.
    out[static_cast<uint16_t>(ref.record)] = {d->headerValue, d->costValue, d->ruleApplied};
  }
  cursor->Reset();
  return out;
}

std::map<uint16_t, const void*> DecodeLines(kxCLayerCursor* cursor) {
  std::map<uint16_t, const void*> out;
  EXPECT_TRUE(cursor->SelectRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}));
  kxObjectRef ref{};
  const uint8_t* record = nullptr;
  kxCRecordDecoder* decoder = nullptr;
  while (cursor->Next(&ref, &record, &decoder)) {
    const auto* d = static_cast<const kxCLineDecoder*>(decoder);
    // hookItem is the pointer the line hook left on the decoder; it is null for a line without a
    // detail set and whenever no hook is installed.
    if (d && d->recordType == 13) out[static_cast<uint16_t>(ref.record)] = d->hookItem;
  }
  cursor->Reset();
  return out;
}

struct HookCase {
  const char* name;
  uint32_t mapType;  // DETAIL: routing set 0 on the record layer; APPROXIMATED: its super-arc layer
};

class RoutingHooks : public ::testing::TestWithParam<HookCase> {};

TEST_P(RoutingHooks, RecordsTakeTheirRulesWhileRoutingRuns) {
  kxtest::NetworkGrid grid;
  kxtest::LoadedRoadMap map;
  ASSERT_EQ(map.Load(grid), 0);
  kxCLayerTable* table = map.Table();
  kxCLayerCursor* lines = table->GetLayer(0);
  kxCLayerCursor* roads = table->GetLayer(1);
  ASSERT_TRUE(lines && roads);
  ASSERT_EQ(roads->info->recordType, 17);

  kxCRoutingContext context;
  ASSERT_TRUE(kxCreateMapRoutingRecords(&context, 1));
  kxSetRoutingDefaults(&context.params);
  // Costs count in milliseconds, which is why the added 0.25 of the rule below shows up as 250.
  context.params.costInMillisec = 1;
  kxMapRouting_t& rec = context.records[0];
  rec.type = GetParam().mapType;
  rec.layout.SetBuiltIn();
  // Routing set 0 lies on layer 1, the road records, and the one detail layer is layer 0, the
  // lines.
  rec.setCount = 1;
  rec.setLayers[0] = 1;
  rec.layerCount = 1;
  rec.layers[0] = 0;
  if (rec.type == kxRouteMapApproximated) {
    // The road layer is now named only as the super-arc layer, so its hook can be found only by
    // that way.
    context.superArc.mapIndex = 0;
    context.superArc.superArcLayer = 1;
    rec.setLayers[0] = 0;  // not the record layer: the super-arc layer is hooked
  }

  const std::map<uint16_t, Decoded> before = DecodeSegments(roads);
  // Three different records are needed: one with combined rules, one closed and one without rules.
  ASSERT_GE(before.size(), 3u);
  auto it = before.begin();
  const uint16_t scaled = it->first, closed = (++it)->first, plain = (++it)->first;

  kxCSegmentDetailStore* store = context.GetSegmentDetails();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->TableA().AddRow(0, 1));
  // Rules are filed under the layer's own id, not its index in the table; the detail sets below
  // follow the same scheme.
  kxCostRuleSet* rules = store->TableA().Insert(0, 0, static_cast<uint16_t>(roads->info->layerId));
  ASSERT_NE(rules, nullptr);
  // Two rules on one key: kind 1 multiplies the cost by 1.5 and kind 0 adds 0.25 seconds. The hook
  // has to weigh them against each other rather than take the first.
  rules->Add(scaled, 0, {1, 1.5f});
  rules->Add(scaled, 1, {0, 0.25f});
  // Kind 2 closes the road; its value plays no part in the expected cost.
  rules->Add(closed, 0, {2, 0.0f});
  ASSERT_TRUE(store->TableB().AddRow(0, 1));
  kxDetailRecord* details =
      store->TableB().Insert(0, 0, static_cast<uint16_t>(lines->info->layerId));
  ASSERT_NE(details, nullptr);
  const std::map<uint16_t, const void*> lineKeys = DecodeLines(lines);
  ASSERT_FALSE(lineKeys.empty());
  const uint16_t detailed = lineKeys.begin()->first;
  // The hooked decoder must later point at this very set, so an equal copy elsewhere would fail
  // the comparison.
  details->sets[detailed].Add({7, 8, 1, 2, 3});

  // The result counts hooked layers: the road records and the lines.
  EXPECT_EQ(kxInstallRoutingHooks(table, true), 2);
  EXPECT_TRUE(kxRoutingHooksInstalled(table));
  ASSERT_NE(kxCSegmentDetailStore::CurrentLock(), nullptr);
  EXPECT_EQ(kxCSegmentDetailStore::CurrentLock()->TotalShared(), 1) << "held while hooked";
  EXPECT_EQ(kxInstallRoutingHooks(table, true), 0) << "installed once";
  const std::map<uint16_t, Decoded> during = DecodeSegments(roads);
  ASSERT_EQ(during.size(), before.size());
  for (const auto& [key, d] : during) {
    SCOPED_TRACE(key);
    // The hook changes only the decoded cost; the header keeps the stored value, from which the
    // expected costs are worked out.
    EXPECT_EQ(d.header, before.at(key).header);
    if (key == scaled) {
      // 1.5 x h against h + 250 ms: the larger wins.
      const uint32_t h = d.header;
      // For h = 1000 the factor gives 1500 against 1250, so 1500 holds; for h = 400 it gives 600
      // against 650, so 650 holds. The two meet at h = 500.
      EXPECT_EQ(d.cost, std::max<uint32_t>(static_cast<uint32_t>(h * 1.5f), h + 250));
      EXPECT_EQ(d.applied, 1);
    } else if (key == closed) {
      // The largest 32-bit value stands for a closed road, which is why the record without rules
      // is checked against it below.
      EXPECT_EQ(d.cost, 0xFFFFFFFFu);
      EXPECT_EQ(d.applied, 1);
    } else {
      EXPECT_EQ(d.cost, d.header);
      EXPECT_EQ(d.applied, 0);
    }
  }
  EXPECT_NE(during.at(plain).cost, 0xFFFFFFFFu);
  const std::map<uint16_t, const void*> hooked = DecodeLines(lines);
  for (const auto& [key, item] : hooked)
    EXPECT_EQ(item, key == detailed ? &details->sets[detailed] : nullptr) << key;

  // Removal reports the same two layers, and the decodes that follow show costs equal to the
  // headers and no line items.
  EXPECT_EQ(kxInstallRoutingHooks(table, false), 2);
  EXPECT_FALSE(kxRoutingHooksInstalled(table));
  for (const auto& [key, d] : DecodeSegments(roads)) EXPECT_EQ(d.cost, d.header) << key;
  for (const auto& [key, item] : DecodeLines(lines)) EXPECT_EQ(item, nullptr) << key;
  EXPECT_EQ(kxCSegmentDetailStore::CurrentLock()->TotalShared(), 0);
}

INSTANTIATE_TEST_SUITE_P(MapKinds, RoutingHooks,
                         ::testing::Values(HookCase{"Detail", kxRouteMapDetail},
                                           HookCase{"Approximated", kxRouteMapApproximated}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RoutingHooksWithoutContext, RoutingCannotStartWithoutAContext) {
  kxtest::NetworkGrid grid;
  kxtest::LoadedRoadMap map;
  ASSERT_EQ(map.Load(grid), 0);
  // Without a context there is no store to take rules from, so installing fails with -1, while
  // removing hooks that were never put on is no error and gives 0.
  EXPECT_EQ(kxInstallRoutingHooks(map.Table(), true), -1);
  EXPECT_FALSE(kxRoutingHooksInstalled(map.Table()));
  EXPECT_EQ(kxInstallRoutingHooks(map.Table(), false), 0);
}

// Routing that ends after its context went (new maps loaded meanwhile)
// takes the hooks off without touching the store that went with it.
TEST(RoutingHooksWithoutContext, RoutingEndsAfterItsContextWent) {
  kxtest::NetworkGrid grid;
  kxtest::LoadedRoadMap map;
  ASSERT_EQ(map.Load(grid), 0);
  kxCLayerCursor* roads = map.Table()->GetLayer(1);
  // Held by pointer so that the test can destroy the context while the hooks are still on.
  auto context = std::make_unique<kxCRoutingContext>();
  ASSERT_TRUE(kxCreateMapRoutingRecords(context.get(), 1));
  context->records[0].type = kxRouteMapDetail;
  context->records[0].setCount = 1;
  context->records[0].setLayers[0] = 1;
  kxCSegmentDetailStore* store = context->GetSegmentDetails();
  ASSERT_TRUE(store->TableA().AddRow(0, 1));
  store->TableA().Insert(0, 0, static_cast<uint16_t>(roads->info->layerId))->Add(1, 0, {2, 0});
  // Only the road layer counts here, as no line layer is set in the map's record.
  EXPECT_EQ(kxInstallRoutingHooks(map.Table(), true), 1);
  context.reset();
  // The removal still finds and counts the one hooked layer, although the store the hook read from
  // has been destroyed.
  EXPECT_EQ(kxInstallRoutingHooks(map.Table(), false), 1);
  EXPECT_EQ(roads->data->segmentHook, nullptr);
}

// The path manager puts the hooks on when routing starts and takes them off
// when the last path manager routing on the table ends or goes.
TEST(PathManagerRouting, HooksFollowTheRoutingPathManagers) {
  kxInstallRoadServices();
  // Path managers reach the hooks through this registered function, so the road services must be
  // installed before routing can start.
  ASSERT_EQ(kxCDbPathMgr::RoutingHooks(), &kxInstallRoutingHooks);
  kxtest::NetworkGrid grid;
  kxtest::LoadedRoadMap map;
  ASSERT_EQ(map.Load(grid), 0);
  kxCLayerTable* table = map.Table();
  kxCLayerCursor* roads = table->GetLayer(1);
  kxCRoutingContext context;
  ASSERT_TRUE(kxCreateMapRoutingRecords(&context, 1));
  context.records[0].type = kxRouteMapDetail;
  context.records[0].setCount = 1;
  context.records[0].setLayers[0] = 1;
  kxCSegmentDetailStore* store = context.GetSegmentDetails();
  ASSERT_TRUE(store->TableA().AddRow(0, 1));
  store->TableA().Insert(0, 0, static_cast<uint16_t>(roads->info->layerId))->Add(1, 0, {2, 0});

  // A null interface is enough here, since starting and ending routing works on the table passed
  // in.
  kxCDbPathMgr first(nullptr);
  auto second = std::make_unique<kxCDbPathMgr>(nullptr);
  // Starting needs a table: without one the call fails and the manager stays out of routing.
  EXPECT_EQ(first.SetRoutingCallbacks(nullptr, true, 0), -1);
  EXPECT_FALSE(first.IsRouting());
  EXPECT_EQ(first.SetRoutingCallbacks(table, false, 0), 0) << "ending what never started";

  // The first start returns the number of layers hooked, here the road layer alone, and keeps the
  // level passed in.
  EXPECT_EQ(first.SetRoutingCallbacks(table, true, 2), 1);
  EXPECT_TRUE(first.IsRouting());
  EXPECT_EQ(first.RoutingLevel(), 2);
  EXPECT_TRUE(kxRoutingHooksInstalled(table));
  EXPECT_NE(roads->data->segmentHook, nullptr);
  EXPECT_EQ(kxCSegmentDetailStore::CurrentLock()->TotalShared(), 1);
  // Zero means that no new hooks were needed; the second manager still counts as routing on the
  // table, which keeps them on when the first one ends.
  EXPECT_EQ(second->SetRoutingCallbacks(table, true, 0), 0) << "already on";
  EXPECT_EQ(first.SetRoutingCallbacks(table, true, 1), 0) << "restarting keeps them";

  EXPECT_EQ(first.SetRoutingCallbacks(table, false, 1), 0) << "the second still routes";
  EXPECT_FALSE(first.IsRouting());
  EXPECT_TRUE(kxRoutingHooksInstalled(table));
  // The destructor ends the last routing on the table, so the hooks come off and the shared lock
  // is given back without an explicit call.
  second.reset();  // going ends its routing
  EXPECT_FALSE(kxRoutingHooksInstalled(table));
  EXPECT_EQ(roads->data->segmentHook, nullptr);
  EXPECT_EQ(kxCSegmentDetailStore::CurrentLock()->TotalShared(), 0);
}

TEST(PathManagerRouting, RoutingWithoutAContextDoesNotStart) {
  kxInstallRoadServices();
  kxtest::NetworkGrid grid;
  kxtest::LoadedRoadMap map;
  ASSERT_EQ(map.Load(grid), 0);
  kxCDbPathMgr mgr(nullptr);
  EXPECT_EQ(mgr.SetRoutingCallbacks(map.Table(), true, 0), -1);
  EXPECT_FALSE(mgr.IsRouting());
  // The failed start left nothing registered, so ending has nothing to take off.
  EXPECT_EQ(mgr.SetRoutingCallbacks(map.Table(), false, 0), 0);
}

// A table that goes while routing runs takes its hooks, the store's shared
// lock and its routing slots with it, so that nothing stays registered
// under its address.
TEST(RoutingState, GoesWithItsTable) {
  kxInstallRoadServices();
  kxtest::NetworkGrid grid;
  kxtest::LoadedRoadMap map;
  ASSERT_EQ(map.Load(grid), 0);
  kxCLayerTable* table = map.Table();
  kxCLayerCursor* roads = table->GetLayer(1);
  kxCRoutingContext context;
  ASSERT_TRUE(kxCreateMapRoutingRecords(&context, 1));
  context.records[0].type = kxRouteMapDetail;
  context.records[0].setCount = 1;
  context.records[0].setLayers[0] = 1;
  kxCSegmentDetailStore* store = context.GetSegmentDetails();
  ASSERT_TRUE(store->TableA().AddRow(0, 1));
  store->TableA().Insert(0, 0, static_cast<uint16_t>(roads->info->layerId))->Add(1, 0, {2, 0});

  // Only the variable's address matters: it gives the routing slots a non-null value whose
  // clearing can be seen.
  int slot = 0;
  ASSERT_EQ(kxInstallRoutingHooks(table, true), 1);
  table->SetRoutingFunction0(&slot);
  table->SetRoutingCompanion1(&slot);
  // One call must undo everything tied to the table: the hooks, the shared lock and the function
  // and companion slots.
  kxReleaseRoutingState(table);
  EXPECT_FALSE(kxRoutingHooksInstalled(table));
  EXPECT_EQ(roads->data->segmentHook, nullptr);
  EXPECT_EQ(store->CurrentLock()->TotalShared(), 0);
  EXPECT_EQ(table->routingFunction[0], nullptr);
  EXPECT_EQ(table->routingCompanion[1], nullptr);

  // The map set's unloading destroys the table while routing runs.
  ASSERT_EQ(kxInstallRoutingHooks(table, true), 1);
  EXPECT_EQ(store->CurrentLock()->TotalShared(), 1);
  // The lock count must fall back to 0 through unloading alone, as nobody ends routing first.
  map.Set()->Unload();
  EXPECT_FALSE(kxRoutingHooksInstalled(table));
  EXPECT_EQ(store->CurrentLock()->TotalShared(), 0);
}

}  // namespace
