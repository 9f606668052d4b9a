// The kit's modal dialogs: SimpleDialog runs a kit window modally from
// template 103 of the language library and keeps the process-wide stack of
// open dialogs; on it the message, question, popup, no-card and busy
// dialogs. Beside them the memory card tests. The open-dialog stack and
// the picture cache are locked: the busy animation's worker thread uses
// them while the UI thread goes on.
#pragma once

#include <vector>

#include "media/uicontrols.h"

constexpr UINT kUiMsgCloseDialogs = 0x1000;
constexpr INT_PTR kUiDialogClosedFromHere = 4096;
constexpr UINT kUiDialogTemplate = 103;

class SimpleDialog : public UiWindow {
 public:
  SimpleDialog();
  // Deletes the brush and takes the window off the open-dialog stack.
  ~SimpleDialog() override;
  LRESULT DefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
  int32_t DispatchMessageMap(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  const UiMessageMap* GetMessageMap() const override;

  virtual LRESULT OnOk();
  virtual LRESULT OnCancel();
  virtual LRESULT OnCtlColorButton(HDC dc, HWND control);
  virtual LRESULT OnSettingChange() { return 0; }
  virtual LRESULT QueryDlgCode() { return 0; }
  virtual LRESULT CloseFromHere();
  // WM_INITDIALOG of the concrete dialogs.
  virtual LRESULT OnInitDialog() { return 1; }

  // The end result; -1 when the template is missing.
  INT_PTR DoModal(HINSTANCE module, UINT templateId, HWND parent);

  static const UiMessageMap s_messageMap;

 protected:
  HBRUSH m_brush = nullptr;
};

// The open dialogs' windows, in opening order.
std::vector<HWND> UiOpenDialogs();

// The window a dialog was opened over: its parent, else the open dialog
// under it (a modal dialog is top-level, owned but without a parent); null
// for the first.
HWND UiDialogUnder(HWND window);

// Message and question dialogs: background, icon and title, a body text,
// one button (kind other than 1) or two.
class SimpleMessageBase : public SimpleDialog {
 public:
  SimpleMessageBase(const WCHAR* title, const WCHAR* body, int32_t kind, int32_t value);
  ~SimpleMessageBase() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  LRESULT OnButtonClicked(LPARAM sender);

  SimpleBmpButton* LeftButton() const { return m_left; }
  SimpleBmpButton* RightButton() const { return m_right; }
  SimpleBmpButton* SingleButton() const { return m_single; }
  SimpleLabel* TitleLabel() const { return m_title; }
  // The pictures' ids in the order they are loaded.
  std::vector<int32_t> PictureIds() const;

  static const UiMessageMap s_messageMap;

 protected:
  SimpleLabel* m_title = nullptr;
  SimpleBmpButton* m_right = nullptr;
  SimpleBmpButton* m_left = nullptr;
  SimpleBmpButton* m_single = nullptr;
  int32_t m_kind;
  int32_t m_value;
  std::u16string m_body;
  std::u16string m_titleText;
  RECT m_client{};
  UiBitmap* m_pictures[12] = {};
};

class SimpleMessageDialog : public SimpleMessageBase {
 public:
  using SimpleMessageBase::SimpleMessageBase;
  LRESULT OnActivateRequest() override;
  void OnCardRemoved(int32_t) override;
};

class SimpleQuestionDialog : public SimpleMessageBase {
 public:
  using SimpleMessageBase::SimpleMessageBase;
};

class SimplePopupDialog : public SimpleDialog {
 public:
  SimplePopupDialog(const WCHAR* upper, const WCHAR* lower, HINSTANCE module);
  ~SimplePopupDialog() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;
  void Draw();

  static const UiMessageMap s_messageMap;

 private:
  WCHAR m_upper[260] = {};
  WCHAR m_lower[260] = {};
  HINSTANCE m_module;
  RECT m_client{};
  HDC m_memDC = nullptr;
  HBITMAP m_section = nullptr;
  HGDIOBJ m_previous = nullptr;
  uint16_t* m_pixels = nullptr;
  UiBitmapInfo m_info{};
  UiBitmap* m_pictures[3] = {};
};

class SimpleNoCardDialog : public SimpleDialog {
 public:
  explicit SimpleNoCardDialog(HINSTANCE module);
  ~SimpleNoCardDialog() override;
  LRESULT OnInitDialog() override;
  LRESULT OnPaint() override;
  void OnCardInserted(int32_t) override;
  const UiMessageMap* GetMessageMap() const override;
  SimpleBmpButton* Button() const { return m_button; }

  static const UiMessageMap s_messageMap;

 private:
  HINSTANCE m_module;
  SimpleLabel* m_label = nullptr;
  SimpleBmpButton* m_button = nullptr;
  UiBitmap* m_pictures[6] = {};
};

class SimpleBusyDialog : public SimpleDialog {
 public:
  SimpleBusyDialog();
  ~SimpleBusyDialog() override;
  LRESULT OnInitDialog() override;
  int32_t OnDraw(HDC dc, PAINTSTRUCT* ps) override;
  const UiMessageMap* GetMessageMap() const override;

  virtual int32_t FrameCount() const { return 16; }
  virtual UiBitmap* FramePicture(int32_t index);
  virtual UiBitmap* FrameMask(int32_t index);
  virtual void ReleaseFrame(int32_t index);
  virtual RECT DefaultRect() const { return RECT{70, 110, 170, 210}; }
  virtual void Step();
  int32_t FrameIndex() const { return m_index; }

  static const UiMessageMap s_messageMap;

 private:
  RECT m_rect{};
  UiBitmap** m_frames = nullptr;
  UiBitmap* m_mask = nullptr;
  HDC m_memDC = nullptr;
  HBITMAP m_section = nullptr;
  HGDIOBJ m_previous = nullptr;
  uint16_t* m_pixels = nullptr;
  UiBitmapInfo m_info{};
  UiBitmap* m_screen = nullptr;
  int32_t m_index = -1;
};

INT_PTR UiShowMessageDialog(HWND parent, HINSTANCE module, const WCHAR* title, const WCHAR* body,
                            int32_t kind, int32_t value);
INT_PTR UiShowQuestionDialog(HWND parent, HINSTANCE module, const WCHAR* title, const WCHAR* body,
                             int32_t kind, int32_t value);
INT_PTR UiShowPopupDialog(HWND parent, HINSTANCE module, const WCHAR* upper, const WCHAR* lower);
INT_PTR UiShowNoCardDialog(HINSTANCE module, UINT templateId, HWND parent);
// The busy animation on a worker thread of its own; a second start only
// changes the module.
void UiBusyStart(HINSTANCE module);
// Ends the busy dialog by a message to it and waits for its thread: when
// this returns the thread is gone, the dialog deleted and its pictures
// released.
void UiBusyStop();
// 1 when "\SDMMC" exists.
int32_t SysIsCardPresent();
// 1 when a test file cannot be written on the card (none is left behind).
int32_t UiIsCardReadOnly();
