// The coordinate keyboard as a person entering a position meets it: the
// skinned pages drawn from our own skin files, taps and keys through the
// kit, the template enabling keys and filling separators, and OK checked
// by the validator before the host hears of it.
#include "coordkeyboardfixture.h"

namespace {

using namespace ckb;

const std::vector<WORD> kNumberIds = {2, 3, 4, 7, 8, 9, 12, 13, 14, 16, 17, 18};
const std::vector<WORD> kDigitIds = {2, 3, 4, 7, 8, 9, 12, 13, 14, 17};

TEST_F(CoordKeyboardTest, PagesHaveTheirKeysPlacedInRowsAndCycleThroughTheSymbols) {
  CCoordinateKeyboard* k = Make();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->PageType(), kPageLetters);
  EXPECT_EQ(k->SkinKeyCount(), 37);
  EXPECT_EQ(k->NavRecords().size(), 37u);
  EXPECT_EQ(k->DefaultSkinKey(), k->SkinKey(0));  // no template: slot 0
  // The bottom row starts a new line below the five upper rows.
  const PegRect ok = k->SkinKeyById(kKeyOk)->Rect(), n123 = k->SkinKeyById(kKeyNumbers)->Rect();
  EXPECT_GT(n123.top, k->SkinKeyById(kKeySpace)->Rect().bottom);
  EXPECT_EQ(n123.left, k->KeyArea().left + 2);
  const int p3 = 3 * (k->CellWidth() / 2) + 1, p4 = 4 * (k->CellWidth() / 2) + 1;
  EXPECT_EQ(n123.right - n123.left + 1, p3);
  EXPECT_EQ(ok.left, n123.left + p3 + 3);
  EXPECT_EQ(ok.right - ok.left + 1, p4);
  EXPECT_EQ(ok.bottom - ok.top, n123.bottom - n123.top - 2);
  Snap("coordkeyboard_letters");

  struct Step {
    WORD key;
    int page, count, defaultSlot, symbolPage;
    const char* snap;
  } steps[] = {
      {kKeyNumbers, kPageNumbers, 29, 1, 0, "coordkeyboard_numbers"},
      {kKeySymbols, kPageSymbols1, 31, 21, 1, "coordkeyboard_symbols1"},
      {kKeyNextSymbols, kPageSymbols2, 31, 21, 2, "coordkeyboard_symbols2"},
      {kKeyNextSymbols, kPageSymbols3, 31, 21, 3, "coordkeyboard_symbols3"},
      {kKeyNextSymbols, kPageSymbols1, 31, 21, 1, nullptr},
      {kKeyPrevSymbols, kPageSymbols3, 31, 21, 3, nullptr},
      {kKeyNumbers, kPageNumbers, 29, 1, 3, nullptr},
      {kKeyLetters, kPageLetters, 37, 21, 3, nullptr},
      {kKeyAccented, kPageAccented, 37, 29, 3, "coordkeyboard_accented"},
  };
  for (const Step& s : steps) {
    TapKey(k, s.key);
    EXPECT_EQ(k->PageType(), s.page) << s.key;
    EXPECT_EQ(k->SkinKeyCount(), s.count) << s.key;
    EXPECT_EQ(k->DefaultSkinKey(), k->SkinKey(s.defaultSlot)) << s.key;
    if (s.symbolPage) {
      EXPECT_EQ(k->SymbolPage(), s.symbolPage);
    }
    if (s.page == kPageNumbers || s.page >= kPageSymbols1) {
      EXPECT_EQ(k->NavRecords().size(), 29u);
      EXPECT_EQ(k->NavRecords()[23].id, 0);
      EXPECT_EQ(k->SkinKey(0)->Parent(), nullptr);  // spacers leave the window
      EXPECT_FALSE(k->IsKeyEnabled(kKeyShift));
    } else {
      EXPECT_TRUE(k->IsKeyEnabled(kKeyShift));
    }
    if (s.snap) Snap(s.snap);
  }
  EXPECT_EQ(host->reports, (std::vector<int>{62, 62, 61}));
  // Accented letters toggle to their lower-case partners and back.
  Click(k, kKeyShift);
  EXPECT_EQ(k->SkinKeyById(17)->Lines().Count(), 1);
  Click(k, 17);  // "Ñ" shifted
  Click(k, 23);  // "Ù" shifted (letter 22 in slot 23)
  EXPECT_EQ(k->Entry(), u"\u00F1\u00F9");
}

TEST_F(CoordKeyboardTest, ASkinLackingAFaceLeavesThePageUnplacedWithoutTables) {
  WriteSkins("b_Return.png");
  CCoordinateKeyboard* k = Make();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->SkinKeyCount(), 37);
  EXPECT_EQ(k->SkinKey(32), nullptr);
  EXPECT_TRUE(k->NavRecords().empty());
  EXPECT_EQ(k->SkinKey(0)->Rect().left, 0);  // left as created
  EXPECT_EQ(k->SkinKey(36)->Rect().top, 0);
  Click(k, 5);  // still types, no crash
  k->Message(PegMessage(kPegMsgKeyDown, k, kPegKeyRight));
}

