// Record object: binding to a table layout, field access, identity,
// modification state, copying and the serialized record:
//
//   offset 0  size 4  object type (table id), signed, little-endian
//   offset 4  size 4  OID, signed (0 for a record never stored)
//   offset 8  size 4  field count n, signed
//   offset 12         n values in the serialized value form
#include "ovnrecord.h"

#include "ovnudsstatus.h"

int32_t ovnCUDSRecord::s_cRecords = 0;

namespace {

bool PutI32(ovnCSeqStream& s, int32_t v) { return ovnWriteU32(s, static_cast<uint32_t>(v)); }

bool GetI32(ovnCSeqStream& s, int32_t* v) {
  uint32_t u = 0;
  if (!ovnReadU32(s, &u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}

}  // namespace

ovnCUDSRecord::ovnCUDSRecord() { ++s_cRecords; }

ovnCUDSRecord::~ovnCUDSRecord() {
  m_pContext.Release();
  m_pTable.Release();
  if (m_pBindingCache) {
    m_pBindingCache->~ovnCKeyedArray<ovnCBindingCacheValue>();
    ovnPoolFree(m_pBindingCache);
  }
  if (m_pBindInfo) {
    m_pBindInfo->~ovnCKeyedArray<ovnCUDSRecordPtr>();
    ovnPoolFree(m_pBindInfo);
  }
  if (m_pChildRecords) {
    m_pChildRecords->~ovnCChildRecords();
    ovnPoolFree(m_pChildRecords);
  }
  m_fields.Destroy();
  --s_cRecords;
}

bool ovnCUDSRecord::BindToTableEx(ovnCUDSTable* table, const ovnCStdVariant* values, int32_t count,
                                  bool attach, int32_t storageTag) {
  if (!table) return false;
  m_bDeleted = false;
  // A recycled record mostly stays on its table.
  if (m_pTable.get() != table) m_pTable = table;
  m_nObjectType = table->GetTableId();
  if (table->PeekDatabase()) m_fields.SetDBID(table->PeekDatabase()->GetDBIDPtr());
  if (values) {
    if (attach) {
      m_fields.AttachArray(const_cast<ovnCStdVariant*>(values), count, storageTag);
    } else if (!m_fields.CreateFromArray(values, count)) {
      return false;
    }
  } else {
    ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
    if (!table->GetTableLayout(layout.Receive())) return false;
    if (!m_fields.Allocate(layout->GetFieldCount())) return false;
    ovnCUDSObjectPtr<ovnCDbFieldEnum> fields;
    if (!layout->EnumFields(fields.Receive())) return false;
    AdjustFieldTypes(fields);
    for (int32_t n = 1; n <= layout->GetFieldCount(); ++n) {
      ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
      if (!layout->GetField(static_cast<uint16_t>(n), field.Receive())) continue;
      if (!field->GetDefaultValue().IsNull())
        SetField(static_cast<uint16_t>(n), field->GetDefaultValue());
    }
  }
  UnbindFromContext();
  return true;
}

void ovnCUDSRecord::AdjustFieldTypes(ovnCDbFieldEnum* fields) {
  if (!fields) return;
  uint16_t n = 1;
  ovnCDbFieldLayout* raw = nullptr;
  while (fields->Next(&raw)) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    field.Attach(raw);
    if (field) m_fields.SetFieldType(n, field->GetType());
    ++n;
  }
}

bool ovnCUDSRecord::GetTableLayout(ovnCDbTableLayout** out) const {
  if (!out || !m_pTable) return false;
  return m_pTable->GetTableLayout(out);
}

ovnCUDSContext* ovnCUDSRecord::PeekContext() const {
  if (m_pContext) return m_pContext.get();
  ovnCUDSDatabase* db = m_pTable ? m_pTable->PeekDatabase() : nullptr;
  return db ? db->PeekContext() : nullptr;
}

bool ovnCUDSRecord::GetContext(ovnCUDSContext** out) const {
  if (!m_pContext && !m_pTable) return false;
  if (m_pContext) {
    if (out) {
      *out = m_pContext.get();
      (*out)->_AddRef();
    }
    return true;
  }
  ovnCUDSDatabase* db = m_pTable->PeekDatabase();
  if (!db) return false;
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (!db->GetContext(context.Receive())) return false;
  if (out) *out = context.Detach();
  return true;
}

void ovnCUDSRecord::BindToContext() {
  if (m_pContext || !m_pTable || !m_pTable->PeekDatabase()) return;
  m_pTable->PeekDatabase()->GetContext(m_pContext.Receive());
}

uint16_t ovnCUDSRecord::GetFieldOrdinal(const char16_t* name) const {
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!name || !GetTableLayout(layout.Receive())) return 0;
  uint16_t ordinal = 0;
  return layout->GetFieldOrdinal(name, &ordinal) ? ordinal : 0;
}

ovnCStdVariant* ovnCUDSRecord::GetFieldByName(const char16_t* name) const {
  const uint16_t ordinal = GetFieldOrdinal(name);
  return ordinal ? GetField(ordinal) : nullptr;
}

bool ovnCUDSRecord::SetField(uint16_t ordinal, const ovnCStdVariant& value) {
  if (!m_fields.SetField(ordinal, value)) return false;
  m_bModified = true;
  return true;
}

bool ovnCUDSRecord::SetFieldsFrom(const ovnCUDSRecord& from, uint16_t count) {
  bool any = false;
  const bool ok = m_fields.SetFields(from.m_fields, count, &any);
  if (any) m_bModified = true;
  return ok;
}

