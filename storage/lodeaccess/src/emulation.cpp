// The device-database emulation on SQLite: every device database is an SQL
// table, every property a column, every sort order an SQL index; what SQLite
// cannot hold (property names and types, sort-order key lists, database
// identifiers) lives in the catalogue file "<volume>.meta" beside the volume.
// Only SQLite's public C interface is used: cursors are (sort key, rowid)
// positions, and each move is an ordered query over the index columns.
// Raw handles and volume GUIDs handed out are looked up in our own tables,
// never used as addresses. Runs under the storage access API lock.
#include "emulation.h"
#include "lodeaccess/emu_stats.h"
#include "vfs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include <ce/error.h>
#include <ce/utf.h>
#include <ovnmpool.h>

namespace lodeaccess {
namespace {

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
constexpr DWORD kGenericWrite = 0x40000000u;

void Fail(LONG code) { SetLastError(static_cast<DWORD>(code)); }
void FailW(DWORD code) { SetLastError(code); }

// SQLite result codes as the emulation reports them: a constraint breach is
// "already exists", every other code c is -10000 - c.
LONG Translate(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_CONSTRAINT ? static_cast<LONG>(ERROR_ALREADY_EXISTS) : -10000 - rc;
}

// One SQL value. Text is UTF-16 in host order with its NUL when stored.
struct Val {
  enum Kind { Null, Int, Real, Text, Blob } kind = Null;
  int64_t i = 0;
  double d = 0;
  std::string bytes;
};

int Rank(const Val& v) {
  switch (v.kind) {
    case Val::Null: return 0;
    case Val::Int:
    case Val::Real: return 1;
    case Val::Text: return 2;
    default: return 3;
  }
}

// SQLite's value order; prefix mode makes a text or blob that starts the
// other compare equal.
int Compare(const Val& a, const Val& b, bool prefix) {
  int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra == 1) {
    if (a.kind == Val::Int && b.kind == Val::Int) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    double x = a.kind == Val::Int ? static_cast<double>(a.i) : a.d;
    double y = b.kind == Val::Int ? static_cast<double>(b.i) : b.d;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  size_t n = std::min(a.bytes.size(), b.bytes.size());
  int c = n ? std::memcmp(a.bytes.data(), b.bytes.data(), n) : 0;
  if (c) return c < 0 ? -1 : 1;
  if (prefix || a.bytes.size() == b.bytes.size()) return 0;
  return a.bytes.size() < b.bytes.size() ? -1 : 1;
}

void Bind(sqlite3_stmt* st, int idx, const Val& v) {
  switch (v.kind) {
    case Val::Null: sqlite3_bind_null(st, idx); break;
    case Val::Int: sqlite3_bind_int64(st, idx, v.i); break;
    case Val::Real: sqlite3_bind_double(st, idx, v.d); break;
    case Val::Text:
      sqlite3_bind_text16(st, idx, v.bytes.data(), static_cast<int>(v.bytes.size()),
                          SQLITE_TRANSIENT);
      break;
    case Val::Blob:
      sqlite3_bind_blob(st, idx, v.bytes.data(), static_cast<int>(v.bytes.size()),
                        SQLITE_TRANSIENT);
      break;
  }
}

Val ColumnVal(sqlite3_stmt* st, int col) {
  Val v;
  switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
      v.kind = Val::Int;
      v.i = sqlite3_column_int64(st, col);
      break;
    case SQLITE_FLOAT:
      v.kind = Val::Real;
      v.d = sqlite3_column_double(st, col);
      break;
    case SQLITE_TEXT: {
      v.kind = Val::Text;
      const void* p = sqlite3_column_text16(st, col);
      int n = sqlite3_column_bytes16(st, col);
      if (p && n > 0) v.bytes.assign(static_cast<const char*>(p), static_cast<size_t>(n));
      break;
    }
    case SQLITE_BLOB: {
      v.kind = Val::Blob;
      const void* p = sqlite3_column_blob(st, col);
      int n = sqlite3_column_bytes(st, col);
      if (p && n > 0) v.bytes.assign(static_cast<const char*>(p), static_cast<size_t>(n));
      break;
    }
    default: break;
  }
  return v;
}

size_t WideLen(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

DWORD g_recidSeq = 0;

// A fresh 16-byte record id: local time, sequence number, random word.
std::string GenerateRecId() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t ft = static_cast<uint64_t>(ts.tv_sec) * 10000000u + 116444736000000000ull +
                static_cast<uint64_t>(ts.tv_nsec / 100);
  uint32_t words[4] = {static_cast<uint32_t>(ft), static_cast<uint32_t>(ft >> 32), ++g_recidSeq,
                       static_cast<uint32_t>(std::rand())};
  std::string out(16, '\0');
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) out[w * 4 + b] = static_cast<char>(words[w] >> (8 * b));
  return out;
}

// Encodes one property value as it is stored (and so as seek keys must
// carry it: a CEVT_UI4 above 0x7FFFFFFF is the same negative integer in
// both). Returns false for a type the emulation does not store.
bool Encode(const CEPROPVAL& p, bool key, bool prefix, Val& out) {
  out = Val();
  WORD type = TypeFromPropID(p.propid);
  if (p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) return true;
  switch (type) {
    case CEVT_I2:
      out.kind = Val::Int;
      out.i = p.val.iVal;
      return true;
    case CEVT_UI2:
      out.kind = Val::Int;
      out.i = p.val.uiVal;
      return true;
    case CEVT_I4:
    case CEVT_UI4:
      out.kind = Val::Int;
      out.i = static_cast<int32_t>(p.val.ulVal);
      return true;
    case CEVT_BOOL:
      out.kind = Val::Int;
      out.i = p.val.boolVal;
      return true;
    case CEVT_R8:
      out.kind = Val::Real;
      out.d = p.val.dblVal;
      return true;
    case CEVT_FILETIME:
      out.kind = Val::Int;
      out.i = static_cast<int64_t>((static_cast<uint64_t>(p.val.filetime.dwHighDateTime) << 32) |
                                   p.val.filetime.dwLowDateTime);
      return true;
    case CEVT_LPWSTR: {
      const WCHAR* s = p.val.lpwstr;
      if (!s && !key) return true;
      out.kind = Val::Text;
      size_t n = s ? WideLen(s) : 0;
      if (!(key && prefix)) ++n;  // the terminator is part of the stored text
      static const WCHAR empty[1] = {0};
      out.bytes.assign(reinterpret_cast<const char*>(s ? s : empty), n * sizeof(WCHAR));
      return true;
    }
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID:
      if (!p.val.blob.lpb && p.val.blob.dwCount) return false;
      out.kind = Val::Blob;
      if (p.val.blob.dwCount)
        out.bytes.assign(reinterpret_cast<const char*>(p.val.blob.lpb), p.val.blob.dwCount);
      return true;
    default: return false;
  }
}

