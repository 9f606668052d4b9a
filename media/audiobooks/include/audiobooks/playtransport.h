// The play screens' transport pieces as plain classes: the accelerating
// fast-seek step and the volume-down key's double press that mutes. The
// music view library builds the same pieces; until they are shared from
// there this is the least version the audiobook player needs.
#pragma once

#include <cstdint>

// One step per timer tick: 1000 ms at first; every tenth tick adds
// (ticks / 10) x 1000; never above a twentieth of the duration, never
// below 1.
class FastSeekStep {
 public:
  void Reset() { m_step = 1000, m_ticks = 0; }
  int32_t Next(int32_t duration);
  int32_t Step() const { return m_step; }
  int32_t Ticks() const { return m_ticks; }

 private:
  int32_t m_step = 1000;
  int32_t m_ticks = 0;
};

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
