// New rows held back inside a transaction and inserted several at a time.
// One statement a row costs SQLite a program start, cursor opens and a halt
// each; a statement of many rows pays them once. A held-back row is told
// the row id SQLite will give it (known from the insert before it in the
// same run of inserts, while the transaction holds the write lock), and
// goes in before any other call into the emulation, so every read, seek,
// count, update, delete and commit sees it. Only a row that cannot fail
// later is held back: no unique sort order on its table, no NOT NULL column
// left empty, every value of a kind the emulation stores, a modest size.
// What still can fail later (disk full, an I/O error) fails the call that
// flushes and makes the transaction's commit fail and roll back, so no
// reported write is ever lost silently.
#include "emu_internal.h"

#include <bit>

namespace lodeaccess::emu {

uint64_t g_callEpoch = 1;
std::atomic<uint64_t> g_processChanges{1};
size_t g_pendingTables = 0;

namespace {

// Rows a statement inserts at once: enough to spread a statement's cost,
// within the 999 parameters every SQLite build takes.
constexpr size_t kBatchRows = 32;
constexpr size_t kMaxParams = 999;
// A larger row goes in at once (SQLite's length limit is then checked when
// the caller can still be told).
constexpr size_t kMaxHeldRowBytes = 64 * 1024;
// Room for held texts and blobs kept between runs; a run of large rows
// gives back what it took beyond this.
constexpr size_t kKeptBytes = 256 * 1024;

// OR FAIL spares SQLite a statement journal for every batch (a copy of each
// page the statement changes): a batch that fails half-way keeps the rows
// before the failure, and its transaction's commit fails anyway. SQLite
// numbers the rows itself, one after its table's last, as it numbers
// single inserts: a row id given in the statement would cost each row a
// search of the table for it (StepRows checks the numbers instead).
std::string RowsSql(const DbDesc& d, size_t rows) {
  std::string sql = "INSERT OR FAIL INTO ";
  sql += QuoteIdent(d.name);
  sql += '(';
  for (size_t c = 0; c < d.cols.size(); ++c) {
    if (c) sql += ',';
    sql += QuoteIdent(d.cols[c].name);
  }
  sql += ") VALUES";
  for (size_t r = 0; r < rows; ++r) {
    sql += r ? ",(?" : "(?";
    for (size_t c = 1; c < d.cols.size(); ++c) sql += ",?";
    sql += ')';
  }
  return sql;
}

// Worked out once per table, with the row a held row starts from and the
// columns that need a look of their own: its columns never change.
size_t BatchRows(DbDesc& d) {
  if (d.batchRows < 0) {
    d.batchRows =
        d.cols.empty() ? 0 : static_cast<int>(std::min(kBatchRows, kMaxParams / d.cols.size()));
    d.heldRow.assign(d.cols.size(), PendingVal{});
    d.recIdCols = d.notNullCols = 0;
    for (size_t c = 0; c < d.cols.size(); ++c) {
      d.heldRow[c].p.propid = static_cast<CEPROPID>(c + 1) << 16 | d.cols[c].type;
      d.heldRow[c].p.wFlags = CEDB_PROPDELETE;
      if (d.cols[c].type == CEVT_RECID) d.recIdCols |= uint64_t{1} << c;
      if (d.cols[c].flags & DB_PROP_NOTNULL) d.notNullCols |= uint64_t{1} << c;
    }
  }
  return static_cast<size_t>(d.batchRows);
}

bool Holdable(const Volume* v, DbDesc* d) {
  if (d->nextRow <= 0 || d->nextRowEpoch != g_callEpoch || BatchRows(*d) == 0) return false;
  // Inside the caller's transaction only: outside one each insert is its
  // own commit, and a transaction SQLite ended itself takes no more rows.
  if (sqlite3_get_autocommit(v->db)) return false;
  for (const SortIndex& s : d->sorts)
    if (s.keyFlags & CEDB_SORT_UNIQUE) return false;
  return true;
}

// Copies one given value into the row; false for a value BindProp refuses.
bool HoldValue(const CEPROPVAL& p, PendingVal& out, std::string& bytes) {
  out.p = p;
  if (p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) return true;
  auto keep = [&](const void* data, size_t size) {
    if (bytes.size() % 2) bytes.push_back('\0');  // texts stay aligned
    out.at = static_cast<uint32_t>(bytes.size());
    bytes.append(static_cast<const char*>(data), size);
  };
  switch (TypeFromPropID(p.propid)) {
    case CEVT_I2:
    case CEVT_UI2:
    case CEVT_I4:
    case CEVT_UI4:
    case CEVT_BOOL:
    case CEVT_R8:
    case CEVT_FILETIME: return true;
    case CEVT_LPWSTR:
      if (p.val.lpwstr) keep(p.val.lpwstr, (WideLen(p.val.lpwstr) + 1) * sizeof(WCHAR));
      return true;
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID:
      if (!p.val.blob.dwCount) {
        out.p.val.blob.lpb = nullptr;
        return true;
      }
      if (!p.val.blob.lpb) return false;
      keep(p.val.blob.lpb, p.val.blob.dwCount);
      return true;
    default: return false;
  }
}

bool IsNull(const CEPROPVAL& p) {
  return (p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) ||
         (TypeFromPropID(p.propid) == CEVT_LPWSTR && !p.val.lpwstr);
}

// The value as BindProp takes it, its bytes where they lie now.
CEPROPVAL Resolved(const PendingVal& v, const std::string& bytes) {
  CEPROPVAL p = v.p;
  if (IsNull(p)) return p;
  char* at = const_cast<char*>(bytes.data()) + v.at;
  switch (TypeFromPropID(p.propid)) {
    case CEVT_LPWSTR: p.val.lpwstr = reinterpret_cast<WCHAR*>(at); break;
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID:
      if (p.val.blob.dwCount) p.val.blob.lpb = reinterpret_cast<BYTE*>(at);
      break;
    default: break;
  }
  return p;
}

void ClearHeld(DbDesc& d) {
  if (d.pendingRows && g_pendingTables) --g_pendingTables;
  d.pendingRows = 0;
  d.pendingVals.clear();
  d.pendingBytes.clear();
  if (d.pendingBytes.capacity() > kKeptBytes) std::string().swap(d.pendingBytes);
}

LONG StepRows(Stmt& st, DbDesc& d, size_t from, size_t rows) {
  if (st.rc() != SQLITE_OK) return Translate(st.rc());
  const size_t cols = d.cols.size();
  // Every parameter gets its value here, so the statement needs no clearing
  // between batches; one that holds the same NULL or number since the last
  // batch (a Root row's time and flags, a field left empty) already has it.
  st.KeepBindings();
  BoundParam* bound = st.Bound(rows * cols);
  for (size_t i = 0; i < rows * cols; ++i) {
    const int idx = static_cast<int>(i + 1);
    const PendingVal& v = d.pendingVals[from * cols + i];
    BoundParam& b = bound[i];
    int64_t whole = 0;
    if (IsNull(v.p)) {
      if (b.kind != BoundParam::kNull) sqlite3_bind_null(st.get(), idx);
      b.kind = BoundParam::kNull;
    } else if (WholeOf(v.p, &whole)) {
      if (b.kind != BoundParam::kWhole || b.whole != whole)
        sqlite3_bind_int64(st.get(), idx, whole);
      b = BoundParam{BoundParam::kWhole, whole};
    } else {
      // Bound before its kind is noted: a refused value leaves the
      // parameter as it was.
      if (!BindProp(st.get(), idx, Resolved(v, d.pendingBytes))) return kEmuBadArgument;
      b.kind = BoundParam::kOther;
    }
  }
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE) return Translate(rc);
  // SQLite numbered the rows one after another; the last one's number
  // tells whether they got the ids their writes were told (a row put in
  // behind the emulation's back takes a number they were promised).
  const int64_t last = d.pendingFirst + static_cast<int64_t>(from + rows) - 1;
  if (sqlite3_last_insert_rowid(sqlite3_db_handle(st.get())) != last)
    return Translate(SQLITE_CONSTRAINT);
  return 0;
}

}  // namespace

