// Growth and bounds of the pointer array, list linking at its ends, key
// equality of the registry and self-deleting reference counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovncontainers.h"

TEST(ovnCPtrArray, GrowsByDoublingAndChecksBounds) {
  ovnCPtrArray a(false, false);
  EXPECT_TRUE(a.IsEmpty());
  int v[5] = {};
  std::vector<int32_t> capacities;
  for (int& x : v) {
    a.Add(&x);
    capacities.push_back(a.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
  EXPECT_EQ(a.GetCount(), 5);
  EXPECT_EQ(a.GetAt(-1), nullptr);
  EXPECT_EQ(a.GetAt(5), nullptr);
  EXPECT_EQ(a.GetAt(4), &v[4]);

  a.RemoveAt(1);
  EXPECT_EQ(a.GetCount(), 4);
  EXPECT_EQ(a.GetAt(1), &v[2]);
  EXPECT_EQ(a.GetAt(3), &v[4]);
  a.RemoveLast();
  EXPECT_EQ(a.GetAt(2), &v[3]);
  EXPECT_EQ(a.GetAt(3), nullptr);
  a.RemoveAll();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetCapacity(), 8);
  a.RemoveLast();  // on an empty array: nothing
  a.RemoveAt(0);
  EXPECT_EQ(a.GetCount(), 0);
}

namespace {

struct Node : ovnLinkNode {
  explicit Node(int v) : value(v) {}
  int value;
};

std::vector<int> Values(const ovnCLinkList& l) {
  std::vector<int> out;
  for (ovnLinkNode* n = l.GetHead(); n != nullptr; n = n->m_pNext)
    out.push_back(static_cast<Node*>(n)->value);
  return out;
}

}  // namespace

TEST(ovnCLinkList, InsertKeepsHeadAndTailRight) {
  Node a(1), b(2), c(3), d(4), e(5);
  ovnCLinkList l;
  EXPECT_EQ(l.InsertAt(&a, 1), -1);
  EXPECT_EQ(l.InsertAt(&a, 0), 0);
  EXPECT_EQ(l.GetTail(), &a);
  EXPECT_EQ(l.AddTail(&c), 0);
  EXPECT_EQ(l.InsertAt(&b, 1), 0);
  EXPECT_EQ(l.InsertAt(&d, l.GetCount()), 0);  // position = count appends
  EXPECT_EQ(l.GetTail(), &d);
  EXPECT_EQ(l.InsertAt(&e, l.GetCount() + 1), -1);
  EXPECT_EQ(l.InsertAt(&e, -1), -1);
  EXPECT_EQ(l.AddHead(&e), 0);
  EXPECT_EQ(Values(l), (std::vector<int>{5, 1, 2, 3, 4}));
  EXPECT_EQ(l.GetCount(), 5);
  EXPECT_EQ(l.GetAt(2), &b);
  EXPECT_EQ(l.GetAt(5), nullptr);
  EXPECT_EQ(l.GetAt(-1), nullptr);
}

TEST(ovnCLinkList, RemoveFixesEnds) {
  Node a(1), b(2), c(3), stranger(9);
  ovnCLinkList l;
  l.AddTail(&a);
  l.AddTail(&b);
  l.AddTail(&c);
  EXPECT_EQ(l.Remove(&stranger), nullptr);
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(l.GetHead(), &a);
  EXPECT_EQ(l.GetTail(), &c);

  EXPECT_EQ(l.Remove(&c), &c);
  EXPECT_EQ(l.GetTail(), &b);
  EXPECT_EQ(b.m_pNext, nullptr);
  EXPECT_EQ(l.Remove(&a), &a);
  EXPECT_EQ(l.GetHead(), &b);
  EXPECT_EQ(l.RemoveHead(), &b);
  EXPECT_EQ(l.GetHead(), nullptr);
  EXPECT_EQ(l.GetTail(), nullptr);
  EXPECT_EQ(l.RemoveHead(), nullptr);
  EXPECT_EQ(l.GetCount(), 0);

  l.AddTail(&a);
  l.AddTail(&b);
  EXPECT_EQ(l.RemoveAll(), 0);
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(l.GetHead(), nullptr);
}

namespace {

int g_deleted = 0;

struct Counted : ovnCNamedObjectKey {
  Counted(int32_t id, const char* name) : ovnCNamedObjectKey(id, name) {}
  ~Counted() override { ++g_deleted; }
};

}  // namespace

TEST(ovnCNamedObjectMap, OneObjectPerKeyAndOwnsWhatItTakes) {
  g_deleted = 0;
  Counted second(17, "");  // empty name equals null name
  {
    ovnCNamedObjectMap map;
    EXPECT_TRUE(map.IsEmpty());
    auto* first = new Counted(17, nullptr);
    EXPECT_EQ(map.Insert(first), 1);
    EXPECT_EQ(map.Insert(&second), 0);
    EXPECT_EQ(map.Find(17, ""), first);
    EXPECT_EQ(map.Find(17, nullptr), first);
    EXPECT_EQ(map.Insert(new Counted(18, nullptr)), 1);
    EXPECT_EQ(map.Insert(new Counted(17, "x")), 1);
    EXPECT_EQ(map.GetCount(), 3);
    EXPECT_EQ(map.Find(18, "x"), nullptr);

    EXPECT_EQ(map.Erase(99, nullptr), 0);
    EXPECT_EQ(map.Erase(18, nullptr), 1);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(map.Find(18, nullptr), nullptr);
  }
  // The map deleted its two remaining objects; `second` was never taken.
  EXPECT_EQ(g_deleted, 3);
}

TEST(ovnCNamedObjectKey, EqualityAndChangedFlag) {
  ovnCNamedObjectKey a(1, "abc");
  EXPECT_EQ(a.GetChangedFlag(), 0);
  ovnCNamedObjectKey b(a);
  EXPECT_EQ(b.GetChangedFlag(), 1);
  EXPECT_TRUE(a == b);
  ovnCNamedObjectKey c(1, "abd");
  EXPECT_FALSE(a == c);
  c = c;
  EXPECT_EQ(c.GetChangedFlag(), 0);
  c = a;
  EXPECT_EQ(c.GetChangedFlag(), 1);
  EXPECT_TRUE(c == a);
  c.ovnSetChangedFlag(0);
  EXPECT_EQ(c.GetChangedFlag(), 0);
}

TEST(ovnCNamedItem, NameIsCutAndReleaseDeletes) {
  const std::string sixty(60, 'n');
  auto* item = new ovnCNamedItem(5, sixty.c_str());
  EXPECT_EQ(std::string(item->GetName()), std::string(47, 'n'));
  EXPECT_TRUE(item->IsValid());
  EXPECT_TRUE(item->IsShareable());
  item->AddRef();
  EXPECT_FALSE(item->IsShared());
  item->AddRef();
  EXPECT_TRUE(item->IsShared());
  EXPECT_EQ(item->Release(), 2);
  EXPECT_EQ(item->Release(), 0);  // deleted here; ASan catches a leak or a double free
  ovnCNamedItem empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_STREQ(empty.GetName(), "");
}

TEST(ovnCNamedDataItem, BufferReuseAndClear) {
  ovnCNamedDataItem item("JPEGIMAGEDATA", "photo");
  EXPECT_STREQ(item.GetType(), "JPEGIMAGE");
  EXPECT_EQ(item.GetID(), 1);
  EXPECT_FALSE(item.IsValid());
  EXPECT_EQ(item.GetBuffer(0), nullptr);

  uint8_t* first = item.GetBuffer(100);
  ASSERT_NE(first, nullptr);
  first[10] = 0x55;
  EXPECT_EQ(item.GetBuffer(0), nullptr);
  EXPECT_EQ(item.GetData(), first);  // kept
  uint8_t* again = item.GetBuffer(100);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[10], 0);  // zero-filled again
  uint8_t* other = item.GetBuffer(20);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(item.GetBufferSize(), 20);
  EXPECT_TRUE(item.IsValid());

  item.SetDataSize(20);
  item.SetDataRead(10);
  item.Clear();
  EXPECT_FALSE(item.IsValid());
  EXPECT_EQ(item.GetDataSize(), 0);
  EXPECT_EQ(item.GetDataRead(), 0);
  EXPECT_STREQ(item.GetType(), "");
}
