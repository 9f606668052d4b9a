// Wait queues (internal.h): how a blocked thread sleeps and who wakes it.
// Each sleeper waits on a futex word of its own, linked into the queues of
// what it waits for, so a change to one object wakes only the threads that
// wait for that object.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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
  static auto* q = new WaitQueue;
  return *q;
}

WaitQueue& device_queue() {
  static auto* q = new WaitQueue;
  return *q;
}

void Wakeups::add(WaitQueue& q) {
  for (WaitLink* l = q.head.next; l != &q.head; l = l->next) {
    Sleeper* s = l->sleeper;
    if (s->word.load(std::memory_order_relaxed) != kSleeping) continue;
    s->word.store(kClaimed, std::memory_order_relaxed);
    if (count_ < claimed_.size())
      claimed_[count_++] = s;
    else
      post_one(s);  // still under the lock: correct, only less cheap
  }
}

void Wakeups::post() {
  for (size_t i = 0; i < count_; ++i) post_one(claimed_[i]);
  count_ = 0;
}

void wake(WaitQueue& q) {
  Wakeups w;
  w.add(q);
}

void block(std::unique_lock<std::mutex>& lk, WaitQueue* const* queues, size_t n,
           uint64_t deadline_ms) {
  constexpr size_t kMaxLinks = MAXIMUM_WAIT_OBJECTS + 2;
  if (n > kMaxLinks - 2) n = kMaxLinks - 2;
  Sleeper s;
  std::array<WaitLink, kMaxLinks> links;
  size_t used = 0;
  for (size_t i = 0; i < n; ++i) link(*queues[i], links[used++], &s);
  const std::shared_ptr<ThreadObj> self = current_thread();
  link(self->self, links[used++], &s);
  if (deadline_ms != UINT64_MAX) link(clock_queue(), links[used++], &s);
  const uint64_t host_ns = host_deadline_ns(deadline_ms);
  lk.unlock();
  for (;;) {
    const uint32_t w = s.word.load(std::memory_order_acquire);
    if (w == kPosted) break;
    if (w == kSleeping && host_ns != 0) {
      if (monotonic_ns() >= host_ns) break;
      futex_wait(s.word, kSleeping, host_ns);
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
}

}  // namespace ce::detail

uint64_t ce::wait_wakeups() { return ce::detail::g_wakeups.load(); }
