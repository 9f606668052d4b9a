// The on-screen keyboard as a person naming a waypoint meets it: the text
// page on the kit's screen under scripted taps and keys, its reports to
// the host, the arrow keys walking the grid, the label sets and the
// keyboard string table's columns, the key filter and the factory.
#include <string>
#include <vector>

#include "keyboard/coordkeyboard.h"
#include "keyboard/keyboardbase.h"
#include "keyboard/keylabels.h"
#include "keyboard/textpages.h"
#include "ui/keys.h"
#include "ce/uiscript.h"
#include "enginehost.h"
#include "keyboardhost.h"
#include "widgetfixture.h"

namespace {

using ctest::W;

using ktest::Host;

// Turns a missing label into an empty string so that it can be compared. A test that must tell
// null from empty has to look at the pointer itself.
std::u16string Text(const WCHAR* t) { return t ? reinterpret_cast<const char16_t*>(t) : u""; }

// Both the string table's language and the keyboard's own language are set back before each test,
// because they are global and some tests change them.
struct KeyboardTest : ctest::KitFixture {
  Host* host = nullptr;
  void SetUp() override {
    KitFixture::SetUp();
    PegSetLanguage(0);
    SetKeyboardLanguage(0);
    host = new Host({0, 0, 239, 296}, 84);
    screen->Add(host);
  }
  // The packed corners give the rectangle (0, 96) to (239, 296). The result is null when the
  // factory has no page for the kind, and is then not added to the host.
  CKeyboardBase* Make(int kind = kKeyboardText, int flag = 1) {
    CKeyboardBase* k = CreateKeyboard(0 | (96u << 16), 239 | (296u << 16), 70, kind, flag);
    if (k) host->Add(k);
    Run();
    return k;
  }
  // Taps the middle of the key as laid out, which also moves the focus to it. The id must exist on
  // the page, since the lookup is not checked here.
  void TapKey(CKeyboardBase* k, WORD id) {
    const PegRect r = k->KeyById(id)->Rect();
    Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

// Types "Camp 2x" by way of shift, the number labels, a deleted digit and the Enter key, then
// checks the text, the report sequence and what was drawn.
TEST_F(KeyboardTest, TapsTypeAMixedNameThroughShiftAndNumbersAndOkHandsItOver) {
  CKeyboardBase* k = Make();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->KeyCount(), 30);
  Snap("keyboard_text_page_letters");
  TapKey(k, 3);                                                         // C
  k->Message(PegMessage(PegSignalType(kKeyShift, kPegSigClicked), k));  // the host's shift
  TapKey(k, 1);                                                         // a
  TapKey(k, 13);                                                        // m
  TapKey(k, 16);                                                        // p
  TapKey(k, kKeySpace);
  TapKey(k, kKeyNumbers);
  EXPECT_EQ(k->EntryMode(), 1);
  // Key() counts positions from 0 while KeyById() takes ids, so position 1 is the key with id 2.
  // That key is B among the letters and "2" among the numbers.
  EXPECT_EQ(Text(k->Key(1)->GetText()), u"2");
  Snap("keyboard_text_page_numbers");
  TapKey(k, 2);  // "2"
  TapKey(k, 5);  // "5"
  TapKey(k, kKeyBackspace);
  TapKey(k, kKeyNumbers);
  EXPECT_EQ(k->EntryMode(), 0);
  EXPECT_EQ(Text(k->Key(0)->GetText()), u"a");  // still shifted
  // Enter on the focused key types it too.
  kit.Presentation().SetCurrentThing(k->KeyById(24));
  Key(kPegKeyEnter);
  kit.Queue().Post(PegMessage(kPegMsgKeyUp, nullptr, kPegKeyEnter));
  Run();
  EXPECT_EQ(Text(k->GetText()), u"Camp 2x");
  TapKey(k, kKeyOk);
  // 102 follows each change of the text, 62 each press of the numbers key and 101 OK. Five
  // characters give five 102s, then come 62, three more for "2", "5" and the backspace, 62 again,
  // one for the "x" and the final 101. Shift adds no report.
  const std::vector<int> want = {102, 102, 102, 102, 102, 62, 102, 102, 102, 62, 102, 101};
  EXPECT_EQ(host->reports, want);
  EXPECT_EQ(host->last, u"Camp 2x");
  EXPECT_TRUE(wtest::Journalled(kit, u"Camp 2x"));
  EXPECT_TRUE(wtest::Journalled(kit, u"OK"));
}

TEST_F(KeyboardTest, WithoutNotifyOnlyTheModeAndOkAreReportedAndLockedNumbersStay) {
  CKeyboardBase* k = Make(kKeyboardText, 0);
  TapKey(k, 1);
  TapKey(k, kKeyNumbers);
  TapKey(k, kKeyOk);
  // With the flag at 0 the typed "A" gives no 102, yet the text still reaches the host with OK.
  EXPECT_EQ(host->reports, (std::vector<int>{62, 101}));
  EXPECT_EQ(host->last, u"A");
  // Mode 2 locks the numbers: the numbers key leaves both the mode and the digit labels in place.
  k->SetEntryMode(2);
  TapKey(k, kKeyNumbers);
  EXPECT_EQ(k->EntryMode(), 2);
  EXPECT_EQ(Text(k->Key(0)->GetText()), u"1");
  // The report before this press was the 101 from OK, so a 62 at the end shows that the locked key
  // still reports.
  EXPECT_EQ(host->reports.back(), 62);
}

// Switches one page between label sets and compares it with a snapshot taken at the start, so a
// label or a disabled state left behind by the other set is caught.
TEST_F(KeyboardTest, LabelSetsToggleBackExactlyAndFollowTheLanguageColumn) {
  CKeyboardBase* k = Make();
  std::vector<std::u16string> before;
  for (int i = 0; i < k->KeyCount(); ++i) before.push_back(Text(k->Key(i)->GetText()));
  k->ApplyLabelSet(kKeyboardAlphanumeric);
  EXPECT_EQ(Text(k->Key(14)->GetText()), u"In");
  // The alphanumeric set disables position 10. The loop further down checks that the letters set
  // enables it again.
  EXPECT_FALSE(k->Key(10)->Style() & kPegStyleEnabled);
  PegSetLanguage(1);  // French: the keyboard table's second column
  // The set is applied again after the language change so that the labels are taken from the new
  // column.
  k->ApplyLabelSet(kKeyboardAlphanumeric);
  EXPECT_EQ(Text(k->Key(14)->GetText()), u"Po");
  PegSetLanguage(0);
  k->ApplyLabelSet(kKeyboardLetters);
  for (int i = 0; i < k->KeyCount(); ++i) {
    SCOPED_TRACE(i);
    const std::u16string now = Text(k->Key(i)->GetText());
    // The letters set leaves the space key without a label.
    if (k->Key(i)->Id() != kKeySpace) {
      EXPECT_EQ(now, before[static_cast<size_t>(i)]);
    }
    EXPECT_TRUE(k->Key(i)->Style() & kPegStyleEnabled);
  }
  // Ids without an entry in the table give null and not an empty string, which is why the pointers
  // are compared directly.
  EXPECT_EQ(CKeyboardBase::KeyLabel(99), nullptr);
  EXPECT_EQ(CKeyboardBase::KeyLabel(298), nullptr);
  EXPECT_EQ(CKeyboardBase::KeyLabel(0), nullptr);
  EXPECT_EQ(Text(CKeyboardBase::KeyLabel(191)), u"\\");
  EXPECT_EQ(Text(CKeyboardBase::KeyLabel(273)), u";");
  EXPECT_EQ(Text(CKeyboardBase::KeyLabel(193)), u"[");
  EXPECT_EQ(kKeyboardStringTable.count, 198u);
  // An unknown column falls back to the first one, so a label is still found.
  PegSetLanguage(20);  // a column the table lacks: English
  EXPECT_EQ(Text(CKeyboardBase::KeyLabel(175)), u"Cncl");
  PegSetLanguage(0);
}

// This page leaves editing to its parent: a key press arrives at the host as a click signal and
// the page's own text stays empty.
TEST_F(KeyboardTest, NumericKeysGoToTheHostWhichEditsTheText) {
  CKeyboardBase* k = Make(kKeyboardNumeric);
  ASSERT_NE(k, nullptr);
  TapKey(k, 7);
  TapKey(k, kKeyLetters);
  // The signals end at the host and are not passed on to the screen above it.
  EXPECT_EQ(screen->signals.size(), 0u);
  EXPECT_EQ(host->signals, (std::vector<WORD>{PegSignalType(7, kPegSigClicked),
                                              PegSignalType(kKeyLetters, kPegSigClicked)}));
  EXPECT_TRUE(k->GetText()[0] == 0);
  Snap("keyboard_numeric_page");
}

// Covers the page of twelve columns: the place of its wide space key, the switch between letters
// and digits, and the arrow moves around the wide keys.
TEST_F(KeyboardTest, AlphanumericPageFillsItsRowsAndAbcSwitchesToDigits) {
  SetKeyboardLanguage(1);  // slot 1 has both sets
  CKeyboardBase* k = Make(kKeyboardAlphanumeric);
  ASSERT_NE(dynamic_cast<CAlphaNumKeyboard*>(k), nullptr);
  EXPECT_EQ(k->KeyCount(), 52);
  EXPECT_EQ(k->DefaultKey()->Id(), 24);  // "P"
  // One pixel per column is set aside as a gap: (239 - 12) / 12 gives 18, so cells repeat every 19
  // pixels. The space key starts after two cells, at 39, and covers four, ending at 113.
  const int cellW = (239 - 12) / 12;
  const PegRect space = k->KeyById(kKeySpace)->Rect();
  EXPECT_EQ(space.left, 1 + 2 * (cellW + 1));
  EXPECT_EQ(space.right, 1 + 6 * (cellW + 1) - 2);
  EXPECT_EQ(space.top, k->KeyById(40)->Rect().top);  // the last row: no early wrap
  EXPECT_EQ(Text(k->KeyById(1)->GetText()), u"A");
  TapKey(k, kKeyLetters);
  // The ABC key relabels the page itself and also reports 61, once for each of the two presses.
  EXPECT_EQ(k->LabelKind(), kKeyboardDigits);
  EXPECT_EQ(Text(k->KeyById(1)->GetText()), u"");
  EXPECT_EQ(Text(k->KeyById(7)->GetText()), u"1");
  TapKey(k, kKeyLetters);
  EXPECT_EQ(k->LabelKind(), kKeyboardAlphanumeric);
  EXPECT_EQ(Text(k->KeyById(1)->GetText()), u"A");
  EXPECT_EQ(host->reports, (std::vector<int>{61, 61}));
  // Its other keys go to the host.
  TapKey(k, 38);
  EXPECT_EQ(host->signals.back(), PegSignalType(38, kPegSigClicked));
  struct Move {
    WORD from;
    SHORT key;
    WORD to;
  } moves[] = {{kKeyOk, kPegKeyDown, kKeyBackspace},
               {kKeyBackspace, kPegKeyUp, kKeyOk},
               {65, kPegKeyRight, 1},
               {4, kPegKeyUp, kKeySpace},
               {kKeySpace, kPegKeyUp, 33},
               {kKeySpace, kPegKeyDown, 4}};
  for (const Move& m : moves) {
    SCOPED_TRACE(m.from);
    // The tap puts the focus on the starting key. None of the starting keys is ABC, so the labels
    // stay the same throughout the moves.
    TapKey(k, m.from);
    k->Message(PegMessage(kPegMsgKeyDown, k, m.key));
    EXPECT_EQ(k->CurrentKey()->Id(), m.to);
  }
  // Without a parent the page still relabels and reports nothing.
  host->Remove(k);
  // The reports of the earlier taps are dropped, so anything found afterwards would come from the
  // page that no longer has a parent.
  host->reports.clear();
  k->Message(PegMessage(PegSignalType(kKeyLetters, kPegSigClicked), k));
  EXPECT_EQ(k->LabelKind(), kKeyboardDigits);
  EXPECT_TRUE(host->reports.empty());
  // Once removed, the page no longer belongs to the host and has to be deleted here.
  delete k;
  SetKeyboardLanguage(0);
}

TEST_F(KeyboardTest, TheSpaceKeyStillTypesASpaceAfterTheLettersSet) {
  // Found when the letters set, which gives the space key no label, left a
  // key that typed nothing.
  CKeyboardBase* k = Make();
  // With its label gone, the space key can produce the space in "A B" just from its id.
  k->ApplyLabelSet(kKeyboardLetters);
  TapKey(k, 1);
  TapKey(k, kKeySpace);
  TapKey(k, 2);
  EXPECT_EQ(Text(k->GetText()), u"A B");
}

TEST_F(KeyboardTest, ArrowKeysWalkTheTextAndLettersPagesByTheirTables) {
  // One arrow press: the page to use, the key to start from, the keys disabled beforehand and the
  // key that must have the focus afterwards.
  struct Move {
    const char* legend;
    bool letters;
    WORD from;
    SHORT key;
    std::vector<WORD> disabled;
    WORD to;
  } moves[] = {
      {"left on A wraps to OK", false, 1, kPegKeyLeft, {}, kKeyOk},
      {"right on OK wraps to A", false, kKeyOk, kPegKeyRight, {}, 1},
      {"up from C is space", false, 3, kPegKeyUp, {}, kKeySpace},
      {"up from D is 123", false, 4, kPegKeyUp, {}, kKeyNumbers},
      {"up from F is backspace", false, 6, kPegKeyUp, {}, kKeyBackspace},
      {"up from H is OK", false, 8, kPegKeyUp, {}, kKeyOk},
      {"down from backspace is E", false, kKeyBackspace, kPegKeyDown, {}, 5},
      {"up from OK is W", false, kKeyOk, kPegKeyUp, {}, 23},
      {"down from A is I", false, 1, kPegKeyDown, {}, 9},
      {"a one-cell key walks past a disabled one", false, 1, kPegKeyDown, {9}, 17},
      {"right walks past two disabled keys", false, 1, kPegKeyRight, {2, 3}, 4},
      {"a wide key with its neighbour disabled searches above within it",
       false,
       kKeyOk,
       kPegKeyUp,
       {23},
       24},
      {"letters: up from D is space", true, 4, kPegKeyUp, {}, kKeySpace},
      {"letters: up from H is 123", true, 8, kPegKeyUp, {}, kKeyNumbers},
      {"letters: left on A finds no key on its row", true, 1, kPegKeyLeft, {}, 1},
      {"letters: right on 123 stays", true, kKeyNumbers, kPegKeyRight, {}, kKeyNumbers},
  };
  std::vector<Move> numeric = {
      {"numeric: up from 3 is backspace", false, 3, kPegKeyUp, {}, kKeyBackspace},
      {"numeric: up from 4 is ABC", false, 4, kPegKeyUp, {}, kKeyLetters},
      {"numeric: up from 5 is ABC", false, 5, kPegKeyUp, {}, kKeyLetters},
      {"numeric: down from . is space", false, 11, kPegKeyDown, {}, kKeySpace},
      {"numeric: down from / is backspace", false, 13, kPegKeyDown, {}, kKeyBackspace},
      {"numeric: down from ' is ABC", false, 15, kPegKeyDown, {}, kKeyLetters},
      {"numeric: right from ABC wraps to 1", false, kKeyLetters, kPegKeyRight, {}, 1},
      {"numeric: left from 1 wraps to ABC", false, 1, kPegKeyLeft, {}, kKeyLetters},
  };
  // Every move gets a new page, so neither focus nor state carries over from the move before.
  for (const Move& m : numeric) {
    SCOPED_TRACE(m.legend);
    CKeyboardBase* k = Make(kKeyboardNumeric);
    ASSERT_NE(dynamic_cast<CNumericKeyboard*>(k), nullptr);
    TapKey(k, m.from);
    ASSERT_EQ(k->CurrentKey(), k->KeyById(m.from));
    k->Message(PegMessage(kPegMsgKeyDown, k, m.key));
    EXPECT_EQ(k->CurrentKey()->Id(), m.to);
    host->Remove(k);
    delete k;
  }
  for (const Move& m : moves) {
    SCOPED_TRACE(m.legend);
    CKeyboardBase* k = Make(m.letters ? kKeyboardLetters : kKeyboardText);
    if (m.letters) {
      ASSERT_NE(dynamic_cast<CLettersKeyboard*>(k), nullptr);
    }
    // Keys are disabled before the starting tap, so the search sees them as disabled from the
    // beginning. On the text page the key below A is 9 and the one below that 17, so disabling 9
    // makes down from A end on 17.
    for (WORD id : m.disabled) k->SetKeyEnabled(id, false);
    TapKey(k, m.from);
    // Checks the starting point first, so that a tap that missed is not mistaken for a wrong arrow
    // move.
    ASSERT_EQ(k->CurrentKey(), k->KeyById(m.from));
    k->Message(PegMessage(kPegMsgKeyDown, k, m.key));
    EXPECT_EQ(k->CurrentKey()->Id(), m.to);
    host->Remove(k);
    delete k;
  }
}

TEST_F(KeyboardTest, TheFilterEnablesOnlyTheLettersThatMayFollow) {
  CKeyboardBase* k = Make();
  std::u16string chars = u"ab";
  // With true as the second argument the characters are made upper case in the caller's own
  // buffer, which must therefore be writable.
  k->RestrictKeys(reinterpret_cast<WCHAR*>(chars.data()), true);
  EXPECT_EQ(chars, u"AB");
  for (int i = 0; i < k->KeyCount(); ++i) {
    const WORD id = k->Key(i)->Id();
    // Positions 0 and 1 are A and B. Backspace, the numbers key and OK stay enabled whatever the
    // filter holds, while the space key does not.
    const bool want = i < 2 || id == kKeyBackspace || id == kKeyNumbers || id == kKeyOk;
    EXPECT_EQ((k->Key(i)->Style() & kPegStyleEnabled) != 0, want) << "key " << id;
  }
  k->EnableAllKeys();
  // EnableAllKeys does not discard the filter: this message puts it back, and C is disabled again.
  k->Message(PegMessage(13, k));  // applies the filter again
  EXPECT_FALSE(k->KeyById(3)->Style() & kPegStyleEnabled);
}

// A page of any grid, for the layout and the filter on long pages.
struct GridPage : CKeyboardBase {
  GridPage(const PegRect& r, int columns, int rows, const std::vector<int>& widths, bool display)
      : CKeyboardBase(r, columns, rows, 0, 80, 3, false, display) {
    WORD id = 1;
    // Ids run from 1 in the order of the widths, so position i has id i + 1. The layout follows
    // once all keys are added.
    for (int w : widths) AddKey(new CKeyButton(W(u"k"), nullptr, 1, id++, 0x90000000, nullptr), w);
    LayoutKeys(r);
  }
};

// Computes every key rectangle a second time, independently of the page, for grids of plain keys
// and for one with wide keys.
TEST_F(KeyboardTest, KeysFlowInCellsUnderTheDisplayBandAndWrapAtTheRightEdge) {
  struct Grid {
    int columns, rows;
    std::vector<int> widths;
  } grids[] = {
      {8, 4, std::vector<int>(30, 1)},
      {12, 5, std::vector<int>(60, 1)},
      {5, 4, {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 2, 1, 4}},
  };
  const PegRect r = {0, 96, 239, 296};
  for (const Grid& g : grids) {
    SCOPED_TRACE(g.columns);
    auto* page = new GridPage(r, g.columns, g.rows, g.widths, true);
    host->Add(page);
    const int cellW = (239 - 0 - g.columns) / g.columns;
    // The divisor has one row more than the grid because the display band takes a row at the top.
    // For 8 by 4 this gives cells of 28 by 39, so the first key starts at (1, 136).
    const int cellH = (296 - 96 - g.rows) / (g.rows + 1);
    EXPECT_EQ(page->Display()->Rect(),
              (PegRect{static_cast<SHORT>(2 * cellW), 96, 239, static_cast<SHORT>(96 + cellH)}));
    int left = 1, top = 96 + cellH + 1;
    for (int i = 0; i < page->KeyCount(); ++i) {
      const int w = g.widths[static_cast<size_t>(i)];
      // The right edge is inclusive, hence the -2. With 28-pixel cells the eighth key ends at 231
      // and fits, while a ninth would end at 260 and so starts the next row.
      if (left + w * (cellW + 1) - 2 > 239) {
        left = 1;
        top += cellH + 1;
      }
      EXPECT_EQ(page->Key(i)->Rect(), (PegRect{static_cast<SHORT>(left), static_cast<SHORT>(top),
                                               static_cast<SHORT>(left + w * (cellW + 1) - 2),
                                               static_cast<SHORT>(top + cellH - 1)}))
          << "key " << i;
      left += w * (cellW + 1);
    }
    // The last key must lie on the last row, which shows that the widths fill the grid with no
    // early wrap and no extra row. For 8 by 4 its top is 96 + 4 * 40 = 256.
    EXPECT_EQ(page->Key(page->KeyCount() - 1)->Rect().top, 96 + g.rows * (cellH + 1));
    host->Remove(page);
    delete page;
  }
}

TEST_F(KeyboardTest, TheFilterOnAPageOfMoreThanFortyKeysReadsNoFurther) {
  // Found when the filter read the flags by key position past their 40.
  auto* page = new GridPage({0, 96, 239, 296}, 12, 5, std::vector<int>(52, 1), false);
  host->Add(page);
  std::u16string chars = u"A";
  page->RestrictKeys(reinterpret_cast<WCHAR*>(chars.data()), false);
  for (int i = 0; i < page->KeyCount(); ++i) {
    const WORD id = page->Key(i)->Id();
    // All the keys are labelled "k", yet "A" enables the first one, so the filter does not go by
    // the visible label.
    const bool want = i == 0 || id == kKeyBackspace || id == kKeyNumbers || id == kKeyOk;
    EXPECT_EQ((page->Key(i)->Style() & kPegStyleEnabled) != 0, want) << "key " << id;
  }
}

TEST_F(KeyboardTest, TheFactoryPicksThePageForKindAndLayout) {
  // Several languages share a slot: 5 and 6 both use slot 5, and 8, 9 and 10 all use slot 9.
  struct Language {
    int n, slot;
  } languages[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                   {6, 5}, {7, 7}, {8, 9}, {9, 9}, {10, 9}};
  for (const Language& l : languages) {
    SetKeyboardLanguage(l.n);
    EXPECT_EQ(GetKeyboardLayoutIndex(), l.slot) << "language " << l.n;
  }
  // A number past the last language is ignored, so slot 9 from language 10 stays selected.
  SetKeyboardLanguage(11);  // unchanged
  EXPECT_EQ(GetKeyboardLayoutIndex(), 9);
  for (int slot : {0, 1, 5, 7, 9}) {
    SCOPED_TRACE(slot);
    // Turns the slot back into a language that selects it, as slots cannot be set directly. Slot 9
    // is reached through language 8.
    const int language = slot == 0 ? 0 : slot == 1 ? 1 : slot == 5 ? 5 : slot == 7 ? 7 : 8;
    SetKeyboardLanguage(language);
    ASSERT_EQ(GetKeyboardLayoutIndex(), slot);
    CKeyboardBase* text = CreateKeyboard(0, 239 | (199u << 16), 5, kKeyboardText, 1);
    // Slot 5 has no text page and the factory returns null for it.
    EXPECT_EQ(text != nullptr, slot != 5);
    if (text) {
      EXPECT_NE(dynamic_cast<CTextKeyboard*>(text), nullptr);
      EXPECT_TRUE(text->NotifiesParent());
      EXPECT_EQ(text->LabelKind(), kKeyboardText);
      EXPECT_EQ(text->Style(), static_cast<DWORD>(kKeyboardText));
      // Slots other than 0 have a text set: only the last key is labelled.
      EXPECT_EQ(Text(text->Key(0)->GetText()), slot == 0 ? u"A" : u"");
      delete text;
    }
    CKeyboardBase* letters = CreateKeyboard(0, 239 | (199u << 16), 5, kKeyboardLetters, 1);
    ASSERT_NE(letters, nullptr);
    EXPECT_EQ(dynamic_cast<CLettersKeyboard*>(letters) != nullptr, slot == 0 || slot == 5);
    // The letters page is created without notification even though the flag passed in is 1.
    EXPECT_FALSE(letters->NotifiesParent());
    delete letters;
  }
  // Alphanumeric on slots 0-5 and 7-10, digits on 1-4 and 7-10.
  for (int language : {0, 1, 5}) {
    SetKeyboardLanguage(language);
    const int slot = GetKeyboardLayoutIndex();
    for (int kind : {kKeyboardAlphanumeric, kKeyboardDigits}) {
      SCOPED_TRACE(kind * 100 + slot);
      CKeyboardBase* a = CreateKeyboard(0, 239 | (199u << 16), 5, kind, 1);
      // Of the slots 0, 1 and 5 visited here, just slot 1 has a digits page. The delete below is
      // harmless for the null results.
      const bool want = kind == kKeyboardAlphanumeric || (slot >= 1 && slot <= 4);
      EXPECT_EQ(a != nullptr, want);
      if (a) {
        EXPECT_EQ(a->LabelKind(), kind);
      }
      delete a;
    }
  }
  SetKeyboardLanguage(0);
  {
    CKeyboardBase* coordinate = CreateKeyboard(0, 239 | (199u << 16), 5, kKeyboardCoordinate, 1);
    EXPECT_NE(dynamic_cast<CCoordinateKeyboard*>(coordinate), nullptr);
    delete coordinate;
  }
  // Kind 6 has no page on any path tried here, so the result is null and there is nothing to
  // delete.
  EXPECT_EQ(CreateKeyboard(0, 239 | (199u << 16), 5, 6, 1), nullptr);
  CKeyboardBase* numbers = CreateKeyboard(0, 239 | (199u << 16), 5, kKeyboardNumeric, 1);
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->KeyCount(), 18);
  EXPECT_EQ(numbers->DefaultKey()->Id(), 8);
  EXPECT_EQ(Text(numbers->KeyById(10)->GetText()), u"0");
  EXPECT_EQ(numbers->LabelKind(), kKeyboardNumeric);
  delete numbers;
  CKeyboardBase* quiet = CreateKeyboard(0, 239 | (199u << 16), 5, kKeyboardText, 0);
  ASSERT_NE(quiet, nullptr);
  EXPECT_FALSE(quiet->NotifiesParent());
  EXPECT_EQ(quiet->Rect(), (PegRect{0, 0, 239, 199}));
  delete quiet;
}

// The text page in an entry page (id 84) under the GUI engine, typed on
// through the window layer by the input runner.
TEST(KeyboardScript, TapsArrowsAndEnterTypeANameThatOkHandsToTheEntryPage) {
  // This test does not use the fixture, so it resets the resources and both languages itself
  // before the engine starts.
  PegResetResources();
  PegSetLanguage(0);
  SetKeyboardLanguage(0);
  wtest::EngineHost engine;
  Host* host = nullptr;
  std::vector<int> reports;
  std::u16string last, shown;
  bool numbersSeen = false;
  // The first callback builds the page inside the engine. The second copies the results into
  // locals, because the checks run after the engine has stopped.
  ASSERT_TRUE(engine.Start(
      [&](PegKit& kit) {
        host = new Host({0, 0, 239, 296}, 84);
        kit.Presentation().Add(host);
        CKeyboardBase* k = CreateKeyboard(0 | (96u << 16), 239 | (296u << 16), 70, 1, 1);
        if (!k) return false;
        host->Add(k);
        kit.Presentation().SetCurrentThing(k);
        return true;
      },
      [&](PegKit& kit) {
        reports = host->reports;
        last = host->last;
        for (const PegTextRecord& r : kit.Screen().TextJournal()) {
          // The entry grows as "A", "AB", "AB1", "AB1 " and "AB1 C", so "ABC" in the journal can
          // come just from the label of the key that leads back to the letters.
          if (r.text == u"ABC") numbersSeen = true;
          if (r.text == u"AB1 C") shown = r.text;
        }
      }));
  // Cells of 28 x 39 pixels from (1, 136); frame buffer y = kit y + 23.
  const std::string script =
      "idle; snap keyboard_script_letters;"
      "tap 14 178; tap 43 178;"  // A B
      "tap 101 298; idle; snap keyboard_script_numbers;"
      "tap 14 178; tap 101 298;"         // 1, back to letters
      "key 0x25; key 0x0D; tap 72 178;"  // left to space, Enter types it; C
      "tap 203 298; idle";               // OK
  std::string error;
  // As an example of the mapping, the tap at (72, 178) is (72, 155) for the kit. That lies in the
  // third cell, x 59 to 86, of the first row, y 136 to 174, which is C.
  const bool ok = ce::run_ui_script(script, &error);
  // Stops the engine before the first assertion, because a failing ASSERT returns at once and
  // would leave it running.
  engine.Stop();
  ASSERT_TRUE(ok) << error;
  // A and B, the numbers key, "1", the numbers key again, the space typed with Enter, C, then OK.
  EXPECT_EQ(reports, (std::vector<int>{102, 102, 62, 102, 62, 102, 102, 101}));
  EXPECT_EQ(last, u"AB1 C");
  EXPECT_EQ(shown, u"AB1 C");
  EXPECT_TRUE(numbersSeen);
}

}  // namespace
