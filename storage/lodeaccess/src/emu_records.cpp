// Record writes, reads (with the rows kept by seeks and walks), lent record
// buffers, deletes and change notices.
#include "emu_internal.h"

#include <bit>

namespace lodeaccess::emu {

// Binds one property value as Encode stores it, straight from the caller's
// memory, which outlives the statement's step. False for a type the
// emulation does not store.
bool BindProp(sqlite3_stmt* st, int idx, const CEPROPVAL& p) {
  if (p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) return sqlite3_bind_null(st, idx), true;
  if (int64_t whole = 0; WholeOf(p, &whole)) return sqlite3_bind_int64(st, idx, whole), true;
  switch (TypeFromPropID(p.propid)) {
    case CEVT_R8: sqlite3_bind_double(st, idx, p.val.dblVal); return true;
    case CEVT_LPWSTR:
      if (!p.val.lpwstr) return sqlite3_bind_null(st, idx), true;
      // The terminator is part of the stored text.
      sqlite3_bind_text16(st, idx, p.val.lpwstr,
                          static_cast<int>((WideLen(p.val.lpwstr) + 1) * sizeof(WCHAR)),
                          SQLITE_STATIC);
      return true;
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID:
      if (!p.val.blob.dwCount) return sqlite3_bind_zeroblob(st, idx, 0), true;
      if (!p.val.blob.lpb) return false;
      sqlite3_bind_blob(st, idx, p.val.blob.lpb, static_cast<int>(p.val.blob.dwCount),
                        SQLITE_STATIC);
      return true;
    default: return false;
  }
}

const std::string& InsertSql(DbDesc* d) {
  if (d->insertSql.empty()) {
    std::string& sql = d->insertSql;
    sql = "INSERT INTO " + QuoteIdent(d->name) + "(";
    for (size_t c = 0; c < d->cols.size(); ++c) sql += (c ? "," : "") + QuoteIdent(d->cols[c].name);
    sql += ") VALUES(";
    for (size_t c = 0; c < d->cols.size(); ++c) sql += c ? ",?" : "?";
    sql += ")";
  }
  return d->insertSql;
}

CEOID EmuWrite(HANDLE raw, CEOID oid, WORD count, CEPROPVAL* values) {
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d || (count && !values)) return FailW(ERROR_INVALID_PARAMETER), 0;
  size_t cols = d->cols.size();
  for (WORD i = 0; i < count; ++i) {
    size_t col = values[i].propid >> 16;
    if (col == 0 || col > cols) return Fail(kEmuBadArgument), 0;
  }
  // An update goes after every row held back, as any other call does.
  if (oid != 0) {
    if (LONG err = EnterCall()) return Fail(err), 0;
  }
  if (LONG err = Detach(h->vol)) return Fail(err), 0;
  Volume* vol = h->vol;
  sqlite3* db = vol->db;
  if (oid == 0) {
    CEOID held = 0;
    if (QueueInsert(h, d, count, values, &held)) return held;
    // SQLite numbers this row after the rows held back.
    if (LONG err = FlushTable(vol, *d)) return Fail(err), 0;
    Stmt st(vol, InsertSql(d), d->insertHint);
    if (st.rc() != SQLITE_OK) return Fail(Translate(st.rc())), 0;
    // Every parameter gets its value here (the last one given for a
    // column, else NULL, or a new id for a record id), so the statement
    // needs no clearing between inserts. A parameter that holds NULL from
    // the statement's last use already has its value.
    static_assert(kMaxProps <= 64, "one bit per column");
    uint64_t given = 0;
    uint64_t& nulls = st.NullParams();
    for (WORD i = 0; i < count; ++i) {
      const CEPROPVAL& p = values[i];
      const size_t col = p.propid >> 16;
      const uint64_t bit = uint64_t{1} << (col - 1);
      if (p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) {
        // An absent record id keeps the generated one.
        if (TypeFromPropID(p.propid) == CEVT_RECID) continue;
        given |= bit;
        if (!(nulls & bit)) sqlite3_bind_null(st.get(), static_cast<int>(col));
        nulls |= bit;
        continue;
      }
      given |= bit;
      nulls &= ~bit;
      if (!BindProp(st.get(), static_cast<int>(col), p)) return Fail(kEmuBadArgument), 0;
    }
    const uint64_t all = cols >= 64 ? ~uint64_t{0} : (uint64_t{1} << cols) - 1;
    for (uint64_t rest = all & ~given; rest != 0; rest &= rest - 1) {
      const int c = std::countr_zero(rest);
      const uint64_t bit = uint64_t{1} << c;
      if (d->cols[static_cast<size_t>(c)].type == CEVT_RECID) {
        const std::string id = GenerateRecId();
        nulls &= ~bit;
        sqlite3_bind_blob(st.get(), c + 1, id.data(), static_cast<int>(id.size()),
                          SQLITE_TRANSIENT);
      } else {
        if (!(nulls & bit)) sqlite3_bind_null(st.get(), c + 1);
        nulls |= bit;
      }
    }
    st.KeepBindings();
    ++vol->changes;
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) {
      // SQLite may have ended the transaction: no row id is known now.
      ++g_callEpoch;
      return Fail(Translate(rc)), 0;
    }
    int64_t row = sqlite3_last_insert_rowid(db);
    if (row > kMaxRowId) {
      // A record id holds 22 bits of row; one beyond cannot be addressed.
      Stmt del(vol, "DELETE FROM " + QuoteIdent(d->name) + " WHERE _ROWID_=?");
      if (del.rc() == SQLITE_OK) {
        sqlite3_bind_int64(del.get(), 1, row);
        sqlite3_step(del.get());
      }
      return Fail(kEmuLimit), 0;
    }
    // The next insert in this run of them may be held back.
    d->nextRow = row + 1;
    d->nextRowEpoch = g_callEpoch;
    return RecordId(h, row);
  }
  // Rows lent with values unread keep what they would have read.
  if (LONG err = LoadBeforeChange(true)) return Fail(err), 0;
  std::string sql;
  for (WORD i = 0; i < count; ++i) {
    if (TypeFromPropID(values[i].propid) == CEVT_RECID) continue;
    size_t col = (values[i].propid >> 16) - 1u;
    sql += (sql.empty() ? "UPDATE " + QuoteIdent(d->name) + " SET " : ",") +
           QuoteIdent(d->cols[col].name) + "=?";
  }
  if (sql.empty()) return oid;  // record ids are never rewritten
  sql += " WHERE _ROWID_=?";
  Stmt st(vol, sql);
  if (st.rc() != SQLITE_OK) return Fail(Translate(st.rc())), 0;
  int idx = 1;
  for (WORD i = 0; i < count; ++i) {
    if (TypeFromPropID(values[i].propid) == CEVT_RECID) continue;
    if (!BindProp(st.get(), idx++, values[i])) return Fail(kEmuBadArgument), 0;
  }
  sqlite3_bind_int64(st.get(), idx, oid & kMaxRowId);
  ++vol->changes;
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE) return Fail(Translate(rc)), 0;
  return oid;
}

