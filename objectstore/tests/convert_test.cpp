// Structure check and conversion of tables when a store is opened with a
// changed layout: records, object roots and foreign keys survive a
// conversion; a layout that only moves indexes keeps the records' ids; a
// failed conversion leaves the store exactly as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <lodeaccess/uda.h>

#include "layoututil.h"
#include "ovnedbprovider.h"
#include "ovnudsopen.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

constexpr int32_t kPlace = 1001;
constexpr int32_t kVisit = 1002;
constexpr int32_t kNote = 1003;

// Serialized default values (type code, then the value).
const std::vector<uint8_t> kDefaultFive = {9, 0, 0, 0, 5, 0, 0, 0};

// Place (Name, Code as text) referenced by object id from Visit.PlaceId
// and Note.PlaceId; Note.Text is text.
lw::Layout BaseLayout(const std::u16string& name) {
  lw::Layout l;
  l.version = 17;
  l.name = name;
  lw::Table place{kPlace,
                  u"Place",
                  {{u"Name", 1, 0, 31}, {u"Code", 2, 0, 31}},
                  {{{1}, u"IX_Place_Name", 0, 1}}};
  lw::Table visit{kVisit,
                  u"Visit",
                  {{u"Note", 1, 0, 31}, {u"PlaceId", 2, 0, 3}},
                  {{{2}, u"IX_Visit_Place", 0, 2}}};
  lw::Table note{kNote,
                 u"Note",
                 {{u"Text", 1, 0, 31}, {u"PlaceId", 2, 0, 3}},
                 {{{2}, u"IX_Note_Place", 0, 3}}};
  l.tables = {place, visit, note};
  l.refs = {{kPlace, kVisit, 0, 2, u"Visits", u"Place", 10, 0, {}},
            {kPlace, kNote, 0, 3, u"Notes", u"Place", 11, 0, {}}};
  return l;
}

lw::Table& TableIn(lw::Layout& l, int32_t id) {
  for (auto& t : l.tables)
    if (t.id == id) return t;
  ADD_FAILURE() << "no table " << id;
  return l.tables.front();
}

