// Page cache: compressed pages through their page index, short reads, the
// clock over held rows and slot positions.
#include "db_fixture.h"
#include "db_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

using namespace dbtest;

namespace {

// Works with a cache of five data pages so that a handful of records can fill it. The city file
// keeps four slots to a page and its first data page is page 1, so slots 1 to 4 lie on page 1,
// slot 5 opens page 2 and slot 9 opens page 3. The tests pick their slots by this rule.
class DbCache : public TaskTest {
 protected:
  void SetUp() override {
    TaskTest::SetUp();
    if (HasFatalFailure()) return;
    // The page count has to be set while nothing is open, since d_setpages answers -20 after
    // d_open. Five is also the smallest cache the engine gives.
    ASSERT_EQ(d_setpages(5, 0, task_), 0);
  }
  std::vector<std::string> ScanCities() {
    std::vector<std::string> names;
    for (DbStatus s = d_recfrst(kCity, task_, 0); s == 0; s = d_recnext(task_, 0)) {
      char name[21] = {};
      EXPECT_EQ(d_crread(kCityName, name, 20, task_, 0), 0);
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(DbCache, CompressedPagesInflateThroughTheirIndex) {
  struct Case {
    const char* legend;
    bool variable;
    // Page numbers as in the city file. Leaving out page 2 loses slots 5 to 8, so 6 of the 10
    // cities remain; its zeroed slots carry type 0 instead of the city's 2, and the scan passes
    // over them.
    std::set<uint32_t> raw, empty;
    size_t expected;
  } cases[] = {
      {"fixed lengths", false, {}, {}, 10},
      {"variable lengths", true, {}, {}, 10},
      {"raw second page", false, {2}, {}, 10},
      {"raw last page, variable", true, {3}, {}, 10},
      {"page without data reads as zeros", false, {}, {2}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Options o;
    o.compressCities = true;
    o.compress.variable = c.variable;
    o.compress.rawPages = c.raw;
    o.compress.emptyPages = c.empty;
    Written w = WritePlaces(dir_, "places", SomeCities(10), o);
    ASSERT_EQ(d_open(w.base.c_str(), "s", task_), 0);
    std::vector<std::string> names = ScanCities();
    EXPECT_EQ(names.size(), c.expected);
    if (!names.empty()) {
      // The last city lies on page 3, behind the raw or missing page, so this shows that the scan
      // got past it.
      EXPECT_EQ(names.back(), "City9");
    }
    EXPECT_EQ(d_close(task_), 0);
  }
  EXPECT_TRUE(Reports::List().empty());
}

TEST_F(DbCache, BadCompressedPagesFailAndAreNotKept) {
  struct Case {
    const char* legend;
    bool variable;
    std::set<uint32_t> empty, shortPages;
    uint32_t slot;
    DbStatus expected;
  } cases[] = {
      {"stream inflates to half a page", false, {}, {2}, 5, -901},
      {"variable page without data", true, {3}, {}, 9, -964},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Options o;
    o.compressCities = true;
    o.compress.variable = c.variable;
    o.compress.emptyPages = c.empty;
    o.compress.shortPages = c.shortPages;
    Written w = WritePlaces(dir_, "places", SomeCities(10), o);
    ASSERT_EQ(d_open(w.base.c_str(), "s", task_), 0);
    Reports::List().clear();
    // The page index enters the dictionary behind the city file, so cities keep file number 1 when
    // compressed.
    DbAddress bad = DbEncodeAddress(1, c.slot);
    // The second attempt must fail and report like the first. A bad page left in the cache would
    // make it succeed, and the count of two reports would not be met.
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_EQ(d_crset(&bad, task_, 0), c.expected);
    }
    ASSERT_EQ(Reports::List().size(), 2u);
    EXPECT_EQ(Reports::List()[0].first, c.expected);
    // Slot 1 lies on the intact page 1, so the failure is tied to the page and not to the whole
    // file.
    DbAddress onPage1 = DbEncodeAddress(1, 1);
    EXPECT_EQ(d_crset(&onPage1, task_, 0), 0);
    EXPECT_EQ(d_close(task_), 0);
  }
}

// Found while building: a short page read used to leave the half-read page
// in the cache, served without error by every later call.
TEST_F(DbCache, ShortPageReadFailsAndIsNotCached) {
  Options o;
  o.truncateCities = 256 * 2 + 100;  // page 2 ends after 100 bytes
  Written w = WritePlaces(dir_, "places", SomeCities(8), o);
  ASSERT_EQ(d_open(w.base.c_str(), "s", task_), 0);
  DbAddress onPage2 = DbEncodeAddress(1, 5);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(d_crset(&onPage2, task_, 0), -914);
  }
  ASSERT_EQ(Reports::List().size(), 2u);
  // rfind with start position 0 is a prefix test; whatever follows the errno number is left open.
  EXPECT_EQ(Reports::List()[0].second.rfind(
                "SYSTEM/OS error: -914\nerror reading from a data or key file\nC errno = 0", 0),
            0u);
  DbAddress onPage1 = DbEncodeAddress(1, 4);
  EXPECT_EQ(d_crset(&onPage1, task_, 0), 0);
  // A page past the end of the file reads nothing at all.
  DbAddress pastEnd = DbEncodeAddress(1, 9);
  EXPECT_EQ(d_crset(&pastEnd, task_, 0), -6);
}

TEST_F(DbCache, SlotsLieAtTheirPageOffsetsAndHeldRowsAreNeverVictims) {
  Written w = WritePlaces(dir_, "places", SomeCities(30));
  ASSERT_EQ(d_open(w.base.c_str(), "s", task_), 0);
  ASSERT_EQ(DbEnter(0, 0, &task_), 0);
  const int32_t file = 1;  // cities: 4 slots of 48 bytes per page
  uint8_t* s1 = nullptr;
  uint8_t* s4 = nullptr;
  ASSERT_EQ(DbGetSlot(file, 1, &s1, true, 0, task_), 0);
  // Slots 1 and 4 share page 1, which now carries two holds and needs two releases before its row
  // can be reused.
  ASSERT_EQ(DbGetSlot(file, 4, &s4, true, 0, task_), 0);
  EXPECT_EQ(s4 - s1, 3 * 48);
  EXPECT_EQ(ce::get_le32(s1 + 2), DbEncodeAddress(1, 1));
  // Hold one slot on each of five pages: the cache has five rows.
  std::vector<uint32_t> held = {1, 5, 9, 13, 17};
  for (size_t i = 1; i < held.size(); ++i) {
    uint8_t* p = nullptr;
    ASSERT_EQ(DbGetSlot(file, held[i], &p, true, 0, task_), 0);
    EXPECT_EQ(ce::get_le32(p + 2), DbEncodeAddress(1, held[i]));
  }
  uint8_t* p = nullptr;
  // Slot 21 is on page 6 and finds no row without a hold. The error sticks to the entered task and
  // comes back from DbLeave, so a new DbEnter is needed before going on.
  EXPECT_EQ(DbGetSlot(file, 21, &p, false, 0, task_), -902);
  EXPECT_EQ(DbLeave(task_), -902);
  ASSERT_EQ(DbEnter(0, 0, &task_), 0);
  EXPECT_EQ(DbReleaseSlot(file, 1, true, task_), 0);
  EXPECT_EQ(DbReleaseSlot(file, 4, true, task_), 0);
  EXPECT_EQ(DbGetSlot(file, 21, &p, false, 0, task_), 0);
  EXPECT_EQ(ce::get_le32(p + 2), DbEncodeAddress(1, 21));
  // Slot 5 was held once, so this release brings its page to zero and the next one is refused.
  EXPECT_EQ(DbReleaseSlot(file, 5, true, task_), 0);
  EXPECT_EQ(DbReleaseSlot(file, 5, true, task_), -901);  // hold below zero: -9017
  EXPECT_EQ(DbLeave(task_), -901);
  EXPECT_NE(Reports::List().back().second.find("bad hold count"), std::string::npos);
}

TEST_F(DbCache, RepeatedReadsHitTheCache) {
  Written w = WritePlaces(dir_, "places", SomeCities(4));
  ASSERT_EQ(d_open(w.base.c_str(), "s", task_), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ScanCities().size(), 4u);
  int32_t lookups = 0, hits = 0;
  EXPECT_EQ(d_internals(task_, 0, 71, 0, &lookups, 4), 0);
  EXPECT_EQ(d_internals(task_, 0, 72, 0, &hits, 4), 0);
  // Guards the comparison below, which counters that stayed at zero would also meet.
  EXPECT_GT(lookups, 20);
  EXPECT_GE(hits, lookups - 2);  // only the first page of each file misses
}

}  // namespace

namespace {

// Damaged files of every kind end in a status, never in a crash or a read
// outside a buffer (the sanitizers watch this test).
TEST_F(DbCache, RandomlyDamagedFilesNeverCrash) {
  Options o;
  o.compressCities = true;
  Written w = WritePlaces(dir_, "places", SomeCities(10), o);
  const char* files[] = {"places.dbd", "places.d01", "places.d02", "places.i02"};
  std::vector<dbw::Bytes> originals;
  for (const char* f : files) {
    std::ifstream in(dir_ + f, std::ios::binary);
    originals.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Damaged files may raise any number of reports, and none of them is checked here.
  DbSetErrorCallback(task_, nullptr);
  // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 rng(77);
  for (int round = 0; round < 150; ++round) {
    size_t which = rng() % originals.size();
    dbw::Bytes damaged = originals[which];
    for (int k = 0; k < 3; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
    ASSERT_TRUE(dbw::WriteFile(dir_ + files[which], damaged));
    if (d_open(w.base.c_str(), "s", task_) == 0) {
      // Damage can bend links and counts, so both walks stop after 50 steps, well above the 10
      // cities written.
      int guard = 0;
      for (DbStatus s = d_recfrst(kCity, task_, 0); s == 0 && guard < 50; s = d_recnext(task_, 0)) {
        uint8_t buf[64];
        d_recread(buf, sizeof buf, task_, 0);
        ++guard;
      }
      if (d_findfm(kCountries, task_, 0) == 0 && d_setor(kCities, task_, 0) == 0) {
        int steps = 0;
        while (d_findnm(kCities, task_, 0) == 0 && ++steps < 50) {
        }
      }
      d_close(task_);
    }
    // Puts the file back so that damage does not add up over the rounds and the open after the
    // loop meets intact files.
    ASSERT_TRUE(dbw::WriteFile(dir_ + files[which], originals[which]));
  }
  ASSERT_EQ(d_open(w.base.c_str(), "s", task_), 0);
  EXPECT_EQ(ScanCities().size(), 10u);
}

}  // namespace
