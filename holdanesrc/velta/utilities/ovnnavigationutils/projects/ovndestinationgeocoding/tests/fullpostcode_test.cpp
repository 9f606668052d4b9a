// Full postcode lookups over postcode files written by the test from the
// format table (header of key ranges, sorted data files) and the fake map.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ce/bytes.h"
#include "geocoding/destinationselection.h"
#include "geocoding/fullpostcode.h"
#include "kxtest/mapfiles.h"
#include "ovntest/fakemapdb.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Writes a fixed-size field: short texts are filled up with zeros, longer ones cut. "AB10AA" in 8
// bytes ends in two zeros, while a text of exactly the field's size gets no terminator.
void PutText(Bytes& b, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i)
    b.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

struct Range {
  std::string low, high, file;
};
// Each range takes 8 + 8 + 16 = 32 bytes after the 8 leading ones, so the three ranges of SetUp
// make 104 bytes.
Bytes Header(const std::vector<Range>& ranges) {
  Bytes b(8, 0x55);  // not read
  for (const Range& r : ranges) {
    PutText(b, r.low, 8);
    PutText(b, r.high, 8);
    PutText(b, r.file, 16);
  }
  return b;
}

struct Entry {
  std::string key;
  int32_t x, y;
};
// Writes 16-byte records in the order given. Nothing is sorted here, so callers must list the keys
// in ascending order.
Bytes Data(const std::vector<Entry>& entries) {
  Bytes b;
  for (const Entry& e : entries) {
    PutText(b, e.key, 8);
    // The cast keeps the bit pattern, so a negative coordinate would be stored as two's
    // complement.
    ce::append_le32(b, static_cast<uint32_t>(e.x));
    ce::append_le32(b, static_cast<uint32_t>(e.y));
  }
  return b;
}

class PostcodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sel.Init(fake.Handle(), nullptr, nullptr, false, false, -1);
    root.Write("\\PC\\UK_Header.bin", Header({{"AB10AA", "AB19ZZ", "ab1.bin"},
                                              {"AB20AA", "AB29ZZ", "DATA_FILE_NUMBER"},
                                              {"CC00AA", "CC99ZZ", "..\\UK_Header.bin"}}));
    // AB12CD lies at (100000, 5000000), the point around which the street and address tests lay
    // their segments. The other records sit near the origin, where no test adds a road.
    root.Write(
        "\\PC\\ab1.bin",
        Data({{"AB10AA", 1, 1}, {"AB12CD", 100000, 5000000}, {"AB15XY", 3, 3}, {"AB19ZZ", 4, 4}}));
    root.Write("\\PC\\DATA_FILE_NUMBER", Data({{"AB20AA", 7, 8}, {"AB25QQ", 9, 9}}));
  }
  // Runs one street search with a fresh request. The default country 12 is the one that reads
  // UK_Header.bin; other countries are passed to see the search refused.
  uint32_t Places(const char* text, PlaceOutput* list, int32_t country = 12) {
    ovnCPostcodeRequest req;
    req.SetText(text);
    req.m_nCountry = country;
    std::strcpy(req.m_szFolder, "\\PC\\");
    return sel.FetchPostcodePlaces(&req, list);
  }
  kxtest::DeviceRoot root;
  ovntest::FakeMapDb fake;
  // Declared after the fake map whose handle it holds, so it is destroyed before the map.
  ovnCDestinationSelection sel;
};

TEST_F(PostcodeTest, KeysAndFileLookups) {
  char a[8], b[8];
  ovnCFullPostcode::MakeKey("AB1 2CD", a);
  ovnCFullPostcode::MakeKey("AB12CD", b);
  // All 8 bytes are compared, so the fill after the six characters has to agree too.
  EXPECT_EQ(std::memcmp(a, b, 8), 0);
  ovnCFullPostcode::MakeKey("A B C D E F G H", a);
  // Eight letters go in but seven are kept, leaving the last byte zero. The explicit length 8
  // keeps that zero in the expected string.
  EXPECT_EQ(std::string(a, 8), std::string("ABCDEFG\0", 8));
  ovnCFullPostcode::MakeKey("AB1 2C ", a);
  // The inner space is dropped, but the one ending the text stays as the sixth byte before the
  // zero fill.
  EXPECT_EQ(std::string(a, 8), std::string("AB12C \0\0", 8));

  ovnCFullPostcode uk(12, fake.Handle(), "\\PC\\");
  kxPosition_t p(0, 0);
  ASSERT_EQ(uk.FindPostcode("AB1 2CD", &p), 0);
  EXPECT_EQ(p, kxPosition_t(100000, 5000000));
  // Keys equal to a record's low or high bound select that data file; the
  // second file's name fills its 16 bytes without a terminator.
  ASSERT_EQ(uk.FindPostcode("AB19ZZ", &p), 0);
  EXPECT_EQ(p, kxPosition_t(4, 4));
  ASSERT_EQ(uk.FindPostcode("AB2 0AA", &p), 0);
  EXPECT_EQ(p, kxPosition_t(7, 8));
  ASSERT_EQ(uk.FindPostcode("AB10AA", &p), 0);
  EXPECT_EQ(p, kxPosition_t(1, 1));
  EXPECT_EQ(uk.FindPostcode("AB25QQ", &p), 0);
  EXPECT_EQ(uk.FindPostcode("AB13ZZ", &p), -1);  // in range, not in the file
  EXPECT_EQ(uk.FindPostcode("AB1 2", &p), -1);   // 4 characters or fewer: not looked up
  EXPECT_EQ(uk.FindPostcode("ZZ99ZZ", &p), -1);  // no range
  // A data-file name that leaves the postcode folder is not followed.
  EXPECT_EQ(uk.FindPostcode("CC11AA", &p), -1);
  // The folder holds a match for AB12CD, so the -1 here and for country 19 comes from the country,
  // not from the postcode.
  ovnCFullPostcode other(5, fake.Handle(), "\\PC\\");
  EXPECT_EQ(other.FindPostcode("AB12CD", &p), -1);
  ovnCFullPostcode missing(19, fake.Handle(), "\\PC\\");
  EXPECT_EQ(missing.FindPostcode("AB12CD", &p), -1);
}

