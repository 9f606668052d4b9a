// Shared state of the kernel stand-in: the handle table, the one kernel
// lock, the wait queues blocked threads sleep on, and the current thread's
// record. Private to platform/core.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ce/deviceio.h"
#include "ce/kernel.h"

namespace ce::detail {

// Registers the stream driver entry points (PREFIX_Init ...) of a loaded
// library for its device family and initialises the device; false when the
// library has no PREFIX_Init or the device refuses to start.
bool register_stream_service(const WCHAR* prefix, HANDLE library, DWORD context);
// Opens a device of a stream service (the device host's first, then this
// process's); false when none serves the name's family (out untouched).
bool stream_open(const WCHAR* name, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                 HANDLE& out);
// Asks the device host to register the service; false without one or when
// it refused (its last error set).
bool remote_register_service(const WCHAR* prefix, const WCHAR* dll, DWORD context);
// Device hooks asked before any driver's, never replaced.
void add_fixed_device_hooks(const ce::DeviceIoHooks& io, ce::DeviceControlHook control);

// The failing-write seam: counts one write, true when it must fail.
bool injected_write_failure();
// A full card (`cectl card full`): true when the write through `fd`, or to
// the host path `hostPath`, lands on the card and must fail.
bool card_full_write(int fd);
bool card_full_write(const std::string& hostPath);
// The seams' view of a write through a descriptor (at the file position
// for a negative offset): false when it must fail.
bool note_write_fd(int fd, int64_t offset, size_t size);

enum class Kind { Event, Mutex, Semaphore, Thread, File, Find, Heap, Other, DevObject, Process };

// ---- wait queues --------------------------------------------------------------
//
// A blocked thread sleeps on its own word (a Sleeper on its stack) and is
// linked into the queue of every object or condition it waits for. A state
// change wakes only the queue it concerns. Linking, unlinking and claiming
// happen under klock(); the claimed sleeper is posted after the waker let
// the lock go, so it does not wake only to block on the lock.
//
//   sleeping (0) --claim, under klock--> claimed (1) --post--> posted (2)
//
// A sleeper that gives up (time-out) while claimed waits for the post
// before its word leaves the stack.
struct TimedWaiter;
struct Sleeper {
  std::atomic<uint32_t> word{0};
  TimedWaiter* timed = nullptr;  // set in Sleep and timed waits
  bool carried = false;          // woken by a thread the device clock set running
};

// A thread in Sleep or in a wait with a finite time-out, made and ended
// under klock. It counts in ce::timed_waiters() while it sleeps and nothing
// has woken it: a wake of what it waits for, or a clock step past its
// deadline, lets it go uncounted at once (not when it gets to run), so a
// test that waits for its threads to be back in their timed waits does not
// take a thread that has yet to run for one that is done. It counts again
// when it blocks again. The device-wide count keeps every such thread from
// its start to its end.
struct TimedWaiter {
  explicit TimedWaiter(uint64_t deadline_ms);
  ~TimedWaiter();
  TimedWaiter(const TimedWaiter&) = delete;
  TimedWaiter& operator=(const TimedWaiter&) = delete;
  void count();
  void uncount();
  const uint64_t deadline;
  const uint32_t thread;
  bool counted = false;
  TimedWaiter* prev = nullptr;
  TimedWaiter* next = nullptr;
};
// Under klock: uncounts every timed waiter whose deadline the platform
// clock reached.
void uncount_passed_deadlines();

// Under klock, on the device clock only: what the broker's wait for idle
// sees of this program's waits. A finite deadline a thread sleeps until is
// armed while it sleeps (the earliest is published); a thread that such a
// deadline, or a thread marked so, set running is marked until it waits
// again or ends.
bool arm_deadline(uint64_t deadline_ms);  // false: not on the device clock
void disarm_deadline(uint64_t deadline_ms);
void wait_again();
// At the end of a wait (wait_again cleared the mark at its start);
// `counted`: the waker already counted it.
void mark_woken(bool counted);
bool marked_woken();

// One link of a sleeper in one queue; on the sleeper's stack.
struct WaitLink {
  WaitLink* prev = this;
  WaitLink* next = this;
  Sleeper* sleeper = nullptr;
};

// The sleepers of one object or condition; guarded by klock(). A queue
// outlives every link in it: waiters hold the object while they sleep.
struct WaitQueue {
  WaitQueue() = default;
  // A broadcast queue (the clock's, the device's: never destroyed) wakes
  // all its sleepers at once with one futex call on its generation word,
  // which they wait on beside their own.
  explicit WaitQueue(bool broadcastQueue) : broadcast(broadcastQueue) {}
  WaitQueue(const WaitQueue&) = delete;
  WaitQueue& operator=(const WaitQueue&) = delete;
  bool empty() const { return head.next == &head; }
  WaitLink head;
  const bool broadcast = false;
  std::atomic<uint32_t> generation{0};
};

// Sleepers claimed under klock and posted when this goes out of scope.
// Declare it before the lock, so the posts follow the unlock.
class Wakeups {
 public:
  Wakeups() = default;
  Wakeups(const Wakeups&) = delete;
  Wakeups& operator=(const Wakeups&) = delete;
  ~Wakeups() { post(); }
  // Under klock: claims every sleeper of q not claimed yet.
  void add(WaitQueue& q);
  void post();

