#include "mlmedia.h"

#include <sqlite3.h>

#include <string>

#include "media/sys.h"
#include "media/sysfile.h"
#include "mlfiletypes.h"
#include "mlfolders.h"
#include "mlscan.h"

namespace {

constexpr int32_t kPathChars = 520;
constexpr int32_t kGroupingNameChars = 259;
constexpr int32_t kTitleCut = 4;
constexpr uint16_t kAacFormat = 0xB903;
#define RECORDINGS_FOLDER u"\\sdmmc\\my music\\recordings"

enum class Kind { Int, Short, Long, Byte, Text };

struct Column {
  uint32_t code;
  const char16_t* name;
  Kind kind;
  bool settable;
};

// Properties kept in one column of the record.
const Column kColumns[] = {
    {2, u"A21", Kind::Int, true},
    {0xD901, u"A17", Kind::Byte, false},
    {0xDC01, u"StorageId", Kind::Int, true},
    {0xDC02, u"Type", Kind::Short, false},
    {0xDC04, u"Size", Kind::Long, true},
    {0xDC08, u"T1", Kind::Text, false},
    {0xDC09, u"T2", Kind::Text, true},
    {0xDC0B, u"FolderId", Kind::Int, true},
    {0xDC44, u"S1", Kind::Text, true},
    {0xDC4B, u"S3", Kind::Text, false},
    {0xDC87, u"A11", Kind::Int, true},
    {0xDC88, u"A12", Kind::Int, true},
    {0xDC89, u"A13", Kind::Int, true},
    {0xDC8A, u"A15", Kind::Int, true},
    {0xDC8B, u"A14", Kind::Int, true},
    {0xDC91, u"A19", Kind::Int, false},
    {0xFF01, u"Id", Kind::Int, false},
    {0xFF02, u"A22", Kind::Int, true},
    {0xFF03, u"A7", Kind::Int, true},
    {0xFF04, u"A8", Kind::Int, true},
    {0xFF05, u"T4", Kind::Text, false},
    {0xFF06, u"T1", Kind::Text, false},
    {0xFF07, u"A17", Kind::Byte, false},
    {0xFF08, u"A16", Kind::Int, false},
    {0xFF10, u"S2", Kind::Text, true},
    {0xFF11, u"A24", Kind::Int, true},
    {0xFF12, u"A10", Kind::Int, true},
    {0xFF13, u"A9", Kind::Int, true},
};

struct Grouping {
  uint32_t code;
  int32_t type;  // its column is A(type + 1)
};
const Grouping kGroupings[] = {{0xDC9A, 3}, {0xDC46, 4}, {0xDC8C, 5}};

const Column* ColumnOf(uint32_t code) {
  for (const Column& c : kColumns)
    if (c.code == code) return &c;
  return nullptr;
}

const Grouping* GroupingOf(uint32_t code) {
  for (const Grouping& g : kGroupings)
    if (g.code == code) return &g;
  return nullptr;
}

int32_t IntOf(const void* data, int32_t size) {
  int32_t value = 0;
  SysMemCopy(&value, data, static_cast<size_t>(size < 0 ? 0 : size > 4 ? 4 : size));
  return value;
}

std::u16string TextOf(const void* data, int32_t chars) {
  const auto* text = static_cast<const WCHAR*>(data);
  return std::u16string(text,
                        SysWcsLen(text) < static_cast<size_t>(chars) ? SysWcsLen(text) : chars);
}

}  // namespace

void CMediaBaseTable::DropItem(int32_t index) {
  MediaLibItem* item = Item(index);
  if (!item) return;
  if (item->marked) --markedCount;
  FreeItem(item);
  m_items.RemoveAt(index);
}

int32_t CMediaBaseTable::IsA17List() const {
  return m_query && m_query->queryType == kQueryMedia && m_query->tail.media.a17Only == 1;
}

