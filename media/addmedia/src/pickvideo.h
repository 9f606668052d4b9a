// The pick video player: one video of the photo pick list played full
// screen by the video play view, started from the photo pick view. The
// view reads back the index of the clip played last and whether it ended
// in full screen.
#pragma once

#include <cstdint>

#include "addmedia.h"
#include "photoview/pvquerylist.h"
#include "photoview/videoplay.h"

// The add-media run's navigation link as the video play view uses it.
class PickVideoLink : public PvNavLink {
 public:
  void AddWindow(HWND window) override;
  void RemoveWindow(HWND window) override;
  int32_t Request(HWND window, int32_t code, int32_t recordId, const WCHAR* path) override;
  HWND NavigationWindow() override { return nullptr; }
  int32_t LanguageIndex() override;
};

class PickVideoPlayDlg : public VideoPlayDlg {
 public:
  // The list is borrowed; index is the video's item.
  PickVideoPlayDlg(HINSTANCE resources, SysCompMgr* manager, PvMediaQueryList* query,
                   int32_t index);
  ~PickVideoPlayDlg() override;

  LRESULT OnInitDialog() override;

  // Set before the run from the photo view's zoom state, read after it.
  void SetFullScreen(int32_t on) { View().SetFullScreen(on); }
  int32_t FullScreen() const { return View().FullScreen(); }
  int32_t ItemIndex() const { return View().ListIndex(); }

 private:
  VideoQueryClipList m_clips;
  PickVideoLink m_link;
  HWND m_opened = nullptr;
};
