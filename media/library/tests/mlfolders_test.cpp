// Memory cards, stored and mounted paths, and the folder table list.
#include "mlfolders.h"

#include <string>
#include <vector>

#include "mltestsupport.h"

namespace {

using namespace mltest;

// Checks how memory cards get their identity, how card paths are stored and mounted again, and how
// the folder table adds, hides, restores and forgets folders. The fixture starts a library and
// takes the folder table from its default handle; tests then act on that table directly or through
// numbered component entries. Several tests prepare rows with plain SQL and read the database back
// through a separate sqlite3 client. Pending changes must be committed, or the library stopped,
// before such a read, and without the client the reading part is skipped.
std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

class MediaFolderTest : public MediaLibFixture {
 protected:
  void SetUp() override {
    MediaLibFixture::SetUp();
    ASSERT_EQ(Start(), kSysOk);
    folders_ = static_cast<CFolderHandle*>(State()->defaultHandle)->Folders();
  }
  // The statement is passed as the argument of "%s", so a percent sign inside it is not taken for
  // a conversion.
  void Run(const std::u16string& sql) {
    CMediaLibTable t(State());
    ASSERT_EQ(t.Exec(t.Format(u"%s", sql.c_str())), kSqlOk);
  }
  // The string copy writes no terminator and checks no room. The zeroed record ends the text, so
  // the path must be shorter than the record's field.
  int32_t AddFolder(const std::u16string& path, int32_t storage) {
    MediaAddFolder record{};
    path.copy(record.path, path.size());
    return folders_->AddFolder(&record, storage);
  }
  // "name:status" of every folder row in Id order.
  std::string Statuses() {
    // The ordered subquery is what puts the names in Id order, since group_concat joins rows as
    // they reach it.
    return Client(db_,
                  "SELECT group_concat(FolderName || ':' || Status) FROM (SELECT * FROM "
                  "ORVIK_FOLDER ORDER BY Id)");
  }
  CFolderTable* folders_ = nullptr;
};

TEST(MediaObjectId, SumsSixteenBytePiecesPerHalf) {
  struct Case {
    std::u16string name;
    std::vector<uint8_t> id;
  };
  // Eight UTF-16 characters make one piece, and each piece is added as two 64-bit little-endian
  // numbers. In "abcdefghi" the ninth character starts a second piece, so 0x69 is added to 0x61.
  // With 16 characters of 0xFFFF each half is twice 2^64-1, which wraps to 2^64-2 and gives a
  // first byte of 0xFE; a carry from the first half would make the ninth byte 0xFF.
  const std::vector<Case> cases = {
      {u"", std::vector<uint8_t>(16, 0)},
      {u"ab", {0x61, 0, 0x62, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {u"abcdefghi",
       {0x61 + 0x69, 0, 0x62, 0, 0x63, 0, 0x64, 0, 0x65, 0, 0x66, 0, 0x67, 0, 0x68, 0}},
      // Both halves overflow; no carry crosses from the first into the second.
      {std::u16string(16, u'\xFFFF'),
       {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
  };
  for (const Case& c : cases) {
    uint8_t out[16];
    ObjectIdOfName(c.name.c_str(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), c.id) << c.name.size();
  }
}

TEST_F(MediaFolderTest, StoredAndMountedPathsOfCards) {
  ASSERT_EQ(mkdir((root_ + "/sdmmc2").c_str(), 0755), 0);
  // The identity file holds the card number as UTF-16 little-endian digits, with no byte order
  // mark and no terminator.
  WriteBytes(root_ + "/sdmmc2/orvik_card.id", Utf16(u"1234"));
  MediaLibState* lib = State();
  // Besides reading the number, this lookup makes card 1234 known to the library. The mounted
  // paths below depend on that, as the unlisted card 999 shows.
  EXPECT_EQ(CardIdOfPath(lib, u"\\SDMMC2\\Music\\a.mp3"), 1234);
  EXPECT_EQ(CardIdOfPath(lib, u"\\hdd\\sdmmc\\a.jpg"), 0);  // names the root, is not under it
  EXPECT_EQ(CardIdOfPath(lib, u"\\hdd\\music\\a.mp3"), 0);
  struct Case {
    int32_t storage;
    const char16_t* path;
    const char16_t* stored;
    const char16_t* mounted;  // ToMountPath of the stored form
  };
  // A stored path names any card root \sdmmc, whatever the card was mounted as, and the storage
  // number leads back to the present mount name. So \sdmmc2\music\a.mp3 is stored as
  // \sdmmc\music\a.mp3. Storage 0 and 1 are internal, and their paths pass unchanged even when
  // they look like a card's.
  const Case cases[] = {
      {1234, u"\\sdmmc2\\music\\a.mp3", u"\\sdmmc\\music\\a.mp3", u"\\sdmmc2\\music\\a.mp3"},
      {1234, u"\\sdmmc2", u"\\sdmmc", u"\\sdmmc2"},
      {1234, u"\\sdmmc", u"\\sdmmc", u"\\sdmmc2"},
      {0, u"\\hdd\\x\\y.jpg", u"\\hdd\\x\\y.jpg", u"\\hdd\\x\\y.jpg"},
      {1, u"\\sdmmc2\\a", u"\\sdmmc2\\a", u"\\sdmmc2\\a"},
      {999, u"\\sdmmc3\\a", u"\\sdmmc\\a", u"\\sdmmc\\a"},  // not in the card list
  };
  for (const Case& c : cases) {
    const std::u16string stored = ToStoredPath(lib, c.storage, c.path);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(ToMountPath(lib, c.storage, stored.c_str()), c.mounted);
  }
  // The length is that of \sdmmc2, 7 characters; internal storage and unlisted cards answer 0.
  EXPECT_EQ(MountPathLength(lib, 1234), 7);
  EXPECT_EQ(MountPathLength(lib, 1), 0);
  EXPECT_EQ(MountPathLength(lib, 999), 0);
}

TEST_F(MediaFolderTest, NewCardGetsAnIdentityFileOnce) {
  ASSERT_EQ(mkdir((root_ + "/SDMMC").c_str(), 0755), 0);
  const int32_t id = CardIdOfPath(State(), u"\\sdmmc\\dcim\\a.jpg");
  EXPECT_GE(id, 2);  // never the internal storage's 0 or 1
  EXPECT_LE(id, 32767);
  WCHAR digits[12];
  SysSwprintf(digits, 12, u"%d", id);
  EXPECT_EQ(ReadBytes(root_ + "/SDMMC/orvik_card.id"), Utf16(digits));
  // With the file gone, the same number can come back only from what the library remembers.
  unlink((root_ + "/SDMMC/orvik_card.id").c_str());
  EXPECT_EQ(CardIdOfPath(State(), u"\\SDMMC\\other.jpg"), id);  // from the card list
}

TEST_F(MediaFolderTest, CardOutAndInKeepsItsRows) {
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  ASSERT_EQ(AddFolder(u"\\HDD\\Photos\\", 0), kSqlOk);
  ASSERT_EQ(AddFolder(u"\\sdmmc", 77), kSqlOk);
  ASSERT_EQ(AddFolder(u"\\sdmmc\\music", 77), kSqlOk);
  // Names are compared in lower case and without a last backslash, so this is \sdmmc\music again.
  EXPECT_EQ(AddFolder(u"\\sdmmc\\Music\\", 77), kSqlFailed);  // the same folder
  // A known starting status of 0 for all rows makes later values of 4 or 1 the work of
  // OnCardChange.
  Run(u"UPDATE ORVIK_FOLDER SET Status = 0");
  // Ids follow the order of adding, so folder 3 is \sdmmc\music.
  Run(u"INSERT INTO ORVIK_MEDIA_BASE (FolderId,StorageId,Type,Name) VALUES "
      u"(3,77,2,'\\sdmmc\\music\\a.mp3')");
  // The last argument 4 marks the card as gone. Its folders get status 4 and keep their rows,
  // while the folder on internal storage is left at 0.
  ASSERT_EQ(folders_->OnCardChange(77, u"\\SDMMC", 4), kSqlOk);
  folders_->Commit();
  EXPECT_EQ(Statuses(), "\\hdd\\photos:0,\\sdmmc:4,\\sdmmc\\music:4");
  EXPECT_EQ(folders_->Load(), kSqlOk);
  EXPECT_EQ(folders_->Count(), 1);  // absent folders are not listed

  // Passing 0 brings the card back, but its folders then get status 1, not 0. The media row
  // written before the card went must still be there.
  ASSERT_EQ(folders_->OnCardChange(77, u"\\sdmmc", 0), kSqlOk);
  folders_->Commit();
  EXPECT_EQ(Statuses(), "\\hdd\\photos:0,\\sdmmc:1,\\sdmmc\\music:1");
  EXPECT_EQ(Rows("ORVIK_MEDIA_BASE"), 1);
  // No card directory exists in this test, so the mount name of card 77 comes from the card change
  // itself.
  EXPECT_EQ(MountPathLength(State(), 77), 6);
}

TEST_F(MediaFolderTest, OneAbsentCardTooManyForgetsTheOldest) {
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  // Six cards are already absent, dated 1 to 6 January, which makes card 101 the oldest.
  for (int32_t card = 101; card <= 106; ++card) {
    WCHAR sql[200];
    SysSwprintf(sql, 200,
                u"INSERT INTO ORVIK_FOLDER (StorageId,Status,FolderName,InsertDate) VALUES "
                u"(%d,4,'\\sdmmc','2026-01-%.2d 00:00:00')",
                card, card - 100);
    Run(sql);
  }
  Run(u"INSERT INTO ORVIK_MEDIA_BASE (FolderId,StorageId,Type,Name) VALUES "
      u"(1,101,1,'\\sdmmc\\a.jpg')");
  // Card 107 arrives while six cards are absent and five may be remembered, so card 101 loses its
  // folder row and the media row that belongs to it. Card 107 gets no folder row from this call.
  ASSERT_EQ(folders_->OnCardChange(107, u"\\sdmmc", 0), kSqlOk);
  folders_->Commit();
  EXPECT_EQ(Client(db_,
                   "SELECT group_concat(StorageId) FROM (SELECT StorageId FROM ORVIK_FOLDER "
                   "ORDER BY Id)"),
            "102,103,104,105,106");
  EXPECT_EQ(Rows("ORVIK_MEDIA_BASE"), 0);
  // Five absent cards stay remembered.
  ASSERT_EQ(folders_->OnCardChange(108, u"\\sdmmc", 0), kSqlOk);
  folders_->Commit();
  EXPECT_EQ(Rows("ORVIK_FOLDER"), 5);
}

TEST_F(MediaFolderTest, TreeStateUsesTheNameAsALikePattern) {
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  for (const char16_t* name : {u"\\hdd\\my_music", u"\\hdd\\myxmusic2", u"\\hdd\\other"})
    ASSERT_EQ(AddFolder(name, 0), kSqlOk);
  Run(u"UPDATE ORVIK_FOLDER SET Status = 0");
  // In a LIKE pattern the underscore matches any one character, and the name is matched as a
  // beginning. So \hdd\my_music also takes \hdd\myxmusic2 along, but not \hdd\other.
  EXPECT_EQ(folders_->SetFolderTreeState(1, 1), kSqlOk);
  EXPECT_EQ(folders_->SetFolderTreeState(99, 1), kListBadArg);
  folders_->Commit();
  EXPECT_EQ(Statuses(), "\\hdd\\my_music:1,\\hdd\\myxmusic2:1,\\hdd\\other:0");
}

TEST_F(MediaFolderTest, EntriesAndPropertiesOfFolders) {
  typedef int32_t (*AddTree)(void*, MediaAddFolder*);
  typedef int32_t (*Count)(void*, int32_t, int32_t*);
  typedef int32_t (*Info)(void*, int32_t, MediaFolderInfo*);
  MediaAddFolder record{};
  std::u16string(u"\\HDD\\It's Photos\\").copy(record.path, 17);
  // The entry writes the new row's id back into the record. Adding the same path once more without
  // subfolders is refused.
  ASSERT_EQ(SysCompEntry<AddTree>(lib_, 8)(lib_, &record), kSqlOk);
  EXPECT_EQ(record.id, 1);
  EXPECT_EQ(SysCompEntry<AddTree>(lib_, 8)(lib_, &record), kSqlFailed);
  int32_t n = 0;
  EXPECT_EQ(SysCompEntry<Count>(lib_, 10)(lib_, 0, &n), kSqlOk);
  EXPECT_EQ(n, 1);
  MediaFolderInfo info{};
  // This entry takes a position in the list, from 0 to count - 1, whereas GetValue and SetValue
  // below take the row id, here 1.
  EXPECT_EQ(SysCompEntry<Info>(lib_, 11)(lib_, 0, &info), kSqlOk);
  EXPECT_EQ(std::u16string(info.path), u"\\HDD\\It's Photos\\");  // as the caller gave it
  EXPECT_EQ(SysCompEntry<Info>(lib_, 11)(lib_, -1, &info), kListBadArg);
  EXPECT_EQ(SysCompEntry<Info>(lib_, 11)(lib_, 1, &info), kListBadArg);

  char16_t buffer[64];
  int32_t size = sizeof buffer;
  EXPECT_EQ(folders_->GetValue(1, 0xDC07, buffer, &size), kSqlOk);
  // The size is in bytes and leaves out the terminator, so half of it is the number of characters.
  EXPECT_EQ(std::u16string(buffer, size / 2), u"\\hdd\\it's photos");
  // Four bytes hold two characters, but the name needs 16, or 32 bytes. The return code does not
  // tell, so a caller has to compare the size.
  size = 4;
  EXPECT_EQ(folders_->GetValue(1, 0xDC07, buffer, &size), kSqlOk);  // 0, with the room needed
  EXPECT_EQ(size, 32);
  size = sizeof buffer;
  // The object id is computed from the stored name, in lower case and without the last backslash,
  // not from the path the caller gave.
  EXPECT_EQ(folders_->GetValue(1, 0xDC41, buffer, &size), kSqlOk);
  uint8_t id[16];
  ObjectIdOfName(u"\\hdd\\it's photos", id);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 16),
            std::string(reinterpret_cast<char*>(id), 16));

  size = sizeof buffer;
  EXPECT_EQ(folders_->GetValue(1, 7, buffer, &size), kListUnsupported);  // none cached yet
  const std::u16string description = u"Joe's 'best'";
  EXPECT_EQ(folders_->SetValue(1, 7, description.c_str(), 0), kSqlOk);
  size = sizeof buffer;
  EXPECT_EQ(folders_->GetValue(1, 7, buffer, &size), kSqlOk);
  EXPECT_EQ(std::u16string(buffer, size / 2), description);
  // A description of 260 characters is refused rather than cut, and the one set before it stays,
  // as the query at the end confirms.
  const std::u16string tooLong(260, u'd');
  EXPECT_EQ(folders_->SetValue(1, 7, tooLong.c_str(), 0), kListBadArg);
  // Starting at -1 proves that the 0 was written by the call.
  int32_t parent = -1;
  size = 4;
  EXPECT_EQ(folders_->GetValue(1, 2, &parent, &size), kSqlOk);
  EXPECT_EQ(parent, 0);
  size = 2;
  EXPECT_EQ(folders_->GetValue(1, 0xDC02, buffer, &size), kSqlOk);
  EXPECT_EQ(buffer[0], 0x3001);
  EXPECT_EQ(folders_->GetValue(1, 0xDC09, buffer, &size), kListUnsupported);
  // Nothing was committed explicitly here; the library is stopped first so that the client finds
  // the description in the database.
  ASSERT_EQ(Stop(), kSysOk);
  if (!HaveClient()) GTEST_SKIP() << "sqlite3 client absent";
  EXPECT_EQ(Client(db_, "SELECT Description FROM ORVIK_FOLDER"), "Joe's 'best'");
}

TEST_F(MediaFolderTest, MediaCountsByTypeOfVisibleFolders) {
  ASSERT_EQ(AddFolder(u"\\hdd\\a", 0), kSqlOk);
  ASSERT_EQ(AddFolder(u"\\sdmmc", 5), kSqlOk);
  ASSERT_EQ(AddFolder(u"\\sdmmc\\gone", 5), kSqlOk);
  // Folder 3 now counts as absent, so its photo x.jpg must not show up in the totals.
  Run(u"UPDATE ORVIK_FOLDER SET Status = 4 WHERE Id = 3");
  const char16_t* rows[] = {
      u"(1,1,'\\hdd\\a\\1.jpg',0,0)",      u"(1,1,'\\hdd\\a\\2.jpg',0,0)",
      u"(1,2,'\\hdd\\a\\3.mp3',0,0)",      u"(2,2,'\\sdmmc\\r.aac',47363,1)",
      u"(1,4,'\\hdd\\a\\v.mp4',0,0)",      u"(1,8,'\\hdd\\a\\b.aa',0,0)",
      u"(3,1,'\\sdmmc\\gone\\x.jpg',0,0)",
  };
  for (const char16_t* row : rows)
    Run(std::u16string(u"INSERT INTO ORVIK_MEDIA_BASE (FolderId,Type,Name,FileType,A24) VALUES ") +
        row);
  // The array is deliberately left unset: the entry has to write every word, zeros included.
  uint32_t counts[kMediaCountWords];
  typedef int32_t (*Counts)(void*, uint32_t*);
  ASSERT_EQ(SysCompEntry<Counts>(lib_, 4)(lib_, counts), kSqlOk);
  // Six rows lie in visible folders, yet the words add up to 7, because one row is counted in two
  // of them. Both photos are in folder 1, while the music comes from folder 1 and from the card.
  EXPECT_EQ(std::vector<uint32_t>(counts, counts + kMediaCountWords),
            (std::vector<uint32_t>{2, 0, 2, 0, 1, 0, 1, 0, 1, 0, 0}));
}

}  // namespace
