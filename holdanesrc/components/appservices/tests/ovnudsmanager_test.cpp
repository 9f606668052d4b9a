// Object-store manager: the [UDS] keys decide whether a master context is
// opened; open reports 0 whatever the store says; clones and releases.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ce/files.h>

#include <filesystem>
#include <string>

#include <uds/test/userlayout.h>

#include "ovnudsmanager.h"

namespace {

// Exercises the object-store manager against a real directory tree: ini text held in memory goes
// to Open, and the tests then look at the master context, its clones and the result codes. The
// fixture gives each test its own device root holding a schema layout file, so the device paths in
// the ini text resolve below a temporary directory. The device root is process-wide state, so it
// is saved before the change and put back afterwards.
struct Ini {
  explicit Ini(const std::string& text) : file(u"\\HDD\\WinCE.ini") {
    EXPECT_EQ(0, file.LoadFromBuffer(text.data(), text.size()));
  }
  ovnCIniFile file;
};

// The catalog and schema named here match the directory and layout file that SetUp writes; without
// them Open would have no layout to work from.
const char* kFull =
    "[UDS]\nDBCatalog=\\HDD\\USER\nDBName=Places.db\nDBSchema=Places.lay\nDBPoolSize=512\n";

class UdsManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name and process ID keep parallel runs apart, and removing the directory first
    // clears what an earlier run with the same name may have left.
    root_ = std::filesystem::temp_directory_path() /
            ("udsmanager_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ASSERT_TRUE(lw::WriteUserLayout(root_ / "HDD" / "USER", "Places.lay"));
    saved_ = ce::device_root();
    ce::set_device_root(root_.string());
  }
  void TearDown() override {
    // Closing comes first, while the device root and the store's files are still in place.
    manager.Close();
    ce::set_device_root(saved_);
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
  std::string saved_;
  ovnCUdsManager manager;
};

TEST_F(UdsManager, OpensTheMasterContextFromTheIniKeysAndHandsOutClones) {
  Ini ini(kFull);
  ASSERT_EQ(0, manager.Open(&ini.file));
  ASSERT_NE(nullptr, manager.GetMaster());
  EXPECT_TRUE(manager.GetMaster()->IsOpened());
  EXPECT_TRUE(std::filesystem::exists(root_ / "HDD" / "USER" / "Places.db"));

  UdsContextPtr* first = manager.GetContext();
  UdsContextPtr* second = manager.GetContext();
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_TRUE(first->IsOpened());
  // Each call hands out a context of its own, distinct from the master's and from other clones.
  EXPECT_NE(first->GetContext(), second->GetContext());
  EXPECT_NE(manager.GetMaster()->GetContext(), first->GetContext());

  EXPECT_EQ(0, ovnCUdsManager::ReleaseContext(first));
  // Null and a holder without a context both count as nothing to release and give -1.
  EXPECT_EQ(-1, ovnCUdsManager::ReleaseContext(nullptr));
  UdsContextPtr empty;
  EXPECT_EQ(-1, ovnCUdsManager::ReleaseContext(&empty));
  EXPECT_EQ(0, ovnCUdsManager::ReleaseContext(second));

  EXPECT_EQ(0, manager.Close());
  EXPECT_EQ(nullptr, manager.GetMaster());
  EXPECT_EQ(nullptr, manager.GetContext()) << "no master holder";
  // Closing again with no master left is accepted and still gives 0.
  EXPECT_EQ(0, manager.Close());
}

// Missing or empty keys count as "no store wanted" and give 0, while complete keys with an absent
// layout file give 603. In both outcomes a master holder exists but is empty, so a caller that
// sees 0 must still check the holder.
TEST_F(UdsManager, MissingKeysOpenNothingAndARefusedOpenGives603) {
  struct Case {
    const char* legend;
    std::string ini;
    int32_t result;
  } cases[] = {
      {"no [UDS] section", "[SYSTEM_CONFIG]\nERROR_LOG=\\HDD\\USER\n", 0},
      {"empty catalog", "[UDS]\nDBCatalog=\nDBName=Places.db\nDBSchema=Places.lay\n", 0},
      {"no name", "[UDS]\nDBCatalog=\\HDD\nDBSchema=Places.lay\n", 0},
      {"no schema", "[UDS]\nDBCatalog=\\HDD\nDBName=Places.db\n", 0},
      {"store refuses the open: no layout file",
       "[UDS]\nDBCatalog=\\HDD\\USER\nDBName=Places.db\nDBSchema=Missing.lay\n", 603},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    Ini ini(c.ini);
    EXPECT_EQ(c.result, manager.Open(&ini.file));
    ASSERT_NE(nullptr, manager.GetMaster());
    EXPECT_TRUE(manager.GetMaster()->IsNull());
    try {
      // Cloning an empty holder throws; the delete only matters if a clone is wrongly returned, so
      // that it does not leak.
      delete manager.GetContext();
      ADD_FAILURE() << "an empty master holder cannot be cloned";
    } catch (const ovnCUDSException& e) {
      EXPECT_EQ(-65537, e.GetStatus());
    }
    // Closing here lets the next case start without a master.
    EXPECT_EQ(0, manager.Close());
  }
}

TEST_F(UdsManager, ASecondOpenReplacesTheFirstMaster) {
  Ini ini(kFull);
  ASSERT_EQ(0, manager.Open(&ini.file));
  // No Close in between: the second Open has to cope with a master that is already open.
  ASSERT_EQ(0, manager.Open(&ini.file));
  EXPECT_TRUE(manager.GetMaster()->IsOpened());
}

TEST_F(UdsManager, FlushUserStoreTakesAndGivesBackAHolder) {
  Ini ini(kFull);
  ASSERT_EQ(0, manager.Open(&ini.file));
  EXPECT_NO_THROW(FlushUserStore(manager));
}

}  // namespace
