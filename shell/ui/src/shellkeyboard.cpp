/*
 * Provides the shell's on-screen keyboards and a text input dialog built around one. A clicked key
 * arrives as a signal; the text keyboard turns the key's label into characters, edits its
 * ShellKeyboardEntry, repaints the display and, if made to notify, reports to its parent. The
 * dialog joins such a keyboard with a prompt and two buttons and sends its parent a done message.
 * The language code is shared by the keyboards here and is read when labels are applied, so it has
 * to be set before a keyboard is made.
 */
#include "shell/shellkeyboard.h"

#include <cstring>

#include "keyboard/coordkeyboard.h"
#include "keyboard/keylabels.h"
#include "keyboard/shellpages.h"
#include "peg/pegmessage.h"
#include "shell/shellcontrolfactory.h"
#include "shell/shellresources.h"
#include "ui/keys.h"
#include "ui/skinbuttons.h"
#include "ui/widgetfactory.h"

namespace {

uint8_t g_language = 0;

const WCHAR* Wide(const std::u16string& s) { return reinterpret_cast<const WCHAR*>(s.c_str()); }

// A signal's type packs control id and signal number as first + id * 16 + signal, so a click on
// control 5 is kPegMsgFirstSignal + 80 + kPegSigClicked and yields 5. Other messages yield -1,
// which callers compare with ids without a further test.
int ClickedId(const PegMessage& m) {
  if (m.type < kPegMsgFirstSignal || (m.type - kPegMsgFirstSignal) % 16 != kPegSigClicked)
    return -1;
  return (m.type - kPegMsgFirstSignal) / 16;
}

// The labels of `kind` for the shell's language index; the keyboard's own
// table serves the navigation application's languages.
// On the numbers of the text page the shell adds the signs of a phone
// number ("+", "(", ")", "-") to four keys the table leaves blank.
void ApplyShellLabels(CKeyboardBase& k, int kind) {
  const KeyLabelSet set = GetLabelSet(kind, ShellKeyboardIndex(g_language));
  if (!set.entries) return;
  // Both limits are needed: the page may have fewer keys than the table has entries, or the
  // reverse.
  for (int i = 0; i < k.KeyCount() && i < set.count; ++i) {
    const KeyLabelEntry& e = set.entries[i];
    k.SetKeyLabels(i, CKeyboardBase::KeyLabel(e.label), CKeyboardBase::KeyLabel(e.alternate),
                   e.enabled != 0);
  }
  if (kind != kKeyboardAlphanumeric) return;
  static constexpr WORD kSigns[] = {185, 162, 163, 168};
  for (int i = 0; i < 4; ++i) {
    const int index = 15 + i;
    // A label from the table wins over the sign. The index runs from 15 to 18, and one beyond the
    // table's end gets its sign.
    if (index < set.count && set.entries[index].label) continue;
    const WCHAR* sign = CKeyboardBase::KeyLabel(kSigns[i]);
    k.SetKeyLabels(index, sign, sign, true);
  }
}

PegThing* MakeForLayout(const PegRect& rect, WORD id, int kind, int flag, uint8_t) {
  return CreateShellKeyboard(rect, id, kind, flag);
}

CBaseControl* MakeDialog(const ShellControlArgs& a) {
  return new CTextInputDialog(a.id, a.rect, a.context, a.children);
}

}  // namespace

void SetShellKeyboardLanguage(uint8_t code) { g_language = code; }
uint8_t ShellKeyboardLanguage() { return g_language; }

// Maps a language code to the index of its label set: code 1 gives 11, code 16 gives 3. Codes of
// 17 and above fall back to index 0, so the lookup stays inside the array.
int ShellKeyboardIndex(uint8_t code) {
  static constexpr int8_t kIndex[17] = {0, 11, 1, 2, 4, 5, 9, 7, 8, 6, 0, 15, 14, 13, 10, 12, 3};
  return code < 17 ? kIndex[code] : 0;
}

