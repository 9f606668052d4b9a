// Map image archives in both byte orders, damaged directories, the map
// description entry and the serial number's check digit.
#include "shell/unitfacts.h"

#include <gtest/gtest.h>

#include <ce/utf.h>

#include "shell/maparchive.h"
#include "shellfixture.h"

namespace {

// Builds map image archives in memory, in either byte order, and runs them through the archive
// reader and the map description reader under a test root. Archive() lays out a well-formed image;
// the tests write it with Put() and open it by its device path, and the damage cases patch or cut
// those bytes first. The last test needs no files: it checks the serial number's check digit and
// the text made from it.
struct ArchiveEntry {
  std::string base, ext, data;
};

// An archive as a map image holds it: count, unused word, directory, data.
std::string Archive(const std::vector<ArchiveEntry>& entries, bool littleEndian) {
  auto u32 = [&](uint32_t v) {
    std::string b = shelltest::ShellRoot::Le32(v);
    if (!littleEndian) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
    return b;
  };
  std::string out = u32(static_cast<uint32_t>(entries.size())) + u32(0);
  uint32_t offset = 8 + 24 * static_cast<uint32_t>(entries.size());
  std::string data;
  for (const auto& e : entries) {
    std::string name(16, '\0');
    // Replacing as many characters as are put in keeps the field at 16 bytes; an insertion would
    // shift the words after it.
    name.replace(0, e.base.size(), e.base);
    name.replace(9, e.ext.size(), e.ext);
    out += name + u32(offset) + u32(static_cast<uint32_t>(e.data.size()));
    offset += static_cast<uint32_t>(e.data.size());
    data += e.data;
  }
  return out + data;
}

using Archives = shelltest::ShellRoot;

TEST_F(Archives, NamesByteOrdersAndEntryStreams) {
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    Put("map.img", Archive({{"ABCDEFGH", "DAT", "0123456789"}, {"README", "", "hi"}}, little));
    auto a = MapImageArchive::Open("\\map.img", little);
    ASSERT_TRUE(a->IsValid());
    ASSERT_EQ(a->Entries().size(), 2u);
    ASSERT_NE(a->FindEntry("abcdefgh.dat"), nullptr);
    EXPECT_NE(a->FindEntry("readme"), nullptr) << "no extension: no dot";
    EXPECT_EQ(a->FindEntry("readme."), nullptr);
    auto s = a->OpenEntry("ABCDEFGH.dat");
    ASSERT_TRUE(s);
    char buf[16] = {};
    // Six of ten bytes are skipped, so a read of 16 can give only the 4 that are left, not the
    // bytes of the next entry.
    EXPECT_TRUE(s->Seek(6));
    EXPECT_EQ(s->Read(buf, 16), 4u) << "cut at the entry's end";
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(s->Read(buf, 1), 0u);
    EXPECT_TRUE(s->Seek(10));
    EXPECT_TRUE(s->AtEnd());
    // A seek past the end returns false yet still moves the position to 11, and the stream stays
    // good.
    EXPECT_FALSE(s->Seek(11));
    EXPECT_EQ(s->Tell(), 11u);
    EXPECT_TRUE(s->IsGood());
    EXPECT_EQ(a->OpenEntryAt(2), nullptr);
    ASSERT_TRUE(a->OpenEntryAt(1));
    EXPECT_EQ(a->OpenEntryAt(1)->Size(), 2u);
    // Read in the other order the directory does not fit the file.
    EXPECT_FALSE(MapImageArchive::Open("\\map.img", !little)->IsValid());
  }
}

