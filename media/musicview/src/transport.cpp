/*
 * Turns button presses, bar drags, timer ticks and player progress into calls on a player and a
 * view. Next and previous share one direction: a short press waits as a pending tap, a second one
 * in time acts as a double tap, and a held button starts a fast seek. The bar shows either the
 * position or the volume, depending on the volume mode, and a timer ends that mode. A seek or drag
 * pauses a playing song and remembers to resume it.
 */
#include "musicview/transport.h"

#include "media/playerbinding.h"

// The step grows by 1000 on tick 10, by 2000 on tick 20 and so on, up to a twentieth of the song:
// 10000 for 200000 ms. The lower limit of 1 keeps very short songs moving.
int32_t FastSeekStep::Next(int32_t duration) {
  ++m_ticks;
  if (m_ticks % 10 == 0) m_step += m_ticks / 10 * 1000;
  if (m_step > duration / 20) m_step = duration / 20;
  if (m_step <= 0) m_step = 1;
  return m_step;
}

int32_t BindingPlayer::GetPlayStaus() { return m_binding->GetPlayState(); }
void BindingPlayer::Play() { m_binding->Play(); }
void BindingPlayer::Pause() { m_binding->Pause(); }
void BindingPlayer::PlayNext(int32_t again) { m_binding->PlayNext(again); }
void BindingPlayer::PlayPre(int32_t again) { m_binding->PlayPrevious(again); }
void BindingPlayer::SetPos(int32_t ms) { m_binding->SetPos(ms); }
void BindingPlayer::SetVolume(int32_t volume) { m_binding->SetVolume(volume); }
int32_t BindingPlayer::GetVolume() { return m_binding->GetVolume(); }
void BindingPlayer::VolumeUp() { m_binding->VolumeUp(); }
void BindingPlayer::VolumeDown() { m_binding->VolumeDown(); }
void BindingPlayer::SetMute(int32_t on) { m_binding->SetMute(on); }
int32_t BindingPlayer::IsMute() { return m_binding->IsMute(); }

PlayTransport::PlayTransport(TransportPlayer* player, TransportView* view, Clock clock)
    : m_player(player), m_view(view), m_clock(std::move(clock)) {}

void PlayTransport::ShowPosition() {
  m_view->SetBar(m_duration, m_position);
  m_view->SetTimes(m_position, m_duration);
}

void PlayTransport::OnProgress(int32_t position, int32_t duration) {
  // A fast seek or a drag owns the bar until it ends.
  if (!m_seeking && !m_barHeld) m_position = position;
  // At least one second, so the bar never gets an empty range; a duration of 0 becomes 1000.
  m_duration = duration < 1000 ? 1000 : duration;
  if (!m_volumeMode && !m_seeking && !m_barHeld) ShowPosition();
}

void PlayTransport::OnStopped() {
  if (m_volumeMode) return;
  m_view->SetBar(m_duration, 0);
  m_view->SetTimes(0, m_duration);
  m_view->ShowPauseLook(false);
}

void PlayTransport::PlayPausePressed() {
  // During a fast seek the pause belongs to the seek, which resumes the song itself.
  if (m_seeking) return;
  if (m_player->GetPlayStaus() == 1) {
    m_player->Pause();
    m_view->ShowPauseLook(false);
  } else {
    m_player->Play();
    m_view->ShowPauseLook(true);
  }
}

// Runs when the tap window has passed, or early when the other button is pressed. Clearing the
// direction lets the next press count as a first one.
void PlayTransport::SingleTap() {
  m_view->KillTimer(kTimerSingleTap);
  m_tapPending = false;
  if (m_direction > 0)
    m_player->PlayNext(0);
  else if (m_direction < 0)
    m_player->PlayPre(0);
  m_direction = 0;
}

