// Record references: binding records through a layout reference (foreign
// key written when the owner is stored, an in-memory link while it is
// new), unbinding, the bound-record lookups, the binding cache, virtual
// roots and foreign-key values.
#include <new>

#include "ovncontextcaches.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnrowsets.h"
#include "ovnudsstatus.h"

namespace {

template <class T>
T* NewInPool() {
  void* mem = ovnPoolAlloc(sizeof(T));
  return mem ? ::new (mem) T() : nullptr;
}

bool GetDbLayout(const ovnCUDSRecord* r, ovnCDbLayout** out) {
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!r->GetContext(context.Receive())) return false;
  return context->QueryDbLayout(out);
}

void SetOrdinalBits(ovnCStdVariant& v, uint16_t ordinal) {
  v.propid = (static_cast<uint32_t>(ordinal) << 16) | (v.propid & 0xFFFFu);
}

// A null value of the slot's own storage type.
ovnCStdVariant NullOfType(const ovnCStdVariant& slot) {
  ovnCStdVariant v;
  v.propid = slot.propid;
  v.VariantSetType(stdvt_null);
  v.propid = slot.propid;
  return v;
}

}  // namespace

// --- child records ---

bool ovnCChildRecords::Append(int32_t refId, ovnCUDSRecord* child) {
  int32_t i = Find(refId, 0);
  if (i < 0) i = Add(refId, ovnCRecordDeque());
  if (i < 0) return false;
  At(i).value.emplace_back(child);
  return true;
}

void ovnCChildRecords::RemoveChild(int32_t refId, ovnCUDSRecord* child) {
  ovnCRecordDeque* seq = GetSequence(refId);
  if (!seq) return;
  for (auto it = seq->begin(); it != seq->end(); ++it) {
    if (it->get() == child) {
      seq->erase(it);
      return;
    }
  }
}

void ovnCChildRecords::EmptySlot(int32_t refId, ovnCUDSRecord* child) {
  ovnCRecordDeque* seq = GetSequence(refId);
  if (!seq) return;
  for (auto& slot : *seq) {
    if (slot.get() == child) {
      slot.Release();
      return;
    }
  }
}

ovnCRecordDeque* ovnCChildRecords::GetSequence(int32_t refId) {
  const int32_t i = Find(refId, 0);
  return i < 0 ? nullptr : &At(i).value;
}

bool ovnCChildRecords::Walk(ovnBCRecordVisitor* visitor) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (At(i).removed) continue;
    const int32_t refId = At(i).key;
    // By index: a visit may empty slots or append to the sequence.
    for (size_t k = 0; k < At(i).value.size(); ++k) {
      ovnCUDSRecordPtr child = At(i).value[k];
      if (!child) continue;
      if (!visitor->VisitBound(child, 0, refId)) return false;
    }
  }
  return true;
}

// --- in-memory links ---

ovnCUDSRecord* ovnCUDSRecord::PeekMemOwner(int32_t refId) const {
  if (!m_pBindInfo) return nullptr;
  const int32_t i = m_pBindInfo->Find(refId, 0);
  return i < 0 ? nullptr : m_pBindInfo->At(i).value.get();
}

void ovnCUDSRecord::CreateBindInformation() {
  if (!m_pBindInfo) m_pBindInfo = NewInPool<ovnCKeyedArray<ovnCUDSRecordPtr>>();
  if (!m_pChildRecords) m_pChildRecords = NewInPool<ovnCChildRecords>();
}

void ovnCUDSRecord::SetBindStatus(bool release, ovnCUDSRecord* owner, int32_t refId,
                                  bool markModified) {
  if (markModified) m_bModified = true;
  if (release && !m_pBindInfo) {
    // No owner in memory to let go of: the containers wait until a
    // binding needs them (their child sequences cost heap blocks).
    m_bBindInfoPending = true;
    return;
  }
  CreateBindInformation();
  if (!m_pBindInfo) return;
  if (!release) {
    // A removed entry of the id is revived rather than duplicated.
    for (int32_t i = 0; i < m_pBindInfo->GetCount(); ++i) {
      auto& e = m_pBindInfo->At(i);
      if (e.key == refId) {
        e.value = owner;
        e.removed = false;
        return;
      }
    }
    m_pBindInfo->Add(refId, ovnCUDSRecordPtr(owner));
    return;
  }
  ovnCUDSRecordPtr oldOwner(PeekMemOwner(refId));
  if (!oldOwner) return;
  ovnCUDSRecordPtr self(this);
  if (oldOwner->m_pChildRecords) oldOwner->m_pChildRecords->EmptySlot(refId, this);
  RemoveMemBinding(refId);
}

