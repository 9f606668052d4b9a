// Row filters of database handles: a caller's row test, given as postfix
// terms over the database's columns, becomes a condition that the
// handle's ordered moves add to their statements, so that SQLite passes
// over the rows the test rejects without their ever being built. Values
// are bound, never written into the text; column names come from the
// catalogue.
#include <lodeaccess/uda.h>

#include "emu_internal.h"

namespace lodeaccess::emu {

namespace {

struct Expr {
  std::string sql;
  std::vector<Val> binds;
};

const char* CompareSql(WORD compare) {
  switch (compare) {
    case UDA_COMPARE_LT: return " < ?";
    case UDA_COMPARE_LE: return " <= ?";
    case UDA_COMPARE_GT: return " > ?";
    case UDA_COMPARE_GE: return " >= ?";
    case UDA_COMPARE_EQ: return " = ?";
    case UDA_COMPARE_NE: return " <> ?";
    default: return nullptr;
  }
}

// The number of code points of a UTF-16 text, or -1 when it holds a lone
// surrogate (no text a read hands out could be matched against it).
int64_t CodePoints(const WCHAR* s, size_t n) {
  int64_t points = 0;
  for (size_t i = 0; i < n; ++i, ++points) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return -1;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return -1;
    }
  }
  return points;
}

// A value term: false when the column or value does not make one. The
// condition made is TRUE or FALSE as the term says, or NULL where the
// stored value does not tell; NOT, AND and OR keep that (a test that comes
// out TRUE is TRUE whatever the unknown values are). A value of a kind a
// read refuses may answer anything: such rows are never passed over.
// A text's bytes in the volume's own text encoding.
bool StoredBytes(Volume* vol, const WCHAR* text, size_t n, std::string& out) {
  Stmt st(vol, "SELECT CAST(? AS BLOB)");
  if (st.rc() != SQLITE_OK) return false;
  sqlite3_bind_text16(st.get(), 1, text, static_cast<int>(n * sizeof(WCHAR)), SQLITE_TRANSIENT);
  if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const void* p = sqlite3_column_blob(st.get(), 0);
  const int size = sqlite3_column_bytes(st.get(), 0);
  out.assign(p ? static_cast<const char*>(p) : "", static_cast<size_t>(size > 0 ? size : 0));
  return true;
}

bool ValueTerm(Volume* vol, const DbDesc& d, const UdaRowTerm& t, Expr& out) {
  if (t.ordinal == 0 || t.ordinal > d.cols.size()) return false;
  const WORD type = d.cols[t.ordinal - 1u].type;
  const std::string col = QuoteIdent(d.cols[t.ordinal - 1u].name);
  if (t.value.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)) return false;
  if (TypeFromPropID(t.value.propid) != type) return false;
  if (t.op == UDA_TERM_PREFIX) {
    if (type != CEVT_LPWSTR || !t.value.val.lpwstr) return false;
    const WCHAR* text = t.value.val.lpwstr;
    const size_t n = WideLen(text);
    if (CodePoints(text, n) < 0) return false;
    // The prefix as the volume stores texts: a read hands a text out as
    // SQLite's UTF-16 form of it, so code units at the start match exactly
    // where the stored bytes do. The texts that start with it are the
    // bytes from it up to its successor; bytes compare without converting
    // any row's text.
    Val lo;
    lo.kind = Val::Blob;
    if (!StoredBytes(vol, text, n, lo.bytes)) return false;
    if (lo.bytes.empty()) {
      out.sql = "(" + col + " IS NOT NULL)";
      return true;
    }
    Val hi = lo;
    while (!hi.bytes.empty() && static_cast<unsigned char>(hi.bytes.back()) == 0xFF)
      hi.bytes.pop_back();
    out.sql = "(CAST(" + col + " AS BLOB) >= ?";
    out.binds.push_back(std::move(lo));
    if (!hi.bytes.empty()) {
      hi.bytes.back() = static_cast<char>(static_cast<unsigned char>(hi.bytes.back()) + 1);
      out.sql += " AND CAST(" + col + " AS BLOB) < ?";
      out.binds.push_back(std::move(hi));
    }
    out.sql += ")";
    return true;
  }
  const char* cmp = CompareSql(t.compare);
  if (!cmp) return false;
  Val v;
  // Where the stored value is not the number a read gives (a real or an
  // integer past 32 bits in an integer column, which a read cuts; an
  // integer past 2^53 in a real column, which a read rounds) the term is
  // NULL: unknown, never the opposite.
  if (type == CEVT_I4) {
    v.kind = Val::Int;
    v.i = t.value.val.lVal;
    out.sql = "(CASE WHEN " + col + " BETWEEN -2147483648 AND 2147483647 AND " + col + " = CAST(" +
              col + " AS INTEGER) THEN " + col + cmp + " END)";
  } else if (type == CEVT_R8) {
    if (std::isnan(t.value.val.dblVal)) return false;
    v.kind = Val::Real;
    v.d = t.value.val.dblVal;
    out.sql = "(CASE WHEN " + col + " BETWEEN -9007199254740992 AND 9007199254740992 OR " + col +
              " <> CAST(" + col + " AS INTEGER) THEN " + col + cmp + " END)";
  } else {
    return false;
  }
  out.binds.push_back(std::move(v));
  return true;
}

