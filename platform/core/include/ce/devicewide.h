// What the programs of one emulated device share when they run as separate
// host processes under the broker daemon (platform/hostlink): one table in
// shared memory that the broker makes and hands to each program as a file
// descriptor. It holds the named events, mutexes and semaphores, the process
// table, the device clock and device time, and the registry's generation.
// Every process changes it under one robust process-shared mutex (a holder
// that dies leaves it usable) and bumps `seq` after each change; each process
// runs one watcher thread that waits on `seq` (a futex) and wakes its own
// waiting threads, so a wait never asks the broker.
//
// A program alone attaches no table: its kernel objects stay in process.
// The broker call hook (one request, one answer, as lists of strings) is set
// by the broker library in both cases; without it the calls that need the
// broker answer as a lone unit on external power would.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ce/time.h"
#include "ce/types.h"

namespace ce::dev {

constexpr uint32_t kMagic = 0x43454456u;  // "CEDV"
constexpr uint32_t kProcSlots = 64;
constexpr uint32_t kObjSlots = 512;
constexpr uint32_t kNameChars = 128;
constexpr uint32_t kPathChars = 260;
// Process ids are 0x40000000 | n; they are handles in every process.
constexpr uint32_t kProcessIdTag = 0x40000000u;

// Top-level and child window handles: each process slot draws its own from
// a range of its own, so a handle names one window device-wide and the
// broker knows its program from the number alone. The broker's windows
// (and a program alone) use handles below kWindowBase.
constexpr uint32_t kWindowBase = 0x01000000u;
constexpr uint32_t kWindowSpan = 0x00200000u;
inline uint32_t window_base(uint32_t slot) { return kWindowBase + slot * kWindowSpan; }
// The process slot whose range holds the handle, or -1.
inline int window_slot(uint32_t hwnd) {
  if (hwnd < kWindowBase || hwnd >= kWindowBase + kProcSlots * kWindowSpan) return -1;
  return static_cast<int>((hwnd - kWindowBase) / kWindowSpan);
}

// One bit per even handle of a slot's range: the windows its program has now.
constexpr uint32_t kWindowWords = kWindowSpan / 2 / 64;

enum ObjKind : uint32_t { kFree = 0, kEvent = 1, kMutex = 2, kSemaphore = 3 };
enum ProcState : uint32_t { kProcFree = 0, kProcRunning = 1, kProcExited = 2 };

struct Obj {
  uint32_t kind;
  uint32_t refs;  // handles open on it, device-wide
  uint32_t manual;
  uint32_t signalled;
  int32_t count;
  int32_t maximum;
  uint32_t owner_tid;   // host thread id of a mutex's owner
  uint32_t owner_slot;  // process slot + 1 of the owner, 0 none
  uint32_t recursion;
  uint32_t abandoned;
  uint64_t pulse_gen;
  uint32_t pulse_pending;
  int32_t waiters;
  uint16_t holders[kProcSlots];  // handles per process slot
  char16_t name[kNameChars];
};

struct Proc {
  uint32_t id;  // kProcessIdTag | n; 0 for a free slot
  int32_t pid;
  uint32_t state;
  uint32_t exit_code;
  uint32_t suspend;  // suspend count of its primary thread
  uint32_t pad;
  char16_t path[kPathChars];  // device path of its program
};

// Posts from one program to a window of another go straight into the
// receiver's ring, not through the broker: the writer holds the table's
// lock, the receiver's one reader plays them into its window layer and
// counts them taken afterwards, so written == taken means none is pending.
constexpr uint32_t kPostRing = 256;  // divides 2^32: indexes survive the wrap

struct Post {
  uint32_t hwnd;
  uint32_t message;
  uint64_t wparam;
  uint64_t lparam;
};

struct PostRing {
  std::atomic<uint32_t> open;     // its program reads it
  std::atomic<uint32_t> written;  // futex word of the reader
  std::atomic<uint32_t> taken;
  std::atomic<uint32_t> overflow;  // posts sent through the broker since it was full
  Post items[kPostRing];
};

// The shell's application slots (the slot library's table): one robust
// lock for all of them, the shell's process id while one runs, and per slot
// the application and its pending request record.
constexpr uint32_t kAppSlots = 8;
constexpr uint32_t kAppRecord = 1056;
struct AppSlot {
  uint32_t exists;
  uint32_t running;
  uint32_t pending;
  uint32_t process_id;
  uint32_t result;
  uint32_t taken;      // the shell holds the request (a screen of its own open for it)
  uint32_t unclaimed;  // answered, the answer not yet taken by its poster
  uint8_t record[kAppRecord];
};
struct AppSlots {
  pthread_mutex_t lock;  // robust, process-shared
  uint32_t ready;        // the lock is set up
  uint32_t shell;        // process id of the running shell, 0 none
  AppSlot slots[kAppSlots];
};
// Sets up zeroed slots.
void init_app_slots(AppSlots* s);

struct Table {
  uint32_t magic;
  uint32_t size;
  pthread_mutex_t lock;  // robust, process-shared
  std::atomic<uint32_t> seq;
  std::atomic<uint32_t> timed_waiters;  // threads in Sleep or timed waits
  std::atomic<uint32_t> clock_virtual;
  uint32_t pad0;
  std::atomic<uint64_t> clock_ms;  // device clock while virtual
  uint64_t utc_base;               // host UTC (100 ns since 1601) at clock 0
  // Under lock:
  int64_t time_offset;  // 100 ns units added to UTC by SetSystemTime
  TIME_ZONE_INFORMATION tz;
  uint64_t registry_gen;          // bumped at each hive rewrite
  pthread_mutex_t registry_lock;  // robust: one registry change at a time
  uint32_t ui_language;
  uint32_t lcid;
  uint32_t time_format;  // LOCALE_ITIME: 0 12-hour, 1 24-hour
  uint32_t daylight;     // SetDaylightTime's flag
  // Drivers one program sets and every program and the control tool read.
  uint32_t backlight_level;  // "BAK1:"
  uint32_t wave_volume;      // wave-out device 0
  AppSlots app_slots;
  uint32_t next_proc;
  Proc procs[kProcSlots];
  Obj objs[kObjSlots];
  // The device's keys (and the pen as VK_LBUTTON): 1 while held down.
  std::atomic<uint8_t> keys[256];
  PostRing posts[kProcSlots];
  std::atomic<uint64_t> live_windows[kProcSlots][kWindowWords];
  // The memory card mounts until this time (card_clock_ms), failing with
  // card_error meanwhile; 0 when it is mounted.
  std::atomic<uint64_t> card_ready_ms;
  std::atomic<uint32_t> card_error;
  // 1 while the card is write-protected (`cectl card ro`).
  std::atomic<uint32_t> card_read_only;
  // 1 while the card is full (`cectl card full`).
  std::atomic<uint32_t> card_full;
  // Per program: input it took in and has not handled yet (mark_busy), and
  // the device time of work it has due (mark_due), 0 for none.
  std::atomic<int32_t> busy[kProcSlots];
  std::atomic<int64_t> busy_since_ms[kProcSlots];  // host monotonic time of the first mark
  std::atomic<uint64_t> due_ms[kProcSlots];
  // Per program: the earliest device time at which one of its threads
  // asleep in a wait is due to wake (0: none), and its threads that such a
  // time, or a thread it woke, set running and that have not waited again
  // yet (clock_woken_since_ms: host time of the first). With the host time
  // of the clock's latest step.
  std::atomic<uint64_t> wait_deadline_ms[kProcSlots];
  std::atomic<int32_t> clock_woken[kProcSlots];
  std::atomic<int64_t> clock_woken_since_ms[kProcSlots];
  std::atomic<int64_t> clock_step_host_ms;
};

// Sets up a zeroed table (the broker does this once).
void init_table(Table* t);

// Locks the table's mutex, repairing it when its holder died.
class Lock {
 public:
  explicit Lock(Table* t);
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Table* t_;
};

// Under the lock: wakes every process's waiters.
void bump(Table* t);

// Under the lock: what a process that ended leaves behind is released: its
// handles, its mutexes (abandoned), its primary thread's suspension; its
// process object becomes signalled with the exit code.
void release_process(Table* t, uint32_t slot, uint32_t exitCode);

// Puts a post into the ring of the program in `slot` and wakes its reader.
// kBroker: that program is not running or reads no ring; kOverflow: the
// ring is full, or posts that overflowed are still on their way: either
// way the caller goes through the broker, for kOverflow with the mark that
// has the receiver play its ring first and call `ring_overflow_done`, so
// one sender's posts arrive in order.
enum class RingPost { kPosted, kOverflow, kBroker };
RingPost ring_post(Table* t, uint32_t slot, const Post& p);
void ring_overflow_done(Table* t, uint32_t slot);
// This program reads its ring from now on (one reader per program).
void ring_open(Table* t, uint32_t slot);
// Waits up to `ms` (0: not at all) for posts, then hands each pending one
// to `deliver` and counts it taken once delivered; the number delivered.
// One thread at a time.
size_t ring_drain(Table* t, uint32_t slot, uint32_t ms, void (*deliver)(const Post&));
// Waits up to `ms` until the ring holds a post.
void ring_wait(Table* t, uint32_t slot, uint32_t ms);
// True when every post written to the slot's ring was delivered.
bool ring_idle(const Table* t, uint32_t slot);

// Input this program took in and has not handled yet (bytes a driver read
// off a line, lines queued for a worker thread): +1 when it comes, -1 once
// handled. The broker's wait-idle waits for it as for a busy window
// thread, so the device clock does not move on while a program still
// works through what came at this device time. A program held up elsewhere
// (its window thread in a modal call) holds nobody longer than a second of
// host time. Cleared when the program ends.
void mark_busy(int delta);
// The device time at which this program has work due on a thread that
// waits for it (0: none); the program counts as busy from that time until
// it marks the next, at most a device second. One such time per program.
void mark_due(uint64_t device_ms);
// The platform's waits keep these two: the earliest deadline of this
// program's threads asleep in timed waits on the device clock (0: none),
// and +1 for a thread the clock woke (or one such a thread woke), -1 once
// it waits again or ends. A clock step makes a sleeper due before it gets
// to run; it counts as busy from then until it waits again, so the clock
// does not move on past what it does at this device time. Neither holds
// anybody longer than a host second.
void set_wait_deadline(uint64_t device_ms);
void mark_clock_woken(int delta);
// The broker, stepping the clock (under the lock).
void clock_stepped(Table* t);
// Busy by any of the marks.
bool slot_busy(const Table* t, uint32_t slot);

// A program marks each window of its range while it lives, so another can
// tell a dead handle at once. Handles outside the programs' ranges are not
// marked; `window_known` takes them as live.
void window_live(Table* t, uint32_t hwnd, bool live);
bool window_known(const Table* t, uint32_t hwnd);

// Under the lock: the slot of a process id, or -1.
int find_process(const Table* t, uint32_t id);

using BrokerCall = std::vector<std::string> (*)(const std::vector<std::string>& request);

// Called by the broker library at start-up. `table` may be null (a program
// alone); `selfSlot` is this program's process slot (ignored without table).
void attach(Table* table, uint32_t selfSlot, BrokerCall call);
Table* table();
int self_slot();
// The installed call, or null. An empty answer means the broker is gone.
BrokerCall broker();
// Calls the broker; false with the answer empty when none is installed.
bool call(const std::vector<std::string>& request, std::vector<std::string>& answer);

}  // namespace ce::dev