 private:
  std::array<Sleeper*, 16> claimed_{};
  size_t count_ = 0;
  std::array<WaitQueue*, 2> broadcasts_{};
  size_t broadcastCount_ = 0;
};

// Under klock: claims and posts every sleeper of q at once.
void wake(WaitQueue& q);

// Sleepers of timed waits and Sleep: a step of a virtual clock, switching
// clocks, or a move of the device clock wakes them all.
WaitQueue& clock_queue();
// Sleepers on objects of the device-wide table and on device processes: the
// watcher wakes them when another process (or this one) changed the table.
WaitQueue& device_queue();

struct KObject {
  explicit KObject(Kind k) : kind(k) {}
  virtual ~KObject() = default;
  const Kind kind;
  std::u16string name;  // named objects only
};

// Objects a wait can take. All members are guarded by klock().
struct Waitable : KObject {
  using KObject::KObject;
  // `snapshot` is the pulse generation the waiter saw when it began.
  // Returns WAIT_OBJECT_0 or WAIT_ABANDONED when taken, WAIT_TIMEOUT when not.
  virtual DWORD try_acquire(DWORD tid, uint64_t snapshot) = 0;
  virtual uint64_t pulse_snapshot() { return 0; }
  virtual void add_waiter(int) {}
  // The queue a change of this object wakes.
  virtual WaitQueue& queue() { return waiters; }
  WaitQueue waiters;
};

struct ThreadObj : Waitable, std::enable_shared_from_this<ThreadObj> {
  ThreadObj() : Waitable(Kind::Thread) {}
  DWORD try_acquire(DWORD, uint64_t) override { return exited ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  DWORD tid = 0;
  int32_t priority = THREAD_PRIORITY_NORMAL;
  DWORD quantum = 100;
  DWORD suspend = 0;
  bool exited = false;
  bool terminated = false;
  bool ours = false;  // made by CreateThread
  DWORD exit_code = STILL_ACTIVE;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;
  // Every block of this thread links here: resuming or terminating it
  // wakes it wherever it sleeps. (`waiters` holds those that wait for its
  // end.)
  WaitQueue self;
};

// Never destroyed: detached and parked threads may still use it at exit.
std::mutex& klock();

HANDLE add_handle(std::shared_ptr<KObject> obj);
// Looks a handle up (pseudo handles included); null when unknown.
std::shared_ptr<KObject> lookup(HANDLE h);
template <class T>
std::shared_ptr<T> lookup_as(HANDLE h, Kind kind) {
  auto o = lookup(h);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}

// The calling thread's record (made on first use for threads not made by
// CreateThread).
std::shared_ptr<ThreadObj> current_thread();

// Under klock: parks the caller while it is suspended, for ever once it was
// terminated. Called by every blocking call.
void check_park(std::unique_lock<std::mutex>& lk);

// Under klock: sleeps, linked into the n queues (and the caller's own
// queue, and the clock queue when timed), until one of them is woken or the
// platform clock reaches deadline_ms (UINT64_MAX: no deadline). Returns
// with klock held; spurious returns are allowed, so callers test their
// condition in a loop.
// `timed` (Sleep and timed waits) counts while the caller sleeps.
void block(std::unique_lock<std::mutex>& lk, WaitQueue* const* queues, size_t n,
           uint64_t deadline_ms, TimedWaiter* timed = nullptr);
inline void block(std::unique_lock<std::mutex>& lk, WaitQueue& q, uint64_t deadline_ms,
                  TimedWaiter* timed = nullptr) {
  WaitQueue* one = &q;
  block(lk, &one, 1, deadline_ms, timed);
}
// The host's CLOCK_MONOTONIC time in ns at which a wait for deadline_ms
// ends, or 0 when it has no host deadline (none, or a virtual clock).
uint64_t host_deadline_ns(uint64_t deadline_ms);
uint64_t deadline_after(DWORD milliseconds);

// Host UTC in 100 ns units since 1601, following the platform clock while
// the virtual clock runs.
uint64_t host_utc_filetime();

// Tells a device opened through the open hook that its handle closes.
void close_device_handle(HANDLE h);

// The figures ce::set_store_size gave the store whose folder holds the host
// path, or the TREK_DISK_MB / TREK_CARD_MB capacity (storemgr.cpp); false
// when the path is in no store or its store is measured from the host.
bool store_space_for(const std::string& hostPath, uint64_t* freeBytes, uint64_t* totalBytes);

}  // namespace ce::detail
