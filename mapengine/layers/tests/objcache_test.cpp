// Object kinds, the layer lock pool and the per-map caches.
#include "kx/layers/objcache.h"

#include <future>
#include <thread>

#include "kx/layers/layertable.h"
#include "kx/records/cell_index.h"
#include "layer_fixture.h"

namespace {

class ObjCache : public lt::LayerTest {};

// Counts allocations only, not reallocations or frees; the test sets it to 0 before it measures.
int g_altAllocs = 0;
// The three functions must be installed together, since a block from this one has to go back
// through AltFree.
void* AltAlloc(uint32_t n) {
  ++g_altAllocs;
  return std::malloc(n);
}
void* AltRealloc(void* p, uint32_t n) { return std::realloc(p, n); }
void AltFree(void* p) { std::free(p); }

TEST_F(ObjCache, TypedAllocationZeroFillsAndChoosesTheAllocatorByKind) {
  // The kinds must be installed first, because a typed allocation takes its element size from the
  // registered kind and gives null for one that is not registered.
  kxLayersInstallKinds();
  EXPECT_EQ(kxMemKindSize(kxKindLoadedMap), sizeof(kxCLayerTable));
  auto* map = static_cast<uint8_t*>(kxMemAllocTyped(kxKindLoadedMap, 1));
  ASSERT_NE(map, nullptr);
  for (size_t i = 0; i < sizeof(kxCLayerTable); ++i) ASSERT_EQ(map[i], 0) << i;
  kxMemFreeTyped(kxKindLoadedMap, map);

  // The allocator is changed only while no typed block of this test is alive: map is freed above,
  // and d and c are freed before it is taken out again. A block would otherwise go back to a heap
  // it did not come from.
  kxMemSetAltAllocator(&AltAlloc, &AltRealloc, &AltFree);
  g_altAllocs = 0;
  void* d = kxMemAllocTyped(kxKindDecoder, 1);
  EXPECT_EQ(g_altAllocs, 1);
  kxMemFreeTyped(kxKindDecoder, d);
  void* c = kxMemAllocTyped(kxKindBlockCursor, 1);
  EXPECT_EQ(g_altAllocs, 1);  // engine heap
  kxMemFreeTyped(kxKindBlockCursor, c);
  kxMemSetAltAllocator(nullptr, nullptr, nullptr);
}

// Found: the product of count and element size was kept in 16 bits, so a
// large count gave a small block. Now the whole product counts and one
// that does not fit 32 bits gives null.
TEST_F(ObjCache, TypedAllocationNeverTruncatesCountTimesSize) {
  kxLayersInstallKinds();
  const uint32_t size = kxMemKindSize(kxKindLayerCursor);
  // This is the smallest count whose product passes 65535. If the size were 48, the count would be
  // 1366 and the product 65568, of which 16 bits would keep only 32.
  const uint32_t count = 65536 / size + 1;  // product above 16 bits
  auto* p = static_cast<uint8_t*>(kxMemAllocTyped(kxKindLayerCursor, count));
  ASSERT_NE(p, nullptr);
  p[static_cast<size_t>(count) * size - 1] = 1;  // the whole block is there (ASan checks)
  kxMemFreeTyped(kxKindLayerCursor, p);
  // For any size above 1 this product does not fit 32 bits, so the call must fail and not wrap.
  EXPECT_EQ(kxMemAllocTyped(kxKindLayerCursor, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(kxMemAllocTyped(kxKindLayerQuery, 1), nullptr) << "a kind nobody registered";
  EXPECT_EQ(kxMemAllocTyped(42, 1), nullptr);
}

TEST_F(ObjCache, LockCallsPassWhileThereIsNoPool) {
  // A plain int will do as a cursor here: the lock calls tell cursors apart by address.
  int cursor = 0;
  EXPECT_TRUE(kxLayerLock(&cursor));
  EXPECT_TRUE(kxLayerTryLock(&cursor));
  EXPECT_TRUE(kxLayerUnlock(&cursor));
  // -1 means that there is no pool, which differs from a pool with no free slot.
  EXPECT_EQ(kxLayerLockSlotCount(), -1);
}

TEST_F(ObjCache, SixthCursorAddsASlotThatStaysAndIsReused) {
  ASSERT_TRUE(kxLayerLockPoolInit(5));
  EXPECT_EQ(kxLayerLockSlotCount(), 5);
  // Seven cursors, but at most six locked at a time, so the second round needs no new slot
  // although cursor 6 was not locked before.
  int cursors[7];
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(kxLayerLock(&cursors[i]));
  EXPECT_EQ(kxLayerLockSlotCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(kxLayerUnlock(&cursors[i]));
  EXPECT_EQ(kxLayerLockSlotCount(), 6);
  for (int i = 1; i < 7; ++i) ASSERT_TRUE(kxLayerLock(&cursors[i]));
  EXPECT_EQ(kxLayerLockSlotCount(), 6) << "freed slots are lent again";
  for (int i = 1; i < 7; ++i) kxLayerUnlock(&cursors[i]);
  // The slot that cursor 0 once had has been lent to others, so a late unlock must not release it.
  EXPECT_FALSE(kxLayerUnlock(&cursors[0])) << "a cursor without a slot";
}

TEST_F(ObjCache, SameThreadNestsAndMustUnlockTwice) {
  ASSERT_TRUE(kxLayerLockPoolInit(5));
  int cursor = 0;
  ASSERT_TRUE(kxLayerLock(&cursor));
  // For the thread that already holds the lock, a try-lock nests just like a lock and adds to the
  // count.
  ASSERT_TRUE(kxLayerTryLock(&cursor));
  EXPECT_EQ(kxLayerLockCount(&cursor), 2);
  EXPECT_TRUE(kxLayerUnlock(&cursor));
  EXPECT_EQ(kxLayerLockCount(&cursor), 1);
  EXPECT_TRUE(kxLayerUnlock(&cursor));
  EXPECT_EQ(kxLayerLockCount(&cursor), 0);
}

TEST_F(ObjCache, ForeignTryLockFailsAtOnceAndLockWaitsForTheHolder) {
  ASSERT_TRUE(kxLayerLockPoolInit(5));
  int cursor = 0;
  // The two promises fix the order: held is set once the lock is taken, and release keeps it taken
  // until the checks on this thread are done.
  std::promise<void> held, release;
  std::thread holder([&] {
    kxLayerLock(&cursor);
    held.set_value();
    release.get_future().wait();
    kxLayerUnlock(&cursor);
  });
  held.get_future().wait();
  EXPECT_FALSE(kxLayerTryLock(&cursor));
  EXPECT_FALSE(kxLayerUnlock(&cursor)) << "only the holder unlocks";

  // A waiter counts in the slot but does not take the token: the holder is
  // still the one named, and a try-lock of a third party still fails.
  std::promise<void> got;
  std::thread waiter([&] {
    kxLayerLock(&cursor);
    got.set_value();
    kxLayerUnlock(&cursor);
  });
  auto gotFuture = got.get_future();
  // Nothing signals that a thread has begun to wait, so the count is polled for up to 200 times 5
  // ms, about a second.
  for (int i = 0; i < 200 && kxLayerLockCount(&cursor) < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(kxLayerLockCount(&cursor), 2);
  // A wait of 0 ms only asks whether the waiter has got through yet.
  EXPECT_EQ(gotFuture.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_FALSE(kxLayerTryLock(&cursor));
  release.set_value();
  // Ten seconds is an upper limit and not a delay: the wait ends as soon as the waiter gets the
  // lock.
  EXPECT_EQ(gotFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  holder.join();
  waiter.join();
  EXPECT_EQ(kxLayerLockCount(&cursor), 0);
  EXPECT_TRUE(kxLayerTryLock(&cursor));
  kxLayerUnlock(&cursor);
}

// Found: with the mutex table full a cursor ran its operation without any
// lock. Now the lock fails and the cursor operation is refused.
TEST_F(ObjCache, FullMutexTableFailsTheLock) {
  // The pool must be made before the table is filled, so that its one slot already has a mutex.
  ASSERT_TRUE(kxLayerLockPoolInit(1));
  std::vector<int32_t> taken;
  // Create gives a negative number once the table is full, which ends the loop.
  for (int32_t m; (m = kxCMutexTable::Create()) >= 0;) taken.push_back(m);
  int a = 0, b = 0;
  EXPECT_TRUE(kxLayerLock(&a));  // the pool's one slot
  EXPECT_FALSE(kxLayerLock(&b));
  // The failed lock leaves no count behind, so b has nothing to unlock.
  EXPECT_EQ(kxLayerLockCount(&b), 0);
  kxLayerUnlock(&a);
  EXPECT_TRUE(kxLayerLock(&b)) << "the freed slot serves";
  kxLayerUnlock(&b);
  // The table is shared by the process, and later tests need free entries in it.
  for (int32_t m : taken) kxCMutexTable::Destroy(m);
}

TEST_F(ObjCache, DecoderCacheHandsOutOneDecoderPerType) {
  lt::DecoderTypes types;
  // The cache makes a decoder through the constructor registered for its type, so type 17 must be
  // registered before the first take.
  kxRegisterDecoderType(17, &lt::MakeBoxDecoder);
  kxCDecoderCache* cache = kxDecoderCacheCreate();
  ASSERT_NE(cache, nullptr);
  EXPECT_NE(cache->decoders[15], nullptr) << "created with the cache";
  EXPECT_EQ(cache->decoders[17], nullptr) << "made on first use";
  ASSERT_NE(kxDecoderCacheTake(cache, 17), nullptr);
  EXPECT_NE(cache->decoders[17], nullptr);
  kxRegisterDecoderType(17, nullptr);
  kxCRecordDecoder* d = kxDecoderCacheTake(cache, 15);
  ASSERT_NE(d, nullptr);
  // The one decoder of type 15 is lent out, and the cache gives null instead of making a second.
  EXPECT_EQ(kxDecoderCacheTake(cache, 15), nullptr);
  EXPECT_EQ(kxDecoderCacheTake(cache, 22), nullptr);
  EXPECT_EQ(kxDecoderCacheTake(cache, 12), nullptr) << "no constructor for type 12";
  d->state = kxDecodeDone;
  EXPECT_TRUE(kxDecoderCacheGive(cache, d, 15));
  EXPECT_EQ(d->state, kxDecodeNone) << "the reset chain ran";
  // 0x10F has the low byte 15, so it names the decoder that was just given back.
  EXPECT_EQ(kxDecoderCacheTake(cache, 0x10F), d) << "by the low byte";
  kxCRecordDecoder* own = kxCRecordDecoder::Create(15);
  own->state = kxDecodeDone;
  // A decoder that is not the cache's is reset all the same, but false tells the caller that it
  // still owns it and must destroy it.
  EXPECT_FALSE(kxDecoderCacheGive(cache, own, 15));
  EXPECT_EQ(own->state, kxDecodeNone);
  kxCRecordDecoder::Destroy(own);
  kxDecoderCacheDestroy(cache);
}

TEST_F(ObjCache, SelectionPoolLendsItsRecordsThenUsesTheHeap) {
  kxSelectionPool* pool = kxSelectionPoolCreate(2);
  kxSelectionRecord* a = kxSelectionPoolTake(pool);
  kxSelectionRecord* b = kxSelectionPoolTake(pool);
  kxSelectionRecord* c = kxSelectionPoolTake(pool);
  EXPECT_TRUE(a >= pool->records && a < pool->records + 2);
  EXPECT_TRUE(b >= pool->records && b < pool->records + 2);
  // With both records lent, the third comes from the heap. inUse counts the pool's records only
  // and stays at 2.
  EXPECT_FALSE(c >= pool->records && c < pool->records + 2);
  EXPECT_EQ(pool->inUse, 2);
  kxSelectionPoolGive(c, pool);  // heap record: freed (ASan would see a leak otherwise)
  kxSelectionPoolGive(a, pool);
  EXPECT_EQ(pool->inUse, 1);
  // The place that a left is lent again before the heap is asked.
  EXPECT_EQ(kxSelectionPoolTake(pool), a);
  kxSelectionPoolGive(nullptr, pool);
  kxSelectionPoolDestroy(pool);
}

TEST_F(ObjCache, MapDefaultsAndScratchBuffer) {
  kxCLayerTable* map = kxCLayerTable::Create(2, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->transform.xScale, 0.1);
  EXPECT_EQ(map->scale2, 1.0);
  EXPECT_EQ(map->kind, 255);
  EXPECT_EQ(map->currentLayer, -1);
  uint8_t* s = kxMapScratch(map, 100);
  ASSERT_NE(s, nullptr);
  // The buffer only grows: a smaller request gets the same block and leaves the size at 100. After
  // a larger one, s must not be used any more.
  EXPECT_EQ(kxMapScratch(map, 50), s);
  EXPECT_EQ(map->scratchSize, 100u);
  ASSERT_NE(kxMapScratch(map, 200), nullptr);
  EXPECT_EQ(map->scratchSize, 200u);
  kxCLayerTable::Destroy(map);
  kxSetLongHeaders(1);
  EXPECT_EQ(kxGetLongHeaders(), 1);
  // The setting is not part of a map, so it has to be put back for the tests that follow.
  kxSetLongHeaders(0);
}

TEST_F(ObjCache, SearchHandlePoolsRectangleCursorsAndDeletesRadiusCursors) {
  kxSearchPool* pool = kxSearchPoolCreate();
  kxCellIndex* index = kxCellIndexCreate({0, 0, 1000, 1000}, 4, true, pool);
  ASSERT_NE(index, nullptr);
  kxSearchHandle* h = kxSearchHandleCreate(pool);
  ASSERT_TRUE(kxSearchHandleStartArea(h, {10, 10, 20, 20}, *index));
  EXPECT_EQ(pool->used[0], 1);
  uint32_t cell = 0, n = 0;
  while (kxSearchHandleNext(h, &cell)) ++n;
  EXPECT_GT(n, 0u);
  // Release gives up the cursor but keeps the handle, which starts another search below.
  kxSearchHandleRelease(h);
  EXPECT_EQ(pool->used[0], 0) << "back in the pool";
  kxUnitTransform_t t{1e-5, 1e-5, 0, 0};
  EXPECT_TRUE(kxSearchHandleStartNear(h, 500, 500, 10.0, *index, &t));
  kxSearchHandleDestroy(h);  // deletes the radius cursor (ASan checks)
  // The handle goes first, then the index, and the pool last, because both were created with it.
  kxCellIndexDestroy(index);
  kxSearchPoolDestroy(pool);
}

TEST_F(ObjCache, SearchHandleReadsTheCurrentCellAndTestsPointsAgainstTheSearchReach) {
  kxSearchPool* pool = kxSearchPoolCreate();
  kxCellIndex* index = kxCellIndexCreate({0, 0, 1000, 1000}, 4, true, pool);
  ASSERT_NE(index, nullptr);
  kxSearchHandle* h = kxSearchHandleCreate(pool);
  kxSelectionRecord s{};
  EXPECT_FALSE(kxSearchHandleRead(h, &s)) << "no search yet";
  EXPECT_FALSE(kxSearchPointTest(h, 15, 15));

  ASSERT_TRUE(kxSearchHandleStartArea(h, {10, 10, 20, 20}, *index));
  // Starting a search already stands on its first cell, so Read works before any Next and does not
  // move on.
  ASSERT_TRUE(kxSearchHandleRead(h, &s));
  EXPECT_EQ(static_cast<uint32_t>(s.value), h->current->Cell());
  kxIntRect_t cell;
  ASSERT_TRUE(kxCellRectOfNumber(h->current->Cell(), index->bounds, cell));
  EXPECT_EQ(s.box.xmin, cell.xmin);
  EXPECT_EQ(s.box.ymax, cell.ymax);
  // A cell only has to overlap the query rectangle; it need not lie inside it.
  EXPECT_TRUE(s.box.xmin <= 20 && s.box.xmax >= 10 && s.box.ymin <= 20 && s.box.ymax >= 10);
  // The record was zeroed at the start, so 0 shows that Read did not write this word.
  EXPECT_EQ(s.words[0], 0) << "area searches leave the near-point words";
  EXPECT_TRUE(kxSearchPointTest(h, 15, 15));
  EXPECT_FALSE(kxSearchPointTest(h, 500, 15)) << "outside the query rectangle";
  EXPECT_FALSE(kxSearchPointTest(h, 15, cell.ymax + 1)) << "outside the cell's y range";
  uint32_t number = 0;
  while (kxSearchHandleNext(h, &number)) {
  }
  EXPECT_FALSE(kxSearchHandleRead(h, &s)) << "search done";

  // One unit is 1e-5 degree, about 1.11 m near the equator.
  kxUnitTransform_t t{1e-5, 1e-5, 0, 0};  // 10 m is about 9 units
  ASSERT_TRUE(kxSearchHandleStartNear(h, 500, 500, 10.0, *index, &t));
  ASSERT_TRUE(kxSearchHandleRead(h, &s));
  EXPECT_EQ(s.words[0], 500);
  EXPECT_EQ(s.words[1], 500);
  // The point test also looks at the y range of the current cell. Only if that holds y 500 do the
  // next two checks depend on the radius alone: 5 units are about 5.6 m, and 15 are about 16.7 m.
  ASSERT_TRUE(s.box.ymin <= 500 && s.box.ymax >= 500) << "the first cell holds the centre";
  EXPECT_TRUE(kxSearchPointTest(h, 505, 500));
  EXPECT_FALSE(kxSearchPointTest(h, 515, 500)) << "beyond the radius";
  kxSearchHandleDestroy(h);
  kxCellIndexDestroy(index);
  kxSearchPoolDestroy(pool);
}

}  // namespace