void ovnCUDSRecord::RemoveMemBinding(int32_t refId) {
  if (m_pBindInfo) m_pBindInfo->Remove(refId);
  RemoveBindingFromCache(refId);
}

void ovnCUDSRecord::UnbindChild(int32_t refId, ovnCUDSRecord* child) {
  if (m_pChildRecords) m_pChildRecords->RemoveChild(refId, child);
}

// --- binding cache ---

void ovnCUDSRecord::PutRecordToBindingCache(int32_t refId, ovnCUDSRecord* owner) {
  if (!owner || owner->GetObjectType() == m_nObjectType) return;
  if (!m_pBindingCache) m_pBindingCache = NewInPool<ovnCKeyedArray<ovnCBindingCacheValue>>();
  if (!m_pBindingCache) return;
  // Held by this record for the call (a listing puts an owner per row).
  ovnCUDSContext* context = PeekContext();
  if (!context) return;
  const uint32_t rdState = context->GetRdState(owner->GetObjectType());
  // Each entry holds its record: had the owner cached this record too (a
  // child found from it and then bound to it), the two would keep each
  // other, their tables and their store alive for good.
  if (owner->m_pBindingCache) {
    for (int32_t k = 0; k < owner->m_pBindingCache->GetCount(); ++k) {
      auto& e = owner->m_pBindingCache->At(k);
      if (e.value.record.get() != this) continue;
      e.removed = true;
      e.value.record.Release();
    }
  }
  int32_t i = m_pBindingCache->Find(refId, 0);
  // A forgotten place is reused, so a record object that a rowset recycles
  // does not grow its cache on every reuse.
  for (int32_t k = 0; i < 0 && k < m_pBindingCache->GetCount(); ++k)
    if (m_pBindingCache->At(k).removed) i = k;
  if (i >= 0) {
    auto& e = m_pBindingCache->At(i);
    e.key = refId;
    e.value.record = owner;
    e.value.rdState = rdState;
    e.removed = false;
  } else {
    ovnCBindingCacheValue v;
    v.record = owner;
    v.rdState = rdState;
    m_pBindingCache->Add(refId, v);
  }
  // Not recycled by its rowset while a cache holds it (the rowset's
  // fetcher recycles only a record nobody else references).
  owner->m_bCachingAllowed = false;
}

void ovnCUDSRecord::RemoveBindingFromCache(int32_t refId) {
  if (m_pBindingCache) m_pBindingCache->Remove(refId);
}

void ovnCUDSRecord::RemoveBindingFromCacheIfNotEqualRec(int32_t refId, ovnCUDSRecord* owner) {
  if (!m_pBindingCache) return;
  const int32_t i = m_pBindingCache->Find(refId, 0);
  if (i >= 0 && m_pBindingCache->At(i).value.record.get() != owner)
    m_pBindingCache->At(i).removed = true;
}

void ovnCUDSRecord::ClearBindingCache(bool forgetOnly) {
  if (!m_pBindingCache) return;
  if (forgetOnly) {
    // The places stay for reuse; what they held goes now, so that a rowset
    // recycling this record can recycle the owners it found too.
    for (int32_t i = 0; i < m_pBindingCache->GetCount(); ++i) {
      auto& e = m_pBindingCache->At(i);
      e.removed = true;
      e.value.record.Release();
    }
  } else {
    m_pBindingCache->Clear();
  }
}

// --- binding ---

