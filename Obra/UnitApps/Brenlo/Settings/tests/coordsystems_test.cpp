// The coordinate system table against the coordinate library's datums, and
// the format code packed and unpacked for every choice a page offers.
#include <gtest/gtest.h>

#include <string>

#include "coords/datum.h"
#include "settings/coordsystems.h"

namespace {

// Stops at the first blank, so padding behind a library name doesn't count in the comparison.
std::u16string Trimmed(const char* name) {
  std::u16string s;
  for (; *name && *name != ' '; ++name) s += static_cast<char16_t>(*name);
  return s;
}

// A table index must equal the library's datum number, since the systems' required and alternate
// datums are looked up by it. An index just outside either end gives null.
TEST(CoordSystems, DatumNamesAreTheLibrarysAndEachRequiredDatumExists) {
  for (int i = 0; i < kDatumNameCount; ++i) {
    ovnDatum_t d{};
    ASSERT_TRUE(ovnGetDatum(static_cast<int16_t>(i), &d)) << i;
    EXPECT_EQ(DatumName(i), Trimmed(d.name)) << i;
  }
  EXPECT_EQ(DatumName(-1), nullptr);
  EXPECT_EQ(DatumName(kDatumNameCount), nullptr);
  EXPECT_EQ(std::u16string(DatumName(CoordSystem(2)->requiredDatum)), u"GRB36");
  EXPECT_EQ(std::u16string(DatumName(CoordSystem(5)->alternateDatum)), u"SWE99");
  EXPECT_EQ(std::u16string(DatumName(CoordSystem(13)->requiredDatum)), u"USER");
}

TEST(CoordSystems, EverySubSelectionPacksAndUnpacksBack) {
  for (int s = 0; s < kCoordSystemCount; ++s) {
    const CoordSystemEntry* e = CoordSystem(s);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, s);
    // Zones are walked only for a system with accuracies or a first zone label; the others are
    // tried with zone 0 alone. A count of 0 still makes one pass.
    const bool hasSub = e->accuracyCount > 0 || e->zoneLabel[0] != 0;
    const int zones = hasSub ? (e->zoneCount ? e->zoneCount : 1) : 1;
    const int accuracies = e->accuracyCount ? e->accuracyCount : 1;
    for (int z = 0; z < zones; ++z)
      for (int a = 0; a < accuracies; ++a) {
        const uint16_t code = PackCoordFormat(s, z, e->accuracyCount ? a : 0);
        const CoordFormatParts p = UnpackCoordFormat(code);
        EXPECT_EQ(p.system, s) << code;
        EXPECT_EQ(p.zone, z) << code;
        // A system without accuracies packs 0 but unpacks as -1, which tells "no choice" from the
        // first choice.
        EXPECT_EQ(p.accuracy, e->accuracyCount ? a : -1) << code;
      }
  }
}

// A code is the system times 128 plus the sub-selection, in which the zone steps by the system's
// number of accuracies. System 10, zone 2, accuracy 4 is 1280 + 2 * 5 + 4 = 1294; system 5, zone
// 1, accuracy 2 is 640 + 3 + 2 = 645. The user grid's zone 3 leaves no trace in its code.
TEST(CoordSystems, CodesOfTheStoredSettings) {
  struct Case {
    int system, zone, accuracy;
    uint16_t code;
  } cases[] = {
      {0, 0, 0, 0},     {0, 0, 2, 2},         {1, 0, 0, 128},   {2, 0, 0, 256},
      {2, 0, 2, 258},   {9, 0, 4, 1156},      {10, 0, 0, 1280}, {10, 2, 4, 1294},
      {5, 1, 2, 645},   {13, 3, 0, 13 * 128},  // user grid: zones without labels
      {12, 0, 0, 1536},
  };
  for (const Case& c : cases) EXPECT_EQ(PackCoordFormat(c.system, c.zone, c.accuracy), c.code);
  const CoordFormatParts swedish = UnpackCoordFormat(645);
  EXPECT_EQ(swedish.system, 5);
  EXPECT_EQ(swedish.zone, 1);
  EXPECT_EQ(swedish.accuracy, 2);
}

TEST(CoordSystems, ASystemPastTheTableReadsAsLatLong) {
  // 14 * 128 is the first code past the last system, 13. The low part must still come out as one
  // of three accuracies, even for 7 or 127.
  for (uint16_t code : {uint16_t(14 * 128), uint16_t(14 * 128 + 7), uint16_t(0xFFFF)}) {
    const CoordFormatParts p = UnpackCoordFormat(code);
    EXPECT_EQ(p.system, 0) << code;
    EXPECT_EQ(p.zone, 0) << code;
    EXPECT_GE(p.accuracy, 0) << code;
    EXPECT_LT(p.accuracy, 3) << code;
  }
  EXPECT_EQ(UnpackCoordFormat(14 * 128 + 1).accuracy, 1);
  EXPECT_EQ(CoordSystem(14), nullptr);
  EXPECT_EQ(CoordSystemNameId(13), 534);
}

}  // namespace
