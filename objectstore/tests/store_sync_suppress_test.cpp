// The sync-log id caches of a store (its own two and the context's remote
// to local map that record binding reads) against deletions, a cleared log
// and aborted transactions; suppression of dummy objects by foreign-key
// values and by bound records; the layout path of a store opened with a
// device folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>
#include <ce/utf.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "layoututil.h"
#include "ovnudsopen.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

constexpr int32_t kPlace = 1001;
constexpr int32_t kVisit = 1002;

// Place (Name) referenced by object id from Visit.PlaceId: the reference
// has no source index, its key is the place's object id.
lw::Layout VisitLayout() {
  lw::Layout l;
  l.version = 17;
  l.name = u"Visits";
  l.tables = {{kPlace, u"Place", {{u"Name", 1, 0, 31}}, {{{1}, u"IX_Place_Name", 0, 1}}},
              {kVisit,
               u"Visit",
               {{u"Note", 1, 0, 31}, {u"PlaceId", 2, 0, 3}},
               {{{2}, u"IX_Visit_Place", 0, 2}}}};
  l.refs = {{kPlace, kVisit, 0, 2, u"Visits", u"Place", 10, 0, {}}};
  return l;
}

class SyncSuppressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("syncsup_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::vector<uint8_t> bytes = lw::Write(VisitLayout());
    std::ofstream out(dir_ / "visits.lay", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override {
    for (auto& s : stores_) s->Close();
    stores_.clear();
    std::filesystem::remove_all(dir_);
  }
  ovnCUDSStore* Open(const std::string& volume = "store.vol") {
    const std::u16string base = ce::from_utf8(dir_.string()) + u"/";
    const std::u16string vol = base + ce::from_utf8(volume);
    const std::u16string lay = base + u"visits.lay";
    ovnCUDSInit p;
    p.m_strVolumeFile = vol.c_str();
    p.m_strLayoutFile = lay.c_str();
    ovnCUDSStore* raw = nullptr;
    EXPECT_EQ(UDSOpen(&p, &raw), 0);
    if (!raw) return nullptr;
    stores_.emplace_back();
    stores_.back().Attach(raw);
    return raw;
  }
  ovnCUDSRecordPtr Write(ovnCUDSStore* s, int32_t table, const char16_t* text, int32_t key = 0) {
    ovnCUDSObject* made = nullptr;
    EXPECT_EQ(s->GetContext()->InternalCreateObject(table, &made), 0);
    ovnCUDSRecordPtr r;
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    ovnCStdVariant v;
    v.VariantSetString(text, true);
    EXPECT_TRUE(r->SetField(1, v));
    if (table == kVisit) {
      v.VariantSetInt32(key);
      EXPECT_TRUE(r->SetField(2, v));
    }
    EXPECT_EQ(r->Write(), 0);
    return r;
  }
  std::set<std::u16string> Names(ovnCUDSStore* s, int32_t table) {
    std::set<std::u16string> out;
    ovnCUDSObjectPtr<ovnCUDSRowset> rs;
    EXPECT_EQ(s->GetContext()->OpenRowset(table, nullptr, rs.Receive()), 0);
    for (int32_t st = rs->MoveFirst(); st == 0; st = rs->MoveNext()) {
      ovnCUDSRecordPtr r;
      EXPECT_EQ(rs->GetRecord(r.Receive()), 0);
      out.insert(r->GetField(1)->GetText());
    }
    return out;
  }
  // Local id of a remote id: through the store (cache, then table) and
  // through the context's map (what record binding reads); -1 for none.
  std::pair<int32_t, int32_t> Local(ovnCUDSStore* s, int32_t remote) {
    int32_t viaStore = -1;
    int32_t viaContext = -1;
    if (s->GetLocalOID(remote, &viaStore) != 0) viaStore = -1;
    if (s->GetContext()->GetLocalOID(remote, &viaContext) != 0) viaContext = -1;
    return {viaStore, viaContext};
  }

  std::filesystem::path dir_;
  std::vector<ovnCUDSObjectPtr<ovnCUDSStore>> stores_;
};

using Both = std::pair<int32_t, int32_t>;

TEST_F(SyncSuppressTest, IdCachesFollowDeletionsAndAClearedLog) {
  ovnCUDSStore* s = Open();
  ASSERT_EQ(s->AddSyncLogEntry(5, 900), 0);
  ASSERT_EQ(s->AddSyncLogEntry(6, 900), 0);
  ASSERT_EQ(s->AddSyncLogEntry(7, 901), 0);
  EXPECT_EQ(Local(s, 900), Both(5, 5));

  // The remaining entry for 900 answers once the first is gone; with both
  // gone nothing does (the context's map used to keep answering 5).
  ASSERT_EQ(s->DeleteSyncLogEntry(5), 0);
  EXPECT_EQ(Local(s, 900), Both(6, 6));
  ASSERT_EQ(s->DeleteSyncLogEntry(6), 0);
  EXPECT_EQ(Local(s, 900), Both(-1, -1));
  int32_t remote = 0;
  EXPECT_EQ(s->GetRemoteOID(5, &remote), UDS_E_NOTANOBJECT);

  // Flush leaves answers that the table still gives.
  EXPECT_EQ(s->Flush(), 0);
  EXPECT_EQ(Local(s, 901), Both(7, 7));
  ASSERT_EQ(s->ClearSyncLog(), 0);
  EXPECT_EQ(Local(s, 901), Both(-1, -1));
}

TEST_F(SyncSuppressTest, AClonesContextMapsRemoteIdsFromTheLog) {
  // Record binding reads the context: a clone starts with empty caches and
  // must still map what the log holds, or rebound keys would turn null.
  ovnCUDSStore* s = Open();
  ASSERT_EQ(s->AddSyncLogEntry(7, 901), 0);
  ovnCUDSStore* raw = nullptr;
  ASSERT_EQ(s->Clone(&raw), 0);
  ovnCUDSObjectPtr<ovnCUDSStore> clone;
  clone.Attach(raw);
  EXPECT_EQ(Local(clone, 901), Both(7, 7));
  int32_t remote = 0;
  EXPECT_EQ(clone->GetContext()->GetRemoteOID(7, &remote), 0);
  EXPECT_EQ(remote, 901);
  EXPECT_EQ(Local(clone, 999), Both(-1, -1));
  clone->Close();
}

TEST_F(SyncSuppressTest, IdCachesFollowAnAbortedTransaction) {
  struct Case {
    const char* legend;
    void (*change)(ovnCUDSStore* s);
  } cases[] = {
      {"entries added and deleted",
       [](ovnCUDSStore* s) {
         EXPECT_EQ(s->AddSyncLogEntry(8, 902), 0);
         EXPECT_EQ(s->DeleteSyncLogEntry(7), 0);
       }},
      {"log cleared", [](ovnCUDSStore* s) { EXPECT_EQ(s->ClearSyncLog(), 0); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSStore* s = Open("case" + std::to_string(++n) + ".vol");
    ASSERT_EQ(s->AddSyncLogEntry(7, 901), 0);
    ASSERT_EQ(s->BeginTrans(), 0);
    c.change(s);
    EXPECT_EQ(Local(s, 901).second, -1);
    ASSERT_EQ(s->Abort(), 0);
    EXPECT_EQ(Local(s, 901), Both(7, 7));
    EXPECT_EQ(Local(s, 902), Both(-1, -1));
    int32_t remote = 0;
    EXPECT_EQ(s->GetRemoteOID(7, &remote), 0);
    EXPECT_EQ(remote, 901);
    EXPECT_EQ(s->GetRemoteOID(8, &remote), UDS_E_NOTANOBJECT);

    // A committed change stays.
    ASSERT_EQ(s->BeginTrans(), 0);
    c.change(s);
    ASSERT_EQ(s->Commit(), 0);
    EXPECT_EQ(Local(s, 901), Both(-1, -1));
  }
}

TEST_F(SyncSuppressTest, SuppressionByForeignKeysAndByBoundRecords) {
  const ovnSuppressExcl both{0, kVisit};
  const ovnSuppressExcl incomingOnly{1, kVisit};
  const ovnSuppressExcl outgoingOnly{2, kVisit};
  const std::set<std::u16string> linked = {u"Harbour", u"Quay"};
  struct Case {
    const char* legend;
    int32_t flags;
    const ovnSuppressExcl* excl;
    std::set<std::u16string> kept;
  } cases[] = {
      {"foreign keys", UDS_SUPPRESS_BY_FK, nullptr, linked},
      {"foreign keys, incoming not tested", UDS_SUPPRESS_BY_FK | UDS_SUPPRESS_NO_INCOMING, nullptr,
       linked},
      {"foreign keys, Visit excluded", UDS_SUPPRESS_BY_FK, &both, {}},
      {"foreign keys, Visit excluded for incoming only", UDS_SUPPRESS_BY_FK, &incomingOnly, linked},
      {"foreign keys, Visit excluded for outgoing", UDS_SUPPRESS_BY_FK, &outgoingOnly, {}},
      {"bound records", 0, nullptr, linked},
      {"bound records, Visit excluded", UDS_SUPPRESS_NO_INCOMING, &both, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSStore* s = Open("case" + std::to_string(++n) + ".vol");
    // Dummies next to each other and at both ends of the table.
    Write(s, kPlace, u"Mill");
    ovnCUDSRecordPtr harbour = Write(s, kPlace, u"Harbour");
    Write(s, kPlace, u"Barn");
    Write(s, kPlace, u"Ford");
    ovnCUDSRecordPtr quay = Write(s, kPlace, u"Quay");
    Write(s, kPlace, u"Weir");
    Write(s, kVisit, u"v1", harbour->GetOID());
    Write(s, kVisit, u"v2", quay->GetOID());
    Write(s, kVisit, u"v3", quay->GetOID());
    Write(s, kVisit, u"v4", 0x7FFF0000);  // a key that names no place

    EXPECT_EQ(s->SuppressDummyObjects(kPlace, c.flags, c.excl, c.excl ? 1 : 0), 0);
    EXPECT_EQ(Names(s, kPlace), c.kept);
    EXPECT_EQ(Names(s, kVisit).size(), 4u);
    EXPECT_FALSE(s->IsInTransaction());
  }
}

TEST_F(SyncSuppressTest, SuppressionInsideACallersTransactionIsUndoneByItsAbort) {
  ovnCUDSStore* s = Open();
  Write(s, kPlace, u"Mill");
  ovnCUDSRecordPtr quay = Write(s, kPlace, u"Quay");
  Write(s, kVisit, u"v1", quay->GetOID());
  ASSERT_EQ(s->BeginTrans(), 0);
  EXPECT_EQ(s->SuppressDummyObjects(kPlace, UDS_SUPPRESS_BY_FK, nullptr, 0), 0);
  EXPECT_TRUE(s->IsInTransaction());
  EXPECT_EQ(Names(s, kPlace), (std::set<std::u16string>{u"Quay"}));
  ASSERT_EQ(s->Abort(), 0);
  EXPECT_EQ(Names(s, kPlace), (std::set<std::u16string>{u"Mill", u"Quay"}));
}

TEST_F(SyncSuppressTest, FolderEndingInBackslashBlankAndTabJoinsTheFileWithOneBackslash) {
  struct Place {
    std::string root = ce::device_root();
    ~Place() { ce::set_device_root(root); }
  } restore;
  ce::set_device_root(dir_.string());
  std::filesystem::create_directories(dir_ / "Data");
  std::filesystem::copy_file(dir_ / "visits.lay", dir_ / "Data" / "visits.lay");
  struct Case {
    const char* legend;
    const char16_t* folder;
  } cases[] = {{"backslash, blank, tab", u"\\Data\\ \t"}, {"bare folder", u"\\Data"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUDSInit p;
    p.m_strFolder = c.folder;
    p.m_strLayoutFile = u"visits.lay";
    p.m_strVolumeFile = u"store.vol";
    ovnCUDSStore* raw = nullptr;
    ASSERT_EQ(UDSOpen(&p, &raw), 0);
    stores_.emplace_back();
    stores_.back().Attach(raw);
    EXPECT_EQ(std::u16string(raw->GetStorePath().c_str()), u"\\Data\\visits.lay");
    raw->Close();
    // The volume is a device file: it lives under the device root.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Data" / "store.vol"));
  }
}

}  // namespace