// ---- reads -----------------------------------------------------------------
// Decodes the current row into a record array that owns copies of its texts
// and blobs, so a buffer stays valid across seeks and closes until freed.
const std::string& SelectRowSql(DbDesc* d) {
  if (d->selectSql.empty()) {
    d->selectSql = "SELECT ";
    for (size_t c = 0; c < d->cols.size(); ++c)
      d->selectSql += (c ? "," : "") + QuoteIdent(d->cols[c].name);
    d->selectSql += " FROM " + QuoteIdent(d->name) + " WHERE _ROWID_=?";
  }
  return d->selectSql;
}

// A whole number into a value of the column's number type; false for a
// type that holds no number.
bool WholeInto(CEPROPVAL& p, WORD type, int64_t whole) {
  switch (type) {
    case CEVT_I2:
    case CEVT_UI2: p.val.uiVal = static_cast<USHORT>(whole & 0xFFFF); return true;
    case CEVT_I4:
    case CEVT_UI4: p.val.ulVal = static_cast<ULONG>(whole & 0xFFFFFFFF); return true;
    case CEVT_BOOL: p.val.boolVal = whole != 0; return true;
    case CEVT_R8: p.val.dblVal = static_cast<double>(whole); return true;
    case CEVT_FILETIME:
      p.val.filetime.dwLowDateTime = static_cast<DWORD>(whole & 0xFFFFFFFF);
      p.val.filetime.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(whole) >> 32);
      return true;
    default: return false;
  }
}

