// Unpack tables and packed block decoding through canonical Huffman codes.
#include "blocks/unpack.h"
#include "dbwriter/block_writers.h"

#include <gtest/gtest.h>

#include "tempfile.h"

#include <atomic>
#include <filesystem>
#include <random>

#include "ce/bytes.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header is not installed
// with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// The largest allocation made while a watch is alive (the sanitizers' malloc
// hooks; without them the watch stays inactive and reports nothing).
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

class AllocationWatch {
 public:
  AllocationWatch() {
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(
            [](const volatile void*, size_t size) {
              if (!g_watching) return;
              size_t seen = g_largest.load();
              while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
              }
            },
            [](const volatile void*) {}) != 0;
    active_ = installed;
#endif
    g_largest = 0;
    g_watching = active_;
  }
  ~AllocationWatch() { g_watching = false; }
  bool Active() const { return active_; }
  size_t Largest() const { return g_largest; }

 private:
  bool active_ = false;
};

// Literals 'a'..'h' get short codes, the end symbol and two phrases long
// ones, the other byte values longer ones still.
dbw::PackCode TestCode() {
  std::vector<std::pair<int32_t, int>> lengths;
  for (int c = 'a'; c <= 'h'; ++c) lengths.push_back({c, 4});
  lengths.push_back({256, 6});
  lengths.push_back({257, 5});  // "street"
  lengths.push_back({258, 6});  // "road"
  for (int c = 0; c < 256; ++c) {
    if (c < 'a' || c > 'h') lengths.push_back({c, 11});
  }
  return dbw::PackCode(lengths, {"street", "road"});
}

class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = TempFile("unpack.tbl");
    ASSERT_TRUE(dbw::WriteFile(path, code_.TableFile()));
    kxCPlainBlockFile file(path);
    ASSERT_EQ(kxCUnpackTable::Load(&file, &table_), 1);
  }
  std::string Run(const std::vector<int32_t>& tokens, uint32_t capacity, bool exact,
                  int32_t* result, bool appendEnd = true) {
    dbw::Bytes packed = code_.Pack(tokens, appendEnd);
    std::vector<uint8_t> out(capacity + 8, 0xEE);
    *result = kxUnpackBlock(packed.data(), static_cast<uint32_t>(packed.size()), out.data(),
                            capacity, &table_, exact);
    for (uint32_t i = capacity; i < out.size(); ++i)
      EXPECT_EQ(out[i], 0xEE) << "written past " << i;
    return std::string(out.begin(), out.begin() + (*result > 0 ? *result : 0));
  }
  dbw::PackCode code_ = TestCode();
  kxCUnpackTable table_;
};

std::vector<int32_t> Tokens(const std::string& text) { return {text.begin(), text.end()}; }

TEST_F(Unpack, DecodesLiteralsPhrasesAndLongCodes) {
  std::vector<int32_t> tokens = Tokens("abc");
  tokens.push_back(257);
  tokens.push_back('Z');
  tokens.push_back(0);
  tokens.push_back(258);
  tokens.push_back(0xFF);
  int32_t r = 0;
  std::string out = Run(tokens, 64, true, &r);
  EXPECT_EQ(r, 16);
  EXPECT_EQ(out, std::string("abcstreetZ\0road\xFF", 16));
}

