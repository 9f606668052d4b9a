// Cursor moves and seeks: a position is (sort key values, row id) and each
// move is an ordered query answered by one search of the sort index.
#include "emu_internal.h"

#include <lodeaccess/uda.h>

#include <optional>

namespace lodeaccess::emu {

// ---- cursor moves as ordered queries ---------------------------------------
// A cursor position is (sort key values, row id). Every move is one or a
// few "ORDER BY <keys>, _ROWID_ LIMIT 1" queries whose conditions SQLite
// answers with a single search of the sort order's index, so a walk over n
// entries costs n searches, not n scans.
enum Op { kGT, kGE, kLT, kLE };

namespace {
// The handle's next read-ahead entry, the walk and its row moved onto it
// (the row's columns are the caller's to take).
DbHandle::Entry& StepAhead(DbHandle* h) {
  DbHandle::Entry& e = h->ahead[h->aheadPos++];
  h->vol->lastWalk = h;
  h->aheadFrom = e.row;
  h->rowId = e.row;
  h->rowStamp = h->vol->changes;
  return e;
}
}  // namespace

// The entry next to the position `fromRow` from the handle's read-ahead,
// when the read-ahead continues this walk: 1 served (the row's columns
// kept in the handle, its sort key in `key`), 0 nothing lies past it, -1 the
// read-ahead cannot answer.
int TakeAhead(DbHandle* h, bool forward, int64_t fromRow, int64_t& row, std::vector<Val>& key) {
  const bool continues =
      h->aheadStamp == h->vol->changes && h->aheadForward == forward && h->aheadFrom == fromRow;
  if (!continues) return -1;
  if (h->aheadPos >= h->ahead.size()) return h->aheadEnd ? 0 : -1;
  DbHandle::Entry& e = StepAhead(h);
  row = e.row;
  // The entry keeps the old row's room for a later batch.
  h->row.Swap(e.r);
  key.swap(h->row.key);
  return 1;
}

// The columns a walk of the handle reads into its rows now: for a caller
// that loads values on first use, those its kind of caller asked for so
// far (and the sort key's, always read).
uint64_t WalkColumns(const DbHandle* h, const DbDesc* d, const std::vector<WORD>& keyOrds) {
  const uint64_t all = AllColumns(d);
  uint64_t only = h->unreadOk && !d->wholeRows ? d->readCols & all : all;
  for (WORD k : keyOrds)
    if (k >= 1 && k <= 64) only |= uint64_t{1} << (k - 1);
  return only;
}

// ---- rows fetched by record id ----------------------------------------------
// A walk that reads each of its rows' bound record by id (a waypoint's
// position, a route point's waypoint) would cost one statement, and one
// read transaction, per row. When a seek by id on one handle asks for the
// record id that a column of another handle's current walk row holds, the
// rows that column names in the walk's read-ahead are read too, by one
// statement; the seeks that follow take them from there.
constexpr size_t kMaxFetched = 1024;

// The row's columns from the handle's rows fetched by id into the handle,
// as a seek by id keeps them: 1 served, 0 not there, -1 there but handed
// to a seek already (a walk asks for each row once; a row asked for again
// is read on its own, not by another batch).
int TakeFetched(DbHandle* h, int64_t row) {
  if (h->fetched.empty()) return 0;
  if (h->fetchedStamp != h->vol->changes) {
    h->fetched.clear();
    return 0;
  }
  // A walk mostly asks for them in the order they were fetched.
  auto it = h->fetched.begin() +
            static_cast<std::ptrdiff_t>(std::min(h->fetchedNext, h->fetched.size() - 1));
  if (it->row != row)
    it = std::lower_bound(h->fetched.begin(), h->fetched.end(), row,
                          [](const DbHandle::Entry& e, int64_t r) { return e.row < r; });
  if (it == h->fetched.end() || it->row != row) return 0;
  h->fetchedNext = static_cast<size_t>(it - h->fetched.begin()) + 1;
  if (it->taken) return -1;
  h->row.Swap(it->r);
  it->taken = true;
  h->rowId = row;
  h->rowStamp = h->vol->changes;
  h->vol->lastFetched = h;
  return 1;
}

// Whether the value is a 32-bit field's, as record ids are stored.
bool IdValue(const CEPROPVAL* vals, size_t count, size_t col) {
  if (col >= count || vals[col].wFlags) return false;
  const WORD type = TypeFromPropID(vals[col].propid);
  return type == CEVT_I4 || type == CEVT_UI4;
}

// The column of the row that holds the record id `want`, or a number past
// its columns.
size_t ColumnNaming(const DbHandle* h, const Row& row, CEOID want) {
  size_t count = 0;
  const CEPROPVAL* vals = h->RowValues(row, count);
  size_t col = 0;
  for (; col < count; ++col)
    if (IdValue(vals, count, col) && vals[col].val.ulVal == want) return col;
  return SIZE_MAX;
}

// Adds the row of database `dbOid` whose record id column `col` of the
// values holds.
void AddNamedRow(const CEPROPVAL* vals, size_t count, size_t col, CEOID dbOid,
                 std::vector<int64_t>& rows) {
  if (!IdValue(vals, count, col)) return;
  const CEOID oid = vals[col].val.ulVal;
  if ((oid >> 22) == dbOid - 1u && (oid & kMaxRowId) != 0) rows.push_back(oid & kMaxRowId);
}

void AddBoundRow(const DbHandle* h, const Row& row, size_t col, CEOID dbOid,
                 std::vector<int64_t>& rows) {
  size_t count = 0;
  const CEPROPVAL* vals = h->RowValues(row, count);
  AddNamedRow(vals, count, col, dbOid, rows);
}

// Whether the walk's last batch handed over (EmuReadNext) still holds the
// rows its caller is about to meet.
bool HandedHolds(const DbHandle* walk) {
  return walk->handedStamp == walk->vol->changes && walk->handedCols != 0 &&
         !walk->handedHeads.empty();
}

// Whether the walk's read-ahead goes on from where it stands.
bool AheadContinues(const DbHandle* walk) {
  return walk->aheadStamp == walk->vol->changes && walk->aheadFrom == walk->curRow;
}

// The rows of the handle's database that the rows about to be met name in
// the column holding `want` of the current one: a walk's current row and
// its read-ahead, else the current row of the handle a fetched row last
// served and the fetched rows not handed out yet. Empty when neither
// names it.
std::vector<int64_t> BoundRows(const DbHandle* h, CEOID want) {
  std::vector<int64_t> rows;
  const Volume* vol = h->vol;
  const DbHandle* walk = vol->lastWalk;
  // The caller of a batch meets its entries one after another, then the
  // walk's read-ahead: the first entry naming `want` and those after it.
  if (walk && walk != h && HandedHolds(walk)) {
    const size_t cols = walk->handedCols;
    const size_t n = walk->handedHeads.size() / cols;
    for (size_t j = 0; j < n; ++j) {
      const CEPROPVAL* vals = &walk->handedHeads[j * cols];
      size_t col = 0;
      while (col < cols && !(IdValue(vals, cols, col) && vals[col].val.ulVal == want)) ++col;
      if (col == cols) continue;
      for (size_t k = j; k < n && rows.size() < kMaxFetched; ++k)
        AddNamedRow(&walk->handedHeads[k * cols], cols, col, h->dbOid, rows);
      if (AheadContinues(walk))
        for (size_t i = walk->aheadPos; i < walk->ahead.size() && rows.size() < kMaxFetched; ++i)
          AddBoundRow(walk, walk->ahead[i].r, col, h->dbOid, rows);
      return rows;
    }
  }
  if (walk && walk != h && walk->aheadStamp == vol->changes && walk->rowStamp == vol->changes &&
      walk->rowId == walk->curRow && walk->aheadPos < walk->ahead.size()) {
    const size_t col = ColumnNaming(walk, walk->row, want);
    if (col != SIZE_MAX) {
      AddBoundRow(walk, walk->row, col, h->dbOid, rows);
      for (size_t i = walk->aheadPos; i < walk->ahead.size() && rows.size() < kMaxFetched; ++i)
        AddBoundRow(walk, walk->ahead[i].r, col, h->dbOid, rows);
      return rows;
    }
  }
  const DbHandle* src = vol->lastFetched;
  if (src && src != h && src->fetchedStamp == vol->changes && src->rowStamp == vol->changes &&
      src->rowId == src->curRow) {
    const size_t col = ColumnNaming(src, src->row, want);
    if (col != SIZE_MAX) {
      AddBoundRow(src, src->row, col, h->dbOid, rows);
      // A taken entry holds whatever row its seek swapped out.
      for (const DbHandle::Entry& e : src->fetched)
        if (!e.taken && rows.size() < kMaxFetched) AddBoundRow(src, e.r, col, h->dbOid, rows);
    }
  }
  return rows;
}

// Sorted numbers from `from` on as a condition of a statement: those
// stored one after another, as a list's rows mostly are, as a range (the
// others in it are passed over); others as a list, in a few statement sizes
// so that each stays cached, the last number filling the places left.
struct NumberSet {
  const std::vector<int64_t>& values;
  size_t from;
  bool range;
  size_t places = 8;
  NumberSet(const std::vector<int64_t>& v, size_t first)
      : values(v),
        from(first),
        range(v.back() - v[first] < static_cast<int64_t>(2 * (v.size() - first))) {
    while (places < v.size() - first) places *= 4;
  }
  std::string Condition() const {
    if (range) return " BETWEEN ? AND ?";
    std::string in = " IN (?";
    for (size_t i = 1; i < places; ++i) in += ", ?";
    return in + ")";
  }
  void Bind(sqlite3_stmt* st) const {
    if (range) {
      sqlite3_bind_int64(st, 1, values[from]);
      sqlite3_bind_int64(st, 2, values.back());
      return;
    }
    const size_t count = values.size() - from;
    for (size_t i = 0; i < places; ++i)
      sqlite3_bind_int64(st, static_cast<int>(i) + 1, values[from + std::min(i, count - 1)]);
  }
};

// The next entry of `h`'s fetched rows for the row `at` a statement met,
// when the sorted `rows` name it (`next` walks them, `n` counts entries
// filled); null for a row met between them.
static DbHandle::Entry* NextFetched(DbHandle* h, const std::vector<int64_t>& rows, int64_t at,
                                    size_t& next, size_t& n) {
  while (next < rows.size() && rows[next] < at) ++next;
  if (next == rows.size() || rows[next] != at) return nullptr;
  if (n == h->fetched.size()) h->fetched.emplace_back();
  DbHandle::Entry& e = h->fetched[n++];
  e.row = at;
  e.taken = false;
  return &e;
}

// Reads ahead of a seek by id of `row` when the rows about to be met name
// it (see BoundRows): true when rows were fetched.
bool FetchBound(DbHandle* h, DbDesc* d, int64_t row) {
  Volume* vol = h->vol;
  std::vector<int64_t> rows = BoundRows(h, RecordId(h, row));
  // A walk in row order mostly names rows stored in that order too.
  if (!std::is_sorted(rows.begin(), rows.end())) std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.size() < 2) return false;
  const NumberSet set(rows, 0);
  const std::vector<WORD>& ords = SortOrds(h, d);
  // Rows stored one after another come by one step of one statement whose
  // condition decodes each row of the range (see FetchInRowOrder).
  if (set.range && RowFunction(vol, d, 1)) {
    Stmt st(vol, "SELECT 1 FROM " + QuoteIdent(d->name) + " WHERE _ROWID_" + set.Condition() +
                     " AND " + RowCallWithId(d) + " < 0");
    if (st.rc() == SQLITE_OK) {
      set.Bind(st.get());
      RowCollect collect(d, ords, 2 * rows.size() + 16);
      const bool done = sqlite3_step(st.get()) == SQLITE_DONE;
      const size_t count = collect.Count();
      bool ordered = done;
      int64_t last = count ? collect.IdAt(0) : 0;
      for (size_t i = 1; ordered && i < count; ++i) {
        const int64_t at = collect.IdAt(i);
        ordered = at > last;
        last = at;
      }
      if (ordered) {
        size_t n = 0, next = 0;
        for (size_t i = 0; i < count; ++i) {
          DbHandle::Entry* e = NextFetched(h, rows, collect.IdAt(i), next, n);
          if (e != nullptr) collect.Take(static_cast<int64_t>(i), e->r);
        }
        h->fetched.resize(n);
        h->fetchedNext = 0;
        h->fetchedStamp = vol->changes;
        return !h->fetched.empty();
      }
    }
  }
  const bool collected = RowFunction(vol, d);
  Stmt st(vol, SelectHeadSql(d, collected) + "_ROWID_" + set.Condition() + " ORDER BY _ROWID_");
  if (st.rc() != SQLITE_OK) return false;
  set.Bind(st.get());
  const std::vector<WORD>& keyOrds = ords;
  // A range (taken only where the rows named lie close) also meets the
  // rows between them: those are decoded for nothing, as many again at most.
  RowCollect collect(d, keyOrds, 2 * rows.size() + 16);
  size_t n = 0, next = 0;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const int64_t at = sqlite3_column_int64(st.get(), 0);
    DbHandle::Entry* e = NextFetched(h, rows, at, next, n);
    if (e == nullptr) continue;
    if (!collected) {
      DecodeRow(st.get(), 1, d, keyOrds, e->r);
    } else if (!collect.Take(sqlite3_column_int64(st.get(), 1), e->r) &&
               ReadRowById(vol, d, at, keyOrds, e->r) != 0) {
      rc = SQLITE_ERROR;
      break;
    }
  }
  h->fetched.resize(rc == SQLITE_DONE ? n : 0);
  h->fetchedNext = 0;
  h->fetchedStamp = vol->changes;
  return !h->fetched.empty();
}

