// The statement layer every table list of the library stands on: one
// statement at a time in the component's buffer, grouped into transactions
// of at most 101 prepared statements.
//
// Texts never go into the statement: a statement names them with '?' and
// they are bound in order, so a quote or a long name cannot change it.
#pragma once

#include <cstdint>

#include "mlstate.h"

struct sqlite3_stmt;

// Results of Exec and Step that callers test.
constexpr int32_t kSqlOk = 0;
constexpr int32_t kSqlFailed = 1;  // a statement failed while running (unique index too)
constexpr int32_t kSqlRow = 100;
constexpr int32_t kSqlDone = 101;
// A statement that did not fit the buffer; it is never run.
constexpr int32_t kSqlTooLong = 18;  // SQLITE_TOOBIG

// Prepares after this many statements commit first.
constexpr int32_t kStatementsPerTransaction = 101;

class CMediaLibTable {
 public:
  explicit CMediaLibTable(MediaLibState* lib) : m_lib(lib) {}
  virtual ~CMediaLibTable() = default;

  // Clears the buffer and formats into it; null when the text does not fit.
  const WCHAR* Format(const WCHAR* format, ...);
  // Batches (commit above 101, begin at 0), then prepares and binds the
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
  // Doubles every single quote in place; false (text unchanged) when the
  // grown text would not fit `capacity` characters with its terminator.
  static bool EscapeQuotes(WCHAR* text, int32_t capacity);

 protected:
  MediaLibState* m_lib;

 private:
  int32_t Plain(const char16_t* text);
};
