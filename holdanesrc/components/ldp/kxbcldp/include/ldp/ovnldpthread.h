// The provider thread: waits in 2000 ms slices for its eight events, handles
// each under the provider lock and calls the subclass's ProcessReceiverData
// after releasing it when receiver data is waiting (event 2).
#pragma once

#include <cstdint>

#include "ldp/ovnldpdata.h"
#include "ovnbcthread.h"
#include "ovndata.h"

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
  ~ovnCLdpThread() override = default;

  void Run() override;
  void OnResume() override;
  int32_t Init() override { return 0; }

  kxCDbHandle* GetDBHandle() const { return m_pDBHandle; }
  ovnCData<ovnSimulationParam_t>* GetSimulationParam() { return &m_SimulationParam; }
  bool IsTimerRunning() const { return m_bTimerRunning != 0; }
  void SetTimerRunning(bool running) { m_bTimerRunning = running ? 1 : 0; }

  // Prints "LDP: +<event>" lines on the debug port while set (off by default).
  static void SetDebugEvents(bool on);
  static const char* EventName(uint32_t event);

 private:
  ovnBCLdp* m_pProvider;
  ovnCData<ovnSimulationParam_t> m_SimulationParam{LDP_SIMULATION_RESET_ID};
  kxCDbHandle* m_pDBHandle = nullptr;
  // The simulation step timer; the steps themselves come with the route
  // simulator, until then only its state is kept.
  uint8_t m_bTimerRunning = 0;
};