// Inserts at e.position, which the caller has already moved one past the last entered character; a
// refusal takes that step back. Success leaves the position on the last inserted character: with
// "AB" at 1 the caller steps to 2, "C" is appended and the position ends at 2.
bool KeyboardInsertText(ShellKeyboardEntry& e, const std::u16string& add) {
  const bool masked = !e.mask.empty();
  const size_t length = e.text.size();
  const size_t total = length + add.size();
  auto refuse = [&] {
    --e.position;
    return false;
  };
  // The longest text accepted is kWorkBuffer - 2 characters, the same limit that SetEntry() and
  // SetText() cut to.
  if (total >= ShellKeyboardEntry::kWorkBuffer - 1) return refuse();
  // With a mask of three and "ABC" entered, the position arrives as 3 and the key is refused;
  // further left the key goes on to replace a character.
  if (masked && total > e.mask.size() && e.position == static_cast<int32_t>(e.mask.size()))
    return refuse();
  // A position outside the text would read past it.
  if (e.position < 0 || e.position > static_cast<int32_t>(length)) return refuse();
  const size_t at = static_cast<size_t>(e.position);
  std::u16string result;
  if (at == length) {
    result = e.text + add;
  } else {
    // With a mask the character at the position is replaced.
    const size_t rest = masked ? at + 1 : at;
    // Only one character gives way however long add is, so a label of two characters can still
    // push the text past the mask; the check below catches that.
    result = e.text.substr(0, at) + add + (rest < length ? e.text.substr(rest) : u"");
  }
  // The mask bounds what may be entered at all.
  if (masked && result.size() > e.mask.size()) return refuse();
  e.text = std::move(result);
  e.position = static_cast<int32_t>(at + add.size()) - 1;
  return true;
}

// Switches the character keys of one page off, then opens those that the mask character c admits.
// Later setKey calls override earlier ones, so the numeric cases open the whole group first and
// close the exceptions after. A c without a case for this page leaves the group off; pages 2 and 5
// have no case that opens their keys.
void KeyboardApplyMaskKeys(int pageType, char16_t c, char16_t first,
                           const std::function<void(WORD, bool)>& setKey) {
  auto range = [&](WORD from, WORD to, bool on) {
    for (WORD k = from; k <= to; ++k) setKey(k, on);
  };
  auto keys = [&](std::initializer_list<WORD> ids, bool on) {
    for (WORD k : ids) setKey(k, on);
  };
  auto letters = [&](bool on) { range(1, 26, on); };
  auto numeric = [&](bool on) { keys({2, 3, 4, 7, 8, 9, 12, 13, 14, 16, 17, 18}, on); };
  if (pageType == 0 || pageType == 2)
    letters(false);
  else if (pageType == 1)
    numeric(false);
  else if (pageType >= 3 && pageType <= 5)
    range(33, 44, false);
  keys({58, 64}, false);
  const bool numbers = pageType == 1;
  // On the numbers page h, i, j, f, k, g, l, m and n open two to ten keys in that order: h opens
  // 17 and 2, f has 3, 4 and 7 as well, and n has the whole group but 16 and 18.
  switch (c) {
    case u'N':
    case u'n':
      if (numbers) {
        numeric(true);
        keys({16, 18}, false);
      }
      break;
    case u'a':
      if (pageType == 0) letters(true);
      if (pageType == 3) setKey(41, true);
      break;
    case u'b':
      if (numbers) numeric(true);
      if (pageType == 4) setKey(42, true);
      break;
    case u'c':
      if (pageType == 0) letters(true);
      if (numbers) numeric(true);
      break;
    case u'f':
      if (numbers) keys({17, 2, 3, 4, 7}, true);
      break;
    case u'g':
      if (numbers) {
        numeric(true);
        keys({12, 13, 14, 16, 18}, false);
      }
      break;
    case u'h':
      if (numbers) keys({17, 2}, true);
      break;
    case u'i':
      if (numbers) keys({17, 2, 3}, true);
      break;
    case u'j':
      if (numbers) keys({17, 2, 3, 4}, true);
      break;
    case u'k':
      if (numbers) keys({17, 2, 3, 4, 7, 8}, true);
      break;
    case u'l':
      if (numbers) {
        numeric(true);
        keys({13, 14, 16, 18}, false);
      }
      break;
    case u'm':
      if (numbers) {
        numeric(true);
        keys({14, 16, 18}, false);
      }
      break;
    case u'o':
      if (pageType == 0) {
        letters(true);
        range(1, 6, true);
      }
      if (numbers) numeric(true);
      break;
    case u't':
      if (pageType == 4) keys({41, 42}, true);
      if (pageType == 0 && first != u't') keys({14, 19, 5, 23}, true);
      break;
    default: break;
  }
  setKey(70, false);
}

CShellTextKeyboard::CShellTextKeyboard(const PegRect& rect, WORD controlId, bool notifyParent)
    : CTextKeyboard(rect, controlId, kKeyboardText, notifyParent, true) {}

void CShellTextKeyboard::SetEntry(const std::u16string& text, const std::u16string& mask) {
  entry_.text = text.substr(0, ShellKeyboardEntry::kWorkBuffer - 2);
  entry_.mask = mask;
  // The position names the last character, not the gap after it, so an empty text gives -1 and the
  // next key's increment brings it to 0.
  entry_.position = static_cast<int32_t>(entry_.text.size()) - 1;
  Show();
}

