// Buttons drawn from skins: the multi-line toggle button and the on-screen
// keyboard's key (faces loaded from picture files, text lines ended by a
// carriage return), the skinned text button (background bitmap, the text
// rendered once and scrolled as a marquee, a caption, icons and a second
// text) and the text spinner (one text of a list, stepped by the up and
// down keys, signal 8 forwards and 9 backwards). UI thread only.
#pragma once

#include <string>

#include "peg/pegwidgets.h"
#include "ui/multilinetext.h"

class CMultiLineText : public PegButtonBase {
 public:
  static constexpr WORD kDefaultFont = 5;
  CMultiLineText(const PegRect& rect, WORD id, DWORD style, bool stretch, WORD textId,
                 DWORD userValue);
  ~CMultiLineText() override;
  void Draw() override;
  int Message(const PegMessage& m) override;

  // Files 0 to 5 as their faces (see the slots below); the folder is put
  // before each name, the engine's graphics path when none is given. Only
  // when face 0 loads are the others loaded. True when face 0 exists.
  bool LoadSkin(const char* folder, const char* file0, const char* file2, const char* file4,
                const char* file1, const char* file3, const char* file5);
  void SetTextById(WORD textId);
  void SetText(const WCHAR* text);
  void SetFont(WORD font);
  // Ignored once the state is 2 or more, or when nothing changes.
  void SetState(int state, int look);
  void Toggle(bool repaint);
  int State() const { return m_state; }
  int Look() const { return m_look; }
  DWORD UserValue() const { return m_user; }
  const TextLines& Lines() const { return m_lines; }
  // Slot 0 normal, 1 toggled, 2-4 pressed or current in state 0-2, 5 spare.
  const PegBitmap* Face(int slot) const { return slot >= 0 && slot < 6 ? m_faces[slot] : nullptr; }

 protected:
  // The face drawn now; null when none.
  const PegBitmap* ShownFace() const;
  void DrawLines();
  virtual bool FolderNeedsSeparator() const { return false; }
  const PegFont* Font() const;

 private:
  void Split();
  void FreeFace(int slot);
  std::u16string m_text;
  TextLines m_lines;
  WORD m_font = kDefaultFont;
  int m_state = 0;
  int m_look = 0;
  PegBitmap* m_faces[6] = {};
  bool m_scaled = false;  // face 0 belongs to the screen, not a converter
  bool m_stretch;
  DWORD m_user;
};

// Grows to its pressed face's size while the pen is down on it, keeping
// inside the keyboard's area.
class CMultiLineKey : public CMultiLineText {
 public:
  CMultiLineKey(const PegRect& rect, WORD id, DWORD style, bool stretch, WORD textId,
                DWORD userValue)
      : CMultiLineText(rect, id, style, stretch, textId, userValue) {}
  void Draw() override;
  int Message(const PegMessage& m) override;
  // The rectangle the key takes while pressed.
  PegRect Enlarged() const;

 protected:
  bool FolderNeedsSeparator() const override { return true; }

 private:
  bool m_penDown = false;
};

class CSkinButton : public PegMarqueeButton {
 public:
  static constexpr int kIconMargin = 5;
  CSkinButton(const PegRect& rect, const WCHAR* text, WORD id, DWORD style);
  CSkinButton(const WCHAR* text, const PegRect& rect, WORD id, DWORD style)
      : CSkinButton(rect, text, id, style) {}
  void Draw() override;

  void SetText(const WCHAR* text);
  void SetCaption(const WCHAR* text);
  void SetCaptionById(WORD textId);
  void SetBackgrounds(WORD normal, WORD highlighted);
  void SetIcons(WORD left, WORD right);
  void SetSecondText(WORD textId, WORD font, PegColour colour);
  void SetTextInset(int pixels) { m_inset = pixels; }
  // -1 centres the text in the client height.
  void SetTextTop(int offset) { m_textTop = offset; }
  // Where the text goes: less the frame and a pixel at the right, after
  // the inset, before a right icon.
  virtual PegRect TextArea() const;
  // Where the left icon was last drawn.
  PegPoint LeftIconAt() const { return m_leftIconAt; }

 private:
  std::u16string m_caption;
  WORD m_backgrounds[2] = {0, 0};
  WORD m_leftIcon = 0, m_rightIcon = 0;
  WORD m_secondText = 0, m_secondFont = 0;
  PegColour m_secondColour = 0;
  int m_inset = 0;
  int m_textTop = -1;
  PegPoint m_leftIconAt = {-1, -1};
};

class CTextSpinner : public PegMarqueeButton {
 public:
  // `texts` stay the caller's.
  CTextSpinner(const PegRect& rect, const WCHAR* const* texts, int count, WORD id, DWORD style);
  int Message(const PegMessage& m) override;
  void Select(int index);
  void SelectText(const WCHAR* text);
  int Shown() const { return m_shown; }
  PegRect TextArea() const;

 private:
  void Show(int index, BYTE signal);
  const WCHAR* const* m_texts;
  int m_count;
  int m_shown = 0;
};
