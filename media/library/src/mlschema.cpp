/*
 * Builds the catalogue database and discards one of another version. MediaDbVersionCheck works on
 * the files alone and belongs before the database is opened; when the stored version does not
 * match, it deletes the database so that a new one starts empty. CreateSchema works on the open
 * database and fills it from the three lists below. Because it skips a database that already has
 * ORVIK_FOLDER, a changed statement reaches an existing database only when kMediaDbVersion changes
 * as well.
 */
#include "mlschema.h"

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/kernel.h>
#include <sqlite3.h>

#include "media/sys.h"

namespace {

// The size is fixed by kSchemaTables: an entry too many does not compile, one too few leaves a
// null at the end, so change the constant with the list. CURRENT_TIMESTAMP stands where a column's
// type goes and is no default: InsertDate has none and, being NOT NULL, must be given by the
// insert. AUTOINCREMENT keeps the id of a deleted row from being given out again, so a stale id
// does not come to mean another record.
const char16_t* const kTables[kSchemaTables] = {
    u"CREATE TABLE ORVIK_FOLDER (Id INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 1,ParentId INTEGER "
    u"DEFAULT 0,StorageId INTEGER DEFAULT 0,Status INTEGER DEFAULT 0,FolderName Varchar(300) NOT "
    u"NULL,InsertDate CURRENT_TIMESTAMP NOT NULL,LastScanTime CURRENT_TIMESTAMP DEFAULT "
    u"'1900-01-01 00:00:00', Description VARCHAR(256) DEFAULT 'None' COLLATE NOCASE)",
    u"CREATE TABLE ORVIK_FOLDER_EXTEND (ExtendId INTEGER DEFAULT 0,Name INTEGER DEFAULT 0,A1 "
    u"INTEGER DEFAULT 0,S1 VARCHAR(256) DEFAULT 'None' COLLATE NOCASE)",
    u"CREATE TABLE ORVIK_MEDIA_BASE(Id INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 1,FolderId "
    u"INTEGER DEFAULT 0,StorageId INTEGER DEFAULT 0,Type INTEGER DEFAULT 0,FileType INTEGER "
    u"DEFAULT 0,Size INTEGER DEFAULT 0,Status INTEGER DEFAULT 0,Name VARCHAR(600) NOT NULL "
    u"COLLATE NOCASE,A1 INTEGER DEFAULT 0,A2 INTEGER DEFAULT 0,A3 INTEGER DEFAULT 0,A4 INTEGER "
    u"DEFAULT 0,A5 INTEGER DEFAULT 0,A6 INTEGER DEFAULT 0,A7 INTEGER DEFAULT 651600,A8 INTEGER "
    u"DEFAULT 651600,A9 INTEGER DEFAULT 0,A10 INTEGER DEFAULT 0,A11 INTEGER DEFAULT 0,A12 INTEGER "
    u"DEFAULT 0,A13 INTEGER DEFAULT 0,A14 INTEGER DEFAULT 0,A15 INTEGER DEFAULT 0,A16 INTEGER "
    u"DEFAULT 0,A17 INTEGER DEFAULT 0,A18 INTEGER DEFAULT 0,A19 INTEGER DEFAULT 0,A20 INTEGER "
    u"DEFAULT 0,A21 INTEGER DEFAULT 0,A22 INTEGER DEFAULT 0,A23 INTEGER DEFAULT 0,A24 INTEGER "
    u"DEFAULT 0,T1 CURRENT_TIMESTAMP DEFAULT '1900-01-01 00:00:00',T2 CURRENT_TIMESTAMP DEFAULT "
    u"'1900-01-01 00:00:00',T3 CURRENT_TIMESTAMP DEFAULT '1900-01-01 00:00:00',T4 "
    u"CURRENT_TIMESTAMP DEFAULT '1900-01-01 00:00:00',S1 VARCHAR(256) DEFAULT 'None' COLLATE "
    u"NOCASE,S2 VARCHAR(256) DEFAULT 'None' COLLATE NOCASE,S3 VARCHAR(256) DEFAULT 'None' "
    u"COLLATE NOCASE)",
    u"CREATE TABLE ORVIK_MEDIA_EXTEND (ExtendId INTEGER DEFAULT 0,Name INTEGER DEFAULT 0,A1 "
    u"INTEGER DEFAULT 0,S1 VARCHAR(256) DEFAULT 'None' COLLATE NOCASE)",
    u"CREATE TABLE ORVIK_MEDIA_RESEARCH (Id INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 1,ParentId "
    u"INTEGER DEFAULT 0,Type INTEGER DEFAULT 0,Level  INTEGER DEFAULT 0,Description Varchar(256) "
    u"NOT NULL COLLATE NOCASE,Status INTEGER DEFAULT 0,Flag INTEGER DEFAULT 0,PlayListFilePath  "
    u"Varchar(256) NOT NULL DEFAULT '0' COLLATE NOCASE)",
    u"CREATE TABLE ORVIK_RESEARCH_EXTEND (ExtendId INTEGER DEFAULT 0,Name INTEGER DEFAULT 0,A1 "
    u"INTEGER DEFAULT 0,S1 VARCHAR(256) DEFAULT 'None' COLLATE NOCASE)",
    u"CREATE TABLE ORVIK_MEDIA_RELATION (MediaId INTEGER DEFAULT 0,ResearchId INTEGER DEFAULT "
    u"0,Status INTEGER DEFAULT 0,MediaOrder INTEGER DEFAULT 0)",
    u"CREATE TABLE ORVIK_PHOTO_SIMILAR (Id INTEGER DEFAULT 0,PhotoId INTEGER DEFAULT 0,IsSimilar "
    u"INTEGER DEFAULT 0)",
    u"CREATE TABLE ORVIK_PHOTO_GEO_RESEARCH (Id INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT "
    u"1,ParentLayerId INTEGER DEFAULT 0,Layer INTEGER DEFAULT 0,Longitude INTEGER DEFAULT "
    u"0,Latitude INTEGER DEFAULT 0)",
    u"CREATE TABLE ORVIK_PHOTO_GEO_RELATION (MediaId INTEGER DEFAULT 0,ResearchId INTEGER "
    u"DEFAULT 0,Status INTEGER DEFAULT 0)",
    u"CREATE TABLE ORVIK_PHOTO_GEO_DATE (Id INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT "
    u"1,StartDate VARCHAR(10) DEFAULT '1900-01-01',EndDate VARCHAR(10) DEFAULT "
    u"'1900-01-01',Description VARCHAR(256) NOT NULL DEFAULT '' COLLATE NOCASE)",
    u"CREATE TABLE ORVIK_MEDIA_MARK (Id INTEGER PRIMARY KEY AUTOINCREMENT DEFAULT 1,MediaId "
    u"INTEGER DEFAULT 0,Position INTEGER DEFAULT 0,Description Varchar(256) NOT NULL  DEFAULT "
    u"'None' COLLATE NOCASE)",
};

// The unique indexes are the duplicate rules of the catalogue: a plain insert that breaks one
// fails in Step, and Exec answers kSqlFailed. An index compares with its column's collation.
// ORVIK_MEDIA_BASE.Name is NOCASE, so a.jpg and A.JPG under one FolderId collide, while
// ORVIK_FOLDER.FolderName has no NOCASE and two spellings of a folder are two rows.
const char16_t* const kIndexes[kSchemaIndexes] = {
    u"CREATE UNIQUE INDEX FolderName ON ORVIK_FOLDER(StorageId,FolderName)",
    u"CREATE INDEX FolderResearch ON ORVIK_FOLDER(Status,InsertDate)",
    u"CREATE INDEX FolderStatus ON ORVIK_FOLDER(Status,FolderName)",
    u"CREATE INDEX FolderFlag ON ORVIK_FOLDER(StorageId,Status)",
    u"CREATE UNIQUE INDEX MediaBase ON ORVIK_MEDIA_BASE(FolderId,Name)",
    u"CREATE INDEX MediaBaseHideShow ON ORVIK_MEDIA_BASE(FolderId,Type,Status,Name)",
    u"CREATE INDEX MediaBaseDate ON ORVIK_MEDIA_BASE(Type,A1,A2,A3)",
    u"CREATE INDEX MediaBaseModify ON ORVIK_MEDIA_BASE(Type,T2)",
    u"CREATE INDEX MediaBaseRating ON ORVIK_MEDIA_BASE(Type,A15)",
    u"CREATE INDEX MediaBaseFrom ON ORVIK_MEDIA_BASE(Type,A24)",
    u"CREATE INDEX MediaBaseExtendString ON ORVIK_MEDIA_BASE(Status,S1)",
    u"CREATE INDEX MediaBaseGeo ON ORVIK_MEDIA_BASE(Id,FolderId,Type,Status,T2)",
    u"CREATE UNIQUE INDEX MediaRelation ON ORVIK_MEDIA_RELATION(MediaId,ResearchId)",
    u"CREATE INDEX MediaRelationStatus ON ORVIK_MEDIA_RELATION(ResearchId,Status)",
    u"CREATE UNIQUE INDEX MediaResearchOnly ON ORVIK_MEDIA_RESEARCH(Type,Description)",
    u"CREATE INDEX MediaResearchDes ON ORVIK_MEDIA_RESEARCH(Id,Type,Level,Description)",
    u"CREATE UNIQUE INDEX FolderExtendOnly ON ORVIK_FOLDER_EXTEND(ExtendId,Name)",
    u"CREATE UNIQUE INDEX MediaExtendOnly ON ORVIK_MEDIA_EXTEND(ExtendId,Name)",
    u"CREATE UNIQUE INDEX ResearchExtendOnly ON ORVIK_RESEARCH_EXTEND(ExtendId,Name)",
    u"CREATE UNIQUE INDEX PhotoSimilarOnly ON ORVIK_PHOTO_SIMILAR(Id,PhotoId)",
    u"CREATE UNIQUE INDEX PhotoGeoOnly ON ORVIK_PHOTO_GEO_RESEARCH(Layer,Longitude,Latitude)",
    u"CREATE INDEX PhotoGeoFind ON ORVIK_PHOTO_GEO_RESEARCH(Id,Layer)",
    u"CREATE UNIQUE INDEX PhotoGeoRelation ON ORVIK_PHOTO_GEO_RELATION(MediaId,ResearchId)",
    u"CREATE UNIQUE INDEX PhotoGeoDateOnly ON ORVIK_PHOTO_GEO_DATE(StartDate)",
    u"CREATE UNIQUE INDEX MediaMarkOnly ON ORVIK_MEDIA_MARK(MediaId,Position)",
};

// SQLite runs trigger bodies before the row goes; no BEFORE or AFTER given.
const char16_t* const kTriggers[kSchemaTriggers] = {
    u"CREATE TRIGGER tgr_FolderDelete DELETE on ORVIK_FOLDER\t\tBEGIN\t\t"
    u"DELETE FROM ORVIK_FOLDER_EXTEND WHERE ExtendId = old.Id;\t\t"
    u"DELETE FROM ORVIK_MEDIA_BASE WHERE FolderId = old.Id;\t\tEND",
    u"CREATE TRIGGER tgr_MediaDelete DELETE on ORVIK_MEDIA_BASE\t\tBEGIN\t\t"
    u"DELETE FROM ORVIK_MEDIA_EXTEND WHERE ExtendId = old.Id;\t\t"
    u"DELETE FROM ORVIK_MEDIA_RELATION WHERE MediaId = old.Id;\t\t"
    u"DELETE FROM ORVIK_PHOTO_SIMILAR WHERE Id = old.Id;\t\t"
    u"DELETE FROM ORVIK_PHOTO_SIMILAR WHERE PhotoId = old.Id;\t\t"
    u"DELETE FROM ORVIK_PHOTO_GEO_RELATION WHERE MediaId = old.Id;\t\t"
    // Bookmarks of a record that left the library point at nothing.
    u"DELETE FROM ORVIK_MEDIA_MARK WHERE MediaId = old.Id;\t\tEND",
    u"CREATE TRIGGER tgr_MediaResearchDelete DELETE on ORVIK_MEDIA_RESEARCH\t\tBEGIN\t\t"
    u"DELETE FROM ORVIK_RESEARCH_EXTEND WHERE ExtendId = old.Id;\t\t"
    u"DELETE FROM ORVIK_MEDIA_RELATION WHERE ResearchId = old.Id;\t\tEND",
    u"CREATE TRIGGER tgr_PhotoGeoResearchDelete DELETE on ORVIK_PHOTO_GEO_RESEARCH\t\tBEGIN\t\t"
    u"DELETE FROM ORVIK_PHOTO_GEO_RELATION WHERE ResearchId = old.Id;\t\tEND",
};

}  // namespace

