// Display formatting in the user's units and the active profile's formats,
// the number fields checked as drawn on a kit screen.
#include "navcommon/displayformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "navcommon/navtexts.h"
#include "navcommon/textwidget.h"
#include "navcommon/usersettings.h"
#include "peg/pegkit.h"
#include "peg/pegresource.h"
#include "peg/pegwidgets.h"

namespace {

// Checks distances, times, dates, number fields and profile icons against tables of expected
// results. The functions under test read the shared unit settings and the active profile, so Units
// and Profile change those objects before each call. SetUp starts from default units and profile
// 0. TearDown resets the units and reloads the profile settings, which marks the changed records
// as not loaded so that later tests read them afresh.
class DisplayFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterNavCommonTexts();
    CUnitSettings::Instance()->SetDefaults();
    CProfileSettings::Instance()->SetCurrentIndex(0);
  }
  void TearDown() override {
    CUnitSettings::Instance()->SetDefaults();
    CProfileSettings::Instance()->Load();
  }
  static void Units(int32_t type) { CUnitSettings::Instance()->unitsType = type; }
  static void Profile(int32_t timeFormat, uint16_t dateFormat) {
    ProfileRecord* p = CProfileSettings::Instance()->Active();
    p->SetTimeFormat(timeFormat);
    p->SetDateFormat(dateFormat);
  }
};

std::u16string Label(int32_t metres, double* factor) {
  WCHAR label[32];
  GetDistanceUnitLabel(metres, factor, label);
  return label;
}

TEST_F(DisplayFormat, UnitFactorsLabelsAndUnitsPerUnitsType) {
  // The table's own values, used exactly.
  const double mile = 0.0006215022866597163, nm = 0.0005398780945933315;
  // The label and the selected unit do not switch at the same distance. With type 2 at 1611 m the
  // label already says miles while the unit is still yards; at 1612 m both are miles. With type 1
  // the label says miles even where the unit is feet.
  struct Case {
    int32_t type;
    double speed, distance, height;
    int32_t metres;
    double labelFactor;
    const char16_t* label;
    int unit;
    double unitFactor;
  } cases[] = {
      {0, 3.6, 0.001, 1.0, 999, 1.0, u"meter(s)", kUnitMetres, 1.0},
      {0, 3.6, 0.001, 1.0, 1000, 0.001, u"kilometer(s)", kUnitKilometres, 0.001},
      {1, 2.23694, mile, 3.28084, 1611, mile, u"mile(s)", kUnitFeet, 3.28084},
      {1, 2.23694, mile, 3.28084, 1612, mile, u"mile(s)", kUnitMiles, mile},
      {2, 2.23694, mile, 1.09361, 999, 1.09361, u"yd(s)", kUnitYards, 1.09361},
      {2, 2.23694, mile, 1.09361, 1611, mile, u"mile(s)", kUnitYards, 1.09361},
      {2, 2.23694, mile, 1.09361, 1612, mile, u"mile(s)", kUnitMiles, mile},
      {3, 1.94385, nm, 1.0, 1851, nm, u"nautical mile(s)", kUnitMetres, 1.0},
      {3, 1.94385, nm, 1.0, 1852, nm, u"nautical mile(s)", kUnitNauticalMiles, nm},
      {4, 1.94385, nm, 3.28084, 999, 3.28084, u"ft", kUnitFeet, 3.28084},
      {4, 1.94385, nm, 3.28084, 1852, nm, u"nautical mile(s)", kUnitNauticalMiles, nm},
      // Out of range: labelled as statute with feet, unit chosen as
      // statute with yards, and factors (last) metric.
      {5, 3.6, 0.001, 1.0, 999, 3.28084, u"ft", kUnitYards, 1.09361},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.metres << " m");
    Units(c.type);
    double factor = 0;
    EXPECT_EQ(Label(c.metres, &factor), c.label);
    EXPECT_EQ(factor, c.labelFactor);
    EXPECT_EQ(SelectDistanceUnit(c.metres, &factor), c.unit);
    EXPECT_EQ(factor, c.unitFactor);
    double speed = 0, distance = 0, height = 0;
    // Asked last on purpose: after these calls the type reads 0, and a reset any earlier would
    // make the label and the unit answer in metric too.
    GetUnitFactors(&speed, &distance, &height);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(distance, c.distance);
    EXPECT_EQ(height, c.height);
  }
  // The bad type was set to metric in memory.
  EXPECT_EQ(CUnitSettings::Instance()->unitsType, 0);
}

