// Single changes the host reports, applied by the folder table: files
// created, deleted and renamed, folders created, deleted and renamed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "media/medialib.h"
#include "media/tagreader.h"
#include "mlfolders.h"
#include "mlhandle.h"
#include "mlstate.h"
#include "mltestsupport.h"
#include "tagbuilders.h"

using namespace mltest;
using tagtest::Bytes;

namespace {

// Drives a CFolderTable directly on the state of a started library. The table is made after
// Start() and deleted before the base class tears the library down, as it is built on that state.
class FolderChanges : public MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    // Registered before the library starts, so the tag reader is there from the first song on.
    ASSERT_EQ(SysCompMgrRegister(manager_, kClassTagReader, 0, 0, 0, &TagReaderComponent::Create),
              kSysOk);
    ASSERT_EQ(Start(), 0);
    table_ = new CFolderTable(State());
    table_->Attach(State(), 0);
  }
  void TearDown() override {
    // If SetUp stopped at one of its assertions the pointer is still null, and deleting it does
    // nothing.
    delete table_;
    MediaLibFixture::TearDown();
  }
  // Creates no folders and reports no failure, so Dir() has to come first for the folder of the
  // file.
  void Write(const std::string& relative, const Bytes& bytes) {
    std::ofstream(root_ + "/" + relative, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // Makes one level only; the parent must exist.
  void Dir(const std::string& relative) { mkdir((root_ + "/" + relative).c_str(), 0755); }
  std::string Q(const std::string& sql) { return Client(db_, sql); }
  // Commits after each change because Q() reads through a separate client, which sees committed
  // rows only. The codes used below are 1, 2 and 4 for a file created, deleted and renamed, and 5,
  // 6 and 7 for the same with folders. The answer is ApplyChange's own: 0 for a change made, 1 for
  // a path already known.
  int32_t Change(int32_t code, const char16_t* path, const char16_t* newPath = nullptr) {
    const int32_t rc = table_->ApplyChange(code, 0, path, newPath);
    table_->Commit();
    return rc;
  }
  CFolderTable* table_ = nullptr;
};

Bytes Song(const std::string& title, const std::string& album) {
  using namespace tagtest;
  return Concat({Id3v2(3, 0,
                       Concat({TextFrame(3, "TIT2", title), TextFrame(3, "TALB", album),
                               TextFrame(3, "TCOP", "(c) it's ours")})),
                 MpegFrames(20)});
}

}  // namespace

TEST_F(FolderChanges, NewFilesGetTheirFolderAndRowAtOnce) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("HDD/Photos");
  Dir("HDD/Music");
  // A hundred equal bytes are no JPEG picture, yet the file is listed: its name makes it a photo,
  // and the Size column must show 100.
  Write("HDD/Photos/IMG_0001.JPG", Bytes(100, 1));
  Write("HDD/Music/song.mp3", Song("Tagged", "Fresh Album"));
  // No change was sent for the folder itself, so the folder row checked next must come from the
  // file's change.
  EXPECT_EQ(Change(1, u"\\HDD\\Photos\\IMG_0001.JPG"), 0);
  EXPECT_EQ(Q("SELECT Status FROM ORVIK_FOLDER WHERE FolderName = '\\hdd\\photos'"), "0");
  EXPECT_EQ(Q("SELECT Type, S1, Status, Size FROM ORVIK_MEDIA_BASE WHERE Name = "
              "'\\hdd\\photos\\img_0001.jpg'"),
            "1|IMG_0001|0|100")
      << "the path is found lower-cased, the title keeps the card's case";
  EXPECT_EQ(Change(1, u"\\HDD\\Photos\\IMG_0001.JPG"), 1)
      << "a file already listed changes nothing";
  // Nothing of this name was written to disk, which gives an answer of its own, different from
  // that for a listed file.
  EXPECT_EQ(Change(1, u"\\HDD\\Photos\\missing.jpg"), 2);

  EXPECT_EQ(Change(1, u"\\HDD\\Music\\song.mp3"), 0);
  // A4 of the song holds the Id of its album's row, so the join shows both the tag texts and the
  // link.
  EXPECT_EQ(Q("SELECT M.S1, M.S3, R.Description, R.Type FROM ORVIK_MEDIA_BASE M, "
              "ORVIK_MEDIA_RESEARCH R WHERE M.Type "
              "= 2 AND R.Id = M.A4"),
            "Tagged|(c) it's ours|Fresh Album|3");
  // Deleting the last song of an album deletes the album.
  EXPECT_EQ(Change(2, u"\\HDD\\Music\\song.mp3"), 0);
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 2"), "0");
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_RESEARCH WHERE Description = 'Fresh Album'"), "0");
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

