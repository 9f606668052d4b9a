// Catalogue files: a test-written catalogue read back, version 0 without a
// marker, unsafe database names skipped, short and inconsistent files.
#include <ce/bytes.h>
#include <ce/cedb_wire.h>

#include <cstring>

#include "stow_test_util.h"
#include "stow_volume.h"

using namespace stowvol;
using namespace stowtest;

namespace {

// One entry blob: the device form of a description named `name` with one
// sort order on ordinal 1, and the given properties.
std::vector<uint8_t> Entry(const std::u16string& name,
                           const std::vector<std::pair<CEPROPID, std::u16string>>& props) {
  // Zero-filled, so fields not set below read as zero and the name needs no explicit terminator.
  std::vector<uint8_t> blob(kEntryFixedSize, 0);
  ce::put_le16(blob.data(), CEDBASEINFOEX_VERSION);
  ce::put_le16(blob.data() + 2, 1);
  ce::put_le32(blob.data() + 4, CEDB_VALIDNAME | CEDB_VALIDSORTSPEC);
  for (size_t i = 0; i < name.size(); ++i) ce::put_le16(blob.data() + 8 + 2 * i, name[i]);
  // The first sort order starts at 284, with its property count 2 bytes in and its first property
  // id 8 bytes in.
  ce::put_le16(blob.data() + 284 + 2, 1);                // one property
  ce::put_le32(blob.data() + 284 + 8, Pid(1, CEVT_I4));  // on TSID
  // The block starts with one 20-byte record per property; the names are appended behind them.
  std::vector<uint8_t> block(props.size() * 20);
  for (size_t i = 0; i < props.size(); ++i) {
    CEPROPSPEC s{};
    s.wVersion = 1;
    s.propid = props[i].first;
    s.cchPropName = static_cast<DWORD>(props[i].second.size());
    WritePropSpec32(&block[20 * i], s, 0);
    // A property without a name keeps none in the block.
    if (props[i].second.empty()) continue;
    // Written again now that the name's place is known: the current end of the block. With two
    // properties the first name starts at 40. The record's address is taken anew because appending
    // may move the vector.
    WritePropSpec32(&block[20 * i], s, static_cast<DWORD>(block.size()));
    for (char16_t c : props[i].second) ce::append_le16(block, c);
    ce::append_le16(block, 0);
  }
  ce::put_le32(blob.data() + 796, static_cast<uint32_t>(props.size()));
  // Set after the loop, since the names have made the block grow. One named TSID gives 20 + 8 + 2
  // = 30 bytes.
  ce::put_le32(blob.data() + 800, static_cast<uint32_t>(block.size()));
  blob.insert(blob.end(), block.begin(), block.end());
  return blob;
}

// With the marker the entry count is at 4, the first entry's size at 8 and its blob at 12. Without
// it everything sits 4 bytes earlier.
std::vector<uint8_t> Catalogue(bool marker, const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> out;
  if (marker) ce::append_le32(out, 0xFFFFF002u);
  ce::append_le32(out, static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    ce::append_le32(out, static_cast<uint32_t>(e.size()));
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

class VolumeTest : public DeviceRootTest {
 protected:
  // The number becomes part of every database id of the volume, as the expected ids below show.
  std::unique_ptr<ovnCVolume> Make(DWORD number = 5) {
    return std::make_unique<ovnCVolume>(number, CEGUID{1, 2, 3, 4}, u"\\Data\\", u"v", 4);
  }
  static constexpr const char* kFile = "Data/v.vol";
};

TEST_F(VolumeTest, TestWrittenCatalogueReadsBackAndSkipsUnsafeNames) {
  Put(kFile, Catalogue(true, {Entry(u"Trail", {{Pid(1, CEVT_I4), u"TSID"}, {Pid(2, CEVT_R8), u""}}),
                              Entry(u"..\\up", {{Pid(1, CEVT_I4), u"K"}}),
                              Entry(u"Second", {{Pid(1, CEVT_I4), u"K"}})}));
  auto v = Make();
  ASSERT_EQ(kOk, v->LoadCatalogue());
  const std::vector<DWORD> ids = v->Ids();
  ASSERT_EQ(2u, ids.size());
  // 5 shifted left by 22 is 0x01400000, so the first id is 0xF1400001.
  EXPECT_EQ(0xF0000000u | (5u << 22) | 1, ids[0]);
  // Second gets 2 although it is the third entry: a skipped entry uses up no number.
  EXPECT_EQ(0xF0000000u | (5u << 22) | 2, ids[1]);
  ovnCDatabaseDef* trail = v->Find(ids[0]);
  ASSERT_TRUE(trail);
  EXPECT_EQ(u"Trail", trail->Name());
  ASSERT_EQ(2u, trail->props.size());
  EXPECT_EQ(u"TSID", trail->props[0].name);
  EXPECT_EQ(u"", trail->props[1].name);
  EXPECT_EQ(Pid(1, CEVT_I4), trail->info.rgSortSpecs[0].rgPropID[0]);
  // The lookup by name ignores case and returns the same definition object.
  EXPECT_EQ(v->Find(ids[1]), v->FindByName(u"SECOND", nullptr));
  // Written back, the unsafe entry is gone and the rest is unchanged.
  ASSERT_EQ(kOk, v->WriteCatalogue());
  EXPECT_EQ(Catalogue(true, {Entry(u"Trail", {{Pid(1, CEVT_I4), u"TSID"}, {Pid(2, CEVT_R8), u""}}),
                             Entry(u"Second", {{Pid(1, CEVT_I4), u"K"}})}),
            Bytes(kFile));
}

TEST_F(VolumeTest, VersionZeroCatalogueHasNoMarker) {
  const auto bytes = Catalogue(false, {Entry(u"A", {}), Entry(u"B", {}), Entry(u"C", {})});
  // The first word is the count itself, which is how this form differs from one with a marker.
  ASSERT_EQ(3u, ce::get_le32(bytes.data()));
  Put(kFile, bytes);
  auto v = Make();
  ASSERT_EQ(kOk, v->LoadCatalogue());
  EXPECT_EQ(3u, v->Ids().size());
  EXPECT_EQ(0u, v->CatalogueVersion());
  EXPECT_EQ(u"A", v->DatabaseBase(u"A"));  // no volume prefix in version 0
  ASSERT_EQ(kOk, v->WriteCatalogue());
  // Writing keeps the version the file was loaded with, so no marker is added.
  EXPECT_EQ(bytes, Bytes(kFile));
}

TEST_F(VolumeTest, ShortOrInconsistentCataloguesAreRefused) {
  const auto good = Entry(u"Trail", {{Pid(1, CEVT_I4), u"TSID"}});
  // The last four rows that use the good entry start out valid or nearly so and are damaged by the
  // patches below, each in a single field.
  struct Row {
    const char* legend;
    std::vector<uint8_t> bytes;
    LONG want;
  } rows[] = {
      {"marker only", {0x02, 0xF0, 0xFF, 0xFF}, kErrFile},
      {"three bytes", {1, 0, 0}, kErrFile},
      {"count past the end", Catalogue(true, {good}), kErrFile},
      {"blob shorter than 804", Catalogue(true, {std::vector<uint8_t>(803, 0)}), kErrBadContents},
      {"block size past the blob", Catalogue(true, {good}), kErrBadContents},
      {"name past the block", Catalogue(true, {good}), kErrBadContents},
      {"more properties than the block holds", Catalogue(true, {good}), kErrBadContents},
  };
  // Offset 4 is the low byte of the entry count, behind the marker.
  rows[2].bytes[4] = 2;                                    // two entries, one present
  // 8 skips marker and count, 4 the entry size, and 800 is the block size field inside the blob.
  ce::put_le32(&rows[4].bytes[8 + 4 + 800], 0x7FFFFFFF);   // S
  // The block begins at 804 in the blob, and a property's name offset is 12 bytes into its record.
  // 0x1000 is far beyond this block's 30 bytes.
  ce::put_le32(&rows[5].bytes[8 + 4 + 804 + 12], 0x1000);  // name offset
  // Fifty records of 20 bytes would need 1000 bytes.
  ce::put_le32(&rows[6].bytes[8 + 4 + 796], 50);           // n
  for (const Row& r : rows) {
    SCOPED_TRACE(r.legend);
    Put(kFile, r.bytes);
    // A new volume for each row keeps one failed load from affecting the next.
    auto v = Make();
    EXPECT_EQ(r.want, v->LoadCatalogue());
  }
}

TEST_F(VolumeTest, DefinitionsThatCannotBeFilesOrDoNotFitAreRefused) {
  auto v = Make();
  // The folder holds no catalogue yet, and loading must succeed all the same.
  ASSERT_EQ(kOk, v->LoadCatalogue());
  EXPECT_EQ(0u, SizeOf(kFile));  // created empty
  // Path separators, a drive colon, double dots, a control character and the empty name are all
  // refused.
  for (const char16_t* bad : {u"a/b", u"a\\b", u"c:", u"..", u"x..y", u"tab\t", u""}) {
    SCOPED_TRACE(ce::to_utf8(bad));
    CEDBASEINFOEX info{};
    // The terminator is not copied; the zeroed structure supplies it.
    std::memcpy(info.szDbaseName, bad, std::char_traits<char16_t>::length(bad) * 2);
    DWORD id = 0;
    EXPECT_EQ(kErrBadArgument, v->AddDefinition(info, 0, nullptr, &id));
  }
  CEDBASEINFOEX wide{};
  std::memcpy(wide.szDbaseName, u"Wide", 8);
  wide.wNumSortOrder = 1;
  // Four properties in one sort order are refused and three accepted, which pins the limit from
  // both sides.
  wide.rgSortSpecs[0].wNumProps = 4;
  DWORD id = 0;
  EXPECT_EQ(kErrBadArgument, v->AddDefinition(wide, 0, nullptr, &id));
  wide.rgSortSpecs[0].wNumProps = 3;
  ASSERT_EQ(kOk, v->AddDefinition(wide, 0, nullptr, &id));
  // The refused definitions used up no number, so the first accepted one is 1.
  EXPECT_EQ(0xF0000000u | (5u << 22) | 1, id);
}

}  // namespace