int32_t CMediaBaseTable::Unknown(int32_t type) {
  Exec(Format(u"INSERT INTO ORVIK_MEDIA_RESEARCH(Type,Level,Description) VALUES(%d,1,'Unknown')",
              type));
  sqlite3_stmt* statement = nullptr;
  int32_t id = 0;
  if (Prepare(Format(u"SELECT Id FROM ORVIK_MEDIA_RESEARCH WHERE Type = %d AND Description = "
                     u"'Unknown'",
                     type),
              &statement) == kSqlOk) {
    if (Step(statement) == kSqlRow) id = ColumnInt(statement, 0);
    Finalize(statement);
  }
  return id;
}

int32_t CMediaBaseTable::AddFile(const WCHAR* path, int32_t* id) {
  if (!path) return kListBadArg;
  // Cut to the record's room first, so nothing later is cut mid-way.
  const std::u16string given = TextOf(path, kPathChars - 1);
  const int32_t storage = CardIdOfPath(m_lib, given.c_str());
  std::u16string stored = ToStoredPath(m_lib, storage, given.c_str());
  const size_t slash = stored.rfind(u'\\');
  if (slash == std::u16string::npos) return kListUnsupported;
  std::u16string folder = stored.substr(0, slash);
  const std::u16string file = stored.substr(slash + 1);
  const uint16_t format = GetMediaFormatCode(given.c_str());
  const int32_t recording =
      SysWcsICmp(folder.c_str(), RECORDINGS_FOLDER) == 0 && format == kAacFormat;
  LowerCasePath(folder.data());
  int32_t folderId = 0;
  {
    const WCHAR* texts[] = {folder.c_str()};
    sqlite3_stmt* statement = nullptr;
    if (Prepare(Format(u"SELECT Id From ORVIK_FOLDER WHERE StorageId = %d AND FolderName = ? "
                       u"LIMIT 0,1",
                       storage),
                &statement, texts, 1) == kSqlOk) {
      if (Step(statement) == kSqlRow) folderId = ColumnInt(statement, 0);
      Finalize(statement);
    }
  }
  // Local file times, as the folder scan stores them, so the next scan
  // does not take the file for changed.
  MediaDateTime created{}, written{};
  SysFileInfo info{};
  if (SysGetFileInfo(&info, given.c_str())) {
    GetFileDateTimes(info, &created, &written);
  } else {
    GetUtcDateTime(&created);
    written = created;
  }
  WCHAR t1[20], t2[20];
  FormatMediaDateTime(created, t1);
  FormatMediaDateTime(written, t2);
  std::u16string name = stored;
  LowerCasePath(name.data());
  const std::u16string title =
      file.size() > kTitleCut ? file.substr(0, file.size() - kTitleCut) : std::u16string();
  const int32_t type =
      ClassifyMediaPath(given.c_str(), m_lib->photoExtensions, m_lib->musicExtensions,
                        m_lib->videoExtensions, m_lib->audiobookExtensions);
  const WCHAR* texts[] = {name.c_str(), t1, t2, title.c_str()};
  int32_t rc = kListUnsupported;
  if (type == kMediaPhoto) {
    // A photo added one by one (a camera capture) is never read by the scan's
    // detail pass: its size is read here, or the information screen says 0 X 0.
    int32_t width = 0, height = 0;
    ReadPhotoPixelSize(given.c_str(), &width, &height);
    rc = Exec(Format(u"INSERT INTO ORVIK_MEDIA_BASE(FolderId,StorageId,Type,FileType,Status,Name,"
                     u"A1,A2,A3,A11,A12,T1,T2,S1) VALUES(%d,%d,%d,%d,0,?,%d,%d,%d,%d,%d,?,?,?)",
                     folderId, storage, type, format, created.year, created.month, created.day,
                     width, height),
              texts, 4);
  } else if (type == kMediaVideo || type == kMediaAudiobook) {
    rc = Exec(Format(u"INSERT INTO ORVIK_MEDIA_BASE(FolderId,StorageId,Type,FileType,Status,Name,"
                     u"A1,A2,A3,T1,T2,S1) VALUES(%d,%d,%d,%d,0,?,%d,%d,%d,?,?,?)",
                     folderId, storage, type, format, created.year, created.month, created.day),
              texts, 4);
  } else if (type == kMediaMusic) {
    const int32_t album = Unknown(3), artist = Unknown(4), genre = Unknown(5);
    rc = Exec(Format(u"INSERT INTO ORVIK_MEDIA_BASE(FolderId,StorageId,Type,FileType,Status,Name,"
                     u"A1,A2,A3,A4,A5,A6,A24,T1,T2,S1) "
                     u"VALUES(%d,%d,%d,%d,0,?,%d,%d,%d,%d,%d,%d,%d,?,?,?)",
                     folderId, storage, type, format, created.year, created.month, created.day,
                     album, artist, genre, recording),
              texts, 4);
  }
  if (rc == kSqlOk && id) {
    sqlite3_stmt* statement = nullptr;
    if (Prepare(
            Format(u"SELECT Id From ORVIK_MEDIA_BASE WHERE FolderId = %d AND Name = ?", folderId),
            &statement, texts, 1) == kSqlOk) {
      if (Step(statement) == kSqlRow) *id = ColumnInt(statement, 0);
      Finalize(statement);
    }
  }
  const int32_t committed = Commit();
  if (rc == kSqlOk && committed != kSqlOk) return kListUnsupported;  // not stored after all
  return rc == kSqlFailed ? kListUnsupported : rc;
}

