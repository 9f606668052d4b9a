// Record sets, query holders and index pivots; see udsrecordset.h.
#include "userdata/udsrecordset.h"

#include <ce/utf.h>

#include "ovnsetquery.h"

namespace {

bool HasNoValue(const ovnCStdVariant& value) {
  return (value.wFlags & 0x300) != 0 || value.IsNull();
}

// The table a link leads to from `tableId` (its other end).
bool OtherTable(ovnCDbLayout* layout, int32_t tableId, int32_t refId, int32_t* out) {
  ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
  if (!layout->GetRef(refId, ref.Receive()) || !ref) return false;
  ovnCDbTableLayout* source = ref->GetSourceTable();
  ovnCDbTableLayout* target = ref->GetTargetTable();
  if (!source || !target) return false;
  *out = source->GetTableID() == tableId ? target->GetTableID() : source->GetTableID();
  return true;
}

}  // namespace

// --- stream holder ---

int32_t UdsStreamPtr::Write(const void* data, uint32_t size, uint32_t* written) {
  return m_pStream ? m_pStream->Write(data, size, written) : UDS_E_INTERNAL;
}

int32_t UdsStreamPtr::Read(void* data, uint32_t size, uint32_t* read) {
  return m_pStream ? m_pStream->Read(data, size, read) : UDS_E_INTERNAL;
}

int32_t UdsStreamPtr::Seek(ovnSeekOrigin origin, int32_t offset, int32_t* position) {
  return m_pStream ? m_pStream->Seek(origin, offset, position) : UDS_E_INTERNAL;
}

int32_t UdsStreamPtr::SetSize(uint32_t size) {
  return m_pStream ? m_pStream->SetSize(size) : UDS_E_INTERNAL;
}

int32_t UdsStreamPtr::SaveChanges() {
  return m_pStream ? m_pStream->SaveChanges() : UDS_E_INTERNAL;
}

// --- UdsRecordSet ---

UdsRecordSet& UdsRecordSet::operator=(const UdsRecordSet& other) {
  if (this == &other) return *this;
  Close();
  m_pSource = other.m_pSource;
  m_nRelation = other.m_nRelation;
  m_bFirst = other.m_bFirst;
  m_bPastEnd = other.m_bPastEnd;
  m_pRowset = other.m_pRowset;
  m_pContext = other.m_pContext;
  m_nTableId = other.m_nTableId;
  if (m_nTableId == ovnTableQuickSpell) m_strText = other.m_strText;
  m_pTypes = other.m_pTypes;
  m_pQuery = other.m_pQuery;
  return *this;
}

int32_t UdsRecordSet::GetFilter(ovnCUDSObject** out) {
  ovnCUDSRowset* rowset = nullptr;
  const int32_t status = GetRowset(&rowset);
  if (out) *out = rowset;
  return status;
}

int32_t UdsRecordSet::GetRowset(ovnCUDSRowset** out) {
  if (out) *out = nullptr;
  if (!m_pRowset) {
    const int32_t status = MoveNext();
    if (status < 0) return status;
  }
  if (out && m_pRowset) {
    m_pRowset->_AddRef();
    *out = m_pRowset.get();
  }
  return 0;
}

void UdsRecordSet::Close() {
  if (m_pSource && m_pRowset) m_pRowset->MakePoolAccessible();
  m_pSource.Release();
  m_pRowset.Release();
  m_pQuery.Release();
  m_pTypes.Release();
  m_pCurrent.Release();
  m_nRelation = 0;
  m_bFirst = false;
  m_bPastEnd = false;
  m_nTableId = 0;
}

void UdsRecordSet::SetTableId(const UdsContextPtr& context, int32_t tableId,
                              UdsFilterSource* query) {
  Close();
  m_pContext = context.GetContext();
  m_nTableId = tableId;
  if (query) query->GetQuery(m_pQuery.Receive());
}

