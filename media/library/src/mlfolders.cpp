#include "mlfolders.h"

#include <ce/bytes.h>
#include <ce/files.h>
#include <ce/kernel.h>
#include <sqlite3.h>

#include <cstdlib>

#include "media/sys.h"
#include "mlfiletypes.h"
#include "mlschema.h"

namespace {

constexpr int32_t kIdFileBytes = 32;
constexpr int32_t kDescriptionLimit = 260;
constexpr int32_t kByPathChars = 259;
constexpr int32_t kDrawAttempts = 64;
constexpr uint32_t kAacFormat = 0xB903;

std::u16string CardRoot(const MediaLibState* lib) {
  return lib && lib->cardRoot ? std::u16string(lib->cardRoot) : MEDIA_STORED_CARD_ROOT;
}

std::u16string Lowered(std::u16string text) {
  LowerCasePath(text.data());
  return text;
}

bool SameIgnoringCase(const std::u16string& a, const WCHAR* b) {
  return SysWcsICmp(a.c_str(), b) == 0;
}

void DropTrailingBackslash(std::u16string& path) {
  if (!path.empty() && path.back() == u'\\') path.pop_back();
}

MediaCard* CardOf(const MediaLibState* lib, int32_t storage) {
  if (!lib->storages) return nullptr;
  for (int32_t i = 0; i < lib->storages->Count(); ++i) {
    auto* card = static_cast<MediaCard*>(lib->storages->GetAt(i));
    if (card->id == storage) return card;
  }
  return nullptr;
}

void AddCard(MediaLibState* lib, const std::u16string& mount, int32_t id) {
  if (!lib->storages || mount.size() >= kCardMountChars) return;
  auto* card = static_cast<MediaCard*>(SysMemAlloc(lib->pool, sizeof(MediaCard)));
  if (!card) return;
  SysMemSet(card, 0, sizeof(MediaCard));
  SysMemCopy(card->mount, mount.c_str(), mount.size() * sizeof(WCHAR));
  card->id = id;
  if (lib->storages->Add(card) < 0) SysMemFree(lib->pool, card);
}

int32_t ReadCardId(const std::u16string& file) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  uint8_t bytes[kIdFileBytes] = {};
  DWORD read = 0;
  ReadFile(h, bytes, sizeof bytes, &read, nullptr);
  CloseHandle(h);
  WCHAR digits[kIdFileBytes / 2 + 1] = {};
  for (DWORD i = 0; i + 1 < read; i += 2) digits[i / 2] = ce::get_le16(bytes + i);
  return static_cast<int32_t>(SysWtol(digits));
}

// A number no known card has: neither 0 nor 1 (internal storage), nor one
// in the card list or the folder table.
bool Known(MediaLibState* lib, int32_t id) {
  if (id < 2 || CardOf(lib, id)) return true;
  CMediaLibTable t(lib);
  sqlite3_stmt* statement = nullptr;
  if (t.Prepare(t.Format(u"SELECT 1 FROM ORVIK_FOLDER WHERE StorageId = %d LIMIT 0,1", id),
                &statement) != kSqlOk)
    return false;
  const bool found = CMediaLibTable::Step(statement) == kSqlRow;
  CMediaLibTable::Finalize(statement);
  return found;
}

int32_t DrawCardId(MediaLibState* lib) {
  srand(GetTickCount());
  for (int32_t attempt = 0; attempt < kDrawAttempts; ++attempt) {
    const int32_t id = rand() % 32768;
    if (!Known(lib, id)) return id;
  }
  return 0;
}

}  // namespace

