/*
 * Keeps the rows of a query as items in memory and runs SQL for the lists built on it. A
 * statement's path is Format, which writes into the block's one shared buffer, then Prepare, Step
 * and Finalize, or Exec for those three at once. Prepare passes through CountStatement, which
 * begins and commits transactions by the counter in MediaLibState, so tables on the same block
 * share one batch. Changes stay pending until Commit runs, called directly or by a later prepare
 * once the counter is full.
 */
#include "mltable.h"

#include <ce/wstr.h>
#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdarg>

#include "media/sys.h"

namespace {

// A sleep follows each transient failure, so a locked database holds the caller for at least 10 x
// 50 = 500 ms before Prepare gives up.
constexpr int32_t kPrepareAttempts = 10;
constexpr uint32_t kRetryMs = 50;

bool Transient(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }

}  // namespace

CMediaLibTable::CMediaLibTable(MediaLibState* lib)
    : m_items(lib ? lib->pool : nullptr), m_lib(lib), m_pool(lib ? lib->pool : nullptr) {}

// By now the derived part is gone and its own Close does not run; what it holds beyond the items
// it must free itself.
CMediaLibTable::~CMediaLibTable() { CMediaLibTable::Close(); }

// Items already listed stay, and FreeItem returns them to the new m_pool, so attach to a block
// with another pool only while the list is empty.
int32_t CMediaLibTable::Attach(MediaLibState* lib, int32_t loadMode) {
  m_lib = lib;
  m_pool = lib ? lib->pool : nullptr;
  if (lib && lib->sql) SysMemSet(lib->sql, 0, kSqlBufferBytes);
  m_loadMode = loadMode;
  markedCount = 0;
  currentIndex = 0;
  orderChanged = 0;
  m_reserved[0] = m_reserved[1] = 0;
  return kSqlOk;
}

void CMediaLibTable::FreeItem(MediaLibItem* item) {
  if (!item) return;
  for (WCHAR* text : item->texts)
    if (text) SysMemFree(m_pool, text);
  if (item->buffer) SysMemFree(m_pool, item->buffer);
  SysMemFree(m_pool, item);
}

int32_t CMediaLibTable::Close() {
  for (int32_t i = m_items.Count() - 1; i >= 0; --i) FreeItem(Item(i));
  m_items.RemoveAll();
  return kSqlOk;
}

int32_t CMediaLibTable::DeleteItem(int32_t, int32_t) { return kListUnsupported; }
int32_t CMediaLibTable::SetValue(int32_t, uint32_t, const void*, int32_t) {
  return kListUnsupported;
}
int32_t CMediaLibTable::GetValue(int32_t, uint32_t, void*, int32_t*) { return kListUnsupported; }
int32_t CMediaLibTable::Load() { return kListUnsupported; }
int32_t CMediaLibTable::AppendFilter() { return kListUnsupported; }

int32_t CMediaLibTable::SetQuery(MediaQuerySpec* query) {
  m_query = query;
  markedCount = 0;
  currentIndex = 0;
  return m_loadMode == 1 ? Load() : 1;
}

