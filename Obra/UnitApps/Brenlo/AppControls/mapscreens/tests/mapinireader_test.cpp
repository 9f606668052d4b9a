// Map ini texts read from map image files written here from the table
// layout: the map list, the single description, the keys, and files that
// lie about their table.
#include "mapscreens/mapinireader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "cetest/deviceroot.h"

namespace {

// One inner file as a test describes it. With offsetShift only the offset written to the table
// moves, the bytes themselves stay where they belong, so {"far", "bin", "x", 1000} makes an entry
// that points 1000 bytes past its real data.
struct Inner {
  std::string name, ext, data;
  int64_t offsetShift = 0;  // moves the recorded offset (a lying table)
};

// Overwrites four existing bytes, low byte first, so s must already reach at + 4. 5000 (0x1388)
// becomes 88 13 00 00.
void PutLe32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// Header, table, then the inner files in order.
std::string Image(const std::vector<Inner>& files, int32_t second = -1) {
  // Header and table get their full size, zero filled, before the first data byte is appended;
  // data therefore starts at 8 + 24 * n, which is 32 for one file and 56 for two.
  std::string out(8 + 24 * files.size(), '\0');
  PutLe32(out, 0, static_cast<uint32_t>(files.size()));
  // The header holds the entry count twice. A second of 0 or more replaces only the second copy,
  // which is how a test makes the two disagree.
  PutLe32(out, 4, static_cast<uint32_t>(second < 0 ? files.size() : second));
  for (size_t i = 0; i < files.size(); ++i) {
    const size_t e = 8 + 24 * i;
    // The replaced and the inserted lengths are equal, so the table never grows and the offsets of
    // later entries hold. Names shorter than 8 keep their zero padding, and byte 8 of the entry,
    // between name and extension, stays zero.
    out.replace(e, std::min<size_t>(8, files[i].name.size()), files[i].name.substr(0, 8));
    out.replace(e + 9, std::min<size_t>(3, files[i].ext.size()), files[i].ext.substr(0, 3));
    // out.size() is where this file's data will begin, so the offset has to be recorded before the
    // data is appended below.
    PutLe32(out, e + 16, static_cast<uint32_t>(out.size() + files[i].offsetShift));
    PutLe32(out, e + 20, static_cast<uint32_t>(files[i].data.size()));
    out += files[i].data;
  }
  return out;
}

class MapIni : public ::testing::Test {
 protected:
  // Each call truncates and rewrites the same file, so a table of cases can reuse it, but only the
  // latest image exists at a time. The bytes go to the host path, while the returned name is the
  // device path that the reader resolves for itself.
  std::string Write(const std::string& bytes) {
    std::string host;
    EXPECT_TRUE(ce::resolve_device_path("\\map.img", host));
    std::ofstream(host, std::ios::binary) << bytes;
    return "\\map.img";
  }
  cetest::TempDeviceRoot m_root{"mapini"};
};

TEST_F(MapIni, MapListGivesOneRecordPerNamedInnerFile) {
  CMapIniReader r;
  // The string returned by Write lives until the end of this full expression, so the pointer from
  // c_str() holds for the whole ReadFile call.
  ASSERT_TRUE(r.ReadFile(Write(Image({
                                   {"add_maps", "cfg", "2 topo marine\r\n"},
                                   {"marine", "ini", "MAP_NAME=Coast\r\nMAP_TYPE=NAV_MARINE\r\n"},
                                   {"topo", "ini",
                                    "MAP_NAME  =  Inland Marine Charts \r\nVERSION=1.20.3000000\r\n"
                                    "TOPO_THIN_COLOR=0x806040\r\nTOPO_THICK_COLOR=0x402000\r\n"},
                               }))
                             .c_str()));
  ASSERT_EQ(r.count, 2);
  // Records follow the order of the list text, not of the table: topo is named first in
  // add_maps.cfg although marine.ini comes before it in the image. Blanks around the value are
  // dropped.
  EXPECT_STREQ(r.records[0].name, "Inland Marine Charts");
  // topo.ini has no MAP_TYPE; the flag comes from the name, in which more text follows "Inland
  // Marine". The name without that further text does not set it, as a case of the next test shows.
  EXPECT_EQ(r.records[0].isMarine, 1);
  // The version field keeps 9 characters, so 1.20.3000000 ends after 1.20.3000.
  EXPECT_STREQ(r.records[0].version, "1.20.3000");
  EXPECT_STREQ(r.records[0].topoThinColor, "0x806040");
  EXPECT_STREQ(r.records[0].topoThickColor, "0x402000");
  EXPECT_STREQ(r.records[1].name, "Coast");
  EXPECT_EQ(r.records[1].isMarine, 1);
}

TEST_F(MapIni, KeysOfOneMapDescription) {
  struct Case {
    const char* legend;
    std::string text;
    MapIniRecord want;
  };
  // Starts from a default record and sets only what a case expects, so the fields a case leaves
  // alone are checked against their defaults, such as the vendor id when VENDOR_ID comes after
  // MAP_NAME.
  auto rec = [](auto fill) {
    MapIniRecord r;
    fill(r);
    return r;
  };
  const Case cases[] = {
      {"second name and late vendor ignored", "MAP_NAME=First\nMAP_NAME=Second\nVENDOR_ID=7\n",
       rec([](MapIniRecord& r) { std::strcpy(r.name, "First"); })},
      {"vendor before the name", "VENDOR_ID= 42\nMAP_NAME=Roads\nMAPTYPE=STR_ROUTE\n",
       rec([](MapIniRecord& r) {
         std::strcpy(r.name, "Roads");
         r.vendorId = 42;
         r.hasStreetRouting = 1;
       })},
      {"a vendor id that is no number", "VENDOR_ID=none\nMAP_NAME=Roads\n",
       rec([](MapIniRecord& r) { std::strcpy(r.name, "Roads"); })},
      {"Inland Marine alone is not marine", "MAP_NAME=Inland Marine\nPOI_INDEX=-1\n",
       rec([](MapIniRecord& r) { std::strcpy(r.name, "Inland Marine"); })},
      {"a POI index of 0", "POI_INDEX=0\n", rec([](MapIniRecord& r) { r.hasPoiIndex = 1; })},
      {"long values cut to their fields",
       "MAP_NAME=" + std::string(60, 'n') + "\nVERSION=1234567890123\n", rec([](MapIniRecord& r) {
         // 50 of the 60 characters are kept. memset writes no terminator, so the string comparison
         // relies on the fresh record already holding a zero after them.
         std::memset(r.name, 'n', 50);
         std::strcpy(r.version, "123456789");
       })},
      {"copyright section", "[COPYRIGHT]\n1=First line\n2=Second line\n[END]\nMAP_NAME=After\n",
       rec([](MapIniRecord& r) {
         // Inside the section the "1=" and "2=" prefixes go and each line ends with a newline, the
         // last one too. [END] closes the section, so MAP_NAME is read as a key again.
         std::u16string t = u"First line\nSecond line\n";
         std::copy(t.begin(), t.end(), r.notice);
         std::strcpy(r.name, "After");
       })},
      {"copyright value replaces", "[COPYRIGHT]\nOld\n[X]\nCOPY_RIGHT_INFO=(c) Trekmoor\n",
       rec([](MapIniRecord& r) {
         // The key overwrites what the section had collected instead of adding to it, and unlike
         // section lines its value gets no newline at the end.
         std::u16string t = u"(c) Trekmoor";
         std::copy(t.begin(), t.end(), r.notice);
       })},
      {"cp1252 notice", "COPY_RIGHT_INFO=\xA9 Gr\xFCn\n", rec([](MapIniRecord& r) {
         // The text is decoded from cp1252 to UTF-16: byte A9 becomes U+00A9 and byte FC becomes
         // U+00FC.
         std::u16string t = u"\u00A9 Gr\u00FCn";
         std::copy(t.begin(), t.end(), r.notice);
       })},
  };
  for (const Case& c : cases) {
    CMapIniReader r;
    // With no add_maps.cfg in the image, lay_info.ini is read as the one description, hence the
    // count of 1 below.
    ASSERT_TRUE(r.ReadFile(Write(Image({{"lay_info", "ini", c.text}})).c_str())) << c.legend;
    ASSERT_EQ(r.count, 1) << c.legend;
    const MapIniRecord& got = r.records[0];
    EXPECT_STREQ(got.name, c.want.name) << c.legend;
    EXPECT_STREQ(got.version, c.want.version) << c.legend;
    // Compared as u16string because EXPECT_STREQ has no overload for char16_t strings.
    EXPECT_EQ(std::u16string(got.notice), std::u16string(c.want.notice)) << c.legend;
    EXPECT_EQ(got.vendorId, c.want.vendorId) << c.legend;
    EXPECT_EQ(got.isMarine, c.want.isMarine) << c.legend;
    // An index of 0 sets the flag while -1 leaves it clear, so the sign decides and not whether
    // the key is there.
    EXPECT_EQ(got.hasPoiIndex, c.want.hasPoiIndex) << c.legend;
    EXPECT_EQ(got.hasStreetRouting, c.want.hasStreetRouting) << c.legend;
  }
}

TEST_F(MapIni, BadFilesAndTables) {
  // A result of 2 means the header was refused; 0 means it was accepted, even if nothing useful
  // followed. A null firstName skips the look at the records, for cases that expect none.
  struct Case {
    const char* legend;
    std::string bytes;
    int result;
    int32_t count;
    const char* firstName;
  };
  // Past a good header, damage costs data but not the result. A table cut at byte 20 ends inside
  // its first entry and gives no records, whereas a description that cannot be reached still
  // leaves a record with an empty name. For a list the leading number sets the count: "3 topo"
  // gives 3 records, "topo" alone gives 0.
  const Case cases[] = {
      {"counts differ", Image({{"lay_info", "ini", "MAP_NAME=A\n"}}, 4), 2, 0, nullptr},
      {"more than 1000 entries",
       [] {
         std::string s(8, '\0');
         PutLe32(s, 0, 5000);
         PutLe32(s, 4, 5000);
         return s;
       }(),
       2, 0, nullptr},
      {"short header", std::string(5, '\0'), 2, 0, nullptr},
      {"neither list nor description", Image({{"other", "dat", "x"}}), 0, 0, nullptr},
      {"table ends early", Image({{"lay_info", "ini", "MAP_NAME=A\n"}}).substr(0, 20), 0, 0,
       nullptr},
      {"inner file past the end", Image({{"lay_info", "ini", "MAP_NAME=A\n", 1 << 30}}), 0, 1, ""},
      {"list names more than it holds",
       Image({{"add_maps", "cfg", "3 topo\n"}, {"topo", "ini", "MAP_NAME=T\n"}}), 0, 3, "T"},
      {"list names a missing file", Image({{"add_maps", "cfg", "1 nothere\n"}}), 0, 1, ""},
      {"list without a number", Image({{"add_maps", "cfg", "topo\n"}}), 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    CMapIniReader r;
    // The path is set directly so that Read can be called by itself and its number checked, which
    // ReadFile reduces to success or failure.
    std::strcpy(r.path, Write(c.bytes).c_str());
    EXPECT_EQ(r.Read(), c.result) << c.legend;
    EXPECT_EQ(r.count, c.count) << c.legend;
    if (c.firstName) {
      ASSERT_FALSE(r.records.empty()) << c.legend;
      EXPECT_STREQ(r.records[0].name, c.firstName) << c.legend;
    }
  }
  CMapIniReader missing;
  EXPECT_FALSE(missing.ReadFile("\\nope.img"));
  // 1 is the answer for a file that cannot be opened, apart from the 2 of a refused header.
  EXPECT_EQ(missing.Read(), 1);
}

// The header's bounds at their edges, a list shorter than its count, and
// both type keys in one text.
TEST_F(MapIni, HeaderBoundsShortListsAndBothTypeKeys) {
  // Eight bytes and no table, so a header that passes the checks still has no entries to read.
  auto header = [](uint32_t a, uint32_t b) {
    std::string s(8, '\0');
    PutLe32(s, 0, a);
    PutLe32(s, 4, b);
    return s;
  };
  // The two counts must agree and may not exceed 1000: 1000 passes and 1001 is refused. Zero
  // entries is a valid header, not an error.
  const struct {
    const char* legend;
    std::string bytes;
    int result;
    int32_t count;
  } cases[] = {
      {"3 and 4", header(3, 4), 2, 0},
      {"1001 and 1001", header(1001, 1001), 2, 0},
      {"0 and 0", header(0, 0), 0, 0},
      {"1000 and 1000, table cut short", header(1000, 1000), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    CMapIniReader r;
    std::strcpy(r.path, Write(c.bytes).c_str());
    EXPECT_EQ(r.Read(), c.result);
    EXPECT_EQ(r.count, c.count);
  }
  CMapIniReader two;
  ASSERT_TRUE(two.ReadFile(
      Write(Image({{"add_maps", "cfg", "2 topo\n"},
                   {"topo", "ini", "MAP_TYPE=NAV_MARINE_X\nMAPTYPE=STR_ROUTE_Y\nMAP_NAME=T\n"}}))
          .c_str()));
  ASSERT_EQ(two.count, 2);
  // Both type values carry a suffix here and still set their flags, so the value need not equal
  // NAV_MARINE or STR_ROUTE exactly.
  EXPECT_EQ(two.records[0].isMarine, 1);
  EXPECT_EQ(two.records[0].hasStreetRouting, 1);
  EXPECT_STREQ(two.records[1].name, "") << "the second map has no name in the list";
  EXPECT_EQ(two.records[1].vendorId, -1);
}

TEST(MapIniLines, Compacted) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Runs of spaces shrink to one, spaces beside the equals sign and at both ends go, and so does
  // the line ending. A tab is kept as it is.
  const Case cases[] = {{"  MAP_NAME  =  Inland   Marine  \r\n", "MAP_NAME=Inland Marine"},
                        {"A = B\tC\n", "A=B\tC"},
                        {"", ""},
                        {"   \r\n", ""}};
  for (const Case& c : cases) {
    // CompactLine edits the text in place, so the literal is copied to a writable buffer first; a
    // new case must fit in 64 bytes with its terminator.
    char line[64];
    std::strcpy(line, c.in);
    CMapIniReader::CompactLine(line);
    EXPECT_STREQ(line, c.out) << c.in;
  }
}

}  // namespace

namespace {

// A stream another reader has moved (the map description's, say) is read
// from its header, and stays open for the caller.
TEST_F(MapIni, AnOpenStreamIsReadFromItsStartWhereverItStands) {
  const std::string path = Write(Image({{"skip", "bin", std::string(40, 'x')},
                                        {"lay_info", "ini", "MAP_NAME=Ridge\r\nVERSION=2.1\r\n"}}));
  FILE* f = ce_fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // With two entries the table ends at byte 56, so 50 lies inside the second entry; reading on
  // from there would take table bytes for the header.
  ASSERT_EQ(std::fseek(f, 50, SEEK_SET), 0);
  CMapIniReader r;
  EXPECT_EQ(r.Read(f), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_STREQ(r.records[0].name, "Ridge");
  EXPECT_STREQ(r.records[0].version, "2.1");
  // Still open: it reads again, and a bad header answers 2 without closing it.
  EXPECT_EQ(r.Read(f), 0);
  EXPECT_EQ(r.count, 1);
  std::fclose(f);
  const std::string bad = Write(Image({{"lay_info", "ini", "MAP_NAME=X\r\n"}}, 3));
  f = ce_fopen(bad.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(r.Read(f), 2);
  // The refused header also clears the record left by the earlier read of the good image, so a
  // reused reader shows no stale map.
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(std::fseek(f, 0, SEEK_SET), 0);
  std::fclose(f);
}

TEST_F(MapIni, InnerFilesByNameAndTheNavEntries) {
  const std::string path = Write(Image({{"nav", "blu", "first"},
                                        {"Topograp", "IMG", "contours"},
                                        {"NAV", "bl3", "upper"},
                                        {"nav", "bl3", "three"},
                                        {"nav", "blu", "second!"},
                                        {"far", "bin", "x", 1000}}));
  FILE* f = ce_fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Read leaves the stream inside an inner file; the table is read again.
  ASSERT_EQ(std::fseek(f, 200, SEEK_SET), 0);
  // Names match without regard to case, but the dot is required and the extension must match in
  // full, so nav.bl does not find nav.blu.
  struct Case {
    const char* entry;
    bool found;
    std::string bytes;
  } cases[] = {
      {"topograp.img", true, "contours"},
      {"topographic.img", true, "contours"},  // the name is cut to 8
      {"nav.BLU", true, "first"},             // the first match
      {"nav.bl", false, ""},
      {"navblu", false, ""},
      {"far.bin", false, ""},  // its bytes would lie past the end
  };
  for (const Case& c : cases) {
    // Starts with one byte in it, so the comparison fails if ReadEntry appends to the vector
    // instead of replacing its contents.
    std::vector<uint8_t> data{1};
    EXPECT_EQ(CMapIniReader::ReadEntry(f, c.entry, &data), c.found) << c.entry;
    if (c.found) {
      EXPECT_EQ(std::string(data.begin(), data.end()), c.bytes) << c.entry;
    }
  }
  ASSERT_EQ(std::fseek(f, 77, SEEK_SET), 0);
  const MapNavEntries nav = CMapIniReader::FindNavEntries(f);
  // The search returns the stream to its start, wherever it stood before.
  EXPECT_EQ(std::ftell(f), 0);
  // The last match of the exact names counts.
  EXPECT_EQ(nav.bluLength, 7u);
  EXPECT_EQ(nav.bl3Length, 5u);
  std::vector<uint8_t> data;
  // Both bl3 entries are 5 bytes long, so the length cannot tell them apart; only the bytes at the
  // offset show which one was chosen.
  ASSERT_EQ(std::fseek(f, nav.bl3Offset, SEEK_SET), 0);
  data.resize(nav.bl3Length);
  ASSERT_EQ(std::fread(data.data(), 1, data.size(), f), data.size());
  EXPECT_EQ(std::string(data.begin(), data.end()), "three");
  std::fclose(f);

  f = ce_fopen(Write(Image({{"lay_info", "ini", "MAP_NAME=X\r\n"}})).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const MapNavEntries none = CMapIniReader::FindNavEntries(f);
  // An image with a good table but neither nav entry gives zero for the offsets and the lengths.
  EXPECT_EQ(none.bluOffset + none.bluLength + none.bl3Offset + none.bl3Length, 0u);
  std::fclose(f);
}

}  // namespace
