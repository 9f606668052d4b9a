// Device databases as SQL tables: create, delete, change and describe them,
// and open them with a sort order.
#include "emu_internal.h"

namespace lodeaccess::emu {

// A database name is an SQL table name and, with "IX_" and a number, an
// index name of at most 63 bytes: plain printable text without quotes.
bool ValidDbName(const std::u16string& name) {
  // A name that fills the whole field has no room for its terminator. NameFromInfo returns that
  // length for an unterminated name, which is refused here.
  if (name.empty() || name.size() >= CEDB_MAXDBASENAMELEN) return false;
  for (char16_t c : name)
    if (c < 0x20 || c == u'"' || c == u'\'' || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF))
      return false;
  std::string n8 = ce::to_utf8(name);
  // Counted in UTF-8 bytes, not characters: at most 54 are left for the name. Eighteen three-byte
  // characters (54) pass, nineteen (57 + 9 = 66) do not.
  if (n8.size() + 9 > 63) return false;  // "IX_", index number, "_" and a tie-breaker
  // SQLite reserves table names with this prefix, in either case, for itself.
  if (n8.size() >= 7 && strncasecmp(n8.c_str(), "sqlite_", 7) == 0) return false;
  return true;
}

std::u16string NameFromInfo(const CEDBASEINFOEX* info) {
  size_t n = 0;
  while (n < CEDB_MAXDBASENAMELEN && info->szDbaseName[n]) ++n;
  return std::u16string(info->szDbaseName, n);
}

// Creates the index in SQLite first and adds its descriptor to d only after that succeeded. It
// does not undo the SQL itself: callers hold a Savepoint and drop the error's leftovers with it. n
// is the sort order's position and goes into the index name.
LONG CreateSortIndex(Volume* v, DbDesc& d, size_t n, const SORTORDERSPECEX& sortOrder) {
  if (sortOrder.wNumProps == 0 || sortOrder.wNumProps > kMaxSortKeys) return kEmuLimit;
  SortIndex x;
  x.name = "IX_" + ce::to_utf8(d.name) + std::to_string(n);
  // "IX_A1" + "0" and "IX_A" + "10" are one name, and a renamed database
  // keeps its old index names: pick a free one, since the catalogue
  // records the name anyway.
  DWORD unused = 0;
  // RootPage returning SQLITE_OK means the name is taken. Stopping at 999 keeps the tie-breaker to
  // three digits, which the 9 bytes set aside in ValidDbName allow for. If all are taken, CREATE
  // INDEX fails on the existing name.
  for (int tie = 1; RootPage(v->db, "index", x.name, unused) == SQLITE_OK && tie < 1000; ++tie)
    x.name = "IX_" + ce::to_utf8(d.name) + std::to_string(n) + "_" + std::to_string(tie);
  // Both 16-bit fields go into one word, as the catalogue stores a single u32 of key flags:
  // wKeyFlags in the low half, wReserved in the high half.
  x.keyFlags = static_cast<DWORD>(sortOrder.wKeyFlags) | static_cast<DWORD>(sortOrder.wReserved)
                                                             << 16;
  std::string sql =
      (sortOrder.wKeyFlags & CEDB_SORT_UNIQUE) ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  sql += QuoteIdent(x.name) + " ON " + QuoteIdent(d.name) + "(";
  for (WORD k = 0; k < sortOrder.wNumProps; ++k) {
    // The high half of a property id is the column's ordinal, counted from 1: 0x0003001F is column
    // 3, held at cols[2]. The check must come before the subtraction below, since 0 would wrap.
    WORD col = static_cast<WORD>(sortOrder.rgPropID[k] >> 16);
    if (col == 0 || col > d.cols.size()) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (k) sql += ",";
    sql += QuoteIdent(d.cols[col - 1u].name);
    // Kept in key order, because EmuOpenDatabase matches a requested sort order against this list
    // position by position.
    x.ordinals.push_back(col);
  }
  sql += ")";
  int rc = Exec(v->db, sql);
  if (rc == SQLITE_OK) rc = RootPage(v->db, "index", x.name, x.root);
  if (rc != SQLITE_OK) return Translate(rc);
  d.sorts.push_back(std::move(x));
  return 0;
}

