// The place record reader over a street layer written by the test writer:
// name splitting, the search kinds, the reads behind an entry, and house
// numbers found on a street's ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "placereader_fixture.h"

namespace {

using placetest::MakeReader;
using placetest::ReaderPtr;
using placetest::StreetDb;

std::vector<int32_t> Walk(kxCPlaceRecordReader* r, int32_t* last = nullptr) {
  std::vector<int32_t> out;
  kxPlaceIndexEntry_t e;
  int32_t s = 0;
  while ((s = r->Step(1, &e)) == 0) out.push_back(e.entry);
  if (last) *last = s;
  return out;
}

TEST(kxSplitName, MarkedPartsGoToTheirFields) {
  struct Case {
    const char* stored;
    const char *display, *base, *type, *prefix, *suffix;
  } cases[] = {
      {"X\x03Y", "X Y", "YX", "", "", ""},
      {"HIGH\x09STREET\x10OLD\x11NORTH", "HIGH", "HIGH", "STREET", "OLD", "NORTH"},
      {"\xA0HIGH\x09ST", "", "", "", "", ""},
      {"HI\x05GH\x09ST", "HI", "HI", "", "", ""},
      {"A\x09T1\x09T2", "A", "A", "T2", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string stored = c.stored;
    kxSplitName_t s;
    char display[46];
    kxSplitName(stored.c_str(), &s, display);
    EXPECT_STREQ(display, c.display);
    EXPECT_STREQ(s.base, c.base);
    EXPECT_STREQ(s.type, c.type);
    EXPECT_STREQ(s.prefix, c.prefix);
    EXPECT_STREQ(s.suffix, c.suffix);
    EXPECT_EQ(stored, c.stored);
  }
  kxSplitName_t s;
  kxSplitName("HIGH\x09STREET\x10OLD\x11NORTH", &s, nullptr);
  char joined[46];
  kxJoinSplitName(s, joined);
  EXPECT_STREQ(joined, "HIGH\x09STREET\x10OLD\x11NORTH");
}

TEST(kxCPlaceRecordReader, LayersWithoutHouseNumbersMakeInvalidReaders) {
  StreetDb db;
  ASSERT_TRUE(db.edb->IsValidate());
  ReaderPtr none = MakeReader(db, 0xFFFF);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->IsValid());
  EXPECT_EQ(none->FindName("BATH", 0), kxStatusNotSupported);
  EXPECT_EQ(none->BeginSearch(0, 1, 0, 0, nullptr, -1), kxStatusNotSupported);
  EXPECT_EQ(none->CountAndRewind(10), kxStatusNotSupported);
  EXPECT_EQ(none->GetNameText(0), nullptr);
  EXPECT_EQ(none->GetSideParity(1, "2"), 0);
  kxSplitName_t split;
  EXPECT_EQ(none->SplitSearchText("HIGH STREET", &split), 0);
  EXPECT_STREQ(split.base, "HIGH STREET");

  ReaderPtr valid = MakeReader(db);
  EXPECT_TRUE(valid->IsValid());
  EXPECT_FALSE(valid->HasRecordSet());
  EXPECT_EQ(valid->GetCityView(), nullptr);
  EXPECT_EQ(valid->GetStreetView(), nullptr);
}

TEST(kxCPlaceRecordReader, SearchKindsStepThroughTheirRuns) {
  StreetDb db;
  ReaderPtr r = MakeReader(db);
  ASSERT_TRUE(r->IsValid());
  EXPECT_EQ(r->BeginSearch(7, 1, 0, 0, nullptr, -1), kxStatusNotSupported);
  EXPECT_EQ(r->BeginSearch(1, 1, 0, 0, nullptr, -1), kxStatusReadFailed);  // no FindName yet

  // Every name once, in table order.
  EXPECT_EQ(r->FindName("", 0), 1);
  ASSERT_EQ(r->BeginSearch(2, 1, 0, 0, nullptr, -1), 0);
  int32_t end = 0;
  EXPECT_EQ(Walk(r.get(), &end), (std::vector<int32_t>{1, 2, 3, 4, 9}));
  EXPECT_EQ(end, kxStatusEnd);

  // Names with an entry in the city of zip/city row 1: the run of rows
  // with the same main name words is 1-2; Bristol's BAD drops out.
  ASSERT_EQ(r->BeginSearch(2, 1, 0, 2, nullptr, 1), 0);
  EXPECT_EQ(Walk(r.get()), (std::vector<int32_t>{2, 3, 4, 9}));
  // A linked argument is only for kind 2.
  EXPECT_EQ(r->BeginSearch(3, 4, 0, 2, nullptr, 1), kxStatusNotNow);

  // The exact name run; kind 0 keeps the zip/city words of its start.
  EXPECT_EQ(r->FindName("HIGH STREET", 0), 4);
  // Row 2 differs from row 1 only in its postcode word.
  ASSERT_EQ(r->BeginSearch(0, 4, 0, 0, nullptr, -1), 0);
  EXPECT_EQ(Walk(r.get()), (std::vector<int32_t>{4, 5, 6, 7}));
  ASSERT_EQ(r->BeginSearch(0, 6, 0, 0, nullptr, -1), 0);
  EXPECT_EQ(Walk(r.get()), (std::vector<int32_t>{6, 7}));
  // Kind 3: one entry per city (main name words) of the name.
  ASSERT_EQ(r->BeginSearch(3, 4, 0, 0, nullptr, -1), 0);
  EXPECT_EQ(Walk(r.get()), (std::vector<int32_t>{4, 8}));
  // Kind 3 with a city name: the name's entries in cities beginning "BR".
  ASSERT_EQ(r->BeginSearch(3, 4, 0, 1, "BR", -1), 0);
  EXPECT_EQ(Walk(r.get()), (std::vector<int32_t>{8}));
  EXPECT_EQ(r->BeginSearch(3, 4, 0, 1, "YORK", -1), kxStatusReadFailed);
  // Counting keeps the city filter: the rewound walk stays in Bath, also
  // when the count stopped at its maximum before the end was found.
  for (int32_t maximum : {1, 10000}) {
    ASSERT_EQ(r->BeginSearch(3, 4, 0, 1, "BA", -1), 0);
    EXPECT_EQ(r->CountAndRewind(maximum), 1);
    EXPECT_EQ(Walk(r.get()), (std::vector<int32_t>{4})) << maximum;
  }
  // Kind 6: each change of zip/city row.
  ASSERT_EQ(r->BeginSearch(6, 4, 0, 0, nullptr, -1), 0);
  EXPECT_EQ(Walk(r.get()), (std::vector<int32_t>{4, 5, 6}));
  EXPECT_EQ(r->FindName("NOWHERE", 0), -1);
}

TEST(kxCPlaceRecordReader, StepModesCountAndRewind) {
  StreetDb db;
  ReaderPtr r = MakeReader(db);
  r->FindName("", 0);
  ASSERT_EQ(r->BeginSearch(2, 1, 0, 0, nullptr, -1), 0);
  kxPlaceIndexEntry_t e;
  EXPECT_EQ(r->Step(2, &e), kxStatusNotSupported);
  EXPECT_EQ(r->Step(4, &e), kxStatusNotFound);  // the end is not known yet
  EXPECT_EQ(r->Step(9, &e), kxStatusNotFound);
  EXPECT_EQ(r->CountAndRewind(3), 3);
  ASSERT_EQ(r->Step(1, &e), 0);
  EXPECT_EQ(e.entry, 1);
  // Counting goes on from the current result.
  EXPECT_EQ(r->CountAndRewind(10000), 4);
  ASSERT_EQ(r->Step(1, &e), 0);
  EXPECT_EQ(e.entry, 1);
  ASSERT_EQ(r->Step(1, &e), 0);
  EXPECT_EQ(e.entry, 2);
  EXPECT_EQ(e.linked, 1);
  ASSERT_EQ(r->Step(0, &e), 0);
  EXPECT_EQ(e.entry, 2);
  ASSERT_EQ(r->Step(3, &e), 0);
  EXPECT_EQ(e.entry, 1);
  Walk(r.get());
  ASSERT_EQ(r->Step(4, &e), 0);
  EXPECT_EQ(e.entry, 9);
}

TEST(kxCPlaceRecordReader, ReadsTheTextsOccurrencesAndAddressesOfAnEntry) {
  StreetDb db;
  ReaderPtr r = MakeReader(db);
  char name[46];
  kxPlaceIndexEntry_t e;
  ASSERT_EQ(r->GetEntry(3, name, &e), 0);
  EXPECT_STREQ(name, "BATH ROAD");
  EXPECT_EQ(e.linked, 1);
  ASSERT_NE(r->GetNameText(e.nameRef), nullptr);
  EXPECT_STREQ(r->GetNameText(e.nameRef), "BATH ROAD");
  EXPECT_EQ(r->GetEntry(10, name, &e), kxStatusReadFailed);

  char fourth[46], main[46], alternate[46], second[46];
  ASSERT_EQ(r->GetPlaceTexts(3, fourth, main, alternate, second), 0);
  EXPECT_STREQ(main, "BRISTOL");
  EXPECT_STREQ(alternate, "AVON");
  EXPECT_STREQ(fourth, "0");
  EXPECT_STREQ(second, "2001");
  EXPECT_EQ(r->GetPlaceTexts(99, fourth, main, alternate, second), kxStatusReadFailed);

  kxOccurrence_t objects[255];
  uint16_t count = 0;
  EXPECT_EQ(r->GetOccurrences(9, objects, 255, &count), kxStatusNoRoom);
  EXPECT_EQ(count, 255);
  EXPECT_EQ(objects[254].object, 754u);
  ASSERT_EQ(r->GetOccurrences(3, objects, 255, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(objects[0].object, 12u);

  kxAddressRangeRecord_t a;
  ASSERT_EQ(r->GetAddressRanges(4, &a), 0);
  EXPECT_EQ(a.source, 0);
  EXPECT_STREQ(a.texts[0], "2");
  EXPECT_STREQ(a.texts[1], "20");
  EXPECT_STREQ(a.texts[2], "BATH");
  EXPECT_STREQ(a.texts[3], "1001");
  EXPECT_STREQ(a.texts[6], "");
}

TEST(kxCPlaceRecordReader, HouseNumbersOfAStreet) {
  StreetDb db;
  ReaderPtr r = MakeReader(db);
  kxPlacePoint_t p;
  int32_t entry = 0;
  // The group from 6 (after the run of the name is looked up): 1-99 and
  // 11-19, odd, one tag: 15 lies in the innermost.
  EXPECT_EQ(r->FindName("HIGH STREET", 0), 4);
  ASSERT_EQ(r->FindHouseNumber(6, "15", &p, &entry), 0);
  EXPECT_EQ(entry, 7);
  EXPECT_EQ(p.x, 16 * 1000 + 500);  // (15 - 11) / (19 - 11)
  // 51 only in 1-99.
  ASSERT_EQ(r->FindHouseNumber(6, "51", &p, &entry), 0);
  EXPECT_EQ(entry, 6);
  EXPECT_EQ(p.x, 15 * 1000 + 510);
  // 151 in no range: the nearest end (99 of 1-99).
  ASSERT_EQ(r->FindHouseNumber(6, "151", &p, &entry), 0);
  EXPECT_EQ(entry, 6);
  EXPECT_EQ(p.x, 15 * 1000 + 1000);
  EXPECT_EQ(r->GetSideParity(6, "15"), 3);

  char low[46], high[46];
  ASSERT_EQ(r->GetHouseNumberBounds(6, low, high), 0);
  EXPECT_STREQ(low, "1");
  EXPECT_STREQ(high, "99");

  // A street without ranges: the middle of its first object.
  ASSERT_EQ(r->FindHouseNumber(9, "7", &p, &entry), 2);
  EXPECT_EQ(entry, 9);
  EXPECT_EQ(p.x, 500 * 1000 + 500);
  ASSERT_EQ(r->GetHouseNumberBounds(9, low, high), 0);
  EXPECT_STREQ(low, "0");
  EXPECT_STREQ(high, "0");
}

TEST(kxCPlaceRecordReader, ANumberInRangesOfTwoPostcodesIsAmbiguous) {
  StreetDb db;
  ReaderPtr r = MakeReader(db);
  kxCAddressRangeSet set(r.get());
  // The explicit group of entries 4 and 5: 2-20 in 1001 and 2-40 in 1002.
  ASSERT_TRUE(set.SetExplicitGroup({{4, 2}}));
  ASSERT_EQ(set.Ranges().size(), 2u);
  kxPlacePoint_t p{};
  p.x = -1;
  int32_t entry = 0;
  EXPECT_EQ(r->FindHouseNumber(&set, "12", &p, &entry), 1);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(entry, -1);
  kxLocatedHouse_t places[4];
  int32_t count = 0;
  ASSERT_EQ(r->ListHouseNumberPlaces(&set, "12", 4, places, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(places[0].entry, 4);
  EXPECT_EQ(places[0].linked, 1);
  EXPECT_EQ(places[1].entry, 5);
  EXPECT_EQ(places[1].linked, 2);
  EXPECT_EQ(places[1].side, 3);
  EXPECT_EQ(places[1].point.x, 14 * 1000 + 263);  // (12 - 2) / 38
  // 30 is only in 2-40.
  ASSERT_EQ(r->FindHouseNumber(&set, "30", &p, &entry), 0);
  EXPECT_EQ(entry, 5);
  EXPECT_EQ(r->ListHouseNumberPlaces(&set, "41", 4, places, &count), kxStatusNotFound);
}

TEST(kxCPlaceLayerAccessor, LocatesHouseNumbersOnARowsObject) {
  StreetDb db;
  kxCPlaceLayerAccessor* a = db.list->GetAccessorOfTable(0);
  ASSERT_NE(a, nullptr);
  kxHouseLocation_t located;
  kxPlacePoint_t p;
  // No number on a street without range: the middle of its line.
  ASSERT_TRUE(a->LocateHouseNumber(nullptr, 9, &located, &p));
  EXPECT_EQ(p.x, 500 * 1000 + 500);
  EXPECT_FALSE(a->LocateHouseNumber(nullptr, 4, &located, &p));  // it has a range
  ASSERT_TRUE(a->LocateHouseNumber("11", 4, &located, &p));
  EXPECT_EQ(located.kind, 2);
  EXPECT_EQ(p.x, 13 * 1000 + 500);
  EXPECT_FALSE(a->LocateHouseNumber("12A", 4, &located, &p));  // digits only
  EXPECT_FALSE(a->LocateHouseNumber("30", 4, &located, &p));

  EXPECT_TRUE(a->ReadAddress(4, nullptr, nullptr, nullptr));
  ASSERT_TRUE(a->ReadAddress(4, nullptr, nullptr, &located));
  EXPECT_EQ(located.found, 0);
  EXPECT_EQ(located.kind, 3);
  kxAddressSides_t sides;
  ASSERT_TRUE(a->ReadAddress(9, &sides, "5", &located));
  EXPECT_TRUE(sides.noRanges);
  EXPECT_EQ(located.found, 0);
  int32_t words[4];
  ASSERT_TRUE(a->GetZipWords(3, words));
  EXPECT_EQ(words[0], 2001);
  EXPECT_FALSE(a->GetZipWords(5, words));
}

}  // namespace
