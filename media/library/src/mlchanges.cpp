// Single folder and file changes the host reports: the folder table's
// dispatcher and the database work of each change. Paths are stored
// lower-cased in their stored form (card paths under "\sdmmc"), titles in
// the file's own case; texts are bound, never formatted into a statement.
#include <cstring>

#include "media/tagreader.h"
#include "mlfolders.h"
#include "mlscan.h"
#include "mlstate.h"

namespace {

// Turns each reported change into SQL on the folder and media tables. ApplyChange classifies the
// paths and picks a handler, and the handlers convert a path with ToStoredPath, cut it to 519
// characters and lower its case before they bind it. All three steps must stay the same
// everywhere, because rows are found by comparing that text. A new file goes through
// InsertMediaRow, which makes sure of the folder row first; music then gets a second pass in
// RefreshMusicTags, which finds the row again and fills in its tag columns. None of these methods
// calls Commit itself.
constexpr size_t kStoredChars = 519;
constexpr int32_t kTextChars = 260;
constexpr int32_t kTitleCut = 4;

// Only spaces at the end go. A text made of spaces alone comes back empty, which the callers treat
// like a missing tag.
std::u16string TrimmedText(const TagText& t) {
  std::u16string s = TagTextToWide(t, kTextChars);
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}

}  // namespace

// The lists belong to the library state and are replaced by Init, so the same path may get another
// kind under a new configuration.
int32_t CFolderTable::Kind(const WCHAR* path) const {
  return ClassifyMediaPath(path, m_lib->photoExtensions, m_lib->musicExtensions,
                           m_lib->videoExtensions, m_lib->audiobookExtensions);
}

// Codes 1 to 4 concern files and 5 to 7 folders; 8 and 9 hand the path to OnCardChange with status
// 0 or kFolderAbsent. Only codes 4 and 7 need newPath and refuse a null one; any code outside 1 to
// 9 answers kListUnsupported.
int32_t CFolderTable::ApplyChange(int32_t code, int32_t storage, const WCHAR* path,
                                  const WCHAR* newPath) {
  if (!path) return kListBadArg;
  // Only file codes set the two kinds; folder and card codes leave them as the last file change
  // did. A new kind of -1 means that no new path was given.
  if (code >= 1 && code <= 4) {
    m_changeKind = Kind(path);
    m_changeNewKind = newPath ? Kind(newPath) : -1;
  }
  switch (code) {
    case 1:
    case 3: return FileAdded(storage, path, m_changeKind);
    case 2: return FileRemoved(storage, path, m_changeKind);
    case 4: {
      if (!newPath) return kListBadArg;
      // A file that was no media file has no row to rename: it is added once.
      if (m_changeKind == kMediaNone) return FileAdded(storage, newPath, m_changeNewKind);
      return FileNameChanged(storage, path, m_changeKind, newPath, m_changeNewKind);
    }
    case 5: return FolderAdded(storage, path);
    case 6: return FolderRemoved(storage, path);
    case 7: return newPath ? FolderNameChanged(storage, path, newPath) : kListBadArg;
    case 8: return OnCardChange(storage, path, 0);
    case 9: return OnCardChange(storage, path, kFolderAbsent);
    default: return kListUnsupported;
  }
}

int32_t CFolderTable::FileAdded(int32_t storage, const WCHAR* path, int32_t kind) {
  SysFileInfo info{};
  if (!SysGetFileInfo(&info, path)) return kListBadArg;
  MediaDateTime created{}, written{};
  GetFileDateTimes(info, &created, &written);
  // Opened and closed at once, just to learn whether the file can be read: one that cannot be
  // opened gets no row.
  SysFile* file = SysFileOpen(path, 1);
  if (!file) return kListBadArg;
  SysFileClose(file);
  // The folder id starts at -1 and is filled in by InsertMediaRow; the tag refresh below needs it
  // to find the row.
  NewFile record{kind, storage, path, info.size, written, -1};
  const int32_t rc = InsertMediaRow(&record);
  // The result of the tag pass is dropped on purpose of the return value: the file counts as added
  // once its row is in, even if its tags cannot be read.
  if (rc == kSqlOk && kind == kMediaMusic) RefreshMusicTags(storage, path, record.folderId);
  return rc;
}

