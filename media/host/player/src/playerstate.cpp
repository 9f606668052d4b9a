#include "media/playerstate.h"

#include <algorithm>
#include <cstdlib>

int32_t PlayerStateOf(int32_t instanceState, int32_t current) {
  switch (instanceState) {
    case 0:
    case 5:
    case 8: return kPlayerClosed;
    case 4: return kPlayerPlaying;
    case 1: return kPlayerPrepared;
    case 2: return kPlayerBuffering;
    case 3: return kPlayerPaused;
    case 6: return kPlayerStoppedAtStart;
    case 7: return kPlayerOpened;
    default: return current;
  }
}

int32_t PlayerMapError(int32_t code) {
  if (code == 0 || (code >= 1 && code <= 0x1FFFF) || (code >= 0x48000 && code <= 0x48FFF))
    return code;
  return code | 0x0E000000;
}

int32_t PlayerMapEventCode(int32_t code) {
  switch (code) {
    case 0x2101: code = 0x603B; break;
    case 0x500B: code = 0x48111; break;
    case 0x500C: code = 0x48112; break;
    case 0x7002: code = 0x5002; break;
    case 0x7033: code = 0x6001; break;
    default: break;
  }
  return PlayerMapError(code);
}

void CVideoStateHandle::OnTransferRecord(const PlayerTransferRecord* record) {
  if (!record) return;
  PlayerStateTarget& p = *m_player;
  int32_t* st = p.status;
  const int32_t* r = record->word;
  p.lastTransfer = *record;
  // A new download (opened) starts its reports afresh.
  if (r[3] == 7 && st[0] != kPlayerOpened) {
    std::fill(st, st + 9, 0);
    m_completeReported = m_errorReported = m_firstData = false;
  }
  st[7] = r[6], st[5] = r[4], st[1] = r[0], st[2] = r[1], st[4] = r[2];
  bool newError = false;
  if (!m_errorReported && r[5] == 17 && st[7] != 0) {
    m_errorReported = true, newError = true;
    st[8] = 1;
  }
  bool complete = false;
  if (!m_completeReported && (r[3] == 1 || r[3] == 2 || r[3] == 4) && r[0] != 0 && r[1] >= r[0] &&
      r[5] == 0) {
    m_completeReported = true, complete = true;
  }
  if (r[1] >= r[0]) st[5] = 0;
  if (m_firstData || !p.prepared) {
    if (!p.prepared && r[3] == 7) {
      st[3] = std::max(st[3], r[1]);
      if (r[7] != -1) st[6] = r[7];
    }
    if (p.prepared && (r[3] == 2 || r[3] == 4)) {
      st[3] = std::max({st[3], r[7] == -1 ? p.duration : r[7], p.position});
      if (r[7] != -1) st[6] = st[3];
    }
  } else {
    m_firstData = true;
    st[3] = r[0] == 0
                ? 0
                : std::max(static_cast<int32_t>(int64_t{r[1]} * p.duration / r[0]), p.position);
    if (r[7] != -1) st[6] = std::min(std::max(r[7], p.position), st[3]);
  }
  if (r[0] == 0) st[3] = 0;
  if (st[7] == 2) {
    if (r[7] == -1) st[6] = -1;
  } else {
    st[6] = 0;
  }
  st[0] = PlayerStateOf(r[3], st[0]);
  int32_t* e = m_eventRecord.word;
  e[0] = st[7], e[1] = 0, e[2] = st[2], e[3] = st[1], e[4] = st[3], e[5] = st[5];
  e[6] = complete ? 1 : 0;
  e[7] = newError ? 11 : (r[5] == 17 ? 0 : r[5]);
  if (m_event) {
    int32_t code = newError ? 11 : r[5];
    e[7] = PlayerMapEventCode(e[7]);
    m_event(&m_eventRecord, m_eventUser, code);
  }
}

void CVideoStateHandle::OnPositionRecord(const PlayerPositionRecord* record) {
  if (!record) return;
  PlayerStateTarget& p = *m_player;
  const int32_t* r = record->word;
  int32_t* n = m_notifyRecord.word;
  p.lastPosition = *record;
  if (r[0] != 4) p.duration = r[3], p.position = r[2];
  // Buffering reports closer than 350 ms to the last notice say nothing new.
  if (r[0] == 2 && p.state == kPlayerBuffering && p.position != 0 && p.position != p.duration &&
      std::abs(p.position - n[2]) < 350)
    return;
  if (r[0] == 4 && p.state == kPlayerPlaying && r[2] == n[3] && r[3] != -1) return;
  p.state = PlayerStateOf(r[0], p.state);
  n[1] = p.state;
  n[8] = r[1];
  if (p.state == kPlayerPlaying) {
    n[2] = p.position, n[3] = r[2];
  } else {
    n[2] = r[2], n[3] = r[3];
  }
  if (p.state == kPlayerStoppedAtStart) {
    p.status[0] = kPlayerStoppedAtStart;
    p.position = 0;
    n[2] = 0, n[7] = 0;
    n[6] = p.status[6];
    p.status[6] = 0;
  } else {
    n[6] = 0;
  }
  if (p.state == kPlayerPlaying && p.status[7] == 1) return;
  if (p.state == kPlayerBuffering && p.status[7] == 2 && p.status[3] < n[2]) {
    p.status[3] = std::min(p.duration, n[2] + 500);
    p.status[6] = n[2];
    m_eventRecord.word[4] = p.status[3];
    m_eventRecord.word[6] = m_eventRecord.word[7] = 0;
    if (m_event) m_event(&m_eventRecord, m_eventUser, 0);
  }
  if (m_notify) {
    n[8] = PlayerMapEventCode(n[8]);
    m_notify(&m_notifyRecord, m_notifyUser);
  }
}
