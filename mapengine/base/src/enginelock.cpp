// Engine lock table dispatch, the standalone lock table and the engine error
// notice.
#include "kx/enginelock.h"

#include <atomic>
#include <mutex>

namespace {

kxEngineLock_t g_table[kxEngineLockCount];
std::atomic<bool> g_initialised{false};
std::atomic<kxEngineErrorCallback> g_errorCallback{nullptr};
std::atomic<bool> g_mapSetAlive{false};

// Standalone mutexes: numbers 0..8 name the nine shared mutexes.
std::recursive_mutex g_standalone[9];
bool g_standaloneUp = false;

int32_t standaloneEnter(int32_t m) {
  if (m >= 0 && m < 9) g_standalone[m].lock();
  return m;
}
int32_t standaloneLeave(int32_t m) {
  if (m >= 0 && m < 9) g_standalone[m].unlock();
  return m;
}

}  // namespace

int32_t kxNoLock(int32_t value) { return value; }
int32_t kxNoUnlock(int32_t value) { return value; }

void EngineLock(int32_t n) {
  if (n < 0 || n >= kxEngineLockCount || !g_initialised.load(std::memory_order_acquire)) return;
  const kxEngineLock_t& e = g_table[n];
  if (e.enter) e.enter(e.mutex);
}

void EngineUnlock(int32_t n) {
  if (n < 0 || n >= kxEngineLockCount || !g_initialised.load(std::memory_order_acquire)) return;
  const kxEngineLock_t& e = g_table[n];
  if (e.leave) e.leave(e.mutex);
}

void kxEngineLockTableInstall(const kxEngineLock_t table[kxEngineLockCount]) {
  for (int32_t i = 0; i < kxEngineLockCount; ++i) g_table[i] = table[i];
  g_initialised.store(true, std::memory_order_release);
}

void kxEngineLockTableClear() { g_initialised.store(false, std::memory_order_release); }

bool kxEngineLockTableInitialised() { return g_initialised.load(std::memory_order_acquire); }

bool kxEngineLockTableInitStandalone() {
  if (g_initialised.load()) return true;
  // Lock number -> standalone mutex (A=0 .. I=8), -1 for no-op entries.
  static const int32_t plan[kxEngineLockCount] = {0, 0,  0, 0, 0, 0, 0, 1, 2, 3,
                                                  4, -1, 5, 6, 7, 8, 8, 8, -1};
  kxEngineLock_t table[kxEngineLockCount];
  for (int32_t i = 0; i < kxEngineLockCount; ++i) {
    if (plan[i] < 0)
      table[i] = {-1, kxNoLock, kxNoUnlock};
    else
      table[i] = {plan[i], standaloneEnter, standaloneLeave};
  }
  g_standaloneUp = true;
  kxEngineLockTableInstall(table);
  return true;
}

void kxEngineLockTableFreeStandalone() {
  if (!g_standaloneUp) return;
  g_standaloneUp = false;
  kxEngineLockTableClear();
}

void kxSetEngineErrorCallback(kxEngineErrorCallback cb) { g_errorCallback.store(cb); }

void kxNotifyEngineError(int32_t code) {
  kxEngineErrorCallback cb = g_errorCallback.load();
  if (cb) cb(code);
}

void kxSetMapSetAlive(bool alive) { g_mapSetAlive.store(alive); }
bool kxMapSetAlive() { return g_mapSetAlive.load(); }
