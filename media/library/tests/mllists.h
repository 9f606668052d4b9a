// A started component with rows written straight into its tables, and
// result handles opened and read through its entries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mlhandle.h"
#include "mltestsupport.h"

namespace mltest {

// Entry 13 of the component has this signature and entry 14 the next one. Open and Close look the
// entries up by number, so number and type have to be changed together.
typedef int32_t (*OpenFn)(void*, CMediaLibHandle**, const MediaQuerySpec*);
typedef int32_t (*CloseFn)(void*, CMediaLibHandle*);

class ListFixture : public MediaLibFixture {
 protected:
  // The folder comes after Start because its row goes into the running component's database. Media
  // writes FolderId 1 as a literal and relies on this being the first folder.
  void SetUp() override {
    MediaLibFixture::SetUp();
    ASSERT_EQ(Start(), kSysOk);
    ASSERT_EQ(AddFolder(u"\\hdd\\media"), kSqlOk);
  }
  void TearDown() override {
    // Newest first, so a list opened over a parent list is closed before that parent, and both
    // before the base fixture tears down.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it)
      SysCompEntry<CloseFn>(lib_, 14)(lib_, *it);
    open_.clear();
    MediaLibFixture::TearDown();
  }
  // Rows go in one transaction; the client's reads commit it first.
  int32_t Sql(const std::u16string& text) { return CMediaLibTable(State()).Exec(text.c_str()); }
  // A media row in the visible folder 1; `more` is ",Column" / ",value".
  int32_t Media(int32_t type, const std::u16string& title, const std::u16string& columns = u"",
                const std::u16string& values = u"") {
    // The running number keeps names distinct even for equal titles: the first row, titled beta,
    // is named \hdd\media\beta.b_1. Title and values are pasted into the SQL, so a text in them
    // must bring its own quoting.
    const int32_t n = ++rows_;
    const std::u16string name = u"\\hdd\\media\\" + title + u"." + std::u16string(1, u'a' + n % 26);
    const std::u16string sql =
        u"INSERT INTO ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Status,Name,S1" + columns +
        u") VALUES(1,0," + std::u16string(1, static_cast<char16_t>(u'0' + type)) + u",0,'" + name +
        std::u16string(u"_") + Num(n) + u"','" + title + u"'" + values + u")";
    EXPECT_EQ(Sql(sql), kSqlOk);
    return static_cast<int32_t>(sqlite3_last_insert_rowid(State()->db));
  }
  static std::u16string Num(int64_t v) {
    const std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
  }
  CMediaLibHandle* Open(const MediaQuerySpec& spec, int32_t* rc = nullptr) {
    CMediaLibHandle* h = nullptr;
    const int32_t r = SysCompEntry<OpenFn>(lib_, 13)(lib_, &h, &spec);
    if (rc) *rc = r;
    if (h) open_.push_back(h);
    return h;
  }
  // The handle leaves open_ first, or TearDown would close it a second time.
  void Close(CMediaLibHandle* h) {
    for (size_t i = 0; i < open_.size(); ++i)
      if (open_[i] == h) open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
    SysCompEntry<CloseFn>(lib_, 14)(lib_, h);
  }
  static std::vector<int32_t> Ids(const CMediaLibHandle* h) {
    std::vector<int32_t> ids;
    int32_t n = 0;
    h->GetCount(&n);
    for (int32_t i = 0; i < n; ++i) ids.push_back(h->GetIdAt(i));
    return ids;
  }
  // The zeroed spec leaves the tail fields off until a test sets one.
  static MediaQuerySpec Query(int32_t type, int32_t mask, int32_t sort = 1,
                              void* parent = nullptr) {
    MediaQuerySpec q{};
    q.queryType = type;
    q.typeMask = mask;
    q.sortCode = sort;
    q.parent = parent;
    return q;
  }
  std::string Db(const std::string& sql) {
    CMediaLibTable(State()).Commit();
    return Client(db_, sql);
  }

  std::vector<CMediaLibHandle*> open_;
  int32_t rows_ = 0;
};

}  // namespace mltest
