// Date groups and photo places over ORVIK_MEDIA_BASE, ORVIK_PHOTO_GEO_DATE
// and ORVIK_PHOTO_GEO_RESEARCH. Every condition is a number; no text of the
// query goes into a statement.
#include "mlplaces.h"

#include <cstring>

#include "mlfiletypes.h"
#include "mlstate.h"

// Adds to the statement Load has begun, so each piece opens with AND and m_sql must already end
// inside a WHERE. Only the photo, music and video bits of typeMask count; a mask with none of them
// adds no type condition, and two of them give "AND ( Type = a OR Type = b)".
int32_t CDateGroupTable::AppendFilter() {
  if (!m_query) return kListBadArg;
  const MediaQuerySpec& q = *m_query;
  const int32_t depth = q.tail.date.depth;
  bool first = true;
  for (int32_t bit : {kMediaPhoto, kMediaMusic, kMediaVideo}) {
    if (!(q.typeMask & bit)) continue;
    m_sql += first ? Format(u" AND ( Type = %d", bit) : Format(u" OR Type = %d", bit);
    first = false;
  }
  if (!first) m_sql += u")";
  // A bound of 0 or less leaves that side open, so a query with only fromYear set has no upper
  // limit.
  auto bound = [&](const char16_t* text, int32_t value) {
    if (value > 0) m_sql += Format(text, value);
  };
  // Month and day bounds apply only when the groups are that fine. At depth 1 a fromMonth of 5 is
  // ignored and each year is counted whole.
  if (depth >= 3) {
    bound(u" AND A3 >= %d", q.fromDay);
    bound(u" AND A3 <= %d", q.toDay);
  }
  if (depth >= 2) {
    bound(u" AND A2 >= %d", q.fromMonth);
    bound(u" AND A2 <= %d", q.toMonth);
  }
  bound(u" AND A1 >= %d", q.fromYear);
  bound(u" AND A1 <= %d", q.toYear);
  return kSqlOk;
}

int32_t CDateGroupTable::Load() {
  Close();
  if (!m_query) return kListBadArg;
  const int32_t depth = m_query->tail.date.depth;
  static const char16_t* const kSelect[] = {u"A1", u"A1, A2", u"A1, A2, A3"};
  static const char16_t* const kGroup[] = {
      u" GROUP BY A1 ORDER BY A1 ASC", u" GROUP BY A1, A2 ORDER BY A1 ASC , A2 ASC",
      u" GROUP BY A1, A2, A3 ORDER BY A1 DESC , A2 DESC , A3 DESC"};
  // This test must stay ahead of the use of depth - 1 as an index into the two tables. Days come
  // newest first, years and months oldest first.
  if (depth < 1 || depth > 3) return kListBadArg;
  m_sql = Format(
      u"SELECT count(id), %s FROM ORVIK_MEDIA_BASE WHERE FolderId IN(SELECT Id FROM ORVIK_FOLDER "
      u"WHERE "
      u"Status < %d)",
      kSelect[depth - 1], 3);
  // The conditions have to land between the WHERE above and the GROUP BY below, so this order of
  // appends is fixed.
  AppendFilter();
  m_sql += kGroup[depth - 1];
  sqlite3_stmt* statement = nullptr;
  const int32_t rc = Prepare(m_sql.c_str(), &statement);
  if (rc != kSqlOk) return rc;
  int32_t result = kSqlOk;
  for (int32_t position = 0; Step(statement) == kSqlRow; ++position) {
    // A group has no record id, so its position in the result serves as the item id.
    // CMediaQuery::AppendSelection reads the values of such an item, not its id.
    MediaLibItem* item = AppendItem(position, nullptr);
    if (!item) {
      result = kListNoMemory;
      break;
    }
    item->values[0] = ColumnInt(statement, 0);
    item->values[1] = ColumnInt(statement, 1);
    // Column 0 is the count, so A1 to A3 arrive in columns 1 to 3. A level that was not selected
    // becomes 1, which keeps the date text complete: the year 2019 at depth 1 reads "2019-01-01".
    item->values[2] = depth >= 2 ? ColumnInt(statement, 2) : 1;
    item->values[3] = depth >= 3 ? ColumnInt(statement, 3) : 1;
  }
  // Reached after a failed append too, so the statement is released on both ways out of the loop.
  Finalize(statement);
  return result;
}

