// Layout file: every version 10..17 loads into a linked layout, the writer's
// exact bytes, save/reload round trips, and damaged or hostile files.
#include <gtest/gtest.h>

#include <algorithm>

#include "layoututil.h"
#include "ovnpool.h"
#include "ovndblayout.h"

namespace {

using lw::Held;

// Checks what a load adds by itself: four system tables and link 777 from Root to QuickSpell. Root
// ordinal 0 means that these tables get no object-root link of their own, unlike the tables in
// ExpectLinked. An ASSERT here leaves just this helper, and the calling test goes on.
void ExpectSystemTables(const ovnCDbLayout* layout) {
  const struct {
    int32_t id;
    const char16_t* name;
    int32_t fields;
  } rows[] = {{10, u"Root", 5}, {11, u"QuickSpell", 4}, {12, u"SyncLog", 2}, {13, u"SysVars", 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    auto t = lw::TableOf(layout, r.id);
    ASSERT_TRUE(t);
    EXPECT_EQ(lw::Text(t->GetName()), r.name);
    EXPECT_EQ(t->GetFieldCount(), r.fields);
    EXPECT_EQ(t->GetFlags(), 4);
    EXPECT_EQ(t->GetObjectRootOrdinal(), 0);
  }
  auto ref = lw::RefOf(layout, 777);
  ASSERT_TRUE(ref);
  EXPECT_TRUE(ref->Connects(10, 11));
  EXPECT_EQ(ref->GetTargetIndex()->GetIndexID(), 2000011);
  EXPECT_EQ(lw::Text(ref->GetName()), u"Root");
  EXPECT_EQ(lw::Text(ref->GetSecondName()), u"QuickSpell");
}

// Checks the three things that linking adds to a table: a last field called `<name>_ROID`, an
// index on it with ID 2000000 + id, and a reference from Root with ID 1000000 + id. For Waypoint,
// id 1000 with four fields of its own, that gives field 5, index 2001000 and reference 1001000.
// `ordinal` is compared with both the root ordinal and the field count, so the added field must be
// the last one.
void ExpectLinked(const ovnCDbLayout* layout, int32_t id, const char16_t* name, uint16_t ordinal) {
  SCOPED_TRACE(id);
  auto t = lw::TableOf(layout, id);
  ASSERT_TRUE(t);
  std::u16string roid = std::u16string(name) + u"_ROID";
  EXPECT_EQ(t->GetObjectRootOrdinal(), ordinal);
  EXPECT_EQ(t->GetFieldCount(), ordinal);
  auto f = lw::FieldOf(t, ordinal);
  ASSERT_TRUE(f);
  EXPECT_EQ(lw::Text(f->GetName()), roid);
  EXPECT_EQ(f->GetType(), 3);
  EXPECT_EQ(f->GetFlags(), 16u);
  auto i = lw::IndexOf(t, 2000000 + id);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->GetKeyCount(), 1);
  EXPECT_EQ(i->GetKeyOrdinal(0), ordinal);
  EXPECT_EQ(i->GetFlags(), 64);
  EXPECT_EQ(lw::Text(i->GetName()), roid);
  auto r = lw::RefOf(layout, 1000000 + id);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetSourceTable()->GetTableID(), 10);
  // Compares pointers, so the reference must target this very index object and not an equal copy
  // of it.
  EXPECT_EQ(r->GetTargetIndex(), i.get());
  EXPECT_EQ(r->GetSourceIndex(), nullptr);
  EXPECT_EQ(lw::Text(r->GetName()), u"Root");
  EXPECT_EQ(lw::Text(r->GetSecondName()), name);
  EXPECT_EQ(r->GetFlags(), 0);
}

