// Execution-span profiler (LodeprofCE): a scoped timer whose objects add the
// time between construction and destruction to a per-id total, less the time
// of spans nested inside them and the profiler's own overhead. Totals are in
// high-resolution counter ticks; GetExecutionSpan reports them in
// milliseconds. Any thread may time spans; each thread has its own nesting
// stack, and the totals are shared by all threads.
#pragma once

#include <cstdint>

#include "ce/time.h"
#include "ce/types.h"

#define LODEPROF_API __attribute__((visibility("default")))

// Span ids 0 to 28 have totals (0 also serves the overhead calibration).
class LODEPROF_API ovnCUdsExecutionSpan {
 public:
  explicit ovnCUdsExecutionSpan(uint32_t id);
  ~ovnCUdsExecutionSpan();
  ovnCUdsExecutionSpan(const ovnCUdsExecutionSpan&) = delete;
  // Copies start, id and child time; the stack entry stays the target's.
  ovnCUdsExecutionSpan& operator=(const ovnCUdsExecutionSpan& other);

  static void Init();            // reads the counter frequency
  static void CalculateEmend();  // measures the per-span overhead
  // For ids 0 to 28: total = milliseconds of exclusive time, split into
  // seconds and the remaining milliseconds, with the id's name and call
  // count. Other ids return false and leave the outputs alone.
  static bool GetExecutionSpan(uint32_t id, int64_t& seconds, int64_t& milliseconds,
                               const WCHAR*& name, uint32_t& calls, int64_t& totalMilliseconds);

  static constexpr uint32_t kSpanIds = 29;

  static int64_t s_uiTime[29];    // exclusive ticks by id
  static uint32_t s_uiCalls[30];  // calls by id
  static const WCHAR* s_csName[32];
  static int64_t s_dwEmend;       // ticks added per nested span
  static LARGE_INTEGER s_liFreq;  // ticks per second
  static const uint32_t s_dwGranularity;

  int64_t m_liStart;
  uint32_t m_dwId;
  int64_t m_liChild;

 private:
  void Push();
  void Pop(int64_t elapsed);
};
