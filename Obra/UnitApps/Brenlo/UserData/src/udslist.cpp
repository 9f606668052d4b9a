// The linked-list cursor and its edit journal; see udslist.h.
#include "userdata/udslist.h"

#include <cstdint>

#include "ovnudsapi.h"

namespace {

enum : uint32_t { kFindHolders = 1, kFollowLink = 2 };

// A lookup that finds nothing answers 0 with an empty record.
int32_t Lookup(const UdsRecord& from, int32_t refId, uint32_t direction, UdsRecord& out) {
  out = UdsRecord();
  ovnCUDSRecordPtr found;
  const int32_t status = from.GetRecord()->GetFirstBoundRecord(refId, found.Receive(), direction);
  if (status < 0) return status;
  if (status == UDS_S_NOMOREROWS || !found) return 0;
  out = UdsRecord(found.get());
  return 0;
}
// The record that holder's link names.
int32_t Follow(const UdsRecord& holder, int32_t refId, UdsRecord& out) {
  return Lookup(holder, refId, kFollowLink, out);
}
// The first record whose link names target.
int32_t FindBy(const UdsRecord& target, int32_t refId, UdsRecord& out) {
  return Lookup(target, refId, kFindHolders, out);
}
// The holder does not cache the target: an element caching its owner while
// the owner caches its head or tail would keep both alive for ever.
int32_t Link(const UdsRecord& holder, const UdsRecord& target, int32_t refId) {
  return target.GetRecord()->BindRecord(holder.GetRecord(), refId, true);
}
int32_t Unlink(const UdsRecord& holder, int32_t refId) {
  const int32_t status = holder.GetRecord()->Unbind(refId);
  return status < 0 ? status : 0;
}
bool Stored(const UdsRecord& record) { return !record.IsNull() && record.GetOID() != 0; }

#define LIST_TRY(expr)               \
  do {                               \
    const int32_t status_ = (expr);  \
    if (status_ < 0) return status_; \
  } while (0)

}  // namespace

// --- journal ---

UdsListJournal::Identity UdsListJournal::IdentityOf(const UdsRecord& record) {
  if (Stored(record)) return {record.GetOID(), 0};
  const uintptr_t address = reinterpret_cast<uintptr_t>(record.GetRecord());
  return {static_cast<int32_t>(static_cast<uint64_t>(address) >> 32),
          static_cast<uint32_t>(address)};
}

bool UdsListJournal::WasRemoved(const UdsRecord& record) const {
  if (m_bApplying) return false;
  return m_removed.count(IdentityOf(record)) != 0;
}

void UdsListJournal::Add(int32_t kind, int32_t count, const UdsRecord& record,
                         const UdsRecord& before) {
  UdsListJournalEntry entry;
  entry.kind = kind;
  entry.count = count;
  entry.record = record;
  entry.before = before;
  if (kind == UdsListJournalEntry::Remove) m_removed.insert(IdentityOf(record));
  m_entries.push_front(std::move(entry));
}

// --- cursor ---

UdsLinkedList::UdsLinkedList() : m_pJournal(std::make_shared<UdsListJournal>()) {}

UdsLinkedList::UdsLinkedList(const UdsRecord& owner, int32_t headRef, int32_t predecessorRef,
                             int32_t ownerRef, int32_t tailRef)
    : m_pJournal(std::make_shared<UdsListJournal>()),
      m_owner(owner),
      m_nHeadRef(headRef),
      m_nPredecessorRef(predecessorRef),
      m_nOwnerRef(ownerRef),
      m_nTailRef(tailRef) {}

void UdsLinkedList::Attach(std::shared_ptr<UdsListJournal> journal, const UdsRecord& owner,
                           int32_t headRef, int32_t predecessorRef, int32_t ownerRef,
                           int32_t tailRef, const UdsRecord& current, const UdsRecord& previous) {
  m_pJournal = journal ? std::move(journal) : std::make_shared<UdsListJournal>();
  m_owner = owner;
  m_current = current;
  m_previous = previous;
  m_nHeadRef = headRef;
  m_nPredecessorRef = predecessorRef;
  m_nOwnerRef = ownerRef;
  m_nTailRef = tailRef;
  m_bAtEnd = false;
}

