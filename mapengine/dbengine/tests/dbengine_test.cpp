// Database engine runtime: tasks, open, scans, sets, reads, errors.
#include "db_fixture.h"
#include "db_internal.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dbtest;

namespace {

// Open writes the places database and opens it as database 0 of the task, and the two readers
// return what the engine then finds. A status that does not fit is recorded with EXPECT, because
// ASSERT cannot be used in a function that returns a value.
class DbEngine : public TaskTest {
 protected:
  Written Open(const std::vector<City>& cities, const Options& o = {}, const char* mode = "s") {
    Written w = WritePlaces(dir_, "places", cities, o);
    EXPECT_EQ(d_open(w.base.c_str(), mode, task_), 0);
    return w;
  }
  std::string CityName(int32_t dbn = 0) {
    // The name field is 20 bytes and may fill them all; the extra zero byte ends the string.
    char name[21] = {};
    EXPECT_EQ(d_crread(kCityName, name, 20, task_, dbn), 0);
    return name;
  }
  std::vector<std::string> ScanCities(int32_t dbn = 0) {
    std::vector<std::string> names;
    for (DbStatus s = d_recfrst(kCity, task_, dbn); s == 0; s = d_recnext(task_, dbn)) {
      names.push_back(CityName(dbn));
    }
    return names;
  }
};

TEST_F(DbEngine, OpensWrittenDatabaseAndExposesDictionary) {
  Written w = Open(SomeCities(3));
  EXPECT_EQ(d_dbnum("places", task_), 0);
  EXPECT_EQ(d_dbnum(w.base.c_str(), task_), 0);
  EXPECT_EQ(d_setdb(0, task_), 0);
  int32_t state = 0;
  EXPECT_EQ(d_internals(task_, 0, 0, 0, &state, 4), 0);
  // State 1 is a shared open; an exclusive one gives 2, as OpenModes shows.
  EXPECT_EQ(state, 1);
  int16_t records = 0;
  EXPECT_EQ(d_internals(task_, 0, 20, 0, &records, 2), 0);
  EXPECT_EQ(records, 4);
  DbRecordRow city{};
  EXPECT_EQ(d_internals(task_, 3, 0, 2, &city, sizeof city), 0);
  EXPECT_EQ(city.file, 1);
  // The two country fields come first in the field table, so the city's three start at row 2.
  EXPECT_EQ(city.firstField, 2);
  EXPECT_EQ(city.fieldCount, 3);
  uint8_t entry[dbentry::kSize];
  EXPECT_EQ(d_internals(task_, 9, 0, 0, entry, sizeof entry), 0);
  EXPECT_EQ(ce::get_le16(entry + dbentry::kFileCount), 4);
  EXPECT_EQ(ce::get_le16(entry + dbentry::kRecordCount), 4);
  // The dictionary's "V3.01" is kept as the number 301.
  EXPECT_EQ(ce::get_le16(entry + dbentry::kVersion), 301);
  EXPECT_STREQ(reinterpret_cast<char*>(entry + dbentry::kName), "places");
  // Task item 9 is listed but carries nothing: no error, the buffer as it was.
  int32_t untouched = 77;
  EXPECT_EQ(d_internals(task_, 0, 9, 0, &untouched, 4), 0);
  EXPECT_EQ(untouched, 77);
  EXPECT_EQ(d_internals(task_, 3, 0, 99, &city, sizeof city), -50);
  EXPECT_EQ(d_internals(task_, 0, 20, 0, nullptr, 2), -49);
  EXPECT_EQ(d_internals(task_, 0, 11, 0, &untouched, 4), -50) << "an id that is not listed";
  // The three refused queries are reported, while the listed but empty item 9 adds nothing.
  EXPECT_TRUE(Reports::List().size() == 3);
}

TEST_F(DbEngine, ScansFirstToLastWithEndStatusAndRestart) {
  Open(SomeCities(9));  // three pages of four slots, cache of 5 pages
  std::vector<std::string> names = ScanCities();
  ASSERT_EQ(names.size(), 9u);
  EXPECT_EQ(names.front(), "City0");
  EXPECT_EQ(names.back(), "City8");
  // After the end the next d_recnext starts again at the first record.
  EXPECT_EQ(d_recnext(task_, 0), 0);
  EXPECT_EQ(CityName(), "City0");
  // Backwards from the last.
  EXPECT_EQ(d_reclast(kCity, task_, 0), 0);
  EXPECT_EQ(CityName(), "City8");
  EXPECT_EQ(d_recprev(task_, 0), 0);
  EXPECT_EQ(CityName(), "City7");
  // A type whose file holds no live record ends at once; currency stays.
  DbAddress before = 0, after = 0;
  EXPECT_EQ(d_crget(&before, task_, 0), 0);
  // The file of this type holds one slot, and its record is marked deleted, so the scan has to
  // pass it and still find the end.
  EXPECT_EQ(d_recfrst(kEmpty, task_, 0), DB_END_OF_SCAN);
  EXPECT_EQ(d_crget(&after, task_, 0), 0);
  EXPECT_EQ(before, after);
  // Reaching the end of a scan is a status for the caller and does not go to the error callback.
  EXPECT_TRUE(Reports::List().empty());
}

TEST_F(DbEngine, RecSetMovesTheScanToTheCurrentRecord) {
  Open(SomeCities(6));
  // Ends on City3, the fourth record, with both the scan and the current record there.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(i ? d_recnext(task_, 0) : d_recfrst(kCity, task_, 0), 0);
  DbAddress fourth = 0;
  ASSERT_EQ(d_crget(&fourth, task_, 0), 0);
  ASSERT_EQ(d_recfrst(kCity, task_, 0), 0);  // the scan is back at City0
  // d_crset moves the current record and leaves the scan behind at City0. Without the d_recset
  // that follows, d_recnext would answer City1 instead of City4.
  ASSERT_EQ(d_crset(&fourth, task_, 0), 0);
  EXPECT_EQ(d_recset(kCity, task_, 0), 0);
  EXPECT_EQ(d_recnext(task_, 0), 0);
  EXPECT_EQ(CityName(), "City4");
  EXPECT_TRUE(Reports::List().empty());

  // A type held in another file than the current record's is refused and the scan stays.
  EXPECT_EQ(d_recset(kCountry, task_, 0), -3);
  EXPECT_EQ(d_recset(10099, task_, 0), -3);
  EXPECT_EQ(Reports::List().size(), 2u);
  // City5 follows City4, where the scan stood before the two refused calls, so neither of them
  // moved it.
  EXPECT_EQ(d_recnext(task_, 0), 0);
  EXPECT_EQ(CityName(), "City5");
}

TEST_F(DbEngine, NavigatesSetsFromOwnerToMembers) {
  Open(SomeCities(5));
  // The system record owns the countries from the start.
  EXPECT_EQ(d_findfm(kCountries, task_, 0), 0);
  char country[17] = {};
  EXPECT_EQ(d_crread(kCountryName, country, 16, task_, 0), 0);
  EXPECT_STREQ(country, "Alba");
  // Makes the current record, Alba, the owner of the cities set. The member calls on that set work
  // from this owner and not from whatever record is current later.
  EXPECT_EQ(d_setor(kCities, task_, 0), 0);
  int32_t count = 0;
  EXPECT_EQ(d_members(kCities, &count, task_, 0), 0);
  EXPECT_EQ(count, 5);
  std::vector<std::string> names;
  // With an owner but no current member yet, d_findnm starts at the first member, so no d_findfm
  // is needed.
  for (DbStatus s = d_findnm(kCities, task_, 0); s == 0; s = d_findnm(kCities, task_, 0)) {
    names.push_back(CityName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"City0", "City1", "City2", "City3", "City4"}));
  // The end does not clear the current member: asking again stays at the end instead of starting
  // over.
  EXPECT_EQ(d_findnm(kCities, task_, 0), DB_END_OF_SET);
  EXPECT_EQ(d_findlm(kCities, task_, 0), 0);
  EXPECT_EQ(CityName(), "City4");
  EXPECT_EQ(d_findpm(kCities, task_, 0), 0);
  EXPECT_EQ(CityName(), "City3");
  // The second country owns no city.
  EXPECT_EQ(d_findnm(kCountries, task_, 0), 0);
  // The countries set kept Alba as its member while the cities were walked, which is why the step
  // before this read reached Brin although a city was the current record.
  EXPECT_EQ(d_crread(kCountryName, country, 16, task_, 0), 0);
  EXPECT_STREQ(country, "Brin");
  EXPECT_EQ(d_setor(kCities, task_, 0), 0);
  DbAddress brin = 0;
  EXPECT_EQ(d_crget(&brin, task_, 0), 0);
  EXPECT_EQ(d_findfm(kCities, task_, 0), DB_END_OF_SET);
  DbAddress still = 0;
  EXPECT_EQ(d_crget(&still, task_, 0), 0);
  // An empty set leaves the current record where it was, on the owner.
  EXPECT_EQ(still, brin);
  EXPECT_EQ(d_findnm(kCountries, task_, 0), DB_END_OF_SET);
  // A city is no legal owner of the countries set.
  EXPECT_EQ(d_recfrst(kCity, task_, 0), 0);
  EXPECT_EQ(d_setor(kCountries, task_, 0), -18);
  // One report in all, for the wrong owner; the end statuses met on the way were not reported.
  ASSERT_EQ(Reports::List().size(), 1u);
  EXPECT_EQ(Reports::List()[0].first, -18);
  // The dictionary has two sets, 20000 and 20001, so this number names none.
  EXPECT_EQ(d_findfm(20005, task_, 0), -2);
}