TEST_F(DisplayFormat, TimesOfDayInEachTimeFormat) {
  auto at = [](int h, int m) {
    ovnGPSTime_t t;
    t.m_nHour = static_cast<uint8_t>(h);
    t.m_nMinute = static_cast<uint8_t>(m);
    return t;
  };
  struct Case {
    int32_t format;
    int h, m;
    bool range;
    const char16_t* text;  // null: refused
  } cases[] = {
      {0, 0, 5, false, u"12:05 am"},  {0, 12, 0, false, u"12:00 pm"},
      {0, 13, 7, false, u"01:07 pm"}, {0, 11, 59, true, u"11:59 am to 01:30 pm"},
      {1, 0, 5, false, u"00:05"},     {2, 13, 7, true, u"13:07   to   13:30"},
      {3, 13, 7, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.h << ":" << c.m);
    Profile(c.format, 0);
    // The filler text shows that a refused format leaves the buffer alone, not just that it
    // returns false.
    WCHAR out[64] = u"untouched";
    // The 11:59 case ends at 13:30 so that the range crosses noon and needs both am and pm; the
    // others end in their own hour. The end is passed even when no range is wanted, and must then
    // not show in the text.
    const ovnGPSTime_t end = at(c.h == 11 ? 13 : c.h, 30);
    EXPECT_EQ(FormatTimeOfDay(at(c.h, c.m), out, c.range, &end), c.text != nullptr);
    EXPECT_EQ(std::u16string(out), c.text ? c.text : u"untouched");
  }
}