void UdsLinkedList::MakeCursor(UdsLinkedList& destination) const {
  destination.Attach(m_pJournal, m_owner, m_nHeadRef, m_nPredecessorRef, m_nOwnerRef, m_nTailRef,
                     UdsRecord(), UdsRecord());
}

void UdsLinkedList::Rewind() {
  m_current = UdsRecord();
  m_pending = UdsRecord();
  m_previous = UdsRecord();
  m_bAtEnd = false;
}

int32_t UdsLinkedList::MoveNext(UdsLinkedList* destination) {
  UdsLinkedList& d = destination != nullptr ? *destination : *this;
  if (!m_pending.IsNull()) {
    const UdsRecord next = m_pending;
    const UdsRecord previous = m_previous;
    m_pending = UdsRecord();
    d.Attach(m_pJournal, m_owner, m_nHeadRef, m_nPredecessorRef, m_nOwnerRef, m_nTailRef, next,
             previous);
    return 0;
  }
  if (m_owner.IsNull()) return UDS_E_NOTANOBJECT;
  UdsRecord found;
  if (!m_current.IsNull())
    LIST_TRY(FindBy(m_current, m_nPredecessorRef, found));
  else
    LIST_TRY(Follow(m_owner, m_nHeadRef, found));
  if (found.IsNull()) {
    m_bAtEnd = true;
    return UDS_S_FALSE;
  }
  const UdsRecord previous = m_current;
  d.Attach(m_pJournal, m_owner, m_nHeadRef, m_nPredecessorRef, m_nOwnerRef, m_nTailRef, found,
           previous);
  return 0;
}

int32_t UdsLinkedList::MovePrevious(UdsLinkedList* destination) {
  UdsLinkedList& d = destination != nullptr ? *destination : *this;
  if (m_previous.IsNull() && !m_current.IsNull())
    LIST_TRY(Follow(m_current, m_nPredecessorRef, m_previous));
  const UdsRecord p = m_previous;
  UdsRecord p2;
  if (!p.IsNull()) LIST_TRY(Follow(p, m_nPredecessorRef, p2));
  m_bAtEnd = false;
  d.Attach(m_pJournal, m_owner, m_nHeadRef, m_nPredecessorRef, m_nOwnerRef, m_nTailRef, p, p2);
  return p.IsNull() ? UDS_S_FALSE : 0;
}

int32_t UdsLinkedList::SetPosition(const UdsRecord* record, UdsLinkedList* destination) {
  UdsLinkedList& d = destination != nullptr ? *destination : *this;
  d.m_previous = UdsRecord();
  d.m_pending = UdsRecord();
  d.m_last = UdsRecord();
  d.m_current = UdsRecord();
  d.m_bAtEnd = false;
  if (record == nullptr || record->IsNull()) return 0;
  if (Stored(*record) && record->GetRecord()->IsModified()) {
    // The cursor follows the stored links, not the caller's unwritten ones.
    ovnCUDSObjectPtr<ovnCUDSContext> context;
    if (!record->GetRecord()->GetContext(context.Receive())) return UDS_E_INTERNAL;
    ovnCUDSRecordPtr fresh;
    LIST_TRY(context->GetObjectListEntry(record->GetOID(), record->GetRecord()->GetObjectType(),
                                         fresh.Receive()));
    d.m_current = UdsRecord(fresh.get());
  } else {
    d.m_current = *record;
  }
  return Follow(d.m_current, m_nPredecessorRef, d.m_previous);
}

int32_t UdsLinkedList::InsertAfter(const UdsRecord& record) {
  LIST_TRY(Insert(record, false, nullptr));
  if (m_pJournal->m_bOn) m_pJournal->Add(UdsListJournalEntry::Insert, 0, record, UdsRecord());
  return 0;
}

