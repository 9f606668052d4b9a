// Row filters of database handles: walks pass over the rows a caller's
// terms hold for, seeks by record id do not, a row a read would refuse is
// never passed over, and terms that do not make one test are refused.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "uda_test_util.h"

namespace {

using namespace udatest;

UdaRowTerm Op(WORD op) {
  UdaRowTerm t{};
  t.op = op;
  return t;
}
UdaRowTerm IsNull(WORD col) {
  UdaRowTerm t = Op(UDA_TERM_NULL);
  t.ordinal = col;
  return t;
}
UdaRowTerm Compare(WORD col, WORD compare, const CEPROPVAL& value) {
  UdaRowTerm t = Op(UDA_TERM_COMPARE);
  t.ordinal = col;
  t.compare = compare;
  t.value = value;
  return t;
}
UdaRowTerm Prefix(WORD col, const char16_t* text) {
  UdaRowTerm t = Op(UDA_TERM_PREFIX);
  t.ordinal = col;
  t.value = Str(col, text);
  return t;
}
class RowFilterTest : public VolumeTest {
 protected:
  // Name (text), N (integer), X (real); rows in this order, nulls as given.
  void SetUp() override {
    VolumeTest::SetUp();
    g_ = Mount("f.vol");
    db_ = CreateDb(&g_, u"Rows", {{u"Name", CEVT_LPWSTR}, {u"N", CEVT_I4}, {u"X", CEVT_R8}});
    ASSERT_NE(0u, db_);
    session_ = Keep(UdaCreateSession(&g_));
    h_ = Open(g_, session_, db_);
    struct Row {
      const char16_t* name;
      int32_t n;
      double x;
    } rows[] = {{u"able", 1, -1.5},
                {u"abbey", 5, 2.0},
                {u"baker", 7, 0.5},
                {u"b\U0001F600x", 3, 9.0},
                {nullptr, 9, 1.0}};
    for (const Row& r : rows) {
      std::vector<CEPROPVAL> props = {I4(2, r.n), R8(3, r.x)};
      if (r.name) props.push_back(Str(1, r.name));
      const CEOID oid = UdaWriteRecordProps(h_, 0, static_cast<WORD>(props.size()), props.data());
      ASSERT_NE(0u, oid);
      oids_.push_back(oid);
    }
  }

  // The record ids a walk from the first row meets.
  std::vector<CEOID> Walk() {
    std::vector<CEOID> out;
    for (CEOID oid = UdaSeekDatabase(h_, CEDB_SEEK_BEGINNING, 0, 0, nullptr); oid;
         oid = UdaSeekDatabase(h_, CEDB_SEEK_CURRENT, 1, 0, nullptr))
      out.push_back(oid);
    return out;
  }
  std::vector<CEOID> Rows(std::initializer_list<size_t> at) {
    std::vector<CEOID> out;
    for (size_t i : at) out.push_back(oids_[i]);
    return out;
  }

  // The walk over every kind of value in every kind of column, the
  // database with these sort orders.
  void RefusedRows(const std::vector<std::vector<WORD>>& sorts);