const char* SqlType(WORD type) {
  switch (type) {
    case CEVT_I2:
    case CEVT_I4:
    case CEVT_BOOL:
    case CEVT_UI2:
    case CEVT_UI4: return "INTEGER";
    case CEVT_R8: return "REAL";
    case CEVT_LPWSTR: return "VARCHAR";
    case CEVT_FILETIME: return "INT64";
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID: return "BLOB";
    default: return nullptr;
  }
}

std::string QuoteIdent(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}
std::string QuoteIdent(const std::u16string& name) { return QuoteIdent(ce::to_utf8(name)); }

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
};

// A prepared statement kept by its volume; `busy` while a caller holds it.
struct CachedStmt {
  sqlite3_stmt* st = nullptr;
  bool busy = false;
};
constexpr size_t kMaxCachedStmts = 512;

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
  std::vector<DbDesc> snapshot;
  // Statements prepared on this connection, keyed by their SQL text.
  std::unordered_map<std::string, CachedStmt> stmts;
  // Counts every change of data or schema made through this connection;
  // a row kept by a database handle is good while the count stands.
  uint64_t changes = 0;
};

LONG WriteMetaFile(const std::string& path, const std::string& data);
LONG Detach(Volume* v);
std::string MetaPath(const Volume* v);

std::array<Volume*, kMaxVolumes> g_volumes{};
DWORD g_volumeSerial = 0;
CEOID g_dbCounter = 0;
DWORD g_sessionSeq = 0;

void CloseVolume(Volume* v) {
  if (v->slot >= 0 && g_volumes[static_cast<size_t>(v->slot)] == v)
    g_volumes[static_cast<size_t>(v->slot)] = nullptr;
  for (auto& e : v->stmts) sqlite3_finalize(e.second.st);
  v->stmts.clear();
  if (v->db) sqlite3_close(v->db);
  v->db = nullptr;
  // Closing the connection ended any transaction; what is left in memory
  // is the volume as committed.
  bool metaWritten = !(v->opened && v->memMetaSet) || WriteMetaFile(MetaPath(v), v->memMeta) == 0;
  if (metaWritten && v->inMemory && v->opened) EdbVfsDetach(v->full);
  if (v->inMemory) EdbVfsForget(v->full);
  delete v;
}

void VolRelease(Volume* v) {
  if (--v->refs <= 0) CloseVolume(v);
}

// A GUID names a volume only when it carries our mark and matches the
// serial of the volume in its slot.
Volume* VolumeFromGuid(const CEGUID* g) {
  if (!g || g->Data3 != kGuidMagic || g->Data2 != 0 || g->Data4 >= kMaxVolumes) return nullptr;
  Volume* v = g_volumes[g->Data4];
  return v && v->serial == g->Data1 ? v : nullptr;
}

void MakeGuid(const Volume* v, CEGUID* g) {
  g->Data1 = v->serial;
  g->Data2 = 0;
  g->Data3 = kGuidMagic;
  g->Data4 = static_cast<DWORD>(v->slot);
}

DbDesc* FindDb(Volume* v, CEOID oid) {
  for (auto& d : v->dbs)
    if (d.oid == oid) return &d;
  return nullptr;
}

int Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

uint64_t g_vmSteps = 0;

