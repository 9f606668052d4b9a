// Record filters, queries and the restriction a table provider executes.
//
// A rowset opened with a query: the query fills a restriction (index, seek
// type, points, sort predicate, itself as filter); the provider calls
// PrepareRestriction, positions by the seek type and calls the filter on
// every record it reaches: 0 accept, 100020 reject, 100021 reject and end
// the scan, negative failure. Nothing here is locked: one thread uses a
// query, its restriction and its rowset at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "ovndblayout.h"
#include "ovnenum.h"
#include "ovnrecord.h"
#include "ovnstring.h"
#include "ovnudsobject.h"
#include "ovnvariantlist.h"

class IUDSEnumVariant;
struct UdaRowTerm;

enum ovnSeekType : int32_t {
  ovnSeekEqual = 0,
  ovnSeekLess = 1,
  ovnSeekLessEqual = 2,
  ovnSeekGreater = 3,
  ovnSeekGreaterEqual = 4,
  ovnSeekByOID = 5,
  ovnSeekNone = 6,
  ovnSeekPrefix = 7,
};

enum ovnSortMode : int32_t { ovnSortAscending = 0, ovnSortDescending = 1 };

// Chain type: 0 every member must accept, 1 one accepting member is enough.
enum ovnSFT : int32_t { ovnSFTAll = 0, ovnSFTAny = 1 };

// A row as the storage read it, before a record object is made of it:
// value i is field i + 1, as the record would hold them.
struct ovnCUDSRowValues {
  const ovnCStdVariant* values = nullptr;
  int32_t count = 0;
  int32_t oid = 0;
  ovnCDbTableLayout* layout = nullptr;  // the row's table
};

class ovnCUDSRecordFilter : public ovnCUDSObject {
 public:
  virtual int32_t Filter(ovnCUDSRecord* record);
  // Decides on a row without its record where it can: the answer Filter
  // would give the record made of the row, or 100103 when only the record
  // can tell (the default).
  virtual int32_t FilterRow(const ovnCUDSRowValues& row);
  // A row test the storage can run before a row is read (UdaSetRowFilter
  // terms over the table's columns) that holds only for rows this filter
  // rejects without a failure; false when there is none (the default).
  // The filter still judges every row the storage hands over.
  virtual bool GetStorageRejectTest(ovnCDbTableLayout* layout, std::vector<UdaRowTerm>* out);
  // The comparison on the index's key field past which this filter ends an
  // index range scan (its 100021), as a storage term for the storage's
  // read-ahead; false when there is none (the default). A hint: the filter
  // still judges every row.
  virtual bool GetReadAheadStop(ovnCDbTableLayout* layout, UdaRowTerm* out);
  virtual int32_t InitializeFilter(ovnCUDSContext* context, int32_t tableId);
  // True hands over an index layout, a seek type and points, each object
  // with one reference.
  virtual bool GetIndexInfo(ovnCUDSContext* context, ovnCDbIndexLayout** index, ovnSeekType* seek,
                            ovnCDbVariantList** points);

  // Combination of statuses ordered 0 < 100020 < 100021 (failures as the
  // rules say, not by that order).
  static int32_t MaxFilterStatus(int32_t a, int32_t b);
  static int32_t MinFilterStatus(int32_t a, int32_t b);
};

class ovnCUDSFilterChain : public ovnCUDSRecordFilter {
 public:
  explicit ovnCUDSFilterChain(ovnSFT type) : m_type(type) {}
  static ovnCUDSFilterChain* Create(ovnSFT type) { return new ovnCUDSFilterChain(type); }
  int32_t Filter(ovnCUDSRecord* record) override;
  int32_t InitializeFilter(ovnCUDSContext* context, int32_t tableId) override;
  void AppendFilter(ovnCUDSRecordFilter* filter);
  void DiscardFilter(ovnCUDSRecordFilter* filter);
  void DiscardAllFilters() { m_members.clear(); }
  int32_t GetFilterCount() const { return static_cast<int32_t>(m_members.size()); }

