// The device password: kept as a salted digest in the device's system
// folder, never as its text; set, checked and removed as the device does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../src/sha256.h"
#include "ce/sysinfo.h"
#include "cetest/deviceroot.h"

namespace {

std::string Hex(const std::array<uint8_t, 32>& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) s += {digits[b >> 4], digits[b & 15]};
  return s;
}

// The standard's own examples (FIPS 180-4 appendix B and its example files).
TEST(Sha256, GivesTheStandardsDigests) {
  struct Case {
    std::string text, digest;
  } cases[] = {
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(
        Hex(ce::detail::sha256(reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size())),
        c.digest);
  }
}

TEST(DevicePassword, IsSetCheckedAndRemovedAndItsTextIsKeptNowhere) {
  cetest::TempDeviceRoot root("password");
  EXPECT_FALSE(GetPasswordActive());
  EXPECT_FALSE(CheckPassword(const_cast<LPWSTR>(u"")));
  ASSERT_TRUE(SetPassword(nullptr, const_cast<LPWSTR>(u"s3cret")));
  EXPECT_TRUE(GetPasswordActive());
  EXPECT_TRUE(CheckPassword(const_cast<LPWSTR>(u"s3cret")));
  EXPECT_FALSE(CheckPassword(const_cast<LPWSTR>(u"s3cre")));
  EXPECT_FALSE(CheckPassword(const_cast<LPWSTR>(u"S3CRET")));
  EXPECT_FALSE(CheckPassword(nullptr));
  // Only the digest is stored.
  std::ifstream f(root.path() / "Windows" / "Password.dat", std::ios::binary);
  const std::string stored{std::istreambuf_iterator<char>(f), {}};
  EXPECT_EQ(stored.size(), 52u);
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  // Changing it needs the current one; an empty one removes it.
  EXPECT_FALSE(SetPassword(const_cast<LPWSTR>(u"wrong"), const_cast<LPWSTR>(u"other")));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CheckPassword(const_cast<LPWSTR>(u"s3cret")));
  ASSERT_TRUE(SetPassword(const_cast<LPWSTR>(u"s3cret"), const_cast<LPWSTR>(u"other")));
  EXPECT_TRUE(CheckPassword(const_cast<LPWSTR>(u"other")));
  ASSERT_TRUE(SetPassword(const_cast<LPWSTR>(u"other"), nullptr));
  EXPECT_FALSE(GetPasswordActive());
  // A damaged record is no password.
  std::ofstream(root.path() / "Windows" / "Password.dat") << "PWD1 short";
  EXPECT_FALSE(GetPasswordActive());
}

}  // namespace
