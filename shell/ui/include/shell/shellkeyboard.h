// The shell's build of the on-screen keyboard: its own language table
// (one code byte shared by every keyboard of the process), the factory
// that makes only the text page (kind 1) and the coordinate page (kind 5),
// the insertion rule of the entered text (a 100-character work buffer, an
// optional entry mask that replaces in place), the keys an entry mask
// enables, and the text input dialog (class 62) that hands the confirmed
// text to the screen that hosts it. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "keyboard/textpages.h"
#include "ui/basecontrol.h"

// The keyboard language code of the process (0 at start) and the index
// of the label tables it selects (every code outside 1-16 gives 0).
void SetShellKeyboardLanguage(uint8_t code);
uint8_t ShellKeyboardLanguage();
int ShellKeyboardIndex(uint8_t code);

// What the shell's text page edits. The position is the index of the last
// character typed: the key handler moves it one on before each insertion,
// so an empty entry starts at -1.
struct ShellKeyboardEntry {
  static constexpr size_t kWorkBuffer = 100;
  std::u16string text;
  int32_t position = -1;
  std::u16string mask;  // empty: no mask
};

// Inserts `add` at the entry's position; true when inserted. A refused
// insertion leaves the text as it was and lowers the position by one
// (undoing the key handler's step). The result never outgrows the work
// buffer nor, with a mask, the mask's length.
bool KeyboardInsertText(ShellKeyboardEntry& entry, const std::u16string& add);

// Switches keys for the mask character `c` on a page of `pageType`
// (0 letters, 1 numbers, 3-5 symbols); `first` is the mask's first
// character. Every change goes through `setKey` (key id, on).
void KeyboardApplyMaskKeys(int pageType, char16_t c, char16_t first,
                           const std::function<void(WORD id, bool on)>& setKey);

// The shell's text page: typing and backspace follow the shell's
// insertion rule over its entry; OK reports 101 with the entry's text.
class CShellTextKeyboard : public CTextKeyboard {
 public:
  CShellTextKeyboard(const PegRect& rect, WORD controlId, bool notifyParent);
  int Message(const PegMessage& m) override;
  bool SetText(const WCHAR* text, bool flag) override;
  const WCHAR* GetText() const override;
  // The text as typed so far and where the next key goes.
  ShellKeyboardEntry& Entry() { return entry_; }
  // Sets the entry with its position after the last character.
  void SetEntry(const std::u16string& text, const std::u16string& mask);

 private:
  void Show();
  ShellKeyboardEntry entry_;
};

// The keyboard page of `kind` for the current language, null for a kind
// or language without one; `flag` 1 makes the page report every key. The
// layout kSplitSpaceLayout has the 12 x 5 alphanumeric page (kind 3) alone.
constexpr int kSplitSpaceLayout = 13;
CKeyboardBase* CreateShellKeyboard(const PegRect& rect, WORD id, int kind, int flag);
// Joins the factory to the UI layer's widget factory (layout classes 12
// and 48).
void RegisterShellKeyboard();

// The dialog the text entry screen hosts: a prompt (553), the text page
// with its entry (552 is the page's display), OK 550 and Cancel 551.
// Confirmed (the page's OK, key code 101) or cancelled (key code 3, also
// Escape) it sends 16389 with that code to its parent, whose answer is its
// result; the confirmed text is ResultText().
class CTextInputDialog : public CBaseControl {
 public:
  static constexpr uint16_t kClass = 62;
  static constexpr WORD kDoneMessage = 16389;
  static constexpr WORD kTextBox = 552, kPrompt = 553, kOk = 550, kCancel = 551;
  static constexpr WORD kKeyboardId = 554;
  CTextInputDialog(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                   const LayoutNode* node);
  int Message(const PegMessage& m) override;
  void SetPrompt(const std::u16string& prompt);
  CShellTextKeyboard* Keyboard() const { return keyboard_; }
  const std::u16string& ResultText() const { return result_; }
  // Joins class 62 to the shell's control factory.
  static void Register();

 private:
  int Done(SHORT code);
  CShellTextKeyboard* keyboard_ = nullptr;
  std::u16string result_;
};
