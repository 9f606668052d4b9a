// Bitmap and font records against their wire forms, refusal of records
// that claim more than their data, and the resource tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"

namespace {

TEST(PegBitmapWire, SixteenBytesRoundTripAndDataPastTheEndIsRefused) {
  const PegBitmap b{kPegBitmapColourKey, 16, 3, 2, 0, 0xF81F, nullptr};
  std::vector<uint8_t> blob(kPegBitmapWireSize + 12);
  PegBitmapToWire(b, kPegBitmapWireSize, blob.data());
  const uint8_t golden[16] = {0x01, 16, 3, 0, 2, 0, 0, 0, 0x1F, 0xF8, 0, 0, 16, 0, 0, 0};
  EXPECT_EQ(std::memcmp(blob.data(), golden, 16), 0);
  PegBitmap out{};
  ASSERT_TRUE(PegBitmapFromWire(blob.data(), blob.size(), 0, &out));
  EXPECT_EQ(out.width, 3);
  EXPECT_EQ(out.height, 2);
  EXPECT_EQ(out.transparent, 0xF81Fu);
  EXPECT_EQ(out.data, blob.data() + 16);

  struct {
    const char* legend;
    size_t size;
    BYTE bpp;
  } const refused[] = {
      {"one byte short of the pixels", blob.size() - 1, 16},
      {"record cut", 10, 16},
      {"unknown depth", blob.size(), 12},
      {"deeper than the data", blob.size(), 24},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.legend);
    std::vector<uint8_t> bad = blob;
    bad[1] = row.bpp;
    EXPECT_FALSE(PegBitmapFromWire(bad.data(), row.size, 0, &out));
  }
}

// A two-page font: 'A'..'B' (widths 3 and 2) and 0xE9 (width 4), 1-bit,
// height 2.
struct TinyFont {
  std::vector<uint8_t> blob;
  TinyFont() {
    blob.assign(2 * kPegFontWireSize + 6 + 4 + 2 + 2, 0);
    PegFont a{};
    a.height = 2;
    a.bytesPerRow = 1;
    a.first = 'A';
    a.last = 'B';
    PegFont e = a;
    e.first = e.last = 0xE9;
    PegFontToWire(a, 56, 28, 66, blob.data());
    PegFontToWire(e, 62, 0, 68, blob.data() + 28);
    const uint16_t offA[] = {0, 3, 5}, offE[] = {0, 4};
    for (int i = 0; i < 3; ++i) ce::put_le16(blob.data() + 56 + 2 * i, offA[i]);
    for (int i = 0; i < 2; ++i) ce::put_le16(blob.data() + 62 + 2 * i, offE[i]);
    blob[66] = 0xE0;
    blob[67] = 0x18;
    blob[68] = 0xF0;
    blob[69] = 0x90;
  }
};

TEST(PegFontWire, PagesChainThroughContinuationAndBadRecordsAreRefused) {
  TinyFont t;
  PegFontPages pages;
  ASSERT_TRUE(PegFontFromWire(t.blob.data(), t.blob.size(), 0, &pages));
  ASSERT_EQ(pages.pages.size(), 2u);
  const PegFont* f = pages.Font();
  EXPECT_EQ(f->next, &pages.pages[1]);
  EXPECT_EQ(PegFontPageFor(f, 'B'), f);
  EXPECT_EQ(PegFontPageFor(f, 0xE9), &pages.pages[1]);
  EXPECT_EQ(PegFontPageFor(f, 'C'), nullptr);
  PegScreen s({0, 0, 15, 3});
  EXPECT_EQ(s.TextWidth(u"AB\u00e9", f), 9);
  s.DrawText({0, 0}, u"AB\u00e9", 0xFFFF, f);
  // Row 0 of 'A' is 111, of 'B' is 00 (bits 0xE0); row 1 of 'B' is 11.
  EXPECT_EQ(s.GetPixel(2, 0), 0xFFFF);
  EXPECT_EQ(s.GetPixel(3, 0), 0);
  EXPECT_EQ(s.GetPixel(3, 1), 0xFFFF);
  EXPECT_EQ(s.GetPixel(5, 0), 0xFFFF);  // 'é' starts at x 5

  // Writing the decoded pages again gives the same bytes.
  std::vector<uint8_t> again(28);
  PegFontToWire(pages.pages[0], 56, 28, 66, again.data());
  EXPECT_EQ(std::memcmp(again.data(), t.blob.data(), 28), 0);

  struct {
    const char* legend;
    size_t at;
    uint8_t value;
    size_t size;
  } const refused[] = {
      {"glyph rows past the end", 0, 0, 69},
      {"offset past the row's pixels", 60, 9, 0},
      {"offsets going back", 58, 7, 0},
      {"first above last", 10, 'C', 0},
      {"continuation loops to itself", 28 + 20, 28, 0},
      {"offset table at an odd address", 16, 57, 0},
      {"record past the end", 20, 250, 0},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.legend);
    TinyFont bad;
    if (row.size == 0) bad.blob[row.at] = row.value;
    PegFontPages out;
    EXPECT_FALSE(PegFontFromWire(bad.blob.data(), row.size ? row.size : bad.blob.size(), 0, &out));
  }
}

