// The panel of widget class 40: a handle button (child 33) whose click
// runs a timed slide between a top and a bottom limit. The panel never
// moves (its step does nothing), so a slide ends at once when the step
// reaches a limit and otherwise ticks on every 200 ms until the panel is
// hidden or stops being current. While open, the panel's siblings lose
// their focus bit; closing gives them back their saved status words.
// UI thread only.
//
//   idle (0) --handle--> moving (3) per tick --> at a limit (1 top, 2
//   bottom) --> idle, with the step's sign reversed
#pragma once

#include <cstdint>
#include <vector>

#include "ui/basecontrol.h"

class CHandleSlidePanel : public CBaseControl {
 public:
  static constexpr WORD kHandleId = 33;
  static constexpr WORD kTimer = 1;
  static constexpr int16_t kTopLimit = 40, kBottomLimit = 267;
  enum State : int32_t { kIdle = 0, kAtTop = 1, kAtBottom = 2, kMoving = 3 };

  CHandleSlidePanel(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* map,
                    const LayoutNode* node, int16_t step);

  bool Initialize() override;
  int Message(const PegMessage& m) override;
  // The movement step: it does nothing.
  void MoveBy(int distance, bool downward);

  PegThing* Handle() const { return m_handle; }
  int16_t Step() const { return m_step; }
  State SlideState() const { return m_state; }
  bool TimerRunning() const { return m_timerRunning; }
  const std::vector<uint16_t>& SavedSiblingFlags() const { return m_saved; }

 private:
  void StartSlide();
  void SlideStep();
  void Finish();
  void StopTimer();
  void ToggleHandle();

  PegThing* m_handle = nullptr;
  int16_t m_top = kTopLimit;
  int16_t m_bottom = kBottomLimit;
  int16_t m_step;
  std::vector<uint16_t> m_saved;
  State m_state = kIdle;
  bool m_timerRunning = false;
};