// ---- first entries of keys that other rows name -----------------------------
// A walk that asks for each of its rows' children (a position's details,
// kept by rows whose sort key is the position's record id) costs one
// statement, and one read transaction, per row, like a walk reading its
// rows' bound records by id. When an equality seek on a one-column sort
// order asks for the record id of the row that the volume's last walk or
// fetch stands on, the first entries of the record ids of the rows met
// next come by one statement.

// The record ids of the rows of another handle about to be met, when the
// row it stands on has the record id `key`; empty otherwise.
std::vector<int64_t> NextRecordIds(const DbHandle* h, int64_t key) {
  std::vector<int64_t> ids;
  const Volume* vol = h->vol;
  auto standsOn = [&](const DbHandle* o) {
    return o && o != h && o->rowStamp == vol->changes && o->rowId == o->curRow && o->curRow &&
           static_cast<int64_t>(RecordId(o, o->curRow)) == key;
  };
  const DbHandle* walk = vol->lastWalk;
  if (walk && walk != h && HandedHolds(walk)) {
    const auto& handed = walk->handedRows;
    const size_t n = std::min(handed.size(), walk->handedHeads.size() / walk->handedCols);
    for (size_t j = 0; j < n; ++j) {
      if (static_cast<int64_t>(RecordId(walk, handed[j])) != key) continue;
      for (size_t k = j; k < n && ids.size() < kMaxFetched; ++k)
        ids.push_back(RecordId(walk, handed[k]));
      if (AheadContinues(walk))
        for (size_t i = walk->aheadPos; i < walk->ahead.size() && ids.size() < kMaxFetched; ++i)
          ids.push_back(RecordId(walk, walk->ahead[i].row));
      return ids;
    }
  }
  if (standsOn(walk) && walk->aheadStamp == vol->changes) {
    ids.push_back(key);
    for (size_t i = walk->aheadPos; i < walk->ahead.size() && ids.size() < kMaxFetched; ++i)
      ids.push_back(RecordId(walk, walk->ahead[i].row));
    return ids;
  }
  const DbHandle* src = vol->lastFetched;
  if (standsOn(src) && src->fetchedStamp == vol->changes) {
    ids.push_back(key);
    for (const DbHandle::Entry& e : src->fetched)
      if (!e.taken && ids.size() < kMaxFetched) ids.push_back(RecordId(src, e.row));
  }
  return ids;
}

