// Wait queues (internal.h): how a blocked thread sleeps and who wakes it.
// Each sleeper waits on a futex word of its own, linked into the queues of
// what it waits for, so a change to one object wakes only the threads that
// wait for that object. The clock's and the device's queues wake all their
// sleepers at once: a sleeper waits on their generation words beside its
// own (futex_waitv), so a clock step is one futex call however many timed
// waits there are, not one per sleeper from a waker that the first woken
// thread may preempt. Without futex_waitv they are linked like the others.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "ce/clock.h"
#include "ce/devicewide.h"
#include "internal.h"

namespace ce::detail {
namespace {

constexpr uint32_t kSleeping = 0;
constexpr uint32_t kClaimed = 1;
constexpr uint32_t kPosted = 2;

std::atomic<uint64_t> g_wakeups{0};

uint32_t* raw(std::atomic<uint32_t>& w) { return reinterpret_cast<uint32_t*>(&w); }

// Sleeps while the word holds `expected`, until the absolute monotonic
// time abs_ns (0: no limit).
void futex_wait(std::atomic<uint32_t>& w, uint32_t expected, uint64_t abs_ns) {
  if (abs_ns == 0) {
    ::syscall(SYS_futex, raw(w), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
    return;
  }
  timespec at{static_cast<time_t>(abs_ns / 1000000000u), static_cast<long>(abs_ns % 1000000000u)};
  ::syscall(SYS_futex, raw(w), FUTEX_WAIT_BITSET_PRIVATE, expected, &at, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

// The store lets the sleeper go; the wake that follows may reach a word
// whose sleeper already returned (its stack reused). Every futex user on
// that stack takes such a wake for a spurious one, as futex waiters must.
void post_one(Sleeper* s) {
  g_wakeups.fetch_add(1, std::memory_order_relaxed);
  s->word.store(kPosted, std::memory_order_release);
  ::syscall(SYS_futex, raw(s->word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void wake_all(std::atomic<uint32_t>& w) {
  ::syscall(SYS_futex, raw(w), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

// Waits until one of the words leaves its value; false when the kernel has
// no vectored wait.
bool wait_words(const struct futex_waitv* words, unsigned n, uint64_t abs_ns) {
  timespec at{static_cast<time_t>(abs_ns / 1000000000u), static_cast<long>(abs_ns % 1000000000u)};
  const long r = ::syscall(SYS_futex_waitv, words, n, 0, abs_ns ? &at : nullptr, CLOCK_MONOTONIC);
  return !(r < 0 && errno == ENOSYS);
}

bool have_waitv() {
  static const bool have = [] {
    std::atomic<uint32_t> w{1};
    struct futex_waitv v {};
    v.val = 0;  // differs: answers at once
    v.uaddr = reinterpret_cast<uintptr_t>(raw(w));
    v.flags = FUTEX_32 | FUTEX_PRIVATE_FLAG;
    return wait_words(&v, 1, 0);
  }();
  return have;
}

void link(WaitQueue& q, WaitLink& l, Sleeper* s) {
  l.sleeper = s;
  l.prev = q.head.prev;
  l.next = &q.head;
  q.head.prev->next = &l;
  q.head.prev = &l;
}

void unlink(WaitLink& l) {
  l.prev->next = l.next;
  l.next->prev = l.prev;
  l.prev = l.next = &l;
}

uint64_t monotonic_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

WaitQueue& clock_queue() {
  static auto* q = new WaitQueue(true);
  return *q;
}

WaitQueue& device_queue() {
  static auto* q = new WaitQueue(true);
  return *q;
}

void Wakeups::add(WaitQueue& q) {
  if (q.broadcast) {
    q.generation.fetch_add(1, std::memory_order_release);
    bool listed = false;
    for (size_t i = 0; i < broadcastCount_; ++i) listed = listed || broadcasts_[i] == &q;
    if (!listed) {
      if (broadcastCount_ < broadcasts_.size())
        broadcasts_[broadcastCount_++] = &q;
      else
        wake_all(q.generation);
    }
  }
  for (WaitLink* l = q.head.next; l != &q.head; l = l->next) {
    Sleeper* s = l->sleeper;
    if (s->word.load(std::memory_order_relaxed) != kSleeping) continue;
    s->word.store(kClaimed, std::memory_order_relaxed);
    if (s->timed) s->timed->uncount();
    // Counted now, by the waker: it may wait again before the sleeper runs.
    if (!s->carried && marked_woken()) {
      s->carried = true;
      ce::dev::mark_clock_woken(1);
    }
    if (count_ < claimed_.size())
      claimed_[count_++] = s;
    else
      post_one(s);  // still under the lock: correct, only less cheap
  }
}

void Wakeups::post() {
  for (size_t i = 0; i < count_; ++i) post_one(claimed_[i]);
  count_ = 0;
  for (size_t i = 0; i < broadcastCount_; ++i) {
    g_wakeups.fetch_add(1, std::memory_order_relaxed);
    wake_all(broadcasts_[i]->generation);
  }
  broadcastCount_ = 0;
}

void wake(WaitQueue& q) {
  Wakeups w;
  w.add(q);
}

void block(std::unique_lock<std::mutex>& lk, WaitQueue* const* queues, size_t n,
           uint64_t deadline_ms, TimedWaiter* timed) {
  constexpr size_t kMaxLinks = MAXIMUM_WAIT_OBJECTS + 2;
  if (n > kMaxLinks - 2) n = kMaxLinks - 2;
  wait_again();
  const bool armed = arm_deadline(deadline_ms);
  Sleeper s;
  s.timed = timed;
  if (timed) timed->count();
  std::array<WaitLink, kMaxLinks> links;
  size_t used = 0;
  // The sleeper's own word first, then the generations of the broadcast
  // queues as they are now.
  std::array<struct futex_waitv, 4> words{};
  unsigned nwords = 1;
  words[0].uaddr = reinterpret_cast<uintptr_t>(raw(s.word));
  words[0].flags = FUTEX_32 | FUTEX_PRIVATE_FLAG;
  const bool vectored = have_waitv();
  auto add = [&](WaitQueue& q) {
    if (!q.broadcast || !vectored) {
      link(q, links[used++], &s);
      return;
    }
    for (unsigned i = 1; i < nwords; ++i)
      if (words[i].uaddr == reinterpret_cast<uintptr_t>(raw(q.generation))) return;
    words[nwords].uaddr = reinterpret_cast<uintptr_t>(raw(q.generation));
    words[nwords].val = q.generation.load(std::memory_order_acquire);
    words[nwords].flags = FUTEX_32 | FUTEX_PRIVATE_FLAG;
    ++nwords;
  };
  bool onDevice = false;
  for (size_t i = 0; i < n; ++i) {
    add(*queues[i]);
    onDevice = onDevice || queues[i] == &device_queue();
  }
  const std::shared_ptr<ThreadObj> self = current_thread();
  link(self->self, links[used++], &s);
  if (deadline_ms != UINT64_MAX) add(clock_queue());
  // A change of the device table (and a step of the device clock) wakes
  // its waiters straight from the changing process, as well as through
  // this process's watcher: a watcher scheduled late would hold them back.
  ce::dev::Table* t = ce::dev::table();
  if (vectored && t &&
      (onDevice ||
       (deadline_ms != UINT64_MAX && t->clock_virtual.load(std::memory_order_acquire)))) {
    words[nwords].uaddr = reinterpret_cast<uintptr_t>(&t->seq);
    words[nwords].val = t->seq.load(std::memory_order_acquire);
    words[nwords].flags = FUTEX_32;  // shared between the processes
    ++nwords;
  }
  const uint64_t host_ns = host_deadline_ns(deadline_ms);
  auto broadcast_seen = [&] {
    for (unsigned i = 1; i < nwords; ++i)
      if (reinterpret_cast<std::atomic<uint32_t>*>(words[i].uaddr)->load() != words[i].val)
        return true;
    return false;
  };
  lk.unlock();
  for (;;) {
    const uint32_t w = s.word.load(std::memory_order_acquire);
    if (w == kPosted) break;
    if (w == kSleeping) {
      if (broadcast_seen()) break;
      if (host_ns != 0 && monotonic_ns() >= host_ns) break;
      if (nwords > 1) {
        words[0].val = kSleeping;
        wait_words(words.data(), nwords, host_ns);
      } else {
        futex_wait(s.word, kSleeping, host_ns);
      }
      continue;
    }
    futex_wait(s.word, w, 0);
  }
  lk.lock();
  for (size_t i = 0; i < used; ++i) unlink(links[i]);
  if (s.word.load(std::memory_order_acquire) == kClaimed) {
    // Timed out just as a waker claimed it: the post is on its way.
    lk.unlock();
    while (s.word.load(std::memory_order_acquire) != kPosted) futex_wait(s.word, kClaimed, 0);
    lk.lock();
  }
  const uint64_t now = clock_now_ms();
  // Timed out on the host clock: no step of a virtual one uncounted it.
  if (timed && now >= timed->deadline) timed->uncount();
  // Marked before the deadline goes, so the broker sees one or the other.
  if (s.carried || (armed && now >= deadline_ms)) mark_woken(s.carried);
  if (armed) disarm_deadline(deadline_ms);
}

}  // namespace ce::detail

uint64_t ce::wait_wakeups() { return ce::detail::g_wakeups.load(); }
