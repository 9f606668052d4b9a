// Insides of the device-database emulation on SQLite, shared by its files
// (values, volumes, catalogue, handles, databases, seeks, records, streams).
// Every call runs under the storage access API lock, so the tables here
// need no lock of their own.
#pragma once

#include "lodeaccess/emu_stats.h"
#include "lodeaccess/uda.h"

#include <sched.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <cmath>

#include <ce/bytes.h>
#include <ce/debug.h>
#include <ce/error.h>
#include <ce/utf.h>
#include <ovnmpool.h>

#include "emulation.h"
#include "edb_vfs.h"

namespace lodeaccess::emu {

constexpr DWORD kErrorSeek = 25;
constexpr DWORD kErrorNotFound = 1168;
constexpr DWORD kGuidMagic = 0xF0E1D2C3u;
constexpr int kMaxVolumes = 16;
constexpr size_t kMaxDatabases = 64;
constexpr size_t kMaxProps = 64;
constexpr size_t kMaxSortOrders = CEDB_MAXSORTORDER;
constexpr size_t kMaxSortKeys = CEDB_MAXSORTPROP;
constexpr size_t kMaxSeekValues = 15;
constexpr size_t kMaxPropName = 61;
constexpr int64_t kMaxRowId = 0x3FFFFF;
// A record id is (database id - 1) << 22 | row, so database ids of a volume
// lie in 1..1024.
constexpr CEOID kMaxDbOid = 1024;
constexpr DWORD kGenericWrite = 0x40000000u;

inline void Fail(LONG code) { SetLastError(static_cast<DWORD>(code)); }

// The emulation's blocks from the memory pool, counted (emu_memory.cpp);
// null for a size the pool cannot take.
void* EmuAlloc(size_t n);
void EmuFree(void* b);
// SQLite's allocations to the same pool, once per process and before
// SQLite first starts.
void RouteSqliteMemory();
inline void FailW(DWORD code) { SetLastError(code); }

struct Val {
  enum Kind { Null, Int, Real, Text, Blob } kind = Null;
  int64_t i = 0;
  double d = 0;
  std::string bytes;
};

struct Column {
  std::u16string name;  // without the quotes
  WORD flags = 0;
  WORD type = 0;
};

struct SortIndex {
  std::string name;            // "IX_" + database name + number
  std::vector<WORD> ordinals;  // 1-based column ordinals in key order
  DWORD keyFlags = 0;
  DWORD root = 0;
};

// What a parameter of a statement holds, as far as the one binding it
// knows: NULL, a whole number, or anything else.
struct BoundParam {
  enum Kind : uint8_t { kNull, kWhole, kOther };
  Kind kind = kNull;
  int64_t whole = 0;
};

// A prepared statement kept by its volume; `busy` while a caller holds it.
// `nullParams` has bit i set when parameter i + 1 is known to hold NULL
// (every parameter does until something is bound). `bound` says the same
// of every parameter for a holder that binds them all itself (a parameter
// past its end holds NULL).
struct CachedStmt {
  sqlite3_stmt* st = nullptr;
  bool busy = false;
  uint64_t nullParams = ~uint64_t{0};
  std::vector<BoundParam> bound;
};

// Where a text's statement sits in its volume's cache, so that a caller
// using one text over and over skips the look-up by text. Good while the
// volume's statement generation equals `generation` (entries only go all
// at once, and each time the generation moves on).
struct StmtHint {
  CachedStmt* entry = nullptr;
  uint64_t generation = 0;
};

// A value of a row waiting to be inserted; a text's or blob's bytes lie at
// `at` in its table's pendingBytes until the row goes in.
struct PendingVal {
  CEPROPVAL p{};
  uint32_t at = 0;
};

struct DbDesc {
  std::u16string name;
  std::vector<Column> cols;
  std::vector<SortIndex> sorts;
  CEOID oid = 0;
  int openHandles = 0;
  DWORD root = 0;
  // SQL texts built from the name and columns on first use; cleared
  // whenever either changes.
  std::string selectSql, insertSql;
  // SelectHeadSql's texts ("SELECT _ROWID_, <columns> FROM <table>
  // WHERE "), with the columns one by one and as one row-function call.
  std::string partSql, partCollectedSql;
  // RowCallWithId's text (the columns only: a rename keeps it).
  std::string rowCallWithIdSql;
  // insertSql's cached statement; cleared with the text.
  StmtHint insertHint;
  // New rows held back so that a run of inserts inside a transaction goes
  // in as one statement of several rows (emu_batch.cpp): `pendingRows`
  // rows of cols.size() values each, the first with row id pendingFirst
  // and the others after it in order.
  std::vector<PendingVal> pendingVals;
  std::string pendingBytes;
  size_t pendingRows = 0;
  int64_t pendingFirst = 0;
  // The row id SQLite gives this table's next insert, known while
  // g_callEpoch equals nextRowEpoch (0: not known).
  int64_t nextRow = 0;
  uint64_t nextRowEpoch = 0;
  // Rows a batch takes, fixed by the columns: 0 when the table's rows are
  // never held (it has no columns), -1 until worked out; with it, a held
  // row with every value absent and the record id and NOT NULL columns
  // (bit c - 1 for column c).
  int batchRows = -1;
  std::vector<PendingVal> heldRow;
  uint64_t recIdCols = 0, notNullCols = 0;
  // The statement of a whole batch; built on first use.
  std::string batchSql;
  StmtHint batchHint;
  // The columns (bit c for column c + 1) a walk whose caller loads values
  // on first use reads: those its callers asked for so far. `wholeRows`
  // once a change met rows of the table lent with values unread: walks
  // read every column again.
  uint64_t readCols = 0;
  bool wholeRows = false;
};

constexpr size_t kMaxCachedStmts = 512;

struct DbHandle;

// Moves on with every change made through any volume of the process
// (UdaChangeCount): rows a caller holds from a batch are good while it
// stands. Read without the API lock, hence atomic.
extern std::atomic<uint64_t> g_processChanges;

// A volume's change count (UdaGetVolumeChangeCount: rows a caller holds
// from a batch are good while their volume's stands); each change moves
// the process's count too.
struct ChangeCount {
  uint64_t n = 0;
  ChangeCount& operator++() {
    ++n;
    g_processChanges.fetch_add(1, std::memory_order_relaxed);
    return *this;
  }
  operator uint64_t() const { return n; }
};

struct Volume {
  sqlite3* db = nullptr;
  std::u16string path;
  std::string path8;
  std::vector<DbDesc> dbs;
  int slot = -1;
  int refs = 0;
  bool copyMode = false;
  DWORD serial = 0;
  bool dirty = false;  // catalogue changed since the volume was opened
  // A volume created by its mount lives in memory until detached; its
  // catalogue waits here meanwhile.
  std::string full;
  bool inMemory = false;
  bool opened = false;
  std::string memMeta;
  bool memMetaSet = false;
  // The catalogue as it was at BEGIN, put back by a ROLLBACK so that it
  // matches the schema again.
  bool haveSnapshot = false;
  // The catalogue changed inside the caller's transaction: it reaches its
  // file at the commit, just before SQLite's own commit, so that the file
  // never lists what a rollback (or a crash) takes back.
  bool metaDeferred = false;
  // The database id handed out last; ids are per volume.
  CEOID lastDbOid = 0;
  std::vector<DbDesc> snapshot;
  // Statements prepared on this connection, keyed by their SQL text.
  std::unordered_map<std::string, CachedStmt> stmts;
  // Moves on whenever cached statements go (StmtHint).
  uint64_t stmtGeneration = 1;
  // Counts every change of data or schema made through this connection;
  // a row kept by a database handle is good while the count stands.
  ChangeCount changes;
  // The row filters' check of value kinds is registered as an SQL function
  // on this connection.
  bool kindCheck = false;
  // The same for the function that decodes rows as a statement steps
  // (RowCollect): 0 not tried yet, 1 registered, -1 unavailable.
  int rowFunction = 0;
  // The handle whose walk last stepped through its read-ahead (not
  // counted: a handle clears it as it goes).
  DbHandle* lastWalk = nullptr;
  // The handle whose seek by id a fetched row last served, so that the
  // rows its fetched rows name in turn (a geocache's waypoint, then that
  // waypoint's position) come by one statement too.
  DbHandle* lastFetched = nullptr;
  // The error with which rows held back for this transaction failed to go
  // in (0: none did): its commit fails and rolls back.
  LONG lostRows = 0;
};

extern std::array<Volume*, kMaxVolumes> g_volumes;
extern DWORD g_volumeSerial;
extern DWORD g_sessionSeq;
extern uint64_t g_vmSteps;
extern uint64_t g_stmtRuns;
// Moves on with every call into the emulation but a new record's insert:
// a row id known from the last insert holds only within one run of them.
extern uint64_t g_callEpoch;
// Tables holding rows back (a hint: FlushPending counts again).
extern size_t g_pendingTables;
extern int g_mountCounter;

struct EmHandle;
struct DbHandle;
struct RecordArray;

// Functions shared by the emulation's files.
LONG Translate(int rc);
int Rank(const Val& v);
int Compare(const Val& a, const Val& b, bool prefix);
void Bind(sqlite3_stmt* st, int idx, const Val& v);
Val ColumnVal(sqlite3_stmt* st, int col);
// The same into `v`, whose text room is used again.
void ColumnValInto(sqlite3_stmt* st, int col, Val& v);
// A value (of a column or a function's argument) into `v`.
void ValueInto(sqlite3_value* value, Val& v);
size_t WideLen(const WCHAR* s);
std::string GenerateRecId();
bool Encode(const CEPROPVAL& p, bool key, bool prefix, Val& out);
const char* SqlType(WORD type);
std::string QuoteIdent(const std::string& name);
std::string QuoteIdent(const std::u16string& name);
void CloseVolume(Volume* v);
void VolRelease(Volume* v);
Volume* VolumeFromGuid(const CEGUID* g);
void MakeGuid(const Volume* v, CEGUID* g);
DbDesc* FindDb(Volume* v, CEOID oid);
int Exec(sqlite3* db, const std::string& sql);
int ExecCached(Volume* v, const std::string& sql);
int RootPage(sqlite3* db, const char* type, const std::string& name, DWORD& root);
bool FileExists(const std::string& path);
BOOL EmuMount(CEGUID* guid, LPCWSTR path, CEVOLUMEOPTIONS*, DWORD flags);
BOOL EmuUnmount(CEGUID* guid);
BOOL EmuFlush(CEGUID*);
void PutU16(std::string& s, uint32_t v);
void PutU32(std::string& s, uint32_t v);
void PutWide(std::string& s, const std::u16string& w);
std::string MetaPath(const Volume* v);
std::string SerializeCatalogue(const Volume* v);
LONG WriteMetaFile(const std::string& path, const std::string& data);
LONG SaveCatalogue(Volume* v);
LONG Detach(Volume* v);
LONG LoadCatalogue(Volume* v);
HANDLE AddHandle(std::shared_ptr<EmHandle> h);
HANDLE EmuCreateSession(CEGUID* guid);
BOOL EmuBegin(HANDLE raw, DWORD);
BOOL EmuEnd(HANDLE raw, DWORD commit);
void RestoreSnapshot(Volume* v);
HANDLE EmuFindFirst(CEGUID* guid, DWORD);
CEOID EmuFindNext(HANDLE raw, CEGUID* guid);
BOOL EmuCloseHandle(HANDLE raw);
bool ValidDbName(const std::u16string& name);
std::u16string NameFromInfo(const CEDBASEINFOEX* info);
LONG CreateSortIndex(Volume* v, DbDesc& d, size_t n, const SORTORDERSPECEX& sortOrder);
CEOID EmuCreateDatabase(CEGUID* guid, CEDBASEINFOEX* info, WORD count, CEPROPSPEC* props);
BOOL EmuDeleteDatabase(CEGUID* guid, CEOID oid);
BOOL EmuSetDatabaseInfo(CEGUID* guid, CEOID oid, CEDBASEINFOEX* info);
void FillInfo(const DbDesc& d, CEDBASEINFOEX* info);
BOOL EmuOidGetInfo(CEGUID* guid, CEOID oid, CEOIDINFOEX* info);
BOOL EmuDbInfo(HANDLE raw, BY_HANDLE_DB_INFORMATION* info);
BOOL EmuGetDatabaseProps(HANDLE raw, WORD* count, CEPROPID* ids, CEPROPSPEC* specs);
HANDLE EmuOpenDatabase(HANDLE session, CEGUID*, CEOID* oid, LPCWSTR name, SORTORDERSPECEX* sort,
                       DWORD flags, CENOTIFYREQUEST*);
bool KeyEquals(const std::vector<Val>& entry, const std::vector<Val>& seek, bool prefix);
CEOID RecordId(const DbHandle* h, int64_t row);
CEOID EmuSeek(HANDLE raw, DWORD type, DWORD_PTR value, WORD count, DWORD*);
// EmuSeek on a handle looked up already (a seek and a read in one call).
CEOID SeekOn(DbHandle* h, DbDesc* d, DWORD type, DWORD_PTR value, WORD count);
bool BindProp(sqlite3_stmt* st, int idx, const CEPROPVAL& p);
// The whole number BindProp binds for a value of a number kind SQLite
// stores as one; false for the other kinds and an absent value. Inline:
// batches ask it of every value.
inline bool WholeOf(const CEPROPVAL& p, int64_t* out) {
  if (p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) return false;
  switch (TypeFromPropID(p.propid)) {
    case CEVT_I2: *out = p.val.iVal; return true;
    case CEVT_UI2: *out = p.val.uiVal; return true;
    case CEVT_I4:
    case CEVT_UI4: *out = static_cast<int32_t>(p.val.ulVal); return true;
    case CEVT_BOOL: *out = p.val.boolVal; return true;
    case CEVT_FILETIME:
      *out = static_cast<int64_t>((static_cast<uint64_t>(p.val.filetime.dwHighDateTime) << 32) |
                                  p.val.filetime.dwLowDateTime);
      return true;
    default: return false;
  }
}
const std::string& InsertSql(DbDesc* d);
CEOID EmuWrite(HANDLE raw, CEOID oid, WORD count, CEPROPVAL* values);
// Held-back rows (emu_batch.cpp). QueueInsert holds a new row back when it
// can: true with *id set, or with *id 0 and the error set for a row id
// beyond what a record id holds; false when the row must go in now.
bool QueueInsert(DbHandle* h, DbDesc* d, WORD count, const CEPROPVAL* values, CEOID* id);
LONG FlushTable(Volume* v, DbDesc& d);
LONG FlushPending();
void DiscardPending(Volume* v);
// The first thing every call but an insert does: holds rows back no more.
LONG EnterCall();
const std::string& SelectRowSql(DbDesc* d);
LONG CurrentRow(DbHandle* h, DbDesc* d);
// The current row's record array, handed over to `out`.
LONG ReadRow(DbHandle* h, DbDesc* d, std::unique_ptr<RecordArray>& out);
// The sort key columns (1-based) of the handle's sort order.
const std::vector<WORD>& SortOrds(const DbHandle* h, const DbDesc* d);
size_t DataSize(const CEPROPVAL& p);
CEOID EmuRead(HANDLE raw, DWORD, WORD* count, CEPROPID* ids, LPBYTE* buffer, DWORD* size, HANDLE);
// EmuRead on a handle looked up already.
CEOID ReadOn(DbHandle* h, DbDesc* d, WORD* count, CEPROPID* ids, LPBYTE* buffer, DWORD* size);
BOOL EmuFreeRecord(void* buffer);
DWORD EmuCaps(HANDLE raw);
BOOL EmuNotify(CEGUID* guid, DWORD);
BOOL EmuDeleteRecord(HANDLE raw, CEOID oid);
BOOL EmuSetRowFilter(HANDLE raw, const void* terms, DWORD count);
HANDLE EmuOpenStream(HANDLE raw, CEPROPID prop, DWORD mode);
BOOL StreamIo(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done, bool write);
BOOL EmuStreamRead(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done);
BOOL EmuStreamWrite(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done);
BOOL EmuStreamSeek(HANDLE raw, LONG distance, DWORD origin, DWORD* position);
BOOL EmuStreamSetSize(HANDLE, DWORD);
BOOL EmuStreamSave(HANDLE);

// A statement from the volume's cache, prepared on first use. It is reset
// when the holder goes, so no statement keeps a read lock between calls.
// A text whose cached statement is held already gets a private one.
class Stmt {
 public:
  Stmt(Volume* v, const std::string& sql) { Take(v, sql); }
  // The same, first trying where `hint` says the text's statement is, and
  // noting it there when the look-up finds it.
  Stmt(Volume* v, const std::string& sql, StmtHint& hint) {
    if (hint.entry && hint.generation == v->stmtGeneration && !hint.entry->busy) {
      entry_ = hint.entry;
      entry_->busy = true;
      st_ = entry_->st;
      return;
    }
    Take(v, sql);
    if (entry_) hint = StmtHint{entry_, v->stmtGeneration};
  }
  ~Stmt() {
    if (!st_) return;
    g_vmSteps += static_cast<uint64_t>(sqlite3_stmt_status(st_, SQLITE_STMTSTATUS_VM_STEP, 1));
    ++g_stmtRuns;
    if (!entry_) {
      sqlite3_finalize(st_);
      return;
    }
    sqlite3_reset(st_);
    if (clearBindings_) {
      sqlite3_clear_bindings(st_);
      entry_->nullParams = ~uint64_t{0};
      entry_->bound.clear();
    }
    entry_->busy = false;
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  int rc() const { return rc_; }
  sqlite3_stmt* get() const { return st_; }
  // For a holder that gives every parameter a value of its own before each
  // step: the statement goes back without its parameters set to NULL.
  void KeepBindings() { clearBindings_ = false; }
  // The parameters known to hold NULL (see CachedStmt); a holder that binds
  // keeps it true.
  uint64_t& NullParams() { return entry_ ? entry_->nullParams : ownNulls_; }
  // What each parameter holds (see CachedStmt), `count` of them.
  BoundParam* Bound(size_t count) {
    std::vector<BoundParam>& bound = entry_ ? entry_->bound : ownBound_;
    if (bound.size() < count) bound.resize(count);
    return bound.data();
  }

 private:
  void Take(Volume* v, const std::string& sql) {
    auto it = v->stmts.find(sql);
    if (it != v->stmts.end() && !it->second.busy) {
      entry_ = &it->second;
      entry_->busy = true;
      st_ = entry_->st;
      return;
    }
    rc_ = sqlite3_prepare_v3(v->db, sql.data(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &st_, nullptr);
    if (rc_ != SQLITE_OK || !st_) {
      if (rc_ == SQLITE_OK) rc_ = SQLITE_MISUSE;  // an empty text
      sqlite3_finalize(st_);
      st_ = nullptr;
      return;
    }
    if (it != v->stmts.end()) return;  // held: this one stays private
    if (v->stmts.size() >= kMaxCachedStmts) Evict(v);
    entry_ = &v->stmts.emplace(sql, CachedStmt{st_, true, ~uint64_t{0}, {}}).first->second;
  }
  static void Evict(Volume* v) {
    ++v->stmtGeneration;
    for (auto it = v->stmts.begin(); it != v->stmts.end();) {
      if (it->second.busy) {
        ++it;
      } else {
        sqlite3_finalize(it->second.st);
        it = v->stmts.erase(it);
      }
    }
  }
  sqlite3_stmt* st_ = nullptr;
  CachedStmt* entry_ = nullptr;
  int rc_ = SQLITE_OK;
  bool clearBindings_ = true;
  uint64_t ownNulls_ = ~uint64_t{0};
  std::vector<BoundParam> ownBound_;
};

struct RecordArray;
// Lent arrays with values unread are listed (under a lock of their own: an
// array goes back without the API lock), so that their values can be
// read before anything changes them.
void UnlistUnread(RecordArray* a);
// The same for `n` arrays (a batch given back), under one taking of the
// lock, none when none is listed.
void UnlistUnreadMany(RecordArray* const* arrays, size_t n);

// Record buffers lent to callers, keyed by the address handed out.
// Record buffers come from the memory pool, as the emulation's other lent
// memory does on the device.
struct RecordArray {
  RecordArray() = default;
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;
  int refs = 1;
  CEPROPVAL* vals = nullptr;
  size_t count = 0;
  std::vector<void*> blocks;
  // Room for texts and blobs left behind the values in their block, so
  // that a row costs one allocation, not one per text.
  BYTE* spare = nullptr;
  size_t spareLeft = 0;
  size_t size = 0;  // bytes of the block at vals
  // The columns a walk left unread (bit c for column c + 1; their values
  // hold CEDB_PROPNOTFOUND | UDA_PROP_UNREAD), and the row to read them
  // from.
  uint64_t unread = 0;
  Volume* vol = nullptr;
  CEOID dbOid = 0;
  int64_t rowId = 0;
  // The list of lent arrays with values unread (UnlistUnread).
  std::atomic<bool> listed{false};
  RecordArray* prevListed = nullptr;
  RecordArray* nextListed = nullptr;
  // A block kept from the last row, not lent out, and its size.
  void* kept = nullptr;
  size_t keptSize = 0;
  static constexpr size_t kKeepBytes = 16384;
  void Drop() {
    if (kept) EmuFree(kept);
    kept = nullptr;
    keptSize = 0;
  }
  // The room a copy of `size` bytes with `extraZero` more takes there.
  static size_t Room(size_t size, size_t extraZero) {
    return (size + extraZero + 2 + 7) & ~size_t{7};
  }
  // `heads`: the n value heads the block starts with (else zeros).
  bool Allocate(size_t n, size_t room = 0, const CEPROPVAL* heads = nullptr) {
    const size_t head = std::max<size_t>(n, 1) * sizeof(CEPROPVAL);
    if (room >= 0xFFFFFFF0u - head) room = 0;
    if (kept && keptSize >= head + room) {
      // The block an earlier row of this array left, large enough.
      vals = static_cast<CEPROPVAL*>(kept);
      kept = nullptr;
      room = keptSize - head;
    } else {
      Drop();
      vals = static_cast<CEPROPVAL*>(EmuAlloc(head + room));
      if (!vals) return false;
    }
    size = head + room;
    if (heads && n)
      std::memcpy(static_cast<void*>(vals), heads, head);
    else
      std::memset(static_cast<void*>(vals), 0, head);
    count = n;
    spare = reinterpret_cast<BYTE*>(vals) + head;
    spareLeft = room;
    return true;
  }
  BYTE* Copy(const std::string& bytes, size_t extraZero) {
    return Copy(bytes.data(), bytes.size(), extraZero);
  }
  // `size` bytes at `data` and extraZero + 2 zero bytes behind them.
  BYTE* Copy(const void* data, size_t length, size_t extraZero) {
    size_t n = length + extraZero + 2;
    void* b = nullptr;
    if (n <= spareLeft && Room(length, extraZero) <= spareLeft) {
      b = spare;
      spare += Room(length, extraZero);
      spareLeft -= Room(length, extraZero);
    } else {
      b = EmuAlloc(n);
      if (!b) return nullptr;
      blocks.push_back(b);
    }
    if (length) std::memcpy(b, data, length);
    BYTE* tail = static_cast<BYTE*>(b) + length;
    if (n - length == 4)
      std::memset(tail, 0, 4);  // a text's terminator and two more: no call
    else
      std::memset(tail, 0, n - length);
    return static_cast<BYTE*>(b);
  }
  // Gives back every block, ready for another row.
  void Clear() {
    Recycle();
    Drop();
  }
  // The same, but a small value block stays with the array for its next
  // row: a walk reads one row after another, each the same size or near.
  void Recycle() {
    if (listed.load(std::memory_order_acquire)) UnlistUnread(this);
    unread = 0;
    for (void* b : blocks) EmuFree(b);
    blocks.clear();
    if (vals) {
      Drop();
      if (size <= kKeepBytes) {
        kept = vals;
        keptSize = size;
      } else {
        EmuFree(vals);
      }
    }
    vals = nullptr;
    size = 0;
    count = 0;
    spare = nullptr;
    spareLeft = 0;
    refs = 1;
  }
  ~RecordArray() { Clear(); }
};

// The record arrays lent out, found by the address handed out, in an
// open-addressed table (a read adds no node of its own); arrays given back
// are kept, with at most their small value block, for the next reads.
class LentBuffers {
 public:
  std::unique_ptr<RecordArray> Take() {
    Guard guard(lock_);
    if (idle_.empty()) return std::make_unique<RecordArray>();
    std::unique_ptr<RecordArray> a = std::move(idle_.back());
    idle_.pop_back();
    idleBytes_ -= a->keptSize;
    return a;
  }
  // Gives each of the `n` rows from `first` that holds no array one, under
  // one taking of the lock (a statement collecting a batch of rows).
  template <class RowT>
  void TakeFor(RowT* first, size_t n) {
    Guard guard(lock_);
    for (RowT* r = first; r != first + n; ++r) {
      if (r->arr) continue;
      if (idle_.empty()) {
        r->arr = std::make_unique<RecordArray>();
        continue;
      }
      r->arr = std::move(idle_.back());
      idle_.pop_back();
      idleBytes_ -= r->arr->keptSize;
    }
  }
  // An array not lent (a row read ahead that no read took), for later use.
  void GiveBack(std::unique_ptr<RecordArray> a) {
    if (!a) return;
    Guard guard(lock_);
    Keep(a.release());
  }
  void Lend(std::unique_ptr<RecordArray> a) {
    Guard guard(lock_);
    if (2 * (live_ + 1) > slots_.size()) Grow();
    Place(a.release());
    ++live_;
  }
  // Lends every array of `all` under one taking of the lock; `all` is left
  // empty, its room kept.
  void LendAll(std::vector<std::unique_ptr<RecordArray>>& all) {
    if (all.empty()) return;
    Guard guard(lock_);
    while (2 * (live_ + all.size()) > slots_.size()) Grow();
    for (std::unique_ptr<RecordArray>& a : all) Place(a.release());
    live_ += all.size();
    all.clear();
  }
  // The array lent at `buffer`, or null (its holder keeps it meanwhile).
  RecordArray* Lent(const void* buffer) {
    Guard guard(lock_);
    return Find(buffer);
  }
  // Gives back the array lent at `buffer` once its last holder lets it go;
  // false for a buffer not lent here.
  bool Free(const void* buffer) {
    Guard guard(lock_);
    RecordArray* a = Find(buffer);
    if (!a) return false;
    if (--a->refs <= 0) Release(a);
    return true;
  }
  // Free for each of `n` buffers (a rowset giving back the rows of a
  // batch): the arrays are found under one taking of the lock, their
  // blocks freed without it, and they are kept under one more; a buffer
  // not lent here goes to `others`, a null is passed over.
  void FreeMany(void* const* buffers, size_t n, std::vector<void*>& others) {
    // On the stack, a run at a time: a store released by a static
    // destructor frees its rows after thread-local objects are gone.
    constexpr size_t kRun = 256;
    RecordArray* released[kRun];
    for (size_t i = 0; i < n;) {
      size_t count = 0;
      {
        Guard guard(lock_);
        for (; i < n && count < kRun; ++i) {
          if (!buffers[i]) continue;
          const size_t at = SlotOf(buffers[i]);
          if (at == kNoSlot) {
            others.push_back(buffers[i]);
            continue;
          }
          RecordArray* a = slots_[at];
          if (--a->refs <= 0) {
            Unlink(at);
            released[count++] = a;
          }
        }
      }
      if (count == 0) continue;
      // Nobody else reaches an array taken out of the table.
      UnlistUnreadMany(released, count);
      for (size_t k = 0; k < count; ++k) released[k]->Recycle();
      Guard guard(lock_);
      for (size_t k = 0; k < count; ++k) KeepRecycled(released[k]);
    }
  }

 private:
  // The array lent at `buffer`, or null.
  RecordArray* Find(const void* buffer) const {
    const size_t at = SlotOf(buffer);
    return at == kNoSlot ? nullptr : slots_[at];
  }
  // The slot of the array lent at `buffer`, or kNoSlot.
  static constexpr size_t kNoSlot = ~size_t{0};
  size_t SlotOf(const void* buffer) const {
    if (slots_.empty()) return kNoSlot;
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(buffer) & mask; slots_[i]; i = (i + 1) & mask)
      if (slots_[i]->vals == buffer) return i;
    return kNoSlot;
  }
  // Takes the array back from the table, its blocks freed. Entries after
  // its slot move up where their probe allows, so no slot is left marked.
  void Release(RecordArray* a) {
    Unlink(SlotOf(a->vals));
    Keep(a);
  }
  void Unlink(size_t i) {
    const size_t mask = slots_.size() - 1;
    for (size_t j = i;;) {
      slots_[i] = nullptr;
      for (;;) {
        j = (j + 1) & mask;
        if (!slots_[j]) break;
        const size_t home = Hash(slots_[j]->vals) & mask;
        // An entry whose home lies cyclically in (i, j] stays.
        if (i <= j ? (i < home && home <= j) : (i < home || home <= j)) continue;
        slots_[i] = slots_[j];
        i = j;
        break;
      }
      if (!slots_[j]) break;
    }
    --live_;
  }

  // Reads lend and take arrays under the storage API's lock, but a buffer
  // is given back without it (every row read is freed once), so the table
  // keeps a lock of its own; it is held only for a few table steps.
  class SpinLock {
   public:
    void lock() {
      while (flag_.test_and_set(std::memory_order_acquire))
        while (flag_.test(std::memory_order_relaxed)) sched_yield();
    }
    void unlock() { flag_.clear(std::memory_order_release); }

   private:
    std::atomic_flag flag_;
  };
  using Guard = std::lock_guard<SpinLock>;
  // Rows read ahead take their arrays from here and reads give them back:
  // a few whole batches' worth are kept, with their value blocks while
  // those stay within a budget.
  static constexpr size_t kMaxIdle = 4096;
  static constexpr size_t kMaxIdleBytes = size_t{4} << 20;
  void Keep(RecordArray* a) {
    a->Recycle();
    KeepRecycled(a);
  }
  void KeepRecycled(RecordArray* a) {
    if (idle_.size() >= kMaxIdle) {
      delete a;
      return;
    }
    if (idleBytes_ + a->keptSize > kMaxIdleBytes) a->Drop();
    idleBytes_ += a->keptSize;
    idle_.emplace_back(a);
  }
  static size_t Hash(const void* p) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 20);
  }
  void Place(RecordArray* a) {
    const size_t mask = slots_.size() - 1;
    size_t i = Hash(a->vals) & mask;
    while (slots_[i]) i = (i + 1) & mask;
    slots_[i] = a;
  }
  void Grow() {
    std::vector<RecordArray*> old;
    old.swap(slots_);
    slots_.assign(std::max<size_t>(64, 2 * old.size()), nullptr);
    for (RecordArray* a : old)
      if (a) Place(a);
  }
  SpinLock lock_;
  std::vector<RecordArray*> slots_;
  size_t live_ = 0;
  std::vector<std::unique_ptr<RecordArray>> idle_;
  size_t idleBytes_ = 0;
};
extern LentBuffers& g_lent;

