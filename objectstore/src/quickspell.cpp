// Quick-spell index: every quick-spell text field (field flag 2) of a user
// object is mirrored, lowercased, into the QuickSpell table (11), bound to
// the object's Root record through reference 777. The rowset walks the text
// index by prefix and hands out the Root record of each matching entry.
#include <set>

#include "ovnedbprovider.h"
#include "ovnquery.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

// Fields of a QuickSpell entry.
enum : uint16_t { kValue = 1, kOrdinal = 2, kRoid = 3, kType = 4 };

void LowerAscii(std::u16string& text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
}

bool SetInt(ovnCUDSRecord* record, uint16_t ordinal, int32_t value) {
  ovnCStdVariant v;
  v.VariantSetInt32(value);
  return record->SetField(ordinal, v);
}

}  // namespace

int32_t ovnQuickSpellWriteEntry(ovnCUDSRecord* entry, ovnCUDSRecord* root, ovnCUDSRecord* record,
                                uint16_t ordinal) {
  if (!entry || !root || !record) return UDS_E_CATASTROPHIC;
  const ovnCStdVariant* value = record->GetField(ordinal);
  if (!value) return UDS_E_NOFIELDORDINAL;
  // A value set since the last read carries no storage type yet: its
  // variant type tells that it is a text.
  const bool isText =
      value->GetStorageType() == CEVT_LPWSTR || value->VariantGetType() == stdvt_text;
  if (!value->IsNull() && isText && value->GetText()) {
    std::u16string text(value->GetText());
    LowerAscii(text);
    ovnCStdVariant lowered;
    if (!lowered.VariantSetString(text.c_str(), true) || !entry->SetField(kValue, lowered) ||
        !SetInt(entry, kOrdinal, ordinal) || !SetInt(entry, kRoid, root->GetOID()) ||
        !SetInt(entry, kType, record->GetObjectType()))
      return UDS_E_INTERNAL;
    return entry->InternalWriteP();
  }
  if (entry->GetOID() != 0) return entry->Delete();
  return 0;
}

int32_t ovnQuickSpellUpdate(ovnCEdbTable* table, ovnCUDSRecord* record, ovnCUDSRecord* root,
                            int32_t kind) {
  if (!table || !record || !root) return UDS_E_CATASTROPHIC;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!table->GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  if (!layout->HasQuickSpellFields()) return 0;
  std::set<uint16_t> ordinals;
  for (int32_t i = 1; i <= layout->GetFieldCount(); ++i) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (layout->GetField(static_cast<uint16_t>(i), field.Receive()) &&
        (field->GetFlags() & ovnFieldQuickSpell))
      ordinals.insert(static_cast<uint16_t>(i));
  }
  if (ordinals.empty()) return 0;
  if (kind != ovnCEdbTable::kInsert) {
    ovnCUDSObjectPtr<ovnCUDSRowset> entries;
    int32_t status = root->EnumBoundRecords(ovnstring_t(u"QuickSpell"), nullptr, entries.Receive());
    if (status < 0) return status;
    status = entries ? entries->MoveFirst() : UDS_S_NOMOREROWS;
    if (entries) entries->MakePoolAccessible();
    if (status < 0) return status;
    if (status == 0) {
      if (kind == ovnCEdbTable::kDelete) return entries->RemoveAll();
      const int64_t changed = record->GetFieldChangeMask();
      for (; status == 0; status = entries->MoveNext()) {
        ovnCUDSRecordPtr entry;
        status = entries->GetRecord(entry.Receive());
        if (status < 0) return status;
        const ovnCStdVariant* ord = entry->GetField(kOrdinal);
        if (!ord || ord->IsNull()) return UDS_E_CATASTROPHIC;
        const uint16_t ordinal = static_cast<uint16_t>(ord->VariantGetAs<int32_t>());
        if (!ordinals.count(ordinal)) {
          entry->Delete();  // the field is no longer a quick-spell field
          continue;
        }
        if (ordinal >= 1 && ordinal <= 64 && (changed >> (ordinal - 1)) & 1) {
          const int32_t written = ovnQuickSpellWriteEntry(entry, root, record, ordinal);
          if (written < 0) return written;
        }
        ordinals.erase(ordinal);
      }
      if (status < 0) return status;
    } else if (kind == ovnCEdbTable::kDelete) {
      return 0;
    }
  }
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  ovnCEdbDatabase* db = table->PeekEdbDatabase();
  if (!db || !db->GetContext(context.Receive())) return UDS_E_INTERNAL;
  for (uint16_t ordinal : ordinals) {
    ovnCUDSObject* made = nullptr;
    int32_t status = context->InternalCreateObject(ovnTableQuickSpell, &made);
    if (status < 0) return status;
    ovnCUDSRecordPtr entry;
    entry.Attach(static_cast<ovnCUDSRecord*>(made));
    status = ovnQuickSpellWriteEntry(entry, root, record, ordinal);
    if (status < 0) return status;
  }
  return 0;
}