// The first entry of `key` from the handle's batch into the handle, as a
// seek keeps it: 1 served, 0 no entry has the key, -1 unknown or handed
// out already.
int TakeFirst(DbHandle* h, int64_t key) {
  if (h->firsts.empty() || h->firstStamp != h->vol->changes) return -1;
  auto it = std::lower_bound(h->firsts.begin(), h->firsts.end(), key,
                             [](const DbHandle::First& f, int64_t k) { return f.key < k; });
  if (it == h->firsts.end() || it->key != key || it->entry.taken) return -1;
  it->entry.taken = true;
  if (it->entry.row == 0) return 0;
  h->row.Swap(it->entry.r);
  h->rowId = it->entry.row;
  h->rowStamp = h->vol->changes;
  return 1;
}

// Reads the first entries of the keys that the rows about to be met name
// (see NextRecordIds) when the seek of `key` on the handle's sort column
// `col` (0-based) is one of them: true when a batch was read.
bool FetchFirsts(DbHandle* h, DbDesc* d, size_t col, int64_t key) {
  Volume* vol = h->vol;
  std::vector<int64_t> keys = NextRecordIds(h, key);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  if (keys.size() < 2) return false;
  // Every key asked for gets its place, empty until its first entry comes.
  h->firsts.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    h->firsts[i].key = keys[i];
    h->firsts[i].entry.row = 0;
    h->firsts[i].entry.taken = false;
  }
  const std::string column = QuoteIdent(d->cols[col].name);
  const std::string select = SelectHeadSql(d, false) + column;
  // Keys with many entries each (a trail's points) would be read whole: a
  // statement stops at a key's ninth entry, or after a few entries a key in
  // all, and the next one starts past what is known, a few times at most;
  // keys not reached then are left to their seeks.
  constexpr size_t kMostOfAKey = 8, kStatements = 8;
  size_t from = 0;
  for (size_t run = 0; run < kStatements && from < keys.size(); ++run) {
    const size_t count = keys.size() - from;
    const NumberSet set(keys, from);
    Stmt st(vol, select + set.Condition() + " ORDER BY " + column + ", _ROWID_");
    if (st.rc() != SQLITE_OK) {
      h->firsts.clear();
      return false;
    }
    set.Bind(st.get());
    const size_t most = 4 * count + 16;
    size_t read = 0, ofKey = 0, next = from;
    bool cut = false;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      // A key stored as another kind may compare equal to a number: such
      // a batch is left to the seeks alone.
      if (sqlite3_column_type(st.get(), static_cast<int>(col) + 1) != SQLITE_INTEGER) {
        h->firsts.clear();
        return false;
      }
      const int64_t k = sqlite3_column_int64(st.get(), static_cast<int>(col) + 1);
      while (next < keys.size() && keys[next] < k) {
        ++next;
        ofKey = 0;
      }
      if (next == keys.size()) break;
      if (++read > most || (keys[next] == k && ++ofKey > kMostOfAKey)) {
        cut = true;
        break;
      }
      DbHandle::Entry& e = h->firsts[next].entry;
      if (keys[next] != k || e.row != 0) continue;
      e.row = sqlite3_column_int64(st.get(), 0);
      DecodeRow(st.get(), 1, d, SortOrds(h, d), e.r);
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      h->firsts.clear();
      return false;
    }
    if (!cut) {
      from = keys.size();
      break;
    }
    // Keys below the one reached are known, that one too once its first
    // entry came.
    from = next + (h->firsts[next].entry.row != 0 ? 1 : 0);
  }
  h->firsts.resize(from);
  if (from == 0) return false;
  h->firstStamp = vol->changes;
  return true;
}

struct Cursor {
  Volume* vol;
  DbDesc* desc;
  DbHandle* h;
  std::vector<WORD> keyOrds;         // sort key column ordinals (1-based)
  std::vector<std::string> keyCols;  // the same columns, quoted

  explicit Cursor(DbHandle* handle, DbDesc* d) : vol(handle->vol), desc(d), h(handle) {
    if (h->sortIdx >= 0)
      for (WORD o : d->sorts[static_cast<size_t>(h->sortIdx)].ordinals) {
        keyOrds.push_back(o);
        keyCols.push_back(QuoteIdent(d->cols[o - 1u].name));
      }
  }

  std::string Order(bool desc_) const {
    std::string o;
    for (const auto& c : keyCols) o += c + (desc_ ? " DESC, " : ", ");
    return o + (desc_ ? "_ROWID_ DESC" : "_ROWID_");
  }

  // One candidate condition of a move with its bound values.
  struct Part {
    std::string cond;
    std::vector<Val> binds;
    // Every sort key column equal, so that the entries meeting it come in
    // row id order.
    bool rowOrder = false;
  };

  // The SELECT of the row id and every column meeting one condition (and
  // the handle's row filter when `filtered`), in index order and cut by
  // `limit`; `collected`: the columns as one call of the row function.
  std::string SelectPart(const Part& part, bool descending, const char* limit, bool filtered,
                         bool stopped = false, bool collected = false) const {
    std::string sql = SelectHeadSql(desc, collected) + part.cond;
    if (filtered && !h->filterSql.empty()) sql += " AND (" + h->filterSql + ")";
    if (stopped) sql += " AND " + h->stopSql;
    return sql + " ORDER BY " + Order(descending) + " LIMIT " + limit;
  }

  // Binds a condition's values, then the row filter's and the stop's;
  // answers the next parameter index.
  int BindPart(sqlite3_stmt* st, const Part& part, bool filtered, bool stopped = false) const {
    int idx = 1;
    for (const auto& b : part.binds) Bind(st, idx++, b);
    if (filtered && !h->filterSql.empty())
      for (const auto& b : h->filterBinds) Bind(st, idx++, b);
    if (stopped) Bind(st, idx++, h->stopBind);
    return idx;
  }

  // Whether a walk from a position whose first key is `first` may read
  // ahead under the handle's stop: only where the entries meeting the stop
  // come first in walk order, so that those read are the walk's next ones.
  // Backward towards a lower bound that holds (texts and blobs sort above
  // numbers, NULL below all); forward towards an upper bound only once
  // past the NULLs, which meet no comparison.
  bool StopApplies(bool forward, const Val& first) const {
    if (h->stopSql.empty() || keyOrds.empty() || keyOrds[0] != h->stopOrdinal) return false;
    if (forward != h->stopForward) return false;
    return !forward || first.kind != Val::Null;
  }

