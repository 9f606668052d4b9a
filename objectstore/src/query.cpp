// Record filters and chains, the key filter, record events, query pivots,
// queries, field comparers, sort predicates and restrictions.
#include "ovnquery.h"

#include <lodeaccess/uda.h>

#include "ovnudsstatus.h"

// --- filters ---

int32_t ovnCUDSRecordFilter::Filter(ovnCUDSRecord*) { return 0; }
int32_t ovnCUDSRecordFilter::FilterRow(const ovnCUDSRowValues&) { return UDS_S_PROCEED; }

bool ovnCUDSRecordFilter::GetStorageRejectTest(ovnCDbTableLayout*, std::vector<UdaRowTerm>* out) {
  if (out) out->clear();
  return false;
}
bool ovnCUDSRecordFilter::GetReadAheadStop(ovnCDbTableLayout*, UdaRowTerm*) { return false; }
int32_t ovnCUDSRecordFilter::InitializeFilter(ovnCUDSContext*, int32_t) { return 0; }
bool ovnCUDSRecordFilter::GetIndexInfo(ovnCUDSContext*, ovnCDbIndexLayout**, ovnSeekType*,
                                       ovnCDbVariantList**) {
  return false;
}

int32_t ovnCUDSRecordFilter::MaxFilterStatus(int32_t a, int32_t b) {
  if ((a == 0 && b != 0) || (a == UDS_S_REJECT && b == UDS_S_REJECT_STOP)) return b;
  return a;
}

int32_t ovnCUDSRecordFilter::MinFilterStatus(int32_t a, int32_t b) {
  if ((a == 0 && b != 0) || (a == UDS_S_REJECT && b == UDS_S_REJECT_STOP)) return a;
  return b;
}

int32_t ovnCUDSFilterChain::Filter(ovnCUDSRecord* record) {
  int32_t result = 0;
  const auto members = m_members;  // a member may change the chain
  bool first = true;
  for (const auto& member : members) {
    const int32_t s = member->Filter(record);
    if (m_type == ovnSFTAll) {
      result = MaxFilterStatus(result, s);
      if (result != 0) return result;
    } else {
      if (first && m_type == ovnSFTAny) result = s;
      result = MinFilterStatus(result, s);
      if (result == 0) return 0;
    }
    first = false;
  }
  return result;
}

int32_t ovnCUDSFilterChain::InitializeFilter(ovnCUDSContext* context, int32_t tableId) {
  int32_t result = 0;
  for (const auto& member : m_members) {
    result = member->InitializeFilter(context, tableId);
    if (result < 0) return result;
  }
  return result;
}

void ovnCUDSFilterChain::AppendFilter(ovnCUDSRecordFilter* filter) {
  if (filter) m_members.emplace_back(filter);
}

void ovnCUDSFilterChain::DiscardFilter(ovnCUDSRecordFilter* filter) {
  for (auto it = m_members.begin(); it != m_members.end(); ++it) {
    if (it->get() == filter) {
      m_members.erase(it);
      return;
    }
  }
}

int32_t ovnCUDSKeyFilter::Filter(ovnCUDSRecord* record) {
  if (!record || !m_pValues) return UDS_E_INVALIDARG;
  const int32_t keys = m_pIndex ? m_pIndex->GetKeyCount() : 1;
  if (m_pValues->GetCount() != keys) return UDS_E_INDEX2;
  for (int32_t i = 0; i < keys; ++i) {
    ovnCStdVariant mine;
    if (m_pIndex) {
      const ovnCStdVariant* f = record->GetField(m_pIndex->GetKeyOrdinal(i));
      if (!f) return UDS_E_INTERNAL;
      mine = *f;
    } else {
      mine.VariantSetInt32(record->GetOID());
    }
    ovnCStdVariant expected;
    if (!m_pValues->GetAt(i, expected)) return UDS_E_CATASTROPHIC;
    if (mine.VariantCompare(expected) != ovnCmpEqual) return UDS_S_REJECT;
  }
  return 0;
}

