// The application object and the Wizard97 sheet on platform/user dialogs.
#include "ce/mfcshim.h"

#include <ce/framebuffer.h>

#include <map>
#include <mutex>

namespace {

// Holds the most recently constructed CWinApp as a borrowed pointer. It is null before
// construction and again after that object is destroyed.
CWinApp* g_app = nullptr;

// Guards both window maps below, which borrow their pointers and own nothing. SheetOf and PageOf
// copy the pointer out and release the lock before any handler runs, because handlers send further
// messages into these procedures and a std::mutex must not be locked twice by one thread.
std::mutex g_lock;
std::map<HWND, CPropertySheet*> g_sheets;
std::map<HWND, CPropertyPage*> g_pages;

// The sheet in dialog units: header band, separator, page, buttons.
constexpr int kSheetCx = 330, kSheetCy = 236, kHeaderCy = 36, kButtonsY = 214;

// The numbers repeat the constants above by hand, so both must change together. Next and Finish
// share one rectangle at 201,214, which is why ApplyButtons shows one and hides the other.
const char* kSheetTemplate =
    "DIALOG 330 236 \"\"\n"
    "ETCHEDLINE 12327 0 36 330 1\n"
    "ETCHEDLINE -1 0 208 330 1\n"
    "PUSHBUTTON 12323 151 214 50 14 \"< Back\"\n"
    "DEFPUSHBUTTON 12324 201 214 50 14 \"Next >\"\n"
    "DEFPUSHBUTTON 12325 201 214 50 14 \"Finish\"\n"
    "PUSHBUTTON 2 263 214 50 14 \"Cancel\"\n";

CPropertySheet* SheetOf(HWND w) {
  std::lock_guard lk(g_lock);
  auto it = g_sheets.find(w);
  return it == g_sheets.end() ? nullptr : it->second;
}

CPropertyPage* PageOf(HWND w) {
  std::lock_guard lk(g_lock);
  auto it = g_pages.find(w);
  return it == g_pages.end() ? nullptr : it->second;
}

// The page pointer arrives in lParam of WM_INITDIALOG and is looked up by window from then on.
// Messages that come before that find no page and are reported as unhandled.
INT_PTR PageProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* page = reinterpret_cast<CPropertyPage*>(lParam);
    {
      std::lock_guard lk(g_lock);
      g_pages[w] = page;
    }
    page->m_hWnd = w;
    return page->OnInitDialog();
  }
  CPropertyPage* page = PageOf(w);
  if (!page) return FALSE;
  if (message == WM_DESTROY) {
    std::lock_guard lk(g_lock);
    g_pages.erase(w);
    // The null handle makes SetActivePage create the window afresh on the next visit.
    page->m_hWnd = nullptr;
    return FALSE;
  }
  if (message == WM_SHOWWINDOW) {
    page->OnShowWindow(static_cast<BOOL>(wParam));
    return TRUE;
  }
  LRESULT result = 0;
  return page->OnMessage(message, wParam, lParam, &result) ? TRUE : FALSE;
}

}  // namespace

CWinApp::CWinApp() { g_app = this; }
CWinApp::~CWinApp() {
  // An older object that dies after a newer one has registered must not clear the newer one's
  // entry.
  if (g_app == this) g_app = nullptr;
}
CWinApp* AfxGetApp() { return g_app; }

bool CPropertyPage::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

CPropertySheet::CPropertySheet(const char16_t* caption, CWnd*, UINT startPage)
    : m_caption(caption ? caption : u""), m_start(startPage) {}

CPropertySheet::~CPropertySheet() {
  if (m_hWnd) DestroyWindow(m_hWnd);
}

bool CPropertySheet::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

BOOL CPropertySheet::OnEraseBkgnd(HDC dc) {
  RECT r;
  GetClientRect(m_hWnd, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  CPropertyPage* page = GetActivePage();
  // The white band belongs to the active page, so SetActivePage invalidates the whole sheet after
  // a switch to have it painted or removed.
  if (page && !(page->m_psp.dwFlags & PSP_HIDEHEADER)) {
    RECT header{0, 0, r.right, ce::dialog_y(kHeaderCy)};
    FillRect(dc, &header, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  return TRUE;
}

LRESULT CPropertySheet::SheetProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* sheet = reinterpret_cast<CPropertySheet*>(lParam);
    std::lock_guard lk(g_lock);
    g_sheets[w] = sheet;
    sheet->m_hWnd = w;
    return TRUE;
  }
  CPropertySheet* sheet = SheetOf(w);
  if (!sheet) return FALSE;
  switch (message) {
    case WM_DESTROY: {
      std::lock_guard lk(g_lock);
      g_sheets.erase(w);
      return FALSE;
    }
    case WM_ERASEBKGND: return sheet->OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case PSM_SETWIZBUTTONS: sheet->ApplyButtons(static_cast<DWORD>(lParam)); return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        if (id == ID_WIZBACK || id == ID_WIZNEXT || id == ID_WIZFINISH || id == IDCANCEL) {
          sheet->Click(id);
          return TRUE;
        }
      }
      break;
    case WM_CLOSE: sheet->EndDialog(IDCANCEL); return TRUE;
    default: break;
  }
  LRESULT result = 0;
  return sheet->OnMessage(message, wParam, lParam, &result) ? TRUE : FALSE;
}