int32_t ovnCUDSRecord::BindRecord(ovnCUDSRecord* child, int32_t refId, bool noCache) {
  if (!child) return UDS_E_INVALIDARG;
  if (child->GetObjectType() < ovnFirstUserTable) return UDS_E_BINDSYSTEMTABLE;
  ovnCUDSRecordPtr hold(child);
  child->RemoveBindingFromCacheIfNotEqualRec(refId, this);

  // Looked up without references: the records the caller holds keep their
  // database, and with it the layout and its references, for the call.
  ovnCUDSContext* context = PeekContext();
  const ovnCDbLayout* layout = context ? context->PeekDbLayout() : nullptr;
  if (!layout) return UDS_E_INTERNAL;
  ovnCDbRefLayout* ref = layout->PeekRef(refId);
  if (!ref) return UDS_E_NORELATION;
  ovnCDbIndexLayout* target = ref->GetTargetIndex();
  if (!target || !ref->GetSourceTable() || ref->GetSourceTable()->GetTableID() != m_nObjectType ||
      !ref->GetTargetTable() || ref->GetTargetTable()->GetTableID() != child->GetObjectType())
    return UDS_E_MULTIPLEFK;

  if (m_nOID != 0) {
    const int32_t n = target->GetKeyCount();
    ovnCDbIndexLayout* source = ref->GetSourceIndex();
    if (!source && n > 1) return UDS_E_MULTIPLEFK;
    bool changed = false;
    for (int32_t k = 0; k < n; ++k) {
      ovnCStdVariant key;
      if (source) {
        const ovnCStdVariant* v = GetField(source->GetKeyOrdinal(k));
        if (!v) return UDS_E_INTERNAL;
        key = *v;
      } else {
        key.VariantSetInt32(m_nOID);
      }
      ovnCStdVariant* field = child->GetField(target->GetKeyOrdinal(k));
      if (!field) return UDS_E_CATASTROPHIC;
      if (field->VariantCompare(key) != ovnCmpEqual) {
        if (!child->SetField(target->GetKeyOrdinal(k), key)) return UDS_E_INTERNAL;
        changed = true;
      }
    }
    child->SetBindStatus(true, child, refId, changed);
    if (!noCache) child->PutRecordToBindingCache(refId, this);
    return 0;
  }

  ovnCUDSObjectPtr<ovnCUDSRecordForestMgr> forests;
  if (!context->GetRecordForestMgr(forests.Receive()) || !forests->MergeForests(this, child))
    return UDS_E_CATASTROPHIC;
  const int32_t status = child->Unbind(refId);
  if (status < 0) return status;
  CreateBindInformation();
  if (!m_pChildRecords) return UDS_E_INTERNAL;
  child->SetBindStatus(false, this, refId, true);
  if (!m_pChildRecords->Append(refId, child)) return UDS_E_INTERNAL;
  return 0;
}

int32_t ovnCUDSRecord::BindRecord(ovnCUDSRecord* child, const ovnstring_t& refName) {
  int32_t refId = 0;
  if (!refName.empty()) {
    ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
    if (!GetTableLayout(layout.Receive()) || !layout->GetRefID(refName.c_str(), &refId))
      return UDS_E_INTERNAL;
  }
  return BindRecord(child, refId, false);
}

int32_t ovnCUDSRecord::Unbind(int32_t refId) {
  ovnCUDSRecordPtr self(this);
  ovnCUDSRecordPtr owner(PeekMemOwner(refId));
  if (owner) {
    owner->UnbindChild(refId, this);
    RemoveMemBinding(refId);
  }
  // An owner found through the binding cache is no longer the owner either.
  RemoveBindingFromCache(refId);
  if (m_nOID == 0) return 0;
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
  if (!GetDbLayout(this, layout.Receive()) || !layout->GetRef(refId, ref.Receive()))
    return UDS_E_NORELATION;
  if (!ref->GetTargetTable() || ref->GetTargetTable()->GetTableID() != m_nObjectType)
    return UDS_E_REFTABLE;
  ovnCDbIndexLayout* target = ref->GetTargetIndex();
  for (int32_t k = 0; target && k < target->GetKeyCount(); ++k) {
    const uint16_t ord = target->GetKeyOrdinal(k);
    ovnCStdVariant* field = GetField(ord);
    if (!field) return UDS_E_INTERNAL;
    if (!SetField(ord, NullOfType(*field))) return UDS_E_INTERNAL;
  }
  m_bModified = true;
  return 0;
}

// --- bound records ---

