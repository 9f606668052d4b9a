// Braced interface-id texts: the fields land in place, and every malformed
// text is refused.
#include <ce/guid.h>
#include <gtest/gtest.h>

#include <string>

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

TEST(CoCreateGuid, FreshIdentifiersRoundTripThroughTheirBracedUpperCaseText) {
  GUID a{}, b{};
  ASSERT_EQ(S_OK, CoCreateGuid(&a));
  ASSERT_EQ(S_OK, CoCreateGuid(&b));
  EXPECT_FALSE(a == b);
  EXPECT_EQ(0x4000, a.Data3 & 0xF000);  // version 4
  EXPECT_EQ(0x80, a.Data4[0] & 0xC0);   // variant
  LPOLESTR text = nullptr;
  ASSERT_EQ(S_OK, StringFromIID(a, &text));
  std::u16string s(text);
  CoTaskMemFree(text);
  ASSERT_EQ(38u, s.size());
  for (char16_t c : s) EXPECT_FALSE(c >= u'a' && c <= u'f');
  GUID back{};
  ASSERT_EQ(S_OK, IIDFromString(s.c_str(), &back));
  EXPECT_TRUE(a == back);

  const GUID fixed = {0x0123ABCD, 0x45EF, 0x0A0B, {0xC0, 0xD1, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF}};
  ASSERT_EQ(S_OK, StringFromIID(fixed, &text));
  EXPECT_EQ(std::u16string(u"{0123ABCD-45EF-0A0B-C0D1-0203040506FF}"), std::u16string(text));
  CoTaskMemFree(text);
  EXPECT_EQ(E_INVALIDARG, CoCreateGuid(nullptr));
}