TEST(LayoutFile, EveryVersionLoadsIntoALinkedLayout) {
  for (int version = 10; version <= 18; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    // A new layout for each version, so that nothing left from the previous pass can satisfy a
    // check.
    Held layout;
    ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Sample(version)))) << layout->GetLoadProblem();
    // Four system tables plus Waypoint and Route.
    EXPECT_EQ(layout->GetTableCount(), 6);
    ExpectSystemTables(layout);
    ExpectLinked(layout, 1000, u"Waypoint", 5);
    // Route has no fields in the sample, so its link field becomes ordinal 1.
    ExpectLinked(layout, 1001, u"Route", 1);
    EXPECT_EQ(layout->GetRefCount(), 4);  // 5, 777 and the two object-root links

    auto wp = lw::TableOf(layout, 1000);
    auto ref = lw::RefOf(layout, 5);
    ASSERT_TRUE(ref);
    EXPECT_TRUE(ref->Connects(1001, 1000));
    EXPECT_EQ(ref->GetFlags(), 6);
    EXPECT_TRUE(wp->HasQuickSpellFields());
    // What each version adds, and nothing before it.
    EXPECT_EQ(ref->GetObjectTypes() != nullptr, version >= 11);
    // Values that a version does not carry must read as 0, null or empty. Version 13, for example,
    // gives table flags 2, list number 3 and one list, but still a null default, extra value 0 and
    // an empty layout name.
    EXPECT_EQ(wp->GetFlags(), version >= 12 ? 2 : 0);
    EXPECT_EQ(ref->GetListNumber(), version >= 13 ? 3 : 0);
    EXPECT_EQ(layout->GetListCount(), version >= 13 ? 1 : 0);
    EXPECT_EQ(lw::FieldOf(wp, 4)->GetDefaultValue().IsNull(), version < 14);
    if (version >= 14) {
      EXPECT_EQ(lw::FieldOf(wp, 4)->GetDefaultValue().VariantGetAs<int32_t>(), 7);
    }
    EXPECT_EQ(wp->GetExtraValue(), version >= 15 ? 50 : 0);
    EXPECT_EQ(lw::Text(layout->GetName()), version >= 16 ? u"Trips" : u"");
    EXPECT_EQ(lw::Text(wp->GetStorageLibrary()), version >= 17 ? u"Stowvol.dll" : u"");
    EXPECT_EQ(lw::Text(wp->GetStorageFunctions()), version >= 17 ? u"bbox(2,3)" : u"");
  }
}

TEST(LayoutFile, EmptyLayoutSavesAsTwentyThreeBytesAndLoadsBack) {
  Held layout;
  const std::vector<uint8_t> want = {0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x00, 0, 0, 0, 0, 2, 0,
                                     0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0};
  EXPECT_EQ(lw::Save(layout), want);
  Held loaded;
  // Loads the literal bytes and not the output of Save, so a matching mistake in writer and reader
  // cannot hide here. No system table name is in these bytes: the four tables and link 777 come
  // from the load itself.
  ASSERT_TRUE(lw::Load(loaded, want));
  ExpectSystemTables(loaded);
  EXPECT_EQ(loaded->GetTableCount(), 4);
  EXPECT_EQ(loaded->GetRefCount(), 1);
}

