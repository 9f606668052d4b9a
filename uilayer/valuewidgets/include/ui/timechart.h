// A series of timed samples as an area graph over horizontal bands and
// vertical grid lines, with the date and time of the selected range's
// start and end written above it and a cursor the left and right keys move
// through the range; every cursor move is reported to the owner as signal
// 8 (parameter the index, data word the value). The up and down keys step
// between the cursor and the range's two ends. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peg/pegthing.h"

class CRangeSlider;

class CTimeChart : public PegWindow {
 public:
  static constexpr int kColourSlots = 11;
  static constexpr int kBitmapSlots = 8;
  static constexpr int kIntegerValues = 5;
  enum Mode { kModeNone = 0, kModeCursor = 1, kModeStart = 2, kModeEnd = 3 };

  CTimeChart(const PegRect& rect, WORD id);
  ~CTimeChart() override;

  void Draw() override;
  int Message(const PegMessage& m) override;

  // Slot 3 is the window's own background too; other slots are ignored.
  virtual void SetColour(int slot, BYTE index);
  virtual void SetCaptionTexts(WORD start, WORD end);
  // Lays out the labels, the axis and the curve with its columns; nothing
  // while hidden.
  virtual void Rebuild();
  // The sample's date and time ("MM/DD/YYYY hh:mm " with the 24-hour flag,
  // else with "am" or "pm"); empty without samples or times.
  virtual std::u16string FormatTime(int index) const;
  virtual void ReportCursor();

  void SetBitmap(int slot, WORD id);
  // The bitmap id of a slot, 0 for none or another slot.
  WORD Bitmap(int slot) const {
    return slot >= 0 && slot < kBitmapSlots ? m_bitmaps[slot] : WORD{0};
  }
  void SetFonts(WORD caption, WORD value);
  void SetMargin(int pixels);
  // Below 1 keeps the width or count the chart has; both show at the next draw.
  void SetLineWidth(int pixels) { m_lineWidth = pixels > 0 ? pixels : m_lineWidth; }
  void SetBandCount(int count) { m_bands = count > 0 ? count : m_bands; }
  // Samples of 8 bytes whose first 32-bit word is read: an integer for
  // type 5, else a float. Copied when asked, else borrowed.
  void SetValues(const void* values, int kind, int type, bool copy, int count);
  void SetTimes(const DWORD* times, bool copy, int count, bool hours24);

  int Count() const { return m_count; }
  int Cursor() const { return m_cursor; }
  Mode CurrentMode() const { return m_mode; }
  int RangeStart() const { return m_start; }
  int RangeEnd() const { return m_end; }
  int AxisLow() const { return m_axisLow; }
  int AxisHigh() const { return m_axisHigh; }
  int AxisStep() const { return m_axisStep; }
  const PegRect& PlotRect() const { return m_plot; }
  // The area's outline: the curve, then the four closing points.
  const std::vector<PegPoint>& Curve() const { return m_curve; }
  PegPrompt* StartLabel() const { return m_startLabel; }
  // Null without both thumb bitmaps (slots 0 and 1).
  CRangeSlider* Slider() const { return m_slider; }
  PegPrompt* EndLabel() const { return m_endLabel; }
  float Value(int index) const;

 private:
  // The range slider over the top (its thumbs from bitmap slots 0 and 1,
  // its track from slot 2), made again on each rebuild.
  void BuildSlider();
  // A thumb of the slider dragged to a sample.
  void SliderMoved(bool upper, int index);
  void BuildAxis();
  void FillColumns();
  void BuildCurve();
  float YScale() const;
  int SampleY(int index) const;
  int CursorX() const;
  // The plot's area, grid and curve.
  void DrawPlot(PegScreen* s, PegColour plotColour);
  void LayOutLabels();
  PegPrompt* Label(PegPrompt*& label, int top, int height, int width);
  // Made once, moved on later rebuilds; new texts or fonts make new ones.
  void DropCaptions();
  void Caption(PegPrompt*& caption, const PegRect& r, WORD id, const char16_t* text);
  void SetMode(Mode mode);
  void KeepCursorInRange();
  void MoveRangeEnd(bool start, int by);
  void ShowRange();

  std::vector<uint8_t> m_copied;
  const uint8_t* m_values = nullptr;
  int m_kind = 0, m_type = 0;
  std::vector<DWORD> m_copiedTimes;
  const DWORD* m_times = nullptr;
  bool m_hours24 = false;
  // A rebuild asked for while hidden, done when the chart is first drawn:
  // a chart built into a screen before the screen is shown hears no Show.
  bool m_rebuildDue = true;
  int m_count = 0;
  int m_start = 0, m_end = -1, m_cursor = 0;
  Mode m_mode = kModeNone;
  BYTE m_colours[kColourSlots];
  WORD m_bitmaps[kBitmapSlots] = {};
  WORD m_wallpaper = 0;
  int m_bands = 6;
  int m_division = 8;
  int m_margin = 4;
  int m_lineWidth = 1;
  WORD m_captionFont = 31, m_valueFont = 30;
  WORD m_startCaptionId = 0, m_endCaptionId = 0;
  PegRect m_plot = kPegEmptyRect;
  float m_min = 0, m_max = 0;
  int m_axisLow = 0, m_axisHigh = 0, m_axisStep = 10;
  std::vector<int> m_columnTop;
  // BuildCurve's, kept for their storage: per column its point and last
  // sample, per sample its row, column and the running sum of rows.
  std::vector<int> m_slots, m_columnLasts;
  std::vector<int> m_sampleRows, m_sampleColumns;
  std::vector<int64_t> m_runningSums;
  std::vector<PegPoint> m_curve;
  // DrawPlot's: the rows the curve crosses, the column tops as plot rows,
  // the columns ordered by their top row (from m_rowStarts' offsets), one
  // row to tile.
  std::vector<WORD> m_plotPixels;
  std::vector<int16_t> m_columnRows;
  std::vector<int16_t> m_columnsByRow;
  std::vector<int> m_rowStarts;
  std::vector<WORD> m_rowPattern;
  std::vector<int> m_chainRows;  // DrawPlot's, for the curve's runs a column
  CRangeSlider* m_slider = nullptr;
  PegPrompt* m_startLabel = nullptr;
  PegPrompt* m_endLabel = nullptr;
  PegPrompt* m_startCaption = nullptr;
  PegPrompt* m_endCaption = nullptr;
};