// True for a row whose column a read refuses (see ReadRow): such a row is
// never passed over, so its read still fails where the caller meets it.
// Kinds tell apart by order alone (numbers < texts < blobs, whatever the
// column's affinity): typeof() would hand back a UTF-8 text that the
// volume's UTF-16 comparisons convert for every row. Used where the kind
// check below cannot be registered or take every column.
bool UnreadableSql(const DbDesc& d, std::string& out) {
  out.clear();
  for (const Column& c : d.cols) {
    const std::string q = QuoteIdent(c.name);
    switch (c.type) {
      case CEVT_LPWSTR: out += " OR " + q + " < '' OR " + q + " >= x''"; break;
      case CEVT_BLOB:
      case CEVT_STREAM:
      case CEVT_RECID: out += " OR " + q + " < ''"; break;
      case CEVT_R8: out += " OR " + q + " >= ''"; break;
      case CEVT_I2:
      case CEVT_UI2:
      case CEVT_I4:
      case CEVT_UI4:
      case CEVT_BOOL:
      case CEVT_FILETIME:
        out += " OR " + q + " >= '' OR " + q + " > 1.7976931348623157e308 OR " + q +
               " < -1.7976931348623157e308";
        break;
      default: out += " OR " + q + " IS NOT NULL"; break;
    }
  }
  return true;
}

// What a column of each type takes, one letter a column in the kind
// check's first argument.
constexpr char kKindText = 't';     // texts
constexpr char kKindBytes = 'b';    // blobs and texts (read as bytes)
constexpr char kKindReal = 'r';     // numbers
constexpr char kKindInteger = 'i';  // integers and finite reals (cut to the column's width)
constexpr char kKindNone = 'x';     // nothing but NULL

char KindOf(WORD type) {
  switch (type) {
    case CEVT_LPWSTR: return kKindText;
    case CEVT_BLOB:
    case CEVT_STREAM:
    case CEVT_RECID: return kKindBytes;
    case CEVT_R8: return kKindReal;
    case CEVT_I2:
    case CEVT_UI2:
    case CEVT_I4:
    case CEVT_UI4:
    case CEVT_BOOL:
    case CEVT_FILETIME: return kKindInteger;
    default: return kKindNone;
  }
}

// uda_refused(kinds, column...): 1 when a read refuses any of the row's
// values (the same rule as ReadRow), else 0. One call a row costs SQLite
// about half of what a comparison per column and kind did, on every row a
// filter rejects. Malformed arguments answer 1: the row is met and its
// read decides.
void RefusedFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const auto* kinds =
      argc > 0 ? static_cast<const unsigned char*>(sqlite3_value_blob(argv[0])) : nullptr;
  if (!kinds || sqlite3_value_bytes(argv[0]) != argc - 1) return sqlite3_result_int(ctx, 1);
  for (int i = 1; i < argc; ++i) {
    const char kind = static_cast<char>(kinds[i - 1]);
    bool taken;
    switch (sqlite3_value_type(argv[i])) {
      case SQLITE_NULL: taken = true; break;
      case SQLITE_INTEGER: taken = kind == kKindReal || kind == kKindInteger; break;
      case SQLITE_FLOAT:
        taken = kind == kKindReal ||
                (kind == kKindInteger && std::isfinite(sqlite3_value_double(argv[i])));
        break;
      case SQLITE_TEXT: taken = kind == kKindText || kind == kKindBytes; break;
      default: taken = kind == kKindBytes; break;
    }
    if (!taken) return sqlite3_result_int(ctx, 1);
  }
  sqlite3_result_int(ctx, 0);
}

// The test for a row a read refuses, as " OR <condition>".
void RefusedSql(Volume* vol, const DbDesc& d, std::string& out) {
  if (!vol->kindCheck)
    vol->kindCheck = sqlite3_create_function(vol->db, "uda_refused", -1,
                                             SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                             nullptr, RefusedFn, nullptr, nullptr) == SQLITE_OK;
  const int maxArgs = sqlite3_limit(vol->db, SQLITE_LIMIT_FUNCTION_ARG, -1);
  if (!vol->kindCheck || d.cols.size() >= static_cast<size_t>(maxArgs)) {
    UnreadableSql(d, out);
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string kinds, cols;
  for (const Column& c : d.cols) {
    const auto k = static_cast<unsigned char>(KindOf(c.type));
    kinds += kHex[k >> 4];
    kinds += kHex[k & 15];
    cols += ", " + QuoteIdent(c.name);
  }
  out = " OR uda_refused(x'" + kinds + "'" + cols + ")";
}

}  // namespace

