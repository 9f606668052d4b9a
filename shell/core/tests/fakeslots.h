// Eight application slots in this process for the shell's tests: a
// command is pending from Post until the shell completes it.
#pragma once

#include <ce/bytes.h>
#include <ce/kernel.h>

#include <array>
#include <vector>

#include "shell/commanddispatcher.h"

namespace {

// Plays the application slots with plain memory and real events, so that a dispatcher can run
// inside the test's process. Post fills a record, marks it pending and sets the slot's event;
// CommandComplete stores the result, clears the mark and resets the event. CommandTaken resets the
// event alone, so a command can stay pending without waking the next wait. A result of kPending
// means that nobody has completed the command.
constexpr uint32_t kPending = 0xFFFFFFFFu;

struct Slots : ShellSlots {
  struct Slot {
    bool exists = false, pending = false;
    std::array<uint8_t, kCommandRecordSize> record{};
    uint32_t result = kPending, uiResult = kPending;
    DWORD app = 0;
    bool running = false;
    HANDLE process = nullptr;
    // Manual reset: the event stays set through any number of waits until the command is taken or
    // completed.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  };
  std::array<Slot, kSlotCount> slot;
  // Automatic reset: one wait uses the signal up.
  HANDLE refresh = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ~Slots() override {
    // Closes the events made here. The process handles are left to the test that put them in.
    for (auto& s : slot) CloseHandle(s.event);
    CloseHandle(refresh);
  }
  void Post(uint32_t i, const std::vector<uint32_t>& words) {
    slot[i].exists = slot[i].pending = true;
    // Words the caller leaves out read as 0, and nothing of an earlier reply remains. The words
    // given must fit into the record.
    slot[i].record.fill(0);
    for (size_t w = 0; w < words.size(); ++w) ce::put_le32(&slot[i].record[4 * w], words[w]);
    slot[i].result = slot[i].uiResult = kPending;
    // Set last, so that a wait woken by it finds the whole record.
    SetEvent(slot[i].event);
  }
  uint32_t Word(uint32_t i, size_t offset) const { return ce::get_le32(&slot[i].record[offset]); }

  void Lock() override {}
  void Unlock() override {}
  HANDLE GetRefreshHandle() override { return refresh; }
  void RaiseRefreshHandle() override {}
  bool IsExists(uint32_t i) override { return slot[i].exists; }
  HANDLE CommandHandle(uint32_t i) override { return slot[i].event; }
  bool HaveCommand(uint32_t i) override { return slot[i].pending; }
  uint8_t* Command(uint32_t i) override { return slot[i].record.data(); }
  void CommandComplete(uint32_t i, uint32_t r) override {
    slot[i].result = r;
    slot[i].pending = false;
    ResetEvent(slot[i].event);
  }
  void CommandUICallComplete(uint32_t i, uint32_t r) override { slot[i].uiResult = r; }
  bool IsRunning(uint32_t i) override { return slot[i].running; }
  HANDLE ApplicationHandle(uint32_t i) override { return slot[i].process; }
  void SetApplicationHandle(uint32_t i, DWORD pid) override { slot[i].app = pid; }
  DWORD ProcessId(uint32_t i) override { return slot[i].app; }
  void Free(uint32_t i) override { slot[i].exists = slot[i].running = false; }
  void CommandTaken(uint32_t i) override { ResetEvent(slot[i].event); }
};

}  // namespace
