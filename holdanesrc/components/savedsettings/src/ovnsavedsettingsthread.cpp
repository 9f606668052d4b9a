// The saved-settings thread: waits for its events with the write interval as
// time-out and does the component's file work.
#include <atomic>
#include <cstdio>
#include <new>

#include "ce/debug.h"

#include "ovnerrorlog.h"
#include "ovnosabstraction.h"
#include "ovnsavedsettings.h"

// Waits for the component's events and calls the owner or its utility to do the work, one event at
// a time. Run writes pending changes when the write interval passes without an event and ends only
// on the exit event, after the owner's OnExit. The lock made by Init also serves callers in other
// threads and is deleted only once the OS thread has ended.
#define POST(message) ovnErrorLogPost("ovnsavedsettingsthread", __LINE__, (message))

#define SS_THREAD_STACK 65536u
#define SS_THREAD_PRIORITY 3
#define SS_GROUP_NUMBER 0x0D

namespace {
std::atomic<bool> g_bTrace{false};

// Names the trace gives the events; null for the unnamed ones.
const char* EventName(uint32_t index) {
  switch (index) {
    case SS_CACHE_THRESHOLD_EVENT: return "SS_CACHE_THRESHOLD_EVENT";
    case SS_CACHE_UPDATE_INTERVAL_EVENT: return "SS_CACHE_UPDATE_INTERVAL_EVENT";
    case SS_COMPACT_STROAGE_EVENT: return "SS_COMPACT_STROAGE_EVENT";
    case SS_NEW_SAVEDSETTINGFILE: return "SS_NEW_SAVEDSETTINGFILE";
    case SS_STORE_ITEM_WRITECHANGES_EVENT: return "SS_STORE_ITEM_WRITECHANGES_EVENT";
    case SS_COMMAND_FLUSH_EVENT: return "SS_COMMAND_FLUSH_EVENT";
    case SS_EXIT_EVENT: return "SS_EXIT_EVENT";
    // Event 4 and SS_DOACTION_EVENT end here, so the trace prints no line for them after the wait.
    default: return nullptr;
  }
}
}  // namespace

void ovnCSavedSettingsThread::SetTrace(bool on) { g_bTrace = on; }

bool ovnCSavedSettingsThread::IsTraceOn() { return g_bTrace.load(); }

ovnCSavedSettingsThread::ovnCSavedSettingsThread(ovnCSavedSettings* owner)
    : ovnBCThread(SS_THREAD_STACK, SS_THREAD_PRIORITY, SS_GROUP_NUMBER, SS_NUM_EVENTS),
      m_pOwner(owner) {}

ovnCSavedSettingsThread::~ovnCSavedSettingsThread() {
  // The OS thread must be gone before its lock.
  WaitForExit();
  if (m_pLock != nullptr) {
    ovnDeleteCS(m_pLock);
    delete m_pLock;
  }
}

int32_t ovnCSavedSettingsThread::Init() {
  // A repeated call keeps the existing lock, which another thread may be holding.
  if (m_pLock != nullptr) return 0;
  auto* cs = new (std::nothrow) CRITICAL_SECTION{};
  if (cs == nullptr || ovnInitCS(cs) != 0) {
    delete cs;
    POST("Failed to init CS");
    return -1;
  }
  // Set only after ovnInitCS succeeded, so Lock never enters a section that is not ready.
  m_pLock = cs;
  return 0;
}

void ovnCSavedSettingsThread::Lock() {
  // Before Init, or after it failed, Lock and Unlock do nothing.
  if (m_pLock != nullptr) ovnEnterCS(m_pLock);
}

void ovnCSavedSettingsThread::Unlock() {
  if (m_pLock != nullptr) ovnLeaveCS(m_pLock);
}

void ovnCSavedSettingsThread::Run() {
  for (;;) {
    uint32_t index = 0;
    if (g_bTrace) NKDbgPrintfW(u"SSC: -WFE\n");
    // The interval is read again for each wait, and each event starts it afresh: with 120000, an
    // event after 100 seconds puts the timed write off to 220 seconds.
    const int32_t rc = WaitForEvents(&index, m_pOwner->m_nWriteInterval);
    if (rc == static_cast<int32_t>(WAIT_TIMEOUT)) {
      Lock();
      m_pOwner->m_pUtility->WriteChanges();
      Unlock();
      continue;
    }
    if (rc != 0) {
      POST("Unhandled state");
      ovnSleep(10);  // a broken wait must not spin
      continue;
    }
    if (g_bTrace) {
      if (const char* name = EventName(index)) NKDbgPrintfW(u"SSC: +%S\n", name);
    }
    // Fetched after each wait, because SetPath replaces the object.
    ovnCSavedSettingsUtility* utility = m_pOwner->m_pUtility;
    switch (index) {
      case SS_CACHE_THRESHOLD_EVENT:
        Lock();
        if (utility->WriteChanges() != 0)
          POST("SavedSettings Thread Function WriteChanges Failure");
        Unlock();
        break;
      case SS_CACHE_UPDATE_INTERVAL_EVENT:
        POST("Should not recieve this event, is handled by timeout now");
        break;
      case SS_COMPACT_STROAGE_EVENT:
        Lock();
        // Compacts whatever the superseded count is; only CompactIfDue looks at the threshold.
        if (utility->CompactStorage() != 0)
          POST("SavedSettings Thread Function CompactStorage Failure");
        Unlock();
        break;
      case SS_NEW_SAVEDSETTINGFILE: m_pOwner->SwitchToNewFile(); break;
      case 4:
      case SS_STORE_ITEM_WRITECHANGES_EVENT: break;
      case SS_COMMAND_FLUSH_EVENT:
        Lock();
        if (utility->WriteChanges() != 0) POST("WriteChanges Failure");
        Unlock();
        // Called after Unlock, as it takes the lock itself.
        m_pOwner->CompactIfDue();
        break;
      case SS_EXIT_EVENT: m_pOwner->OnExit(); return;
      // Called without the lock: ProcessQueue takes it for each request and must publish outside
      // it.
      case SS_DOACTION_EVENT: m_pOwner->ProcessQueue(); break;
      default: POST("Unhandled Event"); break;
    }
  }
}
