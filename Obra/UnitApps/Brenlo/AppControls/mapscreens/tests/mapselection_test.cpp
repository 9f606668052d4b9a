// The saved selection record: its bytes, and reading it back against the
// maps found, with records that name gone maps, unknown kinds and short
// blobs.
#include "mapscreens/mapselection.h"

#include <gtest/gtest.h>

#include "mapfixture.h"

namespace {

class Selection : public maptest::MapFiles {
 protected:
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void; a
  // failed load is reported but the presentation still comes back.
  MapPresentationPtr One(const std::u16string& path) {
    auto m = std::make_shared<CMapImage>();
    EXPECT_TRUE(m->Load(path));
    auto p = std::make_shared<CMapPresentation>();
    EXPECT_TRUE(p->AddImage(m));
    return p;
  }
};

TEST_F(Selection, SingleFileRecordBytes) {
  MapPresentationList list;
  list.Append(false, One(Detail("\\SD\\a.imi", "A")));  // 9 characters
  const std::vector<uint8_t> blob = EncodeSelection(list);
  // 12 bytes of header, 8 of kind and length, then the text: 9 characters take 18 bytes, the
  // terminator makes 20, and padding to a multiple of 8 gives 24; 12 + 8 + 24 = 44.
  ASSERT_EQ(blob.size(), 44u);
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 6), "MAP1.0");
  EXPECT_EQ(blob[8], 1);
  EXPECT_EQ(blob[12], 0);   // kind
  EXPECT_EQ(blob[16], 24);  // length
  EXPECT_EQ(blob[20], '\\');
  // The terminator follows the 18 text bytes directly, before the padding.
  EXPECT_EQ(blob[20 + 18], 0);
}

TEST_F(Selection, RoundTripAgainstTheMapsFound) {
  MapPresentationList available;
  for (const char* p : {"\\SDMMC\\r1.rmp", "\\SDMMC\\r2.rmp"}) {
    auto m = std::make_shared<CMapImage>();
    ASSERT_TRUE(m->Load(Raster(p, "Prov", "A much longer product name")));
    available.AddImage(m);
  }
  available.Append(false, One(Detail("\\HDD\\maps\\topo.imi", "Topo")));
  // Both rasters share provider and product, so AddImage gathers them in one presentation; the
  // detail map is the second.
  ASSERT_EQ(available.Count(), 2u);

  MapPresentationList chosen;
  // Chosen in the reverse of the available order, so the checks below show that the record's order
  // wins.
  chosen.Append(true, available.PresentationAt(1));
  chosen.Append(true, available.PresentationAt(0));
  chosen.Append(true, One(Detail("\\HDD\\maps\\gone.imi", "Gone")));
  const std::vector<uint8_t> blob = EncodeSelection(chosen);

  // The gone map's file is removed before the selection is read.
  ASSERT_TRUE(DeleteFileW(u"\\HDD\\maps\\gone.imi"));
  MapPresentationList found;
  ASSERT_TRUE(DecodeSelection(blob.data(), blob.size(), available, &found));
  ASSERT_EQ(found.Count(), 2u);
  // Compares shared pointers: the decoded list must hold the very objects of the available list,
  // not equal copies.
  EXPECT_EQ(found.PresentationAt(0), available.PresentationAt(1));
  EXPECT_EQ(found.PresentationAt(1), available.PresentationAt(0));
  EXPECT_FALSE(found.EntryAt(0).selected);
}

std::vector<uint8_t> Blob(uint32_t count, const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> b = {'M', 'A', 'P', '1', '.', '0', 0, 0};
  // The count is written low byte first and is independent of the number of records, so a case can
  // claim 5 and supply 3.
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(count >> (8 * i)));
  for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

std::vector<uint8_t> Record(uint32_t kind, std::u16string text, uint32_t claimed = 0) {
  std::vector<uint8_t> r;
  std::vector<uint8_t> data;
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  // Adds the two-byte terminator and rounds up to a multiple of 8: "x" gives 2 + 2 = 4, padded to
  // 8, while 15 characters give exactly 32.
  data.resize((data.size() + 2 + 7) & ~size_t{7}, 0);
  // A claimed length of 0 means the true one, so a record claiming zero length cannot be built
  // here.
  const uint32_t length = claimed ? claimed : static_cast<uint32_t>(data.size());
  for (uint32_t v : {kind, length})
    for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

TEST_F(Selection, DecodingOddRecords) {
  MapPresentationList available;
  available.Append(false, One(Detail("\\HDD\\maps\\t.imi", "T")));
  const std::u16string path = u"\\hdd\\MAPS\\t.imi";
  struct Case {
    const char* legend;
    std::vector<uint8_t> blob;
    bool ok;
    uint32_t found;
  };
  std::vector<uint8_t> bad = Blob(0, {});
  bad[0] = 'X';
  // The same path listed twice counts twice: duplicates are not merged. Damage after a good header
  // still returns true, with the records read before it.
  const Case cases[] = {
      {"wrong header", bad, false, 0},
      {"header alone", Blob(0, {}), true, 0},
      {"path case aside, kind 7 skipped",
       Blob(3, {Record(7, u"x"), Record(0, path), Record(0, path)}), true, 2},
      {"count past the records", Blob(5, {Record(0, path), Record(0, path), Record(0, path)}), true,
       3},
      {"a length past the end stops", Blob(2, {Record(0, path), Record(0, path, 0x7FFFFFFF)}), true,
       1},
      {"kind 1 whose provider size overruns", Blob(1, {Record(1, u"\xFFFF\xFFFF")}), true, 0},
      {"cut inside a record header", Blob(1, {{0, 0, 0}}), true, 0},
  };
  for (const Case& c : cases) {
    MapPresentationList out;
    // Put in beforehand so that leftovers would show: the header-alone case expects a count of 0.
    out.Append(false, nullptr);
    EXPECT_EQ(DecodeSelection(c.blob.data(), c.blob.size(), available, &out), c.ok) << c.legend;
    // After a refused blob the list's content is left unchecked, so that case's found value is not
    // used.
    if (c.ok) {
      EXPECT_EQ(out.Count(), c.found) << c.legend;
    }
  }
}

}  // namespace
