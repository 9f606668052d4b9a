// IN queries and primary-key queries. An IN query walks the reference-id
// tree between the filtered table and the set's table: at each tree step it
// clones itself for the child node and filters the record's bound records
// with the clone; at a leaf the record's key is searched in the sorted set.
#include "ovnsetquery.h"

#include <algorithm>
#include <vector>

#include "ovnprovider.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

// Turns the restriction into a seek by object id, with m_pKeys as the source of the ids. The table
// layout plays no part, so the same code serves whatever table is opened.
int32_t ovnCUDSPrimaryKeysQuery::FillRestriction(ovnCDbTableLayout*,
                                                 ovnCUDSRestriction* restriction) {
  if (!m_pKeys) return UDS_E_CATASTROPHIC;
  if (!restriction) return UDS_E_INVALIDARG;
  restriction->SetSeekType(ovnSeekByOID);
  restriction->SetPKeyEnumerator(m_pKeys);
  return 0;
}

// pathMode only selects the flag that InitializeFilter passes to FindRefPaths. Creating the set
// may fail, which is why the setters test m_pSet before use.
ovnCUDSInQuery::ovnCUDSInQuery(bool pathMode)
    : m_pSet(ovnCOidList::Create()),
      m_pExcluded(ovnCUDSObjectTypes::Create()),
      m_nPathMode(pathMode ? ovnRefPathAvoidFlagged : 0) {}

void ovnCUDSInQuery::ExcludeType(int32_t type) {
  if (m_pExcluded) m_pExcluded->AddType(type);
}

// A set of one record. The old tree and node are dropped because they were built for the previous
// set's table, and a single id needs no sorting.
int32_t ovnCUDSInQuery::SetRowset(ovnCUDSRecord* record) {
  if (!record || !m_pSet) return UDS_E_INVALIDARG;
  m_pTree.Release();
  m_pNode.Release();
  m_nSetTable = record->GetObjectType();
  m_pSet->Clear();
  m_pSet->Add(record->GetOID());
  m_bSorted = true;
  return 0;
}

// Reads the whole rowset into the set and rewinds it for the caller. If MoveFirst gives anything
// but 0, that status is returned with an empty set and table 0, which InitializeFilter then
// refuses.
int32_t ovnCUDSInQuery::SetRowset(ovnCUDSRowset* rowset) {
  if (!rowset || !m_pSet) return UDS_E_INVALIDARG;
  m_pSet->Clear();
  m_nSetTable = 0;
  m_bSorted = false;
  int32_t s = rowset->MoveFirst();
  if (s != 0) return s;
  do {
    ovnCUDSObjectPtr<ovnCUDSRecord> r;
    s = rowset->GetRecord(r.Receive());
    // A half-read set would reject records that belong to it, so it is emptied before the error is
    // returned.
    if (s < 0) {
      m_pSet->Clear();
      return s;
    }
    if (!r) break;
    m_nSetTable = r->GetObjectType();
    m_pSet->Add(r->GetOID());
    s = rowset->MoveNext();
  } while (s == 0);
  // A positive status from MoveNext just ends the loop; only a negative one discards the ids.
  if (s < 0) {
    m_pSet->Clear();
    return s;
  }
  return rowset->MoveFirst();
}

int32_t ovnCUDSInQuery::AddRecordToRowset(ovnCUDSRecord* record) {
  if (!record || !m_pSet) return UDS_E_INVALIDARG;
  // The first record fixes the table of the set; records of another table are refused from then
  // on.
  if (m_nSetTable != 0 && m_nSetTable != record->GetObjectType()) return UDS_E_INVALIDARG;
  m_nSetTable = record->GetObjectType();
  m_pSet->Add(record->GetOID());
  m_bSorted = false;
  return 0;
}

