// Enumerators, id lists, type sets, value lists and small keyed arrays.
#include <gtest/gtest.h>

#include <deque>

#include "ovnenum.h"
#include "ovnkeyedarray.h"
#include "ovnvariantlist.h"
#include "variantutil.h"

namespace {

// Checks the store's small containers through their public calls, with the same questions put to
// most of them: whether indexes out of range are refused without touching the output, whether an
// enumerator walks in the expected order and then stops, and who owns a reference that is handed
// out. Exact reference counts expose a missing or surplus AddRef, and container pointers show that
// callers reach live storage rather than a copy.
TEST(Enumerators, EmptyContainerEndsAtOnce) {
  std::vector<int32_t> none;
  ovnCUDSObjectPtr<ovnCOidEnum> e(ovnCOidEnum::Create(none));
  int32_t out = 77;
  EXPECT_FALSE(e->Next(&out));
  EXPECT_EQ(out, 77);
  EXPECT_EQ(e->GetCount(), 0);
}

TEST(Enumerators, ObjectEnumHandsOutReferences) {
  struct Item : ovnCUDSObject {};
  std::deque<ovnCUDSObjectPtr<Item>> items;
  items.emplace_back(new Item());
  items.emplace_back();  // an element without an object
  ovnCUDSObjectPtr<ovnCUDSObjectEnum<Item, std::deque<ovnCUDSObjectPtr<Item>>>> e(
      ovnCUDSObjectEnum<Item, std::deque<ovnCUDSObjectPtr<Item>>>::Create(items));
  Item* got = nullptr;
  ASSERT_TRUE(e->Next(&got));
  // One reference belongs to the deque and one came with Next, so the caller has to release what
  // it got.
  EXPECT_EQ(got->GetRefCount(), 2u);
  got->_Release();
  // An empty element is still a step of the walk: Next returns true with a null object, and only
  // the end returns false.
  ASSERT_TRUE(e->Next(&got));
  EXPECT_EQ(got, nullptr);
  EXPECT_FALSE(e->Next(&got));
  e->Reset();
  EXPECT_TRUE(e->Next(nullptr));  // a skipped out argument takes no reference
  EXPECT_EQ(items[0]->GetRefCount(), 1u);
}

TEST(OidList, IndexesAndEnumeration) {
  ovnCUDSObjectPtr<ovnCOidList> list(ovnCOidList::Create());
  list->Add(5);
  list->Add(5);
  list->Add(9);
  int32_t v = -1;
  EXPECT_FALSE(list->GetAt(3, &v));
  EXPECT_FALSE(list->GetAt(-1, &v));
  EXPECT_EQ(v, -1);
  EXPECT_TRUE(list->SetAt(1, 6));
  EXPECT_FALSE(list->SetAt(3, 6));
  int32_t* p = nullptr;
  // This overload yields the address of the stored element, so writing 10 through it changes the 9
  // in the list.
  ASSERT_TRUE(list->GetAt(2, &p));
  *p = 10;
  ovnCOidEnum* raw = nullptr;
  ASSERT_TRUE(list->GetEnum(&raw));
  ovnCUDSObjectPtr<ovnCOidEnum> e;
  // GetEnum already passes a reference to the caller; Attach takes it over without adding one,
  // which keeps the count at 1.
  e.Attach(raw);
  EXPECT_EQ(raw->GetRefCount(), 1u);
  std::vector<int32_t> seen;
  while (e->Next(&v)) seen.push_back(v);
  EXPECT_EQ(seen, (std::vector<int32_t>{5, 6, 10}));
  std::vector<int32_t>* inner = nullptr;
  list->GetContainerPtr(&inner);
  inner->push_back(1);
  EXPECT_EQ(list->GetCount(), 4);
  list->Clear();
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(ObjectTypes, AscendingWithoutDuplicates) {
  ovnCUDSObjectPtr<ovnCUDSObjectTypes> types(ovnCUDSObjectTypes::Create());
  // The second 5 is dropped and the rest is sorted, so four calls leave 2, 5, 9.
  for (int32_t t : {5, 2, 5, 9}) types->AddType(t);
  EXPECT_EQ(types->GetCount(), 3);
  types->RemoveType(4);
  EXPECT_EQ(types->GetCount(), 3);
  EXPECT_FALSE(types->HasType(4));
  ovnCUDSObjectPtr<ovnCTypeEnum> e;
  ASSERT_TRUE(types->EnumTypes(e.Receive()));
  std::vector<int32_t> seen;
  int32_t v;
  while (e->Next(&v)) seen.push_back(v);
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 5, 9}));
  types->RemoveType(5);
  EXPECT_FALSE(types->HasType(5));
}

