// Sort orders loaded from files written here from the file layout: length
// and section checks, the derived classes, the code page section, loading
// once per path, and records that stay put while the table grows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/bytes.h"
#include "kx/names/collation.h"
#include "kxtest/enginefiles.h"
#include "kxtest/mapfiles.h"

namespace {

// Weights where lower-case letters weigh as their capitals on the first
// level and one above them on the second; digits after the letters would
// break the class derivation, so they keep their order below them.
std::vector<uint8_t> Primary() {
  std::vector<uint8_t> w(256);
  for (int c = 0; c < 256; ++c) w[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) w[c] = static_cast<uint8_t>(c - 32);
  return w;
}

// A sort-order file of `sections` sections cut (or padded) to `length`
// bytes; the code page follows the fourth section.
std::string SortOrderFile(int8_t sections, size_t length, uint32_t codePage = 1250,
                          std::vector<uint8_t> primary = Primary()) {
  std::vector<uint8_t> b;
  b.push_back(static_cast<uint8_t>(sections));
  b.insert(b.end(), primary.begin(), primary.end());
  for (int c = 0; c < 256; ++c) b.push_back(static_cast<uint8_t>(c));  // secondary
  for (int c = 0; c < 256; ++c) b.push_back(c == '-' ? ' ' : static_cast<uint8_t>(c));
  for (int c = 0; c < 256; ++c) ce::append_le16(b, static_cast<uint16_t>(c == 0x80 ? 0x20AC : c));
  ce::append_le32(b, codePage);
  b.resize(length, 0);
  return std::string(b.begin(), b.end());
}

class SortOrderTest : public kxtest::EngineFilesTest {
 protected:
  void TearDown() override {
    kxCSortOrderTable::Clear();
    EngineFilesTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& data) {
    const std::string path = "\\Maps\\" + name;
    root.Write(path, data);
    return path;
  }
  kxtest::DeviceRoot root;
};

}  // namespace

TEST_F(SortOrderTest, SectionsAndLengths) {
  const struct {
    int8_t sections;
    size_t length;
    bool loads;
    int32_t codePage;
  } cases[] = {{1, 257, true, -1},    {1, 256, false, 0},    {2, 513, true, -1},
               {2, 512, false, 0},    {3, 769, true, -1},    {3, 768, false, 0},
               {4, 1281, true, -1},   {4, 1280, false, 0},   {4, 1284, true, -1},
               {4, 1285, true, 1250}, {4, 2000, true, 1250}, {0, 1285, false, 0},
               {5, 1285, false, 0},   {-1, 1285, false, 0},  {1, 0, false, 0}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string path =
        Write("order" + std::to_string(n++) + ".srt", SortOrderFile(c.sections, c.length));
    const int32_t before = kxCSortOrderTable::Count();
    const int32_t kind = kxCSortOrderTable::FromFile(path.c_str());
    const std::string what =
        std::to_string(c.sections) + " sections, " + std::to_string(c.length) + " bytes";
    if (!c.loads) {
      EXPECT_EQ(kind, -1) << what;
      EXPECT_EQ(kxCSortOrderTable::Count(), before) << what;
      continue;
    }
    ASSERT_EQ(kind, before + 3) << what;
    const kxSortOrder_t* r = kxCSortOrderTable::At(kind - 3);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sections, c.sections) << what;
    EXPECT_EQ(r->codePage, c.codePage) << what;
    EXPECT_STREQ(r->name.c_str(), path.c_str());
  }
  EXPECT_EQ(kxCSortOrderTable::FromFile("\\Maps\\none.srt"), -1);
  EXPECT_EQ(kxCSortOrderTable::FromFile(nullptr), -1);
}

