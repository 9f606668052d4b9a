// The text entry screen as a user meets it: positions, an elevation and
// names typed key by key on the coordinate keyboard of screen 84, the
// page's checks on OK, its message boxes, and the record that carries the
// text to and from the screen that asked for it.
#include <cmath>

#include "entrypagefixture.h"
#include "navcommon/coordtext.h"

namespace {

using namespace entrytest;

// Indexed by the digit's value: digit 5 is key 8. The numbers overlap those of the letter keys,
// where 'N' is 13 + 1 = 14, also the key of digit 9, so the right keyboard page has to be up
// before a key is tested or tapped.
constexpr WORD kDigitKey[10] = {17, 2, 3, 4, 7, 8, 9, 12, 13, 14};
// The box's only button (305) on layout 66, on the frame buffer.
const std::string kTapBoxButton = "tap 126 " + std::to_string(kTop + 240) + "; idle";

// Drives the keyboard with scripted taps. EnterField opens the screen, lets Retype replace the
// text key by key, confirms it and reads the record, so a result has passed the keys, the mask and
// the checks on OK.
class TextEntry : public EntryPageTest {
 protected:
  // Clears the field and types `text` at the mask's typed positions,
  // checking at each one that the keys its template letter allows are
  // the enabled ones.
  void Retype(const std::u16string& text, const std::u16string& mask) {
    // The bound of 64 backspaces makes a field that will not empty fail at the assertion below
    // instead of looping for ever.
    for (int n = 0; n < 64 && !keyboard->Entry().empty(); ++n) Script(Tap(kKeyBackspace));
    ASSERT_TRUE(keyboard->Entry().empty());
    for (size_t i = 0; i < mask.size() && i < text.size(); ++i) {
      // A separator gets no tap, because the keyboard puts it in: with the mask nnsnnnnnsst,
      // typing 4 and 5 already gives "45.". The caret check at the next typed position shows that
      // it was passed over.
      if (mask[i] == u's') continue;
      SCOPED_TRACE(i);
      EXPECT_EQ(static_cast<size_t>(keyboard->Cursor()), i) << "the caret stands on the position";
      const char16_t c = text[i];
      WORD id = 0;
      if (c >= u'0' && c <= u'9') {
        if (keyboard->PageType() != kPageNumbers) Script(Tap(kKeyNumbers));
        for (WORD d : kDigitKey) EXPECT_TRUE(keyboard->IsKeyEnabled(d)) << "digit key " << d;
        id = kDigitKey[c - u'0'];
      } else {
        if (keyboard->PageType() != kPageLetters) Script(Tap(kKeyLetters));
        id = static_cast<WORD>(c - u'A' + 1);
        if (mask[i] == u't') {
          // Only the two hemisphere letters of the field.
          int on = 0;
          // Counting over all 26 letters catches a key wrongly left on as well as one wrongly off;
          // the assertion after this block then shows that the wanted letter is one of the two.
          for (WORD k = 1; k <= 26; ++k) on += keyboard->IsKeyEnabled(k);
          EXPECT_EQ(on, 2);
        }
      }
      ASSERT_TRUE(keyboard->IsKeyEnabled(id)) << char(c);
      Script(Tap(id));
    }
  }
  // One field of a position: the record set up as the coordinate pages
  // do, typed again, confirmed; the result.
  // The hemisphere check is the Lat/Long pages' (`check`).
  std::u16string EnterField(const std::u16string& shown, const std::u16string& mask, int kind,
                            bool check) {
    Open([&](TextEntryData& e) {
      e.Clear();
      e.title = kind == kEntryLatitude ? u"Enter Latitude" : u"Enter Longitude";
      e.initial = e.result = shown;
      e.mask = mask;
      e.maskKind = kind;
      e.entryMode = kEntryFormatted;
      e.coordinateCheck = check ? 1 : 0;
    });
    const std::u16string typed = shown;
    Retype(typed, mask);
    EXPECT_EQ(keyboard->Entry(), typed.substr(0, mask.size()));
    Script(Tap(kKeyOk));
    const auto r = Reports();
    EXPECT_FALSE(r.empty());
    // The result held the shown text before typing, so reading it proves nothing by itself. Only a
    // last report of 0x4005 with 216 counts as accepted; otherwise an empty string goes back,
    // which the caller asserts against. The text is copied before the host stops.
    const bool done = !r.empty() && r.back() == std::make_pair(WORD{0x4005}, SHORT{216});
    const std::u16string result = done ? Entry()->result : u"";
    if (!done) Script(kTapBoxButton);  // the refusal's box, before the screen goes
    m_host.Stop();
    return result;
  }
};

// The limits follow the notation: one second of latitude is 111320 / 3600, about 30.9 m, against
// 31.0, and the diagonal of a 10 m square is 14.1 m, against 15.0.
TEST_F(TextEntry, PositionsTypedOnTheScreenReachTheRecordAndParseBack) {
  struct Case {
    const char* legend;
    int32_t code;
    double lat, lon, toleranceM;
  } cases[] = {
      {"degrees", 0, 36.12993, -115.16396, 1.5},
      {"degrees and minutes", 1, 36.12993, -115.16396, 2.0},
      {"degrees, minutes, seconds", 2, -33.8675, 151.207, 31.0},
      {"UTM", 128, 46.948, 7.4474, 1.5},
      {"MGRS 10 m", 1281, 46.948, 7.4474, 15.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // FormatPositionForEntry is given no notation, so the code has to be stored and loaded into
    // the unit settings first. The masks get the same code; otherwise text and mask would not
    // match position for position.
    StoreUnits(kUnitsStatuteFeet, c.code);
    CUnitSettings::Instance()->Load();
    WCHAR a[kCoordTextChars], b[kCoordTextChars];
    ASSERT_TRUE(FormatPositionForEntry(c.lat, c.lon, a, b));
    const std::u16string first =
        EnterField(reinterpret_cast<const char16_t*>(a), GetCoordinateInputMask(true, c.code),
                   kEntryLatitude, c.code <= 2);
    const std::u16string second =
        EnterField(reinterpret_cast<const char16_t*>(b), GetCoordinateInputMask(false, c.code),
                   kEntryLongitude, c.code <= 2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    CUnitSettings::Instance()->Load();
    const PositionTriple p = ParsePositionEntry(reinterpret_cast<const WCHAR*>(first.c_str()),
                                                reinterpret_cast<const WCHAR*>(second.c_str()));
    EXPECT_NE(p.altitude, -10000.0);
    const double dy = (p.latitude - c.lat) * 111320.0;
    // A degree of longitude shrinks with the cosine of the latitude: at 36.13 degrees it is 111320
    // * 0.808, about 89.9 km. Without the factor, errors east and west would count too much.
    const double dx = (p.longitude - c.lon) * 111320.0 * std::cos(c.lat * 0.0174533);
    EXPECT_LT(std::hypot(dx, dy), c.toleranceM);
  }
}

TEST_F(TextEntry, ARefusedElevationShowsTheBoxAndStaysForCorrection) {
  StoreUnits(kUnitsStatuteFeet, 0);
  Open([](TextEntryData& e) {
    e.Clear();
    e.title = u"Enter Elevation";
    e.initial = e.result = u"812";
    e.mask = u"nnnnn";
    e.maskKind = kEntryElevation;
    e.entryMode = kEntryFormatted;
  });
  // Both 30000 and 29999 have five digits and fit the mask, so the value alone decides: 30000 is
  // refused here and 29999, typed further down, passes.
  Retype(u"30000", u"nnnnn");
  Script(Tap(kKeyOk) + "; snap entrypage_refused");
  // Typing may have sent reports of its own, so the list need not be empty; it must only not end
  // in the accepting one. The test for empty comes first because back() needs an element.
  EXPECT_TRUE(Reports().empty() || Reports().back().first != 0x4005);
  EXPECT_EQ(keyboard->Entry(), u"30000") << "kept for correction";
  EXPECT_TRUE(Drew(u"Invalid Coordinates")) << "the keyboard's box";
  Script(kTapBoxButton);
  EXPECT_EQ(Entry()->result, u"812");
  Retype(u"29999", u"nnnnn");
  Script(Tap(kKeyOk));
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports().back(), std::make_pair(WORD{0x4005}, SHORT{216}));
  EXPECT_EQ(Entry()->result, u"29999");
}

TEST_F(TextEntry, ACoordinateWithoutItsHemisphereIsRefusedAndTheTypedTextComesBack) {
  StoreUnits(kUnitsStatuteFeet, 0);
  Open([](TextEntryData& e) {
    e.Clear();
    e.initial = e.result = u"36.12993\u00B0 N";
    e.mask = u"nnsnnnnnsst";
    e.maskKind = kEntryLatitude;
    e.entryMode = kEntryFormatted;
    e.coordinateCheck = 1;
  });
  for (int n = 0; n < 64 && !keyboard->Entry().empty(); ++n) Script(Tap(kKeyBackspace));
  Script(Tap(kDigitKey[4]) + ";" + Tap(kDigitKey[5]));
  EXPECT_EQ(keyboard->Entry(), u"45.") << "the separator from the field's text";
  EXPECT_EQ(page->TextCopy(), u"45.");
  // The keyboard's check takes the short text as +045.00000, which lacks
  // the hemisphere letter the page asks for.
  Script(Tap(kKeyOk));
  EXPECT_TRUE(Reports().empty() || Reports().back().first != 0x4005);
  EXPECT_EQ(keyboard->Entry(), u"45.");
  EXPECT_TRUE(Drew(u"Invalid Coordinates")) << "the page's box";
  Script(kTapBoxButton);
  EXPECT_EQ(Entry()->result, u"36.12993\u00B0 N") << "nothing stored";
}

// The fourth case's 53 characters come in through the record, not by keys, so the limit of 50 does
// not cut them and OK has to refuse them. The length counts after trimming: 53 - 2 is 51, one too
// many. Text that trims to nothing is refused too, but without a box.
TEST_F(TextEntry, NamesAreTrimmedAndRefusedPastFiftyCharacters) {
  struct Case {
    const char* legend;
    std::u16string typed;
    bool stored;
    std::u16string result;
    bool box;
  } cases[] = {
      {"blanks around", u"  Camp by the lake  ", true, u"Camp by the lake", false},
      {"line breaks become blanks", u"Camp\rNorth\r", true, u"Camp North", false},
      {"exactly fifty", std::u16string(50, u'x'), true, std::u16string(50, u'x'), false},
      {"fifty-one after trimming", u" " + std::u16string(51, u'y') + u" ", false, u"", true},
      {"only blanks and breaks", u"  \r \r", false, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Open([&](TextEntryData& e) { PrepareTextEntry(&e, c.typed.c_str(), 614); });
    EXPECT_EQ(limitOpen, 50) << "the name's limit is the engine's while the screen is open";
    EXPECT_TRUE(Drew(u"Enter Trail Name"));
    Script(Tap(kKeyOk));
    const auto r = Reports();
    const bool done = !r.empty() && r.back() == std::make_pair(WORD{0x4005}, SHORT{216});
    EXPECT_EQ(done, c.stored);
    EXPECT_EQ(Entry()->result, c.stored ? c.result : c.typed) << "unchanged when refused";
    EXPECT_EQ(Drew(u"Length of Name"), c.box);
    if (c.box) Script(kTapBoxButton);
    m_host.Stop();
    EXPECT_EQ(limitAfter, limitBefore) << "restored on close";
  }
}

TEST_F(TextEntry, AFreeTextKeepsTheEnginesLimitWhenTheRecordSetsNone) {
  Open([](TextEntryData& e) {
    e.Clear();
    e.entryMode = kEntryFreeText;
    e.initial = e.result = u"Note";
  });
  // Clear sets the record's maxLength to 0, which leaves the engine's limit of 128 in force
  // instead of allowing no characters.
  EXPECT_EQ(limitOpen, 128);
  EXPECT_TRUE(Entry()->mask.empty());
  Script(Tap(kKeyBackspace) + ";" + Tap(kKeyBackspace));
  // Each change reaches the screen below; the page keeps the text.
  const auto r = Reports();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1], std::make_pair(WORD{kMsgKeyboard}, SHORT{kReportChanged}));
  EXPECT_EQ(page->TextCopy(), u"No");
  Script(Tap(kKeyOk));
  EXPECT_EQ(Entry()->result, u"No");
}

TEST_F(TextEntry, EveryPageOfTheKeyboardAsDrawn) {
  // No entry mode is set here: a new record starts as free text and Clear keeps the mode.
  Open([](TextEntryData& e) {
    e.Clear();
    e.title = u"Enter Comment";
  });
  Script("snap entrypage_letters");
  Script(Tap(kKeyAccented) + "; snap entrypage_accented");
  EXPECT_EQ(keyboard->PageType(), kPageAccented);
  Script(Tap(kKeyNumbers) + "; snap entrypage_numbers");
  EXPECT_EQ(keyboard->PageType(), kPageNumbers);
  Script(Tap(kKeySymbols) + "; snap entrypage_symbols1");
  EXPECT_EQ(keyboard->SymbolPage(), 1);
  Script(Tap(kKeyNextSymbols) + "; snap entrypage_symbols2");
  EXPECT_EQ(keyboard->SymbolPage(), 2);
  Script(Tap(kKeyNextSymbols) + "; snap entrypage_symbols3");
  EXPECT_EQ(keyboard->SymbolPage(), 3);
  EXPECT_TRUE(Drew(u"Enter Comment"));
  // The pages' keys stand on the keyboard below the caption, each with
  // its face.
  for (int i = 0; i < keyboard->SkinKeyCount(); ++i)
    if (CMultiLineKey* k = keyboard->SkinKey(i)) {
      // Keys start below the caption, at 46 plus three text lines of font height + 3 each: a
      // height of 13 would give 46 + 48 = 94. The keys measured are those of the page left up, the
      // third of symbols.
      EXPECT_GE(k->Rect().top, 46 + 3 * (PegDefaultFont()->height + 3));
      EXPECT_LE(k->Rect().bottom, 296);
    }
}

}  // namespace

