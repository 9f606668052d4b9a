/*
 * Turns transport keys, bar drags, volume keys and player notices into calls on m_port and into
 * the display state in m_s. One bar serves two purposes: it shows the position, or the volume
 * while m_volume is set, and progress reports leave it alone then. A seek pauses playback, moves
 * m_s.position locally and sends SetPos once at the end, then resumes if m_resume says the pause
 * was its own. Bookmark mode reuses the same seeking to pick a position but sends no SetPos, and
 * leaving it restores m_s.saved.
 */
#include "audiobooks/playerops.h"

#include <algorithm>

BookPlayerOps::BookPlayerOps(BookPlayerPort* port, const AudiobookMetadata* meta, int32_t start)
    : m_port(port), m_meta(meta) {
  m_s.position = start;
  m_s.saved = start;
}

void BookPlayerOps::ShowBook(int32_t duration) {
  m_s.duration = duration;
  m_s.barMin = 0, m_s.barMax = duration - 1, m_s.barPos = 0;
  m_s.total = duration, m_s.elapsed = 0;
  UpdateSection();
}

void BookPlayerOps::Continue(int32_t position, int32_t duration) {
  m_s.duration = duration;
  m_s.barMin = 0, m_s.barMax = duration;
  m_s.barPos = m_s.position = m_s.saved = position;
  m_s.total = duration, m_s.elapsed = position;
  UpdateSection();
  m_port->Play();
  m_s.pauseLook = 1;
}

void BookPlayerOps::OnStarted() { m_s.pauseLook = 1; }

void BookPlayerOps::OnPaused() {
  // A pause made by PauseForSeek keeps the playing look, because playback comes back when the seek
  // ends.
  if (!m_resume) m_s.pauseLook = 0;
}

void BookPlayerOps::OnStopped() {
  if (!m_volume) m_s.barPos = 0, m_s.elapsed = 0;
  m_s.pauseLook = 0;
}

void BookPlayerOps::OnResumed() { m_s.pauseLook = 1; }

void BookPlayerOps::OnProgress(int32_t position, int32_t duration) {
  m_s.position = position;
  // The stored duration is at least 1000, so the clamp in SeekOneStep keeps a valid range even
  // after a reported 0; the bar still gets the raw value.
  m_s.duration = std::max(duration, 1000);
  if (!m_volume) {
    m_s.barMin = 0, m_s.barMax = duration;
    m_s.total = duration;
    m_s.barPos = m_s.elapsed = position;
  }
  UpdateSection();
}

void BookPlayerOps::PauseForSeek() {
  if (m_bookmark) return;
  if (m_port->Status() == 1) {
    // Set before Pause, so an OnPaused arriving during that call already sees it.
    m_resume = 1;
    m_port->Pause();
  }
}

void BookPlayerOps::ResumeAfter() {
  if (!m_resume) return;
  m_resume = 0;
  m_port->Play();
  m_s.pauseLook = 1;
}

void BookPlayerOps::TogglePlay() {
  if (m_bookmark) {
    // Saved first, since LeaveBookmarkMode overwrites m_s.position with m_s.saved.
    m_port->SaveBookmark(m_s.position);
    LeaveBookmarkMode();
    return;
  }
  if (m_port->Status() == 1) {
    m_port->Pause();
    m_s.pauseLook = 0;
  } else {
    m_s.pauseLook = 1;
    m_port->Play();
    m_resume = 0;
  }
}

void BookPlayerOps::SeekStart(int32_t direction) {
  if (m_seeking) return;
  m_step.Reset();
  if (m_volume) OnVolumeTimer();
  if (m_direction == 0) {
    m_direction = direction;
    // No step is taken until this delay of 500 runs out. A key released earlier reaches SeekStop
    // with m_seeking still 0, so no SetPos is sent.
    m_port->SetTimer(kSeekTimer, 500);
  }
}

void BookPlayerOps::OnSeekTimer() {
  m_port->KillTimer(kSeekTimer);
  if (m_direction == 0) return;
  const uint32_t began = m_port->Now();
  if (m_step.Ticks() == 0) {
    m_s.barStyle = 1;
    m_seeking = 1;
  }
  SeekOneStep();
  const uint32_t took = m_port->Now() - began;
  // Steps are paced from start to start: one that took 20 waits another 30, one that took 50 or
  // more waits 10.
  m_port->SetTimer(kSeekTimer, took < 50 ? 50 - took : 10);
}

void BookPlayerOps::SeekOneStep() {
  PauseForSeek();
  const int32_t step = m_step.Next(m_s.duration);
  // Summed in 64 bits so the addition can't overflow before the clamp: position 3000 with a step
  // of 5000 backwards gives -2000, hence 0.
  const int64_t moved = int64_t(m_s.position) + int64_t(m_direction) * step;
  m_s.position = int32_t(std::clamp<int64_t>(moved, 0, m_s.duration));
  UpdateSection();
  m_s.barStyle = 1;
  m_s.barPos = m_s.elapsed = m_s.position;
}