int32_t CardIdOfPath(MediaLibState* lib, const WCHAR* path) {
  if (!lib || !path) return 0;
  const std::u16string root = Lowered(CardRoot(lib));
  std::u16string cut = path;
  if (cut.size() > root.size()) {
    const size_t slash = cut.find(u'\\', root.size());
    if (slash != std::u16string::npos) cut.resize(slash);
  }
  cut = Lowered(cut);
  if (lib->storages)
    for (int32_t i = 0; i < lib->storages->Count(); ++i) {
      auto* card = static_cast<MediaCard*>(lib->storages->GetAt(i));
      if (SameIgnoringCase(cut, card->mount)) return card->id;
    }
  // Under the card root, not merely naming it ("\hdd\sdmmc" is no card).
  if (cut.compare(0, root.size(), root) != 0) return 0;
  const std::u16string file = cut + u"\\" + MEDIA_CARD_ID_FILE;
  int32_t id = ReadCardId(file);
  if (id <= 0) {
    id = DrawCardId(lib);
    if (id <= 0) return 0;
    const std::u16string digits = [&] {
      WCHAR text[12];
      SysSwprintf(text, 12, u"%d", id);
      return std::u16string(text);
    }();
    std::string bytes;
    for (char16_t c : digits) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    ce::write_file_atomic(file.c_str(), bytes.data(), bytes.size());
  }
  AddCard(lib, cut, id);
  return id;
}

std::u16string ToStoredPath(const MediaLibState* lib, int32_t storage, const WCHAR* path) {
  const std::u16string text = path ? path : u"";
  if (storage == 0 || storage == 1) return text;
  const size_t slash = text.find(u'\\', CardRoot(lib).size());
  return std::u16string(MEDIA_STORED_CARD_ROOT) +
         (slash == std::u16string::npos ? u"" : text.substr(slash));
}

std::u16string ToMountPath(const MediaLibState* lib, int32_t storage, const WCHAR* stored) {
  const std::u16string text = stored ? stored : u"";
  const MediaCard* card = storage == 0 || storage == 1 ? nullptr : CardOf(lib, storage);
  if (!card) return text;
  const size_t slash = text.empty() ? std::u16string::npos : text.find(u'\\', 1);
  return std::u16string(card->mount) + (slash == std::u16string::npos ? u"" : text.substr(slash));
}

int32_t MountPathLength(const MediaLibState* lib, int32_t storage) {
  const MediaCard* card = storage == 0 || storage == 1 ? nullptr : CardOf(lib, storage);
  return card ? static_cast<int32_t>(SysWcsLen(card->mount)) : 0;
}

void ObjectIdOfName(const WCHAR* name, uint8_t out[16]) {
  uint64_t low = 0, high = 0;
  const size_t n = name ? SysWcsLen(name) : 0;
  for (size_t start = 0; start < n; start += 8) {
    uint8_t piece[16] = {};
    for (size_t i = 0; i < 8 && start + i < n; ++i) ce::put_le16(piece + 2 * i, name[start + i]);
    low += ce::get_le64(piece);
    high += ce::get_le64(piece + 8);
  }
  ce::put_le64(out, low);
  ce::put_le64(out + 8, high);
}

// ---- the folder table list -----------------------------------------------------

int32_t CFolderTable::QueryInt(const WCHAR* text, int32_t* out, const WCHAR* const* texts,
                               int32_t count) {
  sqlite3_stmt* statement = nullptr;
  const int32_t rc = Prepare(text, &statement, texts, count);
  if (rc != kSqlOk) return rc;
  const int32_t step = Step(statement);
  if (step == kSqlRow && out) *out = ColumnInt(statement, 0);
  Finalize(statement);
  return step == kSqlRow ? kSqlOk : kListBadArg;
}

int32_t CFolderTable::Load() {
  Close();
  sqlite3_stmt* statement = nullptr;
  const int32_t rc = Prepare(Format(u"SELECT Id,ParentId,StorageId,FolderName,Description From "
                                    u"ORVIK_FOLDER WHERE status < %d ORDER BY FolderName "
                                    u"COLLATE NOCASE",
                                    kFolderAbsent),
                             &statement);
  if (rc != kSqlOk) return rc;
  int32_t result = kSqlOk;
  while (Step(statement) == kSqlRow) {
    const int32_t storage = ColumnInt(statement, 2);
    const std::u16string path = ToMountPath(m_lib, storage, ColumnText(statement, 3));
    MediaLibItem* item = AppendItem(ColumnInt(statement, 0), path.c_str());
    if (!item) {
      result = kListNoMemory;
      break;
    }
    item->values[0] = ColumnInt(statement, 1);
    item->values[4] = storage != 0;
    if (const WCHAR* description = ColumnText(statement, 4)) {
      const size_t bytes = (SysWcsLen(description) + 1) * sizeof(WCHAR);
      item->texts[2] = static_cast<WCHAR*>(SysMemAlloc(m_pool, bytes));
      if (!item->texts[2]) {
        result = kListNoMemory;
        break;
      }
      SysMemCopy(item->texts[2], description, bytes);
    }
  }
  Finalize(statement);
  return result;
}

