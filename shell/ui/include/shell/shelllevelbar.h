// The shell's level bar (its layout tag 29): a row of equal segment
// images 5 pixels apart over a background image; its value is the number
// of lit segments. A tap sets the value from the pen's place and tells the
// parent with the change signal (id x 16 + 32777, nothing else in the
// message); keys redraw it, then take the kit's handling. The lit
// segments use the highlight image while the bar has the focus. UI thread
// only.
//
// Layout record body (tag 29, 32 bytes, little-endian):
//   0  4 x int16  left, top, right, bottom
//   8  int16      control id
//  12  uint32     style word
//  16  3 x uint32 the low value, the high value and a step (their use is
//                 the screen's; the bar starts at the low value)
#pragma once

#include <cstdint>

#include "peg/pegthing.h"

constexpr uint32_t kShellLevelBarTag = 29;

class CShellLevelBar : public PegThing {
 public:
  static constexpr int kGap = 5;
  static constexpr WORD kChangeSignal = 32777;  // + 16 x id

  CShellLevelBar(const PegRect& rect, WORD id, DWORD style, int32_t minimum, int32_t maximum);
  void Draw() override;
  int Message(const PegMessage& m) override;

  // Kit bitmap ids of the background, the lit segment and its highlight.
  void SetImages(WORD background, WORD segment, WORD highlight);
  void SetRange(int32_t minimum, int32_t maximum);
  // Kept within the range.
  void SetValue(int32_t value);
  int32_t Value() const { return value_; }
  int32_t Minimum() const { return min_; }
  int32_t Maximum() const { return max_; }
  int32_t Step() const { return step_; }
  void SetStep(int32_t step) { step_ = step; }

 private:
  int SegmentWidth() const;
  WORD images_[3] = {0, 0, 0};
  int32_t min_, max_, value_, step_ = 1;
};

// Puts the level bar's builder on tag 29 of the layout loader (Start of
// the shell's GUI engine); Restore gives the tag its earlier builder.
void InstallShellLevelBarBuilder();
void RestoreLevelBarTag();
