// Version resources: a block made by the build step found in a library's
// section and walked by path; files without one; damaged blocks.
#include "ce/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ce/bytes.h"
#include "ce/files.h"
#include "ce/utf.h"
#include "cetest/deviceroot.h"
#include "cetest/versionfile.h"

namespace {

std::string Text(const void* block, const char16_t* path) {
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block, path, &value, &length)) return "<none>";
  return ce::to_utf8(static_cast<const char16_t*>(value));
}

TEST(VersionResource, TheBuildStepsBlockIsFoundInTheLibrary) {
  cetest::TempDeviceRoot root("version");
  const char* bin = std::getenv("TREK_SYSTEM_DIR");
  ASSERT_NE(bin, nullptr);
  std::filesystem::create_directories(root.path() / "HDD" / "APP");
  std::filesystem::copy_file(std::filesystem::path(bin) / "libcore_version_probe.so",
                             root.path() / "HDD" / "APP" / "Probe.dll");
  DWORD handle = 9;
  const DWORD size = GetFileVersionInfoSizeW(u"/HDD/APP\\Probe.dll", &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"/HDD/APP\\Probe.dll", 0, size, block.data()));
  EXPECT_FALSE(GetFileVersionInfoW(u"/HDD/APP\\Probe.dll", 0, size - 1, block.data()));
  EXPECT_EQ(Text(block.data(), u"\\StringFileInfo\\040904b0\\ProductVersion"), "3,10");
  EXPECT_EQ(Text(block.data(), u"\\StringFileInfo\\040904B0\\FileDescription"), "Probe library");
  EXPECT_EQ(Text(block.data(), u"\\StringFileInfo\\040704b0\\ProductVersion"), "<none>");
  LPVOID fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &fixed, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* f = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  EXPECT_EQ(f->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(f->dwFileVersionMS, (3u << 16) | 10u);
  EXPECT_EQ(f->dwFileVersionLS, (2u << 16) | 1u);

  // A file without the section, and no file at all.
  std::filesystem::copy_file(std::filesystem::path(bin) / "libcore_exit_probe.so",
                             root.path() / "HDD" / "APP" / "Plain.dll");
  EXPECT_EQ(GetFileVersionInfoSizeW(u"\\HDD\\APP\\Plain.dll", nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"\\HDD\\APP\\None.dll", nullptr), 0u);
}

// A program of the sanitizer build runs to hundreds of megabytes, its
// section table at the end: the block is found all the same.
TEST(VersionResource, ALargeProgramsBlockIsFoundPastItsFirstMegabytes) {
  cetest::TempDeviceRoot root("version_large");
  const std::vector<uint8_t> block = ce::make_version_info({{u"ProductVersion", u"1,5,7"}});
  const std::string names("\0.shstrtab\0.ce_rsrc\0", 20);
  const uint64_t table = 80ull << 20, namesAt = table + 3 * 64, blockAt = namesAt + names.size();
  std::vector<uint8_t> head(64, 0), sections(3 * 64, 0);
  std::memcpy(head.data(),
              "\x7F"
              "ELF\x02\x01",
              6);
  ce::put_le64(head.data() + 0x28, table);
  ce::put_le16(head.data() + 0x3A, 64);
  ce::put_le16(head.data() + 0x3C, 3);
  ce::put_le16(head.data() + 0x3E, 1);
  auto entry = [&](int i, uint32_t name, uint64_t at, uint64_t size) {
    uint8_t* e = sections.data() + i * 64;
    ce::put_le32(e, name);
    ce::put_le64(e + 0x18, at);
    ce::put_le64(e + 0x20, size);
  };
  entry(1, 1, namesAt, names.size());
  entry(2, 11, blockAt, block.size());
  std::filesystem::create_directories(root.path() / "HDD" / "APP");
  {
    // Sparse: the gap costs no disk.
    std::ofstream f(root.path() / "HDD" / "APP" / "Big.exe", std::ios::binary);
    f.write(reinterpret_cast<const char*>(head.data()), 64);
    f.seekp(static_cast<std::streamoff>(table));
    f.write(reinterpret_cast<const char*>(sections.data()),
            static_cast<std::streamsize>(sections.size()));
    f.write(names.data(), static_cast<std::streamsize>(names.size()));
    f.write(reinterpret_cast<const char*>(block.data()),
            static_cast<std::streamsize>(block.size()));
    ASSERT_TRUE(f.good());
  }
  const DWORD size = GetFileVersionInfoSizeW(u"\\HDD\\APP\\Big.exe", nullptr);
  ASSERT_EQ(size, block.size());
  std::vector<uint8_t> read(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"\\HDD\\APP\\Big.exe", 0, size, read.data()));
  EXPECT_EQ(Text(read.data(), u"\\StringFileInfo\\040904b0\\ProductVersion"), "1,5,7");
}

