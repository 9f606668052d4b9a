// Text displays and the entry field: a text box framed by nine bitmaps per
// state whose height follows its text, the edit field that tells its
// owner when the pen goes down on it, and the plain text view and combo
// box. UI thread only.
#pragma once

#include "peg/pegcontrols.h"
#include "peg/pegwidgets.h"

// Frame bitmap slots, normal state; the highlighted state's are 9 later.
enum : int {
  kFrameCentre = 0,
  kFrameTop,
  kFrameBottom,
  kFrameLeft,
  kFrameRight,
  kFrameTopLeft,
  kFrameTopRight,
  kFrameBottomRight,
  kFrameBottomLeft,
  kFrameSlots = 18,
};

class CFramedTextBox : public PegTextBox {
 public:
  CFramedTextBox(const PegRect& rect, WORD textId, WORD id, DWORD style);
  CFramedTextBox(const WCHAR* text, const PegRect& rect, WORD id, DWORD style);
  void Draw() override;
  int Message(const PegMessage& m) override;

  // Other indexes are ignored.
  void SetFrameImage(int index, WORD bitmapId);
  // Sets the text, then the box's height follows its lines.
  void SetText(const WCHAR* text);
  void SetTextById(WORD textId);
  // Pixels between lines and above the first line.
  void SetSpacing(int pixels) { m_spacing = pixels; }
  void SetTopMargin(int pixels) { m_margin = pixels; }

 private:
  void FitHeight();
  WORD m_frames[kFrameSlots] = {};
  int m_spacing = 0;
  int m_margin = 0;
};

// Style bit: keep the cursor after the text (else the text is selected
// whole after each message).
constexpr DWORD kEditCursorAtEnd = 0x100;

class CEditText : public PegEditBox {
 public:
  CEditText(const PegRect& rect, WORD id, DWORD style, const WCHAR* text, int maxLength);
  int Message(const PegMessage& m) override;
  // Cursor at `column` (one line: `line` must be 0).
  void SetCursor(int column, int line = 0);
  // Leaves the cursor where it is after messages.
  void KeepCursor(bool keep) { m_keep = keep; }
  bool CaretShown() const { return m_caret; }
  // The whole text selected (start and end), or nothing.
  bool AllSelected() const { return m_selected; }

 private:
  bool m_keep = false;
  bool m_caret = false;
  bool m_selected = false;
};

class CTextView : public PegTextBox {
 public:
  CTextView(const WCHAR* text, const PegRect& rect, WORD id, DWORD style, int maxLength = 1000);
  // Texts longer than the maximum are cut to it.
  void SetText(const WCHAR* text);

 private:
  int m_max;
};

class CPlainComboBox : public PegComboBox {
 public:
  CPlainComboBox(const PegRect& rect, WORD id, DWORD style) : PegComboBox(rect, id, style) {}
};