  // The first entry in index order (last with `descending`) that meets
  // the first condition that any entry meets, skipping `skip` entries
  // (one condition only). The conditions run one after another, each its
  // own indexed statement: one compound statement ordered over all of
  // them made SQLite build and drop a temporary sort table per move.
  // Keeps the row's columns in the handle for the next read. 1 found,
  // 0 none, negative: a translated error.
  LONG Fetch(const std::vector<Part>& parts, bool descending, int64_t skip, int64_t& row,
             std::vector<Val>& key, bool filtered = true) const {
    for (const Part& p : parts) {
      Stmt st(vol, SelectPart(p, descending, "1 OFFSET ?", filtered));
      if (st.rc() != SQLITE_OK) return Translate(st.rc());
      const int idx = BindPart(st.get(), p, filtered);
      sqlite3_bind_int64(st.get(), idx, parts.size() == 1 ? skip : 0);
      int rc = sqlite3_step(st.get());
      if (rc == SQLITE_DONE) continue;
      if (rc != SQLITE_ROW) return Translate(rc);
      row = sqlite3_column_int64(st.get(), 0);
      DecodeRow(st.get(), 1, desc, keyOrds, h->row);
      h->rowId = row;
      h->rowStamp = vol->changes;
      key.swap(h->row.key);
      return 1;
    }
    return 0;
  }

  LONG First(bool last, int64_t skip, int64_t& row, std::vector<Val>& key) const {
    return Fetch({{"1", {}}}, last, skip, row, key);
  }

  // The conditions that find the entries past `vals` in the walk's
  // direction, comparing the first vals.size() of `cols` in SQLite's order
  // (NULL lowest); `inclusive` also takes entries equal on them. The
  // candidates are split by the length of the prefix they share with
  // `vals`: the longest shared prefix lies nearest, so the conditions go
  // from there out, and each is a single search of the index.
  static std::vector<Part> Parts(const std::vector<std::string>& cols, const std::vector<Val>& vals,
                                 bool forward, bool inclusive) {
    const size_t m = std::min(cols.size(), vals.size());
    std::vector<Part> parts;
    // Forward from a position without NULLs, one row-value comparison says
    // the same (a NULL sorts lowest and the comparison with it is never
    // true) and costs one index search instead of one per prefix. SQLite
    // searches an index by a row value of its own columns only: with the
    // row id at the end it would search by the key alone and pass over
    // every entry of an equal key before the position, so the entries of
    // the position's key come first, searched by key and row id.
    bool noNull = m > 1 && forward;
    for (size_t j = 0; j < m && noNull; ++j) noNull = vals[j].kind != Val::Null;
    if (noNull) {
      const bool byRow = cols[m - 1] == "_ROWID_";
      if (byRow) {
        Part same;
        for (size_t j = 0; j + 1 < m; ++j) {
          same.cond += cols[j] + " = ? AND ";
          same.binds.push_back(vals[j]);
        }
        same.cond += inclusive ? "_ROWID_ >= ?" : "_ROWID_ > ?";
        same.binds.push_back(vals[m - 1]);
        same.rowOrder = true;
        parts.push_back(std::move(same));
      }
      const size_t n = byRow ? m - 1 : m;
      Part p{"(", {}};
      for (size_t j = 0; j < n; ++j) p.cond += (j ? ", " : "") + cols[j];
      p.cond += inclusive && !byRow ? ") >= (" : ") > (";
      for (size_t j = 0; j < n; ++j) {
        p.cond += j ? ", ?" : "?";
        p.binds.push_back(vals[j]);
      }
      p.cond += ")";
      parts.push_back(std::move(p));
      return parts;
    }
    for (size_t level = inclusive ? m + 1 : m; level-- > 0;) {
      Part prefix;
      for (size_t j = 0; j < level; ++j) {
        prefix.cond += (j ? " AND " : "") + cols[j] + " IS ?";
        prefix.binds.push_back(vals[j]);
      }
      if (level == m) {
        if (prefix.cond.empty()) prefix.cond = "1";
        parts.push_back(std::move(prefix));
        continue;
      }
      const std::string lead = prefix.cond.empty() ? "" : prefix.cond + " AND ";
      const Val& v = vals[level];
      if (forward) {
        // Everything but NULL is above a NULL.
        Part p{lead + cols[level] + (v.kind == Val::Null ? " IS NOT NULL" : " > ?"), prefix.binds};
        if (v.kind != Val::Null) p.binds.push_back(v);
        parts.push_back(std::move(p));
      } else if (v.kind != Val::Null) {
        // Below a value: smaller values, then the NULLs under them.
        Part below{lead + cols[level] + " < ?", prefix.binds};
        below.binds.push_back(v);
        parts.push_back(std::move(below));
        parts.push_back({lead + cols[level] + " IS NULL", prefix.binds});
      }
    }
    return parts;
  }

  LONG Beyond(const std::vector<std::string>& cols, const std::vector<Val>& vals, bool forward,
              bool inclusive, int64_t& row, std::vector<Val>& key) const {
    return Fetch(Parts(cols, vals, forward, inclusive), !forward, 0, row, key);
  }

  // Up to `limit` entries meeting the conditions, in walk order (the
  // conditions' order, then index order); fewer, with `cut` set, once
  // their texts and blobs pass kMaxAheadBytes.
  // With `stopped` only the entries meeting the handle's stop.
  static constexpr size_t kMaxAheadBytes = 1u << 20;

  // A forward walk in row id order reads a batch in
  // one step: the statement's condition calls the row function (the row's
  // id leading), which decodes each row the scan meets and stops the
  // statement at the batch's last; no row is handed out, so a row costs
  // no step and no column call of its own. So does a forward walk through
  // the entries of one sort key (a segment's points), which meets them in
  // row id order too, with the handle's stop when `stopped`. 1 the batch
  // was cut by its bytes, 0 read (entries from `n` on), -1 the statement
  // cannot serve (the caller steps row by row, from the same entry).
  //
  // The entries of one key mostly lie one after another in the table (a
  // segment's points written in one go), and each entry the index yields
  // costs a search of the table for its row. A walk whose last batch lay
  // so reads the rows that follow by a scan of the table over as many row
  // ids as it wants, passing over the rows of other keys, then the index
  // from past them for the entries the scan did not meet (`held`: the
  // caller holds one read transaction over both statements).
  int FetchInRowOrder(const Part& p, size_t want, std::vector<DbHandle::Entry>& out, size_t& n,
                      size_t& bytes, bool stopped, bool held) const {
    // For a caller that loads values on first use, only the columns its
    // kind of caller asked for so far.
    const uint64_t all = AllColumns(desc);
    const uint64_t only = WalkColumns(h, desc, keyOrds);
    const std::string stop = stopped ? " AND " + h->stopSql : std::string();
    const std::string rowCall = only == all ? RowCallWithId(desc) : RowCallOf(desc, only);
    // A row the handle's filter passes over is never collected: the CASE
    // asks the filter before the call.
    const std::string call = h->filterSql.empty() ? " AND " + rowCall + " < 0"
                                                  : " AND CASE WHEN (" + h->filterSql + ") THEN " +
                                                        rowCall + " ELSE 0 END < 0";
    const std::string table = QuoteIdent(desc->name);
    const size_t first = n, firstBytes = bytes;
    const int64_t runTo = h->aheadRunTo;
    h->aheadRunTo = 0;
    const int64_t from = p.binds.empty() ? 0 : p.binds.back().i;
    int served = 0;
    bool full = false;
    if (held && p.rowOrder && runTo != 0 && from == runTo && p.binds.back().kind == Val::Int &&
        std::string_view(p.cond).ends_with("_ROWID_ > ?") &&
        from <= INT64_MAX - static_cast<int64_t>(want)) {
      Val to;
      to.kind = Val::Int;
      to.i = from + static_cast<int64_t>(want);
      served = CollectInRowOrder("SELECT 1 FROM " + table + " NOT INDEXED WHERE " + p.cond + stop +
                                     " AND _ROWID_ <= ?" + call,
                                 p, &to, INT64_MIN, want, only, out, n, bytes, stopped, full);
      if (served == 0 && !full) {
        Part past = p;
        past.binds.back() = to;
        served = CollectInRowOrder("SELECT 1 FROM " + table + " WHERE " + p.cond + stop + call,
                                   past, nullptr, n > first ? out[n - 1].row : INT64_MIN,
                                   want - (n - first), only, out, n, bytes, stopped, full);
      }
    } else {
      served = CollectInRowOrder("SELECT 1 FROM " + table + " WHERE " + p.cond + stop + call, p,
                                 nullptr, INT64_MIN, want, only, out, n, bytes, stopped, full);
    }
    if (served < 0) {
      // The caller reads the whole batch again.
      n = first;
      bytes = firstBytes;
      return served;
    }
    if (n - first >= 2 && out[n - 1].row - out[first].row == static_cast<int64_t>(n - first - 1))
      h->aheadRunTo = out[n - 1].row;
    return served;
  }

