// Multimedia files of versions 1 and 512: probe, group loading, language
// choice, codes, and files whose offsets and counts lie.
#include "kx/layers/multimedia.h"

#include <string>

#include "layer_fixture.h"

namespace {

using lt::Bytes;

// The fields stand in the order they take in the file, so b comes before a: the entry {7, 8, ...}
// is read back as valueB 7 and valueA 8.
struct V1Entry {
  uint32_t b, a;
  std::string code;  // 4 characters as written
  std::string text;
};

// A code takes four bytes whatever its length: a shorter one is padded with zeros and a longer one
// is cut, so the fields behind it keep their offsets.
void PutCode(Bytes& out, const std::string& code) {
  for (int i = 0; i < 4; ++i) out.push_back(i < static_cast<int>(code.size()) ? code[i] : 0);
}

// Version 1 file with one group at offset 16; returns the group's offset.
Bytes V1File(const std::vector<V1Entry>& entries, uint32_t value, uint32_t* groupAt,
             int32_t declaredCount = -1) {
  Bytes f;
  ce::append_le32(f, 1);
  // Zeros fill the space between the 4-byte version and offset 16. A version 1 reference carries
  // the group's byte offset as its group number, which is why the offset is handed back to the
  // test.
  f.resize(16, 0);
  *groupAt = static_cast<uint32_t>(f.size());
  ce::append_le16(f, 0);
  // With -1 the header tells the true count. A value from 0 up is written as it stands, so a test
  // can promise more entries than follow.
  ce::append_le16(f, static_cast<uint16_t>(declaredCount < 0 ? entries.size() : declaredCount));
  ce::append_le32(f, value);
  for (const auto& e : entries) {
    ce::append_le32(f, e.b);
    ce::append_le32(f, e.a);
    PutCode(f, e.code);
    // The length is a single byte, so a text may have at most 255 characters; 256 would be written
    // as length 0 with the text still behind it.
    f.push_back(static_cast<uint8_t>(e.text.size()));
    f.insert(f.end(), e.text.begin(), e.text.end());
  }
  return f;
}

// The two values come last and have defaults so that most tests can leave them out. In this
// version a is written before b, the reverse of version 1.
struct V512Entry {
  uint8_t language;
  std::string text;
  uint32_t a = 0, b = 0;
};
struct V512Set {
  std::string code;
  uint8_t defaultLanguage;
  std::vector<V512Entry> entries;
};

// Version 512 file: groups each a list of language sets.
Bytes V512File(const std::vector<std::vector<V512Set>>& groups) {
  // Sets are written first, then each group's list of set offsets, then the table of lists, so an
  // offset is known by the time it is stored. Only the table's own offset points forward and has
  // to be patched.
  Bytes f;
  ce::append_le32(f, 512);
  ce::append_le32(f, 0);  // table offset, patched
  ce::append_le32(f, static_cast<uint32_t>(groups.size()));
  std::vector<uint32_t> listAt;
  for (const auto& g : groups) {
    std::vector<uint32_t> setAt;
    for (const auto& s : g) {
      setAt.push_back(static_cast<uint32_t>(f.size()));
      // A set header takes 9 bytes, and each entry takes 12 plus its text.
      ce::append_le16(f, 0);
      PutCode(f, s.code);
      ce::append_le16(f, static_cast<uint16_t>(s.entries.size()));
      f.push_back(s.defaultLanguage);
      for (const auto& e : s.entries) {
        ce::append_le16(f, 0);
        ce::append_le32(f, e.a);
        ce::append_le32(f, e.b);
        f.push_back(e.language);
        f.push_back(static_cast<uint8_t>(e.text.size()));
        f.insert(f.end(), e.text.begin(), e.text.end());
      }
    }
    listAt.push_back(static_cast<uint32_t>(f.size()));
    ce::append_le16(f, 0);
    ce::append_le16(f, static_cast<uint16_t>(setAt.size()));
    for (uint32_t at : setAt) ce::append_le32(f, at);
  }
  // The table starts here, so this must run after the last list and before the first row is
  // appended.
  ce::put_le32(&f[4], static_cast<uint32_t>(f.size()));
  for (size_t k = 0; k < groups.size(); ++k) {
    // The value 100 + k lets a test see which group was loaded: group 1 gives 101. The list offset
    // ends the row, so the last four bytes of the file belong to the last group.
    ce::append_le32(f, 100 + static_cast<uint32_t>(k));
    ce::append_le32(f, listAt[k]);
  }
  return f;
}

class Multimedia : public lt::LayerTest {
 protected:
  void TearDown() override {
    // The language is set through a free function and not on a reader, so a test that changed it
    // could affect the next one.
    kxSetMultimediaLanguage(40);
    LayerTest::TearDown();
  }
  // Null can mean a refused probe or a group that failed to load. A reader that is returned
  // belongs to the caller. Every call writes a new file name, so no test reads a file left by an
  // earlier call.
  kxCMultimediaReader* Open(const Bytes& file, uint32_t group) {
    const std::string path = Write("media" + std::to_string(++m_n) + ".dat", file);
    if (!kxCMediaFile::Open(&record, path.c_str())) return nullptr;
    return kxCMediaFile::ReadItem(&record, group);
  }
  kxCMediaFile record;
  int m_n = 0;
};

TEST(kxMultimediaReference, TopTenBitsFileLowTwentyTwoGroup) {
  EXPECT_EQ(kxMultimediaFileOf(0x00C00010u), 3u);
  EXPECT_EQ(kxMultimediaGroupOf(0x00C00010u), 16u);
  EXPECT_EQ(kxMultimediaFileOf(0xFFFFFFFFu), 1023u);
  EXPECT_EQ(kxMultimediaGroupOf(0xFFFFFFFFu), 0x3FFFFFu);
}

TEST_F(Multimedia, ProbeAcceptsVersionsOneAnd512Only) {
  struct Case {
    uint32_t version;
    bool accepted;
  } cases[] = {{1, true}, {512, true}, {2, false}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Bytes f;
    // The version alone makes a complete file here: the probe does not ask for a group.
    ce::append_le32(f, c.version);
    kxCMediaFile r;
    EXPECT_EQ(kxCMediaFile::Open(&r, Write("p.dat", f).c_str()), c.accepted);
    EXPECT_FALSE(r.file.IsOpen()) << "closed after the probe";
  }
  kxCMediaFile r;
  EXPECT_FALSE(kxCMediaFile::Open(&r, Write("short.dat", {1, 0}).c_str()));
  EXPECT_FALSE(kxCMediaFile::Open(&r, "\\missing.dat"));
}

TEST_F(Multimedia, VersionOneGroupWithCodesAndTexts) {
  uint32_t g = 0;
  Bytes f =
      V1File({{7, 8, "JPG\0", "harbour.jpg"}, {1, 2, " X  ", ""}, {3, 4, "MP3 ", "a"}}, 99, &g);
  // The file number 2 in the top bits must be masked off. Otherwise the offset would be 0x00800010
  // and not 16.
  std::unique_ptr<kxCMultimediaReader> r(Open(f, (2u << 22) | g));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetValue(), 99u);
  ASSERT_EQ(r->GetCount(), 3);
  EXPECT_STREQ(r->GetCode(0), "JPG");
  EXPECT_STREQ(r->GetText(0), "harbour.jpg");
  EXPECT_STREQ(r->GetCode(1), "X") << "trimmed";
  EXPECT_STREQ(r->GetText(1), "") << "length 0";
  EXPECT_STREQ(r->GetCode(2), "MP3");
  EXPECT_EQ(r->GetCode(3), nullptr);
  // Version 1 entries store no language, and the reader reports 255 for them.
  EXPECT_EQ(r->GetLanguage(0), 255);
  kxMultimediaItemHolder h;
  ASSERT_TRUE(r->CreateItem(0, &h));
  EXPECT_STREQ(h.item->text.c_str(), "harbour.jpg");
  EXPECT_EQ(h.item->valueA, 8u);
  EXPECT_EQ(h.item->valueB, 7u);
  EXPECT_EQ(h.item->file.id, record.file.id);
  EXPECT_FALSE(r->CreateItem(5, &h));
}