int32_t UdsLinkedList::Insert(const UdsRecord& n, bool lastKnown, UdsRecord* following) {
  if (m_owner.IsNull()) return UDS_E_NOTANOBJECT;
  m_last = UdsRecord();
  UdsRecord x;
  if (!lastKnown) {
    UdsLinkedList scratch;
    const int32_t status = MoveNext(&scratch);
    if (status < 0) return status;
    if (status == 0) x = scratch.m_current;
  }
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  m_owner.GetRecord()->GetContext(context.Receive());
  ovnCUDSLocalTrans trans(context.get(), false);
  LIST_TRY(trans.Start());
  if (!x.IsNull()) {
    LIST_TRY(Unlink(x, m_nPredecessorRef));
    LIST_TRY(Link(x, n, m_nPredecessorRef));
  }
  if (!m_current.IsNull()) LIST_TRY(Link(n, m_current, m_nPredecessorRef));
  LIST_TRY(Link(n, m_owner, m_nOwnerRef));
  if (Stored(n)) LIST_TRY(n.GetRecord()->Write());
  if (Stored(x)) LIST_TRY(x.GetRecord()->Write());
  if (x.IsNull() && m_nTailRef != 0 && m_bKeepTail) LIST_TRY(Link(m_owner, n, m_nTailRef));
  const bool newFirst = m_current.IsNull();
  if (newFirst) LIST_TRY(Link(m_owner, n, m_nHeadRef));
  if (Stored(m_owner) && (m_bKeepTail || newFirst)) LIST_TRY(m_owner.GetRecord()->Write());
  LIST_TRY(trans.End(true));
  m_bAtEnd = false;
  if (following != nullptr) *following = x;
  return 0;
}

int32_t UdsLinkedList::InsertFirst(const UdsRecord& record) {
  UdsLinkedList first;
  MakeCursor(first);
  return first.InsertAfter(record);
}

int32_t UdsLinkedList::FindLast(UdsRecord& out) {
  if (!m_last.IsNull()) {
    out = m_last;
    return 0;
  }
  if (m_nTailRef != 0) {
    LIST_TRY(Follow(m_owner, m_nTailRef, out));
  } else {
    UdsLinkedList walk;
    MakeCursor(walk);
    int32_t status;
    while ((status = walk.MoveNext()) == 0) {
    }
    if (status < 0) return status;
    out = walk.m_current;
  }
  m_bAtEnd = false;
  m_last = out;
  return 0;
}

int32_t UdsLinkedList::Append(const UdsRecord& record, bool keepTail) {
  if (m_owner.IsNull()) return UDS_E_NOTANOBJECT;
  UdsRecord last;
  LIST_TRY(FindLast(last));
  UdsLinkedList onLast;
  onLast.Attach(m_pJournal, m_owner, m_nHeadRef, m_nPredecessorRef, m_nOwnerRef, m_nTailRef, last,
                UdsRecord());
  onLast.m_bKeepTail = keepTail;
  LIST_TRY(onLast.Insert(record, true, nullptr));
  m_last = record;
  if (m_pJournal->m_bOn) m_pJournal->Add(UdsListJournalEntry::Insert, 0, record, UdsRecord());
  return 0;
}

int32_t UdsLinkedList::Remove(bool deleteRecord, bool journal) {
  const UdsRecord c = m_current;
  if (c.IsNull()) return UDS_E_INTERNAL;
  // A predecessor never looked up would make the successor first and cut
  // the list before it.
  if (m_previous.IsNull()) LIST_TRY(Follow(c, m_nPredecessorRef, m_previous));
  const UdsRecord p = m_previous;
  UdsRecord x;
  {
    UdsLinkedList scratch;
    const int32_t status = MoveNext(&scratch);
    if (status < 0) return status;
    if (status == 0) x = scratch.m_current;
  }
  ovnCUDSObjectPtr<ovnCUDSContext> context;
  if (m_owner.IsNull() || !m_owner.GetRecord()->GetContext(context.Receive()))
    return UDS_E_CATASTROPHIC;
  ovnCUDSLocalTrans trans(context.get(), false);
  LIST_TRY(trans.Start());
  LIST_TRY(Unlink(c, m_nPredecessorRef));
  if (!x.IsNull()) {
    LIST_TRY(Unlink(x, m_nPredecessorRef));
    if (!p.IsNull())
      LIST_TRY(Link(x, p, m_nPredecessorRef));
    else
      LIST_TRY(Link(m_owner, x, m_nHeadRef));
  } else {
    m_last = UdsRecord();
    if (!p.IsNull()) {
      if (m_nTailRef != 0) LIST_TRY(Link(m_owner, p, m_nTailRef));
    } else {
      LIST_TRY(Unlink(m_owner, m_nHeadRef));
      if (m_nTailRef != 0) LIST_TRY(Unlink(m_owner, m_nTailRef));
    }
  }
  if (Stored(m_owner)) LIST_TRY(m_owner.GetRecord()->Write());
  if (Stored(x)) LIST_TRY(x.GetRecord()->Write());
  LIST_TRY(Unlink(c, m_nOwnerRef));
  // An element that was never stored has nothing to commit: its links
  // live in memory only.
  if (!Stored(c)) return UDS_E_INTERNAL;
  LIST_TRY(c.GetRecord()->Write());
  if (deleteRecord && !journal) LIST_TRY(c.GetRecord()->Delete());
  LIST_TRY(trans.End(true));
  m_pending = x;
  if (journal) m_pJournal->Add(UdsListJournalEntry::Remove, 0, c, p);
  return 0;
}