void UdsRecordSet::SetBound(ovnCUDSRecord* record, UdsFilterSource* query, int32_t relation) {
  Close();
  m_pSource = record;
  m_nRelation = relation;
  m_bFirst = false;
  if (query) query->GetQuery(m_pQuery.Receive());
  m_nTableId = 0;
  m_pContext.Release();
}

void UdsRecordSet::SetQuickSpell(const UdsContextPtr& context, const char16_t* text,
                                 ovnCUDSObjectTypes* types) {
  Close();
  m_pContext = context.GetContext();
  m_nTableId = ovnTableQuickSpell;
  m_strText = text;
  m_pTypes = types;
}

int32_t UdsRecordSet::Open() {
  if (m_pRowset) return 0;
  int32_t status = UDS_E_INTERNAL;
  if (m_pContext) {
    if (m_nTableId == ovnTableQuickSpell)
      status = m_pContext->OpenQuickSpellRowset(m_strText.c_str(), m_pTypes, m_pRowset.Receive());
    else
      status = m_pContext->OpenRowset(m_nTableId, m_pQuery, m_pRowset.Receive());
  } else if (m_pSource) {
    status = m_pSource->EnumBoundRecords(m_nRelation, m_pQuery, m_pRowset.Receive(), 1);
  }
  if (status != 0) {
    m_pRowset.Release();
    return status;
  }
  m_bFirst = true;
  return 0;
}

int32_t UdsRecordSet::OpenAndMove() {
  const int32_t status = Open();
  if (status < 0) return status;
  if (!m_pRowset) return UDS_E_INTERNAL;
  if (m_bFirst) {
    const int32_t first = m_pRowset->MoveFirst();
    if (first != 0) return first;
    m_bFirst = false;
    return 0;
  }
  return m_pRowset->MoveNext();
}

void UdsRecordSet::Reset() {
  m_pCurrent.Release();
  m_bFirst = true;
  m_bPastEnd = false;
}

int32_t UdsRecordSet::OpenStream(const char16_t* fieldName, uint32_t flags, UdsStreamPtr& out) {
  int32_t key = 0;
  if (flags & 4) {
    const int32_t status = Open();
    if (status < 0) return status;
    key = m_pSource ? m_pSource->GetOID() : 0;
  } else {
    if (!m_pRowset) return UDS_E_INTERNAL;
    ovnCUDSObjectPtr<ovnCUDSContext> context(m_pContext);
    if (!context && (!m_pSource || !m_pSource->GetContext(context.Receive())))
      return UDS_E_INTERNAL;
    ovnCUDSObjectPtr<ovnCDbLayout> layout;
    if (!context || !context->QueryDbLayout(layout.Receive())) return UDS_E_INTERNAL;
    int32_t table = m_nTableId;
    if (m_pSource && !OtherTable(layout, m_pSource->GetObjectType(), m_nRelation, &table))
      return UDS_E_INTERNAL;
    ovnCUDSObjectPtr<ovnCDbTableLayout> tableLayout;
    uint16_t ordinal = 0;
    if (!layout->GetTable(table, tableLayout.Receive()) ||
        !tableLayout->GetFieldOrdinal(fieldName, &ordinal))
      return UDS_E_INTERNAL;
    key = ordinal;
  }
  if (!m_pRowset) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCUDSDBStream> stream;
  const int32_t status = m_pRowset->OpenStream(key, flags, stream.Receive());
  if (status < 0) return status;
  *out.Receive() = stream.Detach();
  return 0;
}

// --- UdsQuery ---

