/*
 * Stores routing details in rows per map, each row made of cells that map an identifier to an
 * owned value, and works out segment costs from the rule sets kept there. A rule set is one vector
 * sorted by object key and then order, so the evaluation gets a key's rules as one contiguous
 * range and runs through them in turn.
 */
#include "kx/routing/detailtables.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kx/routing/routingcfg.h"

template <typename Value>
bool kxCDetailTable<Value>::AddRow(uint16_t map, uint16_t columns) {
  if (map >= m_rows.size()) return false;
  if (!m_rows[map]) {
    m_rows[map] = new (std::nothrow) Row(columns);
    if (!m_rows[map]) return false;
  }
  return true;
}

template <typename Value>
Value* kxCDetailTable<Value>::Find(uint16_t map, uint16_t column, uint32_t id) const {
  const Cell* c = CellAt(map, column);
  if (!c) return nullptr;
  auto it = c->find(id);
  return it == c->end() ? nullptr : it->second;
}

template <typename Value>
bool kxCDetailTable<Value>::Has(uint16_t map, uint16_t column) const {
  const Cell* c = CellAt(map, column);
  return c && !c->empty();
}

// Deletes a value already held under the id, so pointers from an earlier Find on it dangle.
template <typename Value>
Value* kxCDetailTable<Value>::Insert(uint16_t map, uint16_t column, uint32_t id) {
  if (!CellAt(map, column)) return nullptr;
  Cell& c = (*m_rows[map])[column];
  Value*& slot = c[id];
  delete slot;
  slot = new (std::nothrow) Value();
  return slot;
}

template <typename Value>
void kxCDetailTable<Value>::Destroy() {
  for (Row*& row : m_rows) {
    if (!row) continue;
    for (Cell& cell : *row)
      for (auto& kv : cell) delete kv.second;
    delete row;
    row = nullptr;
  }
}

template class kxCDetailTable<kxCostRuleSet>;
template class kxCDetailTable<kxDetailRecord>;

void kxCostRuleSet::Add(uint16_t key, uint32_t order, const kxCostRule& rule) {
  uint64_t k = uint64_t{key} << 32 | order;
  // Key 200 sets bit 8 of word 3. Keys 4096 apart share a bit, so a set bit shows only that the
  // key may be present.
  keyBits[key >> 6 & 63] |= uint64_t{1} << (key & 63);
  auto at = std::upper_bound(rules.begin(), rules.end(), k,
                             [](uint64_t v, const auto& e) { return v < e.first; });
  rules.insert(at, {k, rule});
}

const std::pair<uint64_t, kxCostRule>* kxCostRuleSet::Range(
    uint16_t key, const std::pair<uint64_t, kxCostRule>** last) const {
  const auto* b = rules.data();
  const auto* e = b + rules.size();
  uint64_t lo = uint64_t{key} << 32;
  // Answers keys outside the held range without a search. An empty set must be caught first,
  // before e[-1] is read.
  if (b == e || lo > e[-1].first || (lo | 0xFFFFFFFFu) < b->first) {
    *last = b;
    return b;
  }
  const auto* first =
      std::lower_bound(b, e, lo, [](const auto& x, uint64_t v) { return x.first < v; });
  const auto* end = first;
  while (end != e && (end->first >> 32) == key) ++end;
  *last = end;
  return first;
}

const kxDetailSet* kxItemMapFind(const kxDetailRecord* record, uint16_t sub) {
  if (!record || record->sets.empty()) return nullptr;
  auto it = record->sets.find(sub);
  return it == record->sets.end() ? nullptr : &it->second;
}

uint16_t kxItemSetCount(const kxDetailSet* set) {
  return set ? static_cast<uint16_t>(set->items.size()) : 0;
}

// The caller provides room for every item of the set.
void kxItemSetCopy(const kxDetailSet* set, kxSegmentDetail* out) {
  if (!set || !out) return;
  for (const auto& [k, further] : set->items)
    *out++ = {std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k), further};
}

namespace {

constexpr double kMaxCandidate = 4294967294.0;  // 0xFFFFFFFE

// Stops one short of 0xFFFFFFFF, the value a type 2 rule gives.
uint32_t Saturate(double v) {
  if (!(v > 0.0)) return 0;  // also NaN
  if (v >= kMaxCandidate) return 0xFFFFFFFEu;
  return static_cast<uint32_t>(v);
}

}  // namespace

uint32_t kxRouteCostFromValue(double value, const kxRoutingParams_t* params) {
  return Saturate(params && params->costInMillisec ? value * 1000.0 : value);
}

// Each rule starts from the base cost, not from the previous result, and the largest candidate
// wins, so rules never lower the cost. With base 100, a type 0 factor of 30 gives 130 and a type 1
// factor of 1.5 gives 150: the cost is 150.
void kxEvaluateCostRules(const kxCostRuleSet* rules, uint16_t key, uint8_t speedClass,
                         const kxRoutingParams_t* params, kxSegmentCost* s) {
  s->cost = s->base;
  s->applied = 0;
  if (!rules) return;
  const std::pair<uint64_t, kxCostRule>* end;
  for (const auto* it = rules->Range(key, &end); it != end; ++it) {
    s->applied = 1;
    const kxCostRule& r = it->second;
    uint32_t c;
    switch (r.type) {
      case 0:
        c = Saturate(static_cast<double>(s->base) + kxRouteCostFromValue(r.factor, params));
        break;
      case 1: c = Saturate(static_cast<double>(static_cast<float>(s->base) * r.factor)); break;
      case 2: c = 0xFFFFFFFFu; break;
      case 3: {
        // Base 100, factor 50 and a class speed of 75 give 150. Without parameters, or from class
        // 10 up, the speed is 0 and the base stays.
        float speed = params && speedClass < 10 ? params->speeds[speedClass] : 0.0f;
        c = speed > r.factor && r.factor > 0.0f
                ? Saturate(static_cast<double>(static_cast<float>(s->base) / r.factor * speed))
                : s->base;
        break;
      }
      // An unknown type also ends the rules after it; the cost reached so far is kept.
      default: return;
    }
    if (c > s->cost) s->cost = c;
  }
}
