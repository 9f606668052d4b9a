// Ordered record lists; see udsmodel/udslistcursor.h.
#include "udsmodel/udslistcursor.h"

#include "ovnprovider.h"

namespace {

enum : uint32_t { kHolders = 1, kTarget = 2 };

// `holder`'s reference `relation` names `target`.
int32_t Link(ovnCUDSRecord* holder, ovnCUDSRecord* target, int32_t relation) {
  return target->BindRecord(holder, relation, true);
}
int32_t Unlink(ovnCUDSRecord* holder, int32_t relation) {
  const int32_t status = holder->Unbind(relation);
  return status < 0 ? status : 0;
}
int32_t Find(ovnCUDSRecord* from, int32_t relation, uint32_t direction, ovnCUDSRecordPtr* out) {
  out->Release();
  const int32_t status = from->GetFirstBoundRecord(relation, out->Receive(), direction);
  if (status < 0) return status;
  if (status == UDS_S_NOMOREROWS) out->Release();
  return 0;
}

#define LIST_TRY(expr)               \
  do {                               \
    const int32_t status_ = (expr);  \
    if (status_ < 0) return status_; \
  } while (0)

}  // namespace

void ovnCListCheckpoint::Record(int32_t type, int32_t value, ovnCUDSRecord* record,
                                ovnCUDSRecord* second) {
  if (!m_bRecording) return;
  m_entries.push_back({type, value, record, second});
  if ((type == 1 || type == 2) && record) {
    const uint64_t key = record->GetOID() != 0
                             ? static_cast<uint64_t>(static_cast<uint32_t>(record->GetOID())) << 32
                             : reinterpret_cast<uintptr_t>(record);
    m_edited.insert(key);
  }
}

ovnCUdsListCursor::ovnCUdsListCursor(ovnCUDSRecord* owner, int32_t head, int32_t link,
                                     int32_t ownerRel, int32_t tail, ovnCListCheckpoint* checkpoint)
    : m_pCheckpoint(checkpoint ? checkpoint : new ovnCListCheckpoint()),
      m_owner(owner),
      m_nHead(head),
      m_nLink(link),
      m_nOwner(ownerRel),
      m_nTail(tail) {}

int32_t ovnCUdsListCursor::Following(ovnCUDSRecordPtr* out) const {
  if (!m_current.IsNull()) return Find(m_current.GetRecord(), m_nLink, kHolders, out);
  return Find(m_owner.GetRecord(), m_nHead, kTarget, out);
}

int32_t ovnCUdsListCursor::MoveNext(ovnCUdsListCursor* target) {
  if (!target) target = this;
  if (!m_pending.IsNull()) {
    target->m_current = m_pending;
    m_pending = ovnBCObject();
    return 0;
  }
  if (m_owner.IsNull()) return UDS_E_NOTANOBJECT;
  ovnCUDSRecordPtr next;
  LIST_TRY(Following(&next));
  if (!next) {
    m_bAtEnd = true;
    return UDS_S_FALSE;
  }
  if (next->GetOID() != 0 && !target->m_seen.insert(next->GetOID()).second)
    return UDS_E_CATASTROPHIC;
  const ovnBCObject old = m_current;
  target->m_previous = old;
  target->m_current = ovnBCObject(next.get());
  return 0;
}

int32_t ovnCUdsListCursor::GetCurrent(ovnCUDSRecord** out) const {
  *out = m_current.GetRecord();
  if (*out) (*out)->_AddRef();
  return 0;
}

void ovnCUdsListCursor::Reset() {
  m_current = m_pending = m_previous = ovnBCObject();
  m_bAtEnd = false;
  m_seen.clear();
}