TEST(VariantList, HoldsCopiesAndGuardsIndexes) {
  ovnCUDSObjectPtr<ovnCDbVariantList> list(ovnCDbVariantList::Create());
  Var v = VText(u"first");
  list->Add(v);
  // The source is changed after Add; the list still answers "first" below because it keeps its own
  // text.
  v.VariantSetString(u"changed", true);
  list->Add(VI32(3));
  Var out = VI32(0);
  ASSERT_TRUE(list->GetAt(0, out));
  EXPECT_EQ(TextOf(out), u"first");
  EXPECT_FALSE(list->GetAt(-1, out));
  EXPECT_FALSE(list->GetAt(2, out));
  EXPECT_EQ(TextOf(out), u"first");
  Var* at = nullptr;
  ASSERT_TRUE(list->GetAt(1, &at));
  EXPECT_EQ(at->VariantGetAs<int32_t>(), 3);
  EXPECT_TRUE(list->SetAt(1, VText(u"second")));
  EXPECT_FALSE(list->SetAt(2, VI32(1)));
  ovnCUDSObjectPtr<ovnCVariantEnum> e;
  ASSERT_TRUE(list->GetEnum(e.Receive()));
  EXPECT_EQ(e->GetCount(), 2);
  Var walk;
  ASSERT_TRUE(e->Next(&walk));
  ASSERT_TRUE(e->Next(&walk));
  EXPECT_EQ(TextOf(walk), u"second");
  std::vector<Var>* inner = nullptr;
  list->GetContainerPtr(&inner);
  // The low 16 bits of propid hold the value type, the high bits are masked away.
  EXPECT_EQ(static_cast<CEPROPVAL*>(inner->data())[0].propid & 0xFFFFu, CEVT_LPWSTR);
  list->Clear();  // texts released (ASan reports leaks otherwise)
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(VariantList, WrapperHoldsTheList) {
  ovnCDbVariantListPtr w;
  *w = ovnCDbVariantList::Create();
  (*w)->Add(VI32(1));
  EXPECT_EQ((*w)->GetCount(), 1);
}

TEST(KeyedArray, GrowsByFourAndRemovalOnlyMarks) {
  ovnCKeyedArray<int32_t> a;
  EXPECT_EQ(a.GetCapacity(), 4);
  // The keys become 0, 1, 2, 7, 4 with values 0 to 40, and Add returns the index used. The fifth
  // element exceeds the capacity of 4 and raises it to 8.
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(a.Add(i == 3 ? 7 : i, i * 10), i);
  EXPECT_EQ(a.GetCapacity(), 8);
  a.Add(7, 99);
  EXPECT_EQ(a.Find(7, 0), 3);
  EXPECT_TRUE(a.Remove(7));
  // Key 7 sits at indexes 3 and 5; once 3 is marked as removed, the search passes over it and
  // finds the duplicate.
  EXPECT_EQ(a.Find(7, 0), 5);
  ovnCKeyedArray<int32_t>::Element e;
  ASSERT_TRUE(a.Get(3, &e));
  EXPECT_TRUE(e.removed);
  EXPECT_EQ(e.value, 30);
  EXPECT_FALSE(a.Get(6, &e));
  // Key 4 is at index 4, but the search starts at 6, past the last element.
  EXPECT_EQ(a.Find(4, 6), -1);

  ovnCKeyedArray<int32_t> copy(a);
  EXPECT_EQ(copy.GetCount(), 6);
  EXPECT_EQ(copy.GetCapacity(), 8);
  EXPECT_EQ(copy.Find(7, 0), 3);  // copied elements come in unmarked

  a.Clear();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 4);
}

TEST(KeyedArray, HeldObjectsAreReleasedOnClear) {
  struct Rec : ovnCUDSObject {};
  Rec* r = new Rec();
  ovnCUDSObjectPtr<Rec> keep(r);
  {
    ovnCKeyedArray<ovnCUDSObjectPtr<Rec>> a;
    for (int i = 0; i < 6; ++i) a.Add(i, keep);
    // Six elements and keep make 7. The array grew past 4 on the way, so moving elements to a
    // larger block must not leave references behind.
    EXPECT_EQ(r->GetRefCount(), 7u);
    a.Clear();
    EXPECT_EQ(r->GetRefCount(), 1u);
    // Filling the array again lets the end of the scope show that the destructor releases too.
    a.Add(1, keep);
  }
  EXPECT_EQ(r->GetRefCount(), 1u);
}

}  // namespace
