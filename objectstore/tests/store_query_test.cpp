// Query-language queries over stored rows of a real volume: the rowset
// decides on a row's stored values before it makes a record, so the answers
// must be those of the record, on every table a query meets, and an
// accepted row must stay what it was while other rowsets read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <lodeaccess/uda.h>
#include <sqlite3.h>

#include "layoututil.h"
#include "ovnoqlquery.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

constexpr int32_t kPlace = 1001;
constexpr int32_t kMark = 1002;
using Names = std::vector<std::string>;

// Place: Name, Code, Height (indexed). Mark: Label, Note, Code - the same
// field name "Code" at another ordinal, so that one query meets both.
lw::Layout TwoTables() {
  lw::Layout l;
  l.name = u"Query";
  l.tables = {
      {kPlace,
       u"Place",
       {{u"Name", 1, 0, 31}, {u"Code", 2, 0, 3}, {u"Height", 3, 0, 3}, {u"Lat", 4, 0, 5}},
       {{{3}, u"IX_Place_Height", 0, 1}}},
      {kMark, u"Mark", {{u"Label", 1, 0, 31}, {u"Note", 2, 0, 31}, {u"Code", 3, 0, 3}}, {}}};
  return l;
}

class StoreQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("storequery_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::vector<uint8_t> bytes = lw::Write(TwoTables());
    std::ofstream(dir_ / "query.lay", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::u16string base = ce::from_utf8(dir_.string()) + u"/";
    volume_ = base + u"query.vol";
    layout_ = base + u"query.lay";
    ovnCUDSInit p;
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    store_ = new ovnCUDSStore();
    ASSERT_EQ(store_->Open(p), 0);
    // Code 1..6 on both tables; the sixth place has no code and no height.
    const char* places[] = {"Mill", "Ford", "Weir", "Lock", "Quay", "Moor"};
    for (int32_t i = 0; i < 6; ++i) {
      const std::optional<int32_t> code = i < 5 ? std::optional<int32_t>(i + 1) : std::nullopt;
      Write(kPlace, {{1, Text(places[i])},
                     {2, Int(code)},
                     {3, Int(code ? *code * 100 : code)},
                     {4, Real(code ? std::optional<double>(*code * 1.5 - 2) : std::nullopt)}});
      Write(kMark, {{1, Text(std::string("M") + std::to_string(i + 1))},
                    {2, Text("note")},
                    {3, Int(i + 1)}});
    }
  }
  void TearDown() override {
    if (store_) store_->Close();
    store_.Release();
    std::filesystem::remove_all(dir_);
  }

  static ovnCStdVariant Text(const std::string& s) {
    ovnCStdVariant v;
    const std::u16string w = ce::from_utf8(s);
    v.VariantSetString(w.c_str(), true);
    return v;
  }
  static ovnCStdVariant Real(std::optional<double> d) {
    ovnCStdVariant v;
    if (d) v.VariantSetDouble(*d);
    return v;
  }
  static ovnCStdVariant Int(std::optional<int32_t> i) {
    ovnCStdVariant v;
    if (i) v.VariantSetInt32(*i);
    return v;
  }
  void Write(int32_t table, std::vector<std::pair<uint16_t, ovnCStdVariant>> fields) {
    ovnCUDSObject* made = nullptr;
    ASSERT_EQ(store_->GetContext()->InternalCreateObject(table, &made), 0);
    ovnCUDSRecordPtr r;
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    for (auto& [ordinal, value] : fields) {
      if (!value.IsNull()) {
        ASSERT_TRUE(r->SetField(ordinal, value));
      }
    }
    ASSERT_EQ(r->Write(), 0);
  }
  static std::string FirstText(ovnCUDSRecord* r) {
    const ovnCStdVariant* v = r->GetField(1);
    return v && v->VariantGetType() == stdvt_text && v->GetText() ? ce::to_utf8(v->GetText())
                                                                  : std::string("?");
  }
  // The first text field of every record the query yields, or the failure.
  Names Run(int32_t table, ovnCOQLQuery* q, int32_t* status = nullptr) {
    Names out;
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    int32_t s = store_->GetContext()->OpenRowset(table, q, rs.Receive());
    for (s = s == 0 ? rs->MoveFirst() : s; s == 0; s = rs->MoveNext()) {
      ovnCUDSRecordPtr r;
      EXPECT_EQ(rs->GetRecord(r.Receive()), 0);
      if (r) out.push_back(FirstText(r));
    }
    if (status) *status = s == UDS_S_NOMOREROWS ? 0 : s;
    return out;
  }

  std::filesystem::path dir_;
  std::u16string volume_, layout_;
  ovnCUDSObjectPtr<ovnCUDSStore> store_;
};

