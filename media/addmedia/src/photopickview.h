// The photo pick view: one item of the photo pick list at the full size of
// the screen ("LumivexPhotoViewWndAddMedia"), drawn by the image viewer
// component. Left and right step through the list, up and down zoom, select
// turns the picture to the window's length, the menu key opens the pick
// list's item menu; left alone for five seconds it plays the list's photos
// as a slideshow. Results: 1001 ends the whole run; 0, 2 and -1 return to
// the pick list, which then makes the view's current index its own.
#pragma once

#include <cstdint>
#include <vector>

#include "addmedia.h"
#include "media/imageframe.h"
#include "photoview/pvquerylist.h"

constexpr UINT kMsgPickMenu = 0x1FACC7;         // (media kind, index)
constexpr UINT kMsgPickPlayVideo = 0x1FACC8;    // (0, index)
constexpr UINT kMsgPickIdle = 0x1FACC9;         // idle time over
constexpr UINT kMsgPickZoomChanged = 0x1FACCA;  // 1 zoomed, 0 not
constexpr UINT_PTR kPickIdleTimer = 1000;
constexpr UINT kPickIdleMs = 5000;

// The picture control over the viewer component: the viewer draws into the
// control's own 16-bit buffer, which the control puts on the screen.
class PhotoPickViewCtrl : public UiWindow {
 public:
  // The viewer is borrowed (initialised, without a display yet), the list
  // too. Keys are taken only while the idle timer is enabled.
  PhotoPickViewCtrl(void* viewer, PvMediaQueryList* query, int32_t index, bool idleTimer);
  ~PhotoPickViewCtrl() override;

  int32_t Create(HWND parent, HINSTANCE instance, const RECT& rect);
  int32_t OnCreated() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam) override;
  LRESULT OnKeyUp(WPARAM key, LPARAM lParam) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnTimer(WPARAM id);

  // The shown item's index (the viewer's once it browsed), -1 without one.
  int32_t CurrentIndex() const;
  // Shows item `index` when the list has it (while drawing is suspended,
  // once it resumes).
  void SetIndex(int32_t index);
  void SuspendDrawing(bool suspended);
  // Zoomed: the picture turned to the window's length (the viewer's
  // orientation property is not "keep").
  bool Zoomed() const;
  void SetZoomed(bool zoomed);
  void StartIdle();
  void StopIdle();
  bool IdleEnabled() const { return m_idleEnabled; }
  // The window's pixels as drawn last, top row first.
  const std::vector<uint16_t>& Pixels() const { return m_pixels; }
  // The buttons over the picture: the centred play button of a video (only
  // while the idle timer is enabled), next at the right edge and previous
  // at the left, 5 pixels in. Empty without the picture.
  RECT PlayRect() const { return ButtonRect(0); }
  RECT NextRect() const { return ButtonRect(1); }
  RECT PreviousRect() const { return ButtonRect(2); }
  bool PlayShown() const;
  LRESULT OnPen(UINT message, int32_t x, int32_t y);
  // The viewer's notices: the play button goes while the picture is being
  // made (0xA72000 set) and comes back when it is done (0xA72000 clear);
  // panning and rendering (0xA72001, 0xA72002) show it only while their
  // flag is set. Over a photo it never shows.
  void OnViewerNotice(uint32_t event, int32_t flag);

  static const UiMessageMap s_messageMap;

 private:
  static int32_t Acquire(ImageFrame** out, int32_t width, int32_t height, void* user);
  static void Present(ImageFrame* frame, const int32_t* rect, void* user);
  static void Release(ImageFrame*, void*) {}
  static int32_t Count(int32_t* count, void* user);
  static int32_t Current(int32_t* index, void* user);
  static int32_t PathAt(int32_t index, WCHAR* buffer, void* user);
  static int32_t OnViewerEvent(uint32_t event, int32_t parameter, void* user);
  void Attach();
  uint32_t ViewerKey(WPARAM key) const;
  RECT ButtonRect(int32_t which) const;
  int32_t ButtonAt(int32_t x, int32_t y) const;
  void StepViewer(uint32_t code);

  void* m_viewer;
  PvMediaQueryList* m_query;
  int32_t m_index;
  bool m_idleEnabled;
  bool m_suspended = false;
  int32_t m_width = 0, m_height = 0;
  std::vector<uint16_t> m_pixels;
  ImageFrame m_frame{};
  UiBitmap* m_buttons[3] = {};       // play, next, previous
  std::vector<uint8_t> m_arrows[2];  // next and previous as drawn
  int32_t m_pressed = -1;
  bool m_playHidden = false;
};

class PickSlideshowDlg;
class PickVideoPlayDlg;

class PhotoPickViewDlg : public SimpleDialog {
 public:
  // The list is borrowed; index is the item to show first.
  PhotoPickViewDlg(SysCompMgr* manager, PvMediaQueryList* query, int32_t index,
                   int32_t menuAtStart);
  ~PhotoPickViewDlg() override;

  LRESULT OnInitDialog() override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnHidden() override;
  LRESULT OnShown() override;
  LRESULT OnShellNotify(WPARAM wParam, LPARAM code) override;

  LRESULT ItemMenu();
  LRESULT Slideshow();
  LRESULT PlayVideo(LPARAM index);
  LRESULT OnZoomChanged(WPARAM zoomed);
  LRESULT OnTimer(WPARAM id);

  int32_t CurrentIndex() const { return m_index; }
  PhotoPickViewCtrl* Control() const { return m_control; }
  bool SlideshowAllowed() const { return m_slideshowAllowed; }
  // The slideshow while it runs, else null.
  PickSlideshowDlg* RunningSlideshow() const { return m_show; }
  // The video player while it runs, else null.
  PickVideoPlayDlg* RunningPlayer() const { return m_player; }

  static const UiMessageMap s_messageMap;

 private:
  void NoteIndex();

  SysCompMgr* m_manager;
  PvMediaQueryList* m_query;
  int32_t m_index;
  int32_t m_menuAtStart;
  bool m_slideshowAllowed = true;
  bool m_slideshowRuns = false;
  PickSlideshowDlg* m_show = nullptr;
  PickVideoPlayDlg* m_player = nullptr;
  void* m_viewer = nullptr;
  PhotoPickViewCtrl* m_control = nullptr;
};