// Walks the tables of both layouts in step, so their order must match too, while references are
// looked up by ID. Object type sets are not compared, because saving may leave them out of the
// file; the calling test checks those itself.
void ExpectSameLayout(const ovnCDbLayout* a, const ovnCDbLayout* b) {
  EXPECT_EQ(lw::Text(a->GetName()), lw::Text(b->GetName()));
  ASSERT_EQ(a->GetTableCount(), b->GetTableCount());
  ovnCUDSObjectPtr<ovnCDbTableEnum> ea, eb;
  ASSERT_TRUE(a->EnumTables(ea.Receive()) && b->EnumTables(eb.Receive()));
  ovnCUDSObjectPtr<ovnCDbTableLayout> ta, tb;
  while (ea->Next(ta.Receive())) {
    ASSERT_TRUE(eb->Next(tb.Receive()));
    SCOPED_TRACE(ta->GetTableID());
    EXPECT_EQ(ta->GetTableID(), tb->GetTableID());
    EXPECT_EQ(lw::Text(ta->GetName()), lw::Text(tb->GetName()));
    EXPECT_EQ(ta->GetFlags(), tb->GetFlags());
    EXPECT_EQ(ta->GetExtraValue(), tb->GetExtraValue());
    EXPECT_EQ(ta->GetObjectRootOrdinal(), tb->GetObjectRootOrdinal());
    EXPECT_EQ(lw::Text(ta->GetStorageLibrary()), lw::Text(tb->GetStorageLibrary()));
    EXPECT_EQ(lw::Text(ta->GetStorageFunctions()), lw::Text(tb->GetStorageFunctions()));
    ASSERT_EQ(ta->GetFieldCount(), tb->GetFieldCount());
    // Field ordinals start at 1, so the last one equals the field count.
    for (uint16_t n = 1; n <= ta->GetFieldCount(); ++n) {
      auto fa = lw::FieldOf(ta, n), fb = lw::FieldOf(tb, n);
      ASSERT_TRUE(fa && fb);
      EXPECT_EQ(lw::Text(fa->GetName()), lw::Text(fb->GetName()));
      EXPECT_EQ(fa->GetType(), fb->GetType());
      EXPECT_EQ(fa->GetFlags(), fb->GetFlags());
      EXPECT_EQ(VariantSortCompare(fa->GetDefaultValue(), fb->GetDefaultValue()), 0);
    }
    // Has to come before the loop below, which stops at the shorter of the two enumerations and
    // would let a missing index pass unnoticed.
    ASSERT_EQ(ta->GetIndexCount(), tb->GetIndexCount());
    ovnCUDSObjectPtr<ovnCDbIndexEnum> ia, ib;
    ASSERT_TRUE(ta->EnumIndexes(ia.Receive()) && tb->EnumIndexes(ib.Receive()));
    ovnCUDSObjectPtr<ovnCDbIndexLayout> xa, xb;
    while (ia->Next(xa.Receive()) && ib->Next(xb.Receive())) {
      EXPECT_TRUE(xa->IsEqual(xb));
      EXPECT_EQ(xa->GetIndexID(), xb->GetIndexID());
    }
    // Catches a reference registered a second time with its table, which the map of references by
    // ID would not show.
    EXPECT_EQ(ta->GetTableRefCount(), tb->GetTableRefCount());
  }
  // The loop below visits just the references of `a`; equal counts are what reveal an extra one in
  // `b`.
  ASSERT_EQ(a->GetRefCount(), b->GetRefCount());
  for (const auto& entry : a->GetRefMap()) {
    SCOPED_TRACE(entry.first);
    const ovnCDbRefLayout* ra = entry.second.get();
    auto rb = lw::RefOf(b, entry.first);
    ASSERT_TRUE(rb);
    EXPECT_TRUE(
        rb->Connects(ra->GetSourceTable()->GetTableID(), ra->GetTargetTable()->GetTableID()));
    EXPECT_EQ(lw::Text(ra->GetName()), lw::Text(rb->GetName()));
    EXPECT_EQ(lw::Text(ra->GetSecondName()), lw::Text(rb->GetSecondName()));
    EXPECT_EQ(ra->GetFlags(), rb->GetFlags());
    EXPECT_EQ(ra->GetListNumber(), rb->GetListNumber());
    EXPECT_EQ(ra->GetTargetIndex()->GetIndexID(), rb->GetTargetIndex()->GetIndexID());
    // Object-root links have no source index, so null is mapped to 0 before the IDs are compared.
    EXPECT_EQ(ra->GetSourceIndex() ? ra->GetSourceIndex()->GetIndexID() : 0,
              rb->GetSourceIndex() ? rb->GetSourceIndex()->GetIndexID() : 0);
  }
  EXPECT_EQ(a->GetListCount(), b->GetListCount());
}

// Found 2026-12: saving emptied object type sets in memory, and reading a
// saved layout linked every table a second time (duplicate ids).
TEST(LayoutFile, SavedLayoutReloadsEqualWithoutChangingOrDoubling) {
  lw::Layout desc = lw::Sample(17);
  // A reference out of Root carries a type set that survives the file.
  desc.refs.push_back({10, 1000, 0, 1, u"Root", u"Named", 40, 0, {1001}});
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(desc))) << layout->GetLoadProblem();
  // Saving comes before the type set checks on purpose: they have to see the layout as Save left
  // it.
  const std::vector<uint8_t> first = lw::Save(layout);
  // The route reference's types are left out of the file, not out of memory.
  ASSERT_TRUE(lw::RefOf(layout, 5)->GetObjectTypes());
  EXPECT_EQ(lw::RefOf(layout, 5)->GetObjectTypes()->GetCount(), 2);

  Held reloaded;
  ASSERT_TRUE(lw::Load(reloaded, first)) << reloaded->GetLoadProblem();
  ExpectSameLayout(layout, reloaded);
  // Waypoint must still end at field 5. Had the link been added again on top of a saved one, it
  // would have six fields.
  ExpectLinked(reloaded, 1000, u"Waypoint", 5);
  ExpectLinked(reloaded, 1001, u"Route", 1);
  EXPECT_TRUE(lw::RefOf(reloaded, 40)->GetObjectTypes()->HasType(1001));
  EXPECT_EQ(lw::RefOf(reloaded, 5)->GetObjectTypes(), nullptr);
  // A third generation is byte for byte the second.
  EXPECT_EQ(lw::Save(reloaded), first);
}

