// The statement layer every table list of the library stands on: one
// statement at a time in the component's buffer, grouped into transactions
// of at most 101 prepared statements (a scan step's batch excepted).
//
// Texts never go into the statement: a statement names them with '?' and
// they are bound in order, so a quote or a long name cannot change it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <cstdint>

#include "media/mediaquery.h"
#include "mlstate.h"

struct sqlite3_stmt;

// One cached row of a table list; each list says what its values hold.
struct MediaLibItem {
  int32_t id;
  int32_t values[6];
  int32_t marked;
  WCHAR* texts[4];  // owned; the first is the item's main text
  void* buffer;     // owned, a value a list caches
};

// A table list's items. Every change moves the stamp, so what was found in
// the list by record id can be kept while the stamp stays.
class CMediaItemList : private CMPtrVector {
 public:
  explicit CMediaItemList(SysPool pool) : CMPtrVector(pool) {}
  using CMPtrVector::Capacity;
  using CMPtrVector::Count;
  using CMPtrVector::EnsureRoom;
  using CMPtrVector::Find;
  using CMPtrVector::GetAt;
  using CMPtrVector::SetCapacity;
  void RemoveAll() {
    ++m_stamp;
    CMPtrVector::RemoveAll();
  }
  int32_t Add(void* item) {
    ++m_stamp;
    return CMPtrVector::Add(item);
  }
  int32_t InsertAt(int32_t index, void* item) {
    ++m_stamp;
    return CMPtrVector::InsertAt(index, item);
  }
  int32_t RemoveAt(int32_t index, int32_t count = 1) {
    ++m_stamp;
    return CMPtrVector::RemoveAt(index, count);
  }
  int32_t Move(int32_t from, int32_t to) {
    ++m_stamp;
    return CMPtrVector::Move(from, to);
  }
  int32_t Swap(int32_t first, int32_t second) {
    ++m_stamp;
    return CMPtrVector::Swap(first, second);
  }
  uint64_t Stamp() const { return m_stamp; }

 private:
  uint64_t m_stamp = 0;
};

// Result codes of the lists beyond the statement layer's.
constexpr int32_t kListBadArg = 2;
constexpr int32_t kListUnsupported = 3;
constexpr int32_t kListNoMemory = 4;
constexpr int32_t kListTooSmall = 10;

// Results of Exec and Step that callers test.
constexpr int32_t kSqlOk = 0;
constexpr int32_t kSqlFailed = 1;  // a statement failed while running (unique index too)
constexpr int32_t kSqlRow = 100;
constexpr int32_t kSqlDone = 101;
// A statement that did not fit the buffer; it is never run.
constexpr int32_t kSqlTooLong = 18;  // SQLITE_TOOBIG

// Prepares after this many statements commit first.
constexpr int32_t kStatementsPerTransaction = 101;

// The table list: the rows of one table loaded for a query, with marks and
// the current index, over the statement layer.
class CMediaLibTable {
 public:
  explicit CMediaLibTable(MediaLibState* lib);
  virtual ~CMediaLibTable();
  CMediaLibTable(const CMediaLibTable&) = delete;
  CMediaLibTable& operator=(const CMediaLibTable&) = delete;

  // Binds the component and clears marks, current index and flags.
  virtual int32_t Attach(MediaLibState* lib, int32_t loadMode);
  // Frees every item, last to first.
  virtual int32_t Close();
  virtual int32_t DeleteItem(int32_t id, int32_t flag);
  virtual int32_t SetValue(int32_t item, uint32_t code, const void* data, int32_t size);
  virtual int32_t GetValue(int32_t item, uint32_t code, void* buffer, int32_t* size);
  virtual int32_t IsA17List() const { return 0; }
  // Clears the items and loads the rows of the query.
  virtual int32_t Load();
  // Appends the parent handle's restriction to the statement being built.
  virtual int32_t AppendFilter();

