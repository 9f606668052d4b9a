// Layout model: lookups, registration rules, enumerators, table
// descriptions, the built-in tables and the link step's special cases.
#include <gtest/gtest.h>

#include "layoututil.h"
#include "ovndblayout.h"

namespace {

using lw::Held;

// The short constructor gives an index without keys, while the form that starts with a number
// takes it as the first key and AddKey appends to it, so two has the keys 2 and 3 at positions 0
// and 1.
TEST(DbIndexLayout, KeysEqualityAndDistinctIndexes) {
  ovnCUDSObjectPtr<ovnCDbIndexLayout> empty(new ovnCDbIndexLayout(u"E", 0, 1));
  EXPECT_EQ(empty->GetKeyCount(), 0);
  // A position outside the key list, negative ones included, answers 0xFFFF instead of failing, so
  // a caller must test for that value before using the result as a field ordinal.
  EXPECT_EQ(empty->GetKeyOrdinal(0), 0xFFFF);
  ovnCUDSObjectPtr<ovnCDbIndexLayout> two(new ovnCDbIndexLayout(2, u"A", 16, 1));
  two->AddKey(3);
  EXPECT_EQ(two->GetKeyOrdinal(1), 3);
  EXPECT_EQ(two->GetKeyOrdinal(2), 0xFFFF);
  EXPECT_EQ(two->GetKeyOrdinal(-1), 0xFFFF);

  ovnCUDSObjectPtr<ovnCDbTableLayout> table(new ovnCDbTableLayout(nullptr, 1000, u"T", 0));
  // Three fields give the ordinals 1 to 3, which covers every key the indexes of this test name.
  for (int i = 0; i < 3; ++i) table->AddField(u"F", 3, 0, nullptr);
  ovnCUDSObjectPtr<ovnCDbIndexLayout> kept, same, renamed, other;
  table->AddIndexLayout(two, kept.Receive());
  // This index differs from two only in its last argument, 9 against 1, and still counts as equal,
  // so that number plays no part in the comparison.
  ovnCUDSObjectPtr<ovnCDbIndexLayout> copy(new ovnCDbIndexLayout(2, u"A", 16, 9));
  copy->AddKey(3);
  table->AddIndexLayout(copy, same.Receive());
  EXPECT_EQ(same.get(), two.get());  // equal: the present one is handed out
  EXPECT_EQ(table->GetIndexCount(), 1);
  ovnCUDSObjectPtr<ovnCDbIndexLayout> alias(new ovnCDbIndexLayout(2, u"a", 16, 2));
  alias->AddKey(3);
  table->AddIndexLayout(alias, renamed.Receive());  // names compare exactly
  EXPECT_EQ(renamed.get(), alias.get());
  ASSERT_TRUE(table->AddIndex(1, u"Other", 0, other.Receive()));
  EXPECT_EQ(other->GetIndexID(), 3);  // count + 1
  EXPECT_EQ(table->GetIndexCount(), 3);

  ovnCUDSObjectPtr<ovnCDbIndexEnum> distinct;
  ASSERT_TRUE(table->EnumDistinctIndexes(distinct.Receive()));
  // Three indexes are registered but two are distinct: alias has the same keys 2 and 3 as two and
  // folds into it, while other has key 1. The index registered first stands for its group.
  EXPECT_EQ(distinct->GetCount(), 2);
  ovnCUDSObjectPtr<ovnCDbIndexLayout> i;
  ASSERT_TRUE(distinct->Next(i.Receive()));
  EXPECT_EQ(i.get(), two.get());
  ASSERT_TRUE(distinct->Next(i.Receive()));
  EXPECT_EQ(i.get(), other.get());

  int32_t id = 0;
  // Lookup by name ignores case, unlike the comparison in AddIndexLayout, which kept "A" and "a"
  // apart.
  EXPECT_TRUE(table->GetIndexID(u"OTHER", &id));
  EXPECT_EQ(id, 3);
  // This table belongs to no layout, so no Held clears it at the end and the test has to unlink it
  // itself.
  table->Unlink();
}

// A description that lists no tables still loads with the tables 10 to 13, and these lookups pin
// their ids, ordinals and names.
TEST(DbLayout, SystemTablesAndTheirLookups) {
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Layout{})));
  auto root = lw::TableOf(layout, 10);
  int32_t refId = 0;
  EXPECT_TRUE(root->GetRefID(u"quickspell", &refId));
  EXPECT_EQ(refId, 777);
  // Setting the variable back to 0 keeps the second lookup from passing on the first one's answer.
  // Either of the reference's two names finds it, whatever the case.
  refId = 0;
  EXPECT_TRUE(root->GetRefID(u"ROOT", &refId));
  EXPECT_EQ(refId, 777);
  int32_t tableId = 0;
  EXPECT_TRUE(layout->GetTableID(u"sysvars", &tableId));
  EXPECT_EQ(tableId, 13);
  uint16_t ordinal = 0;
  EXPECT_TRUE(lw::TableOf(layout, 11)->GetFieldOrdinal(u"roid", &ordinal));
  EXPECT_EQ(ordinal, 3);
  // Index ids are per table: both carry 4000000.
  EXPECT_EQ(lw::Text(lw::IndexOf(lw::TableOf(layout, 12), 4000000)->GetName()),
            u"IX_SyncLog_RemoteOID");
  EXPECT_EQ(lw::Text(lw::IndexOf(lw::TableOf(layout, 13), 4000000)->GetName()), u"SysVars_Name");
  EXPECT_EQ(lw::FieldOf(root, 2)->GetType(), 64);

  EXPECT_TRUE(layout->GetRefIDByTarget(u"QUICKSPELL", 11, &refId));
  EXPECT_FALSE(layout->GetRefIDByTarget(u"QuickSpell", 12, &refId));  // other target
  EXPECT_FALSE(lw::RefOf(layout, 777)->IsSelfReference());
}

