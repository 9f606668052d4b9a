// Collections, queries, pivots, streams and the catalogue; see
// udsmodel/udsstore.h.
#include "udsmodel/udsstore.h"

#include "ovndblayout.h"
#include "ovnvariantlist.h"

// --- queries ---

int32_t ovnCUdsQueryWrapper::Filter(ovnCUDSRecord* record) {
  // The qualified call reaches the base class directly. An unqualified Filter would dispatch back
  // to this override and never end.
  return m_pDelegate ? m_pDelegate->Filter(record) : ovnCUDSQuery::Filter(record);
}

int32_t ovnCUdsQueryWrapper::InitializeFilter(ovnCUDSContext* context, int32_t tableId) {
  return m_pDelegate ? m_pDelegate->InitializeFilter(context, tableId)
                     : ovnCUDSQuery::InitializeFilter(context, tableId);
}

// The key list ends at the first null pointer or Null variant, so a caller can pass a fixed number
// of keys and fill in only the leading ones: {a, null, c} gives the single point a, and c is
// ignored.
ovnCUdsIndexPivot::ovnCUdsIndexPivot(ovnSeekType seek, const char16_t* indexName,
                                     std::initializer_list<const ovnCStdVariant*> keys)
    : m_pPivot(ovnCUDSQueryPivot::Create()) {
  if (!m_pPivot) return;
  m_pPivot->SetIndexByName(indexName);
  m_pPivot->SetSeekType(seek);
  ovnCUDSObjectPtr<ovnCDbVariantList> points(ovnCDbVariantList::Create());
  // Without the list the pivot keeps its index and seek type but gets no points.
  if (!points) return;
  for (const ovnCStdVariant* key : keys) {
    if (!key || key->IsNull()) break;
    points->Add(*key);
  }
  m_pPivot->SetIndexPoints(points);
}

ovnCUdsQuery::ovnCUdsQuery() : m_pWrapper(new ovnCUdsQueryWrapper()) {}

// Hands out a counted reference that the caller must release. The wrapper stays the same object
// when its delegate changes, so a filter handed out earlier follows a later SetFilterSource.
void ovnCUdsQuery::GetFilter(ovnCUDSQuery** out) {
  *out = m_pWrapper.get();
  if (*out) (*out)->_AddRef();
}

void ovnCUdsQuery::SetFilterSource(ovnBCFilter* source) {
  if (!m_pWrapper) return;
  ovnCUDSObjectPtr<ovnCUDSQuery> filter;
  // With a null source the filter stays empty, which removes the delegate and returns the wrapper
  // to the base class filtering.
  if (source) source->GetFilter(filter.Receive());
  m_pWrapper->SetDelegate(filter.get());
}

void ovnCUdsQuery::SetPivot(const ovnCUdsIndexPivot& pivot) {
  if (m_pWrapper) m_pWrapper->SetQueryPivot(pivot.GetPivot());
}

// --- streams and extractors ---

int32_t ovnCUdsStreamPtr::Write(const void* buffer, uint32_t size, uint32_t* written) {
  // An unopened stream answers with an error status, and neither the buffer nor the count is
  // written.
  return m_pStream ? m_pStream->Write(buffer, size, written) : UDS_E_INTERNAL;
}

int32_t ovnCUdsStreamPtr::Read(void* buffer, uint32_t capacity, uint32_t* read) {
  return m_pStream ? m_pStream->Read(buffer, capacity, read) : UDS_E_INTERNAL;
}

int32_t ovnCUdsExtractorPtr::Fetch(void* buffer, uint32_t size, uint32_t* records) {
  return m_pExtractor ? m_pExtractor->Fetch(buffer, size, records) : UDS_E_INTERNAL;
}

// True means the rows have run out, the opposite sense of MoveNextOrThrow, where true means there
// is a row.
bool ovnCUdsExtractorPtr::FetchOrThrow(void* buffer, uint32_t size, uint32_t* records) {
  return UdsCheck(Fetch(buffer, size, records)) == UDS_S_NOMOREROWS;
}

// --- collections ---

ovnBCUdsCollectionRW::ovnBCUdsCollectionRW() : m_state(std::make_shared<State>()) {}

void ovnBCUdsCollectionRW::SetTable(ovnCUDSContext* context, int32_t tableId, ovnBCFilter* query) {
  Clear();
  m_state->context = context;
  m_state->tableId = tableId;
  if (query) query->GetFilter(m_state->query.Receive());
}

// A bound collection takes its rows from the owner record. The context carried over by Clear is
// dropped at the end, and OpenStream asks the owner for its context instead.
void ovnBCUdsCollectionRW::SetBound(ovnCUDSRecord* owner, int32_t relation, ovnBCFilter* query) {
  Clear();
  m_state->owner = owner;
  m_state->relation = relation;
  m_state->atStart = false;
  m_state->tableId = 0;
  if (query) query->GetFilter(m_state->query.Receive());
  m_state->context.Release();
}

