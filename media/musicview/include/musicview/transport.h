// The play views' transport and volume logic, kept out of the windows:
// play/pause, single and double taps on previous and next, the
// accelerating fast seek while a button is held, dragging the seek bar,
// and the volume mode with its keys and the two-press mute. It talks to
// the player and to the view through two small interfaces and reads time
// from an injected clock, so it runs the same under a test's clock.
#pragma once

#include <cstdint>
#include <functional>

struct PlayerBinding;

// The fast seek's growing step, shared by every view that winds through
// a file while a button is held: 1000 ms at rest; each tenth tick adds
// (tick / 10) seconds; never more than a twentieth of the duration, never
// below 1 ms.
class FastSeekStep {
 public:
  void Reset() { m_step = 1000, m_ticks = 0; }
  // The step of the next tick.
  int32_t Next(int32_t duration);
  int32_t Step() const { return m_step; }
  int32_t Ticks() const { return m_ticks; }
  // The wait before the next tick, keeping a 50 ms period: 50 less what
  // this tick took, 10 when it took 50 or more.
  static uint32_t NextDelay(uint32_t took) { return took >= 50 ? 10 : 50 - took; }

 private:
  int32_t m_step = 1000;
  int32_t m_ticks = 0;
};

// The volume-down key's presses, shared by the play views: a second press
// within 400 ms of the first mutes, a held key repeats the step down.
class VolumeDownPresses {
 public:
  enum Action { kStepDown, kMute };
  Action Press(uint32_t now) {
    if (m_state == 1 || m_state == 2) {
      m_state = 2, m_tick = 0;
      return kStepDown;
    }
    if (m_state == 3) {
      m_state = 4;
      if (now - m_tick <= 399) return kMute;
    }
    m_state = 1, m_tick = now;
    return kStepDown;
  }
  void Release() {
    if (m_state == 1)
      m_state = 3;
    else
      m_state = 0, m_tick = 0;
  }
  // 0 idle, 1 first held, 2 repeating, 3 first released, 4 second.
  int32_t State() const { return m_state; }

 private:
  int32_t m_state = 0;
  uint32_t m_tick = 0;
};

// What the transport asks of the player (the host's binding in the views).
class TransportPlayer {
 public:
  virtual ~TransportPlayer() = default;
  virtual int32_t GetPlayStaus() = 0;  // 1 playing
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void PlayNext(int32_t again) = 0;
  virtual void PlayPre(int32_t again) = 0;
  virtual void SetPos(int32_t ms) = 0;
  virtual void SetVolume(int32_t volume) = 0;
  virtual int32_t GetVolume() = 0;
  virtual void VolumeUp() = 0;
  virtual void VolumeDown() = 0;
  virtual void SetMute(int32_t on) = 0;
  virtual int32_t IsMute() = 0;
};

// The binding as a transport player.
class BindingPlayer : public TransportPlayer {
 public:
  explicit BindingPlayer(PlayerBinding* binding) : m_binding(binding) {}
  int32_t GetPlayStaus() override;
  void Play() override;
  void Pause() override;
  void PlayNext(int32_t again) override;
  void PlayPre(int32_t again) override;
  void SetPos(int32_t ms) override;
  void SetVolume(int32_t volume) override;
  int32_t GetVolume() override;
  void VolumeUp() override;
  void VolumeDown() override;
  void SetMute(int32_t on) override;
  int32_t IsMute() override;

 private:
  PlayerBinding* m_binding;
};

// What the transport changes on the view.
class TransportView {
 public:
  virtual ~TransportView() = default;
  virtual void ArmTimer(uint32_t id, uint32_t ms) = 0;
  virtual void KillTimer(uint32_t id) = 0;
  // The play/pause button's look: pause look while playing.
  virtual void ShowPauseLook(bool pause) = 0;
  virtual void SetTimes(int32_t elapsed, int32_t total) = 0;
  virtual void SetBar(int32_t maximum, int32_t value) = 0;
  virtual void SetBarHeld(bool held) = 0;
  // The played part in its muted pictures.
  virtual void SetMutedLook(bool muted) = 0;
  // Volume icons shown and time labels hidden, or the other way round.
  virtual void ShowVolumeDisplay(bool on) = 0;
  // The time labels and the bar changed.
  virtual void RepaintBar() = 0;
};

constexpr uint32_t kTimerFastSeek = 1000;
constexpr uint32_t kTimerSingleTap = 1001;
constexpr uint32_t kTimerVolumeEnd = 1002;
constexpr uint32_t kFastSeekDelay = 500;
constexpr uint32_t kTapWindow = 400;
constexpr uint32_t kVolumeDisplay = 2000;

class PlayTransport {
 public:
  using Clock = std::function<uint32_t()>;
  PlayTransport(TransportPlayer* player, TransportView* view, Clock clock);

  // The player's progress: position and duration (at least 1000).
  void OnProgress(int32_t position, int32_t duration);
  // The player stopped: bar and elapsed time at 0 (unless in volume mode).
  void OnStopped();

  void PlayPausePressed();
  // +1 next, -1 previous.
  void SkipPressed(int32_t direction);
  void SkipReleased();
  void OnTimer(uint32_t id);

  void BarDown(int32_t value);
  void BarMove(int32_t value);
  void BarUp(int32_t value);

  void VolumeUpPressed();
  void VolumeUpReleased();
  void VolumeDownPressed();
  void VolumeDownReleased();

  int32_t Position() const { return m_position; }
  int32_t Duration() const { return m_duration; }
  bool VolumeMode() const { return m_volumeMode; }
  bool Seeking() const { return m_seeking; }
  bool TapPending() const { return m_tapPending; }
  int32_t Direction() const { return m_direction; }
  bool BarHeld() const { return m_barHeld; }
  int32_t VolumeKeyState() const { return m_volumeKey; }
  const FastSeekStep& Step() const { return m_step; }

 private:
  void EnterVolumeMode();
  void LeaveVolumeMode();
  void ShowVolume();
  void EndFastSeek();
  void FastSeekTick();
  void SingleTap();
  void ShowPosition();

  TransportPlayer* m_player;
  TransportView* m_view;
  Clock m_clock;
  int32_t m_position = 0;
  int32_t m_duration = 1000;
  bool m_volumeMode = false;
  int32_t m_volumeKey = 0;
  uint32_t m_volumeStamp = 0;
  bool m_barHeld = false;
  bool m_resume = false;
  bool m_seeking = false;
  int32_t m_direction = 0;
  bool m_tapPending = false;
  FastSeekStep m_step;
};
