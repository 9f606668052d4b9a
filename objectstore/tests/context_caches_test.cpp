// Read-state counters, the rowset cache of record navigation and the
// process-wide layout cache.
#include <gtest/gtest.h>

#include <string>

#include "ovncontextcaches.h"
#include "ovndblayout.h"
#include "ovnrecord.h"
#include "ovnudsstatus.h"

namespace {

// Exercises three caches that contexts depend on, without opening a volume. Read-state counters
// must tell one table's writes from another's and keep growing. The rowset cache is driven with
// probe rowsets: they are stored, given back once, then acquired by a record whose table and key
// select and position them. The layout cache is process-wide, so its test has to remove every use
// it adds, or the entry would remain for later tests.
TEST(ovnCUDSRdStateInfo, CountersStartAtZeroAndGrowPerTable) {
  ovnCUDSRdStateInfo state;
  EXPECT_EQ(state.GetRdState(1000), 0u);
  EXPECT_EQ(state.UpdateRdState(1000), 1u);
  EXPECT_EQ(state.UpdateRdState(1000), 2u);
  EXPECT_EQ(state.UpdateRdState(1000), 3u);
  EXPECT_EQ(state.GetRdState(1000), 3u);
  // The ids lie at both edges of the 1000..1255 range and far from it, including a negative one,
  // and each must start its own count.
  const int32_t others[] = {1255, 1256, 999, 10, -5};
  for (int32_t id : others) {
    SCOPED_TRACE(id);
    EXPECT_EQ(state.GetRdState(id), 0u);
    EXPECT_EQ(state.UpdateRdState(id), 1u);
    EXPECT_EQ(state.GetRdState(id), 1u);
  }
  EXPECT_EQ(state.GetRdState(1000), 3u) << "tables count apart";
}

// Found 2026-12: tables outside 1000..1255 counted with 8 bits, so after 256
// writes a record cache saw its old count again and kept a stale record.
TEST(ovnCUDSRdStateInfo, OtherTablesDoNotWrapAfter256Writes) {
  ovnCUDSRdStateInfo state;
  const uint32_t seen = state.UpdateRdState(2000);
  // The count goes from 1 to 257. In 8 bits that would be 1 again, equal to seen, and a write
  // would go unnoticed.
  for (int32_t i = 0; i < 256; ++i) state.UpdateRdState(2000);
  EXPECT_NE(state.GetRdState(2000), seen);
  EXPECT_EQ(state.GetRdState(2000), 257u);
}

// A rowset that records how the cache drives it.
class ProbeRowset : public ovnCUDSRowset {
 public:
  ProbeRowset() : ovnCUDSRowset(0) {}
  int32_t MoveFirst() override { return UDS_S_NOMOREROWS; }
  int32_t MoveNext() override { return UDS_S_NOMOREROWS; }
  int32_t GetRecord(ovnCUDSRecord**) override { return UDS_S_NOMOREROWS; }
  // The key is noted before the answer is given, so a test can read which value of the record was
  // used for positioning.
  bool SetKeySearchCriteria(int32_t key) override {
    lastKey = key;
    return acceptKey;
  }
  bool BindToContext(ovnCUDSContext* context) override {
    boundTo = context;
    ++binds;
    return true;
  }
  int32_t lastKey = -1;
  bool acceptKey = true;
  ovnCUDSContext* boundTo = nullptr;
  int32_t binds = 0;
};

// Supplies a table id for records to be bound to; its storage operations are stubs, since the
// rowset cache test reads no rows.
class TypedTable : public ovnCUDSTable {
 public:
  explicit TypedTable(int32_t id) : ovnCUDSTable(nullptr, id) {}
  int32_t OpenRowset(ovnCUDSRestriction*, ovnCUDSRowset**) override { return UDS_E_NOTIMPL; }
  int32_t WriteRecord(ovnCUDSRecord*) override { return UDS_E_NOTIMPL; }
  int32_t DeleteRecord(ovnCUDSRecord*) override { return UDS_E_NOTIMPL; }
};

// A record of `table` with two integer fields and an object id.
ovnCUDSRecordPtr MakeRecord(ovnCUDSTable* table, int32_t oid, int32_t field2) {
  ovnCStdVariant values[2];
  values[0].VariantSetInt32(5);
  // The propid packs the field ordinal into the high 16 bits and the type into the low 16, so this
  // is field 1 and the next is field 2.
  values[0].propid = (1u << 16) | CEVT_I4;
  values[1].VariantSetInt32(field2);
  values[1].propid = (2u << 16) | CEVT_I4;
  ovnCUDSRecordPtr r(ovnCUDSRecord::Create());
  EXPECT_TRUE(r->BindToTableEx(table, values, 2, false, -1));
  r->SetOID(oid);
  return r;
}

TEST(ovnCUDSRowsetCache, LendsEachRowsetOnceAndPositionsItByIdOrField) {
  ovnCUDSObjectPtr<ovnCUDSRowsetCache> cache(new ovnCUDSRowsetCache());
  ovnCUDSObjectPtr<ovnCUDSContext> context(new ovnCUDSContext());
  ovnCUDSObjectPtr<TypedTable> owners(new TypedTable(1001));
  ovnCUDSObjectPtr<TypedTable> children(new TypedTable(1002));
  ovnCUDSObjectPtr<ProbeRowset> byId(new ProbeRowset());
  ovnCUDSObjectPtr<ProbeRowset> byField(new ProbeRowset());
  ovnCUDSObjectPtr<ProbeRowset> late(new ProbeRowset());

  // The third argument selects the key: 0 stands for the record's object id, another number for
  // the field of that ordinal. The fourth is the table whose records the slot serves.
  cache->StoreRowset(7, byId, 0, 1001, false);
  cache->StoreRowset(7, late, 0, 1001, false);
  cache->StoreRowset(7, byField, 2, 1002, false);
  EXPECT_FALSE(late->GetAcquiredFromPoolStatus()) << "a taken slot keeps its first rowset";
  // Stored rowsets count as lent until they are first given back.
  cache->ReturnRowset(byId);
  cache->ReturnRowset(byField);

  ovnCUDSRecordPtr owner = MakeRecord(owners, 42, 0);
  ovnCUDSObjectPtr<ovnCUDSRowset> got;
  int32_t kind = 0;
  bool self = true;
  // The owner belongs to table 1001, so the slot stored for that table is chosen and keyed with
  // the object id 42.
  ASSERT_TRUE(cache->AcquireRowset(context, 7, owner, 1, got.Receive(), &kind, &self));
  EXPECT_EQ(got.get(), byId.get());
  EXPECT_EQ(kind, 1);
  EXPECT_FALSE(self);
  EXPECT_EQ(byId->lastKey, 42);
  EXPECT_EQ(byId->boundTo, context.get());
  EXPECT_FALSE(cache->AcquireRowset(context, 7, owner, 1, got.Receive(), &kind, &self))
      << "still lent";

  ovnCUDSRecordPtr child = MakeRecord(children, 9, 77);
  ASSERT_TRUE(cache->AcquireRowset(context, 7, child, 1, got.Receive(), &kind, &self));
  EXPECT_EQ(got.get(), byField.get());
  EXPECT_EQ(kind, 2);
  // The key is the 77 of field 2, not the child's object id 9.
  EXPECT_EQ(byField->lastKey, 77);

  cache->ReturnRowset(byId);
  // Giving a rowset back also unbinds it, so an idle one does not keep pointing at the context
  // that last used it.
  EXPECT_EQ(byId->boundTo, nullptr);
  ASSERT_TRUE(cache->AcquireRowset(context, 7, owner, 1, got.Receive(), &kind, &self));

  EXPECT_FALSE(cache->AcquireRowset(context, 8, owner, 1, got.Receive(), &kind, &self))
      << "unknown reference";
  EXPECT_FALSE(cache->AcquireRowset(context, 7, nullptr, 1, got.Receive(), &kind, &self));
  cache->Clear();
  EXPECT_EQ(cache->GetEntryCount(), 0);
  got.Release();
  owner.Release();
  child.Release();
}

// Returns a layout holding just the four system tables; the caller's smart pointer takes the first
// reference. The number of tables shows later whether the layout was cleared.
ovnCDbLayout* SmallLayout() {
  ovnCDbLayout* layout = new ovnCDbLayout();
  layout->AddSystemTables();
  return layout;
}

// Found 2026-12: a second context opened on the same layout path lost its
// layout when the first one closed.
TEST(ovnLayoutCache, LayoutStaysUntilTheLastContextOfItsPathCloses) {
  const char16_t* path = u"\\Store\\Shared.lay";
  ovnCUDSObjectPtr<ovnCDbLayout> layout(SmallLayout());
  ovnCUDSObjectPtr<ovnCDbLayout> other(SmallLayout());
  ovnLayoutCache::Add(path, layout);
  // The second Add raises the use count to 2 but does not replace the cached layout.
  ovnLayoutCache::Add(path, other);
  EXPECT_EQ(ovnLayoutCache::GetUseCount(path), 2);
  ovnCUDSObjectPtr<ovnCDbLayout> found;
  ASSERT_TRUE(ovnLayoutCache::Find(path, found.Receive()));
  EXPECT_EQ(found.get(), layout.get()) << "the first layout of a path stays";

  ovnLayoutCache::Remove(path);
  // One use is left, so the layout is still found and still has its tables.
  ASSERT_TRUE(ovnLayoutCache::Find(path, found.Receive()));
  EXPECT_EQ(layout->GetTableCount(), 4);

  ovnLayoutCache::Remove(path);
  EXPECT_FALSE(ovnLayoutCache::Find(path, found.Receive()));
  EXPECT_EQ(found.get(), nullptr);
  EXPECT_EQ(layout->GetTableCount(), 0) << "the last close clears the layout";

  // A surplus Remove and one for an unknown path must both do nothing; the count stays at 0
  // instead of going below.
  ovnLayoutCache::Remove(path);
  ovnLayoutCache::Remove(u"\\Never\\Cached.lay");
  EXPECT_EQ(ovnLayoutCache::GetUseCount(path), 0);
  EXPECT_FALSE(ovnLayoutCache::Find(u"\\store\\shared.lay", found.Receive()))
      << "paths compare exactly";
  // The cache did not keep this layout, so no Remove has cleared it and the test does so itself.
  other->Clear();
}

}  // namespace
