// The music library's windowless lists that change their rows: the
// reorder list (long press and pen drag, the playing row in green, taps
// that wait for a second one), the row button list (a button on the
// current row, rows carried up and down by the keys) and the add-button
// list of the add-songs windows. Rows come from a row source whose action
// and move operations the lists call; they tell their owner by messages.
#pragma once

#include <cstdint>

#include "media/translist.h"

// The reorder and row button lists' source: the row's action (remove,
// add) and moving a row. The plain sources do neither.
class MvRowSource : public TransListSource {
 public:
  virtual void RowAction(int32_t) {}
  virtual void MoveRow(int32_t, int32_t) {}
};

constexpr UINT kMvMsgMoveStarted = 0x3F59928;
constexpr UINT kMvMsgMoveEnded = 0x3F59929;
constexpr UINT kMvMsgAddPressed = 0xFD664AA;
constexpr COLORREF kMvGreyRow = 0xC8C8C8;
constexpr COLORREF kMvPlayingRow = 0x00FF00;

class ReorderList;
class ReorderListener {
 public:
  virtual ~ReorderListener() = default;
  // Pen positions in the owner's coordinates.
  virtual void DragStarted(ReorderList*, HWND, int32_t, int32_t, int32_t) {}
  virtual void DragMoved(ReorderList*, HWND, int32_t, int32_t, int32_t) {}
  virtual void DroppedWithoutMove(ReorderList*, HWND, int32_t, int32_t, int32_t) {}
  virtual void DroppedWithMove(ReorderList*, HWND, int32_t, int32_t, int32_t) {}
};

class ReorderList : public TransList {
 public:
  static constexpr uint32_t kTapMs = 300;
  static constexpr uint32_t kLongPressMs = 220;
  static constexpr uint32_t kDragStepMs = 30;

  ReorderList(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
              MvRowSource* source, UiBitmap* selected, UiBitmap* selectedMask, UiBitmap* normal,
              UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb, uint16_t* pixels, HDC dc,
              int32_t bufferWidth, int32_t bufferHeight);
  ~ReorderList() override;
  void SetDragListener(ReorderListener* listener) { m_listener = listener; }

  int32_t OnKeyUp(UINT key) override;
  int32_t Paint() override;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void OnPenMove(int32_t x, int32_t y) override;
  int32_t GetCount() const override;
  void ClickItem() override;
  int32_t OnUpKey() override;
  int32_t OnDownKey() override;
  int32_t OnReturnKey() override;
  void DrawItemText(int32_t index, const RECT& item) override;
  void OnTimer() override;
  void OnListChanged(CMPtrArray* source, int32_t count) override;

  // The source row shown at a screen row while dragging.
  int32_t DisplayRow(int32_t row) const;
  int32_t DraggedRow() const { return m_dragRow; }
  bool Dragging() const { return m_dragging; }
  bool TapPending() const { return m_tapPending; }
  bool LongPressPending() const { return m_longPending; }
  const RECT& DraggedRect() const { return m_dragRect; }

 private:
  void StartDrag();
  void Drop(int32_t x, int32_t y);
  void DrawRow(int32_t sourceRow, const RECT& item);
  MvRowSource* Rows() const { return static_cast<MvRowSource*>(m_source); }

  int32_t m_dragRow = -1;
  bool m_dragging = false;
  RECT m_dragRect{};
  int32_t m_lastKey = 0;
  bool m_tapPending = false;
  bool m_longPending = false;
  bool m_penDown = false;
  int32_t m_stepY = 0;
  ReorderListener* m_listener = nullptr;
  HFONT m_playingFont = nullptr;
};

// A button drawn on the current row; pressed by the pen or armed by the
// right key.
class RowButtonBase : public TransList {
 public:
  RowButtonBase(HWND owner, int32_t left, int32_t top, int32_t width, int32_t height,
                TransListSource* source, UiBitmap* selected, UiBitmap* selectedMask,
                UiBitmap* normal, UiBitmap* normalMask, UiBitmap* track, UiBitmap* thumb,
                uint16_t* pixels, HDC dc, int32_t bufferWidth, int32_t bufferHeight,
                UiBitmap* button, UiBitmap* buttonMask, UiBitmap* armed, UiBitmap* armedMask);
  int32_t Paint() override;
  bool Armed() const { return m_armed; }
  // The button of the current row in the owner's coordinates; empty when
  // there is no current row.
  RECT ButtonRect() const;

 protected:
  bool InButton(int32_t x, int32_t y) const;  // control coordinates
  void DrawButton();
  bool Highlighted() const { return m_armed && m_penReleased; }
  void ScrollButtonIntoView();

  UiBitmap *m_button, *m_buttonMask, *m_armedPicture, *m_armedMask;
  bool m_armed = false;
  bool m_penReleased = true;
  bool m_penOnButton = false;
};

// The play list editor's list: the button removes the row (the source's
// action); Enter carries the current row up and down and drops it.
class RowButtonList : public RowButtonBase {
 public:
  using RowButtonBase::RowButtonBase;
  int32_t OnKeyDown(UINT key) override;
  int32_t OnKeyUp(UINT key) override;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  int32_t OnUpKey() override;
  int32_t OnDownKey() override;
  int32_t OnReturnKey() override;
  void DrawItemText(int32_t index, const RECT& item) override;
  void OnListChanged(CMPtrArray* source, int32_t count) override;

  void ToggleMove();
  void Arm();
  void Disarm();
  void CancelMove();
  int32_t DisplayRow(int32_t row) const;
  bool Moving() const { return m_moving; }
  int32_t MoveSource() const { return m_moveSource; }
  int32_t MoveTarget() const { return m_moveTarget; }

 private:
  void Action();
  MvRowSource* Rows() const { return static_cast<MvRowSource*>(m_source); }
  bool m_moving = false;
  int32_t m_moveSource = -1, m_moveTarget = -1;
};

// The add-songs lists: the button sends kMvMsgAddPressed, the row itself
// 0xFD4 with its index.
class AddButtonList : public RowButtonBase {
 public:
  using RowButtonBase::RowButtonBase;
  int32_t OnKeyDown(UINT key) override;
  void OnPenDown(int32_t x, int32_t y) override;
  void OnPenUp(int32_t x, int32_t y) override;
  void ClickItem() override;
};