int32_t CSchemaTable::CreateSchema() {
  m_created = 0;
  if (!m_lib->sql) return kSysNoMemory;
  // From a counter of 0, the lookup and the 41 statements make 42 prepares, below
  // kStatementsPerTransaction, so the schema goes into one transaction. CountStatement tries its
  // own BEGIN at count 0; SQLite refuses it inside this one, and the refusal changes nothing.
  Begin();
  sqlite3_stmt* statement = nullptr;
  const int32_t rc =
      Prepare(Format(u"SELECT * FROM sqlite_master WHERE type='table' and name= 'ORVIK_FOLDER'"),
              &statement);
  // When the lookup cannot be prepared, the table counts as present and nothing is created.
  bool exists = true;
  if (rc == SQLITE_OK) {
    exists = Step(statement) == kSqlRow;
    Finalize(statement);
  }
  if (!exists) {
    // Indexes and triggers name a table in their ON clause, so the tables come first. The counter
    // moves whatever Exec answers: 12 + 25 + 4 gives 41 on an empty database.
    for (const char16_t* text : kTables) Exec(Format(u"%s", text)), ++m_created;
    for (const char16_t* text : kIndexes) Exec(Format(u"%s", text)), ++m_created;
    // The triggers cascade: deleting folder 7 deletes the ORVIK_MEDIA_BASE rows with FolderId 7,
    // and each of those fires tgr_MediaDelete, which clears its extend, relation, similar, geo and
    // mark rows.
    for (const char16_t* text : kTriggers) Exec(Format(u"%s", text)), ++m_created;
  }
  Commit();
  return kSysOk;
}