int32_t ovnCUDSRecord::GetTrueBrf(ovnCDbRefLayout* ref, uint32_t requested, ovnbrf* direction,
                                  bool* selfRef) {
  if (!ref || !ref->GetTargetIndex() || !direction) return UDS_E_INTERNAL;
  *direction = ovnbrfChildren;
  if (selfRef) *selfRef = false;
  const bool isTarget =
      ref->GetTargetTable() && ref->GetTargetTable()->GetTableID() == m_nObjectType;
  const bool isSource =
      ref->GetSourceTable() && ref->GetSourceTable()->GetTableID() == m_nObjectType;
  if (isTarget && isSource) {
    if (selfRef) *selfRef = true;
    *direction = static_cast<ovnbrf>(requested);
  } else if (isTarget) {
    *direction = ovnbrfOwner;
  } else if (!isSource) {
    return UDS_E_REFTABLE;
  }
  if ((requested & *direction) == 0) return UDS_E_DBREFERENCE;
  return 0;
}

int32_t ovnCUDSRecord::_EnumBoundRecords(int32_t refId, ovnCUDSQuery* query, bool asRowset,
                                         ovnCUDSObject** out, uint32_t directions,
                                         ovnbrf* outDirection, bool* outSelfRef) {
  // Looked up without references: a listing asks once per row, and the
  // record holds its table and context (the layouts are the database's).
  ovnCUDSObjectPtr<ovnCUDSContext> context(PeekContext());
  if (!context) return UDS_E_INTERNAL;
  if (!out) return UDS_E_INVALIDARG;
  *out = nullptr;
  if (directions == 0) directions = ovnbrfBoth;
  const bool fromMemory = m_nOID == 0 || ((directions & ovnbrfOwner) && PeekMemOwner(refId));
  if (!m_pTable || !m_pTable->PeekTableLayout()) return UDS_E_INTERNAL;
  const ovnCDbLayout* layout = context->PeekDbLayout();
  ovnCDbRefLayout* ref = layout ? layout->PeekRef(refId) : nullptr;
  if (!ref) return UDS_E_NORELATION2;
  ovnbrf direction = ovnbrfChildren;
  bool selfRef = false;
  int32_t status = GetTrueBrf(ref, directions, &direction, &selfRef);
  if (status < 0) return status;
  if (outDirection) *outDirection = direction;
  if (outSelfRef) *outSelfRef = selfRef;

  // A rowset pooled for this reference is re-keyed to this record. Asked
  // only once the direction is known to fit the record's side: a pooled
  // children rowset must not answer a request for the owner.
  if (!fromMemory && !query) {
    ovnCUDSRowsetCache* cache = context->PeekRowsetCache();
    ovnCUDSRowset* pooled = nullptr;
    if (cache && cache->AcquireRowset(context, refId, this, static_cast<int32_t>(directions),
                                      &pooled, nullptr, nullptr)) {
      *out = pooled;
      return 0;
    }
  }

  if (fromMemory) {
    status = EnumCachedBoundRecords(refId, direction, asRowset, query, out);
    if (status != UDS_S_FALSE) return status;
  }
  if (!m_pTable) return UDS_E_INTERNAL;
  if (direction == ovnbrfOwner) {
    ovnCUDSRowset* rowset = nullptr;
    status = GetOwnerRecAsRowset(ref, query, &rowset, selfRef);
    *out = rowset;
    return status;
  }

  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  ovnCUDSObjectPtr<ovnCUDSTable> targetTable;
  if (!m_pTable->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  status = db->OpenTable(ref->GetTargetTable()->GetTableID(), 1, targetTable.Receive());
  if (status != 0) return status;
  ovnCDbIndexLayout* target = ref->GetTargetIndex();
  ovnCDbIndexLayout* source = ref->GetSourceIndex();
  const int32_t n = target->GetKeyCount();
  if ((source && source->GetKeyCount() != n) || (!source && n > 1)) return UDS_E_MULTIPLEFK;
  ovnCUDSObjectPtr<ovnCDbVariantList> keys(ovnCDbVariantList::Create());
  if (!keys) return UDS_E_INTERNAL;
  for (int32_t k = 0; k < n; ++k) {
    ovnCStdVariant v;
    if (source) {
      const ovnCStdVariant* f = GetField(source->GetKeyOrdinal(k));
      if (!f) return UDS_E_INTERNAL;
      v = *f;
    } else {
      v.VariantSetInt32(m_nOID);
    }
    SetOrdinalBits(v, target->GetKeyOrdinal(k));
    keys->Add(v);
  }
  ovnCUDSObjectPtr<ovnCUDSRestriction> restriction(ovnCUDSRestriction::Create());
  if (!restriction) return UDS_E_INTERNAL;
  bool usesKeyIndex = true;
  status = RestrictionFromQuery(query, restriction, target, keys, &usesKeyIndex);
  if (status < 0) return status;
  if (usesKeyIndex) {
    restriction->ClearIndexPoints();
    restriction->SetSeekType(ovnSeekEqual);
    restriction->SetIndexLayout(target);
    restriction->SetIndexPoints(keys);
  }
  ovnCUDSRowset* rowset = nullptr;
  status = targetTable->OpenRowset(restriction, &rowset);
  *out = rowset;
  if (!source && status == 0 && !query && rowset) {
    ovnCUDSObjectPtr<ovnCUDSRowsetCache> cache;
    if (context->GetRowsetCache(cache.Receive()))
      cache->StoreRowset(refId, rowset, 0, m_nObjectType, selfRef);
  }
  return status;
}

int32_t ovnCUDSRecord::RestrictionFromQuery(ovnCUDSQuery* query, ovnCUDSRestriction* restriction,
                                            ovnCDbIndexLayout* keyIndex,
                                            ovnCDbVariantList* keyValues, bool* usesKeyIndex) {
  *usesKeyIndex = true;
  if (!query) return 0;
  if (!restriction) return UDS_E_INVALIDARG;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (keyIndex && keyIndex->GetTable()) {
    table = keyIndex->GetTable();
  } else if (!GetTableLayout(table.Receive())) {
    return UDS_E_INTERNAL;
  }
  int32_t status = query->FillRestriction(table, restriction);
  if (status < 0) return status;
  if (restriction->GetIndexID() != 0) {
    *usesKeyIndex = false;
    if (!keyValues) return UDS_E_INVALIDARG;
    ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot;
    if (!query->GetQueryPivot(pivot.Receive())) return UDS_E_CATASTROPHIC;
    ovnCUDSObjectPtr<ovnCUDSFilterChain> chain(ovnCUDSFilterChain::Create(ovnSFTAll));
    ovnCUDSObjectPtr<ovnCUDSKeyFilter> keyFilter(new ovnCUDSKeyFilter(keyIndex, keyValues));
    if (!chain || !keyFilter) return UDS_E_INTERNAL;
    chain->AppendFilter(query);
    chain->AppendFilter(keyFilter);
    restriction->SetFilter(chain);
  }
  return 0;
}

int32_t ovnCUDSRecord::GetOwnerRecAsRowset(ovnCDbRefLayout* ref, ovnCUDSQuery* query,
                                           ovnCUDSRowset** out, bool selfRef) {
  *out = nullptr;
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!GetContext(context.Receive()) || !ref) return UDS_E_INTERNAL;
  ovnCDbIndexLayout* source = ref->GetSourceIndex();
  ovnCDbIndexLayout* target = ref->GetTargetIndex();
  const int32_t n = source ? source->GetKeyCount() : 1;
  ovnCUDSObjectPtr<ovnCDbVariantList> keys(ovnCDbVariantList::Create());
  if (!keys) return UDS_E_INTERNAL;
  for (int32_t k = 0; k < n; ++k) {
    const ovnCStdVariant* f = GetField(target->GetKeyOrdinal(k));
    if (!f) return UDS_E_INTERNAL;
    if (f->IsNull() && !source) {
      *out = new ovnCUDSNoRowset();
      if (!*out) return UDS_E_INTERNAL;
      (*out)->_AddRef();
      return 0;
    }
    ovnCStdVariant v(*f);
    SetOrdinalBits(v, source ? source->GetKeyOrdinal(k) : 0);
    keys->Add(v);
  }
  ovnCUDSObjectPtr<ovnCUDSRestriction> restriction(ovnCUDSRestriction::Create());
  if (!restriction) return UDS_E_INTERNAL;
  bool usesKeyIndex = true;
  int32_t status = RestrictionFromQuery(query, restriction, source, keys, &usesKeyIndex);
  if (status < 0) return status;
  if (usesKeyIndex) {
    restriction->ClearIndexPoints();
    restriction->SetSeekType(ovnSeekByOID);
    restriction->SetIndexPoints(keys);
    if (source) restriction->SetIndexLayout(source);
  }
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  if (!m_pTable || !m_pTable->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  status = db->OpenTable(ref->GetSourceTable()->GetTableID(), 1, table.Receive());
  if (status != 0) return status;
  status = table->OpenRowset(restriction, out);
  if (!source && status == 0 && !query && *out && n > 0) {
    ovnCUDSObjectPtr<ovnCUDSRowsetCache> cache;
    if (context->GetRowsetCache(cache.Receive()))
      cache->StoreRowset(ref->GetRefID(), *out, target->GetKeyOrdinal(n - 1), m_nObjectType,
                         selfRef);
  }
  return status;
}

int32_t ovnCUDSRecord::EnumCachedBoundRecords(int32_t refId, ovnbrf direction, bool asRowset,
                                              ovnCUDSQuery* filter, ovnCUDSObject** out) {
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!GetContext(context.Receive())) return UDS_E_INTERNAL;
  *out = nullptr;
  if (direction == ovnbrfChildren) {
    if (!m_pChildRecords && !m_bBindInfoPending) {
      ovnCUDSRowset* none = new ovnCUDSNoRowset();
      if (!none) return UDS_E_INTERNAL;
      none->_AddRef();
      *out = none;
      return 0;
    }
    ovnCRecordDeque* seq = m_pChildRecords ? m_pChildRecords->GetSequence(refId) : nullptr;
    if (!seq || seq->empty()) return UDS_S_FALSE;
    if (filter) {
      int32_t firstType = 0;
      for (const auto& r : *seq)
        if (r) {
          firstType = r->GetObjectType();
          break;
        }
      const int32_t s = filter->InitializeFilter(context, firstType);
      if (s < 0) return s;
    }
    ovnCUDSDequeRowset* rowset = new ovnCUDSDequeRowset(*seq, filter);
    if (!rowset) return UDS_E_INTERNAL;
    rowset->_AddRef();
    *out = rowset;
    return 0;
  }
  ovnCUDSRecordPtr owner(PeekMemOwner(refId));
  if (!owner && refId == GetVirtualKey()) {
    const int32_t s = CreateVirtualRoot(owner.Receive());
    if (s < 0) return s;
  }
  if (!owner) return UDS_S_FALSE;
  if (asRowset) {
    ovnCUDSRowset* rowset = new ovnCUDSSingleRecordRowset(owner);
    if (!rowset) return UDS_E_INTERNAL;
    rowset->_AddRef();
    *out = rowset;
  } else {
    *out = owner.Detach();
  }
  return 0;
}

