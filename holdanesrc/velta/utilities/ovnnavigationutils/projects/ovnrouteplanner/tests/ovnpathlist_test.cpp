// Path lists: without a handle, over a holder with a computed path, the
// totals and their cache, and the serial form with damaged counts.
#include "routeplanner/ovnpathlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ce/bytes.h"
#include "kx/pathmgr.h"
#include "ovntest/serialform.h"

namespace {

// A complete path of `n` segments in the holder's own form: two set
// end-point blocks, the identifiers, no items.
std::vector<uint8_t> PathForm(uint32_t n) {
  std::vector<uint8_t> b(OVN_PATH_BLOCK_SIZE * 2, 0);
  ce::put_le32(&b[156], 1);
  ce::put_le32(&b[OVN_PATH_BLOCK_SIZE + 156], 1);
  ce::append_le32(b, n);
  for (uint32_t i = 0; i < n; ++i) {
    kxSegID_t s;
    s.Reset();
    s.m_nFeature = 500 + i;
    s.SetValid(true);
    uint8_t image[32];
    s.Save(image);
    b.insert(b.end(), image, image + 32);
  }
  ce::append_le32(b, 0);
  return b;
}

using ovntest::Form;
using ovntest::Read;

}  // namespace

TEST(PathList, WithoutAHandleThereIsNoPathManager) {
  ovnCPathList list(nullptr);
  EXPECT_EQ(list.GetPathMgr(), nullptr);
  EXPECT_EQ(list.GetElementInfo(), -1);
  uint32_t d = 1, t = 1;
  EXPECT_EQ(list.GetPathTotals(&d, &t), -1);
  EXPECT_EQ(d, 0u);
  kxSegID_t seg;
  list.GetSegment(&seg, 0);
  EXPECT_FALSE(seg.IsValid());
  EXPECT_EQ(list.GetStartSpot().m_nOffRoad, 1);
  EXPECT_EQ(list.GetDestinationSpot().m_Locus.m_nSide, 3);
  // 17 request and presence bytes, two 57-byte spots, the counts, the
  // fixed speed and the totals.
  EXPECT_EQ(Form(list).size(), 17u + 2 * 57 + 2 + 4 + 3 + 8);
}

TEST(PathList, ElementTableAndTotalsFromThePathManager) {
  kxCDbHandle handle;
  ovnCPathList list(&handle);
  ASSERT_NE(list.GetPathMgr(), nullptr);
  const std::vector<uint8_t> path = PathForm(3);
  ASSERT_EQ(list.GetPathMgr()->Deserialize(path.data(), static_cast<uint32_t>(path.size())), 1);
  ASSERT_EQ(list.GetElementInfo(), 0);
  ASSERT_EQ(list.GetSegmentCount(), 3);
  kxSegID_t seg;
  EXPECT_EQ(list.GetSegment(&seg, 2).m_nFeature, 502u);
  EXPECT_FALSE(list.GetSegment(&seg, 3).IsValid());
  float length = 1, time = 1;
  EXPECT_EQ(list.GetElementInfoAt(3, &length, &time), -1);
  EXPECT_EQ(length, 0.0f);

  // Presence byte 1, but the path manager's content does not travel.
  const std::vector<uint8_t> form = Form(list);
  EXPECT_EQ(form[16], 1);
  ovnCPathList back(nullptr);
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(back.GetPathMgr(), nullptr);
  EXPECT_EQ(back.GetSegmentCount(), 3);
  EXPECT_EQ(Form(back).size(), form.size());
}

TEST(PathList, TotalsAreCachedAndFixedSpeedHolds) {
  // Elements of 1.5 km and 0.25 time units, written by hand into a form.
  ovnCPathList source(nullptr);
  std::vector<uint8_t> form = Form(source);
  const size_t elementsAt = 17 + 2 * 57 + 2;
  std::vector<uint8_t> withElements(form.begin(), form.begin() + elementsAt);
  ce::append_le32(withElements, 2);
  for (int i = 0; i < 2; ++i) {
    kxSegID_t s;
    s.Reset();
    uint8_t image[32];
    s.Save(image);
    withElements.insert(withElements.end(), image, image + 32);
    float time = 0.25f, km = 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &time, 4);
    ce::append_le32(withElements, bits);
    std::memcpy(&bits, &km, 4);
    ce::append_le32(withElements, bits);
  }
  withElements.insert(withElements.end(), form.begin() + elementsAt + 4, form.end());

  ovnCPathList list(nullptr);
  ASSERT_EQ(Read(list, withElements), 0);
  uint32_t d = 0, t = 0;
  ASSERT_EQ(list.GetPathTotals(&d, &t), 0);
  EXPECT_EQ(d, 3000u);
  EXPECT_EQ(t, 2000u);
  list.SetFixedSpeed(10);
  ASSERT_EQ(list.GetPathTotals(&d, &t), 0);
  EXPECT_EQ(t, 2000u);  // the cache answers

  ovnCPathList fixed(nullptr);
  ASSERT_EQ(Read(fixed, withElements), 0);
  fixed.SetFixedSpeed(10);
  fixed.SetFixedSpeed(0);  // keeps 10
  ASSERT_EQ(fixed.GetPathTotals(&d, &t), 0);
  EXPECT_EQ(t, 300u);

  struct Case {
    const char* what;
    size_t at;
    uint8_t byte;
  } cases[] = {
      {"negative item count", elementsAt - 1, 0x80},
      {"item count past the form", elementsAt - 2, 100},
      {"negative element count", elementsAt + 3, 0x80},
      {"element count past the form", elementsAt, 9},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = withElements;
    bad[c.at] = c.byte;
    ovnCPathList kept(nullptr);
    kept.SetRequestValue1(77);
    EXPECT_EQ(Read(kept, bad), -1) << c.what;
    EXPECT_EQ(kept.GetRequestValue1(), 77) << c.what;
  }
}
