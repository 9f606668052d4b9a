// GUI kit timer manager.
#include "peg/pegtimer.h"

#include <algorithm>

#include "peg/pegmessage.h"

// Keeps countdown timers keyed by owner and id; Start rearms a matching entry instead of adding a
// second, and Tick lowers each by one and merges a message into the queue at zero.
void PegTimerManager::Start(PegThing* owner, WORD id, DWORD first, DWORD period) {
  if (!owner) return;
  // Tick decrements before it tests, so a stored 0 would wrap around.
  const DWORD left = first == 0 ? 1 : first;
  for (Timer& t : m_timers) {
    if (t.owner == owner && t.id == id) {
      t.left = left;
      t.period = period;
      return;
    }
  }
  m_timers.push_back({owner, id, left, period});
}

bool PegTimerManager::Stop(PegThing* owner, WORD id) {
  auto it = std::find_if(m_timers.begin(), m_timers.end(),
                         [&](const Timer& t) { return t.owner == owner && t.id == id; });
  if (it == m_timers.end()) return false;
  m_timers.erase(it);
  return true;
}

void PegTimerManager::StopAll(PegThing* owner) {
  std::erase_if(m_timers, [&](const Timer& t) { return t.owner == owner; });
}

void PegTimerManager::Tick() {
  for (size_t i = 0; i < m_timers.size();) {
    Timer& t = m_timers[i];
    if (--t.left != 0) {
      ++i;
      continue;
    }
    PegMessage m(kPegMsgTimer, t.owner, static_cast<SHORT>(t.id));
    if (m_queue) m_queue->MergePost(m);
    if (t.period == 0) {
      // The next timer slides into slot i, so i must stay put.
      m_timers.erase(m_timers.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      t.left = t.period;
      ++i;
    }
  }
}