TEST_F(CoordKeyboardTest, TheFirstSymbolSpacerTakesOnlyItsAlternateFacesFromTheHighlightedWindow) {
  // Without "bknd_DataWindow3.png" the letters lose only their third face;
  // the spacer's alternates come from the highlighted file and its third
  // face is its own face.
  WriteSkins("bknd_DataWindow3.png");
  CCoordinateKeyboard* k = Make();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->SkinKey(0)->Face(4), nullptr);
  Click(k, kKeyNumbers);
  Click(k, kKeySymbols);
  ASSERT_EQ(k->PageType(), kPageSymbols1);
  const CMultiLineKey* spacer = k->SkinKey(0);
  ASSERT_NE(spacer->Face(4), nullptr);
  EXPECT_EQ(spacer->Face(4)->width, spacer->Face(0)->width);
  for (int slot : {1, 3, 5}) {
    ASSERT_NE(spacer->Face(slot), nullptr) << slot;
    EXPECT_EQ(spacer->Face(slot)->width, 32) << slot;
  }
  // The other spacers have no alternate faces of their own.
  EXPECT_EQ(k->SkinKey(4)->Face(1)->width, k->SkinKey(4)->Face(0)->width);
}

TEST_F(CoordKeyboardTest, TemplateFillsSeparatorsAndStopsAtItsEnd) {
  CCoordinateKeyboard* k = Make();
  Field(k, u"", u"nnsnn", 4, 128);
  TapKey(k, 2);  // 1
  TapKey(k, 3);  // 2
  EXPECT_EQ(k->Entry(), u"12 ");
  EXPECT_EQ(k->Cursor(), 3);
  TapKey(k, 4);
  TapKey(k, 7);
  EXPECT_EQ(k->Entry(), u"12 34");
  Click(k, 8);
  EXPECT_EQ(k->Entry(), u"12 34");
  EXPECT_EQ(host->last, u"12 34");
  // Clear right after a separator takes the digit before it too.
  Field(k, u"", u"nnsnn", 4, 128);
  Click(k, 2);
  Click(k, 3);
  Click(k, kKeyBackspace);
  EXPECT_EQ(k->Entry(), u"1");
  EXPECT_EQ(k->Cursor(), 1);
}

TEST_F(CoordKeyboardTest, CursorStepsOverSeparatorsAndADigitOverwritesWithTheGivenSeparator) {
  CCoordinateKeyboard* k = Make();
  Field(k, u"12\u00B034", u"nnsnn", 3, 0);
  EXPECT_EQ(k->Cursor(), 5);
  for (int i = 0; i < 3; ++i) TapKey(k, kKeyCursorLeft);
  EXPECT_EQ(k->Cursor(), 1);
  TapKey(k, 12);  // 7
  EXPECT_EQ(k->Entry(), u"17\u00B034");
  EXPECT_EQ(k->Cursor(), 3);
  EXPECT_EQ(k->TextBox()->Cursor(), 3);
  TapKey(k, kKeyCursorLeft);
  EXPECT_EQ(k->Cursor(), 1);
  // A separator past the end of the given text takes a space.
  Field(k, u"1", u"nnsnn", 3, 0);
  Click(k, 3);
  EXPECT_EQ(k->Entry(), u"12 ");
}

TEST_F(CoordKeyboardTest, WithoutTemplateKeysInsertAndReturnTypesACarriageReturn) {
  CCoordinateKeyboard* k = Make();
  Click(k, 1);
  Click(k, kKeyBackspace);
  EXPECT_EQ(k->Entry(), u"");
  Click(k, 1);
  Click(k, 2);
  Click(k, kKeyCursorLeft);
  Click(k, 3);
  EXPECT_EQ(k->Entry(), u"ACB");
  Click(k, kKeyReturn);
  EXPECT_EQ(k->Entry(), u"AC\rB");
  EXPECT_EQ(k->Cursor(), 3);
  Click(k, kKeyCancel);
  EXPECT_EQ(host->cancels, 1);
}

