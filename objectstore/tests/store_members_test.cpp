// The open state and per-context services that a store keeps in its
// context: what the store reports comes from the context, clones get fresh
// services of their own, and a system-variable lookup leaves cursor caching
// allowed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/utf.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "layoututil.h"
#include "ovncontextcaches.h"
#include "ovnudsstatus.h"
#include "ovnudsstore.h"

namespace {

// Looks at the state a store keeps in its context: the tests set something through the context or
// the store and check what the other, or a clone, then reports. The fixture holds one store and at
// most one clone of it, and each test opens the store itself so that it can choose the flags.
// Closing goes from clone to master, and only then is the folder with the volume removed.
constexpr int32_t kPlace = 1001;

class StoreMembersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           (std::string("storem_") + info->name() + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    lw::Layout l;
    l.version = 17;
    l.name = u"Places";
    // Place has a single text field and no index here, since these tests write no rows and need
    // only a layout that opens.
    l.tables = {{kPlace, u"Place", {{u"Name", 1, 0, 31}}, {}, 0, 0, u"", u""}};
    const std::vector<uint8_t> bytes = lw::Write(l);
    std::ofstream out(dir_ / "places.lay", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    const std::u16string base = ce::from_utf8(dir_.string()) + u"/";
    volume_ = base + u"store.vol";
    layout_ = base + u"places.lay";
  }
  // Both pointers may be null, as not every test makes a clone and an Open may have failed.
  void TearDown() override {
    if (clone_) clone_->Close();
    clone_.Release();
    if (store_) store_->Close();
    store_.Release();
    std::filesystem::remove_all(dir_);
  }
  // The ASSERT leaves only this helper and not the test that called it; the failure is recorded
  // all the same.
  void Open(uint32_t flags = 0) {
    ovnCUDSInit p;
    p.m_strVolumeFile = volume_.c_str();
    p.m_strLayoutFile = layout_.c_str();
    p.m_dwFlags = flags;
    store_ = new ovnCUDSStore();
    ASSERT_EQ(store_->Open(p), 0);
  }

  std::filesystem::path dir_;
  std::u16string volume_;
  std::u16string layout_;
  ovnCUDSObjectPtr<ovnCUDSStore> store_;
  ovnCUDSObjectPtr<ovnCUDSStore> clone_;
};

TEST_F(StoreMembersTest, OpenStateLivesInTheContext) {
  Open(0x400);
  // A borrowed pointer. It is used again after Close, which works because store_ still holds the
  // store and closing does not discard the context.
  ovnCUDSContext* ctx = store_->GetContext();
  EXPECT_TRUE(ctx->IsOpened());
  EXPECT_EQ(ctx->GetFlags(), 0x400);
  EXPECT_EQ(store_->GetFlags(), 0x400);
  EXPECT_FALSE(ctx->IsRemote());
  EXPECT_EQ(std::u16string(store_->GetStorePath().c_str()), layout_);
  store_->Close();
  EXPECT_FALSE(ctx->IsOpened());
  EXPECT_TRUE(store_->GetStorePath().empty());
}

TEST_F(StoreMembersTest, CloneHasServicesOfItsOwn) {
  Open();
  ovnCUDSContext* master = store_->GetContext();
  // The following calls fill the master's services with values that differ from those of a fresh
  // context, so anything carried over into the clone would show below.
  master->UpdateRdState(kPlace);
  master->EnableRdBuffer(512);
  master->DenyCursorCaching(true);
  ovnCUDSObjectPtr<ovnCUDSErrorInfo> info(new ovnCUDSErrorInfo());
  master->SetErrorInfo(info);

  ASSERT_EQ(store_->Clone(clone_.Receive()), 0);
  ovnCUDSContext* copy = clone_->GetContext();
  EXPECT_TRUE(copy->IsOpened());
  EXPECT_EQ(copy->GetFlags(), 0);
  EXPECT_TRUE(clone_->GetStorePath().empty());
  EXPECT_EQ(copy->GetRdState(kPlace), 0u);
  // Set to 1 so that the zero expected afterwards must have been written by GetRdBuffer.
  uint32_t size = 1;
  uint8_t* buffer = nullptr;
  copy->GetRdBuffer(&size, &buffer);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(copy->IsCursorCachingDenied());
  ovnCUDSObjectPtr<ovnCUDSErrorInfo> none;
  EXPECT_FALSE(copy->GetErrorInfo(none.Receive()));
  ovnCUDSObjectPtr<ovnCUDSRowsetCache> a, b;
  ASSERT_TRUE(master->GetRowsetCache(a.Receive()));
  ASSERT_TRUE(copy->GetRowsetCache(b.Receive()));
  // Each context has a rowset cache of its own, so the two pointers have to differ.
  EXPECT_NE(a.get(), b.get());
  master->DenyCursorCaching(false);
}

TEST_F(StoreMembersTest, SystemVariableLookupLeavesCursorCachingAllowed) {
  Open();
  ovnCUDSContext* ctx = store_->GetContext();
  // Caching is denied before the call, so the check below shows that the lookup itself ends by
  // allowing it again. A caller that needs the denial to last has to set it anew after reading a
  // system variable.
  ctx->DenyCursorCaching(true);
  ovnstring_t version;
  EXPECT_EQ(store_->GetSystemVariable(u"@@LayoutVersion", version), 0);
  EXPECT_FALSE(ctx->IsCursorCachingDenied());
}

}  // namespace