bool CShellTextKeyboard::SetText(const WCHAR* text, bool flag) {
  // A null text leaves the entry and its position alone and is just passed on to the base.
  if (text) {
    entry_.text = reinterpret_cast<const char16_t*>(text);
    if (entry_.text.size() > ShellKeyboardEntry::kWorkBuffer - 2)
      entry_.text.resize(ShellKeyboardEntry::kWorkBuffer - 2);
    entry_.position = static_cast<int32_t>(entry_.text.size()) - 1;
  }
  return CTextKeyboard::SetText(text ? Wide(entry_.text) : nullptr, flag);
}

// The pointer refers to the entry's own buffer and holds only until the text next changes.
const WCHAR* CShellTextKeyboard::GetText() const { return Wide(entry_.text); }

void CShellTextKeyboard::Show() {
  PegPrompt* d = Display();
  if (!d) return;
  // Drawn at once and alone: queued, its repaint would join the pressed
  // key's into one rectangle over most of the page.
  d->SetStyle(d->Style() | kPegStyleCopyText);
  const bool shown = d->IsVisible();
  d->RemoveStatus(kPegStatVisible);
  d->DataSet(Wide(entry_.text));
  if (!shown) return;
  d->AddStatus(kPegStatVisible);
  d->Draw();
}

int CShellTextKeyboard::Message(const PegMessage& m) {
  const int id = ClickedId(m);
  if ((id >= 1 && id <= 27) || id == kKeySpace) {
    // The key's current label is what gets typed, so relabelling a page for a language changes the
    // input as well. A blank key types nothing, yet a notifying keyboard still reports it.
    auto* key = dynamic_cast<CKeyButton*>(Find(static_cast<WORD>(id), true));
    const WCHAR* shown = key ? key->GetText() : nullptr;
    std::u16string add = shown && *shown ? reinterpret_cast<const char16_t*>(shown) : u"";
    if (add.empty() && id == kKeySpace) add = u" ";
    if (!add.empty()) {
      ++entry_.position;
      KeyboardInsertText(entry_, add);
      Show();
    }
    if (NotifiesParent()) Report(kReportChanged);
    return 0;
  }
  if (id == kKeyBackspace) {
    // The character at the position goes and the position steps back: "ABC" at 2 becomes "AB" at
    // 1. At -1 there is nothing to delete.
    if (entry_.position >= 0 && entry_.position < static_cast<int32_t>(entry_.text.size())) {
      entry_.text.erase(static_cast<size_t>(entry_.position), 1);
      --entry_.position;
      Show();
    }
    if (NotifiesParent()) Report(kReportChanged);
    return 0;
  }
  if (id == kKeyNumbers) {
    const int r = CTextKeyboard::Message(m);
    // EntryMode() is read after the base has handled the key, so the labels fit the page that is
    // now showing.
    ApplyShellLabels(*this, EntryMode() == 1 ? kKeyboardAlphanumeric : kKeyboardLetters);
    return r;
  }
  return CTextKeyboard::Message(m);
}

// Returns null for a kind with no shell page and for languages whose index is 3, 10 or above 11;
// MakeForLayout() passes that null on. The split-space page is tested ahead of this and so is made
// whatever its index.
CKeyboardBase* CreateShellKeyboard(const PegRect& rect, WORD id, int kind, int flag) {
  const int index = ShellKeyboardIndex(g_language);
  if (kind == kKeyboardAlphanumeric && index == kSplitSpaceLayout) {
    // The alphanumeric page of this layout: its own labels, the blank keys
    // of its right column off, the spare keys beside space on but blank.
    auto* split = new CSplitSpaceKeyboard(rect, id, static_cast<DWORD>(kind));
    for (WORD blank : {10, 20, 30}) split->SetKeyEnabled(blank, false);
    split->SetKeyFont(kShellFontButton);
    split->AddStatus(kPegStatVisible | kPegStatFocus);
    return split;
  }
  if (index == 3 || index == 10 || index > 11) return nullptr;
  CKeyboardBase* k = nullptr;
  if (kind == kKeyboardText)
    k = new CShellTextKeyboard(rect, id, flag == 1);
  else if (kind == kKeyboardCoordinate)
    k = new CCoordinateKeyboard(rect, id, static_cast<DWORD>(kind), flag == 1, true);
  else
    return nullptr;
  k->SetKeyFont(kShellFontButton);
  // The coordinate page carries its faces' own labels.
  if (kind == kKeyboardText) ApplyShellLabels(*k, kind);
  k->AddStatus(kPegStatVisible | kPegStatFocus);
  return k;
}

