// The media list's load: the sort column the query asks for, the rows,
// distances from the current position, the sort and the most-played cut.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "media/sys.h"
#include "mlfolders.h"
#include "mlmedia.h"

namespace {

constexpr int32_t kHalfTurn = 648000;  // 180 degrees in 1/3600 degree
constexpr int32_t kFullTurn = 1296000;
// 181 degrees, so a value of exactly 180 still counts as a position.
constexpr int32_t kNoPosition = 651600;
constexpr int32_t kMostPlayed = 24;
// Records with Status 3 or more stay out of the list.
constexpr int32_t kStatusBound = 3;

// Down is descending. None leaves the rows in the order the query returned them.
enum class Compare { None, TextDown, TextUp, NumberDown, NumberUp };

// How one load sorts. The column becomes the seventh of the SELECT; for a distance it names two,
// which are read as columns 6 and 7. A playlist needs the join with the relation table, as its
// order is kept there.
struct SortChoice {
  const char16_t* column = nullptr;
  Compare compare = Compare::None;
  bool playlist = false;
  bool distance = false;
};

// Load leaves the sort column's text in the item's buffer; a NULL column has none and sorts as
// empty text.
const WCHAR* SortText(const MediaLibItem* item) {
  return item->buffer ? static_cast<const WCHAR*>(item->buffer) : u"";
}

// Reads blanks, a sign and digits up to the first other character: " -12x" gives -12, empty text
// 0. The 64 bits leave room for sizes beyond 4 GB.
int64_t Number(const WCHAR* text) {
  int64_t sign = 1, value = 0;
  while (*text == u' ' || *text == u'\t') ++text;
  if (*text == u'-' || *text == u'+') sign = *text++ == u'-' ? -1 : 1;
  for (; *text >= u'0' && *text <= u'9'; ++text) value = value * 10 + (*text - u'0');
  return sign * value;
}

// The Down cases swap the operands instead of negating the result, so two equal items are never
// before each other, as std::stable_sort requires.
bool Before(Compare compare, const MediaLibItem* a, const MediaLibItem* b) {
  switch (compare) {
    case Compare::TextUp: return SysWcsICmp(SortText(a), SortText(b)) < 0;
    case Compare::TextDown: return SysWcsICmp(SortText(b), SortText(a)) < 0;
    case Compare::NumberUp: return Number(SortText(a)) < Number(SortText(b));
    case Compare::NumberDown: return Number(SortText(b)) < Number(SortText(a));
    default: return false;
  }
}

// What "%d" writes, without the formatter: one per row of a distance list.
const WCHAR* Decimal(int32_t value, WCHAR (&out)[16]) {
  // Filled from the end backwards. The result points into the caller's array and lasts only as
  // long as that.
  WCHAR* at = out + 15;
  *at = 0;
  // Negated as unsigned, because the lowest int32_t has no positive counterpart.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Runs at least once, so 0 gives "0".
  do {
    *--at = static_cast<WCHAR>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--at = u'-';
  return at;
}

// Null text gives null and is no failure. The flag is only ever set, so one check after several
// copies covers them all.
WCHAR* Copy(SysPool pool, const WCHAR* text, bool& failed) {
  if (!text) return nullptr;
  const size_t bytes = (SysWcsLen(text) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(SysMemAlloc(pool, bytes));
  if (!copy) {
    failed = true;
    return nullptr;
  }
  SysMemCopy(copy, text, bytes);
  return copy;
}

}  // namespace

// Gives a figure to sort by, or kNoDistance when a7 or a8 lies outside the valid range. With a gap
// of 800 in x and 300 in y it is the root of 800² + 600², which is 1000.
int32_t MediaDistance(int32_t a7, int32_t a8, int32_t x, int32_t y) {
  if (a7 <= -kNoPosition || a7 >= kNoPosition || a8 <= -kNoPosition || a8 >= kNoPosition)
    return kNoDistance;
  // The shorter way round, whichever side of the 180-degree meridian.
  int64_t dx = static_cast<int64_t>(x) - a7;
  if (dx < 0) dx = -dx;
  // From 647000 to -647000 the plain gap is 1294000; the other way round it is 2000.
  if (dx > kHalfTurn) dx = kFullTurn - dx;
  // Doubled because a7 spans the full turn and a8 half of it in the same unit: one step of y
  // weighs as much as two of x.
  const int64_t dy = (static_cast<int64_t>(y) - a8) * 2;
  return static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// Finds the item the parent result stands on, with the type of the parent's query. False when
// there is no parent, it has no query or its list is empty; the outputs are then left as they
// were.
bool CMediaBaseTable::LinkedItem(int32_t* id, int32_t* type) const {
  auto* parent = m_query ? static_cast<CMediaLibHandle*>(m_query->parent) : nullptr;
  if (!parent || !parent->Query()) return false;
  int32_t current = 0;
  if (parent->GetCurrent(&current) != kSqlOk) return false;
  const int32_t at = parent->GetIdAt(current);
  if (at < 0) return false;
  *id = at;
  *type = parent->Query()->queryType;
  return true;
}

// The order is saved first, while the items and the query it is built from still exist.
int32_t CMediaBaseTable::Close() {
  SaveOrder();
  m_record.reset();
  return CMediaLibTable::Close();
}

void CMediaBaseTable::SaveOrder() {
  if (!m_query || !orderChanged) return;
  // Cleared before the writing, so one change of order is written once, whatever the statements
  // return.
  orderChanged = 0;
  const MediaQueryMediaTail& media = m_query->tail.media;
  int32_t playlist = 0, type = 0;
  const bool inPlaylist = LinkedItem(&playlist, &type) && type == kQueryPlaylists;
  // The A17 and A16 lists come before the playlist: with either flag set, the order belongs to
  // that list even if the parent is a playlist.
  if (inPlaylist && media.a17Only != 1 && media.a16Only != 1) {
    // One statement for every place of the list, in one transaction: a
    // long list's new order is not written a statement at a time.
    sqlite3_stmt* statement = nullptr;
    if (Prepare(Format(u"UPDATE ORVIK_MEDIA_RELATION SET MediaOrder = ? WHERE MediaId = ? AND "
                       u"ResearchId = %d",
                       playlist),
                &statement) == kSqlOk) {
      for (int32_t i = 0; i < Count(); ++i) {
        // Playlist places count from 0, unlike those of the two lists below.
        sqlite3_bind_int(statement, 1, i);
        sqlite3_bind_int(statement, 2, Item(i)->id);
        Step(statement);
        // SQLite takes new bindings only after a reset.
        sqlite3_reset(statement);
      }
      Finalize(statement);
    }
    Commit();
    return;
  }
  // Places in A17 and A16 start at 1, since 0 there means that the record is not in the list. A
  // query that is neither of the lists nor a playlist writes nothing.
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t id = Item(i)->id;
    if (media.a17Only == 1)
      Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET A17 = %d WHERE Id = %d", i + 1, id));
    else if (media.a16Only == 1)
      Exec(Format(u"UPDATE ORVIK_MEDIA_BASE SET A16 = %d WHERE Id = %d", i + 1, id));
    else if (inPlaylist)
      Exec(
          Format(u"UPDATE ORVIK_MEDIA_RELATION SET MediaOrder = %d WHERE MediaId = %d AND "
                 u"ResearchId = %d",
                 i, id, playlist));
  }
  // A user's order is a user edit: it is kept at once.
  Commit();
}

// Builds the list anew: save a pending order, drop the items, choose the sort, read the rows, sort
// them, cut. The steps before the query run even when the load fails later, so the old items do
// not come back.
int32_t CMediaBaseTable::Load() {
  if (!m_query) return kListUnsupported;
  SaveOrder();
  // The base class's Close is named on purpose: it drops the items but leaves the query in place
  // for the load.
  CMediaLibTable::Close();
  markedCount = 0;
  const MediaQuerySpec& spec = *m_query;
  const MediaQueryMediaTail& media = spec.tail.media;
  SortChoice sort;
  int32_t linkedId = -1, linkedType = 0;
  const bool linked = LinkedItem(&linkedId, &linkedType);
  // The list column for sort code 7; A17 unless the query asks for the A16 list.
  const char16_t* listColumn = media.a16Only == 1 ? u"A16" : u"A17";
  // These flags win over the sort code, the first one set deciding.
  if (media.recentT4) {
    sort = {u"T4", Compare::TextDown};
  } else if (media.recentT1) {
    sort = {u"T1", Compare::TextDown};
  } else if (media.recentT3) {
    sort = {u"T3", Compare::TextDown};
  } else if (media.used) {
    sort = {u"A19", Compare::NumberDown};
  } else {
    switch (spec.sortCode) {
      case 1: sort = {u"S1", Compare::TextUp}; break;
      case 2: sort = {u"T2", Compare::TextDown}; break;
      case 3: sort = {u"Size", Compare::NumberDown}; break;
      case 4: sort = {u"A14", Compare::NumberUp}; break;
      case 5: sort = {u"A7,A8", Compare::NumberUp, false, true}; break;
      // The parent's kind decides. For albums, artists and genres no comparison is set, so the
      // rows keep the query's order; a playlist sorts by the place stored in its relation.
      case 7:
        if (!spec.parent) {
          sort = {listColumn, Compare::NumberUp};
        } else if (!linked) {
          // No selected album, artist or playlist: nothing to list.
          return kListUnsupported;
        } else if (linkedType == kQueryAlbums) {
          sort = {u"A4"};
        } else if (linkedType == kQueryArtists) {
          sort = {u"A5"};
        } else if (linkedType == kQueryGenres) {
          sort = {u"A6"};
        } else if (linkedType == kQueryPlaylists) {
          sort = {u"MediaOrder", Compare::NumberUp, true};
        } else {
          sort = {listColumn, Compare::NumberUp};
        }
        break;
      default: sort = {u"A17", Compare::NumberDown}; break;
    }
  }
  std::u16string sql;
  {
    // A column name cannot be bound as a parameter, so it is formatted in; it comes only from the
    // literals above.
    WCHAR head[512];
    if (sort.playlist)
      SysSwprintf(head, 512,
                  u"SELECT ORVIK_MEDIA_BASE.Id,ORVIK_MEDIA_BASE.StorageId,ORVIK_MEDIA_BASE.Name,"
                  u"ORVIK_MEDIA_BASE.A15,ORVIK_MEDIA_BASE.S1,ORVIK_MEDIA_BASE.S2,"
                  u"ORVIK_MEDIA_RELATION.%s, ORVIK_MEDIA_RELATION.ResearchId \t\t\tFROM "
                  u"ORVIK_MEDIA_BASE LEFT JOIN ORVIK_MEDIA_RELATION ON Id = MediaId WHERE "
                  u"ORVIK_MEDIA_BASE.Status < %d",
                  sort.column, kStatusBound);
    else
      SysSwprintf(head, 512,
                  u"SELECT Id,StorageId,Name,A15,S1,S2,%s FROM ORVIK_MEDIA_BASE WHERE Status < %d",
                  sort.column, kStatusBound);
    sql = head;
  }
  std::vector<std::u16string> texts;
  // The head ends inside its WHERE clause, so the filters can be appended straight to it. The
  // texts gather the values for their placeholders in order.
  AppendTypeFilter(spec, sql);
  AppendConditions(spec, 1, sql, texts);
  if (sql.size() + 1 > static_cast<size_t>(kSqlBufferChars)) return kSqlTooLong;
  // Taken only once texts is complete: a growing vector moves its strings and would leave these
  // pointers dangling.
  std::vector<const WCHAR*> bound;
  for (const std::u16string& t : texts) bound.push_back(t.c_str());
  sqlite3_stmt* statement = nullptr;
  int32_t rc = Prepare(sql.c_str(), &statement, bound.data(), static_cast<int32_t>(bound.size()));
  if (rc != kSqlOk) return rc;
  const int32_t playlist = sort.playlist ? linkedId : -1;
  // The location callback runs at most once per load, and only when some row has a position.
  bool asked = false;
  int32_t step;
  while ((step = Step(statement)) == kSqlRow) {
    // The join brings the rows of every playlist; those of the others are skipped here by
    // ResearchId.
    if (sort.playlist && ColumnInt(statement, 7) != playlist) continue;
    // The internal stores keep their stored paths: no string to build.
    const int32_t storage = ColumnInt(statement, 1);
    const WCHAR* stored = ColumnText(statement, 2);
    const std::u16string path =
        storage == 0 || storage == 1 ? std::u16string() : ToMountPath(m_lib, storage, stored);
    MediaLibItem* item =
        AppendItem(ColumnInt(statement, 0),
                   storage == 0 || storage == 1 ? (stored ? stored : u"") : path.c_str());
    if (!item) {
      Finalize(statement);
      return kListNoMemory;
    }
    // A15, S1 and S2 go into the item so that GetValue can answer them without reading the record.
    item->values[4] = ColumnInt(statement, 3);
    bool failed = false;
    item->texts[1] = Copy(m_pool, ColumnText(statement, 4), failed);
    item->texts[2] = Copy(m_pool, ColumnText(statement, 5), failed);
    WCHAR number[16];
    // The distance order reads A7 and A8 as numbers; asking SQLite for A7's
    // text would format it only to be replaced.
    const WCHAR* sortText = sort.distance ? nullptr : ColumnText(statement, 6);
    if (sort.distance) {
      const int32_t a7 = ColumnInt(statement, 6), a8 = ColumnInt(statement, 7);
      // Stays in place for rows without a position, and for all rows when no location callback is
      // set.
      int32_t distance = kNoDistance;
      const bool placed =
          a7 > -kNoPosition && a7 < kNoPosition && a8 > -kNoPosition && a8 < kNoPosition;
      if (placed && m_lib->location) {
        if (!asked) m_lib->location(&positionX, &positionY, m_lib->locationUser);
        asked = true;
        distance = MediaDistance(a7, a8, positionX, positionY);
      }
      sortText = Decimal(distance, number);
    }
    item->buffer = Copy(m_pool, sortText, failed);
    // An item lacking one of its texts must not stay in the list, so the last one is freed and
    // removed before returning.
    if (failed) {
      const int32_t last = Count() - 1;
      FreeItem(Item(last));
      m_items.RemoveAt(last);
      Finalize(statement);
      return kListNoMemory;
    }
  }
  Finalize(statement);
  // An error in the middle of the rows drops the partial list, so it cannot pass for a complete
  // one.
  if (step == kSqlFailed) {
    CMediaLibTable::Close();
    return kSqlFailed;
  }
  if ((sort.compare == Compare::NumberUp || sort.compare == Compare::NumberDown) && Count() > 1) {
    // Each text read as a number once, not at every comparison.
    std::vector<std::pair<int64_t, MediaLibItem*>> keyed;
    keyed.reserve(static_cast<size_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i) keyed.emplace_back(Number(SortText(Item(i))), Item(i));
    if (sort.compare == Compare::NumberUp)
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    else
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return b.first < a.first; });
    // Only the array is emptied; the same items go back in sorted order. Equal keys keep the order
    // of the rows, as the sort is stable.
    m_items.RemoveAll();
    for (const auto& k : keyed) m_items.Add(k.second);
  } else if (sort.compare != Compare::None && Count() > 1) {
    std::vector<MediaLibItem*> items;
    items.reserve(static_cast<size_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i) items.push_back(Item(i));
    std::stable_sort(items.begin(), items.end(), [&](const MediaLibItem* a, const MediaLibItem* b) {
      return Before(sort.compare, a, b);
    });
    m_items.RemoveAll();
    for (MediaLibItem* item : items) m_items.Add(item);
  }
  // Cut after the sort, so that with A19 descending the least used go: of 30 items the last 6 are
  // freed.
  if (media.used)
    while (Count() > kMostPlayed) {
      FreeItem(Item(Count() - 1));
      m_items.RemoveAt(Count() - 1);
    }
  return kSqlOk;
}
