// The pick video player.
#include "pickvideo.h"

void PickVideoLink::AddWindow(HWND window) {
  if (AddMedia().navLink) AddMedia().navLink->AddWindow(window);
}

void PickVideoLink::RemoveWindow(HWND window) {
  if (AddMedia().navLink) AddMedia().navLink->RemoveWindow(window);
}

int32_t PickVideoLink::Request(HWND window, int32_t code, int32_t recordId, const WCHAR*) {
  return AddMediaRequest(window, code, recordId);
}

int32_t PickVideoLink::LanguageIndex() {
  return AddMedia().navLink ? AddMedia().navLink->LanguageIndex() : 1;
}

PickVideoPlayDlg::PickVideoPlayDlg(HINSTANCE resources, SysCompMgr* manager,
                                   PvMediaQueryList* query, int32_t index)
    : VideoPlayDlg(resources, manager, &m_clips, index), m_clips(query) {
  VideoPlayBuild build;
  build.askMediaInfo = 0;
  build.resumeSettle = 0;
  build.title = kVideoPlayWndTitle;
  View().SetBuild(build);
  // The view adds its window to the link itself.
  if (AddMedia().navLink) View().SetNavLink(&m_link);
}

PickVideoPlayDlg::~PickVideoPlayDlg() {
  // The view's own requests (1134) come first, then the end of the video.
  DestroyView();
  if (m_opened) AddMediaRequest(m_opened, kNavCameraEnded, 0);
}

LRESULT PickVideoPlayDlg::OnInitDialog() {
  if (AddMedia().navLink) {
    m_opened = m_window;
    AddMediaRequest(m_window, kNavCameraStarts, 0);
  }
  return VideoPlayDlg::OnInitDialog();
}
