// The view library's on-screen keyboard: SimpleKeyBoard is the child
// window, TransKeyBorad (so spelled) the windowless keyboard drawn into
// its back buffer, TransKeyButton one key. Pages of letters (two), digits
// and symbols come from the language library's strings; the arrow keys
// move a highlight over a 6 x 7 grid and Enter types the highlighted key.
// Characters go to a target window as WM_CHAR, the caret keys as the edit
// line's messages, OK and Cancel to the owner as WM_COMMAND 1 and 2.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "media/uicontrols.h"
#include "photoview/transbutton.h"

// Command codes of the keys; printable keys carry their characters.
constexpr int32_t kKeyBackspace = 0x10004, kKeyEnter = 0x10005, kKeyCursorLeft = 0x10006,
                  kKeyCursorRight = 0x10007, kKeyLetters0 = 0x10008, kKeyShift = 0x10009,
                  kKeyDigits = 0x1000A, kKeyLetters2 = 0x1000B, kKeySymbols = 0x1000C,
                  kKeyPreviousSymbols = 0x1000D, kKeyNextSymbols = 0x1000E, kKeyOk = 0x1000F,
                  kKeyCancel = 0x10010;

class IKeyButtonListener {
 public:
  virtual void OnKey(int32_t code) = 0;
  virtual void RequestRedraw() = 0;

 protected:
  ~IKeyButtonListener() = default;
};

class TransKeyButton : public TransButton {
 public:
  // Text rectangles relative to the key's corner; null: the key's own.
  TransKeyButton(IKeyButtonListener* listener, int32_t code1, int32_t code2, const WCHAR* label1,
                 const WCHAR* label2, UiBitmap* pressed, UiBitmap* pressedMask, UiBitmap* normal,
                 UiBitmap* normalMask, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY,
                 int32_t width, int32_t height, const RECT* normalText, const RECT* pressedText,
                 HWND owner, uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight);
  ~TransKeyButton() override;
  void SetCodes(int32_t code1, int32_t code2) { m_code1 = code1, m_code2 = code2; }
  // Shared fonts: the key's own are deleted.
  void SetFonts(HFONT font1, HFONT font2);
  void ToggleShift() { m_shift = !m_shift; }
  int32_t Shifted() const { return m_shift; }
  virtual void Fire();
  int32_t Paint() override;
  void OnPenDown(int32_t, int32_t) override {}
  void OnPenUp(int32_t, int32_t) override { m_listener->RequestRedraw(); }
  // A tap fires after the pen-up is over (the page may be rebuilt).
  void OnClick(int32_t, int32_t) override { m_clicked = 1; }
  int32_t TakeClick() {
    const int32_t c = m_clicked;
    m_clicked = 0;
    return c;
  }
  int32_t Code() const { return m_shift ? m_code2 : m_code1; }
  const WCHAR* Label1() const { return m_label1; }
  const WCHAR* Label2() const { return m_label2; }

 protected:
  IKeyButtonListener* m_listener;
  int32_t m_code1, m_code2;
  int32_t m_offsetX, m_offsetY;
  WCHAR m_label1[30] = {}, m_label2[30] = {};
  int32_t m_shift = 0;
  int32_t m_clicked = 0;
  HFONT m_font1 = nullptr, m_font2 = nullptr;
  int32_t m_ownsFonts = 1;
  RECT m_normalText{}, m_pressedText{};
  UiBitmap *m_pressedImage, *m_pressedMask, *m_normalImage, *m_normalMask;
};

// Shows "&" while neither pressed nor highlighted.
class TransKeySideButton : public TransKeyButton {
 public:
  using TransKeyButton::TransKeyButton;
  int32_t Paint() override;
};

class TransKeyBorad : public TransControl, public IKeyButtonListener {
 public:
  TransKeyBorad(HWND owner, HINSTANCE resources, int32_t x, int32_t y, int32_t width,
                int32_t height, uint16_t* pixels, HDC dc, int32_t bufferWidth,
                int32_t bufferHeight);
  ~TransKeyBorad() override;