int32_t CMediaBaseTable::DeleteItem(int32_t id, int32_t mode) {
  int32_t rc = kSqlOk;
  if (mode == 1) rc = Exec(Format(u"DELETE FROM ORVIK_MEDIA_BASE WHERE Id = %d", id));
  int32_t index = 0;
  if (rc == kSqlOk && FindItem(id, &index)) DropItem(index);
  return rc;
}

int32_t CMediaBaseTable::SetGrouping(int32_t id, int32_t type, const WCHAR* name) {
  const WCHAR* texts[] = {name};
  Exec(Format(u"INSERT INTO ORVIK_MEDIA_RESEARCH(Type,Description) VALUES(%d,?)", type), texts, 1);
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(
      Format(u"SELECT Id FROM ORVIK_MEDIA_RESEARCH WHERE Type = %d AND Description = ?", type),
      &statement, texts, 1);
  if (rc != kSqlOk) return rc;
  int32_t grouping = 0;
  rc = Step(statement);
  if (rc == kSqlRow) grouping = ColumnInt(statement, 0);
  Finalize(statement);
  if (grouping <= 0) return rc;
  return Exec(
      Format(u"UPDATE ORVIK_MEDIA_BASE SET A%d = %d WHERE Id = %d", type + 1, grouping, id));
}

int32_t CMediaBaseTable::SetListPosition(int32_t id, const char16_t* column, int32_t value) {
  const bool a17 = column[2] == u'7';
  if (id != 0 && value != 0) {
    const std::u16string now = UtcNowText();
    const WCHAR* texts[] = {now.c_str()};
    return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = %d,T3 = ? WHERE ID = %d AND %s = 0",
                       column, value, id, column),
                texts, 1);
  }
  if (id != 0) {
    const int32_t rc =
        Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = %d WHERE ID = %d", column, 0, id));
    orderChanged = 1;
    int32_t index = 0;
    const bool listed = a17 ? IsA17List() : (m_query && m_query->tail.media.a16Only == 1);
    if (rc == kSqlOk && listed && FindItem(id, &index)) DropItem(index);
    return rc;
  }
  const int32_t rc = Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = %d WHERE TYPE = %d AND %s > 0",
                                 column, 0, 2, column));
  if (rc == kSqlOk && (!a17 || IsA17List())) {
    Close();
    markedCount = 0;
  }
  if (a17) orderChanged = 0;
  return rc;
}

