/*
 * Turns a media query into SQL conditions appended to a statement the caller has begun. Every
 * condition opens with AND, so that statement must already have a WHERE with something in it.
 * AppendConditions writes the query's own limits, then climbs the chain of parent handles and lets
 * AppendSelection narrow the result by what is marked or current in each. Numbers are formatted
 * into the text, while the name prefix is handed back in texts for its placeholder. m_selected is
 * emptied at the start of each run and gathers the parent item ids used on the way.
 */
#include "mlquery.h"

#include "media/sys.h"

namespace {

// DateMinusDays steps back over one month end at most, so this must not exceed 28, the shortest
// month.
constexpr int32_t kRecentDays = 7;

// Takes integers only. A condition has to fit in 160 units with its numbers and terminator;
// arguments the format does not name are ignored.
std::u16string Text(const WCHAR* format, int32_t a, int32_t b = 0, int32_t c = 0) {
  WCHAR buffer[160];
  SysSwprintf(buffer, 160, format, a, b, c);
  return buffer;
}

int32_t MonthLength(int32_t year, int32_t month) {
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  if (month != 2) return 31;
  // Century years are leap only when divisible by 400: 2000 is, 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return leap ? 29 : 28;
}

}  // namespace

void CMediaQuery::AppendTypeFilter(const MediaQuerySpec& spec, std::u16string& sql) {
  // An empty mask means no limit on the type. A mask of 5 gives " AND ( Type = 1 OR Type = 4)".
  if (spec.typeMask == 0) return;
  sql += u" AND (";
  bool first = true;
  for (int32_t bit : {1, 2, 4, 8}) {
    if (!(spec.typeMask & bit)) continue;
    sql += Text(first ? u" Type = %d" : u" OR Type = %d", bit);
    first = false;
  }
  sql += u")";
}

// Changes the date in place and leaves the time of day alone. When days reaches the day of the
// month, the month before lends its length: 3 March 2024 less 7 becomes 3 + 29 - 7, 25 February,
// and 7 January becomes 31 December of the year before.
void CMediaQuery::DateMinusDays(MediaDateTime& date, int32_t days) {
  if (days < date.day) {
    date.day = static_cast<uint16_t>(date.day - days);
    return;
  }
  if (date.month == 1) {
    date.month = 12;
    --date.year;
  } else {
    --date.month;
  }
  date.day = static_cast<uint16_t>(date.day + MonthLength(date.year, date.month) - days);
}

// Writes the condition for one parent item and returns true if it did. With first set it opens a
// parenthesis that the caller must close after the last item; otherwise it adds an OR to the one
// already open.
bool CMediaQuery::AppendSelection(const CMediaLibHandle& parent, int32_t index, bool first,
                                  std::u16string& sql) {
  const MediaQuerySpec* query = parent.Query();
  const CMediaLibTable* table = parent.Table();
  const MediaLibItem* item = table ? table->Item(index) : nullptr;
  if (!query || !item) return false;
  const int32_t type = query->queryType;
  const int32_t id = item->id;
  if (type >= kQueryAlbums && type <= kQueryBookGenres) {
    // The column number is computed from the query type, so the order and values of these types
    // are tied to the A columns and cannot be renumbered freely.
    const int32_t column = type <= kQueryGenres ? type + 1 : type - 2;
    sql += Text(first ? u" AND (ORVIK_MEDIA_BASE.A%d = %d" : u" OR ORVIK_MEDIA_BASE.A%d = %d",
                column, id);
  } else if (type == kQueryDateGroups) {
    // Date group items hold the count, then year, month and day.
    sql += Text(first ? u" AND (ORVIK_MEDIA_BASE.A1 = %d" : u" OR (ORVIK_MEDIA_BASE.A1 = %d",
                item->values[1]);
    if (query->tail.date.depth > 1) sql += Text(u" AND ORVIK_MEDIA_BASE.A2 = %d", item->values[2]);
    if (query->tail.date.depth > 2) sql += Text(u" AND ORVIK_MEDIA_BASE.A3 = %d", item->values[3]);
    // The first group stands without its own parentheses, as AND binds tighter than OR; later ones
    // close theirs here. Two months give "(A1 = 2020 AND A2 = 5 OR (A1 = 2019 AND A2 = 3) )" once
    // the caller has closed.
    if (!first) sql += u")";
    // Leaves before m_selected is filled, because the id of a date group is just its list
    // position.
    return true;
  } else if (type == kQueryPlaylists) {
    // Further playlists extend the WHERE inside the same subselect, so the caller's single
    // parenthesis closes it: "ResearchId = 4 OR ResearchId = 9 )".
    sql += first ? Text(
                       u" AND ORVIK_MEDIA_BASE.Id IN (SELECT MediaId FROM ORVIK_MEDIA_RELATION "
                       u"WHERE ResearchId = %d",
                       id)
                 : Text(u" OR ResearchId = %d", id);
  } else if (type == kQueryPlaces && (query->typeMask & kMediaPhoto)) {
    sql += first ? Text(
                       u" AND ORVIK_MEDIA_BASE.Id IN (SELECT MediaId FROM "
                       u"ORVIK_PHOTO_GEO_RELATION WHERE ResearchId = %d",
                       id)
                 : Text(u" OR ResearchId = %d", id);
  } else {
    if (type == kQueryPlaces) m_selected.push_back(id);
    return false;
  }
  m_selected.push_back(id);
  return true;
}