void PlayTransport::SkipPressed(int32_t direction) {
  if (m_seeking || direction == 0) return;
  m_step.Reset();
  // The skip buttons act on the position, so the bar must show it again first.
  LeaveVolumeMode();
  if (m_tapPending) {
    if (m_direction == direction) {
      m_tapPending = false;
      m_view->KillTimer(kTimerSingleTap);
      if (direction > 0) {
        m_player->PlayNext(1);
      } else {
        // A second tap of previous starts the song again.
        m_position = 0;
        m_view->SetBar(m_duration, 0);
        m_view->SetTimes(0, m_duration);
        m_player->SetPos(0);
      }
      // With no direction left, the release of this second press starts no new tap.
      m_direction = 0;
      return;
    }
    // The other button: the pending tap is carried out now, then this
    // press is held like any first press.
    SingleTap();
  }
  if (m_direction == 0) {
    m_direction = direction;
    m_view->ArmTimer(kTimerFastSeek, kFastSeekDelay);
  }
}

void PlayTransport::EndFastSeek() {
  // The position is set before playing resumes, so the song continues from the new place.
  m_player->SetPos(m_position);
  if (m_resume) m_player->Play();
  m_resume = false;
  m_direction = 0;
  m_seeking = false;
  m_view->SetBarHeld(false);
  m_view->RepaintBar();
}

void PlayTransport::SkipReleased() {
  m_view->KillTimer(kTimerFastSeek);
  m_step.Reset();
  if (m_seeking) {
    EndFastSeek();
    return;
  }
  // Released before the fast seek began: the press becomes a tap and waits for a possible second
  // one.
  if (!m_tapPending && m_direction != 0) {
    m_tapPending = true;
    m_view->ArmTimer(kTimerSingleTap, kTapWindow);
  }
}

void PlayTransport::FastSeekTick() {
  // The time this tick takes is handed to NextDelay, which works out the wait before the next
  // tick.
  const uint32_t start = m_clock();
  if (!m_seeking) {
    m_view->SetBarHeld(true);
    m_view->RepaintBar();
    // Only a playing song is paused and marked for resuming; one the user had paused stays paused
    // after the seek.
    if (m_player->GetPlayStaus() == 1) {
      m_player->Pause();
      m_resume = true;
    }
    m_seeking = true;
  }
  const int32_t step = m_step.Next(m_duration);
  // Compared before adding, so the position stops at the ends: at 199500 of 200000 with a step of
  // 1000 it becomes 200000.
  if (m_direction > 0)
    m_position = m_position > m_duration - step ? m_duration : m_position + step;
  else
    m_position = m_position < step ? 0 : m_position - step;
  ShowPosition();
  m_view->RepaintBar();
  m_view->ArmTimer(kTimerFastSeek, FastSeekStep::NextDelay(m_clock() - start));
}

void PlayTransport::OnTimer(uint32_t id) {
  switch (id) {
    case kTimerFastSeek:
      // Only while a button is held (its release kills the timer).
      if (m_direction != 0 && !m_tapPending)
        FastSeekTick();
      else
        m_view->KillTimer(kTimerFastSeek);
      break;
    case kTimerSingleTap: SingleTap(); break;
    case kTimerVolumeEnd: LeaveVolumeMode(); break;
    default: break;
  }
}

// In volume mode the value is a volume, otherwise a position in milliseconds. The end timer is
// stopped so the volume display cannot close under the finger; BarUp arms it again.
void PlayTransport::BarDown(int32_t value) {
  if (m_volumeMode) {
    m_view->KillTimer(kTimerVolumeEnd);
    m_view->SetBarHeld(true);
    m_view->SetMutedLook(false);
    m_player->SetVolume(value);
    if (m_player->IsMute() == 1) m_player->SetMute(0);
    return;
  }
  if (!m_barHeld) {
    m_barHeld = true;
    m_view->SetBarHeld(true);
    if (m_player->GetPlayStaus() == 1) {
      m_player->Pause();
      m_resume = true;
    }
  }
  // A drag changes the times alone; the player gets its new position in BarUp.
  m_view->SetTimes(value, m_duration);
}

void PlayTransport::BarMove(int32_t value) {
  if (m_volumeMode) {
    m_player->SetVolume(value);
    return;
  }
  m_view->SetTimes(value, m_duration);
}