MediaLibItem* CMediaLibTable::FindItem(int32_t id, int32_t* index) const {
  // A list that changes between searches (loading, dropping) is searched
  // in place; building the index would cost more than the search.
  constexpr int32_t kSearchesBeforeIndex = 8;
  const uint64_t stamp = m_items.Stamp();
  if (m_searchStamp != stamp) {
    m_searchStamp = stamp;
    m_searches = 0;
  }
  int32_t at = -1;
  // Eight searches of an unchanged list walk it; the ninth builds the sorted index, used until the
  // stamp moves. Writing an item's id in place does not move the stamp and would leave the index
  // wrong.
  if (!(m_byIdBuilt && m_byIdStamp == stamp) && ++m_searches <= kSearchesBeforeIndex) {
    for (int32_t i = 0; i < Count() && at < 0; ++i)
      if (Item(i)->id == id) at = i;
  } else {
    if (!m_byIdBuilt || m_byIdStamp != stamp) {
      m_byId.clear();
      m_byId.reserve(size_t(Count()));
      for (int32_t i = 0; i < Count(); ++i) m_byId.emplace_back(Item(i)->id, i);
      std::sort(m_byId.begin(), m_byId.end());
      m_byIdStamp = stamp;
      m_byIdBuilt = true;
    }
    // INT32_MIN sorts before every list index, so the search lands on the first entry of the id:
    // ids 7, 3, 7 give (3,1), (7,0), (7,2), and 7 answers index 0, as the walk does.
    const auto it = std::lower_bound(m_byId.begin(), m_byId.end(), std::make_pair(id, INT32_MIN));
    if (it != m_byId.end() && it->first == id) at = it->second;
  }
  if (at < 0) return nullptr;
  if (index) *index = at;
  return Item(at);
}

MediaLibItem* CMediaLibTable::AppendItem(int32_t id, const WCHAR* text) {
  auto* item = static_cast<MediaLibItem*>(SysMemAlloc(m_pool, sizeof(MediaLibItem)));
  if (!item) return nullptr;
  // FreeItem reads the text and buffer pointers, so they must be null before the first failure
  // path.
  SysMemSet(item, 0, sizeof(MediaLibItem));
  item->id = id;
  if (text) {
    const size_t bytes = (SysWcsLen(text) + 1) * sizeof(WCHAR);
    item->texts[0] = static_cast<WCHAR*>(SysMemAlloc(m_pool, bytes));
    if (!item->texts[0]) {
      FreeItem(item);
      return nullptr;
    }
    SysMemCopy(item->texts[0], text, bytes);
  }
  if (m_items.Add(item) < 0) {
    FreeItem(item);
    return nullptr;
  }
  return item;
}

int32_t CMediaLibTable::PutValue(const void* value, int32_t bytes, void* buffer, int32_t* size) {
  if (!buffer || !size) return kListBadArg;
  if (*size > 0) SysMemSet(buffer, 0, static_cast<size_t>(*size));
  // A 10-byte value offered a 4-byte buffer clears those 4 bytes, sets *size to 10 and answers 3.
  if (bytes > *size) {
    *size = bytes;
    return kListUnsupported;
  }
  if (bytes > 0) SysMemCopy(buffer, value, static_cast<size_t>(bytes));
  *size = bytes;
  return kSqlOk;
}

const WCHAR* CMediaLibTable::Format(const WCHAR* format, ...) {
  if (!m_lib->sql) return nullptr;
  SysMemSet(m_lib->sql, 0, kSqlBufferBytes);
  va_list args;
  va_start(args, format);
  const int32_t n = ce_vswprintf(m_lib->sql, kSqlBufferChars, format, args);
  va_end(args);
  return n < 0 ? nullptr : m_lib->sql;
}

// Bypasses Prepare: BEGIN and COMMIT sent through it would enter CountStatement again and recurse.
int32_t CMediaLibTable::Plain(const char16_t* text) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare16_v2(m_lib->db, text, -1, &statement, nullptr);
  if (rc == SQLITE_OK && statement) rc = sqlite3_step(statement);
  sqlite3_finalize(statement);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int32_t CMediaLibTable::Begin() { return Plain(u"BEGIN;"); }

int32_t CMediaLibTable::Commit() {
  const bool pending = m_lib->statementCount > 0;
  m_lib->statementCount = 0;
  if (!m_lib->db) return SQLITE_OK;
  if (sqlite3_get_autocommit(m_lib->db)) {
    if (pending) ++m_lib->rollbacks;  // SQLite ended it on the way
    return SQLITE_OK;
  }
  const int32_t rc = Plain(u"COMMIT;");
  if (rc != SQLITE_OK) {
    // A busy COMMIT leaves the transaction open, and the next batch would join it; when SQLite has
    // ended it already, there is nothing to roll back.
    if (!sqlite3_get_autocommit(m_lib->db)) Plain(u"ROLLBACK;");
    ++m_lib->rollbacks;
  }
  return rc;
}