// A statement from the volume's cache, prepared on first use. It is reset
// when the holder goes, so no statement keeps a read lock between calls.
// A text whose cached statement is held already gets a private one.
class Stmt {
 public:
  Stmt(Volume* v, const std::string& sql) {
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
    entry_ = &v->stmts.emplace(sql, CachedStmt{st_, true}).first->second;
  }
  ~Stmt() {
    if (!st_) return;
    g_vmSteps += static_cast<uint64_t>(sqlite3_stmt_status(st_, SQLITE_STMTSTATUS_VM_STEP, 1));
    if (!entry_) {
      sqlite3_finalize(st_);
      return;
    }
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    entry_->busy = false;
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  int rc() const { return rc_; }
  sqlite3_stmt* get() const { return st_; }

 private:
  static void Evict(Volume* v) {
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
};

// Runs a statement without results through the cache.
int ExecCached(Volume* v, const std::string& sql) {
  Stmt st(v, sql);
  if (st.rc() != SQLITE_OK) return st.rc();
  int rc = sqlite3_step(st.get());
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

// Root page of a table or index, for the catalogue.
int RootPage(sqlite3* db, const char* type, const std::string& name, DWORD& root) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type=?1 AND name=?2",
                              -1, &st, nullptr);
  if (rc != SQLITE_OK) return rc;
  sqlite3_bind_text(st, 1, type, -1, SQLITE_STATIC);
  sqlite3_bind_text(st, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    root = static_cast<DWORD>(sqlite3_column_int64(st, 0));
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  return rc;
}

// ---- catalogue file -------------------------------------------------------
// u32 database count; per database: i32 name byte length (-1 none) and the
// UTF-16LE name, u32 identifier, u32 table root page, u32 property count,
// per property its column name between single quotes (as the name), u16
// flags, u16 type; u32 sort index count and one 104-byte descriptor each:
//   0..63 index name (8-bit, NUL-terminated), 64..95 sixteen u16 ordinals
//   ended by 0, 96..99 key flags, 100..103 index root page.
constexpr size_t kSortDescSize = 104;

void PutU16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void PutU32(std::string& s, uint32_t v) {
  PutU16(s, v & 0xFFFF);
  PutU16(s, v >> 16);
}
void PutWide(std::string& s, const std::u16string& w) {
  PutU32(s, static_cast<uint32_t>(w.size() * 2));
  for (char16_t c : w) PutU16(s, c);
}

struct Reader {
  const std::string& data;
  size_t pos = 0;
  bool ok = true;
  uint32_t U16() {
    if (pos + 2 > data.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = static_cast<uint8_t>(data[pos]) | static_cast<uint8_t>(data[pos + 1]) << 8;
    pos += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | U16() << 16;
  }
  bool Wide(std::u16string& out, size_t maxBytes) {
    int32_t len = static_cast<int32_t>(U32());
    out.clear();
    if (!ok) return false;
    if (len < 0) return true;
    if (len % 2 || static_cast<size_t>(len) > maxBytes ||
        pos + static_cast<size_t>(len) > data.size())
      return ok = false;
    for (int32_t i = 0; i < len / 2; ++i) out += static_cast<char16_t>(U16());
    return ok;
  }
};

std::string MetaPath(const Volume* v) { return v->path8 + ".meta"; }

std::string SerializeCatalogue(const Volume* v) {
  std::string s;
  PutU32(s, static_cast<uint32_t>(v->dbs.size()));
  for (const auto& d : v->dbs) {
    PutWide(s, d.name);
    PutU32(s, d.oid);
    PutU32(s, d.root);
    PutU32(s, static_cast<uint32_t>(d.cols.size()));
    for (const auto& c : d.cols) {
      PutWide(s, u"'" + c.name + u"'");
      PutU16(s, c.flags);
      PutU16(s, c.type);
    }
    PutU32(s, static_cast<uint32_t>(d.sorts.size()));
    for (const auto& x : d.sorts) {
      std::string desc(kSortDescSize, '\0');
      std::memcpy(&desc[0], x.name.data(), std::min<size_t>(x.name.size(), 63));
      for (size_t k = 0; k < x.ordinals.size() && k < kMaxSortKeys; ++k) {
        desc[64 + 2 * k] = static_cast<char>(x.ordinals[k] & 0xFF);
        desc[65 + 2 * k] = static_cast<char>(x.ordinals[k] >> 8);
      }
      std::string tail;
      PutU32(tail, x.keyFlags);
      PutU32(tail, x.root);
      desc.replace(96, 8, tail);
      s += desc;
    }
  }
  return s;
}

// The catalogue is replaced through a temporary file and a rename, so a
// crash mid-save keeps the previous one whole.
LONG WriteMetaFile(const std::string& path, const std::string& data) {
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return static_cast<LONG>(ERROR_WRITE_FAULT);
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return static_cast<LONG>(ERROR_WRITE_FAULT);
  }
  return 0;
}

LONG SaveCatalogue(Volume* v) {
  std::string data = SerializeCatalogue(v);
  if (v->inMemory) {
    v->memMeta = data;
    v->memMetaSet = true;
  } else if (LONG err = WriteMetaFile(MetaPath(v), data)) {
    return err;
  } else {
    v->memMetaSet = false;
  }
  v->dirty = true;
  return 0;
}

// Moves a volume built in memory to its files. Inside a transaction it
// waits: the files go out with a later write, the unmount or the close.
// The catalogue goes first: a crash before the volume follows leaves a
// catalogue without a volume, which the next mount drops, never a volume
// without its catalogue (that would no longer mount as emulated).
LONG Detach(Volume* v) {
  if (v->inMemory && !sqlite3_get_autocommit(v->db)) return 0;
  // A catalogue that could not be written stays pending for the next try.
  if (v->memMetaSet) {
    if (WriteMetaFile(MetaPath(v), v->memMeta)) return kEmuMissing;
    v->memMetaSet = false;
  }
  if (v->inMemory) {
    if (EdbVfsDetach(v->full) != SQLITE_OK) return kEmuMissing;
    v->inMemory = false;
  }
  return 0;
}

LONG LoadCatalogue(Volume* v) {
  FILE* f = std::fopen(MetaPath(v).c_str(), "rb");
  if (!f) return 0;  // no catalogue: a volume without databases
  std::string data;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  std::fclose(f);
  Reader r{data};
  uint32_t count = r.U32();
  if (!r.ok) return Translate(SQLITE_CORRUPT);
  if (count > kMaxDatabases) return kEmuLimit;
  for (uint32_t i = 0; i < count; ++i) {
    DbDesc d;
    if (!r.Wide(d.name, CEDB_MAXDBASENAMELEN * 2)) return Translate(SQLITE_CORRUPT);
    d.oid = r.U32();
    d.root = r.U32();
    uint32_t props = r.U32();
    if (!r.ok || props > kMaxProps || d.oid == 0) return Translate(SQLITE_CORRUPT);
    for (uint32_t p = 0; p < props; ++p) {
      Column c;
      std::u16string quoted;
      if (!r.Wide(quoted, 128)) return Translate(SQLITE_CORRUPT);
      if (quoted.size() >= 2 && quoted.front() == u'\'' && quoted.back() == u'\'')
        c.name = quoted.substr(1, quoted.size() - 2);
      else
        c.name = quoted;
      c.flags = static_cast<WORD>(r.U16());
      c.type = static_cast<WORD>(r.U16());
      if (!SqlType(c.type)) return Translate(SQLITE_CORRUPT);
      d.cols.push_back(c);
    }
    uint32_t sorts = r.U32();
    if (!r.ok || sorts > kMaxSortOrders || r.pos + sorts * kSortDescSize > data.size())
      return Translate(SQLITE_CORRUPT);
    for (uint32_t s = 0; s < sorts; ++s) {
      const char* desc = data.data() + r.pos;
      SortIndex x;
      x.name.assign(desc, strnlen(desc, 63));
      for (size_t k = 0; k < kMaxSortKeys; ++k) {
        WORD o = static_cast<WORD>(static_cast<uint8_t>(desc[64 + 2 * k]) |
                                   static_cast<uint8_t>(desc[65 + 2 * k]) << 8);
        if (!o) break;
        if (o > d.cols.size()) return Translate(SQLITE_CORRUPT);
        x.ordinals.push_back(o);
      }
      r.pos += 96;
      x.keyFlags = r.U32();
      x.root = r.U32();
      if (x.ordinals.empty()) return Translate(SQLITE_CORRUPT);
      d.sorts.push_back(x);
    }
    // Root pages come from the schema; a table or index missing there
    // fails the open as SQLite's "done" would.
    int rc = RootPage(v->db, "table", ce::to_utf8(d.name), d.root);
    if (rc != SQLITE_OK) return Translate(rc);
    for (auto& x : d.sorts) {
      rc = RootPage(v->db, "index", x.name, x.root);
      if (rc != SQLITE_OK) return Translate(rc);
    }
    g_dbCounter = std::max(g_dbCounter, d.oid);
    v->dbs.push_back(std::move(d));
  }
  return 0;
}

// ---- handles --------------------------------------------------------------
enum Kind { kSession = 1, kEnum = 2, kDatabase = 3, kStream = 4 };

struct EmHandle {
  int kind;
  Volume* vol;
  explicit EmHandle(int k, Volume* v) : kind(k), vol(v) {}
  virtual ~EmHandle() = default;
};

struct Session : EmHandle {
  DWORD seq;
  explicit Session(Volume* v) : EmHandle(kSession, v), seq(++g_sessionSeq) { ++v->refs; }
  ~Session() override { VolRelease(vol); }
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
  std::vector<Val> rowVals;
  // Entries read ahead by single steps of a walk, served in order while
  // the walk goes on from `aheadFrom` in the same direction and the
  // volume's change count equals aheadStamp; `aheadEnd`: nothing lies past
  // the last one. A walk of n entries so costs about log n statements
  // (and read locks) at first and one per 256 entries after, not n.
  struct Entry {
    int64_t row = 0;
    std::vector<Val> vals;
  };
  std::vector<Entry> ahead;
  size_t aheadPos = 0;
  int64_t aheadFrom = 0;
  bool aheadForward = true;
  bool aheadEnd = false;
  uint64_t aheadStamp = 0;
  DbHandle(Volume* v, std::shared_ptr<Session> s) : EmHandle(kDatabase, v), session(std::move(s)) {}
  ~DbHandle() override {
    if (DbDesc* d = FindDb(vol, dbOid)) --d->openHandles;
  }
};

struct Stream : EmHandle {
  sqlite3_blob* blob = nullptr;
  DWORD pos = 0;
  explicit Stream(Volume* v) : EmHandle(kStream, v) { ++v->refs; }
  ~Stream() override {
    if (blob) sqlite3_blob_close(blob);
    VolRelease(vol);
  }
};

// Raw handles are keys of this table, never addresses. Sessions are shared:
// open databases keep a closed session's object alive.
std::map<uintptr_t, std::shared_ptr<EmHandle>>& g_handles =
    *new std::map<uintptr_t, std::shared_ptr<EmHandle>>;
uintptr_t g_nextHandle = 0x1000;

HANDLE AddHandle(std::shared_ptr<EmHandle> h) {
  uintptr_t id = g_nextHandle;
  g_nextHandle += 4;
  g_handles[id] = std::move(h);
  return reinterpret_cast<HANDLE>(id);
}

template <class T>
std::shared_ptr<T> GetHandle(HANDLE raw, int kind) {
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(raw));
  if (it == g_handles.end() || it->second->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(it->second);
}

// Record buffers lent to callers, keyed by the address handed out.
// Record buffers come from the memory pool, as the emulation's other lent
// memory does on the device.
struct RecordArray {
  int refs = 1;
  CEPROPVAL* vals = nullptr;
  size_t count = 0;
  std::vector<void*> blocks;
  bool Allocate(size_t n) {
    vals = static_cast<CEPROPVAL*>(
        __ovnHeapAlloc(static_cast<uint32_t>(std::max<size_t>(n, 1) * sizeof(CEPROPVAL))));
    if (!vals) return false;
    std::memset(static_cast<void*>(vals), 0, std::max<size_t>(n, 1) * sizeof(CEPROPVAL));
    count = n;
    return true;
  }
  BYTE* Copy(const std::string& bytes, size_t extraZero) {
    size_t n = bytes.size() + extraZero + 2;
    void* b = n < 0xFFFFFFF0u ? __ovnHeapAlloc(static_cast<uint32_t>(n)) : nullptr;
    if (!b) return nullptr;
    std::memset(b, 0, n);
    if (!bytes.empty()) std::memcpy(b, bytes.data(), bytes.size());
    blocks.push_back(b);
    return static_cast<BYTE*>(b);
  }
  ~RecordArray() {
    for (void* b : blocks) __ovnHeapFree(b);
    if (vals) __ovnHeapFree(vals);
  }
};
std::map<const void*, std::unique_ptr<RecordArray>>& g_lent =
    *new std::map<const void*, std::unique_ptr<RecordArray>>;

// ---- cursor moves as ordered queries ---------------------------------------
// A cursor position is (sort key values, row id). Every move is one or a
// few "ORDER BY <keys>, _ROWID_ LIMIT 1" queries whose conditions SQLite
// answers with a single search of the sort order's index, so a walk over n
// entries costs n searches, not n scans.
enum Op { kGT, kGE, kLT, kLE };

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
  };