bool QueueInsert(DbHandle* h, DbDesc* d, WORD count, const CEPROPVAL* values, CEOID* id) {
  Volume* v = h->vol;
  if (!Holdable(v, d)) return false;
  const size_t valsBefore = d->pendingVals.size();
  const size_t bytesBefore = d->pendingBytes.size();
  auto giveUp = [&] {
    d->pendingVals.resize(valsBefore);
    d->pendingBytes.resize(bytesBefore);
    return false;
  };
  d->pendingVals.insert(d->pendingVals.end(), d->heldRow.begin(), d->heldRow.end());
  PendingVal* row = d->pendingVals.data() + valsBefore;
  uint64_t given = 0;
  for (WORD i = 0; i < count; ++i) {
    const CEPROPVAL& p = values[i];
    const size_t c = (p.propid >> 16) - 1u;
    // An absent record id keeps the generated one.
    if ((p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) &&
        TypeFromPropID(p.propid) == CEVT_RECID)
      continue;
    if (!HoldValue(p, row[c], d->pendingBytes)) return giveUp();
    given |= uint64_t{1} << c;
  }
  for (uint64_t rest = d->recIdCols & ~given; rest != 0; rest &= rest - 1) {
    const int c = std::countr_zero(rest);
    const std::string recId = GenerateRecId();
    CEPROPVAL p{};
    p.propid = static_cast<CEPROPID>(c + 1) << 16 | CEVT_RECID;
    p.val.blob.dwCount = static_cast<DWORD>(recId.size());
    p.val.blob.lpb = reinterpret_cast<BYTE*>(const_cast<char*>(recId.data()));
    HoldValue(p, row[c], d->pendingBytes);
  }
  for (uint64_t rest = d->notNullCols; rest != 0; rest &= rest - 1)
    if (IsNull(row[std::countr_zero(rest)].p)) return giveUp();
  if (d->pendingBytes.size() - bytesBefore > kMaxHeldRowBytes) return giveUp();
  const int64_t rowId = d->nextRow;
  if (rowId > kMaxRowId) {
    // A record id holds 22 bits of row; one beyond cannot be addressed.
    giveUp();
    Fail(kEmuLimit);
    *id = 0;
    return true;
  }
  if (d->pendingRows++ == 0) {
    d->pendingFirst = rowId;
    ++g_pendingTables;
  }
  ++d->nextRow;
  ++v->changes;
  *id = RecordId(h, rowId);
  if (d->pendingRows >= BatchRows(*d)) {
    if (LONG err = FlushTable(v, *d)) {
      Fail(err);
      *id = 0;
    }
  }
  return true;
}