TEST_F(DisplayFormat, DatesInEachDateFormat) {
  // The third field is the day of the week, which the conversion ignores, so this is 9 March. At
  // 23:59 a shift of one minute forward would already show as the 10th.
  SYSTEMTIME st{2007, 3, 0, 9, 23, 59, 0, 0};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  // Formats 0 and 1 differ in the order of month and day. Format 10 still gives the day-first
  // texts, and 11 gives empty ones.
  struct Case {
    uint16_t format;
    const char16_t *shortForm, *longForm;
  } cases[] = {
      {0, u"03/09/07", u"March 09, 2007"},
      {1, u"09/03/07", u"09 March 2007"},
      {10, u"09/03/07", u"09 March 2007"},
      {11, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Profile(0, c.format);
    EXPECT_EQ(FormatDate(ft, false), c.shortForm);
    EXPECT_EQ(FormatDate(ft, true), c.longForm);
  }
}

// The number fields as a screen draws them: text, placement, font and the
// unit image.
TEST_F(DisplayFormat, OdometerAndElevationFieldsAtTheirLimits) {
  PegKit kit(240, 297);
  const PegFont* font = PegGetFont(kPegFontDefault);
  ASSERT_NE(font, nullptr);
  // The rectangle includes its edges: 10 to 129 is 120 px wide, and 10 to 39 is 30 px high.
  auto* field = new CTextWidget(PegRect{10, 10, 129, 39}, 5, kPegFontDefault);
  kit.Presentation().Add(field);
  auto width = [&](const char16_t* t) { return kit.Screen().TextWidth(t, font); };

  // Up to 9999.9 the text has one decimal and no grouping. From 10000 on it has two decimals, a
  // thousands comma and font 43.
  struct Odometer {
    float value;
    const char16_t* text;
    WORD font;
  } odometers[] = {
      {9999.9f, u"9999.9", kPegFontDefault}, {10000.0f, u"10,000.00", 43},
      {123456.7f, u"123,456.70", 43},  // 10 characters; hundredths truncated
      {12345.678f, u"12,345.67", 43},        {0.0f, u"0.0", kPegFontDefault},
  };
  for (const Odometer& o : odometers) {
    SCOPED_TRACE(o.value);
    // An earlier case may have left font 43 behind, so each one starts from the default.
    field->SetFontIndex(kPegFontDefault);
    SetOdometerText(field, o.value);
    EXPECT_EQ(field->Text(), o.text);
    // 119 is the field's right edge minus its left. A text 50 px wide starts at 119 - 50 - 19 =
    // 50, and one too wide for the space starts at 0.
    const int x = 119 - width(o.text) - 19;
    EXPECT_EQ(field->OffsetX(), x > 0 ? x : 0);
    EXPECT_EQ(field->OffsetY(), 29 - font->height + 3);  // font 43 absent: the default
  }
  field->SetFontIndex(kPegFontDefault);
  SetOdometerText(field, 9999.9f);
  EXPECT_EQ(field->FontIndex(), kPegFontDefault);
  SetOdometerText(field, 10000.0f);
  EXPECT_EQ(field->FontIndex(), 43);

  // Values are cut toward zero, so -999.5 gives -999. Those at the limits, -1000 and 300000, show
  // a plain 0 without a sign. The limit applies after conversion: 91500 m is about 300197 ft and
  // shows 0, although the metres alone are below it.
  struct Elevation {
    int32_t units;
    double metres;
    const char16_t* text;
    WORD image;
  } elevations[] = {
      {0, 0.4, u"+0", 329},     {0, -999.5, u"-999", 329},  {0, -1000.0, u"0", 329},
      {0, 300000.0, u"0", 329}, {3, 8848.9, u"+8848", 329}, {1, 100.0, u"+328", 260},
      {4, -1.0, u"-3", 260},    {2, 100.0, u"+109", 471},   {1, 91500.0, u"0", 260},
  };
  field->SetFontIndex(kPegFontDefault);
  for (const Elevation& e : elevations) {
    SCOPED_TRACE(testing::Message() << e.units << " " << e.metres);
    Units(e.units);
    SetElevationText(field, e.metres);
    EXPECT_EQ(field->Text(), e.text);
    EXPECT_EQ(field->Image(3), e.image);
    EXPECT_TRUE(field->Flags() & CTextWidget::kStyleSuffixImage);
    // No image 260 in the kit: the text ends 5 px from the right edge.
    EXPECT_EQ(field->OffsetX(), 120 - width(e.text) - 5);
    EXPECT_EQ(field->OffsetY(), (30 - font->height) / 2);
  }
  // Drawn where the offsets say.
  kit.Screen().ClearJournal();
  kit.Presentation().DrawPending();
  // Marks the field again after the first pass, so the second one has to draw it whatever was
  // pending before.
  field->Invalidate();
  kit.Presentation().DrawPending();
  bool drawn = false;
  // The last elevation case left the text 0 in the field. Its place on the screen is the field's
  // corner at 10, 10 plus the offsets.
  for (const PegTextRecord& r : kit.Screen().TextJournal())
    drawn = drawn || (r.text == u"0" && r.rect.left == 10 + field->OffsetX() &&
                      r.rect.top == 10 + field->OffsetY());
  EXPECT_TRUE(drawn);
}

// The profile icon shows the active profile's faces; the font helpers
// answer 0 for a font index with no font.
TEST_F(DisplayFormat, ProfileIconAndFontMeasures) {
  PegKit kit(240, 297);
  static const WORD kIds[] = {97, 98, 99, 100, 101, 102};
  // Static, because the installed resource record points into these arrays and must not outlive
  // them.
  static std::vector<uint16_t> pixels[6];
  static PegBitmap bitmaps[6];
  static PegBitmapEntry table[7];
  for (int i = 0; i < 6; ++i) {
    // Each picture has a single colour that identifies it: id 97 is 0x1000, 99 is 0x3000 and 101
    // is 0x5000. One pixel is then enough to tell which was drawn.
    pixels[i].assign(8 * 8, static_cast<uint16_t>(0x1000 * (i + 1)));
    bitmaps[i] = PegBitmap{0, 16, 8, 8, 0, 0, reinterpret_cast<const BYTE*>(pixels[i].data())};
    table[i] = {&bitmaps[i], kIds[i], 0};
  }
  // The entry with a null bitmap ends the table.
  table[6] = {nullptr, 0, 0};
  PegResourceRecord record;
  record.bitmaps = table;
  PegInstallResources(record);
  auto* parent = new PegWindow(PegRect{0, 0, 239, 296}, kPegFrameNone);
  kit.Presentation().Add(parent);
  auto* icon = new PegBitmapButton(PegRect{10, 10, 17, 17}, 1, 9);
  parent->Add(icon);
  // Profiles 0, 1 and 2 show pictures 97, 99 and 101; profiles 3 and 4 share the first one's.
  const uint16_t want[] = {0x1000, 0x3000, 0x5000, 0x1000, 0x1000};  // profiles 0-4
  for (int profile = 0; profile < 5; ++profile) {
    SCOPED_TRACE(profile);
    CProfileSettings::Instance()->SetCurrentIndex(profile);
    ShowProfileIcon(9, parent);
    kit.Presentation().DrawPending();
    // The icon covers 10 to 17 both ways, so 13, 13 lies well inside it.
    EXPECT_EQ(kit.Screen().GetPixel(13, 13), want[profile]);
  }
  ShowProfileIcon(77, parent);  // absent: nothing happens
  PegResetResources();

  EXPECT_EQ(GetFontHeightById(kPegFontDefault), PegGetFont(kPegFontDefault)->height);
  EXPECT_GT(GetTextWidthByFontId(u"WARNING", kPegFontDefault), 0);
  EXPECT_EQ(GetFontHeightById(250), 0);
  EXPECT_EQ(GetTextWidthByFontId(u"WARNING", 250), 0);
}

TEST_F(DisplayFormat, TrimAndCentre) {
  // Only leading characters go: the blank inside "12 3" stays, and a text made up of nothing else
  // becomes empty.
  struct Trim {
    std::u16string in;
    WCHAR c;
    std::u16string out;
  } trims[] = {
      {u"", u' ', u""}, {u"   ", u' ', u""}, {u"  12 3", u' ', u"12 3"}, {u"0042", u'0', u"42"}};
  for (Trim& t : trims) {
    std::u16string buffer = t.in;
    TrimLeadingChar(buffer.data(), t.c);
    // The trimming works in place and cannot change the string's stored size, so the result is
    // read up to its terminator.
    EXPECT_EQ(std::u16string(buffer.c_str()), t.out);
  }

  PegKit kit(240, 297);
  auto* parent = new PegWindow(PegRect{0, 0, 239, 296});
  kit.Presentation().Add(parent);
  parent->Add(new PegThing(PegRect{0, 100, 50, 119}, 1));  // A: 20 high
  parent->Add(new PegThing(PegRect{60, 0, 90, 24}, 2));    // B: 25 high
  // No control has id 3, so the call must report failure.
  EXPECT_FALSE(CenterControlVertically(1, 3, parent));
  ASSERT_TRUE(CenterControlVertically(1, 2, parent));
  // Taller than A: its top moves above A's by half the difference (-2.5 -> -2).
  EXPECT_EQ(parent->Find(2)->Rect().top, 98);
  // The bottom moves along with the top: 98 + 25 - 1 = 122, so B keeps its height of 25.
  EXPECT_EQ(parent->Find(2)->Rect().bottom, 122);
  EXPECT_EQ(parent->Find(2)->Rect().left, 60);
}

}  // namespace
