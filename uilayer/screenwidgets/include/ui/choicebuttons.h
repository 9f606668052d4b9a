// Small state and choice buttons on the kit's buttons, each with its own
// drawing: the image text button (a state bitmap and a text 50 pixels in),
// the radio button, the check box, the cycle button (one text of a list
// between two markers, stepped by left and right) and the multi-line
// button (text lines split at a separator). Highlighted (style bit 29)
// texts take colour slots 3 over 1, others 2 over 0; disabled image text
// buttons, check boxes and multi-line buttons draw their text in entry 17
// of the kit colour table. Ticked or pressed is style bit 17. UI thread
// only.
#pragma once

#include <string>
#include <vector>

#include "peg/pegwidgets.h"
#include "ui/multilinetext.h"

// Kit colour-table entry of a disabled button's text.
constexpr BYTE kDisabledTextColour = 17;

class CImageTextButton : public PegRadioButton {
 public:
  enum StateBitmap { kTicked, kUnticked, kTickedDisabled, kUntickedDisabled };
  CImageTextButton(const PegRect& rect, const WCHAR* text, WORD id, DWORD style);
  void Draw() override;
  void SetStateBitmap(StateBitmap which, WORD id) { m_states[which] = id; }
  bool IsTicked() const { return IsSelected() || (Style() & kPegStylePressed); }

 protected:
  void Clicked() override;

 private:
  WORD m_states[4] = {0, 0, 0, 0};
};

class CRadioButton : public PegBitmapButton {
 public:
  CRadioButton(const PegRect& rect, WORD normal, WORD pressed, WORD focused, WORD textId, WORD id,
               DWORD style);
  void Draw() override;
  int Message(const PegMessage& m) override;
  bool IsChosen() const { return (Style() & kPegStylePressed) != 0; }
  const std::u16string& Text() const { return m_text; }

 protected:
  // Chooses this button among its sibling radio buttons (signal 10).
  void Clicked() override;

 private:
  bool ColoursDiffer() const;
  std::u16string m_text;
  WORD m_font = 7;
};

class CCheckBox : public PegBitmapButton {
 public:
  CCheckBox(const PegRect& rect, WORD normal, WORD pressed, WORD focused, WORD textId, WORD id,
            DWORD style);
  void Draw() override;
  // 0 ticked, 1 unticked, 2 ticked disabled, 3 unticked disabled.
  void SetCheckImage(int index, WORD bitmap);
  WORD CheckImage(int index) const { return index >= 0 && index < 4 ? m_checks[index] : 0; }
  bool IsChecked() const { return (Style() & kPegStylePressed) != 0; }
  // The check-state bitmap the box shows now.
  WORD ShownCheckImage() const;

 protected:
  // Toggles; signal 8 when ticked, 9 when cleared.
  void Clicked() override;

 private:
  WORD m_checks[4] = {15, 16, 17, 18};
  std::u16string m_text;
  WORD m_font = 7;
};

class CCycleButton : public PegBitmapButton {
 public:
  CCycleButton(const PegRect& rect, WORD normal, WORD focused, WORD rightMarker, WORD leftMarker,
               const WCHAR* const* texts, int count, WORD id, DWORD style);
  void Draw() override;
  int Message(const PegMessage& m) override;
  void SetMarkers(WORD left, WORD right);
  int Index() const { return m_index; }
  const std::u16string& ShownText() const;

 private:
  std::vector<std::u16string> m_texts;
  int m_index = 0;
  WORD m_left, m_right;
  WORD m_font = 7;
};

class CMultiLineButton : public PegBitmapButton {
 public:
  CMultiLineButton(const PegRect& rect, WORD normal, WORD pressed, WORD focused, WORD textId,
                   WCHAR separator, WORD id, DWORD style);
  void Draw() override;
  virtual void SetFont(WORD font);
  virtual void SetTextById(WORD textId);
  void SetText(const WCHAR* text);
  const TextLines& Lines() const { return m_lines; }

 private:
  WCHAR m_separator;
  std::u16string m_text;
  TextLines m_lines;
  WORD m_font = 5;
};