int32_t SendRecordEvent(ovnCUDSRecord* record, ovnNotificationCode code) {
  if (!record) return UDS_E_INVALIDARG;
  ovnCUDSContext* context = record->PeekContext();
  if (!context) return UDS_E_INTERNAL;
  // No sink to tell: no event to build.
  if (!context->HasNotificationSinks()) return 0;
  ovnCUDSObjectPtr<ovnCUDSEventArgs> args(new ovnCUDSEventArgs(record, code));
  if (!args) return UDS_E_INTERNAL;
  return context->SendNotification(args);
}

// --- pivot ---

ovnCUDSQueryPivot::ovnCUDSQueryPivot(int32_t indexId, ovnSeekType seek, ovnCDbVariantList* points) {
  SetIndexByID(indexId);
  SetSeekType(seek);
  SetIndexPoints(points);
}

ovnCUDSQueryPivot::ovnCUDSQueryPivot(const char16_t* indexName, ovnSeekType seek,
                                     ovnCDbVariantList* points) {
  SetIndexByName(indexName);
  SetSeekType(seek);
  SetIndexPoints(points);
}

void ovnCUDSQueryPivot::SetIndexByID(int32_t indexId) {
  m_selector.VariantClear();
  m_selector.VariantSetInt32(indexId);
}

void ovnCUDSQueryPivot::SetIndexByName(const char16_t* name) {
  m_selector.VariantSetString(name, true);
}

