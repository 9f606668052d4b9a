// Record wrappers, field accessors, record sets and queries over the test
// layout of the user store.
#include <cstring>
#include <map>

#include "userstorefixture.h"

namespace {

using Records = UserStoreTest;

// Uses EXPECT rather than ASSERT, since a failing ASSERT returns without a value and won't compile
// in a function that returns a record.
WaypointRecord NewWaypoint(const UdsContextPtr& ctx, const char16_t* name) {
  WaypointRecord wp;
  EXPECT_EQ(0, CreateWaypointRecord(ctx, wp));
  EXPECT_TRUE(wp.GetName().Set(name));
  wp.WriteOrThrow();
  return wp;
}

// Load reports why a value can't be read, while IsNull says whether there is one. They differ on a
// type mismatch: Load fails, yet IsNull is false because the column does hold a value.
TEST_F(Records, LoadAnswersByWhatTheFieldHolds) {
  WaypointRecord wp;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, wp));
  ASSERT_TRUE(wp.GetName().Set(u"Harbour"));
  // SetNull answers a status, where 0 is success, unlike Set, which answers true.
  ASSERT_TRUE(wp.GetField5().SetNull() == 0);
  struct Case {
    const char* legend;
    UdsField* field;
    int32_t status;
    bool isNull;
  };
  UdsStringField noRecord(nullptr, 4);
  UdsStringField beyond(wp.GetRecord(), 200);
  UdsStringField stored = wp.GetName();
  UdsStringField nulled = wp.GetField5();
  // Ordinal 4 is the waypoint's name, a text, so each of these three accessors meets a value of
  // the wrong kind.
  UdsIntField numberOverText(wp.GetRecord(), 4);
  UdsTextBlobField blobOverText(wp.GetRecord(), 4);
  UdsGuidField guidOverText(wp.GetRecord(), 4);
  const Case cases[] = {
      {"no record", &noRecord, UDS_E_NOTANOBJECT, true},
      {"ordinal beyond the table", &beyond, UDS_E_NOFIELDORDINAL, true},
      {"a stored value", &stored, 0, false},
      {"a value set null", &nulled, UDS_E_NULLCOLUMN, true},
      // A text is never read as a number, a blob or an identifier.
      {"int accessor over text", &numberOverText, UDS_E_CATASTROPHIC, false},
      {"text blob accessor over text", &blobOverText, UDS_E_CATASTROPHIC, false},
      {"16-byte accessor over text", &guidOverText, UDS_E_CATASTROPHIC, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(c.status, c.field->Load());
    EXPECT_EQ(c.isNull, c.field->IsNull());
  }
  EXPECT_EQ(UDS_E_NOTANOBJECT, noRecord.SetNull());
  try {
    // Get turns the status that Load would return into an exception, with a readable message for
    // it.
    nulled.Get();
    FAIL();
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_NULLCOLUMN, e.GetStatus());
    EXPECT_STREQ("The value of a column is NULL", e.what());
  }
}

// Accessors of one numeric kind may read another: 45.75 reads as 45 through the int accessor, its
// fraction dropped, and as true through the bool one because it is not zero.
TEST_F(Records, NumbersConvertByValueAcrossKinds) {
  LatLonRecord pos;
  ASSERT_EQ(0, CreateLatLonRecord(ctx_, pos));
  ASSERT_TRUE(pos.GetField1().Set(45.75));
  pos.WriteOrThrow();
  UdsIntField whole(pos.GetRecord(), 1);
  EXPECT_EQ(45, whole.Get());
  UdsBoolField flag(pos.GetRecord(), 1);
  EXPECT_TRUE(flag.Get());

  WaypointRecord wp;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, wp));
  ASSERT_TRUE(wp.GetField3().Set(-7));
  // Despite its name this accessor answers a double, here -7.0 from the whole number -7.
  UdsInt64Field real(wp.GetRecord(), 3);
  EXPECT_EQ(-7.0, real.Get());
}

