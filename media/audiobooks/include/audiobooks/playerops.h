// What the user does on the audiobook player screen, as a plain class:
// play and pause, holding rewind or forward to seek, dragging the bar,
// choosing a bookmark position, the volume display with its double press
// that mutes, jumps to a section or bookmark, and the player's reports.
// The screen draws what BookScreenState says after every call; commands
// to the player, the two timers and the clock go through BookPlayerPort,
// so tests drive it without a window. Times are milliseconds.
#pragma once

#include <cstdint>

#include "areadylb/areadylb.h"
#include "musicview/transport.h"

constexpr uint32_t kSeekTimer = 1000;
constexpr uint32_t kVolumeTimer = 1002;

// The player control library as the screen reaches it, plus its timers.
class BookPlayerPort {
 public:
  virtual int32_t Status() = 0;  // 1 playing, 0 paused, 2 stopped, 3 unbound
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void SetPos(int32_t position) = 0;
  virtual void SetVolume(int32_t volume) = 0;
  virtual int32_t GetVolume() = 0;
  virtual void VolumeUp() = 0;
  virtual void VolumeDown() = 0;
  virtual void SetMute(int32_t on) = 0;
  virtual int32_t IsMute() = 0;
  // A bookmark of the book at the position (the screen's bookmark list).
  virtual void SaveBookmark(int32_t position) = 0;
  virtual void SetTimer(uint32_t id, uint32_t ms) = 0;
  virtual void KillTimer(uint32_t id) = 0;
  virtual uint32_t Now() = 0;

 protected:
  ~BookPlayerPort() = default;
};

// What the screen shows.
struct BookScreenState {
  int32_t position = 0;
  int32_t duration = 0;
  int32_t saved = 0;
  int32_t section = 1;
  int32_t barMin = 0, barMax = 100, barPos = 0;
  int32_t barStyle = 0;   // 1 the seek look with its knob
  int32_t barMuted = 0;   // the muted fill
  int32_t pauseLook = 0;  // the play button shows pause (the book plays)
  int32_t elapsed = 0, total = 0;
  int32_t volumeIcons = 0;  // the volume icons stand where the times were
};

class BookPlayerOps {
 public:
  // `meta` gives the sections (borrowed, may be null); the start position
  // is where the screen was opened at.
  BookPlayerOps(BookPlayerPort* port, const AudiobookMetadata* meta, int32_t start);

  const BookScreenState& State() const { return m_s; }
  int32_t Seeking() const { return m_seeking; }
  int32_t Direction() const { return m_direction; }
  int32_t BookmarkMode() const { return m_bookmark; }
  int32_t VolumeMode() const { return m_volume; }
  int32_t ResumeAfterSeek() const { return m_resume; }
  int32_t Unavailable() const { return m_unavailable; }
  void SetUnavailable(int32_t flag) { m_unavailable = flag; }
  const FastSeekStep& Seek() const { return m_step; }

  // A new book: bar 0 to duration - 1 at 0, times 0 and duration.
  void ShowBook(int32_t duration);
  // The book the player already plays: its position at once, then Play.
  void Continue(int32_t position, int32_t duration);

  // The player's reports.
  void OnStarted();
  void OnPaused();
  void OnStopped();
  void OnResumed();
  void OnProgress(int32_t position, int32_t duration);

  // The play/pause button (confirms a bookmark in bookmark mode).
  void TogglePlay();
  // Rewind (-1) or forward (1) held, released, and the seek timer.
  void SeekStart(int32_t direction);
  void SeekStop();
  void OnSeekTimer();
  // The bar's pen, with the bar's value.
  void BarDown(int32_t value);
  void BarMove(int32_t value);
  void BarUp(int32_t value);
  // Bookmark mode; Leave goes back to the old position without saving.
  void EnterBookmarkMode();
  void LeaveBookmarkMode();
  // Back key: leaves bookmark mode (0), else stops playback (1: the
  // screen closes).
  int32_t Back();
  // Volume keys and the timer that ends volume mode; the mute notice.
  void VolumeUpDown();
  void VolumeDownDown();
  void VolumeKeyUp(int32_t downKey);
  void OnVolumeTimer();
  void OnMuteNotice();
  // A bookmark or section chosen from a list: the player goes there.
  void JumpTo(int32_t position);

 private:
  void UpdateSection() { m_s.section = SectionOfPosition(m_meta, m_s.position); }
  void PauseForSeek();
  void ResumeAfter();
  void EnterVolumeMode();
  void SeekOneStep();

  BookPlayerPort* m_port;
  const AudiobookMetadata* m_meta;
  BookScreenState m_s;
  FastSeekStep m_step;
  VolumeDownPresses m_presses;
  int32_t m_direction = 0;
  int32_t m_seeking = 0;
  int32_t m_resume = 0;
  int32_t m_bookmark = 0;
  int32_t m_volume = 0;
  int32_t m_unavailable = 0;
};
