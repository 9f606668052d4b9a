// The wizard's sheet and its three pages (welcome, licence, progress) and
// the application object that starts it. The sheet hears the device come
// and go (ovnCUsbNotify) and paints the header picture; the welcome page
// offers Next only with a device of the package's model; the licence page
// only with its box ticked; the progress page runs the update on a worker
// thread and shows its steps, bars and lines.
#pragma once

#include <ce/mfcshim.h>

#include <atomic>
#include <functional>

#include "uplift/dib.h"
#include "uplift/progress.h"
#include "uplift/usbnotify.h"

namespace uplift {

class ovnCFWSheet;

// The message the update run sends the progress page at its end
// (wParam 1 success, 0 failure).
inline constexpr UINT kRunEnded = 0x464;

// The update run on the worker thread: true on success. The wizard's own
// (UpdateRunThread) unless a test puts another in.
using UpdateRun = std::function<bool(ovnCFWSheet* sheet)>;
void SetUpdateRun(UpdateRun run);

class ovnCFWWelcome : public CPropertyPage {
 public:
  ovnCFWWelcome() : CPropertyPage(104) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void OnShowWindow(BOOL show) override;
  CString m_strAttachedModel;
};

class ovnCFWLicence : public CPropertyPage {
 public:
  ovnCFWLicence() : CPropertyPage(105) {}
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class ovnCFWPage : public CPropertyPage, public ProgressView {
 public:
  ovnCFWPage() : CPropertyPage(103) {}
  ~ovnCFWPage() override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void SetText(int control, const std::u16string& text) override;
  void SetRange(int control, int32_t low, int32_t high) override;
  void SetPos(int control, int32_t pos) override;
  void SetIcon(int control, int iconResource) override;

  HANDLE m_hThread = nullptr;
  bool m_bRightCtrl = false;
};

class ovnCFWSheet : public CPropertySheet, public DeviceSink {
 public:
  ovnCFWSheet();
  ~ovnCFWSheet() override;
  BOOL OnInitDialog() override;
  BOOL OnEraseBkgnd(HDC dc) override;
  void SetDevicePresent(int present) override;
  // Reads "ovnFWUpd.xml" of the program folder: target model, driver file
  // and setup program. 1 when the document loaded.
  int ReadPackageHeader();

  CDIBitmap m_dib;
  int m_bDevicePresent = 0;
  CString m_strTargetModel;
  CString m_strDriverFile;
  CString m_strSetupProgram;
  ovnCFWWelcome m_welcome;
  ovnCFWLicence m_licence;
  ovnCFWPage m_progress;
  // The device notices go here; tests give each sheet its own.
  ovnCUsbNotify* m_notify = &ovnCUsbNotify::Instance();
};

class CUpliftApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;
  // The sheet while it runs (for tests), else null.
  std::atomic<ovnCFWSheet*> m_sheet{nullptr};
};

// The wizard's own resources: dialogs 103-105, bitmaps 155 and 158, the
// step icons. Registered as the program's resources.
void RegisterWizardResources();

}  // namespace uplift