  // One SELECT of the row id and every column per condition, in index
  // order and cut by `limit`; several are joined by UNION ALL, each with
  // its condition's number as the first column.
  std::string SelectParts(const std::vector<Part>& parts, bool descending,
                          const char* limit) const {
    std::string cols = "_ROWID_";
    for (const auto& c : desc->cols) cols += ", " + QuoteIdent(c.name);
    const std::string tail = " FROM " + QuoteIdent(desc->name) + " WHERE ";
    const std::string order = " ORDER BY " + Order(descending) + " LIMIT " + limit;
    if (parts.size() == 1) return "SELECT " + cols + tail + parts[0].cond + order;
    std::string sql;
    for (size_t i = 0; i < parts.size(); ++i)
      sql += (i ? " UNION ALL " : "") + std::string("SELECT * FROM (SELECT ") + std::to_string(i) +
             ", " + cols + tail + parts[i].cond + order + ")";
    return sql;
  }

  // The first entry in index order (last with `descending`) that meets
  // the first condition that any entry meets, skipping `skip` entries
  // (one condition only). Several conditions go into one compound
  // statement, "SELECT * FROM (... WHERE cond_i ORDER BY ... LIMIT 1)"
  // for each, so the move costs one statement and one read lock. Keeps
  // the row's columns in the handle for the next read. 1 found, 0 none,
  // negative: a translated error.
  LONG Fetch(const std::vector<Part>& parts, bool descending, int64_t skip, int64_t& row,
             std::vector<Val>& key) const {
    if (parts.empty()) return 0;
    std::string sql = SelectParts(parts, descending, parts.size() == 1 ? "1 OFFSET ?" : "1");
    int first = 0;
    if (parts.size() > 1) {
      sql += " ORDER BY 1 LIMIT 1";
      first = 1;
    }
    Stmt st(vol, sql);
    if (st.rc() != SQLITE_OK) return Translate(st.rc());
    int idx = 1;
    for (const auto& p : parts)
      for (const auto& b : p.binds) Bind(st.get(), idx++, b);
    if (parts.size() == 1) sqlite3_bind_int64(st.get(), idx, skip);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) return Translate(rc);
    row = sqlite3_column_int64(st.get(), first);
    h->rowVals.resize(desc->cols.size());
    for (size_t c = 0; c < desc->cols.size(); ++c)
      h->rowVals[c] = ColumnVal(st.get(), static_cast<int>(c) + first + 1);
    h->rowId = row;
    h->rowStamp = vol->changes;
    key.clear();
    for (WORD o : keyOrds) key.push_back(h->rowVals[o - 1u]);
    return 1;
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
  LONG FetchMany(const std::vector<Part>& parts, bool descending, size_t limit,
                 std::vector<DbHandle::Entry>& out, bool& cut) const {
    constexpr size_t kMaxAheadBytes = 1u << 20;
    out.clear();
    cut = false;
    if (parts.empty()) return 0;
    std::string sql = SelectParts(parts, descending, "?");
    int first = 0;
    if (parts.size() > 1) {
      // Outer columns: 1 the condition, 2 the row id, 2 + n column n.
      const char* dir = descending ? " DESC" : "";
      sql += " ORDER BY 1";
      for (WORD o : keyOrds) sql += ", " + std::to_string(2 + o) + dir;
      sql += std::string(", 2") + dir + " LIMIT ?";
      first = 1;
    }
    Stmt st(vol, sql);
    if (st.rc() != SQLITE_OK) return Translate(st.rc());
    int idx = 1;
    for (const auto& p : parts) {
      for (const auto& b : p.binds) Bind(st.get(), idx++, b);
      if (parts.size() > 1) sqlite3_bind_int64(st.get(), idx++, static_cast<int64_t>(limit));
    }
    sqlite3_bind_int64(st.get(), idx, static_cast<int64_t>(limit));
    int rc;
    size_t bytes = 0;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
      if (bytes > kMaxAheadBytes) {
        cut = true;
        return 0;
      }
      DbHandle::Entry e;
      e.row = sqlite3_column_int64(st.get(), first);
      e.vals.resize(desc->cols.size());
      for (size_t c = 0; c < desc->cols.size(); ++c) {
        e.vals[c] = ColumnVal(st.get(), static_cast<int>(c) + first + 1);
        bytes += e.vals[c].bytes.size();
      }
      out.push_back(std::move(e));
    }
    return rc == SQLITE_DONE ? 0 : Translate(rc);
  }

  // The entry next to the position (vals ending in its row id `fromRow`),
  // from the handle's read-ahead when it continues this walk.
  LONG NextOne(const std::vector<std::string>& cols, const std::vector<Val>& vals, int64_t fromRow,
               bool forward, int64_t& row, std::vector<Val>& key) const {
    constexpr size_t kFirstBatch = 4, kMaxBatch = 256;
    const bool continues =
        h->aheadStamp == vol->changes && h->aheadForward == forward && h->aheadFrom == fromRow;
    if (continues && (h->aheadPos < h->ahead.size() || h->aheadEnd)) {
      if (h->aheadPos >= h->ahead.size()) return 0;
      DbHandle::Entry& e = h->ahead[h->aheadPos++];
      h->aheadFrom = e.row;
      row = e.row;
      h->rowVals = std::move(e.vals);
      h->rowId = row;
      h->rowStamp = vol->changes;
      key.clear();
      for (WORD o : keyOrds) key.push_back(h->rowVals[o - 1u]);
      return 1;
    }
    // A walk that used up its batch doubles the next one.
    const size_t batch =
        continues ? std::min(kMaxBatch, std::max(kFirstBatch, 2 * h->ahead.size())) : kFirstBatch;
    bool cut = false;
    LONG rc = FetchMany(Parts(cols, vals, forward, false), !forward, batch, h->ahead, cut);
    h->aheadPos = 0;
    h->aheadForward = forward;
    h->aheadStamp = vol->changes;
    h->aheadFrom = fromRow;
    h->aheadEnd = rc == 0 && !cut && h->ahead.size() < batch;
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

  LONG KeyOfRow(int64_t row, std::vector<Val>& key) const {
    Val r;
    r.kind = Val::Int;
    r.i = row;
    int64_t found = 0;
    return Fetch({{"_ROWID_ = ?", {r}}}, false, 0, found, key);
  }
};

