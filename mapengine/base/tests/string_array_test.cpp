// Engine string sharing rules and the growable array.
#include <gtest/gtest.h>

#include <string>

#include "kx/enginelock.h"
#include "kx/kxstring.h"
#include "kx/tarray.h"

namespace {

// Checks two containers that manage raw storage: a reference-counted string, which shares its
// buffer until someone writes, and an array that grows in steps of ten. GetShareCount shows when
// buffers are shared, detached or released, and the last test combines both by storing strings in
// arrays. Strings are released by hand, with ReleaseCrt for those built by the Crt methods and
// Release for the others.
TEST(kxCString, CopiesShareUntilAWriterDetaches) {
  kxCString a, b;
  a.AssignCStr("roads");
  b.Assign(a);
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(a.GetShareCount(), 2);
  b.Append("!");
  EXPECT_STREQ(a.c_str(), "roads");
  EXPECT_STREQ(b.c_str(), "roads!");
  EXPECT_EQ(a.GetShareCount(), 1);
  EXPECT_EQ(b.GetShareCount(), 1);
  EXPECT_FALSE(a.Equals(b));
  a.Append("!");
  EXPECT_TRUE(a.Equals(b));
  a.Release();
  b.Release();
  EXPECT_EQ(a.c_str()[0], 0);
}

TEST(kxCString, ShareLimitAndPrivateBuffersAreCopied) {
  kxCString src;
  src.AssignCStr("abc");
  std::vector<kxCString> sharers(253);
  for (auto& s : sharers) s.Assign(src);
  // src and 253 sharers make 254, the highest count a shared buffer reaches; the next Assign has
  // to copy.
  ASSERT_EQ(src.GetShareCount(), 254);
  kxCString extra;
  extra.Assign(src);
  EXPECT_NE(extra.c_str(), src.c_str());
  EXPECT_EQ(extra.GetShareCount(), 1);
  EXPECT_EQ(src.GetShareCount(), 254);
  // Brings src back to a single owner before it is locked for writing.
  for (auto& s : sharers) s.Release();
  extra.Release();

  src.LockForWrite()[0] = 'x';
  // 255 marks a private buffer and is not a number of owners, so Assign copies the text and leaves
  // the mark alone.
  EXPECT_EQ(src.GetShareCount(), 255);
  kxCString copy;
  copy.Assign(src);
  EXPECT_STREQ(copy.c_str(), "xbc");
  EXPECT_NE(copy.c_str(), src.c_str());
  EXPECT_EQ(src.GetShareCount(), 255);
  copy.Release();
  src.Release();  // frees at once
}

TEST(kxCString, AssignTextReserveAndEmptyForms) {
  kxCString s;
  s.AssignText("hello", 0);
  // A count of 0 leaves the string without a buffer.
  EXPECT_EQ(s.Data(), nullptr);
  s.AssignText("hello", 3);
  EXPECT_STREQ(s.c_str(), "hel");
  EXPECT_EQ(s.GetLength(), 3);
  s.Reserve(40);
  EXPECT_EQ(s.GetCapacity(), 40);
  s.Reserve(5);
  EXPECT_EQ(s.GetCapacity(), 40);  // kept
  s.AssignText("ab", 8);           // copy stops at the source's end
  EXPECT_STREQ(s.c_str(), "ab");
  // The length is the count that was passed, although the copied text ends after two characters.
  EXPECT_EQ(s.GetLength(), 8);
  s.AssignCStr(nullptr);
  EXPECT_EQ(s.Data(), nullptr);
  kxCString e;
  e.Append("");
  EXPECT_NE(e.Data(), nullptr);  // appending to empty allocates
  e.Release();
}

TEST(kxCString, MidCrtCases) {
  // With \"abcdef\" a negative count moves the end back from 6: (2, -1) ends at 5 and gives 3
  // characters, while (4, -5) ends at 1, before its start, and gives none.
  struct Case {
    const char* legend;
    int32_t pos, count;
    const char* want;
  } cases[] = {
      {"negative count counts from the end", 2, -1, "cde"},
      {"position at the length gives empty", 6, 2, ""},
      {"count past the end is cut", 4, 10, "ef"},
      {"count zero gives empty", 1, 0, ""},
      {"negative count below zero gives empty", 4, -5, ""},
      {"plain middle", 1, 3, "bcd"},
  };
  kxCString s;
  s.InitCrt("abcdef");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    kxCString r;
    s.MidCrt(c.pos, c.count, r);
    EXPECT_STREQ(r.c_str(), c.want);
    r.ReleaseCrt();
  }
  s.AppendStringCrt(s);
  EXPECT_STREQ(s.c_str(), "abcdefabcdef");
  // The source lies in the buffer that may be replaced while growing, so its text must be read
  // before the old buffer goes away.
  s.AppendCrt(s.c_str() + 6);  // text inside the own buffer
  EXPECT_STREQ(s.c_str(), "abcdefabcdefabcdef");
  s.ReleaseCrt();
}

TEST(kxTArray, GrowthStepsAndExactReserve) {
  kxTArray<int32_t> a;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(a.Add(i));
  EXPECT_EQ(a.GetCapacity(), 10);
  a.Add(10);
  EXPECT_EQ(a.GetCapacity(), 20);
  kxTArray<int32_t> b;
  // A jump past the next step reserves exactly 25, not 30, and new elements get the fill value 7.
  ASSERT_TRUE(b.Resize(25, 7));
  EXPECT_EQ(b.GetCapacity(), 25);
  EXPECT_EQ(b[24], 7);
}

TEST(kxTArray, InsertBeyondCountFillsDefaultsAndRemoveShifts) {
  kxTArray<int32_t> a;
  a.Add(1);
  a.Add(2);
  // Inserting at 5 with two elements fills places 2 to 4 with zeros, so the count becomes 6.
  ASSERT_TRUE(a.InsertAt(9, 5));
  ASSERT_EQ(a.GetCount(), 6);
  int32_t want[] = {1, 2, 0, 0, 0, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], want[i]);
  a.InsertAt(5, 0);
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(a[1], 1);
  // Remove takes the address of an element inside the array; an address outside it is refused.
  EXPECT_TRUE(a.Remove(&a[0]));
  int32_t outside = 0;
  EXPECT_FALSE(a.Remove(&outside));
  EXPECT_EQ(a[0], 1);
  // An index past the end changes nothing: 6 + 1 inserted - 1 removed is still 6.
  a.RemoveAt(99);
  EXPECT_EQ(a.GetCount(), 6);
}

TEST(kxTArray, StringElementsAreSharedAndReleased) {
  kxTArray<kxStringPair, kxPoolHeap> list;
  kxStringPair p;
  p.key.s.AssignCStr("KEY");
  p.value.s.AssignCStr("value");
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(list.Add(p));
  EXPECT_EQ(p.key.s.GetShareCount(), 16);
  kxTArray<kxStringPair, kxPoolHeap> copy;
  copy.Assign(list);
  // p itself, 15 entries in list and 15 in copy make 31. Clearing list takes 15 away, and cutting
  // copy to one entry leaves 2.
  EXPECT_EQ(p.key.s.GetShareCount(), 31);
  list.Clear();
  copy.Resize(1);
  EXPECT_EQ(p.key.s.GetShareCount(), 2);
  EXPECT_STREQ(copy[0].value.c_str(), "value");
}

}  // namespace
