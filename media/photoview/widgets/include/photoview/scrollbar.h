// The view library's position indicator: a thin child window at a
// scrolled view's edge showing where the view stands in its range. It
// takes no pen or key input; its owner keeps range and position current.
// (The kit's TransScrollBar of media/ui is a windowless, draggable bar of
// the kit's lists; this one is a window and only shows.)
#pragma once

#include "media/uicontrols.h"

class SimpleScrollBar : public SimpleControl {
 public:
  // orientation 1 vertical, else horizontal; images borrowed, used when
  // they have pixels.
  SimpleScrollBar(int32_t orientation, UiBitmap* track, UiBitmap* thumb, UiBitmap* background);
  int32_t OnCreated() override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  LRESULT OnGetDlgCode(WPARAM, LPARAM) override { return DLGC_STATIC; }
  const UiMessageMap* GetMessageMap() const override;

  void SetPage(int32_t page);
  void SetRange(int32_t minimum, int32_t maximum);
  void SetPos(int32_t position);
  // The layout of the client rectangle: 0 without a window.
  int32_t Layout();

  int32_t Position() const { return m_position; }
  const RECT& Track() const { return m_track; }
  const RECT& Thumb() const { return m_thumb; }

  static const UiMessageMap s_messageMap;

 private:
  void PlaceThumb();
  UiBitmap* m_trackImage;
  UiBitmap* m_thumbImage;
  int32_t m_max = 100, m_min = 1, m_position = 1, m_page = 1;
  RECT m_track{}, m_thumb{};
  int32_t m_orientation;
};