  // One statement of FetchInRowOrder over the part (and `to`, the last row
  // id, bound after it and the stop) collecting up to `want` entries past
  // the row id `after`: answers as FetchInRowOrder does; `full` once it
  // collected them all.
  int CollectInRowOrder(const std::string& sql, const Part& p, const Val* to, int64_t after,
                        size_t want, uint64_t only, std::vector<DbHandle::Entry>& out, size_t& n,
                        size_t& bytes, bool stopped, bool& full) const {
    full = false;
    if (want == 0) return full = true, 0;
    Stmt st(vol, sql);
    if (st.rc() != SQLITE_OK) return -1;
    // In the text's order: the part's values, the stop's, `to`, then the
    // filter's inside the call.
    int idx = BindPart(st.get(), p, false, stopped);
    if (to) Bind(st.get(), idx++, *to);
    if (!h->filterSql.empty())
      for (const auto& b : h->filterBinds) Bind(st.get(), idx++, b);
    RowCollect rows(desc, keyOrds, want, only);
    rows.StopWhenFull();
    const int rc = sqlite3_step(st.get());
    // The scan's end, or the stop at the batch's last row; a row handed
    // out is one the function refused.
    if (rc != SQLITE_DONE && !(rc == SQLITE_ERROR && rows.Full())) return -1;
    full = rows.Full();
    const size_t count = rows.Count();
    const int64_t* ids = rows.Ids();
    for (size_t i = 0; i < count; ++i)
      if (ids[i] <= (i > 0 ? ids[i - 1] : after)) return -1;
    for (size_t i = 0; i < count; ++i) {
      if (bytes > kMaxAheadBytes) return 1;
      if (n == out.size()) out.emplace_back();
      DbHandle::Entry& e = out[n++];
      e.row = ids[i];
      rows.Take(static_cast<int64_t>(i), e.r);
      if (e.r.arr && e.r.arr->unread) {
        e.r.arr->vol = vol;
        e.r.arr->dbOid = desc->oid;
        e.r.arr->rowId = e.row;
      }
      bytes += e.r.bytes;
    }
    return 0;
  }

