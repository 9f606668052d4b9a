// The few application-framework classes the PC wizard is written against:
// the application object, a wide string, windows by handle, and the
// Wizard97 property sheet with its pages, drawn by platform/user. The sheet
// is a top-level window centred on the PC screen: a white header band (the
// program paints its picture there), the separator line 12327, the active
// page's dialog, and the Back, Next, Finish and Cancel buttons that
// PSM_SETWIZBUTTONS shows and enables.
#pragma once

#include <ce/windlg.h>
#include <ce/winuser.h>

#include <string>
#include <vector>

#define PSM_SETWIZBUTTONS (WM_USER + 112)
#define PSWIZB_BACK 0x1u
#define PSWIZB_NEXT 0x2u
#define PSWIZB_FINISH 0x4u
#define PSWIZB_DISABLEDFINISH 0x8u
#define PSP_HIDEHEADER 0x00000800u
#define PSH_WIZARD 0x00002000u
#define PSH_WIZARD97 0x01000000u
#define PSH_HEADER 0x00080000u
#define PSH_USEHBMHEADER 0x00100000u
#define ID_WIZBACK 0x3023
#define ID_WIZNEXT 0x3024
#define ID_WIZFINISH 0x3025
#define ID_WIZSEPARATOR 0x3027

class CString {
 public:
  CString() = default;
  CString(const char16_t* text) : s_(text ? text : u"") {}
  CString(std::u16string text) : s_(std::move(text)) {}
  operator const char16_t*() const { return s_.c_str(); }
  const std::u16string& str() const { return s_; }
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  CString Left(int n) const { return CString(s_.substr(0, n < 0 ? 0 : static_cast<size_t>(n))); }
  CString& operator=(const char16_t* text) {
    s_ = text ? text : u"";
    return *this;
  }
  CString& operator+=(const CString& o) {
    s_ += o.s_;
    return *this;
  }
  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  bool operator==(const CString& o) const { return s_ == o.s_; }

 private:
  std::u16string s_;
};

class CWnd {
 public:
  virtual ~CWnd() = default;
  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  void SetDlgItemText(int id, const char16_t* text) { ::SetDlgItemTextW(m_hWnd, id, text); }
};

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return 0; }
  void SetRegistryKey(const char16_t* key) { m_registryKey = key; }
  CWnd* m_pMainWnd = nullptr;
  std::u16string m_registryKey;
};
// The one application object; null before it is built.
CWinApp* AfxGetApp();

class CPropertySheet;

class CPropertyPage : public CWnd {
 public:
  explicit CPropertyPage(UINT templateId) : m_templateId(templateId) {}
  struct {
    DWORD dwSize = 48;
    DWORD dwFlags = 0;
  } m_psp;
  UINT m_templateId;
  CPropertySheet* GetSheet() const { return m_sheet; }

  virtual BOOL OnInitDialog() { return TRUE; }
  virtual BOOL OnSetActive() { return TRUE; }
  virtual BOOL OnKillActive() { return TRUE; }
  // 0 goes on to the next (previous) page, -1 stays.
  virtual LRESULT OnWizardNext() { return 0; }
  virtual LRESULT OnWizardBack() { return 0; }
  virtual void OnShowWindow(BOOL show) { (void)show; }
  // Other messages to the page; true when handled.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 private:
  friend class CPropertySheet;
  CPropertySheet* m_sheet = nullptr;
  bool m_activated = false;
};

class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(const char16_t* caption, CWnd* parent = nullptr, UINT startPage = 0);
  ~CPropertySheet() override;
  struct {
    DWORD dwFlags = 0;
    HBITMAP hbmWatermark = nullptr;
    HBITMAP hbmHeader = nullptr;
  } m_psh;
  void AddPage(CPropertyPage* page) { m_pages.push_back(page); }
  CPropertyPage* GetPage(int index) const {
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[index] : nullptr;
  }
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  int GetActiveIndex() const { return m_active; }
  CPropertyPage* GetActivePage() const { return GetPage(m_active); }
  BOOL SetActivePage(int index);
  void SetWizardButtons(DWORD flags) { PostMessageW(m_hWnd, PSM_SETWIZBUTTONS, 0, flags); }
  // Creates the sheet, shows the start page and runs until EndDialog.
  INT_PTR DoModal();
  void EndDialog(INT_PTR result);
  // The buttons shown and enabled now (PSWIZB_* bits, 0x8 disabled Finish).
  DWORD WizardButtons() const { return m_buttons; }

  virtual BOOL OnInitDialog() { return TRUE; }
  // Paints the sheet's background; true when it drew the header itself.
  virtual BOOL OnEraseBkgnd(HDC dc);
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The sheet's layout on the screen, for tests and the header painting.
  RECT PageRect() const { return m_pageRect; }

 private:
  static LRESULT SheetProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam);
  void ApplyButtons(DWORD flags);
  void Click(int id);

  std::u16string m_caption;
  std::vector<CPropertyPage*> m_pages;
  int m_active = -1;
  UINT m_start;
  DWORD m_buttons = 0;
  bool m_done = false;
  INT_PTR m_result = 0;
  RECT m_pageRect{};
  HWND m_buttonsHwnd[4] = {};
  HWND m_separator = nullptr;
};
