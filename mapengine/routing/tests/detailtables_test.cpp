// Cost rules and the detail tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kx/routing/detailtables.h"
#include "kx/routing/routingcfg.h"

namespace {

struct Rules {
  Rules() { kxSetRoutingDefaults(&params); }
  kxSegmentCost Eval(uint32_t base, uint16_t key = 7, uint8_t speedClass = 3) {
    kxSegmentCost s{base, 0, 0};
    kxEvaluateCostRules(&set, key, speedClass, &params, &s);
    return s;
  }
  kxRoutingParams_t params;
  kxCostRuleSet set;
};

// The key mask in front of the rules lets every key held through, across
// the whole key range; keys far from any held one are stopped there.
TEST(CostRules, KeyMaskPassesEveryKeyHeld) {
  kxCostRuleSet set;
  const uint16_t held[] = {0, 63, 64, 4095, 4096, 4097, 40000, 65535};
  for (const uint16_t key : held) set.Add(key, 0, {1, 2.0f});
  for (const uint16_t key : held) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(set.MayHold(key));
    const std::pair<uint64_t, kxCostRule>* end = nullptr;
    EXPECT_NE(set.Range(key, &end), end);
  }
  for (const uint16_t key : {2, 62, 65, 256, 4094, 30000}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(set.MayHold(key));
    const std::pair<uint64_t, kxCostRule>* end = nullptr;
    EXPECT_EQ(set.Range(key, &end), end);
  }
}

TEST(CostRules, TheLargestCandidateWins) {
  Rules r;
  r.params.costInMillisec = 1;
  r.set.Add(7, 0, {1, 1.5f});
  r.set.Add(7, 1, {0, 0.25f});
  r.set.Add(8, 0, {2, 0});
  kxSegmentCost s = r.Eval(1000);
  EXPECT_EQ(s.cost, 1500u);  // the type 0 candidate is 1250
  EXPECT_EQ(s.applied, 1u);
  // No rules for the key: base cost, not applied.
  s = r.Eval(1000, 9);
  EXPECT_EQ(s.cost, 1000u);
  EXPECT_EQ(s.applied, 0u);
  // A closing rule always wins.
  r.set.Add(7, 2, {2, 0});
  EXPECT_EQ(r.Eval(1000).cost, 0xFFFFFFFFu);
  // Type 3 caps the speed: 100 over 50 doubles, 40 leaves it.
  Rules cap;
  cap.params.speeds[3] = 100;
  cap.params.speeds[4] = 40;
  cap.set.Add(7, 0, {3, 50.0f});
  EXPECT_EQ(cap.Eval(1000, 7, 3).cost, 2000u);
  EXPECT_EQ(cap.Eval(1000, 7, 4).cost, 1000u);
  // An unknown type ends the rules: the later closing rule is not reached.
  Rules stop;
  stop.set.Add(7, 0, {9, 0});
  stop.set.Add(7, 1, {2, 0});
  EXPECT_EQ(stop.Eval(1000).cost, 1000u);
  EXPECT_EQ(stop.Eval(1000).applied, 1u);
  // Rules are visited by order, not as added; the highest key is reached.
  Rules order;
  order.set.Add(0xFFFF, 5, {9, 0});
  order.set.Add(0xFFFF, 1, {2, 0});
  order.set.Add(0, 0, {9, 0});
  EXPECT_EQ(order.Eval(1000, 0xFFFF).cost, 0xFFFFFFFFu);
  EXPECT_EQ(order.Eval(1000, 0).cost, 1000u);
}

TEST(CostRules, CandidatesSaturateInsteadOfWrapping) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    kxCostRule rule;
    uint32_t base;
    uint32_t expect;
  } cases[] = {
      {{1, 8.0f}, 0x3FFFFFFF, 0xFFFFFFFEu},  // would wrap in 32 bits
      {{1, inf}, 1000, 0xFFFFFFFEu},
      {{1, nan}, 1000, 1000},  // no candidate above the base
      {{1, -3.0f}, 1000, 1000},
      {{0, 1e12f}, 1000, 0xFFFFFFFEu},  // times 1000, then added
      {{0, -1e12f}, 1000, 1000},
      {{3, 1e-30f}, 0x3FFFFFFF, 0xFFFFFFFEu},  // divides by a tiny factor
  };
  for (const auto& c : cases) {
    Rules r;
    r.params.costInMillisec = 1;
    r.params.speeds[3] = 100;
    r.set.Add(7, 0, c.rule);
    EXPECT_EQ(r.Eval(c.base).cost, c.expect) << c.rule.type << " " << c.rule.factor;
  }
  kxRoutingParams_t plain;
  EXPECT_EQ(kxRouteCostFromValue(2.75, &plain), 2u);
  plain.costInMillisec = 1;
  EXPECT_EQ(kxRouteCostFromValue(2.75, &plain), 2750u);
}

TEST(DetailTables, AbsentRowsAndCells) {
  kxCLayerKeyTable a(3);
  EXPECT_EQ(a.Find(1, 0, 5), nullptr);
  EXPECT_FALSE(a.Has(1, 0));
  EXPECT_FALSE(a.Has(3, 0));  // beyond the rows
  EXPECT_FALSE(a.AddRow(3, 2));
  ASSERT_TRUE(a.AddRow(1, 2));
  EXPECT_FALSE(a.Has(1, 0));  // empty cell
  kxCostRuleSet* set = a.Insert(1, 1, 5);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(a.Insert(1, 2, 5), nullptr);  // no such column
  EXPECT_TRUE(a.Has(1, 1));
  EXPECT_EQ(a.Find(1, 1, 5), set);
  EXPECT_EQ(a.Find(1, 1, 6), nullptr);
  EXPECT_EQ(a.Find(1, 0, 5), nullptr);
}

TEST(DetailTables, DetailSetsCopyInOrder) {
  kxCLayerItemTable b(2);
  ASSERT_TRUE(b.AddRow(0, 3));
  kxDetailRecord* rec = b.Insert(0, 2, 77);
  ASSERT_NE(rec, nullptr);
  rec->sets[4].Add({9, 1, 5, 6, 100});
  rec->sets[4].Add({2, 1, 5, 6, 101});
  rec->sets[4].Add({9, 0, 7, 8, 102});
  rec->sets[4].Add({9, 1, 5, 6, 103});  // same key: replaces
  EXPECT_EQ(kxItemMapFind(rec, 5), nullptr);
  EXPECT_EQ(kxItemMapFind(nullptr, 4), nullptr);
  const kxDetailSet* set = kxItemMapFind(b.Find(0, 2, 77), 4);
  ASSERT_EQ(kxItemSetCount(set), 3);
  kxSegmentDetail out[3];
  kxItemSetCopy(set, out);
  EXPECT_EQ(out[0].value, 2u);
  EXPECT_EQ(out[1].value16, 0);
  EXPECT_EQ(out[2].further, 103);
}

TEST(ObjRefList, GetBeyondTheCountIsEmpty) {
  kxObjRefList l;
  l.Init(nullptr);
  l.refs.push_back({3, 4, 5});
  EXPECT_EQ(l.Get(0).map, 3);
  kxObjRef none = l.Get(1);
  EXPECT_EQ(none.map, 0xFFFF);
  EXPECT_EQ(none.a, 0u);
  EXPECT_EQ(l.value, -1.0);
}

}  // namespace
