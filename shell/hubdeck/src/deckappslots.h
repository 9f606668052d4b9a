// The shell's view of the slot library: the eight slots of Deckapp.
#pragma once

#include <deckapp/slots.h>

#include "shell/commanddispatcher.h"

// Implements the shell's slot interface by passing each call to the library: the slot number picks
// an element of the global Applications array, while the lock and the refresh handle are static
// and shared by all slots. The number is not checked here, so callers must keep it below
// kSlotCount. The assertion stops the build when library and shell disagree on the number of slots
// or the size of a command record.
static_assert(kDeckappSlots == kSlotCount && kDeckappRecordSize == kCommandRecordSize);

class DeckappSlots : public ShellSlots {
 public:
  void Lock() override { ovnCSHApplication::Lock(); }
  void Unlock() override { ovnCSHApplication::Unlock(); }
  HANDLE GetRefreshHandle() override { return ovnCSHApplication::GetRefreshHandle(); }
  void RaiseRefreshHandle() override { ovnCSHApplication::RaiseRefreshHandle(); }
  bool IsExists(uint32_t s) override { return Applications[s].IsExists(); }
  HANDLE CommandHandle(uint32_t s) override { return Applications[s].CommandHandle(); }
  bool HaveCommand(uint32_t s) override { return Applications[s].HaveCommand(); }
  uint8_t* Command(uint32_t s) override { return Applications[s].Command(); }
  void CommandComplete(uint32_t s, uint32_t r) override { Applications[s].CommandComplete(r); }
  void CommandUICallComplete(uint32_t s, uint32_t r) override {
    Applications[s].CommandUICallComplete(r);
  }
  bool IsRunning(uint32_t s) override { return Applications[s].IsRunning(); }
  HANDLE ApplicationHandle(uint32_t s) override { return Applications[s].ApplicationHandle(); }
  void SetApplicationHandle(uint32_t s, DWORD pid) override {
    Applications[s].SetApplicationHandle(pid);
  }
  DWORD ProcessId(uint32_t s) override { return Applications[s].ProcessId(); }
  void Free(uint32_t s) override { Applications[s].Free(); }
  void CommandTaken(uint32_t s) override { Applications[s].CommandTaken(); }
};
