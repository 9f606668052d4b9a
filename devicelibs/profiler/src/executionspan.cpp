// Span timing and the per-thread span stacks. Each thread's stack lives in a
// thread-specific slot made when the library loads; a thread gets its stack
// at its first span and loses it when it ends. Totals are updated with
// atomic adds (no lock) so threads never tear a 64-bit total.
#include <pthread.h>

#include <deque>

#include "ovnudsexecutionspan.h"

int64_t ovnCUdsExecutionSpan::s_uiTime[29] = {};
uint32_t ovnCUdsExecutionSpan::s_uiCalls[30] = {};
// The index is the span id, so inserting or moving a name renames the ids after it. The last three
// entries are padding that GetExecutionSpan rejects by its id check.
const WCHAR* ovnCUdsExecutionSpan::s_csName[32] = {
    u"N_CEDB_TRANSACTION",
    u"OVN_CEDB_READ",
    u"OVN_CEDB_WRITE",
    u"OVN_CEDB_SEEK",
    u"OVN_CEDB_CREATE",
    u"OVN_CEDB_OPEN",
    u"OVN_CEDB_DELETE",
    u"OVN_CEDB_ALLOC",
    u"OVN_CEDB_FREE",
    u"OVN_UDSLIB_HPP",
    u"OVN_UDSAPI_TOTAL",
    u"OVN_TESTCASES_TOTAL",
    u"OVN_UDSAPI_RECORD",
    u"OVN_UDSAPI_RECORD_READ",
    u"OVN_UDSAPI_RECORD_WRITE",
    u"OVN_UDSAPI_RECORD_DELETE",
    u"OVN_UDSAPI_RECORD_BIND",
    u"OVN_UDSAPI_RECORD_GET_FIELD",
    u"OVN_UDSAPI_RECORD_GET_FIELD_BY_NAME",
    u"OVN_UDSAPI_RECORD_INTERNAL_WRITE",
    u"OVN_UDSAPI_VARIANT",
    u"OVN_UDSAPI_VARIANT_CAST",
    u"OVN_UDSAPI_VARIANT_COMPARE",
    u"OVN_UDSAPI_VARIANT_ASSIGN",
    u"OVN_UDSAPI_VARIANT_SET",
    u"OVN_UDSAPI_VARIANT_GET",
    u"OVN_UDSAPI_VAR_DATA",
    u"OVN_UDSAPI_VAR_DATA_SET_PROPERTY",
    u"OVN_UDSAPI_VAR_DATA_GET_PROPERTY",
    nullptr,
    nullptr,
    nullptr,
};
int64_t ovnCUdsExecutionSpan::s_dwEmend = 0;
LARGE_INTEGER ovnCUdsExecutionSpan::s_liFreq = {};
const uint32_t ovnCUdsExecutionSpan::s_dwGranularity = 1000;

namespace {

using SpanStack = std::deque<ovnCUdsExecutionSpan*>;

pthread_key_t g_slot;
// Tells whether g_slot is a usable key. Without it Push and Pop do nothing, and spans still add to
// the totals but with no child time taken off.
bool g_haveSlot = false;

// Runs at thread exit for a non-null slot value. It deletes the deque only; the spans it points to
// are not owned by it.
void DestroyStack(void* stack) { delete static_cast<SpanStack*>(stack); }

SpanStack* ThreadStack() {
  if (!g_haveSlot) return nullptr;
  auto* stack = static_cast<SpanStack*>(pthread_getspecific(g_slot));
  if (!stack) {
    stack = new SpanStack;
    pthread_setspecific(g_slot, stack);
  }
  return stack;
}

int64_t Now() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

// The slot has to exist before CalculateEmend, whose nested spans need a stack to charge their
// time to one another.
__attribute__((constructor)) void LoadProfiler() {
  g_haveSlot = pthread_key_create(&g_slot, DestroyStack) == 0;
  ovnCUdsExecutionSpan::Init();
  ThreadStack();
  ovnCUdsExecutionSpan::CalculateEmend();
}

__attribute__((destructor)) void UnloadProfiler() {
  if (!g_haveSlot) return;
  // Deleting a key does not run its destructor function, so this thread's stack is freed by hand
  // first.
  DestroyStack(pthread_getspecific(g_slot));
  pthread_setspecific(g_slot, nullptr);
  pthread_key_delete(g_slot);
  // A span that opens or closes after this finds no stack instead of using the deleted key.
  g_haveSlot = false;
}

}  // namespace