int32_t ovnCUDSRecord::EnumBoundRecords(int32_t refId, ovnCUDSQuery* query, ovnCUDSRowset** rowset,
                                        uint32_t directions) {
  if (!rowset) return UDS_E_INVALIDARG;
  ovnCUDSObject* out = nullptr;
  const int32_t status = _EnumBoundRecords(refId, query, true, &out, directions, nullptr, nullptr);
  *rowset = static_cast<ovnCUDSRowset*>(out);
  return status;
}

int32_t ovnCUDSRecord::FindRef(const char16_t* name, int32_t* refId, ovnbrf* direction) const {
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (!GetTableLayout(table.Receive())) return 0;
  int32_t id = 0;
  if (table->GetRefID(name, &id)) {
    if (refId) *refId = id;
    if (direction) *direction = ovnbrfChildren;
    return 0;
  }
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  if (GetDbLayout(this, layout.Receive()) && layout->GetRefIDByTarget(name, m_nObjectType, &id)) {
    if (refId) *refId = id;
    if (direction) *direction = ovnbrfOwner;
    return 0;
  }
  return UDS_E_NORELATION2;
}

int32_t ovnCUDSRecord::EnumBoundRecords(const ovnstring_t& refName, ovnCUDSQuery* query,
                                        ovnCUDSRowset** rowset) {
  if (!m_pTable) return UDS_E_INTERNAL;
  int32_t refId = 0;
  ovnbrf direction = ovnbrfChildren;
  const int32_t status = FindRef(refName.c_str(), &refId, &direction);
  if (status < 0) return status;
  return EnumBoundRecords(refId, query, rowset, 0);
}

