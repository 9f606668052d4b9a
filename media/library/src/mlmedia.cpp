/*
 * Adds, edits and reads single media records in SQLite and keeps the loaded list in step with
 * them. A property code picks the path: SetValue and GetValue treat codes with rules of their own,
 * then use the tables of columns and groupings, and leave the rest to the extend table. GetValue
 * answers from the list item where it can and otherwise reads the row into m_record. An edit goes
 * to the database first and reaches the item or the cached record only if that worked. Attach
 * fetches the ids of the unnamed groupings that AddFile gives to new music.
 */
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
// Characters taken off a file name to make the title: "song.mp3" gives "song".
constexpr int32_t kTitleCut = 4;
constexpr uint16_t kAacFormat = 0xB903;
#define RECORDINGS_FOLDER u"\\sdmmc\\my music\\recordings"

// Also the width GetValue writes: 4 bytes for Int, 2 for Short, 8 for Long, 1 for Byte, and for
// Text the characters with their terminator.
enum class Kind { Int, Short, Long, Byte, Text };

// Links a property code to its column. Two codes may share a column, as 0xDC08 and 0xFF06 share
// T1. A code that is not settable and has no case of its own in SetValue is written to the extend
// table.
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

// Codes whose value is a name in the research table; the media record holds only the id of that
// name.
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

// Copies at most four bytes into a zeroed value, so shorter data works too; a size of 0 or less
// gives 0.
int32_t IntOf(const void* data, int32_t size) {
  int32_t value = 0;
  SysMemCopy(&value, data, static_cast<size_t>(size < 0 ? 0 : size > 4 ? 4 : size));
  return value;
}

// The data must end in a zero character: the length is found by looking for it, not from the size
// the caller gave.
std::u16string TextOf(const void* data, int32_t chars) {
  const auto* text = static_cast<const WCHAR*>(data);
  return std::u16string(text,
                        SysWcsLen(text) < static_cast<size_t>(chars) ? SysWcsLen(text) : chars);
}

}  // namespace

// Takes one item off the list, not out of the database. The mark is counted down first, while the
// item can still be read; an index without an item does nothing.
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

CMediaBaseTable::~CMediaBaseTable() = default;

int32_t CMediaBaseTable::Attach(MediaLibState* lib, int32_t loadMode) {
  CMediaQuery::Attach(lib, loadMode);
  // Nothing read through an earlier attachment may answer for this one.
  m_record.reset();
  positionX = positionY = -1;
  unknownAlbum = unknownArtist = unknownGenre = 0;
  if (lib && lib->db) {
    // A null name asks for the grouping that stands for an unknown album, artist or genre. The
    // results are not checked here, because Unknown tries again for an id that is still 0.
    FindOrCreateGrouping(3, nullptr, &unknownAlbum);
    FindOrCreateGrouping(4, nullptr, &unknownArtist);
    FindOrCreateGrouping(5, nullptr, &unknownGenre);
  }
  return kSqlOk;
}

// The id fetched at Attach; looked up again when that found none.
int32_t CMediaBaseTable::Unknown(int32_t type) {
  int32_t& id = type == 3 ? unknownAlbum : type == 4 ? unknownArtist : unknownGenre;
  if (id <= 0) FindOrCreateGrouping(type, nullptr, &id);
  return id;
}

