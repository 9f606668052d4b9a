// Component thread: creation suspended, the event wait with its suspend
// handshake, and the bounded wait for the thread's end.
#include "ovnbcthread.h"

#include <cstdio>

#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

// Creates an OS thread suspended, starts it on request and passes its event waits through the
// group's suspend handshake. The event group is made first, so a thread handle exists only beside
// a usable group. RequestSuspend runs on the controlling thread and WaitForEvents on the component
// thread; the two meet through the group's events. A start flag and an exit flag decide whether
// WaitForExit kills, waits or returns at once.
#define POST(message) ovnErrorLogPost("ovnbcthread.cpp", __LINE__, (message))

DWORD ovnBCThread::ThreadEntry(LPVOID self) {
  static_cast<ovnBCThread*>(self)->Run();
  return 0;
}

ovnBCThread::ovnBCThread(uint32_t stackSize, int32_t priority, int32_t groupNumber,
                         uint32_t numStdEvents) {
  // Both tests are needed: Init returns 0 for zero standard events yet leaves the group
  // uninitialised.
  if (m_Group.Init(groupNumber, numStdEvents) != 0 || !m_Group.IsInitialised()) {
    char message[64];
    std::snprintf(message, sizeof(message), "Failed to init Event Group 0x%x\n",
                  static_cast<uint32_t>(groupNumber));
    POST(message);
    return;
  }
  m_bGroupReady = 1;
  m_hThread = ovnThreadCreate(stackSize, &ovnBCThread::ThreadEntry, this, priority, 0);
}

int32_t ovnBCThread::Start() {
  if (m_hThread == nullptr || ovnThreadResume(m_hThread) != 1) return -1;
  m_bStarted = 1;
  return 0;
}

void ovnBCThread::WaitForExit() {
  if (m_hThread == nullptr || m_bExited != 0) return;
  if (m_bStarted == 0) {
    ovnThreadKill(m_hThread);
    m_bExited = 1;
    return;
  }
  if (ovnThreadWaitForExit(m_hThread, OVN_THREAD_EXIT_WAIT_MS) != 0)
    POST("Thread failed to terminate properly");
  // Set even after a failed wait, so the destructor's own call does not wait a second time.
  m_bExited = 1;
}

ovnBCThread::~ovnBCThread() {
  if (m_hThread != nullptr) {
    WaitForExit();
    if (ovnThreadClose(m_hThread) == FALSE) POST("Failed to properly close thread");
    m_hThread = nullptr;
  }
  m_Group.Release();
}

int32_t ovnBCThread::SendEvent(uint32_t index) {
  if (m_bGroupReady == 0) {
    POST("EventGrp Not Init in SendEvent");
    return -1;
  }
  return m_Group.SendEvent(index);
}

int32_t ovnBCThread::WaitForEvents(uint32_t* index, DWORD timeoutMs) {
  uint32_t fired = 0;
  int32_t rc = m_Group.Wait4Evts(&fired, timeoutMs);
  if (rc != 0) return rc;
  // Acknowledge a suspend before parking; events set meanwhile stay pending.
  while (m_Group.IsSuspend(fired)) {
    m_Group.SendSuspendAck();
    m_Group.Wait4Resume();
    OnResumedOnThread();
    // The full time-out starts again after a park: with 500 ms, a suspend at 400 ms is followed by
    // another wait of up to 500 ms.
    rc = m_Group.Wait4Evts(&fired, timeoutMs);
    if (rc != 0) return rc;
  }
  if (!m_Group.IsStdEvt(fired)) POST("Invalid state in WaitForEvents");
  if (index != nullptr) *index = fired;
  return 0;
}

int32_t ovnBCThread::RequestSuspend() {
  if (m_Group.SendSuspend() != 0) {
    POST("Failed to send suspend");
    return -1;
  }
  // Runs after the suspend event is set, so a thread cut short here finds it pending in its next
  // WaitForEvents.
  OnSuspendRequested();
  return m_Group.WaitForSuspendAck();
}

int32_t ovnBCThread::SendResume() { return m_Group.SendResumeEvent(); }