void ovnBCUdsCollectionRW::Clear() {
  // A new set-up never moves the cursor of a copy made earlier.
  auto fresh = std::make_shared<State>();
  // Only the context survives. Table, owner, query, rowset and position start afresh, while copies
  // that share the old state keep it.
  fresh->context = m_state->context;
  m_state = fresh;
}

int32_t ovnBCUdsCollectionRW::GetRowset(ovnCUDSRowset** out) {
  if (!m_state->rowset) {
    // Opening goes through MoveNext, so a collection not yet opened also steps onto its first row,
    // and the caller's next MoveNext goes to the second. An empty result is no failure: the rowset
    // is still returned with 0.
    const int32_t status = MoveNext();
    if (status < 0) return status;
  }
  *out = m_state->rowset.get();
  if (*out) (*out)->_AddRef();
  return 0;
}

// Does nothing when the rowset is already open, so callers need not check first.
int32_t ovnBCUdsCollectionRW::Open() {
  State& s = *m_state;
  if (s.rowset) return 0;
  int32_t status;
  if (s.owner) {
    status =
        s.owner->EnumBoundRecords(s.relation, s.query.get(), s.rowset.Receive(), ovnbrfChildren);
  } else {
    if (!s.context) return UDS_E_INTERNAL;
    status = s.context->OpenRowset(s.tableId, s.query.get(), s.rowset.Receive());
  }
  if (status < 0) return status;
  // A success status without a rowset counts as a failure, because the callers use the rowset
  // unchecked.
  if (!s.rowset) return UDS_E_INTERNAL;
  s.atStart = true;
  return 0;
}

int32_t ovnBCUdsCollectionRW::MoveNext() {
  State& s = *m_state;
  // The cached record belongs to the row being left. If it stayed, the next Peek or Take would
  // return it for the new row.
  s.current.Release();
  const int32_t opened = Open();
  if (opened < 0) return opened;
  if (s.atStart) {
    s.lastMove = s.rowset->MoveFirst();
    // The mark is cleared only when a first row was found. On an empty rowset the next call
    // therefore tries MoveFirst again.
    if (s.lastMove == 0) s.atStart = false;
    return s.lastMove;
  }
  s.lastMove = s.rowset->MoveNext();
  return s.lastMove;
}

bool ovnBCUdsCollectionRW::MoveNextOrThrow() { return UdsCheck(MoveNext()) != UDS_S_NOMOREROWS; }

// Keeps the open rowset, so the query is not run again; the next MoveNext goes to the first row
// through MoveFirst.
void ovnBCUdsCollectionRW::Reset() {
  m_state->current.Release();
  m_state->lastMove = 0;
  m_state->atStart = true;
}

int32_t ovnBCUdsCollectionRW::CurrentRecord(ovnCUDSRecord** out) {
  const int32_t status = PeekCurrentRecord(out);
  if (status >= 0 && *out) (*out)->_AddRef();
  return status;
}

// The pointer is borrowed: the shared state holds the reference, and a MoveNext or Reset on this
// collection or a copy sharing the state drops it. CurrentRecord is the variant that adds a
// reference for the caller.
int32_t ovnBCUdsCollectionRW::PeekCurrentRecord(ovnCUDSRecord** out) {
  State& s = *m_state;
  *out = nullptr;
  if (s.current) {
    *out = s.current.get();
    return 0;
  }
  if (!s.rowset) return UDS_E_NOTANOBJECT;
  // Past the last row there is no current object.
  if (s.lastMove == UDS_S_NOMOREROWS) return UDS_S_NOMOREROWS;
  const int32_t status = s.rowset->GetRecord(s.current.Receive());
  if (status < 0) return status;
  *out = s.current.get();
  return status;
}

// Gives the caller its own reference but, unlike PeekCurrentRecord, does not cache a newly fetched
// record, so the collection keeps no hold on it.
int32_t ovnBCUdsCollectionRW::TakeCurrentRecord(ovnCUDSRecord** out) {
  State& s = *m_state;
  *out = nullptr;
  if (s.current) {
    *out = s.current.get();
    (*out)->_AddRef();
    return 0;
  }
  if (!s.rowset) return UDS_E_NOTANOBJECT;
  if (s.lastMove == UDS_S_NOMOREROWS) return UDS_S_NOMOREROWS;
  const int32_t status = s.rowset->GetRecord(out);
  // A record delivered along with a failure is released here, so the caller never has to free
  // anything after an error.
  if (status < 0 && *out) {
    (*out)->_Release();
    *out = nullptr;
  }
  return status;
}

