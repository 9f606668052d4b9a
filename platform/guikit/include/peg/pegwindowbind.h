// A kit screen bound to a window: the screen sits centred in the window's
// client area, at ((client width - screen width) / 2, (client height -
// screen height) / 2), each half truncated, and its damage is copied there
// through a window DC. Pointer positions in the client area become screen
// positions by taking that origin off. UI thread only.
#pragma once

#include "ce/winuser.h"
#include "peg/pegscreen.h"

class PegWindowBinding : public PegBlitTarget {
 public:
  // The window is borrowed; bind with PegScreen::Bind(&binding).
  explicit PegWindowBinding(HWND window) : m_window(window) {}

  // The origin of a screen of that size in the client area as it is now.
  PegPoint Origin(int screenWidth, int screenHeight) const;
  void Blit(const WORD* pixels, int stride, int width, int height, const PegRect& damage) override;

 private:
  HWND m_window;
};