TEST_F(CoordKeyboardTest, TemplatePositionsEnableOnlyTheirKeysAndTheHemisphereLetters) {
  CCoordinateKeyboard* k = Make();
  Field(k, u"", u"nnsnnsnnnst", 3, 1);
  EXPECT_EQ(k->DefaultSkinKey(), k->SkinKey(21));
  EXPECT_EQ(EnabledOf(k, kNumberIds), kDigitIds);
  EXPECT_FALSE(k->IsKeyEnabled(kKeySpace));
  EXPECT_FALSE(k->IsKeyEnabled(kKeyAccented));
  EXPECT_TRUE(k->IsKeyEnabled(kKeyOk));
  for (WORD d : {2, 3, 4, 7, 8, 9, 12}) Click(k, d);  // 1234567 -> 12 34 567 _
  EXPECT_EQ(k->Entry(), u"12 34 567 ");
  EXPECT_EQ(k->Cursor(), 10);
  EXPECT_TRUE(EnabledOf(k, kNumberIds).empty());
  TapKey(k, kKeyLetters);
  std::vector<WORD> letters;
  for (WORD id = 1; id <= 26; ++id) letters.push_back(id);
  EXPECT_EQ(EnabledOf(k, letters), (std::vector<WORD>{14, 19}));  // N and S
  Snap("coordkeyboard_hemisphere");
  // Longitude on the same position: W and E; altitude kind: all four.
  Field(k, u"", u"t", 4, 1);
  TapKey(k, kKeyLetters);
  EXPECT_EQ(EnabledOf(k, letters), (std::vector<WORD>{5, 23}));
  Field(k, u"", u"t", 5, 0);
  TapKey(k, kKeyLetters);
  EXPECT_EQ(EnabledOf(k, letters), (std::vector<WORD>{5, 14, 19, 23}));
  // The symbol pages' "t": "-" and "+" on page 2 only.
  Field(k, u"", u"t", 3, 1);
  TapKey(k, kKeySymbols);
  TapKey(k, kKeyNextSymbols);
  std::vector<WORD> symbols;
  for (WORD id = 33; id <= 44; ++id) symbols.push_back(id);
  EXPECT_EQ(EnabledOf(k, symbols), (std::vector<WORD>{41, 42}));
}

TEST_F(CoordKeyboardTest, OkReportsTheValidatedTextAndARefusedOneShowsTheBoxAndStays) {
  CCoordinateKeyboard* k = Make();
  Field(k, u"", u"nnnsnnnnn", 3, 0);
  TapKey(k, 7);  // 4
  TapKey(k, 8);  // 5
  TapKey(k, kKeyOk);
  ASSERT_FALSE(host->reports.empty());
  EXPECT_EQ(host->reports.back(), kReportConfirmed);
  EXPECT_EQ(host->last, u"+045.00000");
  EXPECT_EQ(k->Entry(), u"+045.00000");
  EXPECT_TRUE(g_boxes.empty());
  Field(k, u"", u"nnnsnnnnn", 3, 0);
  Click(k, 14);
  Click(k, 3);  // 92
  host->reports.clear();
  TapKey(k, kKeyOk);
  EXPECT_TRUE(host->reports.empty() || host->reports.back() != kReportConfirmed);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], u"Invalid Coordinates Entered. Please Retry. |" +
                            std::u16string(1, char16_t(66)) + char16_t(302));
  EXPECT_EQ(k->Entry(), u"92");
  // Without the box arguments a refusal shows nothing.
  k->SetErrorBoxArgs(-1, 0);
  TapKey(k, kKeyOk);
  EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(CoordKeyboardTest, WithoutNotifyOkKeepsTheTypedText) {
  CCoordinateKeyboard* k = Make(false);
  Field(k, u"", u"nnnsnnnnn", 3, 0);
  Click(k, 7);
  Click(k, 8);
  Click(k, kKeyOk);
  EXPECT_EQ(k->Entry(), u"45");
  EXPECT_TRUE(host->reports.empty());
  EXPECT_EQ(k->Entry(), u"45");
}

TEST_F(CoordKeyboardTest, ALanguageColumnWithOtherHemisphereTextsMovesTheEnabledKeys) {
  // The keyboard's table with a second column whose hemisphere texts are
  // other letters.
  const PegStringTable& base = kKeyboardStringTable;
  std::vector<const WCHAR*> texts;
  for (size_t i = 0; i < base.count; ++i) {
    const WCHAR* english = base.texts[i * base.languages];
    texts.push_back(english);
    const WORD id = base.ids[i];
    texts.push_back(id == 294   ? W(u"B")
                    : id == 295 ? W(u"C")
                    : id == 296 ? W(u"D")
                    : id == 297 ? W(u"F")
                                : english);
  }
  const PegStringTable test{base.ids, texts.data(), base.count, 2};
  PegClearStringTables();
  PegAddStringTable(&test);
  PegSetLanguage(1);
  CCoordinateKeyboard* k = Make();
  std::vector<WORD> letters;
  for (WORD id = 1; id <= 26; ++id) letters.push_back(id);
  Field(k, u"", u"t", 3, 1);
  TapKey(k, kKeyLetters);
  const std::vector<WORD> northSouth = EnabledOf(k, letters);
  Field(k, u"", u"t", 4, 1);
  TapKey(k, kKeyLetters);
  const std::vector<WORD> westEast = EnabledOf(k, letters);
  host->Remove(k, false);
  delete k;
  PegSetLanguage(0);
  PegClearStringTables();
  PegAddStringTable(&kKeyboardStringTable);
  EXPECT_EQ(northSouth, (std::vector<WORD>{2, 3}));
  EXPECT_EQ(westEast, (std::vector<WORD>{4, 6}));
}