// A row as a read lends it: its values decoded once from the statement
// into a record array (texts and blobs behind them), so that the read
// hands the array over instead of building one, and its sort key columns
// as stored.
struct Row {
  std::unique_ptr<RecordArray> arr;
  std::vector<Val> key;
  // What a read of the row fails with (0: none), and the column of
  // another kind than its catalogue's that made it fail (1-based, 0: none).
  LONG err = 0;
  size_t badColumn = 0;
  // The bytes of its texts and blobs.
  size_t bytes = 0;
  Row() = default;
  Row(Row&&) = default;
  Row& operator=(Row&&) = default;
  ~Row() { g_lent.GiveBack(std::move(arr)); }
  void Swap(Row& o) {
    arr.swap(o.arr);
    key.swap(o.key);
    std::swap(err, o.err);
    std::swap(badColumn, o.badColumn);
    std::swap(bytes, o.bytes);
  }
};

// Decodes the statement's columns `first` on, one per column of the
// database, into `row` as a read lends them, and the columns of `keyOrds`
// (1-based) as stored into its key; answers the bytes of its texts and
// blobs.
size_t DecodeRow(sqlite3_stmt* st, int first, const DbDesc* d, const std::vector<WORD>& keyOrds,
                 Row& row);

// Rows decoded from a statement's own registers as it steps, by the SQL
// function "emu_row" over every column of a database (RowCall): a call
// with a collection open decodes its arguments into a row of the
// collection and answers that row's place, which the statement hands out
// as its result; -1 once `most` rows were collected, or with none open.
// A column's value so costs no column call of its own. A statement that
// sorts calls it for rows it never hands out: the places say which row a
// result holds. Collections nest (the last one opened collects).
class RowCollect {
 public:
  // `only`: the columns the calls pass after the row's id (bit c for
  // column c + 1); the others are left unread. All ones: every column.
  RowCollect(const DbDesc* d, const std::vector<WORD>& keyOrds, size_t most,
             uint64_t only = ~uint64_t{0});
  ~RowCollect();
  RowCollect(const RowCollect&) = delete;
  RowCollect& operator=(const RowCollect&) = delete;
  // Swaps the row collected at place `ticket` into `row` (each place is
  // one result's, taken once): false when there is none.
  bool Take(int64_t ticket, Row& row);
  // Rows collected so far, and the id a call leading with one gave the row
  // at a place (0 for a call without).
  size_t Count() const;
  int64_t IdAt(size_t ticket) const;
  // The ids of all Count() places at once (good until the next call of
  // the row function).
  const int64_t* Ids() const;
  // The call that collects the last of `most` rows fails its statement
  // (so that a statement reading rows for the calls alone stops there);
  // Full says whether it came to that.
  void StopWhenFull() { stopWhenFull_ = true; }
  bool Full() const { return full_; }
  static void Function(sqlite3_context* ctx, int argc, sqlite3_value** argv);