int32_t UdsLinkedList::MoveBy(bool forward, int32_t n) {
  if (n == 0) return 0;
  if (n < 0 || m_current.IsNull()) return UDS_E_OUTOFRANGE;
  const UdsRecord m = m_current;
  // The target cursor ends on the element after which M is to stand.
  UdsLinkedList target;
  target.Attach(m_pJournal, m_owner, m_nHeadRef, m_nPredecessorRef, m_nOwnerRef, m_nTailRef,
                m_current, m_previous);
  if (forward) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t status = target.MoveNext();
      if (status < 0) return status;
      if (status != 0) return UDS_E_OUTOFRANGE;
    }
  } else {
    for (int32_t i = 0; i <= n; ++i) {
      const int32_t status = target.MovePrevious();
      if (i < n && status != 0) return UDS_E_OUTOFRANGE;
      if (status < 0) return status;
    }
  }
  // The element that takes M's old place.
  UdsRecord replacement;
  if (forward)
    LIST_TRY(FindBy(m, m_nPredecessorRef, replacement));
  else
    LIST_TRY(Follow(m, m_nPredecessorRef, replacement));
  LIST_TRY(Remove(false, false));
  target.m_previous = UdsRecord();
  LIST_TRY(target.Insert(m, false, nullptr));
  UdsRecord previous;
  if (!replacement.IsNull()) LIST_TRY(Follow(replacement, m_nPredecessorRef, previous));
  m_current = replacement;
  m_previous = previous;
  m_last = UdsRecord();
  m_pending = UdsRecord();
  m_bAtEnd = false;
  if (m_pJournal->m_bOn)
    m_pJournal->Add(UdsListJournalEntry::Move, forward ? n : -n, m, UdsRecord());
  return 0;
}

int32_t UdsLinkedList::Apply(bool accept) {
  UdsListJournal& journal = *m_pJournal;
  journal.m_bApplying = true;
  UdsLinkedList scratch;
  MakeCursor(scratch);
  // Entries an undo writes land in front; walk a copy of what is there now.
  const std::deque<UdsListJournalEntry> entries = journal.m_entries;
  for (const UdsListJournalEntry& entry : entries) {
    int32_t status = 0;
    if (accept) {
      if (entry.kind == UdsListJournalEntry::Remove)
        status = const_cast<UdsRecord&>(entry.record).Delete();
    } else if (entry.kind == UdsListJournalEntry::Remove) {
      status = scratch.SetPosition(entry.before.IsNull() ? nullptr : &entry.before);
      if (status >= 0) status = scratch.Insert(entry.record, false, nullptr);
    } else if (entry.kind == UdsListJournalEntry::Insert) {
      status = scratch.SetPosition(&entry.record);
      if (status >= 0) status = scratch.Remove(true, false);
    } else {
      status = scratch.SetPosition(&entry.record);
      if (status >= 0)
        status = entry.count < 0 ? scratch.MoveBy(true, -entry.count)
                                 : scratch.MoveBy(false, entry.count);
    }
    if (status < 0) {
      journal.m_bApplying = false;
      return status;
    }
  }
  journal.m_removed.clear();
  journal.m_entries.clear();
  journal.m_bOn = false;
  journal.m_bApplying = false;
  return 0;
}

bool UdsLinkedList::NextOrThrow() { return UdsThrowIfFailed(MoveNext()) == 0; }

void UdsLinkedList::AppendOrThrow(const UdsRecord& record) { UdsThrowIfFailed(Append(record)); }
