// The image view's slide and the thumbnail strip's geometry. The slide
// pushes the old picture out of the window in ten 10 ms steps on its own
// timer, drawing straight into the caller's window buffer; the strip's
// cells, position table, speed table and background pattern are worked
// out here for the strip animation. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "media/dispcache.h"
#include "media/imageframe.h"
#include "media/systimer.h"

// One frame of the slide at step k (1..10) into `target`: rows (or, when
// vertical, row runs) of the old picture and the new one. Only the part
// inside the target's width, height and pitch is written; a target with a
// negative height is bottom-up. Direction 0 writes nothing. 2 for null or
// mismatched formats.
int32_t SlideCompose(ImageFrame* target, const ImageFrame* oldFrame, const ImageFrame* newFrame,
                     int32_t direction, int32_t k, int32_t vertical);

class CIV3Slide {
 public:
  CIV3Slide() = default;
  virtual ~CIV3Slide();
  CIV3Slide(const CIV3Slide&) = delete;
  CIV3Slide& operator=(const CIV3Slide&) = delete;

  // 4 when the timer cannot be made.
  int32_t Init();
  // Starts the ten steps (0xA72000 with 1 now, with 0 at the end; `done`
  // is called after the last). The frames stay the caller's.
  int32_t Start(const ViewDisplay* display, const ImageFrame* oldFrame, const ImageFrame* newFrame,
                int32_t direction, int32_t vertical, ViewEventFn event, void* user,
                void (*done)(void* user));
  void Stop();
  bool Running() const { return step_ >= 0; }
  int32_t Frames() const { return frames_; }

 private:
  static int32_t OnTimer(void* user);
  void Step();

  SysTimer* timer_ = nullptr;
  ViewDisplay display_{};
  const ImageFrame* old_ = nullptr;
  const ImageFrame* new_ = nullptr;
  int32_t direction_ = 0, vertical_ = 0, step_ = -1, frames_ = 0;
  uint32_t last_ = 0;
  ViewEventFn event_ = nullptr;
  void* user_ = nullptr;
  void (*done_)(void*) = nullptr;
};

// Strip geometry for a strip of length L and thumbnails t wide.
struct StripGeometry {
  int32_t pitch;  // the cell pitch guess
  int32_t cells;  // 3 or 5
  int32_t cell;   // cell size across the strip (thumbnail height + 10, or L / n)
};
StripGeometry StripMeasure(int32_t length, int32_t thumbWidth, int32_t cellSize);

// The cells at rest along the strip (start, end inclusive) and the
// position table of n + 2 entries (start, length): entry 0 is the one
// before the strip, entries 1..n the cells, n + 1 the one after it.
struct StripLayout {
  int32_t cellLength;
  std::vector<int32_t> start, end;
  std::vector<int32_t> posStart, posLength;
};
StripLayout StripLay(int32_t length, int32_t cells);

// Where the strip goes in a window of w x h at a rotation (0, 90, 180 or
// 270): a band across the middle, horizontal for 0 and 180, vertical for
// 90 and 270, with its cells counted and laid out along it. `cellSize` is
// the band's thickness (the view's cell size). The navigation build's
// vertical band is a fixed 80 pixels wide whatever the cell size.
struct StripPlacement {
  int32_t rect[4];  // left, top, right, bottom (exclusive)
  int32_t length;   // along the strip
  int32_t cells;    // 3 or 5
  StripLayout layout;
};
StripPlacement StripPlace(int32_t width, int32_t height, int32_t angle, int32_t thumbWidth,
                          int32_t cellSize);

// 15 step percentages of one cell move for the speed level.
std::vector<int32_t> StripSpeedTable(int32_t level);
// Ticks a cell move takes at the level (progress capped at 100).
int32_t StripMoveTicks(int32_t level);

// The background pattern of a strip (horizontal: length × thickness),
// one grey level per pixel, in the window format (RGB565 or 24-bit).
// Free it with FrameDestroy (media/frameroutines.h). 0; 2 bad sizes; 3
// another format; 4 out of memory.
int32_t StripPattern(ImageFrame** out, int32_t length, int32_t thickness, int32_t vertical,
                     uint32_t format);