void PlayTransport::BarUp(int32_t value) {
  if (m_volumeMode) {
    m_view->SetBarHeld(false);
    m_player->SetVolume(value);
    m_view->RepaintBar();
    m_view->ArmTimer(kTimerVolumeEnd, kVolumeDisplay);
    return;
  }
  m_barHeld = false;
  m_view->SetBarHeld(false);
  m_position = value;
  ShowPosition();
  m_player->SetPos(value);
  if (m_resume) m_player->Play();
  m_resume = false;
}

// Does nothing if the mode is already on, so each volume key can call it. A pending tap keeps its
// direction and is still carried out by its timer.
void PlayTransport::EnterVolumeMode() {
  if (m_volumeMode) return;
  // A held next or previous ends as on its release.
  m_view->KillTimer(kTimerFastSeek);
  m_step.Reset();
  if (m_seeking)
    EndFastSeek();
  else if (!m_tapPending)
    m_direction = 0;
  m_view->ShowVolumeDisplay(true);
  m_view->SetBar(100, 0);
  m_view->SetTimes(0, 0);
  m_view->SetMutedLook(m_player->IsMute() == 1);
  m_volumeMode = true;
}

void PlayTransport::LeaveVolumeMode() {
  m_view->KillTimer(kTimerVolumeEnd);
  if (!m_volumeMode) return;
  m_volumeMode = false;
  m_view->ShowVolumeDisplay(false);
  m_view->SetMutedLook(false);
  // Brings back the position, which OnProgress kept up to date without drawing it.
  ShowPosition();
  m_view->RepaintBar();
}

void PlayTransport::ShowVolume() {
  m_view->SetBar(100, m_player->GetVolume());
  m_view->RepaintBar();
}

void PlayTransport::VolumeUpPressed() {
  m_view->KillTimer(kTimerVolumeEnd);
  EnterVolumeMode();
  // When muted, the first press brings the sound back at the old volume and does not raise it.
  if (m_player->IsMute() == 1) {
    m_player->SetMute(0);
    m_view->SetMutedLook(false);
    m_volumeStamp = 0;
  } else {
    m_player->VolumeUp();
  }
  ShowVolume();
}

void PlayTransport::VolumeUpReleased() { m_view->ArmTimer(kTimerVolumeEnd, kVolumeDisplay); }

// Two quick presses mute. The first sets the key state to 1 and its release to 3; a press at 300
// ms after the first then mutes, while one at 500 ms lowers the volume and counts as a new first
// press. Further presses without a release move to state 2 and keep lowering. While muted, the key
// just shows the volume.
void PlayTransport::VolumeDownPressed() {
  m_view->KillTimer(kTimerVolumeEnd);
  EnterVolumeMode();
  if (m_player->IsMute() == 0) {
    switch (m_volumeKey) {
      case 1:
      case 2:
        m_volumeStamp = 0;
        m_volumeKey = 2;
        m_player->VolumeDown();
        break;
      case 3: {
        m_volumeKey = 4;
        const uint32_t now = m_clock();
        // The unsigned difference stays right when the clock wraps past its highest value.
        if (now - m_volumeStamp > 399) {
          m_player->VolumeDown();
          m_volumeKey = 1;
          m_volumeStamp = now;
        } else {
          m_player->SetMute(1);
          m_view->SetMutedLook(true);
        }
        break;
      }
      default:
        m_volumeKey = 1;
        m_volumeStamp = m_clock();
        m_player->VolumeDown();
        break;
    }
  }
  ShowVolume();
}

void PlayTransport::VolumeDownReleased() {
  m_view->ArmTimer(kTimerVolumeEnd, kVolumeDisplay);
  // State 1 means a single press, which may be the first of a pair; after a held key or a mute the
  // count starts over.
  if (m_volumeKey == 1) {
    m_volumeKey = 3;
  } else {
    m_volumeKey = 0;
    m_volumeStamp = 0;
  }
}