// Adds one file without a scan: works out the card and the stored path, finds the folder, reads
// the times, inserts by type and commits. If asked, it then looks up the new record's id. A path
// with no backslash in its stored form, or a type that has no insert below, gives
// kListUnsupported.
int32_t CMediaBaseTable::AddFile(const WCHAR* path, int32_t* id) {
  if (!path) return kListBadArg;
  // Cut to the record's room first, so nothing later is cut mid-way.
  const std::u16string given = TextOf(path, kPathChars - 1);
  const int32_t storage = CardIdOfPath(m_lib, given.c_str());
  std::u16string stored = ToStoredPath(m_lib, storage, given.c_str());
  const size_t slash = stored.rfind(u'\\');
  if (slash == std::u16string::npos) return kListUnsupported;
  // Folder and file are copies, so lowering the folder later leaves the file name, and the title
  // cut from it, as they are.
  std::u16string folder = stored.substr(0, slash);
  const std::u16string file = stored.substr(slash + 1);
  const uint16_t format = GetMediaFormatCode(given.c_str());
  // Both must hold: the file lies directly in the recordings folder and has the AAC format. The
  // result is kept in A24 of a music record.
  const int32_t recording =
      SysWcsICmp(folder.c_str(), RECORDINGS_FOLDER) == 0 && format == kAacFormat;
  // The lookup below compares FolderName exactly, so the folder is lowered first.
  LowerCasePath(folder.data());
  // Stays 0 when the folder has no row yet; the file is added all the same.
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
    // With no file information the present UTC time serves as both dates.
    GetUtcDateTime(&created);
    written = created;
  }
  WCHAR t1[20], t2[20];
  FormatMediaDateTime(created, t1);
  FormatMediaDateTime(written, t2);
  std::u16string name = stored;
  LowerCasePath(name.data());
  // A name of four characters or fewer leaves nothing to cut and gives an empty title.
  const std::u16string title =
      file.size() > kTitleCut ? file.substr(0, file.size() - kTitleCut) : std::u16string();
  const int32_t type =
      ClassifyMediaPath(given.c_str(), m_lib->photoExtensions, m_lib->musicExtensions,
                        m_lib->videoExtensions, m_lib->audiobookExtensions);
  // Bound by position, so the order must match the question marks of all three inserts: Name, T1,
  // T2, S1.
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
    // New music starts under the unknown groupings; SetGrouping replaces them once a name is set.
    const int32_t album = Unknown(3), artist = Unknown(4), genre = Unknown(5);
    rc = Exec(Format(u"INSERT INTO ORVIK_MEDIA_BASE(FolderId,StorageId,Type,FileType,Status,Name,"
                     u"A1,A2,A3,A4,A5,A6,A24,T1,T2,S1) "
                     u"VALUES(%d,%d,%d,%d,0,?,%d,%d,%d,%d,%d,%d,%d,?,?,?)",
                     folderId, storage, type, format, created.year, created.month, created.day,
                     album, artist, genre, recording),
              texts, 4);
  }
  // The id is found again by folder and lowered name, the same two values the insert used.
  if (rc == kSqlOk && id) {
    sqlite3_stmt* statement = nullptr;
    if (Prepare(
            Format(u"SELECT Id From ORVIK_MEDIA_BASE WHERE FolderId = %d AND Name = ?", folderId),
            &statement, texts, 1) == kSqlOk) {
      if (Step(statement) == kSqlRow) *id = ColumnInt(statement, 0);
      Finalize(statement);
    }
  }
  // Runs whether or not the insert worked, and its failure turns a successful insert into an
  // error.
  const int32_t committed = Commit();
  if (rc == kSqlOk && committed != kSqlOk) return kListUnsupported;  // not stored after all
  return rc == kSqlFailed ? kListUnsupported : rc;
}

// Mode 1 deletes the record; any other mode only takes the item off the list. If the delete fails,
// the item stays, so list and database still agree. The file itself is not touched here.
int32_t CMediaBaseTable::DeleteItem(int32_t id, int32_t mode) {
  int32_t rc = kSqlOk;
  if (mode == 1) rc = Exec(Format(u"DELETE FROM ORVIK_MEDIA_BASE WHERE Id = %d", id));
  int32_t index = 0;
  if (rc == kSqlOk && FindItem(id, &index)) DropItem(index);
  return rc;
}

// Puts a record under the album, artist or genre of this name, creating it if needed.
int32_t CMediaBaseTable::SetGrouping(int32_t id, int32_t type, const WCHAR* name) {
  const WCHAR* texts[] = {name};
  // The result is ignored on purpose: the select that follows finds the row whether it is new or
  // was there before.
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
  // Without a grouping the record keeps its old one, and the caller gets the code of the step.
  if (grouping <= 0) return rc;
  // Type 3 writes A4, type 4 A5 and type 5 A6.
  return Exec(
      Format(u"UPDATE ORVIK_MEDIA_BASE SET A%d = %d WHERE Id = %d", type + 1, grouping, id));
}

