// The application slots over the device table (or this program's own).
#include "deckapp/slots.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "ce/devicewide.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/settledsleep.h"

namespace {

ce::dev::AppSlots* area() {
  if (ce::dev::Table* t = ce::dev::table()) return &t->app_slots;
  static auto* own = [] {
    auto* s = new ce::dev::AppSlots;
    ce::dev::init_app_slots(s);
    return s;
  }();
  return own;
}

// This program's device process id: its id under the broker, where the
// shell's process ids and handles are device-wide.
DWORD self_id() {
  if (ce::dev::Table* t = ce::dev::table()) {
    ce::dev::Lock lk(t);
    return t->procs[ce::dev::self_slot()].id;
  }
  return GetCurrentProcessId();
}

ce::dev::AppSlot& slot(uint32_t i) { return area()->slots[i % kDeckappSlots]; }

HANDLE named_event(const std::u16string& name, bool manual) {
  return CreateEventW(nullptr, manual ? TRUE : FALSE, FALSE, name.c_str());
}

// The events stay open for the program's life: one set per program.
struct Events {
  HANDLE refresh = named_event(u"Deckapp/Refresh", true);
  HANDLE command[kDeckappSlots];
  HANDLE done[kDeckappSlots];
  HANDLE released[kDeckappSlots];  // the slot's last answer was taken, or the slot freed
  Events() {
    for (uint32_t i = 0; i < kDeckappSlots; ++i) {
      const std::u16string n(1, static_cast<char16_t>(u'0' + i));
      command[i] = named_event(u"Deckapp/Command" + n, true);
      done[i] = named_event(u"Deckapp/Done" + n, false);
      released[i] = named_event(u"Deckapp/Released" + n, false);
    }
  }
};

Events& events() {
  static auto* e = new Events;
  return *e;
}

// Each slot knows its index before anyone calls Init.
ovnCSHApplication* make_slots() {
  static ovnCSHApplication slots[kDeckappSlots];
  for (uint32_t i = 0; i < kDeckappSlots; ++i) slots[i].Init(i);
  return slots;
}
ovnCSHApplication* const g_slots = make_slots();

struct Held {
  Held() { ovnCSHApplication::Lock(); }
  ~Held() { ovnCSHApplication::Unlock(); }
};

void changed() { SetEvent(events().refresh); }

// Under the lock: a free slot taken for `processId` (0 until the shell
// starts it), or -1.
int take_free(DWORD processId) {
  for (uint32_t i = 0; i < kDeckappSlots; ++i) {
    ce::dev::AppSlot& s = slot(i);
    if (s.exists) continue;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    s.exists = 1;
    s.process_id = processId;
    s.running = processId != 0;
    return static_cast<int>(i);
  }
  return -1;
}

// Posts the record into slot i and waits for the shell (or its end). A
// slot holds one request until its poster took the answer: a program
// started in a slot posts there while its starter may not have woken to
// the start's answer yet, and posting over it would take that wake (the
// starter then answered the program's request, the program never).
uint32_t post_and_wait(int i, uint8_t* record, DWORD shell) {
  Events& e = events();
  // Held before the request is posted: a shell that ends as soon as it sees
  // the request must still end the wait.
  HANDLE shellProcess = OpenProcess(0, FALSE, shell);
  if (!shellProcess) return kDeckappShellEnded;
  for (;;) {
    {
      Held h;
      ce::dev::AppSlot& s = slot(i);
      if (!s.pending && !s.unclaimed) {
        std::memcpy(s.record, record, kDeckappRecordSize);
        s.pending = 1;
        s.taken = 0;
        ResetEvent(e.done[i]);
        SetEvent(e.command[i]);
        break;
      }
    }
    const HANDLE room[] = {e.released[i], shellProcess};
    if (WaitForMultipleObjects(2, room, FALSE, INFINITE) != WAIT_OBJECT_0) {
      CloseHandle(shellProcess);
      return kDeckappShellEnded;
    }
  }
  const HANDLE waits[] = {e.done[i], shellProcess};
  DWORD got;
  {
    // Held by a screen of the shell's, only the shell can end the wait.
    const uint32_t* taken = &slot(i).taken;
    const ce::SettledWhile held([taken] { return __atomic_load_n(taken, __ATOMIC_ACQUIRE) != 0; });
    got = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  }
  CloseHandle(shellProcess);
  Held h;
  ce::dev::AppSlot& s = slot(i);
  if (got != WAIT_OBJECT_0 && s.pending) {
    // The shell ended with the request unanswered: it is withdrawn.
    s.pending = 0;
    ResetEvent(e.command[i]);
    SetEvent(e.released[i]);
    return kDeckappShellEnded;
  }
  std::memcpy(record, s.record, kDeckappRecordSize);
  s.unclaimed = 0;
  SetEvent(e.released[i]);
  return s.result;
}

}  // namespace