void RegisterShellKeyboard() {
  InstallKeyboardStrings();
  WidgetFactory::Instance().SetKeyboardMaker(MakeForLayout);
  CTextInputDialog::Register();
}

// --- The text input dialog ------------------------------------------------

CTextInputDialog::CTextInputDialog(uint16_t id, const PegRect& rect, ovnCNamedObjectMap* context,
                                   const LayoutNode* node)
    : CBaseControl(id, rect, 0, context, node) {
  // The prompt takes the top, the keyboard runs from t + 24 to b - 44 and the buttons start at b -
  // 38. For a rectangle of 0, 0, 319, 239 the keyboard spans rows 24 to 195, OK columns 5 to 156
  // and Cancel 162 to 314.
  const SHORT l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  // The prompt keeps a copy: the empty text here is a temporary's.
  auto* prompt = new PegPrompt(PegRect{l, t, r, static_cast<SHORT>(t + 20)}, Wide(u""), kPrompt,
                               kPegFrameNone | kPegTextLeft | kPegStyleCopyText);
  prompt->SetFont(kShellFontLabel);
  Add(prompt, false);
  // Made without notification, so single keys are not reported; Message() reads the entry when OK
  // is clicked.
  keyboard_ = new CShellTextKeyboard(
      PegRect{l, static_cast<SHORT>(t + 24), r, static_cast<SHORT>(b - 44)}, kKeyboardId, false);
  keyboard_->SetKeyFont(kShellFontButton);
  ApplyShellLabels(*keyboard_, kKeyboardText);
  Add(keyboard_, false);
  const SHORT top = static_cast<SHORT>(b - 38), mid = static_cast<SHORT>((l + r) / 2);
  auto* ok =
      new CMultiLineText(PegRect{static_cast<SHORT>(l + 5), top, static_cast<SHORT>(mid - 3), b},
                         kOk, 0x80000080, true, 0, 0);
  auto* cancel =
      new CMultiLineText(PegRect{static_cast<SHORT>(mid + 3), top, static_cast<SHORT>(r - 5), b},
                         kCancel, 0x80000080, true, 0, 0);
  for (CMultiLineText* button : {ok, cancel}) {
    button->LoadSkin(nullptr, "b_Button3.bmp", "b_Button3_h.bmp", nullptr, "b_Button3_h.bmp",
                     nullptr, nullptr);
    button->SetFont(kShellFontButton);
    Add(button, false);
  }
  ok->SetText(Wide(u"OK"));
  cancel->SetText(Wide(u"Cancel"));
}

void CTextInputDialog::Register() { ShellControlFactory::JoinClass(kClass, MakeDialog); }

void CTextInputDialog::SetPrompt(const std::u16string& prompt) {
  if (auto* p = dynamic_cast<PegPrompt*>(Find(kPrompt, false))) {
    // The copy style has to be on before DataSet(), because the string belongs to the caller and
    // may be gone by the next repaint.
    p->SetStyle(p->Style() | kPegStyleCopyText);
    p->DataSet(Wide(prompt));
  }
}

// Calls the parent directly, so result_ has to be set beforehand; source tells the parent which
// dialog is done. Without a parent nobody is told and the answer is 0.
int CTextInputDialog::Done(SHORT code) {
  PegThing* parent = Parent();
  if (!parent) return 0;
  PegMessage done(kDoneMessage, parent, code);
  done.source = this;
  return parent->Message(done);
}

int CTextInputDialog::Message(const PegMessage& m) {
  if (m.type == 7) {
    CBaseControl::Message(m);
    return 2;
  }
  if (m.type == kMsgKeyboard) {
    const SHORT code = m.param;
    // Code 3 is what the Cancel button sends too; it leaves result_ as it was.
    if (code == kReportConfirmed || code == 3) {
      if (code == kReportConfirmed) {
        const WCHAR* text = KeyboardReportText(m);
        result_ = text ? reinterpret_cast<const char16_t*>(text) : u"";
      }
      return Done(code);
    }
    // Page switches stop here; the remaining reports go to the parent unchanged.
    if (code == kReportLetters || code == kReportNumbers) return 0;
    if (PegThing* parent = Parent()) parent->Message(m);
    return 0;
  }
  if (m.type == 33 && m.param == 3) return Done(3);
  const int clicked = ClickedId(m);
  if (clicked == kOk) {
    result_ = keyboard_ ? keyboard_->Entry().text : u"";
    // The OK button confirms like the page's own OK.
    return Done(kReportConfirmed);
  }
  if (clicked == kCancel) return Done(3);
  return CBaseControl::Message(m);
}