// Skipped items must not make the load fail, and the items after them must still be read from the
// right position.
TEST(LayoutFile, ItemsTheReaderSkips) {
  lw::Layout desc = lw::Sample(13);
  // A system-table record (read whole, then dropped), a reference between
  // two system tables, two identical indexes and a negative list count.
  desc.tables.insert(desc.tables.begin(),
                     lw::Table{5, u"Old", {{u"X", 1, 0, 3}}, {{{1}, u"IX", 0, 1}}});
  // Waypoint is now at position 1, because the system-table record was inserted in front of it.
  desc.tables[1].indexes.push_back(desc.tables[1].indexes[0]);
  desc.refs.push_back({12, 13, 0, 4000000, u"SyncLog", u"SysVars", 99, 0, {}});
  // With no lists left, the list count is the last four bytes of the file, which the loop below
  // overwrites. All bits set reads as -1.
  desc.lists.clear();
  std::vector<uint8_t> bytes = lw::Write(desc);
  for (int i = 0; i < 4; ++i) bytes[bytes.size() - 1 - i] = 0xFF;  // list count -1
  Held layout;
  ASSERT_TRUE(lw::Load(layout, bytes)) << layout->GetLoadProblem();
  EXPECT_EQ(layout->GetTableCount(), 6);
  EXPECT_FALSE(lw::TableOf(layout, 5));
  EXPECT_FALSE(lw::RefOf(layout, 99));
  // The file holds three indexes for Waypoint, one of them a duplicate. Dropping it leaves two,
  // and the object-root index makes three again; a kept duplicate would give four.
  EXPECT_EQ(lw::TableOf(layout, 1000)->GetIndexCount(), 3);  // two + object root
  EXPECT_EQ(layout->GetListCount(), 0);
}

// Tries each length from 0 up to one byte less than the whole file. A cut that falls exactly
// between two records must fail as well, since the counts promise more data.
TEST(LayoutFile, EveryCutShortFileFails) {
  const std::vector<uint8_t> full = lw::Write(lw::Sample(17));
  for (size_t n = 0; n < full.size(); ++n) {
    SCOPED_TRACE("first " + std::to_string(n) + " bytes");
    Held layout;
    std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(lw::Load(layout, cut));
    EXPECT_FALSE(layout->GetLoadProblem().empty());
  }
}

struct Damage {
  const char* legend;
  // A plain function pointer is enough because the lambdas in the table capture nothing. It edits
  // the sample before it is written to bytes.
  void (*apply)(lw::Layout&);
};