TEST(DbLayout, RefIdZeroAndUnlinkedReferencesAnswerNo) {
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Sample(17))));
  auto wp = lw::TableOf(layout, 1000);
  ovnCUDSObjectPtr<ovnCDbRefLayout> zero;
  // The index belongs to the table that adds the reference, which makes it a self reference.
  // AddRef accepts the id 0, but the lookup below reports such a reference as not found.
  ASSERT_TRUE(wp->AddRef(nullptr, lw::IndexOf(wp, 1), 0, u"Z", u"Zero", 0, zero.Receive()));
  int32_t id = -5;
  EXPECT_FALSE(layout->GetRefIDByTarget(u"Zero", 1000, &id));
  EXPECT_TRUE(zero->IsSelfReference());
  ovnCUDSObjectPtr<ovnCDbRefLayout> auto_id;
  // An id of -1 asks AddRef to choose one from the number of references already in the map, so the
  // result depends on what was registered before.
  ASSERT_TRUE(wp->AddRef(nullptr, lw::IndexOf(wp, 1), -1, u"A", u"B", 0, auto_id.Receive()));
  EXPECT_EQ(auto_id->GetRefID(), 6);  // five in the map, then this one
  ovnCUDSObjectPtr<ovnCDbRefLayout> loose(new ovnCDbRefLayout());
  // A reference without tables does not treat a missing table as id 0, so even the pair 0 and 0 is
  // not connected.
  EXPECT_FALSE(loose->Connects(0, 0));
  EXPECT_EQ(loose->GetTargetTable(), nullptr);
}

