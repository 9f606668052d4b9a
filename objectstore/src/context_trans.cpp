// Transactions and change notifications of a store. Transactions belong to
// the provider database and so to the storage session: every clone has its
// own. Notifications go synchronously to the sinks of the context that made
// the change.
//   none --BeginTrans 0--> open --Commit / Abort--> none
//   BeginTrans while open: -65541, the open transaction goes on.
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

int32_t ovnCUDSStore::BeginTrans() {
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!m_pContext || !m_pContext->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  ovnCUDSObjectPtr<ovnCDbTableStatusInfo> status;
  if (m_pContext->GetTableStatusInfo(status.Receive())) status->Reset();
  return db->BeginTrans();
}

int32_t ovnCUDSStore::Commit() {
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!m_pContext || !m_pContext->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  const int32_t status = db->Commit();
  if (status == 0) {
    m_touchedLocal.clear();
    m_touchedRemote.clear();
  }
  return status;
}

int32_t ovnCUDSStore::Abort() {
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  if (!m_pContext || !m_pContext->GetDatabase(db.Receive())) return UDS_E_INTERNAL;
  const int32_t status = db->Abort();
  // Sync-log pairs added or deleted in the transaction are back as they
  // were in the table: the id caches follow.
  if (status == 0) ResyncAfterAbort();
  return status;
}

bool ovnCUDSStore::IsInTransaction() const {
  ovnCUDSObjectPtr<ovnCUDSDatabase> db;
  return m_pContext && m_pContext->GetDatabase(db.Receive()) && db->IsInTransaction();
}

int32_t ovnCUDSStore::SetBulkMode(int32_t, bool) { return UDS_E_INTERNAL; }

void ovnCUDSStore::RegisterNotificationSink(ovnCUDSNotificationSink* sink) {
  if (m_pContext) m_pContext->RegisterNotificationSink(sink);
}

void ovnCUDSStore::RevokeNotificationSink(ovnCUDSNotificationSink* sink) {
  if (m_pContext) m_pContext->UnregisterNotificationSink(sink);
}

int32_t ovnCUDSStore::SendNotification(ovnCUDSEventArgs* args) {
  return m_pContext ? m_pContext->SendNotification(args) : 0;
}
