// Folder trees added breadth first, change codes of path events, and
// what the folder handle reports.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "mlcore.h"
#include "mlfolders.h"
#include "mltestsupport.h"

namespace {

using namespace mltest;

class MediaFolderTreeTest : public MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    ASSERT_EQ(Start(), kSysOk);
    handle_ = static_cast<CFolderHandle*>(State()->defaultHandle);
  }
  void Dir(const std::string& path) { ASSERT_EQ(mkdir((root_ + path).c_str(), 0755), 0); }
  CFolderHandle* handle_ = nullptr;
};

TEST_F(MediaFolderTreeTest, TreesSkipHiddenFoldersAndGoDeep) {
  for (const char* d : {"/HDD/Music", "/HDD/Music/.thumbs", "/HDD/Music/.thumbs/deep",
                        "/HDD/Music/Rock", "/HDD/Music/Rock/Live", "/HDD/Music/Rock/Live/1999"})
    Dir(d);
  typedef int32_t (*AddTree)(void*, MediaAddFolder*);
  MediaAddFolder record{};
  std::u16string(u"\\HDD\\Music").copy(record.path, 10);
  record.subfolders = 1;
  ASSERT_EQ(SysCompEntry<AddTree>(lib_, 8)(lib_, &record), kSqlOk);
  EXPECT_EQ(handle_->foldersAdded, 1);
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  EXPECT_EQ(Client(db_, "SELECT group_concat(FolderName, '|') FROM (SELECT FolderName FROM "
                        "ORVIK_FOLDER ORDER BY Id)"),
            "\\hdd\\music|\\hdd\\music\\rock|\\hdd\\music\\rock\\live|"
            "\\hdd\\music\\rock\\live\\1999");
}

TEST_F(MediaFolderTreeTest, ChangeCodesOfPathEvents) {
  Dir("/HDD/Photos");
  struct Case {
    const char16_t* path;
    int32_t event, code;
  };
  const Case cases[] = {
      {u"\\SDMMC", 2, 8},           {u"\\sdmmc", 3, 9},         {u"\\sdmmc", 4, -1},
      {u"\\HDD\\Photos", 2, 5},     {u"\\HDD\\Photos", 3, 6},   {u"\\HDD\\Photos", 5, 7},
      {u"\\HDD\\Photos", 4, -1},    {u"\\HDD\\gone.jpg", 2, 1}, {u"\\HDD\\gone.jpg", 3, 2},
      {u"\\HDD\\gone.jpg", 4, 3},   {u"\\HDD\\gone.jpg", 5, 4}, {u"\\HDD\\gone.jpg", 1, 0},
      {u"\\sdmmc\\a.jpg", 3, 2},    // on the card, not its root
  };
  for (const Case& c : cases)
    EXPECT_EQ(handle_->ClassifyChange(c.path, nullptr, c.event), c.code)
        << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)) << " "
        << c.event;

  std::vector<MediaLibEvent> seen;
  typedef int32_t (*SetCallback)(void*, MediaLibEventCallback, void*);
  MediaLibEventCallback record = [](int32_t, const MediaLibEvent* e, void* user) {
    static_cast<std::vector<MediaLibEvent>*>(user)->push_back(*e);
  };
  ASSERT_EQ(SysCompEntry<SetCallback>(lib_, 5)(lib_, record, &seen), kSqlOk);
  handle_->ReportChange(1, 0, 3);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].reason, 4);
  EXPECT_EQ(seen[0].phase, 3);
}

}  // namespace