// The typed reads of a double and of a whole-number field over every kind
// of stored value: a value of the field's kind as it stands, a number by
// value, a value flagged as absent and a text refused, ordinals the table
// lacks; each with the status Load gives and what IsNull says.
TEST_F(Records, NumberReadsAnswerByTheStoredValue) {
  LatLonRecord pos;
  ASSERT_EQ(0, CreateLatLonRecord(ctx_, pos));
  WaypointRecord wp;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, wp));
  ASSERT_TRUE(wp.GetName().Set(u"Harbour"));
  ovnCStdVariant real, whole, flagged;
  real.VariantSetDouble(45.125);
  whole.VariantSetInt32(-7);
  flagged.VariantSetDouble(3.5);
  // The variant still holds 3.5, but the flag outweighs it: reads must answer UDS_E_NULLCOLUMN.
  flagged.wFlags = 0x200;
  struct Case {
    const char* legend;
    ovnCUDSRecord* record;
    const ovnCStdVariant* stored;  // null: the record's value stays
    // Ordinals count from one, so the field count is itself the last valid ordinal and zero is
    // refused just like 200.
    uint16_t ordinal;
    int32_t status;
    double value;
    int32_t wholeValue;
    bool isNull;
  };
  // Taken from the record instead of written as a number, so the case stays on the upper edge if
  // the table gains fields.
  const auto last = static_cast<uint16_t>(wp.GetRecord()->GetFieldCount());
  const Case cases[] = {
      {"a double", pos.GetRecord(), &real, 1, 0, 45.125, 45, false},
      {"a whole number", pos.GetRecord(), &whole, 1, 0, -7.0, -7, false},
      {"a whole-number field", wp.GetRecord(), &whole, 3, 0, -7.0, -7, false},
      {"the table's last field", wp.GetRecord(), &whole, last, 0, -7.0, -7, false},
      {"a double flagged as absent", pos.GetRecord(), &flagged, 1, UDS_E_NULLCOLUMN, 0, 0, true},
      {"a text", wp.GetRecord(), nullptr, 4, UDS_E_CATASTROPHIC, 0, 0, false},
      {"an ordinal beyond the table", wp.GetRecord(), nullptr, 200, UDS_E_NOFIELDORDINAL, 0, 0,
       true},
      {"ordinal zero", wp.GetRecord(), nullptr, 0, UDS_E_NOFIELDORDINAL, 0, 0, true},
  };
  // Load's status, IsNull, and Get's value or the status it throws.
  auto expectRead = [](const Case& c, auto field, auto expected) {
    // The field is passed by value and its type deduced, so one body serves both accessors.
    EXPECT_EQ(c.status, field.Load());
    EXPECT_EQ(c.isNull, field.IsNull());
    try {
      const auto got = field.Get();
      // Catches a Get that returns where it should throw. The opposite slip, a throw where status
      // 0 is expected, fails in the handler below.
      EXPECT_EQ(0, c.status);
      EXPECT_EQ(expected, got);
    } catch (const ovnCUDSException& e) {
      EXPECT_EQ(c.status, e.GetStatus());
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // A case without a stored value reads what the record already holds; the text case relies on
    // the name "Harbour" set above.
    if (c.stored) {
      ASSERT_TRUE(c.record->SetField(c.ordinal, *c.stored));
    }
    // Both accessors read the same stored value, each with its own expectation: 45.125 stays
    // 45.125 as a double and becomes 45 as a whole number.
    expectRead(c, UdsInt64Field(c.record, c.ordinal), c.value);
    expectRead(c, UdsIntField(c.record, c.ordinal), c.wholeValue);
  }
  // With no record at all Get must throw rather than answer a zero that could pass for a value.
  UdsInt64Field none(nullptr, 1);
  EXPECT_THROW(none.Get(), ovnCUDSException);
  UdsIntField noNumber(nullptr, 1);
  EXPECT_THROW(noNumber.Get(), ovnCUDSException);
  EXPECT_TRUE(noNumber.IsNull());
}

