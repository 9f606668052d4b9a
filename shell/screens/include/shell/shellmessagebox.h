// The shell's own modal question window over the whole screen: a message,
// an optional icon and one, two or three text buttons, or a close after a
// number of kit timer ticks. Results: 11 the first button (or the timer's
// end), 12 the second (and, with the countdown, any key or button), 13 the
// third button or Escape. GUI thread only; the caller's texts and icon stay
// valid while it shows.
#pragma once

#include <cstdint>

#include "peg/pegwidgets.h"

enum : uint32_t {
  kShellBoxOneButton = 0x01,
  kShellBoxTwoButtons = 0x02,
  kShellBoxThreeButtons = 0x08,  // with 0x10
  kShellBoxAutoClose = 0x10,
  kShellBoxCountdown = 0x20,
};

class CShellMessageBox : public PegWindow {
 public:
  static constexpr WORD kId = 4607;
  static constexpr int16_t kCountdownTicks = 60;
  CShellMessageBox(const PegRect& rect, const char16_t* message, uint32_t flags,
                   const char16_t* first, const char16_t* second, const char16_t* third,
                   const PegBitmap* icon);
  ~CShellMessageBox() override;
  // The box showing, or null.
  static CShellMessageBox* Current();
  int Message(const PegMessage& m) override;
  void Draw() override;
  int16_t Countdown() const { return countdown_; }
  const PegRect& ButtonArea() const { return area_; }
  const PegRect& TextRect() const { return textRect_; }

 private:
  int Close(int result);
  void CreateButtons(const char16_t* first, const char16_t* second, const char16_t* third);

  const char16_t* message_;
  uint32_t flags_;
  int16_t countdown_ = 0;
  const PegBitmap* icon_;
  PegRect area_{}, column_{}, textRect_{};
  PegTextBox* text_ = nullptr;
};

// Shows the box modally on the whole screen; 0 without a kit.
int32_t ShowShellQuestion(const char16_t* message, uint32_t flags, int32_t value,
                          const char16_t* first, const char16_t* second, const char16_t* third,
                          const PegBitmap* icon);