std::u16string Str(const ovnstring_t& s) {
  return s.c_str() ? std::u16string(s.c_str()) : std::u16string();
}

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("convert_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::u16string base = ce::from_utf8(dir_.string()) + u"/";
    volume_ = base + u"store.vol";
    layout_ = base + u"store.lay";
  }
  void TearDown() override {
    if (store_) store_->Close();
    store_.Release();
    std::filesystem::remove_all(dir_);
  }
  // Writes the layout file and opens the store through the entry point.
  int32_t Open(const lw::Layout& layout) {
    if (store_) store_->Close();
    store_.Release();
    const std::vector<uint8_t> bytes = lw::Write(layout);
    std::ofstream out(dir_ / "store.lay", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    ovnCUDSInit p;
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    ovnCUDSStore* raw = nullptr;
    const int32_t status = UDSOpen(&p, &raw);
    if (status == 0) store_.Attach(raw);
    return status;
  }
  ovnCEdbDatabase* Db() {
    ovnCUDSObjectPtr<ovnCUDSDatabase> db;
    EXPECT_TRUE(store_->GetContext()->GetDatabase(db.Receive()));
    return static_cast<ovnCEdbDatabase*>(db.get());
  }
  ovnCUDSRecordPtr Write(int32_t table, std::vector<std::pair<uint16_t, ovnCStdVariant>> fields) {
    ovnCUDSObject* made = nullptr;
    EXPECT_EQ(store_->GetContext()->InternalCreateObject(table, &made), 0);
    ovnCUDSRecordPtr r;
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    for (auto& f : fields) EXPECT_TRUE(r->SetField(f.first, f.second));
    EXPECT_EQ(r->Write(), 0);
    return r;
  }
  static ovnCStdVariant Text(const char16_t* t) {
    ovnCStdVariant v;
    v.VariantSetString(t, true);
    return v;
  }
  static ovnCStdVariant Int(int32_t x) {
    ovnCStdVariant v;
    v.VariantSetInt32(x);
    return v;
  }
  // Every row of a table as (OID, record).
  std::vector<ovnCUDSRecordPtr> Rows(int32_t table) {
    std::vector<ovnCUDSRecordPtr> out;
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    EXPECT_EQ(store_->GetContext()->OpenRowset(table, nullptr, rs.Receive()), 0);
    if (!rs) return out;
    rs->SetOptions(1);  // a record object per row
    for (int32_t st = rs->MoveFirst(); st == 0; st = rs->MoveNext()) {
      ovnCUDSRecordPtr r;
      EXPECT_EQ(rs->GetRecord(r.Receive()), 0);
      out.push_back(r);
    }
    return out;
  }
  // Text of a field, "<null>" for a null value, "#n" for a 32-bit number.
  static std::u16string Show(ovnCUDSRecord* r, uint16_t ordinal) {
    const ovnCStdVariant* v = r->GetField(ordinal);
    if (!v) return u"<missing>";
    if (v->IsNull()) return u"<null>";
    if (v->VariantGetType() == stdvt_text) return v->GetText() ? v->GetText() : u"";
    if (v->VariantGetType() == stdvt_int32)
      return u"#" + ce::from_utf8(std::to_string(v->VariantGetAs<int32_t>()));
    return u"<other>";
  }
  // Names of the volume's databases.
  std::vector<std::u16string> DatabaseNames() {
    std::vector<std::u16string> names;
    ovnCEdbDatabase* db = Db();
    HANDLE find = UdaFindFirstDatabase(db->GetVolumeGuid(), 0);
    EXPECT_NE(find, INVALID_HANDLE_VALUE);
    for (CEOID oid; (oid = UdaFindNextDatabase(find, nullptr)) != 0;) {
      CEOIDINFOEX info{};
      info.wVersion = CEOIDINFOEX_VERSION;
      EXPECT_TRUE(UdaOidGetInfo(db->GetVolumeGuid(), oid, &info));
      names.emplace_back(info.infDatabase.szDbaseName);
    }
    UdaCloseHandle(find);
    return names;
  }
  CEOIDINFOEX DatabaseInfo(const char16_t* name) {
    CEOIDINFOEX info{};
    CEOID oid = 0;
    EXPECT_EQ(Db()->FindDatabaseOid(name, &oid), 0);
    info.wVersion = CEOIDINFOEX_VERSION;
    EXPECT_TRUE(UdaOidGetInfo(Db()->GetVolumeGuid(), oid, &info));
    return info;
  }
  std::u16string StoredVersion() {
    ovnstring_t v;
    EXPECT_EQ(store_->GetSystemVariable(u"@@LayoutVersion", v), 0);
    return Str(v);
  }
  // Places by name with the places their visits and notes point at.
  struct Snapshot {
    std::map<std::u16string, int32_t> placeOids;
    std::map<std::u16string, std::u16string> placeCodes;
    std::map<std::u16string, std::u16string> visitTargets;  // visit note -> place name
    std::map<std::u16string, std::u16string> noteTargets;
    std::map<std::u16string, int32_t> visitKeys;  // raw key values
  };
  Snapshot Take() {
    Snapshot s;
    std::map<int32_t, std::u16string> names;
    for (auto& p : Rows(kPlace)) {
      s.placeOids[Show(p, 1)] = p->GetOID();
      s.placeCodes[Show(p, 1)] = Show(p, 2);
      names[p->GetOID()] = Show(p, 1);
    }
    for (auto& v : Rows(kVisit)) {
      const int32_t key = v->GetField(2)->VariantGetAs<int32_t>();
      s.visitKeys[Show(v, 1)] = key;
      s.visitTargets[Show(v, 1)] = names.count(key) ? names[key] : u"<dangling>";
    }
    for (auto& n : Rows(kNote)) {
      const int32_t key = n->GetField(2)->VariantGetAs<int32_t>();
      s.noteTargets[Show(n, 1)] = names.count(key) ? names[key] : u"<dangling>";
    }
    return s;
  }
  // Two places, three visits and one note on the first layout.
  void Fill() {
    ovnCUDSRecordPtr harbour = Write(kPlace, {{1, Text(u"Harbour Light")}, {2, Text(u"12")}});
    ovnCUDSRecordPtr quay = Write(kPlace, {{1, Text(u"Quay")}, {2, Text(u"7")}});
    Write(kVisit, {{1, Text(u"v1")}, {2, Int(harbour->GetOID())}});
    Write(kVisit, {{1, Text(u"v2")}, {2, Int(quay->GetOID())}});
    Write(kVisit, {{1, Text(u"v3")}, {2, Int(harbour->GetOID())}});
    Write(kNote, {{1, Text(u"n1")}, {2, Int(quay->GetOID())}});
  }

  std::filesystem::path dir_;
  std::u16string volume_;
  std::u16string layout_;
  ovnCUDSObjectPtr<ovnCUDSStore> store_;
};

