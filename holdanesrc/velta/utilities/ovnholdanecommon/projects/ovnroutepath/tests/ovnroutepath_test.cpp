// Route path holder: serial form written by a writer of the test's own,
// round trips, short and hostile buffers; reader registration.
#include <gtest/gtest.h>

#include <vector>

#include "ce/bytes.h"
#include "kx/cfgreaders.h"
#include "ovnroutepath.h"
#include "routeplanner/ovnroutingcfg.h"

namespace {

// Feeds hand-built route path forms to a path holder and compares what it accepts, reports and
// writes back, so the layout is checked against bytes the holder did not produce. The form builder
// can state element and item counts that differ from what follows, which is how the damaged forms
// are made. The last two tests cover reader registration instead; they use one static reader list,
// so both clear it at the start and the end.
void Append32(std::vector<uint8_t>& b, uint32_t v) { ce::append_le32(b, v); }

// The serial form from its table: blocks, N identifiers, M items.
std::vector<uint8_t> Form(uint32_t n, uint32_t m, int32_t startSet = 1, int32_t destSet = 1,
                          uint32_t countField = UINT32_MAX, uint32_t itemField = UINT32_MAX) {
  // The size is 2 * (156 + 4) + 4 + 32n + 4 + 56m bytes. With n = 3 and m = 2 that is 320 + 4 + 96
  // + 4 + 112 = 536, and with n = 1 and m = 0 it is 360.
  std::vector<uint8_t> b;
  for (int block = 0; block < 2; ++block) {
    // Block 0 holds 0 to 155 and block 1 holds 100 to 255, so no value wraps in a byte and
    // exchanged blocks would be noticed.
    for (int i = 0; i < 156; ++i) b.push_back(static_cast<uint8_t>(block * 100 + i));
    Append32(b, static_cast<uint32_t>(block == 0 ? startSet : destSet));
  }
  // UINT32_MAX stands for the real count, so that value itself cannot be forged here; the largest
  // false count a case can ask for is one less.
  Append32(b, countField == UINT32_MAX ? n : countField);
  for (uint32_t i = 0; i < n; ++i) {
    kxSegID_t s;
    s.Reset();
    s.m_nFeature = 1000 + i;
    s.m_nStartWord = static_cast<uint16_t>(i);
    s.m_nEndWord = static_cast<uint16_t>(i + 1);
    s.SetValid(true);
    uint8_t image[32];
    s.Save(image);
    b.insert(b.end(), image, image + 32);
  }
  Append32(b, itemField == UINT32_MAX ? m : itemField);  // u16 and two zero bytes
  for (uint32_t i = 0; i < m; ++i) {
    for (uint32_t w = 0; w < 14; ++w) Append32(b, i * 100 + w);
  }
  return b;
}

class RoutePath : public ::testing::Test {
 protected:
  // The holder is built with this handle's address, so the handle must stay declared before it.
  kxCDbHandle handle;
  kxCPathMgrHolder holder{&handle};
};

TEST_F(RoutePath, NeverComputedPathHasNoElementsAndNoForm) {
  ASSERT_TRUE(holder.IsValid());
  EXPECT_EQ(-1, kxPathGetElementCount(&holder));
  EXPECT_EQ(0u, holder.GetSerializedSize());
  uint8_t buffer[600];
  EXPECT_EQ(0, holder.Serialize(buffer, sizeof buffer));
  EXPECT_EQ(nullptr, kxPathGetElement(&holder, 0));
  EXPECT_EQ(-1, kxPathGetElementCount(nullptr));
}

TEST_F(RoutePath, FormRoundTripsByteForByteWithItsSize) {
  const std::vector<uint8_t> form = Form(3, 2);
  ASSERT_EQ(536u, form.size());
  ASSERT_EQ(1, holder.Deserialize(form.data(), static_cast<uint32_t>(form.size())));
  EXPECT_EQ(3, kxPathGetElementCount(&holder));
  EXPECT_EQ(1002u, kxPathGetElement(&holder, 2)->m_nFeature);
  EXPECT_EQ(536u, holder.GetSerializedSize());
  std::vector<uint8_t> out(536, 0xEE);
  // One byte short of the size is refused outright; the exact size passes.
  EXPECT_EQ(0, holder.Serialize(out.data(), 535));
  ASSERT_EQ(1, holder.Serialize(out.data(), 536));
  EXPECT_EQ(form, out);

  // Another holder takes the form back in and writes the same bytes.
  kxCPathMgrHolder other(&handle);
  ASSERT_EQ(1, other.Deserialize(out.data(), 536));
  std::vector<uint8_t> again(536);
  ASSERT_EQ(1, other.Serialize(again.data(), 536));
  EXPECT_EQ(form, again);

  const std::vector<uint8_t> noItems = Form(1, 0);
  // The holder still has the three-element path, so the size of 360 shows that a new form replaces
  // the old one.
  ASSERT_EQ(1, holder.Deserialize(noItems.data(), static_cast<uint32_t>(noItems.size())));
  EXPECT_EQ(360u, holder.GetSerializedSize());
}

TEST_F(RoutePath, TruncatedIncompleteAndHostileFormsAreRefused) {
  const std::vector<uint8_t> good = Form(3, 2);
  // Each length stops inside the part its legend names: 324 is both blocks plus the element count,
  // and 95 is one byte short of three identifiers. A count of 0x08000000 times 32 bytes is 2^32,
  // which is 0 in 32 bits. An item count of 0x10000 has a low half of 0, so a reader that looked
  // at 16 bits alone would take the 424 bytes for a complete form without items.
  struct Case {
    const char* legend;
    std::vector<uint8_t> bytes;
    uint32_t length;  // bytes handed in
  } cases[] = {
      {"323 bytes", good, 323},
      {"cut inside the identifiers", good, 324 + 95},
      {"cut before the item count", good, 324 + 96 + 3},
      {"cut inside the items", good, 535},
      {"start not set", Form(3, 2, 0, 1), 536},
      {"destination not set", Form(3, 2, 1, 0), 536},
      {"no elements", Form(0, 0), 328},
      {"element count that wraps 32-bit size arithmetic", Form(3, 2, 1, 1, 0x08000000u), 536},
      {"element count near 2^32", Form(3, 2, 1, 1, 0xFFFFFFFFu - 1), 536},
      {"item count of 65536", Form(3, 0, 1, 1, UINT32_MAX, 0x10000u), 424},
      {"item count beyond the buffer", Form(3, 2, 1, 1, UINT32_MAX, 0xFFFFu), 536},
  };
  ASSERT_EQ(1, holder.Deserialize(good.data(), 536));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    // Keeps the table honest: a length beyond the vector would make the test itself offer bytes
    // that do not exist.
    ASSERT_LE(c.length, c.bytes.size());
    EXPECT_EQ(0, holder.Deserialize(c.bytes.data(), c.length));
  }
  EXPECT_EQ(0, holder.Deserialize(nullptr, 536));
}

