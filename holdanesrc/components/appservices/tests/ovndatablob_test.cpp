// Saved-setting data objects: copies through the serial form and by type.
#include <gtest/gtest.h>

#include "ovnsavedsettingdata.h"
#include "ovnserialdata.h"

namespace {

std::vector<uint8_t> Bytes(const ovnDataBlob& v) {
  // An empty value has a null pointer, which is turned into an empty vector so that the tests can
  // compare it.
  if (v.m_pValue == nullptr) return {};
  return std::vector<uint8_t>(v.m_pValue, v.m_pValue + v.m_nLength);
}

TEST(CSavedSettingData, SerialFormCarriesBytesAndAttributeAsTag) {
  CSavedSettingData sender(0x0D000100, 1);
  // The zeros after the first byte show that the length, not a terminator, decides how much is
  // copied.
  const uint8_t value[] = {4, 0, 0, 0};
  ASSERT_EQ(0, sender.SetValue(value, 4, 9));
  EXPECT_EQ(OVN_DATA_FORMAT_SAVED_SETTING, sender.GetFormatTag());

  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  uint16_t tag = 0;
  ASSERT_EQ(0, sender.GetSerialData(&buffer, &length, &tag));
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(4u, length);
  EXPECT_EQ(9, tag);
  delete[] buffer;  // a copy: the sender's value is untouched
  ovnDataBlob kept;
  sender.GetValue(kept);
  EXPECT_EQ(std::vector<uint8_t>(value, value + 4), Bytes(kept));
}

TEST(CSavedSettingData, SetDataFromSerialSourceKeepsIdModeAndAttribute) {
  ovnCSerialData source(0x0D000100);
  const uint8_t bytes[] = {1, 2, 3};
  source.SetBytes(0x0D000100, bytes, 3, 5);
  CSavedSettingData target(0x0D000100, 2);
  // This gives the target an attribute of 7 and no bytes, so that it differs from the source's tag
  // of 5.
  target.SetValue(nullptr, 0, 7);
  ASSERT_EQ(0, target.SetData(&source));
  ovnDataBlob v;
  target.GetValue(v);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), Bytes(v));
  EXPECT_EQ(0x0D000100u, v.m_ID);
  // Still 7 and not 5: Deserialize takes the bytes from the stream and leaves the tag aside.
  EXPECT_EQ(7, v.m_nAttribute);

  CSavedSettingData other(0x0D000200, 0);
  EXPECT_EQ(-1, other.SetData(&target));  // another data ID
}

TEST(CSavedSettingData, SameTypeCopiesDuplicateTheBytes) {
  CSavedSettingData a(0x0D000007, 0);
  const uint8_t bytes[] = {0xF8, 0xFF, 0xFF, 0xFF};
  a.SetValue(bytes, 4, 3);
  CSavedSettingData b(0x0D000007, 0);
  ASSERT_EQ(0, b.SetData(&a));
  a.SetValue(nullptr, 0);  // frees a's bytes: b must own its own
  ovnDataBlob v;
  b.GetValue(v);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), Bytes(v));
  // Unlike the serial copy, a copy between equal types takes the attribute along. The 3 was copied
  // before the second SetValue on the first object reset its attribute to 0.
  EXPECT_EQ(3, v.m_nAttribute);
}

TEST(ovnDataBlob, CloneAssignAndEmptyAssignRefused) {
  ovnDataBlob v;
  v.m_ID = 0x0D000001;
  v.m_nWriteMode = 2;
  const uint8_t bytes[] = {7};
  v.SetValue(bytes, 1);
  ovnDataBlob* c = v.Clone();
  ASSERT_NE(nullptr, c);
  // 28 is the fixed size word that every value starts with, not the length, which is 1 here.
  EXPECT_EQ(28u, c->m_nSize);
  EXPECT_EQ(2u, c->m_nWriteMode);
  // The clone has a buffer of its own, so deleting it does not free the bytes of the first value.
  EXPECT_NE(v.m_pValue, c->m_pValue);
  ovnDataBlob empty;
  // The refused assignment leaves the clone as it was, with its single byte 7.
  EXPECT_EQ(-1, c->Assign(empty));
  EXPECT_EQ(std::vector<uint8_t>{7}, Bytes(*c));
  delete c;
}

}  // namespace
