// Object-store manager: the [UDS] keys decide whether a master context is
// opened; open reports 0 whatever the store says; clones and releases.
#include <gtest/gtest.h>

#include <string>

#include "ovnudsmanager.h"

namespace {

struct Ini {
  explicit Ini(const std::string& text) : file(u"\\HDD\\WinCE.ini") {
    EXPECT_EQ(0, file.LoadFromBuffer(text.data(), text.size()));
  }
  ovnCIniFile file;
};

const char* kFull =
    "[UDS]\nDBCatalog=\\HDD\\USER\nDBName=Places.db\nDBSchema=Places.lay\nDBPoolSize=512\n";

class UdsManager : public ::testing::Test {
 protected:
  ~UdsManager() override {
    manager.Close();
    ovnCUdsContext::SetOpenStatus(0);
    EXPECT_EQ(0, ovnCUdsContext::GetLiveCount());  // nothing leaked
  }
  ovnCUdsManager manager;
};

TEST_F(UdsManager, OpensTheMasterContextFromTheIniKeys) {
  Ini ini(kFull);
  ASSERT_EQ(0, manager.Open(&ini.file));
  ASSERT_NE(nullptr, manager.GetMaster());
  const ovnCUdsContext* master = manager.GetMaster()->m_pContext;
  ASSERT_NE(nullptr, master);
  EXPECT_EQ(u"\\HDD\\USER", master->GetCatalog());
  EXPECT_EQ(u"Places.db", master->GetName());
  EXPECT_EQ(u"Places.lay", master->GetSchema());
  EXPECT_EQ(512u, master->GetPoolSize());
  EXPECT_FALSE(master->IsClone());
  EXPECT_EQ(0, manager.Close());
  EXPECT_EQ(nullptr, manager.GetMaster());
  EXPECT_EQ(0, manager.Close());  // nothing left to close
}

TEST_F(UdsManager, OpenReportsSuccessWhateverTheStoreDoes) {
  struct Case {
    const char* legend;
    std::string ini;
    int32_t storeStatus;
  } cases[] = {
      {"no [UDS] section", "[SYSTEM_CONFIG]\nERROR_LOG=\\HDD\\USER\n", 0},
      {"empty catalog", "[UDS]\nDBCatalog=\nDBName=Places.db\nDBSchema=Places.lay\n", 0},
      {"no name", "[UDS]\nDBCatalog=\\HDD\nDBSchema=Places.lay\n", 0},
      {"no schema", "[UDS]\nDBCatalog=\\HDD\nDBName=Places.db\n", 0},
      {"store refuses the open", kFull, -65575},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    ovnCUdsContext::SetOpenStatus(c.storeStatus);
    Ini ini(c.ini);
    EXPECT_EQ(0, manager.Open(&ini.file));
    ASSERT_NE(nullptr, manager.GetMaster());
    EXPECT_EQ(nullptr, manager.GetMaster()->m_pContext);
    EXPECT_EQ(nullptr, manager.CloneContext());  // nothing to clone
    EXPECT_EQ(0, manager.Close());
  }
}

TEST_F(UdsManager, ClonesAreReleasedOneByOne) {
  Ini ini(kFull);
  ASSERT_EQ(0, manager.Open(&ini.file));
  ovnCUdsContextHolder* first = manager.CloneContext();
  ovnCUdsContextHolder* second = manager.CloneContext();
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  ASSERT_NE(nullptr, first->m_pContext);
  EXPECT_TRUE(first->m_pContext->IsClone());
  EXPECT_EQ(u"Places.db", first->m_pContext->GetName());
  EXPECT_NE(first->m_pContext, second->m_pContext);
  EXPECT_EQ(3, ovnCUdsContext::GetLiveCount());

  EXPECT_EQ(0, ovnCUdsManager::ReleaseContext(first));
  EXPECT_EQ(2, ovnCUdsContext::GetLiveCount());
  EXPECT_EQ(-1, ovnCUdsManager::ReleaseContext(nullptr));
  ovnCUdsContextHolder empty;
  EXPECT_EQ(-1, ovnCUdsManager::ReleaseContext(&empty));
  EXPECT_EQ(0, ovnCUdsManager::ReleaseContext(second));
  EXPECT_EQ(1, ovnCUdsContext::GetLiveCount());  // the master
}

TEST_F(UdsManager, ASecondOpenReplacesTheFirstMaster) {
  Ini ini(kFull);
  ASSERT_EQ(0, manager.Open(&ini.file));
  ASSERT_EQ(0, manager.Open(&ini.file));
  EXPECT_EQ(1, ovnCUdsContext::GetLiveCount());
}

}  // namespace