// Three uses in one: id and value set put the record into the list, value 0 takes it out, and id 0
// empties the list whatever the value.
int32_t CMediaBaseTable::SetListPosition(int32_t id, const char16_t* column, int32_t value) {
  // The third character tells A17 from A16.
  const bool a17 = column[2] == u'7';
  if (id != 0 && value != 0) {
    const std::u16string now = UtcNowText();
    const WCHAR* texts[] = {now.c_str()};
    // The last condition lets only a record outside the list in: one already there keeps its place
    // and its T3.
    return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = %d,T3 = ? WHERE ID = %d AND %s = 0",
                       column, value, id, column),
                texts, 1);
  }
  if (id != 0) {
    const int32_t rc =
        Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = %d WHERE ID = %d", column, 0, id));
    // Taking a record out leaves a gap in the places. With 1, 2 and 3 stored and 2 removed, the
    // next SaveOrder numbers the remaining two 1 and 2.
    orderChanged = 1;
    int32_t index = 0;
    const bool listed = a17 ? IsA17List() : (m_query && m_query->tail.media.a16Only == 1);
    // The item goes only if this handle shows the very list the record left; in other results it
    // stays.
    if (rc == kSqlOk && listed && FindItem(id, &index)) DropItem(index);
    return rc;
  }
  // Type 2 is music, so the other types keep their value in this column.
  const int32_t rc = Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = %d WHERE TYPE = %d AND %s > 0",
                                 column, 0, 2, column));
  if (rc == kSqlOk && (!a17 || IsA17List())) {
    // Only the items go: a pending order written back would put the
    // cleared records into the list again.
    CMediaLibTable::Close();
    m_record.reset();
    markedCount = 0;
  }
  if (a17) orderChanged = 0;
  return rc;
}

// Keeps a property that has no column of its own, as text under the record's id and the numeric
// code.
int32_t CMediaBaseTable::SetExtend(int32_t id, uint32_t code, const WCHAR* text) {
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(Format(u"SELECT Id From ORVIK_MEDIA_BASE WHERE Id = %d", id), &statement);
  if (rc != kSqlOk) return rc;
  rc = Step(statement);
  Finalize(statement);
  // No extend row is made for a record that does not exist; the caller gets the step's result.
  if (rc != kSqlRow) return rc;
  const WCHAR* texts[] = {text};
  // Insert first, update only if that fails, so a value stored before is overwritten.
  rc = Exec(Format(u"INSERT INTO ORVIK_MEDIA_EXTEND(ExtendId,Name,S1) VALUES(%d,%d,?)", id,
                   static_cast<int32_t>(code)),
            texts, 1);
  if (rc == kSqlOk) return rc;
  return Exec(Format(u"UPDATE ORVIK_MEDIA_EXTEND SET S1 = ? WHERE ExtendId = %d AND Name = %d", id,
                     static_cast<int32_t>(code)),
              texts, 1);
}

// Handles special codes in the switch, then groupings, then plain columns; what is left goes to
// SetExtend. The data pointer is required even for codes that ignore the value.
int32_t CMediaBaseTable::SetValue(int32_t id, uint32_t code, const void* data, int32_t size) {
  if (!data) return kListBadArg;
  switch (code) {
    // Accepted without storing anything: GetValue answers these with zero or with an id made from
    // the path.
    case 0xDC03:
    case 0xDC05:
    case 0xDC06:
    case 0xDC41:
    case 0xDC4F: return kSqlOk;
    // These can be read but not written.
    case 0xDC02:
    case 0xDC08:
    case 0xFF06:
    case 0xFF09: return kListUnsupported;
    // Counts one more use and ignores the value passed in. The used list sorts by this column.
    case 0xDC91:
      return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET A19 = A19 + 1 WHERE ID = %d", id));
    // The time of the call is stored, not the caller's data.
    case 0xFF05: {
      const std::u16string now = UtcNowText();
      const WCHAR* texts[] = {now.c_str()};
      return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET T4 = ? WHERE Id = %d", id), texts, 1);
    }
    case 0xFF07: return SetListPosition(id, u"A17", IntOf(data, size));
    case 0xFF08: return SetListPosition(id, u"A16", IntOf(data, size));
    // The database gets the stored path in lower case, while the list item keeps the path as
    // given, which GetValue then returns.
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
        // The new text is allocated before the old one is freed, so a lack of memory leaves the
        // item with a valid text.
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
  // Codes without a column, or with one that may not be set, are kept as text, so the data must be
  // a string here.
  if (!column || !column->settable) return SetExtend(id, code, TextOf(data, kPathChars).c_str());
  int32_t rc;
  if (column->kind == Kind::Text) {
    const std::u16string text = TextOf(data, kPathChars);
    const WCHAR* texts[] = {text.c_str()};
    rc = Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET %s = ? WHERE Id = %d", column->name, id), texts,
              1);
    MediaLibItem* item = rc == kSqlOk ? FindItem(id) : nullptr;
    // Only S1 and S2 have a copy in the list item, in slots 1 and 2; other text columns change in
    // the database alone.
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
    // GetValue answers A15 from the item, so the copy has to follow the column.
    if (rc == kSqlOk && code == 0xDC8A)
      if (MediaLibItem* item = FindItem(id)) item->values[4] = value;
    // A photo's position and A9 stay true in the record read last.
    if (rc == kSqlOk && m_record && m_record->id == id)
      if (code == 0xFF03 || code == 0xFF04 || code == 0xFF13)
        m_record->a[code == 0xFF03 ? 6 : code == 0xFF04 ? 7 : 8] = value;
  }
  // A position set as A7 and then A8 needs just the one commit, made after its second half.
  if (rc == kSqlOk && (code == 0xFF04 || code == 0xFF11)) Commit();
  return rc;
}

