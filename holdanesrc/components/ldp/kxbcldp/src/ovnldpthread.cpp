// The location data provider's thread.
#include "ldp/ovnldpthread.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "ce/debug.h"
#include "ce/devicewide.h"
#include "ldp/ovnbcldp.h"
#include "mm/ovnmapmatching.h"
#include "ovnerrorlog.h"
#include "ovnholdanemanager.h"

namespace {
const char kSource[] = "ovnldpthread";
std::atomic<bool> g_debugEvents{false};

constexpr int32_t kSimulationStepMs = 1000;

// Threads by timer key. The callback signals under the table's lock, so a
// thread leaves the table before its timer is deleted and is never
// signalled once gone.
std::mutex& TimerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<uint32_t, ovnCLdpThread*>& TimerThreads() {
  static auto* threads = new std::map<uint32_t, ovnCLdpThread*>;
  return *threads;
}
uint32_t g_nextTimerKey = 1;

class ProviderLock {
 public:
  explicit ProviderLock(CRITICAL_SECTION* lock) : m_pLock(lock) {
    if (m_pLock != nullptr) EnterCriticalSection(m_pLock);
  }
  ~ProviderLock() {
    if (m_pLock != nullptr) LeaveCriticalSection(m_pLock);
  }
  ProviderLock(const ProviderLock&) = delete;
  ProviderLock& operator=(const ProviderLock&) = delete;

 private:
  CRITICAL_SECTION* m_pLock;
};
}  // namespace

ovnCLdpThread::ovnCLdpThread(ovnBCLdp* provider)
    : ovnBCThread(LDP_THREAD_STACK, LDP_THREAD_PRIORITY, LDP_THREAD_GROUP, LDP_THREAD_EVENTS),
      m_pProvider(provider) {
  std::lock_guard<std::mutex> guard(TimerLock());
  m_nTimerKey = g_nextTimerKey++;
  if (g_nextTimerKey == 0) g_nextTimerKey = 1;
  m_pTimer = ovnTimerCreate(kSimulationStepMs, 1, &ovnCLdpThread::RouteSimulationProc, m_nTimerKey);
  if (m_pTimer != nullptr) TimerThreads()[m_nTimerKey] = this;
}

ovnCLdpThread::~ovnCLdpThread() {
  {
    std::lock_guard<std::mutex> guard(TimerLock());
    TimerThreads().erase(m_nTimerKey);
  }
  // Outside the table's lock: deleting waits for a callback that runs now,
  // and that callback takes the lock.
  if (m_pTimer != nullptr) ovnTimerDelete(m_pTimer);
  m_pTimer = nullptr;
}

void CALLBACK ovnCLdpThread::RouteSimulationProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  std::lock_guard<std::mutex> guard(TimerLock());
  auto it = TimerThreads().find(static_cast<uint32_t>(user));
  if (it != TimerThreads().end()) it->second->SendEvent(LDP_SIMULATIN_TIMER);
}

bool ovnCLdpThread::IsTimerRunning() const { return m_pTimer != nullptr && m_pTimer->m_bRunning; }

void ovnCLdpThread::SetTimerRunning(bool running) {
  if (m_pTimer == nullptr || running == IsTimerRunning()) return;
  if (running)
    ovnTimerStart(m_pTimer);
  else
    ovnTimerStop(m_pTimer);
}

void ovnCLdpThread::SetDebugEvents(bool on) { g_debugEvents = on; }

const char* ovnCLdpThread::EventName(uint32_t event) {
  static const char* const kNames[LDP_THREAD_EVENTS] = {
      "LDP_NEW_ROUTE_LIST",  "ROUTE_LIST_TERMINATED",     nullptr,
      "LDP_SIMULATIN_TIMER", "LDP_SIMULATIN_TIMER_START", "LDP_SIMULATIN_TIMER_STOP",
      "LDP_EXIT_THREAD",     "LDP_EVENT_RESET_SIMULATOR"};
  return event < LDP_THREAD_EVENTS ? kNames[event] : nullptr;
}

