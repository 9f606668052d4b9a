// The waypoint and geocache name caches over a real user store.
#include <gtest/gtest.h>

#include <ce/utf.h>
#include <ce/wstr.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include <uds/test/layoutwriter.h>

#include "brenlo/appsingletons.h"
#include "items/defaultnames.h"
#include "items/itemholder.h"
#include "items/namecache.h"
#include "itemstorefixture.h"
#include "userdata/udsfunctions.h"
#include "userdata/udsgeocache.h"
#include "userdata/udsroute.h"
#include "userdata/udstrail.h"

namespace {

class NameCaches : public ItemStoreTest {
 protected:
  // Stored straight through the user data layer, as another program would.
  void Waypoint(const char16_t* name, const char16_t* comment = u"") {
    WaypointDetails d;
    d.comment = comment;
    WaypointRecord out;
    StoreNewWaypoint(d, ctx_, name, UdsMapPosition{100, 200}, u"Flag", out);
  }
  void Geocache(const char16_t* id, const char16_t* name, UdsMapPosition at = {}) {
    GeocacheDetails d;
    d.cacheId = id;
    d.name = name;
    d.position = at;
    GeocacheRecord out;
    StoreNewGeocache(d, ctx_, out);
  }
  void WaypointAt(const std::u16string& name, UdsMapPosition at) {
    WaypointRecord out;
    StoreNewWaypoint(WaypointDetails(), ctx_, name.c_str(), at, u"Flag", out);
  }
  static std::vector<std::u16string> Keys(const std::vector<CGeocacheItem*>& items) {
    std::vector<std::u16string> out;
    for (const CGeocacheItem* i : items) out.push_back(i->key);
    return out;
  }
  static std::vector<std::u16string> Keys(const std::vector<CItem*>& items) {
    std::vector<std::u16string> out;
    for (const CItem* i : items) out.push_back(i->key);
    return out;
  }
  CWaypointNameCache& W = CWaypointNameCache::Instance();
  CGeocacheNameCache& G = CGeocacheNameCache::Instance();
};

}  // namespace

TEST_F(NameCaches, CaseTwinsAndGeocacheLocations) {
  Waypoint(u"Camp");
  Waypoint(u"CAMP");
  Waypoint(u"Bridge");
  Geocache(u"GC77", u"Hollow oak");
  G.Load();
  W.Load();
  EXPECT_EQ(2u, W.Count()) << "case twins are one key; the geocache's waypoint is left out";
  ItemRef<CItem> lower = ItemRef<CItem>::Adopt(W.FindByName(u"camp"));
  ItemRef<CItem> upper = ItemRef<CItem>::Adopt(W.FindByName(u"CAMP"));
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower.get(), upper.get());
  EXPECT_EQ(u"Camp", lower->key) << "the first the store yields";
  EXPECT_EQ(2, lower->RefCount());
  EXPECT_EQ(nullptr, W.FindByName(u"GC77"));
  EXPECT_FALSE(W.FindRecord(u"GC77").IsNull()) << "the index still finds the location";
  EXPECT_TRUE(W.FindRecord(u"Nowhere").IsNull());
  ItemRef<CGeocacheItem> cache = ItemRef<CGeocacheItem>::Adopt(G.FindByName(u"gc77"));
  ASSERT_TRUE(cache);
  EXPECT_EQ(u"Hollow oak", cache->text);
}