TEST_F(Archives, DamagedDirectoriesAreRefusedBeforeAnyAllocation) {
  const std::string good = Archive({{"CVG_MAP", "VSF", "BUILD=7\r\n"}}, true);
  std::string hugeCount = good;
  // The directory would need 24 times this count, more than 32 bits can hold.
  hugeCount.replace(0, 4, Le32(0x0FFFFFFF));
  std::string pastEnd = good;
  pastEnd.replace(8 + 20, 4, Le32(0x7FFFFFFF));  // the entry's size
  std::string wrapping = good;
  wrapping.replace(8 + 16, 4, Le32(0xFFFFFFF0));  // offset + size wraps 32 bits
  const struct {
    const char* legend;
    std::string bytes;
  } cases[] = {{"count past the file", hugeCount},
               {"size past the file", pastEnd},
               {"offset that wraps", wrapping},
               {"short header", "\x01\0"},
               {"directory cut short", good.substr(0, 20)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    Put("bad.img", c.bytes);
    EXPECT_FALSE(MapImageArchive::Open("\\bad.img", true)->IsValid());
    UnitMapDescription d{u"b", u"v", u"r", u"x"};
    // A refused archive gives 0, and the caller's earlier build text stays in place.
    EXPECT_EQ(ReadMapDescription(u"\\bad.img", d), 0);
    EXPECT_EQ(d.build, u"b");
  }
  EXPECT_FALSE(MapImageArchive::Open("\\none.img", true)->IsValid());
}

TEST_F(Archives, MapDescriptionKeysInEitherByteOrder) {
  // Keys match in any letter case, with '=' or a blank between key and value. A value ends at the
  // next blank or '=': "EU WEST" gives "EU" and "1234=x" gives "1234".
  const std::string vsf =
      "version=2.1\r\n\r\nREGION_ID = EU WEST\nVendor_Id Brimstead Maps\r\nBUILD=1234=x\r\nOTHER=1";
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    Put("HDD/maps/eu.img", Archive({{"TILES", "DAT", "xxxx"}, {"cvg_map", "vsf", vsf}}, little));
    UnitMapDescription d{u"old", u"old", u"old", u"old"};
    // The call is not told the byte order, so it has to find out by itself which one fits the
    // file.
    ASSERT_EQ(ReadMapDescription(u"\\HDD\\maps\\eu.img", d), 1);
    EXPECT_EQ(d.version, u"2.1");
    EXPECT_EQ(d.region, u"EU");
    EXPECT_EQ(d.vendor, u"Brimstead");
    EXPECT_EQ(d.build, u"1234");
  }
  Put("plain.img", Archive({{"TILES", "DAT", "xxxx"}}, true));
  UnitMapDescription d{u"b", u"v", u"r", u"x"};
  EXPECT_EQ(ReadMapDescription(u"\\plain.img", d), 0) << "no description entry";
  EXPECT_EQ(d.version, u"v");
}

TEST(SerialNumber, CheckDigitsByTheEan13Rule) {
  const struct {
    const char16_t* digits;
    int32_t result;
    char16_t check;
  } cases[] = {
      {u"400638133393", 1, u'1'},
      {u"000000000000", 1, u'0'},  // a sum that is a multiple of 10: '0', not ten
      {u"123456789012", 1, u'8'},
      {u"9780306406157", 1, u'7'},  // only the first twelve count
      {u"12345678901", 0, 0},
  };
  // The weights run 1, 3, 1, 3 from the left. For 400638133393 the sum is 89, and 1 more makes 90,
  // so the digit is 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(ce::to_utf8(c.digits));
    char16_t check = 0;
    EXPECT_EQ(SerialCheckDigit(c.digits, check), c.result);
    EXPECT_EQ(check, c.check);
  }
  EXPECT_EQ(UnitSerialNumber(u"400638133393"), u"4006381333931");
  EXPECT_EQ(UnitSerialNumber(u"4006381333939999"), u"4006381333931") << "ended after the digit";
  // With fewer than twelve digits there is no check digit, and the text comes back as it was.
  EXPECT_EQ(UnitSerialNumber(u"12345"), u"12345");
  EXPECT_EQ(UnitSerialNumber(u""), u"");
}

}  // namespace