int32_t CDateGroupTable::GetValue(int32_t index, uint32_t code, void* buffer, int32_t* size) {
  MediaLibItem* item = index >= 0 && index < Count() ? Item(index) : nullptr;
  if (!item || !size) return kListBadArg;
  switch (code) {
    case 4: return PutValue(&item->values[0], 4, buffer, size);
    case 9: {
      // A missing or short buffer gets the needed 40 back in size with kListUnsupported, while
      // kind 6 answers kListNoMemory in the same case. On success size shrinks to the bytes really
      // written: "2019-01-01" and its terminator take 22.
      if (!buffer || *size < 40) {
        *size = 40;
        return kListUnsupported;
      }
      const std::u16string text =
          Format(u"%.4d-%.2d-%.2d", item->values[1], item->values[2], item->values[3]);
      std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
      *size = static_cast<int32_t>((text.size() + 1) * sizeof(WCHAR));
      return kSqlOk;
    }
    case 6: {
      // The name is looked up on the first request and kept in the item, so later calls run no
      // statement. Without an ORDER BY, any one of the day's records may supply it.
      if (!item->texts[0]) {
        sqlite3_stmt* statement = nullptr;
        if (Prepare(Format(u"SELECT Name FROM ORVIK_MEDIA_BASE WHERE FolderId IN(SELECT Id FROM "
                           u"ORVIK_FOLDER WHERE "
                           u"Status < 2) AND Status < %d AND A1 = %d AND A2 = %d AND A3=%d",
                           3, item->values[1], item->values[2], item->values[3]),
                    &statement) == kSqlOk) {
          if (Step(statement) == kSqlRow) {
            if (const WCHAR* name = ColumnText(statement, 0)) {
              const size_t bytes = (SysWcsLen(name) + 1) * sizeof(WCHAR);
              // The column text lives only until the statement is finalized, hence the copy into
              // the pool.
              item->texts[0] = static_cast<WCHAR*>(SysMemAlloc(m_pool, bytes));
              if (item->texts[0]) std::memcpy(item->texts[0], name, bytes);
            }
          }
          Finalize(statement);
        }
      }
      // No matching row, a null name, a failed statement and a failed allocation all end here.
      // Nothing is cached then, so the next call tries the lookup again.
      if (!item->texts[0]) return kListUnsupported;
      const int32_t bytes = static_cast<int32_t>((SysWcsLen(item->texts[0]) + 1) * sizeof(WCHAR));
      if (!buffer || *size < bytes) {
        *size = bytes;
        return kListNoMemory;
      }
      std::memcpy(buffer, item->texts[0], static_cast<size_t>(bytes));
      *size = bytes;
      return kSqlOk;
    }
    case 10: return kListUnsupported;
    default: return kListBadArg;
  }
}

// Keeps only places or date ranges that at least one photo refers to. Kind 1 goes through the
// relation table from photo to cell; otherwise the range id is read straight from the photo's A21.
int32_t CPhotoPlaceTable::AppendFilter() {
  if (!m_query) return kListBadArg;
  const MediaQuerySpec& q = *m_query;
  if (q.tail.place.kind == 1) {
    m_sql += Format(
        u" AND Id IN (SELECT ResearchId FROM ORVIK_PHOTO_GEO_RELATION WHERE MediaId IN \t\t\t   "
        u"(SELECT Id "
        u"FROM ORVIK_MEDIA_BASE WHERE Type = %d AND FolderId IN(SELECT Id FROM ORVIK_FOLDER WHERE "
        u"Status < "
        u"2) AND Status < %d",
        1, 3);
    // The two subselects opened above are still open here, so the T2 bounds limit the photos, not
    // the cells. T2 is compared as text, which follows time order because its parts are
    // zero-padded; 23:59:59 takes in the whole last day.
    if (q.fromYear > 0)
      m_sql += Format(u" AND T2 >= '%.4d-%.2d-%.2d 00:00:00'", q.fromYear, q.fromMonth, q.fromDay);
    if (q.toYear > 0)
      m_sql += Format(u" AND T2 <= '%.4d-%.2d-%.2d 23:59:59'", q.toYear, q.toMonth, q.toDay);
    // Closes both the media and the relation subselect; any further photo condition has to come
    // before it.
    m_sql += u" ))";
  } else {
    m_sql += Format(
        u" AND Id IN (SELECT A21 FROM ORVIK_MEDIA_BASE \t\t\t\t   WHERE Type = %d AND FolderId "
        u"IN(SELECT Id "
        u"FROM ORVIK_FOLDER WHERE Status < 2) AND Status < %d)",
        1, 3);
  }
  return kSqlOk;
}