namespace {
// Decodes one value of a column of type `type` into `p` (its property id
// set), texts and blobs copied into `out`'s blocks, their bytes added to
// `bytes`. 0, kEmuNoMemory, ERROR_NOT_SUPPORTED, or ERROR_INVALID_DATA for
// a value of another kind than its column's.
[[gnu::always_inline]] inline LONG DecodeValue(sqlite3_value* v, WORD type, CEPROPVAL& p,
                                               RecordArray& out, size_t& bytes) {
  const int kind = v ? sqlite3_value_type(v) : SQLITE_NULL;
  // The kinds a column of its own type mostly holds, straight in; the
  // general rules below give the same for them.
  if (kind == SQLITE_NULL) {
    p.wFlags = CEDB_PROPNOTFOUND;
    return 0;
  }
  if (kind == SQLITE_INTEGER && (type == CEVT_I4 || type == CEVT_UI4)) {
    p.val.ulVal = static_cast<ULONG>(sqlite3_value_int64(v) & 0xFFFFFFFF);
    return 0;
  }
  if (kind == SQLITE_FLOAT && type == CEVT_R8) {
    p.val.dblVal = sqlite3_value_double(v);
    return 0;
  }
  if (kind == SQLITE_TEXT && type == CEVT_LPWSTR) {
    const void* data = sqlite3_value_text16(v);
    const int n = sqlite3_value_bytes16(v);
    const size_t size = data && n > 0 ? static_cast<size_t>(n) : 0;
    bytes += size;
    p.val.lpwstr = reinterpret_cast<LPWSTR>(out.Copy(data, size, 2));
    return p.val.lpwstr ? 0 : kEmuNoMemory;
  }
  // Each value is checked against the kind the catalogue gives its column
  // (a damaged or foreign volume can hold any kind anywhere): numbers
  // convert by value, texts may be read as bytes, anything else fails the
  // read; no value is ever handed out under another kind's member. Row
  // filters apply the same rule (RefusedFn), so that walks meet such rows.
  const bool blobColumn = type == CEVT_BLOB || type == CEVT_STREAM || type == CEVT_RECID;
  bool right = true;
  switch (kind) {
    case SQLITE_INTEGER:
      right = type != CEVT_LPWSTR && !blobColumn;
      if (right && !WholeInto(p, type, sqlite3_value_int64(v)))
        return static_cast<LONG>(ERROR_NOT_SUPPORTED);
      break;
    case SQLITE_FLOAT: {
      const double real = sqlite3_value_double(v);
      if (type == CEVT_R8) {
        p.val.dblVal = real;
        break;
      }
      right = type != CEVT_LPWSTR && !blobColumn && std::isfinite(real);
      // The number as the column's kind holds it.
      if (right && !WholeInto(p, type,
                              real >= 9.2e18    ? INT64_MAX
                              : real <= -9.2e18 ? INT64_MIN
                                                : static_cast<int64_t>(real)))
        return static_cast<LONG>(ERROR_NOT_SUPPORTED);
      break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const void* data = kind == SQLITE_TEXT ? sqlite3_value_text16(v) : sqlite3_value_blob(v);
      const int n = kind == SQLITE_TEXT ? sqlite3_value_bytes16(v) : sqlite3_value_bytes(v);
      const size_t size = data && n > 0 ? static_cast<size_t>(n) : 0;
      bytes += size;
      if (type == CEVT_LPWSTR && kind == SQLITE_TEXT) {
        p.val.lpwstr = reinterpret_cast<LPWSTR>(out.Copy(data, size, 2));
        if (!p.val.lpwstr) return kEmuNoMemory;
      } else if (blobColumn) {
        p.val.blob.dwCount = static_cast<DWORD>(size);
        p.val.blob.lpb = out.Copy(data, size, 0);
        if (!p.val.blob.lpb) return kEmuNoMemory;
      } else {
        right = false;
      }
      break;
    }
    default: p.wFlags = CEDB_PROPNOTFOUND; break;
  }
  return right ? 0 : static_cast<LONG>(ERROR_INVALID_DATA);
}

// Room for a few short texts behind a row's values: a block an earlier row
// left is taken again, and a longer text goes into a block of its own.
constexpr size_t kTextRoom = 256;

// Decodes the database's columns, column c's value given by value(c), into
// `row` as a read lends them, and the key columns into its key.
template <class ValueOf>
size_t DecodeValues(ValueOf value, const DbDesc* d, const std::vector<WORD>& keyOrds, Row& row) {
  const size_t cols = d->cols.size();
  row.err = 0;
  row.badColumn = 0;
  row.key.resize(keyOrds.size());
  for (size_t k = 0; k < keyOrds.size(); ++k) ValueInto(value(keyOrds[k] - 1u), row.key[k]);
  // One pass: texts and blobs are copied straight into the array's block.
  size_t bytes = 0;
  if (row.arr)
    row.arr->Recycle();
  else
    row.arr = g_lent.Take();
  RecordArray& out = *row.arr;
  if (!out.Allocate(cols, kTextRoom)) {
    row.err = kEmuNoMemory;
    return row.bytes = bytes;
  }
  CEPROPVAL* const vals = out.vals;
  const Column* const columns = d->cols.data();
  for (size_t c = 0; c < cols; ++c) {
    CEPROPVAL& p = vals[c];
    p.propid = static_cast<CEPROPID>(c + 1) << 16 | columns[c].type;
    const LONG err = DecodeValue(value(c), columns[c].type, p, out, bytes);
    if (err == 0) continue;
    row.err = err;
    if (err == static_cast<LONG>(ERROR_INVALID_DATA)) row.badColumn = c + 1;
    break;
  }
  return row.bytes = bytes;
}

}  // namespace

size_t DecodeRow(sqlite3_stmt* st, int first, const DbDesc* d, const std::vector<WORD>& keyOrds,
                 Row& row) {
  return DecodeValues(
      [st, first](size_t c) { return sqlite3_column_value(st, first + static_cast<int>(c)); }, d,
      keyOrds, row);
}

namespace {
RowCollect* g_collect = nullptr;
// The rows collections decode into, kept with their room for the next
// ones (used under the API lock, like everything here); a collection takes
// those from its base on.
std::vector<Row>& CollectedRows() {
  static auto* rows = new std::vector<Row>;
  return *rows;
}
// The row ids calls that lead with one gave, place for place.
std::vector<int64_t>& CollectedIds() {
  static auto* ids = new std::vector<int64_t>;
  return *ids;
}
size_t g_collected = 0;
// Rows that take their arrays from the lent table together.
constexpr size_t kTakenAtOnce = 256;
}  // namespace

