// Path keys against RFC 1321 and Python's hashlib, the pointer array's
// growth and edges, and the cache list's search, release and recycling
// around entries the client holds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "media/thumbcache.h"

namespace {

// 32 digits and a terminator fill the buffer. Each snprintf writes two digits and a zero, which
// the next one overwrites.
std::string Hex(const uint8_t d[16]) {
  char b[33];
  for (int i = 0; i < 16; ++i) std::snprintf(b + 2 * i, 3, "%02x", d[i]);
  return b;
}

TEST(ThumbPathKey, Md5OfTheUtf16Bytes) {
  // The 80-character text does not fit one 64-byte MD5 block, so it also covers carrying the state
  // from block to block.
  const struct {
    const char* text;
    const char* md5;
  } rfc[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
             {"abc", "900150983cd24fb0d6963f7d28e17f72"},
             {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
             {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
              "57edf4a22be3c955ac49da2e2107b67a"}};
  for (const auto& c : rfc) {
    uint8_t d[16];
    Md5(reinterpret_cast<const uint8_t*>(c.text), std::char_traits<char>::length(c.text), d);
    EXPECT_EQ(Hex(d), c.md5) << c.text;
  }
  // 307 characters, or 614 bytes as UTF-16, so a key built from a path cut at 256 characters would
  // not match.
  const std::u16string longPath = u"/" + std::u16string(300, u'd') + u"/x.jpg";
  const struct {
    std::u16string path;
    const char* md5;
  } keys[] = {{u"", "d41d8cd98f00b204e9800998ecf8427e"},
              {u"\\Storage Card\\DCIM\\P0.jpg", "dd78c39f2b780de7232d5498a2fff390"},
              {u"/DCIM/P0.jpg", "4c37b59244249b92ed9e1a8244a90d70"},
              {u"\u00e9t\u00e9", "9eea9f9faad8b751e92f03167ad0318d"},
              // Past 256 characters the whole path still counts.
              {longPath, "aa7ef5a1b3d576afb6b07f2659a54a61"}};
  for (const auto& k : keys) {
    PathDigest r;
    PathDigestInit(&r);
    EXPECT_EQ(PathDigestCompute(&r, k.path.c_str()), 1);
    EXPECT_EQ(Hex(r.digest), k.md5) << k.path.size();
  }
  // Case-sensitive.
  PathDigest a, b;
  PathDigestCompute(&a, u"/DCIM/P0.jpg");
  PathDigestCompute(&b, u"/dcim/P0.jpg");
  // Two spellings of one path that differ only in case get separate cache keys.
  EXPECT_NE(Hex(a.digest), Hex(b.digest));
}

TEST(ThumbPtrArray, GrowthStepsAndRoundsTo64) {
  // The step depends on the current room, and the upper end of each band belongs to it: 64 still
  // grows by 32, 65 already by 320. The steps do not rise throughout; they shrink again above
  // 5120.
  const struct {
    int32_t room, step;
  } steps[] = {{0, 32},     {64, 32},     {65, 320},    {1024, 320},   {1025, 1024}, {5120, 1024},
               {5121, 512}, {20480, 512}, {20481, 128}, {204800, 128}, {204801, 32}};
  for (const auto& s : steps) EXPECT_EQ(CTEPtrArray::GrowthStep(s.room), s.step) << s.room;
  CTEPtrArray a;
  // Asking for 3 still grows by the full step of 32, rounded up to 64.
  EXPECT_EQ(a.Reserve(3), 1);
  EXPECT_EQ(a.Room(), 64);
  // Only the addresses are used, as distinct pointers that are easy to compare.
  int dummy[200];
  for (int i = 0; i < 64; ++i) ASSERT_EQ(a.Append(&dummy[i]), i);
  EXPECT_EQ(a.Room(), 64);
  EXPECT_EQ(a.Append(&dummy[64]), 64);
  EXPECT_EQ(a.Room(), 128);  // 64 + 32 rounded up
  for (int i = 65; i < 129; ++i) a.Append(&dummy[i]);
  // The 129th entry finds 128 places full. 448 is already a multiple of 64, so nothing is rounded.
  EXPECT_EQ(a.Room(), 448);  // 128 + 320
  EXPECT_EQ(a.SetRoom(0), 2);
  EXPECT_EQ(a.SetRoom(100), 2);  // below last
  // Setting the room it already has is accepted and changes nothing.
  EXPECT_EQ(a.SetRoom(448), 0);
  EXPECT_EQ(a.Room(), 448);
  // Reserve with a negative count: the step or -k + 1, whichever is larger.
  CTEPtrArray b;
  for (int i = 0; i < 64; ++i) b.Append(&dummy[i]);
  // The step at 64 is 32 and -(-100) + 1 is 101, so 101 is taken.
  EXPECT_EQ(b.Reserve(-100), 1);
  EXPECT_EQ(b.Room(), 192);  // 64 + 101 rounded up
  // 64 entries and 10 more fit into 192, so the room stays.
  EXPECT_EQ(b.Reserve(10), 1);
  EXPECT_EQ(b.Room(), 192);
}

TEST(ThumbPtrArray, RemoveAndAppendAll) {
  int v[6];
  CTEPtrArray a, empty;
  for (int i = 0; i < 6; ++i) a.Append(&v[i]);
  // The arguments are a start and a count. Last() is the index of the final entry, one less than
  // Count().
  EXPECT_EQ(a.Remove(4, 2), 0);  // the tail: only last moves
  EXPECT_EQ(a.Last(), 3);
  EXPECT_EQ(a.Remove(1, 2), 0);  // the middle: the rest keeps its order
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.At(0), &v[0]);
  EXPECT_EQ(a.At(1), &v[3]);
  EXPECT_EQ(a.At(2), nullptr);
  EXPECT_EQ(a.At(-1), nullptr);
  // A negative start, a count of zero and a range running past the two remaining entries are all
  // refused, and the array stays as it was.
  for (const auto& bad : {std::pair{-1, 1}, {0, 0}, {1, 2}})
    EXPECT_EQ(a.Remove(bad.first, bad.second), 2) << bad.first << "," << bad.second;
  EXPECT_EQ(a.AppendAll(empty), -1);
  EXPECT_EQ(a.Count(), 2);
  CTEPtrArray b;
  b.Append(&v[5]);
  EXPECT_EQ(b.AppendAll(a), 1);
  ASSERT_EQ(b.Count(), 3);
  EXPECT_EQ(b.At(2), &v[3]);
  EXPECT_EQ(empty.AppendAll(empty), -1);
  b.Clear();
  EXPECT_EQ(b.Count(), 0);
  // Clearing leaves the array with room for further entries.
  EXPECT_GE(b.Room(), 64);
}

int freed = 0;
// Handed to the list as its way to free a thumbnail, so freed counts the frames the list has let
// go.
void CountFree(ImageFrame* f) {
  ++freed;
  delete f;
}

// Each test starts with five entries whose positions, first key bytes and index values run in
// step: 0 to 4 and 0 to 40. Each owns a frame, and none counts as held.
class ThumbCacheListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    freed = 0;
    list.Init(nullptr, 4, &CountFree);
    for (int i = 0; i < 5; ++i) {
      key[0] = static_cast<uint8_t>(i);
      // The same key array is rewritten on each round, so the list must keep its own copy of the
      // key.
      ThumbCacheEntry* e = list.Add(key);
      e->index = i * 10;
      e->thumb = new ImageFrame{};
      e->flags = 0x10212;
    }
  }
  CTECacheList list;
  uint8_t key[16] = {};
};