int32_t CPhotoPlaceTable::Load() {
  Close();
  // The photo bit is required for both kinds, since the filter looks at photos alone.
  if (!m_query || !(m_query->typeMask & kMediaPhoto)) return kListUnsupported;
  const MediaQueryPlaceTail& p = m_query->tail.place;
  if (p.kind == 1) {
    m_sql = Format(u"SELECT Id,Longitude,Latitude FROM ORVIK_PHOTO_GEO_RESEARCH WHERE Layer = %d",
                   p.layer);
    // A box limits the cells' own corners.
    if (p.maxLongitude > 0 && p.maxLatitude > 0)
      m_sql +=
          Format(u" AND Longitude >= %d AND Longitude <= %d AND Latitude >= %d AND Latitude <= %d",
                 p.minLongitude, p.maxLongitude, p.minLatitude, p.maxLatitude);
    AppendFilter();
    m_sql += u" ORDER BY Longitude,Latitude";
  } else if (p.kind == 2) {
    // The always true condition gives the AND that AppendFilter writes something to follow.
    m_sql = u"SELECT Id,StartDate,EndDate,Description FROM ORVIK_PHOTO_GEO_DATE WHERE 1 = 1";
    AppendFilter();
    m_sql += u" ORDER BY StartDate";
  } else {
    return kListUnsupported;
  }
  sqlite3_stmt* statement = nullptr;
  const int32_t rc = Prepare(m_sql.c_str(), &statement);
  if (rc != kSqlOk) return rc;
  int32_t result = kSqlOk;
  while (Step(statement) == kSqlRow) {
    // For kind 2 the StartDate goes in with the item itself, which is why the loop below begins at
    // column 2.
    MediaLibItem* item =
        AppendItem(ColumnInt(statement, 0), p.kind == 2 ? ColumnText(statement, 1) : nullptr);
    if (!item) {
      result = kListNoMemory;
      break;
    }
    if (p.kind == 1) {
      item->values[0] = ColumnInt(statement, 1);
      item->values[1] = ColumnInt(statement, 2);
      // Kind 1 selects three columns only, so it must not reach the text loop, which reads a
      // fourth.
      continue;
    }
    // Column 2 goes to texts[1] and column 3 to texts[2]. A null column or a failed copy skips
    // just that text and keeps the item, whereas a failed AppendItem ends the load.
    for (int32_t column = 2; column <= 3; ++column) {
      const WCHAR* text = ColumnText(statement, column);
      if (!text) continue;
      size_t n = SysWcsLen(text);
      // An EndDate of "2020-03-05 12:00:00" has 19 characters and keeps the first 11, the date and
      // the space. Description is never cut.
      if (column == 2 && n > 11) n = 11;  // the texts of a range are at most 11 characters
      auto* copy = static_cast<WCHAR*>(SysMemAlloc(m_pool, (n + 1) * sizeof(WCHAR)));
      if (!copy) continue;
      std::memcpy(copy, text, n * sizeof(WCHAR));
      // The copy takes n characters without a terminator, and a cut text has none at that place,
      // so it is set here.
      copy[n] = 0;
      item->texts[column - 1] = copy;
    }
  }
  Finalize(statement);
  return result;
}