int32_t ovnCUdsListCursor::InsertAfterCurrent(ovnCUDSRecord* record, bool noAdvance,
                                              ovnCUDSRecordPtr* following) {
  if (m_owner.IsNull()) return UDS_E_NOTANOBJECT;
  if (!record) return UDS_E_INVALIDARG;
  m_last = ovnBCObject();
  ovnCUDSRecordPtr next;
  if (!noAdvance) LIST_TRY(Following(&next));
  ovnCUDSRecord* owner = m_owner.GetRecord();
  ovnCUDSLocalTrans trans(owner->PeekContext(), true);
  bool headChanged = false;
  if (next) {
    LIST_TRY(Unlink(next.get(), m_nLink));
    LIST_TRY(Link(next.get(), record, m_nLink));
  }
  if (!m_current.IsNull()) {
    LIST_TRY(Link(record, m_current.GetRecord(), m_nLink));
  } else {
    LIST_TRY(Link(owner, record, m_nHead));
    headChanged = true;
  }
  LIST_TRY(Link(record, owner, m_nOwner));
  if (record->GetOID() != 0) LIST_TRY(record->Write());
  if (next && next->GetOID() != 0) LIST_TRY(next->Write());
  if (!next && m_nTail != 0 && m_bMaintainOwner) LIST_TRY(Link(owner, record, m_nTail));
  if (owner->GetOID() != 0 && (m_bMaintainOwner || headChanged)) LIST_TRY(owner->Write());
  LIST_TRY(trans.End(true));
  m_bAtEnd = false;
  if (following) *following = next;
  return 0;
}

int32_t ovnCUdsListCursor::Append(ovnCUDSRecord* record, bool maintainOwner) {
  if (m_owner.IsNull()) return UDS_E_NOTANOBJECT;
  if (m_last.IsNull()) {
    if (m_nTail != 0) {
      ovnCUDSRecordPtr last;
      LIST_TRY(Find(m_owner.GetRecord(), m_nTail, kTarget, &last));
      m_last = ovnBCObject(last.get());
    } else {
      ovnCUdsListCursor walk(m_owner.GetRecord(), m_nHead, m_nLink, m_nOwner, m_nTail,
                             m_pCheckpoint);
      int32_t status;
      while ((status = walk.MoveNext()) == 0) {
      }
      if (status < 0) return status;
      m_last = walk.m_current;
    }
  }
  ovnCUdsListCursor at(m_owner.GetRecord(), m_nHead, m_nLink, m_nOwner, m_nTail, m_pCheckpoint);
  at.m_current = m_last;
  at.m_bMaintainOwner = maintainOwner;
  LIST_TRY(at.InsertAfterCurrent(record, true, nullptr));
  m_last = ovnBCObject(record);
  m_pCheckpoint->Record(3, 0, record, nullptr);
  return 0;
}

int32_t ovnCUdsListCursor::RemoveCurrent(bool deleteRecord, bool recording) {
  if (m_current.IsNull()) return UDS_E_INTERNAL;
  ovnCUDSRecordPtr next;
  LIST_TRY(Following(&next));
  ovnCUDSRecord* owner = m_owner.GetRecord();
  ovnCUDSContext* context = owner ? owner->PeekContext() : nullptr;
  if (!context) return UDS_E_CATASTROPHIC;
  ovnCUDSLocalTrans trans(context, true);
  ovnCUDSRecord* current = m_current.GetRecord();
  ovnCUDSRecord* previous = m_previous.GetRecord();
  LIST_TRY(Unlink(current, m_nLink));
  if (next) {
    LIST_TRY(Unlink(next.get(), m_nLink));
    if (previous)
      LIST_TRY(Link(next.get(), previous, m_nLink));
    else
      LIST_TRY(Link(owner, next.get(), m_nHead));
  } else {
    m_last = ovnBCObject();
    if (previous && m_nTail != 0) {
      LIST_TRY(Link(owner, previous, m_nTail));
    } else if (!previous) {
      LIST_TRY(Unlink(owner, m_nHead));
      if (m_nTail != 0) LIST_TRY(Unlink(owner, m_nTail));
    }
  }
  if (owner->GetOID() != 0) LIST_TRY(owner->Write());
  if (next && next->GetOID() != 0) LIST_TRY(next->Write());
  LIST_TRY(Unlink(current, m_nOwner));
  if (current->GetOID() != 0) {
    LIST_TRY(current->Write());
    if (deleteRecord && !recording) LIST_TRY(current->Delete());
    LIST_TRY(trans.End(true));
  }
  // An item never stored leaves the transaction to abort with `trans`.
  const ovnBCObject removed = m_current;
  m_pending = ovnBCObject(next.get());
  // At the end the cursor stays on the item before, whose follower is gone.
  m_current = next ? ovnBCObject() : m_previous;
  if (!next) m_bAtEnd = true;
  if (recording) m_pCheckpoint->Record(1, 0, removed.GetRecord(), previous);
  return 0;
}
