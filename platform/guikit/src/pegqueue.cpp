// GUI kit message queue: a free list and a FIFO over 401 fixed records.
#include "peg/pegmessage.h"

#include <algorithm>
#include <vector>

#include "peg/pegthing.h"

namespace {

// Moves the queued records `drop` picks to the free list.
template <class Drop>
void DropIf(PegMessage*& head, PegMessage*& tail, PegMessage*& free, size_t& pending,
            const Drop& drop) {
  // The last record kept. Null means that none was kept so far, so a drop has to move the head.
  PegMessage* prev = nullptr;
  for (PegMessage* r = head; r;) {
    // Read first, because dropping r overwrites its link with the free list's.
    PegMessage* next = r->link;
    if (drop(*r)) {
      if (prev)
        prev->link = next;
      else
        head = next;
      // Dropping the last record moves the tail back; if nothing is kept it becomes null together
      // with the head.
      if (tail == r) tail = prev;
      r->link = free;
      free = r;
      --pending;
    } else {
      prev = r;
    }
    r = next;
  }
}

// Drops the queued records whose target `named` picks and clears the
// sources it picks.
template <class Named>
void DropNamed(PegMessage*& head, PegMessage*& tail, PegMessage*& free, size_t& pending,
               const Named& named) {
  // Messages to a named target go; messages that only come from one stay, with a null source.
  DropIf(head, tail, free, pending, [&named](const PegMessage& m) { return named(m.target); });
  for (PegMessage* r = head; r; r = r->link)
    if (named(r->source)) r->source = nullptr;
}

}  // namespace

// Strings all records into the free list. Queueing then only relinks them and allocates nothing.
PegMessageQueue::PegMessageQueue() {
  for (size_t i = 0; i < kRecords; ++i) {
    m_records[i].link = m_free;
    m_free = &m_records[i];
  }
}

// The caller holds m_lock. Returns false, with nothing changed, when no free record is left.
bool PegMessageQueue::PostLocked(const PegMessage& m) {
  PegMessage* r = m_free;
  if (!r) return false;
  m_free = r->link;
  *r = m;
  // The copy above also brought in the link of m, which means nothing in this queue.
  r->link = nullptr;
  if (m_tail)
    m_tail->link = r;
  else
    m_head = r;
  m_tail = r;
  ++m_pending;
  // Counts merges as well as new records and is not lowered when messages are taken or purged.
  m_posts.fetch_add(1, std::memory_order_release);
  return true;
}

bool PegMessageQueue::Post(const PegMessage& m) {
  std::lock_guard<std::mutex> g(m_lock);
  return PostLocked(m);
}

// A queued record with the same type, target and param is updated where it stands, so it keeps its
// turn. Words 1, 2 followed by a merge with 3, 4 leave one message carrying 3, 4. Its other fields
// keep their first values.
bool PegMessageQueue::MergePost(const PegMessage& m) {
  std::lock_guard<std::mutex> g(m_lock);
  for (PegMessage* r = m_head; r; r = r->link) {
    if (r->type == m.type && r->target == m.target && r->param == m.param) {
      r->source = m.source;
      r->words[0] = m.words[0];
      r->words[1] = m.words[1];
      m_posts.fetch_add(1, std::memory_order_release);
      return true;
    }
  }
  return PostLocked(m);
}

bool PegMessageQueue::TryTake(PegMessage* out) {
  std::lock_guard<std::mutex> g(m_lock);
  PegMessage* r = m_head;
  if (!r) return false;
  m_head = r->link;
  // Otherwise the next post would link to a record that is already free.
  if (!m_head) m_tail = nullptr;
  --m_pending;
  *out = *r;
  // The caller's copy must not lead into the queue's records.
  out->link = nullptr;
  r->link = m_free;
  m_free = r;
  return true;
}

// Messages come first, then drawing, then idling. m_draw and m_idle run without the lock, so they
// can post; hence the new try after each. False means that the queue was empty at the last try and
// that there is no idle handler or it gave up.
bool PegMessageQueue::Take(PegMessage* out) {
  for (;;) {
    if (TryTake(out)) return true;
    if (m_draw) m_draw();
    if (TryTake(out)) return true;
    if (!m_idle || !m_idle()) return TryTake(out);
  }
}

void PegMessageQueue::Purge(PegThing* target) {
  std::lock_guard<std::mutex> g(m_lock);
  // Called for every widget deleted: the test inline, not through a
  // std::function.
  DropNamed(m_head, m_tail, m_free, m_pending, [target](const PegThing* p) { return p == target; });
}

// Purges all widgets under root in one pass over the queue. The caller names in outside a widget
// that is not part of the tree; when the queue names nothing but that one or null, the tree walk
// is skipped.
uint64_t PegMessageQueue::PurgeTree(PegThing* root, const PegThing* outside) {
  std::lock_guard<std::mutex> g(m_lock);
  if (outside == root) outside = nullptr;
  const auto other = [outside](const PegThing* p) { return p && p != outside; };
  bool named = false;
  for (PegMessage* r = m_head; r && !named; r = r->link)
    named = other(r->target) || other(r->source);
  if (!named) return Posts();
  // The tree's widgets (kept on the stack while few); queued targets and
  // sources are only compared, never followed.
  constexpr size_t kLocal = 64;
  PegThing* local[kLocal];
  std::vector<PegThing*> more;
  size_t n = 0;
  // Walks parents before children without recursion: down to the first child, else to the next
  // sibling, else up until an ancestor has one. Reaching root again ends it.
  for (PegThing* t = root; t;) {
    if (n < kLocal)
      local[n] = t;
    else
      more.push_back(t);
    ++n;
    if (t->First()) {
      t = t->First();
      continue;
    }
    while (t != root && !t->Next()) t = t->Parent();
    t = t == root ? nullptr : t->Next();
  }
  // A plain scan of the few: no more compares than a pass a widget made.
  PegThing** end = local + std::min(n, kLocal);
  // Needed by the binary search below. With 70 widgets, 64 are scanned in local and 6 are searched
  // here.
  std::sort(more.begin(), more.end());
  const auto in = [&](const PegThing* p) {
    return p &&
           (std::find(local, end, p) != end || std::binary_search(more.begin(), more.end(), p));
  };
  DropNamed(m_head, m_tail, m_free, m_pending, in);
  // Read while the lock is held, so no post can fall between the purge and the count.
  return Posts();
}

// Drops by type alone, whatever the target.
void PegMessageQueue::PurgeTypes(std::initializer_list<WORD> types) {
  std::lock_guard<std::mutex> g(m_lock);
  DropLocked([types](const PegMessage& m) {
    return std::find(types.begin(), types.end(), m.type) != types.end();
  });
}

// The caller holds m_lock, which is not recursive.
void PegMessageQueue::DropLocked(const std::function<bool(const PegMessage&)>& drop) {
  DropIf(m_head, m_tail, m_free, m_pending, drop);
}

size_t PegMessageQueue::Pending() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_pending;
}
