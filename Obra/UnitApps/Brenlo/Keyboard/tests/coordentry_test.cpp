// Positions and elevations typed on the coordinate keyboard the way the
// entry page sets it up: the field's text, mask and validator for the
// user's format, the text cleared and typed again key by key, OK, and the
// reported texts parsed back into the same position.
#include <cmath>

#include "coordkeyboardfixture.h"
#include "navcommon/coordtext.h"
#include "navcommon/navtexts.h"
#include "navcommon/usersettings.h"

namespace {

using namespace ckb;

constexpr WORD kDigitKey[10] = {17, 2, 3, 4, 7, 8, 9, 12, 13, 14};

struct EntryTest : CoordKeyboardTest {
  void SetUp() override {
    CoordKeyboardTest::SetUp();
    RegisterNavCommonTexts();
  }
  void TearDown() override {
    CUnitSettings::Instance()->SetDefaults();
    CoordKeyboardTest::TearDown();
  }
  // Clears the entry and types `text` again at the mask's typed
  // positions; false when a needed key is disabled there.
  bool Retype(CCoordinateKeyboard* k, const std::u16string& text, const std::u16string& mask) {
    while (!k->Entry().empty()) TapKey(k, kKeyBackspace);
    for (size_t i = 0; i < mask.size() && i < text.size(); ++i) {
      if (mask[i] == u's') continue;
      const char16_t c = text[i];
      WORD id = 0;
      if (c >= u'0' && c <= u'9') {
        if (k->PageType() != kPageNumbers) TapKey(k, kKeyNumbers);
        id = kDigitKey[c - u'0'];
      } else if (c >= u'A' && c <= u'Z') {
        if (k->PageType() != kPageLetters) TapKey(k, kKeyLetters);
        id = static_cast<WORD>(c - u'A' + 1);
      }
      if (!id || !k->IsKeyEnabled(id)) {
        ADD_FAILURE() << "no enabled key at " << i;
        return false;
      }
      TapKey(k, id);
    }
    return true;
  }
  // One field typed and confirmed; the confirmed text.
  std::u16string Enter(const std::u16string& shown, const std::u16string& mask, int kind,
                       int code) {
    CCoordinateKeyboard* k = Make();
    Field(k, shown.c_str(), mask.c_str(), kind, code);
    host->reports.clear();
    const std::u16string typed = shown;
    Retype(k, typed, mask);
    EXPECT_EQ(k->Entry(), typed.substr(0, mask.size()));
    TapKey(k, kKeyOk);
    const std::u16string confirmed =
        !host->reports.empty() && host->reports.back() == kReportConfirmed ? host->last : u"";
    host->Remove(k, false);
    delete k;
    return confirmed;
  }
};

TEST_F(EntryTest, PositionsInEachFormatTypeBackToTheSamePlace) {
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
    CUnitSettings::Instance()->coordinateFormat = c.code;
    CUnitSettings::Instance()->datum = 0;
    WCHAR a[kCoordTextChars], b[kCoordTextChars];
    ASSERT_TRUE(FormatPositionForEntry(c.lat, c.lon, a, b));
    const std::u16string m1 = GetCoordinateInputMask(true, c.code);
    const std::u16string m2 = GetCoordinateInputMask(false, c.code);
    const std::u16string first = Enter(reinterpret_cast<const char16_t*>(a), m1, 3, c.code);
    const std::u16string second = Enter(reinterpret_cast<const char16_t*>(b), m2, 4, c.code);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const PositionTriple p = ParsePositionEntry(W(first.c_str()), W(second.c_str()));
    EXPECT_NE(p.altitude, -10000.0);
    const double dy = (p.latitude - c.lat) * 111320.0;
    const double dx = (p.longitude - c.lon) * 111320.0 * std::cos(c.lat * 0.0174533);
    EXPECT_LT(std::hypot(dx, dy), c.toleranceM);
  }
}

TEST_F(EntryTest, AnElevationInFeetIsCheckedAgainstItsBounds) {
  CUnitSettings::Instance()->unitsType = kUnitsStatuteFeet;
  EXPECT_EQ(Enter(u"1234", u"nnnnn", 5, 0), u"1234");
  EXPECT_EQ(Enter(u"29999", u"nnnnn", 5, 0), u"29999");
  g_boxes.clear();
  EXPECT_EQ(Enter(u"30000", u"nnnnn", 5, 0), u"");
  EXPECT_EQ(g_boxes.size(), 1u);
}

}  // namespace
