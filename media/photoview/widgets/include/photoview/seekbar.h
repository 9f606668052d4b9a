// The windowless progress bar (style 0) and seek bar (style 1, with a
// knob) drawn into the owner's 16-bit buffer; TransSeekBar lets the pen
// drag the position, reading the pen every 20 ms and telling a listener.
#pragma once

#include "media/systimer.h"
#include "media/translist.h"
#include "media/uibitmap.h"

class ISeekBarListener {
 public:
  virtual ~ISeekBarListener() = default;
  virtual void OnSeekStart(int32_t position, int32_t reason) = 0;
  virtual void Spare1() {}
  virtual void Spare2() {}
  virtual void Spare3() {}
  virtual void Spare4() {}
  virtual void OnSeekMove(int32_t position) = 0;
  virtual void OnSeekEnd(int32_t position) = 0;
};

class TransProgressBar : public TransControl {
 public:
  TransProgressBar(HWND owner, int32_t x, int32_t y, int32_t width, int32_t height,
                   uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight,
                   UiBitmap* background, UiBitmap* backgroundMask, UiBitmap* progress,
                   UiBitmap* progressMask, UiBitmap* knob, UiBitmap* knobMask,
                   UiBitmap* seekProgress, UiBitmap* seekProgressMask);
  int32_t Paint() override;
  void SetRange(int32_t minimum, int32_t maximum);
  void SetPos(int32_t position);
  void SetStyle(int32_t style) { m_style = style == 1 ? 1 : 0; }
  void SetProgressImage(UiBitmap* image, UiBitmap* mask) {
    m_progress = image, m_progressMask = mask;
  }
  int32_t GetPos() const { return m_position; }
  // The done part's length in pixels.
  int32_t DoneLength() const;

 protected:
  int32_t m_position = 0, m_max = 100, m_min = 0;
  UiBitmap *m_background, *m_progress, *m_seekProgress, *m_knob;
  UiBitmap *m_backgroundMask, *m_progressMask, *m_seekProgressMask, *m_knobMask;
  int32_t m_style = 0;
};

class TransSeekBar : public TransProgressBar {
 public:
  using TransProgressBar::TransProgressBar;
  ~TransSeekBar() override;
  int32_t HandlePenDown(int32_t x, int32_t y) override;
  int32_t HandlePenUp(int32_t x, int32_t y) override;
  int32_t HandlePenMove(int32_t x, int32_t y) override;
  void SetListener(ISeekBarListener* listener) { m_listener = listener; }
  int32_t IsSeeking() const { return m_seeking; }
  void CancelSeek();
  // Owner coordinates to a position in the range.
  int32_t PosFromX(int32_t x) const;

 private:
  void BeginSeek();
  void EndSeek();
  static int32_t SeekStep(void* bar);
  void Changed();
  ISeekBarListener* m_listener = nullptr;
  POINT m_pen{};
  SysTimer* m_timer = nullptr;
  int32_t m_seeking = 0;
};