RowCollect::RowCollect(const DbDesc* d, const std::vector<WORD>& keyOrds, size_t most,
                       uint64_t only)
    : most_(most), base_(g_collected), outer_(g_collect) {
  // Key columns are always read.
  for (WORD k : keyOrds)
    if (k >= 1 && k <= 64) only |= uint64_t{1} << (k - 1);
  // Where a call passes column c (after the id): a call over every column
  // passes each in place.
  std::array<uint8_t, 64> argOf{};
  uint8_t arg = 0;
  for (size_t c = 0; c < 64; ++c)
    if (only >> c & 1) argOf[c] = arg++;
  cols_ = d->cols.size();
  const uint64_t all = AllColumns(d);
  const uint64_t passed = only & all;
  const bool partial = passed != all;
  argsWithId_ = static_cast<int>(partial ? static_cast<size_t>(std::popcount(passed)) : cols_) + 1;
  argsWithout_ = partial ? -1 : static_cast<int>(cols_);
  unread_ = all & ~only;
  for (size_t c = 0; c < cols_; ++c) {
    const WORD type = d->cols[c].type;
    heads_[c] = CEPROPVAL{};
    heads_[c].propid = static_cast<CEPROPID>(c + 1) << 16 | type;
    if (only >> c & 1)
      reads_[readCount_++] = ReadColumn{static_cast<uint8_t>(c), argOf[c], type};
    else
      heads_[c].wFlags = CEDB_PROPNOTFOUND | UDA_PROP_UNREAD;
  }
  keyArgs_.reserve(keyOrds.size());
  for (WORD k : keyOrds) keyArgs_.push_back(k >= 1 && k <= 64 ? argOf[k - 1u] : 0);
  g_collect = this;
  // The arrays the calls decode into, taken together; those a statement
  // leaves unused stay with their places for the next collection.
  std::vector<Row>& rows = CollectedRows();
  const size_t want = std::min(most, kTakenAtOnce);
  if (rows.size() < base_ + want) rows.resize(base_ + want);
  g_lent.TakeFor(rows.data() + base_, want);
}

RowCollect::~RowCollect() {
  g_collect = outer_;
  g_collected = base_;
}

bool RowCollect::Take(int64_t ticket, Row& row) {
  if (ticket < 0 || static_cast<uint64_t>(ticket) >= g_collected - base_) return false;
  // The row held there before goes back to the pool, its room with it.
  row.Swap(CollectedRows()[base_ + static_cast<size_t>(ticket)]);
  return true;
}

size_t RowCollect::Count() const { return g_collected - base_; }

const int64_t* RowCollect::Ids() const {
  std::vector<int64_t>& ids = CollectedIds();
  // A call sets the id of every place it collects.
  if (ids.size() < g_collected) ids.resize(g_collected);
  return ids.data() + base_;
}

int64_t RowCollect::IdAt(size_t ticket) const {
  const std::vector<int64_t>& ids = CollectedIds();
  return base_ + ticket < ids.size() ? ids[base_ + ticket] : 0;
}

void RowCollect::Decode(sqlite3_value** values, Row& row) const {
  row.err = 0;
  row.badColumn = 0;
  const size_t keys = keyArgs_.size();
  if (row.key.size() != keys) row.key.resize(keys);
  for (size_t k = 0; k < keys; ++k) {
    // A whole number (a segment's or a list's key) as ValueInto gives it.
    sqlite3_value* v = values[keyArgs_[k]];
    Val& key = row.key[k];
    if (sqlite3_value_type(v) != SQLITE_INTEGER) {
      ValueInto(v, key);
      continue;
    }
    key.kind = Val::Int;
    key.i = sqlite3_value_int64(v);
    key.d = 0;
    key.bytes.clear();
  }
  if (row.arr)
    row.arr->Recycle();
  else
    row.arr = g_lent.Take();
  RecordArray& out = *row.arr;
  // Every head at once (those left unread marked), then the columns read.
  if (!out.Allocate(cols_, kTextRoom, heads_.data())) {
    row.err = kEmuNoMemory;
    row.bytes = 0;
    return;
  }
  out.unread = unread_;
  CEPROPVAL* const vals = out.vals;
  size_t bytes = 0;
  for (const ReadColumn *r = reads_.data(), *end = r + readCount_; r != end; ++r) {
    const LONG err = DecodeValue(values[r->arg], r->type, vals[r->col], out, bytes);
    if (err == 0) continue;
    row.err = err;
    if (err == static_cast<LONG>(ERROR_INVALID_DATA)) row.badColumn = r->col + 1u;
    break;
  }
  row.bytes = bytes;
}