TEST_F(NameCaches, PrefixSearches) {
  Geocache(u"GC3", u"beta");
  Geocache(u"GC1", u"Alpha");
  Geocache(u"GC2", u"alpine");
  Waypoint(u"Lake");
  Waypoint(u"lane");
  Waypoint(u"Lawn");
  Waypoint(u"Lb");
  G.Load();
  W.Load();
  struct Row {
    const char16_t* prefix;
    std::vector<std::u16string> keys;
  } geocaches[] = {
      {nullptr, {u"GC1", u"GC2", u"GC3"}},
      {u"", {u"GC1", u"GC2", u"GC3"}},
      {u"AL", {u"GC1", u"GC2"}},
      {u"alpha", {u"GC1"}},
      {u"alphabet", {}},
      {u"gamma", {}},
  };
  for (const Row& r : geocaches) {
    SCOPED_TRACE(
        r.prefix ? std::string(r.prefix, r.prefix + std::char_traits<char16_t>::length(r.prefix))
                 : "null");
    EXPECT_EQ(r.keys, Keys(G.FindByPrefix(r.prefix)));
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Lake", u"lane", u"Lawn"}), Keys(W.FindByPrefix(u"LA")));
  EXPECT_EQ(4u, W.FindByPrefix(nullptr).size());
}

TEST_F(NameCaches, AddAndRenameRefuseClashes) {
  Waypoint(u"abc");
  Waypoint(u"xyz");
  W.Load();
  CItem* fresh = CItem::MakeNew();
  EXPECT_FALSE(W.Add(u"ABC", fresh)) << "taken ignoring case";
  fresh->AddRef();
  fresh->Release();  // a new item goes with its last reference
  EXPECT_EQ(nullptr, W.Rename(u"abc", u"ABC")) << "a case change is a clash";
  ItemRef<CItem> still = ItemRef<CItem>::Adopt(W.FindByName(u"abc"));
  EXPECT_EQ(u"abc", still->key);
  EXPECT_EQ(nullptr, W.Rename(u"abc", u"XYZ"));
  EXPECT_EQ(nullptr, W.Rename(u"missing", u"new"));
  EXPECT_EQ(nullptr, W.Rename(nullptr, u"new"));
  EXPECT_EQ(still.get(), W.Rename(u"abc", u"def"));
  EXPECT_EQ(nullptr, W.FindByName(u"abc"));
  ItemRef<CItem> moved = ItemRef<CItem>::Adopt(W.FindByName(u"DEF"));
  EXPECT_EQ(still.get(), moved.get());
}

TEST_F(NameCaches, DeletedItemLivesUntilItsLastHolderLetsGo) {
  Waypoint(u"Ford");
  Geocache(u"GC5", u"Cave");
  G.Load();
  W.Load();
  ItemRef<CItem> held = ItemRef<CItem>::Adopt(W.FindByName(u"Ford"));
  W.DeleteItem(held.get(), u"Ford", false);
  EXPECT_EQ(nullptr, W.FindByName(u"Ford"));
  EXPECT_TRUE(W.FindRecord(u"Ford").IsNull());
  EXPECT_EQ(ItemDetached, held->State());
  EXPECT_EQ(u"Ford", held->key) << "still readable (ASan watches)";
  W.DeleteItem(held.get(), u"Ford", false);  // detached: nothing
  held.reset();

  CItem* fresh = CItem::MakeNew();
  W.DeleteItem(fresh, u"Ford", false);  // new: nothing
  EXPECT_EQ(ItemNew, fresh->State());
  fresh->AddRef();
  fresh->Release();

  ItemRef<CGeocacheItem> cave = ItemRef<CGeocacheItem>::Adopt(G.FindByName(u"GC5"));
  G.DeleteItem(cave.get(), u"GC5", false);
  EXPECT_TRUE(G.FindRecord(u"GC5").IsNull());
  EXPECT_TRUE(W.FindRecord(u"GC5").IsNull()) << "its location waypoint went too";
  WaypointRecordSet left;
  OpenWaypointSet(ctx_, left);
  EXPECT_FALSE(left.Next());
}

TEST_F(NameCaches, BulkDetailsAndReload) {
  // A geocache's location waypoint, met first, is the case twin of "One":
  // the bulk load leaves it out as Load does.
  Geocache(u"ONE", u"Hollow oak");
  Waypoint(u"One", u"the waypoint's own");
  Waypoint(u"Two");
  W.Load();
  W.Load();  // a second load reads nothing more
  EXPECT_EQ(2u, W.Count());
  W.LoadAllDetails();
  ItemRef<CItem> one = ItemRef<CItem>::Adopt(W.FindByName(u"One"));
  EXPECT_TRUE(one->HasContent());
  EXPECT_EQ(u"the waypoint's own", one->GetDetails().comment);
  EXPECT_EQ(ItemKept, one->State());
  one.reset();
  ItemRef<CItem> again = ItemRef<CItem>::Adopt(W.FindByName(u"One"));
  EXPECT_TRUE(again->HasContent()) << "kept until the details scope ends";
  again.reset();
  W.UnloadAllDetails();
  ItemRef<CItem> after = ItemRef<CItem>::Adopt(W.FindByName(u"One"));
  EXPECT_FALSE(after->HasContent());
  EXPECT_EQ(ItemStored, after->State());
  after->GetDetails();
  after.reset();
  ItemRef<CItem> dropped = ItemRef<CItem>::Adopt(W.FindByName(u"One"));
  EXPECT_FALSE(dropped->HasContent()) << "loaded content goes with the last reference";
  dropped.reset();

  ItemRef<CItem> survivor = ItemRef<CItem>::Adopt(W.FindByName(u"Two"));
  W.Clear();
  EXPECT_EQ(ItemDetached, survivor->State());
  EXPECT_EQ(u"Two", survivor->key);
  survivor.reset();
  Waypoint(u"Three");
  W.Load();
  EXPECT_EQ(3u, W.Count()) << "after Clear the store is read again";
}

TEST_F(NameCaches, PointLimitCountsCachedWaypointsAndGeocaches) {
  const UdsLimits saved = *UdsLimits::Instance();
  Waypoint(u"Camp");
  Waypoint(u"Bridge");
  Geocache(u"GC77", u"Hollow oak");
  G.Load();
  W.Load();
  struct Case {
    int32_t limit;
    bool full;
  };
  // No [UDS_LIMITATIONS]: limit 0, full at once; three items held.
  for (const Case c : {Case{0, true}, Case{2, true}, Case{3, true}, Case{4, false}}) {
    UdsLimits::Instance()->WP_GC = c.limit;
    EXPECT_EQ(UdsLimits::PointsFull(), c.full) << "limit " << c.limit;
  }
  *UdsLimits::Instance() = saved;
}

TEST_F(NameCaches, RouteAndTrailLimitsCountTheStoredOnes) {
  const UdsLimits saved = *UdsLimits::Instance();
  struct Case {
    int32_t limit;
    bool routesFull, trailsFull;
  };
  auto check = [](const char* when, std::initializer_list<Case> cases) {
    for (const Case c : cases) {
      SCOPED_TRACE(std::string(when) + ", limit " + std::to_string(c.limit));
      UdsLimits::Instance()->Routes = c.limit;
      UdsLimits::Instance()->Trails = c.limit;
      EXPECT_EQ(UdsLimits::RoutesFull(), c.routesFull);
      EXPECT_EQ(UdsLimits::TrailsFull(), c.trailsFull);
    }
  };
  // An empty store: a limit of 0 leaves no room for a route, but for a
  // first trail.
  check("none stored", {{0, true, false}, {1, false, false}});

  for (const char16_t* name : {u"To the lake", u"Ridge loop"}) {
    RouteEditor route;
    route.name = name;
    for (int32_t i = 0; i < 2; ++i) {
      RouteEditorPoint p;
      p.position = UdsMapPosition{100 + i, 200};
      route.points.push_back(p);
    }
    SaveRoute(ctx_, route);
  }
  const std::vector<TrailPoint> track = {{50.1, 8.1, 0, 1000}, {50.2, 8.2, 0, 1060}};
  ASSERT_TRUE(SaveActiveTrackAsTrail(ctx_, u"Morning", track));
  ASSERT_TRUE(SaveActiveTrackAsTrail(ctx_, u"Evening", track));
  check("two of each", {{0, true, true}, {1, true, true}, {2, true, true}, {3, false, false}});
  *UdsLimits::Instance() = saved;
}

// The loads leave positions to be read on first need; whichever way an item
// is handed out, it carries the stored one.
TEST_F(NameCaches, HandedOutItemsCarryTheirStoredPositions) {
  // Two groups of 40, each more than a prefix search reads one by one.
  constexpr int kWaypoints = 80;
  auto name = [](int i) {
    std::u16string n = i < 40 ? u"P00" : u"R00";
    n[1] = static_cast<char16_t>(u'0' + i % 40 / 10);
    n[2] = static_cast<char16_t>(u'0' + i % 10);
    return n;
  };
  auto at = [](int i) { return UdsMapPosition{-11516396 + i, 3612993 - i}; };
  for (int i = 0; i < kWaypoints; ++i) WaypointAt(name(i), at(i));
  Geocache(u"GC1", u"Oak", {1150000, 4512346});
  Geocache(u"GC2", u"Mill", {-1, -2});

  auto expectWaypoint = [&](const CItem* item) {
    ASSERT_NE(nullptr, item);
    const int i =
        (item->key[0] == u'R' ? 40 : 0) + (item->key[1] - u'0') * 10 + (item->key[2] - u'0');
    EXPECT_FALSE(item->PositionPending());
    EXPECT_EQ(at(i).lon, item->longitude) << "waypoint " << i;
    EXPECT_EQ(at(i).lat, item->latitude) << "waypoint " << i;
  };
  auto expectGeocaches = [&](const std::vector<CGeocacheItem*>& items) {
    ASSERT_EQ(2u, items.size());
    for (const CGeocacheItem* g : items) {
      EXPECT_FALSE(g->PositionPending());
      const UdsMapPosition want =
          g->key == u"GC1" ? UdsMapPosition{1150000, 4512346} : UdsMapPosition{-1, -2};
      EXPECT_EQ(want.lon, g->longitude) << "geocache " << std::string(g->key.begin(), g->key.end());
      EXPECT_EQ(want.lat, g->latitude);
    }
  };

  struct Way {
    const char* what;
    bool geocachesFirst;  // as the program loads them
    bool waypoints;
  } ways[] = {{"both caches", true, true},
              {"waypoints alone", false, true},
              {"geocaches alone", true, false}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    ClearCaches();
    if (way.geocachesFirst) G.Load();
    if (way.waypoints) W.Load();
    if (way.waypoints) {
      // One item by name, a few by prefix, then one group at once and the
      // other after it.
      ItemRef<CItem> one = ItemRef<CItem>::Adopt(W.FindByName(u"p07"));
      expectWaypoint(one.get());
      const std::vector<CItem*> few = W.FindByPrefix(u"P1");
      EXPECT_EQ(10u, few.size());
      for (const CItem* item : few) expectWaypoint(item);
      for (const char16_t* group : {u"P", u"r"}) {
        const std::vector<CItem*> all = W.FindByPrefix(group);
        EXPECT_EQ(40u, all.size());
        for (const CItem* item : all) expectWaypoint(item);
      }
      ItemRef<CItem> last = ItemRef<CItem>::Adopt(W.FindByName(u"R39"));
      expectWaypoint(last.get());
    }
    if (way.geocachesFirst) expectGeocaches(G.FindByPrefix(nullptr));
  }

  // A commit of a loaded item writes the position it was loaded with.
  ClearCaches();
  W.Load();
  {
    CItemHolder holder(W.FindByName(u"P03"));
    holder.GetData().name = u"Q03";
    holder.Commit();
  }
  ClearCaches();
  W.Load();
  ItemRef<CItem> renamed = ItemRef<CItem>::Adopt(W.FindByName(u"Q03"));
  ASSERT_TRUE(renamed);
  EXPECT_EQ(at(3).lon, renamed->longitude);
  EXPECT_EQ(at(3).lat, renamed->latitude);
}

TEST_F(NameCaches, PositionWhoseRecordWentReadsZero) {
  WaypointAt(u"Ford", {500, 600});
  W.Load();
  LatLonRecord where = W.FindRecord(u"Ford").GetRef100502().GetTarget();
  ASSERT_FALSE(where.IsNull());
  where.DeleteOrThrow();
  ItemRef<CItem> ford = ItemRef<CItem>::Adopt(W.FindByName(u"Ford"));
  ASSERT_TRUE(ford);
  EXPECT_FALSE(ford->PositionPending());
  EXPECT_EQ(0, ford->longitude);
  EXPECT_EQ(0, ford->latitude);
}

// The waypoint load after the geocache load leaves out the locations the
// geocache cache knows: those of geocaches it keeps, of a case twin it
// dropped, and of one added through a holder since.
TEST_F(NameCaches, WaypointLoadLeavesOutLocationsTheGeocacheCacheKnows) {
  Geocache(u"GC1", u"Oak");
  Geocache(u"gc1", u"Twin");
  WaypointAt(u"Lake", {1, 2});
  G.Load();
  EXPECT_EQ(1u, G.Count());
  {
    CGeocacheItemHolder added;
    added.GetData().name = u"GC9";
    added.GetData().text = u"Cave";
    added.Commit();
  }
  EXPECT_FALSE(W.FindRecord(u"GC9").IsNull()) << "the new geocache's location waypoint";
  W.Load();
  EXPECT_EQ(1u, W.Count());
  EXPECT_EQ(nullptr, W.FindByName(u"GC1"));
  EXPECT_EQ(nullptr, W.FindByName(u"GC9"));
  ItemRef<CItem> lake = ItemRef<CItem>::Adopt(W.FindByName(u"Lake"));
  ASSERT_TRUE(lake);
  EXPECT_EQ(1, lake->longitude);
  EXPECT_EQ(2, lake->latitude);
}

// Found when a store written on the PC reached the unit: a waypoint with no
// position record, or a geocache with no location waypoint, stopped the
// caches' load. Every optional column left NULL reads as its default.
TEST_F(NameCaches, RecordsWithOnlyTheirKeysLoadWithDefaults) {
  ctx_.BeginTransOrThrow();
  {
    WaypointRecord bare;
    UdsThrowIfFailed(CreateWaypointRecord(ctx_, bare));
    ASSERT_TRUE(bare.GetName().Set(u"Bare"));
    bare.WriteOrThrow();
    // A position record whose coordinates were never set.
    LatLonRecord nowhere;
    UdsThrowIfFailed(CreateLatLonRecord(ctx_, nowhere));
    nowhere.WriteOrThrow();
    WaypointRecord unset;
    UdsThrowIfFailed(CreateWaypointRecord(ctx_, unset));
    ASSERT_TRUE(unset.GetName().Set(u"Unset"));
    unset.GetRef100502().BindOrThrow(nowhere);
    unset.WriteOrThrow();
    // Not even a name.
    WaypointRecord nameless;
    UdsThrowIfFailed(CreateWaypointRecord(ctx_, nameless));
    nameless.WriteOrThrow();
    GeocacheRecord cache;
    UdsThrowIfFailed(CreateGeocacheRecord(ctx_, cache));
    ASSERT_TRUE(cache.GetField1().Set(u"GCBARE"));
    cache.WriteOrThrow();
  }
  ctx_.CommitOrThrow();

  for (bool geocachesFirst : {true, false}) {
    SCOPED_TRACE(geocachesFirst ? "geocaches first" : "waypoints first");
    ClearCaches();
    if (geocachesFirst) G.Load();
    ASSERT_NO_THROW(W.Load());
    if (!geocachesFirst) G.Load();
    EXPECT_EQ(3u, W.Count());
    for (const char16_t* name : {u"Bare", u"Unset", u""}) {
      ItemRef<CItem> item = ItemRef<CItem>::Adopt(W.FindByName(name));
      ASSERT_TRUE(item) << ce::to_utf8(name);
      EXPECT_EQ(0, item->longitude);
      EXPECT_EQ(0, item->latitude);
      // The symbol of a name the table does not know.
      EXPECT_EQ(WaypointSymbolTable::Instance().GetIndex(u""), item->symbol);
      // Found by its key, the nameless one too.
      ASSERT_FALSE(W.FindRecord(name).IsNull()) << ce::to_utf8(name);
      const ItemContent& details = item->GetDetails();
      EXPECT_EQ(u"", details.comment);
      EXPECT_FALSE(details.alert);
      EXPECT_EQ(0.0, details.elevation);
      EXPECT_EQ(0u, details.created.dwLowDateTime | details.created.dwHighDateTime);
    }
    EXPECT_EQ(3u, W.FindByPrefix(u"").size());
    ASSERT_EQ(1u, G.Count());
    const std::vector<CGeocacheItem*> caches = G.FindByPrefix(nullptr);
    ASSERT_EQ(1u, caches.size());
    EXPECT_EQ(u"GCBARE", caches[0]->key);
    EXPECT_EQ(u"GCBARE", caches[0]->text);
    EXPECT_EQ(0, caches[0]->longitude);
    EXPECT_EQ(0, caches[0]->latitude);
    EXPECT_EQ(0, caches[0]->symbol);
  }
  ClearCaches();
  W.Load();
  EXPECT_NO_THROW(W.LoadAllDetails());

  // An edit of the waypoint without a position stores one.
  {
    CItemHolder holder(W.FindByName(u"Bare"));
    holder.GetData().longitude = 700;
    holder.GetData().latitude = 800;
    holder.GetData().note = u"placed";
    holder.GetData().modified = true;
    ASSERT_NO_THROW(holder.Commit());
  }
  Reopen();
  W.Load();
  ItemRef<CItem> placed = ItemRef<CItem>::Adopt(W.FindByName(u"Bare"));
  ASSERT_TRUE(placed);
  EXPECT_EQ(700, placed->longitude);
  EXPECT_EQ(800, placed->latitude);
  EXPECT_EQ(u"placed", placed->GetDetails().comment);
}

// A store made while the identifier's index allowed twins: two geocaches
// "GC0001" (one made on the unit, one copied from the PC). Deleting the one
// the lists show leaves the other listed, and a new geocache is given the
// next free identifier, not the twin's (its save would fail each time).
TEST_F(NameCaches, DeletingOneOfAnOlderStoresTwinsListsTheOtherAndFreesNoIdentifier) {
  Close();
  std::filesystem::remove(root_ / "HDD" / "USER" / "user1.uds");
  lw::Layout before = lw::UserLayout();
  for (lw::Table& table : before.tables)
    if (table.id == 1014)
      for (lw::Index& index : table.indexes)
        if (index.name == u"IX_CacheID") index.flags = 0;
  const std::vector<uint8_t> bytes = lw::Write(before);
  std::ofstream(root_ / "HDD" / "USER" / "user.lay", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  Open();
  Geocache(u"GC0001", u"Mine");
  Geocache(u"GC0009", u"From the PC");
  {
    // The PC's copy under the same identifier, as the older index let it.
    GeocacheRecord pc = FindGeocacheByCacheId(ctx_, u"GC0009");
    ASSERT_TRUE(pc.GetField1().Set(u"GC0001"));
    pc.WriteOrThrow();
  }
  G.Load();
  ASSERT_EQ(1u, G.Count()) << "twins list once";
  ItemRef<CGeocacheItem> shown = ItemRef<CGeocacheItem>::Adopt(G.FindByName(u"GC0001"));
  ASSERT_NE(nullptr, shown.get());
  const std::u16string gone = shown->text;
  G.DeleteItem(shown.get(), u"GC0001", false);
  ItemRef<CGeocacheItem> other = ItemRef<CGeocacheItem>::Adopt(G.FindByName(u"GC0001"));
  EXPECT_NE(nullptr, other.get()) << "the twin left in the store is listed";
  if (other) {
    EXPECT_NE(gone, other->text);
  }
  EXPECT_FALSE(G.FindRecord(u"GC0001").IsNull());

  WCHAR next[16] = {};
  ASSERT_TRUE(MakeDefaultGeocacheName(next));
  EXPECT_EQ(u"GC0002", std::u16string(next));
  CGeocacheItemHolder fresh;
  fresh.GetData().text = u"New";
  EXPECT_NO_THROW(fresh.Commit());
  EXPECT_EQ(u"GC0002", fresh.GetData().name);
}

namespace {

// The order the caches kept before their keys moved into NameTexts: each
// unit folded (ASCII inline, the rest through ce_towlower) until one
// differs, the shorter text's end taking part.
int ReferenceCompare(const std::u16string& a, const std::u16string& b) {
  const size_t n = std::min(a.size(), b.size()) + 1;
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = ce_towlower(a.c_str()[i]), y = ce_towlower(b.c_str()[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

}  // namespace

// Keys are compared four units at a time while they agree: a difference,
// a case change or an end anywhere in or after such a run still orders as
// unit by unit.
TEST(NameKeyOrder, AgreesWithUnitByUnitFolding) {
  std::vector<std::u16string> keys = {u"",
                                      u"a",
                                      u"A",
                                      u"abc",
                                      u"abcd",
                                      u"ABCD",
                                      u"abcde",
                                      u"abcdE",
                                      u"abcdf",
                                      u"abcdefgh",
                                      u"ABCDEFGH",
                                      u"abcdefghi",
                                      u"abcdefgz",
                                      u"Point 00001",
                                      u"point 00002",
                                      u"Point 0000",
                                      u"Point 00001x",
                                      u"Zebra",
                                      u"\u00c4rger",
                                      u"\u00e4rger",
                                      u"\u00e4rges",
                                      u"ab\u00c4cdefg",
                                      u"ab\u00e4cdefh",
                                      u"~~~~~"};
  // A NUL inside ends the comparison as a terminator would.
  keys.push_back(std::u16string(u"ab\0xq", 5));
  keys.push_back(std::u16string(u"ab\0xr", 5));
  for (const std::u16string& a : keys)
    for (const std::u16string& b : keys) {
      SCOPED_TRACE(ce::to_utf8(a) + " | " + ce::to_utf8(b));
      EXPECT_EQ(ReferenceCompare(a, b) < 0, WStringLessNoCase()(a, b));
    }
}

// Keys in blocks of text: more than one block's worth, a key longer than a
// block, inserts out of order, and the blocks kept across a clear.
TEST(NameIndexTexts, KeysOutlastBlocksAndClears) {
  std::vector<std::u16string> keys;
  for (int i = 0; i < 1500; ++i) {
    // Long shared prefixes, case varying, inserted in a scrambled order.
    const int n = (i * 7919) % 1500;
    std::u16string key = std::u16string(n % 2 ? u"Trail Head " : u"trail head ") + u"mile ";
    for (char c : std::to_string(n)) key += static_cast<char16_t>(c);
    keys.push_back(key);
  }
  keys.push_back(std::u16string(NameTexts::kBlockUnits + 5, u'q'));
  NameIndex<int> index;
  size_t firstUnits = 0;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_TRUE(index.insert(keys[i], static_cast<int>(i)));
    EXPECT_FALSE(index.insert(u"TRAIL HEAD MILE 7", -1)) << "equal ignoring case";
    ASSERT_EQ(keys.size(), index.size());
    std::vector<std::u16string> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), WStringLessNoCase());
    size_t at = 0;
    for (const auto& [key, value] : index) {
      EXPECT_EQ(sorted[at], std::u16string(key));
      EXPECT_EQ(keys[static_cast<size_t>(value)], std::u16string(key));
      EXPECT_EQ(u'\0', key.data()[key.size()]) << "each text ends in a NUL";
      ++at;
    }
    if (round == 0) firstUnits = index.TextUnits();
    EXPECT_GE(firstUnits, 3 * NameTexts::kBlockUnits);
    EXPECT_EQ(firstUnits, index.TextUnits()) << "the second load fills the first one's blocks";
    index.clear();
    EXPECT_TRUE(index.empty());
  }
}

// Renames leave their old texts behind; once those outweigh the live ones
// the live texts are copied away, and every key still reads as inserted.
TEST(NameIndexTexts, RenamesDoNotGrowTheTextsWithoutBound) {
  NameIndex<int> index;
  const auto name = [](int i, int generation) {
    std::u16string s = u"Waypoint number ";
    for (char c : std::to_string(i * 100 + generation)) s += static_cast<char16_t>(c);
    return s;
  };
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(index.insert(name(i, 0), i));
  for (int generation = 1; generation < 99; ++generation)
    for (int i = 0; i < 50; ++i) {
      auto it = index.find(name(i, generation - 1));
      ASSERT_NE(index.end(), it);
      index.erase(it);
      ASSERT_TRUE(index.insert(name(i, generation), i));
    }
  ASSERT_EQ(50u, index.size());
  for (int i = 0; i < 50; ++i) {
    auto it = index.find(name(i, 98));
    ASSERT_NE(index.end(), it) << i;
    EXPECT_EQ(i, it->second);
    EXPECT_EQ(name(i, 98), std::u16string(it->first));
  }
  // About 110,000 units were written in all.
  EXPECT_LE(index.TextUnits(), 4 * NameTexts::kBlockUnits);
}

TEST(OidFilter, AnswersAsTheSet) {
  struct Row {
    const char* what;
    std::unordered_set<int32_t> set;
  } rows[] = {
      {"empty", {}},
      {"dense", {10, 11, 12, 75, 400}},
      {"negative and dense", {-3, -1, 0, 2}},
      {"sparse", {1, 1 << 30}},
      {"the whole range", {INT32_MIN, INT32_MAX}},
  };
  const int32_t probes[] = {INT32_MIN, -4, -3, -2, -1,  0,   1,   2,       9,
                            10,        12, 13, 75, 399, 400, 401, 1 << 30, (1 << 30) + 1,
                            INT32_MAX};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const OidFilter filter(r.set);
    for (const int32_t oid : probes) EXPECT_EQ(r.set.count(oid) != 0, filter.Has(oid)) << oid;
  }
}

// The waypoint load reads each symbol's index from its stored name, one
// symbol after another.
TEST_F(NameCaches, WaypointSymbolsLoadPerRecord) {
  const char16_t* const symbols[] = {u"Flag", u"Flag",           u"Camping",
                                     u"Flag", u"No such symbol", u"Camping"};
  for (size_t i = 0; i < std::size(symbols); ++i) {
    WaypointRecord out;
    const std::u16string name = u"Stop " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    StoreNewWaypoint(WaypointDetails(), ctx_, name.c_str(), UdsMapPosition{1, 2}, symbols[i], out);
  }
  W.Load();
  const std::vector<CItem*> items = W.FindByPrefix(u"stop");
  ASSERT_EQ(std::size(symbols), items.size());
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(WaypointSymbolTable::Instance().GetIndex(symbols[i]), items[i]->symbol) << i;
  EXPECT_NE(items[0]->symbol, items[2]->symbol);
}

// Names of more text than a block of keys, alike but for their ends,
// found again after a reload into the blocks the first load filled.
TEST_F(NameCaches, LongNamesLoadAcrossBlocksAndReload) {
  const std::u16string stem = u"Along the old drove road past the " + std::u16string(70, u'-');
  for (int i = 0; i < 90; ++i) {
    std::u16string name = stem;
    for (char c : std::to_string(1000 + i)) name += static_cast<char16_t>(c);
    Waypoint(name.c_str());
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    W.Load();
    EXPECT_EQ(90u, W.Count());
    const std::vector<std::u16string> keys = W.KeysWithPrefix(u"ALONG THE OLD");
    ASSERT_EQ(90u, keys.size());
    for (int i = 0; i < 90; ++i) {
      std::u16string name = stem;
      for (char c : std::to_string(1000 + i)) name += static_cast<char16_t>(c);
      EXPECT_EQ(name, keys[static_cast<size_t>(i)]);
      ItemRef<CItem> item = ItemRef<CItem>::Adopt(W.FindByName(name.c_str()));
      ASSERT_TRUE(item);
      EXPECT_EQ(name, item->key);
    }
    W.Clear();
  }
}

// The geocache load takes each name and type from the record in place; the
// items it makes read as those the record makes on its own.
TEST_F(NameCaches, GeocacheItemsLoadAsTheirRecordsMakeThem) {
  struct Row {
    const char16_t* id;
    const char16_t* name;
    const char16_t* type;
  } rows[] = {
      {u"GC10", u"Old mill", u"Multi-cache"},
      {u"GC11", u"", u"Earthcache"},
      {u"GC12", u"Ford", u""},
      {u"GC13", u"Weir", u"Multi-cache"},
      {u"GC14", u"Dam", u"No such type"},
      {u"GC15", u"Long name of a cache by the weir", u"Earthcache"},
  };
  for (const Row& r : rows) {
    GeocacheDetails d;
    d.cacheId = r.id;
    d.name = r.name;
    d.typeName = r.type;
    GeocacheRecord out;
    StoreNewGeocache(d, ctx_, out);
  }
  G.Load();
  ASSERT_EQ(std::size(rows), G.Count());
  for (const Row& r : rows) {
    SCOPED_TRACE(ce::to_utf8(r.id));
    ItemRef<CGeocacheItem> cached = ItemRef<CGeocacheItem>::Adopt(G.FindByName(r.id));
    ASSERT_TRUE(cached);
    // Detached, so that it goes with its last reference.
    CGeocacheItem* made = CGeocacheItem::FromRecord(G.FindRecord(r.id));
    made->AddRef();
    made->ReleaseFromCache();
    ItemRef<CGeocacheItem> own = ItemRef<CGeocacheItem>::Adopt(made);
    EXPECT_EQ(own->key, cached->key);
    EXPECT_EQ(own->text, cached->text);
    EXPECT_EQ(own->symbol, cached->symbol);
    EXPECT_EQ(own->LocationOid(), cached->LocationOid());
  }
  ItemRef<CGeocacheItem> multi = ItemRef<CGeocacheItem>::Adopt(G.FindByName(u"GC10"));
  ItemRef<CGeocacheItem> earth = ItemRef<CGeocacheItem>::Adopt(G.FindByName(u"GC11"));
  EXPECT_EQ(GeocacheTypeTable::Instance().GetIndex(u"Multi-cache"), multi->symbol);
  EXPECT_EQ(GeocacheTypeTable::Instance().GetIndex(u"Earthcache"), earth->symbol);
  EXPECT_EQ(u"GC11", earth->text) << "no name: the identifier is shown";
}
