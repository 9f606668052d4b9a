// Degree conversions and symbol tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "items/itemvalues.h"

TEST(DegreesToE5, RoundsHalfUpAsTheItemsStoreThem) {
  struct Row {
    const char* legend;
    double degrees;
    int32_t e5;
  } rows[] = {
      {"rounds up past the half", 45.123456, 4512346},
      {"negative half rounds towards zero", -0.000005, 0},
      {"stored latitude", 36.12993, 3612993},
      {"stored longitude", -115.16396, -11516396},
      {"zero", 0.0, 0},
      {"date line", 180.0, 18000000},
      {"below the date line", -180.0, -18000000},
      {"NaN gives 0", std::nan(""), 0},
      {"beyond the int32 range saturates", 1e30, INT32_MAX},
      {"far negative saturates", -1e30, INT32_MIN},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    EXPECT_EQ(r.e5, DegreesToE5(r.degrees));
  }
}

TEST(DegreesToE5, AgreesWithExactRoundingOverASweep) {
  // The reference is floor(x * 1e5 + 0.5) of the exact product: the
  // rounded product p plus its exact error e (fma). Within 1e-6 of a half
  // the double product may round either way (the stored double is not the
  // decimal the user typed), so those are left out; every other value must
  // land on the exact result, negative ones included.
  int checked = 0;
  int mismatches = 0;
  for (int64_t i = -1800000000; i <= 1800000000; i += 8191 * 7) {
    const double x = static_cast<double>(i) * 1e-7;
    const double p = x * 100000.0;
    const double e = std::fma(x, 100000.0, -p);
    if (std::fabs(p - std::floor(p) - 0.5) < 1e-6) continue;
    double ref = std::floor(p + 0.5);
    if (p + 0.5 == ref && e < 0) ref -= 1;
    ++checked;
    if (DegreesToE5(x) != static_cast<int32_t>(ref)) ++mismatches;
  }
  EXPECT_GT(checked, 60000);
  EXPECT_EQ(0, mismatches);
}

TEST(DegreesToE5, SinglePrecisionWayBackRoundTrips) {
  for (int32_t v : {3612993, -11516396, 0, 1, -1, 9000000, -18000000, 12345678}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(v, DegreesToE5(E5ToDegrees(v)));
  }
}

TEST(CodeNameTable, WaypointSymbolsAndGeocacheTypes) {
  const CodeNameTable& symbols = GetWaypointSymbolTable();
  const CodeNameTable& types = GetGeocacheTypeTable();
  struct Row {
    const CodeNameTable* table;
    const char16_t* name;
    int32_t index;
  } rows[] = {
      {&symbols, u"Airport", 0},
      {&symbols, u"Crossed Square", 8},
      {&symbols, u"Zoo", 41},
      {&symbols, u"atm", 472},
      {&symbols, u"Nothing", 472},
      {&types, u"Mystery Cache", 8},
      {&types, u"Unknown Cache", 8},
      {&types, u"Found Cache", 14},
      {&types, u"Traditional Cache", 10},
      {&types, u"multi-cache", 808},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(r.index, r.table->GetIndex(r.name));
  }
  EXPECT_EQ(u"Crossed Square", symbols.GetName(8));
  EXPECT_EQ(480, symbols.BaseId() + symbols.GetIndex(u"Crossed Square")) << "its image";
  EXPECT_EQ(u"", symbols.GetName(42));
  EXPECT_EQ(u"Mystery Cache", types.GetName(8)) << "the first name of a code stays";
  EXPECT_EQ(u"", types.GetName(13));
  EXPECT_EQ(u"", types.GetName(15));
  EXPECT_EQ(822, types.BaseId() + 14);
}