// The layer's query: the query language's own filter unless a record filter
// was delegated to it.
class UdsQuery::Query : public ovnCOQLQuery {
 public:
  int32_t Filter(ovnCUDSRecord* record) override {
    if (m_pDelegate) return m_pDelegate->Filter(record);
    return HasText() ? ovnCOQLQuery::Filter(record) : 0;
  }
  int32_t InitializeFilter(ovnCUDSContext* context, int32_t tableId) override {
    if (m_pDelegate) return m_pDelegate->InitializeFilter(context, tableId);
    return HasText() ? ovnCOQLQuery::InitializeFilter(context, tableId) : 0;
  }
  // Without a text only the index pivot narrows the set.
  bool GetIndexInfo(ovnCUDSContext* context, ovnCDbIndexLayout** index, ovnSeekType* seek,
                    ovnCDbVariantList** points) override {
    if (m_pDelegate || !HasText()) return false;
    return ovnCOQLQuery::GetIndexInfo(context, index, seek, points);
  }
  bool HasText() const { return !GetQueryText().empty(); }
  ovnCUDSObjectPtr<ovnCUDSRecordFilter> m_pDelegate;
};

UdsQuery::UdsQuery() : m_pQuery(new Query()) {}

UdsQuery::Query* UdsQuery::Held() const { return static_cast<Query*>(m_pQuery.get()); }

int32_t UdsQuery::GetFilter(ovnCUDSObject** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = m_pQuery.get();
  if (*out) (*out)->_AddRef();
  return 0;
}

