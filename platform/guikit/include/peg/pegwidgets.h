// GUI kit widgets the program's own extend: the text box (wrapped lines,
// scrolled by whole lines), the edit box (a cursor, typed characters within
// a length limit) and the buttons (text, bitmap with four faces, radio).
// A button reports a click as signal 4 to its parent when the pen goes up
// inside it or the enter or space key comes while it is current; a radio
// button reports signal 10 when it becomes the selected one of its
// siblings. Enabled means style bit 0x80000000. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "peg/pegrecords.h"
#include "peg/pegthing.h"

// Deletes the character under the cursor in an edit box.
constexpr SHORT kPegKeyDelete = 127;

class PegTextBox : public PegThing {
 public:
  PegTextBox(const PegRect& rect, const WCHAR* text, WORD id = 0,
             DWORD style = kPegFrameThin | kPegTextLeft, WORD font = 0);
  WORD Type() const override { return kPegTypeMultiLinePrompt; }
  void Draw() override;
  int Message(const PegMessage& m) override;
  void Resize(const PegRect& rect) override;

  void DataSet(const WCHAR* text);
  const WCHAR* DataGet() const { return m_text.c_str(); }
  void SetFont(WORD font);
  // Pixels from one line's top to the next (0: the font's height).
  void SetLineHeight(int pixels);
  int LineHeight() const;
  // The wrapped lines, and how many fit in the client area.
  const std::vector<std::u16string>& Lines() const { return m_lines; }
  int VisibleLines() const;
  int TopLine() const { return m_top; }
  // Scrolls by `delta` lines, kept within the text; false when it did not
  // move. The up and down keys scroll by one.
  bool ScrollLines(int delta);

 protected:
  const PegFont* Font() const;
  void Rewrap();
  // Draws the visible lines (no frame, no background).
  void DrawLines();
  // The text lines' area: the client area less one pixel each side.
  PegRect TextArea() const;
  std::u16string m_text;

 private:
  std::vector<std::u16string> m_lines;
  WORD m_font;
  int m_lineHeight = 0;
  int m_top = 0;
};

class PegEditBox : public PegTextBox {
 public:
  PegEditBox(const PegRect& rect, WORD id, DWORD style, const WCHAR* text, int maxLength);
  void Draw() override;
  int Message(const PegMessage& m) override;
  int Cursor() const { return m_cursor; }
  void SetCursor(int at);
  int MaxLength() const { return m_max; }
  // Replaces the text, cut to the limit; the cursor goes to its end.
  void SetText(const WCHAR* text);
  // Inserts at the cursor; false (nothing changes) at the limit.
  bool Insert(WCHAR c);

 private:
  int m_max;
  int m_cursor = 0;
};

// What the buttons share: pressed state under the pen, click signals.
class PegButtonBase : public PegThing {
 public:
  PegButtonBase(const PegRect& rect, WORD id, DWORD style);
  int Message(const PegMessage& m) override;
  bool IsPressed() const { return m_pressed; }
  bool IsEnabled() const { return (Style() & kPegStyleEnabled) != 0; }
  bool IsCurrent() const { return (Status() & kPegStatCurrent) != 0; }

 protected:
  virtual void Clicked() { CheckSendSignal(kPegSigClicked); }

 private:
  bool m_pressed = false;
};

class PegTextButton : public PegButtonBase {
 public:
  PegTextButton(const PegRect& rect, const WCHAR* text, WORD id,
                DWORD style = kPegStyleEnabled | kPegFrameRaised, WORD font = 0);
  WORD Type() const override { return kPegTypeTextButton; }
  void Draw() override;
  void DataSet(const WCHAR* text);
  const WCHAR* DataGet() const { return m_text.c_str(); }
  void SetFont(WORD font) { m_font = font; }

 protected:
  // Draws the text centred in `area` (left-aligned from it with `left`).
  void DrawLabel(const PegRect& area, bool left);
  std::u16string m_text;
  WORD m_font;
};

class PegRadioButton : public PegTextButton {
 public:
  PegRadioButton(const PegRect& rect, const WCHAR* text, WORD id,
                 DWORD style = kPegStyleEnabled | kPegFrameNone, WORD font = 0);
  void Draw() override;
  bool IsSelected() const { return m_selected; }
  // Selecting clears the sibling radio buttons.
  void SetSelected(bool on);

 protected:
  void Clicked() override;

 private:
  bool m_selected = false;
};

class PegBitmapButton : public PegButtonBase {
 public:
  enum Face : BYTE { kNormal, kPressed, kFocused, kDisabled };
  // Kit bitmap ids of the four faces; a face without one uses the normal.
  PegBitmapButton(const PegRect& rect, WORD normal, WORD id,
                  DWORD style = kPegStyleEnabled | kPegFrameNone);
  WORD Type() const override { return kPegTypeBitmapButton; }
  void Draw() override;
  void SetFace(Face face, WORD bitmapId) { m_faces[face] = bitmapId; }
  WORD FaceBitmap(Face face) const { return m_faces[face]; }
  // The face the button shows in its state.
  Face CurrentFace() const;

 private:
  WORD m_faces[4] = {0, 0, 0, 0};
};

// Message box buttons and the ids (the modal result) of each.
enum : WORD {
  kPegMbOk = 0x01,
  kPegMbCancel = 0x02,
  kPegMbYes = 0x04,
  kPegMbNo = 0x08,
};
enum : WORD { kPegIdOk = 1, kPegIdCancel = 2, kPegIdYes = 6, kPegIdNo = 7 };

// A framed window with a title, a wrapped message and a row of buttons,
// centred on the presentation; run it with Execute, which answers the id
// of the button pressed (0 for escape or the cancel key).
class PegMessageBox : public PegWindow {
 public:
  PegMessageBox(const WCHAR* title, const WCHAR* text, WORD buttons, int width = 200,
                int height = 100);
  void Draw() override;
  int Message(const PegMessage& m) override;

 private:
  std::u16string m_title;
};

// A text button whose text, when wider than the button, scrolls sideways
// on a kit timer (a step of pixels a tick): the text is rendered once into
// two off-screen bitmaps, normal and current colours, and the visible
// window of one is copied each tick. After the end has passed it starts
// over and sends signal 11.
class PegMarqueeButton : public PegTextButton {
 public:
  PegMarqueeButton(const PegRect& rect, const WCHAR* text, WORD id,
                   DWORD style = kPegStyleEnabled | kPegFrameThin, WORD font = 0);
  ~PegMarqueeButton() override;
  WORD Type() const override { return kPegTypeMarqueeButton; }
  void Draw() override;
  int Message(const PegMessage& m) override;
  void Start(int step = 2, DWORD period = 1);
  void Stop();
  int Offset() const { return m_offset; }
  int TextPixels() const { return m_textWidth; }

 protected:
  // The text rendered in the normal (0) or current (1) colours; null until
  // rendered, or without a text.
  const PegBitmap* Face(int i) const { return i == 0 || i == 1 ? m_faces[i] : nullptr; }
  // Renders the text again (after a change of text, font or colours).
  void RenderFaces() { Render(); }

 private:
  void Render();
  void Release();
  PegBitmap* m_faces[2] = {nullptr, nullptr};
  int m_textWidth = 0;
  int m_offset = 0;
  int m_step = 2;
};