 private:
  // Decodes one call's values (after the id) into `row`.
  void Decode(sqlite3_value** values, Row& row) const;

  size_t most_;
  // The statement's shape, fixed for the collection: the arguments of a
  // call led by the id and of one without (-1: not taken, as a call over
  // some columns always leads with the id), the columns left unread, the
  // value heads of its rows as they start (those left unread marked), and
  // for each column read and each key column the argument (after the id)
  // that passes it.
  size_t cols_ = 0;
  int argsWithId_ = 0;
  int argsWithout_ = -1;
  uint64_t unread_ = 0;
  std::array<CEPROPVAL, kMaxProps> heads_;
  struct ReadColumn {
    uint8_t col;
    uint8_t arg;
    WORD type;
  };
  std::array<ReadColumn, kMaxProps> reads_;
  size_t readCount_ = 0;
  std::vector<uint8_t> keyArgs_;
  size_t base_;
  RowCollect* outer_;
  bool stopWhenFull_ = false;
  bool full_ = false;
};
// Registers "emu_row" on the volume's connection once; false when it
// cannot be, or the database has too few columns for it to pay, or more
// than a call takes.
// `fewest` columns pay when each row costs a step of its own; a statement
// that reads its rows for the calls alone pays at any width.
constexpr size_t kFewestRowColumns = 5;
bool RowFunction(Volume* v, const DbDesc* d, size_t fewest = kFewestRowColumns);
// The call of "emu_row" over every column of the database.
std::string RowCall(const DbDesc* d);
// The same led by the row's id.
const std::string& RowCallWithId(DbDesc* d);
// The call led by the row's id over the columns of `only` alone.
std::string RowCallOf(const DbDesc* d, uint64_t only);
// Every column of the database as a mask of RowCollect's.
inline uint64_t AllColumns(const DbDesc* d) {
  return d->cols.size() >= 64 ? ~uint64_t{0} : (uint64_t{1} << d->cols.size()) - 1;
}
// Reads what the array left unread from its row, each value as a read
// would have given it then (nothing changed the row since: changes load
// first). `asked` (an ordinal, 0 none) joins the columns later walks of
// the table read. On failure the values left hold CEDB_PROPNOTFOUND alone;
// a value of another kind than its column's fails with ERROR_INVALID_DATA
// as a read of the row does.
LONG LoadUnread(RecordArray& a, WORD asked = 0);
// Lists a lent array with values unread (a buffer about to be handed out).
void ListUnread(RecordArray* a);
// The same for every array of a batch about to be lent, under one taking
// of the lock.
void ListUnreadMany(const std::vector<std::unique_ptr<RecordArray>>& all);
// Lent arrays with values unread, counted without a lock.
extern std::atomic<size_t> g_listedUnread;
// Reads every listed array's unread values: the first thing a change does
// (`whole`: one of data, after which walks of their tables read whole
// rows). Answers the first failure.
LONG LoadListedRows(bool whole);
inline LONG LoadBeforeChange(bool whole) {
  return g_listedUnread.load(std::memory_order_relaxed) ? LoadListedRows(whole) : 0;
}
// "SELECT _ROWID_, <columns> FROM <table> WHERE ", the columns one by one
// or (`collected`) as one call of the row function; built once per table.
const std::string& SelectHeadSql(DbDesc* d, bool collected);
// The row with id `row` of the database, read on its own into `out`.
LONG ReadRowById(Volume* v, DbDesc* d, int64_t row, const std::vector<WORD>& keyOrds, Row& out);