bool ovnCUDSQueryPivot::GetIndexPoints(ovnCDbVariantList** out) const {
  if (!out) return false;
  *out = m_pPoints.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

bool ovnCUDSQueryPivot::GetIndexID(int32_t* id) const {
  if (m_seek == ovnSeekByOID || m_seek == ovnSeekNone) return false;
  if (m_selector.VariantGetType() != stdvt_int32) return false;
  if (id) *id = m_selector.VariantGetAs<int32_t>();
  return true;
}

bool ovnCUDSQueryPivot::GetIndexName(ovnstring_t* name) const {
  if (m_seek == ovnSeekByOID || m_seek == ovnSeekNone) return false;
  if (m_selector.VariantGetType() != stdvt_text || !m_selector.GetText()) return false;
  if (name) *name = m_selector.GetText();
  return true;
}

int32_t ovnCUDSQueryPivot::GetIndexLayout(ovnCDbTableLayout* table, ovnCDbIndexLayout** out) {
  if (!table) return UDS_E_INVALIDARG;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
  int32_t id = 0;
  ovnstring_t name;
  if (GetIndexID(&id)) {
    if (!table->GetIndex(id, index.Receive())) return UDS_E_INDEX;
  } else if (GetIndexName(&name)) {
    if (!table->GetIndexID(name.c_str(), &id) || !table->GetIndex(id, index.Receive()))
      return UDS_E_INDEX;
  } else {
    return UDS_S_FALSE;
  }
  ovnCDbVariantList* adjusted = nullptr;
  const int32_t status = AdjustIndexPoints(index, &adjusted);
  if (status < 0) return status;
  m_pAdjusted.Attach(adjusted);
  if (out) *out = index.Detach();
  return 0;
}

int32_t ovnCUDSQueryPivot::AdjustIndexPoints(ovnCDbIndexLayout* index, ovnCDbVariantList** out) {
  if (!index || !out) return UDS_E_INVALIDARG;
  const int32_t points = m_pPoints ? m_pPoints->GetCount() : 0;
  if (points != index->GetKeyCount()) return UDS_E_INDEX2;
  ovnCDbTableLayout* table = index->GetTable();
  if (!table) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbVariantList> adjusted(ovnCDbVariantList::Create());
  if (!adjusted) return UDS_E_INTERNAL;
  for (int32_t i = 0; i < points; ++i) {
    ovnCStdVariant point;
    if (!m_pPoints->GetAt(i, point)) return UDS_E_CATASTROPHIC;
    const uint16_t ordinal = index->GetKeyOrdinal(i);
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (!table->GetField(ordinal, field.Receive())) return UDS_E_INDEX2;
    // The point is converted to the key field's type: a relabelled
    // identifier over a value of another type would be read as that type.
    ovnCStdVariant typed;
    typed.propid = field->GetType();
    typed.wFlags = 0;
    const int32_t code = typed.VariantGetType();
    typed.SetEmpty();
    ovnCStdVariant converted;
    if (point.IsNull()) {
      converted = point;
    } else if (point.VariantGetType() == code) {
      converted = point;
    } else if (!point.VariantConvertTo(code, &converted)) {
      return UDS_E_INDEX2;
    }
    converted.propid = (static_cast<uint32_t>(ordinal) << 16) | field->GetType();
    adjusted->Add(converted);
  }
  *out = adjusted.Detach();
  return 0;
}

// --- query ---

bool ovnCUDSQuery::GetQueryPivot(ovnCUDSQueryPivot** out) const {
  if (!out) return false;
  *out = m_pPivot.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

void ovnCUDSQuery::SetSortPredicate(ovnCUDSComparer* comparer, ovnSortMode mode) {
  m_pSortPred = new ovnCUDSSortPred(comparer, mode);
}

void ovnCUDSQuery::SetSortPredicate(uint16_t ordinal, ovnSortMode mode) {
  ovnCUDSObjectPtr<ovnCUDSComparer> comparer(new ovnCUDSFieldComparer(ordinal));
  if (!comparer) {
    m_pSortPred.Release();
    return;
  }
  SetSortPredicate(comparer, mode);
}

void ovnCUDSQuery::SetSortPredicate(const char16_t* fieldName, ovnSortMode mode) {
  ovnCUDSObjectPtr<ovnCUDSComparer> comparer(new ovnCUDSFieldComparer(fieldName));
  if (!comparer) {
    m_pSortPred.Release();
    return;
  }
  SetSortPredicate(comparer, mode);
}

bool ovnCUDSQuery::GetSortPredicate(ovnCUDSSortPred** out) const {
  if (!out) return false;
  *out = m_pSortPred.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

int32_t ovnCUDSQuery::FillRestriction(ovnCDbTableLayout* table, ovnCUDSRestriction* restriction) {
  if (!table || !restriction) return UDS_E_INVALIDARG;
  restriction->SetSeekType(m_pPivot ? m_pPivot->GetSeekType() : ovnSeekNone);
  if (m_pPivot) {
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
    m_pPivot->m_pAdjusted.Release();
    const int32_t status = m_pPivot->GetIndexLayout(table, index.Receive());
    if (status < 0) return status;
    restriction->SetIndexLayout(index);
    ovnCDbVariantList* points =
        m_pPivot->m_pAdjusted ? m_pPivot->m_pAdjusted.get() : m_pPivot->m_pPoints.get();
    if (!points) return UDS_E_CATASTROPHIC;
    for (int32_t i = 0; i < points->GetCount(); ++i) {
      ovnCStdVariant v;
      points->GetAt(i, v);
      restriction->AddIndexPoint(v);
    }
  }
  restriction->SetSortPred(m_pSortPred);
  restriction->SetFilter(this);
  return 0;
}

// --- comparer and sort predicate ---

int32_t ovnCUDSFieldComparer::Compare(ovnCUDSRecord* a, ovnCUDSRecord* b) {
  if (m_wOrdinal == 0 && m_strName.empty()) return UDS_E_RECORDCOMPARE;
  if (!a || !b) return UDS_E_RECORDCOMPARE;
  const ovnCStdVariant* fa =
      m_wOrdinal ? a->GetField(m_wOrdinal) : a->GetFieldByName(m_strName.c_str());
  const ovnCStdVariant* fb =
      m_wOrdinal ? b->GetField(m_wOrdinal) : b->GetFieldByName(m_strName.c_str());
  if (!fa || !fb) return UDS_E_RECORDCOMPARE;
  const bool absentA = (fa->wFlags & (CEDB_PROPNOTFOUND | CEDB_PROPDELETE)) != 0;
  const bool absentB = (fb->wFlags & (CEDB_PROPNOTFOUND | CEDB_PROPDELETE)) != 0;
  if (absentA && absentB) return 100100;
  if (absentA) return 100101;
  if (absentB) return 100102;
  switch (fa->VariantCompare(*fb)) {
    case ovnCmpLess: return 100101;
    case ovnCmpGreater: return 100102;
    case ovnCmpEqual: return 100100;
    default: return UDS_E_RECORDCOMPARE;
  }
}

bool ovnCUDSSortPred::Precedes(ovnCUDSRecord* a, ovnCUDSRecord* b) {
  if (m_nStatus < 0) return false;
  // Without a comparer nothing is ordered: report it once and stop asking.
  if (!m_pComparer) {
    m_nStatus = UDS_E_RECORDCOMPARE;
    return false;
  }
  const int32_t r = m_pComparer->Compare(a, b);
  if (r < 0) {
    m_nStatus = r;
    return false;
  }
  return m_mode == ovnSortAscending ? r == 100101 : r == 100102;
}

bool ovnCUDSSortPred::GetComparer(ovnCUDSComparer** out) const {
  if (!out) return false;
  *out = m_pComparer.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

// --- restriction ---

ovnCUDSRestriction::ovnCUDSRestriction() : m_pPoints(ovnCDbVariantList::Create()) {}

bool ovnCUDSRestriction::GetIndexLayout(ovnCDbIndexLayout** out) const {
  if (!out) return false;
  *out = m_pIndex.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

void ovnCUDSRestriction::AddIndexPoint(const ovnCStdVariant& value) {
  if (!m_pPoints) m_pPoints = ovnCDbVariantList::Create();
  if (m_pPoints) m_pPoints->Add(value);
}

void ovnCUDSRestriction::ClearIndexPoints() {
  if (m_pPoints) m_pPoints->Clear();
}

ovnCStdVariant* ovnCUDSRestriction::GetIndexPoint(int32_t index) {
  ovnCStdVariant* p = nullptr;
  return m_pPoints && m_pPoints->GetAt(index, &p) ? p : nullptr;
}

bool ovnCUDSRestriction::SetIndexPoint(int32_t index, const ovnCStdVariant& value) {
  return m_pPoints && m_pPoints->SetAt(index, value);
}

int32_t ovnCUDSRestriction::GetIndexPointCount() const {
  return m_pPoints ? m_pPoints->GetCount() : 0;
}

bool ovnCUDSRestriction::GetFilter(ovnCUDSRecordFilter** out) const {
  if (!out) return false;
  *out = m_pFilter.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

bool ovnCUDSRestriction::GetSortPred(ovnCUDSSortPred** out) const {
  if (!out) return false;
  *out = m_pSortPred.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

int32_t PrepareRestriction(ovnCUDSRestriction* restriction, ovnCUDSContext* context,
                           int32_t tableId) {
  if (!restriction || !restriction->PeekFilter()) return 0;
  ovnCUDSObjectPtr<ovnCUDSRecordFilter> filter(restriction->PeekFilter());
  const int32_t status = filter->InitializeFilter(context, tableId);
  if (status < 0) return status;
  if (!restriction->PeekIndexLayout() && restriction->GetSeekType() != ovnSeekByOID) {
    ovnCDbIndexLayout* index = nullptr;
    ovnSeekType seek = ovnSeekNone;
    ovnCDbVariantList* points = nullptr;
    if (filter->GetIndexInfo(context, &index, &seek, &points)) {
      ovnCUDSObjectPtr<ovnCDbIndexLayout> i;
      i.Attach(index);
      ovnCUDSObjectPtr<ovnCDbVariantList> p;
      p.Attach(points);
      restriction->SetIndexLayout(i);
      restriction->SetSeekType(seek);
      restriction->SetIndexPoints(p);
    }
  }
  return status;
}
