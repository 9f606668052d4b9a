// The shell's profile chart: a data series drawn across the chart area
// between a low and a high index (a line with the area under it filled,
// grid lines, a line at the current index and a marker on the current
// point), with two end labels and a mode: 0 none, 1 moving the current
// index, 2 moving the low end, 3 moving the high end. The pen picks the
// nearest drawn point; left and right move what the mode says; up and down
// change the mode; an end's change signal (1000 x 16 + 32777, from the
// label of that end, the new index in its first data word) sets that end.
// The end labels are children of the chart, drawn selected (style
// 0x20000000) while their end moves. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "peg/pegthing.h"

class CShellProfileChart : public PegThing {
 public:
  static constexpr DWORD kSelectedLabel = 0x20000000;
  static constexpr WORD kEndSignal = 1000 * 16 + 32777;
  static constexpr int kLabelHeight = 16;

  CShellProfileChart(const PegRect& rect, WORD id);
  void Draw() override;
  int Message(const PegMessage& m) override;

  void SetSeries(std::vector<int32_t> values);
  void SetSpan(int low, int high);
  void SetCurrent(int index) { current_ = index; }
  void SetGridCount(int n) { grid_ = n; }
  void SetMarker(WORD bitmapId) { marker_ = bitmapId; }
  int Low() const { return low_; }
  int High() const { return high_; }
  int Current() const { return current_; }
  int Mode() const { return mode_; }
  PegPrompt* LowLabel() const { return lowLabel_; }
  PegPrompt* HighLabel() const { return highLabel_; }
  // The area the series is drawn in (the chart less the labels' row).
  PegRect ChartArea() const;
  // Where point `index` is drawn.
  PegPoint PointOf(int index) const;

 private:
  // A span of fewer than two becomes one; a current index outside it
  // moves to its middle.
  void Normalise();
  void SetMode(int mode);
  void UpdateLabels();
  void LayOutLabels();

  std::vector<int32_t> values_;
  int low_ = 0, high_ = 0, current_ = 0, mode_ = 0, grid_ = 0;
  WORD marker_ = 0;
  PegPrompt* lowLabel_;
  PegPrompt* highLabel_;
};
