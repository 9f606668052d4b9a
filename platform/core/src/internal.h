// Shared state of the kernel stand-in: the handle table, the one kernel
// lock and condition variable that every wait sleeps on, and the current
// thread's record. Private to platform/core.
#pragma once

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
// The seams' view of a write through a descriptor (at the file position
// for a negative offset): false when it must fail.
bool note_write_fd(int fd, int64_t offset, size_t size);

enum class Kind { Event, Mutex, Semaphore, Thread, File, Find, Heap, Other, DevObject, Process };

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
};

// Never destroyed: detached and parked threads may still use them at exit.
std::mutex& klock();
std::condition_variable& kcv();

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

// Under klock: sleeps until notified or until the platform clock reaches
// deadline_ms (UINT64_MAX: no deadline). Spurious returns are allowed.
void wait_until(std::unique_lock<std::mutex>& lk, uint64_t deadline_ms);
uint64_t deadline_after(DWORD milliseconds);
// Tracks threads blocked with a finite deadline (ce::timed_waiters()).
void count_timed_waiter(int delta);

// Host UTC in 100 ns units since 1601, following the platform clock while
// the virtual clock runs.
uint64_t host_utc_filetime();

// Tells a device opened through the open hook that its handle closes.
void close_device_handle(HANDLE h);

}  // namespace ce::detail
