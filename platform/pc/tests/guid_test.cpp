// Braced interface-id texts: the fields land in place, and every malformed
// text is refused.
#include <ce/guid.h>
#include <gtest/gtest.h>

TEST(IIDFromString, ParsesTheBracedForm) {
  GUID g{};
  ASSERT_EQ(S_OK, IIDFromString(u"{12345678-9abc-DEF0-0102-030405060708}", &g));
  EXPECT_EQ(0x12345678u, g.Data1);
  EXPECT_EQ(0x9ABCu, g.Data2);
  EXPECT_EQ(0xDEF0u, g.Data3);
  const BYTE tail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tail[i], g.Data4[i]);
  uint8_t bytes[16];
  ce::guid_to_bytes(g, bytes);
  EXPECT_EQ(0x78, bytes[0]);
  EXPECT_EQ(0xBC, bytes[4]);
  EXPECT_EQ(1, bytes[8]);
  EXPECT_TRUE(ce::guid_from_bytes(bytes) == g);
}

TEST(IIDFromString, RefusesMalformedTexts) {
  const char16_t* bad[] = {
      u"",
      u"12345678-9abc-def0-0102-030405060708",
      u"{12345678-9abc-def0-0102-030405060708",
      u"{12345678-9abc-def0-0102-030405060708}x",
      u"{12345678-9abc-def0-0102-03040506070g}",
      u"{12345678+9abc-def0-0102-030405060708}",
      u"{1234567-89abc-def0-0102-030405060708}",
  };
  for (const char16_t* t : bad) {
    GUID g{};
    EXPECT_EQ(E_INVALIDARG, IIDFromString(t, &g));
  }
  EXPECT_EQ(E_INVALIDARG, IIDFromString(nullptr, nullptr));
}