void RowCollect::Function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  RowCollect* c = g_collect;
  // A call may lead with the row's id (RowCallWithId); one over some
  // columns always does (RowCallOf).
  const bool withId = c && argc == c->argsWithId_;
  if (!c || (!withId && argc != c->argsWithout_) || g_collected - c->base_ >= c->most_) {
    sqlite3_result_int64(ctx, -1);
    return;
  }
  std::vector<Row>& rows = CollectedRows();
  std::vector<int64_t>& ids = CollectedIds();
  if (g_collected == rows.size()) rows.emplace_back();
  if (!rows[g_collected].arr) {
    // Past the rows the collection took arrays for: the next ones take
    // theirs together too, not one pass of the lent table's lock a row.
    const size_t next = std::min(kTakenAtOnce, c->most_ - (g_collected - c->base_));
    if (rows.size() < g_collected + next) rows.resize(g_collected + next);
    g_lent.TakeFor(rows.data() + g_collected, next);
  }
  if (ids.size() < rows.size()) ids.resize(rows.size());
  ids[g_collected] = withId ? sqlite3_value_int64(argv[0]) : 0;
  c->Decode(withId ? argv + 1 : argv, rows[g_collected++]);
  if (c->stopWhenFull_ && g_collected - c->base_ >= c->most_) {
    // The statement stops here: its rows are all in.
    c->full_ = true;
    sqlite3_result_error(ctx, "emu_row: collection full", -1);
    return;
  }
  sqlite3_result_int64(ctx, static_cast<int64_t>(g_collected - 1 - c->base_));
}

bool RowFunction(Volume* v, const DbDesc* d, size_t fewest) {
  if (v->rowFunction == 0)
    // Only the emulation's own statements may call it, never a volume's
    // schema.
    v->rowFunction =
        sqlite3_create_function(v->db, "emu_row", -1, SQLITE_UTF16 | SQLITE_DIRECTONLY, nullptr,
                                &RowCollect::Function, nullptr, nullptr) == SQLITE_OK
            ? 1
            : -1;
  // The call costs about what four column calls do: narrower rows are
  // read by column.
  return v->rowFunction > 0 && d->cols.size() >= fewest &&
         d->cols.size() < static_cast<size_t>(sqlite3_limit(v->db, SQLITE_LIMIT_FUNCTION_ARG, -1));
}

std::string RowCall(const DbDesc* d) {
  std::string call = "emu_row(";
  for (size_t c = 0; c < d->cols.size(); ++c) call += (c ? ", " : "") + QuoteIdent(d->cols[c].name);
  return call + ")";
}

const std::string& SelectHeadSql(DbDesc* d, bool collected) {
  std::string& head = collected ? d->partCollectedSql : d->partSql;
  if (head.empty()) {
    head = "SELECT _ROWID_";
    if (collected)
      head += ", " + RowCall(d);
    else
      for (const auto& c : d->cols) head += ", " + QuoteIdent(c.name);
    head += " FROM " + QuoteIdent(d->name) + " WHERE ";
  }
  return head;
}

std::string RowCallOf(const DbDesc* d, uint64_t only) {
  std::string call = "emu_row(_ROWID_";
  for (size_t c = 0; c < d->cols.size(); ++c)
    if (only >> c & 1) call += ", " + QuoteIdent(d->cols[c].name);
  return call + ")";
}

const std::string& RowCallWithId(DbDesc* d) {
  std::string& call = d->rowCallWithIdSql;
  if (call.empty()) {
    call = "emu_row(_ROWID_";
    for (const auto& c : d->cols) call += ", " + QuoteIdent(c.name);
    call += ")";
  }
  return call;
}

LONG ReadRowById(Volume* v, DbDesc* d, int64_t row, const std::vector<WORD>& keyOrds, Row& out) {
  Stmt st(v, SelectRowSql(d));
  if (st.rc() != SQLITE_OK) return Translate(st.rc());
  sqlite3_bind_int64(st.get(), 1, row);
  const int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kEmuMissing : Translate(rc);
  DecodeRow(st.get(), 0, d, keyOrds, out);
  return 0;
}

// ---- values left unread ----------------------------------------------------
std::atomic<size_t> g_listedUnread{0};

std::mutex& UnreadLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
namespace {
RecordArray* g_listedHead = nullptr;
}  // namespace

void UnlistLocked(RecordArray* a) {
  if (!a->listed.load(std::memory_order_relaxed)) return;
  if (a->prevListed)
    a->prevListed->nextListed = a->nextListed;
  else
    g_listedHead = a->nextListed;
  if (a->nextListed) a->nextListed->prevListed = a->prevListed;
  a->prevListed = a->nextListed = nullptr;
  a->listed.store(false, std::memory_order_release);
  g_listedUnread.fetch_sub(1, std::memory_order_relaxed);
}

namespace {
// Puts the array at the list's head: false when it is listed already.
bool ListLocked(RecordArray* a) {
  if (a->listed.load(std::memory_order_relaxed)) return false;
  a->prevListed = nullptr;
  a->nextListed = g_listedHead;
  if (g_listedHead) g_listedHead->prevListed = a;
  g_listedHead = a;
  a->listed.store(true, std::memory_order_release);
  return true;
}
}  // namespace

void ListUnread(RecordArray* a) {
  if (!a || !a->unread) return;
  std::lock_guard<std::mutex> guard(UnreadLock());
  if (ListLocked(a)) g_listedUnread.fetch_add(1, std::memory_order_relaxed);
}

void UnlistUnread(RecordArray* a) {
  std::lock_guard<std::mutex> guard(UnreadLock());
  UnlistLocked(a);
}