TEST_F(FolderChanges, RenamesKeepTheIdOrReplaceTheRow) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  Dir("HDD/Photos");
  Write("HDD/Photos/a.jpg", Bytes(10, 1));
  ASSERT_EQ(Change(1, u"\\HDD\\Photos\\a.jpg"), 0);
  const std::string id = Q("SELECT Id FROM ORVIK_MEDIA_BASE");
  // Only the report says B.jpg, as the file on disk is still a.jpg. The row keeps its Id and takes
  // the new name in lower case.
  EXPECT_EQ(Change(4, u"\\HDD\\Photos\\a.jpg", u"\\HDD\\Photos\\B.jpg"), 0);
  EXPECT_EQ(Q("SELECT Id, Name FROM ORVIK_MEDIA_BASE"), id + "|\\hdd\\photos\\b.jpg");
  // Another kind: the row goes and a new one comes.
  Write("HDD/Photos/b.mp4", Bytes(10, 1));
  EXPECT_EQ(Change(4, u"\\HDD\\Photos\\b.jpg", u"\\HDD\\Photos\\b.mp4"), 0);
  EXPECT_EQ(Q("SELECT Type, Name FROM ORVIK_MEDIA_BASE"), "4|\\hdd\\photos\\b.mp4");
  // The other Id proves that the row was replaced and not updated.
  EXPECT_NE(Q("SELECT Id FROM ORVIK_MEDIA_BASE"), id);
  // A file that was no media file becomes one.
  Write("HDD/Photos/c.jpg", Bytes(10, 1));
  // The old name has no row to rename, so this has to work like the creation of c.jpg.
  EXPECT_EQ(Change(4, u"\\HDD\\Photos\\c.txt", u"\\HDD\\Photos\\c.jpg"), 0);
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\photos\\c.jpg'"), "1");
  int32_t found = 0;
  // Asked in another case than the file was reported in, the path must still lead to the row.
  EXPECT_EQ(table_->FindMediaId(u"\\HDD\\Photos\\C.JPG", 1, 0, &found), 0);
  EXPECT_EQ(std::to_string(found),
            Q("SELECT Id FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\photos\\c.jpg'"));
}

TEST_F(FolderChanges, FolderChanges) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  // The names are close on purpose of the checks: live lies inside music, music2 begins like it,
  // and the underscore of mu_ic is a wildcard in SQL LIKE. Looked up as a pattern, mu_ic would
  // match music and answer 1 instead of 0.
  for (const char16_t* f :
       {u"\\HDD\\music", u"\\HDD\\music\\live", u"\\HDD\\music2", u"\\HDD\\mu_ic"})
    EXPECT_EQ(Change(5, f), 0);
  EXPECT_EQ(Change(5, u"\\HDD\\music"), 1) << "known already";
  EXPECT_EQ(Change(7, u"\\HDD\\music2", u"\\HDD\\Tunes"), 0);
  // No change is sent for music\live, so its row has to go with its parent's.
  EXPECT_EQ(Change(6, u"\\HDD\\music"), 0);
  EXPECT_EQ(Q("SELECT FolderName FROM ORVIK_FOLDER ORDER BY FolderName"),
            "\\hdd\\mu_ic\n\\hdd\\tunes");
  // A code outside the known ones gets an answer of its own.
  EXPECT_EQ(Change(42, u"\\x"), 3);
}

