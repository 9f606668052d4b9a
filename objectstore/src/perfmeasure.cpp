// Library-wide timing counters.
#include <atomic>

#include <ce/time.h>

#include "ovninit.h"

namespace {
std::atomic<int64_t> g_counters[4];

bool Valid(int32_t index) { return index >= 0 && index < 4; }
}  // namespace

const int64_t* ovnCPerfMeasure::GetTiming(int32_t index) {
  static_assert(sizeof(std::atomic<int64_t>) == sizeof(int64_t));
  if (!Valid(index)) return nullptr;
  return reinterpret_cast<const int64_t*>(&g_counters[index]);
}

int32_t ovnCPerfMeasure::GetTimingMsec(int32_t index) {
  if (!Valid(index)) return 0;
  LARGE_INTEGER freq;
  if (!QueryPerformanceFrequency(&freq)) return 0;
  const int64_t perMs = freq.QuadPart / 1000;
  if (perMs <= 0) return 0;
  return static_cast<int32_t>(g_counters[index].load() / perMs);
}

void ovnCPerfMeasure::ResetCounter(int32_t index) {
  if (Valid(index)) g_counters[index].store(0);
}

void ovnCPerfMeasure::ResetAllCounters() {
  for (auto& c : g_counters) c.store(0);
}

void ovnCPerfMeasure::AddTiming(int32_t index, int64_t ticks) {
  if (Valid(index)) g_counters[index].fetch_add(ticks);
}