int32_t ovnCUDSRecord::GetFirstBoundRecord(const ovnstring_t& refName, ovnCUDSRecord** record) {
  if (!m_pTable) return UDS_E_INTERNAL;
  int32_t refId = 0;
  ovnbrf direction = ovnbrfChildren;
  const int32_t status = FindRef(refName.c_str(), &refId, &direction);
  if (status < 0) return status;
  return GetFirstBoundRecord(refId, record, 0);
}

int32_t ovnCUDSRecord::GetFirstBoundRecord(int32_t refId, ovnCUDSRecord** record,
                                           uint32_t directions) {
  ovnCUDSObjectPtr<ovnCUDSContext> context(PeekContext());
  if (!context) return UDS_E_INTERNAL;
  if (!record) return UDS_E_INVALIDARG;
  *record = nullptr;
  // The cache keeps the record a link names; the holders of a link to this
  // record (a self-relation's other direction) are always looked up.
  if (m_pBindingCache && directions != ovnbrfChildren) {
    const int32_t i = m_pBindingCache->Find(refId, 0);
    if (i >= 0) {
      auto& e = m_pBindingCache->At(i);
      if (e.value.record &&
          context->GetRdState(e.value.record->GetObjectType()) == e.value.rdState) {
        *record = e.value.record.get();
        (*record)->_AddRef();
        return 0;
      }
      e.removed = true;
    }
  }
  ovnCUDSObjectPtr<ovnCUDSObject> found;
  ovnbrf direction = ovnbrfChildren;
  bool selfRef = false;
  int32_t status =
      _EnumBoundRecords(refId, nullptr, false, found.Receive(), directions, &direction, &selfRef);
  if (status < 0) return status;
  if (!found) return UDS_S_NOMOREROWS;
  ovnCUDSRecordPtr result;
  if (found->GetObjectType() == 2) {
    ovnCUDSRowset* rowset = static_cast<ovnCUDSRowset*>(found.get());
    status = rowset->MoveFirst();
    if (status == 0) status = rowset->GetRecord(result.Receive());
    // Back to the pool on every path, so the next lookup can reuse it.
    context->ReleaseRowset(refId, rowset);
    if (status < 0 || status == UDS_S_NOMOREROWS) return status;
    if (status != 0) return status;
  } else {
    result = static_cast<ovnCUDSRecord*>(found.get());
  }
  if (!result) return UDS_S_NOMOREROWS;
  if (result->GetOID() != 0 && !selfRef) PutRecordToBindingCache(refId, result);
  *record = result.Detach();
  return 0;
}