// The same changes as the host reports them: path events through entry 12
// and a folder given to entry 27, each applied at once and reported.
TEST_F(FolderChanges, PathEventsReachTheFolderTable) {
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  std::vector<MediaLibEvent> seen;
  typedef int32_t (*SetCallback)(void*, MediaLibEventCallback, void*);
  // Captures nothing, so that it converts to a plain function pointer; the vector travels as the
  // user pointer. Events are copied because they are looked at after the call.
  MediaLibEventCallback record = [](int32_t, const MediaLibEvent* e, void* user) {
    static_cast<std::vector<MediaLibEvent>*>(user)->push_back(*e);
  };
  ASSERT_EQ(SysCompEntry<SetCallback>(lib_, 5)(lib_, record, &seen), 0);
  typedef int32_t (*NotifyFn)(void*, const MediaPathChange*);
  // These event numbers differ from the codes of ApplyChange: here 2 reports a new path, 3 a
  // removed one, 4 changed contents and 5 a rename.
  auto notify = [&](int32_t event, const char16_t* path, const char16_t* newPath = nullptr) {
    const MediaPathChange change{event, path, newPath};
    return SysCompEntry<NotifyFn>(lib_, 12)(lib_, &change);
  };
  typedef int32_t (*AddFileFn)(void*, const WCHAR*, int32_t, int32_t*);
  Dir("HDD/Photos");
  int32_t id = 0;
  EXPECT_EQ(SysCompEntry<AddFileFn>(lib_, 27)(lib_, u"\\HDD\\Photos", 0, &id), 0);
  EXPECT_EQ(Q("SELECT FolderName, Status FROM ORVIK_FOLDER"), "\\hdd\\photos|0");

  Write("HDD/Photos/a.jpg", Bytes(10, 1));
  Write("HDD/Photos/song.mp3", Song("Heard", "Album"));
  // Forgets what adding the folder reported, so the count below covers the two files alone.
  seen.clear();
  EXPECT_EQ(notify(2, u"\\HDD\\Photos\\a.jpg"), 0);
  EXPECT_EQ(notify(2, u"\\HDD\\Photos\\song.mp3"), 0);
  // The sorted subquery fixes the order of the joined text. The photo is titled by its file name,
  // the song by its tag.
  EXPECT_EQ(Q("SELECT group_concat(Type || ':' || S1) FROM (SELECT * FROM ORVIK_MEDIA_BASE ORDER "
              "BY Id)"),
            "1:a,2:Heard");
  // Two files were added but only one event may come, so the song must have caused none.
  ASSERT_EQ(seen.size(), 1u) << "a new photo is reported";
  EXPECT_EQ(seen[0].reason, 4);

  // Changed contents of a listed photo: the host hears the list and the
  // photo's index in it.
  const std::string photo = Q("SELECT Id FROM ORVIK_MEDIA_BASE WHERE Type = 1");
  typedef int32_t (*OpenFn)(void*, CMediaLibHandle**, const MediaQuerySpec*);
  typedef int32_t (*CloseFn)(void*, CMediaLibHandle*);
  // The braces zero the fields that aren't set below.
  MediaQuerySpec photos{};
  photos.queryType = kQueryMedia;
  photos.typeMask = 1;
  photos.sortCode = 1;
  CMediaLibHandle* list = nullptr;
  ASSERT_EQ(SysCompEntry<OpenFn>(lib_, 13)(lib_, &list, &photos), 0);
  seen.clear();
  EXPECT_EQ(notify(4, u"\\HDD\\Photos\\a.jpg"), 1) << "the row is there already";
  ASSERT_FALSE(seen.empty());
  // The event names the open list by its handle's address, and its second value is the position in
  // that list. GetIdAt(0) then closes the circle back to the photo's Id.
  EXPECT_EQ(seen[0].source, reinterpret_cast<intptr_t>(list));
  EXPECT_EQ(seen[0].second, 0);
  ASSERT_EQ(list->GetIdAt(0), std::stoi(photo));
  // Closed only now, since the checks above compare against the handle and read from it.
  SysCompEntry<CloseFn>(lib_, 14)(lib_, list);

  // The file is moved on disk first and reported afterwards; its row must keep the Id it had.
  ASSERT_EQ(
      std::rename((root_ + "/HDD/Photos/a.jpg").c_str(), (root_ + "/HDD/Photos/b.jpg").c_str()), 0);
  EXPECT_EQ(notify(5, u"\\HDD\\Photos\\a.jpg", u"\\HDD\\Photos\\b.jpg"), 0);
  EXPECT_EQ(Q("SELECT Id FROM ORVIK_MEDIA_BASE WHERE Name = '\\hdd\\photos\\b.jpg'"), photo);
  std::remove((root_ + "/HDD/Photos/song.mp3").c_str());
  EXPECT_EQ(notify(3, u"\\HDD\\Photos\\song.mp3"), 0);
  EXPECT_EQ(Q("SELECT count(*) FROM ORVIK_MEDIA_BASE WHERE Type = 2"), "0");
  EXPECT_EQ(Q("PRAGMA integrity_check"), "ok");
}

