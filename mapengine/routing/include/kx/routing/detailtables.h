// The two tables of segment details kept per loaded map while routes are
// planned: table A holds cost rule sets (a column per routing set), table B
// detail records (a column per routing layer of the map, at most 9), both
// keyed by a segment's 32-bit record identifier. The segment cost hook that
// routing layers run on every decoded segment evaluates a rule set; the
// line hook looks up a detail set. Rows are absent until filled; the tables
// are read only while routing (their owner's readers-writer lock).
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

struct kxRoutingParams_t;

struct kxCostRule {
  int32_t type;  // 0 add, 1 multiply, 2 close, 3 speed cap; other ends the rules
  float factor;
};

// Rules by (rule key, order), visited in ascending order; rules of equal
// (key, order) keep the order they were added in. Held sorted in one array:
// the segment hook looks a key up on every decoded segment.
struct kxCostRuleSet {
  std::vector<std::pair<uint64_t, kxCostRule>> rules;  // key << 32 | order
  // Bit (key mod 4096) of every key held. Sets are few (one a layer key),
  // so 512 bytes each buy few false hits, each a search of the rules.
  uint64_t keyBits[64] = {};
  void Add(uint16_t key, uint32_t order, const kxCostRule& rule);
  // False when no rule can have the key; true may still find none.
  bool MayHold(uint16_t key) const { return (keyBits[key >> 6 & 63] >> (key & 63) & 1) != 0; }
  // The rules of a key: [first, last).
  const std::pair<uint64_t, kxCostRule>* Range(uint16_t key,
                                               const std::pair<uint64_t, kxCostRule>** last) const;
};

// A detail as callers receive it (12 bytes).
struct kxSegmentDetail {
  uint32_t value;
  uint16_t value16;
  uint16_t fromNode;
  uint16_t toNode;
  uint16_t further;
};
static_assert(sizeof(kxSegmentDetail) == 12);

// Details ordered by (value, value16, from-node, to-node), each with its
// further value.
struct kxDetailSet {
  std::map<std::tuple<uint32_t, uint16_t, uint16_t, uint16_t>, uint16_t> items;
  void Add(const kxSegmentDetail& d) {
    items[{d.value, d.value16, d.fromNode, d.toNode}] = d.further;
  }
};

// Detail sets by 16-bit sub-identifier.
struct kxDetailRecord {
  std::map<uint16_t, kxDetailSet> sets;
};

// Rows of cells, each cell an ordered map from record identifier to an
// owned value.
template <typename Value>
class kxCDetailTable {
 public:
  explicit kxCDetailTable(uint16_t rows) : m_rows(rows) {}
  ~kxCDetailTable() { Destroy(); }
  kxCDetailTable(const kxCDetailTable&) = delete;
  kxCDetailTable& operator=(const kxCDetailTable&) = delete;

  uint16_t RowCount() const { return static_cast<uint16_t>(m_rows.size()); }
  // Makes the map's row with `columns` cells (a present row is kept); false
  // beyond the rows.
  bool AddRow(uint16_t map, uint16_t columns);
  bool RowPresent(uint16_t map) const { return map < m_rows.size() && m_rows[map] != nullptr; }
  // Null when the row or cell is missing or the identifier is not there.
  Value* Find(uint16_t map, uint16_t column, uint32_t id) const;
  // The cell's map is not empty.
  bool Has(uint16_t map, uint16_t column) const;
  // Stores a new value for the identifier (replacing one); null when the
  // row or column is missing.
  Value* Insert(uint16_t map, uint16_t column, uint32_t id);
  void Destroy();

 private:
  typedef std::map<uint32_t, Value*> Cell;
  typedef std::vector<Cell> Row;
  const Cell* CellAt(uint16_t map, uint16_t column) const {
    if (map >= m_rows.size() || !m_rows[map] || column >= m_rows[map]->size()) return nullptr;
    return &(*m_rows[map])[column];
  }
  std::vector<Row*> m_rows;
};

typedef kxCDetailTable<kxCostRuleSet> kxCLayerKeyTable;    // table A
typedef kxCDetailTable<kxDetailRecord> kxCLayerItemTable;  // table B

extern template class kxCDetailTable<kxCostRuleSet>;
extern template class kxCDetailTable<kxDetailRecord>;

// Null for an empty record or an unknown sub-identifier.
const kxDetailSet* kxItemMapFind(const kxDetailRecord* record, uint16_t sub);
uint16_t kxItemSetCount(const kxDetailSet* set);
// All details in ascending order.
void kxItemSetCopy(const kxDetailSet* set, kxSegmentDetail* out);

// A factor in cost units: times 1000 (truncated) when costs count
// milliseconds, else the factor itself; saturated to 0 .. 0xFFFFFFFE.
uint32_t kxRouteCostFromValue(double value, const kxRoutingParams_t* params);

// What the cost hook reads and writes of a decoded segment.
struct kxSegmentCost {
  uint32_t base;     // the 30-bit header value
  uint32_t cost;     // out: the largest of base and every candidate
  uint32_t applied;  // out: 1 when a rule of the key was visited
};

// Evaluates the rules of `key`: each candidate is computed without wrapping
// and saturates at 0xFFFFFFFE (all ones is kept for a closed segment);
// a rule of another type ends the evaluation.
void kxEvaluateCostRules(const kxCostRuleSet* rules, uint16_t key, uint8_t speedClass,
                         const kxRoutingParams_t* params, kxSegmentCost* segment);

// The feature access code's object reference list.
struct kxObjRef {
  uint16_t map;  // 0xFFFF none
  uint32_t a;
  uint32_t b;
};

struct kxObjRefList {
  std::vector<kxObjRef> refs;
  void* owner = nullptr;
  double value = -1.0;
  int32_t flag = 1;
  void Init(void* ownerObject) {
    refs.clear();
    owner = ownerObject;
    value = -1.0;
    flag = 1;
  }
  void Clear() { refs.clear(); }
  uint16_t Count() const { return static_cast<uint16_t>(refs.size()); }
  // The empty reference (0xFFFF, 0, 0) when the index is not below the count.
  kxObjRef Get(uint32_t index) const {
    return index < refs.size() ? refs[index] : kxObjRef{0xFFFF, 0, 0};
  }
};