bool ovnCUDSInQuery::Clone(ovnCEntityNodeT<int32_t>* node, ovnCUDSInQuery** out) {
  if (!out) return false;
  *out = nullptr;
  // The path mode need not be carried over: the clone receives a finished tree, and
  // InitializeFilter returns at once when there is one.
  ovnCUDSObjectPtr<ovnCUDSInQuery> q(new ovnCUDSInQuery(false));
  if (!q) return false;
  q->m_nSetTable = m_nSetTable;
  q->m_nFilteredTable = m_nFilteredTable;
  q->m_pNode = node;
  q->m_pSet = m_pSet;
  q->m_pExcluded = m_pExcluded;
  q->m_pTree = m_pTree;
  // The id list is shared but this flag is held per object, so the list has to be sorted before
  // cloning.
  q->m_bSorted = m_bSorted;
  *out = q.Detach();
  return true;
}

int32_t ovnCUDSInQuery::InitializeFilter(ovnCUDSContext* context, int32_t tableId) {
  if (!context || m_nSetTable == 0) return UDS_E_INVALIDARG;
  if (m_pTree) return 0;
  m_nFilteredTable = tableId;
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  if (!context->QueryDbLayout(layout.Receive()) || !layout) return UDS_E_CATASTROPHIC;
  std::vector<int32_t>* ids = nullptr;
  m_pSet->GetContainerPtr(&ids);
  std::sort(ids->begin(), ids->end());
  m_bSorted = true;
  ovnCUDSObjectPtr<ovnCDbRefIDTree> tree;
  // With no path and two different tables, m_pTree stays empty and the call still returns 0;
  // Filter then answers UDS_S_REJECT_STOP.
  if (layout->FindRefPaths(tableId, m_nSetTable, m_nPathMode, m_pExcluded, tree.Receive()) &&
      tree) {
    m_pTree = tree;
  } else if (tableId == m_nSetTable) {
    // Records of the set's own table are members by their own identifier.
    m_pTree = new ovnCDbRefIDTree();
  }
  if (m_pTree) m_pNode = m_pTree->GetRoot();
  return 0;
}

bool ovnCUDSInQuery::Contains(int32_t key) {
  std::vector<int32_t>* ids = nullptr;
  m_pSet->GetContainerPtr(&ids);
  if (!m_bSorted) {
    std::sort(ids->begin(), ids->end());
    m_bSorted = true;
  }
  return std::binary_search(ids->begin(), ids->end(), key);
}

// Returns 0 to accept and UDS_S_REJECT to refuse. With the set {7, 3}, sorted to {3, 7}, a leaf
// record with key 7 is accepted and one with key 5 is refused.
int32_t ovnCUDSInQuery::Filter(ovnCUDSRecord* record) {
  if (!m_pTree || !m_pNode || !m_pSet || m_pSet->GetCount() == 0) return UDS_S_REJECT_STOP;
  if (!record) return UDS_E_INVALIDARG;
  if (!m_bSorted) Contains(0);  // clones made below see a sorted set
  const int32_t children = m_pNode->GetChildCount();
  if (children > 0) {
    // The children are alternative paths: the first one that yields a bound record accepts, and
    // the rest are not tried.
    for (int32_t i = 0; i < children; ++i) {
      ovnCEntityNodeT<int32_t>* child = m_pNode->ChildAt(i);
      if (!child) return UDS_E_CATASTROPHIC;
      ovnCUDSObjectPtr<ovnCUDSInQuery> clone;
      if (!Clone(child, clone.Receive())) return UDS_E_INTERNAL;
      ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
      int32_t s = record->EnumBoundRecords(child->GetValue(), clone, rowset.Receive(), 0);
      if (s < 0) return s;
      if (!rowset) continue;
      s = rowset->MoveFirst();
      rowset->MakePoolAccessible();
      if (s < 0) return s;
      if (s == 0) return 0;
    }
    return UDS_S_REJECT;
  }
  int32_t key = record->GetOID();
  // For this type the key is field 1 converted to int32, not the record's own id. A missing or
  // unconvertible field rejects the record instead of failing the query.
  if (record->GetObjectType() == 10) {
    const ovnCStdVariant* f = record->GetField(1);
    ovnCStdVariant k;
    if (!f) return UDS_S_REJECT;
    ovnCStdVariant copy(*f);
    if (!copy.VariantConvertTo(stdvt_int32, &k)) return UDS_S_REJECT;
    key = k.VariantGetAs<int32_t>();
  }
  return Contains(key) ? 0 : UDS_S_REJECT;
}
