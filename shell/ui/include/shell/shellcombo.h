// The shell's combo box with its pop-up list (a scrolling list panel the
// combo box owns). The pop-up opens below the box with a row per choice;
// a clicked row, Enter (13) or space (32) takes the current row, Return
// (3), backspace (8) or Escape (27) puts the earlier choice back; either
// way the pop-up closes. Closing with another row than the earlier choice
// posts the combo box's parent the list-select signal (id x 16 + 32780)
// carrying the row's value when the box has an id and its signal mask
// enables signal 12 (bit 0x1000); the box then shows the row's text. The
// pop-up does not scroll by dragging. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "shell/shelllistpanel.h"

class CShellComboBox;

// One choice of the pop-up: its text on a plain row, drawn selected with
// style 0x20000000; a pen down on it is its clicked signal to the list.
class CShellComboRow : public PegThing {
 public:
  CShellComboRow(const PegRect& rect, WORD id, std::u16string text, int32_t value);
  void Draw() override;
  int Message(const PegMessage& m) override;
  const std::u16string& Text() const { return text_; }
  int32_t Value() const { return value_; }

 private:
  std::u16string text_;
  int32_t value_;
};

class CShellComboPopup : public CShellListPanel {
 public:
  CShellComboPopup(const PegRect& rect, CShellComboBox* box, int rowHeight);
  int Message(const PegMessage& m) override;
  // Takes the current row (`choose`) or puts the earlier choice back, and
  // closes; the pop-up is gone afterwards.
  void Close(bool choose);
  bool IsOpen() const { return open_; }

 private:
  CShellComboBox* box_;
  bool open_ = true;
};

class CShellComboBox : public PegThing {
 public:
  static constexpr DWORD kListSelectMask = 0x1000;
  static constexpr WORD kRowHeight = 24;

  CShellComboBox(const PegRect& rect, WORD id, DWORD signalMask);
  ~CShellComboBox() override;
  void Draw() override;
  int Message(const PegMessage& m) override;

  void AddChoice(const std::u16string& text, int32_t value);
  int Choice() const { return choice_; }
  void SetChoice(int index);
  const std::u16string& Text() const { return text_; }
  // Opens the pop-up on the presentation below the box.
  void Open();
  CShellComboPopup* Popup() const { return popup_; }
  DWORD SignalMask() const { return mask_; }

 private:
  friend class CShellComboPopup;
  // The pop-up closed: the row it chose (-1: the earlier choice stays).
  void PopupClosed(int row);

  struct Item {
    std::u16string text;
    int32_t value;
  };
  std::vector<Item> items_;
  int choice_ = -1;
  std::u16string text_;
  DWORD mask_;
  CShellComboPopup* popup_ = nullptr;
  CShellComboPopup* closed_ = nullptr;  // closed, not yet deleted
};