  void SetFonts(int32_t size1, int32_t size2, int32_t, const WCHAR* face, int32_t bold,
                int32_t italic);
  // Images, fixed keys and the second letters page: 1 when all succeeded.
  int32_t Build();
  void SetTarget(HWND target) { m_target = target; }
  void SetResourceModule(HINSTANCE module);
  int32_t OnKeyCode(int32_t code);
  int32_t OnPenDownAt(int32_t x, int32_t y);
  int32_t OnPenUpAt(int32_t x, int32_t y);
  int32_t Paint() override;
  void OnKey(int32_t code) override;
  void RequestRedraw() override;

  int32_t Mode() const { return m_mode; }
  int32_t SubPage() const { return m_subPage; }
  TransKeyButton* Highlighted() const;
  TransKeyButton* Cell(int32_t row, int32_t column) const { return m_grid[row][column]; }
  int32_t PageKeyCount() const { return int32_t(m_pageKeys.size()); }
  TransKeyButton* PageKey(int32_t i) const { return m_pageKeys[size_t(i)].get(); }
  TransKeyButton* FixedKey(int32_t i) const { return m_fixed[i].get(); }

 private:
  int32_t LoadImages();
  int32_t CreateFixedKeys();
  void PageCommand(int32_t command);
  void BuildLetters(int32_t page, UINT normal, UINT shifted);
  void BuildDigits();
  void BuildSymbols(int32_t sub);
  TransKeyButton* AddPageKey(std::unique_ptr<TransKeyButton> key);
  std::unique_ptr<TransKeyButton> PageSwitchKey(int32_t left, int32_t code);
  void Place(TransKeyButton* key, int32_t row, int32_t first, int32_t last);
  void PlaceFixed();
  void FindHighlight();
  void Move(int32_t dRow, int32_t dColumn);
  void SetHighlightKey(TransKeyButton* key);
  void FireHighlighted();
  void Send(UINT message, WPARAM wParam);
  UiBitmap* Img(int32_t id) const;

  int32_t m_mode = 2;
  std::vector<std::unique_ptr<TransKeyButton>> m_pageKeys;
  std::unique_ptr<TransKeyButton> m_fixed[9];
  HFONT m_font1 = nullptr, m_font2 = nullptr;
  HWND m_target = nullptr;
  HINSTANCE m_resources;
  int32_t m_command = 2;
  TransKeyButton* m_grid[6][7] = {};
  std::map<int32_t, UiBitmap*> m_images;
  int32_t m_row = -1, m_column = -1;
  int32_t m_subPage = 0;
};

class SimpleKeyBoard : public SimpleControl {
 public:
  explicit SimpleKeyBoard(UiBitmap* ownerData);
  ~SimpleKeyBoard() override;
  // 0 also when the window exists but the keyboard could not be built.
  int32_t Create(HWND parent, HINSTANCE instance, int x, int y, int width, int height) override;
  int32_t OnCreated() override;
  void Redraw() override;
  void GetClassName(WCHAR* buffer) override;
  void OnUpKeyDown() override { Key(38); }
  void OnDownKeyDown() override { Key(40); }
  void OnLeftKeyDown() override { Key(37); }
  void OnRightKeyDown() override { Key(39); }
  void OnEnterKeyDown() override { Key(13); }
  void OnLButtonDown(int32_t x, int32_t y) override;
  void OnLButtonUp(int32_t x, int32_t y) override;
  LRESULT OnGetDlgCode(WPARAM, LPARAM) override { return DLGC_STATIC; }
  const UiMessageMap* GetMessageMap() const override;
  void SetInstance(HINSTANCE instance) override { SetResourceModule(instance); }

  void SetTarget(HWND target);
  void SetResourceModule(HINSTANCE module);
  void Key(int32_t code);
  TransKeyBorad* Board() const { return m_board.get(); }

  static const UiMessageMap s_messageMap;

 private:
  std::unique_ptr<TransKeyBorad> m_board;
  HWND m_target = nullptr;
  int32_t m_setUp = 0;
};
