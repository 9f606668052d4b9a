// Reference graph of a layout and the search for reference paths between two
// tables. The graph is undirected (each reference is entered from both ends)
// and built lazily from the reference map. A search is breadth first over a
// queue of nodes that remember their parent; every simple path to the
// destination goes into a tree of reference ids shared by common prefixes.
#include <vector>

#include "ovndblayout.h"

namespace {

// Search state of one directed search. Nodes live in a vector and point to
// their parent by position, in the order they were appended.
struct SearchNode {
  ovnCRefGraphNode value;
  int32_t parent;  // -1 for the start node
};

struct GraphPath {
  int32_t destination = 0;
  int32_t found = -1;
  std::vector<SearchNode> queue;

  bool OnPath(int32_t node, int32_t tableId) const {
    for (int32_t at = node; at >= 0; at = queue[static_cast<size_t>(at)].parent)
      if (queue[static_cast<size_t>(at)].value.m_nTableId == tableId) return true;
    return false;
  }
  // Reference ids from the found node back to the start (start excluded).
  std::vector<int32_t> FoundToStart() const {
    std::vector<int32_t> ids;
    for (int32_t at = found; at > 0; at = queue[static_cast<size_t>(at)].parent)
      ids.push_back(queue[static_cast<size_t>(at)].value.m_nRefId);
    return ids;
  }
};

ovnCRefGraphNode MakeNode(const ovnstring_t& name, ovnCDbTableLayout* table, int32_t refId,
                          ovnCUDSObjectTypes* types) {
  ovnCRefGraphNode node;
  node.m_strName = name;
  node.m_nTableId = table ? table->GetTableID() : 0;
  node.m_nRefId = refId;
  node.m_pObjectTypes = types ? types : ovnCUDSObjectTypes::Create();
  node.m_pTable = table;
  return node;
}

// Lists read from the first table of FindRefPaths to the second: forward
// searches started there, backward ones at the other end.
bool AddPathToTree(const GraphPath& path, int32_t direction, ovnCDbRefIDTree* tree) {
  std::vector<int32_t> ids = path.FoundToStart();
  std::vector<int32_t> ordered{0};
  if (direction == 1)
    ordered.insert(ordered.end(), ids.rbegin(), ids.rend());
  else
    ordered.insert(ordered.end(), ids.begin(), ids.end());
  ovnCUDSObjectPtr<ovnCEntityNodeT<int32_t>> current(tree->GetRoot());
  for (int32_t id : ordered) {
    ovnCUDSObjectPtr<ovnCEntityNodeT<int32_t>> next;
    if (!tree->AddChild(current, id, next.Receive())) return false;
    current = next;
  }
  return true;
}

}  // namespace

void ovnCDbLayout::BuildRefGraph() {
  m_graph.clear();
  for (const auto& entry : m_refMap) {
    ovnCDbRefLayout* ref = entry.second.get();
    ovnCDbTableLayout* source = ref->GetSourceTable();
    ovnCDbTableLayout* target = ref->GetTargetTable();
    if (!source || !target) continue;
    const int32_t s = source->GetTableID(), t = target->GetTableID();
    if (s == t || s == ovnTableQuickSpell || t == ovnTableQuickSpell) continue;
    m_graph.emplace(s, MakeNode(ref->GetName(), target, ref->GetRefID(), ref->GetObjectTypes()));
    m_graph.emplace(t,
                    MakeNode(ref->GetSecondName(), source, ref->GetRefID(), ref->GetObjectTypes()));
  }
}

bool ovnCDbLayout::SearchRefPaths(int32_t direction, int32_t startTable, int32_t destTable,
                                  int32_t options, const ovnCUDSObjectTypes* excluded,
                                  ovnCDbRefIDTree* tree) {
  ovnCUDSObjectPtr<ovnCDbTableLayout> start, dest;
  if (!tree || !GetTable(startTable, start.Receive()) || !GetTable(destTable, dest.Receive()))
    return false;
  // An excluded table is neither crossed nor reached, and that holds for the
  // start of the backward search too.
  if (excluded && (excluded->HasType(startTable) || excluded->HasType(destTable))) return false;
  GraphPath path;
  path.destination = destTable;
  path.queue.push_back({MakeNode(ovnstring_t(), start, 0, nullptr), -1});
  if (startTable == destTable) return true;
  m_graphLock.Lock(-1);
  if (m_graph.empty()) BuildRefGraph();
  m_graphLock.Unlock();

  bool added = false;
  size_t current = 0;
  while (current < path.queue.size()) {
    // Copied: appending below may move the queue.
    const ovnCRefGraphNode here = path.queue[current].value;
    std::vector<const ovnCRefGraphNode*> remembered;
    bool reached = false;
    auto range = m_graph.equal_range(here.m_nTableId);
    for (auto it = range.first; it != range.second; ++it) {
      const ovnCRefGraphNode& entry = it->second;
      const int32_t target = entry.m_nTableId;
      // Root is a hub of every object; it is crossed only towards the tables
      // the reference into it names.
      if (here.m_nTableId == ovnTableRoot &&
          !(here.m_pObjectTypes && here.m_pObjectTypes->HasType(target)))
        continue;
      if (excluded && excluded->HasType(target)) continue;
      if (target != destTable && (options & ovnRefPathAvoidFlagged) && entry.m_pTable &&
          (entry.m_pTable->GetFlags() & ovnTableAvoidInPaths))
        continue;
      if (target == destTable) {
        path.queue.push_back({entry, static_cast<int32_t>(current)});
        path.found = static_cast<int32_t>(path.queue.size()) - 1;
        if (!AddPathToTree(path, direction, tree)) return false;
        added = true;
        reached = true;
        break;
      }
      remembered.push_back(&entry);
    }
    if (!reached) {
      for (const ovnCRefGraphNode* entry : remembered)
        if (!path.OnPath(static_cast<int32_t>(current), entry->m_nTableId))
          path.queue.push_back({*entry, static_cast<int32_t>(current)});
    }
    ++current;
    while (current < path.queue.size() && path.queue[current].value.m_nTableId == destTable)
      ++current;
  }
  return added;
}

bool ovnCDbLayout::FindRefPaths(int32_t fromTable, int32_t toTable, int32_t options,
                                const ovnCUDSObjectTypes* excluded, ovnCDbRefIDTree** out) {
  if (!out) return false;
  *out = nullptr;
  ovnCUDSObjectPtr<ovnCDbRefIDTree> tree(new ovnCDbRefIDTree());
  if (!tree || !tree->IsValid()) return false;
  const bool forward = SearchRefPaths(1, fromTable, toTable, options, excluded, tree);
  const bool backward = SearchRefPaths(0, toTable, fromTable, options, excluded, tree);
  if (!forward && !backward) return false;
  *out = tree.Detach();
  return true;
}
