// The full-screen skinned keyboard for positions, elevations and short
// texts: a three-line text box with a blinking caret above one of six key
// pages (letters, accented letters, numbers, three symbol pages), its own
// entry with a movable cursor, an input template that enables only the
// keys that fit the cursor position and fills separators by itself, and a
// validator that checks the text on OK. Faces come from the skin folder
// "Buttons\Keyboard\" of the GUI engine's graphics path. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "keyboard/entryvalidator.h"
#include "keyboard/keyboardbase.h"

class CMultiLineKey;
class CEditText;

// Key ids of the coordinate keyboard beyond the shared ones.
enum : WORD {
  kKeyReturn = 64,
  kKeyCursorLeft = 67,
  kKeyCursorRight = 68,
  kKeySymbols = 69,
  kKeyAccented = 70,
  kKeyPrevSymbols = 71,
  kKeyNextSymbols = 72,
  kKeyCancel = 1003,
};

enum CoordPage : int {
  kPageLetters = 0,
  kPageNumbers = 1,
  kPageAccented = 2,
  kPageSymbols1 = 3,
  kPageSymbols2 = 4,
  kPageSymbols3 = 5,
};

// The GUI engine's maximum entry length, which the host sets for the field
// (128 at start).
void SetMaxEntryLength(int length);
int MaxEntryLength();
// The shared bottom-row height of every coordinate keyboard.
int BottomRowUnit();
// How the keyboard shows its error box: the host's two box arguments and
// the text (the application's message box; none until a host sets it).
using KeyboardErrorBox = void (*)(int16_t arg1, int16_t arg2, const WCHAR* text);
void SetKeyboardErrorBox(KeyboardErrorBox box);

class CCoordinateKeyboard : public CKeyboardBase {
 public:
  static constexpr const char* kSkinSubfolder = "Buttons\\Keyboard\\";
  static constexpr const char* kInvalidText = "Invalid Coordinates Entered. Please Retry. ";
  static constexpr WORD kTextBoxId = 73;
  static constexpr WORD kCaretTimer = 1;

  CCoordinateKeyboard(const PegRect& rect, WORD controlId, DWORD kind, bool notifyParent,
                      bool hasTextBox);
  ~CCoordinateKeyboard() override;

  void Draw() override;
  int Message(const PegMessage& m) override;
  bool SetText(const WCHAR* text, bool flag) override;
  const WCHAR* GetText() const override;
  // Takes the validator (an ICoordinateValidator, may be null).
  CKeyboardBase* SetValue(int mode, const WCHAR* inputTemplate, void* validator) override;

  bool InsertText(const std::u16string& s);
  bool DeleteBeforeCursor();
  bool HandleCharKey(const PegMessage& m);
  void EnableKeysForTemplateChar(char16_t c);
  char16_t TemplateCharAt(int position) const;
  void ToggleLetterCase();
  int FindKeyByLabel(WORD labelId) const;

  const std::u16string& Entry() const { return m_entry; }
  int Cursor() const { return m_cursor; }
  int PageType() const { return m_pageType; }
  int SymbolPage() const { return m_symbolPage; }
  int CellWidth() const { return m_cellWidth; }
  int CellHeight() const { return m_cellHeight; }
  const PegRect& KeyArea() const { return m_keyArea; }
  int SkinKeyCount() const { return m_keyCount; }
  // Null when the slot is empty or its page could not be built.
  CMultiLineKey* SkinKey(int slot) const;
  CMultiLineKey* SkinKeyById(WORD id) const;
  PegThing* DefaultSkinKey() const { return m_defaultKey; }
  PegThing* CurrentSkinKey() const { return m_currentKey; }
  CEditText* TextBox() const { return m_textBox; }
  bool CaretShown() const { return m_caretShown; }
  const ICoordinateValidator* Validator() const { return m_validator.get(); }
  // A navigation record: key id, then the slots reached up, down, left and
  // right (-1 none).
  struct Nav {
    WORD id;
    int up, down, left, right;
  };
  const std::vector<Nav>& NavRecords() const { return m_nav; }
  bool IsKeyEnabled(WORD id) const;

  // One key of a page table: id, width units, enabled, label id, and its
  // face files (third and alternate faces: the face when null).
  struct KeySpec {
    WORD id;
    int units;
    bool enabled;
    WORD label;
    const char* face;
    const char* pressed;
    const char* third = nullptr;
    const char* alt = nullptr;
  };
  // The keys of a page in slot order.
  static std::vector<KeySpec> PageSpecs(int page);

  static std::u16string TrimSpaces(const std::u16string& text, const std::u16string& set);

 private:
  void DeleteKeys();
  void GridSteps();
  void ComputeCellSize(const PegRect& r);
  bool CreateTextBox();
  bool CreateSkinKey(int slot, const KeySpec& k);
  void BuildPage(int page);
  bool BuildKeys(const std::vector<KeySpec>& specs);
  void PlaceLetterPage();
  void PlaceNumberPage(bool symbols);
  void FinishPage(int defaultSlot);
  void SwitchPage(int page);
  void StopCaret();
  void ShowCursor(bool redraw);
  void MoveFocusTo(SHORT code);
  void Focus(PegThing* key);
  void Notify(SHORT id);

  std::u16string m_entry;
  int m_cellWidth = 0, m_cellHeight = 0;
  PegRect m_keyArea{};
  CEditText* m_textBox = nullptr;
  int m_cursor = 0;
  bool m_caretShown = false;
  int m_gridColumns = 7, m_gridRows = 6;
  std::string m_skinFolder;
  int m_symbolPage = 0;
  std::u16string m_template;
  bool m_hasTextBox;
  int m_pageType = 0;
  bool m_isShown = false;
  std::vector<CMultiLineKey*> m_keys;
  std::vector<WORD> m_labels;  // the label each slot shows now
  int m_keyCount = 0;
  std::vector<Nav> m_nav;
  std::vector<WORD> m_labelTable;  // letter page: the label of each key id slot
  std::vector<WORD> m_labelKeyIds;
  std::u16string m_separators;
  std::unique_ptr<ICoordinateValidator> m_validator;
  PegThing* m_defaultKey = nullptr;
  PegThing* m_currentKey = nullptr;
  PegThing* m_previousKey = nullptr;
  mutable std::u16string m_reported;
};