TEST_F(Multimedia, CodeCutAtTheFirstZero) {
  uint32_t g = 0;
  std::vector<V1Entry> entries(1);
  entries[0].code = std::string("AB\0\0", 4);
  entries[0].text = "t";
  Bytes f = V1File(entries, 0, &g);
  std::unique_ptr<kxCMultimediaReader> r(Open(f, g));
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->GetCount(), 1);
  EXPECT_STREQ(r->GetCode(0), "AB");
}

// In each set the entry of the wanted language wins, then the last one marked 255, then the one of
// the set's default language; if none fits, the set is left out. For language 7, TXT gives "any-b"
// although its default 2 is present, AUD falls back to its default 5, and VID gives nothing.
TEST_F(Multimedia, Version512ChoosesOneEntryPerLanguageSet) {
  std::vector<std::vector<V512Set>> groups = {
      {{"IMG ", 2, {{0, "zero"}}}},
      {
          {"TXT ", 2, {{2, "two", 1, 2}, {255, "any-a"}, {255, "any-b"}}},
          {"AUD ", 5, {{5, "default only"}}},
          {"VID ", 9, {{3, "three"}}},  // nothing fits: no reference
      }};
  Bytes f = V512File(groups);
  struct Case {
    uint8_t language;
    std::vector<std::string> texts;
  } cases[] = {
      {2, {"two", "default only"}},
      {7, {"any-b", "default only"}},
      {3, {"any-b", "default only", "three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    kxSetMultimediaLanguage(c.language);
    std::unique_ptr<kxCMultimediaReader> r(Open(f, 1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetValue(), 101u);
    std::vector<std::string> got;
    for (int32_t i = 0; i < r->GetCount(); ++i) got.push_back(r->GetText(i));
    EXPECT_EQ(got, c.texts);
    EXPECT_STREQ(r->GetCode(0), "TXT");
  }
  kxSetMultimediaLanguage(2);
  std::unique_ptr<kxCMultimediaReader> r(Open(f, 1));
  // The cast holds only because the file was written with version 512.
  auto* v512 = static_cast<kxCMultimediaReaderV512*>(r.get());
  // The switch acts on the loaded group, with no second load: three TXT entries, one AUD and one
  // VID follow in file order, so index 3 is the AUD text.
  v512->SetAllEntries(true);
  ASSERT_EQ(r->GetCount(), 5);
  EXPECT_STREQ(r->GetText(3), "default only");
  EXPECT_STREQ(r->GetCode(4), "VID");
  EXPECT_EQ(r->GetLanguage(2), 255);
  EXPECT_EQ(Open(f, 2), nullptr) << "group number beyond the table";
}

// Found: offsets, counts and lengths from the file were used without
// checking them against its size.
TEST_F(Multimedia, LyingOffsetsAndCountsFailTheLoad) {
  uint32_t g = 0;
  // 60000 entries need at least 13 bytes each, while the whole file has 40.
  Bytes v1 = V1File({{1, 2, "JPG ", "abc"}}, 0, &g, /*declaredCount=*/60000);
  EXPECT_EQ(Open(v1, g), nullptr) << "count beyond the file";
  Bytes v1cut = V1File({{1, 2, "JPG ", "abcdef"}}, 0, &g);
  // The length byte still says 6, but only 4 characters are left.
  v1cut.resize(v1cut.size() - 2);
  EXPECT_EQ(Open(v1cut, g), nullptr) << "text beyond the file";
  EXPECT_EQ(Open(v1cut, 0x3FFFF0), nullptr) << "group offset beyond the file";

  Bytes v512 = V512File({{{"IMG ", 2, {{2, "x"}}}}});
  Bytes badTable = v512;
  // This close to the top of 32 bits, adding 16 already wraps to 0, so a check that sums in 32
  // bits could let it pass.
  ce::put_le32(&badTable[4], 0xFFFFFFF0u);
  EXPECT_EQ(Open(badTable, 0), nullptr) << "table offset beyond the file";
  Bytes badList = v512;
  ce::put_le32(&badList[badList.size() - 4], 0x7FFFFFF0u);
  EXPECT_EQ(Open(badList, 0), nullptr) << "language list beyond the file";
  Bytes badSets = v512;
  const uint32_t listAt = ce::get_le32(&v512[v512.size() - 4]);
  // The count sits behind the list's two leading zero bytes. 65535 offsets of 4 bytes would need
  // 262140 bytes.
  ce::put_le16(&badSets[listAt + 2], 0xFFFF);
  EXPECT_EQ(Open(badSets, 0), nullptr) << "set count beyond the file";
}

}  // namespace