// Schema changes run inside a savepoint so that a failure half-way leaves
// neither a stray table nor a stray index behind.
struct Savepoint {
  sqlite3* db;
  bool open = false;
  explicit Savepoint(Volume* v) : db(v->db) {
    // A value it fails to read is left absent: the schema change goes on.
    LoadBeforeChange(true);
    ++v->changes;
    // Inside a caller's transaction this nests; outside one, SQLite starts a transaction here and
    // the matching RELEASE commits it.
    open = Exec(db, "SAVEPOINT uda_schema") == SQLITE_OK;
  }
  void Commit() {
    if (open) Exec(db, "RELEASE uda_schema");
    // Tells the destructor that there is nothing left to roll back.
    open = false;
  }
  ~Savepoint() {
    if (open) {
      Exec(db, "ROLLBACK TO uda_schema");
      // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack; only the
      // RELEASE removes it and ends a transaction it had started.
      Exec(db, "RELEASE uda_schema");
    }
  }
};

// Checks names, types and limits while building the CREATE TABLE text, then creates the table and
// its indexes under a savepoint, saves the catalogue, commits and finally moves a new volume to
// its files. Returns the new id, or 0 on failure.
CEOID EmuCreateDatabase(CEGUID* guid, CEDBASEINFOEX* info, WORD count, CEPROPSPEC* props) {
  Volume* v = VolumeFromGuid(guid);
  if (!v || !info || !props || !count || !(info->dwFlags & CEDB_VALIDNAME))
    return FailW(ERROR_INVALID_PARAMETER), 0;
  if (count > kMaxProps || v->dbs.size() >= kMaxDatabases) return Fail(kEmuLimit), 0;
  if ((info->dwFlags & CEDB_VALIDSORTSPEC) && info->wNumSortOrder > kMaxSortOrders)
    return Fail(kEmuLimit), 0;
  DbDesc d;
  d.name = NameFromInfo(info);
  if (!ValidDbName(d.name)) return FailW(ERROR_INVALID_NAME), 0;
  std::string sql = "CREATE TABLE " + QuoteIdent(d.name) + "(";
  for (WORD i = 0; i < count; ++i) {
    Column c;
    c.type = TypeFromPropID(props[i].propid);
    // The catalogue keeps 16 bits of flags per column, so the upper half is cut off here.
    c.flags = static_cast<WORD>(props[i].dwFlags & 0xFFFF);
    if (props[i].pwszPropName) {
      // Reads at most one character past the limit: enough for the size check below to refuse a
      // name that is too long, without running on through it.
      size_t n = 0;
      while (n <= kMaxPropName && props[i].pwszPropName[n]) ++n;
      c.name.assign(props[i].pwszPropName, n);
    } else {
      // Unnamed properties are called after their position, from 1: P1, P2 and so on. If a given
      // name equals one of these, SQLite refuses the table for its duplicate column.
      c.name = u"P" + ce::from_utf8(std::to_string(i + 1));
    }
    const char* type = SqlType(c.type);
    if (!type || c.name.empty() || c.name.size() > kMaxPropName)
      return FailW(ERROR_INVALID_PARAMETER), 0;
    if (i) sql += ",";
    sql += QuoteIdent(c.name) + " " + type + ((c.flags & DB_PROP_NOTNULL) ? " NOT NULL" : "");
    d.cols.push_back(c);
  }
  sql += ")";
  Savepoint sp(v);
  int rc = Exec(v->db, sql);
  if (rc == SQLITE_OK) rc = RootPage(v->db, "table", ce::to_utf8(d.name), d.root);
  if (rc != SQLITE_OK) return Fail(Translate(rc)), 0;
  if (info->dwFlags & CEDB_VALIDSORTSPEC) {
    for (WORD n = 0; n < info->wNumSortOrder; ++n) {
      // Returning on an error lets the savepoint's destructor remove the table and the indexes
      // made so far.
      LONG err = CreateSortIndex(v, d, n, info->rgSortSpecs[n]);
      if (err) return Fail(err), 0;
    }
  }
  // Ids are per volume and go round within 1..1024 (a process-wide count
  // ran past what a record id can hold after about 512 databases).
  for (CEOID k = 0; k < kMaxDbOid && !d.oid; ++k) {
    // The search starts one past the last id given out: after 5 it tries 6, and after 1024 it
    // gives (1024 + 0) % 1024 + 1 = 1. A deleted database's id is thus not reused at once, so a
    // stale id rarely meets a new database.
    CEOID c = (v->lastDbOid + k) % kMaxDbOid + 1;
    if (!FindDb(v, c)) d.oid = c;
  }
  v->lastDbOid = d.oid;
  // May move the whole vector, so DbDesc pointers obtained from FindDb before this are no longer
  // valid.
  v->dbs.push_back(d);
  // Saved before the commit: if a crash comes in between, LoadCatalogue finds an entry without a
  // table and drops it.
  LONG err = SaveCatalogue(v);
  if (err) {
    v->dbs.pop_back();
    return Fail(err), 0;
  }
  // Must come before Detach, which does nothing for an in-memory volume while a transaction is
  // open, and an open savepoint counts as one.
  sp.Commit();
  // A new volume lives in memory until something is written; the database
  // it now holds goes to its files as a commit would, or a kill loses it.
  // A create that cannot reach the files is taken back whole.
  if ((err = Detach(v))) {
    // The savepoint is already released, so the table has to be dropped explicitly; SQLite drops
    // its indexes along with it.
    Exec(v->db, "DROP TABLE IF EXISTS " + QuoteIdent(d.name));
    v->dbs.pop_back();
    SaveCatalogue(v);
    return Fail(err), 0;
  }
  return d.oid;
}