  LONG FetchMany(const std::vector<Part>& parts, bool descending, size_t limit,
                 std::vector<DbHandle::Entry>& out, bool& cut, bool stopped = false) const {
    // Entries of the last batch are filled again, their room kept.
    size_t n = 0;
    struct Trim {
      std::vector<DbHandle::Entry>& out;
      size_t& n;
      ~Trim() { out.resize(n); }
    } trim{out, n};
    cut = false;
    size_t bytes = 0;
    for (const Part& p : parts) {
      if (n >= limit) break;
      const bool collected = RowFunction(vol, desc);
      if (collected && !descending && (keyCols.empty() ? !stopped : p.rowOrder)) {
        // NextOne holds one read transaction over a batch of several
        // statements.
        const int served =
            FetchInRowOrder(p, limit - n, out, n, bytes, stopped, stopped || parts.size() > 1);
        if (served == 1) {
          cut = true;
          return 0;
        }
        if (served == 0) continue;
      }
      Stmt st(vol, SelectPart(p, descending, "?", true, stopped, collected));
      if (st.rc() != SQLITE_OK) return Translate(st.rc());
      const int idx = BindPart(st.get(), p, true, stopped);
      sqlite3_bind_int64(st.get(), idx, static_cast<int64_t>(limit - n));
      // A few more than the statement hands out, for the rows a sort
      // passes over; the rows it hands out past them are read on their own.
      RowCollect rows(desc, keyOrds, limit - n + 16);
      int rc;
      while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (bytes > kMaxAheadBytes) {
          cut = true;
          return 0;
        }
        if (n == out.size()) out.emplace_back();
        DbHandle::Entry& e = out[n++];
        e.row = sqlite3_column_int64(st.get(), 0);
        if (!collected) {
          bytes += DecodeRow(st.get(), 1, desc, keyOrds, e.r);
        } else if (rows.Take(sqlite3_column_int64(st.get(), 1), e.r)) {
          bytes += e.r.bytes;
        } else {
          if (LONG err = ReadRowById(vol, desc, e.row, keyOrds, e.r)) return err;
          bytes += e.r.bytes;
        }
      }
      if (rc != SQLITE_DONE) return Translate(rc);
    }
    return 0;
  }

  // The entry next to the position (vals ending in its row id `fromRow`),
  // from the handle's read-ahead when it continues this walk.
  LONG NextOne(const std::vector<std::string>& cols, const std::vector<Val>& vals, int64_t fromRow,
               bool forward, int64_t& row, std::vector<Val>& key) const {
    // Batches start small: a walk often ends at a range stop the emulation
    // does not know, and every row read past it is wasted. Each doubles the
    // last, so what a walk wastes stays below what it read; a long walk (a
    // whole table listed) so costs few read transactions.
    constexpr size_t kFirstBatch = 4, kMaxBatch = 1024;
    // Up to a stop the caller named nothing is wasted but the one entry
    // past it, and each batch costs a read transaction of its own (file
    // locks and checks in system calls): batches start larger and grow
    // faster. They stay small enough that the rows decoded (their arrays,
    // keys and the lent table's slots) are still in the processor's cache
    // when the caller meets them: 2048 rows at a time missed it several
    // times a row.
    constexpr size_t kFirstStopped = 32, kMaxStopped = 256;
    const int taken = TakeAhead(h, forward, fromRow, row, key);
    if (taken >= 0) return taken;
    const bool continues =
        h->aheadStamp == vol->changes && h->aheadForward == forward && h->aheadFrom == fromRow;
    const bool stopped = StopApplies(forward, vals.front());
    // A walk that used up its batch takes twice as many next (four times
    // towards a stop).
    const size_t batch =
        stopped ? (continues ? std::min(kMaxStopped, std::max(kFirstStopped, 4 * h->ahead.size()))
                             : kFirstStopped)
        : continues ? std::min(kMaxBatch, std::max(kFirstBatch, 2 * h->ahead.size()))
                    : kFirstBatch;
    bool cut = false;
    // Towards a stop, or where the batch may take several statements, a
    // statement kept running holds one read transaction over all of them
    // (a statement that runs to its end ends its own), so that they read
    // the same state of the volume and lock it once.
    std::optional<Stmt> keeper;
    const std::vector<Part> parts = Parts(cols, vals, forward, false);
    if (stopped || parts.size() > 1) {
      keeper.emplace(vol, "PRAGMA schema_version");
      if (keeper->rc() != SQLITE_OK) return Translate(keeper->rc());
      const int k = sqlite3_step(keeper->get());
      if (k != SQLITE_ROW) return Translate(k);
    }
    LONG rc = FetchMany(parts, !forward, batch, h->ahead, cut, stopped);
    bool end = rc == 0 && !cut && h->ahead.size() < batch;
    if (stopped && end) {
      // The batch ended at the stop, or the walk's end: the entry after the
      // last one read comes without the stop, so that it is the walk's next
      // entry.
      std::vector<Val> from = vals;
      if (!h->ahead.empty()) {
        const DbHandle::Entry& last = h->ahead.back();
        for (size_t k = 0; k < keyOrds.size(); ++k) from[k] = last.r.key[k];
        from.back().kind = Val::Int;
        from.back().i = last.row;
      }
      std::vector<DbHandle::Entry> next;
      rc = FetchMany(Parts(cols, from, forward, false), !forward, 1, next, cut);
      end = rc == 0 && !cut && next.empty();
      for (auto& e : next) h->ahead.push_back(std::move(e));
    }
    keeper.reset();
    h->aheadPos = 0;
    h->aheadForward = forward;
    h->aheadStamp = vol->changes;
    h->aheadFrom = fromRow;
    h->aheadEnd = end;
    h->aheadCols = WalkColumns(h, desc, keyOrds);
    if (rc < 0) {
      h->ahead.clear();
      h->aheadFrom = 0;
      return rc;
    }
    return NextOne(cols, vals, fromRow, forward, row, key);
  }

  // Entry `steps` (>= 1) places after (or before) the position (key, row).
  LONG Step(const std::vector<Val>& fromKey, int64_t fromRow, bool forward, int64_t steps,
            int64_t& row, std::vector<Val>& key) const {
    std::vector<std::string> cols = keyCols;
    cols.push_back("_ROWID_");
    std::vector<Val> vals = fromKey;
    vals.resize(keyCols.size());
    Val r;
    r.kind = Val::Int;
    r.i = fromRow;
    vals.push_back(r);
    for (int64_t n = 0; n < steps; ++n) {
      LONG rc = NextOne(cols, vals, vals.back().i, forward, row, key);
      if (rc != 1) return rc;
      vals = key;
      vals.resize(keyCols.size());
      r.i = row;
      vals.push_back(r);
    }
    return 1;
  }

  // First (or last) entry whose leading key fields compare `op` the key.
  LONG Bound(const std::vector<Val>& seek, Op op, bool last, int64_t& row,
             std::vector<Val>& key) const {
    return Beyond(keyCols, seek, !last, op == kGE || op == kLE, row, key);
  }

  // 1 with the row read into the handle's, 0 when there is none.
  LONG KeyOfRow(int64_t row, std::vector<Val>& key) const {
    // A record id names its row whatever the row filter says: the table's
    // own statement by row id serves, its text kept with the table, not
    // one built for the move.
    if (LONG err = ReadRowById(vol, desc, row, keyOrds, h->row))
      return err == kEmuMissing ? 0 : err;
    h->rowId = row;
    h->rowStamp = vol->changes;
    key.swap(h->row.key);
    return 1;
  }
};

bool KeyEquals(const std::vector<Val>& entry, const std::vector<Val>& seek, bool prefix) {
  size_t n = std::min(entry.size(), seek.size());
  for (size_t i = 0; i < n; ++i) {
    // Whole numbers (a segment's or a list's key) compare at once.
    if (entry[i].kind == Val::Int && seek[i].kind == Val::Int) {
      if (entry[i].i != seek[i].i) return false;
      continue;
    }
    if (Compare(entry[i], seek[i], prefix) != 0) return false;
  }
  return true;
}

CEOID RecordId(const DbHandle* h, int64_t row) {
  return ((h->dbOid - 1u) << 22) | static_cast<CEOID>(row & kMaxRowId);
}

// ---- seeks -----------------------------------------------------------------
CEOID EmuSeek(HANDLE raw, DWORD type, DWORD_PTR value, WORD count, DWORD*) {
  // Nothing closes a handle during the call.
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? HandleDb(h) : nullptr;
  if (!d) return FailW(ERROR_INVALID_PARAMETER), 0;
  return SeekOn(h, d, type, value, count);
}

