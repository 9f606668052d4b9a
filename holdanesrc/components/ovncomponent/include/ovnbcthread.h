// A component thread: an OS thread created suspended, with an event group
// through which the engine talks to it. Lifecycle:
//
//   constructed (OS thread suspended) --RegisterThread--> Init(), running
//   running --SuspendComponent--> parked in WaitForEvents (acknowledged)
//   parked --ResumeComponent--> OnResume(), running
//   running --derived stop event, UnregisterThread--> ended, deleted
//
// A running thread is suspended only inside WaitForEvents: the suspend is
// acknowledged before the thread parks, and events set meanwhile stay
// pending until it resumes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "ovneventgroup.h"

#define OVN_THREAD_EXIT_WAIT_MS 10000u

class ovnBCThread {
 public:
  // Inits the event group (group number, N standard events) and creates the
  // OS thread suspended; on a group failure no OS thread is made.
  ovnBCThread(uint32_t stackSize, int32_t priority, int32_t groupNumber, uint32_t numStdEvents);
  // Waits for the OS thread's end (WaitForExit) unless that was done, closes
  // it and releases the group. Stop the thread first.
  virtual ~ovnBCThread();
  ovnBCThread(const ovnBCThread&) = delete;
  ovnBCThread& operator=(const ovnBCThread&) = delete;

  // The thread's body, on the new OS thread.
  virtual void Run() = 0;
  // Called by ResumeComponent before the resume event is set.
  virtual void OnResume() = 0;
  // Called by RegisterThread before the OS thread starts; 0 for success.
  virtual int32_t Init() = 0;
  // Called on the thread itself when WaitForEvents comes back from a
  // suspend. Map-database handles belong to the thread that fetched them and
  // the maps may have changed while it was parked, so a thread holding one
  // fetches it again here (OnResume runs on the resuming thread).
  virtual void OnResumedOnThread() {}
  // Called by RequestSuspend once the suspend is sent: a thread blocked in
  // a bounded wait of its own (a port read) cuts it short here, so parking
  // does not wait out the time-out.
  virtual void OnSuspendRequested() {}

  int32_t SendEvent(uint32_t index);
  // Waits for a standard event, going through any suspend handshake on the
  // way: 0 with the index, or the wait's result (258 time-out; 0 polls).
  int32_t WaitForEvents(uint32_t* index, DWORD timeoutMs);
  HANDLE* GetEventHandle(uint32_t index) { return m_Group.GetEventHandle(index); }
  // Sets the suspend event and waits up to 60000 ms for the acknowledgement.
  int32_t RequestSuspend();
  int32_t SendResume();
  // Lets the suspended OS thread run (RegisterThread does); 0 or -1.
  int32_t Start();
  // Waits up to 10000 ms for the OS thread to end, then terminates it; a
  // thread that was never started is ended at once (it has nothing to
  // finish, and a timed wait would stall on the virtual clock).
  // UnregisterThread calls it before deleting, so the OS thread is gone
  // before any derived member is destroyed.
  void WaitForExit();

  HANDLE GetThreadHandle() const { return m_hThread; }
  bool IsGroupReady() const { return m_bGroupReady != 0; }

 private:
  static DWORD ThreadEntry(LPVOID self);

  HANDLE m_hThread = nullptr;
  ovnCEventGroup m_Group;
  uint8_t m_bGroupReady = 0;
  uint8_t m_bExited = 0;
  uint8_t m_bStarted = 0;
};
