// Reference counting, smart pointers and wrappers of the object base.
#include <gtest/gtest.h>

#include "ovnenum.h"
#include "ovnudsobject.h"

namespace {

struct Probe : ovnCUDSObject {
  static int finals;
  static int destroyed;
  ~Probe() override { ++destroyed; }
  void FinalRelease() override { ++finals; }
  static Probe* Create() { return new Probe(); }
};
int Probe::finals = 0;
int Probe::destroyed = 0;

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { Probe::finals = Probe::destroyed = 0; }
  void TearDown() override { ovnPoolFailNextAllocations(0); }
};

TEST_F(ObjectTest, FactoryObjectStartsUnheldAndCountsFollowPointers) {
  Probe* raw = Probe::Create();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->GetRefCount(), 0u);
  {
    ovnCUDSObjectPtr<Probe> a(raw);
    EXPECT_EQ(raw->GetRefCount(), 1u);
    ovnCUDSObjectPtr<Probe> b = a;
    EXPECT_EQ(raw->GetRefCount(), 2u);
    a = raw;  // assigning what it holds keeps it alive and the count unchanged
    EXPECT_EQ(raw->GetRefCount(), 2u);
    b.Release();
    EXPECT_EQ(raw->GetRefCount(), 1u);
    EXPECT_EQ(Probe::destroyed, 0);
  }
  EXPECT_EQ(Probe::finals, 1);
  EXPECT_EQ(Probe::destroyed, 1);
}

TEST_F(ObjectTest, LastReleaseRunsFinalReleaseOnceThenDestroys) {
  Probe* raw = Probe::Create();
  EXPECT_EQ(raw->_AddRef(), 1u);
  EXPECT_EQ(raw->_AddRef(), 2u);
  EXPECT_EQ(raw->_Release(), 1u);
  EXPECT_EQ(Probe::finals, 0);
  EXPECT_EQ(raw->_Release(), 0u);
  EXPECT_EQ(Probe::finals, 1);
  EXPECT_EQ(Probe::destroyed, 1);
}

TEST_F(ObjectTest, DetachHandsTheReferenceOver) {
  ovnCUDSObjectPtr<Probe> p(Probe::Create());
  Probe* out = p.Detach();
  EXPECT_EQ(p.get(), nullptr);
  EXPECT_EQ(out->GetRefCount(), 1u);
  ovnCUDSObjectPtr<Probe> q;
  q.Attach(out);
  EXPECT_EQ(out->GetRefCount(), 1u);
}

TEST_F(ObjectTest, FailedPoolAllocationGivesNullObject) {
  ovnPoolFailNextAllocations(1);
  EXPECT_EQ(Probe::Create(), nullptr);
  Probe* ok = Probe::Create();
  ASSERT_NE(ok, nullptr);
  ovnCUDSObjectPtr<Probe> hold(ok);
}

TEST_F(ObjectTest, PlainBaseHasObjectTypeZero) {
  ovnCUDSObjectPtr<ovnCUDSObject> p(new ovnCUDSObject());
  EXPECT_EQ(p->GetObjectType(), 0);
}

}  // namespace

// Wrappers over a test class, and the exported wrapper of the id list.
struct Held : ovnCUDSObject {
  ~Held() override { ++gone; }
  static int gone;
};
int Held::gone = 0;

namespace {

TEST(WrapperTest, DestroyingReleasesExactlyOneReference) {
  Held::gone = 0;
  auto* obj = new Held();
  ovnCUDSObjectPtr<Held> keep(obj);
  {
    ovnCUDSPtrWrapper<Held> w;
    *w = obj;
    EXPECT_EQ(obj->GetRefCount(), 2u);
    ovnCUDSPtrWrapper<Held> copy;
    copy = w;  // copies share the object with a reference of their own
    EXPECT_EQ(obj->GetRefCount(), 3u);
  }
  EXPECT_EQ(obj->GetRefCount(), 1u);
  EXPECT_EQ(Held::gone, 0);
  {
    ovnCUDSPtrWrapper<Held> empty;  // only the holder is freed
    EXPECT_TRUE(empty.HasHolder());
    EXPECT_EQ((*empty).get(), nullptr);
  }
}

TEST(WrapperTest, AddressOperatorFillsTheHolderForOutArguments) {
  Held::gone = 0;
  {
    ovnCUDSPtrWrapper<Held> w;
    Held** out = &w;
    *out = new Held();
    (*out)->_AddRef();  // an out argument carries one reference
    EXPECT_EQ((*w)->GetRefCount(), 1u);
  }
  EXPECT_EQ(Held::gone, 1);
}

TEST(WrapperTest, ExportedWrapperOverTheIdList) {
  ovnCOidListPtr w;
  ovnCOidList** out = &w;
  *out = ovnCOidList::Create();
  (*out)->_AddRef();
  (*w)->Add(3);
  EXPECT_EQ((*w)->GetCount(), 1);
}

}  // namespace
