// A cursor over records kept in order by their own references: the owner
// names the first (head) and last (tail) item, each item names the one
// before it (link) and the owner. Every edit runs in one local transaction.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "udsmodel/udsobject.h"

// Journal of list edits; recording is off unless a caller turns it on.
class ovnCListCheckpoint : public ovnCUDSObject {
 public:
  struct Entry {
    int32_t type;
    int32_t value;
    ovnCUDSRecordPtr record;
    ovnCUDSRecordPtr second;
  };
  void Record(int32_t type, int32_t value, ovnCUDSRecord* record, ovnCUDSRecord* second);
  bool IsRecording() const { return m_bRecording; }
  void SetRecording(bool on) { m_bRecording = on; }
  const std::vector<Entry>& GetEntries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
  std::set<uint64_t> m_edited;
  bool m_bRecording = false;
};

class ovnCUdsListCursor {
 public:
  ovnCUdsListCursor(ovnCUDSRecord* owner, int32_t head, int32_t link, int32_t ownerRel,
                    int32_t tail, ovnCListCheckpoint* checkpoint = nullptr);

  // 0 moved (the target cursor, this one by default), 100001 at the end;
  // -65559 when the links loop.
  int32_t MoveNext(ovnCUdsListCursor* target = nullptr);
  int32_t GetCurrent(ovnCUDSRecord** out) const;
  void Reset();
  int32_t InsertAfterCurrent(ovnCUDSRecord* record, bool noAdvance, ovnCUDSRecordPtr* following);
  int32_t Append(ovnCUDSRecord* record, bool maintainOwner);
  int32_t RemoveCurrent(bool deleteRecord, bool recording);

  void AppendOrThrow(const ovnBCObject& object) { UdsCheck(Append(object.GetRecord(), true)); }
  void RemoveCurrentOrThrow() { UdsCheck(RemoveCurrent(false, m_pCheckpoint->IsRecording())); }
  template <class T>
  T CurrentOrThrow() const {
    if (m_current.IsNull()) throw ovnCUDSException(UDS_E_NOTANOBJECT);
    return T(m_current.GetRecord());
  }
  bool AtEnd() const { return m_bAtEnd; }

 private:
  // The item after the current one (or the first), null at the end.
  int32_t Following(ovnCUDSRecordPtr* out) const;

  ovnCUDSObjectPtr<ovnCListCheckpoint> m_pCheckpoint;
  ovnBCObject m_owner, m_current, m_previous, m_last, m_pending;
  int32_t m_nHead, m_nLink, m_nOwner, m_nTail;
  bool m_bAtEnd = false;
  bool m_bMaintainOwner = false;
  // Items passed since the last reset: meeting one again means the links
  // loop.
  std::set<int32_t> m_seen;
};
