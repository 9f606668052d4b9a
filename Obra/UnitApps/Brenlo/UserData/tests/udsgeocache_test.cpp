// Geocaches: store with their waypoint, find by identifier, read, list,
// the list filters, delete.
#include <fstream>
#include <functional>
#include <vector>

#include "ovnudsapi.h"
#include "userdata/udsgeocache.h"
#include "userstorefixture.h"

namespace {

using Geocaches = UserStoreTest;

// Sample data with a value in each field that the read-back test compares. The position is in
// hundred-thousandths of a degree, longitude first: 1234567 is 12.34567 and 4712345 is 47.12345.
GeocacheDetails Details(const char16_t* id, const char16_t* name) {
  GeocacheDetails d;
  d.cacheId = id;
  d.name = name;
  d.position = {1234567, 4712345};
  d.waypoint.comment = u"under the bridge";
  d.waypoint.elevation = 412;
  d.typeName = u"Traditional Cache";
  d.difficulty = 2.5;
  d.terrain = 4;
  d.hider = u"Ann";
  d.shortText = u"short";
  // A text of 3000 characters makes the round trip cover a long value as well as the short ones.
  d.longText = std::u16string(3000, u'x');
  d.hint = u"magnetic";
  return d;
}

// Takes the details by reference because storing fills in the object id and, when none was given,
// the identifier. If storing throws, the transaction stays open, so tests that expect a refusal
// begin and abort their own.
GeocacheRecord Store(UdsContextPtr& ctx, GeocacheDetails& d) {
  GeocacheRecord out;
  ctx.BeginTransOrThrow();
  StoreNewGeocache(d, ctx, out);
  ctx.CommitOrThrow();
  return out;
}

TEST_F(Geocaches, StoredWithWaypointFoundReadListedAndDeleted) {
  GeocacheDetails d = Details(u"GC1X2Y", u"Old Mill");
  GeocacheRecord stored = Store(ctx_, d);
  ASSERT_NE(0, d.oid);
  // The id written back into the details must be the geocache's, not that of the waypoint stored
  // with it.
  EXPECT_EQ(stored.GetOID(), d.oid);

  WaypointRecord waypoint = FindWaypointByName(ctx_, u"GC1X2Y");
  ASSERT_FALSE(waypoint.IsNull()) << "the waypoint is named by the identifier";
  // The waypoint also carries the identifier in field 9, besides using it as its name.
  EXPECT_EQ(u"GC1X2Y", std::u16string(waypoint.GetField9().Get().c_str()));
  EXPECT_TRUE(ListWaypoints(ctx_).empty()) << "a geocache's waypoint is not listed";

  GeocacheRecord found = FindGeocacheByCacheId(ctx_, u"GC1X2Y");
  ASSERT_FALSE(found.IsNull());
  GeocacheDetails read;
  ReadGeocacheDetails(found, read);
  EXPECT_EQ(d.oid, read.oid);
  EXPECT_EQ(u"Old Mill", read.name);
  EXPECT_EQ(u"Traditional Cache", read.typeName);
  // The details never set this flag; reading sets it because the stored record has a difficulty.
  EXPECT_TRUE(read.hasDifficulty);
  EXPECT_DOUBLE_EQ(2.5, read.difficulty);
  EXPECT_DOUBLE_EQ(4.0, read.terrain);
  EXPECT_EQ(u"Ann", read.hider);
  EXPECT_EQ(u"short", read.shortText);
  EXPECT_EQ(d.longText, read.longText);
  EXPECT_EQ(u"magnetic", read.hint);
  EXPECT_EQ(u"under the bridge", read.waypoint.comment);
  // The stored integers come back as degrees, so a tiny tolerance is allowed for the
  // floating-point conversion.
  EXPECT_NEAR(47.12345, read.waypoint.latitude, 1e-12);
  EXPECT_NEAR(12.34567, read.waypoint.longitude, 1e-12);
  EXPECT_DOUBLE_EQ(412.0, read.waypoint.elevation);

  GeocacheDetails other = Details(u"GC0001", u"Bridge");
  Store(ctx_, other);
  auto list = ListGeocaches(ctx_);
  ASSERT_EQ(2u, list.size());
  // The listing promises no order, so both orders pass.
  EXPECT_TRUE((list[0].first == u"GC1X2Y" && list[1].first == u"GC0001") ||
              (list[0].first == u"GC0001" && list[1].first == u"GC1X2Y"));

  EXPECT_TRUE(DeleteGeocache(ctx_, u"GC1X2Y"));
  EXPECT_TRUE(FindGeocacheByCacheId(ctx_, u"GC1X2Y").IsNull());
  EXPECT_TRUE(FindWaypointByName(ctx_, u"GC1X2Y").IsNull()) << "its waypoint goes with it";
  // The other geocache's waypoint must survive, which shows that the delete follows its own
  // geocache alone.
  EXPECT_FALSE(FindWaypointByName(ctx_, u"GC0001").IsNull());
  // Deleting an unknown identifier is answered with false, not with an exception.
  EXPECT_FALSE(DeleteGeocache(ctx_, u"GC1X2Y"));
  EXPECT_EQ(0, Count(FindGeocachesByCacheId(ctx_, ovnSeekEqual, Text(u"GCNONE"))));
}

// Turns a throwing call into a plain status, 0 when nothing is thrown, so refusals can be compared
// by value. Exceptions of other types pass through.
int32_t StatusOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ovnCUDSException& e) {
    return e.GetStatus();
  }
  return 0;
}