int32_t CMediaBaseTable::SetExtend(int32_t id, uint32_t code, const WCHAR* text) {
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(Format(u"SELECT Id From ORVIK_MEDIA_BASE WHERE Id = %d", id), &statement);
  if (rc != kSqlOk) return rc;
  rc = Step(statement);
  Finalize(statement);
  if (rc != kSqlRow) return rc;
  const WCHAR* texts[] = {text};
  rc = Exec(Format(u"INSERT INTO ORVIK_MEDIA_EXTEND(ExtendId,Name,S1) VALUES(%d,%d,?)", id,
                   static_cast<int32_t>(code)),
            texts, 1);
  if (rc == kSqlOk) return rc;
  return Exec(Format(u"UPDATE ORVIK_MEDIA_EXTEND SET S1 = ? WHERE ExtendId = %d AND Name = %d", id,
                     static_cast<int32_t>(code)),
              texts, 1);
}

int32_t CMediaBaseTable::SetValue(int32_t id, uint32_t code, const void* data, int32_t size) {
  if (!data) return kListBadArg;
  switch (code) {
    case 0xDC03:
    case 0xDC05:
    case 0xDC06:
    case 0xDC41:
    case 0xDC4F: return kSqlOk;
    case 0xDC02:
    case 0xDC08:
    case 0xFF06:
    case 0xFF09: return kListUnsupported;
    case 0xDC91:
      return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET A19 = A19 + 1 WHERE ID = %d", id));
    case 0xFF05: {
      const std::u16string now = UtcNowText();
      const WCHAR* texts[] = {now.c_str()};
      return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET T4 = ? WHERE Id = %d", id), texts, 1);
    }
    case 0xFF07: return SetListPosition(id, u"A17", IntOf(data, size));
    case 0xFF08: return SetListPosition(id, u"A16", IntOf(data, size));
    case 0xDC07: {
      const std::u16string given = TextOf(data, kPathChars - 1);
      std::u16string stored =
          ToStoredPath(m_lib, CardIdOfPath(m_lib, given.c_str()), given.c_str());
      LowerCasePath(stored.data());
      const WCHAR* texts[] = {stored.c_str()};
      const int32_t rc =
          Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET Name = ? WHERE ID = %d", id), texts, 1);
      MediaLibItem* item = rc == kSqlOk ? FindItem(id) : nullptr;
      if (item) {
        WCHAR* copy = static_cast<WCHAR*>(SysMemAlloc(m_pool, (given.size() + 1) * sizeof(WCHAR)));
        if (!copy) return kListNoMemory;
        SysMemCopy(copy, given.c_str(), (given.size() + 1) * sizeof(WCHAR));
        if (item->texts[0]) SysMemFree(m_pool, item->texts[0]);
        item->texts[0] = copy;
      }
      return rc;
    }
    default: break;
  }
  if (const Grouping* g = GroupingOf(code))
    return SetGrouping(id, g->type, TextOf(data, kGroupingNameChars).c_str());
  const Column* column = ColumnOf(code);
  if (code == 0xDC99)
    return Exec(
        Format(u"UPDATE ORVIK_MEDIA_BASE SET A20 = %d WHERE ID = %d", IntOf(data, size), id));
  if (!column || !column->settable) return SetExtend(id, code, TextOf(data, kPathChars).c_str());
  int32_t rc;
  if (column->kind == Kind::Text) {
    const std::u16string text = TextOf(data, kPathChars);
    const WCHAR* texts[] = {text.c_str()};
    rc = Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = ? WHERE Id = %d", column->name, id), texts,
              1);
    MediaLibItem* item = rc == kSqlOk ? FindItem(id) : nullptr;
    const int32_t slot = code == 0xDC44 ? 1 : code == 0xFF10 ? 2 : -1;
    if (item && slot > 0) {
      WCHAR* copy = static_cast<WCHAR*>(SysMemAlloc(m_pool, (text.size() + 1) * sizeof(WCHAR)));
      if (!copy) return kListNoMemory;
      SysMemCopy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
      if (item->texts[slot]) SysMemFree(m_pool, item->texts[slot]);
      item->texts[slot] = copy;
    }
  } else {
    const int32_t value = IntOf(data, size);
    rc =
        Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = %d WHERE ID = %d", column->name, value, id));
    if (rc == kSqlOk && code == 0xDC8A)
      if (MediaLibItem* item = FindItem(id)) item->values[4] = value;
  }
  if (rc == kSqlOk && (code == 0xFF04 || code == 0xFF11)) Commit();
  return rc;
}

