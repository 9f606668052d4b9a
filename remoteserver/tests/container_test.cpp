// Container files: table reading in both byte orders, lookups and entry
// reads through the shared open file.
#include <ce/bytes.h>

#include <cstring>
#include <vector>

#include "devroot.h"
#include "server.h"

namespace {

struct Entry {
  std::string base, ext, data;
};

// Count, a word not read, the table, then the data of each entry.
std::string Container(const std::vector<Entry>& entries, bool little) {
  auto put = [&](uint8_t* p, uint32_t v) { little ? ce::put_le32(p, v) : ce::put_be32(p, v); };
  std::vector<uint8_t> out(8 + 24 * entries.size());
  put(out.data(), static_cast<uint32_t>(entries.size()));
  uint32_t offset = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* e = out.data() + 8 + 24 * i;
    std::memcpy(e, entries[i].base.data(), entries[i].base.size());
    std::memcpy(e + 9, entries[i].ext.data(), entries[i].ext.size());
    put(e + 16, offset);
    put(e + 20, static_cast<uint32_t>(entries[i].data.size()));
    offset += static_cast<uint32_t>(entries[i].data.size());
  }
  std::string s(out.begin(), out.end());
  for (const Entry& e : entries) s += e.data;
  return s;
}

TEST(ContainerTest, FindsEntriesAndReadsThemIndependently) {
  auto root = farhandtest::FreshRoot("container_");
  for (bool little : {true, false}) {
    SCOPED_TRACE(little);
    auto file = root / (little ? "le.pak" : "be.pak");
    farhandtest::WriteFile(
        file,
        Container({{"README", "TXT", "hello world"}, {"ABCDEFGH", "", "0123456789"}}, little));
    farhand::ovnCContainer c(file.string(), little);
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(nullptr, c.Find("missing.txt"));
    farhand::ovnCContainerEntry* a = c.Find("readme.txt");
    farhand::ovnCContainerEntry* b = c.Find("ABCDEFGH");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    char buf[32] = {};
    EXPECT_EQ(5u, a->ReadBytes(buf, 5));
    EXPECT_EQ(4u, b->ReadBytes(buf + 16, 4));
    // The other entry moved the shared file; this one reads on from its own place.
    EXPECT_EQ(6u, a->ReadBytes(buf + 5, 20));
    EXPECT_EQ("hello world", std::string(buf, 11));
    EXPECT_EQ("0123", std::string(buf + 16, 4));
    EXPECT_EQ(0u, a->ReadBytes(buf, 4));
    EXPECT_TRUE(a->AtEnd());
    EXPECT_FALSE(b->SeekTo(11));
    EXPECT_EQ(4u, b->Tell());
    farhand::ovnCContainer::Release(a);
    farhand::ovnCContainer::Release(b);
  }
  std::filesystem::remove_all(root);
}

TEST(ContainerTest, ShortOrMissingFilesAreInvalid) {
  auto root = farhandtest::FreshRoot("container_");
  std::string whole = Container({{"A", "B", "x"}}, true);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""}, {"short-table", whole.substr(0, 20)}, {"huge-count", "\xff\xff\xff\xff"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    farhandtest::WriteFile(root / c.name, c.bytes);
    EXPECT_FALSE(farhand::ovnCContainer((root / c.name).string(), true).IsValid());
  }
  EXPECT_FALSE(farhand::ovnCContainer((root / "none").string(), true).IsValid());
  std::filesystem::remove_all(root);
}

}  // namespace
