// Typed coordinates and altitudes as the validators take, refuse and
// rewrite them, per coordinate format code, field kind and units type.
#include <gtest/gtest.h>

#include "keyboard/entryvalidator.h"

namespace {

// One typed entry and its expected outcome. Kinds 3 and 4 are the two coordinates, with limits of
// 90 and 180 in the degree formats, and kind 5 is an altitude.
struct Case {
  const char16_t* inputTemplate;
  int kind, units, code;
  const char16_t* typed;
  bool valid;
  const char16_t* after;  // null: as typed
};

// The rows sit in pairs around each limit, so a changed comparison shows up as one failing row.
// Coordinate limits are included: 90 passes and 91 fails, and 60 minutes pass where 61 fail.
// Altitude limits are excluded: with units 2, 9999 passes and 10000 fails. A short entry is
// completed, so "8" in code 1 becomes a sign, three degree digits and zero minutes, while an entry
// already in full form stays as typed.
const Case kCases[] = {
    // Degrees with a decimal fraction.
    {u"snnsnnnnn", 3, 1, 0, u"45", true, u"+045.00000"},
    {u"snnsnnnnn", 3, 1, 0, u"-7", true, u"-007.00000"},
    {u"snnsnnnnn", 3, 1, 0, u"90", true, u"+090.00000"},
    {u"snnsnnnnn", 3, 1, 0, u"91", false, nullptr},
    {u"snnsnnnnn", 3, 1, 0, u"-91", false, nullptr},
    {u"snnnsnnnnn", 4, 1, 0, u"180", true, u"+180.00000"},
    {u"snnnsnnnnn", 4, 1, 0, u"181", false, nullptr},
    {u"nnsnnnnn", 3, 1, 0, u"47.12345", true, nullptr},
    {u"nnsnnnnn", 3, 1, 0, u"95.12345", false, nullptr},
    {u"nnsnnnnn", 3, 1, 0, u"", false, nullptr},
    // Degrees and decimal minutes.
    {u"nnnsnnsnnns", 4, 1, 1, u"008\u00B060.000'", true, nullptr},
    {u"nnnsnnsnnns", 4, 1, 1, u"008\u00B061.000'", false, nullptr},
    {u"nnnsnnsnnns", 4, 1, 1, u"8", true, u"+008\u00B000.000'"},
    {u"nnnsnn", 4, 1, 1, u"012 34", true, u"+012\u00B034.000'"},
    {u"nnnsnn", 4, 1, 1, u"181 00", false, nullptr},
    // Degrees, minutes and seconds.
    {u"nnsnnsnns", 3, 1, 2, u"47\u00B030'60\"", true, nullptr},
    {u"nnsnnsnns", 3, 1, 2, u"47\u00B030'61\"", false, nullptr},
    {u"nnsnnsnns", 3, 1, 2, u"47\u00B061'00\"", false, nullptr},
    {u"nnsnnsnns", 3, 1, 2, u"3", true, u"+003\u00B000'00\""},
    {u"nnsnnsnns", 3, 1, 2, u"91", false, nullptr},
    // The metre rules of code 3.
    {u"nnnnnnn", 3, 0, 3, u"1234", true, u"0001234"},
    {u"nnnnnnnn", 3, 0, 3, u"10000000", true, nullptr},
    {u"nnnnnnnn", 3, 0, 3, u"10000001", false, nullptr},
    {u"nnsnnnnnn", 4, 0, 3, u"01 833000", true, nullptr},
    {u"nnsnnnnnn", 4, 0, 3, u"60 500000", true, nullptr},
    {u"nnsnnnnnn", 4, 0, 3, u"00 500000", false, nullptr},
    {u"nnsnnnnnn", 4, 0, 3, u"61 500000", false, nullptr},
    {u"nnsnnnnnn", 4, 0, 3, u"01 833001", false, nullptr},
    {u"nnsnnnnnn", 4, 0, 3, u"32 5000", false, nullptr},  // shorter: no easting field
    // Grid codes have no range rules; only empty is refused.
    {u"nntsnnnnnn", 4, 0, 128, u"99X 999999", true, nullptr},
    {u"nntsnnnnnn", 4, 0, 128, u"", false, nullptr},
    {u"nnnnn", 3, 0, 1280, u"x", true, nullptr},
    // Altitudes: both bounds excluded.
    {u"nnnnn", 5, 1, 0, u"-1500", false, nullptr},
    {u"nnnnn", 5, 1, 0, u"-1499", true, nullptr},
    {u"nnnnn", 5, 1, 0, u"29999", true, nullptr},
    {u"nnnnn", 5, 1, 0, u"30000", false, nullptr},
    {u"nnnnn", 5, 4, 0, u"29999", true, nullptr},
    {u"nnnnn", 5, 2, 0, u"-500", false, nullptr},
    {u"nnnnn", 5, 2, 0, u"9999", true, nullptr},
    {u"nnnnn", 5, 2, 0, u"10000", false, nullptr},
    {u"nnnnn", 5, 0, 0, u"9100", false, nullptr},
    {u"nnnnn", 5, 0, 0, u"9099", true, nullptr},
    {u"nnnnn", 5, 3, 0, u"-460", false, nullptr},
    {u"nnnnn", 5, 3, 0, u"-459", true, nullptr},
    {u"nnnnn", 5, 0, 0, u"12m", true, nullptr},  // digits end the value
    {u"nnnnn", 5, 0, 0, u"", false, nullptr},
};

// Builds a fresh validator for each row, so no state passes from one row to the next. EXPECT lets
// the remaining rows run after a mismatch.
TEST(EntryValidator, CasesPerCodeKindAndUnits) {
  for (const Case& c : kCases) {
    auto v = CreateEntryValidator(c.inputTemplate, c.kind, c.units, c.code);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetFieldKind(), c.kind);
    // Validate rewrites its argument in place, so it gets a copy and the table keeps the typed
    // text for the comparison below.
    std::u16string text = c.typed;
    const bool valid = v->Validate(text);
    // Each UTF-16 unit is narrowed to a char, so a degree sign may print wrongly. The label is
    // used just in failure messages.
    const std::string label(
        std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)) + " code " +
        std::to_string(c.code) + " kind " + std::to_string(c.kind));
    EXPECT_EQ(valid, c.valid) << label;
    // The condition groups as (after && valid). A refused entry must therefore come back
    // unchanged, as must a valid one whose row gives no rewritten text.
    EXPECT_EQ(text, c.after && c.valid ? c.after : c.typed) << label;
  }
}

// Kinds 0 and 6 lie outside 3 to 5 and give null. The downcasts rely on kinds 3 and 4 producing a
// CCoordinateValidator. Its limit is 90 for kind 3 in code 0, and 0 for grid code 128, where no
// range applies.
TEST(EntryValidator, OnlyTheThreeFieldKindsGetAValidator) {
  EXPECT_EQ(CreateEntryValidator(u"nn", 0, 0, 0), nullptr);
  EXPECT_EQ(CreateEntryValidator(u"nn", 6, 0, 0), nullptr);
  auto lat = CreateEntryValidator(u"nn", 3, 0, 0);
  EXPECT_EQ(static_cast<CCoordinateValidator*>(lat.get())->Limit(), 90);
  auto utm = CreateEntryValidator(u"nn", 4, 0, 128);
  EXPECT_EQ(static_cast<CCoordinateValidator*>(utm.get())->Limit(), 0);
}

}  // namespace
