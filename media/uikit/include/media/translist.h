// Windowless controls: objects that own a rectangle of a host window, draw
// into the host's 16-bit back buffer and take the host's pen and key
// events by calls. TransList scrolls text items of a source by keys, drag
// and flick (inertia), with a text cache; TransCheckList adds check marks.
// The lists run on the UI thread; their scroll ticks come from SysTimer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/ptrcontainers.h"
#include "media/systimer.h"
#include "media/uibitmap.h"

// Messages to the owner window (SendMessage).
constexpr UINT kTransMsgRepaint = 0x3F5991;  // lparam: the control
constexpr UINT kTransMsgSelection = 4051;    // new index, previous index
constexpr UINT kTransMsgClicked = 4052;      // index, the list
constexpr UINT kTransMsgRight = 4053;        // index, the list

class TransControl {
 public:
  TransControl(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
               uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight);
  // Deletes an owned font.
  virtual ~TransControl();
  TransControl(const TransControl&) = delete;
  TransControl& operator=(const TransControl&) = delete;

  virtual int32_t OnKeyDown(UINT) { return 0; }
  virtual int32_t OnKeyUp(UINT) { return 0; }
  // Host coordinates in; the On* operations get control coordinates.
  virtual int32_t HandlePenHit(int32_t x, int32_t y);
  virtual int32_t HandlePenDown(int32_t x, int32_t y);
  virtual int32_t HandlePenUp(int32_t x, int32_t y);
  virtual int32_t HandlePenMove(int32_t x, int32_t y);
  virtual int32_t IsCaptured() const { return m_captured; }
  virtual void SetFocusFlag(int32_t value) { m_focus = value; }
  virtual int32_t GetFocusFlag() const { return m_focus; }
  virtual void CapturePen();
  virtual void ReleasePen();
  virtual void SetEnabled(int32_t flag) { m_enabled = flag; }
  virtual void SetVisible(int32_t flag) { m_visible = flag; }
  virtual void SetDrawTarget(uint16_t* pixels, HDC dc, int32_t width, int32_t height);
  virtual void SetRect(const RECT* rect);
  virtual void Move(int32_t top, int32_t left, int32_t width, int32_t height);
  // The font is borrowed.
  virtual void SetFont(HFONT font, UINT alignment);
  virtual void CreateFont(int32_t points, COLORREF colour, const WCHAR* face, int32_t bold,
                          int32_t italic, UINT alignment);
  virtual int32_t Paint() { return 0; }
  virtual void OnPenDown(int32_t, int32_t) {}
  virtual void OnPenUp(int32_t, int32_t) {}
  virtual void OnClick(int32_t, int32_t) {}
  virtual void OnPenHit(int32_t, int32_t) {}
  virtual void OnPenMove(int32_t, int32_t) {}

  int32_t GetLeft() const { return m_left; }
  int32_t GetTop() const { return m_top; }
  int32_t GetWidth() const { return m_right - m_left; }
  int32_t GetHeight() const { return m_bottom - m_top; }
  // Edges included.
  int32_t HitTest(int32_t x, int32_t y) const;
  int32_t Redraw() { return m_visible ? Paint() : 0; }
  void SetTextColour(COLORREF colour) { m_textColour = colour; }

 protected:
  WCHAR m_name[256];
  HFONT m_font = nullptr;
  UINT m_alignment = DT_VCENTER;
  COLORREF m_textColour = 0;
  HWND m_owner;
  uint16_t* m_pixels;
  HDC m_dc;
  int32_t m_bufferWidth, m_bufferHeight;
  int32_t m_left, m_top, m_right, m_bottom;
  int32_t m_enabled = 1, m_visible = 1, m_focus = 0, m_captured = 0;
  int32_t m_fontOwned = 1;
};

class TransList;

// What a list reads its items from. Sources keep their listeners and
// report changes to them.
class TransListSource {
 public:
  virtual ~TransListSource() = default;
  virtual int32_t GetCount() = 0;
  virtual int32_t GetText(int32_t index, WCHAR* buffer, int32_t length) = 0;
  virtual int32_t IsEnabled(int32_t index) = 0;
  virtual void SetChecked(int32_t, int32_t) {}
  virtual int32_t IsChecked(int32_t) { return 0; }
  // Registers once and tells the listener the current count at once.
  void AddListener(TransList* listener);
  void RemoveListener(TransList* listener);
  // For sources: every listener's OnListChanged / OnItemChanged.
  void NotifyChanged();
  void NotifyItem(int32_t index);
  CMPtrArray* Listeners() { return &m_listeners; }