TEST_F(SortOrderTest, LoadedOrderCompares) {
  const std::string one = Write("one.srt", SortOrderFile(1, 257));
  const std::string four = Write("four.srt", SortOrderFile(4, 1285));
  const int32_t k1 = kxCSortOrderTable::FromFile(one.c_str());
  const int32_t k4 = kxCSortOrderTable::FromFile(four.c_str());
  ASSERT_EQ(k1, 3);
  ASSERT_EQ(k4, 4);
  EXPECT_EQ(kxCSortOrderTable::FromFile(one.c_str()), 3);  // loaded once
  EXPECT_EQ(kxCSortOrderTable::Count(), 2);
  EXPECT_EQ(kxSortOrderByName("\\maps\\FOUR.SRT", 0), 4);  // names without regard to case

  kxCCollation c1, c4;
  c1.Select(static_cast<uint16_t>(k1));
  c4.Select(static_cast<uint16_t>(k4));
  // One section: no second level, no normalisation, the built-in code page
  // map with the file's code page number (none).
  EXPECT_EQ(c1.Compare("abc", "ABC", false), 0);
  EXPECT_EQ(c1.Compare("abc", "ABD", false), -1);
  EXPECT_EQ(c1.SecondaryWeights(), nullptr);
  EXPECT_FALSE(c1.HasNormaliseMap());
  EXPECT_EQ(c1.MapChar('-', true, true), '-');
  EXPECT_EQ(c1.CodePage(), -1);
  EXPECT_EQ(c1.CodePageMap()[0x80], 0x20AC);
  EXPECT_EQ(c1.GetCharClass('q'), 'Q' - 53);
  EXPECT_EQ(c1.GetCharClass('7'), 8);
  // Four sections: the second level decides, the file's map and code page.
  EXPECT_EQ(c4.Compare("abc", "ABC", true), 0);
  EXPECT_EQ(c4.Compare("abc", "ABC", false), 1);
  EXPECT_EQ(c4.MapChar('-', true, true), ' ');
  EXPECT_EQ(c4.MapChar('a', true, true), 'a');
  EXPECT_EQ(c4.CodePage(), 1250);
  EXPECT_EQ(c4.CodePageMap()[0x80], 0x20AC);
  EXPECT_EQ(c4.UnicodeIndex()[255].byte, 0x80);  // the largest code point last

  // Equal weights for two digits: the load stands, every class is 0.
  std::vector<uint8_t> flat = Primary();
  flat['6'] = flat['5'];
  const std::string broken = Write("flat.srt", SortOrderFile(1, 257, 0, flat));
  const int32_t kf = kxCSortOrderTable::FromFile(broken.c_str());
  ASSERT_EQ(kf, 5);
  kxCCollation cf;
  cf.Select(static_cast<uint16_t>(kf));
  for (uint8_t c : {uint8_t('A'), uint8_t('5'), uint8_t('z'), uint8_t(0xFF)})
    EXPECT_EQ(cf.GetCharClass(c), 0);

  // After the table is cleared the kinds name nothing.
  kxCSortOrderTable::Clear();
  EXPECT_EQ(kxCSortOrderTable::Count(), 0);
  c1.Select(3);
  EXPECT_EQ(c1.PrimaryWeights(), nullptr);
  EXPECT_EQ(kxSortOrderByName(one.c_str(), 9), 9);
}

// A collation selected early keeps working while the table grows past
// several growth steps (the sanitizer sees any moved record).
TEST_F(SortOrderTest, RecordsStayPutWhileTheTableGrows) {
  const std::string first = Write("first.srt", SortOrderFile(2, 513));
  kxCCollation early;
  early.Select(static_cast<uint16_t>(kxCSortOrderTable::FromFile(first.c_str())));
  const uint8_t* weights = early.PrimaryWeights();
  ASSERT_NE(weights, nullptr);
  for (int i = 0; i < 25; ++i) {
    const std::string p = Write("more" + std::to_string(i) + ".srt", SortOrderFile(1, 257));
    ASSERT_EQ(kxCSortOrderTable::FromFile(p.c_str()), 4 + i);
  }
  EXPECT_EQ(kxCSortOrderTable::At(0)->primary, weights);
  EXPECT_EQ(early.Compare("abc", "ABC", true), 0);
  EXPECT_EQ(early.Compare("abc", "ABC", false), 1);
}

// A sort order inside a mounted map image loads by its in-image path.
TEST_F(SortOrderTest, LoadsFromAMapImage) {
  root.Write("\\Maps\\Set.imi", kxtest::BuildMapImage({{"order.srt", [] {
                                                          const std::string s =
                                                              SortOrderFile(2, 513);
                                                          return kxtest::Bytes(s.begin(), s.end());
                                                        }()}}));
  ASSERT_GE(ImageMount::Mount("\\Maps\\Set.imi"), 0);
  char path[kxInImagePathSize];
  ASSERT_TRUE(ImagePath::Build("\\Maps\\Set.imi", "order.srt", path));
  EXPECT_EQ(kxCSortOrderTable::FromFile(path), 3);
}