  CEGUID g_{};
  CEOID db_ = 0;
  HANDLE session_ = nullptr, h_ = nullptr;
  std::vector<CEOID> oids_;
};

TEST_F(RowFilterTest, AWalkPassesOverTheRowsTheTermsHoldFor) {
  struct Case {
    const char* legend;
    std::vector<UdaRowTerm> terms;
    std::vector<CEOID> met;
  };
  const Case cases[] = {
      {"integer below", {Compare(2, UDA_COMPARE_LT, I4(2, 5))}, Rows({1, 2, 4})},
      {"integer not equal", {Compare(2, UDA_COMPARE_NE, I4(2, 7))}, Rows({2})},
      {"real at or above", {Compare(3, UDA_COMPARE_GE, R8(3, 1.0))}, Rows({0, 2})},
      {"text prefix by code units", {Prefix(1, u"ab")}, Rows({2, 3, 4})},
      {"prefix past a surrogate pair", {Prefix(1, u"b\U0001F600")}, Rows({0, 1, 2, 4})},
      {"a missing text", {IsNull(1)}, Rows({0, 1, 2, 3})},
      {"not a prefix, or a missing text",
       {IsNull(1), Prefix(1, u"ab"), Op(UDA_TERM_NOT), Op(UDA_TERM_OR)},
       Rows({0, 1})},
      {"a missing text, or a present one not starting so",
       {IsNull(1), Prefix(1, u""), Prefix(1, u"ab"), Op(UDA_TERM_NOT), Op(UDA_TERM_AND),
        Op(UDA_TERM_OR)},
       Rows({0, 1})},
      {"another column missing, or not a prefix",
       {IsNull(2), Prefix(1, u"ab"), Op(UDA_TERM_NOT), Op(UDA_TERM_OR)},
       Rows({0, 1, 4})},
      {"both",
       {Prefix(1, u"ab"), Compare(2, UDA_COMPARE_GT, I4(2, 2)), Op(UDA_TERM_AND)},
       Rows({0, 2, 3, 4})},
      {"any of three",
       {Compare(2, UDA_COMPARE_GT, I4(2, 8)), Compare(3, UDA_COMPARE_LT, R8(3, 0.0)),
        Op(UDA_TERM_OR), Prefix(1, u"ab"), Op(UDA_TERM_OR)},
       Rows({2, 3})},
      {"all of three",
       {Compare(2, UDA_COMPARE_GT, I4(2, 2)), Compare(3, UDA_COMPARE_GT, R8(3, 0.0)),
        Op(UDA_TERM_AND), IsNull(1), Op(UDA_TERM_NOT), Op(UDA_TERM_AND)},
       Rows({0, 4})},
      {"either of two pairs",
       {Prefix(1, u"a"), Compare(2, UDA_COMPARE_EQ, I4(2, 5)), Op(UDA_TERM_AND), IsNull(1),
        Compare(2, UDA_COMPARE_GE, I4(2, 9)), Op(UDA_TERM_AND), Op(UDA_TERM_OR)},
       Rows({0, 2, 3})},
      {"everything", {Op(UDA_TERM_TRUE)}, {}},
      {"nothing", {Op(UDA_TERM_FALSE)}, oids_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_TRUE(UdaSetRowFilter(h_, c.terms.data(), static_cast<DWORD>(c.terms.size())))
        << GetLastError();
    EXPECT_EQ(Walk(), c.met);
  }
  // A record id names its row whatever the filter says; no terms: all rows.
  const UdaRowTerm all = Op(UDA_TERM_TRUE);
  ASSERT_TRUE(UdaSetRowFilter(h_, &all, 1));
  EXPECT_EQ(UdaSeekDatabase(h_, CEDB_SEEK_CEOID, oids_[2], 0, nullptr), oids_[2]);
  ASSERT_TRUE(UdaSetRowFilter(h_, nullptr, 0));
  EXPECT_EQ(Walk(), oids_);
}

// A walk that had read ahead before the filter changed must not answer
// from rows it read under the old one; rows written meanwhile are tested.
TEST_F(RowFilterTest, AChangedFilterOrANewRowIsSeenByTheNextStep) {
  ASSERT_EQ(UdaSeekDatabase(h_, CEDB_SEEK_BEGINNING, 0, 0, nullptr), oids_[0]);
  ASSERT_EQ(UdaSeekDatabase(h_, CEDB_SEEK_CURRENT, 1, 0, nullptr), oids_[1]);
  const UdaRowTerm small = Compare(2, UDA_COMPARE_LT, I4(2, 8));
  ASSERT_TRUE(UdaSetRowFilter(h_, &small, 1));
  EXPECT_EQ(UdaSeekDatabase(h_, CEDB_SEEK_CURRENT, 1, 0, nullptr), oids_[4]);
  // Rows written through another handle: one the filter passes over, one
  // it keeps.
  HANDLE writer = Open(g_, session_, db_);
  CEPROPVAL small4 = I4(2, 4), big = I4(2, 12);
  ASSERT_NE(0u, UdaWriteRecordProps(writer, 0, 1, &small4));
  EXPECT_EQ(UdaSeekDatabase(h_, CEDB_SEEK_CURRENT, 1, 0, nullptr), 0u);
  const CEOID added = UdaWriteRecordProps(writer, 0, 1, &big);
  ASSERT_NE(0u, added);
  std::vector<CEOID> met = {oids_[4], added};
  EXPECT_EQ(Walk(), met);
}

TEST_F(RowFilterTest, TermsThatDoNotMakeOneTestAreRefused) {
  struct Case {
    const char* legend;
    std::vector<UdaRowTerm> terms;
  };
  const Case cases[] = {
      {"no such column", {IsNull(4)}},
      {"column zero", {IsNull(0)}},
      {"a value of another type", {Compare(2, UDA_COMPARE_LT, R8(2, 1.0))}},
      {"a prefix of a number", {Prefix(2, u"1")}},
      {"a lone surrogate", {Prefix(1, u"\xD83D")}},
      {"an unknown comparison", {Compare(2, 9, I4(2, 1))}},
      {"a real NaN", {Compare(3, UDA_COMPARE_LT, R8(3, std::nan("")))}},
      {"an operator short of operands", {IsNull(1), Op(UDA_TERM_AND)}},
      {"two tests", {IsNull(1), IsNull(2)}},
      {"an unknown term", {Op(99)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SetLastError(0);
    EXPECT_FALSE(UdaSetRowFilter(h_, c.terms.data(), static_cast<DWORD>(c.terms.size())));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  }
  EXPECT_FALSE(UdaSetRowFilter(reinterpret_cast<HANDLE>(0x7777), nullptr, 0));
}

// A value of another kind than its column makes the read fail; the filter
// must leave that row to the read, or the failure would vanish.
TEST_F(RowFilterTest, ARowAReadRefusesIsNeverPassedOver) {
  CloseAll();
  Unmount(g_);
  ASSERT_NO_FATAL_FAILURE(RawSql("f.vol", "UPDATE \"Rows\" SET \"N\" = 'seven' WHERE \"N\" = 7"));
  g_ = Mount("f.vol", kOpenExisting);
  session_ = Keep(UdaCreateSession(&g_));
  h_ = Open(g_, session_, db_);
  // Every row with a name starting "ab" or "b" is passed over but the one
  // whose number is a text.
  const std::vector<UdaRowTerm> terms = {Prefix(1, u"ab"), Prefix(1, u"b"), Op(UDA_TERM_OR)};
  ASSERT_TRUE(UdaSetRowFilter(h_, terms.data(), static_cast<DWORD>(terms.size())));
  EXPECT_EQ(Walk(), Rows({2, 4}));
  ASSERT_EQ(UdaSeekDatabase(h_, CEDB_SEEK_BEGINNING, 0, 0, nullptr), oids_[2]);
  Record r(g_, h_);
  EXPECT_EQ(0u, r.oid);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
}

// Every kind of value in every kind of column, as a damaged or foreign
// volume (its columns declared without types) can hold them: whether the
// filter's test reads the column or not, the rows a walk still meets when
// the test holds for every row are exactly those whose read fails. A
// column with an index that the test does not read is checked through its
// index, the others row by row: both must find every such row.
TEST_F(RowFilterTest, OnlyTheRowsAReadRefusesSurviveATestThatHoldsForAll) { RefusedRows({}); }

TEST_F(RowFilterTest, OnlyTheRowsAReadRefusesSurviveWhereIndexesTellTheKinds) {
  RefusedRows({{1}, {2}, {3}, {4}});
}

void RowFilterTest::RefusedRows(const std::vector<std::vector<WORD>>& sorts) {
  const CEOID kinds = CreateDb(&g_, u"Kinds",
                               {{u"T", CEVT_LPWSTR},
                                {u"B", CEVT_BLOB},
                                {u"R", CEVT_R8},
                                {u"I", CEVT_I4},
                                {u"F", CEVT_FILETIME}},
                               sorts);
  ASSERT_NE(0u, kinds);
  struct Case {
    const char* column;
    const char* value;  // as SQL
    bool refused;
  };
  const Case cases[] = {
      {"T", "'text'", false},
      {"T", "''", false},
      {"T", "7", true},
      {"T", "2.5", true},
      {"T", "x'6200'", true},
      {"T", "x''", true},
      {"B", "'text'", false},
      {"B", "x''", false},
      {"B", "7", true},
      {"B", "2.5", true},
      {"R", "7", false},
      {"R", "9e999", false},
      {"R", "-9e999", false},
      {"R", "'2.5'", true},
      {"R", "x'01'", true},
      {"I", "2.5", false},
      {"I", "1.7976931348623157e308", false},
      {"I", "9e999", true},
      {"I", "-9e999", true},
      {"I", "''", true},
      {"I", "x'07'", true},
      {"F", "5", false},
      {"F", "9e999", true},
      {"F", "'5'", true},
      {"T", "NULL", false},
      {"I", "NULL", false},
  };
  HANDLE writer = Open(g_, session_, kinds);
  std::vector<BYTE> bytes = {1, 2};
  std::vector<CEOID> rows;
  for (size_t i = 0; i < std::size(cases); ++i) {
    CEPROPVAL props[5] = {Str(1, u"base"), Blob(2, CEVT_BLOB, bytes), R8(3, 0.5), I4(4, 3), {}};
    props[4].propid = Pid(5, CEVT_FILETIME);
    props[4].val.filetime = {7u, 1u};
    rows.push_back(UdaWriteRecordProps(writer, 0, 5, props));
    ASSERT_NE(0u, rows.back());
  }
  CloseAll();
  Unmount(g_);
  // The declared types go first, on a connection of their own, so that the
  // values below are stored as they stand.
  ASSERT_NO_FATAL_FAILURE(RawSql(
      "f.vol",
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_master SET sql = 'CREATE TABLE \"Kinds\"(\"T\",\"B\",\"R\",\"I\",\"F\")'"
      " WHERE name = 'Kinds';"
      "PRAGMA writable_schema = OFF;"));
  std::string values;
  for (size_t i = 0; i < std::size(cases); ++i)
    values += std::string("UPDATE \"Kinds\" SET \"") + cases[i].column + "\" = " + cases[i].value +
              " WHERE _ROWID_ = " + std::to_string(rows[i] & 0x3FFFFF) + ";";
  ASSERT_NO_FATAL_FAILURE(RawSql("f.vol", values));
  g_ = Mount("f.vol", kOpenExisting);
  session_ = Keep(UdaCreateSession(&g_));
  h_ = Open(g_, session_, kinds);
  std::vector<CEOID> refused;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].column) + " = " + cases[i].value);
    ASSERT_EQ(UdaSeekDatabase(h_, CEDB_SEEK_CEOID, rows[i], 0, nullptr), rows[i]);
    SetLastError(0);
    Record r(g_, h_);
    EXPECT_EQ(r.oid == 0, cases[i].refused);
    if (cases[i].refused) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_DATA), GetLastError());
      refused.push_back(rows[i]);
    }
  }
  // The test reads no column; reads the text column (and holds for every
  // value there but NULL, whatever its kind); reads the integer one; reads
  // the real one and the time one.
  const std::vector<std::vector<UdaRowTerm>> tests = {
      {Op(UDA_TERM_TRUE)},
      {Prefix(1, u""), IsNull(1), Op(UDA_TERM_OR)},
      {IsNull(4), IsNull(4), Op(UDA_TERM_NOT), Op(UDA_TERM_OR)},
      {IsNull(5), IsNull(5), Op(UDA_TERM_NOT), Op(UDA_TERM_OR), IsNull(3), IsNull(3),
       Op(UDA_TERM_NOT), Op(UDA_TERM_OR), Op(UDA_TERM_AND)},
  };
  for (size_t t = 0; t < tests.size(); ++t) {
    SCOPED_TRACE("test " + std::to_string(t));
    ASSERT_TRUE(UdaSetRowFilter(h_, tests[t].data(), static_cast<DWORD>(tests[t].size())));
    EXPECT_EQ(Walk(), refused);
  }
}