int32_t CFolderTable::FindFolderId(int32_t storage, const WCHAR* name, int32_t* id, int32_t whole) {
  std::u16string folder = name ? name : u"";
  if (!whole) {
    const size_t slash = folder.rfind(u'\\');
    folder.resize(slash == std::u16string::npos ? 0 : slash);
  }
  const WCHAR* texts[] = {folder.c_str()};
  return QueryInt(
      Format(u"SELECT Id From ORVIK_FOLDER WHERE StorageId = %d AND FolderName = ? LIMIT 0,1",
             storage),
      id, texts, 1);
}

int32_t CFolderTable::AddFolder(MediaAddFolder* record, int32_t storage) {
  if (!record) return kListBadArg;
  std::u16string stored = Lowered(ToStoredPath(m_lib, storage, record->path));
  DropTrailingBackslash(stored);
  int32_t parent = 0;
  FindFolderId(storage, stored.c_str(), &parent, 1);
  const std::u16string now = UtcNowText();
  const WCHAR* texts[] = {stored.c_str(), now.c_str()};
  const int32_t rc = Exec(Format(u"INSERT INTO ORVIK_FOLDER(ParentId,StorageId,Status,FolderName,"
                                 u"InsertDate)\t\tVALUES(%d,%d,%d,?,?)",
                                 parent, storage, kFolderToScan),
                          texts, 2);
  if (rc != kSqlOk) return rc;
  int32_t id = 0;
  if (QueryInt(
          Format(u"SELECT Id FROM ORVIK_FOLDER WHERE StorageId = %d AND FolderName = ?", storage),
          &id, texts, 1) == kSqlOk) {
    MediaLibItem* item = AppendItem(id, record->path);
    if (!item) return kListNoMemory;
    item->values[3] = record->subfolders == 1;
    item->values[4] = storage != 0;
    if (record->id <= 0) record->id = id;
  }
  return kSqlOk;
}

int32_t CFolderTable::AddFolderByPath(int32_t storage, const WCHAR* path, int32_t* id) {
  std::u16string stored = Lowered(ToStoredPath(m_lib, storage, path));
  if (stored.size() > kByPathChars) stored.resize(kByPathChars);
  int32_t parent = 0;
  FindFolderId(storage, stored.c_str(), &parent, 1);
  const std::u16string now = UtcNowText();
  const WCHAR* texts[] = {stored.c_str(), now.c_str()};
  Exec(Format(u"INSERT INTO ORVIK_FOLDER(ParentId,StorageId,Status,FolderName,InsertDate)\t\t"
              u"VALUES(%d,%d,%d,?,?)",
              parent, storage, 0),
       texts, 2);
  return QueryInt(
      Format(u"SELECT Id From ORVIK_FOLDER WHERE StorageId = %d AND FolderName = ? LIMIT 0,1",
             storage),
      id, texts, 1);
}

int32_t CFolderTable::DeleteItem(int32_t id, int32_t) {
  if (Exec(Format(u"DELETE FROM ORVIK_FOLDER where Id = %d", id)) != kSqlOk)
    return kListUnsupported;
  const char16_t* columns[] = {u"A4", u"A5", u"A6"};
  for (int32_t i = 0; i < 3; ++i)
    Exec(
        Format(u"DELETE FROM ORVIK_MEDIA_RESEARCH WHERE Id NOT IN\t\t(SELECT %s FROM "
               u"ORVIK_MEDIA_BASE WHERE Type = %d) AND Type = %d",
               columns[i], 2, 3 + i));
  int32_t index = 0;
  MediaLibItem* item = FindItem(id, &index);
  if (!item) return kListUnsupported;
  FreeItem(item);
  m_items.RemoveAt(index);
  return kSqlOk;
}