// Flag 0x4 chooses the key's meaning. With it, the key is the owner's object id, or 0 for a plain
// table, `field` is ignored and the rowset is opened on demand. Without it, the key is the field's
// ordinal in the table layout and the rowset must already be open. Relation 101203, for example,
// looks the field up in table 1012.
int32_t ovnBCUdsCollectionRW::OpenStream(const char16_t* field, uint32_t flags,
                                         ovnCUdsStreamPtr& out) {
  State& s = *m_state;
  int32_t key = 0;
  if (flags & 0x4) {
    const int32_t status = Open();
    if (status < 0) return status;
    key = s.owner ? s.owner->GetOID() : 0;
  } else {
    if (!s.rowset) return UDS_E_INTERNAL;
    // A bound collection's elements hold the relation: table = relation / 100.
    const int32_t table = s.owner ? s.relation / 100 : s.tableId;
    ovnCUDSContext* context = s.owner ? s.owner->PeekContext() : s.context.get();
    ovnCUDSObjectPtr<ovnCDbLayout> layout;
    ovnCUDSObjectPtr<ovnCDbTableLayout> tableLayout;
    uint16_t ordinal = 0;
    if (!context || !field || !context->QueryDbLayout(layout.Receive()) ||
        !layout->GetTable(table, tableLayout.Receive()) ||
        !tableLayout->GetFieldOrdinal(field, &ordinal))
      return UDS_E_INTERNAL;
    key = ordinal;
  }
  ovnCUDSObjectPtr<ovnCUDSDBStream> stream;
  const int32_t status = s.rowset->OpenStream(key, flags, stream.Receive());
  if (status < 0) return status;
  out.m_pStream = stream;
  return status;
}

void ovnBCUdsCollectionRW::OpenStreamOrThrow(const char16_t* field, uint32_t flags,
                                             ovnCUdsStreamPtr& out) {
  // OpenStream leaves `out` alone on failure, so the old stream is dropped first and a throw
  // cannot leave it in place.
  out.m_pStream.Release();
  UdsCheck(OpenStream(field, flags, out));
}

// --- catalogue ---

uint16_t UdsStoredPropType(UdsKind kind) {
  // The default covers Long and also the enumerated kinds FixType, CategoryType and ViaType, which
  // are stored as 32-bit integers.
  switch (kind) {
    case UdsKind::String: return CEVT_LPWSTR;
    case UdsKind::Text: return CEVT_STREAM;
    case UdsKind::Real: return CEVT_R8;
    case UdsKind::Flag: return CEVT_BOOL;
    case UdsKind::Time: return CEVT_FILETIME;
    case UdsKind::Guid: return CEVT_RECID;
    default: return CEVT_I4;
  }
}

const std::vector<UdsFieldInfo>& UdsCatalogFields() {
  using K = UdsKind;
  // Built once, on the first call, and shared afterwards; the language makes this initialisation
  // thread-safe.
  static const std::vector<UdsFieldInfo> fields = [] {
    std::vector<UdsFieldInfo> f;
    // Both ends are included: run(1005, 4, 9, K::String) adds six entries, ordinals 4 to 9.
    auto run = [&f](int32_t table, uint16_t from, uint16_t to, K kind) {
      for (uint16_t o = from; o <= to; ++o) f.push_back({table, o, kind});
    };
    run(1001, 1, 1, K::String);
    run(1002, 2, 2, K::FixType);
    run(1002, 3, 9, K::Long);
    run(1003, 1, 2, K::Real);
    run(1005, 4, 9, K::String);
    run(1005, 10, 11, K::Long);
    run(1005, 12, 12, K::Time);
    run(1005, 13, 14, K::String);
    run(1006, 5, 10, K::String);
    run(1007, 2, 15, K::String);
    run(1008, 1, 2, K::String);
    run(1008, 3, 3, K::Flag);
    run(1008, 6, 6, K::CategoryType);
    run(1009, 1, 2, K::String);
    run(1010, 1, 1, K::Long);
    run(1010, 2, 2, K::Real);
    run(1011, 1, 1, K::Long);
    run(1011, 2, 2, K::String);
    // Ordinals without a run are absent from the catalogue; table 1012, for instance, has no entry
    // for 2 or 8.
    run(1012, 1, 1, K::Long);
    run(1012, 3, 3, K::Time);
    run(1012, 4, 4, K::String);
    run(1012, 5, 5, K::Long);
    run(1012, 6, 7, K::String);
    run(1012, 9, 9, K::String);
    run(1014, 1, 2, K::String);
    run(1014, 3, 4, K::Flag);
    run(1014, 5, 6, K::String);
    run(1014, 7, 8, K::Real);
    run(1014, 9, 10, K::String);
    run(1014, 11, 11, K::Text);
    run(1014, 12, 13, K::String);
    run(1015, 1, 1, K::Long);
    run(1015, 2, 6, K::String);
    run(1017, 1, 1, K::Long);
    run(1017, 2, 6, K::String);
    run(1017, 8, 9, K::Long);
    run(1020, 7, 7, K::ViaType);
    run(1020, 8, 8, K::Flag);
    run(1020, 9, 9, K::Real);
    run(1020, 10, 10, K::Time);
    run(1024, 1, 1, K::Guid);
    run(1024, 2, 9, K::String);
    run(1024, 10, 11, K::Time);
    run(1024, 15, 17, K::String);
    run(1025, 2, 3, K::String);
    return f;
  }();
  return fields;
}