TEST_F(StoreQuery, AQueryAnswersAsItsRecordsWouldOnEveryTableItMeets) {
  struct Case {
    const char* legend;
    const char16_t* text;
    Names places;
    int32_t placeStatus;
    Names marks;
    int32_t markStatus;
  };
  const Case cases[] = {
      {"range on a field at two ordinals",
       u"Code > 2 && Code < 5",
       {"Weir", "Lock"},
       0,
       {"M3", "M4"},
       0},
      {"name in another letter case", u"code == 6 || CODE == 1", {"Mill"}, 0, {"M1", "M6"}, 0},
      {"a null field is not above", u"Code >= 5", {"Quay"}, 0, {"M5", "M6"}, 0},
      {"a null field differs",
       u"Code != 3",
       {"Mill", "Ford", "Lock", "Quay", "Moor"},
       0,
       {"M1", "M2", "M4", "M5", "M6"},
       0},
      {"object id", u"OID > 0 && Code == 2", {"Ford"}, 0, {"M2"}, 0},
      {"text pattern on a field one table lacks",
       u"Name LIKE 'Mo%'",
       {"Moor"},
       0,
       {},
       UDS_E_NOFIELDNAME},
  };
  // One query object (one evaluation context) goes from table to table and
  // from text to text.
  ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    q->SetQueryText(c.text);
    int32_t status = -1;
    EXPECT_EQ(Run(kPlace, q, &status), c.places);
    EXPECT_EQ(status, c.placeStatus);
    EXPECT_EQ(Run(kMark, q, &status), c.marks);
    EXPECT_EQ(status, c.markStatus);
  }
}

// The plain query decides on rows through its own row test; a query derived
// without changes takes every record through the tree. Both must give the
// same rows and the same failure for every condition, whether the row test
// takes it or leaves it to the tree.
TEST_F(StoreQuery, TheRowTestAnswersAsTheRecordPathDoes) {
  struct RecordPath : ovnCOQLQuery {};
  const char16_t* texts[] = {
      u"Code == 99 && Nope == 1",  // a deciding left side leaves a missing field unread
      u"Code == 1 || Nope == 1",   // ... until a row reaches it: the failure comes then
      u"Nope == 1 || Code == 1",   // the missing field first
      u"Code < 3 || Code > 4 && Code != 6",
      u"(Code < 3 || Code > 4) && Code != 6",
      u"Name LIKE '%o%' || Label LIKE 'M?'",
      u"Name LIKE 'M%r' && Code == 6",  // a null code beside a matching name
      u"Name > 5",                      // text against a number
      u"Code == 'x'",                   // number against text
      u"Code == 2.0 || Height >= 300",  // an integer against a real
      u"3 < Code",                      // a constant on the left: the tree alone
      u"Code + 1 == 3",                 // arithmetic: the tree alone
      u"oid == 1 || OID == 4",
      u"Height != Height",  // two fields: the tree alone
      // Where the storage passes over rows the condition certainly rejects.
      u"Name LIKE 'M%'",
      u"Name LIKE 'Mill' || Name LIKE 'Mo?r'",
      u"Name LIKE 'W%' && Code >= 3",
      u"Lat >= 1 && Name LIKE '%o%'",
      u"Lat < 0.5 || Lat > 3",
      u"Code != 3 && Lat != 1",
      u"Lat == 1 || Height == 500",
      u"Code < 3 && Nope == 1",  // rows with a small code reach the failure
      u"Name LIKE '' || Code <= 1",
  };
  ovnCUDSObjectPtr<ovnCOQLQuery> plain(ovnCOQLQuery::Create());
  ovnCUDSObjectPtr<RecordPath> records(new RecordPath());
  for (const char16_t* text : texts) {
    SCOPED_TRACE(ce::to_utf8(text));
    plain->SetQueryText(text);
    records->SetQueryText(text);
    for (int32_t table : {kPlace, kMark}) {
      int32_t byRow = 1, byRecord = 2;
      const Names rows = Run(table, plain, &byRow);
      EXPECT_EQ(rows, Run(table, records, &byRecord)) << "table " << table;
      EXPECT_EQ(byRow, byRecord) << "table " << table;
    }
  }
}