// ---- handles --------------------------------------------------------------
enum Kind { kSession = 1, kEnum = 2, kDatabase = 3, kStream = 4 };

struct EmHandle {
  int kind;
  Volume* vol;
  explicit EmHandle(int k, Volume* v) : kind(k), vol(v) {}
  virtual ~EmHandle() = default;
};

// A session's write cursor on one database: the prepared deletion of a row
// by its id (SQLite keeps the sort indexes' entries with the row), made by
// the first record deletion and kept until the transaction or the session
// ends. `name` tells a slot whose database was renamed or replaced.
struct WriteCursor {
  CEOID oid = 0;
  std::u16string name;
  sqlite3_stmt* del = nullptr;
};

struct Session : EmHandle {
  DWORD seq;
  // One slot per database, by its place in the volume's catalogue.
  std::array<WriteCursor, kMaxDatabases> writeCursors;
  explicit Session(Volume* v) : EmHandle(kSession, v), seq(++g_sessionSeq) { ++v->refs; }
  ~Session() override {
    CloseWriteCursors();
    VolRelease(vol);
  }
  // The deletion statement for `d`, opened on first use; null with the
  // SQLite code in `rc` when it cannot be prepared.
  sqlite3_stmt* WriteCursorFor(const DbDesc& d, size_t place, int& rc);
  size_t OpenWriteCursors() const {
    size_t n = 0;
    for (const WriteCursor& c : writeCursors) n += c.del != nullptr;
    return n;
  }
  void CloseWriteCursors() {
    for (WriteCursor& c : writeCursors) {
      if (c.del) sqlite3_finalize(c.del);
      c = WriteCursor{};
    }
  }
};

