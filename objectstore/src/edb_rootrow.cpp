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
  // Borrowed pointers throughout: the database holds its tables and their
  // layouts for the whole write, and reference counting them cost more
  // than the checks.
  ovnCDbTableLayout* layout = table->PeekTableLayout();
  if (!layout || layout->HasQuickSpellFields()) return UDS_S_FALSE;
  ovnCEdbDatabase* db = table->PeekEdbDatabase();
  if (!db) return UDS_S_FALSE;
  ovnCUDSObjectPtr<ovnCUDSTable> opened;
  ovnCEdbTable* root = db->PeekTable(ovnTableRoot);
  if (!root) {
    if (db->OpenTable(ovnTableRoot, 1, opened.Receive()) != 0 || !opened) return UDS_S_FALSE;
    root = static_cast<ovnCEdbTable*>(opened.get());
  }
  ovnCDbTableLayout* rootLayout = root->PeekTableLayout();
  if (!rootLayout) return UDS_S_FALSE;
  // The field check once per layout (a field added later shows in the count).
  if (root->PeekCheckedRootLayout() != rootLayout || rootLayout->GetFieldCount() != kRootFields) {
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

  ovnCUDSObjectPtr<ovnCUDSHandle> owned;
  int32_t status = 0;
  ovnCUDSHandle* cursor = root->PeekSharedCursor(0, owned, &status);
  if (!cursor) return status != 0 ? status : UDS_E_INTERNAL;
  const CEOID oid = UdaWriteRecordProps(cursor->GetHandle(), 0, kRootFields, values);
  if (oid == 0) return EdbStatusFromLastError();
  if (ovnCUDSContext* context = db->PeekContext()) context->UpdateRdState(ovnTableRoot);
  if (!record->SetGCEOID(static_cast<int32_t>(oid))) return UDS_E_CATASTROPHIC;
  return 0;
}
