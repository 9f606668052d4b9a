// The video preview window.
#include "media/sysprofile.h"
#include "peekview.h"

namespace {

constexpr WCHAR kSettingFile[] = u"\\hdd\\user\\Setting.ini";

// The EQ mode of the settings; a missing value is written as 0.
int32_t EqMode(bool writeBack, int32_t mode) {
  SysProfile* store = SysProfileOpen(kSettingFile);
  if (!store) return 0;
  int32_t value = mode;
  SysProfileItem item{u"MusicSetting", u"EQMode", &value, kSysProfileInteger, 4};
  if (writeBack) {
    SysProfileWrite(store, &item);
  } else if (!SysProfileRead(store, &item)) {
    value = 0;
    SysProfileWrite(store, &item);
  }
  SysProfileClose(store);
  return value;
}

}  // namespace

VideoPreviewDlg::VideoPreviewDlg(const WCHAR* path)
    : VideoPlayDlg(Preview().resources, Preview().manager, path) {
  VideoPlayBuild build;
  build.resumeSettle = 0;
  build.threeModes = 1;
  build.stayWhenStopped = 1;
  build.repeat = 2;
  build.steadySeek = 1;
  build.title = kVideoPlayWndTitle;
  View().SetBuild(build);
  View().SetPreview(1);
  View().SetNavLink(&m_link);
}

VideoPreviewDlg::~VideoPreviewDlg() {
  if (m_eqRead) EqMode(true, m_eq);
  // The view asks for the normal screen (1134) as it closes.
  DestroyView();
}

LRESULT VideoPreviewDlg::OnInitDialog() {
  m_eq = EqMode(false, 0);
  m_eqRead = true;
  return VideoPlayDlg::OnInitDialog();
}