// The record a set hands out holds its own reference: it outlives the
// set's step past it and the set itself.
TEST_F(Records, CurrentRecordOutlivesTheSetsStep) {
  NewWaypoint(ctx_, u"First");
  NewWaypoint(ctx_, u"Second");
  WaypointRecord kept;
  {
    WaypointRecordSet set;
    OpenWaypointSet(ctx_, set);
    ASSERT_TRUE(set.Next());
    kept = set.GetCurrent();
    // Asking twice without a step gives the same record object; after the step below it must be a
    // different one.
    EXPECT_EQ(kept.GetRecord(), set.GetCurrent().GetRecord());
    ASSERT_TRUE(set.Next());
    EXPECT_NE(kept.GetRecord(), set.GetCurrent().GetRecord());
  }
  // With the set destroyed, the wrapper's own reference is the last one left, so the set leaked
  // none.
  EXPECT_EQ(1, kept.GetRecord()->GetUsageCount());
  // Checks for some name rather than "First", because the order of the rows is not assumed.
  EXPECT_FALSE(std::u16string(kept.GetName().Get().c_str()).empty());
}

TEST_F(Records, TextBlobHoldsTheTextWithItsTerminator) {
  GeocacheRecord cache;
  ASSERT_EQ(0, CreateGeocacheRecord(ctx_, cache));
  ASSERT_TRUE(cache.GetField11().Set(u"Under the bridge"));
  const ovnCStdVariant* raw = cache.GetRecord()->GetField(11);
  ASSERT_NE(nullptr, raw);
  EXPECT_EQ(stdvt_blob, raw->VariantGetType());
  // The blob counts bytes: 16 characters and the terminator at two bytes each make 34.
  EXPECT_EQ(2u * (16 + 1), raw->GetBlobCount());
  cache.WriteOrThrow();

  GeocacheRecordSet all;
  OpenGeocacheSet(ctx_, all);
  ASSERT_TRUE(all.Next());
  EXPECT_EQ(u"Under the bridge", std::u16string(all.GetCurrent().GetField11().Get().c_str()));
  UdsTextBlobField overText(all.GetCurrent().GetRecord(), 1);
  // Field 1 is given a text, which the blob accessor must refuse instead of reading its characters
  // as a blob.
  ASSERT_TRUE(UdsStringField(cache.GetRecord(), 1).Set(u"GC12"));
  EXPECT_EQ(UDS_E_CATASTROPHIC, UdsTextBlobField(cache.GetRecord(), 1).Load());
}

// The record keeps its own copy of a text it is given: the caller's buffer
// may be gone before the write, a missing text is stored as an empty one,
// and a text set into a number field is stored as its number.
TEST_F(Records, TextsAreStoredWholeAfterTheirBuffersAreGone) {
  WaypointRecord wp;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, wp));
  {
    // The name is 303 characters long, and its distinct ending would show a cut at the end.
    std::u16string name(300, u'n');
    name += u"end";
    std::u16string number = u"12";
    ASSERT_TRUE(wp.GetName().Set(name.c_str()));
    ASSERT_TRUE(wp.GetField5().Set(nullptr));
    ASSERT_TRUE(UdsStringField(wp.GetRecord(), 3).Set(number.c_str()));
    // Overwrites both buffers before they go out of scope: had the record kept pointers, it might
    // now store a run of x's, or 99 in place of 12.
    name.assign(400, u'x');
    number.assign(u"99");
  }
  wp.WriteOrThrow();
  WaypointRecordSet all;
  OpenWaypointSet(ctx_, all);
  ASSERT_TRUE(all.Next());
  WaypointRecord stored = all.GetCurrent();
  EXPECT_EQ(std::u16string(300, u'n') + u"end", stored.GetName().Get().c_str());
  // An empty text is a value, so a null pointer given to Set is not the same as SetNull.
  ASSERT_FALSE(stored.GetField5().IsNull());
  EXPECT_EQ(u"", std::u16string(stored.GetField5().Get().c_str()));
  EXPECT_EQ(12, stored.GetField3().Get());
}