bool ovnCUDSRecord::SetFieldByName(const char16_t* name, const ovnCStdVariant& value) {
  const uint16_t ordinal = GetFieldOrdinal(name);
  return ordinal != 0 && SetField(ordinal, value);
}

int32_t ovnCUDSRecord::GetGCEOID() const {
  const ovnCStdVariant* last = GetField(static_cast<uint16_t>(GetFieldCount()));
  if (!last || last->IsNull()) return 0;
  ovnCStdVariant copy(*last);
  ovnCStdVariant asInt;
  if (!copy.VariantConvertTo(stdvt_int32, &asInt)) return 0;
  return asInt.VariantGetAs<int32_t>();
}

bool ovnCUDSRecord::SetGCEOID(int32_t id) {
  ovnCStdVariant v;
  v.VariantSetInt32(id);
  return SetField(static_cast<uint16_t>(GetFieldCount()), v);
}

void ovnCUDSRecord::SetModified(bool modified) {
  m_bModified = modified;
  if (!modified) m_fields.ClearFieldChangeMask();
}

void ovnCUDSRecord::SetSkipWrite(bool propagate) {
  m_bSkipWrite = true;
  if (propagate) {
    ovnCUDSRecord* root = PeekMemOwner(GetVirtualKey());
    if (root && root != this) root->SetSkipWrite(false);
  }
}

bool ovnCUDSRecord::HasDependencies() const {
  return (m_pBindInfo && m_pBindInfo->GetCount() > 0) ||
         (m_pChildRecords && m_pChildRecords->GetCount() > 0);
}

bool ovnCUDSRecord::Clone(ovnCUDSRecord** out) {
  if (!out || !m_pTable) return false;
  ovnCUDSRecordPtr copy(Create());
  if (!copy || !copy->BindToTable(m_pTable)) return false;
  for (int32_t n = 1; n <= GetFieldCount(); ++n) {
    const ovnCStdVariant* field = GetField(static_cast<uint16_t>(n));
    if (!field || !copy->SetField(static_cast<uint16_t>(n), *field)) return false;
  }
  copy->m_bModified = true;
  *out = copy.Detach();
  return true;
}

int32_t ovnCUDSRecord::FieldsFromRecord(ovnCUDSRecord* source, bool keepModified) {
  if (!source) return UDS_E_INVALIDARG;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!GetTableLayout(layout.Receive())) return UDS_E_CATASTROPHIC;
  uint16_t skipped = 0;
  for (int32_t n = 1; n <= layout->GetFieldCount(); ++n) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (layout->GetField(static_cast<uint16_t>(n), field.Receive()) && (field->GetFlags() & 0x10))
      skipped = static_cast<uint16_t>(n);
  }
  const bool wasModified = m_bModified;
  for (int32_t n = 1; n <= source->GetFieldCount(); ++n) {
    if (n == skipped) continue;
    const ovnCStdVariant* field = source->GetField(static_cast<uint16_t>(n));
    if (!field || !SetField(static_cast<uint16_t>(n), *field)) return UDS_E_INTERNAL;
  }
  if (!keepModified && !wasModified) SetModified(false);
  return 0;
}

bool ovnCUDSRecord::Serialize(ovnCSeqStream& stream) const {
  return PutI32(stream, m_nObjectType) && PutI32(stream, m_nOID) && m_fields.Serialize(stream);
}

bool ovnCUDSRecord::Deserialize(ovnCUDSContext* context, ovnCSeqStream& stream,
                                int32_t* storedOid) {
  ovnCUDSObjectPtr<ovnCUDSContext> ctx(context);
  if (!ctx && !GetContext(ctx.Receive())) return false;
  int32_t type = 0;
  int32_t oid = 0;
  if (!GetI32(stream, &type) || !GetI32(stream, &oid)) return false;
  // Copies between stores carry user rows only; system tables stay out of
  // reach of outside bytes.
  if (type < ovnFirstUserTable) return false;
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!ctx->GetDatabase(db.Receive())) return false;
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  if (db->OpenTable(type, 1, table.Receive()) != 0 || !table) return false;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!table->GetTableLayout(layout.Receive())) return false;
  ovnCFieldArray raw;
  if (!raw.Deserialize(stream, layout->GetFieldCount())) return false;
  if (raw.GetFieldCount() != layout->GetFieldCount()) return false;
  ovnCUDSObjectPtr<ovnCDbFieldEnum> fields;
  if (!layout->EnumFields(fields.Receive())) return false;
  // Each value goes through the field's type: a value of another type is
  // converted or the record refused, so no slot holds content its storage
  // type does not describe.
  ovnCFieldArray typed;
  if (!typed.Allocate(raw.GetFieldCount())) return false;
  {
    uint16_t n = 1;
    ovnCDbFieldLayout* rawField = nullptr;
    while (fields->Next(&rawField)) {
      ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
      field.Attach(rawField);
      if (field) typed.SetFieldType(n, field->GetType());
      ++n;
    }
  }
  for (int32_t n = 1; n <= raw.GetFieldCount(); ++n)
    if (!typed.SetField(static_cast<uint16_t>(n), *raw.GetField(static_cast<uint16_t>(n))))
      return false;

  m_fields.Destroy();
  typed.Detach(&m_fields);
  m_nObjectType = type;
  m_bDeleted = false;
  m_pTable = table;
  if (db) m_fields.SetDBID(db->GetDBIDPtr());
  UnbindFromContext();
  if (storedOid) *storedOid = oid;
  m_bModified = true;
  return true;
}
