// Value displays drawn from bitmaps: a progress bar with a bar picture, a
// stretched fill picture and an end marker; a step bar of one picture per
// unit of value whose value a tap on a step sets; and a range slider with
// a lower and an upper thumb on a scale of steps that cannot pass each
// other. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "peg/pegcontrols.h"
#include "peg/pegthing.h"
#include "ui/progressbar.h"

class CSkinProgressBar : public CProgressBar {
 public:
  CSkinProgressBar(const PegRect& rect, DWORD style, LONG minimum, LONG maximum, LONG value);
  void Draw() override;
  // 0 the bar, 1 the fill, 2 the end marker; other indexes are ignored.
  void SetBarImage(int index, WORD bitmapId);
  WORD BarImage(int index) const { return index >= 0 && index < 3 ? m_images[index] : 0; }

 private:
  WORD m_images[3] = {0, 0, 0};
};

class CStepBar : public CProgressBar {
 public:
  static constexpr int kGap = 5;
  CStepBar(const PegRect& rect, int steps, DWORD style);
  void Draw() override;
  int Message(const PegMessage& m) override;
  // 0 the bar, 1 the step picture; other indexes are ignored.
  void SetBarImage(int index, WORD bitmapId);
  int Steps() const { return m_steps; }

 private:
  int StepWidth() const;
  int m_steps;
  WORD m_images[2] = {0, 0};
};

class CRangeSlider;

// A thumb on the slider's scale: moved by the pen or by its slider to a
// step, never past its pixel limits, not at all while locked.
class CRangeSliderThumb : public PegThing {
 public:
  CRangeSliderThumb(CRangeSlider* slider, WORD bitmap, WORD id);
  void Draw() override;
  int Message(const PegMessage& m) override;
  // Moves to the step whose place is nearest `left` (a left edge); false
  // when locked, when the step does not change or when the place lies
  // past a limit.
  bool MoveTo(int left);
  void PlaceAt(int step);
  int Position() const { return m_step; }
  WORD Bitmap() const { return m_bitmap; }
  void SetBitmap(WORD id) { m_bitmap = id; }
  int BitmapWidth() const;
  int upperLimit = 0;  // the thumb's right edge stays at or left of it
  int lowerLimit = 0;  // its left edge at or right of it
  bool locked = false;

 private:
  CRangeSlider* m_slider;
  WORD m_bitmap;
  int m_step = 0;
  bool m_dragging = false;
  int m_downX = 0;
  int m_downLeft = 0;
};

constexpr WORD kRangeLowerThumb = 1000;
constexpr WORD kRangeUpperThumb = 1001;

class CRangeSlider : public PegThing {
 public:
  // `labels` are written under the scale; `lastStep` is M of 0 .. M.
  CRangeSlider(const PegRect& rect, const std::vector<std::u16string>& labels, int lastStep,
               WORD background, WORD lowerThumb, WORD upperThumb, WORD track, WORD id, DWORD style);
  WORD Type() const override { return kPegTypeSlider; }
  void Draw() override;
  int Message(const PegMessage& m) override;

  // 0 the background, 1 the lower thumb's, 2 the upper thumb's bitmap.
  WORD GetImage(int which) const;
  void SetImage(int which, WORD bitmapId);
  void MoveLower(int step);
  void MoveUpper(int step);
  void SetLocked(bool locked);
  bool IsLocked() const { return m_locked; }
  int LastStep() const { return m_last; }
  CRangeSliderThumb* Lower() const { return m_lower; }
  CRangeSliderThumb* Upper() const { return m_upper; }
  // Left edge of a thumb `width` wide standing at `step`, and the step
  // nearest a left edge.
  int PlaceOf(int step, int width) const;
  int StepAt(int left, int width) const;

 private:
  void Moved(CRangeSliderThumb* thumb);
  std::vector<std::u16string> m_labels;
  int m_last;
  WORD m_background, m_track;
  CRangeSliderThumb* m_lower;
  CRangeSliderThumb* m_upper;
  bool m_locked = false;
};