TEST(PegResources, FontsBitmapsAndColoursByIdAndMessage44) {
  PegKit kit(240, 297);
  PegResetResources();
  static const WORD px[] = {0x1234};
  static const PegBitmap one{0, 16, 1, 1, 0, 0, reinterpret_cast<const BYTE*>(px)};
  static const PegBitmap two{0, 16, 1, 1, 0, 0, reinterpret_cast<const BYTE*>(px)};
  static const PegBitmapEntry bitmaps[] = {
      {&one, 435, 0}, {&two, 7, 0}, {nullptr, 9, 0}, {&one, 8, 0}};
  static const PegFontEntry fonts[] = {{PegGetFont(kPegFontBold14), 32, 0}, {nullptr, 0, 0}};
  static const PegColour colours[] = {0x0001, 0x0002, 0x0003};
  PegResourceRecord rec;
  rec.bitmaps = bitmaps;
  rec.fonts = fonts;
  rec.colours = colours;
  rec.colourCount = 3;
  PegInstallResources(rec);
  EXPECT_EQ(PegGetBitmap(435), &one);
  EXPECT_EQ(PegGetBitmap(7), &two);
  EXPECT_EQ(PegGetBitmap(8), nullptr);  // after the table's end marker
  EXPECT_EQ(PegGetBitmap(0), nullptr);
  EXPECT_EQ(PegGetBitmap(436), nullptr);  // past the table
  EXPECT_EQ(PegGetFont(32), PegGetFont(kPegFontBold14));
  EXPECT_EQ(PegGetFont(kPegFontDefault), PegDefaultFont());  // kept: non-replacing
  EXPECT_EQ(PegGetColour(1), 0x0002);
  EXPECT_EQ(PegGetColour(15), PegGetColour(kPegWhite) /* beyond 3: still the kit's */);
  EXPECT_EQ(PegGetColour(200), 0x0001);  // past the table: colour 0

  // An object's colour slot past the table reads colour 0 too.
  PegThing t({0, 0, 1, 1});
  t.SetColour(kPegColourText, 99);
  EXPECT_EQ(t.ColourValue(kPegColourText), 0x0001);

  PegMessage m;
  ASSERT_TRUE(kit.Queue().TryTake(&m));
  EXPECT_EQ(m.type, kPegMsgResources);
  EXPECT_EQ(m.target, &kit.Presentation());
  PegResetResources();
  EXPECT_EQ(PegGetBitmap(435), nullptr);
}

TEST(PegResources, StringTablesWithLanguageColumnsKeepTheFirstTableRule) {
  static const WORD ids[] = {100, 101};
  static const WCHAR* const texts[] = {u"Map", u"Karte", u"Track", u"Spur"};
  static const PegStringTable table{ids, texts, 2, 2};
  static const PegStringEntry plain[] = {{101, u"late"}, {102, u"only"}};
  PegClearStringTables();
  PegResourceRecord rec;
  rec.strings = &table;
  rec.stringCount = 1;
  PegInstallResources(rec);
  PegAddStringTable(plain, 2);
  struct {
    WORD language, id;
    const char16_t* text;
  } const rows[] = {
      {0, 100, u"Map"},  {1, 100, u"Karte"},
      {1, 101, u"Spur"}, {5, 101, u"Track"},  // a column past the table's: its first
      {1, 102, u"only"},                      // one-language tables ignore the language
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    PegSetLanguage(row.language);
    ASSERT_NE(PegLookupString(row.id), nullptr);
    EXPECT_EQ(std::u16string(PegLookupString(row.id)), row.text);
  }
  EXPECT_EQ(PegLookupString(103), nullptr);
  PegSetLanguage(0);
  PegClearStringTables();
}

// A module adds its table on every use: the add is idempotent, and a table
// whose first id another table already holds still brings its other ids
// (a menu's rows once came out blank because a sentinel id was taken).
TEST(PegResources, AStringTableAddedAgainIsKeptOnceAndItsFreeIdsStillCount) {
  static const PegStringEntry first[] = {{965, u"no profile (navigation)"}};
  static const PegStringEntry mine[] = {{965, u"no profile (tracks)"}, {864, u"Save Track"}};
  PegClearStringTables();
  PegAddStringTable(first, 1);
  for (int i = 0; i < 3; ++i) PegAddStringTable(mine, 2);
  ASSERT_NE(PegLookupString(864), nullptr);
  EXPECT_EQ(std::u16string(PegLookupString(864)), u"Save Track");
  EXPECT_EQ(std::u16string(PegLookupString(965)), u"no profile (navigation)");
  PegClearStringTables();
  EXPECT_EQ(PegLookupString(864), nullptr);
  PegAddStringTable(mine, 2);  // after a clear it is added afresh
  EXPECT_EQ(std::u16string(PegLookupString(965)), u"no profile (tracks)");
  PegClearStringTables();
}

// Found by a journey over the booted device: the modules that add their
// texts only where no table holds them yet asked by lookup, so the
// program's record of texts looked up in vain was full of ids that every
// screen then found. A probe is not a lookup in vain; a lookup is.
TEST(PegResources, AProbeForATextIsNotALookupInVain) {
  static const PegStringEntry mine[] = {{864, u"Save Track"}};
  PegClearStringTables();
  PegForgetMissedStrings();
  EXPECT_FALSE(PegHasString(864));
  EXPECT_FALSE(PegHasString(0));
  EXPECT_EQ(PegMissedStringIds(), std::vector<WORD>{});
  PegAddStringTable(mine, 1);
  EXPECT_TRUE(PegHasString(864));
  EXPECT_EQ(PegLookupString(865), nullptr);
  EXPECT_EQ(PegLookupString(865), nullptr);
  EXPECT_EQ(PegMissedStringIds(), std::vector<WORD>{865}) << "once each";
  PegForgetMissedStrings();
  PegClearStringTables();
}

}  // namespace