TEST(DbLayout, FirstRegistrationOfAnIdWins) {
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Layout{})));
  ovnCUDSObjectPtr<ovnCDbTableLayout> a(new ovnCDbTableLayout(layout, 2000, u"A", 0));
  ovnCUDSObjectPtr<ovnCDbTableLayout> b(new ovnCDbTableLayout(layout, 2000, u"B", 0));
  layout->RegisterTable(a);
  layout->RegisterTable(b);
  // The four built-in tables plus both new ones make 6: the second table with id 2000 is counted,
  // although lookup by id goes on answering with the first.
  EXPECT_EQ(layout->GetTableCount(), 6);
  EXPECT_EQ(lw::TableOf(layout, 2000).get(), a.get());
  a->AddField(u"K", 3, 0, nullptr);
  ovnCUDSObjectPtr<ovnCDbIndexLayout> k;
  a->AddIndex(1, u"K", 0, k.Receive());
  ovnCUDSObjectPtr<ovnCDbRefLayout> r1, r2;
  a->AddRef(nullptr, k, 50, u"X", u"Y", 0, r1.Receive());
  a->AddRef(nullptr, k, 50, u"X", u"Y2", 0, r2.Receive());
  // References behave alike: the table's own list holds both, while the layout's lookup of id 50
  // stays with the first.
  EXPECT_EQ(a->GetTableRefCount(), 2);
  EXPECT_EQ(lw::RefOf(layout, 50).get(), r1.get());
}

TEST(DbLayout, ClearKeepsListsAndBreaksCycles) {
  // Declared outside the block so that the table outlives its layout. Held calls Clear once more
  // on leaving the block, so Clear must bear being run twice.
  ovnCUDSObjectPtr<ovnCDbTableLayout> wp;
  {
    Held layout;
    ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Sample(17))));
    wp = lw::TableOf(layout, 1000);
    layout->Clear();
    EXPECT_EQ(layout->GetTableCount(), 0);
    EXPECT_EQ(layout->GetRefCount(), 0);
    EXPECT_FALSE(lw::TableOf(layout, 1000));
    ovnCUDSObjectPtr<ovnCDbListEnumExp> lists(new ovnCDbListEnumExp(layout));
    ovnCUDSObjectPtr<ovnCDbListInfo> list;
    // The sample's one list, number 3, can still be enumerated after Clear has dropped the tables
    // and references.
    ASSERT_TRUE(lists->Next(list.Receive()));
    EXPECT_EQ(list->GetListNumber(), 3);
    EXPECT_FALSE(lists->Next(list.Receive()));
    lists->Reset();
    // A null out pointer is allowed and only tells whether there is a next list.
    EXPECT_TRUE(lists->Next(nullptr));
  }
  // The layout is gone; the held table survives alone, unlinked.
  EXPECT_EQ(wp->GetLayout(), nullptr);
  EXPECT_EQ(wp->GetFieldCount(), 0);
  EXPECT_FALSE(wp->HasQuickSpellFields());
  // A count of exactly 1 shows that wp is the last owner. A cycle left through a field, index or
  // reference would keep the count higher.
  EXPECT_EQ(wp->GetRefCount(), 1u);
}

TEST(DbListInfo, ConstructorOrderCopyAndBytes) {
  ovnCDbListInfo info(1, 2, 3, 4);  // ref 1, list number, ref 3, ref 2
  EXPECT_EQ(info.GetRefID1(), 1);
  EXPECT_EQ(info.GetListNumber(), 2);
  EXPECT_EQ(info.GetRefID3(), 3);
  EXPECT_EQ(info.GetRefID2(), 4);
  ovnCDbListInfo copy(info), assigned;
  assigned = info;
  EXPECT_EQ(copy.GetRefID2(), 4);
  EXPECT_EQ(assigned.GetListNumber(), 2);
  EXPECT_EQ(copy.GetRefCount(), 0u);
  lw::Sink sink;
  ASSERT_TRUE(info.Save(sink));
  // The saved order differs from the constructor's: reference 1, reference 2, list number,
  // reference 3, each as four little-endian bytes. Arguments 1, 2, 3, 4 therefore come out as 1,
  // 4, 2, 3.
  EXPECT_EQ(sink.data, (std::vector<uint8_t>{1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
}

TEST(DbLayout, ListRegistrationNeedsEveryNamedReference) {
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Sample(17))));
  // References 777 and 5 exist but 4242, passed as the second reference, does not, which is enough
  // to refuse the list.
  ovnCUDSObjectPtr<ovnCDbListInfo> bad(new ovnCDbListInfo(777, 9, 5, 4242));
  EXPECT_FALSE(layout->RegisterList(bad));
  EXPECT_EQ(layout->GetListCount(), 2);  // kept in the vector all the same
  // A refused list leaves no partial mark: 777 exists, yet it keeps list number 0.
  EXPECT_EQ(lw::RefOf(layout, 777)->GetListNumber(), 0);
  // A reference id of 0 means that none is named, so it is not looked up and the list passes with
  // the other two.
  ovnCUDSObjectPtr<ovnCDbListInfo> good(new ovnCDbListInfo(777, 9, 5, 0));
  EXPECT_TRUE(layout->RegisterList(good));
  EXPECT_EQ(lw::RefOf(layout, 777)->GetListNumber(), 9);
  EXPECT_EQ(lw::RefOf(layout, 5)->GetListNumber(), 9);
}