BOOL EmuDeleteDatabase(CEGUID* guid, CEOID oid) {
  Volume* v = VolumeFromGuid(guid);
  DbDesc* d = v ? FindDb(v, oid) : nullptr;
  if (!d) return FailW(kErrorNotFound), FALSE;
  // Open handles find their database by id on each call, so it must not vanish beneath them.
  if (d->openHandles > 0) return FailW(ERROR_SHARING_VIOLATION), FALSE;
  Savepoint sp(v);
  int rc = Exec(v->db, "DROP TABLE IF EXISTS " + QuoteIdent(d->name));
  if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
  size_t idx = static_cast<size_t>(d - v->dbs.data());
  // Copied before the erase, after which d no longer points at this database. The index and the
  // copy let a failed save put it back in its old place.
  DbDesc saved = *d;
  v->dbs.erase(v->dbs.begin() + static_cast<std::ptrdiff_t>(idx));
  LONG err = SaveCatalogue(v);
  if (err) {
    v->dbs.insert(v->dbs.begin() + static_cast<std::ptrdiff_t>(idx), saved);
    return Fail(err), FALSE;
  }
  sp.Commit();
  return TRUE;
}

BOOL EmuSetDatabaseInfo(CEGUID* guid, CEOID oid, CEDBASEINFOEX* info) {
  Volume* v = VolumeFromGuid(guid);
  DbDesc* d = v ? FindDb(v, oid) : nullptr;
  if (!d) return FailW(kErrorNotFound), FALSE;
  if (!info) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  // All edits go to this copy. An early return leaves the live descriptor as it was, while the
  // savepoint undoes the SQL, so the two stay in step.
  DbDesc updated = *d;
  Savepoint sp(v);
  if (info->dwFlags & CEDB_VALIDNAME) {
    std::u16string name = NameFromInfo(info);
    if (!ValidDbName(name)) return FailW(ERROR_INVALID_NAME), FALSE;
    if (name != updated.name) {
      int rc =
          Exec(v->db, "ALTER TABLE " + QuoteIdent(updated.name) + " RENAME TO " + QuoteIdent(name));
      if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
      updated.name = name;
      // Kept statement texts contain the old table name. Emptying them forces a rebuild, as
      // FlushTable does for batchSql, and the hints are reset with the statements they belong to.
      updated.selectSql.clear();
      updated.partSql.clear();
      updated.partCollectedSql.clear();
      updated.insertSql.clear();
      updated.insertHint = StmtHint{};
      updated.batchSql.clear();
      updated.batchHint = StmtHint{};
    }
  }
  if (info->dwFlags & CEDB_VALIDSORTSPEC) {
    if (info->wNumSortOrder > kMaxSortOrders) return Fail(kEmuLimit), FALSE;
    // The given sort orders replace the old set as a whole; the flag with a count of 0 removes
    // them all. Dropping the old indexes first also frees their names for the new ones.
    for (const auto& x : updated.sorts) {
      int rc = Exec(v->db, "DROP INDEX IF EXISTS " + QuoteIdent(x.name));
      if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
    }
    updated.sorts.clear();
    // Index names follow the current name; a renamed database keeps its
    // old index names only until its sort orders are replaced.
    for (WORD n = 0; n < info->wNumSortOrder; ++n) {
      LONG err = CreateSortIndex(v, updated, n, info->rgSortSpecs[n]);
      if (err) return Fail(err), FALSE;
    }
  }
  DbDesc saved = *d;
  updated.openHandles = d->openHandles;
  *d = updated;
  LONG err = SaveCatalogue(v);
  if (err) {
    *d = saved;
    return Fail(err), FALSE;
  }
  sp.Commit();
  return TRUE;
}

