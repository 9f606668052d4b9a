// The audiobook player's position bar: the seek bar with a white mark at
// the start of every section but the first. In volume mode the same bar
// shows the volume; its range (0 to 100) then puts the marks far to the
// right, outside the buffer. Drawn into the owner's 16-bit buffer on the
// UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "photoview/seekbar.h"

// The marks' x positions: one per section from the second on, for a
// range with maximum > minimum (none otherwise); `count` is clamped to
// 0..128.
std::vector<int32_t> SectionMarkXs(int32_t left, int32_t innerWidth, int32_t minimum,
                                   int32_t maximum, const uint32_t* starts, int32_t count);

class SectionProgressBar : public TransSeekBar {
 public:
  using TransSeekBar::TransSeekBar;
  int32_t Paint() override;
  // The count is clamped to 0..128 before the starts are copied.
  void SetSectionCount(int32_t count);
  void SetSectionStarts(const uint32_t* starts);
  int32_t SectionCount() const { return m_count; }
  int32_t Minimum() const { return m_min; }
  int32_t Maximum() const { return m_max; }
  int32_t Style() const { return m_style; }
  // The marks the last paint drew inside the buffer.
  const std::vector<int32_t>& LastMarks() const { return m_lastMarks; }

 private:
  // The marks and their columns merged into runs, kept from paint to paint
  // while the sections, the range and the geometry stay the same.
  void PlaceMarks(int32_t inner);

  int32_t m_count = 0;
  uint32_t m_starts[128] = {};
  std::vector<int32_t> m_lastMarks;
  struct Run {
    int32_t left, right;
  };
  std::vector<Run> m_markRuns;
  bool m_marksValid = false;
  int32_t m_marksKey[5] = {};
};