void BookPlayerOps::SeekStop() {
  m_port->KillTimer(kSeekTimer);
  m_step.Reset();
  if (m_seeking && !m_bookmark) {
    m_s.barStyle = 0;
    // Position first, then play, so listening resumes at the new place.
    m_port->SetPos(m_s.position);
    ResumeAfter();
  }
  m_direction = 0;
  m_seeking = 0;
}

void BookPlayerOps::BarDown(int32_t value) {
  if (m_volume) {
    m_port->KillTimer(kVolumeTimer);
    m_s.barStyle = 1;
    m_s.barMuted = 0;
    m_s.barPos = value;
    m_port->SetVolume(value);
    return;
  }
  if (!m_seeking) {
    m_seeking = 1;
    m_s.barStyle = 1;
    PauseForSeek();
  }
  BarMove(value);
}

void BookPlayerOps::BarMove(int32_t value) {
  m_s.barPos = value;
  if (m_volume) {
    m_port->SetVolume(value);
    return;
  }
  m_s.position = value;
  UpdateSection();
  m_s.elapsed = m_s.position, m_s.total = m_s.duration;
}

void BookPlayerOps::BarUp(int32_t value) {
  if (m_volume) {
    m_s.barStyle = 0;
    m_s.barPos = value;
    m_port->SetVolume(value);
    m_port->SetTimer(kVolumeTimer, 2000);
    return;
  }
  m_seeking = 0;
  m_s.position = value;
  UpdateSection();
  m_s.elapsed = m_s.barPos = m_s.position, m_s.total = m_s.duration;
  if (!m_bookmark) {
    m_s.barStyle = 0;
    m_port->SetPos(m_s.position);
    ResumeAfter();
  }
}

void BookPlayerOps::EnterBookmarkMode() {
  if (m_unavailable || m_bookmark) return;
  m_s.saved = m_s.position;
  // Must precede m_bookmark = 1, because PauseForSeek does nothing once that is set.
  PauseForSeek();
  m_bookmark = 1;
  m_s.barStyle = 1;
}

void BookPlayerOps::LeaveBookmarkMode() {
  m_s.position = m_s.saved;
  m_bookmark = 0;
  m_s.barStyle = 0;
  m_s.duration = std::max(m_s.duration, 1000);
  if (!m_volume) m_s.barPos = m_s.elapsed = m_s.position;
  UpdateSection();
  // m_resume still holds whether entering bookmark mode, or a seek before it, paused a playing
  // book.
  if (m_resume)
    ResumeAfter();
  else
    m_s.pauseLook = 0;
}

int32_t BookPlayerOps::Back() {
  if (m_bookmark) {
    LeaveBookmarkMode();
    return 0;
  }
  m_port->Stop();
  return 1;
}

void BookPlayerOps::EnterVolumeMode() {
  SeekStop();
  m_s.volumeIcons = 1;
  m_s.barMin = 0, m_s.barMax = 100, m_s.barPos = 0;
  if (m_port->IsMute()) m_s.barMuted = 1;
  m_volume = 1;
}

void BookPlayerOps::VolumeUpDown() {
  m_port->KillTimer(kVolumeTimer);
  if (!m_volume) EnterVolumeMode();
  if (m_port->IsMute()) {
    m_port->SetMute(0);
    m_s.barMuted = 0;
    m_presses = VolumeDownPresses();
  } else {
    m_port->VolumeUp();
  }
  m_s.barPos = m_port->GetVolume();
}

void BookPlayerOps::VolumeDownDown() {
  m_port->KillTimer(kVolumeTimer);
  if (!m_volume) EnterVolumeMode();
  if (!m_port->IsMute()) {
    if (m_presses.Press(m_port->Now()) == VolumeDownPresses::kMute) {
      m_port->SetMute(1);
      m_s.barMuted = 1;
    } else {
      m_port->VolumeDown();
    }
  }
  m_s.barPos = m_port->GetVolume();
}

void BookPlayerOps::VolumeKeyUp(int32_t downKey) {
  // The countdown starts on release; each press kills it, so a held key keeps the volume display
  // open.
  m_port->SetTimer(kVolumeTimer, 2000);
  if (downKey) m_presses.Release();
}

void BookPlayerOps::OnVolumeTimer() {
  m_s.volumeIcons = 0;
  m_port->KillTimer(kVolumeTimer);
  m_s.barMuted = 0;
  m_s.barStyle = 0;
  m_s.barMin = 0, m_s.barMax = m_s.duration;
  // Progress reports skipped the bar during volume mode, so it is refilled from the position kept
  // in m_s.
  m_s.barPos = m_s.position;
  m_s.elapsed = m_s.position, m_s.total = m_s.duration;
  m_volume = 0;
}

void BookPlayerOps::OnMuteNotice() {
  if (m_volume) m_s.barMuted = m_port->IsMute() ? 1 : 0;
}

void BookPlayerOps::JumpTo(int32_t position) {
  m_s.saved = position;
  m_port->Pause();
  m_port->SetPos(position);
  m_port->Play();
  m_s.pauseLook = 1;
}
