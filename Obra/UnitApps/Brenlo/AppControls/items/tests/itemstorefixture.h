// A user store in a temporary device root (the test layout written as
// "\HDD\USER\user.lay"), installed as the items' context source: each
// context handed out is a clone of the master, counted, and may carry a
// sink that refuses writes of one table (a failure injected mid-update).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>
#include <cetest/ownprocess.h>

#include <filesystem>
#include <string>

#include <uds/test/userlayout.h>

#include "items/item.h"
#include "items/namecache.h"

struct RefuseWritesSink : ovnCUDSNotificationSink {
  int32_t OnNotify(ovnCUDSEventArgs* args) override {
    if (args->GetCode() == ovnNotifyBeforeWrite && args->GetRecord() != nullptr &&
        args->GetRecord()->GetObjectType() == table)
      return UDS_E_CANCELLED;
    return 0;
  }
  int32_t table = 0;
};

class ItemStoreTest : public ::testing::Test, public UdsContextSource {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() /
            (std::string("items_") + info->test_suite_name() + "_" + info->name() + "_" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    cetest::RemoveInOwnProcess(root_);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "HDD" / "USER", "user.lay", false));
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
    Open();
    SetItemContextSource(this);
  }
  void TearDown() override {
    CWaypointNameCache::Instance().Clear();
    CGeocacheNameCache::Instance().Clear();
    SetItemContextSource(nullptr);
    Close();
    ce::set_device_root(saved_);
    std::filesystem::remove_all(root_);
    cetest::ForgetInOwnProcess(root_);
  }
  void Open() {
    master_.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"user.lay", 0, 0, u"", false, u"", u"");
    master_.CloneOrThrow(ctx_);
  }
  void Close() {
    if (!ctx_.IsNull()) ctx_.Close();
    ctx_ = UdsContextPtr();
    if (!master_.IsNull()) master_.Close();
    master_ = UdsContextPtr();
  }
  static void ClearCaches() {
    CWaypointNameCache::Instance().Clear();
    CGeocacheNameCache::Instance().Clear();
  }
  // Closes and opens the store again, the caches emptied.
  void Reopen() {
    ClearCaches();
    Close();
    Open();
  }

  UdsContextPtr* GetUDSContext() override {
    if (noStore) return nullptr;
    auto* context = new UdsContextPtr();
    master_.CloneOrThrow(*context);
    if (refuse_->table != 0) context->RegisterNotificationSink(refuse_.get());
    ++given;
    return context;
  }
  int32_t ReleaseUDSContext(UdsContextPtr* context) override {
    if (refuse_->table != 0) context->RevokeNotificationSink(refuse_.get());
    delete context;
    ++returned;
    return 0;
  }
  // Writes of records of the table fail in every context handed out later.
  void RefuseWritesOf(int32_t table) { refuse_->table = table; }

  std::filesystem::path root_;
  std::string saved_;
  UdsContextPtr master_;
  UdsContextPtr ctx_;
  bool noStore = false;
  int given = 0;
  int returned = 0;

 private:
  ovnCUDSObjectPtr<RefuseWritesSink> refuse_{new RefuseWritesSink()};
};

inline std::u16string TextOfField(UdsStringField field) {
  if (field.IsNull() || field.Get().c_str() == nullptr) return {};
  return field.Get().c_str();
}
