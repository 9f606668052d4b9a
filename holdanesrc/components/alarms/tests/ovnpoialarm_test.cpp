// Point-of-interest proximity alarm over a group search of the test's own:
// the two zones, the 16-bit distance limits, the timer that limits
// searches (virtual clock), the category text and copies.
#include "alarms/ovnpoialarm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ce/clock.h"
#include "coords/intgeom.h"
#include "ovntest/fakemapdb.h"

namespace {

// Answers every search with the POIs it holds (no radius filter), counts
// searches and keeps the arguments of the last one.
class FakeGroupSearch : public kxCDbGroupSearch {
 public:
  bool IsReady() const override { return ready; }
  int32_t GetEntryCount(int32_t) override { return 1; }
  int32_t GetEntryCode(int32_t, int32_t, uint16_t*) override { return 0; }
  // Only category 4 has a name. It is copied whole, so cutting a long one is left to the code that
  // asks.
  int32_t GetEntryName(int32_t category, int32_t, char* name) override {
    if (category != 4) return static_cast<int32_t>(KX_SEARCH_NOT_READY);
    std::strcpy(name, categoryName.c_str());
    return 0;
  }
  // A refused search is counted too. The numbers go into `last` in argument order, 0 to 6, and the
  // text apart from them. The cursor goes back before the first result.
  int32_t BeginNear(double lon, double lat, int32_t category, int32_t subcategory, int32_t maximum,
                    float radius, uint32_t options, const char* text) override {
    ++searches;
    last = {lon,
            lat,
            static_cast<double>(category),
            static_cast<double>(subcategory),
            static_cast<double>(maximum),
            radius,
            static_cast<double>(options)};
    lastText = text;
    cursor = -1;
    return refuse ? static_cast<int32_t>(KX_SEARCH_NOT_READY) : 0;
  }
  int32_t GetCount() override { return static_cast<int32_t>(pois.size()); }
  // Direction 3 restarts at the first result; other values step to the next one, until the cursor
  // passes the end of the list.
  int32_t GetResult(int32_t direction, kxSearchResult_t* r) override {
    cursor = direction == 3 ? 0 : cursor + 1;
    if (cursor < 0 || cursor >= static_cast<int32_t>(pois.size()))
      return static_cast<int32_t>(KX_SEARCH_END);
    *r = pois[cursor];
    return 0;
  }
  int32_t GetResultById(int32_t, kxSearchResult_t*) override { return -1; }
  int32_t GetSearchNumber() const override { return 1; }

  // Positions are integers in 1e-5 degree while results carry degrees: x = 700000 becomes 7.0.
  void Add(int32_t id, const kxPosition_t& p) {
    kxSearchResult_t r;
    r.m_nId = id;
    r.m_dLon = p.x * 1e-5;
    r.m_dLat = p.y * 1e-5;
    pois.push_back(r);
  }