bool KeyEquals(const std::vector<Val>& entry, const std::vector<Val>& seek, bool prefix) {
  size_t n = std::min(entry.size(), seek.size());
  for (size_t i = 0; i < n; ++i)
    if (Compare(entry[i], seek[i], prefix) != 0) return false;
  return true;
}

CEOID RecordId(const DbHandle* h, int64_t row) {
  return ((h->dbOid - 1u) << 22) | static_cast<CEOID>(row & kMaxRowId);
}

// ---- volume entries --------------------------------------------------------
int g_mountCounter = 0;

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

BOOL EmuMount(CEGUID* guid, LPCWSTR path, CEVOLUMEOPTIONS*, DWORD flags) {
  bool copyMode = flags & 0x00800000u;
  flags &= ~0x00800000u;
  ++g_mountCounter;
  if (!guid || !path) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  std::u16string wpath(path);
  for (Volume* v : g_volumes) {
    if (v && v->path == wpath) {
      if (flags == 1 || flags == 2) return FailW(ERROR_ACCESS_DENIED), FALSE;
      ++v->refs;
      MakeGuid(v, guid);
      return TRUE;
    }
  }
  std::string path8 = ce::to_utf8(wpath);
  if (path8.empty() || path8.size() >= 512) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  bool exists = FileExists(path8);
  switch (flags) {
    case 1:
      if (exists) return FailW(ERROR_ACCESS_DENIED), FALSE;
      break;
    case 3:
      if (!exists) return FailW(ERROR_ACCESS_DENIED), FALSE;
      break;
    case 2:
      if ((std::remove(path8.c_str()) != 0 && errno != ENOENT) ||
          (std::remove((path8 + ".meta").c_str()) != 0 && errno != ENOENT))
        return FailW(ERROR_ACCESS_DENIED), FALSE;
      break;
    case 4: break;
    default: return FailW(ERROR_INVALID_PARAMETER), FALSE;
  }
  // A catalogue without its volume (a crash between the two writes, or a
  // volume file removed by hand) describes nothing: a new volume starts
  // without databases.
  if (!exists && std::remove((path8 + ".meta").c_str()) != 0 && errno != ENOENT)
    return FailW(ERROR_ACCESS_DENIED), FALSE;
  int slot = -1;
  for (int i = 0; i < kMaxVolumes; ++i)
    if (!g_volumes[static_cast<size_t>(i)]) {
      slot = i;
      break;
    }
  if (slot < 0) return Fail(kEmuLimit), FALSE;
  const char* vfs = EdbVfsName();
  if (!vfs) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  auto* v = new Volume;
  v->path = wpath;
  v->path8 = path8;
  v->copyMode = copyMode;
  v->full = EdbVfsFullPath(path8);
  if (!exists || flags == 2) {
    EdbVfsRegisterMemory(v->full);
    v->inMemory = true;
  }
  // Every call reaches the connection under the storage access API's lock,
  // so SQLite's own per-connection mutex would only be taken uncontended.
  int rc = sqlite3_open_v2(path8.c_str(), &v->db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, vfs);
  if (rc == SQLITE_OK) rc = Exec(v->db, "PRAGMA encoding = \"UTF-16\"");
  LONG err = rc == SQLITE_OK ? LoadCatalogue(v) : Translate(rc);
  if (err) {
    CloseVolume(v);
    return Fail(err), FALSE;
  }
  v->opened = true;
  v->serial = ++g_volumeSerial;
  v->slot = slot;
  v->refs = 1;
  g_volumes[static_cast<size_t>(slot)] = v;
  MakeGuid(v, guid);
  return TRUE;
}

BOOL EmuUnmount(CEGUID* guid) {
  --g_mountCounter;
  Volume* v = VolumeFromGuid(guid);
  if (!v) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  // A volume whose files cannot be written stays mounted, in memory, so
  // that the caller learns of it and can try again.
  if (LONG err = Detach(v)) return ++g_mountCounter, Fail(err), FALSE;
  VolRelease(v);
  return TRUE;
}

BOOL EmuFlush(CEGUID*) { return TRUE; }

// A database name is an SQL table name and, with "IX_" and a number, an
// index name of at most 63 bytes: plain printable text without quotes.
bool ValidDbName(const std::u16string& name) {
  if (name.empty() || name.size() >= CEDB_MAXDBASENAMELEN) return false;
  for (char16_t c : name)
    if (c < 0x20 || c == u'"' || c == u'\'' || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF))
      return false;
  std::string n8 = ce::to_utf8(name);
  if (n8.size() + 9 > 63) return false;  // "IX_", index number, "_" and a tie-breaker
  if (n8.size() >= 7 && strncasecmp(n8.c_str(), "sqlite_", 7) == 0) return false;
  return true;
}

std::u16string NameFromInfo(const CEDBASEINFOEX* info) {
  size_t n = 0;
  while (n < CEDB_MAXDBASENAMELEN && info->szDbaseName[n]) ++n;
  return std::u16string(info->szDbaseName, n);
}