LONG FlushTable(Volume* v, DbDesc& d) {
  if (!d.pendingRows) return 0;
  LONG err = 0;
  // Rows of a transaction SQLite ended itself (after a failed statement)
  // went with it.
  if (sqlite3_get_autocommit(v->db)) err = Translate(SQLITE_ABORT);
  const size_t batch = BatchRows(d);
  for (size_t done = 0; done < d.pendingRows && !err;) {
    const size_t rows = std::min(batch, d.pendingRows - done);
    if (rows == batch) {
      if (d.batchSql.empty()) d.batchSql = RowsSql(d, batch);
      Stmt st(v, d.batchSql, d.batchHint);
      err = StepRows(st, d, done, rows);
    } else {
      Stmt st(v, RowsSql(d, rows));
      err = StepRows(st, d, done, rows);
    }
    done += rows;
  }
  ClearHeld(d);
  if (err) {
    d.nextRow = 0;
    if (!v->lostRows) v->lostRows = err;
  }
  return err;
}

LONG FlushPending() {
  LONG first = 0;
  if (!g_pendingTables) return 0;
  for (Volume* v : g_volumes) {
    if (!v) continue;
    for (DbDesc& d : v->dbs) {
      const LONG err = FlushTable(v, d);
      if (err && !first) first = err;
    }
  }
  g_pendingTables = 0;
  return first;
}

void DiscardPending(Volume* v) {
  for (DbDesc& d : v->dbs) ClearHeld(d);
}

LONG EnterCall() {
  ++g_callEpoch;
  return FlushPending();
}

}  // namespace lodeaccess::emu
