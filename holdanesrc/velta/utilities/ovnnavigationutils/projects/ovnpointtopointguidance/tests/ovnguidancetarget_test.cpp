// The guidance target record: presence byte, the line's own form, deep copies.
#include "ovnguidancetarget.h"

#include <gtest/gtest.h>

#include <vector>

// Checks that a target without a line takes a single byte, that a line survives writing and
// reading, and that copies do not share it.
TEST(GuidanceTarget, SerialFormAndDeepCopies) {
  ovnGuidanceTarget_t none;
  ovnCSerialStream s(4);
  ASSERT_EQ(none.Serialize(s), 0);
  ASSERT_EQ(s.GetLength(), 1);
  EXPECT_EQ(s.GetBuffer()[0], 0);

  ovnGuidanceTarget_t target;
  target.m_pLine = new ovnCLine;
  ovnCLinePoint p(47.5f, 8.25f, "Hut");
  target.m_pLine->AddPoint(&p);
  ovnCSerialStream out(4);
  ASSERT_EQ(target.Serialize(out), 0);
  // Byte 1, then mode 2, count 1, type 0, 0, latitude, longitude, name.
  ASSERT_EQ(out.GetLength(), 1 + 4 + 4 + 4 + 4 + 4 + 4 + 2 + 3);
  EXPECT_EQ(out.GetBuffer()[0], 1);

  std::vector<uint8_t> form(out.GetBuffer(), out.GetBuffer() + out.GetLength());
  ovnCSerialStream in(0);
  in.Attach(form.data(), static_cast<int32_t>(form.size()), 0);
  ovnGuidanceTarget_t back;
  ASSERT_EQ(back.Deserialize(in), 0);
  ASSERT_NE(back.m_pLine, nullptr);
  ASSERT_EQ(back.m_pLine->GetCount(), 1);
  EXPECT_STREQ(back.m_pLine->GetPointObject(0)->GetName(), "Hut");

  ovnGuidanceTarget_t copy(target);
  ASSERT_NE(copy.m_pLine, nullptr);
  // Different pointers show that the line itself was copied.
  EXPECT_NE(copy.m_pLine, target.m_pLine);
  // Assigning a target without a line must drop the one held before.
  copy = none;
  EXPECT_EQ(copy.m_pLine, nullptr);

  // A short form leaves no line behind.
  ovnCSerialStream cut(0);
  // The full form is 30 bytes, 27 of them before the name, so cutting two leaves just the "H" of
  // "Hut".
  cut.Attach(form.data(), static_cast<int32_t>(form.size() - 2), 0);
  EXPECT_EQ(back.Deserialize(cut), -1);
  // `back` still held the line read earlier, so the failed read must clear that one as well.
  EXPECT_EQ(back.m_pLine, nullptr);
  uint16_t tag = 0;
  // Both streams were attached to the vector's memory, which the vector itself frees; detaching
  // ends their use of it.
  in.Detach(tag);
  cut.Detach(tag);
}
