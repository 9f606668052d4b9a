// Frame animation: a window showing a list of kit bitmaps in turn, a frame
// a period (kit ticks of 100 ms) on its timer 1; the list cannot change
// while it runs. Data table: the kit's grid with column widths from the
// layout and the layout's table flags mapped to grid styles. UI thread
// only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "peg/pegcontrols.h"

class CFrameAnimation : public PegWindow {
 public:
  enum Result : int {
    kOk = 0,
    kRunning = 1,
    kNoArray = 2,
    kNoFunction = 3,
    kNoMemory = 4,
    kZeroId = 6,
    kNoFrames = 9,
  };
  // Flag bit 1: setting frames does not start the animation.
  static constexpr DWORD kNoAutoStart = 2;
  static constexpr WORD kTimer = 1;

  CFrameAnimation(const PegRect& rect, WORD id, DWORD period, DWORD flags);
  ~CFrameAnimation() override;
  void Draw() override;
  int Message(const PegMessage& m) override;

  int SetFrames(const DWORD* ids, int count);
  int SetFramesFrom(WORD (*frame)(int index), int count);
  int Start();
  void Stop();
  // Draws frame 0 when stopped: 1; 0 while running.
  int ShowFirstFrame();

  bool IsRunning() const { return m_running; }
  size_t Frame() const { return m_frame; }
  const std::vector<WORD>& Frames() const { return m_frames; }

 private:
  int Take(std::vector<WORD> frames);
  std::vector<WORD> m_frames;
  DWORD m_period;
  DWORD m_flags;
  bool m_running = false;
  size_t m_frame = 0;
};

struct DataTableColumn {
  uint16_t width;
  uint16_t force;
};

// Table flags (bits 0 to 5) as a kit grid style.
DWORD MapTableFlags(DWORD flags);

class CDataTable : public PegGrid {
 public:
  static constexpr int kColumnEntries = 10;
  CDataTable(WORD id, const PegRect& rect, int rows, int columns, const DataTableColumn* entries,
             uint16_t valueA, uint16_t valueB, DWORD flags);
  void Draw() override { PegGrid::Draw(); }
  int Message(const PegMessage& m) override { return PegGrid::Message(m); }

  bool SetCell(int row, int column, PegThing* what, int rowSpan, int columnSpan, BYTE flags) {
    return PegGrid::SetCell(row, column, what, rowSpan, columnSpan, flags);
  }
  // Moves the table sideways so that a span that wide sits centred in it.
  void CentreSpan(int spanWidth, int offset);
  int GetColumnWidth(int i) const { return i >= 0 && i < kColumnEntries ? m_entries[i].width : 0; }

 private:
  std::array<DataTableColumn, kColumnEntries> m_entries{};
  uint16_t m_values[2];
};