ovnCSHApplication* Applications = g_slots;

void ovnCSHApplication::Init(uint32_t index) { index_ = index % kDeckappSlots; }

void ovnCSHApplication::Lock() {
  if (pthread_mutex_lock(&area()->lock) == EOWNERDEAD) pthread_mutex_consistent(&area()->lock);
}
void ovnCSHApplication::Unlock() { pthread_mutex_unlock(&area()->lock); }

HANDLE ovnCSHApplication::GetRefreshHandle() { return events().refresh; }
void ovnCSHApplication::RaiseRefreshHandle() { ResetEvent(events().refresh); }

bool ovnCSHApplication::IsExists() const { return slot(index_).exists != 0; }
HANDLE ovnCSHApplication::CommandHandle() const { return events().command[index_]; }
bool ovnCSHApplication::HaveCommand() const { return slot(index_).pending != 0; }
uint8_t* ovnCSHApplication::Command() { return slot(index_).record; }

void ovnCSHApplication::CommandComplete(uint32_t result) {
  ce::dev::AppSlot& s = slot(index_);
  s.result = result;
  // Only a posted request has a poster to take the answer.
  if (s.pending) s.unclaimed = 1;
  s.pending = 0;
  __atomic_store_n(&s.taken, 0u, __ATOMIC_RELEASE);
  ResetEvent(events().command[index_]);
  SetEvent(events().done[index_]);
}

void ovnCSHApplication::CommandTaken() {
  if (slot(index_).pending) __atomic_store_n(&slot(index_).taken, 1u, __ATOMIC_RELEASE);
  ResetEvent(events().command[index_]);
}

void ovnCSHApplication::CommandUICallComplete(uint32_t result) {
  Held h;
  if (slot(index_).pending) CommandComplete(result);
}

bool ovnCSHApplication::IsRunning() const { return slot(index_).running != 0; }
HANDLE ovnCSHApplication::ApplicationHandle() const {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(slot(index_).process_id));
}
void ovnCSHApplication::SetApplicationHandle(DWORD processId) {
  slot(index_).process_id = processId;
  slot(index_).running = processId != 0;
  changed();
}
DWORD ovnCSHApplication::ProcessId() const { return slot(index_).process_id; }

void ovnCSHApplication::Free() {
  std::memset(static_cast<void*>(&slot(index_)), 0, sizeof(ce::dev::AppSlot));
  ResetEvent(events().command[index_]);
  SetEvent(events().released[index_]);
  changed();
}

DWORD ovnSHProcessId() { return self_id(); }

void ovnSHRegisterShell(DWORD processId) {
  {
    Held h;
    area()->shell = processId;
  }
  changed();
}

bool ovnSHShellRunning() {
  DWORD shell;
  {
    Held h;
    shell = area()->shell;
  }
  if (shell == 0) return false;
  // A shell that died without saying so is gone all the same.
  HANDLE p = OpenProcess(0, FALSE, shell);
  if (!p) return false;
  const bool alive = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
  CloseHandle(p);
  return alive;
}

uint32_t ovnSHAppStart(uint32_t applicationId, int32_t& slotIndex) {
  slotIndex = -1;
  if (!ovnSHShellRunning()) return kDeckappNoShell;
  DWORD shell;
  int i;
  {
    Held h;
    shell = area()->shell;
    i = take_free(0);
  }
  if (i < 0) return kDeckappNoSlot;
  changed();
  slotIndex = i;
  uint8_t record[kDeckappRecordSize] = {};
  const uint32_t words[2] = {1, applicationId};
  std::memcpy(record, words, sizeof words);
  const uint32_t result = post_and_wait(i, record, shell);
  if (result != 0) {
    // Nothing started there: the slot is free again.
    Held h;
    if (slot(i).process_id == 0) g_slots[i].Free();
  }
  return result;
}

uint32_t ovnSHAppTerminate(DWORD processId) {
  HANDLE p = OpenProcess(0, FALSE, processId);
  if (!p) return 87;
  const BOOL ok = TerminateProcess(p, 0);
  CloseHandle(p);
  return ok ? 0 : GetLastError();
}

uint32_t ovnSHRequest(uint8_t (&record)[kDeckappRecordSize]) {
  if (!ovnSHShellRunning()) return kDeckappNoShell;
  const DWORD self = self_id();
  DWORD shell;
  int i = -1;
  {
    Held h;
    shell = area()->shell;
    for (uint32_t n = 0; n < kDeckappSlots && i < 0; ++n)
      if (slot(n).exists && slot(n).process_id == self) i = static_cast<int>(n);
    if (i < 0) i = take_free(self);
  }
  if (i < 0) return kDeckappNoSlot;
  changed();
  return post_and_wait(i, record, shell);
}