int32_t CFolderTable::GetFolderInfo(int32_t index, MediaFolderInfo* out) const {
  const MediaLibItem* item = Item(index);
  if (!item || !out) return kListBadArg;
  out->id = item->id;
  out->subfolders = item->values[3];
  SysMemSet(out->path, 0, sizeof out->path);
  SysMemSet(out->description, 0, sizeof out->description);
  if (item->texts[0]) SysWcsNCopy(out->path, item->texts[0], 259);
  if (item->texts[2]) SysWcsNCopy(out->description, item->texts[2], 259);
  return kSqlOk;
}

int32_t CFolderTable::GetMediaCounts(uint32_t counts[kMediaCountWords]) {
  if (!counts) return kListBadArg;
  SysMemSet(counts, 0, kMediaCountWords * sizeof(uint32_t));
  sqlite3_stmt* statement = nullptr;
  if (Prepare(Format(u"SELECT Type,COUNT(Type) From ORVIK_MEDIA_BASE WHERE Status < %d AND "
                     u"FolderId IN (SELECT Id FROM ORVIK_FOLDER WHERE status < %d) GROUP BY "
                     u"Type ORDER BY TYPE",
                     3, kFolderAbsent),
              &statement) == kSqlOk) {
    while (Step(statement) == kSqlRow) {
      const int32_t type = ColumnInt(statement, 0);
      const int32_t word = type == 1 ? 0 : type == 2 ? 2 : type == 4 ? 6 : type == 8 ? 8 : -1;
      if (word >= 0) counts[word] = static_cast<uint32_t>(ColumnInt(statement, 1));
    }
    Finalize(statement);
  }
  const std::u16string root = CardRoot(m_lib);
  const WCHAR* texts[] = {root.c_str()};
  if (QueryInt(Format(u"SELECT Id,status From ORVIK_FOLDER WHERE FolderName=? and status < %d",
                      kFolderAbsent),
               nullptr, texts, 1) == kSqlOk) {
    int32_t recordings = 0;
    QueryInt(Format(u"SELECT COUNT(A24) From ORVIK_MEDIA_BASE WHERE FILETYPE = %d AND A24 = 1 "
                    u"AND FolderId IN (SELECT Id FROM ORVIK_FOLDER WHERE status < %d)",
                    kAacFormat, kFolderAbsent),
             &recordings, nullptr, 0);
    counts[4] = static_cast<uint32_t>(recordings);
  }
  return kSqlOk;
}

int32_t CFolderTable::MarkStorageForScan(int32_t storage) {
  return Exec(Format(u"UPDATE ORVIK_FOLDER SET Status = %d WHERE storageid=%d and Status < %d",
                     kFolderToScan, storage, kFolderAbsent));
}

int32_t CFolderTable::SetFolderTreeState(int32_t id, int32_t tree) {
  if (tree != 1)
    return Exec(Format(u"UPDATE ORVIK_FOLDER SET Status = %d WHERE Id = %d", kFolderToScan, id));
  sqlite3_stmt* statement = nullptr;
  const int32_t rc = Prepare(
      Format(u"SELECT StorageId,FolderName FROM ORVIK_FOLDER WHERE Id = %d", id), &statement);
  if (rc != kSqlOk) return rc;
  if (Step(statement) != kSqlRow) {
    Finalize(statement);
    return kListBadArg;
  }
  const int32_t storage = ColumnInt(statement, 0);
  const std::u16string pattern = std::u16string(ColumnText(statement, 1)) + u"%";
  Finalize(statement);
  const WCHAR* texts[] = {pattern.c_str()};
  return Exec(Format(u"UPDATE ORVIK_FOLDER SET Status = %d WHERE StorageId = %d AND FolderName "
                     u"LIKE ?",
                     kFolderToScan, storage),
              texts, 1);
}

