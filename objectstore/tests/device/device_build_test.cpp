// What only the device build of the object store (LodestoreCE) does: a set
// connect option still opens the local store, and extractors pass reset and
// update on to the storage layer.
#include <gtest/gtest.h>
#include <ce/bytes.h>
#include <unistd.h>

#include <ce/utf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layoututil.h"
#include "ovnedbprovider.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

// Each test works in its own temporary directory with a layout of one table, Place, and drives the
// store through ovnCUDSStore and its context. SetUp puts the layout file on disk, the test opens a
// store with Params(), and WritePlace then needs that store to be open. TearDown closes and
// releases the store before it removes the directory.
constexpr int32_t kPlace = 1001;

class DeviceBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and the process id are part of the path, so tests running at the same time in
    // several processes do not share a store.
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("device_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    lw::Layout l;
    l.version = 17;
    l.name = u"Places";
    l.tables = {{kPlace, u"Place", {{u"Name", 1, 0, 31}, {u"Code", 2, 0, 3}}, {}, 0, 0, u"", u""}};
    const std::vector<uint8_t> bytes = lw::Write(l);
    // The stream is closed by its destructor when SetUp returns, so the layout file is complete
    // before a test opens it.
    std::ofstream out(dir_ / "places.lay", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override {
    if (store_) store_->Close();
    store_.Release();
    std::filesystem::remove_all(dir_);
  }
  // The paths are kept in members, not locals, so the character pointers taken here stay valid
  // after the return, until the next call changes the strings.
  ovnCUDSInit Params() {
    ovnCUDSInit p;
    const std::u16string base = ce::from_utf8(dir_.string()) + u"/";
    volume_ = base + u"store.vol";
    layout_ = base + u"places.lay";
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    return p;
  }
  // An ASSERT in this void helper leaves the helper alone; the calling test runs on with the
  // failure recorded.
  void WritePlace(const char16_t* name, int32_t code) {
    ovnCUDSObject* made = nullptr;
    ASSERT_EQ(store_->GetContext()->CreateObject(kPlace, &made), 0);
    ovnCUDSRecordPtr r;
    r.Attach(static_cast<ovnCUDSRecord*>(made));
    ovnCStdVariant v;
    v.VariantSetString(name, true);
    ASSERT_TRUE(r->SetField(1, v));
    v.VariantSetInt32(code);
    ASSERT_TRUE(r->SetField(2, v));
    ASSERT_EQ(r->Write(), 0);
    oids_.push_back(r->GetOID());
  }
  static uint32_t Get32(const uint8_t* p) { return ce::get_le32(p); }
  static void Put32(uint8_t* p, uint32_t v) { ce::put_le32(p, v); }

  std::filesystem::path dir_;
  std::u16string volume_;
  std::u16string layout_;
  ovnCUDSObjectPtr<ovnCUDSStore> store_;
  std::vector<int32_t> oids_;
};

TEST_F(DeviceBuildTest, ConnectOptionOpensTheLocalStore) {
  store_ = new ovnCUDSStore();
  ovnCUDSInit p = Params();
  // The PC build would refuse this text (too long for the connect call) or
  // try a peer; the device build has no connect step at all.
  const std::u16string peer(40, u'a');
  p.m_bConnect = true;
  p.m_strConnection1 = peer.c_str();
  ASSERT_EQ(store_->Open(p), 0);
  EXPECT_TRUE(store_->IsOpened());
  EXPECT_FALSE(store_->IsRemote());
  EXPECT_FALSE(store_->GetContext()->IsRemote());
}

TEST_F(DeviceBuildTest, ExtractorResetStartsOverAndUpdateWritesRecordsBack) {
  store_ = new ovnCUDSStore();
  ASSERT_EQ(store_->Open(Params()), 0);
  WritePlace(u"Harbour", 1);
  WritePlace(u"Quay", 2);

  // Packed records: the 4-byte object id, then Code.
  uint32_t ids[] = {0u, 2u};
  ovnCUDSObjectPtr<ovnCUDSExtractor> ex;
  // Id 0 puts the object id at offset 0 and id 2 puts Code at offset 4, so one record takes 8
  // bytes and both places fit the 256-byte buffer in one fetch.
  ASSERT_EQ(store_->GetContext()->CreateTableExtractor(kPlace, 1, ids, 2, ex.Receive()), 0);
  alignas(8) uint8_t buffer[256];
  uint32_t n = 0;
  int32_t status = ex->Fetch(buffer, sizeof buffer, &n);
  // The fetch that delivers the final rows may report success or the end already, so both statuses
  // pass and the row count decides.
  ASSERT_TRUE(status == 0 || status == UDS_S_NOMOREROWS) << status;
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(ex->Fetch(buffer, sizeof buffer, &n), UDS_S_NOMOREROWS);
  EXPECT_EQ(n, 0u) << "exhausted";

  ASSERT_EQ(ex->Reset(), 0);
  // Clearing the buffer shows that the rows seen next were fetched again and are not left over
  // from the first fetch.
  std::memset(buffer, 0, sizeof buffer);
  status = ex->Fetch(buffer, sizeof buffer, &n);
  ASSERT_TRUE(status == 0 || status == UDS_S_NOMOREROWS) << status;
  ASSERT_EQ(n, 2u) << "read again from the first record";

  // Code of the first record becomes 77 and goes back to the store.
  const int32_t oid = static_cast<int32_t>(Get32(buffer));
  Put32(buffer + 4, 77);
  // One record of 8 bytes goes back; the object id still at its start tells which row receives the
  // 77.
  ASSERT_EQ(ex->Update(reinterpret_cast<uintptr_t>(buffer), 8, 1), 0);
  EXPECT_EQ(ex->Update(0, 8, 1), UDS_E_EXTRACTOR) << "no buffer: the storage layer's refusal";
  ovnCUDSRecordPtr back;
  // The record is read by its id from the store, so the check does not rest on the patched buffer.
  ASSERT_EQ(store_->GetContext()->GetObjectListEntry(oid, kPlace, back.Receive()), 0);
  const ovnCStdVariant* code = back->GetField(2);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->VariantGetAs<int32_t>(), 77);
}

}  // namespace