TEST_F(ThumbCacheListTest, FindReleaseAndHeldEntries) {
  key[0] = 3;
  // A value no search returns, so an output left unwritten would show.
  int32_t at = -2;
  ASSERT_NE(list.Find(key, &at), nullptr);
  EXPECT_EQ(at, 3);
  EXPECT_EQ(list.IndexOf(key), 3);
  // A second entry with the key: FindLast answers it.
  ThumbCacheEntry* twin = list.Add(key);
  EXPECT_EQ(list.FindLast(key, &at), twin);
  EXPECT_EQ(at, 5);
  key[0] = 9;
  EXPECT_EQ(list.Find(key, &at), nullptr);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(list.IndexOf(key), -1);
  // Held entries survive a sparing release.
  list.At(1)->flags = WithField(list.At(1)->flags, 4, kUseHanded);
  list.Release(1, true);
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(freed, 0);
  key[0] = 1;
  // Removing by key spares a held entry too, without being asked.
  list.RemoveByKey(key);
  EXPECT_EQ(list.Count(), 6);
  // Five of the six entries go but only four frames are freed, because twin was never given one.
  list.ReleaseAll(true);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.At(0)->index, 10);
  EXPECT_EQ(freed, 4);
  // Without sparing, even the held entry is released along with its frame.
  list.Release(0, false);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(freed, 5);
}

TEST_F(ThumbCacheListTest, RecyclingTakesFromOutsideTheWindowAndNeverAHeldEntry) {
  // Both 30 and 40 lie outside the window; searching from the end finds 40 first. The entry leaves
  // the list and its frame is freed.
  ThumbCacheEntry* v = list.Recycle(0, 25);  // from the end: index 40
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->index, 0);  // zero-filled
  EXPECT_EQ(v->thumb, nullptr);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(list.Count(), 4);
  // A recycled entry belongs to the caller, so the test has to free it.
  SysMemFree(nullptr, v);
  // Index 30 lies outside 0..25 but is held: the entry at 20 is inside,
  // so with every other entry inside the first one goes.
  list.At(3)->flags = WithField(list.At(3)->flags, 4, kUseHanded);
  v = list.Recycle(0, 25);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(list.Count(), 3);
  // The entry with index 0 is gone; 10, 20 and the held 30 remain in order.
  EXPECT_EQ(list.At(0)->index, 10);
  EXPECT_EQ(list.At(2)->index, 30);
  SysMemFree(nullptr, v);
  // Only held entries: nothing to take.
  for (int i = 0; i < list.Count(); ++i)
    list.At(i)->flags = WithField(list.At(i)->flags, 4, kUseHanded);
  EXPECT_EQ(list.Recycle(0, 5), nullptr);
  EXPECT_EQ(list.Count(), 3);
  CTECacheList none;
  none.Init(nullptr, 0, &CountFree);
  EXPECT_EQ(none.Recycle(0, 5), nullptr);
}

}  // namespace