int32_t ovnCUDSRecord::NewObject(int32_t refId, ovnCUDSRecord** owner) {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
  ovnCUDSObjectPtr<ovnCDbTableLayout> table;
  if (!GetTableLayout(table.Receive()) || !GetDbLayout(this, layout.Receive()) ||
      !layout->GetRef(refId, ref.Receive()))
    return UDS_E_INTERNAL;
  if (!ref->GetTargetTable() || ref->GetTargetTable()->GetTableID() != m_nObjectType)
    return UDS_S_FALSE;
  ovnCUDSRecordPtr result;
  if (refId == GetVirtualKey()) {
    if (m_nOID != 0) return UDS_S_FALSE;
    const int32_t s = CreateVirtualRoot(result.Receive());
    if (s < 0) return s;
  } else {
    result = PeekMemOwner(refId);
    if (!result) return UDS_S_FALSE;
  }
  *owner = result.Detach();
  return 0;
}

int32_t ovnCUDSRecord::CreateVirtualRoot(ovnCUDSRecord** root) {
  CreateBindInformation();
  if (!root) return UDS_E_INVALIDARG;
  ovnCUDSRecord* held = PeekMemOwner(GetVirtualKey());
  if (held) {
    held->_AddRef();
    *root = held;
    return 0;
  }
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!GetContext(context.Receive())) return UDS_E_INVALIDARG;
  ovnCUDSObjectPtr<ovnCUDSObject> object;
  int32_t status = context->InternalCreateObject(ovnTableRoot, object.Receive());
  if (status < 0) return status;
  ovnCUDSRecordPtr rootRec(static_cast<ovnCUDSRecord*>(object.get()));
  ovnCStdVariant type;
  type.VariantSetInt32(m_nObjectType);
  rootRec->SetField(1, type);
  status = rootRec->BindRecord(this, GetVirtualKey(), false);
  if (status < 0) return status;
  *root = rootRec.Detach();
  return 0;
}

