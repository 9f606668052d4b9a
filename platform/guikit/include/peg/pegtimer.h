// GUI kit timers, counted in kit ticks of 100 ms: whoever drives the kit
// (the main window's tick timer, or a test) calls Tick. A timer is keyed by
// its owner and id; it fires by merge-posting message 32 (parameter: the
// timer id) to its owner. UI thread only.
#pragma once

#include <vector>

#include "peg/pegtypes.h"

class PegThing;
class PegMessageQueue;

class PegTimerManager {
 public:
  explicit PegTimerManager(PegMessageQueue* queue) : m_queue(queue) {}

  // Starts, or restarts, timer `id` of `owner`: it fires `first` ticks from
  // now (0 counts as 1) and then every `period` ticks; period 0 fires once.
  void Start(PegThing* owner, WORD id, DWORD first, DWORD period);
  // Stops one timer; false when there was none.
  bool Stop(PegThing* owner, WORD id);
  // Stops every timer of `owner` (an object going away).
  void StopAll(PegThing* owner);
  // One tick: counts every timer down and fires those that reach zero.
  void Tick();
  size_t Count() const { return m_timers.size(); }

 private:
  struct Timer {
    PegThing* owner;
    WORD id;
    DWORD left;
    DWORD period;
  };
  PegMessageQueue* m_queue;
  std::vector<Timer> m_timers;
};