TEST_F(PostcodeTest, HouseRanges) {
  char out[32];
  ovnAddressRange_t left, right;
  left.m_nLow = 10;
  left.m_nHigh = 20;
  right.m_nLow = 11;
  right.m_nHigh = 0;
  ovnCFullPostcode::HouseRange(left, right, out, sizeof out);
  // The right side has a low number but a high of 0 and adds nothing. The left side's text keeps
  // its trailing space.
  EXPECT_STREQ(out, "10 - 20 ");
  left.m_nHigh = 0;
  right.m_nLow = 0;
  ovnCFullPostcode::HouseRange(left, right, out, sizeof out);
  // With no side having a high number the buffer is emptied, so the earlier "10 - 20 " does not
  // survive.
  EXPECT_STREQ(out, "");
}

// Puts the same postcode on both sides of the segment. In address the first index is the side; the
// second is 0 for the low number, 1 for the high, 2 for the town and 3 for the postcode.
ovntest::SegmentDesc Street(std::vector<std::string> names, const char* postcode) {
  ovntest::SegmentDesc d;
  d.names = std::move(names);
  d.address[0][3] = postcode;
  d.address[1][3] = postcode;
  return d;
}

TEST_F(PostcodeTest, StreetsNearThePostcode) {
  // One segment names two streets: more names than segments.
  fake.AddSegment({{100000, 5000000}, {100100, 5000000}}, Street({"HIGH ST", "MAIN RD"}, "AB1 2"));
  fake.AddSegment({{100000, 5000000}, {100000, 5000100}}, Street({"ELM RD"}, "AB1 2"));
  // Only 10 units south of the postcode's position, so it is the different postcode that keeps
  // this street out of the result.
  fake.AddSegment({{100000, 4999990}, {100100, 4999990}}, Street({"FAR LN"}, "ZZ9 9"));
  PlaceOutput list;
  ASSERT_EQ(Places("AB1 2CD", &list), OVN_PLACE_DONE);
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    names.push_back(static_cast<ovnCAddressPlace*>(list.GetAt(i))->GetStreet());
  // The names come back sorted: ELM RD leads although its segment was added second.
  EXPECT_EQ(names, (std::vector<std::string>{"ELM RD", "HIGH ST", "MAIN RD"}));
  PlaceOutput none;
  EXPECT_EQ(Places("AB1 2CD", &none, 7), OVN_PLACE_NOT_MADE);
  EXPECT_EQ(Places("AB1", &none), OVN_PLACE_NOT_MADE);
  // AB15XY is in ab1.bin at (3, 3), so the file lookup succeeds and the search fails afterwards.
  EXPECT_EQ(Places("AB1 5XY", &none), OVN_PLACE_NOT_MADE);  // no street carries it nearby
  EXPECT_EQ(none.GetCount(), 0);
  EXPECT_EQ(sel.FetchPostcodePlaces(nullptr, &none), OVN_PLACE_BAD_REQUEST);
}

TEST_F(PostcodeTest, AddressAtThePostcode) {
  ovntest::SegmentDesc d = Street({"ELM RD"}, "AB1 2");
  d.address[0][0] = "10";
  d.address[0][1] = "20";
  d.address[1][0] = "11";
  d.address[0][2] = "TOWN";
  // The segment runs 10 units to either side of x = 100000, so the postcode's position is its
  // midpoint.
  fake.AddSegment({{99990, 5000000}, {100010, 5000000}}, d);
  ovnCPostcodeRequest req;
  req.SetText("AB1 2CD");
  req.m_nCountry = 12;
  std::strcpy(req.m_szFolder, "\\PC\\");
  PlaceOutput list;
  ASSERT_EQ(sel.FetchPostcodeAddress(&req, &list), OVN_PLACE_DONE);
  ASSERT_EQ(list.GetCount(), 1);
  auto* place = static_cast<ovnCAddressPlace*>(list.GetAt(0));
  EXPECT_STREQ(place->GetStreet(), "ELM RD");
  EXPECT_STREQ(place->GetPostalCode(), "AB1 2");
  // 5000000 units of 1e-5 degree are 50.0 degrees; the tolerance of 1e-4 allows about 10 units.
  EXPECT_NEAR(place->GetPosition().lat, 50.0, 1e-4);
  req.SetText("AB2 5QQ");  // no road within reach of that position
  EXPECT_EQ(sel.FetchPostcodeAddress(&req, &list), OVN_PLACE_NOT_MADE);
  // The failed search leaves the list as the first one filled it.
  EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
