// Record sets and queries of the user data layer. A set walks one source
// with a store rowset: all records of a table (narrowed by a query), the
// records bound to one record through one link, or the quick-spell search
// over a text prefix. Query holders (UdsQuery, UdsInQuery, UdsFilterChain)
// and the index-pivot functions build what narrows a set.
//
// Stepping: MoveNext opens the rowset on first use; while the first flag
// is set the next step is MoveFirst. An empty set answers 100002 on every
// step; Reset starts again at the first row of the open rowset.
// A set, its rowset and its query belong to the thread that opened them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "ovnoqlquery.h"
#include "userdata/udsrecord.h"

class ovnCUDSInQuery;

// Anything that hands out a store object to narrow a set: a query holder
// gives its query (or filter), a set gives its rowset.
class UdsFilterSource {
 public:
  // The held object with a reference (as the object store's base type).
  virtual int32_t GetFilter(ovnCUDSObject** out) = 0;
  virtual ~UdsFilterSource() = default;
  // The held query; only query holders have one.
  virtual bool GetQuery(ovnCUDSQuery** out) {
    if (out) *out = nullptr;
    return false;
  }
};

// A filter source whose record filter asks its own Filter; the source must
// outlive every set opened with it.
class UdsRecordFilterSource : public UdsFilterSource {
 public:
  // 0 accepts the record, 100020 rejects it.
  virtual int32_t Filter(ovnCUDSRecord* record) = 0;
  int32_t GetFilter(ovnCUDSObject** out) override;
};

// A field stream with one reference.
class UdsStreamPtr {
 public:
  UdsStreamPtr() = default;
  bool IsNull() const { return !m_pStream; }
  ovnCUDSDBStream** Receive() { return m_pStream.Receive(); }
  int32_t Write(const void* data, uint32_t size, uint32_t* written);
  int32_t Read(void* data, uint32_t size, uint32_t* read);
  int32_t Seek(ovnSeekOrigin origin, int32_t offset, int32_t* position);
  int32_t SetSize(uint32_t size);
  int32_t SaveChanges();
  void SaveChangesOrThrow() { UdsThrowIfFailed(SaveChanges()); }

 private:
  ovnCUDSObjectPtr<ovnCUDSDBStream> m_pStream;
};

class UdsRecordSet : public UdsFilterSource {
 public:
  UdsRecordSet() = default;
  UdsRecordSet(const UdsRecordSet& other) { *this = other; }
  // Takes the other's source, position flag, rowset and query, not its
  // current record.
  UdsRecordSet& operator=(const UdsRecordSet& other);
  ~UdsRecordSet() override { Close(); }

  // Opens the rowset when needed, then hands it out (the set is then on
  // its first row).
  int32_t GetFilter(ovnCUDSObject** out) override;
  int32_t GetRowset(ovnCUDSRowset** out);

  // A bound set hands the context pool back before its rowset goes. The
  // context and the quick-spell text stay.
  void Close();
  void SetTableId(const UdsContextPtr& context, int32_t tableId, UdsFilterSource* query);
  void SetBound(ovnCUDSRecord* record, UdsFilterSource* query, int32_t relation);
  void SetQuickSpell(const UdsContextPtr& context, const char16_t* text, ovnCUDSObjectTypes* types);

  // 0 opened (or already open), else the store's status.
  int32_t Open();
  // 0 on a row, 100002 after the last (or on an empty set), negative failure.
  // A step of an open set goes straight to its rowset.
  int32_t MoveNext() {
    m_pCurrent.Release();
    const int32_t status = m_pRowset && !m_bFirst ? m_pRowset->MoveNext() : OpenAndMove();
    // The rowset stays on its last row after the end; the set does not.
    m_bPastEnd = status == UDS_S_NOMOREROWS;
    return status;
  }
  void Reset();
  // The current row as a raw record with a reference; fetched when the set
  // holds none. -65557 when never opened or past the end. Inline: a typed
  // set's walk asks it once a row, without `out`.
  int32_t GetCurrentRecord(ovnCUDSRecord** out) {
    if (out) *out = nullptr;
    if (!m_pCurrent) {
      // Never opened, or not yet on a row.
      if (!m_pRowset || m_bFirst || m_bPastEnd) return UDS_E_NOTANOBJECT;
      const int32_t status = m_pRowset->GetRecord(m_pCurrent.Receive());
      if (status == UDS_S_NOMOREROWS) return UDS_E_NOTANOBJECT;
      if (status < 0) return status;
      if (!m_pCurrent) return UDS_E_NOTANOBJECT;
    }
    if (out) {
      m_pCurrent->_AddRef();
      *out = m_pCurrent.get();
    }
    return 0;
  }