// Finds a field by its column name; an unknown name gives 0. "A17" is read as 17 and answered from
// a[16].
int64_t MediaRecordCache::Int(const char16_t* column) const {
  const std::u16string_view c(column);
  if (c == u"Id") return id;
  if (c == u"FolderId") return folderId;
  if (c == u"StorageId") return storageId;
  if (c == u"Type") return type;
  if (c == u"Size") return size;
  if (c == u"FileType") return fileType;
  if (c == u"Status") return status;
  if (c.size() >= 2 && c[0] == u'A') {
    int32_t n = 0;
    // Stops once the number passes 24, so a long run of digits cannot overflow.
    for (size_t i = 1; i < c.size() && n <= 24; ++i) n = n * 10 + (c[i] - u'0');
    if (n >= 1 && n <= 24) return a[n - 1];
  }
  return 0;
}

// Takes names of exactly two characters, T1 to T4 and S1 to S3: "S2" gives s[1]. Any other name
// gives null.
const std::u16string* MediaRecordCache::Text(const char16_t* column) const {
  // The order of the tests matters: a name of one character fails at its terminator, before the
  // third place is read.
  if (!column[0] || column[1] < u'1' || column[2]) return nullptr;
  const int32_t n = column[1] - u'1';
  if (column[0] == u'T' && n < 4) return &t[n];
  if (column[0] == u'S' && n < 3) return &s[n];
  return nullptr;
}

// Reads one whole row into m_record, replacing what was there. A missing row gives kSqlDone.
int32_t CMediaBaseTable::ReadRecord(int32_t id) {
  // Dropped first, so that after a failure no caller can take the previous record for this one.
  m_record.reset();
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(Format(u"SELECT * FROM ORVIK_MEDIA_BASE WHERE Id = %d", id), &statement);
  if (rc != kSqlOk) return rc;
  rc = Step(statement);
  if (rc != kSqlRow) {
    Finalize(statement);
    return rc == kSqlFailed ? rc : kSqlDone;
  }
  auto record = std::unique_ptr<MediaRecordCache>(new (std::nothrow) MediaRecordCache);
  if (!record) {
    Finalize(statement);
    return kListNoMemory;
  }
  // By column name, so the cache does not hang on the schema's order (Size
  // and FileType are stored the other way round).
  const WCHAR* name = nullptr;
  // The strings may throw when memory runs out; catching it here lets the statement be finalized
  // before returning.
  try {
    const int32_t columns = sqlite3_column_count(statement);
    for (int32_t i = 0; i < columns; ++i) {
      const auto* c = static_cast<const char16_t*>(sqlite3_column_name16(statement, i));
      if (!c) continue;
      const std::u16string_view n(c);
      const int32_t v = ColumnInt(statement, i);
      if (n == u"Id")
        record->id = v;
      else if (n == u"FolderId")
        record->folderId = v;
      else if (n == u"StorageId")
        record->storageId = v;
      else if (n == u"Type")
        record->type = v;
      else if (n == u"Size")
        record->size = sqlite3_column_int64(statement, i);
      else if (n == u"FileType")
        record->fileType = v;
      else if (n == u"Status")
        record->status = v;
      else if (n == u"Name")
        name = ColumnText(statement, i);
      else if (n.size() >= 2 && (n[0] == u'A' || n[0] == u'T' || n[0] == u'S')) {
        // Reads the number after the letter. A character that is no digit makes it 99, which ends
        // the loop and lies outside every range below, so such a column is skipped.
        int32_t k = 0;
        for (size_t j = 1; j < n.size() && k <= 24; ++j)
          k = n[j] >= u'0' && n[j] <= u'9' ? k * 10 + (n[j] - u'0') : 99;
        if (n[0] == u'A' && k >= 1 && k <= 24)
          record->a[k - 1] = v;
        else if (n[0] == u'T' && k >= 1 && k <= 4) {
          const WCHAR* text = ColumnText(statement, i);
          record->t[k - 1] = text ? text : u"";
        } else if (n[0] == u'S' && k >= 1 && k <= 3) {
          const WCHAR* text = ColumnText(statement, i);
          record->s[k - 1] = text ? text : u"";
        }
      }
    }
    // Waits until all columns are read, since the storage id may come after the name. It must also
    // come before Finalize, which ends the life of the row's text.
    record->path = ToMountPath(m_lib, record->storageId, name ? name : u"");
  } catch (const std::bad_alloc&) {
    Finalize(statement);
    return kListNoMemory;
  }
  Finalize(statement);
  // Handed over only when complete, so m_record never holds half a row.
  m_record = std::move(record);
  return kSqlOk;
}

