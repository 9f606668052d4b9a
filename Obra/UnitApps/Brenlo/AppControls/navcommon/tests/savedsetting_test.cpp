// Saved-setting access through the engine's saved-settings component:
// byte blocks, pairs and fixed-size records stored and read back, the
// version rules, absent settings and short stored values.
#include "navcommon/savedsetting.h"

#include <gtest/gtest.h>

#include <cstring>

#include "navengine.h"

namespace {

constexpr ovnDataID_t kBlock = 0x0D011075u;
constexpr ovnDataID_t kPair = 0x0D0110F0u;
constexpr ovnDataID_t kRecord = 0x0D011079u;

class SavedSettingAccess : public ::testing::Test {
 protected:
  void SetUp() override { m_engine.Start(false); }
  cetest::TempDeviceRoot m_root{"navsaved"};
  navtest::Engine m_engine;
};

// Stores are applied on the component's thread: wait until the value with
// that attribute word is there.
void WaitStored(ovnDataID_t id, uint32_t length, uint16_t attribute) {
  ASSERT_TRUE(navtest::WaitFor([&] {
    std::unique_ptr<ovnDataBlob> b(ovnCopyCurrentData(id));
    return b && b->m_nLength == length && b->m_nAttribute == attribute;
  }));
}

TEST_F(SavedSettingAccess, RecordsOfEveryShapeRoundTrip) {
  const uint8_t block[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(StoreSavedSettingBytes(kBlock, block, sizeof block, 1, 0));
  ASSERT_TRUE(StoreSavedSettingPair({-7, 0x12345678}, kPair, 0, 2));
  struct Triple {
    double a, b, c;
  } triple{-115.16396, 36.12993, 812.5};
  ASSERT_TRUE(StoreSavedRecord(triple, kRecord, 0, 0));
  WaitStored(kBlock, 5, 0);
  WaitStored(kPair, 8, 2);
  WaitStored(kRecord, 24, 0);

  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  ASSERT_TRUE(ReadSavedSettingBytes(kBlock, &bytes, &length, 0));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), std::vector<uint8_t>(block, block + 5));
  delete[] bytes;

  ovnInt32Pair pair;
  ASSERT_TRUE(ReadSavedSettingPair(&pair, kPair, 0));
  EXPECT_EQ(pair.first, -7);
  EXPECT_EQ(pair.second, 0x12345678);
  // The pair's stored form is two little-endian words.
  std::unique_ptr<ovnDataBlob> raw(ovnCopyCurrentData(kPair));
  EXPECT_EQ(std::vector<uint8_t>(raw->m_pValue, raw->m_pValue + 8),
            (std::vector<uint8_t>{0xF9, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}));

  Triple back{};
  ASSERT_TRUE(ReadSavedRecord(&back, kRecord, 0));
  EXPECT_EQ(std::memcmp(&back, &triple, sizeof triple), 0);
}

TEST_F(SavedSettingAccess, VersionRulesAndAbsentSettingsLeaveOutputsAlone) {
  ASSERT_TRUE(StoreSavedSettingPair({1, 2}, kPair, 0, 2));
  WaitStored(kPair, 8, 2);
  struct Case {
    const char* legend;
    ovnDataID_t id;
    uint16_t version;
    bool found;
  } cases[] = {
      {"version 0 accepts any attribute", kPair, 0, true},
      {"the stored version", kPair, 2, true},
      {"another version", kPair, 3, false},
      {"never stored", 0x0D0110F1u, 0, false},
      {"no owner", 0x7E000001u, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnInt32Pair pair{55, 66};
    EXPECT_EQ(ReadSavedSettingPair(&pair, c.id, c.version), c.found);
    if (!c.found) {
      EXPECT_EQ(pair.first, 55);
      EXPECT_EQ(pair.second, 66);
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(0x1);
    uint32_t length = 99;
    EXPECT_EQ(ReadSavedSettingBytes(c.id, &bytes, &length, c.version), c.found);
    if (c.found)
      delete[] bytes;
    else
      EXPECT_EQ(length, 99u);
  }
}

// A value shorter than the record asked for was copied past its end; it
// is refused now and the caller keeps its defaults.
TEST_F(SavedSettingAccess, ShorterStoredValueIsRefusedNotOverRead) {
  const uint8_t three[3] = {9, 9, 9};
  ASSERT_TRUE(StoreSavedSettingBytes(kPair, three, 3, 0, 0));
  ASSERT_TRUE(StoreSavedSettingBytes(kBlock, three, 3, 0, 0));
  WaitStored(kPair, 3, 0);
  WaitStored(kBlock, 3, 0);
  ovnInt32Pair pair{4, 5};
  EXPECT_FALSE(ReadSavedSettingPair(&pair, kPair, 0));
  EXPECT_EQ(pair.first, 4);
  EXPECT_EQ(pair.second, 5);
  int32_t four[4] = {1, 13, 19, 20};
  EXPECT_FALSE(ReadSavedRecord(&four, kBlock, 0));
  EXPECT_EQ(four[0], 1);
  EXPECT_EQ(four[3], 20);
}

TEST_F(SavedSettingAccess, StoreWithoutOwnerFails) {
  m_engine.Stop();
  EXPECT_FALSE(StoreSavedSettingPair({1, 2}, kPair, 0, 0));
  ovnInt32Pair pair;
  EXPECT_FALSE(ReadSavedSettingPair(&pair, kPair, 0));
}

}  // namespace
