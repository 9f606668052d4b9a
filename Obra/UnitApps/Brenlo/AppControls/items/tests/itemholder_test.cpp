// Item holders keep the name caches in step with the store, and the
// edited-item slots.
#include <gtest/gtest.h>

#include "items/itemholder.h"
#include "itemstorefixture.h"

using ItemHolders = ItemStoreTest;

TEST_F(ItemHolders, NewWaypointCommitsIntoStoreAndCache) {
  // A null item makes the holder start a new one, which is in neither store nor cache until
  // Commit().
  CItemHolder holder(nullptr);
  EXPECT_EQ(ItemNew, holder.GetItem()->State());
  EXPECT_TRUE(holder.GetData().isNew);
  EXPECT_NE(0u, holder.GetData().created.dwHighDateTime) << "created now";
  // Copying a holder shares the item, so edits through either show in both; Clone() makes an item
  // of its own.
  CItemHolder shared = holder;
  shared.GetData().name = u"Hut";
  shared.GetData().note = u"dry";
  shared.GetData().latitude = 4700000;
  CItemHolder clone = holder.Clone();
  clone.GetData().note = u"wet";
  EXPECT_EQ(u"dry", holder.GetData().note) << "a clone edits its own copy";
  EXPECT_EQ(u"Hut", holder.GetName()) << "copies share one record";
  holder.Commit();
  EXPECT_FALSE(holder.GetData().isNew);
  EXPECT_NE(0, holder.GetData().objectId);
  CWaypointNameCache& cache = CWaypointNameCache::Instance();
  ItemRef<CItem> cached = ItemRef<CItem>::Adopt(cache.FindByName(u"hut"));
  // The cache must hold the very item the holder edits. A second object for the same waypoint
  // would go stale at the next edit.
  EXPECT_EQ(holder.GetItem(), cached.get());
  EXPECT_FALSE(cache.FindRecord(u"Hut").IsNull());

  // Renamed in letter case only: the store takes the new name, the cache
  // keeps its key and finds the item under either.
  holder.GetData().name = u"HUT";
  holder.Commit();
  EXPECT_FALSE(cache.FindRecord(u"HUT").IsNull());
  ItemRef<CItem> either = ItemRef<CItem>::Adopt(cache.FindByName(u"Hut"));
  EXPECT_EQ(holder.GetItem(), either.get());

  holder.GetData().name = u"Shelter";
  holder.Commit();
  // A real rename has to drop the old cache entry and add the new one for the same item.
  EXPECT_EQ(nullptr, cache.FindByName(u"Hut"));
  ItemRef<CItem> renamed = ItemRef<CItem>::Adopt(cache.FindByName(u"Shelter"));
  EXPECT_EQ(holder.GetItem(), renamed.get());
  // These references are dropped so that after the delete the item lives on through its holders
  // alone.
  renamed.reset();
  cached.reset();
  either.reset();

  holder.Delete(false);
  EXPECT_EQ(nullptr, cache.FindByName(u"Shelter"));
  EXPECT_TRUE(cache.FindRecord(u"Shelter").IsNull());
  EXPECT_EQ(ItemDetached, holder.GetItem()->State()) << "kept by its holders";
  CItemHolder fresh;
  fresh.Delete(false);  // a new item: nothing
}

TEST_F(ItemHolders, GeocacheCacheEntryFollowsTheKeyNotTheDisplayName) {
  // In a geocache item, name is the identifier and text the display name; the cache is keyed by
  // name.
  CGeocacheItemHolder holder;
  holder.GetData().text = u"Old mill";
  holder.GetData().difficulty = 3.5;
  holder.Commit();
  // Commit() has filled in the empty name by now. It is copied because the data changes further
  // down.
  const std::u16string key = holder.GetData().name;
  EXPECT_EQ(u"GC0001", key);
  CGeocacheNameCache& cache = CGeocacheNameCache::Instance();
  ItemRef<CGeocacheItem> found = ItemRef<CGeocacheItem>::Adopt(cache.FindByName(key.c_str()));
  EXPECT_EQ(holder.GetItem(), found.get());
  found.reset();

  // Found 2026-12: the save renamed the cache entry to the display name,
  // so the geocache was no longer found by its identifier.
  holder.GetData().name = u"GCNEW";
  holder.GetData().text = u"Watermill";
  holder.Commit();
  EXPECT_EQ(nullptr, cache.FindByName(u"Watermill"));
  ItemRef<CGeocacheItem> byKey = ItemRef<CGeocacheItem>::Adopt(cache.FindByName(u"GCNEW"));
  EXPECT_EQ(holder.GetItem(), byKey.get());
  byKey.reset();
  // Emptying the cache forces new items from the store, so the checks on reloaded prove what was
  // saved and not what the holder remembers.
  cache.Clear();
  cache.Load();
  ItemRef<CGeocacheItem> reloaded = ItemRef<CGeocacheItem>::Adopt(cache.FindByName(u"GCNEW"));
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(u"Watermill", reloaded->text);
  EXPECT_DOUBLE_EQ(3.5, reloaded->GetDetails().difficulty);

  CGeocacheItemHolder taken(reloaded.get());
  // reloaded and taken each release the item in the end, so it needs one count for each of them.
  reloaded->AddRef();  // the holder adopts one reference
  CGeocacheItemHolder dup = taken.Duplicate(nullptr);
  EXPECT_EQ(u"", dup.GetData().name) << "a duplicate gets a new identifier";
  // GetName() falls to the display text, so a duplicate without an identifier still shows a name.
  EXPECT_EQ(u"Watermill", dup.GetName());
  EXPECT_TRUE(dup.GetData().modified);
  EXPECT_NE(taken.GetItem(), dup.GetItem());
  taken.Delete(false);
  // A waypoint holder keeps its detached item after a delete; this one moves on to a new item at
  // once.
  EXPECT_TRUE(taken.GetData().isNew) << "a geocache holder starts a new item";
  EXPECT_EQ(nullptr, cache.FindByName(u"GCNEW"));
}

TEST(EditedItemSlots, OnePerKindAndResetEmptiesThem) {
  EXPECT_EQ(&GetEditedGeocacheSlot(), &GetEditedGeocacheSlot());
  // The two slots differ in type, so their addresses are compared as void pointers.
  EXPECT_NE(static_cast<void*>(&GetEditedItemSlot()), static_cast<void*>(&GetEditedGeocacheSlot()));
  // Taken by reference: the slot is shared state, and a copy would leave it untouched. Reset()
  // also keeps these values from leaking into other users of the slot.
  auto& slot = GetEditedItemSlot();
  slot.editMode = 6;
  slot.marked = true;
  slot.holder.GetData().name = u"x";
  slot.Reset();
  EXPECT_EQ(0, slot.editMode);
  EXPECT_FALSE(slot.marked);
  EXPECT_EQ(u"", slot.holder.GetData().name);
  EXPECT_EQ(nullptr, slot.origin);
}