// A geocache written as a raw record, past the identifier check.
int32_t WriteRaw(UdsContextPtr& ctx, const char16_t* id) {
  GeocacheRecord cache;
  const int32_t created = CreateGeocacheRecord(ctx, cache);
  if (created != 0) return created;
  if (!cache.GetField1().Set(id)) return UDS_E_INTERNAL;
  // The duplicate check of the index takes effect at the write, so that is the call whose status
  // matters.
  return StatusOf([&] { cache.WriteOrThrow(); });
}

// The stream is a temporary that is destroyed at the end of the statement, so the file is flushed
// and closed before a store is opened with it.
void WriteLayout(const std::filesystem::path& file, const lw::Layout& layout) {
  const std::vector<uint8_t> bytes = lw::Write(layout);
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST_F(Geocaches, AnIdentifierIsStoredOnceAndAnOlderStoresTwinsStayReadable) {
  GeocacheDetails first = Details(u"GC77", u"Weir");
  Store(ctx_, first);
  GeocacheDetails twin = Details(u"GC77", u"Weir again");
  // Begun by hand because the store call is expected to throw, and the abort must follow that
  // throw.
  ctx_.BeginTransOrThrow();
  GeocacheRecord none;
  EXPECT_EQ(UDS_E_DUPLICATEKEY, StatusOf([&] { StoreNewGeocache(twin, ctx_, none); }));
  ctx_.Abort();
  EXPECT_EQ(1, Count(FindGeocachesByCacheId(ctx_, ovnSeekEqual, Text(u"GC77"))));
  // Name and identifier are the same for a geocache's waypoint, so a second row here would be the
  // refused twin's waypoint.
  EXPECT_EQ(1, Count(FindWaypointsByName(ctx_, ovnSeekEqual, Text(u"GC77"))))
      << "no waypoint left behind";
  // The store's own index refuses a twin that skips the check.
  EXPECT_EQ(UDS_E_DUPLICATEKEY, WriteRaw(ctx_, u"GC77"));
  EXPECT_EQ(1, Count(FindGeocachesByCacheId(ctx_, ovnSeekEqual, Text(u"GC77"))));
  // The same geocache under its own identifier is not its own twin.
  EXPECT_NO_THROW(ThrowIfCacheIdTaken(ctx_, u"GC77", first.oid));

  // A store made while the index allowed twins: it keeps them and opens,
  // with its own layout and with the current one, but makes no new twin.
  const std::filesystem::path folder = root_ / "HDD" / "USER";
  lw::Layout before = lw::UserLayout();
  for (lw::Table& table : before.tables)
    if (table.id == 1014)
      for (lw::Index& index : table.indexes)
        if (index.name == u"IX_CacheID") index.flags = 0;
  // With its flags at 0 the identifier index accepts equal keys; the two GC5 records below can be
  // written only under this layout.
  WriteLayout(folder / "before.lay", before);
  {
    UdsContextPtr old;
    old.OpenOrThrow(u"\\HDD\\USER", u"old.uds", u"before.lay", 0, 0, u"", false, u"", u"");
    ASSERT_EQ(0, WriteRaw(old, u"GC5"));
    ASSERT_EQ(0, WriteRaw(old, u"GC5"));
    // Closed before the same file is opened again below, the second time with a different layout.
    old.Close();
  }
  WriteLayout(folder / "current.lay", lw::UserLayout());
  // Both passes open the same old.uds, so what the first one commits is still there in the second.
  for (const char16_t* layout : {u"before.lay", u"current.lay"}) {
    SCOPED_TRACE(std::string(layout, layout + std::char_traits<char16_t>::length(layout)));
    UdsContextPtr old;
    old.OpenOrThrow(u"\\HDD\\USER", u"old.uds", layout, 0, 0, u"", false, u"", u"");
    // Both records stay readable even under the current layout, whose index would refuse to take
    // the second one.
    EXPECT_EQ(2, Count(FindGeocachesByCacheId(old, ovnSeekEqual, Text(u"GC5"))));
    GeocacheDetails third = Details(u"GC5", u"Third");
    old.BeginTransOrThrow();
    GeocacheRecord out;
    // Under before.lay the index would let a third GC5 in, so the refusal in that pass comes from
    // the identifier check made when storing.
    EXPECT_EQ(UDS_E_DUPLICATEKEY, StatusOf([&] { StoreNewGeocache(third, old, out); }));
    old.Abort();
    EXPECT_EQ(2, Count(FindGeocachesByCacheId(old, ovnSeekEqual, Text(u"GC5"))));
    // The first pass stores GC6 and the second GC7. The same identifier in both would be refused
    // in the second pass as a duplicate of the first.
    GeocacheDetails other = Details(layout[0] == u'b' ? u"GC6" : u"GC7", u"Other");
    old.BeginTransOrThrow();
    // The twins already present must not block an unrelated new geocache.
    EXPECT_NO_THROW(StoreNewGeocache(other, old, out));
    old.CommitOrThrow();
    old.Close();
  }
}

// With no identifier given, one is built from the number padded to four digits: 42 gives GC0042.
// The waypoint then gets the prefix WP and becomes WPGC0042, unlike a given identifier, which the
// waypoint takes as it is.
TEST_F(Geocaches, GeneratedIdentifierAndWaypointName) {
  GeocacheDetails d = Details(u"", u"Unnamed");
  d.number = 42;
  Store(ctx_, d);
  EXPECT_EQ(u"GC0042", d.cacheId);
  GeocacheRecord found = FindGeocacheByCacheId(ctx_, u"GC0042");
  ASSERT_FALSE(found.IsNull());
  // Reached through the link, so the test checks the binding and the generated name together.
  WaypointRecord waypoint = found.GetRef101402().GetTarget();
  ASSERT_FALSE(waypoint.IsNull());
  EXPECT_EQ(u"WPGC0042", std::u16string(waypoint.GetName().Get().c_str()));
}

TEST_F(Geocaches, LongTextStoredAsPlainStringFailsLoad) {
  // A store whose layout keeps the long description as text: the value
  // comes back as a string, which the blob accessor refuses.
  lw::Layout layout = lw::UserLayout();
  for (lw::Table& table : layout.tables)
    if (table.id == 1014)
      for (lw::Field& field : table.fields)
        if (field.ordinal == 11) field.type = lw::kTypeText;
  // The layout now declares field 11 of table 1014, the long text, as plain text.
  const std::vector<uint8_t> bytes = lw::Write(layout);
  std::ofstream(root_ / "HDD" / "USER" / "text.lay", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A second store file is used so that the fixture's own store keeps its normal layout.
  UdsContextPtr textStore;
  textStore.OpenOrThrow(u"\\HDD\\USER", u"user2.uds", u"text.lay", 0, 0, u"", false, u"", u"");
  {
    // The records live in an inner block so that they are released before their store is closed.
    GeocacheRecord cache;
    ASSERT_EQ(0, CreateGeocacheRecord(textStore, cache));
    ASSERT_TRUE(cache.GetField1().Set(u"GCTEXT"));
    // Set on the raw record because the typed accessor for field 11 works with a blob and could
    // not put a plain string there.
    ASSERT_TRUE(cache.GetRecord()->SetField(11, Text(u"plain")));
    cache.WriteOrThrow();
    GeocacheRecord found = FindGeocacheByCacheId(textStore, u"GCTEXT");
    ASSERT_FALSE(found.IsNull());
    // The accessor reports the mismatch as a status; the full read below must raise the same
    // status as an exception instead of returning an empty text.
    EXPECT_EQ(UDS_E_CATASTROPHIC, found.GetField11().Load());
    GeocacheDetails read;
    try {
      ReadGeocacheDetails(found, read);
      ADD_FAILURE() << "the read passed over a long text it cannot take";
    } catch (const ovnCUDSException& e) {
      EXPECT_EQ(UDS_E_CATASTROPHIC, e.GetStatus());
    }
  }
  textStore.Close();
}

// Writes a geocache with nothing but its identifier, past the normal store call, so it has no
// waypoint. Reading it must succeed and give empty or zero values.
TEST_F(Geocaches, MissingFieldsAndWaypointReadEmpty) {
  GeocacheRecord bare;
  ASSERT_EQ(0, CreateGeocacheRecord(ctx_, bare));
  ASSERT_TRUE(bare.GetField1().Set(u"GCBARE"));
  bare.WriteOrThrow();
  GeocacheRecord found = FindGeocacheByCacheId(ctx_, u"GCBARE");
  ASSERT_FALSE(found.IsNull());
  EXPECT_TRUE(found.GetRef101402().GetTarget().IsNull()) << "no waypoint link";
  GeocacheDetails read;
  ReadGeocacheDetails(found, read);
  // The flags tell a missing rating from a real one, which the number alone could not.
  EXPECT_FALSE(read.hasDifficulty);
  EXPECT_FALSE(read.hasTerrain);
  EXPECT_TRUE(read.longText.empty());
  EXPECT_TRUE(read.name.empty());
  EXPECT_EQ(u"GCBARE", read.cacheId);
  EXPECT_DOUBLE_EQ(0.0, read.waypoint.latitude);
}

TEST_F(Geocaches, ListFilterByIdAndByNamePrefix) {
  GeocacheDetails a = Details(u"GCA", u"Old Mill");
  GeocacheDetails b = Details(u"GCB", u"old well");
  GeocacheDetails c = Details(u"GCC", u"Bridge");
  Store(ctx_, a);
  Store(ctx_, b);
  Store(ctx_, c);
  // A geocache without a name. It separates "every name" from "every record": an empty prefix must
  // find three rows, not four.
  GeocacheRecord noName;
  ASSERT_EQ(0, CreateGeocacheRecord(ctx_, noName));
  ASSERT_TRUE(noName.GetField1().Set(u"GCN"));
  noName.WriteOrThrow();

  // The id counts only in ById mode and the text only in ByName mode. Stored names are upper-cased
  // but the filter text is not: "OLD" fits OLD MILL and OLD WELL, "OLD M" just the first, and
  // "BRIDGES" is longer than BRIDGE and fits none. A mode outside the two selects nothing.
  struct Case {
    GeocacheListFilter::Mode mode;
    int32_t oid;
    const char16_t* text;
    int rows;
  } cases[] = {
      {GeocacheListFilter::ById, b.oid, u"", 1},
      {GeocacheListFilter::ById, 999999, u"", 0},
      {GeocacheListFilter::ByName, 0, u"OLD", 2},
      {GeocacheListFilter::ByName, 0, u"OLD M", 1},
      {GeocacheListFilter::ByName, 0, u"old", 0},  // the text is compared upper-cased
      {GeocacheListFilter::ByName, 0, u"", 3},     // every geocache with a name
      {GeocacheListFilter::ByName, 0, u"BRIDGES", 0},
      {static_cast<GeocacheListFilter::Mode>(0), 0, u"", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text)));
    GeocacheListFilter filter(k.mode, k.oid, k.text);
    UdsQuery query;
    query.SetParameters(filter);
    GeocacheRecordSet set;
    EXPECT_EQ(k.rows, Count(OpenGeocacheSet(ctx_, set, &query)));
  }

  // This filter takes the name in its stored spelling, lower case included, and finds the one
  // geocache; the list filter above finds nothing for lower-case text.
  GeocacheNameFilter exact(u"old well");
  UdsQuery query;
  query.SetParameters(exact);
  GeocacheRecordSet set;
  OpenGeocacheSet(ctx_, set, &query);
  ASSERT_TRUE(set.Next());
  EXPECT_EQ(b.oid, set.GetCurrent().GetOID());
  EXPECT_FALSE(set.Next());
}

}  // namespace