CEOID SeekOn(DbHandle* h, DbDesc* d, DWORD type, DWORD_PTR value, WORD count) {
  h->delivered = false;
  bool prefix = type & CEDB_SEEK_PREFIX;
  type &= ~static_cast<DWORD>(CEDB_SEEK_PREFIX);
  // A single step of a walk that the read-ahead answers needs no cursor.
  const int32_t one = static_cast<int32_t>(static_cast<uint32_t>(value));
  if (type == CEDB_SEEK_CURRENT && h->curRow && (one == 1 || one == -1)) {
    int64_t next = 0;
    const int taken = TakeAhead(h, (one > 0) != h->backward, h->curRow, next, h->curKey);
    if (taken == 0) return FailW(kErrorSeek), 0;
    if (taken == 1) {
      h->curRow = next;
      h->sought = true;
      return RecordId(h, next);
    }
  }
  // So does the next step of an equality walk, and a seek by id of a row
  // fetched by id already.
  if (type == CEDB_SEEK_VALUENEXTEQUAL && h->sortIdx >= 0 && h->haveSeekKey && h->curRow) {
    thread_local std::vector<Val> key;
    int64_t next = 0;
    const int taken = TakeAhead(h, true, h->curRow, next, key);
    if (taken == 0 || (taken == 1 && !KeyEquals(key, h->seekKey, h->seekPrefix)))
      return FailW(kErrorSeek), 0;
    if (taken == 1) {
      h->curRow = next;
      h->curKey.swap(key);
      h->sought = true;
      return RecordId(h, next);
    }
  }
  if (type == CEDB_SEEK_CEOID) {
    const CEOID target = static_cast<CEOID>(value);
    const int64_t want = target & kMaxRowId;
    int got = (target >> 22) == h->dbOid - 1u && want != 0 ? TakeFetched(h, want) : -1;
    if (got == 0 && FetchBound(h, d, want)) got = TakeFetched(h, want);
    if (got == 1) {
      h->curRow = want;
      h->curKey.swap(h->row.key);
      h->sought = true;
      return RecordId(h, want);
    }
  }
  Cursor cur(h, d);
  int64_t row = 0;
  std::vector<Val> key;
  LONG rc = 0;
  auto stepFrom = [&](int64_t fromRow, std::vector<Val> fromKey, int32_t steps,
                      bool backward) -> LONG {
    if (steps == 0) {
      row = fromRow;
      key = fromKey;
      return cur.KeyOfRow(fromRow, key) == 1 ? 1 : 0;
    }
    bool forward = (steps > 0) != backward;
    int64_t n = steps > 0 ? steps : -static_cast<int64_t>(steps);
    return cur.Step(fromKey, fromRow, forward, n, row, key);
  };
  // Steps are signed: a negative count walks against the seek direction.
  int32_t steps = static_cast<int32_t>(static_cast<uint32_t>(value));
  switch (type) {
    case CEDB_SEEK_CEOID: {
      CEOID target = static_cast<CEOID>(value);
      if ((target >> 22) != h->dbOid - 1u || (target & kMaxRowId) == 0) return FailW(kErrorSeek), 0;
      rc = cur.KeyOfRow(target & kMaxRowId, key);
      row = target & kMaxRowId;
      break;
    }
    case CEDB_SEEK_BEGINNING:
    case CEDB_SEEK_END: {
      h->prefix = false;
      h->backward = false;
      bool end = type == CEDB_SEEK_END;
      rc = cur.First(end, 0, row, key);
      if (rc == 1 && steps != 0) rc = stepFrom(row, key, end ? -steps : steps, false);
      break;
    }
    case CEDB_SEEK_CURRENT:
      if (!h->curRow) return FailW(kErrorSeek), 0;
      rc = stepFrom(h->curRow, h->curKey, steps, h->backward);
      break;
    case CEDB_SEEK_VALUESMALLER:
    case CEDB_SEEK_VALUEGREATER:
    case CEDB_SEEK_VALUEGREATEROREQUAL:
    case CEDB_SEEK_VALUESMALLEROREQUAL:
    case CEDB_SEEK_VALUEFIRSTEQUAL: {
      if (h->sortIdx < 0 || !value || !count) return FailW(ERROR_INVALID_PARAMETER), 0;
      if (count > kMaxSeekValues) return Fail(kEmuLimit), 0;
      const auto* vals = reinterpret_cast<const CEPROPVAL*>(value);
      std::vector<Val> seek(count);
      for (WORD i = 0; i < count; ++i)
        if (!Encode(vals[i], true, prefix, seek[i])) return Fail(kEmuBadArgument), 0;
      if (seek.size() > cur.keyCols.size()) seek.resize(cur.keyCols.size());
      h->prefix = prefix;
      h->seekKey = seek;
      h->seekPrefix = prefix;
      h->haveSeekKey = true;
      // The first entry of a key that the rows about to be met name, from
      // the batch read for them.
      if (type == CEDB_SEEK_VALUEFIRSTEQUAL && !prefix && seek.size() == 1 &&
          cur.keyOrds.size() == 1 && seek[0].kind == Val::Int && seek[0].i > 0 &&
          seek[0].i <= INT32_MAX && h->filterSql.empty()) {
        const size_t col = cur.keyOrds[0] - 1u;
        int got = TakeFirst(h, seek[0].i);
        if (got < 0 && FetchFirsts(h, d, col, seek[0].i)) got = TakeFirst(h, seek[0].i);
        if (got >= 0) {
          h->backward = false;
          if (got == 0) return FailW(kErrorSeek), 0;
          h->curRow = h->rowId;
          h->curKey.swap(h->row.key);
          h->sought = true;
          return RecordId(h, h->curRow);
        }
      }
      if (type == CEDB_SEEK_VALUESMALLER) {
        rc = cur.Bound(seek, kLT, true, row, key);
      } else if (type == CEDB_SEEK_VALUEGREATEROREQUAL || type == CEDB_SEEK_VALUEFIRSTEQUAL) {
        rc = cur.Bound(seek, kGE, false, row, key);
        if (rc == 1 && type == CEDB_SEEK_VALUEFIRSTEQUAL && !KeyEquals(key, seek, prefix)) rc = 0;
      } else if (type == CEDB_SEEK_VALUEGREATER) {
        rc = cur.Bound(seek, kGT, false, row, key);
        while (rc == 1 && prefix && KeyEquals(key, seek, true))
          rc = cur.Step(key, row, true, 1, row, key);
      } else {  // smaller or equal
        if (prefix) {
          int64_t r2 = 0;
          std::vector<Val> k2;
          rc = cur.Bound(seek, kGE, false, r2, k2);
          if (rc == 1 && KeyEquals(k2, seek, true)) {
            row = r2;
            key = k2;
            while ((rc = cur.Step(k2, r2, true, 1, r2, k2)) == 1 && KeyEquals(k2, seek, true)) {
              row = r2;
              key = k2;
            }
            if (rc >= 0) rc = 1;
          } else if (rc >= 0) {
            rc = cur.Bound(seek, kLE, true, row, key);
          }
        } else {
          rc = cur.Bound(seek, kLE, true, row, key);
        }
      }
      h->backward = type == CEDB_SEEK_VALUESMALLER || type == CEDB_SEEK_VALUESMALLEROREQUAL;
      break;
    }
    case CEDB_SEEK_VALUENEXTEQUAL:
      if (h->sortIdx < 0 || !h->haveSeekKey || !h->curRow) return FailW(ERROR_INVALID_PARAMETER), 0;
      rc = cur.Step(h->curKey, h->curRow, true, 1, row, key);
      if (rc == 1 && !KeyEquals(key, h->seekKey, h->seekPrefix)) rc = 0;
      break;
    default: return FailW(ERROR_INVALID_PARAMETER), 0;
  }
  if (rc < 0) return Fail(rc), 0;
  if (rc == 0) return FailW(kErrorSeek), 0;
  h->curRow = row;
  h->curKey = key;
  h->sought = true;
  return RecordId(h, row);
}

}  // namespace lodeaccess::emu