struct Enumeration : EmHandle {
  size_t next = 0;
  explicit Enumeration(Volume* v) : EmHandle(kEnum, v) {
    if (v) ++v->refs;
  }
  ~Enumeration() override {
    if (vol) VolRelease(vol);
  }
};

struct DbHandle : EmHandle {
  std::shared_ptr<Session> session;
  CEOID dbOid = 0;
  size_t dbHint = 0;  // where the volume's list held the database last
  int sortIdx = -1;
  bool autoinc = false, delivered = false, prefix = false, backward = false;
  bool sought = false;
  int64_t curRow = 0;
  std::vector<Val> curKey;
  bool haveSeekKey = false;
  bool seekPrefix = false;
  std::vector<Val> seekKey;
  // The columns of the row a seek last fetched, so that the read that
  // follows needs no query of its own; good while the volume's change
  // count equals rowStamp.
  int64_t rowId = 0;
  uint64_t rowStamp = 0;
  Row row;
  // Once a read took the row's array: a copy of its value heads (never
  // their texts), for the hints that look for record ids in the row.
  std::vector<CEPROPVAL> lentHeads;
  // The good values' heads of the row, else null.
  const CEPROPVAL* RowValues(const Row& r, size_t& count) const {
    count = 0;
    if (r.err) return nullptr;
    if (r.arr) return count = r.arr->count, r.arr->vals;
    if (&r != &row) return nullptr;
    count = lentHeads.size();
    return lentHeads.data();
  }
  // Entries read ahead by single steps of a walk, served in order while
  // the walk goes on from `aheadFrom` in the same direction and the
  // volume's change count equals aheadStamp; `aheadEnd`: nothing lies past
  // the last one. A walk of n entries so costs about log n statements
  // (and read locks) at first and one per 256 entries after, not n.
  struct Entry {
    int64_t row = 0;
    Row r;
    bool taken = false;  // a fetched row handed to a seek already
  };
  std::vector<Entry> ahead;
  size_t aheadPos = 0;
  int64_t aheadFrom = 0;
  bool aheadForward = true;
  bool aheadEnd = false;
  uint64_t aheadStamp = 0;
  // The columns its rows were read with (the others left unread).
  uint64_t aheadCols = ~uint64_t{0};
  // The row id the last batch read in row id order ended on, when its
  // entries lay one after another in the table (0: they did not).
  int64_t aheadRunTo = 0;
  // Rows read by record id ahead of the seeks by id that a walk of another
  // handle is about to make (emu_seek.cpp), sorted by row id; good while
  // the volume's change count equals fetchedStamp.
  std::vector<Entry> fetched;
  uint64_t fetchedStamp = 0;
  size_t fetchedNext = 0;  // where the next seek by id most likely looks
  // The first entry of each key of a one-column sort order, read ahead of
  // the equality seeks that the rows about to be met of another handle
  // ask for by their record ids (a position's details), sorted by key;
  // row 0: no entry has that key. Good while the volume's change count
  // equals firstStamp.
  struct First {
    int64_t key = 0;
    Entry entry;
  };
  std::vector<First> firsts;
  uint64_t firstStamp = 0;
  // Where each entry of the last batch handed over by EmuReadNext left the
  // handle (row id, and its sort key of handedKeyLen values), so that the
  // caller can put it back on any of them; and a copy of each one's value
  // heads (handedCols of them, never their texts), for the hints that look
  // for record ids in the rows the caller is about to meet. Good while the
  // volume's change count equals handedStamp.
  std::vector<int64_t> handedRows;
  std::vector<Val> handedKeys;
  size_t handedKeyLen = 0;
  std::vector<CEPROPVAL> handedHeads;
  size_t handedCols = 0;
  uint64_t handedStamp = 0;
  // Inside a batch read whose caller loads unread values itself: walks
  // may leave columns unread (DbDesc::readCols).
  bool unreadOk = false;
  // The key a batch's step takes from the read-ahead, kept for its room.
  std::vector<Val> stepKey;
  // The arrays a batch hands over from the read-ahead, lent together at
  // its end (one pass of the lent table's lock, not one a row).
  std::vector<std::unique_ptr<RecordArray>> lending;
  // The row filter: ordered moves add "AND (filterSql)" with filterBinds
  // to their statements (empty: none).
  std::string filterSql;
  std::vector<Val> filterBinds;
  // Where the caller expects its walk to end: "<first key column> <op> ?"
  // with stopBind (empty: nowhere known). A walk in stopForward's direction
  // then reads ahead only the entries meeting it, plus the one entry after
  // them, in larger batches; the entries a walk delivers stay the same.
  std::string stopSql;
  Val stopBind;
  WORD stopOrdinal = 0;
  bool stopForward = true;
  DbHandle(Volume* v, std::shared_ptr<Session> s) : EmHandle(kDatabase, v), session(std::move(s)) {}
  ~DbHandle() override {
    if (vol->lastWalk == this) vol->lastWalk = nullptr;
    if (vol->lastFetched == this) vol->lastFetched = nullptr;
    if (DbDesc* d = FindDb(vol, dbOid)) --d->openHandles;
  }
};