LONG CreateSortIndex(Volume* v, DbDesc& d, size_t n, const SORTORDERSPECEX& sortOrder) {
  if (sortOrder.wNumProps == 0 || sortOrder.wNumProps > kMaxSortKeys) return kEmuLimit;
  SortIndex x;
  x.name = "IX_" + ce::to_utf8(d.name) + std::to_string(n);
  // "IX_A1" + "0" and "IX_A" + "10" are one name, and a renamed database
  // keeps its old index names: pick a free one, since the catalogue
  // records the name anyway.
  DWORD unused = 0;
  for (int tie = 1; RootPage(v->db, "index", x.name, unused) == SQLITE_OK && tie < 1000; ++tie)
    x.name = "IX_" + ce::to_utf8(d.name) + std::to_string(n) + "_" + std::to_string(tie);
  x.keyFlags = static_cast<DWORD>(sortOrder.wKeyFlags) | static_cast<DWORD>(sortOrder.wReserved)
                                                             << 16;
  std::string sql =
      (sortOrder.wKeyFlags & CEDB_SORT_UNIQUE) ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  sql += QuoteIdent(x.name) + " ON " + QuoteIdent(d.name) + "(";
  for (WORD k = 0; k < sortOrder.wNumProps; ++k) {
    WORD col = static_cast<WORD>(sortOrder.rgPropID[k] >> 16);
    if (col == 0 || col > d.cols.size()) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    if (k) sql += ",";
    sql += QuoteIdent(d.cols[col - 1u].name);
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
    ++v->changes;
    open = Exec(db, "SAVEPOINT uda_schema") == SQLITE_OK;
  }
  void Commit() {
    if (open) Exec(db, "RELEASE uda_schema");
    open = false;
  }
  ~Savepoint() {
    if (open) {
      Exec(db, "ROLLBACK TO uda_schema");
      Exec(db, "RELEASE uda_schema");
    }
  }
};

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
    c.flags = static_cast<WORD>(props[i].dwFlags & 0xFFFF);
    if (props[i].pwszPropName) {
      size_t n = 0;
      while (n <= kMaxPropName && props[i].pwszPropName[n]) ++n;
      c.name.assign(props[i].pwszPropName, n);
    } else {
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
      LONG err = CreateSortIndex(v, d, n, info->rgSortSpecs[n]);
      if (err) return Fail(err), 0;
    }
  }
  d.oid = ++g_dbCounter;
  v->dbs.push_back(d);
  LONG err = SaveCatalogue(v);
  if (err) {
    v->dbs.pop_back();
    return Fail(err), 0;
  }
  sp.Commit();
  return d.oid;
}

BOOL EmuDeleteDatabase(CEGUID* guid, CEOID oid) {
  Volume* v = VolumeFromGuid(guid);
  DbDesc* d = v ? FindDb(v, oid) : nullptr;
  if (!d) return FailW(kErrorNotFound), FALSE;
  if (d->openHandles > 0) return FailW(ERROR_SHARING_VIOLATION), FALSE;
  Savepoint sp(v);
  int rc = Exec(v->db, "DROP TABLE IF EXISTS " + QuoteIdent(d->name));
  if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
  size_t idx = static_cast<size_t>(d - v->dbs.data());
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
      updated.selectSql.clear();
      updated.insertSql.clear();
    }
  }
  if (info->dwFlags & CEDB_VALIDSORTSPEC) {
    if (info->wNumSortOrder > kMaxSortOrders) return Fail(kEmuLimit), FALSE;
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
  std::memset(info, 0, sizeof *info);
  info->wVersion = CEDBASEINFOEX_VERSION;
  info->dwFlags = CEDB_VALIDNAME | (d.sorts.empty() ? 0 : CEDB_VALIDSORTSPEC);
  info->wNumSortOrder = static_cast<WORD>(d.sorts.size());
  size_t n = std::min<size_t>(d.name.size(), CEDB_MAXDBASENAMELEN - 1);
  std::memcpy(info->szDbaseName, d.name.data(), n * sizeof(WCHAR));
  for (size_t s = 0; s < d.sorts.size() && s < CEDB_MAXSORTORDER; ++s) {
    SORTORDERSPECEX& o = info->rgSortSpecs[s];
    o.wVersion = SORTORDERSPECEX_VERSION;
    o.wKeyFlags = static_cast<WORD>(d.sorts[s].keyFlags);
    o.wNumProps = static_cast<WORD>(d.sorts[s].ordinals.size());
    for (size_t k = 0; k < d.sorts[s].ordinals.size(); ++k) {
      WORD col = d.sorts[s].ordinals[k];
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
    size_t col = ids ? (ids[i] >> 16) : i + 1u;
    if (col == 0 || col > cols) return FailW(ERROR_INVALID_PARAMETER), FALSE;
    const Column& c = d->cols[col - 1];
    specs[i].wVersion = CEPROPSPEC_VERSION;
    specs[i].propid = static_cast<CEPROPID>(col) << 16 | c.type;
    specs[i].dwFlags = c.flags;
    if (specs[i].pwszPropName && specs[i].cchPropName) {
      size_t n = std::min<size_t>(c.name.size(), specs[i].cchPropName - 1u);
      std::memcpy(specs[i].pwszPropName, c.name.data(), n * sizeof(WCHAR));
      specs[i].pwszPropName[n] = 0;
    }
  }
  return TRUE;
}

// ---- sessions, enumeration, transactions -----------------------------------
HANDLE EmuCreateSession(CEGUID* guid) {
  Volume* v = VolumeFromGuid(guid);
  if (!v) return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  return AddHandle(std::make_shared<Session>(v));
}

BOOL EmuBegin(HANDLE raw, DWORD) {
  auto s = GetHandle<Session>(raw, kSession);
  if (!s) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  Volume* v = s->vol;
  int rc = ExecCached(v, "BEGIN");
  if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
  v->snapshot = v->dbs;
  v->haveSnapshot = true;
  return TRUE;
}

BOOL EmuEnd(HANDLE raw, DWORD commit) {
  auto s = GetHandle<Session>(raw, kSession);
  if (!s) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  Volume* v = s->vol;
  ++v->changes;
  int rc = ExecCached(v, commit ? "COMMIT" : "ROLLBACK");
  if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
  if (!commit && v->haveSnapshot) {
    // Databases created in the transaction are gone from the schema and
    // deleted ones are back: the catalogue follows.
    for (auto& d : v->snapshot) {
      d.openHandles = 0;
      if (DbDesc* now = FindDb(v, d.oid)) d.openHandles = now->openHandles;
    }
    v->dbs = std::move(v->snapshot);
    SaveCatalogue(v);
  }
  v->snapshot.clear();
  v->haveSnapshot = false;
  return TRUE;
}

HANDLE EmuFindFirst(CEGUID* guid, DWORD) {
  Volume* v = VolumeFromGuid(guid);
  if (!v) return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  return AddHandle(std::make_shared<Enumeration>(v));
}

CEOID EmuFindNext(HANDLE raw, CEGUID* guid) {
  auto e = GetHandle<Enumeration>(raw, kEnum);
  if (!e) return FailW(ERROR_INVALID_PARAMETER), 0;
  if (!e->vol || e->next >= e->vol->dbs.size()) {
    if (e->vol) {
      VolRelease(e->vol);
      e->vol = nullptr;
    }
    return FailW(ERROR_NO_MORE_ITEMS), 0;
  }
  if (guid) MakeGuid(e->vol, guid);
  return e->vol->dbs[e->next++].oid;
}

BOOL EmuCloseHandle(HANDLE raw) {
  auto it = g_handles.find(reinterpret_cast<uintptr_t>(raw));
  if (it == g_handles.end()) {
    if (raw && raw != INVALID_HANDLE_VALUE) FailW(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  g_handles.erase(it);
  return TRUE;
}

// ---- databases and records -------------------------------------------------
HANDLE EmuOpenDatabase(HANDLE session, CEGUID*, CEOID* oid, LPCWSTR name, SORTORDERSPECEX* sort,
                       DWORD flags, CENOTIFYREQUEST*) {
  auto s = GetHandle<Session>(session, kSession);
  if (!s || !oid) return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  Volume* v = s->vol;
  DbDesc* d = nullptr;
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
      if (ords.size() != sort->wNumProps) continue;
      bool same = true;
      for (size_t k = 0; k < ords.size() && same; ++k) same = ords[k] == (sort->rgPropID[k] >> 16);
      if (same) {
        h->sortIdx = static_cast<int>(i);
        break;
      }
    }
    if (h->sortIdx < 0) return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  }
  h->autoinc = flags & CEDB_AUTOINCREMENT;
  ++d->openHandles;
  return AddHandle(h);
}

// Binds one property value as Encode stores it, straight from the caller's
// memory, which outlives the statement's step. False for a type the
// emulation does not store.
bool BindProp(sqlite3_stmt* st, int idx, const CEPROPVAL& p) {
  if (p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) return sqlite3_bind_null(st, idx), true;
  switch (TypeFromPropID(p.propid)) {
    case CEVT_I2: sqlite3_bind_int64(st, idx, p.val.iVal); return true;
    case CEVT_UI2: sqlite3_bind_int64(st, idx, p.val.uiVal); return true;
    case CEVT_I4:
    case CEVT_UI4: sqlite3_bind_int64(st, idx, static_cast<int32_t>(p.val.ulVal)); return true;
    case CEVT_BOOL: sqlite3_bind_int64(st, idx, p.val.boolVal); return true;
    case CEVT_R8: sqlite3_bind_double(st, idx, p.val.dblVal); return true;
    case CEVT_FILETIME:
      sqlite3_bind_int64(
          st, idx,
          static_cast<int64_t>((static_cast<uint64_t>(p.val.filetime.dwHighDateTime) << 32) |
                               p.val.filetime.dwLowDateTime));
      return true;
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
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d || (count && !values)) return FailW(ERROR_INVALID_PARAMETER), 0;
  size_t cols = d->cols.size();
  for (WORD i = 0; i < count; ++i) {
    size_t col = values[i].propid >> 16;
    if (col == 0 || col > cols) return Fail(kEmuBadArgument), 0;
  }
  if (LONG err = Detach(h->vol)) return Fail(err), 0;
  Volume* vol = h->vol;
  sqlite3* db = vol->db;
  if (oid == 0) {
    Stmt st(vol, InsertSql(d));
    if (st.rc() != SQLITE_OK) return Fail(Translate(st.rc())), 0;
    // A statement comes with every parameter NULL (new, or cleared when
    // it was last given back): only record ids need a value of their own.
    for (size_t c = 0; c < cols; ++c) {
      if (d->cols[c].type == CEVT_RECID) {
        const std::string id = GenerateRecId();
        sqlite3_bind_blob(st.get(), static_cast<int>(c + 1), id.data(), static_cast<int>(id.size()),
                          SQLITE_TRANSIENT);
      }
    }
    for (WORD i = 0; i < count; ++i) {
      const CEPROPVAL& p = values[i];
      // An absent record id keeps the generated one.
      if (TypeFromPropID(p.propid) == CEVT_RECID &&
          (p.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)))
        continue;
      if (!BindProp(st.get(), static_cast<int>(p.propid >> 16), p)) return Fail(kEmuBadArgument), 0;
    }
    ++vol->changes;
    int rc = sqlite3_step(st.get());
    if (rc != SQLITE_DONE) return Fail(Translate(rc)), 0;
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
    return RecordId(h.get(), row);
  }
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

// ---- seeks -----------------------------------------------------------------
CEOID EmuSeek(HANDLE raw, DWORD type, DWORD_PTR value, WORD count, DWORD*) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d) return FailW(ERROR_INVALID_PARAMETER), 0;
  h->delivered = false;
  bool prefix = type & CEDB_SEEK_PREFIX;
  type &= ~static_cast<DWORD>(CEDB_SEEK_PREFIX);
  Cursor cur(h.get(), d);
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
  return RecordId(h.get(), row);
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