TEST(RouteConfigReaders, RegisteredOnceInOrder) {
  kxCfgReaderList::Clear();
  ovnRegisterRouteConfigReaders();
  ASSERT_EQ(2, kxCfgReaderList::GetCount());
  kxCCfgReader* first = kxCfgReaderList::GetAt(0);
  ovnRegisterRouteConfigReaders();  // a restarted engine registers again
  EXPECT_EQ(2, kxCfgReaderList::GetCount());
  // The same pointer at index 0 shows that the second call left the first entry in place.
  EXPECT_EQ(first, kxCfgReaderList::GetAt(0));
  kxCfgReaderList::Clear();
}

TEST(RouteConfigReaders, TheSearchAreaReaderFirstAndThePlannersListIsTheSame) {
  kxCfgReaderList::Clear();
  EXPECT_EQ(1, kxRegisterCfgReaderA());
  ASSERT_EQ(1, kxCfgReaderList::GetCount());
  EXPECT_EQ(static_cast<kxCCfgReader*>(&ovnGetSearchAreaConfig()), kxCfgReaderList::GetAt(0));
  EXPECT_EQ(1, kxRegisterCfgReaderB());
  ASSERT_EQ(2, kxCfgReaderList::GetCount());
  EXPECT_EQ(static_cast<kxCCfgReader*>(&ovnGetRoutingModesConfig()), kxCfgReaderList::GetAt(1));
  // The planner's own registration finds both there already.
  EXPECT_EQ(1, ovnRegisterRoutePlannerConfigs());
  EXPECT_EQ(2, kxCfgReaderList::GetCount());
  kxCfgReaderList::Clear();
}

}  // namespace