BOOL EmuSetRowFilter(HANDLE raw, const void* data, DWORD count) {
  auto h = GetHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  const auto* terms = static_cast<const UdaRowTerm*>(data);
  if (count && !terms) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  constexpr DWORD kMaxTerms = 256;
  if (count > kMaxTerms) return FailW(ERROR_NOT_SUPPORTED), FALSE;
  std::vector<Expr> stack;
  for (DWORD i = 0; i < count; ++i) {
    const UdaRowTerm& t = terms[i];
    Expr e;
    switch (t.op) {
      case UDA_TERM_FALSE: e.sql = "0"; break;
      case UDA_TERM_TRUE: e.sql = "1"; break;
      case UDA_TERM_NULL:
        if (t.ordinal == 0 || t.ordinal > d->cols.size())
          return FailW(ERROR_INVALID_PARAMETER), FALSE;
        e.sql = "(" + QuoteIdent(d->cols[t.ordinal - 1u].name) + " IS NULL)";
        break;
      case UDA_TERM_COMPARE:
      case UDA_TERM_PREFIX:
        if (!ValueTerm(h->vol, *d, t, e)) return FailW(ERROR_INVALID_PARAMETER), FALSE;
        break;
      case UDA_TERM_NOT:
        if (stack.empty()) return FailW(ERROR_INVALID_PARAMETER), FALSE;
        stack.back().sql = "(NOT " + stack.back().sql + ")";
        continue;
      case UDA_TERM_AND:
      case UDA_TERM_OR: {
        if (stack.size() < 2) return FailW(ERROR_INVALID_PARAMETER), FALSE;
        Expr right = std::move(stack.back());
        stack.pop_back();
        Expr& left = stack.back();
        left.sql = "(" + left.sql + (t.op == UDA_TERM_AND ? " AND " : " OR ") + right.sql + ")";
        for (Val& v : right.binds) left.binds.push_back(std::move(v));
        continue;
      }
      default: return FailW(ERROR_INVALID_PARAMETER), FALSE;
    }
    stack.push_back(std::move(e));
  }
  if (stack.size() > 1 || (count && stack.empty())) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  std::string unreadable;
  if (count) RefusedSql(h->vol, *d, unreadable);
  // Terms are exact or NULL (unknown): a row is passed over only where the
  // test is certainly TRUE.
  h->filterSql = count ? "(" + stack.back().sql + ") IS NOT TRUE" + unreadable : std::string();
  h->filterBinds = count ? std::move(stack.back().binds) : std::vector<Val>();
  // Entries read ahead under the old filter answer no longer.
  h->ahead.clear();
  h->aheadPos = 0;
  h->aheadFrom = 0;
  h->aheadEnd = false;
  return TRUE;
}

}  // namespace lodeaccess::emu

namespace lodeaccess {

using namespace emu;

BOOL EmuSetReadAheadStop(HANDLE raw, const void* data) {
  DbHandle* h = PeekHandle<DbHandle>(raw, kDatabase);
  DbDesc* d = h ? FindDb(h->vol, h->dbOid) : nullptr;
  if (!d) return FailW(ERROR_INVALID_PARAMETER), FALSE;
  const auto* t = static_cast<const UdaRowTerm*>(data);
  h->stopSql.clear();
  if (!t) return TRUE;
  if (t->op != UDA_TERM_COMPARE || t->ordinal == 0 || t->ordinal > d->cols.size() ||
      (t->value.wFlags & (CEDB_PROPDELETE | CEDB_PROPNOTFOUND)))
    return FailW(ERROR_INVALID_PARAMETER), FALSE;
  Val v;
  switch (TypeFromPropID(t->value.propid)) {
    case CEVT_I4:
      v.kind = Val::Int;
      v.i = t->value.val.lVal;
      break;
    case CEVT_R8:
      if (std::isnan(t->value.val.dblVal)) return FailW(ERROR_INVALID_PARAMETER), FALSE;
      v.kind = Val::Real;
      v.d = t->value.val.dblVal;
      break;
    default: return FailW(ERROR_INVALID_PARAMETER), FALSE;
  }
  // A plain comparison, so that SQLite ends its index range there; it only
  // limits how far a walk reads ahead, never what the walk delivers.
  const char* cmp = CompareSql(t->compare);
  if (!cmp || t->compare == UDA_COMPARE_EQ || t->compare == UDA_COMPARE_NE)
    return FailW(ERROR_INVALID_PARAMETER), FALSE;
  h->stopSql = QuoteIdent(d->cols[t->ordinal - 1u].name) + cmp;
  h->stopBind = std::move(v);
  h->stopOrdinal = t->ordinal;
  h->stopForward = t->compare == UDA_COMPARE_LT || t->compare == UDA_COMPARE_LE;
  return TRUE;
}

}  // namespace lodeaccess
