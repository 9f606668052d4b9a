// Event group: N standard events and the three suspend-handshake events,
// each a named auto-reset event of the OS abstraction.
#include "ovneventgroup.h"

#include <new>

#include "ovnerrorlog.h"
#include "ovnosabstraction.h"

// Keeps N + 3 event handles in one array and turns each handshake step into a set or a wait on a
// slot counted from N. The controlling side calls SendSuspend, WaitForSuspendAck and later
// SendResumeEvent. The thread learns of the suspend from Wait4Evts, answers with SendSuspendAck
// and blocks in Wait4Resume. Init sets the initialised flag last, and sends and waits refuse to
// work without it.
#define POST(message) ovnErrorLogPost("ovneventgroup.cpp", __LINE__, (message))

int32_t ovnCEventGroup::Init(int32_t groupNumber, uint32_t numStdEvents) {
  if (numStdEvents == 0) return 0;
  Release();
  // With N = 4 the count is 7: slots 0 to 3 are standard, 4 is suspend, 5 resume and 6 the
  // acknowledgement.
  const uint32_t count = numStdEvents + 3;
  // The empty parentheses zero the handles, so Release can tell slots that were never filled.
  m_pHandles = new (std::nothrow) HANDLE[count]();
  if (m_pHandles == nullptr) {
    POST("Failed to allocate event group");
    return -1;
  }
  m_nStdEvents = numStdEvents;
  // Set before the loop because Release goes by this count when a creation fails halfway.
  m_nCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    m_pHandles[i] = ovnNamedEventCreate(groupNumber, static_cast<int32_t>(i), 0, 0);
    if (m_pHandles[i] == nullptr) {
      Release();
      return -1;
    }
  }
  m_bInitialised = 1;
  return 0;
}

void ovnCEventGroup::Release() {
  // A second call finds null and only clears the fields again; ~ovnBCThread relies on this, as the
  // group's own destructor releases once more.
  if (m_pHandles != nullptr) {
    for (uint32_t i = 0; i < m_nCount; ++i) {
      if (m_pHandles[i] == nullptr) {
        // Only a completed group reports: a failed Init stops at its first gap.
        if (m_bInitialised != 0) POST("Invalid Event Handle");
        continue;
      }
      if (ovnEventClose(m_pHandles[i]) != TRUE) POST("Event Delete Failure");
    }
    delete[] m_pHandles;
  }
  m_pHandles = nullptr;
  m_nStdEvents = 0;
  m_nCount = 0;
  m_bInitialised = 0;
}

int32_t ovnCEventGroup::SendEvent(uint32_t index) {
  if (m_bInitialised == 0) {
    POST("SendEvent:Event Group used when not initialized");
    return -1;
  }
  // Handshake slots are refused too: with N = 4, index 4 gives -1, so a suspend goes out only
  // through SendSuspend.
  if (index >= m_nStdEvents) return -1;
  if (ovnEventSet(m_pHandles[index]) != 1) {
    POST("Failed to send event");
    return -1;
  }
  return 0;
}

int32_t ovnCEventGroup::Wait4Evts(uint32_t* index, DWORD timeoutMs) {
  if (m_bInitialised == 0) {
    POST("Wait4Evts:Event Group not initialized");
    return -1;
  }
  uint32_t fired = 0;
  const int32_t rc = ovnWaitMultiple(m_nCount, m_pHandles, timeoutMs, &fired);
  // On a time-out or failure the caller's index keeps its old value.
  if (rc == 0 && index != nullptr) *index = fired;
  return rc;
}

bool ovnCEventGroup::IsSuspend(uint32_t index) const {
  if (m_bInitialised == 0) {
    POST("IsSuspend:Event Group not initialized");
    return false;
  }
  return index == m_nStdEvents;
}

bool ovnCEventGroup::IsStdEvt(uint32_t index) const {
  if (m_bInitialised == 0) {
    POST("IsStdEvt:Event Group not initialized");
    return false;
  }
  return index < m_nStdEvents;
}

int32_t ovnCEventGroup::Wait4Resume() {
  if (m_bInitialised == 0) {
    POST("Wait4Resume:Event Group not initialized");
    return -1;
  }
  // There is no time limit, so a parked thread stays here until the resume event is set. A resume
  // sent before this wait begins is not lost, as the event stays set until a wait takes it.
  const DWORD rc = ovnEventWait(m_pHandles[m_nStdEvents + 1], INFINITE);
  if (rc == 0) return 0;
  POST(rc == WAIT_TIMEOUT ? "Timeout waiting for resume event" : "Failed to receive resume event");
  return -1;
}

int32_t ovnCEventGroup::SendSuspend() {
  if (m_bInitialised == 0) {
    POST("SendSuspend:Event Group not initialized");
    return -1;
  }
  if (ovnEventSet(m_pHandles[m_nStdEvents]) != 1) {
    POST("Failed to send Suspend event");
    return -1;
  }
  return 0;
}

int32_t ovnCEventGroup::SendSuspendAck() {
  if (m_bInitialised == 0) {
    POST("SendSuspendAck:Event Group not initialized");
    return -1;
  }
  if (ovnEventSet(m_pHandles[m_nStdEvents + 2]) != 1) {
    POST("Failed to send Suspend event");
    return -1;
  }
  return 0;
}

int32_t ovnCEventGroup::WaitForSuspendAck() {
  if (m_bInitialised == 0) {
    POST("WaitForSuspendAck:Event Group not initialized");
    return -1;
  }
  // The wait uses up the acknowledgement, since the event resets itself, so each suspend needs a
  // new one.
  const DWORD rc = ovnEventWait(m_pHandles[m_nStdEvents + 2], OVN_SUSPEND_ACK_TIMEOUT_MS);
  if (rc == 0) return 0;
  POST(rc == WAIT_TIMEOUT ? "Timeout trying to suspend thread" : "Failed to suspend thread");
  return -1;
}

int32_t ovnCEventGroup::SendResumeEvent() {
  if (m_bInitialised == 0) {
    POST("SendResumeEvent:Event Group not initialized");
    return -1;
  }
  if (ovnEventSet(m_pHandles[m_nStdEvents + 1]) != 1) {
    POST("Failed to send Resume event");
    return -1;
  }
  return 0;
}

HANDLE* ovnCEventGroup::GetEventHandle(uint32_t index) {
  if (m_pHandles == nullptr || index >= m_nStdEvents) return nullptr;
  // This points into the array itself, so it is valid only until Release or the next Init.
  return &m_pHandles[index];
}