int32_t CFolderTable::InsertMediaRow(NewFile* file) {
  std::u16string stored = ToStoredPath(m_lib, file->storage, file->path.c_str());
  if (stored.size() > kStoredChars) stored.resize(kStoredChars);
  // The title keeps the card's letter case: only the stored path, which
  // rows are found by, is lowered.
  const std::u16string cased = stored;
  LowerCasePath(stored.data());
  // The position is found in the lowered text and also used on the cased copy, which works because
  // lowering happens in place and both were cut to the same length.
  const size_t slash = stored.rfind(u'\\');
  if (slash == std::u16string::npos) return kListBadArg;
  const std::u16string folder = stored.substr(0, slash);
  const std::u16string name = cased.substr(slash + 1);
  int32_t parent = 0;
  FindFolderId(file->storage, folder.c_str(), &parent, 1);
  const std::u16string now = UtcNowText();
  {
    const WCHAR* texts[] = {folder.c_str(), now.c_str()};
    // Usually the folder is known already; a failing insert says so.
    Exec(Format(u"INSERT INTO "
                u"ORVIK_FOLDER(ParentId,StorageId,Status,FolderName,InsertDate)\t\tVALUES(%d,%d,%d,"
                u"?,?)",
                parent, file->storage, 0),
         texts, 2);
  }
  // The id is looked up after the insert whether or not that succeeded, so a new folder and a
  // known one take the same path. Without a folder id no media row is written.
  if (FindFolderId(file->storage, folder.c_str(), &file->folderId, 1) != kSqlOk ||
      file->folderId <= 0)
    return kListBadArg;
  // Drops the last four characters, the length of a dot and a three-letter extension: "Song.mp3"
  // gives "Song". A name of four characters or fewer gives an empty title.
  const std::u16string title = name.size() > static_cast<size_t>(kTitleCut)
                                   ? name.substr(0, name.size() - kTitleCut)
                                   : std::u16string();
  WCHAR t2[20];
  FormatMediaDateTime(file->written, t2);
  const uint16_t format = GetMediaFormatCode(file->path.c_str());
  const MediaDateTime& w = file->written;
  // The order is that of the question marks in both statements: Name, T1, T2, S1. T1 is the time
  // of the insert and T2 the file's own write time, whose year, month and day also go to A1, A2
  // and A3.
  const WCHAR* texts[] = {stored.c_str(), now.c_str(), t2, title.c_str()};
  switch (file->kind) {
    case kMediaPhoto:
    case kMediaVideo:
      return Exec(
          Format(u"INSERT INTO "
                 u"ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Size,FileType,Status,Name,\t\tA1,A2,"
                 u"A3,T1,T2,S1)\t\tVALUES(%d,%d,%d,%I64d,%d,%d,?,%d,%d,%d,\t\t?,?,?)",
                 file->folderId, file->storage, file->kind, static_cast<int64_t>(file->size),
                 format, 0, w.year, w.month, w.day),
          texts, 4);
    // A music row first gets the groupings used for a missing name, types 3, 4 and 5 in columns
    // A4, A5 and A6. RefreshMusicTags replaces them once the tags are read.
    case kMediaMusic: {
      int32_t album = 0, artist = 0, genre = 0;
      FindOrCreateGrouping(3, nullptr, &album);
      FindOrCreateGrouping(4, nullptr, &artist);
      FindOrCreateGrouping(5, nullptr, &genre);
      return Exec(
          Format(u"INSERT INTO "
                 u"ORVIK_MEDIA_BASE(FolderId,StorageId,Type,Size,FileType,Status,Name,\t\tA1,A2,"
                 u"A3,A4,A5,A6,T1,T2,S1)\t\tVALUES(%d,%d,%d,%I64d,%d,%d,?,\t\t%d,%d,%d,%d,%d,%d,?,?"
                 u",?)",
                 file->folderId, file->storage, file->kind, static_cast<int64_t>(file->size),
                 format, 0, w.year, w.month, w.day, album, artist, genre),
          texts, 4);
    }
    default: return kListBadArg;
  }
}