TEST_F(DbEngine, MemberOfAnotherOwnerEndsWithStatus10) {
  Options o;
  // Slot 2 holds City1, whose owner pointer now names Brin while the chain from Alba still runs
  // through it.
  o.wrongOwnerCity = 2;
  Open(SomeCities(3), o);
  EXPECT_EQ(d_findfm(kCountries, task_, 0), 0);
  EXPECT_EQ(d_setor(kCities, task_, 0), 0);
  EXPECT_EQ(d_findfm(kCities, task_, 0), 0);
  EXPECT_EQ(d_findnm(kCities, task_, 0), 0);  // now on slot 2
  // Slot 2 was reached with status 0 by the call before; the mismatch shows when the engine is
  // asked to go on from it.
  EXPECT_EQ(d_findnm(kCities, task_, 0), DB_OWNER_MISMATCH);
  // The member was cleared: the next call starts at the first member.
  EXPECT_EQ(d_findnm(kCities, task_, 0), 0);
  EXPECT_EQ(CityName(), "City0");
  EXPECT_TRUE(Reports::List().empty());
}

// Found while building: a member chain that links back to its start kept
// d_findnm answering members for ever; it now ends after the owner's count.
TEST_F(DbEngine, CyclicMemberChainEnds) {
  Options o;
  o.cyclicCities = true;
  Open(SomeCities(3), o);
  EXPECT_EQ(d_findfm(kCountries, task_, 0), 0);
  EXPECT_EQ(d_setor(kCities, task_, 0), 0);
  DbStatus st = d_findfm(kCities, task_, 0);
  int steps = 1;
  // The limit of 100 keeps the test finite should the engine follow the ring without end.
  while (st == 0 && steps < 100) {
    st = d_findnm(kCities, task_, 0);
    ++steps;
  }
  EXPECT_EQ(st, -57);
  // Three cities answer at steps 1 to 3, and the fourth call, which would be back at City0,
  // exceeds the owner's count of 3 and fails.
  EXPECT_EQ(steps, 4);
  ASSERT_EQ(Reports::List().size(), 1u);
  EXPECT_NE(Reports::List()[0].second.find("bad data"), std::string::npos);
}