TEST_F(Records, GuidFieldTakesOnlySixteenBytes) {
  AddressRecord address;
  ASSERT_EQ(0, CreateAddressRecord(ctx_, address));
  // All sixteen bytes differ, so a swapped or shifted byte would show in the comparison.
  const uint8_t uid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  ASSERT_TRUE(address.GetField1().Set(uid));
  address.WriteOrThrow();
  AddressRecordSet set;
  OpenAddressSet(ctx_, set);
  ASSERT_TRUE(set.Next());
  EXPECT_EQ(0, std::memcmp(uid, set.GetCurrent().GetField1().Get(), 16));

  // A blob of another length is no identifier.
  ovnCStdVariant shortBlob;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  shortBlob.VariantSetBlob(4, bytes, true);
  GeocacheRecord cache;
  ASSERT_EQ(0, CreateGeocacheRecord(ctx_, cache));
  // Set through the record itself, as the accessor's Set has no length to get wrong. Four bytes
  // reach the field, and the reading accessor must refuse them.
  ASSERT_TRUE(cache.GetRecord()->SetField(11, shortBlob));
  EXPECT_EQ(UDS_E_CATASTROPHIC, UdsGuidField(cache.GetRecord(), 11).Load());
}

// Each wrapper holding a record accounts for one usage; the count must return to one whenever the
// extra wrappers are gone.
TEST_F(Records, WrappersKeepTheUsageCountBalanced) {
  WaypointRecord wp;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, wp));
  ovnCUDSRecord* raw = wp.GetRecord();
  EXPECT_EQ(1, raw->GetUsageCount());
  {
    WaypointRecord copy(wp);
    EXPECT_EQ(2, raw->GetUsageCount());
    // Assigning the record a wrapper already holds must neither add a usage nor drop the one it
    // has.
    copy = wp;  // the same record: unchanged
    EXPECT_EQ(2, raw->GetUsageCount());
    copy.Attach(raw);
    EXPECT_EQ(2, raw->GetUsageCount());
  }
  EXPECT_EQ(1, raw->GetUsageCount());
  WaypointRecord other;
  // Attach followed by Detach has no net effect on the count, and the wrapper ends up empty while
  // wp still holds the record.
  other.Attach(raw);
  other.Detach();
  EXPECT_TRUE(other.IsNull());
  EXPECT_EQ(1, raw->GetUsageCount());
}

// An empty wrapper is usable: queries give a neutral answer or a status, and the OrThrow form
// throws.
TEST_F(Records, EmptyWrapperAnswers) {
  WaypointRecord empty;
  EXPECT_TRUE(empty.IsNull());
  EXPECT_EQ(0, empty.GetGCEOID());
  ovnCStreamOnBuffer stream;
  EXPECT_FALSE(empty.Serialize(stream));
  EXPECT_THROW(empty.SerializeOrThrow(stream), ovnCUDSException);
  EXPECT_TRUE(empty.GetContext().IsNull());
  ovnCUDSRecordPtr item;
  EXPECT_EQ(UDS_E_NOTANOBJECT, empty.GetItemRecord(item.Receive()));
  // The failure comes from the missing holder. On a real record, binding an empty target succeeds
  // and clears the link.
  EXPECT_EQ(UDS_E_NOTANOBJECT, empty.GetRef100502().Bind(LatLonRecord()));
}

TEST_F(Records, ItemOfAStoredRecordIsItsObjectRoot) {
  WaypointRecord wp = NewWaypoint(ctx_, u"Rooted");
  ItemRecord item = wp.GetItem();
  ASSERT_FALSE(item.IsNull());
  EXPECT_EQ(10, item.GetRecord()->GetObjectType());
  // Asking an empty wrapper for its item gives an empty item instead of a throw.
  EXPECT_TRUE(TrackPointRecord().GetItem().IsNull());
}

