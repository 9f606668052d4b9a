/*
 * Lists the groupings of the media library (album to genre kinds of music and audiobooks, and
 * playlists) and its bookmarks, both kept in SQL tables. A load builds one SELECT, narrows it by
 * the marked or current items of the parent handles, and turns the rows into list items. Setters
 * write the database first and the loaded item after it, so a refused write leaves the list as it
 * was. Grouping values are read from the loaded item where it can answer and otherwise from the
 * database, through a copy of the last row read. The two handle classes at the end create the
 * matching table before the common open code runs.
 */
#include "mlgroupings.h"

#include <sqlite3.h>

#include <algorithm>
#include <new>
#include <vector>

#include "media/sys.h"
#include "mlfiletypes.h"
#include "mlfolders.h"

namespace {

// Longest name in UTF-16 units, terminator not counted. Sort keys are cut to this length, while a
// longer text for a loaded item is refused.
constexpr int32_t kNameChars = 259;
// Folders with a status below this count as present. kFolderAbsent is 4 too, so media in absent
// folders neither list a grouping nor enter its counts.
constexpr int32_t kFolderBound = 4;
constexpr int32_t kStatusBound = 3;
// Bits of the query's type mask. Load tests for the bit alone, while RepresentativeName wants the
// mask to be exactly kAudioBit.
constexpr int32_t kAudioBit = 2;
constexpr int32_t kBookBit = 8;

// Formats one piece of SQL with up to three integers; a format that uses fewer ignores the rest. A
// piece must fit 256 units with its terminator, so long statements are put together from several
// pieces.
std::u16string Text(const WCHAR* format, int32_t a, int32_t b = 0, int32_t c = 0) {
  WCHAR buffer[256];
  SysSwprintf(buffer, 256, format, a, b, c);
  return buffer;
}

// Reads an integer of up to four bytes; a negative size counts as 0 and gives 0. Missing high
// bytes stay zero on a little-endian machine, so a two-byte 5 gives 5, but a two-byte -1 gives
// 65535 because the sign is not extended.
int32_t IntOf(const void* data, int32_t size) {
  int32_t value = 0;
  SysMemCopy(&value, data, static_cast<size_t>(size < 0 ? 0 : size > 4 ? 4 : size));
  return value;
}

// Reads up to the terminating zero, with no size to stop it, so the data has to be a terminated
// string. Null gives an empty text.
std::u16string TextOf(const void* data) {
  return data ? std::u16string(static_cast<const WCHAR*>(data)) : std::u16string();
}

// Sizes are in bytes and include the terminator: "abc" takes (3 + 1) * 2 = 8 bytes. Null is handed
// out as an empty text of 2 bytes.
int32_t PutText(const WCHAR* text, void* buffer, int32_t* size) {
  const WCHAR* value = text ? text : u"";
  return CMediaLibTable::PutValue(value, static_cast<int32_t>((SysWcsLen(value) + 1) * 2), buffer,
                                  size);
}

// The copy belongs to the caller and comes from the given pool, so it has to be freed to the same
// pool. Null means the allocation failed.
WCHAR* CopyText(SysPool pool, const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(SysMemAlloc(pool, (text.size() + 1) * sizeof(WCHAR)));
  if (copy) SysMemCopy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

// Takes over the copy and frees what the slot held; a null copy just clears the slot. Make the new
// copy before calling if a failed allocation has to keep the old text.
void SetText(SysPool pool, WCHAR*& slot, WCHAR* copy) {
  if (slot) SysMemFree(pool, slot);
  slot = copy;
}

// Builds the sort key by moving the last word to the front: "The Long Road" becomes "RoadThe Long
// ". A name without a blank, or with its last blank at the very end, is its own key.
std::u16string LastWordFirst(const WCHAR* name) {
  std::u16string n(name ? name : u"");
  if (n.size() > kNameChars) n.resize(kNameChars);
  const size_t blank = n.rfind(u' ');
  if (blank == std::u16string::npos || blank + 1 >= n.size()) return n;
  std::u16string key = n.substr(blank + 1) + n.substr(0, blank + 1);
  if (key.size() > kNameChars) key.resize(kNameChars);
  return key;
}

// The items a parent handle narrows by: its marked ones, else its current
// one. False when it has none to give.
bool TakenIds(CMediaLibHandle& h, std::vector<int32_t>& ids, bool* askable) {
  // A handle that cannot report its marks is not a failure: askable turns false and the result
  // stays true, so that the caller can choose to pass over it.
  int32_t marked = 0;
  *askable = h.GetSelectedCount(&marked) == kSqlOk;
  if (!*askable) return true;
  // With nothing marked the current item stands in for the selection. No current item is the "none
  // to give" case.
  if (marked == 0) {
    int32_t current = 0;
    if (h.GetCurrent(&current) != kSqlOk) return false;
    ids.push_back(h.GetIdAt(current));
    return true;
  }
  int32_t count = 0;
  if (h.GetCount(&count) != kSqlOk) return false;
  // Marks are held per item, so the whole list is walked; the ids come out in list order.
  for (int32_t i = 0; i < count; ++i) {
    int32_t mark = 0;
    if (h.GetSelected(i, &mark) == kSqlOk && mark == 1) ids.push_back(h.GetIdAt(i));
  }
  return true;
}

}  // namespace

// Gives the number of the A column in which a media row holds the id of its grouping of this kind.
// 0 means the kind has no such column, as with playlists, which are linked through
// ORVIK_MEDIA_RELATION; callers use it directly as a condition.
int32_t GroupingColumn(int32_t kind) {
  if (kind >= kQueryAlbums && kind <= kQueryGenres) return kind + 1;
  if (kind >= kQueryBookAlbums && kind <= kQueryBookGenres) return kind - 2;
  return 0;
}

// Ignores case and takes null as an empty name. The result is below, equal to or above 0, as for
// any string comparison.
int32_t CompareLastWordFirst(const WCHAR* a, const WCHAR* b) {
  return SysWcsICmp(LastWordFirst(a).c_str(), LastWordFirst(b).c_str());
}

// Close is named with its class because a virtual call from a destructor does not reach further
// derived classes anyway.
CMediaResearchTable::~CMediaResearchTable() { CMediaResearchTable::Close(); }

// Frees the copy of the last row read as well as the list. Calling it again does no harm, since
// the pointer is cleared.
int32_t CMediaResearchTable::Close() {
  delete m_row;
  m_row = nullptr;
  return CMediaLibTable::Close();
}

// Walks from the nearest parent handle outwards and adds one bracket per handle. Ids of one handle
// are joined by OR, the handles by AND: ids 7 and 9 in column A3 add " AND (A3 = 7 OR A3 = 9 )".
// The conditions name columns of the media table, so the place where the caller appends them
// matters.
int32_t CMediaResearchTable::Filter(std::u16string& sql) {
  auto* first = m_query ? static_cast<CMediaLibHandle*>(m_query->parent) : nullptr;
  for (CMediaLibHandle* h = first; h && h->Query();
       h = static_cast<CMediaLibHandle*>(h->Query()->parent)) {
    std::vector<int32_t> ids;
    bool askable = false;
    // The nearest parent must have something to narrow by. A farther one that has nothing ends the
    // walk, and the conditions gathered up to there stand.
    if (!TakenIds(*h, ids, &askable)) return h == first ? kListUnsupported : kSqlOk;
    if (!askable) continue;
    const int32_t k = h->Query()->queryType;
    // Tells whether this handle's bracket is open. The first id opens it, later ones add OR terms,
    // and it is closed only if some id opened it, so an empty selection adds no SQL.
    bool opened = false;
    for (int32_t id : ids) {
      if (const int32_t column = GroupingColumn(k)) {
        sql += Text(opened ? u" OR A%d = %d" : u" AND (A%d = %d", column, id);
      } else if (k == kQueryPlaylists) {
        // The first playlist id opens a subselect with one bracket, so the same closing " )" fits
        // this form and the column form.
        sql += opened ? Text(u" OR ResearchId = %d", id)
                      : Text(
                            u" AND ORVIK_MEDIA_BASE.Id IN (SELECT MediaId FROM "
                            u"ORVIK_MEDIA_RELATION WHERE ResearchId = %d",
                            id);
      } else if (k == kQueryFolders) {
        // Folder ids put no condition on groupings; the walk goes on to the next parent.
        continue;
      } else {
        return kListUnsupported;
      }
      opened = true;
    }
    // Closes either form of condition.
    if (opened) sql += u" )";
  }
  return kSqlOk;
}

// Counts the member media and sums their A13 column: three members with 10, 20 and 30 give count 3
// and total 60. Both outputs are 0 on an early return. The query type of the open list, not the
// type stored with the grouping, decides how members are found. A media row linked twice to a
// playlist counts once, since the relation is only used inside IN.
int32_t CMediaResearchTable::GetCounts(int32_t grouping, int32_t* count, int32_t* total) {
  *count = 0;
  *total = 0;
  const int32_t t = GetQueryType();
  const WCHAR* text;
  if (const int32_t column = GroupingColumn(t))
    text = Format(
        u"SELECT A13 FROM ORVIK_MEDIA_BASE WHERE Type = %d AND A%d = %d AND FolderId "
        u"IN(SELECT Id FROM ORVIK_FOLDER WHERE Status< %d)",
        t <= kQueryGenres ? kMediaMusic : kMediaAudiobook, column, grouping, kFolderBound);
  else if (t == kQueryPlaylists)
    text = Format(
        u"SELECT A13 FROM ORVIK_MEDIA_BASE WHERE Type = %d AND Id IN(SELECT MediaId "
        u"FROM ORVIK_MEDIA_RELATION WHERE ResearchId = %d) AND FolderId IN(SELECT Id "
        u"FROM ORVIK_FOLDER WHERE Status< %d)",
        kMediaMusic, grouping, kFolderBound);
  else
    return kListUnsupported;
  // Stays null if Prepare fails; once it succeeds, each way out has to pass Finalize.
  sqlite3_stmt* statement = nullptr;
  const int32_t rc = Prepare(text, &statement);
  if (rc != kSqlOk) return rc;
  while (Step(statement) == kSqlRow) {
    ++*count;
    *total += ColumnInt(statement, 0);
  }
  Finalize(statement);
  return kSqlOk;
}

// Works in four steps: build the SELECT, read all rows, make the items with their counts, and
// reorder some audiobook lists. Item slots are values[0] parent, values[1] member count, values[2]
// A13 total, texts[0] name, texts[2] playlist file path. texts[3] stays empty here and is filled
// when the representative name is first asked for.
int32_t CMediaResearchTable::Load() {
  if (!m_query) return kListUnsupported;
  // The old items go first, so any failure after this point leaves no old list behind.
  CMediaLibTable::Close();
  // The marks belonged to the items just dropped.
  markedCount = 0;
  // "WHERE 1=1" lets each later condition start with AND, whether or not another stands before it.
  std::u16string sql =
      u"SELECT Id,ParentId,Description,PlaylistFilePath FROM ORVIK_MEDIA_RESEARCH WHERE 1=1";
  const int32_t t = m_query->queryType;
  const int32_t mask = m_query->typeMask;
  // The kinds form one range with music below audiobooks, so one comparison tells them apart. The
  // query's mask has to include the matching media type.
  if (t >= kQueryAlbums && t <= kQueryBookGenres) {
    const bool music = t <= kQueryGenres;
    if (!(mask & (music ? kAudioBit : kBookBit))) return kListUnsupported;
    sql += Text(
        u" AND Id IN (SELECT A%d from ORVIK_MEDIA_BASE WHERE Type = %d AND FolderId "
        u"IN(SELECT Id FROM ORVIK_FOLDER WHERE Status< %d)",
        GroupingColumn(t), music ? kMediaMusic : kMediaAudiobook, kFolderBound);
    // Appended while the subselect is still open, so the parents' conditions apply to the media
    // rows. A grouping is listed only if a single media row meets all of them.
    if (Filter(sql) != kSqlOk) return kListUnsupported;
    sql += u")";
  } else if (t == kQueryPlaylists) {
    // Playlists are chosen by their type alone, so an empty playlist is listed, while an album or
    // genre without present media is not.
    sql += Text(u" AND Type = %d ", kQueryPlaylists);
    if (Filter(sql) != kSqlOk) return kListUnsupported;
  } else {
    return kListUnsupported;
  }
  // NOCASE folds only the ASCII letters; other letters sort by their code.
  sql += u" ORDER BY Level ASC,Description COLLATE NOCASE ASC";
  // The limit counts the terminator, hence the + 1.
  if (sql.size() + 1 > static_cast<size_t>(kSqlBufferChars)) return kSqlTooLong;
  sqlite3_stmt* statement = nullptr;
  if (Prepare(sql.c_str(), &statement) != kSqlOk) return kListUnsupported;
  // Read first: the member counts run statements of their own.
  struct Row {
    int32_t id, parent;
    std::u16string name, file;
  };
  std::vector<Row> rows;
  const WCHAR* prefix = m_query->namePrefix;
  const size_t prefixLength = prefix ? SysWcsLen(prefix) : 0;
  while (Step(statement) == kSqlRow) {
    const WCHAR* name = ColumnText(statement, 2);
    const WCHAR* file = ColumnText(statement, 3);
    std::u16string description = name ? name : u"";
    // The name prefix is tested here and not in the SQL, so its characters are never taken as
    // wildcards. Case is ignored: prefix "the" keeps "The Road" and drops "Th", which is too
    // short.
    if (prefixLength) {
      if (description.size() < prefixLength) continue;
      if (SysWcsICmp(description.substr(0, prefixLength).c_str(), prefix) != 0) continue;
    }
    rows.push_back(
        {ColumnInt(statement, 0), ColumnInt(statement, 1), description, file ? file : u""});
  }
  Finalize(statement);
  for (const Row& row : rows) {
    MediaLibItem* item = AppendItem(row.id, row.name.c_str());
    // The items made so far stay in the list when memory runs out.
    if (!item) return kListNoMemory;
    item->values[0] = row.parent;
    if (!row.file.empty() && !(item->texts[2] = CopyText(m_pool, row.file))) return kListNoMemory;
    // The result is not checked: a failed count leaves 0 and the grouping is still listed.
    GetCounts(row.id, &item->values[1], &item->values[2]);
  }
  // These two kinds are ordered by last word instead of the SQL order. The last item keeps its
  // place outside the sort, so a list of two has nothing to sort. The sort is stable: names with
  // equal keys stay in SQL order.
  if ((t == kQueryBookAlbums || t == kQueryBookGenres) && Count() > 2) {
    std::vector<MediaLibItem*> items;
    for (int32_t i = 0; i < Count(); ++i) items.push_back(Item(i));
    std::stable_sort(items.begin(), items.end() - 1, [](MediaLibItem* a, MediaLibItem* b) {
      return CompareLastWordFirst(a->texts[0], b->texts[0]) < 0;
    });
    // The same item pointers go back in the new order, so no item is copied or freed.
    m_items.RemoveAll();
    for (MediaLibItem* item : items) m_items.Add(item);
  }
  return kSqlOk;
}

// Finds or creates a grouping by kind and name and adds it to the loaded list if it is not there
// yet. The name is bound as a parameter, so quotes in it need no escaping.
int32_t CMediaResearchTable::AddGrouping(int32_t kind, const WCHAR* name, int32_t* id) {
  if (!name || !id) return kListUnsupported;
  const WCHAR* texts[] = {name};
  const int32_t rc = Exec(
      Format(u"INSERT INTO ORVIK_MEDIA_RESEARCH(Type,Description) VALUES(%d,?)", kind), texts, 1);
  // kSqlFailed is let through because the row may exist already; the SELECT below then finds its
  // id.
  if (rc != kSqlOk && rc != kSqlFailed) return rc;
  sqlite3_stmt* statement = nullptr;
  const int32_t prepared = Prepare(
      Format(u"SELECT Id FROM ORVIK_MEDIA_RESEARCH WHERE Type = %d AND Description = ?", kind),
      &statement, texts, 1);
  if (prepared != kSqlOk) return prepared;
  int32_t found = 0;
  if (Step(statement) == kSqlRow) found = ColumnInt(statement, 0);
  Finalize(statement);
  // With no row found the result is still kSqlOk and *id is untouched, so a caller that needs to
  // know must set *id beforehand.
  if (found <= 0) return kSqlOk;
  *id = found;
  if (!FindItem(found)) {
    MediaLibItem* item = AppendItem(found, name);
    if (!item) return kListNoMemory;
    GetCounts(found, &item->values[1], &item->values[2]);
  }
  return kSqlOk;
}

// Flag 1 deletes the database row and the list item; any other flag only takes the item off the
// list. The row goes first, so a failed delete leaves the list unchanged.
int32_t CMediaResearchTable::DeleteItem(int32_t id, int32_t flag) {
  if (flag == 1) {
    const int32_t rc = Exec(Format(u"DELETE FROM ORVIK_MEDIA_RESEARCH WHERE ID = %d", id));
    if (rc != kSqlOk) return rc;
  }
  int32_t index = 0;
  if (MediaLibItem* item = FindItem(id, &index)) {
    // markedCount is kept by hand and must drop along with a marked item, or GetSelectedCount
    // style queries would count one too many.
    if (item->marked) --markedCount;
    FreeItem(item);
    m_items.RemoveAt(index);
  }
  // The row copy may exist without a list item, so it is dropped on its own test.
  if (m_row && m_row->id == id) {
    delete m_row;
    m_row = nullptr;
  }
  return kSqlOk;
}

// Appends a media item to a grouping. The new order is the larger of the member count and the
// highest order plus one: orders 0, 1 and 4 give a count of 3 and 4 + 1 = 5, so 5 is used.
int32_t CMediaResearchTable::AddRelation(int32_t grouping, int32_t media) {
  if (grouping <= 0 || media <= 0) return kListBadArg;
  int32_t n = 0;
  sqlite3_stmt* statement = nullptr;
  if (Prepare(Format(u"SELECT COUNT(ResearchId) FROM ORVIK_MEDIA_RELATION WHERE ResearchId = %d",
                     grouping),
              &statement) == kSqlOk) {
    if (Step(statement) == kSqlRow) n = ColumnInt(statement, 0);
    Finalize(statement);
  }
  // The next order after the last member, so gaps left by removals never
  // give two members one place.
  if (Prepare(Format(u"SELECT MAX(MediaOrder) FROM ORVIK_MEDIA_RELATION WHERE ResearchId = %d",
                     grouping),
              &statement) == kSqlOk) {
    // MAX over no rows still returns one row, holding NULL. Without the type check it would read
    // as 0 and the first member would get order 1 instead of 0.
    if (Step(statement) == kSqlRow && sqlite3_column_type(statement, 0) != SQLITE_NULL)
      n = std::max(n, ColumnInt(statement, 0) + 1);
    Finalize(statement);
  }
  const int32_t rc = Exec(
      Format(u"INSERT INTO ORVIK_MEDIA_RELATION(MediaId,ResearchId,MediaOrder) VALUES(%d,%d,%d)",
             media, grouping, n));
  if (rc != kSqlOk) return rc;
  // The cached representative name may no longer fit the changed members, so it is looked up again
  // when next asked for.
  if (MediaLibItem* item = FindItem(grouping)) SetText(m_pool, item->texts[3], nullptr);
  // Stamps the media row with the current UTC time. The result returned is that of this update, so
  // an error here can come back with the relation already stored.
  const std::u16string now = UtcNowText();
  const WCHAR* texts[] = {now.c_str()};
  return Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET T3 = ? WHERE ID = %d", media), texts, 1);
}

// Media 0 removes every member of the grouping; otherwise one media item is unlinked. Negative ids
// and a grouping of 0 or below are refused.
int32_t CMediaResearchTable::RemoveRelation(int32_t grouping, int32_t media) {
  int32_t rc;
  if (media == 0 && grouping > 0)
    rc = Exec(Format(u"DELETE FROM ORVIK_MEDIA_RELATION WHERE ResearchId = %d", grouping));
  else if (grouping > 0 && media > 0)
    rc = Exec(Format(u"DELETE FROM ORVIK_MEDIA_RELATION WHERE MediaId = %d AND ResearchId = %d",
                     media, grouping));
  else
    return kListBadArg;
  if (rc == kSqlOk)
    if (MediaLibItem* item = FindItem(grouping)) SetText(m_pool, item->texts[3], nullptr);
  return rc;
}

// Gives the name of one member with A11 = 1, and only for lists whose mask is music alone. Folders
// need a status below 2 here, stricter than the bound of 4 used for listing, so a listed grouping
// can have no representative. There is no ORDER BY, so the database decides which member comes
// first.
int32_t CMediaResearchTable::RepresentativeName(int32_t grouping, void* buffer, int32_t* size) {
  if (!m_query || m_query->typeMask != kAudioBit) return kListBadArg;
  const int32_t t = m_query->queryType;
  const WCHAR* text;
  if (t >= kQueryAlbums && t <= kQueryGenres)
    text = Format(
        u"SELECT Name FROM ORVIK_MEDIA_BASE WHERE Type = %d AND A11 = 1 AND A%d = %d "
        u"AND Status < %d AND FolderId IN(SELECT Id FROM ORVIK_FOLDER WHERE Status < 2)",
        kMediaMusic, t + 1, grouping, kStatusBound);
  else if (t == kQueryPlaylists)
    text = Format(
        u"SELECT Name FROM ORVIK_MEDIA_BASE WHERE Id IN (SELECT MediaId FROM "
        u"ORVIK_MEDIA_RELATION WHERE ResearchId = %d) AND Type = %d AND A11 = 1 AND "
        u"Status < %d AND FolderId IN(SELECT Id FROM ORVIK_FOLDER WHERE Status < 2)",
        grouping, kMediaMusic, kStatusBound);
  else
    return kListBadArg;
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(text, &statement);
  if (rc != kSqlOk) return rc;
  rc = Step(statement);
  if (rc == kSqlRow) {
    rc = PutText(ColumnText(statement, 0), buffer, size);
    // A name that cannot be put into the buffer is reported as kSqlRow, which differs from the
    // step result for no member at all.
    if (rc != kSqlOk) rc = kSqlRow;
  }
  Finalize(statement);
  return rc;
}

// Keeps one row at a time, so several values asked of one grouping cost one query. The copy lasts
// until another id is read, the grouping is changed or deleted here, or the table closes. For an
// unknown id the step result kSqlDone comes back and no copy is kept.
int32_t CMediaResearchTable::ReadRow(int32_t id) {
  if (m_row && m_row->id == id) return kSqlOk;
  delete m_row;
  m_row = nullptr;
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(Format(u"SELECT Id,ParentId,Type,Level,Description,Status,Flag FROM "
                              u"ORVIK_MEDIA_RESEARCH WHERE Id = %d",
                              id),
                       &statement);
  if (rc != kSqlOk) return rc;
  rc = Step(statement);
  if (rc == kSqlRow) {
    m_row = new (std::nothrow) Row{};
    if (m_row) {
      m_row->id = ColumnInt(statement, 0);
      m_row->parent = ColumnInt(statement, 1);
      m_row->type = ColumnInt(statement, 2);
      m_row->level = ColumnInt(statement, 3);
      const WCHAR* d = ColumnText(statement, 4);
      m_row->description = d ? d : u"";
      m_row->status = ColumnInt(statement, 5);
      m_row->flag = ColumnInt(statement, 6);
    }
    rc = m_row ? kSqlOk : kListNoMemory;
  }
  Finalize(statement);
  return rc;
}

// Extended texts are rows named 's' plus the decimal code: code 13 is 's13', 0xDC4F is 's56399'.
// GetValue builds the same name. The update runs only if the insert fails, so keeping one row per
// id and name rests on the table refusing a duplicate.
int32_t CMediaResearchTable::StoreExtend(int32_t id, uint32_t code, const std::u16string& value) {
  const WCHAR* texts[] = {value.c_str()};
  const int32_t name = static_cast<int32_t>(code);
  if (Exec(Format(u"INSERT INTO ORVIK_RESEARCH_EXTEND(ExtendId,Name,S1) VALUES(%d,'s%d',?)", id,
                  name),
           texts, 1) == kSqlOk)
    return kSqlOk;
  return Exec(Format(u"UPDATE ORVIK_RESEARCH_EXTEND SET S1 = ? WHERE ExtendId = %d AND Name = "
                     u"'s%d'",
                     id, name),
              texts, 1);
}

// Brings the loaded item in line after a database write. An empty list has nothing to update and
// succeeds; in a filled list an id that is not loaded or an overlong text gives kListBadArg,
// although the row is already written.
int32_t CMediaResearchTable::SetCachedText(int32_t id, int32_t slot, const std::u16string& value) {
  if (Count() == 0) return kSqlOk;
  MediaLibItem* item = FindItem(id);
  if (!item || value.size() > kNameChars) return kListBadArg;
  // Copied before the old text is freed, so a failed allocation keeps the old one.
  WCHAR* copy = CopyText(m_pool, value);
  if (!copy) return kListNoMemory;
  SetText(m_pool, item->texts[slot], copy);
  return kSqlOk;
}

int32_t CMediaResearchTable::SetValue(int32_t g, uint32_t c, const void* v, int32_t size) {
  if (!v) return kListBadArg;
  const std::u16string text = (c == 3 || c == 7 || c == 0xDC07 || c == 0xDC44 || c == 0xDC46 ||
                               c == 0xDC8C || c == 0xDC9A || c == 0xDC4F || c >= 13)
                                  ? TextOf(v)
                                  : std::u16string();
  const WCHAR* texts[] = {text.c_str()};
  // Dropped before any write, so the next read fetches the new values.
  if (m_row && m_row->id == g) {
    delete m_row;
    m_row = nullptr;
  }
  int32_t rc = kListUnsupported;
  switch (c) {
    case 3:
    case 0xDC44:
    case 0xDC46:
    case 0xDC8C:
    case 0xDC9A:
      rc = Exec(Format(u"UPDATE ORVIK_MEDIA_RESEARCH SET Description = ? WHERE ID = %d", g), texts,
                1);
      if (rc != kSqlOk) return rc;
      // Code 3 leaves this switch instead and reaches the same cache update in the second one.
      if (c != 3) return SetCachedText(g, 0, text);
      break;
    case 0xD901:
      return Exec(
          Format(u"UPDATE ORVIK_MEDIA_RESEARCH SET Flag = %d WHERE ID = %d", IntOf(v, size), g));
    case 0xDC02:
      return Exec(
          Format(u"UPDATE ORVIK_MEDIA_RESEARCH SET Type = %d WHERE ID = %d", IntOf(v, size), g));
    case 0xDC03:
      return Exec(
          Format(u"UPDATE ORVIK_MEDIA_RESEARCH SET Status = %d WHERE ID = %d", IntOf(v, size), g));
    case 0xDC07:
      rc = Exec(Format(u"UPDATE ORVIK_MEDIA_RESEARCH SET PlaylistFilePath = ? WHERE ID = %d", g),
                texts, 1);
      return rc == kSqlOk ? SetCachedText(g, 2, text) : rc;
    case 0xDC0B:
      return Exec(Format(u"UPDATE ORVIK_MEDIA_RESEARCH SET ParentId = %d WHERE ID = %d",
                         IntOf(v, size), g));
    // Accepted without storing anything, so a caller that sends these codes sees no error.
    case 0xDC05:
    case 0xDC06:
    case 0xDC41: return kSqlOk;
    case 0xDC4F: {
      sqlite3_stmt* statement = nullptr;
      if (Prepare(Format(u"SELECT Id From ORVIK_MEDIA_RESEARCH WHERE ID = %d", g), &statement) !=
          kSqlOk)
        return kListUnsupported;
      const bool found = Step(statement) == kSqlRow;
      Finalize(statement);
      // Stored only for an existing grouping, and the result of the store is not passed on: both a
      // missing grouping and a failed store return kSqlOk.
      if (found) StoreExtend(g, c, text);
      return kSqlOk;
    }
    default: break;
  }
  // The rest are properties of the grouping itself: its name (3), its
  // file path (7), its flag (8) and extended texts (13 and above).
  switch (c) {
    case 3: return SetCachedText(g, 0, text);
    case 7:
      rc = Exec(Format(u"UPDATE ORVIK_MEDIA_RESEARCH SET PlaylistFilePath = ? WHERE ID = %d", g),
                texts, 1);
      return rc == kSqlOk ? SetCachedText(g, 2, text) : rc;
    case 8:
      return Exec(
          Format(u"UPDATE ORVIK_MEDIA_RESEARCH SET FLAG = %d WHERE ID = %d", IntOf(v, size), g));
    default: break;
  }
  // Takes the codes from 13 up that neither switch handled; the remaining low codes are
  // unsupported.
  if (c >= 13) return StoreExtend(g, c, text);
  return kListUnsupported;
}

// Tries the loaded item first, then the database row, then the extended texts. rc stays -1 where
// the item has no answer, which leads on to the next source.
int32_t CMediaResearchTable::GetValue(int32_t g, uint32_t c, void* buffer, int32_t* size) {
  if (!buffer || !size) return kListBadArg;
  // A failed attempt may change *size, so the caller's value is kept and put back before the
  // second source is tried.
  const int32_t given = *size;
  const int16_t zero16 = 0;
  const int32_t zero32 = 0;
  const int64_t zero64 = 0;
  const uint8_t zero8 = 0;
  if (const MediaLibItem* item = FindItem(g)) {
    int32_t rc = -1;
    switch (c) {
      case 1: rc = PutValue(&item->id, 4, buffer, size); break;
      case 3: rc = PutText(item->texts[0], buffer, size); break;
      case 4: rc = PutValue(&item->values[1], 4, buffer, size); break;
      case 5: rc = PutValue(&item->values[2], 4, buffer, size); break;
      case 6:
        if (item->texts[3]) rc = PutText(item->texts[3], buffer, size);
        break;
      // Without a stored file path this falls through to the row, where code 7 answers with the
      // grouping's name.
      case 7:
        if (item->texts[2] && item->texts[2][0]) rc = PutText(item->texts[2], buffer, size);
        break;
      case 0xDC03:
      case 0xDC05: rc = PutValue(&zero16, 2, buffer, size); break;
      case 0xDC06: rc = PutValue(&zero32, 4, buffer, size); break;
      case 0xDC4F: rc = PutValue(&zero8, 1, buffer, size); break;
      // The identifier is computed from the name alone, so it changes on a rename and is the same
      // for two groupings of one name.
      case 0xDC41:
        if (*size >= 16) {
          uint8_t id16[16];
          ObjectIdOfName(item->texts[0] ? item->texts[0] : u"", id16);
          rc = PutValue(id16, 16, buffer, size);
        }
        break;
      default: break;
    }
    if (rc == kSqlOk) return rc;
    *size = given;
  }
  int32_t rc = ReadRow(g);
  // An id with no row comes back as kSqlDone.
  if (rc != kSqlOk) return rc == kSqlDone ? kSqlDone : rc;
  switch (c) {
    case 1: return PutValue(&m_row->id, 4, buffer, size);
    case 2:
    case 0xDC0B:
    case 0xDC01: return PutValue(&m_row->parent, 4, buffer, size);
    case 3:
    case 7:
    case 0xDC46:
    case 0xDC8C:
    case 0xDC9A: return PutText(m_row->description.c_str(), buffer, size);
    // Reached when the item gave no answer, for instance for a grouping outside the loaded list;
    // the members are counted afresh.
    case 4:
    case 5: {
      int32_t count = 0, total = 0;
      rc = GetCounts(g, &count, &total);
      if (rc != kSqlOk) return rc;
      return PutValue(c == 4 ? &count : &total, 4, buffer, size);
    }
    case 6: {
      rc = RepresentativeName(g, buffer, size);
      // A name found is kept in the loaded item, so the next request needs no query until a
      // relation changes.
      if (rc == kSqlOk)
        if (MediaLibItem* item = FindItem(g))
          SetText(m_pool, item->texts[3], CopyText(m_pool, static_cast<const WCHAR*>(buffer)));
      return rc;
    }
    case 9:
    case 10:
    case 11:
    case 12: return kListUnsupported;
    case 0xD901: {
      // Only the low byte is handed out: a stored 257 reads as 1.
      const uint8_t flag = static_cast<uint8_t>(m_row->flag);
      return PutValue(&flag, 1, buffer, size);
    }
    // From here on, properties with no stored value answer zero in a fixed width of 2, 4, 8 or 1
    // bytes, so a caller must expect that width.
    case 0xDC02:
    case 0xDC03:
    case 0xDC05:
    case 0xDC06:
    case 0xDC89:
    case 0xDC8A:
    case 0xDC8B:
    case 0xDC91: return PutValue(&zero16, 2, buffer, size);
    case 0xDC04: return PutValue(&zero64, 8, buffer, size);
    case 0xDC07:
    case 0xDC08:
    case 0xDC09:
    case 0xDC44:
    case 0xDC4B:
    case 0xDC99: return PutValue(&zero32, 4, buffer, size);
    case 0xDC41: {
      if (*size < 16) return PutValue(&zero64, 16, buffer, size);
      uint8_t id16[16];
      ObjectIdOfName(m_row->description.c_str(), id16);
      return PutValue(id16, 16, buffer, size);
    }
    case 0xDC4F: return PutValue(&zero8, 1, buffer, size);
    case 0xDC87:
    case 0xDC88: return PutValue(&zero32, 4, buffer, size);
    default: break;
  }
  sqlite3_stmt* statement = nullptr;
  rc = Prepare(Format(u"SELECT S1 FROM ORVIK_RESEARCH_EXTEND WHERE ExtendId = %d AND Name = 's%d'",
                      g, static_cast<int32_t>(c)),
               &statement);
  if (rc != kSqlOk) return rc;
  rc = Step(statement);
  if (rc == kSqlRow) {
    rc = PutText(ColumnText(statement, 0), buffer, size);
    // As in RepresentativeName, kSqlRow says that a text exists but was not delivered, and
    // kSqlDone that there is none.
    if (rc != kSqlOk) rc = kSqlRow;
  }
  Finalize(statement);
  return rc;
}

// Deletes music groupings that no media row refers to. Folder status plays no part, so a grouping
// whose media are all on an absent card stays stored, though Load hides it, and is there when the
// card returns. Audiobook groupings and playlists are not touched.
int32_t CMediaResearchTable::CleanUp() {
  int32_t rc = kSqlOk;
  for (int32_t kind = kQueryAlbums; kind <= kQueryGenres; ++kind) {
    const int32_t one =
        Exec(Format(u"DELETE FROM ORVIK_MEDIA_RESEARCH WHERE Id NOT IN (SELECT A%d FROM "
                    u"ORVIK_MEDIA_BASE WHERE Type = %d) AND Type = %d",
                    kind + 1, kMediaMusic, kind));
    // One failing kind does not stop the others; the last error is returned.
    if (one != kSqlOk) rc = one;
  }
  return rc;
}

// Bookmarks.

int32_t CMediaMarkTable::Filter(std::u16string& sql) {
  // Only the direct parent narrows bookmarks, and it has to be a media list. With no parent, or
  // one that cannot report its marks, all bookmarks are listed.
  auto* parent = m_query ? static_cast<CMediaLibHandle*>(m_query->parent) : nullptr;
  if (!parent) return kSqlOk;
  int32_t marked = 0;
  if (parent->GetSelectedCount(&marked) != kSqlOk) return kSqlOk;
  std::vector<int32_t> ids;
  bool askable = false;
  if (!TakenIds(*parent, ids, &askable)) return kListUnsupported;
  if (!parent->Query() || parent->Query()->queryType != kQueryMedia) return kListUnsupported;
  // Media ids 4 and 8 give " AND (MediaId = 4 OR MediaId = 8 )"; no ids give no condition.
  for (size_t i = 0; i < ids.size(); ++i)
    sql += Text(i == 0 ? u" AND (MediaId = %d" : u" OR MediaId = %d", ids[i]);
  if (!ids.empty()) sql += u" )";
  return kSqlOk;
}

// Highest id first. Item slots are values[0] media id, values[2] position and texts[1]
// description. Nothing else is queried per row, so items are made while stepping.
int32_t CMediaMarkTable::Load() {
  CMediaLibTable::Close();
  markedCount = 0;
  std::u16string sql = u"SELECT Id,MediaId,Position,Description FROM ORVIK_MEDIA_MARK WHERE 1=1";
  if (Filter(sql) != kSqlOk) return kListUnsupported;
  sql += u" ORDER BY Id Desc";
  if (sql.size() + 1 > static_cast<size_t>(kSqlBufferChars)) return kSqlTooLong;
  sqlite3_stmt* statement = nullptr;
  if (Prepare(sql.c_str(), &statement) != kSqlOk) return kListUnsupported;
  int32_t rc = kSqlOk;
  while (Step(statement) == kSqlRow) {
    MediaLibItem* item = AppendItem(ColumnInt(statement, 0), nullptr);
    if (!item) {
      rc = kListNoMemory;
      // Leaves the loop instead of returning, so that the statement is still finalized.
      break;
    }
    item->values[0] = ColumnInt(statement, 1);
    item->values[2] = ColumnInt(statement, 2);
    if (const WCHAR* d = ColumnText(statement, 3))
      if (!(item->texts[1] = CopyText(m_pool, d))) {
        rc = kListNoMemory;
        break;
      }
  }
  Finalize(statement);
  return rc;
}

// *media is the media id on entry and the bookmark's id on success. If no row is found afterwards,
// the result is kSqlOk and *media still holds the media id.
int32_t CMediaMarkTable::AddMark(int32_t position, int32_t* media) {
  if (!media) return kListUnsupported;
  const int32_t m = *media;
  const int32_t rc =
      Exec(Format(u"INSERT INTO ORVIK_MEDIA_MARK(MediaId,Position) VALUES(%d,%d)", m, position));
  // kSqlFailed is let through as in AddGrouping: a bookmark already at this position is found by
  // the SELECT and its id returned.
  if (rc != kSqlOk && rc != kSqlFailed) return rc;
  // Only audiobooks carry the has-bookmarks mark.
  Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET A17 = %d WHERE ID = %d AND TYPE = %d", 1, m,
              kMediaAudiobook));
  sqlite3_stmt* statement = nullptr;
  const int32_t prepared = Prepare(
      Format(u"SELECT Id FROM ORVIK_MEDIA_MARK WHERE MediaId = %d AND Position = %d", m, position),
      &statement);
  if (prepared != kSqlOk) return prepared;
  int32_t id = 0;
  if (Step(statement) == kSqlRow) id = ColumnInt(statement, 0);
  Finalize(statement);
  if (id <= 0) return kSqlOk;
  if (!FindItem(id)) {
    MediaLibItem* item = AppendItem(id, nullptr);
    if (!item) return kListNoMemory;
    item->values[0] = m;
    item->values[2] = position;
  }
  *media = id;
  return kSqlOk;
}

