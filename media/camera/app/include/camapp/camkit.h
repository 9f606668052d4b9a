// The camera's own window kit for its settings dialog: a modal dialog base
// over a template of the language library, an owner-drawn drop-down box
// and a label, both drawn into a 5-6-5 buffer over the dialog's background
// picture with skin images from "snapres.dat"; and the precise clock the
// recording statistics read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camapp/skinpack.h"
#include "ce/windlg.h"
#include "ce/winuser.h"

namespace camapp {

// What the drop-down box tells its parent (long parameter: the box).
constexpr UINT kCamComboSelChange = 0xFD5A3F;  // word: the new index
constexpr UINT kCamComboOpening = 0xFD5A40;
constexpr UINT kCamComboOpened = 0xFD5A41;
constexpr UINT kCamComboClosing = 0xFD5A42;
constexpr UINT kCamComboClosed = 0xFD5A43;
constexpr UINT kCamLabelClicked = 0x3F566;
constexpr WCHAR kCamComboClass[] = u"SimpleCombobox for camera ";
constexpr WCHAR kCamLabelClass[] = u"simple label for camera";
constexpr int32_t kCamLabelChars = 255;

// Registers a kit window class: the name unregistered first, a class that
// still exists (error 1410) counted as registered. 1 on success.
int32_t CamKitRegisterClass(const WCHAR* name, WNDPROC proc);

// A kit child window drawing into its own 5-6-5 buffer over the part of
// the parent's background picture it covers.
class CamKitControl {
 public:
  explicit CamKitControl(const PackImage* background);
  virtual ~CamKitControl();
  CamKitControl(const CamKitControl&) = delete;
  CamKitControl& operator=(const CamKitControl&) = delete;

  // Hidden unless visible; 1 on success.
  int32_t Create(HWND parent, int x, int y, int width, int height, bool visible);
  HWND Window() const { return window_; }
  // points: character height; format: DrawTextW's.
  void SetFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold, int32_t italic,
               UINT format);
  virtual void Redraw() = 0;
  const uint16_t* Pixels() const { return pixels_; }
  int32_t Stride() const { return stride_; }

 protected:
  virtual const WCHAR* ClassName() const = 0;
  virtual LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  // The buffer for the window's present size.
  bool Resize(int32_t width, int32_t height);
  void FillBackground();
  void Blit(const PackImage* image, const PackImage* mask, int32_t x, int32_t y);
  void PutText(const WCHAR* text, RECT r);
  void Show();

  HWND window_ = nullptr;
  const PackImage* background_;
  HDC mem_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint16_t* pixels_ = nullptr;
  int32_t width_ = 0, height_ = 0, stride_ = 0;
  HFONT font_ = nullptr;
  COLORREF colour_ = 0;
  UINT format_ = DT_VCENTER;

 private:
  static LRESULT Proc(HWND, UINT, WPARAM, LPARAM);
};

class CamLabel : public CamKitControl {
 public:
  using CamKitControl::CamKitControl;
  // Null empties it; the first 255 units of a longer text are kept.
  void SetText(const WCHAR* text);
  const WCHAR* Text() const { return text_; }
  void Redraw() override;

 protected:
  const WCHAR* ClassName() const override { return kCamLabelClass; }
  LRESULT Handle(UINT message, WPARAM w, LPARAM l) override;

 private:
  WCHAR text_[kCamLabelChars + 1] = {};
};

class CamCombo : public CamKitControl {
 public:
  // Box normal and focused, selected and plain rows and the list's bottom,
  // each with its mask, then the dialog's background.
  CamCombo(const PackImage* normal, const PackImage* normalMask, const PackImage* focus,
           const PackImage* focusMask, const PackImage* selectedRow,
           const PackImage* selectedRowMask, const PackImage* row, const PackImage* rowMask,
           const PackImage* bottom, const PackImage* bottomMask, const PackImage* background);

  // The new index; -1 when the text cannot be stored.
  int32_t AddString(const WCHAR* text, int32_t value);
  int32_t Count() const { return int32_t(items_.size()); }
  const std::u16string& ItemText(int32_t i) const { return items_[size_t(i)].text; }
  int32_t GetItemData(int32_t i) const;
  void SetCurSel(int32_t i);
  int32_t GetCurSel() const { return selected_; }
  int32_t Highlighted() const { return highlighted_; }
  bool IsOpen() const { return open_; }
  int32_t RowHeight() const;
  void DropDown();
  void CloseUp(bool take);
  void Redraw() override;

 protected:
  const WCHAR* ClassName() const override { return kCamComboClass; }
  LRESULT Handle(UINT message, WPARAM w, LPARAM l) override;

 private:
  struct Item {
    std::u16string text;
    int32_t value;
  };
  void Tell(UINT message, WPARAM w);
  bool Key(UINT vk);
  void Box(const PackImage* image, const PackImage* mask, RECT r, COLORREF fill);

  const PackImage *normal_, *normalMask_, *focus_, *focusMask_, *selRow_, *selRowMask_, *row_,
      *rowMask_, *bottom_, *bottomMask_;
  std::vector<Item> items_;
  int32_t selected_ = -1, highlighted_ = -1;
  bool open_ = false;
  int32_t boxWidth_ = 0, boxHeight_ = 0;
};

// A modal dialog from a template of the language library: the OK command
// (1) is OnOK, the cancel command (2) OnCancel, WM_PAINT paints the
// background; every other message goes through OnMessage first.
class CamDialog {
 public:
  explicit CamDialog(UINT templateId) : templateId_(templateId) {}
  virtual ~CamDialog();
  CamDialog(const CamDialog&) = delete;
  CamDialog& operator=(const CamDialog&) = delete;

  // The result EndDialog gave; -1 when the template is missing.
  INT_PTR DoModal(HMODULE module, HWND parent);
  HWND Window() const { return window_; }
  void End(INT_PTR result);

 protected:
  virtual LRESULT OnInitDialog() { return 1; }
  virtual void PaintBackground(HDC dc, const RECT& client);
  virtual void OnOK() { End(1); }
  virtual void OnCancel() { End(2); }
  // true when handled, with the answer in *result.
  virtual bool OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

  HWND window_ = nullptr;
  HBRUSH brush_ = nullptr;
  UINT templateId_;

 private:
  static INT_PTR Proc(HWND, UINT, WPARAM, LPARAM);
};

// The platform's high-resolution counter in 0.1 ms units, 0 when it
// cannot be read.
uint32_t PreciseTicks();

}  // namespace camapp
