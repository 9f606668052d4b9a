// The pick slideshow: the photos of the pick list played full screen by
// the slide player component from the item the photo view shows. Ends with
// the index of the photo on screen (left and right: the one before or
// after it, wrapping), -1 when the show could not start, 2 after a
// suspend. Videos and sounds of the list are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "addmedia.h"
#include "media/imageframe.h"
#include "photoview/pvquerylist.h"

class PickSlideshowDlg : public SimpleDialog {
 public:
  // The list is borrowed.
  PickSlideshowDlg(SysCompMgr* manager, PvMediaQueryList* query, int32_t start);
  ~PickSlideshowDlg() override;

  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  LRESULT OnEraseBackground() override { return 0; }
  LRESULT OnShellNotify(WPARAM wParam, LPARAM code) override;
  void OnLeftKeyDown() override;
  void OnRightKeyDown() override;
  void OnEnterKeyDown() override { Finish(m_current); }
  // The dialog's own OK (select) ends on the photo shown too.
  LRESULT OnOk() override {
    Finish(m_current);
    return 1;
  }
  void OnBackKeyDown() override { Finish(m_current); }
  void OnKey1Down() override;
  void OnCardRemoved(int32_t) override;
  const UiMessageMap* GetMessageMap() const override;

  int32_t CurrentIndex() const { return m_current; }
  const std::vector<uint16_t>& Pixels() const { return m_pixels; }

  static const UiMessageMap s_messageMap;

 private:
  void Finish(int32_t result);
  void StopPlayer();
  static int32_t Present(ImageFrame* frame, const int32_t rect[4], void* user);
  static int32_t Lock(ImageFrame** frame, int32_t width, int32_t height, void* user);
  static int32_t Unlock(ImageFrame* frame, void* user);
  static void Notify(uint32_t event, int32_t value, void* user);
  static int32_t Count(int32_t* count, void* user);
  static int32_t Start(int32_t* index, void* user);
  static int32_t PathAt(int32_t index, WCHAR* buffer, void* user);

  SysCompMgr* m_manager;
  PvMediaQueryList* m_query;
  int32_t m_start;
  int32_t m_current;
  bool m_stopping = false;
  void* m_player = nullptr;
  int32_t m_width = 0, m_height = 0;
  std::vector<uint16_t> m_pixels;
  ImageFrame m_frame{};
};