// The current row's columns: those its seek fetched when nothing changed
// since, else read again.
LONG CurrentRow(DbHandle* h, DbDesc* d) {
  if (h->rowId == h->curRow && h->rowStamp == h->vol->changes &&
      h->rowVals.size() == d->cols.size())
    return 0;
  Stmt st(h->vol, SelectRowSql(d));
  if (st.rc() != SQLITE_OK) return Translate(st.rc());
  sqlite3_bind_int64(st.get(), 1, h->curRow);
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? kEmuMissing : Translate(rc);
  h->rowVals.resize(d->cols.size());
  for (size_t c = 0; c < d->cols.size(); ++c)
    h->rowVals[c] = ColumnVal(st.get(), static_cast<int>(c));
  h->rowId = h->curRow;
  h->rowStamp = h->vol->changes;
  return 0;
}

LONG ReadRow(DbHandle* h, DbDesc* d, RecordArray& out) {
  if (LONG err = CurrentRow(h, d)) return err;
  LONG err = 0;
  if (!out.Allocate(d->cols.size())) return kEmuNoMemory;
  for (size_t c = 0; c < d->cols.size() && !err; ++c) {
    CEPROPVAL& p = out.vals[c];
    WORD type = d->cols[c].type;
    p.propid = static_cast<CEPROPID>(c + 1) << 16 | type;
    const Val& v = h->rowVals[c];
    auto copy = [&](const std::string& bytes, size_t extraZero) -> BYTE* {
      BYTE* b = out.Copy(bytes, extraZero);
      if (!b) err = kEmuNoMemory;
      return b;
    };
    switch (v.kind) {
      case Val::Null: p.wFlags = CEDB_PROPNOTFOUND; break;
      case Val::Blob:
        p.val.blob.dwCount = static_cast<DWORD>(v.bytes.size());
        p.val.blob.lpb = copy(v.bytes, 0);
        break;
      case Val::Text:
        if (type == CEVT_LPWSTR)
          p.val.lpwstr = reinterpret_cast<LPWSTR>(copy(v.bytes, 2));
        else
          err = static_cast<LONG>(ERROR_NOT_SUPPORTED);
        break;
      case Val::Real: p.val.dblVal = v.d; break;
      case Val::Int:
        switch (type) {
          case CEVT_I2:
          case CEVT_UI2: p.val.uiVal = static_cast<USHORT>(v.i & 0xFFFF); break;
          case CEVT_I4:
          case CEVT_UI4: p.val.ulVal = static_cast<ULONG>(v.i & 0xFFFFFFFF); break;
          case CEVT_BOOL: p.val.boolVal = v.i != 0; break;
          case CEVT_R8: p.val.dblVal = static_cast<double>(v.i); break;
          case CEVT_FILETIME:
            p.val.filetime.dwLowDateTime = static_cast<DWORD>(v.i & 0xFFFFFFFF);
            p.val.filetime.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v.i) >> 32);
            break;
          default: err = static_cast<LONG>(ERROR_NOT_SUPPORTED);
        }
        break;
    }
  }
  return err;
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
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d || !buffer || !size) return FailW(ERROR_INVALID_PARAMETER), 0;
  if (h->autoinc) {
    if (!h->delivered && !h->sought) {
      if (!EmuSeek(raw, CEDB_SEEK_BEGINNING, 0, 0, nullptr)) return 0;
    } else if (h->delivered) {
      if (!EmuSeek(raw, CEDB_SEEK_CURRENT, 1, 0, nullptr)) {
        // Past the last record reads keep failing until a seek,
        // rather than delivering the last record again.
        h->delivered = true;
        return 0;
      }
    }
    h->delivered = true;
  }
  if (!h->curRow) return Fail(kEmuMissing), 0;
  auto arr = std::make_unique<RecordArray>();
  LONG err = ReadRow(h.get(), d, *arr);
  if (err) return Fail(err), 0;
  CEOID oid = RecordId(h.get(), h->curRow);
  if (h->vol->copyMode) {
    // Copy mode: the chosen entries, then their data at 4-byte steps,
    // packed into the caller's buffer; pointers refer to that buffer.
    std::vector<CEPROPVAL> chosen;
    for (const auto& p : std::vector<CEPROPVAL>(arr->vals, arr->vals + arr->count)) {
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
  g_lent[arr->vals] = std::move(arr);
  return oid;
}

BOOL EmuFreeRecord(void* buffer) {
  auto it = g_lent.find(buffer);
  if (it == g_lent.end()) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  if (--it->second->refs <= 0) g_lent.erase(it);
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
  Stmt st(h->vol, "DELETE FROM " + QuoteIdent(d->name) + " WHERE _ROWID_=?");
  if (st.rc() != SQLITE_OK) return Fail(Translate(st.rc())), FALSE;
  sqlite3_bind_int64(st.get(), 1, oid & kMaxRowId);
  ++h->vol->changes;
  int rc = sqlite3_step(st.get());
  if (rc != SQLITE_DONE) return Fail(Translate(rc)), FALSE;
  if (sqlite3_changes(h->vol->db) == 0) return Fail(-10000), FALSE;
  return TRUE;
}

// ---- streams ---------------------------------------------------------------
HANDLE EmuOpenStream(HANDLE raw, CEPROPID prop, DWORD mode) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  size_t col = prop >> 16;
  if (!d || col == 0 || col > d->cols.size() || !h->curRow)
    return FailW(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  auto s = std::make_shared<Stream>(h->vol);
  int rc = sqlite3_blob_open(h->vol->db, "main", ce::to_utf8(d->name).c_str(),
                             ce::to_utf8(d->cols[col - 1].name).c_str(), h->curRow,
                             (mode & kGenericWrite) ? 1 : 0, &s->blob);
  if (rc != SQLITE_OK) {
    s->blob = nullptr;
    return Fail(Translate(rc)), INVALID_HANDLE_VALUE;
  }
  return AddHandle(s);
}

BOOL StreamIo(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done, bool write) {
  auto s = GetHandle<Stream>(raw, kStream);
  if (!s || !done || (length && !buffer)) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  DWORD total = static_cast<DWORD>(sqlite3_blob_bytes(s->blob));
  DWORD n = s->pos < total ? std::min(length, total - s->pos) : 0;
  if (n && write) ++s->vol->changes;
  if (n) {
    int rc =
        write ? sqlite3_blob_write(s->blob, buffer, static_cast<int>(n), static_cast<int>(s->pos))
              : sqlite3_blob_read(s->blob, buffer, static_cast<int>(n), static_cast<int>(s->pos));
    if (rc != SQLITE_OK) return Fail(Translate(rc)), FALSE;
  }
  s->pos += n;
  *done = n;
  return TRUE;
}

BOOL EmuStreamRead(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done) {
  return StreamIo(raw, buffer, length, done, false);
}
BOOL EmuStreamWrite(HANDLE raw, LPBYTE buffer, DWORD length, DWORD* done) {
  return StreamIo(raw, buffer, length, done, true);
}

BOOL EmuStreamSeek(HANDLE raw, LONG distance, DWORD origin, DWORD* position) {
  auto s = GetHandle<Stream>(raw, kStream);
  if (!s) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  int64_t size = sqlite3_blob_bytes(s->blob);
  int64_t pos = s->pos;
  if (origin == 0)
    pos = distance;
  else if (origin == 1)
    pos += distance;
  else if (origin == 2)
    pos = size + distance;
  pos = std::clamp<int64_t>(pos, 0, size);
  s->pos = static_cast<DWORD>(pos);
  if (position) *position = s->pos;
  return TRUE;
}

BOOL EmuStreamSetSize(HANDLE, DWORD) { return FailW(ERROR_NOT_SUPPORTED), FALSE; }
BOOL EmuStreamSave(HANDLE) { return TRUE; }

}  // namespace

