/*
 * Decides whether a volume-down press steps down or, as a quick second tap after a Release, mutes.
 */
#include "audiobooks/playtransport.h"

VolumeDownPresses::Action VolumeDownPresses::Press(uint32_t now) {
  switch (m_state) {
    case 1:
    case 2:
      m_state = 2;
      m_tick = 0;
      return kStepDown;
    case 3:
      m_state = 4;
      // Taps at 1000 and 1300 mute; at 1000 and 1400 the second starts afresh.
      if (now - m_tick > 399) {
        m_state = 1;
        m_tick = now;
        return kStepDown;
      }
      return kMute;
    default:
      m_state = 1;
      m_tick = now;
      return kStepDown;
  }
}

void VolumeDownPresses::Release() {
  if (m_state == 1) {
    m_state = 3;
  } else {
    m_state = 0;
    m_tick = 0;
  }
}