// Reads the tags either through the host's callbacks or through the tag reader component, then
// writes them over the defaults of the row InsertMediaRow made. The reader instance is created in
// both cases, so each return after that point must uninitialise it.
int32_t CFolderTable::RefreshMusicTags(int32_t storage, const WCHAR* path, int32_t folderId) {
  void* reader = nullptr;
  if (!m_lib->manager ||
      SysCompMgrCreateInstance(m_lib->manager, kClassTagReader, &reader) != kSysOk)
    return kListBadArg;
  std::u16string stored = ToStoredPath(m_lib, storage, path);
  if (stored.size() > kStoredChars) stored.resize(kStoredChars);
  LowerCasePath(stored.data());
  int32_t id = 0;
  {
    const WCHAR* texts[] = {stored.c_str()};
    // The row is found by folder, type and stored name. Without a positive id there is nothing to
    // update, and the file is not read for tags.
    if (QueryInt(
            Format(
                u"SELECT Id FROM ORVIK_MEDIA_BASE WHERE FolderId = %d AND Type = %d AND Name = ?",
                folderId, kMediaMusic),
            &id, texts, 1) != kSqlOk ||
        id <= 0) {
      SysCompUninit(reader);
      return kListBadArg;
    }
  }
  const MediaTagCallbacks& cb = m_lib->tags;
  // All four callbacks must be set; with any of them missing the component reads the tags.
  const bool callbacks = cb.read && cb.get && cb.release && cb.finish;
  MediaTagInfo* info = nullptr;
  if (callbacks) {
    info = ReadTagsByCallbacks(m_lib, path, false);
    if (!info) info = MediaTagInfoCreate();  // the file did not open: the record stays empty
  } else {
    SysCompEntry<TagReadFileTagsFn>(reader, kTagEntryReadFileTags)(reader, path, &info, 0);
  }
  if (!info) {
    SysCompUninit(reader);
    return kListBadArg;
  }
  int32_t album = 0, artist = 0, genre = 0;
  // An empty tag is passed as null, the same argument InsertMediaRow uses, so files without a tag
  // share that grouping.
  auto grouping = [&](int32_t type, const TagText& t, int32_t* out) {
    const std::u16string text = TrimmedText(t);
    FindOrCreateGrouping(type, text.empty() ? nullptr : &text, out);
  };
  grouping(3, info->album, &album);
  grouping(4, info->artist, &artist);
  grouping(5, info->genre, &genre);
  // Both strings must live until Exec has run, because texts holds only pointers into them.
  const std::u16string title = TrimmedText(info->title);
  const std::u16string copyright = TrimmedText(info->copyright);
  std::u16string sql =
      Format(u"UPDATE ORVIK_MEDIA_BASE SET Status = %d,A4 = %d,A5 = %d,A6 = %d,A13=%d,A23 = %d", 0,
             album, artist, genre, info->duration, info->pictureSize > 0 ? 1 : 0);
  // Year and track are written only when positive, so a file without a year tag keeps the year of
  // its write time in A1.
  if (info->year > 0) sql += Format(u",A1=%d", info->year);
  if (info->track > 0) sql += Format(u",A14= %d", info->track);
  const WCHAR* texts[2];
  int32_t count = 0;
  if (!title.empty()) {
    sql += u",S1 = ?";
    texts[count++] = title.c_str();
  }
  if (!copyright.empty()) {
    sql += u",S3 = ?";
    texts[count++] = copyright.c_str();
  }
  sql += Format(u" WHERE Id = %d", id);
  const int32_t rc = Exec(sql.c_str(), texts, count);
  // The record must be freed by the side that made it, and before the reader is uninitialised,
  // since the component's free entry is called on that reader.
  if (callbacks)
    MediaTagInfoFree(info);
  else
    SysCompEntry<TagFreeTagsFn>(reader, kTagEntryFreeTags)(reader, info);
  SysCompUninit(reader);
  return rc;
}

// The row is matched by type, full stored name and storage, the last through its folder. The
// results of the statements are dropped, so the answer is kSqlOk even when no row matched.
int32_t CFolderTable::FileRemoved(int32_t storage, const WCHAR* path, int32_t kind) {
  std::u16string stored = ToStoredPath(m_lib, storage, path);
  if (stored.size() > kStoredChars) stored.resize(kStoredChars);
  LowerCasePath(stored.data());
  const WCHAR* texts[] = {stored.c_str()};
  Exec(Format(u"DELETE FROM ORVIK_MEDIA_BASE WHERE Type = %d AND Name = ? AND FolderId IN (SELECT "
              u"Id FROM "
              u"ORVIK_FOLDER WHERE StorageId = %d)",
              kind, storage),
       texts, 1);
  // Once a song is gone, groupings that no music row refers to are deleted: type 3 is checked
  // against A4, 4 against A5 and 5 against A6. Removing the last song of an album thus removes the
  // album too.
  if (kind == kMediaMusic) {
    const char16_t* columns[] = {u"A4", u"A5", u"A6"};
    for (int32_t i = 0; i < 3; ++i)
      Exec(Format(
          u"DELETE FROM ORVIK_MEDIA_RESEARCH WHERE Type = %d AND Id NOT IN\t\t(SELECT %s FROM "
          u"ORVIK_MEDIA_BASE WHERE Type = %d)",
          3 + i, columns[i], kMediaMusic));
  }
  return kSqlOk;
}