void FillInfo(const DbDesc& d, CEDBASEINFOEX* info) {
  // Clearing the structure also supplies the terminator of the name, of which at most
  // CEDB_MAXDBASENAMELEN - 1 characters are copied below.
  std::memset(info, 0, sizeof *info);
  info->wVersion = CEDBASEINFOEX_VERSION;
  info->dwFlags = CEDB_VALIDNAME | (d.sorts.empty() ? 0 : CEDB_VALIDSORTSPEC);
  info->wNumSortOrder = static_cast<WORD>(d.sorts.size());
  size_t n = std::min<size_t>(d.name.size(), CEDB_MAXDBASENAMELEN - 1);
  std::memcpy(info->szDbaseName, d.name.data(), n * sizeof(WCHAR));
  for (size_t s = 0; s < d.sorts.size() && s < CEDB_MAXSORTORDER; ++s) {
    SORTORDERSPECEX& o = info->rgSortSpecs[s];
    o.wVersion = SORTORDERSPECEX_VERSION;
    // Only the low half, the original wKeyFlags, is returned here.
    o.wKeyFlags = static_cast<WORD>(d.sorts[s].keyFlags);
    o.wNumProps = static_cast<WORD>(d.sorts[s].ordinals.size());
    for (size_t k = 0; k < d.sorts[s].ordinals.size(); ++k) {
      WORD col = d.sorts[s].ordinals[k];
      // Rebuilds the property id from ordinal and type: column 2 of type 0x1F becomes 0x0002001F.
      o.rgPropID[k] = static_cast<CEPROPID>(col) << 16 | d.cols[col - 1u].type;
    }
  }
}

BOOL EmuOidGetInfo(CEGUID* guid, CEOID oid, CEOIDINFOEX* info) {
  Volume* v = VolumeFromGuid(guid);
  DbDesc* d = v ? FindDb(v, oid) : nullptr;
  if (!d) return FailW(kErrorNotFound), FALSE;
  if (!info) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  info->wObjType = OBJTYPE_DATABASE;
  FillInfo(*d, &info->infDatabase);
  return TRUE;
}

