// A user store in a temporary device root: the test layout of tables 1001
// to 1031 written as "\HDD\USER\user.lay" and opened as the engine opens
// it ([UDS] DBCatalog, DBName, DBSchema), over the storage emulation.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>

#include <filesystem>
#include <string>
#include <vector>

#include <uds/test/userlayout.h>

#include "userdata/udsscreenhook.h"

#include "userdata/udsfunctions.h"

class UserStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::temp_directory_path() /
            (std::string("userstore_") + info->test_suite_name() + "_" + info->name() + "_" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "HDD" / "USER", "user.lay", TrackPointsInStowvol()));
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
    master_.OpenOrThrow(u"\\HDD\\USER", u"user1.uds", u"user.lay", 0, 0, u"", false, u"", u"");
    master_.CloneOrThrow(ctx_);
  }
  // The layout whose track points the volume plug-in keeps.
  virtual bool TrackPointsInStowvol() const { return false; }
  void TearDown() override {
    if (!ctx_.IsNull()) ctx_.Close();
    ctx_ = UdsContextPtr();
    if (!master_.IsNull()) master_.Close();
    master_ = UdsContextPtr();
    ce::set_device_root(saved_);
    std::filesystem::remove_all(root_);
  }

  static ovnCStdVariant Text(const char16_t* text) {
    ovnCStdVariant v;
    v.VariantSetString(text, true);
    return v;
  }
  // Rows of a set, walked to its end.
  template <class S>
  static int Count(S set) {
    int n = 0;
    while (set.Next()) ++n;
    return n;
  }

  std::filesystem::path root_;
  std::string saved_;
  UdsContextPtr master_;
  UdsContextPtr ctx_;  // this thread's clone
};

// The screens' hook for tests: answers questions as told and keeps what was
// asked, shown and sent.
struct RecordingScreenHook : UdsScreenHook {
  bool AskYesNo(const std::u16string& question) override {
    questions.push_back(question);
    return yes;
  }
  void ShowMessage(const UdsScreenMessage& message) override { shown.push_back(message); }
  void SendToMediaApp(uint32_t code, const uint8_t* data, size_t size) override {
    sentCode = code;
    sent.assign(data, data + size);
  }
  bool yes = true;
  std::vector<std::u16string> questions;
  std::vector<UdsScreenMessage> shown;
  uint32_t sentCode = 0;
  std::vector<uint8_t> sent;
};

// A user store with the recording hook installed for the test.
class ScreenHookTest : public UserStoreTest {
 protected:
  void SetUp() override {
    UserStoreTest::SetUp();
    previous_ = UdsSetScreenHook(&hook_);
  }
  void TearDown() override {
    UdsSetScreenHook(previous_);
    UserStoreTest::TearDown();
  }
  RecordingScreenHook hook_;
  UdsScreenHook* previous_ = nullptr;
};
