// The wizard's sheet, pages and application object.
#include "uplift/wizard.h"

#include <ce/displaybackend.h>
#include <ce/files.h>
#include <ce/msxml.h>
#include <ce/resources.h>
#include <ce/utf.h>

#include <mutex>
#include <thread>

#include "upliftids.h"
#include "uplift/updaterun.h"
#include "uplift/wizardtexts.h"

namespace uplift {

namespace {

// Runs a three-page wizard that matches the attached device to the package, asks for the licence
// and carries out the update. InitInstance loads the texts and package header before the sheet
// opens, and the sheet's OnInitDialog starts device notification. Presence changes come back
// through SetDevicePresent, which refreshes or returns to the welcome page. The progress page
// starts RunThread, which posts kRunEnded to it when done. The lock declared here guards g_run,
// the replaceable update routine.
std::mutex g_runLock;
// Empty until SetUpdateRun is called; RunThread then falls back to UpdateRunThread.
UpdateRun g_run;

// The progress page's window for the run's end notice.
std::atomic<HWND> g_progressPage{nullptr};

std::u16string Formatted(WORD id, const std::u16string& arg) { return FormatText(id, {Arg(arg)}); }

// The drive and folder of the program ("C:\Pkg\") before a package file name.
std::u16string InProgramFolder(const CString& name) { return GetProgramFolder() + name.str(); }

// Stream callback of the rich edit control: non-zero aborts the load, and success with zero bytes,
// as at the end of the file, finishes it.
DWORD ReadLicenceBlock(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* got) {
  DWORD read = 0;
  if (!ReadFile(reinterpret_cast<HANDLE>(cookie), buffer, static_cast<DWORD>(size), &read, nullptr))
    return 1;
  *got = static_cast<LONG>(read);
  return 0;
}

DWORD RunThread(LPVOID param) {
  // The thread was given a CPropertySheet pointer, so the void pointer must return to that type
  // before the downcast. Casting straight to ovnCFWSheet could give a wrong address, as the class
  // has more than one base.
  auto* sheet = static_cast<ovnCFWSheet*>(static_cast<CPropertySheet*>(param));
  UpdateRun run;
  {
    std::lock_guard lk(g_runLock);
    // Copied so that the lock is not held during the update; a routine set meanwhile applies to
    // the next run.
    run = g_run;
  }
  bool ok = false;
  ok = run ? run(sheet) : UpdateRunThread(sheet);
  // Posted: the page waits for this thread as it handles the notice.
  PostMessageW(g_progressPage.load(), kRunEnded, ok ? 1 : 0, 0);
  return ok ? 0 : 1;
}

// A wizard's window bears the caption of the page it shows; the screen's
// window takes it as well.
void ShowPageTitle(CPropertyPage& page) {
  WCHAR caption[256];
  const int n = GetWindowTextW(page.m_hWnd, caption, 256);
  const std::u16string text(caption, static_cast<size_t>(n > 0 ? n : 0));
  SetWindowTextW(page.GetSheet()->m_hWnd, text.c_str());
  ce::display_set_title(ce::to_utf8(text));
}

}  // namespace

void SetUpdateRun(UpdateRun run) {
  std::lock_guard lk(g_runLock);
  g_run = std::move(run);
}

// ---- welcome ---------------------------------------------------------------

BOOL ovnCFWWelcome::OnInitDialog() {
  auto* sheet = static_cast<ovnCFWSheet*>(GetSheet());
  SetDlgItemText(1018, LoadText(kTextNote).c_str());
  SetDlgItemText(1019, LoadText(kTextWarning).c_str());
  SetDlgItemText(1016, Formatted(kTextTargetModel, GetModelName(sheet->m_strTargetModel)).c_str());
  return TRUE;
}

BOOL ovnCFWWelcome::OnSetActive() {
  ShowPageTitle(*this);
  return TRUE;
}

// Also entered while the page is already visible, when SetDevicePresent sends WM_SHOWWINDOW to
// have the device texts and the Next button worked out again.
void ovnCFWWelcome::OnShowWindow(BOOL show) {
  auto* sheet = static_cast<ovnCFWSheet*>(GetSheet());
  ShowWindow(sheet->GetDlgItem(IDCANCEL), SW_HIDE);
  if (!show) return;
  if (sheet->m_bDevicePresent) {
    char instance[14];
    if (GetDeviceInstanceId(instance) == 0) {
      std::u16string code;
      // The first four characters of the instance are the model code: "0137ABC" gives "0137",
      // shown as "Trailhand 137". The loop stops early at the terminator of a shorter instance.
      for (int i = 0; i < 4 && instance[i]; ++i) code += static_cast<char16_t>(instance[i]);
      m_strAttachedModel = code.c_str();
    }
    SetDlgItemText(1017, Formatted(kTextAttachedModel, GetModelName(m_strAttachedModel)).c_str());
    SetDlgItemText(-1, u"");
    // A package for any model ("0000") is accepted by the package's own
    // check, so Next is offered for every device then.
    const bool any = sheet->m_strTargetModel.str().starts_with(u"0000");
    const bool match = any || m_strAttachedModel == sheet->m_strTargetModel;
    // Passing 0 disables both Back and Next, so a "0137" device facing a "0138" package cannot go
    // on.
    sheet->SetWizardButtons(match ? PSWIZB_NEXT : 0);
  } else {
    SetDlgItemText(-1, Formatted(kTextPlugIn, GetModelName(sheet->m_strTargetModel)).c_str());
    SetDlgItemText(1017, u"");
    sheet->SetWizardButtons(0);
  }
}

// ---- licence ---------------------------------------------------------------

BOOL ovnCFWLicence::OnInitDialog() {
  SetDlgItemText(1014, LoadText(kTextAgree).c_str());
  const int row = LanguageRowFor(UserLanguageId());
  HANDLE file = INVALID_HANDLE_VALUE;
  // Tries the user's language, then English: row 1 looks for "Gr_Lic.rtf" before "En_Lic.rtf". For
  // row 0 both names are the same.
  for (const char16_t* code : {kLanguageTable[row].code, u"En"}) {
    const std::u16string path = GetLanguageFolder() + code + u"_Lic.rtf";
    file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    if (file != INVALID_HANDLE_VALUE) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    SetDlgItemText(1013, u"License file not found!");
    return TRUE;
  }
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(file), 0, &ReadLicenceBlock};
  // The message returns after the whole stream has been read, so the file can be closed right
  // after it.
  SendDlgItemMessageW(m_hWnd, 1013, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
  CloseHandle(file);
  return TRUE;
}

BOOL ovnCFWLicence::OnSetActive() {
  ShowPageTitle(*this);
  // Each visit starts unticked and without Next, so consent has to be given again after going
  // back.
  CheckDlgButton(m_hWnd, 1014, BST_UNCHECKED);
  GetSheet()->SetWizardButtons(PSWIZB_BACK);
  SendDlgItemMessageW(m_hWnd, 1013, EM_SETSEL, 0, 0);
  return TRUE;
}

bool ovnCFWLicence::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT*) {
  // Returning false leaves other messages to the normal handling; a click on the tick box is the
  // one message consumed here.
  if (message != WM_COMMAND || LOWORD(wParam) != 1014 || HIWORD(wParam) != BN_CLICKED) return false;
  const bool ticked = IsDlgButtonChecked(m_hWnd, 1014) == BST_CHECKED;
  GetSheet()->SetWizardButtons(ticked ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
  return true;
}

// ---- progress --------------------------------------------------------------

ovnCFWPage::~ovnCFWPage() {
  if (m_hThread) {
    // The thread works with the sheet and this page, so destruction waits until it has ended.
    // After a handled end notice the handle is null and there is nothing to wait for.
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
}

BOOL ovnCFWPage::OnInitDialog() {
  // Relies on four consecutive controls and four consecutive text numbers: i = 2 puts kTextStep1 +
  // 2 into control 1019.
  for (int i = 0; i < 4; ++i)
    SetDlgItemText(1017 + i, LoadText(static_cast<WORD>(kTextStep1 + i)).c_str());
  return TRUE;
}

BOOL ovnCFWPage::OnSetActive() {
  ShowPageTitle(*this);
  // The window and the progress view are set before the thread starts, as it may report progress
  // or finish at once.
  g_progressPage = m_hWnd;
  SetProgressView(this);
  CPropertySheet* sheet = GetSheet();
  ShowWindow(sheet->GetDlgItem(IDCANCEL), SW_HIDE);
  sheet->SetWizardButtons(PSWIZB_DISABLEDFINISH);
  // The high bit tells whether the key is down at this moment; the mask drops the bit for earlier
  // presses.
  m_bRightCtrl = (GetAsyncKeyState(0xA3) & 0x8000) != 0;  // VK_RCONTROL
  m_hThread = CreateThread(nullptr, 0, &RunThread, sheet, 0, nullptr);
  return TRUE;
}

bool ovnCFWPage::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT*) {
  if (message != kRunEnded) return false;
  // A repeated notice is consumed without effect, since the first one has cleared the handle.
  if (!m_hThread) return true;
  WaitForSingleObject(m_hThread, 3000);
  CloseHandle(m_hThread);
  // Cleared before the message boxes below, which dispatch messages while they are open.
  m_hThread = nullptr;
  SetProgressView(nullptr);
  if (wParam) {
    MessageBoxW(m_hWnd, LoadText(kTextDone).c_str(), u"", MB_ICONINFORMATION);
    GetSheet()->EndDialog(0);
  } else {
    // After a failure the sheet stays open with Finish enabled; success closes it once the box is
    // dismissed.
    GetSheet()->SetWizardButtons(PSWIZB_FINISH);
    MessageBoxW(m_hWnd, LoadText(kTextFailed).c_str(), u"", MB_ICONERROR);
  }
  return true;
}

void ovnCFWPage::SetText(int control, const std::u16string& text) {
  SetDlgItemTextW(m_hWnd, control, text.c_str());
}

void ovnCFWPage::SetRange(int control, int32_t low, int32_t high) {
  // The message packs both limits into 16 bits each, so low and high must lie between 0 and 65535.
  SendDlgItemMessageW(m_hWnd, control, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void ovnCFWPage::SetPos(int control, int32_t pos) {
  SendDlgItemMessageW(m_hWnd, control, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

void ovnCFWPage::SetIcon(int control, int iconResource) {
  // With a null instance this loads a predefined system icon, which is shared and must not be
  // destroyed.
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(iconResource));
  SendDlgItemMessageW(m_hWnd, control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// ---- sheet -----------------------------------------------------------------

ovnCFWSheet::ovnCFWSheet() : CPropertySheet(u"Sheet", nullptr, 0) {
  // The order fixes the page indexes that SetDevicePresent tests: 0 welcome, 1 licence, 2
  // progress.
  AddPage(&m_welcome);
  AddPage(&m_licence);
  AddPage(&m_progress);
}

ovnCFWSheet::~ovnCFWSheet() = default;

BOOL ovnCFWSheet::OnInitDialog() {
  // Turns "a.inf" into "C:\Pkg\a.inf". An empty name stays empty, so that LaunchDriverSetup can
  // still recognise that no setup program or driver was given. ReadPackageHeader must have run
  // before, and a second pass would add the folder twice.
  if (!m_strDriverFile.IsEmpty()) m_strDriverFile = InProgramFolder(m_strDriverFile).c_str();
  if (!m_strSetupProgram.IsEmpty()) m_strSetupProgram = InProgramFolder(m_strSetupProgram).c_str();
  // Start may call SetDevicePresent before it returns, when a device is already attached.
  m_notify->Start(m_strSetupProgram.str(), this, nullptr, m_strDriverFile.str());
  return TRUE;
}

void ovnCFWSheet::SetDevicePresent(int present) {
  if (present == m_bDevicePresent) return;
  m_bDevicePresent = present;
  // On the licence page any change leads back to the welcome page, where the model is checked
  // again. On the progress page just the flag changes, so a running update is not disturbed.
  switch (GetActiveIndex()) {
    case 0: SendMessageW(m_welcome.m_hWnd, WM_SHOWWINDOW, TRUE, 0); break;
    case 1: SetActivePage(0); break;
    default: break;
  }
}

BOOL ovnCFWSheet::OnEraseBkgnd(HDC dc) {
  CPropertySheet::OnEraseBkgnd(dc);
  CPropertyPage* page = GetActivePage();
  HWND separator = GetDlgItem(ID_WIZSEPARATOR);
  // Pages without a header, or a sheet without bitmap or separator, keep the plain background.
  if (m_dib.empty() || !page || (page->m_psp.dwFlags & PSP_HIDEHEADER) || !separator) return TRUE;
  RECT line, client;
  GetWindowRect(separator, &line);
  POINT top{line.left, line.top};
  ScreenToClient(m_hWnd, &top);
  GetClientRect(m_hWnd, &client);
  // The erase comes from BeginPaint with the sheet's own window DC.
  m_dib.DrawOnScreen(dc, 0, 0, client.right, top.y - 1);
  return TRUE;
}

// Returns 0 when the file cannot be loaded and 1 otherwise, even if nodes or attributes are
// absent; the matching members then keep their values.
int ovnCFWSheet::ReadPackageHeader() {
  ce::XmlDocument doc;
  const std::u16string path = GetProgramFolder() + u"ovnFWUpd.xml";
  if (!doc.Load(path.c_str())) return 0;
  if (ce::XmlNode* root = doc.Document()->SelectSingleNode(u"//ovnFWUpdate"))
    if (const std::u16string* model = root->Attribute(u"target-model"))
      m_strTargetModel = model->c_str();
  if (ce::XmlNode* ksd = doc.Document()->SelectSingleNode(u"//ovnFWUpdateKSD")) {
    if (const std::u16string* file = ksd->Attribute(u"file")) m_strDriverFile = file->c_str();
    // A 32-bit process on 64-bit Windows takes the x64 program.
    const std::u16string* setup = ksd->Attribute(IsWow64() ? u"x64Handler" : u"x86Handler");
    if (setup) m_strSetupProgram = setup->c_str();
  }
  return 1;
}

// ---- application -----------------------------------------------------------

BOOL CUpliftApp::InitInstance() {
  if (!LoadLanguageLibraries()) return FALSE;
  SetRegistryKey(u"Local AppWizard-Generated Applications");
  RegisterWizardResources();
  ovnCFWSheet sheet;
  m_pMainWnd = &sheet;
  // No bitmaps are handed to the property sheet; the header picture comes from m_dib, drawn in
  // OnEraseBkgnd.
  sheet.m_psh.hbmWatermark = nullptr;
  sheet.m_psh.hbmHeader = nullptr;
  sheet.m_psh.dwFlags |= PSH_WIZARD97 | PSH_USEHBMHEADER | PSH_HEADER | PSH_WIZARD;
  sheet.m_dib.LoadResource(155);
  sheet.ReadPackageHeader();
  m_sheet = &sheet;
  sheet.DoModal();
  // The sheet lives on this stack frame, so both pointers to it are cleared before it goes away.
  m_sheet = nullptr;
  m_pMainWnd = nullptr;
  // FALSE after a completed run too: the modal sheet was the whole program, and no message loop
  // should follow.
  return FALSE;
}

int CUpliftApp::ExitInstance() {
  FreeLanguageLibraries();
  return CWinApp::ExitInstance();
}

}  // namespace uplift
