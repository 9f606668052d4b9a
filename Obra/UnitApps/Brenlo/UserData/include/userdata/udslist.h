// Ordered lists kept as links between records: the owner names the first
// (and optionally the last) element, each element names its predecessor
// and its owner. UdsLinkedList is the cursor that reads and edits such a
// list; every edit is one local transaction. UdsListJournal records edits
// so that they can be accepted or reverted together.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <utility>

#include "userdata/udsrecord.h"

struct UdsListJournalEntry {
  enum Kind : int32_t { Move = 0, Remove = 1, Insert = 3 };
  int32_t kind = Move;
  int32_t count = 0;  // moves: +n forward, -n backward
  UdsRecord record;
  UdsRecord before;  // removes: the element that preceded the record
};

class UdsListJournal {
 public:
  // False while the journal is applied.
  bool WasRemoved(const UdsRecord& record) const;
  bool IsOn() const { return m_bOn; }
  size_t EntryCount() const { return m_entries.size(); }

 private:
  friend class UdsLinkedList;
  using Identity = std::pair<int32_t, uint32_t>;
  static Identity IdentityOf(const UdsRecord& record);
  void Add(int32_t kind, int32_t count, const UdsRecord& record, const UdsRecord& before);

  std::set<Identity> m_removed;
  std::deque<UdsListJournalEntry> m_entries;  // newest first
  bool m_bOn = false;
  bool m_bApplying = false;
};

class UdsLinkedList {
 public:
  UdsLinkedList();
  UdsLinkedList(const UdsRecord& owner, int32_t headRef, int32_t predecessorRef, int32_t ownerRef,
                int32_t tailRef);

  // A null journal gives the cursor a new one; last, pending and keep-tail
  // keep their values.
  void Attach(std::shared_ptr<UdsListJournal> journal, const UdsRecord& owner, int32_t headRef,
              int32_t predecessorRef, int32_t ownerRef, int32_t tailRef, const UdsRecord& current,
              const UdsRecord& previous);
  // The destination over the same list and journal, before the first element.
  void MakeCursor(UdsLinkedList& destination) const;

  // Empty before the first element.
  const UdsRecord& GetCurrent() const { return m_current; }
  bool AtEnd() const { return m_bAtEnd; }
  const std::shared_ptr<UdsListJournal>& GetJournal() const { return m_pJournal; }
  void Rewind();

  // 0 moved, 100001 at the end (or, backward, moved before the first
  // element); the destination moves when given, else the cursor itself.
  int32_t MoveNext(UdsLinkedList* destination = nullptr);
  int32_t MovePrevious(UdsLinkedList* destination = nullptr);
  // On the record (or before the first element without one).
  int32_t SetPosition(const UdsRecord* record, UdsLinkedList* destination = nullptr);

  // After the current element, or first before the first element; the
  // cursor stays where it is.
  int32_t InsertAfter(const UdsRecord& record);
  int32_t InsertFirst(const UdsRecord& record);
  int32_t Append(const UdsRecord& record, bool keepTail = true);
  // Unlinks the current element; the next MoveNext lands on the one that
  // followed it. With the journal on, deleting waits for AcceptEdits.
  int32_t Remove(bool deleteRecord, bool journal);
  int32_t RemoveAndDelete() { return Remove(true, m_pJournal->m_bOn); }
  int32_t RemoveOnly() { return Remove(false, m_pJournal->m_bOn); }
  // Moves the current element n places; -65574 past either end, the list
  // unchanged.
  int32_t MoveBy(bool forward, int32_t n);
  int32_t MoveForward(int32_t n) { return MoveBy(true, n); }
  int32_t MoveBackward(int32_t n) { return MoveBy(false, n); }

  void BeginEdit() { m_pJournal->m_bOn = true; }
  int32_t AcceptEdits() { return Apply(true); }
  int32_t RevertEdits() { return Apply(false); }

  // The route screens' forms: true when moved, false at the end; failures
  // throw ovnCUDSException.
  bool NextOrThrow();
  void AppendOrThrow(const UdsRecord& record);

 private:
  int32_t Insert(const UdsRecord& record, bool lastKnown, UdsRecord* following);
  int32_t FindLast(UdsRecord& out);
  int32_t Apply(bool accept);

  std::shared_ptr<UdsListJournal> m_pJournal;
  UdsRecord m_owner;
  UdsRecord m_current;
  UdsRecord m_previous;
  UdsRecord m_last;
  UdsRecord m_pending;
  int32_t m_nHeadRef = 0;
  int32_t m_nPredecessorRef = 0;
  int32_t m_nOwnerRef = 0;
  int32_t m_nTailRef = 0;
  bool m_bAtEnd = false;
  bool m_bKeepTail = true;
};
