// Helpers for the storage access tests: a per-test folder, volume mounts,
// database descriptions and property values.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <ce/error.h>
#include <ce/utf.h>

#include "lodeaccess/uda.h"
#include "lodeaccess/uda_backend.h"

#include "cetest/ownprocess.h"

namespace udatest {

// The four values equal the Win32 CreateFile dispositions of the same names.
constexpr DWORD kOpenAlways = 4;
constexpr DWORD kCreateNew = 1;
constexpr DWORD kCreateAlways = 2;
constexpr DWORD kOpenExisting = 3;

// The column goes into the high 16 bits and the type into the low ones: column 2 of type 3 gives
// 0x00020003. The cast comes before the shift because a WORD would be promoted to a signed int.
inline CEPROPID Pid(WORD col, WORD type) { return static_cast<CEPROPID>(col) << 16 | type; }

inline CEPROPVAL I4(WORD col, int32_t v) {
  CEPROPVAL p{};
  p.propid = Pid(col, CEVT_I4);
  p.val.lVal = v;
  return p;
}
inline CEPROPVAL UI4(WORD col, uint32_t v) {
  CEPROPVAL p{};
  p.propid = Pid(col, CEVT_UI4);
  p.val.ulVal = v;
  return p;
}
inline CEPROPVAL R8(WORD col, double d) {
  CEPROPVAL p{};
  p.propid = Pid(col, CEVT_R8);
  p.val.dblVal = d;
  return p;
}
inline CEPROPVAL Str(WORD col, const char16_t* s) {
  CEPROPVAL p{};
  p.propid = Pid(col, CEVT_LPWSTR);
  // The text is borrowed, not copied, so it must live until the call that takes the value has
  // returned.
  p.val.lpwstr = const_cast<LPWSTR>(s);
  return p;
}
// The value points into the vector, so the vector must neither go away nor grow while the value is
// in use; the non-const reference also keeps temporaries out.
inline CEPROPVAL Blob(WORD col, WORD type, std::vector<BYTE>& bytes) {
  CEPROPVAL p{};
  p.propid = Pid(col, type);
  p.val.blob.dwCount = static_cast<DWORD>(bytes.size());
  p.val.blob.lpb = bytes.data();
  return p;
}

struct PropDef {
  std::u16string name;
  WORD type;
  DWORD flags = 0;
};

// One column of every kind a record holds, and one more left empty.
inline std::vector<PropDef> EveryKindProps() {
  return {{u"I2", CEVT_I2},   {u"UI2", CEVT_UI2},  {u"I4", CEVT_I4},       {u"UI4", CEVT_UI4},
          {u"B", CEVT_BOOL},  {u"R8", CEVT_R8},    {u"FT", CEVT_FILETIME}, {u"S", CEVT_LPWSTR},
          {u"BL", CEVT_BLOB}, {u"ID", CEVT_RECID}, {u"Gone", CEVT_I4}};
}

// Creates a database; each sort order lists 1-based column ordinals.
inline CEOID CreateDb(CEGUID* guid, const std::u16string& name, const std::vector<PropDef>& props,
                      const std::vector<std::vector<WORD>>& sorts = {}, WORD keyFlags = 0) {
  CEDBASEINFOEX info{};
  info.wVersion = CEDBASEINFOEX_VERSION;
  info.dwFlags = CEDB_VALIDNAME | (sorts.empty() ? 0 : CEDB_VALIDSORTSPEC);
  // Counted in UTF-16 units, two bytes each. A longer name is cut at 127 units, and the zeros from
  // info{} serve as its terminator.
  std::memcpy(info.szDbaseName, name.data(), std::min<size_t>(name.size(), 127) * 2);
  info.wNumSortOrder = static_cast<WORD>(sorts.size());
  // An ordinal picks the type from props at ordinal minus one and keeps its own value as the
  // column: {{1}} over an integer first column gives the id Pid(1, CEVT_I4). Ordinal 0 has no
  // entry to pick.
  for (size_t s = 0; s < sorts.size(); ++s) {
    info.rgSortSpecs[s].wVersion = SORTORDERSPECEX_VERSION;
    info.rgSortSpecs[s].wNumProps = static_cast<WORD>(sorts[s].size());
    info.rgSortSpecs[s].wKeyFlags = keyFlags;
    for (size_t k = 0; k < sorts[s].size(); ++k)
      info.rgSortSpecs[s].rgPropID[k] = Pid(sorts[s][k], props[sorts[s][k] - 1u].type);
  }
  std::vector<CEPROPSPEC> specs(props.size());
  std::vector<std::u16string> names;
  // The list is filled completely before a pointer into it is taken below. A later push_back could
  // move the strings, and short ones hold their text inside the object, so the pointers would
  // dangle.
  for (const auto& p : props) names.push_back(p.name);
  for (size_t i = 0; i < props.size(); ++i) {
    specs[i].wVersion = CEPROPSPEC_VERSION;
    // Columns count from 1, which is what makes the ordinals in the sort orders match.
    specs[i].propid = Pid(static_cast<WORD>(i + 1), props[i].type);
    specs[i].dwFlags = props[i].flags;
    specs[i].pwszPropName = names[i].data();
    specs[i].cchPropName = static_cast<DWORD>(names[i].size());
  }
  return UdaCreateDatabase(guid, &info, static_cast<WORD>(specs.size()), specs.data());
}

// Renames a database, as a caller's set-info with only a new name does.
inline BOOL RenameDb(CEGUID* guid, CEOID db, const std::u16string& name) {
  CEDBASEINFOEX info{};
  info.dwFlags = CEDB_VALIDNAME;
  std::memcpy(info.szDbaseName, name.data(), std::min<size_t>(name.size(), 127) * 2);
  return UdaSetDatabaseInfo(guid, db, &info);
}

// Takes complete property ids, type included, unlike the bare ordinals that CreateDb takes.
inline SORTORDERSPECEX SortOn(const std::vector<CEPROPID>& ids) {
  SORTORDERSPECEX s{};
  s.wVersion = SORTORDERSPECEX_VERSION;
  s.wNumProps = static_cast<WORD>(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) s.rgPropID[i] = ids[i];
  return s;
}

// A record read through the provider's own buffer, freed on destruction.
struct Record {
  CEGUID guid{};
  CEOID oid = 0;
  WORD count = 0;
  LPBYTE buffer = nullptr;
  DWORD size = 0;
  // The record read is the one the handle stands on, so seek first. The GUID must be that of the
  // handle's volume because the destructor frees the buffer with it. Tests take an oid of 0 as a
  // failed read.
  Record(CEGUID g, HANDLE db) : guid(g) {
    oid = UdaReadRecord(db, 0, &count, nullptr, &buffer, &size, nullptr);
  }
  ~Record() {
    if (buffer) UdaFreeRecordMemory(&guid, 0, buffer);
  }
  // Looks the column up by the high half of the id, so the order of the values does not matter;
  // null when the record holds no such column or nothing was read.
  const CEPROPVAL* Get(WORD col) const {
    auto* v = reinterpret_cast<const CEPROPVAL*>(buffer);
    for (WORD i = 0; i < count; ++i)
      if ((v[i].propid >> 16) == col) return &v[i];
    return nullptr;
  }
  std::u16string Text(WORD col) const {
    const CEPROPVAL* p = Get(col);
    // The flags are checked before the pointer because a missing value is flagged and its pointer
    // means nothing. An empty text still comes back empty, distinct from the marker.
    return p && !p->wFlags && p->val.lpwstr ? std::u16string(p->val.lpwstr) : u"<none>";
  }
};

class VolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder, not nested ones: a parameterised case's names hold slashes.
    std::string name = std::string("uda_") + info->test_suite_name() + "_" + info->name() + "_" +
                       std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = std::filesystem::temp_directory_path() / name;
    // Process ids get reused, so a folder of the same name may be left from an earlier run.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    cetest::RemoveInOwnProcess(dir_);
  }
  void TearDown() override {
    // Handles go before the volumes they were opened on. Results are not checked here, as a test
    // may have failed halfway.
    for (HANDLE h : handles_) UdaCloseHandle(h);
    for (auto& g : mounted_) UdaUnmount(&g);
    cetest::ForgetInOwnProcess(dir_);
    std::filesystem::remove_all(dir_);
  }
  std::u16string Path(const std::string& file) const {
    return ce::from_utf8((dir_ / file).string());
  }
  std::string Host(const std::string& file) const { return (dir_ / file).string(); }

  // Mounts and remembers the volume for unmounting at the end.
  CEGUID Mount(const std::string& file, DWORD flags = kOpenAlways) {
    CEGUID g{};
    std::u16string p = Path(file);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(UdaMountEx(nullptr, &g, p.c_str(), nullptr, flags))
        << "last error " << GetLastError();
    mounted_.push_back(g);
    return g;
  }
  void Unmount(CEGUID& g) {
    // The volume leaves the list before the unmount, so TearDown does not unmount it again. One
    // entry is dropped per call, even if two have equal bytes.
    for (size_t i = 0; i < mounted_.size(); ++i)
      if (std::memcmp(&mounted_[i], &g, sizeof g) == 0) {
        mounted_.erase(mounted_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    EXPECT_TRUE(UdaUnmount(&g));
  }
  HANDLE Keep(HANDLE h) {
    handles_.push_back(h);
    return h;
  }
  void Close(HANDLE h) {
    // Forgotten first, so that neither CloseAll nor TearDown closes the handle a second time.
    std::erase(handles_, h);
    EXPECT_TRUE(UdaCloseHandle(h));
  }
  // Closes every handle kept so far (before a volume is unmounted).
  void CloseAll() {
    for (HANDLE h : handles_) UdaCloseHandle(h);
    handles_.clear();
  }
  // Runs SQL on a volume file behind the provider's back, as another tool
  // (or damage) would: the volume must not be mounted.
  void RawSql(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(Host(file).c_str(), &db));
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The message is copied and the connection closed before the result is asserted: a failing
    // ASSERT returns at once and would leave both behind, with the file still open.
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(SQLITE_OK, rc) << message << " in: " << sql;
  }
  HANDLE Open(CEGUID& g, HANDLE session, CEOID db, const SORTORDERSPECEX* sort = nullptr,
              DWORD flags = 0) {
    // The call takes a pointer to the id, so it gets a local copy and the caller's id stays as it
    // was.
    CEOID oid = db;
    HANDLE h = UdaOpenDatabase(session, &g, &oid, nullptr, const_cast<SORTORDERSPECEX*>(sort),
                               flags, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "last error " << GetLastError();
    return Keep(h);
  }

  std::filesystem::path dir_;
  std::vector<CEGUID> mounted_;
  std::vector<HANDLE> handles_;
};

}  // namespace udatest