// Finds the media file whose embedded picture stands for this record: its own file if A23 says it
// has one, otherwise another of the same album. With no such file the result is kListBadArg and
// the path stays unchanged.
int32_t CMediaBaseTable::AlbumArtPath(int32_t id, std::u16string& path) {
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(
      Format(u"SELECT Name,StorageId,A4,A23 FROM ORVIK_MEDIA_BASE WHERE Id = %d", id), &statement);
  if (rc != kSqlOk) return kListUnsupported;
  if (Step(statement) != kSqlRow) {
    Finalize(statement);
    return kListUnsupported;
  }
  // Kept now because the row is gone after Finalize, and the second query needs it.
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

// On entry *size is the room in bytes. The list item is asked first, then the row is read and the
// code is looked up in the switch, the columns, and at last the grouping or extend table.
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
      // A cached text that does not fit is not cut here; the code goes on to the record, where the
      // same value is handled again.
      if (bytes <= *size) return PutValue(cached, bytes, buffer, size);
    }
    if (code == 0xDC8A && *size >= 4) return PutValue(&item->values[4], 4, buffer, size);
  }
  // From here on a failure leaves zeros in the buffer instead of the caller's old bytes.
  if (*size > 0) SysMemSet(buffer, 0, static_cast<size_t>(*size));
  // Read anew at each call that the item cannot answer, so changes made by SetValue show up.
  const int32_t read = ReadRecord(id);
  if (read == kListNoMemory) return read;
  if (read != kSqlOk) return kListUnsupported;
  const MediaRecordCache& record = *m_record;
  const std::u16string& path = record.path;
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
      // Half the byte size is the room in characters. The path goes into the id only if it is
      // shorter than that: with 40 bytes, up to 19 characters.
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
      // Tells the caller how many bytes to bring for a second try.
      if (bytes > *size) {
        *size = bytes;
        return kListBadArg;
      }
      // Keeps the path with the item, so the next call needs no search. If there is no memory for
      // the copy, only this shortcut is lost and the answer is still given.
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
  const Column* column = ColumnOf(code);
  if (column && !GroupingOf(code)) {
    switch (column->kind) {
      case Kind::Int: {
        const int32_t v = static_cast<int32_t>(record.Int(column->name));
        return PutValue(&v, 4, buffer, size);
      }
      case Kind::Short: {
        // The record holds wider integers; each kind is narrowed first so that PutValue gets
        // exactly the bytes of the property.
        const int16_t v = static_cast<int16_t>(record.Int(column->name));
        return PutValue(&v, 2, buffer, size);
      }
      case Kind::Byte: {
        const uint8_t v = static_cast<uint8_t>(record.Int(column->name));
        return PutValue(&v, 1, buffer, size);
      }
      case Kind::Long: {
        const int64_t v = record.Int(column->name);
        return PutValue(&v, 8, buffer, size);
      }
      case Kind::Text: {
        const std::u16string* value = record.Text(column->name);
        return text(value ? *value : std::u16string());
      }
    }
  }
  // Grouping names and extend values are not in the record.
  sqlite3_stmt* statement = nullptr;
  int32_t rc;
  // The type serves as the index as it is: type 3 reads a[3], which is A4, the album's id.
  if (const Grouping* g = GroupingOf(code))
    rc = Prepare(
        Format(u"SELECT Description FROM ORVIK_MEDIA_RESEARCH WHERE Id = %d", record.a[g->type]),
        &statement);
  else
    rc = Prepare(Format(u"SELECT S1 FROM ORVIK_MEDIA_EXTEND WHERE ExtendId = %d AND Name = %d", id,
                        static_cast<int32_t>(code)),
                 &statement);
  if (rc != kSqlOk) return rc;
  // No such grouping, or a property never set, counts as unsupported rather than empty.
  if (Step(statement) != kSqlRow) {
    Finalize(statement);
    return kListUnsupported;
  }
  const WCHAR* value = ColumnText(statement, 0);
  // A NULL in an existing row does give empty text. The value is used before Finalize, as it
  // belongs to the statement's row.
  rc = text(value ? value : u"");
  Finalize(statement);
  return rc;
}