BOOL EmuDbInfo(HANDLE raw, BY_HANDLE_DB_INFORMATION* info) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  // The handle stores the id rather than a pointer, since creating or deleting a database can move
  // the descriptors.
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d || !info) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  MakeGuid(h->vol, &info->guidVol);
  info->oidDbase = d->oid;
  FillInfo(*d, &info->infDatabase);
  return TRUE;
}

BOOL EmuGetDatabaseProps(HANDLE raw, WORD* count, CEPROPID* ids, CEPROPSPEC* specs) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d || !count) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  WORD cols = static_cast<WORD>(d->cols.size());
  if (!specs) {
    *count = cols;
    return TRUE;
  }
  if (*count > cols) *count = cols;
  for (WORD i = 0; i < *count; ++i) {
    // Without an id list the columns are taken in order. With one, only the ordinal in the high
    // half is used; the type there is ignored and the real one is returned in the spec.
    size_t col = ids ? (ids[i] >> 16) : i + 1u;
    if (col == 0 || col > cols) return FailW(ERROR_INVALID_PARAMETER), FALSE;
    const Column& c = d->cols[col - 1];
    specs[i].wVersion = CEPROPSPEC_VERSION;
    specs[i].propid = static_cast<CEPROPID>(col) << 16 | c.type;
    specs[i].dwFlags = c.flags;
    if (specs[i].pwszPropName && specs[i].cchPropName) {
      // cchPropName includes the terminator, so a longer name is cut: room for 4 gives 3
      // characters and a 0. The test above keeps the subtraction from going below zero.
      size_t n = std::min<size_t>(c.name.size(), specs[i].cchPropName - 1u);
      std::memcpy(specs[i].pwszPropName, c.name.data(), n * sizeof(WCHAR));
      specs[i].pwszPropName[n] = 0;
    }
  }
  return TRUE;
}

// ---- databases and records -------------------------------------------------
HANDLE EmuOpenDatabase(HANDLE session, CEGUID*, CEOID* oid, LPCWSTR name, SORTORDERSPECEX* sort,
                       DWORD flags, CENOTIFYREQUEST*) {
  // The volume comes from the session; the GUID argument is not used.
  auto s = GetHandle<Session>(session, kSession);
  if (!s || !oid) return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  Volume* v = s->vol;
  DbDesc* d = nullptr;
  // A nonzero id takes precedence and the name is then ignored.
  if (*oid) {
    d = FindDb(v, *oid);
  } else if (name) {
    for (auto& x : v->dbs)
      if (x.name == name) {
        d = &x;
        break;
      }
    if (d) *oid = d->oid;
  }
  if (!d) return FailW(kErrorNotFound), INVALID_HANDLE_VALUE;
  auto h = std::make_shared<DbHandle>(v, s);
  h->dbOid = d->oid;
  if (sort) {
    for (size_t i = 0; i < d->sorts.size(); ++i) {
      const auto& ords = d->sorts[i].ordinals;
      // With equal counts, the loop below reads no more of the caller's rgPropID than the sort
      // order has keys.
      if (ords.size() != sort->wNumProps) continue;
      bool same = true;
      // Order matters: an index on columns 2, 1 does not serve a request for 1, 2. Key flags and
      // property types are not compared, and the first match wins.
      for (size_t k = 0; k < ords.size() && same; ++k) same = ords[k] == (sort->rgPropID[k] >> 16);
      if (same) {
        h->sortIdx = static_cast<int>(i);
        break;
      }
    }
    // A sort order that was asked for but does not exist is an error, not a silent fall back to
    // unsorted access.
    if (h->sortIdx < 0) return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  }
  h->autoinc = flags & CEDB_AUTOINCREMENT;
  // Counted only after every check has passed, so a refused open does not leave a count that would
  // block EmuDeleteDatabase.
  ++d->openHandles;
  return AddHandle(h);
}

}  // namespace lodeaccess::emu