int32_t CMediaBaseTable::ReadPath(int32_t id, std::u16string& path) {
  sqlite3_stmt* statement = nullptr;
  const int32_t rc = Prepare(
      Format(u"SELECT Name, StorageId FROM ORVIK_MEDIA_BASE WHERE Id = %d", id), &statement);
  if (rc != kSqlOk) return kListUnsupported;
  const bool found = Step(statement) == kSqlRow;
  if (found) path = ToMountPath(m_lib, ColumnInt(statement, 1), ColumnText(statement, 0));
  Finalize(statement);
  return found ? kSqlOk : kListUnsupported;
}

int32_t CMediaBaseTable::AlbumArtPath(int32_t id, std::u16string& path) {
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(
      Format(u"SELECT Name,StorageId,A4,A23 FROM ORVIK_MEDIA_BASE WHERE Id = %d", id), &statement);
  if (rc != kSqlOk) return kListUnsupported;
  if (Step(statement) != kSqlRow) {
    Finalize(statement);
    return kListUnsupported;
  }
  const int32_t album = ColumnInt(statement, 2);
  if (ColumnInt(statement, 3) != 0) {
    path = ToMountPath(m_lib, ColumnInt(statement, 1), ColumnText(statement, 0));
    Finalize(statement);
    return kSqlOk;
  }
  Finalize(statement);
  // Another music file of the album that carries a picture.
  rc = Prepare(Format(u"SELECT Name,StorageId FROM ORVIK_MEDIA_BASE WHERE Type = 2 AND A4 = %d "
                      u"AND A23 = 1 AND Status < 3 AND FolderId IN(SELECT Id FROM ORVIK_FOLDER "
                      u"WHERE Status < 2) LIMIT 0,1",
                      album),
               &statement);
  if (rc != kSqlOk) return kListBadArg;
  rc = kListBadArg;
  if (Step(statement) == kSqlRow) {
    path = ToMountPath(m_lib, ColumnInt(statement, 1), ColumnText(statement, 0));
    rc = kSqlOk;
  }
  Finalize(statement);
  return rc;
}

