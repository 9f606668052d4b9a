// Pointer arrays, the pointer list and record arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/ptrcontainers.h"
#include "media/sysarray.h"

namespace {

char g_items[300];
void* item(int32_t i) { return &g_items[i]; }

std::string letters(const CMPtrVector& v) {
  std::string s;
  for (int32_t i = 0; i < v.Count(); ++i)
    s += static_cast<char>('A' + (static_cast<char*>(v.GetAt(i)) - g_items));
  return s;
}

void fill(CMPtrVector& v, const char* text) {
  for (const char* c = text; *c; ++c) v.Add(item(*c - 'A'));
}

TEST(CMPtrArray, GrowsByTheStepTableRoundedTo64) {
  CMPtrArray a;
  std::vector<int32_t> capacities;
  for (int32_t i = 0; i < 1089; ++i) {
    ASSERT_EQ(a.Add(item(i % 300)), i);
    if (capacities.empty() || capacities.back() != a.Capacity()) capacities.push_back(a.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{64, 128, 448, 768, 1088, 2112}));
  EXPECT_EQ(a.GetAt(-1), nullptr);
  EXPECT_EQ(a.GetAt(1089), nullptr);
}

TEST(CMPtrArray, RemoveFindAndCapacityChecks) {
  CMPtrArray a;
  EXPECT_EQ(a.RemoveAt(0, 1), kSysBadArg);
  for (int32_t i = 0; i < 20; ++i) a.Add(item(i));
  a.Add(item(3));
  EXPECT_EQ(a.Find(item(3)), 20);
  EXPECT_EQ(a.Find(item(99)), -1);
  EXPECT_EQ(a.SetCapacity(10), kSysBadArg);
  EXPECT_EQ(a.Count(), 21);
  EXPECT_EQ(a.RemoveAt(20, 1), kSysOk);
  EXPECT_EQ(a.Find(item(3)), 3);
  EXPECT_EQ(a.RemoveAt(5, 16), kSysBadArg);
  EXPECT_EQ(a.RemoveAt(2, 3), kSysOk);
  EXPECT_EQ(a.GetAt(2), item(5));
  EXPECT_EQ(a.Count(), 17);
  a.RemoveAll();
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 64);
}

TEST(CMPtrVector, MoveSwapAndInsertShiftTheElementsBetween) {
  struct Case {
    const char* legend;
    int32_t from, to;
    int32_t result;
    const char* after;
  } cases[] = {
      {"forward", 0, 3, 1, "BCDAE"},    {"backward", 3, 0, 1, "DABCE"},
      {"same place", 2, 2, 0, "ABCDE"}, {"past the end", 0, 5, 0, "ABCDE"},
      {"negative", -1, 2, 0, "ABCDE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    CMPtrVector v;
    fill(v, "ABCDE");
    EXPECT_EQ(v.Move(c.from, c.to), c.result);
    EXPECT_EQ(letters(v), c.after);
  }
  CMPtrVector v;
  fill(v, "ABC");
  EXPECT_EQ(v.Swap(0, 2), 1);
  EXPECT_EQ(letters(v), "CBA");
  EXPECT_EQ(v.InsertAt(1, item('Z' - 'A')), kSysOk);
  EXPECT_EQ(v.InsertAt(4, item('Y' - 'A')), kSysOk);
  EXPECT_EQ(letters(v), "CZBAY");
  EXPECT_EQ(v.InsertAt(6, item(0)), kSysBadArg);
}

TEST(CMPtrVector, AppendAndCopyMakeRoomForEveryElement) {
  CMPtrVector v, other;
  for (int32_t i = 0; i < 64; ++i) v.Add(item(i));
  EXPECT_EQ(v.Capacity(), 64);
  for (int32_t i = 0; i < 100; ++i) other.Add(item(100 + i));
  EXPECT_EQ(v.Append(other), 64);
  EXPECT_EQ(v.Count(), 164);
  EXPECT_GE(v.Capacity(), 164);
  EXPECT_EQ(v.GetAt(163), item(199));
  CMPtrVector empty;
  EXPECT_EQ(v.Append(empty), -1);
  EXPECT_EQ(v.Copy(other), kSysOk);
  EXPECT_EQ(v.Count(), 100);
  EXPECT_EQ(v.GetAt(0), item(100));
  EXPECT_EQ(v.Copy(empty), kSysOk);
  EXPECT_EQ(v.Count(), 0);
  EXPECT_EQ(v.EnsureRoom(10), 1);
}

TEST(CMPtrList, HeadAndTailFollowRemovals) {
  CMPtrList l;
  EXPECT_EQ(l.RemoveHead(), nullptr);
  CMPtrList::Position a = l.AddTail(item(0));
  CMPtrList::Position b = l.AddTail(item(1));
  CMPtrList::Position c = l.AddTail(item(2));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(l.GetCount(), 3);
  l.RemoveAt(c);
  EXPECT_EQ(l.GetTailPosition(), b);
  std::vector<void*> seen;
  for (CMPtrList::Position p = l.GetHeadPosition(); p;) seen.push_back(l.GetNext(p));
  EXPECT_EQ(seen, (std::vector<void*>{item(0), item(1)}));
  EXPECT_EQ(l.RemoveHead(), item(0));
  EXPECT_EQ(l.GetHead(), item(1));
  EXPECT_EQ(l.RemoveHead(), item(1));
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.GetHeadPosition(), nullptr);
  EXPECT_EQ(l.GetTailPosition(), nullptr);
  l.RemoveAt(nullptr);
}

TEST(SysRecordArray, GrowthReserveAndMoves) {
  SysRecordArray* a = nullptr;
  EXPECT_EQ(SysRecordArrayCreate(6, nullptr, &a), kSysBadArg);
  ASSERT_EQ(SysRecordArrayCreate(8, nullptr, &a), kSysOk);
  ASSERT_EQ(SysRecordArrayReserve(a, 64), kSysOk);
  EXPECT_EQ(a->capacity, 64);
  for (int32_t i = 0; i < 65; ++i) {
    const int32_t rec[2] = {i, -i};
    int32_t at = -1;
    ASSERT_EQ(SysRecordArrayAppend(a, rec, &at), kSysOk);
    EXPECT_EQ(at, i);
  }
  EXPECT_EQ(a->capacity, 96);
  EXPECT_EQ(SysRecordArrayReserve(a, 50), kSysBadArg);
  EXPECT_EQ(SysRecordArrayReserve(a, 385), kSysOk);
  EXPECT_EQ(a->capacity, 392);

  const int32_t front[2] = {100, 100};
  EXPECT_EQ(SysRecordArrayInsert(a, 0, front), kSysOk);
  EXPECT_EQ(SysRecordArrayInsert(a, SysRecordArrayCount(a), front), 1);
  void* e = nullptr;
  ASSERT_EQ(SysRecordArrayGet(a, 0, &e), kSysOk);
  EXPECT_EQ(static_cast<int32_t*>(e)[0], 100);
  ASSERT_EQ(SysRecordArrayGet(a, 1, &e), kSysOk);
  EXPECT_EQ(static_cast<int32_t*>(e)[0], 0);
  EXPECT_EQ(SysRecordArrayRemove(a, 0, 2), kSysOk);
  ASSERT_EQ(SysRecordArrayGet(a, 0, &e), kSysOk);
  EXPECT_EQ(static_cast<int32_t*>(e)[0], 1);
  EXPECT_EQ(SysRecordArrayGet(a, SysRecordArrayCount(a), &e), kSysBadArg);
  EXPECT_EQ(SysRecordArrayDestroy(a), kSysOk);
}

}  // namespace
