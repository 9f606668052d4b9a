// Kernel objects that live in the device-wide table; private to platform/core.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ce/devicewide.h"
#include "internal.h"

namespace ce::detail {

// A handle on a named object of the device table; dropping the last handle
// of every process frees its slot.
struct DevObj : Waitable {
  explicit DevObj(uint32_t i) : Waitable(Kind::DevObject), index(i) {}
  ~DevObj() override;
  DWORD try_acquire(DWORD tid, uint64_t snapshot) override;
  uint64_t pulse_snapshot() override;
  void add_waiter(int d) override;
  // Changes come from any process, through the watcher.
  WaitQueue& queue() override { return device_queue(); }
  uint32_t kind_code() const;
  const uint32_t index;
};

// A process of the device (its id), or its primary thread.
struct ProcObj : Waitable {
  ProcObj(uint32_t processId, bool primaryThread)
      : Waitable(Kind::Process), id(processId), thread(primaryThread) {}
  DWORD try_acquire(DWORD tid, uint64_t snapshot) override;
  WaitQueue& queue() override { return device_queue(); }
  const uint32_t id;
  const bool thread;
};

// Creates or joins a named object; error is ERROR_ALREADY_EXISTS when joined.
std::shared_ptr<DevObj> dev_create(uint32_t kind, const std::u16string& name,
                                   const std::function<void(ce::dev::Obj&)>& init, DWORD& error);
std::shared_ptr<DevObj> dev_open(uint32_t kind, const std::u16string& name);
bool dev_event_modify(DevObj& e, DWORD func);
DWORD dev_release_mutex(DevObj& m, DWORD tid);
DWORD dev_release_semaphore(DevObj& s, LONG count, LPLONG previous);
// A thread of this process ended: its device mutexes are abandoned.
void dev_abandon_thread(DWORD tid);
// The caller is this device process's primary thread and another process
// suspended it.
bool primary_suspended();
void count_device_waiter(int delta);

}  // namespace ce::detail