// A rename within one kind updates the row in place and so keeps its Id. When the kind changes,
// the old row is deleted and the new path goes in as a new file, if it is a media file at all.
int32_t CFolderTable::FileNameChanged(int32_t storage, const WCHAR* path, int32_t kind,
                                      const WCHAR* newPath, int32_t newKind) {
  if (kind == newKind) {
    std::u16string from = ToStoredPath(m_lib, storage, path),
                   to = ToStoredPath(m_lib, storage, newPath);
    if (from.size() > kStoredChars) from.resize(kStoredChars);
    if (to.size() > kStoredChars) to.resize(kStoredChars);
    LowerCasePath(from.data());
    LowerCasePath(to.data());
    // The new name comes first because SET precedes WHERE in the statement.
    const WCHAR* texts[] = {to.c_str(), from.c_str()};
    Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET Name = ? WHERE Type = %d AND Name = ? AND FolderId "
                u"IN\t\t(SELECT Id "
                u"FROM ORVIK_FOLDER WHERE StorageId = %d)",
                kind, storage),
         texts, 2);
    return kSqlOk;
  }
  FileRemoved(storage, path, kind);
  if (newKind > 0) FileAdded(storage, newPath, newKind);
  return kSqlOk;
}

// The row goes in with parent 0 and status 0. Unlike the folder insert in InsertMediaRow, a
// failure here is returned to the caller.
int32_t CFolderTable::FolderAdded(int32_t storage, const WCHAR* path) {
  std::u16string stored = ToStoredPath(m_lib, storage, path);
  if (stored.size() > kStoredChars) stored.resize(kStoredChars);
  LowerCasePath(stored.data());
  const std::u16string now = UtcNowText();
  const WCHAR* texts[] = {stored.c_str(), now.c_str()};
  return Exec(
      Format(
          u"INSERT INTO "
          u"ORVIK_FOLDER(ParentId,StorageId,Status,FolderName,InsertDate)\t\tVALUES(%d,%d,%d,?,?)",
          0, storage, 0),
      texts, 2);
}

int32_t CFolderTable::FolderRemoved(int32_t storage, const WCHAR* path) {
  std::u16string stored = ToStoredPath(m_lib, storage, path);
  if (stored.size() > kStoredChars) stored.resize(kStoredChars);
  LowerCasePath(stored.data());
  // The folder and those below it; a sibling whose name only begins with
  // the same letters stays. substr keeps '%' and '_' in names literal.
  const std::u16string below = stored + u"\\";
  const WCHAR* texts[] = {stored.c_str(), below.c_str()};
  // For "\sdmmc\a" the prefix is "\sdmmc\a\" with 9 characters: "\sdmmc\a\b" starts with it and is
  // deleted, while "\sdmmc\ab" differs at the ninth character and stays.
  return Exec(Format(u"DELETE FROM ORVIK_FOLDER WHERE StorageId = %d AND (FolderName = ? OR "
                     u"substr(FolderName, 1, "
                     u"%d) = ?)",
                     storage, static_cast<int32_t>(below.size())),
              texts, 2);
}

int32_t CFolderTable::FolderNameChanged(int32_t storage, const WCHAR* path, const WCHAR* newPath) {
  std::u16string from = ToStoredPath(m_lib, storage, path),
                 to = ToStoredPath(m_lib, storage, newPath);
  if (from.size() > kStoredChars) from.resize(kStoredChars);
  if (to.size() > kStoredChars) to.resize(kStoredChars);
  LowerCasePath(from.data());
  LowerCasePath(to.data());
  const WCHAR* texts[] = {to.c_str(), from.c_str()};
  return Exec(
      Format(u"UPDATE ORVIK_FOLDER SET FolderName = ? WHERE StorageId = %d AND FolderName = ?",
             storage),
      texts, 2);
}

// Works in two steps, the folder's id first and then the file within that folder. If the folder
// query fails, its code is returned and id is left untouched.
int32_t CFolderTable::FindMediaId(const WCHAR* path, int32_t kind, int32_t storage, int32_t* id) {
  if (!path || !id) return kListBadArg;
  std::u16string stored = ToStoredPath(m_lib, storage, path);
  if (stored.size() > kStoredChars) stored.resize(kStoredChars);
  LowerCasePath(stored.data());
  const size_t slash = stored.rfind(u'\\');
  // A path without a backslash is looked up under an empty folder name.
  const std::u16string folder =
      slash == std::u16string::npos ? std::u16string() : stored.substr(0, slash);
  int32_t folderId = 0;
  {
    const WCHAR* texts[] = {folder.c_str()};
    const int32_t rc = QueryInt(
        Format(u"SELECT Id From ORVIK_FOLDER WHERE FolderName = ? AND Status < '%d' LIMIT 0,1",
               kFolderAbsent),
        &folderId, texts, 1);
    if (rc != kSqlOk) return rc;
  }
  const WCHAR* texts[] = {stored.c_str()};
  return QueryInt(
      Format(u"SELECT Id FROM ORVIK_MEDIA_BASE WHERE FolderId = %d AND Type = %d AND Name = ?",
             folderId, kind),
      id, texts, 1);
}
