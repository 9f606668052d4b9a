// The blitter holder with a test blitter that registers its destroy call
// and creates itself into the holder's slot, as the blit context does.
#include "media/blitterholder.h"
#include "media/blitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for a Blitter by pointer cast alone, so it may reach only destroy_test_blitter, never
// BlitterDestroy.
struct TestBlitter {
  int id;
};

// Ids in order of destruction, shared by the tests and cleared in SetUp.
std::vector<int> g_destroyed;

void destroy_test_blitter(Blitter* b) {
  auto* t = reinterpret_cast<TestBlitter*>(b);
  g_destroyed.push_back(t->id);
  delete t;
}

// The blit context's create call: stores into the slot it is given.
int32_t create_test_blitter(Blitter** slot, int id) {
  // The same code, 2, that the holder's own calls return for a refused null.
  if (!slot) return 2;
  *slot = reinterpret_cast<Blitter*>(new TestBlitter{id});
  return 0;
}

class BlitterHolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_destroyed.clear();
    BlitterHolderRegisterDestroy(destroy_test_blitter);
  }
  // The registration takes no holder, so it outlives the test. Putting BlitterDestroy back keeps
  // the test hook, or a null one, from reaching later tests.
  void TearDown() override { BlitterHolderRegisterDestroy(BlitterDestroy); }
};

TEST_F(BlitterHolderTest, ABlitterCreatedIntoTheSlotIsDestroyedWithTheHolderOnce) {
  BlitterHolder* h = nullptr;
  ASSERT_EQ(BlitterHolderCreate(nullptr, &h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->slot, nullptr);
  EXPECT_EQ(h->borrowed, 0);
  Blitter** slot = nullptr;
  ASSERT_EQ(BlitterHolderGet(h, &slot), 0);
  EXPECT_EQ(slot, &h->slot);  // the slot lives inside the holder
  ASSERT_EQ(create_test_blitter(slot, 7), 0);
  EXPECT_EQ(BlitterHolderDestroy(h), 0);
  // A list with the single entry 7, so a second destroy call would fail the comparison.
  EXPECT_EQ(g_destroyed, std::vector<int>{7});
}

TEST_F(BlitterHolderTest, BorrowedOrEmptySlotsAreNotDestroyed) {
  BlitterHolder* h = nullptr;
  ASSERT_EQ(BlitterHolderCreate(nullptr, &h), 0);
  EXPECT_EQ(BlitterHolderDestroy(h), 0);  // empty slot
  // Lives on the stack, so the registered hook, which deletes its argument, must not be called for
  // it. The borrowed flag is what prevents that.
  TestBlitter kept{9};
  ASSERT_EQ(BlitterHolderCreate(nullptr, &h), 0);
  h->slot = reinterpret_cast<Blitter*>(&kept);
  h->borrowed = 1;
  EXPECT_EQ(BlitterHolderDestroy(h), 0);
  EXPECT_TRUE(g_destroyed.empty());
}

TEST_F(BlitterHolderTest, NullArgumentsAreRefusedOrIgnored) {
  BlitterHolder* h = nullptr;
  Blitter** slot = nullptr;
  EXPECT_EQ(BlitterHolderCreate(nullptr, nullptr), 2);
  EXPECT_EQ(BlitterHolderGet(nullptr, &slot), 2);
  ASSERT_EQ(BlitterHolderCreate(nullptr, &h), 0);
  EXPECT_EQ(BlitterHolderGet(h, nullptr), 2);
  // Get depends on slotAddress and refuses when it is null, leaving the caller's pointer
  // untouched. Destroying such a holder still succeeds.
  h->slotAddress = nullptr;
  EXPECT_EQ(BlitterHolderGet(h, &slot), 2);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(BlitterHolderDestroy(h), 0);
  EXPECT_EQ(BlitterHolderDestroy(nullptr), 0);
}

TEST_F(BlitterHolderTest, WithoutARegisteredDestroyTheHolderLeavesItsBlitter) {
  // With no hook, destroying the holder still returns 0 and an occupied, unborrowed slot is simply
  // left alone. TearDown restores the registration.
  BlitterHolderRegisterDestroy(nullptr);
  TestBlitter left{3};
  BlitterHolder* h = nullptr;
  ASSERT_EQ(BlitterHolderCreate(nullptr, &h), 0);
  h->slot = reinterpret_cast<Blitter*>(&left);
  EXPECT_EQ(BlitterHolderDestroy(h), 0);
  EXPECT_TRUE(g_destroyed.empty());
}

}  // namespace