// The storage is handed a test only where the condition certainly rejects
// some rows without a failure; the record path's own queries hand none.
TEST_F(StoreQuery, TheStorageTestIsMadeOnlyWhereARejectionIsCertain) {
  ovnCUDSObjectPtr<ovnCDbLayout> layout;
  ovnCUDSObjectPtr<ovnCDbTableLayout> place;
  ASSERT_TRUE(store_->GetContext()->QueryDbLayout(layout.Receive()));
  ASSERT_TRUE(layout->GetTable(kPlace, place.Receive()));
  const std::pair<const char16_t*, bool> cases[] = {
      {u"Code < 3", true},
      {u"Name LIKE 'W%' && Nope == 1", true},
      {u"Nope == 1 && Code < 3", false},  // a failure may come first
      {u"Nope == 1 || Code < 3", false},
      {u"Code < 3 || Code + 1 == 9", false},
      {u"Code == 'x'", false},
      {u"Height > 2.5", false},  // an integer against a real: the tree's rules
      {u"OID == 4", false},
      {u"Name LIKE '%'", true},  // only a missing name fails the pattern
  };
  ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
  for (const auto& [text, certain] : cases) {
    SCOPED_TRACE(ce::to_utf8(text));
    q->SetQueryText(text);
    ASSERT_TRUE(q->Parse());
    std::vector<UdaRowTerm> terms;
    EXPECT_EQ(q->GetStorageRejectTest(place, &terms), certain);
    EXPECT_EQ(terms.empty(), !certain);
  }
  struct Derived : ovnCOQLQuery {};
  ovnCUDSObjectPtr<Derived> d(new Derived());
  d->SetQueryText(u"Code < 3");
  ASSERT_TRUE(d->Parse());
  std::vector<UdaRowTerm> terms;
  EXPECT_FALSE(d->GetStorageRejectTest(place, &terms));
}

TEST_F(StoreQuery, AnIndexRangeWithARangeStopAndAFilterOnAnotherField) {
  ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
  q->SetQueryText(u"Height > 100 && Height < 500 && Name != 'Weir'");
  EXPECT_EQ(Run(kPlace, q), (Names{"Ford", "Lock"}));
  ASSERT_NE(q->PeekRangeCondition(), nullptr);
  q->SetQueryText(u"Height > 100 && Height < 500 && Nope == 1");
  int32_t status = 0;
  Run(kPlace, q, &status);
  EXPECT_EQ(status, UDS_E_NOFIELDNAME);
}

// A query derived with its own record filter is asked with the record for
// every row, even where its text alone would decide.
TEST_F(StoreQuery, ADerivedQueryFiltersEveryRecordItself) {
  struct OddCodesOnly : ovnCOQLQuery {
    int32_t Filter(ovnCUDSRecord* record) override {
      ++asked;
      const ovnCStdVariant* code = record->GetField(2);
      if (!code || code->IsNull()) return UDS_S_REJECT;
      return code->VariantGetAs<int32_t>() % 2 ? ovnCOQLQuery::Filter(record) : UDS_S_REJECT;
    }
    int asked = 0;
  };
  ovnCUDSObjectPtr<OddCodesOnly> q(new OddCodesOnly());
  q->SetQueryText(u"Code < 5");
  EXPECT_EQ(Run(kPlace, q), (Names{"Mill", "Weir"}));
  EXPECT_EQ(q->asked, 6);
}

// With the context's shared read buffer, a row's values live in memory the
// next read reuses: the record of an accepted row must not change when
// another rowset reads before the caller takes it.
TEST_F(StoreQuery, AnAcceptedRowKeepsItsValuesWhileAnotherRowsetReads) {
  store_->GetContext()->EnableRdBuffer(4096);
  ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
  q->SetQueryText(u"Code == 3");
  ovnCUDSObjectPtr<ovnCUDSRowset> first;
  ASSERT_EQ(store_->GetContext()->OpenRowset(kPlace, q, first.Receive()), 0);
  ASSERT_EQ(first->MoveFirst(), 0);

  ovnCUDSObjectPtr<ovnCOQLQuery> other(ovnCOQLQuery::Create());
  other->SetQueryText(u"Code == 5");
  ovnCUDSObjectPtr<ovnCUDSRowset> second;
  ASSERT_EQ(store_->GetContext()->OpenRowset(kPlace, other, second.Receive()), 0);
  ASSERT_EQ(second->MoveFirst(), 0);

  ovnCUDSRecordPtr r;
  ASSERT_EQ(first->GetRecord(r.Receive()), 0);
  EXPECT_EQ(FirstText(r), "Weir");
  r.Release();
  ASSERT_EQ(second->GetRecord(r.Receive()), 0);
  EXPECT_EQ(FirstText(r), "Quay");
  r.Release();
  EXPECT_EQ(first->MoveNext(), UDS_S_NOMOREROWS);
  first.Release();
  second.Release();
  store_->GetContext()->EnableRdBuffer(0);
}