// A walk over a table wide enough that its batches are collected inside
// one statement: only the rows the filter keeps are collected, in order,
// over several batches; the indexed columns the test does not read are
// checked row by row only once their index holds a value a read refuses.
TEST_F(RowFilterTest, ABatchCollectsOnlyTheRowsTheFilterKeeps) {
  const CEOID wide = CreateDb(
      &g_, u"Wide",
      {{u"Name", CEVT_LPWSTR}, {u"N", CEVT_I4}, {u"X", CEVT_R8}, {u"Y", CEVT_R8}, {u"Z", CEVT_I4}},
      {{3}, {5}});
  ASSERT_NE(0u, wide);
  HANDLE writer = Open(g_, session_, wide);
  std::vector<CEOID> rows;
  for (int32_t i = 0; i < 300; ++i) {
    const std::u16string name = u"r" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    CEPROPVAL props[5] = {Str(1, name.c_str()), I4(2, i % 10), R8(3, i * 0.5), R8(4, 1.0),
                          I4(5, i)};
    rows.push_back(UdaWriteRecordProps(writer, 0, 5, props));
    ASSERT_NE(0u, rows.back());
  }
  // Passes over the rows whose N is below 7.
  const UdaRowTerm small = Compare(2, UDA_COMPARE_LT, I4(2, 7));
  const auto walk = [&] {
    HANDLE h = Open(g_, session_, wide);
    EXPECT_TRUE(UdaSetRowFilter(h, &small, 1));
    std::vector<CEOID> out;
    for (CEOID oid = UdaSeekDatabase(h, CEDB_SEEK_BEGINNING, 0, 0, nullptr); oid;
         oid = UdaSeekDatabase(h, CEDB_SEEK_CURRENT, 1, 0, nullptr))
      out.push_back(oid);
    return out;
  };
  std::vector<CEOID> kept;
  for (size_t i = 0; i < rows.size(); ++i)
    if (i % 10 >= 7) kept.push_back(rows[i]);
  EXPECT_EQ(walk(), kept);
  // A text in one indexed column, an infinity in the other: both rows are
  // met although the test rejects them.
  CloseAll();
  Unmount(g_);
  ASSERT_NO_FATAL_FAILURE(RawSql(
      "f.vol", "UPDATE \"Wide\" SET \"X\" = 'bad' WHERE _ROWID_ = " +
                   std::to_string(rows[100] & 0x3FFFFF) + "; UPDATE \"Wide\" SET \"Z\" = 9e999 " +
                   "WHERE _ROWID_ = " + std::to_string(rows[200] & 0x3FFFFF) + ";"));
  g_ = Mount("f.vol", kOpenExisting);
  session_ = Keep(UdaCreateSession(&g_));
  std::vector<CEOID> met = kept;
  met.insert(std::upper_bound(met.begin(), met.end(), rows[100]), rows[100]);
  met.insert(std::upper_bound(met.begin(), met.end(), rows[200]), rows[200]);
  EXPECT_EQ(walk(), met);
}

}  // namespace