  int32_t OpenStream(const char16_t* fieldName, uint32_t flags, UdsStreamPtr& out);
  void OpenStreamOrThrow(const char16_t* fieldName, uint32_t flags, UdsStreamPtr& out) {
    UdsThrowIfFailed(OpenStream(fieldName, flags, out));
  }

  int32_t GetTableId() const { return m_nTableId; }

 protected:
  // The row GetCurrentRecord last fetched, without a reference.
  ovnCUDSRecord* PeekCurrentRecord() const { return m_pCurrent.get(); }

 private:
  // MoveNext of a set not open yet or before its first row.
  int32_t OpenAndMove();

  ovnCUDSObjectPtr<ovnCUDSContext> m_pContext;
  ovnCUDSRecordPtr m_pSource;
  int32_t m_nRelation = 0;
  bool m_bFirst = false;
  bool m_bPastEnd = false;
  ovnCUDSObjectPtr<ovnCUDSRowset> m_pRowset;
  ovnCUDSObjectPtr<ovnCUDSQuery> m_pQuery;
  int32_t m_nTableId = 0;
  ovnstring_t m_strText;
  ovnCUDSObjectPtr<ovnCUDSObjectTypes> m_pTypes;
  ovnCUDSRecordPtr m_pCurrent;
};

// A typed set: a step that answers true on a row, and the current row as
// the table's record class.
template <class R>
class UdsTypedRecordSet : public UdsRecordSet {
 public:
  void SetTable(const UdsContextPtr& context, UdsFilterSource* query) {
    SetTableId(context, R::kTableId, query);
  }
  // False at the end of rows; a failure throws.
  bool Next() { return UdsThrowIfFailed(MoveNext()) != UDS_S_NOMOREROWS; }
  // Throws -65557 when never opened or past the end.
  R GetCurrent() {
    // The set keeps the row; the record takes its own reference.
    UdsThrowIfFailed(GetCurrentRecord(nullptr));
    return R(PeekCurrentRecord());
  }
};

// A query-language query (index pivot, sort, join, parameters) whose
// record filter can be delegated to another filter source.
class UdsQuery : public UdsFilterSource {
 public:
  UdsQuery();
  UdsQuery(const UdsQuery& other) = default;
  UdsQuery& operator=(const UdsQuery&) = default;

  int32_t GetFilter(ovnCUDSObject** out) override;
  bool GetQuery(ovnCUDSQuery** out) override;

  void SetQueryText(const char16_t* text);
  void SetQueryText(const char* text);
  bool Parse();
  class UdsQueryParam GetParam(const char16_t* name);
  void SetPivot(ovnCUDSQueryPivot* pivot);
  void SetSortPredicate(ovnCUDSComparer* comparer, ovnSortMode mode);
  void SetSortPredicate(const char16_t* fieldName, ovnSortMode mode);
  void SetSortPredicate(uint16_t ordinal, ovnSortMode mode);
  void SetJoinAlgorithm(ovnJoinAlg alg);
  // The query then filters by the source's filter instead of its text.
  void SetParameters(UdsFilterSource& source);
  void ReleaseParameters();

 private:
  class Query;
  Query* Held() const;
  ovnCUDSObjectPtr<ovnCOQLQuery> m_pQuery;  // a Query
};

// One named parameter of a query, with a cached value.
class UdsQueryParam {
 public:
  UdsQueryParam(ovnCOQLParameterMap* map, const char16_t* name);
  UdsQueryParam(const UdsQueryParam& other) = default;

  // -65563 for a value without a value (the cache keeps the previous one).
  int32_t Set(const ovnCStdVariant& value);
  // -65557 when the map holds no such parameter or value.
  int32_t Get(ovnCStdVariant* out);
  bool HasValue();

