// The provider thread: waits in 2000 ms slices for its eight events, handles
// each under the provider lock and calls the subclass's ProcessReceiverData
// after releasing it when receiver data is waiting (event 2). Its periodic
// 1000 ms timer drives the route simulation (event 3). Before each wait it
// ends the fix of a receiver gone quiet, and it waits no longer than until
// a quiet receiver's time is up.
#pragma once

#include <cstdint>

#include "ldp/ovnldpdata.h"
#include "ovnbcthread.h"
#include "ovndata.h"
#include "ovnosabstraction.h"

class ovnBCLdp;
class kxCDbHandle;

#define LDP_NEW_ROUTE_LIST 0u
#define ROUTE_LIST_TERMINATED 1u
#define LDP_RECEIVER_DATA 2u
#define LDP_SIMULATIN_TIMER 3u
#define LDP_SIMULATIN_TIMER_START 4u
#define LDP_SIMULATIN_TIMER_STOP 5u
#define LDP_EXIT_THREAD 6u
#define LDP_EVENT_RESET_SIMULATOR 7u
#define LDP_THREAD_EVENTS 8u

#define LDP_THREAD_STACK 65536u
#define LDP_THREAD_PRIORITY 1
#define LDP_THREAD_GROUP 3
#define LDP_THREAD_WAIT_MS 2000u

class ovnCLdpThread : public ovnBCThread {
 public:
  explicit ovnCLdpThread(ovnBCLdp* provider);
  ~ovnCLdpThread() override;

  void Run() override;
  void OnResume() override {}
  // Fetches the thread's handle again (the maps may have changed) and gives
  // it to the map matching.
  void OnResumedOnThread() override;
  // A parked thread has nothing due.
  void OnSuspendRequested() override;
  int32_t Init() override { return 0; }

  kxCDbHandle* GetDBHandle() const { return m_pDBHandle; }
  ovnCData<ovnSimulationParam_t>* GetSimulationParam() { return &m_SimulationParam; }
  // The 1000 ms simulation step timer: each tick sends LDP_SIMULATIN_TIMER.
  bool IsTimerRunning() const;
  void SetTimerRunning(bool running);

  // Prints "LDP: +<event>" lines on the debug port while set (off by default).
  static void SetDebugEvents(bool on);
  static const char* EventName(uint32_t event);

 private:
  ovnBCLdp* m_pProvider;
  ovnCData<ovnSimulationParam_t> m_SimulationParam{LDP_SIMULATION_RESET_ID};
  kxCDbHandle* m_pDBHandle = nullptr;
  // The timer's callback finds the thread by this key in a table (the
  // timer's user word is 32 bits, too small for the thread's address).
  static void CALLBACK RouteSimulationProc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR,
                                           DWORD_PTR);
  ovnTimer_t* m_pTimer = nullptr;
  uint32_t m_nTimerKey = 0;
};
