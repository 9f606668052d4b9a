// Volume files made outside the provider, from the format descriptions: an
// SQLite file with one table and index, and a ".meta" catalogue written
// field by field. The provider must mount and read them as its own.
#include <sqlite3.h>

#include <fstream>

#include "uda_test_util.h"

using namespace udatest;

namespace {

struct MetaWriter {
  std::string bytes;
  void U16(uint32_t v) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Wide(const std::u16string& s) {
    U32(static_cast<uint32_t>(s.size() * 2));
    for (char16_t c : s) U16(c);
  }
  void SortDesc(const std::string& name, std::vector<uint16_t> ordinals, uint32_t keyFlags) {
    std::string d(104, '\0');
    d.replace(0, name.size(), name);
    for (size_t i = 0; i < ordinals.size(); ++i) {
      d[64 + 2 * i] = static_cast<char>(ordinals[i] & 0xFF);
      d[65 + 2 * i] = static_cast<char>(ordinals[i] >> 8);
    }
    for (int i = 0; i < 4; ++i) d[96 + i] = static_cast<char>(keyFlags >> (8 * i));
    bytes += d;
  }
};

class CatalogueTest : public VolumeTest {};

TEST_F(CatalogueTest, AVolumeWrittenByOwnWritersMountsAndReads) {
  std::string path = Host("trail.vol");
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                    "PRAGMA encoding = \"UTF-16\";"
                                    "CREATE TABLE Trail('Name' VARCHAR,'Km' INTEGER);"
                                    "CREATE INDEX IX_Trail0 ON Trail('Km');",
                                    nullptr, nullptr, nullptr));
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "INSERT INTO Trail(_ROWID_, Name, Km) VALUES(?,?,?)",
                                          -1, &st, nullptr));
  const char16_t ridge[] = u"Ridge";  // stored with its terminator
  sqlite3_bind_int(st, 1, 5);
  sqlite3_bind_text16(st, 2, ridge, sizeof ridge, SQLITE_STATIC);
  sqlite3_bind_int(st, 3, 12);
  ASSERT_EQ(SQLITE_DONE, sqlite3_step(st));
  sqlite3_finalize(st);
  sqlite3_close(db);

  MetaWriter m;
  m.U32(1);
  m.Wide(u"Trail");
  m.U32(3);  // database identifier
  m.U32(0);  // root page: looked up again at mount
  m.U32(2);
  m.Wide(u"'Name'");
  m.U16(0);
  m.U16(CEVT_LPWSTR);
  m.Wide(u"'Km'");
  m.U16(0);
  m.U16(CEVT_I4);
  m.U32(1);
  m.SortDesc("IX_Trail0", {2}, 0);
  std::ofstream(path + ".meta", std::ios::binary) << m.bytes;

  CEGUID g = Mount("trail.vol", kOpenExisting);
  HANDLE f = UdaFindFirstDatabase(&g, 0);
  EXPECT_EQ(3u, UdaFindNextDatabase(f, nullptr));
  UdaCloseHandle(f);
  HANDLE s = Keep(UdaCreateSession(&g));
  SORTORDERSPECEX byKm = SortOn({Pid(2, CEVT_I4)});
  HANDLE h = Open(g, s, 3, &byKm);
  CEPROPVAL km = I4(2, 12);
  CEOID rec = (2u << 22) | 5;
  EXPECT_EQ(rec, UdaSeekDatabase(h, CEDB_SEEK_VALUEFIRSTEQUAL, reinterpret_cast<DWORD_PTR>(&km), 1,
                                 nullptr));
  Record r(g, h);
  EXPECT_EQ(u"Ridge", r.Text(1));

  // A new database appends to the same catalogue layout.
  ASSERT_NE(0u, CreateDb(&g, u"Extra", {{u"X", CEVT_R8}}));
  std::ifstream in(path + ".meta", std::ios::binary);
  std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(written.size(), m.bytes.size());
  EXPECT_EQ(2, written[0]);
  EXPECT_EQ(m.bytes.substr(4, 14), written.substr(4, 14));  // name length and "Trail"
}

}  // namespace