TEST_F(Unpack, EdgeCasesOfTheOutputLimit) {
  struct Case {
    const char* legend;
    std::vector<int32_t> tokens;
    uint32_t capacity;
    bool exact;
    int32_t expected;
    std::string text;
  } cases[] = {
      {"end symbol first", {}, 16, true, 0, ""},
      {"end symbol first, not exact", {}, 16, false, 0, ""},
      {"phrase cut at the end, then the end symbol", {'a', 257}, 4, true, 4, "astr"},
      {"capacity 4, longer block, not exact", Tokens("abcdefgh"), 4, false, 4, "abcd"},
      {"capacity 4, longer block, exact", Tokens("abcdefgh"), 4, true, -1, ""},
      {"output full, then a literal, exact", Tokens("abcde"), 4, true, -1, ""},
      {"fills exactly, then ends", Tokens("abcd"), 4, true, 4, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    int32_t r = 0;
    std::string out = Run(c.tokens, c.capacity, c.exact, &r);
    EXPECT_EQ(r, c.expected);
    EXPECT_EQ(out, c.text);
  }
}

// 'a' (4 bits), "road" (6) and the end symbol (6) fill two bytes: the input
// ends with the end symbol's last bit, and one byte less cuts it off.
TEST_F(Unpack, InputEndingExactlyAtItsEnd) {
  std::vector<int32_t> tokens = {'a', 258};
  dbw::Bytes packed = code_.Pack(tokens, true);
  ASSERT_EQ(packed.size(), 2u);
  uint8_t out[16];
  EXPECT_EQ(kxUnpackBlock(packed.data(), 2, out, sizeof out, &table_, true), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), "aroad");
  EXPECT_EQ(kxUnpackBlock(packed.data(), 1, out, sizeof out, &table_, true), -1);
}

// Found while building: input without an end symbol was decoded from the
// bytes after the block; it now ends where its stated length ends.
TEST_F(Unpack, InputThatNeverEndsIsRefused) {
  int32_t r = 0;
  Run(Tokens("abc"), 64, false, &r, false);
  EXPECT_EQ(r, -1);
  uint8_t out[8];
  EXPECT_EQ(kxUnpackBlock(out, 0, out, sizeof out, &table_, false), -1);
  kxCUnpackTable empty;
  dbw::Bytes packed = code_.Pack(Tokens("a"));
  EXPECT_EQ(kxUnpackBlock(packed.data(), static_cast<uint32_t>(packed.size()), out, sizeof out,
                          &empty, false),
            -1);
}

// Found by fuzzing: a table whose only phrase is empty has no phrase text,
// and copying its zero bytes passed a null source to memcpy.
TEST(kxCUnpackTable, AnEmptyPhraseWithoutPhraseTextDecodesToNothing) {
  std::vector<std::pair<int32_t, int>> lengths;
  for (int c = 0; c < 256; ++c) lengths.push_back({c, 9});
  lengths.push_back({256, 9});
  lengths.push_back({257, 9});
  dbw::PackCode code(lengths, {""});
  std::string path = TempFile("empty_phrase.tbl");
  ASSERT_TRUE(dbw::WriteFile(path, code.TableFile()));
  kxCPlainBlockFile file(path);
  kxCUnpackTable table;
  ASSERT_EQ(kxCUnpackTable::Load(&file, &table), 1);
  dbw::Bytes packed = code.Pack({'a', 257, 'b'}, true);
  uint8_t out[8] = {};
  EXPECT_EQ(kxUnpackBlock(packed.data(), static_cast<uint32_t>(packed.size()), out, sizeof out,
                          &table, false),
            2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 2), "ab");
}