TEST(DbTableInfo, SnapshotsInRegistrationOrder) {
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Sample(17))));
  ovnCUDSObjectPtr<ovnCDbTableInfoEnum> infos(new ovnCDbTableInfoEnum(layout));
  std::vector<std::pair<int32_t, int32_t>> seen;
  ovnCUDSObjectPtr<ovnCDbTableInfo> info;
  while (infos->Next(info.Receive())) seen.emplace_back(info->GetTableID(), info->GetFieldCount());
  const std::vector<std::pair<int32_t, int32_t>> want = {{10, 5}, {11, 4},   {12, 2},
                                                         {13, 2}, {1000, 5}, {1001, 1}};
  EXPECT_EQ(seen, want);
  // The address 1 is only a marker and is never dereferenced. It shows that Next leaves the out
  // pointer as it was once the tables run out.
  ovnCDbTableInfo* untouched = reinterpret_cast<ovnCDbTableInfo*>(0x1);
  EXPECT_FALSE(infos->Next(&untouched));
  EXPECT_EQ(untouched, reinterpret_cast<ovnCDbTableInfo*>(0x1));
  infos->Reset();
  ASSERT_TRUE(infos->Next(info.Receive()));
  EXPECT_EQ(lw::Text(ovnstring_t(info->GetTableName())), u"Root");

  // A snapshot does not follow later changes.
  lw::TableOf(layout, 1001)->AddField(u"Late", 3, 0, nullptr);
  EXPECT_EQ(info->GetFieldCount(), 5);
  // A null layout gives an empty enumerator, not an error.
  ovnCUDSObjectPtr<ovnCDbTableInfoEnum> none(new ovnCDbTableInfoEnum(nullptr));
  EXPECT_FALSE(none->Next(info.Receive()));

  // An enumerator outlives a Clear of its layout (a closed store).
  ovnCUDSObjectPtr<ovnCDbTableInfoEnum> kept(new ovnCDbTableInfoEnum(layout));
  layout->Clear();
  int32_t count = 0;
  while (kept->Next(info.Receive())) ++count;
  // The enumerator took its table descriptions when it was built, so all six still come out
  // although the layout is now empty.
  EXPECT_EQ(count, 6);
}

TEST(DbLayout, VersionTextCarriesTheEngineVersion) {
  Held unnamed;
  ovnstring_t text;
  unnamed->GetVersionText(text);
  // Without a name the text keeps its leading space, so a caller cannot assume that it starts with
  // a visible character.
  EXPECT_EQ(lw::Text(text), u" (engine_version: 1.7)");
  Held named;
  ASSERT_TRUE(lw::Load(named, lw::Write(lw::Sample(16))));
  // The same string is passed again and holds only the new text afterwards, so the call replaces
  // its content and does not append.
  named->GetVersionText(text);
  EXPECT_EQ(lw::Text(text), u"Trips (engine_version: 1.7)");
}