bool UdsQuery::GetQuery(ovnCUDSQuery** out) {
  if (!out) return false;
  *out = m_pQuery.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

void UdsQuery::SetQueryText(const char16_t* text) { m_pQuery->SetQueryText(text); }

void UdsQuery::SetQueryText(const char* text) {
  const std::u16string wide = ce::from_utf8(text != nullptr ? text : "");
  m_pQuery->SetQueryText(wide.c_str());
}

bool UdsQuery::Parse() { return m_pQuery->Parse(); }

UdsQueryParam UdsQuery::GetParam(const char16_t* name) {
  ovnCUDSObjectPtr<ovnCOQLParameterMap> map;
  m_pQuery->GetParamMap(map.Receive());
  return UdsQueryParam(map, name);
}

void UdsQuery::SetPivot(ovnCUDSQueryPivot* pivot) { m_pQuery->SetQueryPivot(pivot); }

void UdsQuery::SetSortPredicate(ovnCUDSComparer* comparer, ovnSortMode mode) {
  m_pQuery->SetSortPredicate(comparer, mode);
}

void UdsQuery::SetSortPredicate(const char16_t* fieldName, ovnSortMode mode) {
  m_pQuery->SetSortPredicate(fieldName, mode);
}

void UdsQuery::SetSortPredicate(uint16_t ordinal, ovnSortMode mode) {
  m_pQuery->SetSortPredicate(ordinal, mode);
}

void UdsQuery::SetJoinAlgorithm(ovnJoinAlg alg) {
  if (m_pQuery) m_pQuery->SetJoinAlgorithm(alg);
}

void UdsQuery::SetParameters(UdsFilterSource& source) {
  Held()->m_pDelegate.Release();
  ovnCUDSObjectPtr<ovnCUDSObject> filter;
  source.GetFilter(filter.Receive());
  Held()->m_pDelegate = static_cast<ovnCUDSRecordFilter*>(filter.get());
}

void UdsQuery::ReleaseParameters() { Held()->m_pDelegate.Release(); }

// --- UdsQueryParam ---

UdsQueryParam::UdsQueryParam(ovnCOQLParameterMap* map, const char16_t* name)
    : m_strName(name), m_pMap(map) {}

int32_t UdsQueryParam::Set(const ovnCStdVariant& value) {
  if (HasNoValue(value)) return UDS_E_NULLCOLUMN;
  m_value = value;
  ovnCUDSObjectPtr<ovnCOQLParameter> parameter(ovnCOQLParameter::Create());
  if (!parameter || !m_pMap) return UDS_E_INTERNAL;
  parameter->AddValue(m_value);
  m_pMap->SetParam(m_strName, parameter);
  return 0;
}

int32_t UdsQueryParam::Get(ovnCStdVariant* out) {
  if (HasNoValue(m_value)) {
    ovnCUDSObjectPtr<ovnCOQLParameter> parameter;
    if (!m_pMap || !m_pMap->GetParameter(m_strName, parameter.Receive()) || !parameter ||
        !parameter->GetValueAt(0, m_value))
      return UDS_E_NOTANOBJECT;
  }
  if (out) *out = m_value;
  return 0;
}

bool UdsQueryParam::HasValue() { return Get(nullptr) >= 0; }

UdsQueryParam& UdsQueryParam::operator=(const UdsQueryParam& other) {
  return *this = other.m_value;
}

UdsQueryParam& UdsQueryParam::operator=(const ovnCStdVariant& value) {
  UdsThrowIfFailed(Set(value));
  return *this;
}

UdsQueryParam& UdsQueryParam::operator=(const ovnstring_t& value) {
  return *this = value.c_str() != nullptr ? value.c_str() : u"";
}

UdsQueryParam& UdsQueryParam::operator=(const char16_t* value) {
  ovnCStdVariant v;
  v.VariantSetString(value, true);
  return *this = v;
}

UdsQueryParam& UdsQueryParam::operator=(double value) {
  ovnCStdVariant v;
  v.VariantSetDouble(value);
  return *this = v;
}

UdsQueryParam& UdsQueryParam::operator=(float value) { return *this = static_cast<double>(value); }

UdsQueryParam& UdsQueryParam::operator=(int32_t value) {
  ovnCStdVariant v;
  v.VariantSetInt32(value);
  return *this = v;
}

UdsQueryParam& UdsQueryParam::operator=(int16_t value) {
  return *this = static_cast<int32_t>(value);
}

UdsQueryParam& UdsQueryParam::operator=(uint32_t value) {
  ovnCStdVariant v;
  v.VariantSetUInt32(value);
  return *this = v;
}

UdsQueryParam& UdsQueryParam::operator=(uint16_t value) {
  return *this = static_cast<uint32_t>(value);
}

ovnCStdVariant UdsQueryParam::GetValue() {
  UdsThrowIfFailed(Get(nullptr));
  return m_value;
}

// --- UdsInQuery, UdsFilterChain, UdsObjectTypes ---

UdsInQuery::UdsInQuery(bool pathMode) : m_pQuery(ovnCUDSInQuery::Create(pathMode)) {}

int32_t UdsInQuery::GetFilter(ovnCUDSObject** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = m_pQuery.get();
  if (*out) (*out)->_AddRef();
  return 0;
}

bool UdsInQuery::GetQuery(ovnCUDSQuery** out) {
  if (!out) return false;
  *out = m_pQuery.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

int32_t UdsInQuery::SetRowset(UdsFilterSource& source) {
  ovnCUDSObjectPtr<ovnCUDSObject> rowset;
  const int32_t status = source.GetFilter(rowset.Receive());
  if (status < 0) return status;
  return m_pQuery->SetRowset(static_cast<ovnCUDSRowset*>(rowset.get()));
}

int32_t UdsInQuery::SetRecord(const UdsRecord& record) {
  return m_pQuery->SetRowset(record.GetRecord());
}

int32_t UdsInQuery::AddRecord(const UdsRecord& record) {
  return m_pQuery->AddRecordToRowset(record.GetRecord());
}

void UdsInQuery::ExcludeType(int32_t tableId) { m_pQuery->ExcludeType(tableId); }

UdsFilterChain::UdsFilterChain(ovnSFT type) : m_pChain(ovnCUDSFilterChain::Create(type)) {}

UdsFilterChain::UdsFilterChain(ovnSFT type, UdsFilterSource& first, UdsFilterSource& second)
    : UdsFilterChain(type) {
  AppendFilter(first);
  AppendFilter(second);
}

int32_t UdsFilterChain::GetFilter(ovnCUDSObject** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = m_pChain.get();
  if (*out) (*out)->_AddRef();
  return 0;
}

void UdsFilterChain::AppendFilter(UdsFilterSource& source) {
  ovnCUDSObjectPtr<ovnCUDSObject> filter;
  source.GetFilter(filter.Receive());
  if (filter) m_pChain->AppendFilter(static_cast<ovnCUDSRecordFilter*>(filter.get()));
}

void UdsFilterChain::DiscardFilter(UdsFilterSource& source) {
  ovnCUDSObjectPtr<ovnCUDSObject> filter;
  source.GetFilter(filter.Receive());
  if (filter) m_pChain->DiscardFilter(static_cast<ovnCUDSRecordFilter*>(filter.get()));
}

UdsObjectTypes::UdsObjectTypes() : m_pTypes(ovnCUDSObjectTypes::Create()) {}

int32_t UdsFilterQuery::Filter(ovnCUDSRecord* record) {
  return m_pFilter ? m_pFilter->Filter(record) : 0;
}

// --- index pivots ---

namespace {

ovnCUDSQueryPivot* FillPivot(ovnCUDSQueryPivot* pivot, ovnSeekType seek,
                             std::initializer_list<const ovnCStdVariant*> keys) {
  pivot->SetSeekType(seek);
  ovnCUDSObjectPtr<ovnCDbVariantList> list(ovnCDbVariantList::Create());
  for (const ovnCStdVariant* key : keys) {
    if (HasNoValue(*key)) break;
    list->Add(*key);
  }
  pivot->SetIndexPoints(list);
  pivot->_AddRef();
  return pivot;
}

}  // namespace

ovnCUDSQueryPivot* CreateIndexPivot(ovnSeekType seek, const char16_t* indexName,
                                    const ovnCStdVariant& k1, const ovnCStdVariant& k2,
                                    const ovnCStdVariant& k3, const ovnCStdVariant& k4,
                                    const ovnCStdVariant& k5) {
  ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot(ovnCUDSQueryPivot::Create());
  if (!pivot) return nullptr;
  pivot->SetIndexByName(indexName);
  return FillPivot(pivot, seek, {&k1, &k2, &k3, &k4, &k5});
}

ovnCUDSQueryPivot* CreateIndexPivotById(ovnSeekType seek, int32_t indexId, const ovnCStdVariant& k1,
                                        const ovnCStdVariant& k2, const ovnCStdVariant& k3,
                                        const ovnCStdVariant& k4, const ovnCStdVariant& k5) {
  ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot(ovnCUDSQueryPivot::Create());
  if (!pivot) return nullptr;
  pivot->SetIndexByID(indexId);
  return FillPivot(pivot, seek, {&k1, &k2, &k3, &k4, &k5});
}

ovnCStdVariant UdsNoValue() {
  ovnCStdVariant v;
  v.VariantSetInt32(0);
  v.wFlags = 0x200;
  return v;
}

UdsQuery UdsIndexQuery(ovnSeekType seek, const char16_t* indexName,
                       std::initializer_list<ovnCStdVariant> keys) {
  const ovnCStdVariant none = UdsNoValue();
  ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot;
  pivot.Attach(CreateIndexPivot(seek, indexName, none, none, none, none, none));
  UdsQuery query;
  if (!pivot) return query;
  ovnCUDSObjectPtr<ovnCDbVariantList> points;
  if (pivot->GetIndexPoints(points.Receive()) && points)
    for (const ovnCStdVariant& key : keys) points->Add(key);
  query.SetPivot(pivot);
  return query;
}

namespace {

class ForwardingFilter : public ovnCUDSRecordFilter {
 public:
  explicit ForwardingFilter(UdsRecordFilterSource* source) : m_pSource(source) {}
  int32_t Filter(ovnCUDSRecord* record) override {
    return record != nullptr ? m_pSource->Filter(record) : UDS_S_REJECT;
  }

 private:
  UdsRecordFilterSource* m_pSource;
};

}  // namespace

int32_t UdsRecordFilterSource::GetFilter(ovnCUDSObject** out) {
  if (out == nullptr) return UDS_E_INVALIDARG;
  *out = new ForwardingFilter(this);
  (*out)->_AddRef();
  return 0;
}
