// Layer registry copies and the shared scratch buffer.
#include "kx/maps/dbregistry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kx/enginelock.h"
#include "kx/heap.h"
#include "kx/layers/layertable.h"
#include "kx/view/view_transform.h"
#include "kxtest/engineheap.h"

namespace {

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    kxEngineLockTableInitStandalone();
    kxtest::UseEngineHeap(region);
    source = kxCLayerRegistry::Create();
    source->m_pLayerTable = kxCLayerTable::Create(2, nullptr);
    // The view and the scale are handed to the registry: no test deletes them, and TearDown
    // destroys just the registry.
    source->m_pView = new kxCViewTransform();
    source->m_pCurrentScale = new double(5.0);
    source->m_latThreshold = 3.0;
  }
  void TearDown() override {
    // Has to come before the hooks are reset, so that the registry's memory goes back to the heap
    // it was taken from.
    kxCLayerRegistry::Destroy(source);
    kxMemResetHooks();
  }
  std::vector<uint8_t> region = std::vector<uint8_t>(1 << 20);
  kxCLayerRegistry* source = nullptr;
};

// A shallow copy points to the same table and scale but has a view of its own, so destroying it
// must leave the first two alone.
TEST_F(Registry, ShallowCopiesShareAndReleaseOnlyTheirView) {
  kxCLayerRegistry* copy = kxCLayerRegistry::CopyShallow(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_deep, 0);
  EXPECT_EQ(copy->m_pLayerTable, source->m_pLayerTable);
  EXPECT_EQ(copy->m_pCurrentScale, source->m_pCurrentScale);
  EXPECT_NE(copy->m_pView, source->m_pView);
  EXPECT_EQ(copy->m_latThreshold, 3.0);
  kxCLayerRegistry::Destroy(copy);
  // The source's objects are still alive (ASan would report a use).
  EXPECT_EQ(*source->m_pCurrentScale, 5.0);
  EXPECT_EQ(source->m_pLayerTable->GetCount(), 0);
}

TEST_F(Registry, DeepCopiesCloneTheTableAndShareTheScratchWithoutPrivateDatabases) {
  // The buffer is made on first use. Asking for it before the copy gives the copy something to
  // share, which the count of 2 shows.
  uint8_t* scratch = source->GetScratch();
  ASSERT_NE(scratch, nullptr);
  kxCLayerRegistry* deep = kxCLayerRegistry::CopyDeep(source, false, false);
  ASSERT_NE(deep, nullptr);
  EXPECT_NE(deep->m_pLayerTable, source->m_pLayerTable);
  EXPECT_EQ(deep->m_pLayerTable->root, source->m_pLayerTable);
  EXPECT_NE(deep->m_pCurrentScale, source->m_pCurrentScale);
  EXPECT_EQ(*deep->m_pCurrentScale, 5.0);
  EXPECT_EQ(deep->m_ownsDatabases, 0);
  EXPECT_EQ(deep->GetScratch(), scratch);
  EXPECT_EQ(source->m_scratch.Count(), 2);
  // The clone names this table as its root, so the table refuses to be destroyed and stays usable.
  // Source still needs it after the clone is gone.
  EXPECT_FALSE(kxCLayerTable::Destroy(source->m_pLayerTable)) << "a clone is alive";
  kxCLayerRegistry::Destroy(deep);
  EXPECT_EQ(source->m_scratch.Count(), 1);
  EXPECT_EQ(source->GetScratch(), scratch);

  kxCLayerRegistry* own = kxCLayerRegistry::CopyDeep(source, true, true);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->m_ownsDatabases, 1);
  EXPECT_EQ(own->m_pLayerTable->deep, 1);
  // Checked before GetScratch, because that call would create the missing buffer.
  EXPECT_EQ(own->m_scratch.Buffer(), nullptr) << "no databases to work for";
  EXPECT_NE(own->GetScratch(), scratch) << "an empty holder gets a fresh buffer";
  kxCLayerRegistry::Destroy(own);
}

// Fault: the shared count was changed without synchronisation while
// handles and view contexts on several threads took and dropped
// references (found while building the registry copies).
TEST_F(Registry, ScratchCountStaysRightAcrossThreads) {
  // The source keeps one reference throughout, so the count cannot reach zero and free the buffer
  // while the threads run.
  ASSERT_NE(source->GetScratch(), nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([this] {
      for (int i = 0; i < 2000; ++i) {
        // Each round takes two references, the second from the first. One is released by hand and
        // the other when it leaves the scope, so 8 threads of 2000 rounds must balance 32000
        // references.
        kxScratchRef ref;
        ref.Share(source->m_scratch);
        kxScratchRef other;
        other.Share(ref);
        ref.Release();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(source->m_scratch.Count(), 1);
}

}  // namespace