// Three junk bytes are no record. A failed read must not leave a half-made record in an empty
// wrapper, nor take away the one a wrapper holds.
TEST_F(Records, DeserializeIntoAnEmptyWrapperThatFailsStaysEmpty) {
  std::vector<uint8_t> junk = {1, 2, 3};
  ovnCStreamOnBuffer stream(junk.data(), static_cast<uint32_t>(junk.size()));
  WaypointRecord empty;
  EXPECT_FALSE(empty.Deserialize(ctx_, stream, nullptr));
  EXPECT_TRUE(empty.IsNull());
  WaypointRecord held = NewWaypoint(ctx_, u"Held");
  // A second stream, since the first attempt may have moved the position of the other.
  ovnCStreamOnBuffer again(junk.data(), static_cast<uint32_t>(junk.size()));
  EXPECT_FALSE(held.Deserialize(ctx_, again, nullptr));
  EXPECT_FALSE(held.IsNull());
}

TEST_F(Records, ReferenceAccessorBindsResolvesAndUnbinds) {
  WaypointRecord wp;
  ASSERT_EQ(0, CreateWaypointRecord(ctx_, wp));
  LatLonRecord pos;
  ASSERT_EQ(0, CreateLatLonRecord(ctx_, pos));
  ASSERT_TRUE(pos.GetField1().Set(1.5));
  pos.WriteOrThrow();
  // Binding changes the holder's link field in memory; the write that follows stores it.
  wp.GetRef100502().BindOrThrow(pos);
  wp.WriteOrThrow();

  // Both ends see one link.
  EXPECT_EQ(pos.GetOID(), wp.GetRef100502().GetTarget().GetOID());
  // The same link followed backwards, from the position to the waypoints that use it.
  WaypointRecordSet holders = pos.GetWaypoints();
  ASSERT_TRUE(holders.Next());
  EXPECT_EQ(wp.GetOID(), holders.GetCurrent().GetOID());
  EXPECT_FALSE(holders.Next());

  ASSERT_EQ(0, wp.GetRef100502().Bind(LatLonRecord()));
  // The link field is null as soon as the unbind returns, before the record is written.
  EXPECT_TRUE(wp.GetRecord()->GetField(lw::UserLinkField(100502))->IsNull());
  wp.WriteOrThrow();
  EXPECT_TRUE(wp.GetRef100502().GetTarget().IsNull());
}

// Read back from the store (nothing cached from the binds), a link of a
// table to itself names what the record's own link field names.
TEST_F(Records, ALinkOfATableToItselfNamesWhatItsOwnFieldNames) {
  std::vector<int32_t> chain;  // parent first
  CategoryRecord above;
  for (const char16_t* name : {u"Region", u"Town", u"Street"}) {
    CategoryRecord c;
    ASSERT_EQ(0, CreateCategoryRecord(ctx_, c));
    ASSERT_TRUE(c.GetName().Set(name));
    c.WriteOrThrow();
    // The first category has no parent. Every later one is bound to the one before and written
    // again, so that the link reaches the store.
    if (!above.IsNull()) c.GetRef100801().BindOrThrow(above);
    c.WriteOrThrow();
    chain.push_back(c.GetOID());
    above = c;
  }
  std::vector<int32_t> points;
  RoutePointRecord before;
  for (int i = 0; i < 3; ++i) {
    RoutePointRecord p;
    ASSERT_EQ(0, CreateRoutePointRecord(ctx_, p));
    p.WriteOrThrow();
    if (!before.IsNull()) p.GetRef102002().BindOrThrow(before);
    p.WriteOrThrow();
    points.push_back(p.GetOID());
    before = p;
  }
  // Lets go of the last wrappers, then reads through a cloned context, so the answers can't come
  // from the records bound above.
  above = CategoryRecord();
  before = RoutePointRecord();

  UdsContextPtr fresh;
  master_.CloneOrThrow(fresh);
  std::map<int32_t, int32_t> parentOf, childOf, previousOf;
  CategoryRecordSet categories;
  OpenCategorySet(fresh, categories);
  while (categories.Next()) {
    CategoryRecord c = categories.GetCurrent();
    CategoryRecord parent = c.GetRef100801().GetTarget();
    // Zero stands for "no parent" in the maps, so a root is told apart from a category missing
    // altogether.
    parentOf[c.GetOID()] = parent.IsNull() ? 0 : parent.GetOID();
    CategoryRecordSet children = c.GetChildren();
    // Looks at the first child, which is enough because the chain gives each category one at most.
    childOf[c.GetOID()] = children.Next() ? children.GetCurrent().GetOID() : 0;
  }
  // Region, Town, Street give the parents 0, Region, Town; the children below must be the same
  // links reversed. If the two directions were mixed up, both maps would fail.
  EXPECT_EQ((std::map<int32_t, int32_t>{{chain[0], 0}, {chain[1], chain[0]}, {chain[2], chain[1]}}),
            parentOf);
  EXPECT_EQ((std::map<int32_t, int32_t>{{chain[0], chain[1]}, {chain[1], chain[2]}, {chain[2], 0}}),
            childOf);
  RoutePointRecordSet all;
  OpenRoutePointSet(fresh, all);
  while (all.Next()) {
    RoutePointRecord p = all.GetCurrent();
    RoutePointRecord previous = p.GetRef102002().GetTarget();
    previousOf[p.GetOID()] = previous.IsNull() ? 0 : previous.GetOID();
  }
  EXPECT_EQ(
      (std::map<int32_t, int32_t>{{points[0], 0}, {points[1], points[0]}, {points[2], points[1]}}),
      previousOf);
  fresh.Close();
}