void CPropertySheet::ApplyButtons(DWORD flags) {
  // Click tests these stored flags. With PSWIZB_BACK | PSWIZB_FINISH, Back and Finish are enabled
  // while Next is disabled and hidden; PSWIZB_DISABLEDFINISH shows Finish greyed.
  m_buttons = flags;
  const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  HWND back = GetDlgItem(ID_WIZBACK), next = GetDlgItem(ID_WIZNEXT), fin = GetDlgItem(ID_WIZFINISH);
  EnableWindow(back, (flags & PSWIZB_BACK) != 0);
  EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
  EnableWindow(fin, (flags & PSWIZB_FINISH) != 0);
  ShowWindow(next, finish ? SW_HIDE : SW_SHOW);
  ShowWindow(fin, finish ? SW_SHOW : SW_HIDE);
  for (HWND b : {back, next, fin}) InvalidateRect(b, nullptr, TRUE);
}

void CPropertySheet::Click(int id) {
  CPropertyPage* page = GetActivePage();
  switch (id) {
    case ID_WIZNEXT:
      if (!(m_buttons & PSWIZB_NEXT)) return;
      // A return of 0 lets the sheet move on and any other value keeps the page. m_active is read
      // after the handler returns, so a handler that switches pages itself shifts the starting
      // point.
      if (page && page->OnWizardNext() == 0) SetActivePage(m_active + 1);
      break;
    case ID_WIZBACK:
      if (!(m_buttons & PSWIZB_BACK)) return;
      if (page && page->OnWizardBack() == 0) SetActivePage(m_active - 1);
      break;
    case ID_WIZFINISH:
      if (m_buttons & PSWIZB_FINISH) EndDialog(ID_WIZFINISH);
      break;
    case IDCANCEL:
      if (IsWindowVisible(GetDlgItem(IDCANCEL))) EndDialog(IDCANCEL);
      break;
    default: break;
  }
}

// Returns FALSE when the index has no page, the sheet has no window, the old page refuses in
// OnKillActive, or the page window cannot be created.
BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* next = GetPage(index);
  if (!next || !m_hWnd) return FALSE;
  if (CPropertyPage* old = GetActivePage()) {
    if (!old->OnKillActive()) return FALSE;
    ShowWindow(old->m_hWnd, SW_HIDE);
    SendMessageW(old->m_hWnd, WM_SHOWWINDOW, FALSE, 0);
  }
  if (!next->m_hWnd) {
    // Set before the window exists because CreateDialogParamW runs OnInitDialog through PageProc,
    // which also fills in m_hWnd. A page window is created on the first visit and then kept hidden
    // between visits.
    next->m_sheet = this;
    HWND page = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(next->m_templateId), m_hWnd, &PageProc,
                                   reinterpret_cast<LPARAM>(next));
    if (!page) return FALSE;
    MoveWindow(page, m_pageRect.left, m_pageRect.top, m_pageRect.right - m_pageRect.left,
               m_pageRect.bottom - m_pageRect.top, FALSE);
  }
  // Updated before OnSetActive so that code run from that handler already sees the new index.
  m_active = index;
  next->OnSetActive();
  next->m_activated = true;
  ShowWindow(next->m_hWnd, SW_SHOW);
  SendMessageW(next->m_hWnd, WM_SHOWWINDOW, TRUE, 0);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  return TRUE;
}

INT_PTR CPropertySheet::DoModal() {
  m_done = false;
  HWND sheet = ce::create_dialog_from_text(kSheetTemplate, nullptr, &SheetProc,
                                           reinterpret_cast<LPARAM>(this));
  if (!sheet) return -1;
  SetWindowTextW(sheet, m_caption.c_str());
  const int32_t w = ce::dialog_x(kSheetCx), h = ce::dialog_y(kSheetCy);
  MoveWindow(sheet, (ce::screen_width() - w) / 2, (ce::screen_height() - h) / 2, w, h, FALSE);
  // The page area runs from 36 + 2 = 38 to 214 - 8 = 206 dialog units, between the separator lines
  // at 36 and 208.
  m_pageRect = RECT{ce::dialog_x(7), ce::dialog_y(kHeaderCy + 2), w - ce::dialog_x(7),
                    ce::dialog_y(kButtonsY - 8)};
  // These defaults come before OnInitDialog and the first page's OnSetActive, so buttons chosen
  // there are not overwritten.
  ApplyButtons(PSWIZB_BACK | PSWIZB_NEXT);
  ShowWindow(sheet, SW_SHOW);
  OnInitDialog();
  SetActivePage(static_cast<int>(m_start));
  MSG msg;
  while (!m_done && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Each destroy passes through PageProc and clears the page's handle, so another DoModal starts
  // with new windows.
  for (CPropertyPage* page : m_pages)
    if (page->m_hWnd) DestroyWindow(page->m_hWnd);
  DestroyWindow(sheet);
  m_hWnd = nullptr;
  m_active = -1;
  return m_result;
}

// Only records the result and wakes the loop; DoModal destroys the windows once the running
// handler has returned. Without the posted WM_NULL, GetMessageW could stay blocked with m_done
// already set.
void CPropertySheet::EndDialog(INT_PTR result) {
  m_result = result;
  m_done = true;
  if (m_hWnd) PostMessageW(m_hWnd, WM_NULL, 0, 0);
}