uint64_t EmuStatementSteps() { return g_vmSteps; }

bool EmuHasVolume(const char16_t* path) {
  if (!path) return false;
  for (Volume* v : g_volumes)
    if (v && v->path == path) return true;
  return false;
}

void EmuBind(UdaBackendTable* t) {
  auto set = [t](int i, auto fn) { t->entry[i] = reinterpret_cast<void*>(fn); };
  set(1, &EmuMount);
  set(2, &EmuUnmount);
  set(3, &EmuFlush);
  set(4, &EmuCreateDatabase);
  set(7, &EmuGetDatabaseProps);
  set(8, &EmuSetDatabaseInfo);
  set(9, &EmuDbInfo);
  set(10, &EmuDeleteDatabase);
  set(12, &EmuFindFirst);
  set(13, &EmuFindNext);
  set(14, &EmuOpenDatabase);
  set(15, &EmuSeek);
  set(16, &EmuRead);
  set(17, &EmuWrite);
  set(18, &EmuDeleteRecord);
  set(19, &EmuOpenStream);
  set(20, &EmuStreamRead);
  set(21, &EmuStreamWrite);
  set(22, &EmuStreamSave);
  set(23, &EmuStreamSeek);
  set(24, &EmuStreamSetSize);
  set(25, &EmuOidGetInfo);
  set(26, &EmuCloseHandle);
  set(29, &EmuCreateSession);
  set(32, &EmuBegin);
  set(33, &EmuEnd);
  set(51, &EmuFreeRecord);
  set(52, &EmuCaps);
  set(53, &EmuNotify);
  t->entry[0] = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}

}  // namespace lodeaccess
