// The shell's eight application slots. Under the broker they live in the
// device table, so the shell and its applications share them; a program
// alone has its own. One lock guards all slots (a holder that dies leaves
// it usable). An application posts a request record into its slot and
// waits; the shell's dispatcher executes it in place and completes it.
// Events, device-wide by name: "Deckapp/Refresh" (manual reset: the slots
// changed), "Deckapp/Command<n>" (manual reset: slot n has a request) and
// "Deckapp/Done<n>" (auto reset: slot n's request completed).
#pragma once

#include <cstdint>

#include "ce/types.h"

constexpr uint32_t kDeckappSlots = 8;
constexpr uint32_t kDeckappRecordSize = 1056;
// A request that ended because the shell ended before it answered.
constexpr uint32_t kDeckappShellEnded = 109;  // ERROR_BROKEN_PIPE
// No shell runs: the request was not posted.
constexpr uint32_t kDeckappNoShell = 50;  // ERROR_NOT_SUPPORTED
// Every slot is taken.
constexpr uint32_t kDeckappNoSlot = 8;  // ERROR_NOT_ENOUGH_MEMORY

class ovnCSHApplication {
 public:
  // The shell's side.
  void Init(uint32_t index);
  static void Lock();
  static void Unlock();
  static HANDLE GetRefreshHandle();
  // After a wait ended on the refresh handle: the change was seen.
  static void RaiseRefreshHandle();
  bool IsExists() const;
  HANDLE CommandHandle() const;
  bool HaveCommand() const;
  uint8_t* Command();  // kDeckappRecordSize bytes; under the lock
  // The request stays pending while a screen of the shell's serves it;
  // the application's wait counts as settled meanwhile. Under the lock.
  void CommandTaken();
  void CommandComplete(uint32_t result);
  void CommandUICallComplete(uint32_t result);
  bool IsRunning() const;
  HANDLE ApplicationHandle() const;
  void SetApplicationHandle(DWORD processId);
  DWORD ProcessId() const;
  void Free();
  HANDLE WatchDogHandle() const { return nullptr; }

 private:
  uint32_t index_ = 0;
};

// The slots (never null on this platform).
extern ovnCSHApplication* Applications;

// The shell says it runs (its process id) or ended (0); requests wait on
// it, and end with kDeckappShellEnded when it ends.
void ovnSHRegisterShell(DWORD processId);
// The calling program's process id as the shell and the slots know it.
DWORD ovnSHProcessId();
bool ovnSHShellRunning();

// Takes a free slot and asks the shell to start the application there
// (request 1); the shell's result, `slot` the slot taken.
uint32_t ovnSHAppStart(uint32_t applicationId, int32_t& slot);
// Ends an application the shell started.
uint32_t ovnSHAppTerminate(DWORD processId);

// Posts a whole request record from the calling program's slot (taken
// when it has none) and waits for the shell; the record comes back as the
// shell left it. The shell's result, or kDeckappNoShell, kDeckappNoSlot,
// kDeckappShellEnded.
uint32_t ovnSHRequest(uint8_t (&record)[kDeckappRecordSize]);
