// The window every on-screen keyboard page derives from: a grid of keys
// laid out in creation order under a one-line display of the text typed,
// focus moved between keys by the arrow keys (the page's table first,
// then the nearest key in that direction), a filter enabling only some
// keys, and shift switching every key between its two labels. A page
// reports to its parent with user message 0x4004: the key id as
// parameter, the text in the payload (KeyboardReportText). UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peg/pegthing.h"

class CKeyButton;

enum KeyboardKind : int {
  kKeyboardLetters = 0,
  kKeyboardText = 1,
  kKeyboardNumeric = 2,
  kKeyboardAlphanumeric = 3,
  kKeyboardDigits = 4,
  kKeyboardCoordinate = 5,
};

// Key ids with one meaning on every page.
enum : WORD {
  kKeyBackspace = 57,
  kKeySpace = 58,
  kKeyShift = 60,
  kKeyLetters = 61,
  kKeyNumbers = 62,
  kKeyOk = 63,
};

// The keyboard's report to its parent and its first parameters.
constexpr WORD kMsgKeyboard = 0x4004;
enum : SHORT {
  kReportConfirmed = 101,
  kReportChanged = 102,
  kReportLetters = 61,
  kReportNumbers = 62,
};
// The text a report carries (valid while the keyboard lives).
const WCHAR* KeyboardReportText(const PegMessage& m);

struct KeyNavEntry {
  WORD id;
  CKeyButton* up;
  CKeyButton* down;
  CKeyButton* left;
  CKeyButton* right;
};

class CKeyboardBase : public PegWindow {
 public:
  static constexpr int kAllowedFlags = 40;

  CKeyboardBase(const PegRect& rect, int columns, int rows, int labelKind, WORD id, DWORD kitStyle,
                bool notifyParent, bool hasDisplay);
  ~CKeyboardBase() override;

  void Draw() override;
  int Message(const PegMessage& m) override;
  virtual void LayoutKeys(const PegRect& r);
  virtual void SetKeyFont(WORD font);
  // False without a display; `flag` shows the text on colour 7 meanwhile.
  virtual bool SetText(const WCHAR* text, bool flag);
  virtual const WCHAR* GetText() const;
  virtual CKeyboardBase* SetValue(int mode, const WCHAR* text, void* validator);

  bool CreateDisplay();
  void SetKeyLabels(int index, const WCHAR* label, const WCHAR* alternate, bool enabled);
  void SetKeyEnabled(WORD id, bool enabled);
  static void EnableKeyControl(PegThing* key, bool enabled);
  void EnableAllKeys();
  void DisableAllKeys();
  // Flags from the characters: "A".."h" set 0-39, space 26, apostrophe 27.
  void RestrictKeys(WCHAR* characters, bool upcase);
  void ApplyAllowedKeys();
  bool HandleTextKey(const PegMessage& m);
  bool Backspace();
  void MoveFocus(SHORT direction);
  void ApplyLabelSet(int kind);
  // Takes every key's labels again from their ids, in the kit's language.
  void Relabel();
  static void ToUpperAscii(WCHAR* text);
  // The label text of an id in the keyboard's (or the UI's) string table
  // in the current language; null for id 0 and unknown ids.
  static const WCHAR* KeyLabel(WORD id);

  int KeyCount() const { return static_cast<int>(m_keys.size()); }
  CKeyButton* Key(int index) const;
  CKeyButton* KeyById(WORD id) const;
  int KeyWidth(int index) const;
  CKeyButton* CurrentKey() const { return m_current; }
  CKeyButton* PreviousKey() const { return m_previous; }
  CKeyButton* DefaultKey() const { return m_default; }
  PegPrompt* Display() const { return m_display; }
  const std::vector<KeyNavEntry>& NavTable() const { return m_nav; }
  int Columns() const { return m_columns; }
  int Rows() const { return m_rows; }
  int EntryMode() const { return m_entryMode; }
  void SetEntryMode(int mode) { m_entryMode = mode; }
  int LabelKind() const { return m_labelKind; }
  bool NotifiesParent() const { return m_notifyParent; }
  void SetErrorBoxArgs(int16_t a, int16_t b) {
    m_errorBoxArg1 = a;
    m_errorBoxArg2 = b;
  }
  int16_t ErrorBoxArg1() const { return m_errorBoxArg1; }
  int16_t ErrorBoxArg2() const { return m_errorBoxArg2; }

 protected:
  friend class KeyboardPageBuilder;
  // Creates a key `cells` wide, adds it as a shown child and to the keys.
  void AddKey(CKeyButton* key, int cells);
  // A text key of label ids `label` and `alternate` (0: none), followed
  // into a new language; `fill` is a colour index for slot 0 (0: kept).
  CKeyButton* AddTextKey(WORD id, WORD label, WORD alternate, int cells, PegColour fill = 0);
  // Keeps the label ids of key `index` for a language change.
  void KeepLabelIds(int index, WORD label, WORD alternate);
  // Up and down from the row above or below covering each key's first
  // cell, or its middle cell (the whole half of first plus last) when
  // `middle` (rows wrap); left and right the neighbours in key order,
  // wrapping at both ends when `wrap`.
  void BuildGridNavigation(bool wrap, bool middle = false);
  std::vector<KeyNavEntry>& MutableNavTable() { return m_nav; }
  // The table given by key slots: up, down, left, right (-1 none).
  void SetNavigation(const int8_t (*slots)[4], int count);
  void SetDefaultKey(int index) { m_default = Key(index); }
  // Sends a report to the parent's handler.
  void Report(SHORT id);
  // Shows the entered text in the display.
  void ShowText();

 private:
  bool Candidate(const CKeyButton* k) const;
  CKeyButton* Nearest(SHORT d) const;
  CKeyButton* NearestOnNeighbourRows(SHORT d) const;
  const KeyNavEntry* NavOf(const CKeyButton* k) const;
  static CKeyButton* Neighbour(const KeyNavEntry* e, SHORT d);
  void GiveFocus(CKeyButton* key);

  std::u16string m_text;
  std::vector<CKeyButton*> m_keys;
  std::vector<int> m_widths;
  struct LabelIds {
    WORD label, alternate;
  };
  std::vector<LabelIds> m_labelIds;
  CKeyButton* m_current = nullptr;
  CKeyButton* m_previous = nullptr;
  CKeyButton* m_default = nullptr;
  int m_columns, m_rows;
  PegPrompt* m_display = nullptr;
  bool m_notifyParent;
  std::vector<KeyNavEntry> m_nav;
  uint8_t m_allowed[kAllowedFlags] = {};
  // The filter applies once a host has set it; until then every key stays
  // as its label set left it.
  bool m_filterSet = false;
  bool m_hasDisplay;
  int m_entryMode = 0;
  int m_labelKind;
  int16_t m_errorBoxArg1 = -1, m_errorBoxArg2 = 0;
};

// The page for a keyboard kind on the current layout slot, with its
// labels applied; null for a kind or slot without one. The rectangle is
// two words: left and top, right and bottom (16 bits each, low first).
CKeyboardBase* CreateKeyboard(DWORD rectangleWord1, DWORD rectangleWord2, WORD controlId, int kind,
                              int flag);