void ovnCLdpThread::Run() {
  if (m_pDBHandle != nullptr)
    ovnErrorLogPost(kSource, 127, "DB HANDLE is initialized in wrong module");
  if (ovnCHoldaneManager::GetDBHandle(&m_pDBHandle) != 0 || m_pDBHandle == nullptr) {
    m_pDBHandle = nullptr;
    ovnErrorLogPost(kSource, 135, "LDP FAILED TO GET DB HANDLE");
  }
  for (;;) {
    uint32_t event = 0;
    // The wait ends when a quiet receiver's time is up.
    const uint32_t wait = m_pProvider->CheckReceiverSilence(LDP_THREAD_WAIT_MS);
    const int32_t rc = WaitForEvents(&event, wait);
    if (rc == WAIT_TIMEOUT) continue;
    if (rc != 0) continue;
    {
      ProviderLock guard(m_pProvider->GetLock());
      if (g_debugEvents) {
        if (const char* name = EventName(event)) {
          char line[64];
          std::snprintf(line, sizeof line, "LDP: +%s\n", name);
          OutputDebugStringA(line);
        }
      }
      if (event == LDP_EXIT_THREAD) {
        SetTimerRunning(false);
        if (m_pDBHandle != nullptr) ovnCHoldaneManager::ReleaseDBHandle(m_pDBHandle);
        m_pDBHandle = nullptr;
        return;
      }
      if (event >= LDP_THREAD_EVENTS)
        ovnErrorLogPost(kSource, 260, "Unhandled event");
      else
        m_pProvider->OnThreadEvent(event);
    }
    // Decoding runs outside the provider lock; the receiver is left alone
    // while the simulator drives a route.
    if (event == LDP_RECEIVER_DATA) {
      if (!(m_pProvider->IsSimulationActive() && m_pProvider->GetSimulator().HasRoute()))
        m_pProvider->ProcessReceiverData();
      else
        m_pProvider->ReceiverDataSkipped();
    }
  }
}

void ovnCLdpThread::OnSuspendRequested() {
  ce::dev::mark_due(0);
  m_pProvider->ReceiverPumpParked(true);
}

void ovnCLdpThread::OnResumedOnThread() {
  m_pProvider->ReceiverPumpParked(false);
  kxCDbHandle* handle = nullptr;
  if (ovnCHoldaneManager::GetDBHandle(&handle) != 0) handle = nullptr;
  ProviderLock guard(m_pProvider->GetLock());
  m_pDBHandle = handle;
  // The matching engine follows the thread onto the maps loaded meanwhile.
  if (ovnCMapMatching* matching = m_pProvider->GetMapMatching()) matching->SetDBHandle(handle);
}

void ovnBCLdp::StopSimulation() {
  if (m_pThread == nullptr || !m_pThread->IsTimerRunning()) return;
  m_pThread->SetTimerRunning(false);
  m_bSimulationActive = 0;
  UpdateStatus(true);
  m_Simulator.Reset();
}

void ovnBCLdp::OnThreadEvent(uint32_t event) {
  ovnCLdpThread* thread = m_pThread;
  if (thread == nullptr) return;
  switch (event) {
    case LDP_NEW_ROUTE_LIST:
      if (m_pMapMatching != nullptr) {
        if (m_RouteList.m_pRouteList != nullptr)
          m_pMapMatching->SetRouteList(m_RouteList.m_pRouteList);
        else
          m_pMapMatching->ClearRouteList();
      }
      break;
    case ROUTE_LIST_TERMINATED:
      if (m_pMapMatching != nullptr) m_pMapMatching->ClearRouteList();
      StopSimulation();
      break;
    case LDP_SIMULATIN_TIMER_STOP:
      if (thread->IsTimerRunning()) thread->SetTimerRunning(false);
      break;
    case LDP_SIMULATIN_TIMER:
      if (m_bPaused == 0 && m_bSimulationActive != 0 && GetDBHandle() != nullptr &&
          m_Simulator.HasRoute() && SimulationFix() != 0)
        StopSimulation();
      break;
    case LDP_SIMULATIN_TIMER_START:
      thread->SetTimerRunning(true);
      UpdateStatus(true);
      break;
    case LDP_EVENT_RESET_SIMULATOR: {
      ResetMapMatching();
      ovnSimulationParam_t param;
      thread->GetSimulationParam()->Load(param);
      m_Simulator.Reposition(param.m_nPosition, param.m_nKind);
      // Restarted: the next step comes a whole period after the jump.
      thread->SetTimerRunning(false);
      thread->SetTimerRunning(true);
      m_bPaused = 0;
      UpdateStatus(true);
      break;
    }
    default: break;
  }
}