TEST_F(DbEngine, SetWithoutOwnerIsReported) {
  Open(SomeCities(2));
  // Opening gives the countries set its owner, the system record. The cities set has none until
  // d_setor names one.
  EXPECT_EQ(d_findfm(kCities, task_, 0), -8);
  int32_t n = 0;
  EXPECT_EQ(d_members(kCities, &n, task_, 0), -8);
  ASSERT_EQ(Reports::List().size(), 2u);
  EXPECT_NE(Reports::List()[0].second.find("set has no current owner"), std::string::npos);
}

TEST_F(DbEngine, FieldReadsAreBoundedAndCompoundKeysComposed) {
  Open(SomeCities(2));
  ASSERT_EQ(d_recfrst(kCity, task_, 0), 0);
  uint8_t key[32];
  std::memset(key, 0xAA, sizeof key);
  // The key is put together from two fields: the name at offset 0, zero-filled to 20 bytes, and
  // the population at offset 20, which makes 24 bytes. Byte 24 keeps its 0xAA, so nothing is
  // written past the size given.
  EXPECT_EQ(d_crread(kCityKey, key, 24, task_, 0), 0);
  EXPECT_EQ(std::memcmp(key, "City0", 5), 0);
  EXPECT_EQ(key[5], 0);
  EXPECT_EQ(ce::get_le32(key + 20), 1000u);
  EXPECT_EQ(key[24], 0xAA);
  // A small buffer gets the head of the field and nothing past it.
  uint8_t small[4];
  uint8_t guard[4] = {0x55, 0x55, 0x55, 0x55};
  EXPECT_EQ(d_crread(kCityName, small, 3, task_, 0), 0);
  EXPECT_EQ(std::memcmp(small, "Cit", 3), 0);
  uint8_t data[64];
  std::memset(data, 0xAA, sizeof data);
  // The size limits the copy even though the record is longer, and byte 10 must stay as it was.
  EXPECT_EQ(d_recread(data, 10, task_, 0), 0);
  EXPECT_EQ(std::memcmp(data, "City0", 5), 0);
  EXPECT_EQ(data[10], 0xAA);
  EXPECT_EQ(std::memcmp(guard, "\x55\x55\x55\x55", 4), 0);
  EXPECT_EQ(d_recread(data, sizeof data, task_, 0), 0);
  // d_recread leaves out the 6-byte record header, so the population at slot offset 26 appears at
  // 20 in the buffer.
  EXPECT_EQ(ce::get_le32(data + kCityPopOff - 6), 1000u);

  struct Case {
    const char* legend;
    int32_t field;
    DbStatus expected;
  } cases[] = {
      {"country field on a city", kCountryName, -5}, {"negative field number", -1, -5},
      {"field past the record's fields", 2003, -5},  {"record index past the records", 9000, -5},
      {"system record has no fields", 0, -5},        {"third field of the city", 2001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    uint8_t buf[32];
    EXPECT_EQ(d_crread(c.field, buf, sizeof buf, task_, 0), c.expected);
  }
}

TEST_F(DbEngine, CurrencyStatusesAndReports) {
  Open(SomeCities(2));
  // A null address is accepted and leaves the task without a current record.
  EXPECT_EQ(d_crset(nullptr, task_, 0), 0);
  DbAddress a = 0;
  // The same status -7 comes silently from d_crget but is reported by d_crread below, so asking
  // whether there is a current record costs no report.
  EXPECT_EQ(d_crget(&a, task_, 0), -7);
  EXPECT_TRUE(Reports::List().empty());  // not recorded
  uint8_t buf[8];
  EXPECT_EQ(d_crread(kCityName, buf, 8, task_, 0), -7);
  ASSERT_EQ(Reports::List().size(), 1u);
  EXPECT_EQ(Reports::List()[0].second.substr(0, 48),
            "PROGRAMMER/USER error: -7\nno current record\nC er");

  DbAddress city = DbEncodeAddress(1, 2);
  EXPECT_EQ(d_crset(&city, task_, 0), 0);
  struct Case {
    const char* legend;
    DbAddress address;
    DbStatus expected;
  } cases[] = {
      {"slot 0", DbEncodeAddress(1, 0), -6},
      {"file beyond the database's files", DbEncodeAddress(7, 1), -6},
      {"key file", DbEncodeAddress(3, 1), -6},
      {"slot past the next free slot", DbEncodeAddress(1, 3), -6},
      {"deleted country", DbEncodeAddress(0, 4), DB_DELETED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Each row starts from a valid current record, since the checks below ask whether the refused
    // call kept it.
    EXPECT_EQ(d_crset(&city, task_, 0), 0);
    EXPECT_EQ(d_crset(&c.address, task_, 0), c.expected);
    DbAddress now = 0;
    if (c.expected == DB_DELETED) {
      EXPECT_EQ(d_crget(&now, task_, 0), -7);  // a deleted record leaves none
    } else {
      EXPECT_EQ(d_crget(&now, task_, 0), 0);
      // An address that is refused outright leaves the former record current, unlike a deleted
      // one.
      EXPECT_EQ(now, city);
    }
  }
  // The file number takes the top byte and the slot is cut to the lower 24 bits, so 0x1000005
  // becomes 5 and cannot spill into the file number.
  EXPECT_EQ(DbEncodeAddress(3, 0x1000005), 0x03000005u);
}

TEST_F(DbEngine, RecordReadChecksTheStoredAddress) {
  Options o;
  o.wrongStoredAddress = true;
  Open(SomeCities(2), o);
  DbAddress second = DbEncodeAddress(1, 2);
  // d_crset accepts the record although its header stores the address of slot 1; the comparison is
  // made when d_recread reads it.
  EXPECT_EQ(d_crset(&second, task_, 0), 0);
  uint8_t buf[64];
  EXPECT_EQ(d_recread(buf, sizeof buf, task_, 0), -6);
  // Goes through the internal calls to slot 1 of file 1, whose stored address is right. The run
  // has to end with DbLeave, or the task would stay entered.
  DbStatus st = DbSetCurrentRecord(0, 1, 1, task_);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(DbRecRead(buf, sizeof buf, task_), 0);
  EXPECT_EQ(std::memcmp(buf, "City0", 5), 0);
  int32_t type = 0;
  EXPECT_EQ(DbCurrentRecordType(task_, &type), 0);
  // The type comes back in the caller's numbering, 10002, not as the 2 stored in the record
  // header.
  EXPECT_EQ(type, kCity);
  EXPECT_EQ(DbLeave(task_), 0);
}

TEST_F(DbEngine, ComposesReportTexts) {
  struct Case {
    const char* legend;
    int32_t code, internal;
    // Code selects the heading, while a nonzero internal code selects the text: -901 with -9026
    // reads "maximum file size exceeded". A known code without text gives an empty line, and an
    // unknown one is named as unrecognized.
    const char* expected;
  } cases[] = {
      {"user error", -11, 0,
       "PROGRAMMER/USER error: -11\ninvalid lock value\nC errno = 0: No error"},
      {"internal error", -901, -9026,
       "INTERNAL error: -901\nmaximum file size exceeded\nC errno = 0: No error"},
      {"system error", -914, 0,
       "SYSTEM/OS error: -914\nerror reading from a data or key file\nC errno = 0: No error"},
      {"lock manager", -925, 0,
       "LMC error: -925\nLock manager communication error\nC errno = 0: No error"},
      {"function status", 6, 0, "Function Status Code: 6\n\nC errno = 0: No error"},
      {"outside every range", -777, 0,
       "INTERNAL error: -777\nUnrecognized error -777\nC errno = 0: No error"},
      {"user code without text", -43, 0, "PROGRAMMER/USER error: -43\n\nC errno = 0: No error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    char buf[180];
    DbComposeMessage(buf, sizeof buf, c.code, c.internal, 0, nullptr, 0);
    EXPECT_STREQ(buf, c.expected);
  }
  char buf[180];
  // The FILE line is added only when a source name is passed.
  DbComposeMessage(buf, sizeof buf, -4, 0, 0, "dbengine", 12);
  EXPECT_STREQ(buf,
               "PROGRAMMER/USER error: -4\ncan not open dictionary\nC errno = 0: No error\n"
               "FILE: dbengine(12)");
  char tiny[20];
  DbComposeMessage(tiny, sizeof tiny, -4, 0, 0, nullptr, 0);
  // Twenty bytes hold 19 characters and the closing zero, so a long message is cut but still ends
  // properly.
  EXPECT_STREQ(tiny, "PROGRAMMER/USER err");
  char text[80] = "untouched";
  // With no text for the code the buffer is left alone, so callers must give it a value
  // beforehand.
  DbErrorText(text, -45, sizeof text);
  EXPECT_STREQ(text, "untouched");
  // The texts of the last user codes, one per code.
  const std::pair<int32_t, const char*> lastUserTexts[] = {
      {-56, "bad xml data"},
      {-57, "bad data"},
      {-58, "not a valid compacted database"},
      {-59, "attempt to delete a record in a compacted database"},
      {-60, "attempt to access record lock bit in a compacted database"},
  };
  for (const auto& [code, expected] : lastUserTexts) {
    SCOPED_TRACE(code);
    DbErrorText(text, code, sizeof text);
    EXPECT_STREQ(text, expected);
  }
}

TEST_F(DbEngine, InternalErrorsReachTheCallerAsSystemError) {
  Open(SomeCities(1));
  DbStatus st = DbEnter(0, 0, &task_);
  ASSERT_EQ(st, 0);
  // An internal code below -9000 is turned into -901 for the caller, while its own text still
  // reaches the report.
  EXPECT_EQ(DbError(-9026, "dbengine", 5, task_), -901);
  EXPECT_EQ(DbError(-914, "dbengine", 6, task_), -901);  // the first error wins
  EXPECT_EQ(DbLeave(task_), -901);
  // The second DbError neither replaces the first nor adds a report.
  ASSERT_EQ(Reports::List().size(), 1u);
  EXPECT_EQ(Reports::List()[0].first, -901);
  EXPECT_EQ(Reports::List()[0].second,
            "INTERNAL error: -901\nmaximum file size exceeded\nC errno = 0: No error\n"
            "FILE: dbengine(5)");
}

TEST_F(DbEngine, SetPagesBoundsAndTiming) {
  struct Case {
    const char* legend;
    int32_t pages, keyPages;
    DbStatus expected;
    int32_t count;
  } cases[] = {
      {"below the minimum", 3, 0, 0, 5},
      {"plain", 20, 0, 0, 20},
      {"too many pages", 40000, 0, -40, 20},
      {"too many key pages", 10, 32750, -40, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(d_setpages(c.pages, c.keyPages, task_), c.expected);
    int32_t count = 0;
    EXPECT_EQ(d_internals(task_, 0, 69, 0, &count, 4), 0);
    EXPECT_EQ(count, c.count);
  }
  Open(SomeCities(1));
  // Sizes are fixed once a database is open, so d_setpages has to come before d_open.
  EXPECT_EQ(d_setpages(10, 0, task_), -20);
  EXPECT_EQ(Reports::List().back().first, -20);
  struct Hash {
    int32_t pages;
    uint32_t buckets;
  } hashes[] = {{8, 11}, {5, 5}, {32, 37}, {9, 11}};
  for (const Hash& h : hashes) EXPECT_EQ(DbHashSize(h.pages), h.buckets) << h.pages;
}

TEST_F(DbEngine, OpenModes) {
  WritePlaces(dir_, "places", SomeCities(1));
  std::string base = dir_ + "places";
  struct Case {
    const char* legend;
    const char* mode;
    DbStatus expected;
    int32_t state;
  } cases[] = {
      {"upper-case shared", "S", 0, 1},
      {"o means exclusive", "o", 0, 2},
      {"null means exclusive", nullptr, 0, 2},
      {"x", "x", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // No row closes the database, so from the second row on d_open meets an open one and has to
    // replace it, with the new mode showing in the state.
    EXPECT_EQ(d_open(base.c_str(), c.mode, task_), c.expected);
    int32_t state = -1;
    EXPECT_EQ(d_internals(task_, 0, 0, 0, &state, 4), 0);
    EXPECT_EQ(state, c.state);
  }
  Reports::List().clear();
  EXPECT_EQ(d_open(base.c_str(), "r", task_), -11);
  ASSERT_EQ(Reports::List().size(), 1u);
  EXPECT_EQ(Reports::List()[0].second,
            std::string("PROGRAMMER/USER error: -11\ninvalid lock value\nC errno = 0: No error\n"
                        "FILE: dbengine(") +
                Reports::List()[0].second.substr(Reports::List()[0].second.find('(') + 1));
}

TEST_F(DbEngine, TwoDatabasesKeepTheirOwnNumbering) {
  WritePlaces(dir_, "roads", SomeCities(2));
  WritePlaces(dir_, "pois", SomeCities(4));
  // A semicolon separates the names, and databases are numbered in that order: roads 0, pois 1.
  std::string names = dir_ + "roads;" + dir_ + "pois";
  ASSERT_EQ(d_open(names.c_str(), "s", task_), 0);
  EXPECT_EQ(d_dbnum("pois", task_), 1);
  EXPECT_EQ(d_dbnum("nothere", task_), -4);
  EXPECT_TRUE(Reports::List().empty());
  EXPECT_EQ(d_setdb(1, task_), 0);
  // Database number -1 stands for the one chosen with d_setdb, here pois with its four cities.
  EXPECT_EQ(ScanCities(-1).size(), 4u);
  DbFieldRow field{};
  // The tables of both databases lie one after the other in the task. Row 5 + 2 skips the five
  // fields of roads and reaches the city name of pois.
  EXPECT_EQ(d_internals(task_, 7, 0, 5 + 2, &field, sizeof field), 0);
  EXPECT_EQ(field.record, 4 + 2);  // shifted by the first database's records
  EXPECT_EQ(d_recfrst(kCity, task_, 0), 0);
  EXPECT_EQ(CityName(), "City0");
  // Each database keeps its own current record.
  EXPECT_EQ(d_reclast(kCity, task_, 1), 0);
  char name[21] = {};
  // Moving in database 1 must not disturb database 0, which still stands on its first city.
  EXPECT_EQ(d_crread(kCityName, name, 20, task_, 0), 0);
  EXPECT_STREQ(name, "City0");
  EXPECT_EQ(d_crread(kCityName, name, 20, task_, 1), 0);
  EXPECT_STREQ(name, "City3");
  EXPECT_EQ(d_recfrst(kCity, task_, 5), -4);
  EXPECT_EQ(d_setdb(2, task_), -4);
}

TEST_F(DbEngine, CallsFromTheCallbackAreRefused) {
  static DbTask* inner = nullptr;
  static DbStatus seen = 0;
  static int reports = 0;
  // The callback is a lambda without captures, as a plain function pointer requires, so it reaches
  // the task and the results through statics. They are set here because a static's initializer
  // runs only once.
  inner = task_;
  reports = 0;
  DbSetErrorCallback(task_, [](int32_t, const char*) {
    ++reports;
    DbAddress a = 0;
    seen = d_crget(&a, inner, 0);
  });
  Open(SomeCities(1));
  uint8_t buf[4];
  EXPECT_EQ(d_crread(-1, buf, 4, task_, 0), -5);
  EXPECT_EQ(seen, -947);
  // The refused inner call raises no report of its own; otherwise the callback would be entered
  // again from within itself.
  EXPECT_EQ(reports, 1);
}

TEST_F(DbEngine, TaskLifecycle) {
  // The count includes the fixture's task. The test relies on no default task existing yet, and it
  // closes the ones it creates.
  int32_t before = DbTaskCount();
  Open(SomeCities(1));
  // A task with an open database cannot be closed, and the refusal leaves both usable.
  EXPECT_EQ(d_closetask(task_), -48);
  EXPECT_EQ(d_recfrst(kCity, task_, 0), 0);  // still usable
  EXPECT_EQ(d_close(task_), 0);
  EXPECT_EQ(d_recfrst(kCity, task_, 0), -1);
  EXPECT_EQ(d_closetask(task_), 0);
  // Keeps TearDown from closing the task a second time.
  task_ = nullptr;
  EXPECT_EQ(DbTaskCount(), before - 1);
  EXPECT_EQ(d_setpages(6, 0, DB_DEFAULT_TASK), 0);  // creates the default task
  EXPECT_EQ(DbTaskCount(), before);
  EXPECT_EQ(d_closetask(DB_DEFAULT_TASK), 0);
  EXPECT_EQ(DbTaskCount(), before - 1);
  int32_t pages = 0;
  EXPECT_EQ(d_internals(DB_DEFAULT_TASK, 0, 69, 0, &pages, 4), 0);
  // The count is back at 8, not the 6 set before, so the settings went away with the closed task.
  EXPECT_EQ(pages, 8);  // a new default task
  EXPECT_EQ(d_closetask(DB_DEFAULT_TASK), 0);
  EXPECT_EQ(d_crget(nullptr, nullptr, 0), -52);
  EXPECT_EQ(d_opentask(nullptr, nullptr), -49);
}

// Found while building: a clone must not free tables its source still uses.
TEST_F(DbEngine, ClonesShareTablesAndSurviveEachOthersClose) {
  Open(SomeCities(6));
  DbTask* clone = nullptr;
  ASSERT_EQ(d_opentask(&clone, task_), 0);
  // Has to come before d_clone, because a task with open databases refuses a new page count.
  ASSERT_EQ(d_setpages(5, 0, clone), 0);
  ASSERT_EQ(d_clone(clone, task_), 0);
  EXPECT_EQ(d_recfrst(kCity, clone, 0), 0);
  // The clone stands on City1 when its source closes, so the reads below depend on tables and
  // files outliving the source.
  EXPECT_EQ(d_recnext(clone, 0), 0);
  EXPECT_EQ(d_close(task_), 0);  // the source closes first
  char name[21] = {};
  EXPECT_EQ(d_crread(kCityName, name, 20, clone, 0), 0);
  EXPECT_STREQ(name, "City1");
  // City0 and City1 have been visited already, so the loop adds the other four.
  int n = 2;
  while (d_recnext(clone, 0) == 0) ++n;
  EXPECT_EQ(n, 6);
  // Source reopens; the clone closes; the source keeps working.
  Open(SomeCities(6));
  DbTask* second = nullptr;
  ASSERT_EQ(d_opentask(&second, task_), 0);
  ASSERT_EQ(d_clone(second, task_), 0);
  // This time the clone closes first, and the source must still be able to scan.
  EXPECT_EQ(d_close(second), 0);
  EXPECT_EQ(ScanCities().size(), 6u);
  EXPECT_EQ(d_close(clone), 0);
  // TearDown looks after task_ only, so the two extra tasks are closed here.
  EXPECT_EQ(d_closetask(clone), 0);
  EXPECT_EQ(d_closetask(second), 0);
}

TEST_F(DbEngine, DictionaryFaultsAreRefused) {
  struct Case {
    const char* legend;
    std::string version;
    dbw::Bytes trailer;
    DbStatus expected;
  } cases[] = {
      {"V3.00 with 60-byte entries", "V3.00", {}, 0},
      {"V5.00 with 560-byte entries", "V5.00", {}, 0},
      {"unknown version", "V4.00", {}, -21},
      {"U version", "U5.00", {}, -905},
      {"32-byte key block without a key check", "V3.01", dbw::Bytes(32, 7), -44},
      {"key block after 0000", "V3.01",
       [] {
         dbw::Bytes b = {'0', '0', '0', '0'};
         // Four '0' characters followed by 32 more bytes, the same length that counts as a key
         // block without the prefix.
         b.resize(36, 1);
         return b;
       }(),
       -44},
      {"31 bytes are ignored", "V3.01", dbw::Bytes(31, 7), 0},
      {"33 bytes are ignored", "V3.01", dbw::Bytes(33, 7), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Options o;
    o.version = c.version;
    o.trailer = c.trailer;
    Written w = WritePlaces(dir_, "places", SomeCities(2), o);
    // Rows that open leave the database open, so the unknown version meets one left by the row
    // before. The -1 below then shows that a failed open drops that one too.
    EXPECT_EQ(d_open(w.base.c_str(), "s", task_), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(ScanCities().size(), 2u);
    } else {
      EXPECT_EQ(d_recfrst(kCity, task_, 0), -1);  // nothing stays open
    }
  }
  EXPECT_EQ(d_open((dir_ + "absent").c_str(), "s", task_), -4);
}

TEST_F(DbEngine, DamagedDictionaryRowsAreRefused) {
  struct Case {
    const char* legend;
    void (*damage)(dbw::Dictionary&);
  } cases[] = {
      {"record names a file past the files", [](dbw::Dictionary& d) { d.records[2].file = 9; }},
      {"record fields past the field table",
       [](dbw::Dictionary& d) { d.records[2].fieldCount = 9; }},
      {"record longer than its slot", [](dbw::Dictionary& d) { d.records[2].length = 60; }},
      {"field past the slot", [](dbw::Dictionary& d) { d.fields[2].offset = 40; }},
      {"field of no record", [](dbw::Dictionary& d) { d.fields[0].record = 7; }},
      {"set owner past the records", [](dbw::Dictionary& d) { d.sets[1].owner = 8; }},
      {"set members past the member table", [](dbw::Dictionary& d) { d.sets[1].memberCount = 3; }},
      {"member pointer past the slot", [](dbw::Dictionary& d) { d.members[1].pointerOffset = 40; }},
      {"key component past its key", [](dbw::Dictionary& d) { d.keys[1].offset = 22; }},
      {"slots do not fit their page", [](dbw::Dictionary& d) { d.files[1].slotsPerPage = 6; }},
      {"negative count", [](dbw::Dictionary& d) { d.files[1].slotSize = -4; }},
  };
  // The data files are written once; only the dictionary is replaced in each row.
  WritePlaces(dir_, "places", SomeCities(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    dbw::Dictionary d = PlacesDictionary("places", "V3.01");
    c.damage(d);
    ASSERT_TRUE(dbw::WriteFile(dir_ + "places.dbd", dbw::EncodeDictionary(d)));
    // Any negative status will do here. What matters is that the rows are refused before a record
    // is read through them.
    EXPECT_LT(d_open((dir_ + "places").c_str(), "s", task_), 0);
    EXPECT_EQ(d_recfrst(kCity, task_, 0), -1);
  }
  // A short dictionary.
  dbw::Bytes full = dbw::EncodeDictionary(PlacesDictionary("places", "V3.01"));
  full.resize(100);
  ASSERT_TRUE(dbw::WriteFile(dir_ + "places.dbd", full));
  EXPECT_EQ(d_open((dir_ + "places").c_str(), "s", task_), -914);
  // A missing data file.
  ASSERT_TRUE(dbw::WriteFile(dir_ + "places.dbd",
                             dbw::EncodeDictionary(PlacesDictionary("places", "V3.01"))));
  std::filesystem::remove(dir_ + "places.d03");
  // The dictionary is whole again, so the missing file is the only fault. It is noticed at open,
  // although no call has asked for its records.
  EXPECT_EQ(d_open((dir_ + "places").c_str(), "s", task_), -905);
}

TEST_F(DbEngine, CompactedDatabaseTakesTypesFromFiles) {
  dbw::Dictionary d;
  d.version = "V3.11";
  d.pageSize = 128;
  d.files = {{"c.d01", 'c', 'd', 4, 8, 128, 0}, {"c.d02", 'c', 'd', 4, 8, 128, 0}};
  // The records start at offset 0 and fill their 8-byte slots, so a slot has no header to hold a
  // type or an address. Each type needs a file of its own, from which its number is taken.
  d.records = {{0, 8, 0, 0, 1, 0}, {1, 8, 0, 1, 1, 0}};
  d.fields = {{'n', 'l', 4, {}, 0, 0, 0}, {'n', 'l', 4, {}, 4, 1, 0}};
  ASSERT_TRUE(dbw::WriteFile(dir_ + "c.dbd", dbw::EncodeDictionary(d)));
  dbw::SlotFile a(4, 8, 128), b(4, 8, 128);
  // Five records at four slots to a page make the scan cross onto a second page.
  for (uint32_t i = 0; i < 5; ++i) {
    dbw::Bytes v(8, 0);
    ce::put_le32(v.data(), 100 + i);
    a.Add(v);
  }
  ASSERT_TRUE(dbw::WriteFile(dir_ + "c.d01", a.Image()));
  ASSERT_TRUE(dbw::WriteFile(dir_ + "c.d02", b.Image()));
  ASSERT_EQ(d_open((dir_ + "c").c_str(), "s", task_), 0);
  std::vector<uint32_t> values;
  for (DbStatus s = d_recfrst(10000, task_, 0); s == 0; s = d_recnext(task_, 0)) {
    uint8_t v[4];
    // Field number 0 is the first field of record 0, which is an ordinary record here and not a
    // system record.
    EXPECT_EQ(d_crread(0, v, 4, task_, 0), 0);
    values.push_back(ce::get_le32(v));
  }
  EXPECT_EQ(values, (std::vector<uint32_t>{100, 101, 102, 103, 104}));
  uint8_t rec[8];
  // The end of the scan left the last record current, and the read succeeds although the slot
  // stores no address to compare.
  EXPECT_EQ(d_recread(rec, sizeof rec, task_, 0), 0);
  EXPECT_EQ(d_close(task_), 0);
  // Two record types on one data file are no compacted database.
  d.records[1].file = 0;
  ASSERT_TRUE(dbw::WriteFile(dir_ + "c.dbd", dbw::EncodeDictionary(d)));
  Reports::List().clear();
  // With both types on file 0 a record's type could not be told from its file, so the open is
  // refused.
  EXPECT_EQ(d_open((dir_ + "c").c_str(), "s", task_), -58);
  ASSERT_EQ(Reports::List().size(), 1u);
  EXPECT_NE(Reports::List()[0].second.find("not a valid compacted database"), std::string::npos);
}

}  // namespace