TEST(kxCUnpackTable, LoadFailures) {
  EXPECT_EQ(kxCUnpackTable::Load(nullptr, nullptr), -1);
  kxCUnpackTable table;
  kxCPlainBlockFile absent(TempFile("absent.tbl"));
  EXPECT_EQ(kxCUnpackTable::Load(&absent, &table), -2);
  dbw::Bytes file = TestCode().TableFile();
  struct Case {
    const char* legend;
    size_t keep;
  } cases[] = {
      {"header cut", 20}, {"first-level table cut", 200}, {"phrase text cut", file.size() - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    std::string path = TempFile("short.tbl");
    ASSERT_TRUE(dbw::WriteFile(path, dbw::Bytes(file.begin(), file.begin() + c.keep)));
    kxCPlainBlockFile f(path);
    EXPECT_EQ(kxCUnpackTable::Load(&f, &table), -3);
    EXPECT_FALSE(table.Loaded());
  }
  // Found by fuzzing: a phrase length of 2 GB in a file of a few hundred
  // bytes was allocated before any check.
  AllocationWatch watch;
  for (size_t at : {size_t{16}, size_t{4}}) {
    SCOPED_TRACE(at == 16 ? "phrase text length" : "symbol count");
    dbw::Bytes huge = file;
    ce::put_le32(huge.data() + at, 0x7FFFFF00u);
    std::string hugePath = TempFile("huge.tbl");
    ASSERT_TRUE(dbw::WriteFile(hugePath, huge));
    kxCPlainBlockFile hf(hugePath);
    EXPECT_EQ(kxCUnpackTable::Load(&hf, &table), -3);
  }
  if (watch.Active()) {
    EXPECT_LT(watch.Largest(), size_t{1} << 20) << "nothing near the length read";
  }

  struct Field {
    const char* legend;
    size_t at;
    uint32_t value;
  } fields[] = {
      {"class count beyond any code length", 24, 40},
      // Found by fuzzing: the offset and count were added in 32 bits.
      {"class offset at the top of the range", 20, 0x7FFFFFFFu},
  };
  for (const Field& b : fields) {
    SCOPED_TRACE(b.legend);
    dbw::Bytes bad = file;
    ce::put_le32(bad.data() + b.at, b.value);
    std::string path = TempFile("bad.tbl");
    ASSERT_TRUE(dbw::WriteFile(path, bad));
    kxCPlainBlockFile f(path);
    EXPECT_EQ(kxCUnpackTable::Load(&f, &table), -3);
  }
}

}  // namespace

namespace {

TEST_F(Unpack, RandomInputStaysInsideItsBuffers) {
  std::mt19937 rng(5);
  for (int round = 0; round < 500; ++round) {
    std::vector<uint8_t> input(rng() % 24);
    for (auto& b : input) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> out(32);
    int32_t r = kxUnpackBlock(input.data(), static_cast<uint32_t>(input.size()), out.data(),
                              static_cast<uint32_t>(out.size()), &table_, round % 2 == 0);
    EXPECT_LE(r, 32);
    EXPECT_GE(r, -1);
  }
}

}  // namespace

namespace {

TEST(kxUnpackBox, FormsOfEachValueAndTheLengthUsed) {
  struct Case {
    const char* legend;
    std::vector<uint8_t> packed;
    int32_t used;
    int32_t box[4];
  } cases[] = {
      {"four int32",
       {0x00, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 6, 0, 0, 0},
       17,
       {1, -2, 5, 6}},
      {"u16 minima, u16 offsets",
       {0x55, 0x10, 0x27, 0x20, 0x4E, 5, 0, 6, 0},
       9,
       {10000, 20000, 10005, 20006}},
      {"byte minima, byte offsets", {0xAA, 7, 8, 1, 2}, 5, {7, 8, 8, 10}},
      {"all zero, maxima equal", {0xFF}, 1, {0, 0, 0, 0}},
      {"int32 minimum, maximum equal to it", {0xF0, 9, 0, 0, 0, 3, 0, 0, 0}, 9, {9, 3, 9, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    int32_t box[4] = {-9, -9, -9, -9};
    EXPECT_EQ(kxUnpackBox(c.packed.data(), static_cast<uint32_t>(c.packed.size()), box), c.used);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], c.box[i]) << i;
  }
}

// Found: the box was read without a limit, so a record at the end of a
// block could read past it.
TEST(kxUnpackBox, ShortInputIsRefusedAndLeavesTheBox) {
  const uint8_t packed[] = {0x00, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
  int32_t box[4] = {-9, -9, -9, -9};
  EXPECT_EQ(kxUnpackBox(packed, 16, box), -1);
  EXPECT_EQ(kxUnpackBox(packed, 0, box), -1);
  EXPECT_EQ(box[0], -9);
}

}  // namespace
