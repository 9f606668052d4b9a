// Set queries: ovnCUDSInQuery accepts a record that is, or is connected
// through references to, one of a set of records of one table (the
// membership test of UDSIsObjectInCollection); ovnCUDSPrimaryKeysQuery
// fetches records by object identifiers taken from an enumerator.
// A query and its clones share the set, the excluded types and the
// reference-id tree: one thread at a time.
#pragma once

#include <cstdint>

#include "ovnentitytree.h"
#include "ovnenum.h"
#include "ovnquery.h"

class IUDSEnumVariant;

class ovnCUDSPrimaryKeysQuery : public ovnCUDSQuery {
 public:
  static ovnCUDSPrimaryKeysQuery* Create() { return new ovnCUDSPrimaryKeysQuery(); }
  // Not counted: the caller keeps it alive while rowsets use it.
  void SetPKeyEnumerator(IUDSEnumVariant* keys) { m_pKeys = keys; }
  // Seek by object id through the enumerator; -65559 without one.
  int32_t FillRestriction(ovnCDbTableLayout* table, ovnCUDSRestriction* restriction) override;

 private:
  IUDSEnumVariant* m_pKeys = nullptr;
};

class ovnCUDSInQuery : public ovnCUDSQuery {
 public:
  // pathMode true: reference paths avoid flagged references (mode 2).
  explicit ovnCUDSInQuery(bool pathMode);
  static ovnCUDSInQuery* Create(bool pathMode) { return new ovnCUDSInQuery(pathMode); }

  // Reference paths never pass through tables of an excluded type.
  void ExcludeType(int32_t type);
  // The set becomes this one record; the tree is built again on the next
  // InitializeFilter.
  int32_t SetRowset(ovnCUDSRecord* record);
  // The set becomes every record of the rowset, which is left on its first
  // record; 100002 for an empty rowset.
  int32_t SetRowset(ovnCUDSRowset* rowset);
  // -65536 for a record of a table other than the set's.
  int32_t AddRecordToRowset(ovnCUDSRecord* record);
  bool Clone(ovnCEntityNodeT<int32_t>* node, ovnCUDSInQuery** out);

  int32_t InitializeFilter(ovnCUDSContext* context, int32_t tableId) override;
  // 0 member or connected to one, 100020 not, 100021 nothing can pass.
  int32_t Filter(ovnCUDSRecord* record) override;

  int32_t GetSetTable() const { return m_nSetTable; }
  int32_t GetSetCount() const { return m_pSet ? m_pSet->GetCount() : 0; }
  bool HasTree() const { return m_pTree.get() != nullptr; }
  int32_t GetPathMode() const { return m_nPathMode; }

 private:
  bool Contains(int32_t key);

  ovnCUDSObjectPtr<ovnCOidList> m_pSet;
  ovnCUDSObjectPtr<ovnCUDSObjectTypes> m_pExcluded;
  int32_t m_nSetTable = 0;
  int32_t m_nFilteredTable = 0;
  int32_t m_nPathMode = 0;
  ovnCUDSObjectPtr<ovnCDbRefIDTree> m_pTree;
  ovnCUDSObjectPtr<ovnCEntityNodeT<int32_t>> m_pNode;
  bool m_bSorted = false;
};