// Every row damages a new version 17 sample, so a refusal comes from that one change. Two rows
// depend on the link IDs: 1001001 is the reference that linking makes for Route, 1000000 + 1001,
// and 2147483000 + 1000000 exceeds the 32-bit maximum of 2147483647.
TEST(LayoutFile, HostileOrInconsistentFilesAreRefused) {
  const Damage rows[] = {
      {"field ordinals skip one", [](lw::Layout& l) { l.tables[0].fields[2].ordinal = 4; }},
      {"field ordinals out of order",
       [](lw::Layout& l) {
         // Ordinals 1 and 2 are both present, just swapped, so the reader must check their order
         // and not merely that the set is complete.
         l.tables[0].fields[0].ordinal = 2;
         l.tables[0].fields[1].ordinal = 1;
       }},
      {"field ordinal 0",
       [](lw::Layout& l) {
         l.tables[1].fields = {{u"A", 0, 0, 3}};
       }},
      {"field ordinal past the end",
       [](lw::Layout& l) {
         // As the table's single field it would have to be ordinal 1.
         l.tables[1].fields = {{u"A", 65535, 0, 3}};
       }},
      {"index key 0", [](lw::Layout& l) { l.tables[0].indexes[0].keys = {0}; }},
      {"index key past the fields",
       [](lw::Layout& l) {
         // Waypoint has four fields in the file. Ordinal 5 exists once the link field is added, so
         // keys have to be checked against the fields read from the file.
         l.tables[0].indexes[1].keys = {2, 5};
       }},
      {"storage library with a path",
       [](lw::Layout& l) { l.tables[0].library = u"..\\..\\evil.dll"; }},
      {"storage library absolute",
       [](lw::Layout& l) { l.tables[0].library = u"/tmp/Stowvol.dll"; }},
      {"unknown storage library", [](lw::Layout& l) { l.tables[0].library = u"Other.dll"; }},
      {"table id twice", [](lw::Layout& l) { l.tables[1].id = 1000; }},
      {"reference id twice", [](lw::Layout& l) { l.refs.push_back(l.refs[0]); }},
      {"reference id of a link taken", [](lw::Layout& l) { l.refs[0].id = 1001001; }},
      {"reference to a missing table", [](lw::Layout& l) { l.refs[0].target = 1500; }},
      {"reference to a missing index", [](lw::Layout& l) { l.refs[0].targetIndex = 9; }},
      {"missing source index", [](lw::Layout& l) { l.refs[0].sourceIndex = 3; }},
      {"table id too large for link ids", [](lw::Layout& l) { l.tables[1].id = 2147483000; }},
      {"list names a missing reference", [](lw::Layout& l) { l.lists[0].ref3 = 6; }},
      {"undefined default value kind",
       [](lw::Layout& l) {
         l.tables[0].fields[0].defaultValue = {2, 0, 0, 0};
       }},
  };
  for (const Damage& row : rows) {
    SCOPED_TRACE(row.legend);
    lw::Layout desc = lw::Sample(17);
    row.apply(desc);
    Held layout;
    EXPECT_FALSE(lw::Load(layout, lw::Write(desc)));
    EXPECT_FALSE(layout->GetLoadProblem().empty());
  }
}

// The name matches without regard to case, with or without `.dll`. A directory, a drive prefix,
// another extension, extra letters or an empty name make it unknown.
TEST(LayoutFile, KnownStoragePluginNames) {
  const struct {
    const char16_t* name;
    bool known;
  } rows[] = {{u"Stowvol", true},     {u"Stowvol.dll", true},
              {u"STOWVOL.DLL", true}, {u"Stowvol.so", false},
              {u"Stowvolx", false},   {u"\\Windows\\Stowvol.dll", false},
              {u"C:Stowvol", false},  {u"", false}};
  for (const auto& r : rows) {
    // Narrows each char16_t to a char for the trace text, which works because the names are plain
    // ASCII.
    SCOPED_TRACE(std::string(r.name, r.name + std::char_traits<char16_t>::length(r.name)));
    EXPECT_EQ(ovnIsKnownStoragePlugin(r.name), r.known);
  }
}

// Counts are stored low byte first. 2^31 turns negative as a signed 32-bit number, but 2^31 - 1
// stays positive, so a test for negative counts alone would not stop it; the load has to fail when
// the data runs out.
TEST(LayoutFile, ForgedCountsEndAtTheEndOfTheData) {
  const struct {
    const char* legend;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {"version 10 table count -2", {0xFE, 0xFF, 0xFF, 0xFF}},
      {"table count 2^31", {0xFF, 0xFF, 0xFF, 0xFF, 17, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x80}},
      {"field count 2^31", {0xFF, 0xFF, 0xFF, 0xFF, 12, 0, 1, 0, 0, 0, 0xE8, 3, 0,   0,
                            0,    0,    0,    0,    2,  0, 0, 0, 0, 0, 0,    0, 0x80}},
      {"key count 2^31 - 1", {0x01, 0, 0, 0, 0xE8, 3, 0, 0,    0,    0,    0,    0, 2, 0,
                              0,    0, 0, 1, 0,    0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.legend);
    Held layout;
    EXPECT_FALSE(lw::Load(layout, r.bytes));
    // A table whose record could not be read to its end must not stay in the layout.
    EXPECT_EQ(layout->GetTableCount(), 0);
  }
}

TEST(LayoutFile, FailedListCountKeepsTablesUnlinked) {
  std::vector<uint8_t> bytes = lw::Write(lw::Sample(13));
  // Stepping back 20 bytes from the end of a shorter vector would be undefined behaviour.
  ASSERT_GT(bytes.size(), 20u);
  bytes.erase(bytes.end() - 20, bytes.end());  // no list count, no list
  Held layout;
  EXPECT_FALSE(lw::Load(layout, bytes));
  // The tables were read before the failure and stay in the layout, but linking has not run:
  // Waypoint keeps its four fields and has no root ordinal, where a full load gives five fields
  // and ordinal 5.
  auto wp = lw::TableOf(layout, 1000);
  ASSERT_TRUE(wp);
  EXPECT_EQ(wp->GetObjectRootOrdinal(), 0);
  EXPECT_EQ(wp->GetFieldCount(), 4);
}

// Both loads carry the same table and reference IDs, and repeated IDs are refused within a file,
// so the second load succeeds only if the first one's contents are gone by then.
TEST(LayoutFile, ASecondLoadReplacesTheFirst) {
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Sample(17))));
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Sample(17))));
  EXPECT_EQ(layout->GetTableCount(), 6);
  EXPECT_EQ(layout->GetRefCount(), 4);
  EXPECT_EQ(layout->GetListCount(), 1);
  EXPECT_EQ(lw::TableOf(layout, 1000)->GetFieldCount(), 5);
}