// Stepping past the end again must repeat the same status, not fail or start over.
TEST_F(Records, EmptyTableAnswersEndOfRowsOnEveryStep) {
  RouteRecordSet routes;
  OpenRouteSet(ctx_, routes);
  EXPECT_EQ(UDS_S_NOMOREROWS, routes.MoveNext());
  EXPECT_EQ(UDS_S_NOMOREROWS, routes.MoveNext());
  try {
    routes.GetCurrent();
    FAIL();
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_NOTANOBJECT, e.GetStatus());
  }
  // A set that was never opened has no current row either, and says so by throwing.
  RouteRecordSet never;
  EXPECT_THROW(never.GetCurrent(), ovnCUDSException);
}

TEST_F(Records, SetStepsResetsAndCopies) {
  for (const char16_t* name : {u"A", u"B", u"C"}) NewWaypoint(ctx_, name);
  WaypointRecordSet set;
  OpenWaypointSet(ctx_, set);
  ovnCUDSObjectPtr<ovnCUDSRowset> rowset;
  ASSERT_EQ(0, set.GetRowset(rowset.Receive())) << "opens and moves to the first row";
  ASSERT_NE(nullptr, rowset.get());
  // GetRowset has already moved to the first row, so no Next is needed here.
  const int32_t first = set.GetCurrent().GetOID();
  ASSERT_TRUE(set.Next());
  const int32_t second = set.GetCurrent().GetOID();
  EXPECT_NE(first, second);

  WaypointRecordSet copy;
  // The set stands on its second row and the copy takes over that place, so the copy's first step
  // must not give the second row again.
  copy = set;  // position, not the current record
  ASSERT_TRUE(copy.Next());
  EXPECT_NE(second, copy.GetCurrent().GetOID());

  while (set.Next()) {
  }
  // Past the last row there is no current row, not the last one again.
  try {
    set.GetCurrent();
    ADD_FAILURE() << "a row after the end";
  } catch (const ovnCUDSException& e) {
    EXPECT_EQ(UDS_E_NOTANOBJECT, e.GetStatus());
  }
  // Checks the status form of the same refusal, which must leave no record behind in the out
  // parameter.
  ovnCUDSRecord* raw = nullptr;
  EXPECT_EQ(UDS_E_NOTANOBJECT, set.GetCurrentRecord(&raw));
  EXPECT_EQ(nullptr, raw);
  set.Reset();
  ASSERT_TRUE(set.Next());
  EXPECT_EQ(first, set.GetCurrent().GetOID());
}