// Flag 1 deletes the stored bookmark too. With another flag the row remains, so the NOT EXISTS
// test below fails and the audiobook keeps its mark.
int32_t CMediaMarkTable::DeleteItem(int32_t id, int32_t flag) {
  if (flag == 1) {
    const int32_t rc = Exec(Format(u"DELETE FROM ORVIK_MEDIA_MARK WHERE ID = %d", id));
    if (rc != kSqlOk) return rc;
  }
  int32_t index = 0;
  MediaLibItem* item = FindItem(id, &index);
  if (!item) return kSqlOk;
  // Read before FreeItem, since the update below still needs the media id.
  const int32_t media = item->values[0];
  if (item->marked) --markedCount;
  FreeItem(item);
  m_items.RemoveAt(index);
  // The mark is the audiobook's alone: A17 of music is its list position.
  // It goes with the book's last bookmark, whatever else the list holds.
  Exec(
      Format(u"UPDATE ORVIK_MEDIA_BASE SET A17 = %d WHERE ID = %d AND TYPE = %d AND NOT EXISTS "
             u"(SELECT 1 FROM ORVIK_MEDIA_MARK WHERE MediaId = %d)",
             0, media, kMediaAudiobook, media));
  return kSqlOk;
}

// Codes 2, 8 and 3 set the media id, the position and the description. The bookmark need not be
// loaded: then only the database changes.
int32_t CMediaMarkTable::SetValue(int32_t id, uint32_t code, const void* data, int32_t size) {
  if (!data) return kListBadArg;
  MediaLibItem* item = FindItem(id);
  if (code == 2 || code == 8) {
    const int32_t value = IntOf(data, size);
    const int32_t rc =
        Exec(Format(code == 2 ? u"UPDATE ORVIK_MEDIA_MARK SET MediaId = %d WHERE ID = %d"
                              : u"UPDATE ORVIK_MEDIA_MARK SET Position = %d WHERE ID = %d",
                    value, id));
    if (rc == kSqlOk && item) item->values[code == 2 ? 0 : 2] = value;
    return rc;
  }
  if (code != 3) return kListUnsupported;
  const std::u16string text = TextOf(data);
  const WCHAR* texts[] = {text.c_str()};
  const int32_t rc =
      Exec(Format(u"UPDATE ORVIK_MEDIA_MARK SET Description = ? WHERE ID = %d", id), texts, 1);
  if (rc == kSqlOk && item) {
    WCHAR* copy = CopyText(m_pool, text);
    if (!copy) return kListNoMemory;
    SetText(m_pool, item->texts[1], copy);
  }
  return rc;
}

// Answers from the loaded list alone, with no fallback to the database. A bookmark without a
// description gives an empty text.
int32_t CMediaMarkTable::GetValue(int32_t id, uint32_t code, void* buffer, int32_t* size) {
  if (!buffer || !size) return kListBadArg;
  const MediaLibItem* item = FindItem(id);
  if (!item) return kListUnsupported;
  switch (code) {
    case 1: return PutValue(&item->id, 4, buffer, size);
    case 2: return PutValue(&item->values[0], 4, buffer, size);
    case 8: return PutValue(&item->values[2], 4, buffer, size);
    case 3: return PutText(item->texts[1], buffer, size);
    default: return kListUnsupported;
  }
}

// The table has to be in m_table before the common Open runs, as that is where the base handle
// finds its list.
int32_t CResearchHandle::Open(const MediaQuerySpec* query) {
  m_table = new (std::nothrow) CMediaResearchTable(m_lib);
  if (!m_table) return kListNoMemory;
  return CMediaLibHandle::Open(query);
}

int32_t CMarkHandle::Open(const MediaQuerySpec* query) {
  m_table = new (std::nothrow) CMediaMarkTable(m_lib);
  if (!m_table) return kListNoMemory;
  return CMediaLibHandle::Open(query);
}