TEST(LayoutFile, SaveFailsOnAShortWriteAndOnAnUnlinkedReference) {
  Held layout;
  ASSERT_TRUE(lw::Load(layout, lw::Write(lw::Sample(17))));
  const size_t full = lw::Save(layout).size();
  // The cuts fall before the first byte, near the start, in the middle and just before the last
  // byte. `size_t{}` gives all four values one type, which the braced list needs.
  for (size_t limit : {size_t{0}, size_t{5}, full / 2, full - 1}) {
    SCOPED_TRACE(limit);
    struct Limited : lw::Sink {
      // A local class cannot use the loop variable of the same name, so the value is copied into
      // this member after construction.
      size_t limit = 0;
      // Passes on no more than the room left. With a limit of 5 and 4 bytes held, a 2-byte write
      // is cut to 1. The inner min keeps the subtraction from wrapping below zero once the limit
      // is reached.
      int32_t Write(const void* p, uint32_t size, uint32_t* written) override {
        const uint32_t n =
            static_cast<uint32_t>(std::min<size_t>(size, limit - std::min(limit, data.size())));
        return lw::Sink::Write(p, n, written);
      }
    } sink;
    sink.limit = limit;
    EXPECT_FALSE(layout->Save(sink));
  }
  // This reference has null for both ends and is registered with Waypoint, so Save meets it among
  // that table's references.
  ovnCUDSObjectPtr<ovnCDbRefLayout> loose(new ovnCDbRefLayout(nullptr, nullptr, u"A", u"B", 77, 0));
  lw::TableOf(layout, 1000)->RegisterRef(loose);
  // An unlimited sink, so the failure below cannot come from a short write.
  lw::Sink sink;
  EXPECT_FALSE(layout->Save(sink));
}

}  // namespace

namespace {

class LayoutOutOfMemory : public ::testing::Test {
 protected:
  // Switches the forced failures off even if a test ends early; otherwise they would carry over
  // into whatever runs next.
  void TearDown() override { ovnPoolFailNextAllocations(0); }
};

// Whatever allocation runs out, the load reports failure and frees what it
// had built (the leak checker of the test build watches this).
TEST_F(LayoutOutOfMemory, LoadFailsCleanly) {
  // Built before any failure is armed, so that the counted allocations are those of the load and
  // not of the writer.
  const std::vector<uint8_t> bytes = lw::Write(lw::Sample(17));
  for (int32_t count : {1, 2, 5, 20, 100000}) {
    SCOPED_TRACE(count);
    lw::Held layout;
    ovnPoolFailNextAllocations(count);
    const bool ok = lw::Load(layout, bytes);
    // Must come before the reload below: after a count of 100000, failures would still be pending
    // and that load would fail too.
    ovnPoolFailNextAllocations(0);
    EXPECT_FALSE(ok);
    // The same object must be usable again after a failed load, once it has been cleared.
    layout->Clear();
    EXPECT_TRUE(lw::Load(layout, bytes)) << layout->GetLoadProblem();
  }
}

}  // namespace