TEST_F(ConvertTest, ChangedFieldsConvertTheTableKeepingRecordsRootsAndForeignKeys) {
  ASSERT_EQ(Open(BaseLayout(u"Trips 1")), 0);
  Fill();
  const Snapshot before = Take();
  std::map<std::u16string, int32_t> roots;
  for (auto& p : Rows(kPlace)) roots[Show(p, 1)] = p->GetGCEOID();
  const std::u16string oldVersion = StoredVersion();

  // Code becomes a number, Rating with a default is added; the object-root
  // field moves from ordinal 3 to 4 with them.
  lw::Layout changed = BaseLayout(u"Trips 2");
  TableIn(changed, kPlace).fields = {
      {u"Name", 1, 0, 31}, {u"Code", 2, 0, 3}, {u"Rating", 3, 0, 3, kDefaultFive}};
  ASSERT_EQ(Open(changed), 0);

  EXPECT_NE(StoredVersion(), oldVersion);
  const Snapshot after = Take();
  EXPECT_EQ(after.placeCodes, (std::map<std::u16string, std::u16string>{{u"Harbour Light", u"#12"},
                                                                        {u"Quay", u"#7"}}));
  EXPECT_EQ(after.visitTargets, before.visitTargets);
  EXPECT_EQ(after.noteTargets, before.noteTargets);
  // The copies are new records: the keys really were rewritten.
  EXPECT_NE(after.placeOids, before.placeOids);
  EXPECT_EQ(after.visitKeys.at(u"v1"), after.placeOids.at(u"Harbour Light"));
  for (auto& p : Rows(kPlace)) {
    SCOPED_TRACE(ce::to_utf8(Show(p, 1)));
    EXPECT_EQ(Show(p, 3), u"#5");
    EXPECT_EQ(p->GetGCEOID(), roots.at(Show(p, 1)));
    // The object root still answers for the converted record.
    ovnCUDSRecordPtr root;
    EXPECT_EQ(ovnCEdbTable::GetObjectListEntry(Db(), static_cast<CEOID>(p->GetGCEOID()),
                                               ovnTableRoot, root.Receive()),
              0);
  }
  for (const auto& name : DatabaseNames()) EXPECT_EQ(name.find(u"__TEMP"), std::u16string::npos);

  // Records written after the conversion go through the new structure.
  ovnCUDSRecordPtr mill = Write(kPlace, {{1, Text(u"Mill")}, {2, Int(3)}});
  EXPECT_EQ(Show(mill, 3), u"#5");
  EXPECT_EQ(Rows(kPlace).size(), 3u);
}

TEST_F(ConvertTest, LayoutChangesAreAppliedOnlyWhenTheVersionTextDiffers) {
  ASSERT_EQ(Open(BaseLayout(u"Trips 1")), 0);
  Fill();
  const Snapshot before = Take();
  EXPECT_EQ(DatabaseInfo(u"Place").infDatabase.wNumSortOrder, 2);  // name, object root

  // A second index on Code, under the same version text: nothing is checked.
  lw::Layout indexed = BaseLayout(u"Trips 1");
  TableIn(indexed, kPlace).indexes.push_back({{2}, u"IX_Place_Code", 0, 4});
  ASSERT_EQ(Open(indexed), 0);
  EXPECT_EQ(DatabaseInfo(u"Place").infDatabase.wNumSortOrder, 2);

  // The same layout under a new version text: only the sort orders are
  // replaced, the records keep their ids.
  indexed.name = u"Trips 2";
  ASSERT_EQ(Open(indexed), 0);
  EXPECT_EQ(DatabaseInfo(u"Place").infDatabase.wNumSortOrder, 3);
  const Snapshot after = Take();
  EXPECT_EQ(after.placeOids, before.placeOids);
  EXPECT_EQ(after.visitKeys, before.visitKeys);

  // Reopening an unchanged store converts nothing either.
  ASSERT_EQ(Open(indexed), 0);
  EXPECT_EQ(Take().placeOids, before.placeOids);
}

