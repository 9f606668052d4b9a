// Root rows of new objects, written straight through the table's storage
// cursor. Every user object gets one Root row (Type, TimeStamp, Flags, MskL,
// MskH); building a Root record object for it costs more than the row's own
// insert, so the common case skips the object. The stored row is the one
// the general path writes.
#include "edb_rootrow.h"

#include <ce/error.h>

#include <lodeaccess/uda.h>

#include "ovndblayout.h"
#include "ovnedbprovider.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

namespace {

constexpr int32_t kRootFields = 5;
// Field types of the standard Root table, by ordinal.
constexpr uint16_t kRootTypes[kRootFields] = {CEVT_I4, CEVT_FILETIME, CEVT_I4, CEVT_I4, CEVT_I4};

bool StandardRoot(const ovnCDbTableLayout* root) {
  if (!root || root->GetFieldCount() != kRootFields) return false;
  for (uint16_t i = 0; i < kRootFields; ++i) {
    ovnCUDSObjectPtr<ovnCDbFieldLayout> field;
    if (!root->GetField(static_cast<uint16_t>(i + 1), field.Receive()) || !field ||
        field->GetOrdinal() != i + 1 || field->GetType() != kRootTypes[i])
      return false;
  }
  return true;
}

}  // namespace

int32_t ovnEdbInsertRootRow(ovnCEdbTable* table, ovnCUDSRecord* record) {
  if (!table || !record) return UDS_E_INVALIDARG;
  ovnCUDSRecordPtr own;
  if (record->GetVirtualRoot(own.Receive()) && own) return UDS_S_FALSE;
  ovnCUDSObjectPtr<ovnCDbTableLayout> layout;
  if (!table->GetTableLayout(layout.Receive()) || layout->HasQuickSpellFields()) return UDS_S_FALSE;
  ovnCEdbDatabase* db = table->PeekEdbDatabase();
  if (!db) return UDS_S_FALSE;
  ovnCUDSObjectPtr<ovnCUDSTable> rootTable;
  if (db->OpenTable(ovnTableRoot, 1, rootTable.Receive()) != 0 || !rootTable) return UDS_S_FALSE;
  auto* root = static_cast<ovnCEdbTable*>(rootTable.get());
  ovnCUDSObjectPtr<ovnCDbTableLayout> rootLayout;
  if (!root->GetTableLayout(rootLayout.Receive()) || !rootLayout) return UDS_S_FALSE;
  // The field check once per layout (a field added later shows in the count).
  if (root->PeekCheckedRootLayout() != rootLayout.get() ||
      rootLayout->GetFieldCount() != kRootFields) {
    if (!StandardRoot(rootLayout)) return UDS_S_FALSE;
    root->SetCheckedRootLayout(rootLayout);
  }

  FILETIME stamp;
  db->GetTransactionTime(&stamp);
  CEPROPVAL values[kRootFields] = {};
  for (uint16_t i = 0; i < kRootFields; ++i)
    values[i].propid = static_cast<CEPROPID>(i + 1) << 16 | kRootTypes[i];
  values[0].val.lVal = record->GetObjectType();
  values[1].val.filetime = stamp;

  ovnCUDSObjectPtr<ovnCUDSHandle> cursor;
  const int32_t status = root->OpenSharedCursor(0, cursor.Receive());
  if (status != 0) return status;
  const CEOID oid = UdaWriteRecordProps(cursor->GetHandle(), 0, kRootFields, values);
  if (oid == 0) return EdbStatusFromLastError();
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (db->GetContext(context.Receive())) context->UpdateRdState(ovnTableRoot);
  if (!record->SetGCEOID(static_cast<int32_t>(oid))) return UDS_E_CATASTROPHIC;
  return 0;
}