void ListUnreadMany(const std::vector<std::unique_ptr<RecordArray>>& all) {
  const auto unread = [](const std::unique_ptr<RecordArray>& a) { return a && a->unread; };
  // A batch read whole takes no lock.
  if (std::none_of(all.begin(), all.end(), unread)) return;
  std::lock_guard<std::mutex> guard(UnreadLock());
  size_t added = 0;
  for (const std::unique_ptr<RecordArray>& p : all)
    if (unread(p) && ListLocked(p.get())) ++added;
  g_listedUnread.fetch_add(added, std::memory_order_relaxed);
}

void UnlistUnreadMany(RecordArray* const* arrays, size_t n) {
  size_t i = 0;
  while (i < n && !arrays[i]->listed.load(std::memory_order_acquire)) ++i;
  if (i == n) return;
  std::lock_guard<std::mutex> guard(UnreadLock());
  for (; i < n; ++i) UnlistLocked(arrays[i]);
}

namespace {
// A filled value's flags go last, with release order: a holder that sees
// the unread mark gone (acquire) sees the value too.
void PublishFlags(CEPROPVAL& p, WORD flags) {
  std::atomic_ref<WORD>(p.wFlags).store(flags, std::memory_order_release);
}
}  // namespace

// Fills the array's values left unread from the statement's columns
// `first` on (the row's), each published by its flags; stops at the first
// failure, that value absent (`bad`: the column of another kind).
LONG FillUnread(RecordArray& a, sqlite3_stmt* st, int first, const DbDesc* d, size_t& bad) {
  LONG err = 0;
  size_t bytes = 0;
  for (size_t c = 0; c < a.count && err == 0; ++c) {
    CEPROPVAL& p = a.vals[c];
    // A value set since the read (the caller's own) stays.
    if (!(a.unread >> c & 1) || !(p.wFlags & UDA_PROP_UNREAD)) continue;
    // Decoded aside and published by its flags last: the holder may be
    // reading its record on another thread while a change fills it.
    CEPROPVAL v = p;
    v.wFlags = 0;
    err = DecodeValue(sqlite3_column_value(st, first + static_cast<int>(c)), d->cols[c].type, v, a,
                      bytes);
    if (err == static_cast<LONG>(ERROR_INVALID_DATA)) bad = c + 1;
    if (!err) p.val = v.val;
    PublishFlags(p, err ? WORD{CEDB_PROPNOTFOUND} : v.wFlags);
  }
  return err;
}

// The other listed arrays of the table, when a caller just asked for a
// column the walk had left unread: rows handed out in the same batches
// will be asked for it too, and one statement over their run of row ids
// costs a step a row, not a statement. An array that fails stays listed
// (its own load reports the failure).
void LoadListedLike(const RecordArray& asked, DbDesc* d) {
  std::vector<RecordArray*> like;
  for (RecordArray* a = g_listedHead; a; a = a->nextListed)
    if (a != &asked && a->unread && a->vol == asked.vol && a->dbOid == asked.dbOid &&
        a->count == d->cols.size())
      like.push_back(a);
  if (like.empty()) return;
  std::sort(like.begin(), like.end(),
            [](const RecordArray* x, const RecordArray* y) { return x->rowId < y->rowId; });
  // Rows far apart are left to their own loads.
  const int64_t low = like.front()->rowId, high = like.back()->rowId;
  if (high - low >= static_cast<int64_t>(4 * like.size())) return;
  std::string sql = "SELECT _ROWID_";
  for (const Column& c : d->cols) sql += "," + QuoteIdent(c.name);
  Stmt st(asked.vol, sql + " FROM " + QuoteIdent(d->name) + " WHERE _ROWID_ BETWEEN ? AND ?");
  if (st.rc() != SQLITE_OK) return;
  sqlite3_bind_int64(st.get(), 1, low);
  sqlite3_bind_int64(st.get(), 2, high);
  size_t next = 0;
  while (next < like.size() && sqlite3_step(st.get()) == SQLITE_ROW) {
    const int64_t row = sqlite3_column_int64(st.get(), 0);
    while (next < like.size() && like[next]->rowId < row) ++next;
    for (; next < like.size() && like[next]->rowId == row; ++next) {
      RecordArray& a = *like[next];
      size_t bad = 0;
      if (FillUnread(a, st.get(), 1, d, bad) != 0) continue;
      a.unread = 0;
      UnlistLocked(&a);
    }
  }
}

LONG LoadUnread(RecordArray& a, WORD asked) {
  if (!a.unread) return 0;
  DbDesc* d = a.vol ? FindDb(a.vol, a.dbOid) : nullptr;
  LONG err = kEmuMissing;
  size_t bad = 0;
  if (d && d->cols.size() == a.count) {
    if (asked >= 1 && asked <= 64) d->readCols |= uint64_t{1} << (asked - 1);
    Stmt st(a.vol, SelectRowSql(d));
    int rc = st.rc();
    if (rc == SQLITE_OK) {
      sqlite3_bind_int64(st.get(), 1, a.rowId);
      rc = sqlite3_step(st.get());
    }
    if (rc == SQLITE_ROW) {
      err = FillUnread(a, st.get(), 0, d, bad);
    } else {
      err = rc == SQLITE_DONE ? kEmuMissing : Translate(rc);
    }
  }
  if (err) {
    for (size_t c = 0; c < a.count; ++c)
      if (a.unread >> c & 1 && a.vals[c].wFlags & UDA_PROP_UNREAD)
        PublishFlags(a.vals[c], CEDB_PROPNOTFOUND);
    if (bad && d)
      NKDbgPrintfW(u"Uda: column %u of database '%s' holds a value of another kind\r\n",
                   static_cast<unsigned>(bad), d->name.c_str());
  }
  a.unread = 0;
  return err;
}