bool ovnCUDSRecord::GetVirtualRoot(ovnCUDSRecord** root) const {
  if (!m_pBindInfo || !root) return false;
  ovnCUDSRecord* held = PeekMemOwner(GetVirtualKey());
  if (!held) return false;
  held->_AddRef();
  *root = held;
  return true;
}

// --- foreign keys ---

bool ovnCUDSRecord::GetFkOrdinals(std::set<uint16_t>& ordinals) {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  if (!GetDbLayout(this, layout.Receive())) return true;
  ovnCUDSObjectPtr<ovnCDbTableLayout> own;
  if (!GetTableLayout(own.Receive())) return true;
  ovnCUDSObjectPtr<ovnCDbTableEnum> tables;
  if (!layout->EnumTables(tables.Receive())) return true;
  ovnCDbTableLayout* rawTable = nullptr;
  while (tables->Next(&rawTable)) {
    ovnCUDSObjectPtr<ovnCDbTableLayout> table;
    table.Attach(rawTable);
    ovnCUDSObjectPtr<ovnCDbRefEnum> refs;
    if (!table || !table->EnumRefs(refs.Receive())) continue;
    ovnCDbRefLayout* rawRef = nullptr;
    while (refs->Next(&rawRef)) {
      ovnCUDSObjectPtr<ovnCDbRefLayout> ref;
      ref.Attach(rawRef);
      if (!ref || !ref->GetTargetTable() || ref->GetTargetTable()->GetTableID() != m_nObjectType)
        continue;
      ovnCDbIndexLayout* target = ref->GetTargetIndex();
      for (int32_t k = 0; target && k < target->GetKeyCount(); ++k) {
        ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
        if (!own->GetField(target->GetKeyOrdinal(k), field.Receive())) return false;
        if (!(field->GetFlags() & 0x10)) ordinals.insert(target->GetKeyOrdinal(k));
      }
    }
  }
  return true;
}

bool ovnCUDSRecord::GetFkOids(ovnCDbVariantList** list) {
  if (!list) return false;
  std::set<uint16_t> ordinals;
  if (!GetFkOrdinals(ordinals)) return false;
  ovnCUDSObjectPtr<ovnCDbVariantList> values(ovnCDbVariantList::Create());
  if (!values) return false;
  for (uint16_t ord : ordinals) {
    const ovnCStdVariant* f = GetField(ord);
    if (!f) return false;
    ovnCStdVariant v;
    if (f->IsNull()) {
      v.VariantSetInt32(0);
    } else {
      ovnCStdVariant copy(*f);
      if (!copy.VariantConvertTo(stdvt_int32, &v)) v.VariantSetInt32(0);
    }
    values->Add(v);
  }
  *list = values.Detach();
  return true;
}

bool ovnCUDSRecord::SetFkOids(ovnCDbVariantList* list) {
  std::set<uint16_t> ordinals;
  if (!list || !GetFkOrdinals(ordinals)) return false;
  if (list->GetCount() != static_cast<int32_t>(ordinals.size())) return false;
  int32_t i = 0;
  for (uint16_t ord : ordinals) {
    ovnCStdVariant v;
    if (!GetField(ord) || !list->GetAt(i++, v) || !SetField(ord, v)) return false;
  }
  m_bModified = true;
  return true;
}

int32_t ovnCUDSRecord::RebindFK() {
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!GetContext(context.Receive())) return UDS_E_INTERNAL;
  std::set<uint16_t> ordinals;
  if (!GetFkOrdinals(ordinals)) return UDS_E_INTERNAL;
  // A null key stays null; a remote id the sync log cannot map would name
  // an unrelated local row, so it becomes null too.
  for (uint16_t ord : ordinals) {
    const ovnCStdVariant* f = GetField(ord);
    if (!f) return UDS_E_INTERNAL;
    if (f->IsNull()) continue;
    ovnCStdVariant copy(*f);
    ovnCStdVariant remote;
    if (!copy.VariantConvertTo(stdvt_int32, &remote)) return UDS_E_INTERNAL;
    int32_t local = 0;
    const int32_t s = context->GetLocalOID(remote.VariantGetAs<int32_t>(), &local);
    ovnCStdVariant value;
    if (s == 0) {
      value.VariantSetInt32(local);
    } else {
      value = NullOfType(*f);
    }
    if (!SetField(ord, value)) return UDS_E_INTERNAL;
  }
  m_bModified = true;
  return 0;
}