int32_t CMediaBaseTable::GetValue(int32_t id, uint32_t code, void* buffer, int32_t* size) {
  if (!buffer || !size) return kListBadArg;
  auto text = [&](const std::u16string& value) {
    return PutValue(value.c_str(), static_cast<int32_t>((value.size() + 1) * sizeof(WCHAR)), buffer,
                    size);
  };
  if (const MediaLibItem* item = FindItem(id)) {
    const WCHAR* cached = code == 0xDC07   ? item->texts[0]
                          : code == 0xDC44 ? item->texts[1]
                          : code == 0xFF10 ? item->texts[2]
                          : code == 0xFF09 ? item->texts[3]
                                           : nullptr;
    if (cached) {
      const int32_t bytes = static_cast<int32_t>((SysWcsLen(cached) + 1) * sizeof(WCHAR));
      if (bytes <= *size) return PutValue(cached, bytes, buffer, size);
    }
    if (code == 0xDC8A && *size >= 4) return PutValue(&item->values[4], 4, buffer, size);
  }
  if (*size > 0) SysMemSet(buffer, 0, static_cast<size_t>(*size));
  std::u16string path;
  if (ReadPath(id, path) != kSqlOk) return kListUnsupported;
  const int16_t zero16 = 0;
  const uint8_t zero8 = 0;
  switch (code) {
    case 0xDC07: return text(path);
    case 0xDC03:
    case 0xDC05:
    case 0xDC06: return PutValue(&zero16, 2, buffer, size);
    case 0xDC4F: return PutValue(&zero8, 1, buffer, size);
    case 0xDC41: {
      if (*size < 16) return kListUnsupported;
      uint8_t id16[16];
      const int32_t room = *size / 2;
      ObjectIdOfName(static_cast<int32_t>(path.size()) < room ? path.c_str() : u"", id16);
      SysMemSet(buffer, 0, static_cast<size_t>(*size));
      SysMemCopy(buffer, id16, 16);
      *size = 16;
      return kSqlOk;
    }
    case 0xFF09: {
      std::u16string art;
      const int32_t rc = AlbumArtPath(id, art);
      if (rc != kSqlOk) return rc;
      const int32_t bytes = static_cast<int32_t>((art.size() + 1) * sizeof(WCHAR));
      if (bytes > *size) {
        *size = bytes;
        return kListBadArg;
      }
      if (MediaLibItem* item = FindItem(id)) {
        auto* copy = static_cast<WCHAR*>(SysMemAlloc(m_pool, static_cast<size_t>(bytes)));
        if (copy) {
          SysMemCopy(copy, art.c_str(), static_cast<size_t>(bytes));
          if (item->texts[3]) SysMemFree(m_pool, item->texts[3]);
          item->texts[3] = copy;
        }
      }
      return text(art);
    }
    default: break;
  }
  sqlite3_stmt* statement = nullptr;
  const Grouping* g = GroupingOf(code);
  const Column* column = ColumnOf(code);
  int32_t rc;
  if (g)
    rc = Prepare(Format(u"SELECT Description FROM ORVIK_MEDIA_RESEARCH WHERE Id = (SELECT A%d "
                        u"FROM ORVIK_MEDIA_BASE WHERE Id = %d)",
                        g->type + 1, id),
                 &statement);
  else if (column)
    rc = Prepare(Format(u"SELECT %s FROM ORVIK_MEDIA_BASE WHERE Id = %d", column->name, id),
                 &statement);
  else
    rc = Prepare(Format(u"SELECT S1 FROM ORVIK_MEDIA_EXTEND WHERE ExtendId = %d AND Name = %d", id,
                        static_cast<int32_t>(code)),
                 &statement);
  if (rc != kSqlOk) return rc;
  if (Step(statement) != kSqlRow) {
    Finalize(statement);
    return kListUnsupported;
  }
  const Kind kind = column && !g ? column->kind : Kind::Text;
  switch (kind) {
    case Kind::Int: {
      const int32_t v = ColumnInt(statement, 0);
      rc = PutValue(&v, 4, buffer, size);
      break;
    }
    case Kind::Short: {
      const int16_t v = static_cast<int16_t>(ColumnInt(statement, 0));
      rc = PutValue(&v, 2, buffer, size);
      break;
    }
    case Kind::Byte: {
      const uint8_t v = static_cast<uint8_t>(ColumnInt(statement, 0));
      rc = PutValue(&v, 1, buffer, size);
      break;
    }
    case Kind::Long: {
      const int64_t v = sqlite3_column_int64(statement, 0);
      rc = PutValue(&v, 8, buffer, size);
      break;
    }
    case Kind::Text: {
      const WCHAR* value = ColumnText(statement, 0);
      rc = text(value ? value : u"");
      break;
    }
  }
  Finalize(statement);
  return rc;
}
