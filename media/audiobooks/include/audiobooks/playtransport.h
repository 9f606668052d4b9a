// The audiobook player's transport pieces as plain classes: the
// volume-down key's double press that mutes; the accelerating fast-seek
// step is the music view's (FastSeekStep), one for every player.
#pragma once

#include <cstdint>

#include "musicview/transport.h"

// The volume-down key: a second press within 400 ms of the first mutes,
// a held key repeats the step down.
class VolumeDownPresses {
 public:
  enum Action { kStepDown, kMute };
  Action Press(uint32_t now);
  void Release();
  int32_t State() const { return m_state; }

 private:
  int32_t m_state = 0;  // 0 idle, 1 first held, 2 repeating, 3 first released, 4 second
  uint32_t m_tick = 0;
};
