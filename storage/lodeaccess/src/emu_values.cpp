// SQLite values of device properties: ranks, comparisons, binding and column
// reads, record ids, key encoding and SQL names.
#include "emu_internal.h"

namespace lodeaccess::emu {

// SQLite result codes as the emulation reports them: a constraint breach is
// "already exists", every other code c is -10000 - c.
LONG Translate(int rc) {
  rc &= 0xFF;
  return rc == SQLITE_CONSTRAINT ? static_cast<LONG>(ERROR_ALREADY_EXISTS) : -10000 - rc;
}

// One SQL value. Text is UTF-16 in host order with its NUL when stored.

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

void ColumnValInto(sqlite3_stmt* st, int col, Val& v) {
  // One look-up of the column's value, then reads of it: each column call
  // would find the column again. The calls are serialised like every other
  // use of the volume's connection.
  ValueInto(sqlite3_column_value(st, col), v);
}

void ValueInto(sqlite3_value* value, Val& v) {
  v.kind = Val::Null;
  v.i = 0;
  v.d = 0;
  v.bytes.clear();
  if (!value) return;
  switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
      v.kind = Val::Int;
      v.i = sqlite3_value_int64(value);
      break;
    case SQLITE_FLOAT:
      v.kind = Val::Real;
      v.d = sqlite3_value_double(value);
      break;
    case SQLITE_TEXT: {
      v.kind = Val::Text;
      const void* p = sqlite3_value_text16(value);
      int n = sqlite3_value_bytes16(value);
      if (p && n > 0) v.bytes.assign(static_cast<const char*>(p), static_cast<size_t>(n));
      break;
    }
    case SQLITE_BLOB: {
      v.kind = Val::Blob;
      const void* p = sqlite3_value_blob(value);
      int n = sqlite3_value_bytes(value);
      if (p && n > 0) v.bytes.assign(static_cast<const char*>(p), static_cast<size_t>(n));
      break;
    }
    default: break;
  }
}

Val ColumnVal(sqlite3_stmt* st, int col) {
  Val v;
  ColumnValInto(st, col, v);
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

}  // namespace lodeaccess::emu