TEST_F(ConvertTest, TemporaryNamesInUseAreSkipped) {
  // Databases already holding the first two temporary names.
  lw::Layout first = BaseLayout(u"Trips 1");
  first.tables.push_back({1004, u"Place__TEMP", {{u"X", 1, 0, 3}}, {}});
  first.tables.push_back({1005, u"Place__TEMP1", {{u"X", 1, 0, 3}}, {}});
  ASSERT_EQ(Open(first), 0);
  Fill();
  Write(1004, {{1, Int(42)}});

  lw::Layout changed = first;
  changed.name = u"Trips 2";
  TableIn(changed, kPlace).fields = {{u"Name", 1, 0, 31}, {u"Code", 2, 0, 3}};
  ASSERT_EQ(Open(changed), 0);
  EXPECT_EQ(Take().placeCodes.at(u"Quay"), u"#7");
  std::vector<std::u16string> names = DatabaseNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Note", u"Place", u"Place__TEMP", u"Place__TEMP1",
                                                u"QuickSpell", u"Root", u"SyncLog", u"SysVars",
                                                u"Visit"}));
  ASSERT_EQ(Rows(1004).size(), 1u);
  EXPECT_EQ(Show(Rows(1004).front(), 1), u"#42");
}

TEST_F(ConvertTest, EmptyTableAndDroppedFieldConvertWithoutTouchingOtherTables) {
  ASSERT_EQ(Open(BaseLayout(u"Trips 1")), 0);
  Write(kVisit, {{1, Text(u"orphan")}, {2, Int(77)}});

  // Place is empty; its Code field goes away.
  lw::Layout changed = BaseLayout(u"Trips 2");
  TableIn(changed, kPlace).fields = {{u"Name", 1, 0, 31}};
  ASSERT_EQ(Open(changed), 0);
  EXPECT_TRUE(Rows(kPlace).empty());
  ASSERT_EQ(Rows(kVisit).size(), 1u);
  EXPECT_EQ(Show(Rows(kVisit).front(), 2), u"#77");
  ovnCUDSRecordPtr p = Write(kPlace, {{1, Text(u"Fresh")}});
  EXPECT_EQ(Show(p, 1), u"Fresh");
}

