// Evaluation context of query-language trees: which record each entity of
// the condition stands for, and the named parameters. Field values come
// straight from the bound record; "OID" in any case is its object id.
#include "ovnoql.h"
#include "ovnquery.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

// ------------------------------------------------------- evaluation context

ovnCOQLEvalContext::ovnCOQLEvalContext() : m_pParams(ovnCOQLParameterMap::Create()) {}

bool ovnCOQLEvalContext::GetParameterMap(ovnCOQLParameterMap** out) const {
  // The map is returned with a reference added, which the caller must release. False means that
  // there is no map.
  if (!out) return false;
  *out = m_pParams.get();
  if (*out) (*out)->_AddRef();
  return *out != nullptr;
}

bool ovnCOQLEvalContext::GetParameter(const ovnstring_t& name, ovnCOQLParameter** out) {
  if (out) *out = nullptr;
  return m_pParams && m_pParams->GetParameter(name, out);
}

void ovnCOQLEvalContext::BindEntity(ovnCEntityNode* entity, ovnCUDSRecord* record) {
  if (!entity) return;
  Binding& b = m_bindings[entity];
  b.entity = entity;
  b.record = static_cast<ovnCUDSObject*>(record);
}

// Makes this the only binding. When the entity is already the single one bound, just its record is
// replaced, so stepping through records does not rebuild the map.
void ovnCOQLEvalContext::BindOnly(ovnCEntityNode* entity, ovnCUDSRecord* record) {
  if (m_bindings.size() == 1 && m_bindings.begin()->first == entity) {
    m_bindings.begin()->second.record = static_cast<ovnCUDSObject*>(record);
    return;
  }
  m_bindings.clear();
  BindEntity(entity, record);
}

// A single binding keeps its entity and loses only the record, ready for the next BindOnly.
// Reading a field in that state gives UDS_E_OQL_EVAL, whereas after a clear it gives
// UDS_E_OQL_NOENTITY.
void ovnCOQLEvalContext::DropRecords() {
  if (m_bindings.size() == 1)
    m_bindings.begin()->second.record.Release();
  else
    m_bindings.clear();
}

// True means that the entity is bound, not that it has a record: *out can still be null. A record
// handed out carries a reference for the caller.
bool ovnCOQLEvalContext::GetEntityRecord(ovnCEntityNode* entity, ovnCUDSRecord** out) const {
  if (out) *out = nullptr;
  auto it = m_bindings.find(entity);
  if (it == m_bindings.end()) return false;
  if (out) {
    *out = static_cast<ovnCUDSRecord*>(it->second.record.get());
    if (*out) (*out)->_AddRef();
  }
  return true;
}

// Looks the name up once per layout and remembers the answer. Ordinal 0 stands for "no such field"
// and is remembered too, so repeated misses are also cheap. The layout must not be null.
uint16_t ovnCOQLEvalContext::OrdinalOf(ovnCDbTableLayout* layout, const ovnstring_t& name) {
  for (const Ordinal& o : m_ordinals)
    if (o.layout.get() == layout && o.name == name) return o.ordinal;
  uint16_t ordinal = 0;
  if (!layout->GetFieldOrdinal(name.c_str(), &ordinal)) ordinal = 0;
  // A query names few fields; a context that met many layouts starts over.
  if (m_ordinals.size() >= 64) m_ordinals.clear();
  m_ordinals.push_back(Ordinal{layout, name, ordinal});
  return ordinal;
}

// Ordinals start at 1, so ordinal 3 is values[2]. The result points into the row's own values and
// is valid only as long as they are.
const ovnCStdVariant* ovnCOQLEvalContext::RowField(const ovnCUDSRowValues& row,
                                                   const ovnstring_t& name) {
  if (!row.layout || !row.values) return nullptr;
  const uint16_t ordinal = OrdinalOf(row.layout, name);
  if (ordinal == 0 || ordinal > row.count) return nullptr;
  return &row.values[ordinal - 1];
}

int32_t ovnCOQLEvalContext::GetFieldValue(ovnCEntityNode* entity, const ovnstring_t& name,
                                          ovnCStdVariant& out) {
  // The current row takes precedence over a record bound to the same entity. "oid" is tested
  // before the field names, so a field of that name cannot be read here.
  if (m_pRow && entity == m_pRowEntity) {
    if (name.compare_nocase(u"oid")) {
      out.VariantClear();
      out.VariantSetInt32(m_pRow->oid);
      return 0;
    }
    const ovnCStdVariant* field = RowField(*m_pRow, name);
    if (!field) return UDS_E_NOFIELDNAME;
    out = *field;
    return 0;
  }
  auto it = m_bindings.find(entity);
  if (it == m_bindings.end()) return UDS_E_OQL_NOENTITY;
  auto* record = static_cast<ovnCUDSRecord*>(it->second.record.get());
  if (!record) return UDS_E_OQL_EVAL;
  if (name.compare_nocase(u"oid")) {
    out.VariantClear();
    out.VariantSetInt32(record->GetOID());
    return 0;
  }
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  const uint16_t ordinal =
      record->GetTableLayout(layout.Receive()) && layout ? OrdinalOf(layout, name) : 0;
  const ovnCStdVariant* field = ordinal ? record->GetField(ordinal) : nullptr;
  if (!field) return UDS_E_NOFIELDNAME;
  out = *field;
  return 0;
}