  // Keeps the record; loads when the load mode is 1 (its result), else 1.
  int32_t SetQuery(MediaQuerySpec* query);
  int32_t GetQueryType() const { return m_query ? m_query->queryType : -1; }
  void SetQueryType(int32_t type) {
    if (m_query) m_query->queryType = type;
  }

  // The item list the handle works on.
  int32_t Count() const { return m_items.Count(); }
  MediaLibItem* Item(int32_t index) const {
    return static_cast<MediaLibItem*>(m_items.GetAt(index));
  }
  // The cached item of a record id (and its index, the first when the id is
  // listed twice); null when not listed. A list asked often between changes
  // is searched through an index of its ids.
  MediaLibItem* FindItem(int32_t id, int32_t* index = nullptr) const;
  // A new item at the end with a copy of the main text; null out of memory.
  MediaLibItem* AppendItem(int32_t id, const WCHAR* text);
  // Copies a value by the GetValue protocol: 3 and the room needed when it
  // does not fit, else 0 and the bytes it takes.
  static int32_t PutValue(const void* value, int32_t bytes, void* buffer, int32_t* size);

  int32_t markedCount = 0;
  int32_t currentIndex = 0;
  int32_t orderChanged = 0;
  CMediaItemList m_items;

  // Clears the buffer and formats into it; null when the text does not fit.
  const WCHAR* Format(const WCHAR* format, ...);
  // Batches (commit above 101 outside a scan step, begin at 0), then
  // prepares and binds the
  // texts to the statement's '?' in order. 0 and a statement, or the
  // SQLite code of the last attempt (a busy database is tried 10 times).
  int32_t Prepare(const WCHAR* text, sqlite3_stmt** out, const WCHAR* const* texts = nullptr,
                  int32_t count = 0);
  // Prepare, one step, finalize: 0 done, 100 a row, 1 failed, or the
  // preparation's code.
  int32_t Exec(const WCHAR* text, const WCHAR* const* texts = nullptr, int32_t count = 0);
  // One step of a prepared statement: 100, 101 or 1.
  static int32_t Step(sqlite3_stmt* statement);
  int32_t Begin();
  // Commits; the counter becomes 0 whatever happens. A failed commit is
  // rolled back (nothing half-written stays pending) and answers its code.
  int32_t Commit();
  static const WCHAR* ColumnText(sqlite3_stmt* statement, int32_t column);
  static int32_t ColumnInt(sqlite3_stmt* statement, int32_t column);
  static void Finalize(sqlite3_stmt* statement);
  // The id of the grouping of a type and name, made when missing; no name
  // (or an empty one) is the type's "Unknown" grouping of level 1.
  int32_t FindOrCreateGrouping(int32_t type, const std::u16string* name, int32_t* id);
  // Doubles every single quote in place; false (text unchanged) when the
  // grown text would not fit `capacity` characters with its terminator.
  static bool EscapeQuotes(WCHAR* text, int32_t capacity);

 protected:
  void FreeItem(MediaLibItem* item);
  // The batching of Prepare for a statement prepared once and run again:
  // commits above 101 outside a scan step, begins at 0 or after SQLite
  // ended the transaction (counted as a rollback).
  void CountStatement();

  MediaQuerySpec* m_query = nullptr;  // the handle's copy
  MediaLibState* m_lib;
  SysPool m_pool = nullptr;
  int32_t m_loadMode = 0;
  int32_t m_reserved[2] = {};

 private:
  int32_t Plain(const char16_t* text);

  // (id, index) in order, for the list as it was at m_byIdStamp; built
  // once a few searches met the same list.
  mutable std::vector<std::pair<int32_t, int32_t>> m_byId;
  mutable uint64_t m_byIdStamp = 0;
  mutable bool m_byIdBuilt = false;
  mutable uint64_t m_searchStamp = 0;
  mutable int32_t m_searches = 0;
};