// A failed conversion, early (a value of the table itself does not convert)
// or late (after the old database was dropped and keys of another table
// were rewritten: a second referencing table fails its own conversion),
// leaves the store as it was: the old layout opens it with every record,
// key and name in place and no temporary database.
TEST_F(ConvertTest, FailedConversionLeavesTheStoreAsItWas) {
  struct Case {
    const char* legend;
    bool placeCodeWord;   // Place.Code holds a word that cannot become a number
    bool noteTextNumber;  // Note.Text becomes a number and holds a word
  } cases[] = {
      {"value of the table itself", true, false},
      {"referencing table fails after keys were rewritten", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    TearDown();
    SetUp();
    ASSERT_EQ(Open(BaseLayout(u"Trips 1")), 0);
    Fill();
    if (c.placeCodeWord) Write(kPlace, {{1, Text(u"Mill")}, {2, Text(u"abc")}});
    const Snapshot before = Take();
    const std::u16string version = StoredVersion();
    std::vector<std::u16string> names = DatabaseNames();
    std::sort(names.begin(), names.end());

    lw::Layout changed = BaseLayout(u"Trips 2");
    TableIn(changed, kPlace).fields = {{u"Name", 1, 0, 31}, {u"Code", 2, 0, 3}};
    if (c.noteTextNumber)
      TableIn(changed, kNote).fields = {{u"Text", 1, 0, 3}, {u"PlaceId", 2, 0, 3}};
    EXPECT_EQ(Open(changed), UDS_E_CONVERTDB);
    EXPECT_FALSE(store_);

    ASSERT_EQ(Open(BaseLayout(u"Trips 1")), 0);
    EXPECT_EQ(StoredVersion(), version);
    const Snapshot after = Take();
    EXPECT_EQ(after.placeOids, before.placeOids);
    EXPECT_EQ(after.placeCodes, before.placeCodes);
    EXPECT_EQ(after.visitKeys, before.visitKeys);
    EXPECT_EQ(after.noteTargets, before.noteTargets);
    std::vector<std::u16string> now = DatabaseNames();
    std::sort(now.begin(), now.end());
    EXPECT_EQ(now, names);
    // The store still takes writes.
    Write(kVisit, {{1, Text(u"v9")}, {2, Int(after.placeOids.at(u"Quay"))}});
    EXPECT_EQ(Take().visitTargets.at(u"v9"), u"Quay");
  }
}

TEST_F(ConvertTest, SelfReferencingTableKeepsItsLinks) {
  // Place.ParentId holds the object id of another place.
  lw::Layout l = BaseLayout(u"Trips 1");
  TableIn(l, kPlace).fields.push_back({u"ParentId", 3, 0, 3});
  TableIn(l, kPlace).indexes.push_back({{3}, u"IX_Place_Parent", 0, 5});
  l.refs.push_back({kPlace, kPlace, 0, 5, u"Children", u"Parent", 12, 0, {}});
  ASSERT_EQ(Open(l), 0);
  ovnCUDSRecordPtr town = Write(kPlace, {{1, Text(u"Town")}, {2, Text(u"1")}});
  Write(kPlace, {{1, Text(u"Square")}, {2, Text(u"2")}, {3, Int(town->GetOID())}});
  const int32_t oldTown = town->GetOID();

  l.name = u"Trips 2";
  TableIn(l, kPlace).fields[1].type = 3;
  ASSERT_EQ(Open(l), 0);
  std::map<std::u16string, int32_t> oids;
  std::map<std::u16string, int32_t> parents;
  for (auto& p : Rows(kPlace)) {
    oids[Show(p, 1)] = p->GetOID();
    const ovnCStdVariant* parent = p->GetField(3);
    parents[Show(p, 1)] = parent && !parent->IsNull() ? parent->VariantGetAs<int32_t>() : 0;
  }
  ASSERT_EQ(oids.size(), 2u);
  EXPECT_NE(oids.at(u"Town"), oldTown);
  EXPECT_EQ(parents.at(u"Square"), oids.at(u"Town"));
  EXPECT_EQ(parents.at(u"Town"), 0);
}

// Root ids of the objects a quick-spell search finds.
std::vector<int32_t> Search(ovnCUDSStore* s, const char16_t* text) {
  std::vector<int32_t> out;
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  EXPECT_EQ(s->OpenQuickSpellRowset(text, nullptr, rs.Receive()), 0);
  if (!rs) return out;
  for (int32_t st = rs->MoveFirst(); st == 0; st = rs->MoveNext()) {
    ovnCUDSRecordPtr root;
    EXPECT_EQ(rs->GetRecord(root.Receive()), 0);
    out.push_back(root->GetOID());
  }
  return out;
}

TEST_F(ConvertTest, QuickSpellEntriesFollowAFieldThatStopsBeingQuickSpell) {
  lw::Layout l = BaseLayout(u"Trips 1");
  TableIn(l, kPlace).fields = {{u"Name", 1, 2, 31}, {u"Code", 2, 2, 31}};
  ASSERT_EQ(Open(l), 0);
  ovnCUDSRecordPtr p = Write(kPlace, {{1, Text(u"Harbour Light")}, {2, Text(u"Abc")}});
  const int32_t root = p->GetGCEOID();
  EXPECT_EQ(Search(store_, u"abc"), std::vector<int32_t>{root});

  // Code is no quick-spell field any more: its entry goes at the object's
  // next update; the name's entry follows the new name.
  l.name = u"Trips 2";
  TableIn(l, kPlace).fields[1].flags = 0;
  ASSERT_EQ(Open(l), 0);
  ASSERT_EQ(Rows(kPlace).size(), 1u);
  p = Rows(kPlace).front();
  ASSERT_TRUE(p->SetField(1, Text(u"Quay")));
  ASSERT_EQ(p->Write(), 0);
  EXPECT_TRUE(Search(store_, u"abc").empty());
  EXPECT_TRUE(Search(store_, u"harb").empty());
  EXPECT_EQ(Search(store_, u"QU"), std::vector<int32_t>{root});

  // A name set to null loses its entry.
  ovnCStdVariant null;
  null.VariantSetType(stdvt_null);
  null.propid = (1u << 16) | CEVT_LPWSTR;
  ASSERT_TRUE(p->SetField(1, null));
  ASSERT_EQ(p->Write(), 0);
  EXPECT_TRUE(Search(store_, u"").empty());
  EXPECT_TRUE(Rows(ovnTableQuickSpell).empty());
}

}  // namespace