  UdsQueryParam& operator=(const UdsQueryParam& other);
  UdsQueryParam& operator=(const ovnCStdVariant& value);
  UdsQueryParam& operator=(const ovnstring_t& value);
  UdsQueryParam& operator=(const char16_t* value);
  UdsQueryParam& operator=(double value);
  UdsQueryParam& operator=(float value);
  UdsQueryParam& operator=(int32_t value);
  UdsQueryParam& operator=(int16_t value);
  UdsQueryParam& operator=(uint32_t value);
  UdsQueryParam& operator=(uint16_t value);
  ovnCStdVariant GetValue();

 private:
  ovnstring_t m_strName;
  ovnCStdVariant m_value;
  ovnCUDSObjectPtr<ovnCOQLParameterMap> m_pMap;
};

class UdsInQuery : public UdsFilterSource {
 public:
  explicit UdsInQuery(bool pathMode);
  UdsInQuery(const UdsInQuery& other) = default;
  int32_t GetFilter(ovnCUDSObject** out) override;
  bool GetQuery(ovnCUDSQuery** out) override;
  int32_t SetRowset(UdsFilterSource& source);
  int32_t SetRecord(const UdsRecord& record);
  int32_t AddRecord(const UdsRecord& record);
  void SetRowsetOrThrow(UdsFilterSource& source) { UdsThrowIfFailed(SetRowset(source)); }
  void SetRecordOrThrow(const UdsRecord& record) { UdsThrowIfFailed(SetRecord(record)); }
  void AddRecordOrThrow(const UdsRecord& record) { UdsThrowIfFailed(AddRecord(record)); }
  void ExcludeType(int32_t tableId);

 private:
  ovnCUDSObjectPtr<ovnCUDSInQuery> m_pQuery;
};

class UdsFilterChain : public UdsFilterSource {
 public:
  explicit UdsFilterChain(ovnSFT type);
  UdsFilterChain(ovnSFT type, UdsFilterSource& first, UdsFilterSource& second);
  int32_t GetFilter(ovnCUDSObject** out) override;
  void AppendFilter(UdsFilterSource& source);
  void DiscardFilter(UdsFilterSource& source);

 private:
  ovnCUDSObjectPtr<ovnCUDSFilterChain> m_pChain;
};

class UdsObjectTypes {
 public:
  UdsObjectTypes();
  UdsObjectTypes(const UdsObjectTypes& other) = default;
  void AddType(int32_t tableId) { m_pTypes->AddType(tableId); }
  void Clear() { m_pTypes->Clear(); }
  bool HasType(int32_t tableId) const { return m_pTypes->HasType(tableId); }
  ovnCUDSObjectTypes* Get() const { return m_pTypes.get(); }

 private:
  ovnCUDSObjectPtr<ovnCUDSObjectTypes> m_pTypes;
};

// A query whose filter is a record filter given at construction.
class UdsFilterQuery : public ovnCUDSQuery {
 public:
  explicit UdsFilterQuery(ovnCUDSRecordFilter* filter) : m_pFilter(filter) {}
  int32_t Filter(ovnCUDSRecord* record) override;

 private:
  ovnCUDSObjectPtr<ovnCUDSRecordFilter> m_pFilter;
};

// Index pivots: the keys are added in order up to the first one without a
// value. The pivot comes back with one reference.
ovnCUDSQueryPivot* CreateIndexPivot(ovnSeekType seek, const char16_t* indexName,
                                    const ovnCStdVariant& k1, const ovnCStdVariant& k2,
                                    const ovnCStdVariant& k3, const ovnCStdVariant& k4,
                                    const ovnCStdVariant& k5);
ovnCUDSQueryPivot* CreateIndexPivotById(ovnSeekType seek, int32_t indexId, const ovnCStdVariant& k1,
                                        const ovnCStdVariant& k2, const ovnCStdVariant& k3,
                                        const ovnCStdVariant& k4, const ovnCStdVariant& k5);
// A variant that holds no value (32-bit type, flag 0x200): an empty key.
ovnCStdVariant UdsNoValue();
// A query over the named index whose key list holds exactly `keys`, each
// added even when it has no value.
UdsQuery UdsIndexQuery(ovnSeekType seek, const char16_t* indexName,
                       std::initializer_list<ovnCStdVariant> keys);