TEST_F(CoordKeyboardTest, TheCaretBlinksFromShowUntilAKeyAndSetUpKeepsOneTextBox) {
  CCoordinateKeyboard* k = Make();
  Field(k, u"12", u"nnsnn", 3, 0);
  CEditText* box = k->TextBox();
  ASSERT_NE(box, nullptr);
  k->Message(PegMessage(kPegMsgShow, k));
  EXPECT_TRUE(k->CaretShown());
  // 500 ms to the first blink, then every second.
  for (int i = 0; i < 4; ++i) kit.Timers().Tick();
  Run();
  EXPECT_TRUE(k->CaretShown());
  kit.Timers().Tick();
  Run();
  EXPECT_FALSE(k->CaretShown());
  for (int i = 0; i < 10; ++i) kit.Timers().Tick();
  Run();
  EXPECT_TRUE(k->CaretShown());
  TapKey(k, kKeyBackspace);  // a key stops the blinking
  EXPECT_TRUE(k->CaretShown()) << "after tap";
  for (int i = 0; i < 30; ++i) kit.Timers().Tick();
  Run();
  EXPECT_TRUE(k->CaretShown());
  // A second set-up keeps the one text box and frees the validator it
  // replaces (the sanitizer sees a leak otherwise).
  const ICoordinateValidator* first = k->Validator();
  Field(k, u"1", u"nnsnn", 4, 0);
  EXPECT_EQ(k->TextBox(), box);
  EXPECT_NE(k->Validator(), first);
  EXPECT_EQ(k->Validator()->GetFieldKind(), 4);
  int boxes = 0;
  for (PegThing* c = k->First(); c; c = c->Next()) boxes += dynamic_cast<CEditText*>(c) != nullptr;
  EXPECT_EQ(boxes, 1);
}

TEST_F(CoordKeyboardTest, ArrowKeysFollowThePageTableAndSkipDisabledKeys) {
  CCoordinateKeyboard* k = Make();
  Field(k, u"", u"nnnnn", 5, 0);
  EXPECT_EQ(k->CurrentSkinKey(), k->SkinKey(21));  // set-up with a template
  TapKey(k, kKeyLetters);
  TapKey(k, kKeyNumbers);  // the number page again: focus on "1"
  ASSERT_EQ(k->CurrentSkinKey(), k->SkinKey(1));
  struct Step {
    SHORT code;
    int slot;
  } steps[] = {
      {kPegKeyRight, 2}, {kPegKeyDown, 7},  {kPegKeyDown, 12}, {kPegKeyLeft, 11},
      {kPegKeyUp, 6},    {kPegKeyRight, 7}, {kPegKeyDown, 12}, {kPegKeyDown, 17},
  };
  for (const Step& s : steps) {
    k->Message(PegMessage(kPegMsgKeyDown, k, s.code));
    EXPECT_EQ(k->CurrentSkinKey(), k->SkinKey(s.slot)) << s.code << " to " << s.slot;
  }
  // "." (slot 16) is disabled by the template: left from "0" finds the
  // nearest enabled key on the row instead, the cursor-left key.
  k->Message(PegMessage(kPegMsgKeyDown, k, kPegKeyLeft));
  EXPECT_EQ(k->CurrentSkinKey(), k->SkinKey(15));
  // The letter page wraps: up from slot 2 is slot 35 (four slots back).
  TapKey(k, kKeyLetters);
  k->Message(PegMessage(kPegMsgKeyDown, k, kPegKeyRight));
  k->Message(PegMessage(kPegMsgKeyDown, k, kPegKeyRight));
  EXPECT_EQ(k->NavRecords()[2].up, 35);
  EXPECT_EQ(k->NavRecords()[2].down, 9);
  // The caret stays where the cursor keys put it across messages.
  Field(k, u"123", u"", 5, 0);
  Click(k, kKeyCursorLeft);
  k->Message(PegMessage(kPegMsgKeyDown, k, kPegKeyUp));
  EXPECT_EQ(k->TextBox()->Cursor(), 2);
}

TEST(CoordKeyboardText, TrimSpacesKeepsInnerSpaces) {
  EXPECT_EQ(CCoordinateKeyboard::TrimSpaces(u"   ", u" "), u"");
  EXPECT_EQ(CCoordinateKeyboard::TrimSpaces(u"  a b ", u" "), u"a b");
}

}  // namespace