ovnCUdsExecutionSpan::ovnCUdsExecutionSpan(uint32_t id) : m_liStart(0), m_dwId(id), m_liChild(0) {
  // Pushing before the clock is read keeps the cost of the push out of this span's own time.
  Push();
  m_liStart = Now();
}

ovnCUdsExecutionSpan::~ovnCUdsExecutionSpan() {
  // The clock is read first, so the bookkeeping below is not counted in this span.
  const int64_t elapsed = Now() - m_liStart;
  // Ids past the tables are timed for nesting only.
  if (m_dwId < kSpanIds) {
    // Relaxed order makes each add whole but does not tie the two together: a reader may see the
    // new time with the old call count.
    __atomic_fetch_add(&s_uiTime[m_dwId], elapsed - m_liChild, __ATOMIC_RELAXED);
    __atomic_fetch_add(&s_uiCalls[m_dwId], 1u, __ATOMIC_RELAXED);
  }
  // The parent is charged the full elapsed time, not the exclusive part. If C takes 5 inside B's 8
  // inside A's 10, A must lose 8, which already covers C.
  Pop(elapsed);
}

ovnCUdsExecutionSpan& ovnCUdsExecutionSpan::operator=(const ovnCUdsExecutionSpan& other) {
  m_liStart = other.m_liStart;
  m_dwId = other.m_dwId;
  m_liChild = other.m_liChild;
  return *this;
}

void ovnCUdsExecutionSpan::Push() {
  if (SpanStack* stack = ThreadStack()) stack->push_back(this);
}

// Removes the top entry without checking that it is this span, so spans must end on the thread
// that began them, in reverse order of creation. Scoped locals do this naturally.
void ovnCUdsExecutionSpan::Pop(int64_t elapsed) {
  SpanStack* stack = ThreadStack();
  if (!stack || stack->empty()) return;
  stack->pop_back();
  if (!stack->empty()) stack->back()->m_liChild += elapsed + s_dwEmend;
}

void ovnCUdsExecutionSpan::Init() { QueryPerformanceFrequency(&s_liFreq); }

// Ten rounds of 1000 x ten nested id-0 spans; each round's id-0 total over
// 11000 estimates the ticks one span adds to its parent beyond its own time.
void ovnCUdsExecutionSpan::CalculateEmend() {
  int64_t sum = 0;
  for (int round = 0; round < 10; ++round) {
    for (int i = 0; i < 1000; ++i) {
      // Each span nests in the one declared before it, and s9 is destroyed first. Child time is
      // taken off at every level, so what collects under id 0 is mostly overhead.
      ovnCUdsExecutionSpan s0(0);
      ovnCUdsExecutionSpan s1(0);
      ovnCUdsExecutionSpan s2(0);
      ovnCUdsExecutionSpan s3(0);
      ovnCUdsExecutionSpan s4(0);
      ovnCUdsExecutionSpan s5(0);
      ovnCUdsExecutionSpan s6(0);
      ovnCUdsExecutionSpan s7(0);
      ovnCUdsExecutionSpan s8(0);
      ovnCUdsExecutionSpan s9(0);
    }
    sum += s_uiTime[0] / 11000;
    s_uiTime[0] = 0;
  }
  s_dwEmend = sum / 11;
  // Calibration itself counted 10 x 1000 x 10 = 100000 calls under id 0; clearing both entries
  // keeps it out of the reports.
  s_uiTime[0] = 0;
  s_uiCalls[0] = 0;
}

bool ovnCUdsExecutionSpan::GetExecutionSpan(uint32_t id, int64_t& seconds, int64_t& milliseconds,
                                            const WCHAR*& name, uint32_t& calls,
                                            int64_t& totalMilliseconds) {
  if (id >= kSpanIds) return false;
  // Keeps the division defined while the frequency is still zero.
  const int64_t freq = s_liFreq.QuadPart > 0 ? s_liFreq.QuadPart : 1;
  // Multiplying first keeps the milliseconds: 2500000 ticks at 1000000 per second give 2500,
  // reported as 2 s and 500 ms.
  const int64_t t = __atomic_load_n(&s_uiTime[id], __ATOMIC_RELAXED) * 1000 / freq;
  totalMilliseconds = t;
  seconds = t / 1000;
  milliseconds = t % 1000;
  name = s_csName[id];
  calls = __atomic_load_n(&s_uiCalls[id], __ATOMIC_RELAXED);
  return true;
}