// The handle's database, found by its place in the volume's list when
// that still holds it: a walk asks for it at every seek and read.
DbDesc* HandleDb(DbHandle* h);

struct Stream : EmHandle {
  sqlite3_blob* blob = nullptr;
  DWORD pos = 0;
  explicit Stream(Volume* v) : EmHandle(kStream, v) { ++v->refs; }
  ~Stream() override {
    if (blob) sqlite3_blob_close(blob);
    VolRelease(vol);
  }
};

extern std::map<uintptr_t, std::shared_ptr<EmHandle>>& g_handles;
HANDLE AddHandle(std::shared_ptr<EmHandle> h);

// Handles met lately, by the low bits of their key: a walk or a run of
// inserts asks for the same few handles on every call. Keys are never
// reused, and closing a handle clears its entry.
struct HandleCacheEntry {
  uintptr_t key = 0;
  EmHandle* handle = nullptr;
};
extern std::array<HandleCacheEntry, 8> g_handleCache;
inline HandleCacheEntry& HandleCacheSlot(uintptr_t key) { return g_handleCache[(key >> 2) & 7]; }

// The handle without a reference of its own: for a call that closes no
// handle before it returns.
template <class T>
T* PeekHandle(HANDLE raw, int kind) {
  const auto key = reinterpret_cast<uintptr_t>(raw);
  HandleCacheEntry& slot = HandleCacheSlot(key);
  EmHandle* h = slot.handle;
  if (slot.key != key || !h) {
    auto it = g_handles.find(key);
    if (it == g_handles.end()) return nullptr;
    h = it->second.get();
    slot = HandleCacheEntry{key, h};
  }
  return h->kind == kind ? static_cast<T*>(h) : nullptr;
}

template <class T>
std::shared_ptr<T> GetHandle(HANDLE raw, int kind) {
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(raw));
  if (it == g_handles.end() || it->second->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(it->second);
}

}  // namespace lodeaccess::emu