 private:
  CMPtrArray m_listeners{nullptr};
};

// The scroll bar a list shows when its items do not fit. The windowless
// scroll bar is built elsewhere (media/ui) and plugged in through
// TransListSetScrollBarFactory; without a factory a list makes none
// (MakeScrollBar answers null) and works without.
class TransScrollBarHook {
 public:
  virtual ~TransScrollBarHook() = default;
  virtual void SetRange(int32_t minimum, int32_t maximum) = 0;
  virtual void SetPos(int32_t position) = 0;
  virtual void SetDrawTarget(uint16_t* pixels, HDC dc, int32_t width, int32_t height) = 0;
  virtual void Paint() = 0;
  // The control that takes the pen on the bar, or none.
  virtual TransControl* Control() { return nullptr; }
};

class TransList;
// Makes the bar of a list: its rectangle in the owner's coordinates, the
// list's height as the page and its largest offset as the maximum.
typedef TransScrollBarHook* (*TransScrollBarFactory)(TransList* list, HWND owner, int32_t left,
                                                     int32_t top, int32_t width, int32_t height,
                                                     int32_t page, int32_t maximum, UiBitmap* track,
                                                     UiBitmap* thumb, uint16_t* pixels, HDC dc,
                                                     int32_t bufferWidth, int32_t bufferHeight);
// Null takes the factory away again.
void TransListSetScrollBarFactory(TransScrollBarFactory factory);

class TransList : public TransControl {
 public:
  TransList(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
            TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask, UiBitmap* normal,
            UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb, uint16_t* pixels, HDC dc,
            int32_t bufferWidth, int32_t bufferHeight);
  ~TransList() override;

  int32_t OnKeyDown(UINT key) override;
  int32_t OnKeyUp(UINT key) override;
  void SetDrawTarget(uint16_t* pixels, HDC dc, int32_t width, int32_t height) override;
  int32_t Paint() override;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;

  virtual int32_t Create();
  virtual int32_t GetIndent() const { return 0; }
  virtual void SetTextCache(int32_t flag);
  virtual int32_t GetCount() const;
  virtual void EnsureVisible(int32_t index);
  virtual void ClickItem();
  virtual void NotifySelection(int32_t previous);
  virtual void NotifyRight();
  virtual int32_t OnRightKey();
  virtual int32_t OnUpKey();
  virtual int32_t OnDownKey();
  virtual int32_t OnReturnKey();
  // Control coordinates; -1 outside the items.
  virtual int32_t ItemAt(int32_t x, int32_t y) const;
  virtual int32_t GetItemHeight() const;
  virtual int32_t GetItemWidth() const;
  virtual void DrawItemBackground(const RECT& item, bool selected);
  virtual void DrawSelectedBackground(const RECT& item) { DrawItemBackground(item, true); }
  virtual void DrawItemText(int32_t index, const RECT& item);
  virtual void DrawItemIcon(const RECT& item);
  virtual int32_t ContentToView(int32_t y) const { return m_top + y - m_offset; }
  virtual int32_t ViewToContent(int32_t y) const { return y - m_top + m_offset; }
  virtual RECT GetItemRect(int32_t index) const;
  virtual RECT GetItemContentRect(int32_t index) const;
  virtual void OnTimer();
  virtual void BuildTextCache();
  virtual const WCHAR* CacheItemText(int32_t index);
  virtual void DropCachedText(int32_t index);
  virtual void MoveTextCache(int32_t first);
  // The scroll bar: the installed factory's, else none.
  virtual TransScrollBarHook* MakeScrollBar(int32_t left, int32_t top, int32_t width,
                                            int32_t height, int32_t page, int32_t maximum);

  // The source's listener interface.
  virtual void OnListChanged(CMPtrArray* source, int32_t count);
  virtual void OnItemChanged(CMPtrArray* source, int32_t index);
  // The scroll bar's listener interface: positions within 0..maximum.
  void OnScrollPos(int32_t position);
  void OnScrollEnd() {}