void CMediaLibTable::CountStatement() {
  // With the counter at 101, the 102nd prepare commits the first 101, begins again and leaves the
  // counter at 1.
  if (m_lib->statementCount >= kStatementsPerTransaction && !m_lib->batchOpen) Commit();
  // A failed statement may have ended the transaction (SQLite rolls back
  // on a full disk): begin again rather than run the rest unbatched.
  if (m_lib->statementCount == 0 || sqlite3_get_autocommit(m_lib->db)) {
    if (m_lib->statementCount > 0) ++m_lib->rollbacks;
    m_lib->statementCount = 0;
    Begin();
  }
  ++m_lib->statementCount;
}

int32_t CMediaLibTable::Prepare(const WCHAR* text, sqlite3_stmt** out, const WCHAR* const* texts,
                                int32_t count) {
  if (out) *out = nullptr;
  if (!text) return kSqlTooLong;
  if (!out || !m_lib->db) return SQLITE_MISUSE;
  CountStatement();
  int rc = SQLITE_ERROR;
  for (int32_t attempt = 0; attempt < kPrepareAttempts; ++attempt) {
    sqlite3_stmt* statement = nullptr;
    rc = sqlite3_prepare16_v2(m_lib->db, text, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
      if (!statement) return SQLITE_MISUSE;  // an empty text
      // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy the text, so the caller's
      // may go after the call.
      for (int32_t i = 0; i < count && rc == SQLITE_OK; ++i)
        rc = sqlite3_bind_text16(statement, i + 1, texts[i], -1, SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return rc;
      }
      *out = statement;
      return SQLITE_OK;
    }
    if (!Transient(rc)) break;  // a wrong statement stays wrong
    SysSleep(nullptr, kRetryMs);
  }
  return rc;
}

int32_t CMediaLibTable::Step(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
  return kSqlFailed;
}

int32_t CMediaLibTable::Exec(const WCHAR* text, const WCHAR* const* texts, int32_t count) {
  sqlite3_stmt* statement = nullptr;
  const int32_t rc = Prepare(text, &statement, texts, count);
  if (rc != SQLITE_OK) return rc;
  const int32_t step = Step(statement);
  sqlite3_finalize(statement);
  return step == SQLITE_DONE ? kSqlOk : step;
}

// The pointer is SQLite's: it ends with the next step or Finalize and is null for an SQL NULL, so
// copy what must stay.
const WCHAR* CMediaLibTable::ColumnText(sqlite3_stmt* statement, int32_t column) {
  return static_cast<const WCHAR*>(sqlite3_column_text16(statement, column));
}

int32_t CMediaLibTable::ColumnInt(sqlite3_stmt* statement, int32_t column) {
  return sqlite3_column_int(statement, column);
}

void CMediaLibTable::Finalize(sqlite3_stmt* statement) { sqlite3_finalize(statement); }

bool CMediaLibTable::EscapeQuotes(WCHAR* text, int32_t capacity) {
  if (!text) return false;
  const int32_t length = static_cast<int32_t>(SysWcsLen(text));
  int32_t quotes = 0;
  for (int32_t i = 0; i < length; ++i) quotes += text[i] == u'\'';
  if (length + quotes + 1 > capacity) return false;
  // From the end, so every character moves once.
  for (int32_t from = length, to = length + quotes; quotes > 0; --from) {
    // For it's, 4 + 1 + 1 = 6 characters are needed. The terminator moves from 4 to 5, s from 3 to
    // 4, the quote fills 3 and 2, and the loop ends with the rest already in place.
    text[to--] = text[from];
    if (text[from] == u'\'') {
      text[to--] = u'\'';
      --quotes;
    }
  }
  return true;
}