void MediaDbVersionCheck() {
  const WCHAR* const files[] = {MEDIA_DB_VERSION_PATH, MEDIA_DB_PATH, MEDIA_DB_JOURNAL};
  // DeleteFileW fails on a read-only file, so the attributes are reset first.
  for (const WCHAR* path : files)
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES)
      SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);

  HANDLE file = CreateFileW(MEDIA_DB_VERSION_PATH, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    uint8_t bytes[4] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    // Closed before the deletes below: the handle was opened without FILE_SHARE_DELETE, so the
    // version file could not be deleted while it is open.
    CloseHandle(file);
    // A failed or short read counts as a mismatch, like a missing file. A version of 4 is stored
    // as the bytes 04 00 00 00.
    if (ok && read == sizeof bytes && ce::get_le32(bytes) == static_cast<uint32_t>(kMediaDbVersion))
      return;
  }
  // The new version is written last: if the run breaks off before that, the next check finds an
  // old or missing version and repeats the deletes.
  DeleteFileW(MEDIA_DB_PATH);
  DeleteFileW(MEDIA_DB_VERSION_PATH);
  // SQLite would take a leftover rollback journal as belonging to the new database and try to play
  // it back.
  DeleteFileW(MEDIA_DB_JOURNAL);
  uint8_t version[4];
  ce::put_le32(version, static_cast<uint32_t>(kMediaDbVersion));
  ce::write_file_atomic(MEDIA_DB_VERSION_PATH, version, sizeof version);
}