 private:
  std::vector<ovnCUDSObjectPtr<ovnCUDSRecordFilter>> m_members;
  ovnSFT m_type;
};

// Accepts records whose key fields (or OID, without an index) equal the
// expected values.
class ovnCUDSKeyFilter : public ovnCUDSRecordFilter {
 public:
  ovnCUDSKeyFilter(ovnCDbIndexLayout* index, ovnCDbVariantList* values)
      : m_pIndex(index), m_pValues(values) {}
  int32_t Filter(ovnCUDSRecord* record) override;

 private:
  ovnCUDSObjectPtr<ovnCDbIndexLayout> m_pIndex;
  ovnCUDSObjectPtr<ovnCDbVariantList> m_pValues;
};

// Sends one event about a record to its context's sinks.
int32_t SendRecordEvent(ovnCUDSRecord* record, ovnNotificationCode code);

class ovnCUDSQueryPivot : public ovnCUDSObject {
 public:
  ovnCUDSQueryPivot() = default;
  ovnCUDSQueryPivot(int32_t indexId, ovnSeekType seek, ovnCDbVariantList* points);
  ovnCUDSQueryPivot(const char16_t* indexName, ovnSeekType seek, ovnCDbVariantList* points);
  static ovnCUDSQueryPivot* Create() { return new ovnCUDSQueryPivot(); }

  void SetIndexByID(int32_t indexId);
  void SetIndexByName(const char16_t* name);
  void SetSeekType(ovnSeekType seek) { m_seek = seek; }
  ovnSeekType GetSeekType() const { return m_seek; }
  void SetIndexPoints(ovnCDbVariantList* points) { m_pPoints = points; }
  bool GetIndexPoints(ovnCDbVariantList** out) const;
  bool GetIndexID(int32_t* id) const;
  bool GetIndexName(ovnstring_t* name) const;
  // 100001 when the pivot names no index (out untouched).
  int32_t GetIndexLayout(ovnCDbTableLayout* table, ovnCDbIndexLayout** out);
  // Converts the pivot's points to the key fields' types into `out` (a new
  // list); the pivot's own list is not changed.
  int32_t AdjustIndexPoints(ovnCDbIndexLayout* index, ovnCDbVariantList** out);

 private:
  ovnCStdVariant m_selector;
  ovnSeekType m_seek = ovnSeekNone;
  ovnCUDSObjectPtr<ovnCDbVariantList> m_pPoints;
  // Points adjusted by the last GetIndexLayout.
  ovnCUDSObjectPtr<ovnCDbVariantList> m_pAdjusted;
  friend class ovnCUDSQuery;
};

class ovnCUDSComparer : public ovnCUDSObject {
 public:
  // 100100 equal, 100101 first less, 100102 first greater, negative failure.
  virtual int32_t Compare(ovnCUDSRecord* a, ovnCUDSRecord* b) = 0;
};

class ovnCUDSFieldComparer : public ovnCUDSComparer {
 public:
  explicit ovnCUDSFieldComparer(uint16_t ordinal) : m_wOrdinal(ordinal) {}
  explicit ovnCUDSFieldComparer(const char16_t* name) : m_wOrdinal(0), m_strName(name) {}
  int32_t Compare(ovnCUDSRecord* a, ovnCUDSRecord* b) override;

 private:
  uint16_t m_wOrdinal;
  ovnstring_t m_strName;
};

class ovnCUDSSortPred : public ovnCUDSObject {
 public:
  ovnCUDSSortPred(ovnCUDSComparer* comparer, ovnSortMode mode)
      : m_pComparer(comparer), m_mode(mode) {}
  // A strict order; after the first failure it answers false and keeps the
  // status.
  bool Precedes(ovnCUDSRecord* a, ovnCUDSRecord* b);
  int32_t GetStatus() const { return m_nStatus; }
  bool GetComparer(ovnCUDSComparer** out) const;
  ovnSortMode GetSortMode() const { return m_mode; }