TEST(DbLayout, LinkStepSkipsFlaggedTablesAndNeedsRoot) {
  lw::Layout desc = lw::Sample(17);
  // Flag 8 on table 1001 keeps the link step away from it. Normally the table would gain one
  // object-root field and the reference 1000000 + 1001 = 1001001, and here both are absent.
  desc.tables[1].flags = 8;
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(desc)));
  auto route = lw::TableOf(layout, 1001);
  EXPECT_EQ(route->GetObjectRootOrdinal(), 0);
  EXPECT_EQ(route->GetFieldCount(), 0);
  EXPECT_FALSE(lw::RefOf(layout, 1001001));

  Held bare;  // never loaded: no Root
  EXPECT_FALSE(bare->LinkObjectRoots());
  // Linking again changes nothing.
  const auto before = lw::Save(layout);
  // Comparing the saved bytes would reveal a second object-root field or reference added by the
  // repeated call.
  EXPECT_TRUE(layout->LinkObjectRoots());
  EXPECT_EQ(lw::Save(layout), before);
}

TEST(DbLayout, TrackStorageTablesHangOffTrackSegment) {
  lw::Layout desc;
  desc.tables = {{1010, u"TrackSegment", {{u"Name", 1, 0, 31}}, {}}};
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(desc)));
  ASSERT_TRUE(layout->AddTrackStorageTables(lw::TableOf(layout, 1010)));
  auto trail = lw::TableOf(layout, 65536);
  ASSERT_TRUE(trail);
  // Flag 8 is the one the link step skips, which is why the ordinal and the field count at the end
  // of this test stay unchanged.
  EXPECT_EQ(trail->GetFlags(), 8);
  EXPECT_EQ(trail->GetFieldCount(), 6);
  EXPECT_EQ(lw::Text(trail->GetStorageLibrary()), u"Stowvol.dll");
  EXPECT_EQ(lw::Text(trail->GetStorageFunctions()), u"bbox(2,3);distance(2,3)");
  EXPECT_EQ(lw::IndexOf(trail, 7777790)->GetFlags(), 0xFF03);
  const struct {
    int32_t id;
    int32_t index;
    const char16_t* second;
    int32_t flags;
  } refs[] = {{8888888, 7777777, u"Trail", 4},
              {8888889, 7777778, u"BBOX", 0},
              {8888890, 7777779, u"Count", 0},
              {8888891, 7777790, u"TimeMark", 0},
              {8888892, 7777791, u"Length", 0}};
  // Each reference runs from table 1010 to 65536 through an index of its own. The ASSERT stops the
  // test at a missing reference, before the null pointer could be used.
  for (const auto& r : refs) {
    SCOPED_TRACE(r.id);
    auto ref = lw::RefOf(layout, r.id);
    ASSERT_TRUE(ref);
    EXPECT_TRUE(ref->Connects(1010, 65536));
    EXPECT_EQ(ref->GetTargetIndex()->GetIndexID(), r.index);
    EXPECT_EQ(lw::Text(ref->GetSecondName()), r.second);
    EXPECT_EQ(ref->GetFlags(), r.flags);
  }
  // Trail is never given an object-root link.
  EXPECT_TRUE(layout->LinkObjectRoots());
  EXPECT_EQ(trail->GetObjectRootOrdinal(), 0);
  EXPECT_EQ(trail->GetFieldCount(), 6);
  // And a saved layout with Trail reads back: its library is a known plug-in.
  Held reloaded;
  EXPECT_TRUE(lw::Load(reloaded, lw::Save(layout))) << reloaded->GetLoadProblem();
  EXPECT_EQ(reloaded->GetRefCount(), layout->GetRefCount());
}

TEST(DbLayout, LinkStepRefusesAClashingObjectRootOrdinal) {
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Layout{})));
  ovnCUDSObjectPtr<ovnCDbTableLayout> t(new ovnCDbTableLayout(layout, 3000, u"Gap", 0));
  ovnCUDSObjectPtr<ovnCDbFieldLayout> f(new ovnCDbFieldLayout(u"Two", 2, 3, 0));
  t->AddFieldLayout(f);  // one field carrying ordinal 2: n + 1 is taken
  // The table joins after Load, so the explicit call below is the first link step to see it.
  layout->RegisterTable(t);
  EXPECT_FALSE(layout->LinkObjectRoots());
  // A refused link leaves the table as it was, without a half-added field.
  EXPECT_EQ(t->GetFieldCount(), 1);
}

}  // namespace
