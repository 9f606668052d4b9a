// The music library's list window: the kit's list host without check
// boxes, passing on only its own inner list's notices (row chosen 0xFD4
// and 0xFD5, with the row and this window).
#pragma once

#include "media/uichecklist.h"

class SimpleList : public SimpleCheckList {
 public:
  SimpleList(TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask, UiBitmap* normal,
             UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb, UiBitmap* background)
      : SimpleCheckList(source, selected, selectedMask, normal, normalMask, track, thumb, nullptr,
                        nullptr, background, 0) {}
  void GetClassName(WCHAR* buffer) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT Forward(UINT message, WPARAM row, LPARAM sender);
  void SetRowIcon(UiBitmap* icon, UiBitmap* mask);

  static const UiMessageMap s_messageMap;
};