LONG LoadListedRows(bool whole) {
  std::lock_guard<std::mutex> guard(UnreadLock());
  LONG first = 0;
  while (RecordArray* a = g_listedHead) {
    if (whole)
      if (DbDesc* d = a->vol ? FindDb(a->vol, a->dbOid) : nullptr) d->wholeRows = true;
    const LONG err = LoadUnread(*a);
    if (err && !first) first = err;
    UnlistLocked(a);
  }
  return first;
}

const std::vector<WORD>& SortOrds(const DbHandle* h, const DbDesc* d) {
  static const std::vector<WORD> kNoKeys;
  return h->sortIdx >= 0 ? d->sorts[static_cast<size_t>(h->sortIdx)].ordinals : kNoKeys;
}

// The current row: the one its seek fetched when nothing changed since and
// no read took its array yet, else read again.
LONG CurrentRow(DbHandle* h, DbDesc* d) {
  if (h->rowId == h->curRow && h->rowStamp == h->vol->changes && h->row.arr &&
      (h->row.err || h->row.arr->count == d->cols.size()))
    return 0;
  if (LONG err = ReadRowById(h->vol, d, h->curRow, SortOrds(h, d), h->row)) return err;
  h->rowId = h->curRow;
  h->rowStamp = h->vol->changes;
  return 0;
}

LONG ReadRow(DbHandle* h, DbDesc* d, std::unique_ptr<RecordArray>& out) {
  if (LONG err = CurrentRow(h, d)) return err;
  Row& row = h->row;
  if (row.err) {
    if (row.badColumn)
      NKDbgPrintfW(u"Uda: column %u of database '%s' holds a value of another kind\r\n",
                   static_cast<unsigned>(row.badColumn), d->name.c_str());
    return row.err;
  }
  // A row a walk left partly unread goes whole to a caller that does not
  // load values itself (nothing changed it since: the handle's row is good
  // while the change count stands).
  if (row.arr->unread && !h->unreadOk) {
    if (LONG err = LoadUnread(*row.arr)) {
      h->rowId = 0;
      return err;
    }
  }
  // The hints that look for record ids in the current row still see them.
  h->lentHeads.assign(row.arr->vals, row.arr->vals + row.arr->count);
  out = std::move(row.arr);
  return 0;
}

size_t DataSize(const CEPROPVAL& p) {
  if (p.wFlags) return 0;
  switch (TypeFromPropID(p.propid)) {
    case CEVT_LPWSTR: return p.val.lpwstr ? (WideLen(p.val.lpwstr) + 1) * sizeof(WCHAR) : 0;
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID: return p.val.blob.dwCount;
    default: return 0;
  }
}

CEOID EmuRead(HANDLE raw, DWORD, WORD* count, CEPROPID* ids, LPBYTE* buffer, DWORD* size, HANDLE) {
  // Nothing closes a handle during the call.
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? HandleDb(h) : nullptr;
  if (!d) return FailW(ERROR_INVALID_PARAMETER), 0;
  return ReadOn(h, d, count, ids, buffer, size);
}