 private:
  ovnCUDSObjectPtr<ovnCUDSComparer> m_pComparer;
  ovnSortMode m_mode;
  int32_t m_nStatus = 0;
};

class ovnCUDSRestriction : public ovnCUDSObject {
 public:
  ovnCUDSRestriction();
  static ovnCUDSRestriction* Create() { return new ovnCUDSRestriction(); }

  void SetSeekType(ovnSeekType seek) { m_seek = seek; }
  ovnSeekType GetSeekType() const { return m_seek; }
  void SetIndexLayout(ovnCDbIndexLayout* index) { m_pIndex = index; }
  bool GetIndexLayout(ovnCDbIndexLayout** out) const;
  ovnCDbIndexLayout* PeekIndexLayout() const { return m_pIndex.get(); }
  int32_t GetIndexID() const { return m_pIndex ? m_pIndex->GetIndexID() : 0; }
  void AddIndexPoint(const ovnCStdVariant& value);
  void ClearIndexPoints();
  ovnCStdVariant* GetIndexPoint(int32_t index);
  bool SetIndexPoint(int32_t index, const ovnCStdVariant& value);
  int32_t GetIndexPointCount() const;
  void SetIndexPoints(ovnCDbVariantList* points) { m_pPoints = points; }
  void SetFilter(ovnCUDSRecordFilter* filter) { m_pFilter = filter; }
  bool GetFilter(ovnCUDSRecordFilter** out) const;
  ovnCUDSRecordFilter* PeekFilter() const { return m_pFilter.get(); }
  void SetSortPred(ovnCUDSSortPred* pred) { m_pSortPred = pred; }
  bool GetSortPred(ovnCUDSSortPred** out) const;
  void SetPKeyEnumerator(IUDSEnumVariant* e) { m_pPKeyEnum = e; }
  IUDSEnumVariant* GetPKeyEnumerator() const { return m_pPKeyEnum; }
  void SetStartOffset(int32_t offset) { m_nStartOffset = offset; }
  int32_t GetStartOffset() const { return m_nStartOffset; }

 private:
  ovnCUDSObjectPtr<ovnCDbIndexLayout> m_pIndex;
  ovnSeekType m_seek = ovnSeekNone;
  ovnCUDSObjectPtr<ovnCDbVariantList> m_pPoints;
  ovnCUDSObjectPtr<ovnCUDSRecordFilter> m_pFilter;
  ovnCUDSObjectPtr<ovnCUDSSortPred> m_pSortPred;
  IUDSEnumVariant* m_pPKeyEnum = nullptr;
  int32_t m_nStartOffset = 0;
};

class ovnCUDSQuery : public ovnCUDSRecordFilter {
 public:
  void SetQueryPivot(ovnCUDSQueryPivot* pivot) { m_pPivot = pivot; }
  void ResetQueryPivot() { m_pPivot.Release(); }
  bool GetQueryPivot(ovnCUDSQueryPivot** out) const;
  void SetSortPredicate(ovnCUDSComparer* comparer, ovnSortMode mode);
  void SetSortPredicate(uint16_t ordinal, ovnSortMode mode);
  void SetSortPredicate(const char16_t* fieldName, ovnSortMode mode);
  bool GetSortPredicate(ovnCUDSSortPred** out) const;
  virtual int32_t FillRestriction(ovnCDbTableLayout* table, ovnCUDSRestriction* restriction);

 private:
  ovnCUDSObjectPtr<ovnCUDSQueryPivot> m_pPivot;
  ovnCUDSObjectPtr<ovnCUDSSortPred> m_pSortPred;
};

int32_t PrepareRestriction(ovnCUDSRestriction* restriction, ovnCUDSContext* context,
                           int32_t tableId);