  void SetSelection(int32_t index);
  void SetItemIcon(UiBitmap* icon, UiBitmap* mask) { m_icon = icon, m_iconMask = mask; }
  void SetFlickScroll(int32_t flag) { m_flick = flag; }
  int32_t GetSelection() const { return m_selected; }
  int32_t GetOffset() const { return m_offset; }
  int32_t GetMaxOffset() const { return m_maxOffset; }
  int32_t GetSpeed() const { return m_speed; }
  int32_t GetInertia() const { return m_inertia; }
  TransScrollBarHook* ScrollBar() const { return m_bar; }
  TransListSource* Source() const { return m_source; }
  // Where a text of the window is fetched from: the cache's entries.
  int32_t CacheFirst() const { return m_cacheFirst; }
  int32_t CacheEntries() const { return int32_t(m_cache.size()); }

 protected:
  void Repaint();
  void ComputeMax();
  void RebuildScrollBar();
  void StopTimer();
  void ArmTimer(uint32_t ms);
  void ClampOffset();
  void DrawTextCut(const WCHAR* text, const RECT& item, COLORREF colour);

  TransScrollBarHook* m_bar = nullptr;
  int32_t m_barPen = 0;  // the pen went down on the bar
  int32_t m_keyHandled = 0;
  TransListSource* m_source;
  int32_t m_offset = 0, m_maxOffset = 0;
  int32_t m_selected = -1;
  SysTimer* m_timer = nullptr;
  uint32_t m_penDownTick = 0;
  int32_t m_penX = 0, m_penY = 0, m_prevX = 0, m_prevY = 0;
  UiBitmap* m_selectedImage;
  UiBitmap* m_normalImage;
  UiBitmap* m_track;
  UiBitmap* m_thumb;
  UiBitmap* m_icon = nullptr;
  UiBitmap* m_selectedMask;
  UiBitmap* m_normalMask;
  UiBitmap* m_iconMask = nullptr;
  int32_t m_speed = 0, m_inertia = 0;
  int32_t m_flick = 1;
  int32_t m_cacheOn = 0;
  std::vector<std::u16string> m_cache;
  std::vector<bool> m_cached;
  int32_t m_cacheFirst = 0;

 private:
  // ownFont false: the DC holds another font than the list's, measured afresh.
  void DrawTextCut(const WCHAR* text, const RECT& item, COLORREF colour, bool ownFont);
  // The advance of each character in the list's own font, learnt from the
  // measures the list makes anyway and kept while that font stays as it
  // was: a row's width for "..." is then the sum of its characters'
  // advances, as the DC measures it, with no call per row and no copy of
  // any row's text. Checked once a paint (m_widthsUsable); only the list's
  // own rows use it, a subclass drawing with another font does not.
  bool WidthsUsable();
  // The width in the list's own font of what a row shows of a text (its
  // first characters, their count in *length); *summed when it was summed
  // from known advances.
  int32_t RowWidth(const WCHAR* text, size_t* length, bool* summed);
  static constexpr int16_t kUnknownAdvance = INT16_MIN;
  // Blocks of 256 characters by their high byte, made as characters come.
  std::vector<std::unique_ptr<int16_t[]>> m_advances;
  // Off once a DC's whole-text measure is not the sum of its characters'
  // (a font that kerns): every row is then measured.
  bool m_advancesAdd = true;
  int32_t m_fontHeight = -1;  // the cell's height; -1 turned, or unknown
  LOGFONTW m_widthsFont{};
  HFONT m_widthsHandle = nullptr;
  bool m_widthsUsable = false;
};

class TransCheckList : public TransList {
 public:
  TransCheckList(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
                 TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask,
                 UiBitmap* normal, UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb,
                 UiBitmap* check, UiBitmap* checkMask, uint16_t* pixels, HDC dc,
                 int32_t bufferWidth, int32_t bufferHeight);
  int32_t Paint() override;
  int32_t GetIndent() const override;
  void ClickItem() override;
  virtual void DrawCheck(const RECT& item);
  void SetCheckable(int32_t flag) { m_checkable = flag; }
  int32_t Checkable() const { return m_checkable; }

 private:
  int32_t m_checkable = 0;
  UiBitmap* m_check;
  UiBitmap* m_checkMask;
};