namespace {

TEST(TextEntryRecord, PrepareClearsItAndSetsTheNameOrTextLimits) {
  ovnCNamedObjectMap map;
  TextEntryData* e = GetTextEntryData(&map);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(GetTextEntryData(&map), e) << "one record per map";
  EXPECT_EQ(e->entryMode, kEntryFreeText);
  // These three are filled in so that PrepareTextEntry has something to clear; on a fresh record
  // the check for an empty mask would pass with nothing cleared.
  e->mask = u"nnnnn";
  e->maskKind = kEntryElevation;
  e->coordinateCheck = 1;
  PrepareTextEntry(e, u"Camp", 614);
  EXPECT_EQ(e->maxLength, 50);
  EXPECT_EQ(e->entryMode, kEntryName);
  EXPECT_EQ(e->result, u"Camp");
  EXPECT_EQ(e->initial, u"Camp");
  EXPECT_TRUE(e->mask.empty());
  EXPECT_EQ(e->coordinateCheck, 0);
  // Text 603 selects free text of up to 1024 characters where 614 selected a name of up to 50. A
  // null text empties what the previous call left in the record.
  PrepareTextEntry(e, nullptr, 603);
  EXPECT_EQ(e->maxLength, 1024);
  EXPECT_EQ(e->entryMode, kEntryFreeText);
  EXPECT_TRUE(e->result.empty());
  e->entryMode = kEntryName;
  e->Clear();
  EXPECT_EQ(e->entryMode, kEntryName) << "Clear keeps the mode";
  EXPECT_EQ(e->maxLength, 0);
  EXPECT_EQ(GetTextEntryData(nullptr), nullptr);
}

}  // namespace