// A row holding a value its field's kind cannot take, as damage or
// another tool leaves it, is met wherever the record path meets it: in an
// indexed field the condition does not read (Height), in one it reads
// (Code), in one it does not (Lat), and in the object-root field every
// table has. Each damage on its own, so that no other row's failure hides
// a row passed over.
TEST_F(StoreQuery, ADamagedRowIsMetAsTheRecordPathMeetsIt) {
  store_->Close();
  store_.Release();
  const std::filesystem::path file(ce::to_utf8(volume_));
  const std::filesystem::path clean = dir_ / "clean.vol";
  std::filesystem::copy_file(file, clean);
  const char* damages[] = {
      "UPDATE \"Place\" SET \"Height\" = 'tall' WHERE _ROWID_ = 2",
      "UPDATE \"Place\" SET \"Code\" = x'01' WHERE _ROWID_ = 4",
      "UPDATE \"Place\" SET \"Lat\" = 'north' WHERE _ROWID_ = 3",
      "UPDATE \"Place\" SET \"Place_ROID\" = 'none' WHERE _ROWID_ = 6",
  };
  struct RecordPath : ovnCOQLQuery {};
  const char16_t* texts[] = {
      u"Name LIKE 'Q%'",  u"Name LIKE 'W%' && Code >= 3", u"Code == 1", u"Lat > 100",
      u"Name LIKE 'M%r'", u"Code < 0 || Name LIKE 'Z%'",
  };
  for (const char* damage : damages) {
    SCOPED_TRACE(damage);
    std::filesystem::copy_file(clean, file, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, damage, nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
    ovnCUDSInit p;
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    store_ = new ovnCUDSStore();
    ASSERT_EQ(store_->Open(p), 0);
    ovnCUDSObjectPtr<ovnCOQLQuery> plain(ovnCOQLQuery::Create());
    ovnCUDSObjectPtr<RecordPath> records(new RecordPath());
    int failed = 0;
    for (const char16_t* text : texts) {
      SCOPED_TRACE(ce::to_utf8(text));
      plain->SetQueryText(text);
      records->SetQueryText(text);
      int32_t byRow = 1, byRecord = 2;
      const Names rows = Run(kPlace, plain, &byRow);
      EXPECT_EQ(rows, Run(kPlace, records, &byRecord));
      EXPECT_EQ(byRow, byRecord);
      if (byRecord != 0) ++failed;
    }
    // The damage shows: some query meets the row and fails there.
    EXPECT_GT(failed, 0);
    plain.Release();
    records.Release();
    store_->Close();
    store_.Release();
  }
}

}  // namespace

namespace {

// A constant of another kind than the index key (a quoted number on a
// number key, an object id written as a text or a whole double) is read as
// the comparison reads it; seeking with it unread found no rows at all.
TEST_F(StoreQuery, AConstantOfAnotherKindSeeksAsTheConditionReadsIt) {
  ovnCUDSObjectPtr<ovnCOQLQuery> q(ovnCOQLQuery::Create());
  q->SetQueryText(u"Name == 'Weir'");
  ovnCUDSObjectPtr<ovnCUDSRowset> rs;
  ASSERT_EQ(store_->GetContext()->OpenRowset(kPlace, q, rs.Receive()), 0);
  ASSERT_EQ(rs->MoveFirst(), 0);
  ovnCUDSRecordPtr weir;
  ASSERT_EQ(rs->GetRecord(weir.Receive()), 0);
  rs.Release();
  const std::string oid = std::to_string(weir->GetOID());
  struct Case {
    std::string text;
    Names places;
  };
  const Case cases[] = {
      {"Height >= '300'", {"Weir", "Lock", "Quay"}},
      {"'300' <= Height", {"Weir", "Lock", "Quay"}},
      {"Height < '250'", {"Ford", "Mill"}},
      {"Height > '150' && Height < '450'", {"Ford", "Weir", "Lock"}},
      {"OID == '" + oid + "'", {"Weir"}},
      {"OID == " + oid + ".0", {"Weir"}},
      {"OID == " + oid + ".5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::u16string text = ce::from_utf8(c.text);
    q->SetQueryText(text.c_str());
    int32_t status = -1;
    EXPECT_EQ(Run(kPlace, q, &status), c.places);
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