// --- rowset ---

ovnCQSRowset::ovnCQSRowset() : ovnCUDSRowset(12) {}

int32_t ovnCQSRowset::Open(const char16_t* text, ovnCUDSObjectTypes* types,
                           ovnCEdbDatabase* database) {
  if (!database) return UDS_E_INVALIDARG;
  m_pEntries.Release();
  m_pRoot.Release();
  m_pTypes = types;
  m_strText = text ? text : u"";
  ovnCUDSObjectPtr<ovnCUDSTable> table;
  int32_t status = database->OpenTable(ovnTableQuickSpell, 1, table.Receive());
  if (status != 0) return status;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!table->GetTableLayout(layout.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbIndexEnum> indexes;
  ovnCUDSObjectPtr<ovnCDbIndexLayout> textIndex;
  if (layout->EnumDistinctIndexes(indexes.Receive()) && indexes) {
    ovnCUDSObjectPtr<ovnCDbIndexLayout> index;
    while (indexes->Next(index.Receive()))
      if (index->GetKeyCount() == 1 && index->GetKeyOrdinal(0) == kValue) {
        textIndex = index;
        break;
      }
  }
  if (!textIndex) return UDS_E_QUICKSPELLINDEX;
  ovnCUDSObjectPtr<ovnCUDSRestriction> restriction(ovnCUDSRestriction::Create());
  if (!restriction) return UDS_E_INTERNAL;
  restriction->SetSeekType(ovnSeekPrefix);
  restriction->SetIndexLayout(textIndex);
  ovnCStdVariant key;
  if (!key.VariantSetString(m_strText.c_str(), true)) return UDS_E_INTERNAL;
  key.propid = (static_cast<uint32_t>(kValue) << 16) | (key.propid & 0xFFFFu);
  restriction->AddIndexPoint(key);
  return table->OpenRowset(restriction, m_pEntries.Receive());
}

bool ovnCQSRowset::Matches(ovnCUDSRecord* entry) const {
  const ovnCStdVariant* value = entry->GetField(kValue);
  if (!value || value->IsNull() || !value->GetText()) return false;
  return std::u16string(value->GetText()).compare(0, m_strText.size(), m_strText) == 0;
}

int32_t ovnCQSRowset::Settle(int32_t status) {
  m_pRoot.Release();
  for (; status == 0; status = m_pEntries->MoveNext()) {
    ovnCUDSRecordPtr entry;
    status = m_pEntries->GetRecord(entry.Receive());
    if (status < 0) return status;
    // The prefix scan ends at the first text that no longer matches.
    if (!Matches(entry)) return UDS_S_NOMOREROWS;
    if (m_pTypes) {
      const ovnCStdVariant* type = entry->GetField(kType);
      if (!type || type->IsNull()) return UDS_E_INTERNAL;
      if (!m_pTypes->HasType(type->VariantGetAs<int32_t>())) continue;
    }
    status = entry->GetFirstBoundRecord(ovnRefRootQuickSpell, m_pRoot.Receive(), 0);
    if (status < 0) return status;
    if (status == 0 && m_pRoot) return 0;
  }
  return status;
}

int32_t ovnCQSRowset::MoveFirst() {
  if (!m_pEntries) return UDS_E_NOTINITIALIZED;
  return Settle(m_pEntries->MoveFirst());
}

int32_t ovnCQSRowset::MoveNext() {
  if (!m_pEntries) return UDS_E_NOTINITIALIZED;
  return Settle(m_pEntries->MoveNext());
}

int32_t ovnCQSRowset::GetRecord(ovnCUDSRecord** out) {
  if (!out) return UDS_E_INVALIDARG;
  *out = m_pRoot.get();
  if (!*out) return UDS_E_INTERNAL;
  (*out)->_AddRef();
  return 0;
}

int32_t ovnCUDSStore::OpenQuickSpellRowset(const char16_t* text, ovnCUDSObjectTypes* types,
                                           ovnCUDSRowset** out) {
  if (out) *out = nullptr;
  return m_pContext ? m_pContext->OpenQuickSpellRowset(text, types, out) : UDS_E_INTERNAL;
}