// A folder removed from disk is gone when its event arrives, so it looks
// like a file; its row and its media still leave the library.
TEST_F(FolderChanges, AFolderDeletedFromDiskTakesItsMediaAlong) {
  typedef int32_t (*NotifyFn)(void*, const MediaPathChange*);
  auto notify = [&](int32_t event, const char16_t* path) {
    const MediaPathChange change{event, path, nullptr};
    return SysCompEntry<NotifyFn>(lib_, 12)(lib_, &change);
  };
  typedef int32_t (*CountsFn)(void*, uint32_t*);
  // Takes the first of the 11 counts entry 4 fills in. It asks the library itself, so it works
  // without the sqlite3 client.
  auto photos = [&] {
    uint32_t counts[11] = {};
    EXPECT_EQ(SysCompEntry<CountsFn>(lib_, 4)(lib_, counts), 0);
    return counts[0];
  };
  Dir("HDD/Trip");
  // Trip2 begins with the whole name of Trip. A removal that compared beginnings without the
  // separator would take its photo too.
  Dir("HDD/Trip2");
  EXPECT_EQ(notify(2, u"\\HDD\\Trip"), 0);
  EXPECT_EQ(notify(2, u"\\HDD\\Trip2"), 0);
  Write("HDD/Trip/a.jpg", Bytes(10, 1));
  Write("HDD/Trip2/b.jpg", Bytes(10, 1));
  EXPECT_EQ(notify(2, u"\\HDD\\Trip\\a.jpg"), 0);
  EXPECT_EQ(notify(2, u"\\HDD\\Trip2\\b.jpg"), 0);
  ASSERT_EQ(photos(), 2u);
  // rmdir removes only an empty folder, so the photo goes first. Its removal isn't reported, which
  // leaves the folder's event as the only way for its row to leave.
  ASSERT_EQ(std::remove((root_ + "/HDD/Trip/a.jpg").c_str()), 0);
  ASSERT_EQ(rmdir((root_ + "/HDD/Trip").c_str()), 0);
  EXPECT_EQ(notify(3, u"\\HDD\\Trip"), 0);
  EXPECT_EQ(photos(), 1u);  // the other folder's photo stays
  // Stands this late because the counts above need no client; only the folder table is read
  // through it.
  if (!HaveClient()) GTEST_SKIP() << "needs sqlite3";
  EXPECT_EQ(Q("SELECT group_concat(FolderName) FROM ORVIK_FOLDER"), "\\hdd\\trip2");
}