  // Two ways to fail: without `ready` a search is given up before BeginNear and not counted, with
  // `refuse` BeginNear itself fails and is counted.
  bool ready = true;
  bool refuse = false;
  int searches = 0;
  std::vector<double> last;
  std::string lastText;
  std::string categoryName = "Fuel";
  std::vector<kxSearchResult_t> pois;
  int32_t cursor = -1;
};

const kxPosition_t kHere(700000, 4600000);

ovnPVTData_t FixAt(const kxPosition_t& p) {
  ovnPVTData_t pvt;
  pvt.m_Position.m_dLongitude = p.x * 1e-5;
  pvt.m_Position.m_dLatitude = p.y * 1e-5;
  return pvt;
}

kxPosition_t Away(int32_t heading, int32_t metres) {
  kxPosition_t to;
  ovnMovePosition(kHere, heading, metres, &to);
  return to;
}

// The alarm gets the searcher and the searcher gets the group search. Nothing is deleted here; the
// raw pointers are kept only to steer and inspect both. No timer is switched on, so each OnPVT
// searches at once.
struct Fixture {
  ovnCPoiAlarm alarm;
  ovnCPoiSearch* search = new ovnCPoiSearch();
  FakeGroupSearch* group = new FakeGroupSearch();
  Fixture() {
    alarm.SetSearch(search);
    search->SetCategory(4);
    EXPECT_EQ(search->AttachSearch(group), 0);
  }
};

// a and b are zone lengths in km, c and d their full opening angles, paired a with c and b with d.
// A POI counts when it is inside either zone: at 30 degrees and 2000 m, the 3 km zone allows only
// 10 degrees and the 1 km zone is too short, so it is out.
TEST(ovnCPoiAlarm, ZonesByDistanceAndAbsoluteBearing) {
  struct Case {
    const char* legend;
    int16_t a, b, c, d;
    int32_t heading, metres;
    int inRange;
  } cases[] = {
      // near 1 km up to 45 degrees, far 3 km up to 10 degrees
      {"near zone, wide angle", 1, 3, 90, 20, 30, 500, 1},
      {"near zone, past the wide half-angle", 1, 3, 90, 20, 60, 500, 0},
      {"far zone, narrow angle", 3, 1, 20, 90, 5, 2000, 1},
      {"far zone, past the narrow half-angle", 3, 1, 20, 90, 30, 2000, 0},
      {"beyond the far limit", 1, 3, 20, 90, 0, 3500, 0},
      {"bearing is absolute: 350 is not -10", 1, 3, 20, 90, 350, 500, 0},
      {"all zones 0 finds nothing", 0, 0, 0, 0, 0, 10, 0},
      {"far 66 km wraps to 464 m: 400 m in", 0, 66, 0, 0, 0, 400, 1},
      {"far 66 km wraps to 464 m: 600 m out", 0, 66, 0, 0, 0, 600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A new alarm for each case, so that its one fix is the priming one, which returns 0 even with
    // a POI in range. The outcome is therefore read from GetCurrent and GetInRange.
    Fixture f;
    f.search->SetZones(c.a, c.b, c.c, c.d);
    f.group->Add(77, Away(c.heading, c.metres));
    EXPECT_EQ(f.alarm.OnPVT(FixAt(kHere)), 0);  // primes
    EXPECT_EQ(f.alarm.GetCurrent(), c.inRange);
    EXPECT_EQ(f.alarm.GetInRange().count(77), static_cast<size_t>(c.inRange));
  }
}

TEST(ovnCPoiAlarm, RaisesWhenAPoiComesIntoRange) {
  Fixture f;
  f.search->SetZones(1, 3, 90, 20);
  f.search->SetNameFilter("Shell and a name far longer than forty-five characters");
  // 5000 m is beyond the 3 km zone, so the alarm primes with nothing in range.
  f.group->Add(5, Away(0, 5000));
  EXPECT_EQ(f.alarm.OnPVT(FixAt(kHere)), 0);
  // The search ran around the fix with the alarm's limits and the filters.
  ASSERT_EQ(f.group->last.size(), 7u);
  EXPECT_DOUBLE_EQ(f.group->last[0], 7.0);
  EXPECT_DOUBLE_EQ(f.group->last[1], 46.0);
  EXPECT_EQ(f.group->last[2], 4);
  EXPECT_EQ(f.group->last[3], -1);
  EXPECT_EQ(f.group->last[4], 10);
  // The zone limits are not handed to the search as a radius; they are applied afterwards to the
  // POIs it returned.
  EXPECT_EQ(f.group->last[5], 0.0);
  EXPECT_EQ(f.group->last[6], 1);
  EXPECT_EQ(f.group->lastText.size(), 45u);
  f.group->pois.clear();
  // The same POI, now inside the 3 km zone and straight ahead at bearing 0: going from none to one
  // in range raises.
  f.group->Add(5, Away(0, 2000));
  EXPECT_EQ(f.alarm.OnPVT(FixAt(kHere)), 1);
  // The cache holds integer positions again, so the way through degrees and back must not lose a
  // unit.
  EXPECT_EQ(f.search->GetCache().at(5), Away(0, 2000));
}

TEST(ovnCPoiAlarm, FailedSearchesKeepOrEmptyTheCache) {
  Fixture f;
  f.search->SetZones(1, 3, 90, 20);
  f.group->Add(1, Away(0, 100));
  ASSERT_EQ(f.search->Search(FixAt(kHere), f.alarm), 0);
  f.group->refuse = true;
  EXPECT_EQ(f.search->Search(FixAt(kHere), f.alarm), -1);
  EXPECT_EQ(f.search->GetCache().size(), 1u);  // the previous cache stays
  ovnPoiMap_t out;
  // Check works on the cache alone, so the POI of the first search is still found after the
  // refused one.
  EXPECT_EQ(f.search->Check(FixAt(kHere), &out), 1);
  f.group->refuse = false;
  f.group->pois.clear();
  // Unlike a refused search, one that runs and finds nothing empties the cache, though both return
  // -1.
  EXPECT_EQ(f.search->Search(FixAt(kHere), f.alarm), -1);  // nothing found
  EXPECT_TRUE(f.search->GetCache().empty());
  EXPECT_EQ(f.search->Check(FixAt(kHere), &out), 0);
  EXPECT_EQ(out.size(), 1u);  // an empty cache leaves the map as it was
  f.group->ready = false;
  EXPECT_EQ(f.search->Search(FixAt(kHere), f.alarm), -1);
  // One success, one refusal and one empty result; the search that was not ready never reached
  // BeginNear.
  EXPECT_EQ(f.group->searches, 3);
}

TEST(ovnCPoiAlarm, TimerLimitsSearchesToOnePerPeriod) {
  // Declared before the fixture, so the virtual clock is in place before the timer is made and
  // outlives the alarm.
  ce::VirtualClockScope clock(1000);
  Fixture f;
  f.search->SetZones(1, 3, 90, 20);
  f.group->Add(1, Away(0, 100));
  ASSERT_EQ(f.alarm.SetTimerEnabled(true), 0);
  EXPECT_FALSE(f.alarm.IsTimerRunning());  // created, not started
  f.alarm.OnPVT(FixAt(kHere));             // starts the timer, no search
  EXPECT_TRUE(f.alarm.IsTimerRunning());
  EXPECT_EQ(f.group->searches, 0);
  // The period is 2000 ms: at 1999 the timer still runs and holds the search back, one more
  // millisecond ends it.
  ce::virtual_clock_advance(1999);
  f.alarm.OnPVT(FixAt(kHere));
  EXPECT_EQ(f.group->searches, 0);
  ce::virtual_clock_advance(1);  // the period ends: the timer stops itself
  EXPECT_FALSE(f.alarm.IsTimerRunning());
  // The first fix after the period searches and starts the timer for the next one.
  f.alarm.OnPVT(FixAt(kHere));
  EXPECT_EQ(f.group->searches, 1);
  EXPECT_TRUE(f.alarm.IsTimerRunning());
  f.alarm.OnPVT(FixAt(kHere));  // within the period: the cache is checked only
  EXPECT_EQ(f.group->searches, 1);
  EXPECT_EQ(f.alarm.GetInRange().size(), 1u);
  ce::virtual_clock_advance(2000);
  f.alarm.OnPVT(FixAt(kHere));
  EXPECT_EQ(f.group->searches, 2);
  // Off deletes the timer; without it every fix searches.
  f.alarm.SetTimerEnabled(false);
  f.alarm.OnPVT(FixAt(kHere));
  f.alarm.OnPVT(FixAt(kHere));
  // Two searches under the timer and one for each of the two fixes without it.
  EXPECT_EQ(f.group->searches, 4);
}

TEST(ovnCPoiAlarm, CategoryTextAndCopies) {
  Fixture f;
  f.alarm.UpdateText();
  EXPECT_EQ(f.alarm.GetText(), u"Near to POI Fuel");
  f.group->categoryName = std::string(50, 'x');
  char name[OVN_POI_NAME_SIZE];
  ASSERT_EQ(f.search->GetCategoryName(name), 0);
  EXPECT_EQ(std::strlen(name), 45u);
  // The fake has no name for category 2, which is the failure UpdateText meets below.
  f.search->SetCategory(2);
  EXPECT_EQ(f.search->GetCategoryName(name), -1);
  f.alarm.SetText(u"kept");
  f.alarm.UpdateText();  // no name: the text stays
  EXPECT_EQ(f.alarm.GetText(), u"kept");

  f.search->SetZones(1, 2, 3, 4);
  f.group->Add(3, Away(0, 100));
  f.search->Search(FixAt(kHere), f.alarm);
  ASSERT_EQ(f.alarm.SetTimerEnabled(true), 0);
  // Duplicate returns a new object that the caller owns. The copy has a searcher of its own with
  // the same category, zones and cached POIs, but without the group search, so it can't look up a
  // name until one is attached.
  std::unique_ptr<ovnCAlarm> copy(f.alarm.Duplicate());
  auto* poi = dynamic_cast<ovnCPoiAlarm*>(copy.get());
  ASSERT_NE(poi, nullptr);
  auto* cs = dynamic_cast<ovnCPoiSearch*>(poi->GetSearch());
  ASSERT_NE(cs, nullptr);
  EXPECT_NE(cs, f.search);
  EXPECT_FALSE(cs->IsAttached());
  EXPECT_EQ(cs->GetCategory(), 2);
  EXPECT_EQ(cs->GetZone(3), 4);
  EXPECT_EQ(cs->GetCache().size(), 1u);
  EXPECT_FALSE(poi->IsTimerRunning());
  EXPECT_EQ(cs->GetCategoryName(name), -1);  // no group search
  EXPECT_EQ(f.alarm.SetSearch(nullptr), -1);
  // An alarm of another kind is refused by CopyFrom.
  ovnCSpeedAlarm other(1, 1);
  EXPECT_EQ(f.alarm.CopyFrom(other), -1);
  f.alarm.SetTimerEnabled(false);
}

TEST(ovnCPoiSearch, AttachNeedsAHandleADatabaseAndAReadySearch) {
  ovntest::FakeMapDb db;
  // The pointer is only passed through and never used as a real database.
  kxCDbDatabase* database = reinterpret_cast<kxCDbDatabase*>(&db);  // opaque to the fake
  ovnCPoiSearch search;
  EXPECT_EQ(search.Attach(nullptr, database), -1);
  EXPECT_EQ(search.Attach(db.Handle(), nullptr), -1);
  // Both refusals come before a group search is asked for.
  EXPECT_EQ(db.m_nGroupSearchesMade, 0);
  EXPECT_EQ(search.Attach(db.Handle(), database), 0);
  EXPECT_TRUE(search.IsAttached());
  db.m_bGroupSearchReady = false;
  // A failed attach also drops the search attached before, so the searcher does not go on with the
  // old one.
  EXPECT_EQ(search.Attach(db.Handle(), database), -1);
  EXPECT_FALSE(search.IsAttached());
  db.m_bFailGroupSearch = true;
  EXPECT_EQ(search.Attach(db.Handle(), database), -1);
}

}  // namespace