int32_t CFolderTable::OnCardChange(int32_t storage, const WCHAR* mount, int32_t removed) {
  const std::u16string given = mount ? mount : u"";
  if (removed) {
    const std::u16string lowered = Lowered(given);
    for (int32_t i = 0; m_lib->storages && i < m_lib->storages->Count(); ++i) {
      auto* card = static_cast<MediaCard*>(m_lib->storages->GetAt(i));
      if (lowered == card->mount) {
        SysMemFree(m_pool, card);
        m_lib->storages->RemoveAt(i);
        break;
      }
    }
    Exec(
        Format(u"UPDATE ORVIK_FOLDER SET Status = Status + %d WHERE StorageId <> 0 AND Status < "
               u"%d",
               kFolderAbsent, kFolderAbsent));
    return kSqlOk;
  }
  int32_t absentCards = 0;
  QueryInt(Format(u"SELECT COUNT(DISTINCT(StorageId)) FROM ORVIK_FOLDER WHERE Status >= %d ",
                  kFolderAbsent),
           &absentCards, nullptr, 0);
  if (absentCards > kRememberedAbsentCards) {
    const std::u16string now = UtcNowText();
    const WCHAR* texts[] = {now.c_str()};
    if (Exec(Format(u"UPDATE ORVIK_FOLDER SET InsertDate = ? WHERE StorageId = %d", storage), texts,
             1) == kSqlOk) {
      int32_t oldest = 0;
      QueryInt(Format(u"SELECT DISTINCT(StorageId) FROM ORVIK_FOLDER WHERE StorageId > 0 AND "
                      u"Status >= %d ORDER BY InsertDate ASC LIMIT 0,1",
                      kFolderAbsent),
               &oldest, nullptr, 0);
      if (oldest > 0) Exec(Format(u"DELETE FROM ORVIK_FOLDER WHERE StorageId = %d", oldest));
    }
  }
  Exec(Format(u"UPDATE ORVIK_FOLDER SET Status = Status - %d WHERE StorageId = %d AND Status > %d",
              kFolderAbsent, storage, 3));
  MediaCard* known = nullptr;
  for (int32_t i = 0; m_lib->storages && i < m_lib->storages->Count(); ++i) {
    auto* card = static_cast<MediaCard*>(m_lib->storages->GetAt(i));
    if (SameIgnoringCase(given, card->mount)) known = card;
  }
  if (known)
    known->id = storage;
  else
    AddCard(m_lib, given, storage);
  std::u16string root = Lowered(ToStoredPath(m_lib, storage, given.c_str()));
  DropTrailingBackslash(root);
  const WCHAR* texts[] = {root.c_str()};
  int32_t rootId = 0;
  if (QueryInt(
          Format(u"SELECT Id From ORVIK_FOLDER WHERE StorageId = %d AND FolderName = ?", storage),
          &rootId, texts, 1) == kSqlOk)
    SetFolderTreeState(rootId, 1);
  return kSqlOk;
}

// ---- folder properties ------------------------------------------------------------

int32_t CFolderTable::ReadName(int32_t id, void* buffer, int32_t* size) {
  if (!buffer || !size) return kListBadArg;
  if (*size > 0) SysMemSet(buffer, 0, static_cast<size_t>(*size));
  sqlite3_stmt* statement = nullptr;
  if (Prepare(Format(u"SELECT FolderName FROM ORVIK_FOLDER WHERE Id = %d", id), &statement) !=
      kSqlOk)
    return kSqlOk;
  if (Step(statement) == kSqlRow) {
    const WCHAR* name = ColumnText(statement, 0);
    const int32_t bytes = name ? static_cast<int32_t>(SysWcsLen(name) * sizeof(WCHAR)) : 0;
    if (bytes > *size) {
      *size = bytes;
    } else {
      if (bytes) SysMemCopy(buffer, name, static_cast<size_t>(bytes));
      *size = bytes;
    }
  }
  Finalize(statement);
  return kSqlOk;
}