CEOID ReadOn(DbHandle* h, DbDesc* d, WORD* count, CEPROPID* ids, LPBYTE* buffer, DWORD* size) {
  if (!buffer || !size) return FailW(ERROR_INVALID_PARAMETER), 0;
  if (h->autoinc) {
    if (!h->delivered && !h->sought) {
      if (!SeekOn(h, d, CEDB_SEEK_BEGINNING, 0, 0)) return 0;
    } else if (h->delivered) {
      if (!SeekOn(h, d, CEDB_SEEK_CURRENT, 1, 0)) {
        // Past the last record reads keep failing until a seek,
        // rather than delivering the last record again.
        h->delivered = true;
        return 0;
      }
    }
    h->delivered = true;
  }
  if (!h->curRow) return Fail(kEmuMissing), 0;
  std::unique_ptr<RecordArray> arr;
  LONG err = ReadRow(h, d, arr);
  if (err) return Fail(err), 0;
  CEOID oid = RecordId(h, h->curRow);
  if (h->vol->copyMode) {
    // Copy mode: the chosen entries, then their data at 4-byte steps,
    // packed into the caller's buffer; pointers refer to that buffer. The
    // row keeps its array for the next read (a size query comes first).
    struct KeepRow {
      Row& row;
      std::unique_ptr<RecordArray>& arr;
      ~KeepRow() { row.arr = std::move(arr); }
    } keep{h->row, arr};
    std::vector<CEPROPVAL> chosen;
    for (size_t i = 0; i < arr->count; ++i) {
      const CEPROPVAL& p = arr->vals[i];
      bool want;
      if (ids && count && *count) {
        want = std::find(ids, ids + *count, p.propid) != ids + *count;
      } else {
        want = !(p.wFlags & CEDB_PROPNOTFOUND);
      }
      if (want) chosen.push_back(p);
    }
    size_t total = chosen.size() * sizeof(CEPROPVAL);
    for (const auto& p : chosen) total = ((total + 3) & ~size_t{3}) + DataSize(p);
    if (count) *count = static_cast<WORD>(chosen.size());
    if (!*buffer) {
      *size = static_cast<DWORD>(total);
      if (h->autoinc) h->delivered = false;
      return oid;
    }
    if (*size < total) {
      *size = static_cast<DWORD>(total);
      if (h->autoinc) h->delivered = false;
      return FailW(ERROR_INSUFFICIENT_BUFFER), 0;
    }
    BYTE* base = *buffer;
    size_t off = chosen.size() * sizeof(CEPROPVAL);
    for (auto& p : chosen) {
      size_t n = DataSize(p);
      off = (off + 3) & ~size_t{3};
      if (n) {
        const void* src = TypeFromPropID(p.propid) == CEVT_LPWSTR
                              ? static_cast<const void*>(p.val.lpwstr)
                              : static_cast<const void*>(p.val.blob.lpb);
        std::memcpy(base + off, src, n);
        if (TypeFromPropID(p.propid) == CEVT_LPWSTR)
          p.val.lpwstr = reinterpret_cast<LPWSTR>(base + off);
        else
          p.val.blob.lpb = base + off;
      }
      off += n;
    }
    std::memcpy(base, chosen.data(), chosen.size() * sizeof(CEPROPVAL));
    *size = static_cast<DWORD>(total);
    return oid;
  }
  if (count) *count = static_cast<WORD>(arr->count);
  *size = static_cast<DWORD>(arr->count * sizeof(CEPROPVAL));
  *buffer = reinterpret_cast<LPBYTE>(arr->vals);
  ListUnread(arr.get());
  g_lent.Lend(std::move(arr));
  return oid;
}

BOOL EmuFreeRecord(void* buffer) {
  if (!buffer || !g_lent.Free(buffer)) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  return TRUE;
}

DWORD EmuCaps(HANDLE raw) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  if (!h) return 0;
  return h->vol->copyMode ? 0 : 1;
}

BOOL EmuNotify(CEGUID* guid, DWORD) {
  Volume* v = VolumeFromGuid(guid);
  if (!v) return TRUE;
  if (LONG err = Detach(v)) return Fail(err), FALSE;
  return TRUE;
}

BOOL EmuDeleteRecord(HANDLE raw, CEOID oid) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d) return Fail(kEmuMissing), FALSE;
  if (LONG err = LoadBeforeChange(true)) return Fail(err), FALSE;
  int rc = SQLITE_OK;
  sqlite3_stmt* del =
      h->session->WriteCursorFor(*d, static_cast<size_t>(d - h->vol->dbs.data()), rc);
  if (!del) return Fail(Translate(rc)), FALSE;
  sqlite3_bind_int64(del, 1, oid & kMaxRowId);
  ++h->vol->changes;
  rc = sqlite3_step(del);
  sqlite3_reset(del);
  if (rc != SQLITE_DONE) return Fail(Translate(rc)), FALSE;
  if (sqlite3_changes(h->vol->db) == 0) return Fail(-10000), FALSE;
  return TRUE;
}

sqlite3_stmt* Session::WriteCursorFor(const DbDesc& d, size_t place, int& rc) {
  if (place >= writeCursors.size()) {
    rc = SQLITE_RANGE;
    return nullptr;
  }
  WriteCursor& c = writeCursors[place];
  if (c.del && c.oid == d.oid && c.name == d.name) return c.del;
  if (c.del) sqlite3_finalize(c.del);
  c = WriteCursor{};
  const std::string sql = "DELETE FROM " + QuoteIdent(d.name) + " WHERE _ROWID_=?";
  rc = sqlite3_prepare_v3(vol->db, sql.data(), static_cast<int>(sql.size()),
                          SQLITE_PREPARE_PERSISTENT, &c.del, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(c.del);
    c.del = nullptr;
    return nullptr;
  }
  c.oid = d.oid;
  c.name = d.name;
  return c.del;
}

}  // namespace lodeaccess::emu

namespace lodeaccess {

using namespace emu;

BOOL EmuLoadUnread(void* buffer, WORD ordinal) {
  // The caller holds the buffer through the call.
  RecordArray* a = g_lent.Lent(buffer);
  if (!a) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  if (LONG err = EnterCall()) return Fail(err), FALSE;
  LONG err = 0;
  {
    std::lock_guard<std::mutex> guard(UnreadLock());
    DbDesc* d = a->unread && a->vol ? FindDb(a->vol, a->dbOid) : nullptr;
    const uint64_t knew = d ? d->readCols : 0;
    err = LoadUnread(*a, ordinal);
    UnlistLocked(a);
    if (!err && d && d->readCols != knew) LoadListedLike(*a, d);
  }
  if (err) return Fail(err), FALSE;
  return TRUE;
}

}  // namespace lodeaccess
