// The sound phrase list: limits, entry forms, copies and the 517-byte
// serial form.
#include "alarms/ovnphraselist.h"

#include <gtest/gtest.h>

#include <vector>

#include "ce/bytes.h"

namespace {

// Returns the serial form as a copy. The length is read before Detach, which hands the buffer over
// to the caller, so it is freed here with delete[].
std::vector<uint8_t> Form(const ovnPhraseList_t& list) {
  ovnCSerialStream s;
  EXPECT_EQ(list.Serialize(s), 0);
  uint16_t tag = 0;
  const int32_t n = s.GetLength();
  uint8_t* bytes = s.Detach(tag);
  std::vector<uint8_t> out(bytes, bytes + n);
  delete[] bytes;
  return out;
}

// Runs Deserialize over the vector's own memory. The stream is detached before both go out of
// scope, and the returned pointer is dropped because the vector still owns the bytes.
int32_t Read(ovnPhraseList_t& list, std::vector<uint8_t> form) {
  ovnCSerialStream s;
  s.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
  const int32_t rc = list.Deserialize(s);
  uint16_t tag = 0;
  s.Detach(tag);
  return rc;
}

// 517 is 32 entries of 16 bytes (512), then a 4-byte count and a 1-byte flag.
TEST(ovnPhraseList, FreshListIs517ZeroBytes) {
  ovnPhraseList_t list;
  const std::vector<uint8_t> form = Form(list);
  ASSERT_EQ(form.size(), 517u);
  EXPECT_EQ(form, std::vector<uint8_t>(517, 0));
}

TEST(ovnPhraseList, EntriesAndTheThirtySecondAdd) {
  ovnPhraseList_t list;
  ASSERT_EQ(list.AddPhrase(0x12345, 7), 0);
  ASSERT_EQ(list.AddSound(0xABCD1234, 9, -3), 0);
  EXPECT_EQ(list.m_Entries[0].m_nID, 0x2345u);  // low half only
  EXPECT_EQ(list.m_Entries[0].m_nValue, 7);
  EXPECT_EQ(list.m_Entries[0].m_nValue2, 0);
  // A sound keeps the low half of its ID under a high half of 0xFFFF. The second argument lands in
  // m_nValue2, the third in m_nValue.
  EXPECT_EQ(list.m_Entries[1].m_nID, 0xFFFF1234u);
  EXPECT_EQ(list.m_Entries[1].m_nValue, -3);
  EXPECT_EQ(list.m_Entries[1].m_nValue2, 9);
  // 29 more after the two above make 31.
  for (int i = 2; i < 31; ++i) ASSERT_EQ(list.AddPhrase(i, i), 0);
  EXPECT_EQ(list.m_nCount, 31u);
  // The 32nd slot is never filled.
  EXPECT_EQ(list.AddPhrase(99, 99), -1);
  EXPECT_EQ(list.AddSound(99, 99, 99), -1);
  EXPECT_EQ(list.m_nCount, 31u);
  EXPECT_EQ(list.m_Entries[31].m_nID, 0u);

  list.m_nFlag = 3;
  const std::vector<uint8_t> form = Form(list);
  ASSERT_EQ(form.size(), 517u);
  EXPECT_EQ(ce::get_le32(form.data()), 0u);  // each entry opens with 4 zero bytes
  EXPECT_EQ(ce::get_le32(form.data() + 4), 0x2345u);
  EXPECT_EQ(ce::get_le32(form.data() + 16 + 4), 0xFFFF1234u);
  EXPECT_EQ(static_cast<int32_t>(ce::get_le32(form.data() + 16 + 8)), -3);
  EXPECT_EQ(ce::get_le32(form.data() + 16 + 12), 9u);
  EXPECT_EQ(ce::get_le32(form.data() + 512), 31u);
  EXPECT_EQ(form[516], 3);

  ovnPhraseList_t back;
  ASSERT_EQ(Read(back, form), 0);
  EXPECT_EQ(Form(back), form);
}

TEST(ovnPhraseList, BadFormsLeaveTheListAlone) {
  ovnPhraseList_t list;
  list.AddPhrase(5, 6);
  std::vector<uint8_t> form = Form(list);
  ovnPhraseList_t target;
  // Filled beforehand, so that anything a refused form wrote would show.
  target.AddPhrase(1, 1);
  form.pop_back();  // 516 bytes
  EXPECT_EQ(Read(target, form), -1);
  // The length is 517 again, so only the count can cause the next refusal.
  form.push_back(0);
  ce::put_le32(form.data() + 512, 33);  // more than the entries
  EXPECT_EQ(Read(target, form), -1);
  EXPECT_EQ(target.m_nCount, 1u);
  EXPECT_EQ(target.m_Entries[0].m_nID, 1u);
}

TEST(ovnPhraseList, AssignCopiesOnlyTheUsedEntries) {
  ovnPhraseList_t from, to;
  from.AddPhrase(10, 1);
  from.m_nFlag = 3;
  for (int i = 0; i < 4; ++i) to.AddSound(20 + i, 2, 2);
  to.Assign(from);
  EXPECT_EQ(to.m_nCount, 1u);
  EXPECT_EQ(to.m_nFlag, 3);
  EXPECT_EQ(to.m_Entries[0].m_nID, 10u);
  // Entry 1 was added as sound 21, which is 0x15.
  EXPECT_EQ(to.m_Entries[1].m_nID, 0xFFFF0015u);  // beyond the count: kept
}

}  // namespace