void CMediaQuery::AppendConditions(const MediaQuerySpec& spec, int32_t withPrefix,
                                   std::u16string& sql, std::vector<std::u16string>& texts) {
  m_selected.clear();
  if (withPrefix == 1 && spec.namePrefix) {
    sql += u" AND ORVIK_MEDIA_BASE.S1 LIKE ?";
    // The prefix is bound, not pasted in, so a quote in it needs no doubling. The caller has to
    // bind texts in the order they were added.
    texts.push_back(std::u16string(spec.namePrefix) + u"%");
  }
  const MediaQueryMediaTail& media = spec.tail.media;
  // Other query types use other members of tail, so the media ones are read only under this flag.
  const bool hasTail = spec.queryType == kQueryMedia;
  // A named folder is taken whatever its Status; without one, only folders with a Status below 2
  // count.
  if (hasTail && media.folderId)
    sql += Text(u" AND ORVIK_MEDIA_BASE.FolderId = %d", media.folderId);
  else
    sql +=
        u" AND ORVIK_MEDIA_BASE.FolderId IN(SELECT ORVIK_FOLDER.Id FROM ORVIK_FOLDER WHERE "
        u"Status < 2)";
  if (spec.fromYear > 0)
    sql += Text(u" AND ORVIK_MEDIA_BASE.T2 >= '%.4d-%.2d-%.2d 00:00:00'", spec.fromYear,
                spec.fromMonth, spec.fromDay);
  if (spec.toYear > 0)
    sql += Text(u" AND ORVIK_MEDIA_BASE.T2 <= '%.4d-%.2d-%.2d 23:59:59'", spec.toYear, spec.toMonth,
                spec.toDay);
  if (hasTail) {
    // A positive rating must match exactly, a negative one asks for unrated items, and 0 sets no
    // condition.
    if (media.rating > 0) sql += Text(u" AND ORVIK_MEDIA_BASE.A15 = %d", media.rating);
    if (media.rating < 0) sql += u" AND ORVIK_MEDIA_BASE.A15 = 0";
    if (media.similarPhoto > 0 && (spec.typeMask & kMediaPhoto))
      sql += Text(
          u" AND ORVIK_MEDIA_BASE.Id IN (SELECT PhotoId FROM ORVIK_PHOTO_SIMILAR WHERE "
          u"Id = %d AND IsSimilar = 1)",
          media.similarPhoto);
    MediaDateTime week{};
    GetUtcDateTime(&week);
    // Only the date moves, so the limit is the same UTC time of day a week ago: 8 May 10:30:00
    // gives 1 May 10:30:00.
    DateMinusDays(week, kRecentDays);
    WCHAR since[21];
    SysSwprintf(since, 21, u"%04d-%02d-%02d %02d:%02d:%02d", week.year, week.month, week.day,
                week.hour, week.minute, week.second);
    const std::u16string recent = since;
    // Only the first flag set in this chain takes effect: used together with recentT1 tests A19
    // alone. The source test further down stands outside it and adds to whichever was chosen.
    if (media.used == 1)
      sql += u" AND ORVIK_MEDIA_BASE.A19 <> 0";
    else if (media.recentT4 == 1)
      sql += u" AND ORVIK_MEDIA_BASE.T4 >= '" + recent + u"' ";
    else if (media.recentT1 == 1)
      sql += u" AND ORVIK_MEDIA_BASE.T1 >= '" + recent + u"' ";
    else if (media.recentT3 == 1)
      sql += u" AND ORVIK_MEDIA_BASE.T3 >= '" + recent + u"' ";
    else if (media.before1980 == 1)
      sql += u" AND ORVIK_MEDIA_BASE.A1 < 1980";
    else if (media.in1980s == 1)
      sql += u" AND ORVIK_MEDIA_BASE.A1 > 1979 AND ORVIK_MEDIA_BASE.A1 < 1990";
    else if (media.in1990s == 1)
      sql += u" AND ORVIK_MEDIA_BASE.A1 > 1989 AND ORVIK_MEDIA_BASE.A1 < 2000";
    else if (media.from2000 == 1)
      sql += u" AND ORVIK_MEDIA_BASE.A1 > 1999";
    else if (media.a17Only == 1)
      sql += u" AND ORVIK_MEDIA_BASE.A17 > 0";
    else if (media.a16Only == 1)
      sql += u" AND ORVIK_MEDIA_BASE.A16 > 0";
    if (media.source == 1) sql += Text(u" AND ORVIK_MEDIA_BASE.A24 = %d", 1);
    if (media.source == 2) sql += u" AND ORVIK_MEDIA_BASE.A24 = 0";
  }
  // The selection chain: each parent narrows by its marks, else its
  // current item. A parent whose type narrows nothing opens no parenthesis
  // and so closes none.
  for (auto* parent = static_cast<CMediaLibHandle*>(spec.parent); parent;) {
    int32_t marked = 0;
    if (parent->GetSelectedCount(&marked) == kSqlOk) {
      bool opened = false;
      if (marked == 0) {
        int32_t current = 0;
        // Ends the whole climb, so parents higher up no longer narrow either. No parenthesis is
        // open yet at this point, and the conditions already written stay valid.
        if (parent->GetCurrent(&current) != kSqlOk) break;
        opened = AppendSelection(*parent, current, true, sql);
      } else {
        int32_t count = 0;
        if (parent->GetCount(&count) != kSqlOk) break;
        for (int32_t i = 0; i < count; ++i) {
          int32_t mark = 0;
          // Passing !opened makes the first mark that writes something open the parenthesis and
          // the later ones join with OR. A mark that writes nothing leaves opened as it was.
          if (parent->GetSelected(i, &mark) == kSqlOk && mark == 1)
            opened = AppendSelection(*parent, i, !opened, sql) || opened;
        }
      }
      if (opened) sql += u" )";
    }
    // Each parent adds its own AND group, so a record must satisfy all that narrowed. The walk
    // stops at a handle without a query or without a parent.
    parent = parent->Query() ? static_cast<CMediaLibHandle*>(parent->Query()->parent) : nullptr;
  }
}