TEST_F(Records, QueryTextWithParameterAndDelegatedFilter) {
  for (const char16_t* name : {u"North", u"South", u"East"}) NewWaypoint(ctx_, name);
  UdsQuery query;
  query.SetQueryText(u"Name == @P0");
  // The parameter stays tied to the query: the value assigned further down is the one the search
  // uses.
  UdsQueryParam param = query.GetParam(u"P0");
  ovnCStdVariant out;
  EXPECT_EQ(UDS_E_NOTANOBJECT, param.Get(&out)) << "read before it was set";
  param = u"South";
  // "No value" is refused and the earlier one kept, so a failed Set doesn't turn the search into a
  // different one.
  EXPECT_EQ(UDS_E_NULLCOLUMN, param.Set(UdsNoValue()));
  EXPECT_EQ(u"South", std::u16string(param.GetValue().GetText()));
  WaypointRecordSet found;
  OpenWaypointSet(ctx_, found, &query);
  ASSERT_TRUE(found.Next());
  EXPECT_EQ(u"South", std::u16string(found.GetCurrent().GetName().Get().c_str()));
  EXPECT_FALSE(found.Next());

  // A record filter of the screens' kind in place of the text.
  struct StartsWithE : ovnCUDSRecordFilter {
    // Answering 0 keeps the row and UDS_S_REJECT drops it. An empty name is dropped too, as its
    // first character is the terminator.
    int32_t Filter(ovnCUDSRecord* record) override {
      const ovnCStdVariant* name = record->GetField(4);
      return name && name->GetText() && name->GetText()[0] == u'E' ? 0 : UDS_S_REJECT;
    }
  };
  struct Source : UdsFilterSource {
    // The new filter is handed over with a usage already counted for the receiver.
    int32_t GetFilter(ovnCUDSObject** out) override {
      *out = new StartsWithE();
      (*out)->_AddRef();
      return 0;
    }
  } source;
  UdsQuery filtered;
  filtered.SetParameters(source);
  WaypointRecordSet east;
  EXPECT_EQ(1, Count(OpenWaypointSet(ctx_, east, &filtered)));
}

// Of the five keys, the third has no value, so two points remain. The fourth and fifth are left
// out although they have values.
TEST_F(Records, IndexPivotStopsAtTheFirstKeyWithoutAValue) {
  const ovnCStdVariant none = UdsNoValue();
  ovnCUDSObjectPtr<ovnCUDSQueryPivot> pivot;
  pivot.Attach(CreateIndexPivot(ovnSeekEqual, u"UQ_Address", Text(u"a"), Text(u"b"), none,
                                Text(u"d"), Text(u"e")));
  ovnCUDSObjectPtr<ovnCDbVariantList> keys;
  ASSERT_TRUE(pivot->GetIndexPoints(keys.Receive()));
  EXPECT_EQ(2, keys->GetCount());
}

TEST_F(Records, EnumerationConversions) {
  EXPECT_EQ(FixDGPS, EnumFromName<FixKind>(u"DGPS"));
  EXPECT_EQ(std::u16string(u"POI"), EnumToName(CategoryPOI));
  EXPECT_EQ(Fix3D, EnumCheck<FixKind>(2));
  // One value above the range and one below it, so both bounds are checked.
  for (auto bad : {5, -1}) {
    SCOPED_TRACE(bad);
    try {
      EnumToName(static_cast<FixKind>(bad));
      FAIL();
    } catch (const ovnCUDSException& e) {
      EXPECT_EQ(UDS_E_VALUE, e.GetStatus());
    }
  }
  // "Track" names no category kind, and an unknown name must throw instead of falling back to some
  // default.
  EXPECT_THROW(EnumFromName<CategoryKind>(u"Track"), ovnCUDSException);
  EXPECT_EQ(3, EnumToVariant(FixDGPS).VariantGetAs<int32_t>());
}

}  // namespace