int32_t CFolderTable::GetValue(int32_t id, uint32_t code, void* buffer, int32_t* size) {
  if (!buffer || !size) return kListBadArg;
  switch (code) {
    case 0xDC07:
    case 0xDC44: return ReadName(id, buffer, size);
    case 0xDC41: {
      if (*size < 16) return kListUnsupported;
      const int32_t room = *size;
      ReadName(id, buffer, size);
      std::u16string name;
      if (*size <= room && *size > 0)
        name.assign(static_cast<const char16_t*>(buffer), static_cast<size_t>(*size) / 2);
      SysMemSet(buffer, 0, static_cast<size_t>(room));
      ObjectIdOfName(name.c_str(), static_cast<uint8_t*>(buffer));
      *size = 16;
      return kSqlOk;
    }
    default: break;
  }
  const MediaLibItem* item = FindItem(id);
  if (!item) return kListUnsupported;
  const int32_t word4[] = {id, item->values[0], 0x1111, 0};
  const int16_t folderFormat = 0x3001, zero16 = 0, generic = 1;
  const uint8_t zero8 = 0;
  switch (code) {
    case 1: return PutValue(&word4[0], 4, buffer, size);
    case 2: return PutValue(&word4[1], 4, buffer, size);
    case 3:
    case 7: {
      const WCHAR* text = item->texts[code == 3 ? 0 : 2];
      const int32_t bytes = text ? static_cast<int32_t>(SysWcsLen(text) * sizeof(WCHAR)) : 0;
      if (!bytes) {
        SysMemSet(buffer, 0, static_cast<size_t>(*size > 0 ? *size : 0));
        *size = 0;
        return kListUnsupported;
      }
      return PutValue(text, bytes, buffer, size);
    }
    case 0xDC01: return PutValue(&word4[2], 4, buffer, size);
    case 0xDC02: return PutValue(&folderFormat, 2, buffer, size);
    case 0xDC03: return PutValue(&zero16, 2, buffer, size);
    case 0xDC05: return PutValue(&generic, 2, buffer, size);
    case 0xDC06: return PutValue(&word4[3], 4, buffer, size);
    case 0xDC4F: return PutValue(&zero8, 1, buffer, size);
    default: return kListUnsupported;
  }
}

int32_t CFolderTable::SetValue(int32_t id, uint32_t code, const void* data, int32_t size) {
  if (!data) return kListBadArg;
  switch (code) {
    case 2:
    case 0xDC0B: {
      int32_t parent = 0;
      SysMemCopy(&parent, data, size >= 4 ? 4 : 0);
      return Exec(Format(u"UPDATE ORVIK_FOLDER SET ParentId = %d WHERE ID = %d", parent, id));
    }
    case 7: {
      const auto* text = static_cast<const WCHAR*>(data);
      if (SysWcsLen(text) >= kDescriptionLimit) return kListBadArg;
      const WCHAR* texts[] = {text};
      const int32_t rc =
          Exec(Format(u"UPDATE ORVIK_FOLDER SET Description = ? WHERE ID = %d", id), texts, 1);
      if (rc != kSqlOk) return rc;
      MediaLibItem* item = FindItem(id);
      if (!item) return Count() ? kListBadArg : kSqlOk;
      const size_t bytes = (SysWcsLen(text) + 1) * sizeof(WCHAR);
      auto* copy = static_cast<WCHAR*>(SysMemAlloc(m_pool, bytes));
      if (!copy) return kListNoMemory;
      SysMemCopy(copy, text, bytes);
      if (item->texts[2]) SysMemFree(m_pool, item->texts[2]);
      item->texts[2] = copy;
      return kSqlOk;
    }
    case 0xDC07: {
      const auto* path = static_cast<const WCHAR*>(data);
      const std::u16string stored = ToStoredPath(m_lib, CardIdOfPath(m_lib, path), path);
      const WCHAR* texts[] = {stored.c_str()};
      return Exec(Format(u"UPDATE ORVIK_FOLDER SET FolderName = ? WHERE ID = %d", id), texts, 1);
    }
    case 0xDC01:
    case 0xDC04:
    case 0xDC05:
    case 0xDC06:
    case 0xDC09:
    case 0xDC41:
    case 0xDC44:
    case 0xDC4F: return kSqlOk;
    default: return kListUnsupported;
  }
}

// ---- the folder handle ---------------------------------------------------------------

CFolderHandle::CFolderHandle(MediaLibState* lib) : CMediaLibHandle(lib) {
  m_table = new CFolderTable(lib);
}

int32_t CFolderHandle::Open(const MediaQuerySpec* query) {
  // The folder list has no query of its own to copy.
  if (query) return kListBadArg;
  const int32_t rc = CMediaLibHandle::Open(query);
  if (rc != kSqlOk) return rc;
  if (!query) {
    // No record: the folder list of every storage.
    m_table->Attach(m_lib, 1);
    m_table->SetQuery(nullptr);
  }
  return CSchemaTable(m_lib).CreateSchema();
}