TEST(VersionResource, DamagedBlocksAnswerNothing) {
  std::vector<uint8_t> block = ce::make_version_info({{u"ProductVersion", u"1,5"}});
  EXPECT_EQ(Text(block.data(), u"\\StringFileInfo\\040904B0\\ProductVersion"), "1,5");
  // A child whose length runs past its parent.
  std::vector<uint8_t> bad = block;
  const size_t child = 6 + 32 + 4 + 52;  // "StringFileInfo" after the root's key and value
  bad[child] = 0xFF;
  bad[child + 1] = 0x7F;
  EXPECT_EQ(Text(bad.data(), u"\\StringFileInfo\\040904B0\\ProductVersion"), "<none>");
  EXPECT_FALSE(VerQueryValueW(nullptr, u"\\", nullptr, nullptr));
}

// Where `text` starts in the block (UTF-16LE bytes), or npos.
size_t Find(const std::vector<uint8_t>& block, const std::u16string& text) {
  std::vector<uint8_t> want;
  for (char16_t c : text) want.insert(want.end(), {uint8_t(c & 0xFF), uint8_t(c >> 8)});
  auto it = std::search(block.begin(), block.end(), want.begin(), want.end());
  return it == block.end() ? std::string::npos : size_t(it - block.begin());
}

// Found by reading damaged program files: a text whose zero was missing, or
// a binary value under a text's name, was read past the block's end.
TEST(VersionResource, TextsAreReadWithinTheirBlock) {
  const std::u16string query = u"\\StringFileInfo\\040904B0\\ProductVersion";
  const std::vector<uint8_t> whole = ce::make_version_info({{u"ProductVersion", u"1,5"}});
  const size_t key = Find(whole, u"ProductVersion");
  ASSERT_NE(key, std::string::npos);
  auto unterminated = [&](const std::vector<uint8_t>& b) {
    return cetest::unterminated_text(b, u"1,5");
  };
  auto binary = [&](std::vector<uint8_t> b) {
    b[key - 2] = 0;  // the block's type: binary, its value length in bytes
    return unterminated(b);
  };
  struct Case {
    const char* legend;
    std::vector<uint8_t> block;
    size_t size;
    bool found;
    std::u16string text;
  } cases[] = {
      {"whole", whole, whole.size(), true, u"1,5"},
      {"text without its zero", unterminated(whole), whole.size(), true, u"1,5Z"},
      {"binary under a text's name", binary(whole), whole.size(), true, u"1,5Z"},
      {"root longer than the buffer", whole, whole.size() - 4, false, u"kept"},
      {"shorter than a header", whole, 4, false, u"kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Copied to a buffer of exactly `size` bytes, so a read past it is seen.
    std::vector<uint8_t> exact(c.block.begin(), c.block.begin() + int64_t(c.size));
    std::u16string out = u"kept";
    EXPECT_EQ(ce::version_text(exact.data(), exact.size(), query.c_str(), out), c.found);
    EXPECT_EQ(out, c.text);
  }
  std::u16string out = u"kept";
  EXPECT_FALSE(
      ce::version_text(whole.data(), whole.size(), u"\\StringFileInfo\\040904B0\\Date", out));
  EXPECT_EQ(out, u"kept");
}

}  // namespace
