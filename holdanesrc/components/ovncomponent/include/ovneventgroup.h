// Event group of a component thread: N standard events (numbered by the
// derived component) plus three for the suspend handshake: N suspend,
// N + 1 resume, N + 2 suspend acknowledgement. Events are named auto-reset
// events made from the group number and the index, so two groups with the
// same number in one process share their events.
// Results: 0 success, -1 failure, unless stated.
#pragma once

#include <windows.h>

#include <cstdint>

#define OVN_SUSPEND_ACK_TIMEOUT_MS 60000u

class ovnCEventGroup {
 public:
  ovnCEventGroup() = default;
  ~ovnCEventGroup() { Release(); }
  ovnCEventGroup(const ovnCEventGroup&) = delete;
  ovnCEventGroup& operator=(const ovnCEventGroup&) = delete;

  // N = 0 returns 0 and leaves the group uninitialised.
  int32_t Init(int32_t groupNumber, uint32_t numStdEvents);
  void Release();
  int32_t SendEvent(uint32_t index);
  // Waits for any of the N + 3 events: 0 with the index that fired, else the
  // wait's own result (258 on time-out).
  int32_t Wait4Evts(uint32_t* index, DWORD timeoutMs);
  bool IsSuspend(uint32_t index) const;
  bool IsStdEvt(uint32_t index) const;
  int32_t Wait4Resume();
  int32_t SendSuspend();
  int32_t SendSuspendAck();
  // Up to 60000 ms.
  int32_t WaitForSuspendAck();
  int32_t SendResumeEvent();
  // Address of the standard event's handle slot; null when index >= N.
  HANDLE* GetEventHandle(uint32_t index);

  bool IsInitialised() const { return m_bInitialised != 0; }
  uint32_t GetNumStdEvents() const { return m_nStdEvents; }

 private:
  HANDLE* m_pHandles = nullptr;
  uint32_t m_nStdEvents = 0;
  uint32_t m_nCount = 0;
  uint8_t m_bInitialised = 0;
};