namespace lodeaccess {

using namespace emu;

uint64_t EmuChangeCount() { return g_processChanges.load(std::memory_order_relaxed); }

BOOL EmuVolumeChangeCount(HANDLE raw, unsigned long long* count) {
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  if (!h || !HandleDb(h) || !count) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  *count = h->vol->changes;
  return TRUE;
}

bool EmuFreeLent(void* buffer) { return buffer && g_lent.Free(buffer); }

void EmuFreeLentMany(void* const* buffers, size_t count, std::vector<void*>& others) {
  g_lent.FreeMany(buffers, count, others);
}

namespace {
// Whether a batch hands the row's array over as it was read: a read of it
// would give the same (read whole, or the caller loads what was left).
bool Lendable(const Row& row, const DbDesc* d, bool unreadOk) {
  return !row.err && row.arr && row.arr->count == d->cols.size() && (unreadOk || !row.arr->unread);
}
// KeyEquals, a key of one whole number (a segment's or a list's) compared
// in line: a batch asks it of every entry.
bool SameKey(const std::vector<Val>& entry, const std::vector<Val>& seek, bool prefix) {
  if (entry.size() == 1 && seek.size() == 1 && entry[0].kind == Val::Int &&
      seek[0].kind == Val::Int)
    return entry[0].i == seek[0].i;
  return KeyEquals(entry, seek, prefix);
}
}  // namespace

DWORD EmuReadNext(HANDLE raw, DWORD type, DWORD max, void* data) {
  constexpr DWORD kMaxBatch = 1024;
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? HandleDb(h) : nullptr;
  auto* out = static_cast<UdaNextRecord*>(data);
  const bool unreadOk = (type & UDA_NEXT_UNREAD_OK) != 0;
  type &= ~UDA_NEXT_UNREAD_OK;
  if (!d || !out || max == 0 || max > kMaxBatch ||
      (type != CEDB_SEEK_CURRENT && type != CEDB_SEEK_VALUENEXTEQUAL))
    return FailW(ERROR_INVALID_PARAMETER), 0;
  // Rows of this call may leave columns unread; any other read loads them.
  struct UnreadScope {
    DbHandle* h;
    ~UnreadScope() { h->unreadOk = false; }
  } unreadScope{h};
  h->unreadOk = unreadOk;
  // Rows read ahead before the walk's callers asked for more columns would
  // each have those loaded by a statement of its own: they are read again,
  // by one statement (the walk goes on from its position, its batches
  // growing as before).
  if (unreadOk && h->aheadPos < h->ahead.size() &&
      (WalkColumns(h, d, SortOrds(h, d)) & ~h->aheadCols) != 0) {
    h->aheadPos = h->ahead.size();
    h->aheadEnd = false;
  }
  // Copied buffers and reads that also step are not handed over in batches.
  if (h->vol->copyMode || h->autoinc) return FailW(ERROR_NOT_SUPPORTED), static_cast<DWORD>(-1);
  if (LONG err = EnterCall()) return Fail(err), 0;
  h->handedRows.clear();
  h->handedHeads.clear();
  h->handedKeyLen = SortOrds(h, d).size();
  h->handedCols = d->cols.size();
  size_t keys = 0;
  DWORD n = 0;
  const bool forward = type == CEDB_SEEK_VALUENEXTEQUAL || !h->backward;
  std::vector<Val>& key = h->stepKey;
  while (n < max) {
    // After the first step only what the walk read ahead already: the
    // caller may stop anywhere (at a range's end, say), and steps past
    // that would read rows for nothing.
    if (n > 0 && !(h->aheadStamp == h->vol->changes && h->aheadForward == forward &&
                   h->aheadFrom == h->curRow && h->aheadPos < h->ahead.size()))
      break;
    // Exactly the seek and the read the caller would make, without the
    // calls' own cost: the first as those calls do them; the others the
    // read-ahead holds, as the seek's and the read's shortcuts take them.
    // The array of a row handed over as it was read (null: read as the
    // caller would read it).
    std::unique_ptr<RecordArray>* lent = nullptr;
    if (n == 0) {
      if (!EmuSeek(raw, type, type == CEDB_SEEK_CURRENT ? 1 : 0, 0, nullptr)) break;
    } else if (const DbHandle::Entry& coming = h->ahead[h->aheadPos];
               !h->row.arr && Lendable(coming.r, d, unreadOk) &&
               (type != CEDB_SEEK_VALUENEXTEQUAL ||
                SameKey(coming.r.key, h->seekKey, h->seekPrefix))) {
      // What TakeAhead and the step do, without their swaps: the handle
      // keeps no row of its own, and the entry's array goes straight to
      // the caller.
      DbHandle::Entry& e = StepAhead(h);
      h->row.err = 0;
      h->row.badColumn = 0;
      h->row.bytes = e.r.bytes;
      h->delivered = false;
      h->curRow = e.row;
      h->curKey.swap(e.r.key);
      h->sought = true;
      lent = &e.r.arr;
    } else {
      int64_t next = 0;
      TakeAhead(h, forward, h->curRow, next, key);
      h->delivered = false;
      if (type == CEDB_SEEK_VALUENEXTEQUAL && !KeyEquals(key, h->seekKey, h->seekPrefix)) {
        FailW(kErrorSeek);
        break;
      }
      h->curRow = next;
      h->curKey.swap(key);
      h->sought = true;
      if (Lendable(h->row, d, unreadOk)) lent = &h->row.arr;
    }
    h->handedRows.push_back(h->curRow);
    if (h->handedKeys.size() < keys + h->curKey.size())
      h->handedKeys.resize(keys + h->curKey.size());
    for (size_t k = 0; k < h->curKey.size(); ++k) {
      // A number's copy skips the text assignment (a segment's or a
      // list's key is a whole number).
      const Val& from = h->curKey[k];
      Val& to = h->handedKeys[keys + k];
      to.kind = from.kind;
      to.i = from.i;
      to.d = from.d;
      if (from.bytes.empty())
        to.bytes.clear();
      else
        to.bytes = from.bytes;
    }
    keys += h->handedKeyLen;
    UdaNextRecord& r = out[n++];
    r.count = 0;
    r.buffer = nullptr;
    if (lent) {
      // The row its step kept, lent as a read lends it.
      RecordArray& a = **lent;
      r.oid = RecordId(h, h->curRow);
      r.count = static_cast<WORD>(a.count);
      r.buffer = reinterpret_cast<LPBYTE>(a.vals);
      // Nobody holds the buffer before the call returns (listed with the
      // batch).
      h->lending.push_back(std::move(*lent));
    } else {
      DWORD size = 0;
      r.oid = EmuRead(raw, 0, &r.count, nullptr, &r.buffer, &size, nullptr);
    }
    r.error = r.oid ? 0 : GetLastError();
    if (!r.oid) {
      r.oid = RecordId(h, h->curRow);
      r.buffer = nullptr;
      r.count = 0;
      h->handedHeads.resize(h->handedHeads.size() + h->handedCols);
      break;
    }
    // The copy of its heads the hints look for record ids in.
    const auto* heads = reinterpret_cast<const CEPROPVAL*>(r.buffer);
    h->handedHeads.insert(h->handedHeads.end(), heads, heads + h->handedCols);
  }
  ListUnreadMany(h->lending);
  g_lent.LendAll(h->lending);
  // The hints that look for record ids in the current row see the last.
  if (n > 0 && out[n - 1].error == 0)
    h->lentHeads.assign(h->handedHeads.end() - static_cast<std::ptrdiff_t>(h->handedCols),
                        h->handedHeads.end());
  h->handedStamp = h->vol->changes;
  return n;
}

BOOL EmuReadById(HANDLE raw, CEOID oid, void* data) {
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? HandleDb(h) : nullptr;
  auto* out = static_cast<UdaNextRecord*>(data);
  if (!d || !out) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  if (h->vol->copyMode || h->autoinc) return FailW(ERROR_NOT_SUPPORTED), FALSE;
  if (LONG err = EnterCall()) return Fail(err), FALSE;
  // The seek and the read on the handle looked up once.
  if (!SeekOn(h, d, CEDB_SEEK_CEOID, oid, 0)) return FALSE;
  out->count = 0;
  out->buffer = nullptr;
  DWORD size = 0;
  out->oid = ReadOn(h, d, &out->count, nullptr, &out->buffer, &size);
  out->error = out->oid ? 0 : GetLastError();
  if (!out->oid) {
    out->oid = oid;
    out->buffer = nullptr;
    out->count = 0;
  }
  return TRUE;
}

BOOL EmuRewindNext(HANDLE raw, DWORD index) {
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  // A position holds whatever changed since, as the handle's own does.
  if (!h || !HandleDb(h) || index >= h->handedRows.size())
    return FailW(ERROR_INVALID_PARAMETER), FALSE;
  if (LONG err = EnterCall()) return Fail(err), FALSE;
  const size_t at = index * h->handedKeyLen;
  h->curRow = h->handedRows[index];
  h->curKey.assign(h->handedKeys.begin() + static_cast<std::ptrdiff_t>(at),
                   h->handedKeys.begin() + static_cast<std::ptrdiff_t>(at + h->handedKeyLen));
  h->sought = true;
  h->delivered = false;
  // The row the handle keeps is the last entry's: the next read of this
  // one reads it afresh. The rows after it are no longer about to be met.
  h->rowId = 0;
  h->handedHeads.clear();
  return TRUE;
}

}  // namespace lodeaccess
